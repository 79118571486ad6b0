/*
 * Checks how a SplitThreadAllocator routes requests between a bucket allocator, a heap for the
 * main thread and a heap shared by the other threads. Test bodies act as the main thread, and
 * short-lived engine threads act as workers, started and joined by the helpers below. The
 * recurring subject is a main heap block freed by a worker: the free is accepted at once, but the
 * heap's allocation count drops only when the main thread next drains. Tests therefore compare
 * counts read directly from the underlying heaps before and after a draining call, and end with
 * those counts back at zero.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Memory/BucketAllocator.h"
#include "Runtime/Memory/DynamicHeapAllocator.h"
#include "Runtime/Memory/SplitThreadAllocator.h"

namespace
{
constexpr size_t kSplitTestMiB = 1024 * 1024;

// Runs `function` on a freshly started engine thread and waits for it.
template<typename Function>
void SplitRunOnWorker(Function function)
{
    // The thread receives only the address of `function`, a parameter living in this frame, so the
    // wait must come before the return. The wait also lets callers read results the lambda wrote
    // through captured references without further synchronisation.
    Thread worker;
    worker.Run(
        [](void* data) -> void* {
            (*static_cast<Function*>(data))();
            return nullptr;
        },
        &function);
    worker.WaitForExit(false);
}

// Lets table-driven tests choose the calling thread per row. With onWorker false the function runs
// directly on the test's own thread, which is the main thread.
template<typename Function>
void SplitRunOnThread(bool onWorker, Function function)
{
    if (onWorker)
        SplitRunOnWorker(function);
    else
        function();
}

// Byte i holds (i * 13 + 5) modulo 256: 5, 18, 31 and so on, with byte 20 wrapping from 265 to 9.
// Because 13 is odd, 256 consecutive bytes all differ, so a copy shifted by a few bytes does not
// match.
void SplitFillPattern(void* block, size_t size)
{
    unsigned char* bytes = static_cast<unsigned char*>(block);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char>(i * 13 + 5);
}

// Checks only the first `size` bytes, so after a reallocation the caller passes the smaller of the
// old and new sizes. A size of 0 matches trivially.
bool SplitHasPattern(const void* block, size_t size)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(block);
    for (size_t i = 0; i < size; ++i)
    {
        if (bytes[i] != static_cast<unsigned char>(i * 13 + 5))
            return false;
    }
    return true;
}

// One split allocator over private heaps, the way the manager builds "ALLOC_DEFAULT": with the
// heaps' thread caches (as the manager has them) and without.
class SplitThreadAllocatorTest : public testing::TestWithParam<bool>
{
protected:
    // The caches are switched on before the test body makes its first allocation, and on both
    // heaps together, so a test runs either fully with or fully without them.
    SplitThreadAllocatorTest()
    {
        if (GetParam())
        {
            m_MainHeap.EnableThreadCaches();
            m_ThreadHeap.EnableThreadCaches();
        }
    }

    enum class Owner
    {
        kBucket,
        kMainHeap,
        kThreadHeap,
        kNone,
    };

    // Asks the three underlying allocators rather than m_Split, so the routing is checked
    // independently of the split allocator's own lookup. The result for a freed block depends on
    // whether its heap still holds the memory around it, so tests use it on live blocks.
    Owner OwnerOf(const void* block) const
    {
        if (m_Bucket.Contains(block))
            return Owner::kBucket;
        if (m_MainHeap.Contains(block))
            return Owner::kMainHeap;
        if (m_ThreadHeap.Contains(block))
            return Owner::kThreadHeap;
        return Owner::kNone;
    }

    // The worker has already exited when the block is returned, so tests using this also cover
    // blocks that outlive the thread that allocated them.
    void* AllocateOnWorker(size_t size, size_t alignment)
    {
        void* block = nullptr;
        SplitRunOnWorker([&] { block = m_Split.Allocate(size, alignment); });
        return block;
    }

    // True means the split allocator accepted the block. For a main heap block that does not yet
    // mean the heap's allocation count has dropped.
    bool TryDeallocateOnWorker(void* block)
    {
        bool freed = false;
        SplitRunOnWorker([&] { freed = m_Split.TryDeallocate(block); });
        return freed;
    }

    BucketAllocator m_Bucket{"TEST_SPLIT_BUCKET", 16, 8, 4 * kSplitTestMiB, 1};
    DynamicHeapAllocator m_MainHeap{1 * kSplitTestMiB, 0, false, nullptr, "TEST_SPLIT_MAIN"};
    DynamicHeapAllocator m_ThreadHeap{1 * kSplitTestMiB, 0, true, nullptr, "TEST_SPLIT_THREAD"};
    // Must stay the last of the four: it is built from the addresses of the other three, and
    // reverse destruction order takes it down while they still exist.
    SplitThreadAllocator m_Split{"TEST_SPLIT", &m_Bucket, &m_MainHeap, &m_ThreadHeap};
};
}

// Runs each TEST_P twice, with GetParam() false and then true. The lambda gives the two runs
// readable name suffixes in place of indices.
INSTANTIATE_TEST_SUITE_P(HeapCaches, SplitThreadAllocatorTest, testing::Bool(),
    [](const testing::TestParamInfo<bool>& info) { return info.param ? "WithThreadCaches" : "WithoutThreadCaches"; });

// Guards the assumption the other tests rest on: code in a test body counts as the main thread and
// code in SplitRunOnWorker does not. The flag starts as true so a worker that never ran would fail
// the check.
TEST_P(SplitThreadAllocatorTest, TestBodiesRunOnTheMainThread)
{
    ASSERT_TRUE(CurrentThread::IsMainThread());
    bool workerIsMain = true;
    SplitRunOnWorker([&] { workerIsMain = CurrentThread::IsMainThread(); });
    ASSERT_FALSE(workerIsMain);
}

TEST_P(SplitThreadAllocatorTest, SmallRequestsUseTheBucketsAndTheRestTheCallersHeap)
{
    struct Row
    {
        size_t size;
        size_t alignment;
        bool onWorker;
        Owner expected;
    };
    // Size and alignment both decide: 128 bytes at alignment 16 still fit the buckets, 129 do not,
    // and 64 bytes at alignment 32 go to a heap despite their size. Only then does the calling
    // thread matter, choosing between the two heaps.
    const Row rows[] = {
        {64, 16, false, Owner::kBucket},
        {64, 32, false, Owner::kMainHeap}, // the buckets align to 16 at most
        {128, 16, false, Owner::kBucket},
        {129, 16, false, Owner::kMainHeap},
        {1, 1, false, Owner::kBucket},
        {64, 16, true, Owner::kBucket},
        {64, 32, true, Owner::kThreadHeap},
        {4096, 16, true, Owner::kThreadHeap},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.size << " bytes, alignment " << row.alignment
                                        << (row.onWorker ? " on a worker" : " on the main thread"));
        void* block = nullptr;
        SplitRunOnThread(row.onWorker, [&] { block = m_Split.Allocate(row.size, row.alignment); });
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % row.alignment, 0u);
        EXPECT_EQ(OwnerOf(block), row.expected);
        // Freed on the main thread even for worker rows. Blocks of the thread heap can be freed
        // from there directly, so both counts below reach zero without a maintenance call.
        EXPECT_TRUE(m_Split.TryDeallocate(block));
    }
    EXPECT_EQ(m_MainHeap.GetNumberOfAllocations(), 0);
    EXPECT_EQ(m_ThreadHeap.GetNumberOfAllocations(), 0);
}

TEST_P(SplitThreadAllocatorTest, WithoutABucketAllocatorSmallRequestsUseTheHeaps)
{
    // Shares the fixture's heaps, so OwnerOf still works. The request is the same 64 bytes at
    // alignment 16 that the fixture's own split allocator serves from the buckets.
    SplitThreadAllocator split("TEST_SPLIT_NO_BUCKET", nullptr, &m_MainHeap, &m_ThreadHeap);
    void* block = split.Allocate(64, 16);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(OwnerOf(block), Owner::kMainHeap);
    EXPECT_GE(split.GetPtrSize(block), 64u);
    EXPECT_TRUE(split.TryDeallocate(block));
    EXPECT_EQ(m_MainHeap.GetNumberOfAllocations(), 0);
}

TEST_P(SplitThreadAllocatorTest, MainBlockFreedByAWorkerStaysAllocatedUntilTheMainThreadDrains)
{
    using Drain = void (*)(SplitThreadAllocator& split);
    struct Row
    {
        const char* name;
        Drain drain;
    };
    // Two separate triggers for the drain. The first asks for 512 bytes, too large for the
    // buckets, so the request reaches the main heap; its block is freed again and leaves the count
    // unaffected.
    const Row rows[] = {
        {"next heap allocation",
            [](SplitThreadAllocator& split) {
                void* block = split.Allocate(512, 16);
                split.Deallocate(block);
            }},
        {"frame maintenance", [](SplitThreadAllocator& split) { split.FrameMaintenance(false); }},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // A second block keeps the pool alive, so ownership stays visible after the free.
        void* keep = m_Split.Allocate(300, 16);
        void* block = m_Split.Allocate(256, 16);
        ASSERT_EQ(OwnerOf(block), Owner::kMainHeap);
        // The two are `keep` and `block`. Each row starts from zero because the previous one ends
        // by checking that the main heap is empty.
        ASSERT_EQ(m_MainHeap.GetNumberOfAllocations(), 2);

        // The worker's free succeeds, yet the count stays at 2 until the main thread drains.
        EXPECT_TRUE(TryDeallocateOnWorker(block));
        EXPECT_EQ(m_MainHeap.GetNumberOfAllocations(), 2);

        // A bucket-sized request never reaches the heaps, so it does not drain either.
        void* small = m_Split.Allocate(64, 16);
        ASSERT_EQ(OwnerOf(small), Owner::kBucket);
        EXPECT_EQ(m_MainHeap.GetNumberOfAllocations(), 2);

        row.drain(m_Split);
        // Only `keep` remains: the drain released the worker's block and nothing else.
        EXPECT_EQ(m_MainHeap.GetNumberOfAllocations(), 1);
        EXPECT_TRUE(m_MainHeap.Contains(keep));

        m_Split.Deallocate(small);
        m_Split.Deallocate(keep);
        EXPECT_EQ(m_MainHeap.GetNumberOfAllocations(), 0);
    }
}

// The opposite direction needs no deferral: the main thread may free into the thread heap
// directly, so count and bytes are zero straight after the call.
TEST_P(SplitThreadAllocatorTest, WorkerBlockFreedByTheMainThreadIsFreedAtOnce)
{
    void* block = AllocateOnWorker(256, 16);
    ASSERT_EQ(OwnerOf(block), Owner::kThreadHeap);
    ASSERT_EQ(m_ThreadHeap.GetNumberOfAllocations(), 1);

    EXPECT_TRUE(m_Split.TryDeallocate(block));
    EXPECT_EQ(m_ThreadHeap.GetNumberOfAllocations(), 0);
    EXPECT_EQ(m_ThreadHeap.GetAllocatedMemorySize(), 0u);
}

TEST_P(SplitThreadAllocatorTest, SizeAndOwnershipOfAWorkerBlockAreKnownOnEveryThread)
{
    // One live block per underlying allocator: 200 bytes from a worker land in the thread heap,
    // 200 from the main thread in the main heap, and 100 in the buckets.
    void* block = AllocateOnWorker(200, 16);
    void* mainBlock = m_Split.Allocate(200, 16);
    void* bucketBlock = m_Split.Allocate(100, 16);
    ASSERT_NE(block, nullptr);
    ASSERT_NE(mainBlock, nullptr);
    ASSERT_NE(bucketBlock, nullptr);

    // The worker pass uses a new thread, not the one that allocated `block`, so the answers cannot
    // depend on being the allocating thread.
    for (bool onWorker : {false, true})
    {
        SCOPED_TRACE(onWorker ? "queried on a worker" : "queried on the main thread");
        size_t sizes[3] = {};
        bool contained[3] = {};
        SplitRunOnThread(onWorker, [&] {
            const void* blocks[3] = {block, mainBlock, bucketBlock};
            for (int i = 0; i < 3; ++i)
            {
                sizes[i] = m_Split.GetPtrSize(blocks[i]);
                contained[i] = m_Split.Contains(blocks[i]);
            }
        });
        // A lower bound, since an allocator may report a rounded-up size rather than the one
        // requested.
        EXPECT_GE(sizes[0], 200u);
        EXPECT_GE(sizes[1], 200u);
        EXPECT_GE(sizes[2], 100u);
        EXPECT_TRUE(contained[0]);
        EXPECT_TRUE(contained[1]);
        EXPECT_TRUE(contained[2]);
    }

    m_Split.Deallocate(bucketBlock);
    m_Split.Deallocate(mainBlock);
    m_Split.Deallocate(block);
}

TEST_P(SplitThreadAllocatorTest, ForeignBlockFreedOnAWorkerIsLeftToTheCaller)
{
    // A heap m_Split was never given, so its block belongs to none of the three underlying
    // allocators.
    DynamicHeapAllocator foreignHeap(1 * kSplitTestMiB, 0, true, nullptr, "TEST_SPLIT_FOREIGN");
    void* foreign = foreignHeap.Allocate(256, 16);
    ASSERT_NE(foreign, nullptr);

    // Both flags start as true, so the expectations below hold only if the worker actually ran and
    // got false from both calls.
    bool containedOnWorker = true;
    bool freedOnWorker = true;
    SplitRunOnWorker([&] {
        containedOnWorker = m_Split.Contains(foreign);
        freedOnWorker = m_Split.TryDeallocate(foreign);
    });
    EXPECT_FALSE(containedOnWorker);
    // Not queued: the queue's array would live in the thread heap.
    EXPECT_FALSE(freedOnWorker);
    EXPECT_EQ(m_ThreadHeap.GetNumberOfAllocations(), 0);

    // Had the worker's free been queued, this drain would try to carry it out. The checks that
    // follow show the block still allocated in its own heap, which can then free it normally.
    m_Split.FrameMaintenance(false);
    EXPECT_FALSE(m_Split.TryDeallocate(foreign));
    EXPECT_EQ(m_Split.GetPtrSize(foreign), 0u);
    EXPECT_EQ(foreignHeap.GetNumberOfAllocations(), 1);
    EXPECT_TRUE(foreignHeap.TryDeallocate(foreign));
}

TEST_P(SplitThreadAllocatorTest, ReallocationKeepsTheContentsWhereverTheBlockMoves)
{
    struct Row
    {
        const char* name;
        bool allocateOnWorker;
        size_t fromSize;
        bool reallocateOnWorker;
        size_t toSize;
        size_t alignment;
        Owner expected;
    };
    // The destination follows the thread that reallocates, not the one that allocated: a main heap
    // block moves to the thread heap on a worker even when it shrinks from 600 to 200 bytes. In
    // the alignment row, 100 bytes would fit the buckets, but alignment 64 forces a heap.
    const Row rows[] = {
        {"main block grown on a worker", false, 300, true, 600, 16, Owner::kThreadHeap},
        {"main block shrunk on a worker", false, 600, true, 200, 16, Owner::kThreadHeap},
        {"worker block grown on the main thread", true, 300, false, 600, 16, Owner::kMainHeap},
        {"main block grown on the main thread", false, 300, false, 5000, 16, Owner::kMainHeap},
        {"worker block grown on a worker", true, 300, true, 5000, 16, Owner::kThreadHeap},
        {"bucket block grown past the buckets", false, 64, false, 300, 16, Owner::kMainHeap},
        {"bucket block with a larger alignment", true, 64, true, 100, 64, Owner::kThreadHeap},
        {"bucket block within the buckets", true, 64, true, 120, 16, Owner::kBucket},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        void* block = nullptr;
        SplitRunOnThread(row.allocateOnWorker, [&] { block = m_Split.Allocate(row.fromSize, 16); });
        ASSERT_NE(block, nullptr);
        SplitFillPattern(block, row.fromSize);

        void* moved = nullptr;
        SplitRunOnThread(row.reallocateOnWorker, [&] { moved = m_Split.Reallocate(block, row.toSize, row.alignment); });
        ASSERT_NE(moved, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(moved) % row.alignment, 0u);
        EXPECT_EQ(OwnerOf(moved), row.expected);
        // Only the common prefix must survive: 200 bytes when 600 shrink to 200, 64 when 64 grow
        // to 300.
        EXPECT_TRUE(SplitHasPattern(moved, row.fromSize < row.toSize ? row.fromSize : row.toSize));
        EXPECT_GE(m_Split.GetPtrSize(moved), row.toSize);

        SplitRunOnThread(row.reallocateOnWorker, [&] { m_Split.Deallocate(moved); });
        // Every old block is gone once the queued frees are carried out.
        m_Split.FrameMaintenance(true);
        // When a worker moved a main heap block, its old copy is released by a cross-thread free
        // and counts until the drain. Passing true to the maintenance call also releases the
        // queue's array, which would otherwise still count in the thread heap.
        EXPECT_EQ(m_MainHeap.GetNumberOfAllocations(), 0);
        EXPECT_EQ(m_ThreadHeap.GetNumberOfAllocations(), 0);
        EXPECT_EQ(m_Bucket.GetAllocatedMemorySize(), 0u);
    }
}

TEST_P(SplitThreadAllocatorTest, ReallocatingAForeignBlockIsReportedAndKeepsIt)
{
    DynamicHeapAllocator foreignHeap(1 * kSplitTestMiB, 0, true, nullptr, "TEST_SPLIT_FOREIGN");
    void* foreign = foreignHeap.Allocate(256, 16);
    ASSERT_NE(foreign, nullptr);

    // The capture spans only the failing call, so the text searched below comes from it and later
    // test failures print normally.
    BeginConsoleCapture();
    void* moved = m_Split.Reallocate(foreign, 512, 16);
    const std::string output = EndConsoleCapture();

    // As with realloc, a null result leaves the original block valid and owned by the caller,
    // which is why foreignHeap can still free it at the end.
    EXPECT_EQ(moved, nullptr);
    EXPECT_NE(output.find("SplitThreadAllocator::Reallocate"), std::string::npos);
    EXPECT_EQ(m_MainHeap.GetNumberOfAllocations(), 0);
    EXPECT_TRUE(foreignHeap.TryDeallocate(foreign));
}

TEST_P(SplitThreadAllocatorTest, ManyQueuedFreesGrowTheQueueAndAreAllCarriedOut)
{
    constexpr int kBlockCount = 300; // past the first two capacities (128, 256)
    void* blocks[kBlockCount];
    for (void*& block : blocks)
    {
        block = m_Split.Allocate(160, 16);
        ASSERT_EQ(OwnerOf(block), Owner::kMainHeap);
    }

    int queued = 0;
    // All 300 frees come from a single worker with no main thread activity in between, so nothing
    // drains and the pending frees pile up to the full count.
    SplitRunOnWorker([&] {
        for (void* block : blocks)
            queued += m_Split.TryDeallocate(block) ? 1 : 0;
    });
    EXPECT_EQ(queued, kBlockCount);
    EXPECT_EQ(m_MainHeap.GetNumberOfAllocations(), kBlockCount);
    // The queue's array is the thread heap's only block; blocks handed back to the main thread's
    // cache need no queue.
    const int32_t queueBlocks = GetParam() ? 0 : 1;
    EXPECT_EQ(m_ThreadHeap.GetNumberOfAllocations(), queueBlocks);
    if (!GetParam())
    {
        // The array must have room for every pending pointer: 300 * 8 = 2400 bytes where pointers
        // take 8 bytes.
        EXPECT_GE(m_ThreadHeap.GetAllocatedMemorySize(), kBlockCount * sizeof(void*));
    }

    // With false the pending frees are carried out but the array is kept for reuse, so the thread
    // heap's count does not change. The later call with true gives the array back as well.
    m_Split.FrameMaintenance(false);
    EXPECT_EQ(m_MainHeap.GetNumberOfAllocations(), 0);
    EXPECT_EQ(m_ThreadHeap.GetNumberOfAllocations(), queueBlocks);

    m_Split.FrameMaintenance(true);
    EXPECT_EQ(m_ThreadHeap.GetNumberOfAllocations(), 0);
}

TEST_P(SplitThreadAllocatorTest, CleanupOnlyOnTheMainThreadCarriesOutAndReleasesTheQueue)
{
    void* block = m_Split.Allocate(256, 16);
    ASSERT_TRUE(TryDeallocateOnWorker(block));

    // Neither call may drain from a worker, because the main heap's blocks are released by the
    // main thread. The count below therefore stays at 1.
    SplitRunOnWorker([&] {
        m_Split.ThreadCleanup();
        m_Split.FrameMaintenance(false);
    });
    EXPECT_EQ(m_MainHeap.GetNumberOfAllocations(), 1);

    // On the main thread the same call does both jobs: it frees the pending block and releases the
    // queue's array, leaving both heaps empty.
    m_Split.ThreadCleanup();
    EXPECT_EQ(m_MainHeap.GetNumberOfAllocations(), 0);
    EXPECT_EQ(m_ThreadHeap.GetNumberOfAllocations(), 0);

    // A later cross-thread free builds a new queue.
    void* second = m_Split.Allocate(256, 16);
    ASSERT_TRUE(TryDeallocateOnWorker(second));
    EXPECT_EQ(m_MainHeap.GetNumberOfAllocations(), 1);
    m_Split.FrameMaintenance(false);
    EXPECT_EQ(m_MainHeap.GetNumberOfAllocations(), 0);
}

TEST_P(SplitThreadAllocatorTest, StatisticsAreTheSumsOfBothHeaps)
{
    void* mainBlock = m_Split.Allocate(3000, 16);
    void* workerBlock = AllocateOnWorker(5000, 16);
    void* bucketBlock = m_Split.Allocate(32, 16);
    ASSERT_NE(mainBlock, nullptr);
    ASSERT_NE(workerBlock, nullptr);
    ASSERT_NE(bucketBlock, nullptr);

    // The bucket block's 32 bytes are left out of the total: the sum covers the two heaps only, at
    // least 3000 + 5000 = 8000 bytes here.
    EXPECT_EQ(m_Split.GetAllocatedMemorySize(),
        m_MainHeap.GetAllocatedMemorySize() + m_ThreadHeap.GetAllocatedMemorySize());
    EXPECT_GE(m_Split.GetAllocatedMemorySize(), 8000u);
    EXPECT_EQ(m_Split.GetReservedMemorySize(),
        m_MainHeap.GetReservedMemorySize() + m_ThreadHeap.GetReservedMemorySize());
    EXPECT_EQ(m_Split.GetOverheadMemorySize(),
        m_MainHeap.GetOverheadMemorySize() + m_ThreadHeap.GetOverheadMemorySize());
    // Peak and allocation count are reported as zero even with blocks live, so tests that need a
    // count read it from the heaps.
    EXPECT_EQ(m_Split.GetPeakAllocatedMemorySize(), 0u);
    EXPECT_EQ(m_Split.GetNumberOfAllocations(), 0);

    bool workerIntact = false;
    SplitRunOnWorker([&] { workerIntact = m_Split.CheckIntegrity(); });
    EXPECT_TRUE(workerIntact);
    EXPECT_TRUE(m_Split.CheckIntegrity());

    m_Split.Deallocate(bucketBlock);
    m_Split.Deallocate(workerBlock);
    m_Split.Deallocate(mainBlock);
    EXPECT_EQ(m_Split.GetAllocatedMemorySize(), 0u);
}

TEST_P(SplitThreadAllocatorTest, WorkersFreeingMainBlocksWhileTheMainThreadAllocatesLoseNothing)
{
    constexpr int kWorkers = 4;
    constexpr int kBlocksPerWorker = 150;
    // Each worker writes only to its own Work, so `freed` can be a plain int that the main thread
    // reads after joining. The counter behind `finished` is the only field target shared by all
    // workers, hence atomic.
    struct Work
    {
        SplitThreadAllocator* split;
        void* blocks[kBlocksPerWorker];
        int freed = 0;
        void* ownBlocks[kBlocksPerWorker];
        std::atomic<int>* finished;
    };
    std::atomic<int> finished{0};

    Work work[kWorkers];
    for (Work& item : work)
    {
        item.split = &m_Split;
        item.finished = &finished;
        for (void*& block : item.blocks)
        {
            block = m_Split.Allocate(144, 16);
            ASSERT_EQ(OwnerOf(block), Owner::kMainHeap);
        }
    }
    // 4 * 150 = 600 blocks. At 144 bytes they are just too large for the buckets.
    const int32_t mainBlocks = m_MainHeap.GetNumberOfAllocations();

    Thread threads[kWorkers];
    for (int i = 0; i < kWorkers; ++i)
    {
        threads[i].Run(
            [](void* data) -> void* {
                Work* self = static_cast<Work*>(data);
                // Alternating a cross-thread free with an allocation of its own makes the workers
                // contend on the pending frees and the thread heap at the same time.
                for (int j = 0; j < kBlocksPerWorker; ++j)
                {
                    self->freed += self->split->TryDeallocate(self->blocks[j]) ? 1 : 0;
                    self->ownBlocks[j] = self->split->Allocate(200, 16);
                }
                for (void* block : self->ownBlocks)
                    self->split->Deallocate(block);
                self->finished->fetch_add(1);
                return nullptr;
            },
            &work[i]);
    }
    // The main thread keeps allocating meanwhile, draining whatever has been queued so far.
    while (finished.load() < kWorkers)
    {
        // 400 bytes bypass the buckets, so each pass reaches the main heap and drains while
        // workers are still freeing.
        void* block = m_Split.Allocate(400, 16);
        ASSERT_NE(block, nullptr);
        m_Split.Deallocate(block);
    }
    for (Thread& thread : threads)
        thread.WaitForExit(false);

    for (const Work& item : work)
        EXPECT_EQ(item.freed, kBlocksPerWorker);
    // How much was drained during the loop depends on timing, so only an upper bound holds here.
    // The exact check follows the final maintenance call, once no worker can add more.
    EXPECT_LE(m_MainHeap.GetNumberOfAllocations(), mainBlocks);
    m_Split.FrameMaintenance(true);
    EXPECT_EQ(m_MainHeap.GetNumberOfAllocations(), 0);
    EXPECT_EQ(m_ThreadHeap.GetNumberOfAllocations(), 0);
}
