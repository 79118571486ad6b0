/*
 * Answers whether a command id has an entry and what it is called, from an array filled out of the
 * format table at compile time. Both queries go through GetGfxCommandName, so they cannot
 * disagree.
 */
#include "Runtime/GfxDevice/threaded/Commands/GfxCommandId.h"

namespace
{
constexpr int kGfxCommandRange = kGfxCommandLast - kGfxCommandFirst + 1;

// One name per id of the range, null for the ids without an entry.
struct GfxCommandNames
{
    // Indexed by id minus the first id: 10001 is slot 0 and 10197 is slot 196.
    const char* names[kGfxCommandRange] = {};
    int entryCount = 0;

    constexpr GfxCommandNames()
    {
#define QUELT_GFX_COMMAND(id, name, elements) names[id - kGfxCommandFirst] = #name, ++entryCount;
#define QUELT_GFX_NO_COMMAND(id)
#include "Runtime/GfxDevice/threaded/Commands/GfxCommandFormat.def"
    }
};

constexpr GfxCommandNames kGfxCommandNames;
static_assert(kGfxCommandNames.entryCount == kGfxCommandEntryCount, "the table lists 166 commands");
} // namespace

bool GfxCommandHasEntry(int32_t id)
{
    return GetGfxCommandName(id) != nullptr;
}

const char* GetGfxCommandName(int32_t id)
{
    // Ids may come straight from a stream, so the range is checked before indexing.
    if (id < kGfxCommandFirst || id > kGfxCommandLast)
        return nullptr;
    return kGfxCommandNames.names[id - kGfxCommandFirst];
}
