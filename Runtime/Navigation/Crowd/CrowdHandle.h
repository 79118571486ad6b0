#pragma once
// The 64-bit name by which components address a crowd agent or obstacle: the kind in bits 0-3,
// the pool slot in bits 4-35 and the slot's version in bits 36-51. A slot's version moves on at
// every removal, so a handle kept past its agent's removal never resolves to the slot's next
// occupant. 0 is never a valid handle.
#include <cstdint>

using CrowdHandle = uint64_t;

constexpr uint32_t kCrowdHandleKindAgent = 1;
constexpr uint32_t kCrowdHandleKindObstacle = 2;

constexpr CrowdHandle MakeCrowdHandle(uint32_t kind, uint32_t index, uint32_t version)
{
    return CrowdHandle(kind & 0xFu) | (CrowdHandle(index) << 4) | (CrowdHandle(version & 0xFFFFu) << 36);
}
constexpr uint32_t CrowdHandleKind(CrowdHandle handle)
{
    return uint32_t(handle & 0xFu);
}
constexpr uint32_t CrowdHandleIndex(CrowdHandle handle)
{
    return uint32_t((handle >> 4) & 0xFFFFFFFFu);
}
constexpr uint32_t CrowdHandleVersion(CrowdHandle handle)
{
    return uint32_t((handle >> 36) & 0xFFFFu);
}

/// The version a slot takes at its removal: handles carry 16 bits, and 0 is skipped so that a
/// slot's version is never the one a zeroed handle field would match.
constexpr uint32_t NextCrowdSlotVersion(uint32_t version)
{
    const uint32_t next = (version + 1u) & 0xFFFFu;
    return next == 0 ? 1u : next;
}
