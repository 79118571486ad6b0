#pragma once
// The one record of a log message and the one function that reports it. Any thread may report;
// the stack-trace table and the hooks are set on the main thread during start-up or by scripts.
#include <cstdint>

#include "Runtime/Memory/Containers/StringFwd.h"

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

/// The kind of an entry, computed from its mode bits.
enum LogType : int32_t
{
    kLogTypeError = 0,
    kLogTypeAssert = 1,
    kLogTypeWarning = 2,
    kLogTypeLog = 3,
    kLogTypeException = 4,
};

/// How much stack trace an entry of a log type carries.
enum StackTraceLogType : int32_t
{
    kStackTraceLogNone = 0,
    kStackTraceLogScriptOnly = 1,
    kStackTraceLogFull = 2,
};

/// Entries of the stack-trace mode table (indexed by log type; the last one is read by no type).
constexpr int kStackTraceLogTypeCount = 6;

/// One message on its way to the log; the texts are borrowed for the duration of the report.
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

    /// Attaches the stack traces the entry's type asks for, then runs Output. Any thread.
    void Dispatch() const;
    /// Delivers the entry as it stands to the callbacks, the handlers, the console and the hook.
    void Output() const;
};

/// The log type that a set of mode bits selects.
LogType LogTypeFromMode(uint32_t mode);

/// Reports one message. `file` is the empty text when the message concerns no file.
void ReportLogEntry(const char* message, int32_t errorNumber, const char* file, int32_t line, uint32_t mode,
    int32_t instanceID = 0, uint32_t identifier = 0, uint64_t extra = 0);
/// Reports an assertion failure (mode 2).
void ReportAssertLogEntry(const char* message, const char* file, int32_t line);

/// One entry of the stack-trace mode table; an index outside the table is reported and ignored.
void SetStackTraceLogType(int32_t logType, StackTraceLogType mode);
/// One entry of the stack-trace mode table; an index outside the table reads as None.
StackTraceLogType GetStackTraceLogType(int32_t logType);
/// Writes one mode into every entry of the table.
void SetStackTraceLogTypeForAll(StackTraceLogType mode);

/// Supplies the traces of ScriptOnly entries; it may rewrite the file and the line.
using LogStackTraceCallback = void (*)(const core::string& message, core::string& stackTrace,
    core::string& printedStackTrace, int32_t errorNumber, core::string& file, int32_t* line, uint32_t mode,
    int32_t instanceID);
/// Installs the stack-trace callback; null removes it.
void SetLogStackTraceCallback(LogStackTraceCallback callback);

/// Receives the full text of every entry (the scripting layer's hook).
using ManagedLogHook = void (*)(const core::string& fullText, int32_t errorNumber, const char* file, int32_t line,
    uint32_t mode, int32_t instanceID, uint32_t identifier, uint64_t extra);
/// Installs the managed log hook.
void SetManagedLogHook(ManagedLogHook hook);
/// Removes the managed log hook when `hook` is the one installed.
void ClearManagedLogHook(ManagedLogHook hook);
