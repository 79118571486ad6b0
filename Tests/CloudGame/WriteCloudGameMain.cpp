// The tool that writes the cloud game, for a run against a given server:
//
//     QueltCloudGameWriter DATA_FOLDER [--config-url URL] [--event-url URL] [--init-mode N]
//         [--project-id ID] [--company NAME] [--product NAME] [--version TEXT] [--crash-url URL]
//         [--performance] [--json] [--procedural]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Runtime/Player/Startup/EngineTool.h"
#include "Tests/CloudGame/CloudGame.h"

// A bad command line gives usage on stderr and exit code 1; otherwise the exit code is whatever
// RunEngineTool returns.
int main(int argc, char** argv)
{
    std::string folder;
    CloudGameOptions options;
    bool known = true;
    // The loop ends at the first argument it can't place. Options that take a value move `i` on
    // themselves: with "game --init-mode 2", index 1 becomes the folder, index 2 reads "2" from
    // index 3, and the loop ends at 4.
    for (int i = 1; i < argc && known; ++i)
    {
        // A value option that comes last matches no branch and, as it starts with '-', can't be
        // the folder either, so it ends in usage. So does a second folder name.
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--config-url") == 0 && hasValue)
            options.configUrl = argv[++i];
        else if (std::strcmp(argv[i], "--event-url") == 0 && hasValue)
            options.eventUrl = argv[++i];
        else if (std::strcmp(argv[i], "--init-mode") == 0 && hasValue)
            options.initMode = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--project-id") == 0 && hasValue)
            options.projectId = argv[++i];
        else if (std::strcmp(argv[i], "--company") == 0 && hasValue)
            options.company = argv[++i];
        else if (std::strcmp(argv[i], "--product") == 0 && hasValue)
            options.product = argv[++i];
        else if (std::strcmp(argv[i], "--version") == 0 && hasValue)
            options.version = argv[++i];
        else if (std::strcmp(argv[i], "--crash-url") == 0 && hasValue)
            options.crashUrl = argv[++i];
        else if (std::strcmp(argv[i], "--performance") == 0)
            options.performance = true;
        else if (std::strcmp(argv[i], "--json") == 0)
            options.json = true;
        else if (std::strcmp(argv[i], "--procedural") == 0)
            options.procedural = true;
        else if (argv[i][0] != '-' && folder.empty())
            folder = argv[i];
        else
            known = false;
    }
    // This comes before the engine tool runs, so a rejected command line writes no game.
    if (!known || folder.empty())
    {
        std::fputs("usage: QueltCloudGameWriter DATA_FOLDER [--config-url URL] [--event-url URL] [--init-mode N] "
                   "[--project-id ID] [--company NAME] [--product NAME] [--version TEXT] [--crash-url URL] [--performance] [--json] [--procedural]\n",
            stderr);
        return 1;
    }
    // The lambda holds references to `folder` and `options`, which live in main until
    // RunEngineTool has returned.
    return RunEngineTool(argc, argv, "QueltCloudGameWriter", [&](std::string& error) { return WriteCloudGame(folder, options, &error); });
}
