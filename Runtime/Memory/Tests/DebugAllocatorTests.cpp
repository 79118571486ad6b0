/*
 * Exercises an allocator that gives each block its own mapping, placed so that it ends at a guard
 * page, and never reuses an address. Small helpers compute the guard's address and touch single
 * bytes; the tests use them to check placement, mapping sizes and faults. Accesses that must fault
 * run as death tests in a child process, so the parent can go on and free its block. The last
 * group tests the same allocator inside the memory manager and is skipped unless the run was
 * started in debug allocator mode.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/DebugAllocator.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/Startup/CommandLine.h"

namespace
{
// Addresses are compared and divided as integers, which also works for two blocks from separate
// mappings.
uintptr_t DebugAddressOf(const void* pointer)
{
    return reinterpret_cast<uintptr_t>(pointer);
}

size_t DebugPageSize()
{
    return static_cast<size_t>(getpagesize());
}

// The start of the guard page that follows a block.
uintptr_t DebugGuardPageAfter(const void* block, size_t size)
{
    // Rounds the block's end up to a page boundary. With 4096-byte pages, a 100-byte block at 8080
    // ends at 8180, which gives 8192; an end already on a boundary stays where it is.
    const size_t page = DebugPageSize();
    return (DebugAddressOf(block) + size + page - 1) / page * page;
}

// The volatile access keeps the compiler from dropping a write whose result is never used or which
// lies past the block's end.
void DebugWriteByteAt(void* block, size_t offset)
{
    static_cast<volatile char*>(block)[offset] = 1;
}

// Volatile for the same reason: the death tests ignore the returned value, and a plain read could
// be removed together with the fault.
char DebugReadByteAt(const void* block, size_t offset)
{
    return static_cast<const volatile char*>(block)[offset];
}

class DebugAllocatorTest : public testing::Test
{
protected:
    // In this style googletest starts the test program again for each death test and reruns the
    // test up to the fatal statement, instead of only forking a process that may have other
    // threads.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

    DebugAllocator m_Allocator{"TEST_DEBUG"};
};

using DebugAllocatorDeathTest = DebugAllocatorTest;
}

TEST_F(DebugAllocatorTest, StartsWithTheInaccessibleGuardPage)
{
    EXPECT_EQ(m_Allocator.GetGuardMode(), DebugAllocator::kGuardNoAccess);
}

TEST_F(DebugAllocatorTest, BlocksAreAlignedAndEndAtTheirGuardPage)
{
    struct Row
    {
        size_t size;
        size_t alignment;
    };
    const Row rows[] = {
        {96, 16},   // ends exactly at the guard page
        {100, 16},  // 12 bytes short of it
        {1, 16},
        {0, 16},
        {4096, 16}, // a whole page
        {5000, 64},
        {33, 256},
        {10, 4096},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "size " << row.size << " alignment " << row.alignment);
        void* block = m_Allocator.Allocate(row.size, row.alignment);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(DebugAddressOf(block) % row.alignment, 0u);
        // Derived from the block's address and size alone, so the checks below do not depend on
        // the allocator's own idea of where the guard is.
        const uintptr_t guard = DebugGuardPageAfter(block, row.size);
        const uintptr_t end = DebugAddressOf(block) + row.size;
        EXPECT_LE(end, guard);
        // The gap before the guard is only what alignment forces. A 33-byte block aligned to 256
        // starts 256 bytes before the guard and leaves 223.
        EXPECT_LT(guard - end, row.alignment);
        // The exact requested size is reported, with no rounding to alignment or page.
        EXPECT_EQ(m_Allocator.GetPtrSize(block), row.size);
        EXPECT_TRUE(m_Allocator.Contains(block));
        // The whole block is usable.
        memset(block, 0x5A, row.size);
        m_Allocator.Deallocate(block);
    }
}

TEST_F(DebugAllocatorTest, StatisticsCountEveryMappingAndReturnToZero)
{
    const size_t page = DebugPageSize();
    void* first = m_Allocator.Allocate(100, 16);
    void* second = m_Allocator.Allocate(3 * page, 64);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);

    // A mapping holds the block, two extra pages, the alignment and 15 more bytes, rounded up to
    // whole pages. With 4096-byte pages, 100 + 8192 + 16 + 15 = 8323 becomes 12288, and the
    // second, 20559, becomes 24576.
    const size_t firstMapping = (100 + 2 * page + 16 + 15 + page - 1) / page * page;
    const size_t secondMapping = (3 * page + 2 * page + 64 + 15 + page - 1) / page * page;
    EXPECT_EQ(m_Allocator.GetNumberOfAllocations(), 2);
    EXPECT_EQ(m_Allocator.GetAllocatedMemorySize(), 100 + 3 * page);
    EXPECT_EQ(m_Allocator.GetReservedMemorySize(), firstMapping + secondMapping);
    // Overhead is the reserved size minus the requested bytes, so guard pages and padding count as
    // overhead. With the numbers above it is 12188 + 12288 = 24476.
    EXPECT_EQ(m_Allocator.GetOverheadMemorySize(), firstMapping - 100 + secondMapping - 3 * page);
    EXPECT_EQ(m_Allocator.GetPeakAllocatedMemorySize(), 100 + 3 * page);

    m_Allocator.Deallocate(second);
    m_Allocator.Deallocate(first);
    EXPECT_EQ(m_Allocator.GetNumberOfAllocations(), 0);
    EXPECT_EQ(m_Allocator.GetAllocatedMemorySize(), 0u);
    EXPECT_EQ(m_Allocator.GetReservedMemorySize(), 0u);
    EXPECT_EQ(m_Allocator.GetOverheadMemorySize(), 0u);
    // The peak stays at its highest value after everything has been freed, unlike the other four
    // counters.
    EXPECT_EQ(m_Allocator.GetPeakAllocatedMemorySize(), 100 + 3 * page);
}

TEST_F(DebugAllocatorTest, AddressesOnlyGrowSoFreedBlocksAreNeverReused)
{
    void* previous = m_Allocator.Allocate(64, 16);
    ASSERT_NE(previous, nullptr);
    for (int i = 0; i < 16; ++i)
    {
        // The address is kept as a number because the block is freed before the comparison.
        const uintptr_t previousAddress = DebugAddressOf(previous);
        m_Allocator.Deallocate(previous);
        void* next = m_Allocator.Allocate(64, 16);
        ASSERT_NE(next, nullptr);
        // Strictly greater: the freed range is passed over, so a stale pointer cannot come to
        // point into a newer block.
        EXPECT_GT(DebugAddressOf(next), previousAddress);
        previous = next;
    }
    m_Allocator.Deallocate(previous);
}

TEST_F(DebugAllocatorTest, ContainsOnlyLiveDebugBlocks)
{
    // A block of another allocator: no tag before it, and the bytes before it are readable.
    alignas(16) unsigned char foreign[64] = {};
    void* mallocBlock = malloc(64);
    ASSERT_NE(mallocBlock, nullptr);
    // Cleared so that the bytes before the probed address have a known content that cannot
    // resemble a tag left over from earlier use of the heap.
    memset(mallocBlock, 0, 64);

    void* blocks[4] = {
        m_Allocator.Allocate(1, 16),
        m_Allocator.Allocate(100, 16),
        m_Allocator.Allocate(8000, 32),
        m_Allocator.Allocate(64, 128),
    };
    for (void* block : blocks)
    {
        ASSERT_NE(block, nullptr);
        EXPECT_TRUE(m_Allocator.Contains(block));
    }
    EXPECT_FALSE(m_Allocator.Contains(nullptr));
    // The probes point into the middle of their buffers, so the allocator's look at the bytes
    // before the address stays inside memory the test owns.
    EXPECT_FALSE(m_Allocator.Contains(foreign + 32));
    EXPECT_FALSE(m_Allocator.Contains(static_cast<char*>(mallocBlock) + 16));
    EXPECT_FALSE(m_Allocator.TryDeallocate(foreign + 32));
    EXPECT_EQ(m_Allocator.GetPtrSize(nullptr), 0u);

    for (void* block : blocks)
        m_Allocator.Deallocate(block);
    free(mallocBlock);
}

TEST_F(DebugAllocatorTest, FreeingAForeignBlockIsReportedAndChangesNothing)
{
    alignas(16) unsigned char foreign[64] = {};
    // A live block makes a wrong release visible: its count must still be 1 after both calls.
    void* live = m_Allocator.Allocate(40, 16);
    ASSERT_NE(live, nullptr);

    BeginConsoleCapture();
    m_Allocator.Deallocate(foreign + 32);
    m_Allocator.Deallocate(nullptr);
    const std::string output = EndConsoleCapture();

    EXPECT_NE(output.find("DebugAllocator::Deallocate"), std::string::npos);
    EXPECT_EQ(m_Allocator.GetNumberOfAllocations(), 1);
    EXPECT_TRUE(m_Allocator.Contains(live));
    m_Allocator.Deallocate(live);
}

TEST_F(DebugAllocatorTest, ReallocationMovesAndKeepsTheContents)
{
    struct Row
    {
        size_t from;
        size_t to;
    };
    const Row rows[] = {
        {100, 5000}, // grow
        {5000, 100}, // shrink: only the new size survives
        {64, 64},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.from << " -> " << row.to);
        unsigned char* block = static_cast<unsigned char*>(m_Allocator.Allocate(row.from, 16));
        ASSERT_NE(block, nullptr);
        // Neighbouring bytes differ, starting 3, 10, 17, so contents copied from a shifted
        // position would not match.
        for (size_t i = 0; i < row.from; ++i)
            block[i] = static_cast<unsigned char>(i * 7 + 3);

        unsigned char* moved = static_cast<unsigned char*>(m_Allocator.Reallocate(block, row.to, 16));
        ASSERT_NE(moved, nullptr);
        // Holds for 64 to 64 as well: this allocator moves the block on each reallocation, even
        // when the size stays the same.
        EXPECT_NE(moved, block);
        EXPECT_EQ(m_Allocator.GetPtrSize(moved), row.to);
        // Only the smaller of the two sizes can survive: 100 bytes both for 100 to 5000 and for
        // 5000 to 100.
        const size_t kept = row.from < row.to ? row.from : row.to;
        for (size_t i = 0; i < kept; ++i)
            ASSERT_EQ(moved[i], static_cast<unsigned char>(i * 7 + 3)) << "byte " << i;
        // One allocation left means that the old block was released once its contents had been
        // moved.
        EXPECT_EQ(m_Allocator.GetNumberOfAllocations(), 1);
        m_Allocator.Deallocate(moved);
    }

    void* fresh = m_Allocator.Reallocate(nullptr, 48, 16);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(m_Allocator.GetPtrSize(fresh), 48u);
    m_Allocator.Deallocate(fresh);
}

TEST_F(DebugAllocatorTest, RequestsNoMappingCanHoldAnswerNullAndLeaveLaterRequestsServed)
{
    // Stays live throughout, so the count of 1 in the loop is this block and a failed request must
    // not add to it.
    void* before = m_Allocator.Allocate(64, 16);
    ASSERT_NE(before, nullptr);
    // Larger than any address space: every one of the attempts fails.
    const size_t impossibleSizes[] = {size_t(1) << 50, size_t(1) << 60, SIZE_MAX - 16};
    for (size_t size : impossibleSizes)
    {
        SCOPED_TRACE(testing::Message() << "size " << size);
        EXPECT_EQ(m_Allocator.Allocate(size, 16), nullptr);
        EXPECT_EQ(m_Allocator.GetNumberOfAllocations(), 1);

        // A failed attempt must not leave the allocator unusable, nor move it back to addresses it
        // has already passed.
        void* after = m_Allocator.Allocate(64, 16);
        ASSERT_NE(after, nullptr);
        EXPECT_GT(DebugAddressOf(after), DebugAddressOf(before));
        m_Allocator.Deallocate(after);
    }
    m_Allocator.Deallocate(before);
    EXPECT_EQ(m_Allocator.GetReservedMemorySize(), 0u);
}

TEST_F(DebugAllocatorTest, FailedReallocationKeepsTheOldBlock)
{
    DebugAllocator allocator("TEST_DEBUG_FAILING");
    char* block = static_cast<char*>(allocator.Allocate(32, 16));
    ASSERT_NE(block, nullptr);
    memset(block, 'q', 32);

    // The new block cannot be mapped, so the old one must still be owned, with its size and all 32
    // bytes, and the caller must still free it.
    EXPECT_EQ(allocator.Reallocate(block, size_t(1) << 60, 16), nullptr);
    EXPECT_TRUE(allocator.Contains(block));
    EXPECT_EQ(allocator.GetPtrSize(block), 32u);
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(block[i], 'q');
    allocator.Deallocate(block);
}

TEST_F(DebugAllocatorTest, AlignmentsTooLargeForTheHeaderAreRefused)
{
    // The refusal is reported as well as answered with null, so the output is captured around the
    // call.
    BeginConsoleCapture();
    void* block = m_Allocator.Allocate(16, 65536);
    const std::string output = EndConsoleCapture();
    EXPECT_EQ(block, nullptr);
    EXPECT_NE(output.find("DebugAllocator::Allocate"), std::string::npos);
}

TEST_F(DebugAllocatorTest, ThreadsAllocateAndFreeConcurrently)
{
    // One per thread. Only its thread writes the flag, and the test reads it after the join, so it
    // needs no lock.
    struct Work
    {
        DebugAllocator* allocator;
        bool allGood = true;
    };
    Work work[4];
    Thread threads[4];
    for (int i = 0; i < 4; ++i)
    {
        work[i].allocator = &m_Allocator;
        // A lambda without captures converts to the plain function pointer that Run takes;
        // everything it needs therefore comes through the data pointer.
        threads[i].Run(
            [](void* data) -> void* {
                Work* self = static_cast<Work*>(data);
                for (int round = 0; round < 200; ++round)
                {
                    // Sizes run from 16 to 16 + 199 * 3 = 613, so the distance from block to guard
                    // page changes from round to round.
                    const size_t size = 16 + static_cast<size_t>(round) * 3;
                    char* block = static_cast<char*>(self->allocator->Allocate(size, 16));
                    if (block == nullptr || !self->allocator->Contains(block))
                    {
                        self->allGood = false;
                        continue;
                    }
                    memset(block, round, size);
                    self->allocator->Deallocate(block);
                }
                return nullptr;
            },
            &work[i]);
    }
    for (Thread& thread : threads)
        thread.WaitForExit(false);
    for (const Work& item : work)
        EXPECT_TRUE(item.allGood);
    // Counters changed by four threads at once come back to zero only if no update was lost.
    EXPECT_EQ(m_Allocator.GetNumberOfAllocations(), 0);
    EXPECT_EQ(m_Allocator.GetAllocatedMemorySize(), 0u);
    EXPECT_EQ(m_Allocator.GetReservedMemorySize(), 0u);
}

// Googletest runs suites whose names end in DeathTest before the others, which is why these tests
// use the alias of the fixture.
TEST_F(DebugAllocatorDeathTest, InaccessibleGuardPageFaultsOnTheFirstBytePastTheGuardBoundary)
{
    struct Row
    {
        size_t size;
        size_t firstFaultingOffset; // past the block's end
    };
    const Row rows[] = {
        {96, 0},   // 96 is a multiple of the alignment: the block ends at the guard page
        {100, 12}, // rounded down to 16: 12 writable bytes follow
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "size " << row.size);
        char* block = static_cast<char*>(m_Allocator.Allocate(row.size, 16));
        ASSERT_NE(block, nullptr);
        // These bytes lie between the block's end and the guard page. They are written in the
        // parent process, so a guard placed too early would end the test run itself.
        for (size_t offset = 0; offset < row.firstFaultingOffset; ++offset)
            DebugWriteByteAt(block, row.size + offset);
        EXPECT_EQ(DebugGuardPageAfter(block, row.size), DebugAddressOf(block) + row.size + row.firstFaultingOffset);
        // The fault happens in a child process. The parent's block stays intact for the read check
        // and for the Deallocate that follows.
        EXPECT_DEATH(DebugWriteByteAt(block, row.size + row.firstFaultingOffset), "");
        EXPECT_DEATH(DebugReadByteAt(block, row.size + row.firstFaultingOffset), "");
        m_Allocator.Deallocate(block);
    }
}

TEST_F(DebugAllocatorDeathTest, ReadingAFreedBlockFaults)
{
    char* block = static_cast<char*>(m_Allocator.Allocate(256, 16));
    ASSERT_NE(block, nullptr);
    memset(block, 1, 256);
    m_Allocator.Deallocate(block);
    // The address stays inaccessible after the free, so even a read of the first byte faults
    // instead of returning old data.
    EXPECT_DEATH(DebugReadByteAt(block, 0), "");
}

TEST_F(DebugAllocatorDeathTest, ReadOnlyGuardPageCanBeReadButNotWritten)
{
    // Set before Allocate, so that the block is created with the read-only guard.
    m_Allocator.SetGuardMode(DebugAllocator::kGuardReadOnly);
    char* block = static_cast<char*>(m_Allocator.Allocate(96, 16));
    ASSERT_NE(block, nullptr);
    // A size of 96 is a multiple of 16, so offset 96 is the guard page's first byte. That byte and
    // the page's last one both read as zero.
    EXPECT_EQ(DebugReadByteAt(block, 96), 0);
    EXPECT_EQ(DebugReadByteAt(block, 96 + DebugPageSize() - 1), 0);
    EXPECT_DEATH(DebugWriteByteAt(block, 96), "");
    m_Allocator.Deallocate(block);
}

// No access faults in this mode, so the test runs in the plain suite and writes the whole guard
// page in its own process.
TEST_F(DebugAllocatorTest, ReadWriteGuardPageLetsWritesPastTheEndThrough)
{
    m_Allocator.SetGuardMode(DebugAllocator::kGuardReadWrite);
    char* block = static_cast<char*>(m_Allocator.Allocate(96, 16));
    ASSERT_NE(block, nullptr);
    for (size_t offset = 0; offset < DebugPageSize(); ++offset)
        DebugWriteByteAt(block, 96 + offset);
    EXPECT_EQ(DebugReadByteAt(block, 96 + DebugPageSize() - 1), 1);
    m_Allocator.Deallocate(block);
}

// The manager started with "-debugallocator": only runs when the runner was given the option.
namespace
{
class DebugAllocatorMode : public testing::Test
{
protected:
    // A skip in SetUp also skips the test body, so the tests below can rely on the manager being
    // in debug allocator mode.
    void SetUp() override
    {
        if (kMemoryPassThrough)
            GTEST_SKIP() << "the pass-through build hands every block to malloc";
        if (!GetMemoryManager().IsDebugAllocatorMode())
            GTEST_SKIP() << "run the tests with -debugallocator";
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }

    // The cast is unchecked. It holds only because SetUp has skipped the test unless the manager
    // is in debug allocator mode, where the default label leads to a DebugAllocator.
    static DebugAllocator* ManagerDebugAllocator()
    {
        return static_cast<DebugAllocator*>(GetMemoryManager().GetAllocatorForLabel(kMemDefault));
    }
};

// Carries the worker's findings back to the test. Both flags start with the value that fails the
// test, so a worker that never ran cannot pass it.
struct DebugModeTempAllocation
{
    void* block = nullptr;
    bool ownedByDebugAllocator = false;
    bool ownedByTempAllocator = true;
};
}

TEST_F(DebugAllocatorMode, EveryRegularLabelIsServedByTheDebugAllocator)
{
    const MemLabelIdentifier labels[] = {kMemDefault, kMemSerialization, kMemTempOverflow, kMemManager, kMemThread};
    for (MemLabelIdentifier label : labels)
    {
        SCOPED_TRACE(testing::Message() << "label " << label);
        BaseAllocator* allocator = GetMemoryManager().GetAllocatorForLabel(label);
        ASSERT_NE(allocator, nullptr);
        EXPECT_STREQ(allocator->GetName(), "ALLOC_DEBUG");
    }
    // Equal names could belong to two allocators; comparing the pointers shows that the labels
    // share one instance.
    EXPECT_EQ(GetMemoryManager().GetAllocatorForLabel(kMemDefault),
        GetMemoryManager().GetAllocatorForLabel(kMemSerialization));
}

TEST_F(DebugAllocatorMode, TempRequestsOnAWorkerAreServedThroughTheOverflowLabel)
{
    DebugModeTempAllocation result;
    Thread worker;
    worker.Run(
        [](void* data) -> void* {
            DebugModeTempAllocation* self = static_cast<DebugModeTempAllocation*>(data);
            self->block = AllocateMemory(200, 16, kMemTempAlloc);
            MemoryManager& manager = GetMemoryManager();
            // Ownership has to be asked before FreeMemory, since Contains answers true only for
            // live blocks.
            self->ownedByDebugAllocator = manager.GetAllocatorForLabel(kMemTempOverflow)->Contains(self->block);
            self->ownedByTempAllocator = manager.GetAllocatorForLabel(kMemTempAlloc)->Contains(self->block);
            FreeMemory(self->block, kMemTempAlloc);
            return nullptr;
        },
        &result);
    worker.WaitForExit(false);

    // The block has already been freed by the worker, so its address is only compared with null
    // and never followed.
    ASSERT_NE(result.block, nullptr);
    EXPECT_STREQ(GetMemoryManager().GetAllocatorForLabel(kMemTempOverflow)->GetName(), "ALLOC_DEBUG");
    EXPECT_TRUE(result.ownedByDebugAllocator);
    EXPECT_FALSE(result.ownedByTempAllocator);
}

TEST_F(DebugAllocatorMode, GuardModeFollowsTheOptionValue)
{
    const char* value = FindFirstValueForARGV("debugallocator");
    // The default holds when the option has no value or one that starts with neither 0 nor 1. Only
    // the first character decides.
    DebugAllocator::GuardMode expected = DebugAllocator::kGuardNoAccess;
    if (value != nullptr && value[0] == '0')
        expected = DebugAllocator::kGuardReadWrite;
    else if (value != nullptr && value[0] == '1')
        expected = DebugAllocator::kGuardReadOnly;
    EXPECT_EQ(ManagerDebugAllocator()->GetGuardMode(), expected);
}

TEST_F(DebugAllocatorMode, WritingPastA96ByteBlockFaultsUnlessTheGuardIsWritable)
{
    char* block = static_cast<char*>(AllocateMemory(96, 16, kMemDefault));
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(ManagerDebugAllocator()->Contains(block));
    // A writable guard accepts the byte in this process. The other two modes both fault on a
    // write, so they share the death test.
    if (ManagerDebugAllocator()->GetGuardMode() == DebugAllocator::kGuardReadWrite)
        DebugWriteByteAt(block, 96);
    else
        EXPECT_DEATH(DebugWriteByteAt(block, 96), "");
    FreeMemory(block, kMemDefault);
}
