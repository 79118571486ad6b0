// The build's tool that writes the 2D physics game:
//
//     QueltPhysics2DGameWriter DATA_FOLDER
#include "Tests/GameWriting/GameWriterTool.h"
#include "Tests/Physics2DGame/Physics2DGame.h"

namespace
{
// The game has no table to export: its test computes what it expects from the scene's constants.
bool RefuseTable(const std::string&, std::string* error)
{
    if (error != nullptr)
        *error = "the 2D physics game exports no table";
    return false;
}
} // namespace

int main(int argc, char** argv)
{
    return RunGameWriterTool(argc, argv, "QueltPhysics2DGameWriter", &WritePhysics2DGame, &RefuseTable);
}
