#include "Runtime/Core/Logging/LogStartup.h"

#include <cstdio>
#include <cstdlib>

#include "Runtime/Core/Logging/LogHandlers.h"
#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Startup/CommandLine.h"

namespace
{
constexpr int kUnableToOpenCleanedLogExitStatus = 127;
} // namespace

bool ApplyLogFileOption()
{
    if (!HasARGV("logfile"))
        return false;
    // Chosen at once, so everything printed from here on lands in the right place.
    SetLogFilePath(FindFirstValueForARGV("logfile"));
    return true;
}

void OpenCleanedLogFileOrExit()
{
    if (!HasARGV("cleanedLogFile"))
        return;
    if (OpenLogFile())
        return;
    std::fflush(stdout);
    std::exit(kUnableToOpenCleanedLogExitStatus);
}

bool UseDefaultPlayerLog(const char* playerPrefsFolder)
{
    if (HasARGV("nolog") || HasARGV("logfile"))
        return false;
    core::string path(playerPrefsFolder != nullptr ? playerPrefsFolder : "", kMemString);
    path.append("/Player.log", 11);
    // Printed while standard output is still the console, just before the file takes over.
    PrintConsole("Logging to %s\n", path.c_str());
    SetLogFilePath(path.c_str());
    return true;
}
