#pragma once
// The numbers of the command stream's commands, 10001 to 10197, expanded from the format table
// (GfxCommandFormat.def). An id of the range that the table lists without an entry has no name.
#include <cstdint>

/// A command of the stream: the signed 32-bit number that precedes its payload.
enum GfxCommandId : int32_t
{
#define QUELT_GFX_COMMAND(id, name, elements) kGfxCommand##name = id,
#define QUELT_GFX_NO_COMMAND(id)
#include "Runtime/GfxDevice/threaded/Commands/GfxCommandFormat.def"
    kGfxCommandFirst = 10001,
    kGfxCommandLast = 10197,
};

/// Number of ids in 10001..10197 that have an entry.
constexpr int kGfxCommandEntryCount = 169;

/// True when `id` is a command the worker executes; false for ids outside the range and the
/// ids the table lists without an entry.
bool GfxCommandHasEntry(int32_t id);
/// The command's name ("Clear"), or null for an id without an entry.
const char* GetGfxCommandName(int32_t id);
