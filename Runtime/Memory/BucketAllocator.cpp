#include "Runtime/Memory/BucketAllocator.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/ThreadCacheLifetimeLock.h"

// Layout: each large block is one C-library allocation. Pages are 16 KiB-aligned slices of it,
// starting one page past the block's first aligned address, so the last page still ends inside
// the block however far the C library's address was from alignment. A page's first word names
// its bucket's block size, its second the thread cache that owns it, and blocks follow at
// page + 16. A free block's first word links it to the next free block.
//
// Nothing is returned before destruction, so a block always stays readable, and the block table
// only ever grows: lookups read it without a lock. Thread caches are never freed while the
// allocator lives either, so the list of them can be walked without a lock too.

namespace
{
constexpr uint32_t kBucketPageSize = 16 * 1024;
constexpr uint32_t kBucketPageHeader = 16;
constexpr uint32_t kBucketPageOwnerOffset = 8;
constexpr uint32_t kBucketCursorIndexMask = 0xFF;
// Eight bits of block index in the page cursor.
constexpr int32_t kBucketMaxBlockIndexCount = 256;
// The cursor's offset bits must not wrap even after a few failed advances past the end.
constexpr size_t kBucketLargestBlockSize = size_t(1) << 31;
constexpr size_t kBucketCacheLineSize = 64;

bool IsPowerOfTwo(size_t value)
{
    return value != 0 && (value & (value - 1)) == 0;
}

constexpr size_t RoundUpToCacheLine(size_t size)
{
    return (size + kBucketCacheLineSize - 1) & ~(kBucketCacheLineSize - 1);
}
} // namespace

// Named outside the anonymous namespace: the thread cache, which holds them, is not file-local.
struct BucketFreeBlock
{
    BucketFreeBlock* m_Next;
};

// A thread's own free list of one size class.
struct BucketLocalList
{
    BucketFreeBlock* m_Head = nullptr;
    // Blocks this thread allocated minus blocks it freed. Written only by the thread holding the
    // cache (a plain load and store); atomic so that statistics can read it from any thread.
    std::atomic<int64_t> m_Used{0};
    // m_Used when the holding thread last raised the peak at an empty list (only it touches this).
    int64_t m_UsedAtPeakRaise = 0;
};

// Blocks of one size class that other threads freed back to the cache owning their page. On a
// cache line of its own, so that freeing threads do not slow down the owner's own list.
struct alignas(kBucketCacheLineSize) BucketRemoteList
{
    std::atomic<BucketFreeBlock*> m_Head{nullptr};
};

struct BucketAllocator::ThreadCache
{
    BucketAllocator* m_Allocator;
    // Identifiers are never reused, so a thread's record of a destroyed allocator can never be
    // taken for a new allocator built at the same address.
    int32_t m_AllocatorIdentifier;
    // Fixed once the cache is published in the allocator's list.
    ThreadCache* m_NextInAllocator;
    // The holding thread's list of its caches; only that thread reads or writes it.
    ThreadCache* m_NextInThread;
    // Whether a thread holds the cache (or is taking blocks out of a cache no thread holds).
    std::atomic<bool> m_Attached;
    // Whether the cache was left by its thread and not yet taken over (a thread taking blocks out
    // of it leaves this set). Freeing threads read it to mark blocks handed back to such a cache.
    std::atomic<bool> m_Detached;
    // Set when the allocator was destroyed while a thread held the cache: that thread frees it.
    std::atomic<bool> m_AllocatorGone;
    BucketRemoteList* m_Remote;

    // The own lists follow the record at a fixed offset, so reaching them costs no load.
    BucketLocalList* Local();
    const BucketLocalList* Local() const { return const_cast<ThreadCache*>(this)->Local(); }
};

namespace
{
constexpr size_t kBucketLocalOffset = RoundUpToCacheLine(sizeof(BucketAllocator::ThreadCache));
}

inline BucketLocalList* BucketAllocator::ThreadCache::Local()
{
    return reinterpret_cast<BucketLocalList*>(reinterpret_cast<char*>(this) + kBucketLocalOffset);
}

namespace
{
// The calling thread's cache of the allocator it used last: the common path is one comparison.
thread_local int32_t t_BucketCacheAllocatorId = 0;
thread_local BucketAllocator::ThreadCache* t_BucketCache = nullptr;
// Every cache the calling thread holds, of any allocator.
thread_local BucketAllocator::ThreadCache* t_BucketThreadCaches = nullptr;
// Set once the thread's caches were left at its end; later frees on it go to the owners' lists.
thread_local bool t_BucketThreadEnded = false;
} // namespace

// Leaves the thread's caches when it ends. A thread-local object with a destructor, touched on
// the thread's first cache, so that every thread is covered however it was started.
struct BucketThreadExit
{
    bool m_Armed = false;
    ~BucketThreadExit()
    {
        t_BucketThreadEnded = true;
        t_BucketCacheAllocatorId = 0;
        t_BucketCache = nullptr;
        BucketAllocator::ThreadCache* cache = t_BucketThreadCaches;
        t_BucketThreadCaches = nullptr;
        while (cache != nullptr)
        {
            BucketAllocator::ThreadCache* next = cache->m_NextInThread;
            BucketAllocator::DetachFromThread(cache);
            cache = next;
        }
    }
};

namespace
{
thread_local BucketThreadExit t_BucketThreadExit;
} // namespace

struct BucketAllocator::Bucket
{
    explicit Bucket(uint32_t blockSize) : m_BlockSize(blockSize), m_Stride((blockSize + 15) & ~uint32_t(15)) {}

    std::atomic<int32_t> m_CanGrow{1};
    // Set when free blocks of this size may sit in a cache that no thread holds (one was left, or
    // a block was handed back to one): only then does a thread out of blocks look through them.
    // Cleared by the thread that looks, before it looks.
    std::atomic<int32_t> m_MayHoldDetachedBlocks{0};
    std::atomic<int64_t> m_PeakUsedBlocks{0};
    // Frees made by threads that could get no cache (counted below zero, as a cache would).
    std::atomic<int64_t> m_UncachedFrees{0};
    uint32_t m_BlockSize;
    uint32_t m_Stride;
};

struct BucketAllocator::Block
{
    char* m_Start;
    char* m_End;
    char* m_AlignedStart;
};

BucketAllocator::BucketAllocator(const char* name, size_t granularity, int32_t numSizes, size_t blockSize,
    int32_t maxBlocks)
    : BaseAllocator(name)
    , m_Granularity(0)
    , m_SizeShift(0)
    , m_LargestSize(0)
    , m_BlockSize(0)
    , m_Blocks(nullptr)
    , m_MaxBlocks(0)
    , m_Buckets(nullptr)
    , m_NumBuckets(0)
{
    const bool usable = IsPowerOfTwo(granularity) && numSizes > 0 &&
        granularity * size_t(numSizes) <= kBucketPageSize - kBucketPageHeader && blockSize % kBucketPageSize == 0 &&
        blockSize >= 2 * kBucketPageSize && blockSize <= kBucketLargestBlockSize &&
        maxBlocks <= kBucketMaxBlockIndexCount;
    if (!usable)
    {
        char message[160];
        snprintf(message, sizeof(message),
            "BucketAllocator: unsupported configuration (granularity %zu, %d sizes, block size %zu, %d blocks)",
            granularity, numSizes, blockSize, maxBlocks);
        ReportFixedPlace(message, kLogModeInternalError);
        return;
    }

    m_Granularity = static_cast<uint32_t>(granularity);
    while ((size_t(1) << m_SizeShift) < granularity)
        ++m_SizeShift;
    m_LargestSize = granularity * size_t(numSizes);
    m_BlockSize = static_cast<uint32_t>(blockSize);
    m_MaxBlocks = maxBlocks;

    void* bucketArray = AllocateMemory(sizeof(Bucket*) * size_t(numSizes), 16, kMemDynamicArray,
        kAllocateOptionNone, "", 0);
    if (bucketArray == nullptr)
        return;
    m_Buckets = static_cast<Bucket**>(bucketArray);
    m_NumBuckets = numSizes;
    for (int32_t i = 0; i < numSizes; ++i)
    {
        void* memory = AllocateMemory(sizeof(Bucket), 16, kMemDefault, kAllocateOptionNone, "", 0);
        m_Buckets[i] = memory != nullptr ? new (memory) Bucket(m_Granularity * uint32_t(i + 1)) : nullptr;
    }

    if (maxBlocks > 0)
        m_Blocks = static_cast<Block*>(AllocateMemory(sizeof(Block) * size_t(maxBlocks), 16, kMemDefault,
            kAllocateOptionNone, "", 0));
    bool haveBlock = false;
    if (m_Blocks != nullptr)
    {
        MutexAutoLock lock(m_BlockMutex);
        haveBlock = AddBlock();
    }
    if (!haveBlock)
    {
        // Serve nothing: every request goes back to the caller's own heap.
        for (int32_t i = 0; i < m_NumBuckets; ++i)
        {
            if (m_Buckets[i] != nullptr)
                m_Buckets[i]->m_CanGrow.store(0, std::memory_order_relaxed);
        }
    }
}

BucketAllocator::~BucketAllocator()
{
    {
        ThreadCacheLifetimeLock lock;
        ThreadCache* cache = m_ThreadCaches.exchange(nullptr, std::memory_order_acquire);
        while (cache != nullptr)
        {
            ThreadCache* next = cache->m_NextInAllocator;
            if (cache->m_Attached.load(std::memory_order_acquire))
                cache->m_AllocatorGone.store(true, std::memory_order_release);
            else
                free(cache);
            cache = next;
        }
    }
    for (int32_t i = 0; i < m_NumBuckets; ++i)
    {
        if (m_Buckets[i] == nullptr)
            continue;
        m_Buckets[i]->~Bucket();
        FreeMemory(m_Buckets[i], kMemDefault);
    }
    const int32_t blockCount = m_BlockCount.load(std::memory_order_acquire);
    for (int32_t i = 0; i < blockCount; ++i)
        free(m_Blocks[i].m_Start);
    if (m_Blocks != nullptr)
        FreeMemory(m_Blocks, kMemDefault);
    if (m_Buckets != nullptr)
        FreeMemory(m_Buckets, kMemDynamicArray);
}

inline BucketAllocator::ThreadCache* BucketAllocator::GetThreadCache()
{
    if (t_BucketCacheAllocatorId == GetAllocatorIdentifier())
        return t_BucketCache;
    return AttachThreadCache();
}

BucketAllocator::ThreadCache* BucketAllocator::AttachThreadCache()
{
    if (t_BucketThreadEnded)
        return nullptr;
    const int32_t identifier = GetAllocatorIdentifier();
    ThreadCache* cache = nullptr;
    // Drop the records of destroyed allocators while looking for one of this allocator: the
    // thread switched between allocators.
    for (ThreadCache** link = &t_BucketThreadCaches; *link != nullptr;)
    {
        ThreadCache* candidate = *link;
        if (candidate->m_AllocatorGone.load(std::memory_order_acquire))
        {
            *link = candidate->m_NextInThread;
            free(candidate);
            continue;
        }
        if (candidate->m_AllocatorIdentifier == identifier)
            cache = candidate;
        link = &candidate->m_NextInThread;
    }
    if (cache == nullptr)
    {
        t_BucketThreadExit.m_Armed = true;
        cache = AdoptDetachedCache();
        if (cache == nullptr)
            cache = CreateThreadCache();
        if (cache == nullptr)
            return nullptr;
        cache->m_NextInThread = t_BucketThreadCaches;
        t_BucketThreadCaches = cache;
    }
    t_BucketCacheAllocatorId = identifier;
    t_BucketCache = cache;
    return cache;
}

BucketAllocator::ThreadCache* BucketAllocator::AdoptDetachedCache()
{
    if (m_DetachedCaches.load(std::memory_order_relaxed) <= 0)
        return nullptr;
    for (ThreadCache* cache = m_ThreadCaches.load(std::memory_order_acquire); cache != nullptr;
         cache = cache->m_NextInAllocator)
    {
        bool attached = false;
        if (cache->m_Attached.compare_exchange_strong(attached, true, std::memory_order_acquire))
        {
            cache->m_Detached.store(false, std::memory_order_relaxed);
            m_DetachedCaches.fetch_sub(1, std::memory_order_relaxed);
            return cache;
        }
    }
    return nullptr;
}

BucketAllocator::ThreadCache* BucketAllocator::CreateThreadCache()
{
    // From the C library: the allocator must not call back into the manager that it serves.
    const size_t remoteOffset = kBucketLocalOffset + RoundUpToCacheLine(sizeof(BucketLocalList) * size_t(m_NumBuckets));
    const size_t total = remoteOffset + sizeof(BucketRemoteList) * size_t(m_NumBuckets);
    void* memory = nullptr;
    if (posix_memalign(&memory, kBucketCacheLineSize, total) != 0 || memory == nullptr)
        return nullptr;
    char* bytes = static_cast<char*>(memory);
    ThreadCache* cache = new (memory) ThreadCache;
    cache->m_Allocator = this;
    cache->m_AllocatorIdentifier = GetAllocatorIdentifier();
    cache->m_NextInThread = nullptr;
    cache->m_Attached.store(true, std::memory_order_relaxed);
    cache->m_Detached.store(false, std::memory_order_relaxed);
    cache->m_AllocatorGone.store(false, std::memory_order_relaxed);
    cache->m_Remote = reinterpret_cast<BucketRemoteList*>(bytes + remoteOffset);
    for (int32_t i = 0; i < m_NumBuckets; ++i)
    {
        new (&cache->Local()[i]) BucketLocalList;
        new (&cache->m_Remote[i]) BucketRemoteList;
    }
    ThreadCache* head = m_ThreadCaches.load(std::memory_order_relaxed);
    do
    {
        cache->m_NextInAllocator = head;
    } while (!m_ThreadCaches.compare_exchange_weak(head, cache, std::memory_order_release, std::memory_order_relaxed));
    return cache;
}

void BucketAllocator::DetachFromThread(ThreadCache* cache)
{
    ThreadCacheLifetimeLock lock;
    if (cache->m_AllocatorGone.load(std::memory_order_acquire))
    {
        free(cache);
        return;
    }
    cache->m_NextInThread = nullptr;
    BucketAllocator& allocator = *cache->m_Allocator;
    allocator.m_DetachedCaches.fetch_add(1, std::memory_order_relaxed);
    // Sequentially consistent with the handing back in FreeBlock: either the freeing thread sees
    // the cache detached, or the blocks it handed back are seen here.
    // A thread looking for blocks meanwhile finds the cache still held and keeps the hint set.
    cache->m_Detached.store(true, std::memory_order_seq_cst);
    allocator.MarkDetachedBlocks(*cache);
    cache->m_Attached.store(false, std::memory_order_release);
}

void BucketAllocator::MarkDetachedBlocks(const ThreadCache& cache)
{
    for (int32_t i = 0; i < m_NumBuckets; ++i)
    {
        if (m_Buckets[i] == nullptr)
            continue;
        if (cache.Local()[i].m_Head != nullptr || cache.m_Remote[i].m_Head.load(std::memory_order_seq_cst) != nullptr)
            m_Buckets[i]->m_MayHoldDetachedBlocks.store(1, std::memory_order_seq_cst);
    }
}

void BucketAllocator::ThreadCleanup()
{
    const int32_t identifier = GetAllocatorIdentifier();
    for (ThreadCache** link = &t_BucketThreadCaches; *link != nullptr; link = &(*link)->m_NextInThread)
    {
        ThreadCache* cache = *link;
        if (cache->m_AllocatorIdentifier != identifier)
            continue;
        *link = cache->m_NextInThread;
        if (t_BucketCache == cache)
        {
            t_BucketCacheAllocatorId = 0;
            t_BucketCache = nullptr;
        }
        DetachFromThread(cache);
        return;
    }
}

bool BucketAllocator::AddBlock()
{
    // Called under m_BlockMutex.
    const int32_t index = m_BlockCount.load(std::memory_order_relaxed);
    if (index >= m_MaxBlocks)
        return false;
    void* memory = nullptr;
    if (posix_memalign(&memory, 16, m_BlockSize) != 0 || memory == nullptr)
        return false;
    Block& block = m_Blocks[index];
    block.m_Start = static_cast<char*>(memory);
    block.m_End = block.m_Start + m_BlockSize;
    const uintptr_t aligned = (reinterpret_cast<uintptr_t>(memory) + kBucketPageSize - 1) & ~uintptr_t(kBucketPageSize - 1);
    block.m_AlignedStart = reinterpret_cast<char*>(aligned);
    // The count goes up before the cursor points into the new block: a page cut from it the
    // moment the cursor moves must already be found by Contains, or its blocks would be
    // misrouted when freed.
    m_BlockCount.store(index + 1, std::memory_order_release);
    m_PageCursor.store(uint32_t(index) + kBucketPageSize, std::memory_order_release);
    return true;
}

bool BucketAllocator::AddPage(Bucket& bucket, ThreadCache& cache, uint32_t index)
{
    const uint32_t old = m_PageCursor.fetch_add(kBucketPageSize, std::memory_order_acq_rel);
    const uint32_t blockIndex = old & kBucketCursorIndexMask;
    const uint32_t offset = old & ~kBucketCursorIndexMask;
    if (uint64_t(offset) + kBucketPageSize < m_BlockSize)
    {
        char* page = m_Blocks[blockIndex].m_AlignedStart + offset;
        *reinterpret_cast<uint32_t*>(page) = bucket.m_BlockSize;
        *reinterpret_cast<ThreadCache**>(page + kBucketPageOwnerOffset) = &cache;
        const uint32_t count = (kBucketPageSize - kBucketPageHeader) / bucket.m_Stride;
        char* first = page + kBucketPageHeader;
        for (uint32_t i = 0; i + 1 < count; ++i)
            reinterpret_cast<BucketFreeBlock*>(first + i * bucket.m_Stride)->m_Next =
                reinterpret_cast<BucketFreeBlock*>(first + (i + 1) * bucket.m_Stride);
        BucketLocalList& local = cache.Local()[index];
        reinterpret_cast<BucketFreeBlock*>(first + (count - 1) * bucket.m_Stride)->m_Next = local.m_Head;
        local.m_Head = reinterpret_cast<BucketFreeBlock*>(first);
        return true;
    }

    MutexAutoLock lock(m_BlockMutex);
    // Another thread added a block since our advance: the caller retries on the new one.
    if ((m_PageCursor.load(std::memory_order_acquire) & kBucketCursorIndexMask) != blockIndex)
        return true;
    if (m_BlockCount.load(std::memory_order_relaxed) >= m_MaxBlocks || !AddBlock())
    {
        bucket.m_CanGrow.store(0, std::memory_order_release);
        return false;
    }
    return true;
}

void* BucketAllocator::Allocate(size_t size, size_t alignment)
{
    if (alignment > 16 || size > m_LargestSize)
        return nullptr;
    const size_t index = size == 0 ? 0 : (size - 1) >> m_SizeShift;
    if (index >= size_t(m_NumBuckets) || m_Buckets[index] == nullptr)
        return nullptr;
    ThreadCache* cache = GetThreadCache();
    if (cache == nullptr)
        return nullptr;
    BucketLocalList& local = cache->Local()[index];
    if (BucketFreeBlock* block = local.m_Head)
    {
        local.m_Head = block->m_Next;
        local.m_Used.store(local.m_Used.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        return block;
    }
    return AllocateSlow(*cache, static_cast<uint32_t>(index));
}

void* BucketAllocator::AllocateFromThreadCache(size_t size)
{
    if (t_BucketCacheAllocatorId != GetAllocatorIdentifier())
        return nullptr;
    BucketLocalList& local = t_BucketCache->Local()[(size - 1) >> m_SizeShift];
    BucketFreeBlock* block = local.m_Head;
    if (block == nullptr)
        return nullptr;
    local.m_Head = block->m_Next;
    local.m_Used.store(local.m_Used.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    return block;
}

void* BucketAllocator::AllocateSlow(ThreadCache& cache, uint32_t index)
{
    Bucket& bucket = *m_Buckets[index];
    BucketLocalList& local = cache.Local()[index];
    BucketRemoteList& remote = cache.m_Remote[index];
    bool cutPage = false;
    for (;;)
    {
        if (BucketFreeBlock* block = local.m_Head)
        {
            local.m_Head = block->m_Next;
            local.m_Used.store(local.m_Used.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
            if (cutPage)
                RaisePeak(index);
            return block;
        }
        // Everything other threads handed back, in one exchange.
        if (remote.m_Head.load(std::memory_order_relaxed) != nullptr)
        {
            local.m_Head = remote.m_Head.exchange(nullptr, std::memory_order_acquire);
            continue;
        }
        if (bucket.m_CanGrow.load(std::memory_order_acquire) != 0 && AddPage(bucket, cache, index))
        {
            cutPage = true;
            continue;
        }
        if (StealDetachedBlocks(bucket, cache, index))
            continue;
        // The sum over every cache is worth reading only when this thread holds more blocks than
        // at its last look: so the peak stays exact on one thread, while a thread churning at a
        // steady level reads it less and less often.
        const int64_t used = local.m_Used.load(std::memory_order_relaxed);
        if (used > local.m_UsedAtPeakRaise)
        {
            local.m_UsedAtPeakRaise = used;
            RaisePeak(index);
        }
        return nullptr;
    }
}

bool BucketAllocator::StealDetachedBlocks(Bucket& bucket, ThreadCache& cache, uint32_t index)
{
    // Cleared before the walk: blocks left or handed back during it set the hint again.
    if (bucket.m_MayHoldDetachedBlocks.load(std::memory_order_relaxed) == 0 ||
        bucket.m_MayHoldDetachedBlocks.exchange(0, std::memory_order_seq_cst) == 0)
        return false;
    BucketLocalList& local = cache.Local()[index];
    // A left cache that another thread holds for a moment (its thread leaving it, a thread taking
    // it over or taking blocks out of it) cannot be looked into now: the hint must stay.
    bool skippedLeftCache = false;
    for (ThreadCache* other = m_ThreadCaches.load(std::memory_order_acquire); other != nullptr;
         other = other->m_NextInAllocator)
    {
        if (other == &cache)
            continue;
        bool attached = false;
        if (other->m_Attached.load(std::memory_order_relaxed) ||
            !other->m_Attached.compare_exchange_strong(attached, true, std::memory_order_acquire))
        {
            skippedLeftCache = skippedLeftCache || other->m_Detached.load(std::memory_order_seq_cst);
            continue;
        }
        BucketFreeBlock* taken = other->Local()[index].m_Head;
        other->Local()[index].m_Head = nullptr;
        BucketFreeBlock* handedBack = other->m_Remote[index].m_Head.exchange(nullptr, std::memory_order_acquire);
        // Blocks handed back meanwhile marked the hint themselves: the cache stayed detached.
        other->m_Attached.store(false, std::memory_order_release);
        // The blocks keep their owner: freeing them later hands them back to `other`.
        for (BucketFreeBlock* list : {taken, handedBack})
        {
            while (list != nullptr)
            {
                BucketFreeBlock* next = list->m_Next;
                list->m_Next = local.m_Head;
                local.m_Head = list;
                list = next;
            }
        }
        if (local.m_Head != nullptr)
        {
            // Other caches may hold more: the next thread out of blocks looks again.
            bucket.m_MayHoldDetachedBlocks.store(1, std::memory_order_relaxed);
            return true;
        }
    }
    if (skippedLeftCache)
        bucket.m_MayHoldDetachedBlocks.store(1, std::memory_order_seq_cst);
    return false;
}

void BucketAllocator::Deallocate(void* pointer)
{
    if (pointer != nullptr)
        FreeBlock(pointer);
}

inline void BucketAllocator::FreeBlock(void* pointer)
{
    const uintptr_t page = reinterpret_cast<uintptr_t>(pointer) & ~uintptr_t(kBucketPageSize - 1);
    // Pages are only cut for buckets that exist, so the size word alone names the bucket.
    const uint32_t blockSize = *reinterpret_cast<const uint32_t*>(page);
    const uint32_t index = (blockSize >> m_SizeShift) - 1;
    if (index >= uint32_t(m_NumBuckets) || (blockSize & (m_Granularity - 1)) != 0 || m_Granularity == 0)
    {
        // The page word of a real block always names a bucket; anything else is not ours.
        ReportFixedPlace("BucketAllocator::Deallocate: the pointer is not a bucket block", kLogModeInternalError);
        return;
    }
    ThreadCache* owner = *reinterpret_cast<ThreadCache* const*>(page + kBucketPageOwnerOffset);
    BucketFreeBlock* block = static_cast<BucketFreeBlock*>(pointer);
    ThreadCache* cache = GetThreadCache();
    if (cache == owner)
    {
        BucketLocalList& local = cache->Local()[index];
        block->m_Next = local.m_Head;
        local.m_Head = block;
        local.m_Used.store(local.m_Used.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
        return;
    }
    std::atomic<BucketFreeBlock*>& handedBack = owner->m_Remote[index].m_Head;
    BucketFreeBlock* head = handedBack.load(std::memory_order_relaxed);
    do
    {
        block->m_Next = head;
    } while (!handedBack.compare_exchange_weak(head, block, std::memory_order_seq_cst, std::memory_order_relaxed));
    // A cache no thread holds only gives its blocks to a thread that looks for them.
    if (owner->m_Detached.load(std::memory_order_seq_cst))
    {
        std::atomic<int32_t>& hint = m_Buckets[index]->m_MayHoldDetachedBlocks;
        if (hint.load(std::memory_order_relaxed) == 0)
            hint.store(1, std::memory_order_seq_cst);
    }
    if (cache != nullptr)
    {
        BucketLocalList& local = cache->Local()[index];
        local.m_Used.store(local.m_Used.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
    }
    else
    {
        m_Buckets[index]->m_UncachedFrees.fetch_add(1, std::memory_order_relaxed);
    }
}

inline const BucketAllocator::Block* BucketAllocator::FindBlock(const void* pointer) const
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(pointer);
    const int32_t blockCount = m_BlockCount.load(std::memory_order_acquire);
    for (int32_t i = 0; i < blockCount; ++i)
    {
        const Block& block = m_Blocks[i];
        if (address >= reinterpret_cast<uintptr_t>(block.m_Start) && address < reinterpret_cast<uintptr_t>(block.m_End))
            return &block;
    }
    return nullptr;
}

uint32_t BucketAllocator::PageBlockSize(const void* pointer) const
{
    const Block* block = FindBlock(pointer);
    if (block == nullptr)
        return 0;
    // Addresses outside the page area (the alignment slack and the first page) have no size
    // word; rounding them down could even leave the C library's block.
    const uintptr_t page = reinterpret_cast<uintptr_t>(pointer) & ~uintptr_t(kBucketPageSize - 1);
    if (page < reinterpret_cast<uintptr_t>(block->m_AlignedStart) + kBucketPageSize ||
        page + kBucketPageSize > reinterpret_cast<uintptr_t>(block->m_End))
        return 0;
    return *reinterpret_cast<const uint32_t*>(page);
}

bool BucketAllocator::TryDeallocate(void* pointer)
{
    if (FindBlock(pointer) == nullptr)
        return false;
    FreeBlock(pointer);
    return true;
}

bool BucketAllocator::Contains(const void* pointer) const
{
    return FindBlock(pointer) != nullptr;
}

size_t BucketAllocator::GetPtrSize(const void* pointer) const
{
    return PageBlockSize(pointer);
}

void* BucketAllocator::Reallocate(void* pointer, size_t size, size_t alignment)
{
    if (pointer == nullptr)
        return Allocate(size, alignment);
    if (size == 0)
    {
        Deallocate(pointer);
        return nullptr;
    }
    const size_t oldSize = PageBlockSize(pointer);
    if (oldSize == 0)
    {
        ReportFixedPlace("BucketAllocator::Reallocate: the pointer is not a bucket block", kLogModeInternalError);
        return nullptr;
    }
    if (oldSize >= size)
        return pointer;
    return MoveBlock(*this, *this, pointer, oldSize, size, alignment);
}

bool BucketAllocator::CanBucketGrow(size_t size) const
{
    const size_t index = size == 0 ? 0 : (size - 1) >> m_SizeShift;
    if (size > m_LargestSize || index >= size_t(m_NumBuckets) || m_Buckets[index] == nullptr)
        return false;
    return m_Buckets[index]->m_CanGrow.load(std::memory_order_acquire) != 0;
}

int64_t BucketAllocator::UsedBlocks(uint32_t index) const
{
    int64_t used = -m_Buckets[index]->m_UncachedFrees.load(std::memory_order_relaxed);
    for (const ThreadCache* cache = m_ThreadCaches.load(std::memory_order_acquire); cache != nullptr;
         cache = cache->m_NextInAllocator)
        used += cache->Local()[index].m_Used.load(std::memory_order_relaxed);
    // Read while other threads allocate and free, the sum can briefly miss a free's partner.
    return used > 0 ? used : 0;
}

void BucketAllocator::RaisePeak(uint32_t index) const
{
    const int64_t used = UsedBlocks(index);
    std::atomic<int64_t>& peak = m_Buckets[index]->m_PeakUsedBlocks;
    int64_t current = peak.load(std::memory_order_relaxed);
    while (current < used && !peak.compare_exchange_weak(current, used, std::memory_order_relaxed))
    {
    }
}

size_t BucketAllocator::GetAllocatedMemorySize() const
{
    size_t total = 0;
    for (int32_t i = 0; i < m_NumBuckets; ++i)
    {
        if (m_Buckets[i] != nullptr)
            total += size_t(m_Buckets[i]->m_BlockSize) * size_t(UsedBlocks(uint32_t(i)));
    }
    return total;
}

size_t BucketAllocator::GetReservedMemorySize() const
{
    return size_t(m_BlockSize) * size_t(m_BlockCount.load(std::memory_order_relaxed));
}

size_t BucketAllocator::GetPeakAllocatedMemorySize() const
{
    size_t total = 0;
    for (int32_t i = 0; i < m_NumBuckets; ++i)
    {
        if (m_Buckets[i] == nullptr)
            continue;
        RaisePeak(uint32_t(i));
        total += size_t(m_Buckets[i]->m_BlockSize) *
            size_t(m_Buckets[i]->m_PeakUsedBlocks.load(std::memory_order_relaxed));
    }
    return total;
}
