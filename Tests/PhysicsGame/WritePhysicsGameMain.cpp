// The build's tool that writes the physics game:
//
//     QueltPhysicsGameWriter [DATA_FOLDER] [--export-table FILE]
//
// It starts the engine core as the player does and registers every class, writes the game into
// DATA_FOLDER and, asked for, the game's scene as the plain table the references rebuild it from,
// and shuts the core down again. Exit status 0 when everything asked for was written, 1 otherwise.
#include <cstdio>
#include <cstring>
#include <string>

#include "Runtime/Player/Startup/EngineTool.h"
#include "Tests/PhysicsGame/PhysicsGame.h"
#include "Tests/PhysicsGame/PhysicsGameTable.h"

int main(int argc, char** argv)
{
    std::string folder;
    std::string table;
    bool known = true;
    for (int i = 1; i < argc && known; ++i)
    {
        if (std::strcmp(argv[i], "--export-table") == 0 && i + 1 < argc)
            table = argv[++i];
        else if (argv[i][0] != '-' && folder.empty())
            folder = argv[i];
        else
            known = false;
    }
    if (!known || (folder.empty() && table.empty()))
    {
        std::fputs("usage: QueltPhysicsGameWriter [DATA_FOLDER] [--export-table FILE]\n", stderr);
        return 1;
    }
    return RunEngineTool(argc, argv, "QueltPhysicsGameWriter", [&](std::string& error) {
        return (folder.empty() || WritePhysicsGame(folder, &error)) && (table.empty() || WritePhysicsGameTable(table, &error));
    });
}
