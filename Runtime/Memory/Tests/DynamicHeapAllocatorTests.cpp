/*
 * Checks how the dynamic heap chooses between buckets, TLSF pools and direct system blocks, and
 * what its statistics, reallocation and integrity check report for each. Many tests swap the
 * system memory functions for a pair that writes into one global record, so pool and direct
 * requests can be told apart by their exact size. That record is shared state: it must be cleared
 * before a heap is built, and the swap must come before the heap's first allocation. Byte patterns
 * written into the blocks reveal lost or overwritten contents. The last tests run random
 * operations against a model and from two threads at once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Memory/BucketAllocator.h"
#include "Runtime/Memory/DynamicHeapAllocator.h"
#include "Runtime/Memory/Tlsf.h"

namespace
{
// Byte i gets the low eight bits of seed + i * 31: seed 9 gives 9, 40, 71, and at i = 8 the sum
// 257 wraps to 1. As 31 is odd, the values repeat only after 256 bytes, so contents shifted by
// fewer bytes do not match. Seeds that differ by a multiple of 256 give the same pattern.
void FillPattern(void* pointer, size_t size, unsigned seed)
{
    unsigned char* bytes = static_cast<unsigned char*>(pointer);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char>(seed + i * 31);
}

// A byte depends on its offset and the seed, not on the filled size, so a shorter size checks a
// prefix. The reallocation tests rely on this to compare just the bytes that both the old and the
// new size cover.
bool HasPattern(const void* pointer, size_t size, unsigned seed)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(pointer);
    for (size_t i = 0; i < size; ++i)
    {
        if (bytes[i] != static_cast<unsigned char>(seed + i * 31))
            return false;
    }
    return true;
}

bool IsAlignedTo(const void* pointer, size_t alignment)
{
    return reinterpret_cast<uintptr_t>(pointer) % alignment == 0;
}

// ---------------------------------------------------------------------------------------------
// Dynamic heap

constexpr size_t kTestPoolSize = 64 * 1024;

// The C library as the heap sees it: records each request and refuses those above a limit.
struct HeapTestSystem
{
    // The default refuses nothing; 0 refuses every request of at least one byte.
    size_t refuseAbove = SIZE_MAX;
    // Counts refused requests too, so it equals frees at the end only in tests where each request
    // was granted.
    int allocations = 0;
    int frees = 0;
    // Requests past the thirty-second are still counted but not recorded; a test that reads an
    // entry must stay below that.
    size_t requests[32] = {};
    // The latest granted block, or null after a request above the limit. A test that needs the
    // address of a pool has to copy it before the next system request.
    void* lastMemory = nullptr;
};
HeapTestSystem g_HeapTestSystem;

// The request is recorded before the limit is tested, so refused sizes show up in the record as
// well. A size above the limit never reaches posix_memalign. Results are aligned to 16 bytes,
// which the padding arithmetic of the direct block test builds on.
void* HeapTestAllocate(size_t size)
{
    HeapTestSystem& system = g_HeapTestSystem;
    if (system.allocations < 32)
        system.requests[system.allocations] = size;
    ++system.allocations;
    system.lastMemory = nullptr;
    if (size > system.refuseAbove || posix_memalign(&system.lastMemory, 16, size) != 0)
        return nullptr;
    return system.lastMemory;
}

// Releases with free, which is the match for posix_memalign; a heap has to take both functions
// together, or the count and the memory would not belong to each other.
void HeapTestFree(void* memory)
{
    ++g_HeapTestSystem.frees;
    free(memory);
}

// Tests the half-open range of kTestPoolSize bytes from the pool's start, so it fits full-sized
// pools only, not ones that were halved after a refusal.
bool HeapPoolHoldsForTest(const char* pool, const void* pointer)
{
    const char* address = static_cast<const char*>(pointer);
    return address >= pool && address < pool + kTestPoolSize;
}

class DynamicHeapAllocatorTest : public testing::Test
{
protected:
    // Runs before each test, and tests that loop over rows call it again per row, so that indexes
    // such as requests[0] refer to the row's own heap.
    void SetUp() override { g_HeapTestSystem = HeapTestSystem(); }

    // Call it straight after construction: memory obtained before the swap would be released
    // through HeapTestFree although HeapTestAllocate never counted it.
    static void UseTestSystem(DynamicHeapAllocator& heap) { heap.SetSystemMemoryFunctions(HeapTestAllocate, HeapTestFree); }

    // What a direct block asks of the system: the size, 8 bytes of header and up to alignment - 1
    // bytes to reach an aligned address. For 1000 bytes at 16 this is 1000 + 8 + 15 = 1023.
    static size_t DirectRequest(size_t size, size_t alignment) { return size + alignment + 7; }
};

TEST_F(DynamicHeapAllocatorTest, RequestsFromAQuarterOfThePoolSizeThatTheFrontPoolCannotServeGoDirect)
{
    struct Row
    {
        size_t size;
        bool fillFrontPool;
        bool direct;
    };
    const Row rows[] = {
        {kTestPoolSize, false, true},          // exactly the pool size never uses a pool
        {kTestPoolSize - 16, false, true},     // a quarter or more with no pool to serve it
        {kTestPoolSize / 4, true, true},       // a quarter, front pool too full
        {kTestPoolSize / 4 - 16, true, false}, // smaller: a new pool
        {kTestPoolSize / 4 - 16, false, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "size " << row.size << (row.fillFrontPool ? " after filling" : ""));
        SetUp();
        DynamicHeapAllocator heap(kTestPoolSize, 0, false, nullptr, "TEST_HEAP");
        UseTestSystem(heap);
        std::vector<void*> fill;
        if (row.fillFrontPool)
        {
            // Three blocks of 15000 leave about 20500 of the 65536 bytes, and the pool's control
            // structure takes some 6500 of those. Neither 16384 nor 16368 fits in the rest, so
            // both filled rows need new memory and differ only in the kind they get.
            for (int i = 0; i < 3; ++i)
                fill.push_back(heap.Allocate(15000, 16));
            ASSERT_EQ(g_HeapTestSystem.allocations, 1);
            ASSERT_EQ(heap.GetReservedMemorySize(), kTestPoolSize);
        }
        const int callsBefore = g_HeapTestSystem.allocations;
        const size_t reservedBefore = heap.GetReservedMemorySize();

        void* block = heap.Allocate(row.size, 16);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(g_HeapTestSystem.allocations, callsBefore + 1);
        // The request size tells the two paths apart: 65536 bytes at alignment 16 ask for 65559
        // when direct, while a pool asks for exactly 65536.
        const size_t expectedRequest = row.direct ? DirectRequest(row.size, 16) : kTestPoolSize;
        EXPECT_EQ(g_HeapTestSystem.requests[callsBefore], expectedRequest);
        // A direct block adds its plain size to the reserved memory; header and padding are left
        // out and appear as overhead instead.
        EXPECT_EQ(heap.GetReservedMemorySize(), reservedBefore + (row.direct ? row.size : kTestPoolSize));
        EXPECT_TRUE(heap.Contains(block));

        heap.Deallocate(block);
        for (void* filled : fill)
            heap.Deallocate(filled);
        EXPECT_EQ(heap.GetReservedMemorySize(), 0u);
        // Nothing was refused here, so equal counts mean that each pool and each direct block went
        // back to the system.
        EXPECT_EQ(g_HeapTestSystem.frees, g_HeapTestSystem.allocations);
    }
}

TEST_F(DynamicHeapAllocatorTest, APoolBehindTheFrontThatServesARequestMovesToTheFront)
{
    // Four blocks of this size fill a pool; freeing two neighbours leaves room for one more.
    constexpr size_t kQuarterBlock = 14000;
    // The block size has to stay below a quarter of the pool size, 16384: a larger request that
    // the front pool cannot serve would become a direct block and no second pool would appear.
    DynamicHeapAllocator heap(kTestPoolSize, 0, false, nullptr, "TEST_HEAP");
    UseTestSystem(heap);
    void* first[4];
    for (void*& block : first)
    {
        block = heap.Allocate(kQuarterBlock, 16);
        ASSERT_NE(block, nullptr);
    }
    ASSERT_EQ(g_HeapTestSystem.allocations, 1);
    // Copied now because the second pool's allocation overwrites lastMemory.
    const char* firstPool = static_cast<const char*>(g_HeapTestSystem.lastMemory);

    void* second[4];
    for (void*& block : second)
    {
        block = heap.Allocate(kQuarterBlock, 16);
        ASSERT_NE(block, nullptr);
    }
    ASSERT_EQ(g_HeapTestSystem.allocations, 2);
    const char* secondPool = static_cast<const char*>(g_HeapTestSystem.lastMemory);
    for (void* block : second)
        ASSERT_TRUE(HeapPoolHoldsForTest(secondPool, block));

    // Together the freed neighbours give about 28000 bytes. The refill takes 14000 of them and the
    // rest has ample room for the 1000 bytes asked for afterwards, so the first pool can serve
    // both.
    heap.Deallocate(first[1]);
    heap.Deallocate(first[2]);
    // The front pool is full: the pool behind it serves the request without a new pool...
    void* refill = heap.Allocate(kQuarterBlock, 16);
    ASSERT_NE(refill, nullptr);
    EXPECT_TRUE(HeapPoolHoldsForTest(firstPool, refill));
    EXPECT_EQ(g_HeapTestSystem.allocations, 2);
    // ...and is now the one asked first, although the other still has room for this.
    void* small = heap.Allocate(1000, 16);
    ASSERT_NE(small, nullptr);
    EXPECT_TRUE(HeapPoolHoldsForTest(firstPool, small));

    for (void* block : {first[0], first[3], refill, small, second[0], second[1], second[2], second[3]})
        EXPECT_TRUE(heap.TryDeallocate(block));
    EXPECT_EQ(heap.GetReservedMemorySize(), 0u);
}

TEST_F(DynamicHeapAllocatorTest, FreeingTheLastBlockOfAPoolReturnsItsMemoryAtOnce)
{
    DynamicHeapAllocator heap(kTestPoolSize, 0, false, nullptr, "TEST_HEAP");
    UseTestSystem(heap);
    void* first = heap.Allocate(1000, 16);
    void* second = heap.Allocate(2000, 16);
    ASSERT_TRUE(first && second);
    ASSERT_EQ(g_HeapTestSystem.allocations, 1);
    EXPECT_EQ(heap.GetReservedMemorySize(), kTestPoolSize);

    heap.Deallocate(first);
    EXPECT_EQ(heap.GetReservedMemorySize(), kTestPoolSize);
    EXPECT_EQ(g_HeapTestSystem.frees, 0);
    heap.Deallocate(second);
    EXPECT_EQ(heap.GetReservedMemorySize(), 0u);
    EXPECT_EQ(g_HeapTestSystem.frees, 1);
    // With its pool returned the address belongs to nothing the heap holds, even though the heap
    // once handed it out.
    EXPECT_FALSE(heap.Contains(first));
}

TEST_F(DynamicHeapAllocatorTest, DirectBlocksArePaddedWith0xAAAndRecordTheirPaddingAndSize)
{
    const size_t alignments[] = {16, 64, 4096};
    for (size_t alignment : alignments)
    {
        SCOPED_TRACE(alignment);
        SetUp();
        DynamicHeapAllocator heap(kTestPoolSize, 0, false, nullptr, "TEST_HEAP");
        UseTestSystem(heap);
        const size_t size = kTestPoolSize + 100;
        // The size is above the pool size, which forces the direct path whatever the alignment.
        char* block = static_cast<char*>(heap.Allocate(size, alignment));
        ASSERT_NE(block, nullptr);
        EXPECT_TRUE(IsAlignedTo(block, alignment));
        EXPECT_EQ(g_HeapTestSystem.requests[0], DirectRequest(size, alignment));

        const unsigned char* raw = static_cast<const unsigned char*>(g_HeapTestSystem.lastMemory);
        // Picks the padding that puts raw + padding + 8 on a multiple of the alignment. With
        // alignment 64 and raw 16 bytes past a multiple, (16 + 7) % 64 is 23, the padding is 63 -
        // 23 = 40, and the block starts at 16 + 40 + 8 = 64.
        const size_t padding = alignment - 1 - (reinterpret_cast<uintptr_t>(raw) + 7) % alignment;
        // Follows from raw being a multiple of 16: the remainder is then at most alignment - 9.
        // The eight bytes leave room for the four-byte padding count and at least four filler
        // bytes.
        ASSERT_GE(padding, 8u);
        EXPECT_EQ(reinterpret_cast<const char*>(raw) + padding + 8, block);
        for (size_t i = 0; i + 4 < padding; ++i)
            ASSERT_EQ(raw[i], 0xAA) << "padding byte " << i;
        // The last four bytes of the padding hold its length, directly before the header. Walking
        // back from the block, the header and then this count lead to the raw pointer. memcpy
        // reads both without assuming their alignment or type.
        uint32_t paddingWord = 0;
        memcpy(&paddingWord, raw + padding - 4, 4);
        EXPECT_EQ(paddingWord, padding);
        uint64_t header = 0;
        memcpy(&header, raw + padding, 8);
        // The size sits above a low bit that is set: 65636 * 2 | 1 is 131273. The multiplication
        // binds tighter than the or.
        EXPECT_EQ(header, size * 2 | 1);
        EXPECT_EQ(heap.GetPtrSize(block), size);
        heap.Deallocate(block);
    }
}

TEST_F(DynamicHeapAllocatorTest, RefusedDirectMemoryIsProbedFourTimesWithGrowingPausesThenReported)
{
    DynamicHeapAllocator heap(kTestPoolSize, 0, false, nullptr, "TEST_HEAP");
    UseTestSystem(heap);
    // With every request refused, the heap runs through its whole fallback: first ever smaller
    // pools, then direct memory, although 1000 bytes is far below a quarter of the pool size.
    g_HeapTestSystem.refuseAbove = 0;

    const auto start = std::chrono::steady_clock::now();
    BeginConsoleCapture();
    void* block = heap.Allocate(1000, 16);
    const std::string output = EndConsoleCapture();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(output,
        "DynamicHeapAllocator allocation probe 1 failed - Could not get memory for large allocation 1000.\n"
        "DynamicHeapAllocator allocation probe 2 failed - Could not get memory for large allocation 1000.\n"
        "DynamicHeapAllocator allocation probe 3 failed - Could not get memory for large allocation 1000.\n"
        "DynamicHeapAllocator allocation probe 4 failed - Could not get memory for large allocation 1000.\n"
        "DynamicHeapAllocator out of memory - Could not get memory for large allocation 1000!\n");
    // A lower bound on the pauses together, with no upper one, so a slow machine does not fail the
    // test. The steady clock keeps changes of the system time out of the measurement.
    EXPECT_GE(seconds, 0.45);
    // Pools halved while they still hold the request twice over, then five direct attempts.
    const size_t expected[] = {65536, 32768, 16384, 8192, 4096, 2048, 1023, 1023, 1023, 1023, 1023};
    // The pool sizes stop at 2048 because 1024 is less than twice 1000. Six pool requests and five
    // direct ones of 1023 bytes make 11; the count is asserted first, as the loop below would
    // otherwise read entries that were never written.
    ASSERT_EQ(g_HeapTestSystem.allocations, 11);
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(g_HeapTestSystem.requests[i], expected[i]) << "request " << i;
    EXPECT_EQ(heap.GetReservedMemorySize(), 0u);
    EXPECT_EQ(heap.GetNumberOfAllocations(), 0);
}

TEST_F(DynamicHeapAllocatorTest, RefusedPoolMemoryIsRetriedWithHalfThePoolSize)
{
    DynamicHeapAllocator heap(kTestPoolSize, 0, false, nullptr, "TEST_HEAP");
    UseTestSystem(heap);
    // Requests of 65536 and 32768 are refused and 16384 is granted, so the third request is the
    // pool in use.
    g_HeapTestSystem.refuseAbove = kTestPoolSize / 4;
    void* block = heap.Allocate(1000, 16);
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(g_HeapTestSystem.allocations, 3);
    EXPECT_EQ(g_HeapTestSystem.requests[2], kTestPoolSize / 4);
    // The reserved size follows the pool really obtained, not the size the heap was constructed
    // with.
    EXPECT_EQ(heap.GetReservedMemorySize(), kTestPoolSize / 4);
    heap.Deallocate(block);
    EXPECT_EQ(heap.GetReservedMemorySize(), 0u);
}

TEST_F(DynamicHeapAllocatorTest, APoolSizeTooSmallForTheControlStructureLeavesOnlyDirectBlocks)
{
    // One byte less than the TLSF layer needs. The system grants this memory, so the failure comes
    // later than in the refusal tests, and the heap goes on to a direct block without trying a
    // halved pool.
    DynamicHeapAllocator heap(6575, 0, false, nullptr, "TEST_HEAP");
    UseTestSystem(heap);
    // The heap's TLSF layer writes this line to standard output itself, not through the console.
    testing::internal::CaptureStdout();
    void* block = heap.Allocate(100, 16);
    const std::string output = testing::internal::GetCapturedStdout();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(output, "tlsf_create: Pool size must be at least 6576 bytes.\n");
    ASSERT_EQ(g_HeapTestSystem.allocations, 2);
    EXPECT_EQ(g_HeapTestSystem.requests[1], DirectRequest(100, 16));
    EXPECT_EQ(heap.GetReservedMemorySize(), 100u);
    heap.Deallocate(block);
    // One free for the pool memory that TLSF turned down, one for the direct block.
    EXPECT_EQ(g_HeapTestSystem.frees, 2);
}

TEST_F(DynamicHeapAllocatorTest, RequestsBelowTheSplitSizeUsePoolsOfTheirOwn)
{
    struct Row
    {
        size_t splitSize;
        size_t expectedReserved;
    };
    const Row rows[] = {
        {0, kTestPoolSize},        // one list for everything
        {1024, 2 * kTestPoolSize}, // 100 below, 2000 above the split
        {4096, kTestPoolSize},     // both below
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.splitSize);
        DynamicHeapAllocator heap(kTestPoolSize, row.splitSize, false, nullptr, "TEST_HEAP");
        void* small = heap.Allocate(100, 16);
        void* large = heap.Allocate(2000, 16);
        ASSERT_TRUE(small && large);
        // No system functions are swapped here: one or two pool sizes of reserved memory already
        // show whether the two requests shared a pool.
        EXPECT_EQ(heap.GetReservedMemorySize(), row.expectedReserved);
        heap.Deallocate(small);
        heap.Deallocate(large);
        EXPECT_EQ(heap.GetReservedMemorySize(), 0u);
    }
}

TEST_F(DynamicHeapAllocatorTest, RequestsAreRoundedUpToAThirtySecondOfTheirPowerOfTwo)
{
    struct Row
    {
        size_t size;
        size_t alignment;
        size_t rounded;
    };
    const Row rows[] = {
        {20, 16, 32},
        {33, 16, 48},     // 48 / 32 = 1: multiple of 1
        {1040, 16, 1056}, // 1040 / 32 = 32: multiple of 32
        {4100, 16, 4224}, // 4112 / 32 = 128: multiple of 128
        {100, 64, 128},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.size);
        // A new heap per row means the block is cut from one large free block. In a used heap it
        // could land in a leftover gap, and its usable size would then not show the rounding.
        DynamicHeapAllocator heap(kTestPoolSize, 0, false, nullptr, "TEST_HEAP");
        void* block = heap.Allocate(row.size, row.alignment);
        ASSERT_NE(block, nullptr);
        const size_t usable = heap.GetPtrSize(block);
        EXPECT_GE(usable, row.rounded);
        EXPECT_LT(usable, row.rounded + 32); // no more than an unsplittable tail
        EXPECT_EQ(heap.GetAllocatedMemorySize(), usable);
        heap.Deallocate(block);
    }
}

TEST_F(DynamicHeapAllocatorTest, ResultsAreAlignedOnBothPaths)
{
    DynamicHeapAllocator heap(kTestPoolSize, 0, false, nullptr, "TEST_HEAP");
    const size_t alignments[] = {16, 32, 64, 256, 4096};
    // Covers both sides of the choice: the small sizes go to pools, twice the pool size always
    // goes direct, and half a pool size goes direct once the front pool has no room for it.
    const size_t sizes[] = {1, 100, 3000, kTestPoolSize / 2, kTestPoolSize * 2};
    std::vector<void*> blocks;
    for (size_t alignment : alignments)
    {
        for (size_t size : sizes)
        {
            SCOPED_TRACE(testing::Message() << "alignment " << alignment << " size " << size);
            void* block = heap.Allocate(size, alignment);
            ASSERT_NE(block, nullptr);
            EXPECT_TRUE(IsAlignedTo(block, alignment));
            EXPECT_GE(heap.GetPtrSize(block), size);
            FillPattern(block, size, 1);
            // Blocks stay allocated until the end, so later alignments are met in pools that are
            // already partly used.
            blocks.push_back(block);
        }
    }
    for (void* block : blocks)
        EXPECT_TRUE(heap.TryDeallocate(block));
    EXPECT_EQ(heap.GetNumberOfAllocations(), 0);
    EXPECT_EQ(heap.GetReservedMemorySize(), 0u);
}

TEST_F(DynamicHeapAllocatorTest, StatisticsFollowPoolAndDirectBlocks)
{
    DynamicHeapAllocator heap(kTestPoolSize, 0, false, nullptr, "TEST_HEAP");
    void* pooled = heap.Allocate(1000, 16);
    ASSERT_NE(pooled, nullptr);
    const size_t pooledSize = heap.GetPtrSize(pooled);
    EXPECT_EQ(heap.GetAllocatedMemorySize(), pooledSize);
    EXPECT_EQ(heap.GetReservedMemorySize(), kTestPoolSize);
    EXPECT_EQ(heap.GetOverheadMemorySize(), 0u);
    EXPECT_EQ(heap.GetNumberOfAllocations(), 1);

    const size_t directSize = 100000;
    // A direct block counts with exactly the requested size: 100000 is no multiple of 64 and still
    // is not rounded, whereas the pool block above counts with its usable size.
    void* direct = heap.Allocate(directSize, 64);
    ASSERT_NE(direct, nullptr);
    EXPECT_EQ(heap.GetAllocatedMemorySize(), pooledSize + directSize);
    EXPECT_EQ(heap.GetReservedMemorySize(), kTestPoolSize + directSize);
    // Only direct blocks contribute: alignment plus 7, the part of the system request beyond the
    // block's size.
    EXPECT_EQ(heap.GetOverheadMemorySize(), 64u + 7);
    EXPECT_EQ(heap.GetNumberOfAllocations(), 2);
    EXPECT_EQ(heap.GetPeakAllocatedMemorySize(), pooledSize + directSize);

    heap.Deallocate(direct);
    heap.Deallocate(pooled);
    EXPECT_EQ(heap.GetAllocatedMemorySize(), 0u);
    EXPECT_EQ(heap.GetReservedMemorySize(), 0u);
    EXPECT_EQ(heap.GetOverheadMemorySize(), 0u);
    EXPECT_EQ(heap.GetNumberOfAllocations(), 0);
    // The peak keeps its highest value after everything has been freed.
    EXPECT_EQ(heap.GetPeakAllocatedMemorySize(), pooledSize + directSize);
}

TEST_F(DynamicHeapAllocatorTest, PointersTheHeapDoesNotOwnAreLeftAlone)
{
    DynamicHeapAllocator heap(kTestPoolSize, 0, false, nullptr, "TEST_HEAP");
    void* owned = heap.Allocate(200, 16);
    ASSERT_NE(owned, nullptr);
    int local = 0;
    void* foreign = malloc(64);
    // The last pointer lies 100000 bytes before an owned block, more than the 65536 bytes of its
    // pool, so it is outside the pool wherever the block sits in it.
    const void* pointers[] = {&local, foreign, static_cast<char*>(owned) - 100000};
    for (const void* pointer : pointers)
    {
        SCOPED_TRACE(pointer);
        EXPECT_FALSE(heap.Contains(pointer));
        EXPECT_EQ(heap.GetPtrSize(pointer), 0u);
        EXPECT_FALSE(heap.TryDeallocate(const_cast<void*>(pointer)));
    }
    // Null counts as handled and returns true, unlike a foreign pointer, but changes no
    // statistics.
    EXPECT_TRUE(heap.TryDeallocate(nullptr));
    EXPECT_EQ(heap.GetNumberOfAllocations(), 1);
    free(foreign);
    heap.Deallocate(owned);
}

TEST_F(DynamicHeapAllocatorTest, SizesWhoseRoundingOverflowsAreReportedAndRefused)
{
    DynamicHeapAllocator heap(kTestPoolSize, 0, false, nullptr, "TEST_HEAP");
    // The sizes overflow at different steps, with 64-bit sizes. The first two already wrap when
    // rounded up to 16. SIZE_MAX - 100 survives that as 2^64 - 96, then wraps when rounded up to a
    // multiple of 2^63 / 32.
    const size_t sizes[] = {SIZE_MAX, SIZE_MAX - 8, SIZE_MAX - 100};
    for (size_t size : sizes)
    {
        SCOPED_TRACE(size);
        LogCapture capture;
        void* block = heap.Allocate(size, 16);
        EXPECT_EQ(block, nullptr);
        EXPECT_EQ(capture.Messages(), std::vector<std::string> {"Size overflow in allocator."});
    }
    EXPECT_EQ(heap.GetNumberOfAllocations(), 0);
    EXPECT_EQ(heap.GetReservedMemorySize(), 0u);
}

TEST_F(DynamicHeapAllocatorTest, ReallocationResizesPoolBlocksInPlaceAndMovesOthersWithTheirContents)
{
    DynamicHeapAllocator heap(kTestPoolSize, 0, false, nullptr, "TEST_HEAP");
    char* block = static_cast<char*>(heap.Allocate(100, 16));
    ASSERT_NE(block, nullptr);
    FillPattern(block, 100, 9);

    // Nothing behind it yet: grows in place.
    char* grown = static_cast<char*>(heap.Reallocate(block, 400, 16));
    EXPECT_EQ(grown, block);
    EXPECT_TRUE(HasPattern(grown, 100, 9));
    EXPECT_EQ(heap.GetAllocatedMemorySize(), heap.GetPtrSize(grown));

    // A used successor: moves within the pool.
    void* guard = heap.Allocate(100, 16);
    ASSERT_NE(guard, nullptr);
    FillPattern(grown, 400, 10);
    char* moved = static_cast<char*>(heap.Reallocate(grown, 3000, 16));
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, grown);
    EXPECT_TRUE(HasPattern(moved, 400, 10));
    // Still two: the move released the old block as well as taking a new one.
    EXPECT_EQ(heap.GetNumberOfAllocations(), 2);
    EXPECT_EQ(heap.GetAllocatedMemorySize(), heap.GetPtrSize(moved) + heap.GetPtrSize(guard));

    // A pool block grown past the pool size becomes a direct block, and back again.
    FillPattern(moved, 3000, 12);
    char* direct = static_cast<char*>(heap.Reallocate(moved, kTestPoolSize * 2, 16));
    ASSERT_NE(direct, nullptr);
    EXPECT_TRUE(HasPattern(direct, 3000, 12));
    EXPECT_EQ(heap.GetPtrSize(direct), kTestPoolSize * 2);
    FillPattern(direct, 5000, 13);
    char* pooled = static_cast<char*>(heap.Reallocate(direct, 5000, 16));
    ASSERT_NE(pooled, nullptr);
    EXPECT_TRUE(HasPattern(pooled, 5000, 13));
    // Back to one pool: the direct memory is gone, and the guard has kept the pool alive for the
    // block to return to.
    EXPECT_EQ(heap.GetReservedMemorySize(), kTestPoolSize);
    EXPECT_EQ(heap.GetNumberOfAllocations(), 2);

    // A failed reallocation keeps the block.
    {
        LogCapture capture;
        // Null here means failure and the caller still owns the block. The same null for size 0
        // further down means the block was freed, so the result alone does not tell who owns it.
        EXPECT_EQ(heap.Reallocate(pooled, SIZE_MAX - 4, 16), nullptr);
        EXPECT_EQ(capture.Messages(), std::vector<std::string> {"Size overflow in allocator."});
    }
    EXPECT_TRUE(HasPattern(pooled, 5000, 13));

    EXPECT_EQ(heap.Reallocate(pooled, 0, 16), nullptr);
    EXPECT_EQ(heap.GetNumberOfAllocations(), 1);
    // A null pointer makes the call a plain allocation.
    void* fresh = heap.Reallocate(nullptr, 64, 16);
    EXPECT_TRUE(heap.Contains(fresh));
    heap.Deallocate(fresh);
    heap.Deallocate(guard);
    EXPECT_EQ(heap.GetReservedMemorySize(), 0u);
}

TEST_F(DynamicHeapAllocatorTest, RandomOperationsMatchAShadowModel)
{
    // The split at 512 lies inside the most frequent size range, 1 to 600, so both pool lists see
    // traffic. Sizes up to 47999 exceed the 32768-byte pools and bring in direct blocks.
    DynamicHeapAllocator heap(32 * 1024, 512, false, nullptr, "TEST_HEAP");
    struct Live
    {
        char* pointer;
        size_t size;
        unsigned seed;
    };
    std::vector<Live> live;
    // A fixed seed repeats the same sequence in each run, so a reported step can be reached again.
    std::mt19937 random(77);
    const size_t alignments[] = {16, 32, 64, 128};

    // Compares the heap's totals with the sum over the live blocks, using usable sizes because
    // those are what the heap counts. The console must stay empty as well: CheckIntegrity returns
    // true even for a corrupt pool, as the test for that shows, so the output is what gives damage
    // away.
    auto checkModel = [&](unsigned step) {
        size_t usable = 0;
        for (const Live& entry : live)
            usable += heap.GetPtrSize(entry.pointer);
        EXPECT_EQ(heap.GetNumberOfAllocations(), static_cast<int32_t>(live.size())) << "at step " << step;
        EXPECT_EQ(heap.GetAllocatedMemorySize(), usable) << "at step " << step;
        BeginConsoleCapture();
        EXPECT_TRUE(heap.CheckIntegrity());
        EXPECT_EQ(EndConsoleCapture(), "") << "at step " << step;
    };

    for (unsigned step = 0; step < 15000; ++step)
    {
        // Of ten values, five allocate, three free and two reallocate. More allocations than frees
        // make the live set grow over the run; an empty set always allocates, which also keeps the
        // index calculations below from dividing by zero.
        const unsigned operation = random() % 10;
        const size_t alignment = alignments[random() % 4];
        const unsigned sizeClass = random() % 20;
        const size_t size = sizeClass < 14 ? 1 + random() % 600 : sizeClass < 19 ? 600 + random() % 7000 : 8000 + random() % 40000;
        if (operation < 5 || live.empty())
        {
            char* block = static_cast<char*>(heap.Allocate(size, alignment));
            ASSERT_NE(block, nullptr);
            ASSERT_TRUE(IsAlignedTo(block, alignment));
            ASSERT_GE(heap.GetPtrSize(block), size);
            FillPattern(block, size, step);
            live.push_back({block, size, step});
        }
        else if (operation < 8)
        {
            const size_t index = random() % live.size();
            ASSERT_TRUE(HasPattern(live[index].pointer, live[index].size, live[index].seed));
            ASSERT_TRUE(heap.TryDeallocate(live[index].pointer));
            // Fills the gap with the last entry instead of shifting the rest; the order of the
            // model has no meaning.
            live[index] = live.back();
            live.pop_back();
        }
        else
        {
            Live& entry = live[random() % live.size()];
            char* resized = static_cast<char*>(heap.Reallocate(entry.pointer, size, alignment));
            ASSERT_NE(resized, nullptr);
            ASSERT_TRUE(IsAlignedTo(resized, alignment));
            // Checked before the refill and over the smaller of both sizes, since a grown block's
            // new tail has no defined contents.
            ASSERT_TRUE(HasPattern(resized, entry.size < size ? entry.size : size, entry.seed));
            FillPattern(resized, size, step);
            entry = {resized, size, step};
        }
        if (step % 1000 == 0)
            checkModel(step);
    }
    checkModel(15000);
    for (const Live& entry : live)
    {
        ASSERT_TRUE(HasPattern(entry.pointer, entry.size, entry.seed));
        heap.Deallocate(entry.pointer);
    }
    EXPECT_EQ(heap.GetNumberOfAllocations(), 0);
    EXPECT_EQ(heap.GetAllocatedMemorySize(), 0u);
    EXPECT_EQ(heap.GetReservedMemorySize(), 0u);
    EXPECT_EQ(heap.GetOverheadMemorySize(), 0u);
}

TEST_F(DynamicHeapAllocatorTest, SmallRequestsAreServedByTheBucketAllocatorFirst)
{
    // Declared before the heap, which is given its address, so that the heap is destroyed first.
    BucketAllocator bucket("TEST_BUCKET", 16, 8, 1024 * 1024, 1);
    DynamicHeapAllocator heap(kTestPoolSize, 0, false, &bucket, "TEST_HEAP");

    void* small = heap.Allocate(100, 16);
    ASSERT_NE(small, nullptr);
    EXPECT_TRUE(bucket.Contains(small));
    EXPECT_TRUE(heap.Contains(small));
    EXPECT_EQ(heap.GetPtrSize(small), bucket.GetPtrSize(small));
    // Contains and GetPtrSize see through to the bucket block, but the heap's own count and
    // reserved memory leave it out.
    EXPECT_EQ(heap.GetNumberOfAllocations(), 0);
    EXPECT_EQ(heap.GetReservedMemorySize(), 0u);

    // Too big or too strictly aligned for the buckets: the heap's own pools.
    void* aligned = heap.Allocate(100, 64);
    void* large = heap.Allocate(129, 16);
    ASSERT_TRUE(aligned && large);
    EXPECT_FALSE(bucket.Contains(aligned));
    EXPECT_FALSE(bucket.Contains(large));
    EXPECT_EQ(heap.GetNumberOfAllocations(), 2);

    // Growing out of the buckets moves the contents into the heap and frees the bucket block.
    FillPattern(small, 100, 21);
    void* grown = heap.Reallocate(small, 500, 16);
    ASSERT_NE(grown, nullptr);
    EXPECT_FALSE(bucket.Contains(grown));
    EXPECT_TRUE(HasPattern(grown, 100, 21));
    // The aligned, the large and the grown block; the last was not counted while it lived in the
    // buckets.
    EXPECT_EQ(heap.GetNumberOfAllocations(), 3);

    void* again = heap.Allocate(60, 16);
    ASSERT_TRUE(bucket.Contains(again));
    EXPECT_TRUE(heap.TryDeallocate(again));
    for (void* block : {aligned, large, grown})
        EXPECT_TRUE(heap.TryDeallocate(block));
    EXPECT_EQ(heap.GetNumberOfAllocations(), 0);
    EXPECT_EQ(heap.GetReservedMemorySize(), 0u);
}

TEST_F(DynamicHeapAllocatorTest, CheckIntegrityReportsACorruptPool)
{
    DynamicHeapAllocator heap(kTestPoolSize, 0, false, nullptr, "TEST_HEAP");
    char* first = static_cast<char*>(heap.Allocate(100, 16));
    char* second = static_cast<char*>(heap.Allocate(100, 16));
    ASSERT_TRUE(first && second);
    // The word directly before a pool block holds its size. Raising it by 64 makes the pool's
    // layout inconsistent while leaving the bits below 64 as they are.
    size_t* sizeWord = reinterpret_cast<size_t*>(second) - 1;
    // The value goes back before the blocks are freed, since freeing reads this word.
    const size_t saved = *sizeWord;
    *sizeWord = saved + 64;
    BeginConsoleCapture();
    // True in spite of the damage: the corruption is reported through the console only, so callers
    // have to look at the output.
    EXPECT_TRUE(heap.CheckIntegrity());
    const std::string output = EndConsoleCapture();
    *sizeWord = saved;
    EXPECT_NE(output.find("DynamicHeapAllocator::CheckIntegrity: pool of TEST_HEAP is corrupt"), std::string::npos)
        << output;
    heap.Deallocate(first);
    heap.Deallocate(second);
}

// One thread's input. It owns nothing: heap and fault counter are shared by both threads and have
// to outlive them, while the seed gives each thread its own sequence.
struct HeapThreadWork
{
    DynamicHeapAllocator* heap;
    unsigned seed;
    std::atomic<int>* faults;
};

// Each step picks one of 32 slots. A null pointer marks a slot as empty, and an empty slot
// allocates; a used one is checked, then reallocated one time in three and freed otherwise. Faults
// are counted so that the thread runs on and the test can judge the total after both have ended.
void* HeapTestThreadEntry(void* userData)
{
    const HeapThreadWork& work = *static_cast<HeapThreadWork*>(userData);
    std::mt19937 random(work.seed);
    struct Live
    {
        char* pointer;
        size_t size;
        unsigned seed;
    };
    Live live[32] = {};
    for (unsigned step = 0; step < 6000; ++step)
    {
        Live& slot = live[random() % 32];
        if (slot.pointer != nullptr)
        {
            if (!HasPattern(slot.pointer, slot.size, slot.seed))
                ++*work.faults;
            if (random() % 3 == 0)
            {
                const size_t size = 1 + random() % 2000;
                char* resized = static_cast<char*>(work.heap->Reallocate(slot.pointer, size, 16));
                // Uses the slot's old size and seed, so it has to come before the slot is
                // overwritten with the new ones.
                if (resized == nullptr ||
                    !HasPattern(resized, slot.size < size ? slot.size : size, slot.seed))
                {
                    ++*work.faults;
                    slot.pointer = nullptr;
                    continue;
                }
                slot = {resized, size, work.seed + step};
                FillPattern(slot.pointer, slot.size, slot.seed);
                continue;
            }
            if (!work.heap->TryDeallocate(slot.pointer))
                ++*work.faults;
            slot.pointer = nullptr;
            continue;
        }
        // About one request in fifty has 20000 to 69999 bytes. That is above a quarter of the pool
        // size, so direct blocks are mixed in with the pool traffic.
        const size_t size = random() % 50 == 0 ? 20000 + random() % 50000 : 1 + random() % 3000;
        slot = {static_cast<char*>(work.heap->Allocate(size, 16)), size, work.seed + step};
        if (slot.pointer == nullptr)
        {
            ++*work.faults;
            continue;
        }
        FillPattern(slot.pointer, slot.size, slot.seed);
    }
    // Empties the remaining slots so that the test can expect all counters of the heap to be zero.
    for (Live& slot : live)
    {
        if (slot.pointer != nullptr)
            work.heap->Deallocate(slot.pointer);
    }
    return nullptr;
}

TEST_F(DynamicHeapAllocatorTest, ALockingHeapServesTwoThreadsAtOnce)
{
    DynamicHeapAllocator heap(kTestPoolSize, 1024, true, nullptr, "TEST_LOCKING_HEAP");
    std::atomic<int> faults{0};
    HeapThreadWork work[2] = {{&heap, 1, &faults}, {&heap, 2, &faults}};
    Thread threads[2];
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(threads[i].Run(HeapTestThreadEntry, &work[i]));
    // The main thread looks on meanwhile; lookups lock on a locking heap.
    for (int i = 0; i < 200; ++i)
    {
        int local = 0;
        EXPECT_FALSE(heap.Contains(&local));
    }
    // Both threads must have ended before the counters are read and before the heap and the work
    // records go out of scope.
    for (Thread& thread : threads)
        thread.WaitForExit();

    EXPECT_EQ(faults.load(), 0);
    EXPECT_EQ(heap.GetNumberOfAllocations(), 0);
    EXPECT_EQ(heap.GetAllocatedMemorySize(), 0u);
    EXPECT_EQ(heap.GetReservedMemorySize(), 0u);
    BeginConsoleCapture();
    EXPECT_TRUE(heap.CheckIntegrity());
    EXPECT_EQ(EndConsoleCapture(), "");
}
} // namespace
