#include "Runtime/Core/Logging/LogEntry.h"

#include "Runtime/Core/Logging/PrintConsole.h"

// Until the full log pipeline exists every entry is printed as a plain line on standard output.
void ReportLogEntry(const char* message, int32_t errorNumber, const char* file, int32_t line, uint32_t mode,
    int32_t instanceID, uint32_t identifier, uint64_t extra)
{
    PrintConsole("%s\n", message);
}
