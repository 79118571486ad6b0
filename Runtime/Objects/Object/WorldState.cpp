#include "Runtime/Objects/Object/WorldState.h"

namespace
{
uint32_t g_DestroyRestrictionFlags = 0;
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
    return true;
}
