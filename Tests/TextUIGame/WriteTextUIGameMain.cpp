// The tool that writes the text and UI game:
//
//     QueltTextUIGameWriter DATA_FOLDER
#include <cstdio>
#include <string>

#include "Runtime/Player/Startup/EngineTool.h"
#include "Tests/TextUIGame/TextUIGame.h"

int main(int argc, char** argv)
{
    if (argc != 2 || argv[1][0] == '-')
    {
        std::fputs("usage: QueltTextUIGameWriter DATA_FOLDER\n", stderr);
        return 1;
    }
    const std::string folder = argv[1];
    return RunEngineTool(argc, argv, "QueltTextUIGameWriter", [&](std::string& error) { return WriteTextUIGame(folder, &error); });
}
