#pragma once
// The status word every navigation operation answers with, and the 64-bit reference that names one
// polygon of one tile or one off-mesh connection. Callers test failure by the sign of the word;
// detail bits go with either Failed or Succeeded.
#include <cstdint>

using NavStatus = uint32_t;

constexpr NavStatus kNavFailed = 0x80000000u;
constexpr NavStatus kNavSucceeded = 0x40000000u;
constexpr NavStatus kNavRunning = 0x20000000u;
constexpr NavStatus kNavBadMagic = 0x00000001u;
constexpr NavStatus kNavBadVersion = 0x00000002u;
constexpr NavStatus kNavNoMemory = 0x00000004u;
constexpr NavStatus kNavBadArgument = 0x00000008u;
constexpr NavStatus kNavResultTruncated = 0x00000010u;
constexpr NavStatus kNavNodesExhausted = 0x00000020u;
constexpr NavStatus kNavGoalNotReached = 0x00000040u;

/// True when the word reports failure (its sign bit).
constexpr bool NavFailed(NavStatus status)
{
    return (status & kNavFailed) != 0;
}

/// Generation in bits 48..63, tile slot in 20..47 (all ones for a connection), kind in 16..19,
/// polygon or connection index in 0..15; 0 names nothing.
using NavRef = uint64_t;

constexpr uint32_t kNavRefKindPolygon = 0;
constexpr uint32_t kNavRefKindConnection = 1;
constexpr uint32_t kNavRefConnectionSlot = 0xFFFFFFFu;

constexpr NavRef MakeNavRef(uint32_t generation, uint32_t slot, uint32_t kind, uint32_t index)
{
    return (NavRef(generation & 0xFFFFu) << 48) | (NavRef(slot & 0xFFFFFFFu) << 20) | (NavRef(kind & 0xFu) << 16) |
           NavRef(index & 0xFFFFu);
}
constexpr uint32_t NavRefGeneration(NavRef ref)
{
    return uint32_t(ref >> 48) & 0xFFFFu;
}
constexpr uint32_t NavRefSlot(NavRef ref)
{
    return uint32_t(ref >> 20) & 0xFFFFFFFu;
}
constexpr uint32_t NavRefKind(NavRef ref)
{
    return uint32_t(ref >> 16) & 0xFu;
}
constexpr uint32_t NavRefIndex(NavRef ref)
{
    return uint32_t(ref) & 0xFFFFu;
}
