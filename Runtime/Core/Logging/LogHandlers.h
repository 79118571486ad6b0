#pragma once
// The log handlers: a second, plainer copy of every log entry (the cleaned log). Handlers are
// added and removed on the main thread during start-up and the final clean-up.
#include <cstdarg>
#include <cstdio>

/// A handler receives the console type, a format and its arguments; its result is ignored.
using LogHandler = int (*)(int type, const char* format, va_list arguments);

/// Appends a handler.
void AddLogHandler(LogHandler handler);
/// Removes every registration of `handler`.
void RemoveLogHandler(LogHandler handler);
/// Makes `stream` the handler stream and appends the file handler that writes to it.
void RegisterLogHandler(FILE* stream);
/// Calls every handler in order with a fresh argument list each; nothing when no list exists.
void LogToHandlers(int type, const char* format, ...) __attribute__((format(printf, 2, 3)));
/// Frees the handler list and the kept log file path; streams stay open.
void ClearLogHandlers();
/// Opens the cleaned log named by "-cleanedLogFile" and registers it; false (after printing
/// "Unable to open log %s\n") when it is unnamed or cannot be opened.
bool OpenLogFile();
