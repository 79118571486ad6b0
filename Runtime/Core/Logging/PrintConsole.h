#pragma once
// Formatted console output: the player log, or standard output while no log file is chosen. Any
// thread may print; each text is written by one call and flushed, so texts never interleave. The
// log file, the hooks and the standard-output record are changed on the main thread only, during
// start-up and the final clean-up.
#include <cstdarg>
#include <cstddef>
#include <cstdio>

#include "Runtime/Memory/Containers/StringFwd.h"

/// The kind of a printed text; printers treat all alike, the print hook may tell them apart.
enum ConsoleType : int
{
    kConsoleTypeError = 0,
    kConsoleTypeAssert = 1,
    kConsoleTypeWarning = 2,
    kConsoleTypeLog = 3,
    kConsoleTypePlain = 5,
};

/// The one printing routine; `arguments` is not consumed. Any thread.
void PrintConsoleTyped(int type, const char* format, va_list arguments);
/// printf-style; the text goes out as one piece (console type 5). Any thread.
void PrintConsole(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// Prints with console type 0 (the error printer of the log). Any thread.
void PrintErrorConsole(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// Prints with console type 1 (the assert printer of the log). Any thread.
void PrintAssertConsole(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// Prints with console type 2 (the warning printer of the log). Any thread.
void PrintWarningConsole(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// Prints with console type 3 (the log printer of the log). Any thread.
void PrintLogConsole(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// Prints an argument list with console type 3; `arguments` is not consumed. Any thread.
void PrintLogConsoleV(const char* format, va_list arguments);

/// Sees every text before it is printed, with its own copy of the arguments; returning false
/// suppresses the text.
using ConsolePrintHook = bool (*)(int type, const char* format, va_list arguments);
/// Installs the print hook; null removes it. Main thread.
void SetConsolePrintHook(ConsolePrintHook hook);
/// The installed print hook, or null.
ConsolePrintHook GetConsolePrintHook();

/// Prints a long text line by line, each piece at most `maximumLength` characters (-1: 1023);
/// empty lines are skipped. Any thread.
void PrintLongText(const char* text, int maximumLength);

/// Chooses the log file: null, "" or "-" select standard output (an open file stays open); any
/// other path is kept, truncated and opened, and an unopenable one leaves the log file unset.
/// Main thread, during start-up.
void SetLogFilePath(const char* path);
/// The log file, resolving an unset one as printing does (standard output, not kept, while unset
/// before the player settings exist). Any thread.
FILE* GetLogFile();
/// True once a log file is chosen (standard output included). Any thread.
bool IsLogFileSet();
/// Closes an opened log file (standard output is never closed) and leaves the log file unset, so
/// text falls back to standard output. Main thread, when no other thread prints.
void CloseLogFile();

/// Answers whether the player settings exist yet; the settings layer installs it.
using PlayerSettingsExistHook = bool (*)();
/// Installs the settings hook; null means the settings do not exist yet. Main thread.
void SetPlayerSettingsExistHook(PlayerSettingsExistHook hook);

/// Records standard output and sends it to the file at `path` until RestoreStdout; false when a
/// record exists already or the file cannot be opened. Main thread.
bool RedirectStdoutToFile(const char* path);
/// Puts standard output back to a recorded descriptor (flushes it in any case). Main thread.
void RestoreStdout();
/// Writes to the recorded original standard output, or to standard output when none is recorded.
void WriteToOriginalStdout(const char* text, size_t length);
