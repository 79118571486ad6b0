#pragma once
// A lock-free buddy allocator of address ranges: it hands out power-of-two blocks of a fixed region
// of `maxBlockCount` largest blocks, splitting larger blocks on demand, and merges a freed block
// with its free buddy. It keeps no memory of what it hands out, only one bit per block and level
// (set = free) in 64-bit words that every change updates by compare-and-swap; a free-block counter
// per level lets an empty level be skipped, and the word last touched is searched first.
//
// Handles are 32-bit: the block's byte offset in the region in bits 0-25, its level plus one above
// them, so 0 is never a handle. Allocate, Free and GetBlockSize: any thread, at the same time.
// Create and Destroy: the owner's thread, under its lock.
#include <cstdint>

#include "Runtime/Memory/MemoryLabels.h"

class BuddyAllocator
{
public:
    static constexpr uint32_t kOffsetBits = 26;
    static constexpr uint32_t kOffsetMask = (1u << kOffsetBits) - 1;
    /// The largest region whose offsets a handle holds.
    static constexpr uint64_t kMaxRegionSize = uint64_t{1} << kOffsetBits;

    /// minBlock becomes the next power of two at or above it (0 counts as 1), maxBlock the next at
    /// or above the larger of both, a count of 0 counts as 1; every largest block starts free, and
    /// the bit arrays live under `label`. Null after an error when the region, the next power of two
    /// of maxBlock x maxBlockCount, exceeds kMaxRegionSize (its handles would alias), or when the
    /// arrays cannot be allocated.
    static BuddyAllocator* Create(MemLabelIdentifier label, uint32_t minBlock, uint32_t maxBlock, uint32_t maxBlockCount);
    /// Frees the arrays and the allocator; null is ignored.
    static void Destroy(BuddyAllocator* allocator);

    /// The smallest free block of at least `size` bytes; 0 when none is left or the size exceeds
    /// the largest block.
    uint32_t Allocate(uint64_t size);
    /// Gives a block back; 0 and values that name no block of this allocator are ignored.
    void Free(uint32_t handle);
    /// The handle's block size in bytes; 0 for 0 and for values that name no level.
    uint32_t GetBlockSize(uint32_t handle) const;
    static uint32_t GetOffset(uint32_t handle) { return handle & kOffsetMask; }

    uint32_t GetMinBlock() const { return m_MinBlock; }
    uint32_t GetMaxBlock() const { return m_MaxBlock; }
    uint32_t GetMaxBlockCount() const { return m_MaxBlockCount; }
    /// The number of free blocks of a level (0: the smallest) as its counter holds it: exact while
    /// no other thread allocates or frees. 0 for a level above the top.
    int64_t GetFreeBlockCount(uint32_t level) const;

    BuddyAllocator(const BuddyAllocator&) = delete;
    BuddyAllocator& operator=(const BuddyAllocator&) = delete;

private:
    struct Level;

    BuddyAllocator() = default;
    ~BuddyAllocator();
    bool AllocateAtLevel(uint32_t level, uint32_t& block);
    void FreeAtLevel(uint32_t level, uint32_t block);

    MemLabelIdentifier m_Label = kMemDefault;
    /// Levels 0 (blocks of m_MinBlock bytes) to m_Top (blocks of m_MaxBlock bytes).
    Level* m_Levels = nullptr;
    uint32_t m_MinBlock = 0;
    uint32_t m_MaxBlock = 0;
    uint32_t m_MaxBlockCount = 0;
    uint8_t m_MinShift = 0;
    uint8_t m_MaxShift = 0;
    uint8_t m_Top = 0;
};
