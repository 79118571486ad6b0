/*
 * Tests an allocator that hands out memory front to back from a limited set of equal blocks and
 * reuses a block once everything in it is freed. A request reserves its size plus its alignment,
 * raised to at least 16, plus 15 bytes, and much of the arithmetic below rests on that sum.
 * Requests that no block can take go to TempOverflow, so tests compare its byte count before,
 * during and after. Errors and leak warnings appear as console text, which is captured around the
 * calls and searched for known messages.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/ThreadsafeLinearAllocator.h"

namespace
{
constexpr size_t kLinearTestKiB = 1024;
constexpr size_t kLinearTestMiB = 1024 * 1024;
constexpr const char* kInvalidPointerMessage =
    "Invalid memory pointer was detected in ThreadsafeLinearAllocator::Deallocate!";
constexpr const char* kOldAllocationMessage =
    "Internal: JobTempAlloc has allocations that are more than 4 frames old - this is not allowed and likely a leak";
constexpr const char* kRemainingAllocationMessage =
    "Internal: There are remaining Allocations on the JobTempAlloc. This is a leak, and will impact performance";

// Bytes currently held under TempOverflow, wherever this build keeps them.
size_t TempOverflowBytes()
{
    MemoryManager& manager = GetMemoryManager();
    if constexpr (kMemoryPassThrough)
        return manager.GetPassThroughAllocatedMemory(kMemTempOverflow);
    // Covers all that the allocator behind the label holds, so only the difference between two
    // readings means something.
    return manager.GetAllocatorForLabel(kMemTempOverflow)->GetAllocatedMemorySize();
}

size_t CountOccurrences(const std::string& text, const char* what)
{
    size_t count = 0;
    // Moves on by one character after a hit, not by the length of the text, so overlapping hits
    // count too.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

TEST(ThreadsafeLinearAllocator, BlocksAreAlignedAndFilledFrontToBack)
{
    struct Row
    {
        size_t size;
        size_t alignment;
    };
    const Row rows[] = {
        {1, 16},
        {100, 16},
        {100, 8}, // served 16-aligned like every block
        {250, 64},
        {3000, 256},
        {40, 4096},
    };
    ThreadsafeLinearAllocator allocator(1 * kLinearTestMiB, 64, "ALLOC_TEMP_JOB");
    // One block is reserved from the start, before any request.
    EXPECT_EQ(allocator.GetReservedMemorySize(), 1 * kLinearTestMiB);
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), 0u);

    char* previousEnd = nullptr;
    size_t reserved = 0;
    void* blocks[sizeof(rows) / sizeof(rows[0])] = {};
    int index = 0;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "size " << row.size << " alignment " << row.alignment);
        char* block = static_cast<char*>(allocator.Allocate(row.size, row.alignment));
        ASSERT_NE(block, nullptr);
        const size_t alignment = row.alignment < 16 ? 16 : row.alignment;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u);
        EXPECT_TRUE(allocator.Contains(block));
        EXPECT_EQ(allocator.GetPtrSize(block), row.size);
        if (previousEnd != nullptr)
        {
            EXPECT_GE(block, previousEnd + 16);
        }
        memset(block, 0xA5, row.size);
        previousEnd = block + row.size;
        // The count grows by the whole reservation, not just the size: 1 + 16 + 15 = 32 for the
        // first row, then 100 + 16 + 15 = 131 for each of the next two, which makes 294.
        reserved += row.size + alignment + 15;
        EXPECT_EQ(allocator.GetAllocatedMemorySize(), reserved);
        blocks[index++] = block;
    }
    // Freed in order of allocation, not in reverse; unlike a stack, this allocator does not depend
    // on the order.
    for (void* block : blocks)
        allocator.Deallocate(block);
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), 0u);
    int local = 0;
    EXPECT_FALSE(allocator.Contains(&local));
}

TEST(ThreadsafeLinearAllocator, FreeingAForeignOrFreedPointerIsReportedAndChangesNothing)
{
    ThreadsafeLinearAllocator allocator(64 * kLinearTestKiB, 4, "ALLOC_TEMP_JOB");
    // Stays live so that the memory block it shares with the second allocation is not emptied, and
    // so not reused, while the freed pointer is passed in again.
    void* kept = allocator.Allocate(100, 16);
    void* freed = allocator.Allocate(100, 16);

    BeginConsoleCapture();
    allocator.Deallocate(freed);
    EXPECT_EQ(EndConsoleCapture(), "");

    // The pointer used below lies 32 bytes in, so the bytes just before and after it still belong
    // to this array.
    alignas(16) unsigned char foreign[64] = {};
    struct Row
    {
        const char* what;
        void* pointer;
    };
    const Row rows[] = {
        {"freed twice", freed},
        {"never allocated here", foreign + 32},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        const size_t allocatedBefore = allocator.GetAllocatedMemorySize();
        BeginConsoleCapture();
        // True although the pointer was rejected: the result does not say that memory was freed.
        EXPECT_TRUE(allocator.TryDeallocate(row.pointer));
        EXPECT_EQ(CountOccurrences(EndConsoleCapture(), kInvalidPointerMessage), 1u);
        EXPECT_EQ(allocator.GetAllocatedMemorySize(), allocatedBefore);
    }
    // The live block's count was not disturbed: freeing it empties the block.
    allocator.Deallocate(kept);
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), 0u);
}

TEST(ThreadsafeLinearAllocator, RequestsThatFitNoBlockAreServedUnderTempOverflowAndFreedThere)
{
    constexpr size_t kBlockSize = 1 * kLinearTestMiB;
    struct Row
    {
        const char* what;
        size_t size;
        bool overflows;
    };
    // At alignment 16 a reservation is size + 31. So kBlockSize - 31 reserves exactly the block
    // size and overflows, while kBlockSize - 32 reserves one byte less and fits: the reservation
    // has to be strictly smaller than the block.
    const Row rows[] = {
        {"the block size", kBlockSize, true},
        {"reservation exactly the block size", kBlockSize - 31, true},
        {"reservation one below the block size", kBlockSize - 32, false},
        {"far larger than a block", 3 * kBlockSize, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        ThreadsafeLinearAllocator allocator(kBlockSize, 64, "ALLOC_TEMP_JOB");
        // TempOverflow shares its allocator with other labels: nothing else may allocate between
        // the three readings.
        BeginConsoleCapture();
        const size_t overflowBefore = TempOverflowBytes();
        char* block = static_cast<char*>(allocator.Allocate(row.size, 16));
        const size_t overflowDuring = TempOverflowBytes();
        const size_t allocatedDuring = allocator.GetAllocatedMemorySize();
        if (block != nullptr)
        {
            block[0] = 1;
            block[row.size - 1] = 2;
            EXPECT_EQ(allocator.GetPtrSize(block), row.size);
        }
        allocator.Deallocate(block);
        const size_t overflowAfter = TempOverflowBytes();
        const std::string output = EndConsoleCapture();

        // Asserted only after EndConsoleCapture, because a fatal failure returns at once and would
        // leave the capture running. The Deallocate above may therefore receive null.
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(allocator.GetReservedMemorySize(), kBlockSize);
        if (row.overflows)
        {
            EXPECT_GE(overflowDuring, overflowBefore + row.size);
            // Bytes under TempOverflow are not in the allocator's own count.
            EXPECT_EQ(allocatedDuring, 0u);
        }
        else
        {
            EXPECT_EQ(overflowDuring, overflowBefore);
            EXPECT_EQ(allocatedDuring, kBlockSize - 1);
        }
        EXPECT_EQ(overflowAfter, overflowBefore);
        EXPECT_EQ(output, "");
    }
}

TEST(ThreadsafeLinearAllocator, WithEveryBlockLiveRequestsOverflowUntilABlockIsWhollyFreed)
{
    constexpr size_t kBlockSize = 64 * kLinearTestKiB;
    constexpr int kBlocks = 64;
    // Half a block and its padding: each block holds exactly one.
    constexpr size_t kHalf = kBlockSize / 2;
    ThreadsafeLinearAllocator allocator(kBlockSize, kBlocks, "ALLOC_TEMP_JOB");

    void* perBlock[kBlocks] = {};
    for (int i = 0; i < kBlocks; ++i)
    {
        // Reserves 32768 + 31 = 32799 of 65536 bytes and leaves 32737, too few for a second one.
        // Each round therefore opens another block, and the reserved size grows by 64 KiB.
        perBlock[i] = allocator.Allocate(kHalf, 16);
        ASSERT_NE(perBlock[i], nullptr);
        EXPECT_EQ(allocator.GetReservedMemorySize(), (i + 1) * kBlockSize);
    }
    const size_t overflowBefore = TempOverflowBytes();
    // The first of these needs 32799 bytes where no block has more than 32737 left, so it must
    // spill. The check below asks only that the total grew and does not tell where the 100 bytes
    // went.
    void* spilled[2] = {allocator.Allocate(kHalf, 16), allocator.Allocate(100, 16)};
    for (void* block : spilled)
    {
        ASSERT_NE(block, nullptr);
        EXPECT_NE(block, perBlock[0]);
    }
    EXPECT_GT(TempOverflowBytes(), overflowBefore);
    EXPECT_EQ(allocator.GetReservedMemorySize(), kBlocks * kBlockSize);

    // The wholly freed block becomes current from its start again.
    allocator.Deallocate(perBlock[10]);
    void* reused = allocator.Allocate(kHalf, 16);
    EXPECT_EQ(reused, perBlock[10]);
    const size_t overflowAfterReuse = TempOverflowBytes();
    // Lands behind the reused allocation in the same block, so TempOverflow does not grow.
    void* small = allocator.Allocate(100, 16);
    EXPECT_EQ(TempOverflowBytes(), overflowAfterReuse);
    EXPECT_GT(small, reused);
    // Keeps the final loop right even if the expectation above failed and the address differs.
    perBlock[10] = reused;

    for (void* block : spilled)
        allocator.Deallocate(block);
    EXPECT_EQ(TempOverflowBytes(), overflowBefore);
    allocator.Deallocate(small);
    for (void* block : perBlock)
        allocator.Deallocate(block);
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), 0u);
}

TEST(ThreadsafeLinearAllocator, AnAllocationKeptForFourFramesIsReportedOnTheFourth)
{
    struct Row
    {
        const char* what;
        int freeAfterFrame; // 0: kept
        int warnedAtFrame;  // 0: never
    };
    const Row rows[] = {
        {"kept", 0, 4},
        {"freed after the third frame", 3, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        ThreadsafeLinearAllocator allocator(64 * kLinearTestKiB, 4, "ALLOC_TEMP_JOB");
        void* block = allocator.Allocate(64, 16);
        int warnedAt = 0;
        for (int frame = 1; frame <= 4; ++frame)
        {
            BeginConsoleCapture();
            allocator.FrameMaintenance(false);
            const std::string output = EndConsoleCapture();
            if (output.find(kOldAllocationMessage) != std::string::npos && warnedAt == 0)
                warnedAt = frame;
            // Freed after this frame's check, so in the second row the allocation lives through
            // three calls and is gone before the fourth, the one that would warn.
            if (frame == row.freeAfterFrame)
            {
                allocator.Deallocate(block);
                // The Deallocate after the loop then gets null; a second free of the same pointer
                // would be reported.
                block = nullptr;
            }
        }
        EXPECT_EQ(warnedAt, row.warnedAtFrame);
        allocator.Deallocate(block);
    }
}

TEST(ThreadsafeLinearAllocator, CleanupWarnsOnceWhileAllocationsRemain)
{
    ThreadsafeLinearAllocator allocator(16 * kLinearTestKiB, 4, "ALLOC_TEMP_JOB");
    // 12 KiB and its 31 extra bytes leave too little of 16 KiB for another, so the two sit in
    // different blocks. The warning is still expected once per call, not once per block.
    void* first = allocator.Allocate(12 * kLinearTestKiB, 16);
    void* second = allocator.Allocate(12 * kLinearTestKiB, 16);
    ASSERT_EQ(allocator.GetReservedMemorySize(), 32 * kLinearTestKiB);

    BeginConsoleCapture();
    allocator.FrameMaintenance(true);
    EXPECT_EQ(CountOccurrences(EndConsoleCapture(), kRemainingAllocationMessage), 1u);

    allocator.Deallocate(first);
    allocator.Deallocate(second);
    BeginConsoleCapture();
    allocator.FrameMaintenance(true);
    EXPECT_EQ(CountOccurrences(EndConsoleCapture(), kRemainingAllocationMessage), 0u);
}

TEST(ThreadsafeLinearAllocator, ReallocateKeepsABlockThatIsLargeAndAlignedEnough)
{
    struct Row
    {
        const char* what;
        size_t size;
        size_t alignment;
        bool keeps;
    };
    // Each row starts from 200 bytes at alignment 16. 201 is one byte more than that and has to
    // move, while the last row would fit by size and moves for its alignment alone.
    const Row rows[] = {
        {"smaller", 50, 16, true},
        {"same size", 200, 16, true},
        {"larger", 201, 16, false},
        {"stricter alignment", 100, 4096, false},
    };
    ThreadsafeLinearAllocator allocator(1 * kLinearTestMiB, 4, "ALLOC_TEMP_JOB");
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        // Make the block's alignment exactly 16 so the stricter row has to move; consecutive
        // reservations may both land on 32-byte boundaries, so keep trying.
        char* block = static_cast<char*>(allocator.Allocate(200, 16));
        // Each reservation is 231 bytes, so aligned starts lie 224 or 240 bytes apart. A step of
        // 224 keeps the remainder modulo 32; one of 240 turns 0 into 16 and ends the loop. The old
        // allocation is freed after the new one is taken, so the memory block does not become
        // empty and start over at the same address.
        while (reinterpret_cast<uintptr_t>(block) % 32 == 0)
        {
            char* shifted = static_cast<char*>(allocator.Allocate(200, 16));
            allocator.Deallocate(block);
            block = shifted;
        }
        for (int i = 0; i < 200; ++i)
            block[i] = static_cast<char>(i);
        char* result = static_cast<char*>(allocator.Reallocate(block, row.size, row.alignment));
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result == block, row.keeps);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(result) % row.alignment, 0u);
        // Only bytes within both sizes have to survive: 100 in the last row, all 200 when growing
        // to 201.
        const size_t kept = row.size < 200 ? row.size : 200;
        for (size_t i = 0; i < kept; ++i)
            ASSERT_EQ(result[i], static_cast<char>(i));
        if (!row.keeps)
        {
            // The old block was freed: freeing it again is reported.
            BeginConsoleCapture();
            allocator.Deallocate(block);
            EXPECT_NE(EndConsoleCapture().find(kInvalidPointerMessage), std::string::npos);
            EXPECT_EQ(allocator.GetPtrSize(result), row.size);
        }
        allocator.Deallocate(result);
    }
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), 0u);
}

TEST(ThreadsafeLinearAllocator, ConcurrentAllocationAndFreeKeepEveryBlockIntact)
{
    constexpr int kThreads = 8;
    constexpr int kIterations = 3000;
    constexpr int kWindow = 8;
    // Small blocks, so that threads switch blocks, reuse them and spill into TempOverflow.
    ThreadsafeLinearAllocator allocator(16 * kLinearTestKiB, 8, "ALLOC_TEMP_JOB");
    std::atomic<int> corrupted{0};
    std::atomic<int> failed{0};

    BeginConsoleCapture();
    std::thread threads[kThreads];
    for (int t = 0; t < kThreads; ++t)
    {
        // The index is captured by value because the loop changes it while earlier threads run.
        threads[t] = std::thread([&allocator, &corrupted, &failed, t] {
            unsigned char* live[kWindow] = {};
            size_t sizes[kWindow] = {};
            // Gives each thread its own repeatable sequence. Unsigned arithmetic wraps on
            // overflow, which is well defined.
            uint32_t random = 0x9E3779B9u * static_cast<uint32_t>(t + 1);
            for (int i = 0; i < kIterations; ++i)
            {
                random = random * 1664525u + 1013904223u;
                // The top 4 bits give 0 to 15, folded to a slot from 0 to 7.
                const int slot = static_cast<int>(random >> 28) % kWindow;
                if (live[slot] != nullptr)
                {
                    // The expected byte comes from the address, so it need not be stored: 0x1010
                    // gives 0x01 and 0x1020 gives 0x02. Values repeat only after 4096 bytes, more
                    // than the largest size of 3000, so two overlapping allocations have different
                    // patterns and the damage shows. The check has to come before the free, after
                    // which another thread may get the memory.
                    const unsigned char pattern = static_cast<unsigned char>(reinterpret_cast<uintptr_t>(live[slot]) >> 4);
                    for (size_t b = 0; b < sizes[slot]; ++b)
                    {
                        if (live[slot][b] != pattern)
                        {
                            corrupted.fetch_add(1);
                            break;
                        }
                    }
                    allocator.Deallocate(live[slot]);
                    live[slot] = nullptr;
                }
                const size_t size = 1 + (random >> 8) % 3000;
                unsigned char* block = static_cast<unsigned char*>(allocator.Allocate(size, 16));
                if (block == nullptr)
                {
                    failed.fetch_add(1);
                    // The slot is already null at this point, so a failed request leaves it empty.
                    continue;
                }
                memset(block, static_cast<unsigned char>(reinterpret_cast<uintptr_t>(block) >> 4), size);
                live[slot] = block;
                sizes[slot] = size;
            }
            // Slots that are empty at the end pass null.
            for (unsigned char* block : live)
                allocator.Deallocate(block);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    const std::string output = EndConsoleCapture();

    EXPECT_EQ(corrupted.load(), 0);
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(output.find(kInvalidPointerMessage), std::string::npos);
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), 0u);
    // TempOverflow is not part of this figure, so it stays within the 8 blocks even when threads
    // spill.
    EXPECT_LE(allocator.GetReservedMemorySize(), 8 * 16 * kLinearTestKiB);
}
}
