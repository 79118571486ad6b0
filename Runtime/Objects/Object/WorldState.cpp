/*
 * Keeps a restriction mask, whose setter hands back the old value so a caller can restore it, and
 * an atomic playing flag whose relaxed access orders no other data.
 */
#include "Runtime/Objects/Object/WorldState.h"

#include <atomic>

namespace
{
uint32_t g_DestroyRestrictionFlags = 0;
std::atomic<bool> g_WorldPlaying {true};
} // namespace

uint32_t GetDestroyRestrictionFlags()
{
    return g_DestroyRestrictionFlags;
}

uint32_t SetDestroyRestrictionFlags(uint32_t flags)
{
    const uint32_t previous = g_DestroyRestrictionFlags;
    g_DestroyRestrictionFlags = flags;
    return previous;
}

bool IsWorldPlaying()
{
    return g_WorldPlaying.load(std::memory_order_relaxed);
}

void SetWorldPlaying(bool playing)
{
    g_WorldPlaying.store(playing, std::memory_order_relaxed);
}
