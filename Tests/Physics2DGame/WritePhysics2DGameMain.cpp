// The build's tool that writes the 2D physics game, or with --tilemap its tilemap level:
//
//     QueltPhysics2DGameWriter [--tilemap] [DATA_FOLDER] [--export-table FILE]
//
// Only the tilemap level has a table to export.
#include <cstring>
#include <vector>

#include "Tests/GameWriting/GameWriterTool.h"
#include "Tests/Physics2DGame/Physics2DGame.h"

namespace
{
// The first game has no table to export: its test computes what it expects from the scene's constants.
bool RefuseTable(const std::string&, std::string* error)
{
    if (error != nullptr)
        *error = "the 2D physics game exports no table";
    return false;
}
} // namespace

int main(int argc, char** argv)
{
    // The level is chosen here; every other argument is the tool's.
    std::vector<char*> arguments;
    bool tilemap = false;
    for (int i = 0; i < argc; ++i)
    {
        if (i > 0 && std::strcmp(argv[i], "--tilemap") == 0)
            tilemap = true;
        else
            arguments.push_back(argv[i]);
    }
    return RunGameWriterTool(int(arguments.size()), arguments.data(), "QueltPhysics2DGameWriter",
        tilemap ? &WritePhysics2DTilemapGame : &WritePhysics2DGame, tilemap ? &WritePhysics2DTilemapTable : &RefuseTable);
}
