/*
 * Hands out power-of-two blocks by byte offset from one free set per level, touching no memory
 * itself. Allocate rounds a size up to a level, takes the lowest free offset at or above it and
 * splits downwards; Free climbs back up, merging while the buddy is free. Both change the sets
 * only under the mutex.
 */
#include "Runtime/GfxDevice/vulkan/BuddyAllocator.h"

#include <bit>

BuddyAllocator::BuddyAllocator(uint32_t smallestBlock, uint32_t largestBlock, uint32_t blockCount)
    : m_SmallestBlock(std::bit_ceil(smallestBlock < 1 ? 1u : smallestBlock))
{
    uint32_t level = 0;
    while ((static_cast<uint64_t>(m_SmallestBlock) << level) < largestBlock)
        ++level;
    m_TopLevel = level;
    m_Free.resize(m_TopLevel + 1);
    const uint64_t top = static_cast<uint64_t>(m_SmallestBlock) << m_TopLevel;
    // Blocks that would end beyond the offset range are dropped: with 16 MiB blocks, at most four
    // are kept.
    for (uint32_t i = 0; i < blockCount && (i + 1) * top <= (1ull << kOffsetBits); ++i)
        m_Free[m_TopLevel].insert(static_cast<uint32_t>(i * top));
}

uint64_t BuddyAllocator::Allocate(uint64_t size)
{
    uint32_t level = 0;
    while (level <= m_TopLevel && (static_cast<uint64_t>(m_SmallestBlock) << level) < size)
        ++level;
    if (level > m_TopLevel)
        return kInvalidHandle;
    MutexAutoLock lock(m_Mutex);
    uint32_t from = level;
    while (from <= m_TopLevel && m_Free[from].empty())
        ++from;
    if (from > m_TopLevel)
        return kInvalidHandle;
    const uint32_t offset = *m_Free[from].begin();
    m_Free[from].erase(m_Free[from].begin());
    // Split down, keeping the lower half and freeing each upper buddy.
    while (from > level)
    {
        --from;
        m_Free[from].insert(offset + (m_SmallestBlock << from));
    }
    return (static_cast<uint64_t>(level + 1) << kOffsetBits) | offset;
}

void BuddyAllocator::Free(uint64_t handle)
{
    if (handle == kInvalidHandle || (handle >> kOffsetBits) == 0)
        return;
    uint32_t level = static_cast<uint32_t>(handle >> kOffsetBits) - 1;
    uint32_t offset = GetOffset(handle);
    MutexAutoLock lock(m_Mutex);
    while (level < m_TopLevel)
    {
        // XOR flips the one bit that separates two halves: for 512-byte blocks, 1024 pairs with
        // 1536, and the merged block starts at the lower, 1024.
        const uint32_t buddy = offset ^ (m_SmallestBlock << level);
        auto found = m_Free[level].find(buddy);
        if (found == m_Free[level].end())
            break;
        m_Free[level].erase(found);
        offset = offset < buddy ? offset : buddy;
        ++level;
    }
    m_Free[level].insert(offset);
}

uint64_t BuddyAllocator::GetBlockSize(uint64_t handle) const
{
    return static_cast<uint64_t>(m_SmallestBlock) << ((handle >> kOffsetBits) - 1);
}
