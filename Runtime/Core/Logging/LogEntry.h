#pragma once
// The one record of a log message and the one function that reports it. Any thread.
#include <cstdint>

/// Mode bits of an entry; they select its log type and printer.
enum LogMode : uint32_t
{
    kLogModeError = 0x1,
    kLogModeAssert = 0x2,
    kLogModeLog = 0x4,
    kLogModeWarning = 0x200,
    kLogModeInternalError = 0x11,
    kLogModeFatalError = 0x8011,
    kLogModeDontExtractStacktrace = 0x40000,
    kLogModeManagedException = 0x20100,
};

struct LogEntry
{
    const char* message = "";
    const char* stackTrace = "";
    const char* printedStackTrace = "";
    int32_t errorNumber = 0;
    const char* file = "";
    int32_t line = 0;
    uint32_t mode = 0;
    int32_t instanceID = 0;
    uint32_t identifier = 0;
    uint64_t extra = 0;
    bool invokeLogCallbacks = true;
};

/// Reports one message. `file` is the empty text when the message concerns no file.
void ReportLogEntry(const char* message, int32_t errorNumber, const char* file, int32_t line, uint32_t mode,
    int32_t instanceID = 0, uint32_t identifier = 0, uint64_t extra = 0);
