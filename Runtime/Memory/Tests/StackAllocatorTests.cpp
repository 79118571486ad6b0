/*
 * Tests the per-thread stack allocator first on its own and then as the memory manager sets it up.
 * In the first group a fixture registers a recording allocator under a custom label and builds a
 * stack that spills to that label, so a test can ask the recorder whether a block came from the
 * stack or overflowed. The second group goes through AllocateMemory and FreeMemory on the main
 * thread, on engine threads and on a plain std::thread. Code on other threads leaves its findings
 * in shared variables, and the test body does the checking.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Core/Threads/Tests/PollUntil.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/StackAllocator.h"
#include "Runtime/Memory/TLSAllocator.h"

namespace
{
constexpr size_t kStackTestKiB = 1024;
constexpr size_t kStackTestMiB = 1024 * 1024;

// Stands in for the overflow label's allocator so a test sees exactly what reaches it.
class OverflowRecorder : public BaseAllocator
{
public:
    // Size of the table of live blocks. With all 16 slots taken, Allocate gives the new block back
    // to the heap and returns null, as if it had been told to refuse.
    static constexpr int kMaxLive = 16;

    OverflowRecorder() : BaseAllocator("TEST_OVERFLOW") {}
    ~OverflowRecorder() override
    {
        // Releases what a test left behind; empty slots are null, which free ignores.
        for (void* block : m_Live)
            free(block);
    }

    void* Allocate(size_t size, size_t alignment) override
    {
        // Noted before the outcome is known, so a refused request updates it too.
        m_LastAlignment = alignment;
        void* block = nullptr;
        // m_Refuse is tested first, so a refused request does not touch the heap. posix_memalign
        // accepts only powers of two that are multiples of the pointer size; any other alignment
        // ends here as null.
        if (m_Refuse || posix_memalign(&block, alignment, size) != 0)
            return nullptr;
        for (void*& slot : m_Live)
        {
            if (slot == nullptr)
            {
                slot = block;
                ++m_Allocations;
                return block;
            }
        }
        free(block);
        return nullptr;
    }
    // Takes the new block first and gives up the old one only when that worked, so a failed call
    // leaves the old block live. Both steps raise the counters of Allocate and Deallocate as well.
    // The old bytes are not carried over, so this move can be judged by address and counters, not
    // by contents.
    void* Reallocate(void* pointer, size_t size, size_t alignment) override
    {
        ++m_Reallocations;
        void* block = Allocate(size, alignment);
        if (block != nullptr && pointer != nullptr)
            Deallocate(pointer);
        return block;
    }
    // A pointer that is not in the table, null included, is counted in m_ForeignFrees and not
    // passed to free. A test can thus check that the stack sent each free to the right place.
    void Deallocate(void* pointer) override
    {
        for (void*& slot : m_Live)
        {
            if (slot == pointer && pointer != nullptr)
            {
                free(slot);
                slot = nullptr;
                ++m_Frees;
                return;
            }
        }
        ++m_ForeignFrees;
    }
    // Matches start addresses only; a pointer into the middle of a block gives false. The null
    // check is needed because empty slots hold null and would match it.
    bool Contains(const void* pointer) const override
    {
        for (void* slot : m_Live)
        {
            if (slot == pointer && pointer != nullptr)
                return true;
        }
        return false;
    }
    size_t GetPtrSize(const void*) const override { return 0; }

    // Equals the number of filled slots, because Allocate counts a block only once it has found a
    // slot.
    int LiveCount() const { return m_Allocations - m_Frees; }

    void* m_Live[kMaxLive] = {};
    int m_Allocations = 0;
    int m_Frees = 0;
    int m_ForeignFrees = 0;
    int m_Reallocations = 0;
    size_t m_LastAlignment = 0;
    bool m_Refuse = false;
};

// A stack whose overflow goes to a recorder registered under a custom label.
class StackAllocatorTest : public testing::Test
{
protected:
    static constexpr size_t kBlockSize = 64 * kStackTestKiB;

    void SetUp() override
    {
        m_OverflowLabel = GetMemoryManager().AddCustomAllocator(&m_Overflow);
        // If this fails, m_Stack stays null and gtest still calls TearDown, hence the null check
        // there.
        ASSERT_GE(m_OverflowLabel, kMemLabelCount);
        // Built in place in the fixture's own storage, so TearDown has to call the destructor
        // itself.
        m_Stack = new (m_StackStorage) StackAllocator(kBlockSize, m_OverflowLabel, "ALLOC_TEMP_THREAD");
    }
    void TearDown() override
    {
        // The stack goes first, while its overflow label still leads to the recorder. The recorder
        // is a member of the fixture and outlives both steps.
        if (m_Stack != nullptr)
            m_Stack->~StackAllocator();
        GetMemoryManager().RemoveCustomAllocator(m_OverflowLabel);
    }

    // True when the block lies in the stack's own memory (not handed to the overflow allocator).
    bool ServedByStack(void* pointer) const { return pointer != nullptr && !m_Overflow.Contains(pointer); }

    OverflowRecorder m_Overflow;
    MemLabelIdentifier m_OverflowLabel = static_cast<MemLabelIdentifier>(-1);
    alignas(StackAllocator) unsigned char m_StackStorage[sizeof(StackAllocator)];
    StackAllocator* m_Stack = nullptr;
};

TEST_F(StackAllocatorTest, BlocksAreReusedLastInFirstOut)
{
    void* first = m_Stack->Allocate(100, 16);
    void* second = m_Stack->Allocate(200, 16);
    ASSERT_TRUE(ServedByStack(first));
    ASSERT_TRUE(ServedByStack(second));
    EXPECT_GT(second, first);
    EXPECT_EQ(m_Stack->GetAllocatedMemorySize(), 300u);
    // 16 bytes for each of the two blocks. The 12 bytes that round the first block's 100 up to a
    // multiple of 16 are not part of this number.
    EXPECT_EQ(m_Stack->GetOverheadMemorySize(), 32u);
    EXPECT_EQ(m_Stack->GetNumberOfAllocations(), 2);
    EXPECT_EQ(m_Stack->GetPtrSize(second), 200u);

    m_Stack->Deallocate(second);
    void* third = m_Stack->Allocate(50, 16);
    EXPECT_EQ(third, second);
    m_Stack->Deallocate(third);
    m_Stack->Deallocate(first);
    EXPECT_TRUE(m_Stack->IsEmpty());
    EXPECT_EQ(m_Stack->GetAllocatedMemorySize(), 0u);
    EXPECT_EQ(m_Stack->GetOverheadMemorySize(), 0u);
    EXPECT_EQ(m_Stack->GetNumberOfAllocations(), 0);
    // Reached while 100 and 200 were live together. The later 100 and 50 made only 150, and
    // emptying the stack does not reset the peak.
    EXPECT_EQ(m_Stack->GetPeakAllocatedMemorySize(), 300u);
    // An emptied stack starts again from its beginning.
    EXPECT_EQ(m_Stack->Allocate(10, 16), first);
    EXPECT_EQ(m_Overflow.m_Allocations, 0);
}

TEST_F(StackAllocatorTest, FreeingTheTopPopsPastBlocksAlreadyFreedBelowIt)
{
    void* a = m_Stack->Allocate(64, 16);
    void* b = m_Stack->Allocate(64, 16);
    void* c = m_Stack->Allocate(64, 16);
    ASSERT_TRUE(ServedByStack(a) && ServedByStack(b) && ServedByStack(c));

    EXPECT_TRUE(m_Stack->TryDeallocate(b));
    // 192 less the 64 of B: a freed block leaves the count at once, even though its space cannot
    // be reused yet.
    EXPECT_EQ(m_Stack->GetAllocatedMemorySize(), 128u);
    // B's space is still pinned by C above it.
    void* d = m_Stack->Allocate(64, 16);
    EXPECT_GT(d, c);
    m_Stack->Deallocate(d);

    // C is the top, so freeing it pops C and then B, which was already free, and stops at the live
    // A.
    EXPECT_TRUE(m_Stack->TryDeallocate(c));
    EXPECT_FALSE(m_Stack->IsEmpty());
    // A is the top again: the next block starts where B was.
    EXPECT_EQ(m_Stack->Allocate(64, 16), b);
    EXPECT_EQ(m_Stack->GetNumberOfAllocations(), 2);
}

TEST_F(StackAllocatorTest, AlignedBlocksStayInsideTheStackAndKeepTheirNeighboursIntact)
{
    struct Row
    {
        size_t alignment;
        size_t size;
    };
    const Row rows[] = {
        {16, 1},
        {16, 333},
        {32, 40},
        {64, 1000},
        {256, 17},
        {4096, 100},
    };
    // A guard block below the tested ones. If the padding or bookkeeping of an aligned block
    // reached down too far, some of these 24 bytes would lose their 0x5A.
    void* previous = m_Stack->Allocate(24, 16);
    memset(previous, 0x5A, 24);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "alignment " << row.alignment << " size " << row.size);
        char* block = static_cast<char*>(m_Stack->Allocate(row.size, row.alignment));
        ASSERT_TRUE(ServedByStack(block));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % row.alignment, 0u);
        EXPECT_EQ(m_Stack->GetPtrSize(block), row.size);
        memset(block, 0xC3, row.size);
        for (int i = 0; i < 24; ++i)
            ASSERT_EQ(static_cast<unsigned char*>(previous)[i], 0x5A);
        // Freed in each round, so that each row starts just above the guard block and does not
        // depend on the row before.
        m_Stack->Deallocate(block);
    }
    m_Stack->Deallocate(previous);
    EXPECT_TRUE(m_Stack->IsEmpty());
}

TEST_F(StackAllocatorTest, RequestsThatDoNotFitGoToTheOverflowAllocatorAndAreFreedThere)
{
    struct Row
    {
        const char* what;
        size_t prefill;
        size_t size;
        size_t alignment;
        size_t overflowAlignment;
    };
    // A request needs room for its header and alignment padding besides its own size. In the third
    // row the prefill of 65280 bytes leaves at most 256 of the 65536, so 512 cannot fit although
    // it is far smaller than the block.
    const Row rows[] = {
        {"larger than the block", 0, 2 * kBlockSize, 16, 16},
        {"exactly the block size (no room for the header)", 0, kBlockSize, 16, 16},
        {"too large for the space left", kBlockSize - 256, 512, 16, 16},
        {"small alignment is raised to 16", 0, 4 * kBlockSize, 8, 16},
        {"large alignment is kept", 0, 4 * kBlockSize, 128, 128},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        void* prefill = row.prefill != 0 ? m_Stack->Allocate(row.prefill, 16) : nullptr;
        ASSERT_TRUE(row.prefill == 0 || ServedByStack(prefill));
        const size_t allocatedBefore = m_Stack->GetAllocatedMemorySize();

        void* block = m_Stack->Allocate(row.size, row.alignment);
        ASSERT_NE(block, nullptr);
        EXPECT_TRUE(m_Overflow.Contains(block));
        EXPECT_EQ(m_Overflow.m_LastAlignment, row.overflowAlignment);
        // Spilled bytes do not appear in the stack's own count.
        EXPECT_EQ(m_Stack->GetAllocatedMemorySize(), allocatedBefore);
        // The recorder holds this block, yet the stack answers for it, so a caller can return
        // either kind of block to the stack.
        EXPECT_TRUE(m_Stack->Contains(block));

        const int freesBefore = m_Overflow.m_Frees;
        EXPECT_TRUE(m_Stack->TryDeallocate(block));
        EXPECT_EQ(m_Overflow.m_Frees, freesBefore + 1);
        EXPECT_EQ(m_Overflow.LiveCount(), 0);
        // Rows without a prefill pass null here, which must leave the empty stack empty.
        m_Stack->Deallocate(prefill);
        EXPECT_TRUE(m_Stack->IsEmpty());
    }
}

TEST_F(StackAllocatorTest, ContainsAnswersForTheLiveStackAndAsksTheOverflowOtherwise)
{
    char* block = static_cast<char*>(m_Stack->Allocate(128, 16));
    EXPECT_TRUE(m_Stack->Contains(block));
    EXPECT_TRUE(m_Stack->Contains(block + 64));
    int local = 0;
    // This address lies outside the stack, so the answer comes from the recorder, which does not
    // know it either.
    EXPECT_FALSE(m_Stack->Contains(&local));
    m_Stack->Deallocate(block);
    // An empty stack owns nothing, not even its own memory.
    EXPECT_FALSE(m_Stack->Contains(block));
    EXPECT_TRUE(m_Stack->TryDeallocate(nullptr));
}

TEST_F(StackAllocatorTest, GrowingTheTopBlockKeepsItsAddress)
{
    void* below = m_Stack->Allocate(32, 16);
    char* top = static_cast<char*>(m_Stack->Allocate(100, 16));
    memset(top, 0x11, 100);
    // Nothing lies above the top block, so it can be extended where it is.
    void* grown = m_Stack->Reallocate(top, 4000, 16);
    EXPECT_EQ(grown, top);
    EXPECT_EQ(m_Stack->GetPtrSize(grown), 4000u);
    // 32 + 4000: the old 100 is replaced, not added to.
    EXPECT_EQ(m_Stack->GetAllocatedMemorySize(), 4032u);
    EXPECT_EQ(top[99], 0x11);
    // The grown size is honoured: the next block starts behind it.
    char* next = static_cast<char*>(m_Stack->Allocate(16, 16));
    EXPECT_GE(next, top + 4000);
    m_Stack->Deallocate(next);
    m_Stack->Deallocate(grown);
    m_Stack->Deallocate(below);
    EXPECT_EQ(m_Stack->GetAllocatedMemorySize(), 0u);
}

TEST_F(StackAllocatorTest, GrowingABlockBelowTheTopMovesItAndShrinkingKeepsIt)
{
    char* lower = static_cast<char*>(m_Stack->Allocate(100, 16));
    void* top = m_Stack->Allocate(100, 16);
    for (int i = 0; i < 100; ++i)
        lower[i] = static_cast<char>(i);

    // Shrinking needs no space above the block, so it works in place even below the top.
    EXPECT_EQ(m_Stack->Reallocate(lower, 60, 16), lower);
    EXPECT_EQ(m_Stack->GetPtrSize(lower), 60u);

    // The top block sits above, so there is no room to grow in place and the block moves past it.
    // Its size is 60 by now, so 60 bytes are what the move has to preserve.
    char* moved = static_cast<char*>(m_Stack->Reallocate(lower, 500, 16));
    ASSERT_TRUE(ServedByStack(moved));
    EXPECT_NE(moved, lower);
    EXPECT_GT(static_cast<void*>(moved), top);
    for (int i = 0; i < 60; ++i)
        ASSERT_EQ(moved[i], static_cast<char>(i));
    // 100 for the top block plus 500 for the moved one; the move freed the old place.
    EXPECT_EQ(m_Stack->GetAllocatedMemorySize(), 600u);
    EXPECT_EQ(m_Stack->GetNumberOfAllocations(), 2);

    m_Stack->Deallocate(moved);
    // The old place of the moved block lies just below and is already free, so this one call pops
    // both.
    m_Stack->Deallocate(top);
    EXPECT_TRUE(m_Stack->IsEmpty());
}

TEST_F(StackAllocatorTest, GrowingPastTheBlockEndMovesToTheOverflowOrKeepsTheBlockWhenRefused)
{
    char* top = static_cast<char*>(m_Stack->Allocate(100, 16));
    memset(top, 0x7E, 100);

    // With the stack too small and the recorder refusing, there is nowhere to move to. The caller
    // gets null and still owns the old block, its size unchanged.
    m_Overflow.m_Refuse = true;
    EXPECT_EQ(m_Stack->Reallocate(top, 2 * kBlockSize, 16), nullptr);
    EXPECT_EQ(m_Stack->GetPtrSize(top), 100u);
    EXPECT_FALSE(m_Stack->IsEmpty());

    m_Overflow.m_Refuse = false;
    char* moved = static_cast<char*>(m_Stack->Reallocate(top, 2 * kBlockSize, 16));
    ASSERT_TRUE(m_Overflow.Contains(moved));
    EXPECT_EQ(moved[0], 0x7E);
    EXPECT_EQ(moved[99], 0x7E);
    EXPECT_TRUE(m_Stack->IsEmpty());

    // A block the overflow allocator holds is reallocated there.
    void* again = m_Stack->Reallocate(moved, 3 * kBlockSize, 16);
    EXPECT_TRUE(m_Overflow.Contains(again));
    // Exactly one: the move out of the stack used the recorder's Allocate, and only the step from
    // one recorder block to another went through its Reallocate.
    EXPECT_EQ(m_Overflow.m_Reallocations, 1);
    m_Stack->Deallocate(again);
    EXPECT_EQ(m_Overflow.LiveCount(), 0);
    // A free of the old stack address sent to the recorder by mistake would show up here.
    EXPECT_EQ(m_Overflow.m_ForeignFrees, 0);
}

TEST_F(StackAllocatorTest, RequestedSizeTakesEffectOnlyWhileTheStackIsEmpty)
{
    void* block = m_Stack->Allocate(100, 16);
    // While a block is live the new size is only remembered, since the block's address has to stay
    // valid. It is applied by the first FrameMaintenance that finds the stack empty.
    m_Stack->SetRequestedSize(2 * kBlockSize);
    EXPECT_EQ(m_Stack->GetBlockSize(), kBlockSize);
    m_Stack->FrameMaintenance(false);
    EXPECT_EQ(m_Stack->GetBlockSize(), kBlockSize);
    EXPECT_EQ(m_Stack->GetReservedMemorySize(), kBlockSize);

    m_Stack->Deallocate(block);
    m_Stack->FrameMaintenance(false);
    EXPECT_EQ(m_Stack->GetBlockSize(), 2 * kBlockSize);
    EXPECT_EQ(m_Stack->GetReservedMemorySize(), 2 * kBlockSize);
    // The larger block now serves what used to overflow.
    void* large = m_Stack->Allocate(kBlockSize + 100, 16);
    EXPECT_TRUE(ServedByStack(large));
    m_Stack->Deallocate(large);

    // The stack is empty here, so the size changes at once, without FrameMaintenance.
    m_Stack->SetRequestedSize(kBlockSize);
    EXPECT_EQ(m_Stack->GetBlockSize(), kBlockSize);
}

// The per-thread stacks as the manager sets them up.
class TLSAllocatorTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Both skips come before the cast below, which is unchecked. GTEST_SKIP returns from SetUp
        // and gtest then leaves out the test body, so the null m_TLS is not used.
        if constexpr (kMemoryPassThrough)
            GTEST_SKIP() << "temporary memory comes from malloc in this build";
        if (GetMemoryManager().IsDebugAllocatorMode())
            GTEST_SKIP() << "no thread has a temporary stack in debug-allocator mode";
        m_TLS = static_cast<TLSAllocator*>(GetMemoryManager().GetAllocatorForLabel(kMemTempAlloc));
        ASSERT_NE(m_TLS, nullptr);
        ASSERT_STREQ(m_TLS->GetName(), "ALLOC_TEMP_THREAD");
    }

    // Runs `function` on an engine thread with the given temporary block size and waits for it.
    template<typename Function>
    static void RunOnEngineThread(size_t tempAllocatorSize, Function& function)
    {
        // The size is set before Run, so the stack has it by the time the function is called. The
        // lambda captures nothing and so converts to a plain function pointer; the callable
        // travels through data. Waiting for the exit keeps the reference valid and lets the caller
        // read what the thread wrote without a lock.
        Thread thread;
        thread.SetTempAllocatorSize(tempAllocatorSize);
        thread.Run(
            [](void* data) -> void* {
                (*static_cast<Function*>(data))();
                return nullptr;
            },
            &function);
        thread.WaitForExit(false);
    }

    TLSAllocator* m_TLS = nullptr;
};

TEST_F(TLSAllocatorTest, ThreadsStartedThroughThreadGetAStackOfTheirOwn)
{
    StackAllocator* mainStack = m_TLS->GetCurrentAllocator();
    ASSERT_NE(mainStack, nullptr);

    StackAllocator* workerStack = nullptr;
    size_t workerBlockSize = 0;
    MemLabelIdentifier workerOverflowLabel = static_cast<MemLabelIdentifier>(-1);
    bool servedByWorkerStack = false;
    auto work = [&] {
        workerStack = m_TLS->GetCurrentAllocator();
        workerBlockSize = GetMemoryManager().GetTempAllocatorSize();
        // Returning early leaves the starting values in place, and the checks in the test body
        // report them.
        if (workerStack == nullptr)
            return;
        workerOverflowLabel = workerStack->GetOverflowLabel();
        void* block = AllocateMemory(1000, 16, kMemTempAlloc);
        // The exact 1000 holds because the stack is new and this is its one block; the header is
        // not in the count.
        servedByWorkerStack = workerStack->GetAllocatedMemorySize() == 1000 && m_TLS->Contains(block);
        FreeMemory(block, kMemTempAlloc);
    };
    RunOnEngineThread(256 * kStackTestKiB, work);

    EXPECT_NE(workerStack, nullptr);
    EXPECT_NE(workerStack, mainStack);
    EXPECT_EQ(workerBlockSize, 256 * kStackTestKiB);
    EXPECT_EQ(workerOverflowLabel, kMemTempOverflow);
    EXPECT_TRUE(servedByWorkerStack);
    // Workers spill to kMemTempOverflow, the main thread to kMemTempJobAlloc.
    EXPECT_EQ(mainStack->GetOverflowLabel(), kMemTempJobAlloc);
}

TEST_F(TLSAllocatorTest, AThreadWithoutAStackIsAnsweredWithNullAndServedThroughTempOverflow)
{
    // These start as the opposite of what is expected, so a thread that did nothing would fail
    // each check.
    bool available = true;
    void* direct = reinterpret_cast<void*>(1);
    bool served = false;
    // A std::thread does not go through Thread, so no stack is set up for it. The TLS allocator
    // itself then answers null, while AllocateMemory falls back to another allocator, and the free
    // under the same label has to find its way there too.
    std::thread plain([&] {
        available = m_TLS->IsAvailableOnCurrentThread();
        direct = m_TLS->Allocate(100, 16);
        void* block = AllocateMemory(100, 16, kMemTempAlloc);
        served = block != nullptr;
        FreeMemory(block, kMemTempAlloc);
    });
    plain.join();
    EXPECT_FALSE(available);
    EXPECT_EQ(direct, nullptr);
    EXPECT_TRUE(served);
}

TEST_F(TLSAllocatorTest, ALargeRequestOnTheMainThreadOverflowsToTempJobAlloc)
{
    StackAllocator* mainStack = m_TLS->GetCurrentAllocator();
    ASSERT_NE(mainStack, nullptr);
    ASSERT_TRUE(mainStack->IsEmpty());
    BaseAllocator* tempJob = GetMemoryManager().GetAllocatorForLabel(kMemTempJobAlloc);

    // Fill the stack so that a request the job allocator's blocks can hold no longer fits.
    void* filler = AllocateMemory(mainStack->GetBlockSize() - 64 * kStackTestKiB, 16, kMemTempAlloc);
    // The filler leaves at most 64 KiB of the stack, so 128 KiB cannot fit, whatever the block
    // size is.
    void* block = AllocateMemory(128 * kStackTestKiB, 16, kMemTempAlloc);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(tempJob->Contains(block));
    const size_t tempJobBefore = tempJob->GetAllocatedMemorySize();
    // Freed under the label it was requested with, not the one it landed in; the pointer still has
    // to reach the job allocator.
    FreeMemory(block, kMemTempAlloc);
    EXPECT_LT(tempJob->GetAllocatedMemorySize(), tempJobBefore);
    FreeMemory(filler, kMemTempAlloc);
    EXPECT_TRUE(mainStack->IsEmpty());
}

TEST_F(TLSAllocatorTest, ALargeRequestFromAWorkerGoesToTempOverflowAndIsFreedThere)
{
    BaseAllocator* overflow = GetMemoryManager().GetAllocatorForLabel(kMemTempOverflow);
    // Starts at 1 so that an early return cannot pass for an untouched stack.
    size_t stackAllocated = 1;
    bool inOverflow = false;
    size_t overflowGrowth = 0;
    size_t overflowAfterFree = 0;
    size_t overflowBefore = 0;
    auto work = [&] {
        StackAllocator* stack = m_TLS->GetCurrentAllocator();
        if (stack == nullptr)
            return;
        overflowBefore = overflow->GetAllocatedMemorySize();
        void* block = AllocateMemory(2 * kStackTestMiB, 16, kMemTempAlloc);
        stackAllocated = stack->GetAllocatedMemorySize();
        inOverflow = overflow->Contains(block);
        overflowGrowth = overflow->GetAllocatedMemorySize() - overflowBefore;
        FreeMemory(block, kMemTempAlloc);
        overflowAfterFree = overflow->GetAllocatedMemorySize();
    };
    RunOnEngineThread(1 * kStackTestMiB, work);
    EXPECT_EQ(stackAllocated, 0u);
    EXPECT_TRUE(inOverflow);
    // A lower bound, since the allocator may count bytes of its own on top of the request.
    EXPECT_GE(overflowGrowth, 2 * kStackTestMiB);
    EXPECT_EQ(overflowAfterFree, overflowBefore);
}

TEST_F(TLSAllocatorTest, RequestedSizeAppliesAtTheFirstFrameMaintenanceWithAnEmptyStack)
{
    MemoryManager& manager = GetMemoryManager();
    const size_t original = manager.GetTempAllocatorSize();
    ASSERT_EQ(original, 1 * kStackTestMiB);

    void* block = AllocateMemory(100, 16, kMemTempAlloc);
    // Accepted, but only as a request while the block is live: the maintenance pass below must
    // leave the size alone as well.
    EXPECT_TRUE(manager.SetTempAllocatorRequestedSize(4 * kStackTestMiB));
    EXPECT_EQ(manager.GetTempAllocatorSize(), original);
    manager.TempAllocatorFrameMaintenance();
    EXPECT_EQ(manager.GetTempAllocatorSize(), original);

    FreeMemory(block, kMemTempAlloc);
    manager.TempAllocatorFrameMaintenance();
    EXPECT_EQ(manager.GetTempAllocatorSize(), 4 * kStackTestMiB);

    // Puts the size back for later tests that use the main thread's stack. The stack is empty now,
    // so no maintenance pass is needed.
    EXPECT_TRUE(manager.SetTempAllocatorRequestedSize(original));
    EXPECT_EQ(manager.GetTempAllocatorSize(), original);
}

TEST_F(TLSAllocatorTest, StatisticsSumTheStacksOfLiveThreads)
{
    const size_t reservedBefore = m_TLS->GetReservedMemorySize();
    const size_t allocatedBefore = m_TLS->GetAllocatedMemorySize();
    const size_t overheadBefore = m_TLS->GetOverheadMemorySize();
    size_t reservedDuring = 0;
    size_t allocatedDuring = 0;
    size_t overheadDuring = 0;
    auto work = [&] {
        void* block = AllocateMemory(1000, 16, kMemTempAlloc);
        reservedDuring = m_TLS->GetReservedMemorySize();
        allocatedDuring = m_TLS->GetAllocatedMemorySize();
        overheadDuring = m_TLS->GetOverheadMemorySize();
        FreeMemory(block, kMemTempAlloc);
    };
    RunOnEngineThread(128 * kStackTestKiB, work);
    EXPECT_EQ(reservedDuring, reservedBefore + 128 * kStackTestKiB);
    EXPECT_EQ(allocatedDuring, allocatedBefore + 1000);
    // One 16-byte header.
    EXPECT_EQ(overheadDuring, overheadBefore + 16);
    // The peak reads 0 here even though a stack has just held 1000 bytes.
    EXPECT_EQ(m_TLS->GetPeakAllocatedMemorySize(), 0u);
    // The thread's clean-up destroyed its stack.
    EXPECT_EQ(m_TLS->GetReservedMemorySize(), reservedBefore);
}

TEST_F(TLSAllocatorTest, AStackBeyondTheTableIsServedButMissingFromTheStatistics)
{
    // With the main thread's stack in the table, 128 more threads overfill it by at least one.
    constexpr int kThreads = TLSAllocator::kMaxThreads;
    constexpr size_t kRequest = 4096;
    struct Worker
    {
        Thread thread;
        std::atomic<int> state{0}; // 0 waiting, 1 allocate, 2 allocated, 3 free and exit
        TLSAllocator* tls = nullptr;
        bool servedByOwnStack = false;
    };
    // Static, so the array survives into a repeated run in the same process. The loop therefore
    // sets the fields again instead of relying on their initialisers.
    static Worker workers[kThreads];
    for (Worker& worker : workers)
    {
        worker.state.store(0);
        worker.tls = m_TLS;
        worker.servedByOwnStack = false;
        worker.thread.SetTempAllocatorSize(16 * kStackTestKiB);
        worker.thread.Run(
            [](void* data) -> void* {
                Worker& self = *static_cast<Worker*>(data);
                // A worker never told to go gives up, so the test fails instead of hanging.
                if (!PollUntil([&self] { return self.state.load() == 1; }))
                    return nullptr;
                StackAllocator* stack = self.tls->GetCurrentAllocator();
                void* block = AllocateMemory(kRequest, 16, kMemTempAlloc);
                self.servedByOwnStack = stack != nullptr && stack->GetAllocatedMemorySize() == kRequest;
                // Stored after servedByOwnStack, so a test body that sees 2 also sees the result.
                self.state.store(2);
                // The outcome is ignored because the block has to be freed either way.
                PollUntil([&self] { return self.state.load() == 3; });
                FreeMemory(block, kMemTempAlloc);
                return nullptr;
            },
            &worker);
    }

    int counted = 0;
    int missing = 0;
    // Workers allocate one at a time, so growth in the total belongs to the worker just released:
    // 4096 bytes if its stack is in the table, 0 if it is not.
    for (Worker& worker : workers)
    {
        const size_t before = m_TLS->GetAllocatedMemorySize();
        worker.state.store(1);
        EXPECT_TRUE(PollUntil([&worker] { return worker.state.load() == 2; }));
        const size_t growth = m_TLS->GetAllocatedMemorySize() - before;
        EXPECT_TRUE(worker.servedByOwnStack);
        if (growth == kRequest)
            ++counted;
        else if (growth == 0)
            ++missing;
    }
    // Released only after the last measurement, which keeps every worker's stack alive, and the
    // table full, until then.
    for (Worker& worker : workers)
    {
        worker.state.store(3);
        worker.thread.WaitForExit(false);
    }
    EXPECT_GE(missing, 1);
    // Growth by any other amount lands in neither counter and breaks this sum.
    EXPECT_EQ(counted + missing, kThreads);
}

// A plain TEST, so the skips in TLSAllocatorTest do not apply to it.
TEST(TLSAllocatorInstance, ASecondInstanceIsReportedAsAnError)
{
    ASSERT_NE(GetMemoryManager().GetAllocatorForLabel(kMemTempAlloc), nullptr);
    alignas(TLSAllocator) unsigned char storage[sizeof(TLSAllocator)];
    // The capture spans both construction and destruction, so the message may come from either.
    BeginConsoleCapture();
    TLSAllocator* second = new (storage) TLSAllocator("ALLOC_TEMP_THREAD");
    second->~TLSAllocator();
    const std::string output = EndConsoleCapture();
    EXPECT_NE(output.find("Only one instance of the TLS allocator is allowed because of TLS implementation"),
        std::string::npos);
}
}
