#pragma once
// Small hooks around the log that other subsystems call. The player installs none of them; the
// installers run on the main thread, the callers on any thread.
#include <cstdint>

/// Withdraws earlier log entries that were reported under an identifier.
using RemoveLogEntriesHook = void (*)(uint32_t identifier);
/// Installs the entry-removal hook; null removes it.
void SetRemoveLogEntriesHook(RemoveLogEntriesHook hook);
/// Calls the entry-removal hook when one is installed; otherwise does nothing.
void RemoveLogEntriesWithIdentifier(uint32_t identifier);

/// Hands a message to an attached debugger; the player has none, so nothing happens.
void ReportToDebugger(const char* message, const char* file, int32_t line);
/// Whether a detected violation should break into a debugger; always false in the player.
bool ShouldBreakIntoDebugger();
