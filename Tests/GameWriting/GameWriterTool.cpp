/*
 * Parses the command line before starting the engine, then runs the requested steps inside it.
 */
#include "Tests/GameWriting/GameWriterTool.h"

#include <cstdio>
#include <cstring>

#include "Runtime/Player/Startup/EngineTool.h"

int RunGameWriterTool(int argc, char** argv, const char* toolName, GameWriterStep writeGame, GameWriterStep writeTable)
{
    std::string folder;
    std::string table;
    bool known = true;
    for (int i = 1; i < argc && known; ++i)
    {
        // Without a file after it, the option falls through to the last branch and gives the usage
        // line, as does a second folder.
        if (std::strcmp(argv[i], "--export-table") == 0 && i + 1 < argc)
            table = argv[++i];
        else if (argv[i][0] != '-' && folder.empty())
            folder = argv[i];
        else
            known = false;
    }
    if (!known || (folder.empty() && table.empty()))
    {
        std::fprintf(stderr, "usage: %s [DATA_FOLDER] [--export-table FILE]\n", toolName);
        return 1;
    }
    return RunEngineTool(argc, argv, toolName, [&](std::string& error) {
        // An empty path counts as done; a failed game write skips the table.
        return (folder.empty() || writeGame(folder, &error)) && (table.empty() || writeTable(table, &error));
    });
}
