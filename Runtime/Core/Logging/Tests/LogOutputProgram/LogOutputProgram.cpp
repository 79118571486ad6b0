// Starts the log the way the player does, reports one entry of each kind with fixed lines and an
// empty file text, and exits. The output tests run it with log options and compare what it wrote
// with the golden files. Besides the player's log options it takes "-playerPrefsFolder <folder>",
// standing in for the platform's preferences folder, to exercise the default player log.
#include <cstdio>
#include <unistd.h>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/LogHandlers.h"
#include "Runtime/Core/Logging/LogStartup.h"
#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/Startup/CommandLine.h"

namespace
{
bool LogOutputProgramSettingsExist()
{
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    StoreCommandLine(argc, argv);
    MemoryManager::InitializeMainThreadAllocators();

    ApplyLogFileOption();
    OpenCleanedLogFileOrExit();
    const char* playerPrefsFolder = FindFirstValueForARGV("playerPrefsFolder");
    if (playerPrefsFolder != nullptr)
        UseDefaultPlayerLog(playerPrefsFolder);
    // From here on the player's settings are loaded, as they are when its first scene runs.
    SetPlayerSettingsExistHook(&LogOutputProgramSettingsExist);

    ReportLogEntry("An error", 0, "", 10, kLogModeError);
    ReportLogEntry("A warning", 0, "", 20, kLogModeWarning);
    ReportAssertLogEntry("An assert", "", 30);
    ReportLogEntry("A log message", 0, "", 40, kLogModeLog);
    ReportLogEntry("An error with a number", 5, "", 50, kLogModeError);
    PrintConsole("A console line\n");

    ClearLogHandlers();
    MemoryManager& manager = GetMemoryManager();
    manager.FrameMaintenance(true);
    manager.ThreadCleanup();
    std::fflush(stdout);
    std::fflush(stderr);
    if constexpr (kMemoryPassThrough)
        return 0;
    // The heaps are gone: static destructors must not run on them.
    _exit(0);
}
