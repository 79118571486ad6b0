// The heaps' per-thread caches of medium blocks: what a freed block serves next, how cached
// blocks count in the statistics, how they go back to the pools (clean-up, a thread's end, a
// full list) or pass between threads in batches, blocks of the main-thread heap handed back by other threads, heaps destroyed while
// threads hold caches, and many threads passing blocks around. The concurrency suite runs under
// ThreadSanitizer too.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Memory/DynamicHeapAllocator.h"
#include "Runtime/Memory/SplitThreadAllocator.h"
#include "Runtime/Memory/Tests/BlockPattern.h"

namespace
{
constexpr size_t kCacheHeapPool = 1024 * 1024;

std::unique_ptr<DynamicHeapAllocator> MakeCachedHeap(bool useLocking, const char* name)
{
    auto heap = std::make_unique<DynamicHeapAllocator>(kCacheHeapPool, 0, useLocking, nullptr, name);
    heap->EnableThreadCaches();
    return heap;
}

} // namespace

TEST(DynamicHeapAllocatorCache, AFreedBlockServesTheNextRequestOfItsClassAndCountsAsFree)
{
    struct Row
    {
        const char* name;
        size_t size;
        size_t alignment;
        bool cached;
    };
    const Row rows[] = {
        {"just above the buckets", 129, 16, true},
        {"middle", 500, 16, true},
        {"largest cached", DynamicHeapAllocator::kCachedLargest, 16, true},
        {"one byte too large", DynamicHeapAllocator::kCachedLargest + 1, 16, false},
        {"large", 20000, 16, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        auto heap = MakeCachedHeap(true, "TEST_CACHE_HEAP");
        void* block = heap->Allocate(row.size, row.alignment);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % row.alignment, 0u);
        EXPECT_GE(heap->GetPtrSize(block), row.size);
        const size_t blockSize = heap->GetPtrSize(block);
        EXPECT_EQ(heap->GetAllocatedMemorySize(), blockSize);
        EXPECT_EQ(heap->GetNumberOfAllocations(), 1);
        FillBlockPattern(block, row.size);

        EXPECT_TRUE(heap->TryDeallocate(block));
        EXPECT_EQ(heap->GetAllocatedMemorySize(), 0u);
        EXPECT_EQ(heap->GetNumberOfAllocations(), 0);
        EXPECT_EQ(heap->GetPeakAllocatedMemorySize(), blockSize);
        // A cached block keeps its pool; anything else frees the pool's last block at once.
        EXPECT_EQ(heap->GetReservedMemorySize() != 0, row.cached);

        void* again = heap->Allocate(row.size, row.alignment);
        if (row.cached)
        {
            EXPECT_EQ(again, block);
        }
        EXPECT_TRUE(heap->Contains(again));
        heap->Deallocate(again);
        EXPECT_TRUE(heap->CheckIntegrity());
    }
}

TEST(DynamicHeapAllocatorCache, CachedBlocksGoBackToTheirPoolsAtCleanUp)
{
    using Cleanup = void (*)(DynamicHeapAllocator& heap);
    struct Row
    {
        const char* name;
        bool useLocking;
        Cleanup cleanup;
    };
    const Row rows[] = {
        {"thread clean-up, locking heap", true, [](DynamicHeapAllocator& heap) { heap.ThreadCleanup(); }},
        {"thread clean-up, main-thread heap", false, [](DynamicHeapAllocator& heap) { heap.ThreadCleanup(); }},
        {"clean-up frame", false, [](DynamicHeapAllocator& heap) { heap.FrameMaintenance(true); }},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        auto heap = MakeCachedHeap(row.useLocking, "TEST_CACHE_HEAP");
        std::vector<void*> blocks;
        for (size_t size = 144; size <= 1024; size += 40)
            blocks.push_back(heap->Allocate(size, 16));
        for (void* block : blocks)
            heap->Deallocate(block);
        EXPECT_EQ(heap->GetNumberOfAllocations(), 0);
        EXPECT_NE(heap->GetReservedMemorySize(), 0u);

        row.cleanup(*heap);
        EXPECT_EQ(heap->GetReservedMemorySize(), 0u);
        EXPECT_EQ(heap->GetAllocatedMemorySize(), 0u);
        // The cache still serves after a clean-up.
        void* block = heap->Allocate(300, 16);
        EXPECT_NE(block, nullptr);
        heap->Deallocate(block);
    }
}

TEST(DynamicHeapAllocatorCache, AThreadThatEndsReturnsItsCachedBlocks)
{
    auto heap = MakeCachedHeap(true, "TEST_CACHE_HEAP");
    std::thread worker([&] {
        std::vector<void*> blocks;
        for (int i = 0; i < 200; ++i)
            blocks.push_back(heap->Allocate(129 + size_t(i) * 4, 16));
        for (void* block : blocks)
            heap->Deallocate(block);
    });
    worker.join();
    EXPECT_EQ(heap->GetNumberOfAllocations(), 0);
    EXPECT_EQ(heap->GetAllocatedMemorySize(), 0u);
    EXPECT_EQ(heap->GetReservedMemorySize(), 0u);
    EXPECT_TRUE(heap->CheckIntegrity());
}

TEST(DynamicHeapAllocatorCache, AListPastItsCapacityGivesBlocksBack)
{
    // Four thousand blocks of one class (five pools) are far more than a list holds: most go
    // back, so every pool but the one or two the kept blocks lie in is returned.
    auto heap = MakeCachedHeap(true, "TEST_CACHE_HEAP");
    std::vector<void*> blocks;
    for (int i = 0; i < 4000; ++i)
        blocks.push_back(heap->Allocate(1000, 16));
    ASSERT_GE(heap->GetReservedMemorySize(), 4 * kCacheHeapPool);
    for (void* block : blocks)
        heap->Deallocate(block);
    EXPECT_EQ(heap->GetAllocatedMemorySize(), 0u);
    EXPECT_LE(heap->GetReservedMemorySize(), 2 * kCacheHeapPool);
    EXPECT_TRUE(heap->CheckIntegrity());
}

TEST(DynamicHeapAllocatorCache, BatchesOneThreadGaveBackServeAnotherUntilACleanUpFrame)
{
    auto heap = MakeCachedHeap(true, "TEST_CACHE_HEAP");
    constexpr int kBlocks = 300;
    std::set<void*> given;
    std::thread giver([&] {
        std::vector<void*> blocks;
        for (int i = 0; i < kBlocks; ++i)
            blocks.push_back(heap->Allocate(512, 16));
        given.insert(blocks.begin(), blocks.end());
        for (void* block : blocks)
            heap->Deallocate(block);
    });
    giver.join();
    // The ended thread's own list went back to the pools; its batches wait, counted as free.
    EXPECT_EQ(heap->GetAllocatedMemorySize(), 0u);
    EXPECT_EQ(heap->GetNumberOfAllocations(), 0);
    const size_t reserved = heap->GetReservedMemorySize();
    ASSERT_NE(reserved, 0u);

    int reused = 0;
    std::thread taker([&] {
        std::vector<void*> blocks;
        for (int i = 0; i < 64; ++i)
        {
            blocks.push_back(heap->Allocate(512, 16));
            reused += given.count(blocks.back()) != 0 ? 1 : 0;
        }
        EXPECT_EQ(heap->GetNumberOfAllocations(), 64);
        for (void* block : blocks)
            heap->Deallocate(block);
    });
    taker.join();
    EXPECT_EQ(reused, 64);
    EXPECT_EQ(heap->GetReservedMemorySize(), reserved);

    heap->FrameMaintenance(true);
    EXPECT_EQ(heap->GetReservedMemorySize(), 0u);
    EXPECT_EQ(heap->GetAllocatedMemorySize(), 0u);
    EXPECT_TRUE(heap->CheckIntegrity());
}

TEST(DynamicHeapAllocatorCache, ThePeakCountsBlocksInUseOnly)
{
    auto heap = MakeCachedHeap(false, "TEST_CACHE_HEAP");
    std::vector<void*> blocks;
    size_t inUse = 0;
    for (int i = 0; i < 10; ++i)
    {
        blocks.push_back(heap->Allocate(512, 16));
        inUse += heap->GetPtrSize(blocks.back());
    }
    EXPECT_EQ(heap->GetAllocatedMemorySize(), inUse);
    EXPECT_EQ(heap->GetPeakAllocatedMemorySize(), inUse);
    for (void* block : blocks)
        heap->Deallocate(block);
    EXPECT_EQ(heap->GetAllocatedMemorySize(), 0u);
    EXPECT_EQ(heap->GetPeakAllocatedMemorySize(), inUse);
}

TEST(DynamicHeapAllocatorCache, AnUncachedAllocationRaisesThePeakToTheBlocksInUseWithoutTheCachedOnes)
{
    // Read after the block is gone, the peak shows what its allocation raised it to: the cached
    // blocks' bytes, which the heap still holds, never count.
    struct Case
    {
        const char* name;
        size_t size;
        size_t alignment;
    };
    const Case cases[] = {
        {"a block below the first peak leaves it", 1024, 32},
        {"a block past the first peak at an alignment the caches do not serve", 16 * 1024, 32},
        {"a block past the first peak too large for the caches", 16 * 1024, 16},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto heap = MakeCachedHeap(true, "TEST_CACHE_HEAP");
        std::vector<void*> blocks;
        size_t firstPeak = 0;
        for (int i = 0; i < 20; ++i)
        {
            blocks.push_back(heap->Allocate(512, 16));
            firstPeak += heap->GetPtrSize(blocks.back());
        }
        // Blocks served from the cache raise the peak no further than its last refill; a read
        // brings it up to date.
        ASSERT_EQ(heap->GetPeakAllocatedMemorySize(), firstPeak);
        for (void* block : blocks)
            heap->Deallocate(block);
        ASSERT_EQ(heap->GetAllocatedMemorySize(), 0u);
        void* uncached = heap->Allocate(c.size, c.alignment);
        ASSERT_NE(uncached, nullptr);
        const size_t uncachedSize = heap->GetPtrSize(uncached);
        heap->Deallocate(uncached);
        EXPECT_EQ(heap->GetPeakAllocatedMemorySize(), std::max(firstPeak, uncachedSize));
    }
}

TEST(DynamicHeapAllocatorCache, MainHeapBlocksFreedElsewhereStayAllocatedUntilTheMainThreadTakesThemIn)
{
    ASSERT_TRUE(CurrentThread::IsMainThread());
    using TakeIn = void (*)(DynamicHeapAllocator& heap);
    struct Row
    {
        const char* name;
        TakeIn takeIn;
    };
    const Row rows[] = {
        {"next allocation",
            [](DynamicHeapAllocator& heap) {
                void* block = heap.Allocate(2000, 16);
                heap.Deallocate(block);
            }},
        {"frame maintenance", [](DynamicHeapAllocator& heap) { heap.FrameMaintenance(false); }},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        auto heap = MakeCachedHeap(false, "TEST_CACHE_MAIN_HEAP");
        void* cached = heap->Allocate(256, 16);
        void* large = heap->Allocate(5000, 16);
        bool handed[2] = {false, false};
        std::thread worker([&] {
            handed[0] = heap->HandBackToMainThread(cached);
            handed[1] = heap->HandBackToMainThread(large);
        });
        worker.join();
        EXPECT_TRUE(handed[0]);
        EXPECT_TRUE(handed[1]);
        EXPECT_EQ(heap->GetNumberOfAllocations(), 2);

        row.takeIn(*heap);
        EXPECT_EQ(heap->GetNumberOfAllocations(), 0);
        EXPECT_EQ(heap->GetAllocatedMemorySize(), 0u);
        EXPECT_TRUE(heap->CheckIntegrity());
    }
}

TEST(DynamicHeapAllocatorCache, BlocksAreNotHandedBackWhereNoMainThreadCacheTakesThem)
{
    struct Row
    {
        const char* name;
        bool enableCaches;
        bool foreign;
    };
    const Row rows[] = {
        {"heap without thread caches", false, false},
        {"block of no pool", true, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        DynamicHeapAllocator heap(kCacheHeapPool, 0, false, nullptr, "TEST_CACHE_MAIN_HEAP");
        if (row.enableCaches)
            heap.EnableThreadCaches();
        void* block = heap.Allocate(256, 16);
        void* foreign = malloc(256);
        void* offered = row.foreign ? foreign : block;
        bool handed = true;
        std::thread worker([&] { handed = heap.HandBackToMainThread(offered); });
        worker.join();
        EXPECT_FALSE(handed);
        EXPECT_EQ(heap.GetNumberOfAllocations(), 1);
        heap.Deallocate(block);
        free(foreign);
    }
}

TEST(DynamicHeapAllocatorCache, HeapsDestroyedWhileAThreadHoldsTheirCachesLeaveThatThreadWorking)
{
    // More heaps than the thread's lookup slots, each used and destroyed in turn; the records
    // of the destroyed ones are dropped while the thread goes on and when it ends.
    std::thread worker([] {
        for (int round = 0; round < 100; ++round)
        {
            auto heap = MakeCachedHeap(true, "TEST_CACHE_HEAP");
            void* blocks[3] = {heap->Allocate(200, 16), heap->Allocate(700, 16), heap->Allocate(200, 16)};
            heap->Deallocate(blocks[0]);
            heap->Deallocate(blocks[1]);
            // One block stays allocated when the heap goes: the destructor returns its pool.
            ASSERT_EQ(heap->GetNumberOfAllocations(), 1);
        }
    });
    worker.join();
}

namespace
{
// Threads (the main thread among them) allocating through one split allocator over cached heaps,
// each posting some of its blocks to the next thread, which frees them there: worker blocks freed
// on other workers and on the main thread, main-thread blocks handed back by workers.
struct HeapCacheStress
{
    static constexpr int kThreads = 5; // thread 0 is the main thread
    static constexpr int kRounds = 3000;
    SplitThreadAllocator* split = nullptr;
    std::mutex mutex;
    std::vector<std::pair<void*, size_t>> mailboxes[kThreads];
    std::set<void*> live;
    std::atomic<int> damaged{0};
    std::atomic<int> duplicates{0};
    std::atomic<int> refused{0};
    std::atomic<int> finished{0};

    void Run(int thread)
    {
        uint32_t random = 0x9e3779b9u * uint32_t(thread + 1);
        std::vector<std::pair<void*, size_t>> own;
        for (int round = 0; round < kRounds; ++round)
        {
            random = random * 1664525u + 1013904223u;
            // Mostly cached sizes, some above them.
            const size_t size = 129 + (random >> 8) % 1400;
            void* block = split->Allocate(size, 16);
            if (block == nullptr)
            {
                refused.fetch_add(1);
                continue;
            }
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (!live.insert(block).second)
                    duplicates.fetch_add(1);
            }
            FillBlockPattern(block, size);
            if ((random >> 4) % 3 == 0)
            {
                std::lock_guard<std::mutex> lock(mutex);
                mailboxes[(thread + 1) % kThreads].push_back({block, size});
            }
            else
            {
                own.push_back({block, size});
            }
            if (own.size() > 40 || (random >> 12) % 5 == 0)
            {
                const size_t index = (random >> 16) % own.size();
                Free(own[index]);
                own[index] = own.back();
                own.pop_back();
            }
            if (round % 16 == 0)
                EmptyMailbox(thread);
        }
        for (const auto& entry : own)
            Free(entry);
        finished.fetch_add(1);
        // Blocks keep arriving until every thread is done.
        while (finished.load() < kThreads)
        {
            EmptyMailbox(thread);
            std::this_thread::yield();
        }
        EmptyMailbox(thread);
    }

    void EmptyMailbox(int thread)
    {
        std::vector<std::pair<void*, size_t>> taken;
        {
            std::lock_guard<std::mutex> lock(mutex);
            taken.swap(mailboxes[thread]);
        }
        for (const auto& entry : taken)
            Free(entry);
    }

    void Free(const std::pair<void*, size_t>& entry)
    {
        if (!HasBlockPattern(entry.first, entry.second))
            damaged.fetch_add(1);
        {
            std::lock_guard<std::mutex> lock(mutex);
            live.erase(entry.first);
        }
        split->Deallocate(entry.first);
    }
};
} // namespace

TEST(DynamicHeapAllocatorCacheConcurrency, BlocksPassedBetweenThreadsAreNeverHandedOutTwiceAndAllComeBack)
{
    ASSERT_TRUE(CurrentThread::IsMainThread());
    auto mainHeap = MakeCachedHeap(false, "TEST_CACHE_MAIN_HEAP");
    auto threadHeap = MakeCachedHeap(true, "TEST_CACHE_THREAD_HEAP");
    SplitThreadAllocator split("TEST_CACHE_SPLIT", nullptr, mainHeap.get(), threadHeap.get());
    HeapCacheStress stress;
    stress.split = &split;

    std::vector<std::thread> workers;
    for (int i = 1; i < HeapCacheStress::kThreads; ++i)
        workers.emplace_back([&stress, i] { stress.Run(i); });
    stress.Run(0);
    for (std::thread& worker : workers)
        worker.join();
    // Blocks handed back after the main thread's last allocation are taken in here.
    split.FrameMaintenance(true);
    split.ThreadCleanup();

    EXPECT_EQ(stress.damaged.load(), 0);
    EXPECT_EQ(stress.duplicates.load(), 0);
    EXPECT_EQ(stress.refused.load(), 0);
    EXPECT_TRUE(stress.live.empty());
    EXPECT_EQ(mainHeap->GetNumberOfAllocations(), 0);
    EXPECT_EQ(threadHeap->GetNumberOfAllocations(), 0);
    EXPECT_EQ(split.GetAllocatedMemorySize(), 0u);
    EXPECT_EQ(split.GetReservedMemorySize(), 0u);
    EXPECT_TRUE(split.CheckIntegrity());
}
