#pragma once
// The process's command line, stored once at the start of main and read from any thread after.
// Options are words with one leading "-", matched without regard to ASCII case; the values of an
// option are the arguments after its first occurrence, up to the next option or empty argument.
// The C-string forms allocate nothing, so the memory manager may ask them before it is set up.
#include "Runtime/Memory/Containers/StringFwd.h"

template<typename T>
class dynamic_array;

/// Keeps the arguments by reference (they must outlive every query) and computes the batch-mode,
/// test-run, automated-run and stack-trace switches. Main thread, first in main.
void StoreCommandLine(int argumentCount, const char* const* argumentVector);
/// Gives every log type the stack-trace mode "-stackTraceLogType" names ("None", "ScriptOnly" or
/// "Full", exact case); any other value changes nothing. StoreCommandLine applies it; the player settings
/// apply it again after their stored modes, so that the command line wins. Main thread.
void ApplyStackTraceLogTypeOption();
/// The stored argument count. Any thread.
int GetArgumentCount();
/// The stored argument vector. Any thread.
const char* const* GetArgumentVector();

/// True when some argument is "-" + name, ignoring ASCII case. Any thread.
bool HasARGV(const char* name);
/// HasARGV for an engine string. Any thread.
bool HasARGV(const core::string& name);
/// The first value following the option, or null when it is absent or has no value. Any thread.
const char* FindFirstValueForARGV(const char* name);
/// Whether an argument counts as a value: not empty, and not "-" followed by a non-digit.
bool IsArgumentValueText(const char* argument);

/// Every value following the first occurrence of the option (label String); empty when none. Any thread.
dynamic_array<core::string> GetValuesForARGV(const core::string& name);
/// The first value of the option, or an empty string (label String). Any thread.
core::string GetFirstValueForARGV(const core::string& name);
/// argumentVector[index] when it counts as a value, else null (also for a null vector or negative index).
const char* IsArgumentValue(int index, const char* const* argumentVector);
/// Every argument after the program path, in order (label String). Any thread.
dynamic_array<core::string> GetAllArguments();

/// Whether the run is unattended (-batchmode, or as last set). Any thread.
bool InBatchMode();
/// Overwrites the batch-mode switch. Main thread, during start-up.
void SetBatchMode(bool batchMode);
/// Whether -runTests or -runEditorTests was given. Any thread.
bool TestRunRequested();
/// Whether -automated was given. Any thread.
bool AutomatedRunRequested();
/// True only when none of batch mode, automated run and test run is set. Any thread.
bool HasInteractiveUser();

/// Prints every argument, the program path first, one per line. Any thread.
void EchoCommandLine();

/// Replaces the extra argument list with a copy of the given one. Main thread.
void SetExtraArgumentList(const dynamic_array<core::string>& arguments);
/// A copy of the extra argument list (empty until set). Main thread.
dynamic_array<core::string> GetExtraArgumentList();

/// Reports a non-empty message as an error; in batch mode then prints the abort text on the
/// original standard output and exits with status 1. Any thread.
void AbortBatchModeOnFailure(const core::string& message);
