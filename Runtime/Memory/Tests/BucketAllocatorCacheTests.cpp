// The bucket allocator's per-thread caches: blocks freed on other threads go back to the cache
// owning them, caches of ended threads serve the threads after them, and the summed statistics
// come back to zero. The suite runs under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Memory/BucketAllocator.h"
#include "Runtime/Memory/Tests/BlockPattern.h"

namespace
{
constexpr size_t kCacheTestBlockSize = 4 * 1024 * 1024;
// Blocks of four 16 KiB pages yield two pages each.
constexpr size_t kCacheTestSmallBlockSize = 64 * 1024;

// Threads in generations: each keeps a set of live blocks in random slots, frees some itself and
// posts others to the next thread's mailbox, which frees them there. When a generation ends the
// next one starts and takes over the caches its predecessors left.
struct CacheStress
{
    static constexpr int kThreads = 4;
    BucketAllocator* allocator = nullptr;
    Mutex mutex;
    std::vector<std::pair<void*, size_t>> mailboxes[kThreads];
    std::atomic<int> damaged{0};
    std::atomic<int> refused{0};
    std::atomic<int> duplicates{0};
    std::set<void*> live;

    void Post(int thread, void* block, size_t size)
    {
        MutexAutoLock lock(mutex);
        mailboxes[thread].emplace_back(block, size);
    }

    void Claim(void* block)
    {
        MutexAutoLock lock(mutex);
        if (!live.insert(block).second)
            duplicates.fetch_add(1);
    }

    void Release(void* block, size_t size)
    {
        if (!HasBlockPattern(block, size))
            damaged.fetch_add(1);
        {
            MutexAutoLock lock(mutex);
            live.erase(block);
        }
        allocator->Deallocate(block);
    }

    void EmptyMailbox(int thread)
    {
        std::vector<std::pair<void*, size_t>> mine;
        {
            MutexAutoLock lock(mutex);
            mine.swap(mailboxes[thread]);
        }
        for (const auto& [block, size] : mine)
            Release(block, size);
    }
};

struct CacheStressThread
{
    CacheStress* stress;
    int index;
    uint32_t seed;
};

void* RunCacheStressThread(void* data)
{
    CacheStressThread& context = *static_cast<CacheStressThread*>(data);
    CacheStress& stress = *context.stress;
    uint32_t state = context.seed;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    constexpr int kSlots = 256;
    std::pair<void*, size_t> slots[kSlots] = {};
    for (int step = 0; step < 8000; ++step)
    {
        std::pair<void*, size_t>& slot = slots[next() % kSlots];
        if (slot.first != nullptr)
        {
            if (next() % 3 == 0)
                stress.Post((context.index + 1) % CacheStress::kThreads, slot.first, slot.second);
            else
                stress.Release(slot.first, slot.second);
            slot = {nullptr, 0};
        }
        const size_t size = 1 + next() % 128;
        void* block = stress.allocator->Allocate(size, 16);
        if (block == nullptr)
        {
            stress.refused.fetch_add(1);
            continue;
        }
        stress.Claim(block);
        FillBlockPattern(block, size);
        slot = {block, size};
        if (step % 64 == 0)
            stress.EmptyMailbox(context.index);
    }
    for (const auto& [block, size] : slots)
    {
        if (block != nullptr)
            stress.Post((context.index + 1) % CacheStress::kThreads, block, size);
    }
    stress.EmptyMailbox(context.index);
    return nullptr;
}
} // namespace

TEST(BucketAllocatorConcurrency, BlocksFreedOnOtherThreadsAndByLaterGenerationsAreNeverHandedOutTwice)
{
    BucketAllocator allocator("ALLOC_BUCKET_TEST", 16, 8, kCacheTestBlockSize, 1);
    CacheStress stress;
    stress.allocator = &allocator;
    for (int generation = 0; generation < 3; ++generation)
    {
        SCOPED_TRACE(generation);
        Thread threads[CacheStress::kThreads];
        CacheStressThread contexts[CacheStress::kThreads];
        for (int i = 0; i < CacheStress::kThreads; ++i)
        {
            contexts[i] = {&stress, i, uint32_t(generation * 977 + i * 31 + 1)};
            ASSERT_TRUE(threads[i].Run(RunCacheStressThread, &contexts[i]));
        }
        for (Thread& thread : threads)
            thread.WaitForExit(false);
        // Blocks posted after their receiver's last look are freed here, on the main thread.
        for (int i = 0; i < CacheStress::kThreads; ++i)
            stress.EmptyMailbox(i);
        EXPECT_EQ(allocator.GetAllocatedMemorySize(), 0u);
    }
    EXPECT_EQ(stress.duplicates.load(), 0);
    EXPECT_EQ(stress.damaged.load(), 0);
    EXPECT_EQ(stress.refused.load(), 0);
    EXPECT_TRUE(stress.live.empty());
    EXPECT_GT(allocator.GetPeakAllocatedMemorySize(), 0u);
    // Three generations of four threads share the first generation's pages: the caches of ended
    // threads were taken over instead of cutting new pages for every thread.
    EXPECT_TRUE(allocator.CanBucketGrow(128));
}

namespace
{
struct CacheHandOver
{
    BucketAllocator* allocator = nullptr;
    size_t size = 0;
    std::vector<void*> blocks;
};

void* RunCacheFillThread(void* data)
{
    CacheHandOver& handOver = *static_cast<CacheHandOver*>(data);
    while (void* block = handOver.allocator->Allocate(handOver.size, 16))
        handOver.blocks.push_back(block);
    return nullptr;
}

void* RunCacheFreeThread(void* data)
{
    CacheHandOver& handOver = *static_cast<CacheHandOver*>(data);
    for (void* block : handOver.blocks)
        handOver.allocator->Deallocate(block);
    return nullptr;
}
} // namespace

TEST(BucketAllocatorConcurrency, BlocksLeftInTheCacheOfAnEndedThreadServeTheThreadsAfterIt)
{
    // One block of two pages of 127 blocks of 128 bytes. The main thread takes the first page.
    constexpr size_t kPerPage = (16 * 1024 - 16) / 128;
    BucketAllocator allocator("ALLOC_BUCKET_TEST", 16, 8, kCacheTestSmallBlockSize, 1);
    void* mainBlock = allocator.Allocate(128, 16);
    ASSERT_NE(mainBlock, nullptr);

    // A thread takes the whole second page and ends.
    CacheHandOver first;
    first.allocator = &allocator;
    first.size = 128;
    Thread filler;
    ASSERT_TRUE(filler.Run(RunCacheFillThread, &first));
    filler.WaitForExit(false);
    ASSERT_EQ(first.blocks.size(), kPerPage);
    EXPECT_FALSE(allocator.CanBucketGrow(128));
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), (kPerPage + 1) * 128);

    // Another thread frees them: it takes over the ended thread's cache, and the blocks go back
    // into it; then it ends too.
    Thread freer;
    ASSERT_TRUE(freer.Run(RunCacheFreeThread, &first));
    freer.WaitForExit(false);
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), 128u);

    // The main thread, with a cache of its own, uses up its page and then the blocks of the cache
    // no thread holds, though no page can be cut any more.
    CacheHandOver second;
    second.allocator = &allocator;
    second.size = 120;
    RunCacheFillThread(&second);
    ASSERT_EQ(second.blocks.size(), 2 * kPerPage - 1);
    std::set<void*> all(second.blocks.begin(), second.blocks.end());
    for (void* block : first.blocks)
        EXPECT_EQ(all.count(block), 1u);
    EXPECT_EQ(all.count(mainBlock), 0u);
    EXPECT_EQ(allocator.GetPeakAllocatedMemorySize(), 2 * kPerPage * 128);

    // Freed on the main thread, the second page's blocks go back to the cache that owns them.
    for (void* block : second.blocks)
        allocator.Deallocate(block);
    allocator.Deallocate(mainBlock);
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), 0u);
}

TEST(BucketAllocatorConcurrency, BlocksHandedBackToTheCacheOfAnEndedThreadAreFoundOnceTheRegionIsUsedUp)
{
    // One block of two pages of 127 blocks of 128 bytes; the main thread takes the first page.
    constexpr size_t kPerPage = (16 * 1024 - 16) / 128;
    BucketAllocator allocator("ALLOC_BUCKET_TEST", 16, 8, kCacheTestSmallBlockSize, 1);
    void* mainBlock = allocator.Allocate(128, 16);
    ASSERT_NE(mainBlock, nullptr);

    // A thread takes the whole second page and ends with no free block in its cache.
    CacheHandOver first;
    first.allocator = &allocator;
    first.size = 128;
    Thread filler;
    ASSERT_TRUE(filler.Run(RunCacheFillThread, &first));
    filler.WaitForExit(false);
    ASSERT_EQ(first.blocks.size(), kPerPage);

    // The main thread, which keeps its own cache, frees them: they go back to the ended thread's
    // cache, and a later shortage of the main thread must still find them there.
    RunCacheFreeThread(&first);
    CacheHandOver second;
    second.allocator = &allocator;
    second.size = 128;
    RunCacheFillThread(&second);
    ASSERT_EQ(second.blocks.size(), 2 * kPerPage - 1);
    const std::set<void*> all(second.blocks.begin(), second.blocks.end());
    EXPECT_EQ(all.size(), second.blocks.size());
    for (void* block : first.blocks)
        EXPECT_EQ(all.count(block), 1u);

    // Out of blocks again, with nothing left anywhere, the answer stays null.
    EXPECT_EQ(allocator.Allocate(128, 16), nullptr);
    RunCacheFreeThread(&second);
    allocator.Deallocate(mainBlock);
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), 0u);
}

TEST(BucketAllocatorConcurrency, AThreadThatSwitchesBetweenAllocatorsKeepsACacheForEach)
{
    // A block freed into one allocator's cache is handed out again by it, not by the other,
    // however often the thread alternates; a destroyed allocator's cache is not taken for a new
    // allocator built in its place.
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE(round);
        BucketAllocator left("ALLOC_BUCKET_TEST", 16, 8, kCacheTestSmallBlockSize, 1);
        BucketAllocator right("ALLOC_BUCKET_TEST", 16, 8, kCacheTestSmallBlockSize, 1);
        void* a = left.Allocate(32, 16);
        void* b = right.Allocate(32, 16);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(left.Contains(a));
        EXPECT_TRUE(right.Contains(b));
        left.Deallocate(a);
        right.Deallocate(b);
        EXPECT_EQ(right.Allocate(32, 16), b);
        EXPECT_EQ(left.Allocate(32, 16), a);
        left.Deallocate(a);
        right.Deallocate(b);
        EXPECT_EQ(left.GetAllocatedMemorySize(), 0u);
        EXPECT_EQ(right.GetAllocatedMemorySize(), 0u);
    }
}
