#pragma once
// Formatted console output: the player log, or standard output while no log file is chosen. Any
// thread may print; each text is written by one call and flushed, so texts never interleave.
#include <cstdarg>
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

/// The one printing routine; `arguments` is not consumed.
void PrintConsoleTyped(int type, const char* format, va_list arguments);
/// printf-style; the text goes out as one piece (console type 5).
void PrintConsole(const char* format, ...) __attribute__((format(printf, 1, 2)));
void PrintErrorConsole(const char* format, ...) __attribute__((format(printf, 1, 2)));
void PrintAssertConsole(const char* format, ...) __attribute__((format(printf, 1, 2)));
void PrintWarningConsole(const char* format, ...) __attribute__((format(printf, 1, 2)));
void PrintLogConsole(const char* format, ...) __attribute__((format(printf, 1, 2)));
void PrintLogConsoleV(const char* format, va_list arguments);

/// Sees every text before it is printed; returning false suppresses it.
using ConsolePrintHook = bool (*)(int type, const char* format, va_list arguments);
void SetConsolePrintHook(ConsolePrintHook hook);
ConsolePrintHook GetConsolePrintHook();

/// Prints a long text line by line, each piece at most `maximumLength` characters (-1: 1023).
void PrintLongText(const char* text, int maximumLength);

/// Chooses the log file: null, "" or "-" select standard output; any other path is truncated and
/// opened. Main thread, during start-up.
void SetLogFilePath(const char* path);
/// The log file, resolving an unset one as printing does (may be null before the player settings exist).
FILE* GetLogFile();

/// Answers whether the player settings exist yet; the settings layer installs it.
using PlayerSettingsExistQuery = bool (*)();
void SetPlayerSettingsExistQuery(PlayerSettingsExistQuery query);

/// Puts standard output back to a recorded descriptor (flushes it in any case).
void RestoreStdout();
/// Writes to the recorded original standard output, or to standard output when none is recorded.
void WriteToOriginalStdout(const char* text, size_t length);
