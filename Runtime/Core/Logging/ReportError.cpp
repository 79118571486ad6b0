/*
 * The short forms differ only in the mode bits they hand to ReportLogEntry; their error number
 * stays 0.
 */
#include "Runtime/Core/Logging/ReportError.h"

#include "Runtime/Core/Logging/LogEntry.h"

namespace
{
void ReportAtSource(const char* message, uint32_t mode, const std::source_location& where)
{
    ReportLogEntry(message, 0, where.file_name(), static_cast<int32_t>(where.line()), mode);
}
} // namespace

// The default argument is evaluated at the call site, so `where` holds the caller's file and line,
// not this function's.
void ReportError(const char* message, std::source_location where)
{
    ReportAtSource(message, kLogModeError, where);
}

void ReportWarning(const char* message, std::source_location where)
{
    ReportAtSource(message, kLogModeWarning, where);
}

void ReportMessage(const char* message, std::source_location where)
{
    ReportAtSource(message, kLogModeLog, where);
}

void ReportInternalError(const char* message, std::source_location where)
{
    ReportAtSource(message, kLogModeInternalError, where);
}

void ReportFixedPlace(const char* message, uint32_t mode, const char* file, int32_t line, int32_t instanceID)
{
    // Bypasses ReportAtSource, so the given file and line reach the entry unchanged.
    ReportLogEntry(message, 0, file, line, mode, instanceID);
}
