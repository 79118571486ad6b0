/*
 * Exercises a bucket allocator that serves small blocks from fixed size classes, each class
 * cutting 16 KiB pages out of larger reserved blocks. The single-threaded tests check rounding,
 * reuse order, reallocation, ownership queries and counters, often by freeing a block and
 * expecting its address back. The exhaustion tests allocate until null and compare totals with
 * page arithmetic. Two threaded tests hand workers a shared context through a void pointer and
 * read the results only after joining: in one, eight buckets compete for pages; in the other,
 * blocks travel round a ring of four threads.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Memory/BucketAllocator.h"
#include "Runtime/Memory/Tests/BlockPattern.h"

namespace
{
// 4 MiB is 256 times 16 KiB, two more than the 254 pages expected below; the small blocks further
// down lose two of their four pages in the same way.
constexpr size_t kBucketTestBlockSize = 4 * 1024 * 1024;
// Pages one 4 MiB block yields, and blocks per page of the 16- and 128-byte buckets.
constexpr int kBucketTestPagesPerBlock = 254;
// A 16 KiB page has 16384 - 16 = 16368 bytes left for blocks: 16368 / 16 = 1023, and 16368 / 128 =
// 127 with the remainder unused.
constexpr int kBucketTestBlocksPerPage16 = 1023;
constexpr int kBucketTestBlocksPerPage128 = 127;

// The manager's configuration: granularity 16, eight sizes, one 4 MiB block.
class BucketAllocatorFixture : public testing::Test
{
protected:
    // Built anew for each test, so the counters start at zero and no bucket holds a page yet.
    // Eight sizes in steps of 16 give the buckets 16, 32, 48 and so on up to 128.
    BucketAllocator m_Allocator{"ALLOC_BUCKET_TEST", 16, 8, kBucketTestBlockSize, 1};
};

} // namespace

TEST_F(BucketAllocatorFixture, RequestsAreRoundedUpToTheirBucketAndOthersAreRefused)
{
    struct Row
    {
        size_t size;
        size_t alignment;
        size_t bucketSize; // 0: refused
    };
    const Row rows[] = {
        {0, 16, 16},   // size 0 uses the smallest bucket
        {1, 16, 16},
        {16, 16, 16},
        {17, 16, 32},
        {48, 8, 48},
        {100, 1, 112},
        {128, 16, 128},
        {129, 16, 0},  // above the largest size
        {16, 32, 0},   // alignment above 16
        {128, 64, 0},
    };
    // Each row frees its block before the next one, so no row depends on what an earlier one left
    // allocated.
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "size " << row.size << " alignment " << row.alignment);
        void* block = m_Allocator.Allocate(row.size, row.alignment);
        // The query has to agree with what Allocate just did, for refused rows as well as served
        // ones.
        EXPECT_EQ(m_Allocator.CanAllocate(row.size, row.alignment), row.bucketSize != 0);
        if (row.bucketSize == 0)
        {
            EXPECT_EQ(block, nullptr);
            continue;
        }
        ASSERT_NE(block, nullptr);
        // Checked against 16 whatever the row asked for: a request with alignment 1 or 8 still
        // gets a 16-byte aligned block.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
        EXPECT_TRUE(m_Allocator.Contains(block));
        EXPECT_EQ(m_Allocator.GetPtrSize(block), row.bucketSize);
        m_Allocator.Deallocate(block);
    }
    EXPECT_EQ(m_Allocator.GetLargestSize(), 128u);
}

TEST_F(BucketAllocatorFixture, BlocksOfOneBucketNeverOverlapAndAFreedBlockIsReusedFirst)
{
    void* first = m_Allocator.Allocate(32, 16);
    void* second = m_Allocator.Allocate(32, 16);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The order in which a page hands out its blocks is not assumed, so the distance may be
    // negative and its absolute value is compared with the bucket size.
    const intptr_t distance = static_cast<char*>(second) - static_cast<char*>(first);
    EXPECT_GE(distance < 0 ? -distance : distance, 32);
    m_Allocator.Deallocate(first);
    // 17 rounds up to 32, the bucket of the freed block, and that bucket returns the block freed
    // last before it touches unused ones.
    EXPECT_EQ(m_Allocator.Allocate(17, 16), first);
    m_Allocator.Deallocate(first);
    m_Allocator.Deallocate(second);
}

TEST_F(BucketAllocatorFixture, TheThreadCachePathServesOnlyFromTheCallingThreadsOwnList)
{
    // No cache on this thread yet, then a cache whose list for the size is still empty: null, so
    // the caller goes the full way, which cuts the page.
    EXPECT_EQ(m_Allocator.AllocateFromThreadCache(48), nullptr);
    void* block = m_Allocator.Allocate(48, 16);
    ASSERT_NE(block, nullptr);
    // The 48-byte request gave this thread a cache, but only the 48-byte list was filled. A list
    // of another size does not borrow from it.
    EXPECT_EQ(m_Allocator.AllocateFromThreadCache(96), nullptr);
    // Taken while the one block is live, so it stands at 48. The same value must return once the
    // cache path has handed the block out again.
    const size_t used = m_Allocator.GetAllocatedMemorySize();
    m_Allocator.Deallocate(block);
    // The freed block comes back first, for any size of its bucket, and is counted again.
    EXPECT_EQ(m_Allocator.AllocateFromThreadCache(33), block);
    EXPECT_EQ(m_Allocator.GetAllocatedMemorySize(), used);
    EXPECT_EQ(m_Allocator.GetPtrSize(block), 48u);
    // With the freed block taken again, this one has to come from the part of the page that was
    // never handed out.
    void* next = m_Allocator.AllocateFromThreadCache(48);
    EXPECT_NE(next, nullptr) << "the rest of the page stays in the own list";
    EXPECT_NE(next, block);
    // The path serves only the allocator the thread used last: another one (whose set-up used
    // the manager's) answers null, and so does this one until its full path has run again.
    BucketAllocator other("ALLOC_BUCKET_OTHER", 16, 8, kBucketTestBlockSize, 1);
    EXPECT_EQ(other.AllocateFromThreadCache(48), nullptr);
    // Freed before the full path runs again, so that the Allocate below has a known address to
    // return.
    m_Allocator.Deallocate(next);
    // The full path makes this allocator the thread's current one again. Without this call the
    // cache request that follows would still get null.
    void* again = m_Allocator.Allocate(48, 16);
    EXPECT_EQ(again, next);
    void* cached = m_Allocator.AllocateFromThreadCache(48);
    EXPECT_NE(cached, nullptr);
    m_Allocator.Deallocate(cached);
    m_Allocator.Deallocate(again);
    m_Allocator.Deallocate(block);
}

TEST_F(BucketAllocatorFixture, ReallocateKeepsBlocksThatAreLargeEnoughAndMovesTheRest)
{
    struct Row
    {
        size_t newSize;
        bool samePointer;
        size_t newBucketSize; // 0: refused, the old block stays
    };
    const Row rows[] = {
        {40, true, 48},
        {48, true, 48},
        {100, false, 112},
        {129, false, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "48 -> " << row.newSize);
        void* block = m_Allocator.Allocate(48, 16);
        ASSERT_NE(block, nullptr);
        ASSERT_EQ(m_Allocator.GetPtrSize(block), 48u);
        FillBlockPattern(block, 48);
        // A copy is needed because a moving reallocation gives up the old block, whose bytes can
        // then no longer be compared.
        std::vector<uint8_t> original(static_cast<uint8_t*>(block), static_cast<uint8_t*>(block) + 48);
        // Each row ends with its block freed, so this is 48, the bucket size of the single live
        // block.
        const size_t allocatedBefore = m_Allocator.GetAllocatedMemorySize();

        void* result = m_Allocator.Reallocate(block, row.newSize, 16);
        if (row.newBucketSize == 0)
        {
            EXPECT_EQ(result, nullptr);
            // A refused request must leave the caller's block live, with its contents and its
            // share of the counter unchanged.
            EXPECT_TRUE(HasBlockPattern(block, 48));
            EXPECT_EQ(m_Allocator.GetAllocatedMemorySize(), allocatedBefore);
            m_Allocator.Deallocate(block);
            continue;
        }
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result == block, row.samePointer);
        EXPECT_EQ(m_Allocator.GetPtrSize(result), row.newBucketSize);
        // All 48 old bytes are compared, even for the request of 40: the block stays in the
        // 48-byte bucket, so its tail is untouched as well.
        EXPECT_EQ(memcmp(result, original.data(), 48), 0);
        // The counter moves by bucket sizes, not requested sizes. Going from 48 to 100 gives 48 -
        // 48 + 112 = 112; going to 40 leaves it at 48.
        EXPECT_EQ(m_Allocator.GetAllocatedMemorySize(), allocatedBefore - 48 + row.newBucketSize);
        m_Allocator.Deallocate(result);
    }
    EXPECT_EQ(m_Allocator.GetAllocatedMemorySize(), 0u);
}

TEST_F(BucketAllocatorFixture, ReallocateOfNullAllocatesAndToSizeZeroFrees)
{
    void* block = m_Allocator.Reallocate(nullptr, 20, 16);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(m_Allocator.GetPtrSize(block), 32u);
    EXPECT_EQ(m_Allocator.GetAllocatedMemorySize(), 32u);
    EXPECT_EQ(m_Allocator.Reallocate(block, 0, 16), nullptr);
    EXPECT_EQ(m_Allocator.GetAllocatedMemorySize(), 0u);
    // Getting the same address back shows that the reallocation to size zero really returned the
    // block to its bucket, beyond just lowering the counter.
    EXPECT_EQ(m_Allocator.Allocate(32, 16), block);
    m_Allocator.Deallocate(block);
}

TEST_F(BucketAllocatorFixture, PointersFromElsewhereAreNotOwned)
{
    int onTheStack = 0;
    // The deleter is free because the memory comes from malloc; it runs when the test ends, also
    // after a failed ASSERT.
    std::unique_ptr<char, decltype(&free)> onTheHeap(static_cast<char*>(malloc(64)), &free);
    struct Row
    {
        const char* name;
        void* pointer;
    };
    const Row rows[] = {
        {"stack", &onTheStack},
        {"C library heap", onTheHeap.get()},
        {"null", nullptr},
    };
    // One live block keeps the counter at 64, so a foreign pointer that was wrongly counted as
    // freed would show up as a change.
    void* live = m_Allocator.Allocate(64, 16);
    ASSERT_NE(live, nullptr);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(m_Allocator.Contains(row.pointer));
        EXPECT_EQ(m_Allocator.GetPtrSize(row.pointer), 0u);
        EXPECT_FALSE(m_Allocator.TryDeallocate(row.pointer));
        EXPECT_EQ(m_Allocator.GetAllocatedMemorySize(), 64u);
    }
    EXPECT_TRUE(m_Allocator.TryDeallocate(live));
    EXPECT_EQ(m_Allocator.GetAllocatedMemorySize(), 0u);
    // The refused pointers must not have entered the 64-byte list. If one had, it could come back
    // here in place of the block just freed.
    EXPECT_EQ(m_Allocator.Allocate(64, 16), live);
    m_Allocator.Deallocate(live);
}

TEST_F(BucketAllocatorFixture, StatisticsCountBucketSizesAndTheReservedBlock)
{
    EXPECT_EQ(m_Allocator.GetReservedMemorySize(), kBucketTestBlockSize);
    EXPECT_EQ(m_Allocator.GetAllocatedMemorySize(), 0u);
    EXPECT_EQ(m_Allocator.GetPeakAllocatedMemorySize(), 0u);

    void* small = m_Allocator.Allocate(10, 16);
    void* middle = m_Allocator.Allocate(40, 16);
    void* large = m_Allocator.Allocate(128, 16);
    // The requests of 10, 40 and 128 bytes count as 16 + 48 + 128 = 192, the sizes of their
    // buckets.
    EXPECT_EQ(m_Allocator.GetAllocatedMemorySize(), 16u + 48u + 128u);
    EXPECT_EQ(m_Allocator.GetPeakAllocatedMemorySize(), 16u + 48u + 128u);

    m_Allocator.Deallocate(middle);
    m_Allocator.Deallocate(large);
    EXPECT_EQ(m_Allocator.GetAllocatedMemorySize(), 16u);
    EXPECT_EQ(m_Allocator.GetPeakAllocatedMemorySize(), 16u + 48u + 128u);
    // Reuse does not raise the peak past its old height.
    void* again = m_Allocator.Allocate(128, 16);
    EXPECT_EQ(m_Allocator.GetPeakAllocatedMemorySize(), 16u + 48u + 128u);
    EXPECT_EQ(m_Allocator.GetOverheadMemorySize(), 0u);
    EXPECT_EQ(m_Allocator.GetReservedMemorySize(), kBucketTestBlockSize);

    m_Allocator.Deallocate(small);
    m_Allocator.Deallocate(again);
    EXPECT_EQ(m_Allocator.GetAllocatedMemorySize(), 0u);
}

TEST_F(BucketAllocatorFixture, AfterTheBlocksPagesAreCutOnlyBucketsHoldingFreedBlocksServe)
{
    // One page goes to the 16-byte bucket, the other 253 to the 128-byte bucket.
    void* small = m_Allocator.Allocate(16, 16);
    ASSERT_NE(small, nullptr);
    std::vector<void*> large;
    for (;;)
    {
        void* block = m_Allocator.Allocate(128, 16);
        if (block == nullptr)
            break;
        large.push_back(block);
        // Stops a run that never gets null. The limit is the whole block, 254 * 127 = 32258
        // blocks, although 253 pages are expected here.
        ASSERT_LE(large.size(), size_t(kBucketTestPagesPerBlock * kBucketTestBlocksPerPage128));
    }
    // 253 pages of 127 blocks make 32131. A smaller count would mean that pages were lost, a
    // larger one that the 16-byte bucket's page was cut twice.
    EXPECT_EQ(large.size(), size_t((kBucketTestPagesPerBlock - 1) * kBucketTestBlocksPerPage128));
    EXPECT_FALSE(m_Allocator.CanBucketGrow(128));
    EXPECT_EQ(m_Allocator.GetReservedMemorySize(), kBucketTestBlockSize);

    // A bucket that never got a page now meets the exhausted block.
    EXPECT_TRUE(m_Allocator.CanBucketGrow(32));
    EXPECT_EQ(m_Allocator.Allocate(32, 16), nullptr);
    EXPECT_FALSE(m_Allocator.CanBucketGrow(32));

    // A freed block is still served by its exhausted bucket.
    void* freed = large.back();
    large.pop_back();
    m_Allocator.Deallocate(freed);
    EXPECT_EQ(m_Allocator.Allocate(128, 16), freed);
    large.push_back(freed);

    // The 16-byte bucket serves the rest of its page, then it too stops.
    std::vector<void*> smalls{small};
    // Starts at 1 because the block taken at the beginning is the first of the page's 1023.
    for (int i = 1; i < kBucketTestBlocksPerPage16; ++i)
    {
        void* block = m_Allocator.Allocate(1, 16);
        ASSERT_NE(block, nullptr) << "block " << i;
        smalls.push_back(block);
    }
    // The page is used up exactly, but no request has failed yet, so the bucket still reports that
    // it can grow.
    EXPECT_TRUE(m_Allocator.CanBucketGrow(16));
    EXPECT_EQ(m_Allocator.Allocate(16, 16), nullptr);
    EXPECT_FALSE(m_Allocator.CanBucketGrow(16));

    for (void* block : large)
        EXPECT_TRUE(m_Allocator.TryDeallocate(block));
    for (void* block : smalls)
        EXPECT_TRUE(m_Allocator.TryDeallocate(block));
    EXPECT_EQ(m_Allocator.GetAllocatedMemorySize(), 0u);
    // Both buckets were full at the same moment: 32131 * 128 + 1023 * 16 = 4129136 bytes. The
    // block that was freed and taken again does not count twice.
    EXPECT_EQ(m_Allocator.GetPeakAllocatedMemorySize(),
        size_t((kBucketTestPagesPerBlock - 1) * kBucketTestBlocksPerPage128) * 128 + kBucketTestBlocksPerPage16 * 16);
}

namespace
{
// Blocks of four 16 KiB pages: whatever the C library's alignment, pages are cut at 16 and 32 KiB
// past the aligned start, so each block yields two pages.
constexpr size_t kBucketTestSmallBlockSize = 64 * 1024;
constexpr int kBucketTestPagesPerSmallBlock = 2;

// Whole blocks of one size that fit into a page after 16 bytes are set aside. The division drops
// the remainder: 48 gives 341 exactly, 112 gives 146 with 16 bytes left over.
int BucketTestBlocksPerPage(size_t bucketSize)
{
    return int((16 * 1024 - 16) / bucketSize);
}
} // namespace

TEST(BucketAllocator, AnExhaustedBlockIsFollowedByANewOneUntilTheMaximumIsReached)
{
    constexpr int kMaxBlocks = 3;
    BucketAllocator allocator("ALLOC_BUCKET_TEST", 16, 8, kBucketTestSmallBlockSize, kMaxBlocks);
    // The first block is reserved by the constructor, before any request; later ones are added
    // when the current one has no page left.
    ASSERT_EQ(allocator.GetReservedMemorySize(), kBucketTestSmallBlockSize);

    std::vector<void*> blocks;
    for (;;)
    {
        void* block = allocator.Allocate(128, 16);
        if (block == nullptr)
            break;
        ASSERT_TRUE(allocator.Contains(block));
        ASSERT_EQ(allocator.GetPtrSize(block), 128u);
        blocks.push_back(block);
        ASSERT_LE(blocks.size(), size_t(kMaxBlocks * kBucketTestPagesPerSmallBlock * kBucketTestBlocksPerPage128));
    }
    // Three blocks of two pages with 127 blocks each give 762.
    EXPECT_EQ(blocks.size(), size_t(kMaxBlocks * kBucketTestPagesPerSmallBlock * kBucketTestBlocksPerPage128));
    EXPECT_EQ(allocator.GetReservedMemorySize(), kMaxBlocks * kBucketTestSmallBlockSize);
    EXPECT_FALSE(allocator.CanBucketGrow(128));
    // A set drops equal addresses, so the sizes match only if no address was handed out twice
    // across the three blocks.
    EXPECT_EQ(std::set<void*>(blocks.begin(), blocks.end()).size(), blocks.size());

    // Blocks from the later blocks go back to their bucket like those of the first.
    for (void* block : blocks)
        EXPECT_TRUE(allocator.TryDeallocate(block));
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), 0u);
    // The loop freed the last element last, and the block freed last is served first.
    EXPECT_EQ(allocator.Allocate(128, 16), blocks.back());
    allocator.Deallocate(blocks.back());
}

namespace
{
// Shared by the eight growth threads. Each one appends only to the vector at its own index, so no
// lock is needed, and the test reads the vectors after the joins.
struct BucketGrowthRace
{
    BucketAllocator* allocator = nullptr;
    std::vector<void*> blocks[8];
};

void* RunBucketGrowthThread(void* data)
{
    auto* context = static_cast<std::pair<BucketGrowthRace*, int>*>(data);
    // Index 0 asks for 16 bytes and index 7 for 128, so every thread drives a bucket of its own
    // and they meet only where pages are taken.
    const size_t size = 16 * size_t(context->second + 1);
    std::vector<void*>& mine = context->first->blocks[context->second];
    // Nothing is freed here, so the loop ends when this thread's bucket can get no further page.
    while (void* block = context->first->allocator->Allocate(size, 16))
    {
        FillBlockPattern(block, size);
        mine.push_back(block);
    }
    return nullptr;
}
} // namespace

TEST(BucketAllocator, BucketsGrowingAtOnceShareTheBlocksWithoutLosingOrSharingAPage)
{
    // 16 blocks of two pages leave 32 pages for eight buckets. How they are divided depends on
    // timing, so only totals are checked.
    constexpr int kMaxBlocks = 16;
    BucketAllocator allocator("ALLOC_BUCKET_TEST", 16, 8, kBucketTestSmallBlockSize, kMaxBlocks);
    BucketGrowthRace race;
    race.allocator = &allocator;
    Thread threads[8];
    std::pair<BucketGrowthRace*, int> contexts[8];
    for (int i = 0; i < 8; ++i)
    {
        contexts[i] = {&race, i};
        ASSERT_TRUE(threads[i].Run(RunBucketGrowthThread, &contexts[i]));
    }
    for (Thread& thread : threads)
        thread.WaitForExit(false);

    int pages = 0;
    // One array, not a node per block: under the debug allocator every allocation is a mapping of
    // its own, and a node per block could pass the process's mapping limit.
    std::vector<void*> all;
    for (int i = 0; i < 8; ++i)
    {
        const size_t size = 16 * size_t(i + 1);
        SCOPED_TRACE(size);
        const int perPage = BucketTestBlocksPerPage(size);
        // Without frees a bucket hands out exactly the blocks of the pages it took.
        EXPECT_EQ(race.blocks[i].size() % perPage, 0u);
        // Turns a block count back into pages: 254 blocks of 128 bytes are two pages.
        pages += int(race.blocks[i].size()) / perPage;
        for (void* block : race.blocks[i])
        {
            EXPECT_TRUE(HasBlockPattern(block, size));
            EXPECT_EQ(allocator.GetPtrSize(block), size);
            all.push_back(block);
        }
        EXPECT_FALSE(allocator.CanBucketGrow(size));
    }
    // Sorting brings equal addresses together, which std::unique needs in order to remove them. A
    // shorter array than the number handed out reveals a block given to two threads.
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    EXPECT_EQ(pages, kMaxBlocks * kBucketTestPagesPerSmallBlock);
    EXPECT_EQ(allocator.GetReservedMemorySize(), kMaxBlocks * kBucketTestSmallBlockSize);
    size_t handedOut = 0;
    for (const std::vector<void*>& blocks : race.blocks)
        handedOut += blocks.size();
    EXPECT_EQ(all.size(), handedOut);
    for (void* block : all)
        allocator.Deallocate(block);
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), 0u);
}

TEST(BucketAllocator, AnAllocatorWithoutAnyBlockServesNothing)
{
    BucketAllocator allocator("ALLOC_BUCKET_TEST", 16, 8, kBucketTestBlockSize, 0);
    for (size_t size : {size_t(1), size_t(64), size_t(128)})
    {
        SCOPED_TRACE(size);
        // With a maximum of zero blocks a bucket cannot grow from the start, without a failed
        // request first.
        EXPECT_FALSE(allocator.CanBucketGrow(size));
        EXPECT_EQ(allocator.Allocate(size, 16), nullptr);
    }
    EXPECT_EQ(allocator.GetReservedMemorySize(), 0u);
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), 0u);
}

TEST(BucketAllocator, UnsupportedConfigurationsAreReportedAndServeNothing)
{
    struct Row
    {
        const char* name;
        size_t granularity;
        int32_t numSizes;
        size_t blockSize;
        int32_t maxBlocks;
    };
    const Row rows[] = {
        {"granularity not a power of two", 24, 4, kBucketTestBlockSize, 1},
        {"largest size beyond a page", 16, 1024, kBucketTestBlockSize, 1},
        {"block size not whole pages", 16, 8, kBucketTestBlockSize + 100, 1},
        {"block size of a single page", 16, 8, 16 * 1024, 1},
        {"more blocks than the cursor can index", 16, 8, kBucketTestBlockSize, 257},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // The report is written while the constructor runs, so the capture has to begin before the
        // allocator is declared.
        BeginConsoleCapture();
        BucketAllocator allocator("ALLOC_BUCKET_TEST", row.granularity, row.numSizes, row.blockSize, row.maxBlocks);
        const std::string output = EndConsoleCapture();
        EXPECT_NE(output.find("BucketAllocator: unsupported configuration"), std::string::npos) << output;
        // A rejected configuration still leaves an object that can be called: it answers null and
        // reserves nothing.
        EXPECT_EQ(allocator.Allocate(16, 16), nullptr);
        EXPECT_EQ(allocator.GetReservedMemorySize(), 0u);
    }
}

namespace
{
// Each thread allocates blocks of every size class, writes a pattern into them and hands them
// to the next thread, which checks and frees them. The live set catches a block handed out
// twice; the pattern catches blocks that overlap.
struct BucketHandOff
{
    BucketAllocator* allocator = nullptr;
    // Guards the inboxes, the live set and the result counters. Patterns are written and checked
    // outside it, so the threads really overlap in the allocator.
    Mutex mutex;
    std::deque<std::pair<void*, size_t>> inboxes[4];
    std::set<void*> live;
    int duplicates = 0;
    int damaged = 0;
    int refused = 0;
    bool misattributed = false;

    // Empties one inbox: checks each block's pattern, strikes it from the live set and frees it.
    // Swapping the whole queue out keeps the lock short and lets the neighbour go on adding
    // blocks.
    void Take(int thread)
    {
        std::deque<std::pair<void*, size_t>> mine;
        {
            MutexAutoLock lock(mutex);
            mine.swap(inboxes[thread]);
        }
        for (const auto& [block, size] : mine)
        {
            const bool intact = HasBlockPattern(block, size);
            {
                MutexAutoLock lock(mutex);
                damaged += intact ? 0 : 1;
                // Must happen before Deallocate. Once freed, the address may be handed to another
                // thread at once, and its insert would find the old entry and count a false
                // duplicate.
                live.erase(block);
            }
            allocator->Deallocate(block);
        }
    }
};

void* RunBucketHandOffThread(void* data)
{
    auto* context = static_cast<std::pair<BucketHandOff*, int>*>(data);
    BucketHandOff& handOff = *context->first;
    const int thread = context->second;
    for (int i = 0; i < 12000; ++i)
    {
        // Yields 1 to 128. Since 7 is odd, 128 consecutive rounds pass through every size; the
        // thread number shifts the start, so thread 0 begins with 1 and thread 1 with 14.
        const size_t size = 1 + size_t(i * 7 + thread * 13) % 128;
        void* block = handOff.allocator->Allocate(size, 16);
        if (block == nullptr)
        {
            MutexAutoLock lock(handOff.mutex);
            ++handOff.refused;
            continue;
        }
        // Written before the block enters an inbox; from then on the next thread may check and
        // free it.
        FillBlockPattern(block, size);
        {
            MutexAutoLock lock(handOff.mutex);
            if (!handOff.live.insert(block).second)
                ++handOff.duplicates;
            // The mask rounds up to the bucket size: 33 becomes (33 + 15) & ~15 = 48, while 48
            // stays 48.
            if (handOff.allocator->GetPtrSize(block) != ((size + 15) & ~size_t(15)))
                handOff.misattributed = true;
            // Thread 3 passes its blocks to thread 0, which closes the ring, so each block is
            // freed by a thread other than the one that allocated it.
            handOff.inboxes[(thread + 1) % 4].emplace_back(block, size);
        }
        // Draining every 16 rounds limits how many blocks pile up, which matters because the test
        // expects no refusal from the single 4 MiB block.
        if (i % 16 == 0)
            handOff.Take(thread);
    }
    // The neighbour may still be running and add more after this; the test collects those once all
    // threads have ended.
    handOff.Take(thread);
    return nullptr;
}
} // namespace

TEST_F(BucketAllocatorFixture, BlocksAllocatedAndFreedOnDifferentThreadsAreNeverHandedOutTwice)
{
    BucketHandOff handOff;
    handOff.allocator = &m_Allocator;
    Thread threads[4];
    std::pair<BucketHandOff*, int> contexts[4];
    for (int i = 0; i < 4; ++i)
    {
        contexts[i] = {&handOff, i};
        ASSERT_TRUE(threads[i].Run(RunBucketHandOffThread, &contexts[i]));
    }
    for (Thread& thread : threads)
        thread.WaitForExit(false);
    // Runs after the joins, so no inbox can fill again. Blocks left by threads that finished later
    // are checked and freed here on the main thread.
    for (int i = 0; i < 4; ++i)
        handOff.Take(i);

    EXPECT_EQ(handOff.duplicates, 0);
    EXPECT_EQ(handOff.damaged, 0);
    EXPECT_EQ(handOff.refused, 0);
    EXPECT_FALSE(handOff.misattributed);
    EXPECT_TRUE(handOff.live.empty());
    EXPECT_EQ(m_Allocator.GetAllocatedMemorySize(), 0u);
    EXPECT_GT(m_Allocator.GetPeakAllocatedMemorySize(), 0u);
}
