#pragma once
// The process's command line, stored once at the start of main and read from any thread after.
// Options are words with one leading "-", matched without regard to ASCII case.

/// Keeps the arguments by reference (they must outlive every query). Main thread, first in main.
void StoreCommandLine(int argumentCount, const char* const* argumentVector);
int GetArgumentCount();
const char* const* GetArgumentVector();

/// True when some argument is "-" + name, ignoring ASCII case.
bool HasARGV(const char* name);
/// The first value following the option, or null when it is absent or has no value.
const char* FindFirstValueForARGV(const char* name);
/// Whether an argument counts as a value: not empty, and not "-" followed by a non-digit.
bool IsArgumentValueText(const char* argument);
