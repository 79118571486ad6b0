/*
 * Checks the buddy allocator through its handles and its free counters per level. The
 * single-threaded tests compare the counters of all levels after allocations and frees, so a
 * missing split or merge shows even when the offsets look right. The concurrency tests record who
 * holds which piece of the region in atomics beside the allocator, then check after joining that
 * nothing overlapped and that everything merged back. Handles carry level plus one above the
 * offset bits, which leaves 0 free to mean a refused request.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Geometry/BuddyAllocator.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
// Owns an allocator for one test and destroys it with the test.
struct ScopedBuddyAllocator
{
    // Create may refuse and leave a null allocator. Destroy accepts null, so the destructor needs
    // no check.
    ScopedBuddyAllocator(uint32_t minBlock, uint32_t maxBlock, uint32_t count)
        : allocator(BuddyAllocator::Create(kMemGfxDevice, minBlock, maxBlock, count))
    {
    }
    ~ScopedBuddyAllocator() { BuddyAllocator::Destroy(allocator); }
    // A copy would destroy the same allocator a second time.
    ScopedBuddyAllocator(const ScopedBuddyAllocator&) = delete;
    ScopedBuddyAllocator& operator=(const ScopedBuddyAllocator&) = delete;
    BuddyAllocator* operator->() const { return allocator; }

    BuddyAllocator* allocator;
};

// Undoes the plus one in the handle: a 512-byte block over a 256-byte minimum carries 2 above the
// offset bits and is level 1. The handle must not be 0, which would wrap to 0xFFFFFFFF.
uint32_t BuddyLevelOf(uint32_t handle)
{
    return (handle >> BuddyAllocator::kOffsetBits) - 1;
}

// Free counters of levels 0..top, lowest first.
std::vector<int64_t> BuddyFreeCounts(const BuddyAllocator& allocator, uint32_t top)
{
    std::vector<int64_t> counts;
    for (uint32_t level = 0; level <= top; ++level)
        counts.push_back(allocator.GetFreeBlockCount(level));
    return counts;
}
} // namespace

TEST(BuddyAllocator, CreationRoundsBlocksToPowersOfTwoAndCountsZeroAsOne)
{
    struct Row
    {
        uint32_t minBlock;
        uint32_t maxBlock;
        uint32_t count;
        uint32_t expectedMin;
        uint32_t expectedMax;
        uint32_t expectedCount;
    };
    const Row rows[] = {
        {256, 4096, 1, 256, 4096, 1},
        {300, 1000, 2, 512, 1024, 2},
        {0, 0, 0, 1, 1, 1},
        {4096, 256, 3, 4096, 4096, 3}, // the largest block is never below the smallest
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.minBlock << " " << row.maxBlock << " " << row.count);
        ScopedBuddyAllocator buddy(row.minBlock, row.maxBlock, row.count);
        ASSERT_NE(buddy.allocator, nullptr);
        EXPECT_EQ(buddy->GetMinBlock(), row.expectedMin);
        EXPECT_EQ(buddy->GetMaxBlock(), row.expectedMax);
        EXPECT_EQ(buddy->GetMaxBlockCount(), row.expectedCount);
        // Every largest block is free and nothing else is.
        uint32_t top = 0;
        // Finds the top level by doubling: 256 reaches 4096 after four steps, so top is 4. Equal
        // sizes leave it at 0, a single level.
        while ((row.expectedMin << top) < row.expectedMax)
            ++top;
        std::vector<int64_t> expected(top + 1, 0);
        // The counter holds the blocks asked for: the row with 3 expects 3 here, with no rounding
        // to a power of two.
        expected[top] = row.expectedCount;
        EXPECT_EQ(BuddyFreeCounts(*buddy.allocator, top), expected);
    }
}

TEST(BuddyAllocator, SixteenSmallestBlocksFillOneTopBlockInOffsetOrder)
{
    ScopedBuddyAllocator buddy(256, 4096, 1);
    ASSERT_NE(buddy.allocator, nullptr);
    std::vector<uint32_t> handles;
    for (uint32_t i = 0; i < 16; ++i)
    {
        const uint32_t handle = buddy->Allocate(256);
        ASSERT_NE(handle, 0u) << i;
        EXPECT_EQ(BuddyAllocator::GetOffset(handle), i * 256);
        EXPECT_EQ(BuddyLevelOf(handle), 0u);
        EXPECT_EQ(buddy->GetBlockSize(handle), 256u);
        handles.push_back(handle);
    }
    EXPECT_EQ(buddy->Allocate(256), 0u);
    // A single byte needs a whole 256-byte block as well, so it is refused too.
    EXPECT_EQ(buddy->Allocate(1), 0u);
    EXPECT_EQ(BuddyFreeCounts(*buddy.allocator, 4), (std::vector<int64_t>{0, 0, 0, 0, 0}));

    // Given back in a scattered order, the pieces merge into the whole top block again.
    for (uint32_t i : {5u, 0u, 15u, 9u, 1u, 2u, 14u, 3u, 8u, 4u, 10u, 6u, 13u, 11u, 7u, 12u})
        buddy->Free(handles[i]);
    // One free block at level 4 and none below means all 8 + 4 + 2 + 1 = 15 merges took place,
    // whatever the order of the frees.
    EXPECT_EQ(BuddyFreeCounts(*buddy.allocator, 4), (std::vector<int64_t>{0, 0, 0, 0, 1}));
    const uint32_t whole = buddy->Allocate(4096);
    EXPECT_EQ(BuddyAllocator::GetOffset(whole), 0u);
    EXPECT_EQ(buddy->GetBlockSize(whole), 4096u);
}

TEST(BuddyAllocator, ARequestTakesTheSmallestLevelThatHoldsIt)
{
    struct Row
    {
        uint64_t size;
        uint32_t level; // ~0u: refused
    };
    // Each power of two is paired with the size one byte above it, where the level must step up:
    // 256 is level 0 and 257 is level 1. The last size has its low 32 bits all zero, so cutting it
    // to 32 bits would turn it into a request for 0 bytes, which is granted.
    const Row rows[] = {
        {0, 0},
        {1, 0},
        {256, 0},
        {257, 1},
        {300, 1},
        {512, 1},
        {513, 2},
        {4096, 4},
        {4097, ~0u},
        {uint64_t{1} << 40, ~0u},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.size);
        // A new allocator for each row keeps the region whole, which is why every granted block
        // must start at offset 0.
        ScopedBuddyAllocator buddy(256, 4096, 1);
        const uint32_t handle = buddy->Allocate(row.size);
        if (row.level == ~0u)
        {
            EXPECT_EQ(handle, 0u);
            continue;
        }
        ASSERT_NE(handle, 0u);
        EXPECT_EQ(BuddyLevelOf(handle), row.level);
        EXPECT_EQ(buddy->GetBlockSize(handle), 256u << row.level);
        EXPECT_EQ(BuddyAllocator::GetOffset(handle), 0u);
    }
}

TEST(BuddyAllocator, FreeingBothHalvesRestoresTheParentUpToTheTop)
{
    ScopedBuddyAllocator buddy(256, 4096, 1);
    const uint32_t first = buddy->Allocate(256);
    const uint32_t second = buddy->Allocate(256);
    EXPECT_EQ(BuddyAllocator::GetOffset(second), 256u);
    // The split left each level's upper half free: 512 at 512, 1024 at 1024, 2048 at 2048.
    EXPECT_EQ(BuddyFreeCounts(*buddy.allocator, 4), (std::vector<int64_t>{0, 1, 1, 1, 0}));
    const uint32_t upper = buddy->Allocate(512);
    EXPECT_EQ(BuddyAllocator::GetOffset(upper), 512u);

    buddy->Free(first);
    EXPECT_EQ(BuddyFreeCounts(*buddy.allocator, 4), (std::vector<int64_t>{1, 0, 1, 1, 0})) << "its buddy is taken";
    buddy->Free(second);
    EXPECT_EQ(BuddyFreeCounts(*buddy.allocator, 4), (std::vector<int64_t>{0, 1, 1, 1, 0}))
        << "the pair merges into 512 at 0, whose buddy is still taken";
    // This free sets off a chain: 512 at 512 joins 512 at 0, the resulting 1024 joins the free one
    // at 1024, and that 2048 joins the one at 2048 into the whole 4096.
    buddy->Free(upper);
    EXPECT_EQ(BuddyFreeCounts(*buddy.allocator, 4), (std::vector<int64_t>{0, 0, 0, 0, 1}));
    EXPECT_EQ(BuddyAllocator::GetOffset(buddy->Allocate(4096)), 0u);
}

TEST(BuddyAllocator, HandlesOfNoBlockAreIgnored)
{
    ScopedBuddyAllocator buddy(256, 4096, 1);
    const uint32_t taken = buddy->Allocate(1024);
    // With 1024 bytes taken at offset 0, the free blocks are 1024 at 1024 and 2048 at 2048, so the
    // counters read 0, 0, 1, 1, 0.
    const std::vector<int64_t> before = BuddyFreeCounts(*buddy.allocator, 4);
    // 0, an offset without a level, a level above the top, and an offset past the region.
    for (uint32_t handle : {0u, 1234u, (7u << BuddyAllocator::kOffsetBits) | 0u, (1u << BuddyAllocator::kOffsetBits) | 8192u})
    {
        SCOPED_TRACE(handle);
        buddy->Free(handle);
        EXPECT_EQ(BuddyFreeCounts(*buddy.allocator, 4), before);
    }
    EXPECT_EQ(buddy->GetBlockSize(0), 0u);
    EXPECT_EQ(buddy->GetBlockSize(1234), 0u);
    EXPECT_EQ(buddy->GetBlockSize(7u << BuddyAllocator::kOffsetBits), 0u);
    // The genuine handle must still work after the bad ones and merge everything back.
    buddy->Free(taken);
    EXPECT_EQ(BuddyFreeCounts(*buddy.allocator, 4), (std::vector<int64_t>{0, 0, 0, 0, 1}));
}

TEST(BuddyAllocator, HandlesOutsideTheLargestBlocksOrOffTheirBlockAreIgnored)
{
    // Three largest blocks span a region of four: the fourth holds no memory of the caller's.
    ScopedBuddyAllocator buddy(256, 4096, 3);
    ASSERT_NE(buddy.allocator, nullptr);
    const uint32_t live = buddy->Allocate(256);
    ASSERT_EQ(BuddyAllocator::GetOffset(live), 0u);
    const std::vector<int64_t> before = BuddyFreeCounts(*buddy.allocator, 4);
    struct StrayHandle
    {
        uint32_t level;
        uint32_t offset;
    };
    // The padding top block, a half of it, the smallest block at its end, and offsets inside the
    // live block and inside a free 512-byte block that name no block's start.
    for (const StrayHandle stray : {StrayHandle{4, 12288}, StrayHandle{3, 14336}, StrayHandle{0, 16128},
             StrayHandle{0, 100}, StrayHandle{1, 768}})
    {
        SCOPED_TRACE(stray.offset);
        // Builds the handle as the allocator packs it, level plus one above the offset. The strays
        // start at 3 * 4096 = 12288, just past the usable memory; 14336 is that block's upper half
        // and 16128 is 16384 - 256. Offset 100 is no multiple of 256, and 768 is no multiple of
        // 512.
        buddy->Free(((stray.level + 1) << BuddyAllocator::kOffsetBits) | stray.offset);
        EXPECT_EQ(BuddyFreeCounts(*buddy.allocator, 4), before);
    }
    // Only the memory of the three largest blocks is ever handed out.
    std::vector<uint32_t> taken{live};
    for (uint32_t handle = buddy->Allocate(256); handle != 0; handle = buddy->Allocate(256))
    {
        EXPECT_LT(BuddyAllocator::GetOffset(handle), 3u * 4096u);
        taken.push_back(handle);
    }
    // Three blocks of 4096 hold 3 * 16 = 48 pieces of 256, the live one included. A stray free
    // that had taken effect could add a piece or hand one out twice.
    EXPECT_EQ(taken.size(), 48u);
    std::set<uint32_t> distinct(taken.begin(), taken.end());
    EXPECT_EQ(distinct.size(), taken.size());
}

// Drains a level completely, so the search has to go past its first word of 64 bits, and then does
// it again after scattered frees.
TEST(BuddyAllocator, SearchesEveryWordOfALevelAcrossWordBoundaries)
{
    // 256 one-byte blocks: four words at level 0; 130 top blocks: three words at the top.
    struct Row
    {
        uint32_t minBlock;
        uint32_t maxBlock;
        uint32_t count;
        uint32_t blocks;
    };
    for (const Row& row : {Row{1, 256, 1, 256}, Row{256, 256, 130, 130}})
    {
        SCOPED_TRACE(row.count);
        ScopedBuddyAllocator buddy(row.minBlock, row.maxBlock, row.count);
        std::vector<uint32_t> handles;
        std::set<uint32_t> offsets;
        for (uint32_t i = 0; i < row.blocks; ++i)
        {
            const uint32_t handle = buddy->Allocate(row.minBlock);
            ASSERT_NE(handle, 0u) << i;
            handles.push_back(handle);
            offsets.insert(BuddyAllocator::GetOffset(handle));
        }
        EXPECT_EQ(buddy->Allocate(1), 0u);
        ASSERT_EQ(offsets.size(), row.blocks);
        // Together with the distinct count this shows that the region was used up to its last
        // block: 255 * 1 = 255 in the first row and 129 * 256 = 33024 in the second.
        EXPECT_EQ(*offsets.rbegin(), (row.blocks - 1) * row.minBlock);
        // Given back in a shuffled order and taken again: none is lost.
        std::mt19937 shuffle(7);
        // The fixed seed repeats the same order on every run.
        std::shuffle(handles.begin(), handles.end(), shuffle);
        for (uint32_t handle : handles)
            buddy->Free(handle);
        uint32_t again = 0;
        while (buddy->Allocate(row.minBlock) != 0)
            ++again;
        EXPECT_EQ(again, row.blocks);
    }
}

TEST(BuddyAllocator, ARegionBeyondTheHandlesOffsetBitsIsRefused)
{
    struct Row
    {
        uint32_t minBlock;
        uint32_t maxBlock;
        uint32_t count;
        bool created;
    };
    // 0x40000 is 256 KiB, so 256 of them make exactly 64 MiB, the largest region accepted. The
    // count is rounded up to a power of two before the comparison: 257 becomes 512 and is refused,
    // while 200 becomes 256 and passes. In the last row a 32-bit product would wrap and could pass
    // for a small region.
    const Row rows[] = {
        {256, 0x40000, 512, false},          // 128 MiB
        {256, 0x40000, 257, false},          // rounds up to 128 MiB
        {256, 0x40000, 256, true},           // exactly 64 MiB
        {256, 0x40000, 200, true},           // rounds up to 64 MiB
        {256, 0x80000000u, 1, false},        // one block above the limit
        {0x80000001u, 0, 1, false},          // the smallest block alone
        {256, 0x40000, 0xFFFFFFFFu, false},  // the product needs 64 bits
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.maxBlock << " x " << row.count);
        // Made anew for each row, so a message logged by one row cannot satisfy the check of
        // another.
        LogCapture capture;
        BuddyAllocator* allocator = BuddyAllocator::Create(kMemGfxDevice, row.minBlock, row.maxBlock, row.count);
        EXPECT_EQ(allocator != nullptr, row.created);
        EXPECT_EQ(capture.Contains("BuddyAllocator: a region of"), !row.created);
        // For a refused row this passes null.
        BuddyAllocator::Destroy(allocator);
    }
}

TEST(BuddyAllocator, TheLargestAcceptedRegionHandsOutDistinctHandles)
{
    ScopedBuddyAllocator buddy(256, 0x40000, 256);
    ASSERT_NE(buddy.allocator, nullptr);
    std::set<uint32_t> handles;
    std::set<uint32_t> offsets;
    for (uint32_t i = 0; i < 256; ++i)
    {
        const uint32_t handle = buddy->Allocate(0x40000);
        ASSERT_NE(handle, 0u) << i;
        handles.insert(handle);
        offsets.insert(BuddyAllocator::GetOffset(handle));
    }
    EXPECT_EQ(buddy->Allocate(0x40000), 0u);
    EXPECT_EQ(handles.size(), 256u);
    EXPECT_EQ(offsets.size(), 256u);
    // The last block starts at 0x3FC0000, one block below 64 MiB. An offset that ran into the
    // level bits would come back changed and break this or the distinct counts.
    EXPECT_EQ(*offsets.rbegin(), 255u * 0x40000);
}

TEST(BuddyAllocator, DestroyFreesEverythingCreateAllocated)
{
    const int64_t before = GetMemoryLabelLiveBytes(kMemGfxDevice);
    BuddyAllocator* allocator = BuddyAllocator::Create(kMemGfxDevice, 16, 0x100000, 8);
    ASSERT_NE(allocator, nullptr);
    EXPECT_GT(GetMemoryLabelLiveBytes(kMemGfxDevice), before);
    // The block is left allocated on purpose: Destroy must bring the byte count back even with a
    // handle outstanding.
    EXPECT_NE(allocator->Allocate(100), 0u);
    BuddyAllocator::Destroy(allocator);
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemGfxDevice), before);
    BuddyAllocator::Destroy(nullptr);
}

// Each thread marks the granules of a block it receives and unmarks them before giving it back.
// Both steps are compare-and-swap, so a granule held by another thread is counted instead of
// overwritten. Failures are gathered in atomics and checked after the threads are joined.
TEST(BuddyAllocatorConcurrency, EightThreadsAllocatingAndFreeingMixedSizesNeverShareABlock)
{
    constexpr uint32_t kGranule = 256;
    constexpr uint32_t kLargest = 0x10000;
    constexpr uint32_t kLargestCount = 16;
    constexpr uint32_t kGranules = kLargest / kGranule * kLargestCount;
    constexpr int kThreads = 8;
    ScopedBuddyAllocator buddy(kGranule, kLargest, kLargestCount);
    ASSERT_NE(buddy.allocator, nullptr);
    // Which thread (plus one) holds each 256-byte granule: a block that overlaps a live one finds
    // a granule already taken.
    std::vector<std::atomic<uint8_t>> owners(kGranules);
    std::atomic<int> overlaps{0};
    std::atomic<int> misplaced{0};
    std::atomic<int> granted{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // 0 stands for a free granule, so thread numbers are shifted by one.
            const uint8_t self = static_cast<uint8_t>(t + 1);
            const uint64_t sizes[] = {1, 256, 300, 1000, 4096, 5000, 20000, kLargest};
            std::mt19937 random(static_cast<uint32_t>(t) * 977u + 1u);
            std::vector<uint32_t> live;
            auto release = [&](size_t index) {
                const uint32_t handle = live[index];
                const uint32_t first = BuddyAllocator::GetOffset(handle) / kGranule;
                for (uint32_t g = first; g < first + buddy->GetBlockSize(handle) / kGranule; ++g)
                {
                    // Set again for each granule, because a failed exchange overwrites it with the
                    // value found.
                    uint8_t expected = self;
                    if (!owners[g].compare_exchange_strong(expected, 0))
                        overlaps.fetch_add(1);
                }
                // Comes after the marks are cleared. In the other order another thread could
                // receive the block first and find the old marks, which would count as an overlap
                // that never happened.
                buddy->Free(handle);
                // Fills the gap with the last handle, so removal takes constant time; the order of
                // live handles does not matter.
                live[index] = live.back();
                live.pop_back();
            };
            for (int i = 0; i < 6000; ++i)
            {
                // Holds at most 24 blocks per thread and otherwise frees about one time in three,
                // so allocations and frees stay mixed.
                if (!live.empty() && (live.size() >= 24 || random() % 3 == 0))
                {
                    release(random() % live.size());
                    continue;
                }
                const uint64_t size = sizes[random() % 8];
                const uint32_t handle = buddy->Allocate(size);
                // A refusal is expected: the region is 16 * 65536 = 1 MiB, and eight threads can
                // ask for more than that together.
                if (handle == 0)
                    continue;
                granted.fetch_add(1);
                const uint32_t offset = BuddyAllocator::GetOffset(handle);
                const uint32_t blockSize = buddy->GetBlockSize(handle);
                // A block must hold the request, start at a multiple of its own size and end
                // within the region. A request for 300 gets 512 bytes, so its offset must be a
                // multiple of 512.
                if (blockSize < size || offset % blockSize != 0 || offset + blockSize > kLargest * kLargestCount)
                {
                    misplaced.fetch_add(1);
                    // Skips the marking, since a block past the region's end would index beyond
                    // owners.
                    continue;
                }
                for (uint32_t g = offset / kGranule; g < (offset + blockSize) / kGranule; ++g)
                {
                    uint8_t expected = 0;
                    if (!owners[g].compare_exchange_strong(expected, self))
                        overlaps.fetch_add(1);
                }
                live.push_back(handle);
            }
            // Each thread gives back all it still holds, which the counters checked after the join
            // depend on.
            while (!live.empty())
                release(live.size() - 1);
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(misplaced.load(), 0);
    EXPECT_GT(granted.load(), 0);
    // Everything given back merged into the largest blocks again.
    std::vector<int64_t> expected(9, 0);
    // Level 8 is the top, since 256 << 8 is 65536.
    expected[8] = kLargestCount;
    EXPECT_EQ(BuddyFreeCounts(*buddy.allocator, 8), expected);
    for (uint32_t i = 0; i < kLargestCount; ++i)
        ASSERT_NE(buddy->Allocate(kLargest), 0u) << i;
    EXPECT_EQ(buddy->Allocate(1), 0u);
}

TEST(BuddyAllocatorConcurrency, SplitsAndMergesOfOneParentFromEightThreadsNeitherLoseNorShareAHalf)
{
    // One 512-byte block of two halves: every allocation splits or takes that one parent and
    // every free merges into it, so splits race merges of the same parent all the time.
    ScopedBuddyAllocator buddy(256, 512, 1);
    ASSERT_NE(buddy.allocator, nullptr);
    // One count of current holders per half; a whole block counts in both.
    std::atomic<int> holders[2] = {0, 0};
    std::atomic<int> shared{0};
    std::atomic<int> granted{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20000; ++i)
            {
                // One request in five asks for the whole block, shifted by the thread number:
                // thread 0 does so at i = 0 and 5, thread 1 at i = 4 and 9. This mixes whole and
                // half requests across the threads.
                const uint32_t handle = buddy->Allocate((i + t) % 5 == 0 ? 512 : 256);
                if (handle == 0)
                    continue;
                granted.fetch_add(1);
                const uint32_t first = BuddyAllocator::GetOffset(handle) / 256;
                const uint32_t halves = buddy->GetBlockSize(handle) / 256;
                for (uint32_t h = first; h < first + halves; ++h)
                    if (holders[h].fetch_add(1) != 0)
                        shared.fetch_add(1);
                // The counts drop before Free, so the next holder of a half never meets this
                // thread's count.
                for (uint32_t h = first; h < first + halves; ++h)
                    holders[h].fetch_sub(1);
                buddy->Free(handle);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(shared.load(), 0);
    EXPECT_GT(granted.load(), 0);
    // No half is free and the parent is, so the last free merged the pair and no half was lost
    // along the way.
    EXPECT_EQ(BuddyFreeCounts(*buddy.allocator, 1), (std::vector<int64_t>{0, 1}));
    EXPECT_EQ(BuddyAllocator::GetOffset(buddy->Allocate(512)), 0u);
    EXPECT_EQ(buddy->Allocate(256), 0u);
}
