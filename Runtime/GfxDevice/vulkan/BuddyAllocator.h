#pragma once
// A block sub-allocator over `count` largest blocks: a request takes the smallest power-of-two
// block that holds it, splitting larger blocks, and a freed block merges with its free buddy.
//
// Handles hold the byte offset in their low 26 bits and the block level (plus one, so that no
// valid handle is 0) above them. This one guards its free lists with a mutex; a lock-free one
// with the same handles can take its place. Any thread.
#include <cstdint>
#include <set>
#include <vector>
#include "Runtime/Core/Threads/Mutex.h"

class BuddyAllocator
{
public:
    static constexpr uint64_t kInvalidHandle = ~0ull;
    static constexpr uint32_t kOffsetBits = 26;

    /// Smallest block raised to a power of two; the largest block must be a power-of-two multiple
    /// of it, and count x largest must fit in the 26 offset bits.
    BuddyAllocator(uint32_t smallestBlock, uint32_t largestBlock, uint32_t blockCount);
    BuddyAllocator(const BuddyAllocator&) = delete;
    BuddyAllocator& operator=(const BuddyAllocator&) = delete;

    /// A handle, or kInvalidHandle when no block of that size is free or the size exceeds a
    /// largest block.
    uint64_t Allocate(uint64_t size);
    void Free(uint64_t handle);

    static uint32_t GetOffset(uint64_t handle) { return static_cast<uint32_t>(handle & ((1u << kOffsetBits) - 1)); }
    /// The reserved size of a handle's block.
    uint64_t GetBlockSize(uint64_t handle) const;
    uint32_t GetSmallestBlock() const { return m_SmallestBlock; }

private:
    uint32_t m_SmallestBlock;
    uint32_t m_TopLevel;
    Mutex m_Mutex;
    /// Free block offsets per level, level 0 the smallest blocks.
    std::vector<std::set<uint32_t>> m_Free;
};
