#include "Runtime/Memory/DynamicHeapAllocator.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Memory/BucketAllocator.h"
#include "Runtime/Memory/HeapPoolMap.h"
#include "Runtime/Memory/ThreadCacheLifetimeLock.h"
#include "Runtime/Memory/Tlsf.h"

// Requests are served from pools (one TLSF heap each) kept in two lists, split by rounded size so
// that small blocks do not fragment the pools of large ones. The front pool of a list is tried
// first and a pool that serves a request moves to the front. Requests of a pool's size or more,
// and mid-sized ones the front pool cannot serve, are taken from the C library one by one.
//
// The records of pools and direct blocks, and the thread caches, come from malloc: this heap
// sits beneath the memory manager and must never re-enter it.

struct DynamicHeapAllocator::PoolElement : DynamicHeapAllocator::PoolListNode
{
    tlsf::Control* m_Control;
    char* m_Memory;
    uint32_t m_Size;
    // Blocks sitting in thread caches are live too, so a pool never goes while a cache holds one.
    uint32_t m_LiveBlocks;
    // Fixed before the pool is named in the pool map: lock-free lookups read them (the heap's
    // identifier is copied here so that a free finds its thread cache one load sooner).
    DynamicHeapAllocator* m_Heap;
    int32_t m_HeapIdentifier;
};

// A free block in a thread cache. The block is allocated in TLSF terms, so its payload is ours.
struct HeapCacheBlock
{
    HeapCacheBlock* m_Next;
    size_t m_Size;
};

// A thread's list of one class. Only the holding thread changes it; the count and the bytes are
// also read by statistics on any thread, so they are written with relaxed atomic stores (plain
// moves). Each list keeps its own figures, so that work on one class never waits for a store
// made for another.
struct HeapCacheList
{
    HeapCacheBlock* m_Head = nullptr;
    uint32_t m_Count = 0;
    size_t m_Bytes = 0;

    uint32_t Count() const { return __atomic_load_n(&m_Count, __ATOMIC_RELAXED); }
    size_t Bytes() const { return __atomic_load_n(&m_Bytes, __ATOMIC_RELAXED); }
    void Set(HeapCacheBlock* head, uint32_t count, size_t bytes)
    {
        m_Head = head;
        __atomic_store_n(&m_Count, count, __ATOMIC_RELAXED);
        __atomic_store_n(&m_Bytes, bytes, __ATOMIC_RELAXED);
    }
    // The new count.
    uint32_t Push(HeapCacheBlock* block, size_t size)
    {
        block->m_Size = size;
        block->m_Next = m_Head;
        const uint32_t count = m_Count + 1;
        Set(block, count, m_Bytes + size);
        return count;
    }
    HeapCacheBlock* Pop()
    {
        HeapCacheBlock* block = m_Head;
        if (block != nullptr)
            Set(block->m_Next, m_Count - 1, m_Bytes - block->m_Size);
        return block;
    }
};

// The first block of a batch in a shared list: half a thread list's capacity of blocks of one
// class, linked as in a thread list. Blocks of 32 bytes and more have room for the extra words.
struct HeapCacheBatch : HeapCacheBlock
{
    HeapCacheBatch* m_NextBatch;
    size_t m_Bytes;
};

// Per class, the batches threads gave back, for any thread of the heap to take: refills and
// returns between threads then cost a pointer swap under a lock of the class alone, instead of
// the blocks' way through the pools under the heap's lock.
struct DynamicHeapAllocator::SharedList
{
    Mutex m_Mutex;
    HeapCacheBatch* m_Batches = nullptr;
    uint32_t m_Count = 0;
};

namespace
{
constexpr size_t kHeapCacheStep = 16;
constexpr uint32_t kHeapCacheClasses = uint32_t(DynamicHeapAllocator::kCachedLargest / kHeapCacheStep);
constexpr size_t kHeapCacheListBytes = 16384;
constexpr uint32_t kHeapCacheMinimumCapacity = 16;
constexpr uint32_t kHeapCacheMaximumCapacity = 64;
// Batches a shared list of a class holds before further ones go back to the pools.
constexpr uint32_t kHeapSharedBatches = 8;
// Classes from this one up have room for a batch's links in every block.
constexpr uint32_t kHeapSharedFirstClass = 2;
constexpr size_t kHeapCacheLineSize = 64;

// Blocks a list of class `index` (TLSF block sizes of 16 × index to 16 × index + 15) may hold.
struct HeapCacheCapacities
{
    uint32_t m_Blocks[kHeapCacheClasses + 1];
    constexpr HeapCacheCapacities() : m_Blocks()
    {
        for (uint32_t index = 1; index <= kHeapCacheClasses; ++index)
        {
            const size_t fit = kHeapCacheListBytes / (kHeapCacheStep * index);
            m_Blocks[index] = fit < kHeapCacheMinimumCapacity ? kHeapCacheMinimumCapacity
                : fit > kHeapCacheMaximumCapacity               ? kHeapCacheMaximumCapacity
                                                                : uint32_t(fit);
        }
    }
};
constexpr HeapCacheCapacities kHeapCacheCapacity;
} // namespace

struct DynamicHeapAllocator::ThreadCache
{
    DynamicHeapAllocator* m_Heap;
    // Identifiers are never reused, so a thread's record of a destroyed heap is never taken for a
    // new heap built at the same address.
    int32_t m_HeapIdentifier;
    // Under the heap's mutex.
    ThreadCache* m_NextInHeap;
    // The holding thread's list of its caches; only that thread reads or writes it.
    ThreadCache* m_NextInThread;
    // Set when the heap was destroyed while a thread held the cache: that thread frees it.
    std::atomic<bool> m_HeapGone{false};
    // The holding thread ended; only a main-thread heap's cache stays linked after that.
    bool m_Left = false;
    // Blocks other threads handed back (main-thread heap only), on a cache line of its own.
    alignas(kHeapCacheLineSize) std::atomic<HeapCacheBlock*> m_HandedBack{nullptr};
    alignas(kHeapCacheLineSize) HeapCacheList m_Lists[kHeapCacheClasses + 1];
};

namespace
{
// The calling thread's caches by heap identifier (a clash falls back to its list).
constexpr int32_t kHeapCacheSlots = 64;
thread_local DynamicHeapAllocator::ThreadCache* t_HeapCacheSlots[kHeapCacheSlots];
// Every cache the calling thread holds, of any heap.
thread_local DynamicHeapAllocator::ThreadCache* t_HeapThreadCaches = nullptr;
// Set once the thread's caches were returned at its end; later requests take the locked path.
thread_local bool t_HeapThreadEnded = false;

} // namespace

// Returns the thread's caches when it ends. A thread-local object with a destructor, touched on
// the thread's first cache, so that every thread is covered however it was started.
struct HeapThreadExit
{
    bool m_Armed = false;
    ~HeapThreadExit()
    {
        t_HeapThreadEnded = true;
        for (DynamicHeapAllocator::ThreadCache*& slot : t_HeapCacheSlots)
            slot = nullptr;
        DynamicHeapAllocator::ThreadCache* cache = t_HeapThreadCaches;
        t_HeapThreadCaches = nullptr;
        while (cache != nullptr)
        {
            DynamicHeapAllocator::ThreadCache* next = cache->m_NextInThread;
            DynamicHeapAllocator::LeaveThreadCache(cache);
            cache = next;
        }
    }
};

namespace
{
thread_local HeapThreadExit t_HeapThreadExit;

// The list serving a 16-aligned request of 1 to kCachedLargest bytes: rounding to the alignment
// is the whole of the heap's rounding at these sizes.
uint32_t HeapCacheIndex(size_t size)
{
    return uint32_t((size + kHeapCacheStep - 1) / kHeapCacheStep);
}

void* HeapCachePop(DynamicHeapAllocator::ThreadCache& cache, uint32_t index)
{
    return cache.m_Lists[index].Pop();
}

// The calling thread's cache of the heap with this identifier, when it made one; else null.
DynamicHeapAllocator::ThreadCache* HeapSlotCache(int32_t identifier);
} // namespace

struct DynamicHeapAllocator::LargeAllocation
{
    LargeAllocation* m_Next;
    void* m_RawMemory;
    void* m_Pointer;
    size_t m_TakenBytes;
    size_t m_RequestedSize;
};

namespace
{
constexpr int kHeapDirectAttempts = 5;
constexpr double kHeapProbeSleepSeconds = 0.05;

void* HeapSystemAllocate(size_t size)
{
    void* memory = nullptr;
    return posix_memalign(&memory, 16, size) == 0 ? memory : nullptr;
}

void HeapSystemFree(void* memory)
{
    free(memory);
}

// Pools aligned to the pool map's granule are covered by it from their first byte.
void* HeapSystemAllocatePool(size_t size)
{
    void* memory = nullptr;
    return posix_memalign(&memory, HeapPoolMap::kGranuleSize, size) == 0 ? memory : nullptr;
}

bool HeapRoundUp(size_t value, size_t multiple, size_t& result)
{
    if (value > SIZE_MAX - (multiple - 1))
        return false;
    result = (value + multiple - 1) / multiple * multiple;
    return true;
}

// Rounding to 1/32 of the size's power of two makes freed blocks fit later requests of similar
// size, which keeps the pools from fragmenting into slightly-too-small holes.
bool HeapRoundRequest(size_t size, size_t alignment, size_t& rounded)
{
    if (!HeapRoundUp(size, alignment, rounded))
        return false;
    if (rounded <= 32)
        return true;
    const int shift = 63 - __builtin_clzll(rounded / 32);
    return HeapRoundUp(rounded, size_t(1) << shift, rounded);
}

bool HeapPoolHolds(const char* memory, size_t size, const void* pointer)
{
    const char* address = static_cast<const char*>(pointer);
    return address >= memory && address < memory + size;
}

void HeapCountUsedBlock(void*, size_t, bool used, void* userData)
{
    *static_cast<uint32_t*>(userData) += used ? 1 : 0;
}
} // namespace

DynamicHeapAllocator::DynamicHeapAllocator(size_t poolSize, size_t splitSize, bool useLocking,
    BucketAllocator* bucketAllocator, const char* name)
    : BaseAllocator(name)
    , m_BucketAllocator(bucketAllocator)
    , m_SplitSize(splitSize)
    , m_SmallPools{&m_SmallPools, &m_SmallPools}
    , m_LargePools{&m_LargePools, &m_LargePools}
    , m_UseLocking(useLocking)
    , m_PoolSize(static_cast<uint32_t>(poolSize))
    , m_FirstLargeAllocation(nullptr)
    , m_SystemAllocate(HeapSystemAllocate)
    , m_SystemFree(HeapSystemFree)
    , m_ThreadCachesEnabled(false)
    , m_ThreadCaches(nullptr)
    , m_MainThreadCache(nullptr)
    , m_SharedLists(nullptr)
    , m_SharedBytes(0)
    , m_SharedBlocks(0)
    , m_CachedPeak(0)
{
}

DynamicHeapAllocator::~DynamicHeapAllocator()
{
    {
        ThreadCacheLifetimeLock lifetimeLock;
        MutexAutoLock lock(m_Mutex);
        // Blocks in the caches go with the pools; a record a live thread still holds is freed by
        // that thread.
        ThreadCache* cache = m_ThreadCaches;
        m_ThreadCaches = nullptr;
        m_MainThreadCache.store(nullptr, std::memory_order_relaxed);
        while (cache != nullptr)
        {
            ThreadCache* next = cache->m_NextInHeap;
            if (cache->m_Left)
            {
                cache->~ThreadCache();
                free(cache);
            }
            else
            {
                cache->m_HeapGone.store(true, std::memory_order_release);
            }
            cache = next;
        }
    }
    MutexAutoLock lock(m_Mutex);
    // Their blocks go with the pools.
    if (m_SharedLists != nullptr)
    {
        for (uint32_t index = 0; index <= kHeapCacheClasses; ++index)
            m_SharedLists[index].~SharedList();
        free(m_SharedLists);
        m_SharedLists = nullptr;
    }
    for (PoolListNode* list : {&m_SmallPools, &m_LargePools})
    {
        while (list->m_Next != list)
            ReleasePool(static_cast<PoolElement*>(list->m_Next));
    }
    while (m_FirstLargeAllocation != nullptr)
        ReleaseLargeAllocation(m_FirstLargeAllocation);
}

void DynamicHeapAllocator::SetSystemMemoryFunctions(SystemAllocateFunction allocate, SystemFreeFunction release)
{
    m_SystemAllocate = allocate;
    m_SystemFree = release;
}

void DynamicHeapAllocator::EnableThreadCaches()
{
    if (m_ThreadCachesEnabled)
        return;
    // From the C library, as the pool records; without it the caches work alone.
    void* memory = malloc(sizeof(SharedList) * (kHeapCacheClasses + 1));
    if (memory != nullptr)
    {
        m_SharedLists = static_cast<SharedList*>(memory);
        for (uint32_t index = 0; index <= kHeapCacheClasses; ++index)
            new (&m_SharedLists[index]) SharedList;
    }
    m_ThreadCachesEnabled = true;
}

void* DynamicHeapAllocator::AllocatePoolMemory(size_t bytes)
{
    return m_SystemAllocate == HeapSystemAllocate ? HeapSystemAllocatePool(bytes) : m_SystemAllocate(bytes);
}

void* DynamicHeapAllocator::Allocate(size_t size, size_t alignment)
{
    if (alignment == 0)
        alignment = 1;
    if (m_BucketAllocator != nullptr && m_BucketAllocator->CanAllocate(size, alignment))
    {
        if (void* block = m_BucketAllocator->Allocate(size, alignment))
            return block;
    }

    if (m_ThreadCachesEnabled)
    {
        if (ThreadCache* cache = CurrentThreadCache())
        {
            if (cache->m_HandedBack.load(std::memory_order_relaxed) != nullptr)
                TakeInHandedBack(*cache);
            if (alignment == kHeapCacheStep && size - 1 < kCachedLargest)
            {
                const uint32_t index = HeapCacheIndex(size);
                if (void* block = HeapCachePop(*cache, index))
                    return block;
                if (void* block = TakeSharedBatch(*cache, index))
                    return block;
                if (void* block = RefillThreadCache(*cache, index))
                    return block;
            }
        }
    }

    OptionalMutexAutoLock lock(m_UseLocking ? &m_Mutex : nullptr);
    size_t rounded = 0;
    // The direct path takes size + alignment + 7 bytes, which must not wrap either.
    const bool directFits = alignment <= SIZE_MAX - 7 && size <= SIZE_MAX - 7 - alignment;
    if (!HeapRoundRequest(size, alignment, rounded) || !directFits)
    {
        ReportFixedPlace("Size overflow in allocator.", kLogModeInternalError);
        return nullptr;
    }

    void* block = nullptr;
    if (size < m_PoolSize)
    {
        PoolListNode& list = rounded < m_SplitSize ? m_SmallPools : m_LargePools;
        block = AllocateFromPools(list, size, rounded, alignment);
    }
    if (block == nullptr)
        block = AllocateDirect(size, alignment);
    if (block != nullptr && m_ThreadCachesEnabled)
        RaiseCachedPeak();
    return block;
}

void* DynamicHeapAllocator::AllocateFromPools(PoolListNode& list, size_t size, size_t roundedSize, size_t alignment)
{
    PoolListNode* front = list.m_Next;
    if (front != &list)
    {
        PoolElement* pool = static_cast<PoolElement*>(front);
        if (void* block = tlsf::AllocateAligned(pool->m_Control, alignment, roundedSize))
            return RegisterPoolBlock(pool, block);
    }
    // Large requests that the front pool cannot serve would fragment the pools; they go direct.
    if (size >= m_PoolSize / 4)
        return nullptr;

    for (PoolListNode* node = list.m_Previous; node != &list && node != front; node = node->m_Previous)
    {
        PoolElement* pool = static_cast<PoolElement*>(node);
        if (void* block = tlsf::AllocateAligned(pool->m_Control, alignment, roundedSize))
        {
            MutexAutoLock listLock(m_Mutex);
            pool->m_Previous->m_Next = pool->m_Next;
            pool->m_Next->m_Previous = pool->m_Previous;
            LinkPoolAtFront(list, pool);
            return RegisterPoolBlock(pool, block);
        }
    }

    // When the C library cannot give a whole pool, smaller ones are tried while they still hold
    // the request twice over.
    for (size_t poolBytes = m_PoolSize; 2 * size < poolBytes; poolBytes /= 2)
    {
        void* memory = AllocatePoolMemory(poolBytes);
        if (memory == nullptr)
            continue;
        AddReserved(poolBytes);

        PoolElement* pool = static_cast<PoolElement*>(malloc(sizeof(PoolElement)));
        tlsf::Control* control = pool != nullptr ? tlsf::CreateWithPool(memory, poolBytes) : nullptr;
        if (control == nullptr)
        {
            free(pool);
            m_SystemFree(memory);
            SubtractReserved(poolBytes);
            return nullptr;
        }
        pool->m_Control = control;
        pool->m_Memory = static_cast<char*>(memory);
        pool->m_Size = static_cast<uint32_t>(poolBytes);
        pool->m_LiveBlocks = 0;
        pool->m_Heap = this;
        pool->m_HeapIdentifier = GetAllocatorIdentifier();
        LinkPoolAtFront(list, pool);
        HeapPoolMap::Register(memory, poolBytes, pool);

        void* block = tlsf::AllocateAligned(control, alignment, roundedSize);
        if (block != nullptr)
            return RegisterPoolBlock(pool, block);
        // Only an extreme alignment fails in a fresh pool; pools are never kept empty.
        ReleasePool(pool);
        return nullptr;
    }
    return nullptr;
}

void* DynamicHeapAllocator::AllocateDirect(size_t size, size_t alignment)
{
    // The C library may be short of memory only for a moment (another thread freeing); a few
    // growing pauses give it the chance before the request fails.
    const size_t takenBytes = size + alignment + 7;
    char* raw = nullptr;
    LargeAllocation* record = nullptr;
    for (int attempt = 1;; ++attempt)
    {
        raw = static_cast<char*>(m_SystemAllocate(takenBytes));
        if (raw != nullptr)
        {
            record = static_cast<LargeAllocation*>(malloc(sizeof(LargeAllocation)));
            if (record != nullptr)
                break;
            m_SystemFree(raw);
        }
        if (attempt == kHeapDirectAttempts)
        {
            PrintConsole("DynamicHeapAllocator out of memory - Could not get memory for large allocation %llu!\n",
                static_cast<unsigned long long>(size));
            return nullptr;
        }
        PrintConsole("DynamicHeapAllocator allocation probe %d failed - Could not get memory for large allocation %llu.\n",
            attempt, static_cast<unsigned long long>(size));
        Thread::Sleep(attempt * kHeapProbeSleepSeconds);
    }

    // Padding up to the aligned block, the padding length in the word before the header (so the
    // raw start can be found from the block), then the header: size × 2, bit 0 when padded.
    const size_t padding = alignment - 1 - (reinterpret_cast<uintptr_t>(raw) + 7) % alignment;
    memset(raw, 0xAA, padding);
    if (padding >= sizeof(uint32_t))
    {
        const uint32_t paddingWord = static_cast<uint32_t>(padding);
        memcpy(raw + padding - sizeof(uint32_t), &paddingWord, sizeof(paddingWord));
    }
    const uint64_t header = static_cast<uint64_t>(size) * 2 | (padding > 0 ? 1 : 0);
    memcpy(raw + padding, &header, sizeof(header));
    char* block = raw + padding + sizeof(header);

    record->m_RawMemory = raw;
    record->m_Pointer = block;
    record->m_TakenBytes = takenBytes;
    record->m_RequestedSize = size;
    {
        MutexAutoLock listLock(m_Mutex);
        record->m_Next = m_FirstLargeAllocation;
        m_FirstLargeAllocation = record;
    }
    AddReserved(size);
    RegisterAllocation(size, takenBytes - size);
    return block;
}

void* DynamicHeapAllocator::RegisterPoolBlock(PoolElement* pool, void* block)
{
    ++pool->m_LiveBlocks;
    RegisterAllocation(tlsf::GetBlockSize(block), 0);
    return block;
}

void DynamicHeapAllocator::Deallocate(void* pointer)
{
    TryDeallocate(pointer);
}

bool DynamicHeapAllocator::TryDeallocate(void* pointer)
{
    if (pointer == nullptr)
        return true;
    if (m_BucketAllocator != nullptr && m_BucketAllocator->TryDeallocate(pointer))
        return true;

    // A pool block the map names goes to the calling thread's cache when that thread may use
    // the heap.
    if (m_ThreadCachesEnabled && MappedPool(pointer) != nullptr && (m_UseLocking || CurrentThread::IsMainThread()))
    {
        if (ThreadCache* cache = CurrentThreadCache())
        {
            CacheFreedBlock(*cache, pointer, tlsf::GetBlockSize(pointer));
            return true;
        }
    }

    OptionalMutexAutoLock lock(m_UseLocking ? &m_Mutex : nullptr);
    if (PoolElement* pool = FindPool(pointer))
    {
        FreePoolBlock(pool, pointer);
        return true;
    }
    if (LargeAllocation* allocation = FindLargeAllocation(pointer))
    {
        ReleaseLargeAllocation(allocation);
        return true;
    }
    return false;
}

bool DynamicHeapAllocator::Contains(const void* pointer) const
{
    if (m_BucketAllocator != nullptr && m_BucketAllocator->Contains(pointer))
        return true;
    OptionalMutexAutoLock lock((m_UseLocking || !CurrentThread::IsMainThread()) ? &m_Mutex : nullptr);
    return FindPool(pointer) != nullptr || FindLargeAllocation(pointer) != nullptr;
}

size_t DynamicHeapAllocator::GetPtrSize(const void* pointer) const
{
    if (m_BucketAllocator != nullptr && m_BucketAllocator->Contains(pointer))
        return m_BucketAllocator->GetPtrSize(pointer);
    OptionalMutexAutoLock lock((m_UseLocking || !CurrentThread::IsMainThread()) ? &m_Mutex : nullptr);
    if (FindPool(pointer) != nullptr)
        return tlsf::GetBlockSize(pointer);
    if (FindLargeAllocation(pointer) == nullptr)
        return 0;
    uint64_t header = 0;
    memcpy(&header, static_cast<const char*>(pointer) - sizeof(header), sizeof(header));
    return static_cast<size_t>(header >> 1);
}

void* DynamicHeapAllocator::Reallocate(void* pointer, size_t size, size_t alignment)
{
    if (pointer == nullptr)
        return Allocate(size, alignment);
    if (size == 0)
    {
        Deallocate(pointer);
        return nullptr;
    }
    if (alignment == 0)
        alignment = 1;

    if (m_BucketAllocator != nullptr && m_BucketAllocator->Contains(pointer))
    {
        if (m_BucketAllocator->CanAllocate(size, alignment))
        {
            if (void* block = m_BucketAllocator->Reallocate(pointer, size, alignment))
                return block;
        }
        return MoveBlock(*this, *m_BucketAllocator, pointer, m_BucketAllocator->GetPtrSize(pointer), size, alignment);
    }

    OptionalMutexAutoLock lock(m_UseLocking ? &m_Mutex : nullptr);
    size_t oldSize = 0;
    if (PoolElement* pool = FindPool(pointer))
    {
        oldSize = tlsf::GetBlockSize(pointer);
        size_t rounded = 0;
        if (HeapRoundUp(size, alignment, rounded))
        {
            if (void* block = tlsf::ReallocateAligned(pool->m_Control, pointer, alignment, rounded))
            {
                AddAllocated(tlsf::GetBlockSize(block) - oldSize);
                return block;
            }
        }
    }
    else if (LargeAllocation* allocation = FindLargeAllocation(pointer))
    {
        oldSize = allocation->m_RequestedSize;
    }
    else
    {
        // Not a block of this heap: nothing can be copied or freed safely.
        return nullptr;
    }

    return MoveBlock(*this, *this, pointer, oldSize, size, alignment);
}

bool DynamicHeapAllocator::CheckIntegrity()
{
    MutexAutoLock lock(m_Mutex);
    for (PoolListNode* list : {&m_SmallPools, &m_LargePools})
    {
        for (PoolListNode* node = list->m_Next; node != list; node = node->m_Next)
        {
            PoolElement* pool = static_cast<PoolElement*>(node);
            const int faults = tlsf::CheckHeap(pool->m_Control);
            uint32_t usedBlocks = 0;
            tlsf::WalkPool(pool->m_Control, HeapCountUsedBlock, &usedBlocks);
            if (faults != 0 || usedBlocks != pool->m_LiveBlocks)
            {
                char message[160];
                snprintf(message, sizeof(message),
                    "DynamicHeapAllocator::CheckIntegrity: pool of %s is corrupt (%d faults, %u of %u blocks in use).",
                    m_Name, faults, usedBlocks, pool->m_LiveBlocks);
                ReportFixedPlace(message, kLogModeInternalError);
            }
        }
    }
    return true;
}

void DynamicHeapAllocator::FreePoolBlock(PoolElement* pool, void* pointer)
{
    RegisterDeallocation(tlsf::GetBlockSize(pointer), 0);
    --pool->m_LiveBlocks;
    tlsf::Free(pool->m_Control, pointer);
    if (pool->m_LiveBlocks == 0)
        ReleasePool(pool);
}

DynamicHeapAllocator::PoolElement* DynamicHeapAllocator::MappedPool(const void* pointer) const
{
    PoolElement* pool = static_cast<PoolElement*>(const_cast<void*>(HeapPoolMap::Find(pointer)));
    return pool != nullptr && pool->m_Heap == this ? pool : nullptr;
}

DynamicHeapAllocator* DynamicHeapAllocator::FindMappedOwner(const void* pointer)
{
    const PoolElement* pool = static_cast<const PoolElement*>(HeapPoolMap::Find(pointer));
    return pool != nullptr ? pool->m_Heap : nullptr;
}

DynamicHeapAllocator::PoolElement* DynamicHeapAllocator::FindPool(const void* pointer) const
{
    // A granule the map names holds no other pool's memory.
    if (const void* mapped = HeapPoolMap::Find(pointer))
    {
        PoolElement* pool = static_cast<PoolElement*>(const_cast<void*>(mapped));
        return pool->m_Heap == this ? pool : nullptr;
    }
    for (const PoolListNode* list : {&m_SmallPools, &m_LargePools})
    {
        for (PoolListNode* node = list->m_Next; node != list; node = node->m_Next)
        {
            PoolElement* pool = static_cast<PoolElement*>(node);
            if (HeapPoolHolds(pool->m_Memory, pool->m_Size, pointer))
                return pool;
        }
    }
    return nullptr;
}

DynamicHeapAllocator::LargeAllocation* DynamicHeapAllocator::FindLargeAllocation(const void* pointer) const
{
    for (LargeAllocation* allocation = m_FirstLargeAllocation; allocation != nullptr; allocation = allocation->m_Next)
    {
        if (allocation->m_Pointer == pointer)
            return allocation;
    }
    return nullptr;
}

void DynamicHeapAllocator::LinkPoolAtFront(PoolListNode& list, PoolElement* pool)
{
    MutexAutoLock listLock(m_Mutex);
    pool->m_Previous = &list;
    pool->m_Next = list.m_Next;
    list.m_Next->m_Previous = pool;
    list.m_Next = pool;
}

void DynamicHeapAllocator::ReleasePool(PoolElement* pool)
{
    {
        MutexAutoLock listLock(m_Mutex);
        pool->m_Previous->m_Next = pool->m_Next;
        pool->m_Next->m_Previous = pool->m_Previous;
    }
    HeapPoolMap::Unregister(pool->m_Memory, pool->m_Size);
    m_SystemFree(pool->m_Memory);
    SubtractReserved(pool->m_Size);
    free(pool);
}

void DynamicHeapAllocator::ReleaseLargeAllocation(LargeAllocation* allocation)
{
    RegisterDeallocation(allocation->m_RequestedSize, allocation->m_TakenBytes - allocation->m_RequestedSize);
    {
        MutexAutoLock listLock(m_Mutex);
        LargeAllocation** link = &m_FirstLargeAllocation;
        while (*link != allocation)
            link = &(*link)->m_Next;
        *link = allocation->m_Next;
    }
    SubtractReserved(allocation->m_RequestedSize);
    m_SystemFree(allocation->m_RawMemory);
    free(allocation);
}

DynamicHeapAllocator::ThreadCache* DynamicHeapAllocator::CurrentThreadCache()
{
    if (ThreadCache* cache = HeapSlotCache(GetAllocatorIdentifier()))
        return cache;
    return AttachThreadCache();
}

DynamicHeapAllocator::ThreadCache* DynamicHeapAllocator::FindThreadCache() const
{
    for (ThreadCache* cache = t_HeapThreadCaches; cache != nullptr; cache = cache->m_NextInThread)
    {
        if (cache->m_HeapIdentifier == GetAllocatorIdentifier() && !cache->m_HeapGone.load(std::memory_order_acquire))
            return cache;
    }
    return nullptr;
}

DynamicHeapAllocator::ThreadCache* DynamicHeapAllocator::AttachThreadCache()
{
    // A heap without locking belongs to the main thread; the others hand its blocks back.
    if (t_HeapThreadEnded || (!m_UseLocking && !CurrentThread::IsMainThread()))
        return nullptr;
    const int32_t identifier = GetAllocatorIdentifier();
    ThreadCache* cache = nullptr;
    // Drop the records of destroyed heaps on the way.
    for (ThreadCache** link = &t_HeapThreadCaches; *link != nullptr;)
    {
        ThreadCache* candidate = *link;
        if (candidate->m_HeapGone.load(std::memory_order_acquire))
        {
            *link = candidate->m_NextInThread;
            ThreadCache*& slot = t_HeapCacheSlots[candidate->m_HeapIdentifier & (kHeapCacheSlots - 1)];
            if (slot == candidate)
                slot = nullptr;
            candidate->~ThreadCache();
            free(candidate);
            continue;
        }
        if (candidate->m_HeapIdentifier == identifier)
            cache = candidate;
        link = &candidate->m_NextInThread;
    }
    if (cache == nullptr)
    {
        t_HeapThreadExit.m_Armed = true;
        void* memory = nullptr;
        if (posix_memalign(&memory, kHeapCacheLineSize, sizeof(ThreadCache)) != 0 || memory == nullptr)
            return nullptr;
        cache = new (memory) ThreadCache;
        cache->m_Heap = this;
        cache->m_HeapIdentifier = identifier;
        {
            MutexAutoLock lock(m_Mutex);
            cache->m_NextInHeap = m_ThreadCaches;
            m_ThreadCaches = cache;
            if (!m_UseLocking)
                m_MainThreadCache.store(cache, std::memory_order_release);
        }
        cache->m_NextInThread = t_HeapThreadCaches;
        t_HeapThreadCaches = cache;
    }
    t_HeapCacheSlots[identifier & (kHeapCacheSlots - 1)] = cache;
    return cache;
}

void* DynamicHeapAllocator::RefillThreadCache(ThreadCache& cache, uint32_t index)
{
    const size_t blockSize = size_t(index) * kHeapCacheStep;
    PoolListNode& pools = blockSize < m_SplitSize ? m_SmallPools : m_LargePools;
    HeapCacheList& list = cache.m_Lists[index];
    void* first = nullptr;
    OptionalMutexAutoLock lock(m_UseLocking ? &m_Mutex : nullptr);
    for (uint32_t taken = 0; taken < kHeapCacheCapacity.m_Blocks[index] / 2; ++taken)
    {
        void* block = AllocateFromPools(pools, blockSize, blockSize, kHeapCacheStep);
        if (block == nullptr)
            break;
        if (first == nullptr)
        {
            first = block;
            continue;
        }
        // A block somewhat larger than its class (TLSF keeps a remainder too small to split)
        // still serves the class's requests.
        list.Push(static_cast<HeapCacheBlock*>(block), tlsf::GetBlockSize(block));
    }
    if (first != nullptr)
        RaiseCachedPeak();
    return first;
}

void DynamicHeapAllocator::CacheFreedBlock(ThreadCache& cache, void* pointer, size_t blockSize)
{
    const size_t index = blockSize / kHeapCacheStep;
    // Only blocks that can serve a 16-aligned request of their class are kept.
    if (index == 0 || index > kHeapCacheClasses || (reinterpret_cast<uintptr_t>(pointer) & (kHeapCacheStep - 1)) != 0)
    {
        OptionalMutexAutoLock lock(m_UseLocking ? &m_Mutex : nullptr);
        if (PoolElement* pool = FindPool(pointer))
            FreePoolBlock(pool, pointer);
        return;
    }
    HeapCacheList& list = cache.m_Lists[index];
    if (list.Push(static_cast<HeapCacheBlock*>(pointer), blockSize) > kHeapCacheCapacity.m_Blocks[index])
    {
        const uint32_t batch = kHeapCacheCapacity.m_Blocks[index] / 2;
        if (!GiveSharedBatch(cache, uint32_t(index), batch))
            TrimCacheList(cache, uint32_t(index), list.m_Count - batch);
    }
}

void* DynamicHeapAllocator::TakeSharedBatch(ThreadCache& cache, uint32_t index)
{
    if (m_SharedLists == nullptr || index < kHeapSharedFirstClass)
        return nullptr;
    SharedList& shared = m_SharedLists[index];
    HeapCacheBatch* batch = nullptr;
    {
        MutexAutoLock lock(shared.m_Mutex);
        batch = shared.m_Batches;
        if (batch == nullptr)
            return nullptr;
        shared.m_Batches = batch->m_NextBatch;
        __atomic_store_n(&shared.m_Count, shared.m_Count - 1, __ATOMIC_RELAXED);
        m_SharedBytes.fetch_sub(int64_t(batch->m_Bytes), std::memory_order_relaxed);
        m_SharedBlocks.fetch_sub(kHeapCacheCapacity.m_Blocks[index] / 2, std::memory_order_relaxed);
    }
    // Taken only into an empty list.
    cache.m_Lists[index].Set(batch, kHeapCacheCapacity.m_Blocks[index] / 2, batch->m_Bytes);
    return HeapCachePop(cache, index);
}

bool DynamicHeapAllocator::GiveSharedBatch(ThreadCache& cache, uint32_t index, uint32_t blocks)
{
    if (m_SharedLists == nullptr || index < kHeapSharedFirstClass)
        return false;
    SharedList& shared = m_SharedLists[index];
    // A racy look first: a full list is the common case once it filled.
    if (__atomic_load_n(&shared.m_Count, __ATOMIC_RELAXED) >= kHeapSharedBatches)
        return false;
    HeapCacheList& list = cache.m_Lists[index];
    HeapCacheBatch* batch = static_cast<HeapCacheBatch*>(list.m_Head);
    HeapCacheBlock* last = batch;
    size_t bytes = batch->m_Size;
    for (uint32_t i = 1; i < blocks; ++i)
    {
        last = last->m_Next;
        bytes += last->m_Size;
    }
    {
        MutexAutoLock lock(shared.m_Mutex);
        if (shared.m_Count >= kHeapSharedBatches)
            return false;
        list.Set(last->m_Next, list.m_Count - blocks, list.m_Bytes - bytes);
        last->m_Next = nullptr;
        batch->m_Bytes = bytes;
        batch->m_NextBatch = shared.m_Batches;
        shared.m_Batches = batch;
        __atomic_store_n(&shared.m_Count, shared.m_Count + 1, __ATOMIC_RELAXED);
        m_SharedBytes.fetch_add(int64_t(bytes), std::memory_order_relaxed);
        m_SharedBlocks.fetch_add(blocks, std::memory_order_relaxed);
    }
    return true;
}

void DynamicHeapAllocator::ReleaseSharedBatches()
{
    if (m_SharedLists == nullptr)
        return;
    OptionalMutexAutoLock heapLock(m_UseLocking ? &m_Mutex : nullptr);
    for (uint32_t index = kHeapSharedFirstClass; index <= kHeapCacheClasses; ++index)
    {
        SharedList& shared = m_SharedLists[index];
        MutexAutoLock lock(shared.m_Mutex);
        while (HeapCacheBatch* batch = shared.m_Batches)
        {
            shared.m_Batches = batch->m_NextBatch;
            __atomic_store_n(&shared.m_Count, shared.m_Count - 1, __ATOMIC_RELAXED);
            m_SharedBytes.fetch_sub(int64_t(batch->m_Bytes), std::memory_order_relaxed);
            for (HeapCacheBlock* block = batch; block != nullptr;)
            {
                HeapCacheBlock* next = block->m_Next;
                m_SharedBlocks.fetch_sub(1, std::memory_order_relaxed);
                if (PoolElement* pool = FindPool(block))
                    FreePoolBlock(pool, block);
                block = next;
            }
        }
    }
}

void DynamicHeapAllocator::TrimCacheList(ThreadCache& cache, uint32_t index, uint32_t keep)
{
    HeapCacheList& list = cache.m_Lists[index];
    if (list.m_Count <= keep)
        return;
    OptionalMutexAutoLock lock(m_UseLocking ? &m_Mutex : nullptr);
    while (list.m_Count > keep)
    {
        HeapCacheBlock* block = list.Pop();
        if (PoolElement* pool = FindPool(block))
            FreePoolBlock(pool, block);
    }
}

void DynamicHeapAllocator::TakeInHandedBack(ThreadCache& cache)
{
    HeapCacheBlock* block = cache.m_HandedBack.exchange(nullptr, std::memory_order_acquire);
    while (block != nullptr)
    {
        HeapCacheBlock* next = block->m_Next;
        CacheFreedBlock(cache, block, block->m_Size);
        block = next;
    }
}

bool DynamicHeapAllocator::HandBackToMainThread(void* pointer)
{
    if (!m_ThreadCachesEnabled || MappedPool(pointer) == nullptr)
        return false;
    ThreadCache* owner = m_MainThreadCache.load(std::memory_order_acquire);
    if (owner == nullptr)
        return false;
    HeapCacheBlock* block = static_cast<HeapCacheBlock*>(pointer);
    block->m_Size = tlsf::GetBlockSize(pointer);
    HeapCacheBlock* head = owner->m_HandedBack.load(std::memory_order_relaxed);
    do
    {
        block->m_Next = head;
    } while (!owner->m_HandedBack.compare_exchange_weak(head, block, std::memory_order_release, std::memory_order_relaxed));
    return true;
}

void DynamicHeapAllocator::FlushThreadCache(ThreadCache& cache)
{
    OptionalMutexAutoLock lock(m_UseLocking ? &m_Mutex : nullptr);
    for (uint32_t index = 1; index <= kHeapCacheClasses; ++index)
        TrimCacheList(cache, index, 0);
    HeapCacheBlock* block = cache.m_HandedBack.exchange(nullptr, std::memory_order_acquire);
    while (block != nullptr)
    {
        HeapCacheBlock* next = block->m_Next;
        if (PoolElement* pool = FindPool(block))
            FreePoolBlock(pool, block);
        block = next;
    }
}

void DynamicHeapAllocator::LeaveThreadCache(ThreadCache* cache)
{
    ThreadCacheLifetimeLock lifetimeLock;
    if (cache->m_HeapGone.load(std::memory_order_acquire))
    {
        cache->~ThreadCache();
        free(cache);
        return;
    }
    DynamicHeapAllocator* heap = cache->m_Heap;
    if (!heap->m_UseLocking)
    {
        // Other threads may still hold the record to hand blocks back: it stays linked (and what
        // arrives after the flush stays allocated) until the heap goes.
        {
            MutexAutoLock lock(heap->m_Mutex);
            if (heap->m_MainThreadCache.load(std::memory_order_relaxed) == cache)
                heap->m_MainThreadCache.store(nullptr, std::memory_order_relaxed);
            cache->m_Left = true;
        }
        heap->FlushThreadCache(*cache);
        return;
    }
    heap->FlushThreadCache(*cache);
    MutexAutoLock lock(heap->m_Mutex);
    for (ThreadCache** link = &heap->m_ThreadCaches; *link != nullptr; link = &(*link)->m_NextInHeap)
    {
        if (*link == cache)
        {
            *link = cache->m_NextInHeap;
            break;
        }
    }
    cache->~ThreadCache();
    free(cache);
}

int64_t DynamicHeapAllocator::ThreadCachedBytes(int64_t* blocks) const
{
    int64_t cachedBytes = 0;
    int64_t cachedBlocks = 0;
    MutexAutoLock lock(m_Mutex);
    for (const ThreadCache* cache = m_ThreadCaches; cache != nullptr; cache = cache->m_NextInHeap)
    {
        for (const HeapCacheList& list : cache->m_Lists)
        {
            cachedBytes += int64_t(list.Bytes());
            if (blocks != nullptr)
                cachedBlocks += list.Count();
        }
    }
    if (blocks != nullptr)
        *blocks = cachedBlocks;
    return cachedBytes;
}

void DynamicHeapAllocator::InUseFigures(size_t& bytes, int32_t& blocks) const
{
    bytes = BaseAllocator::GetAllocatedMemorySize();
    blocks = BaseAllocator::GetNumberOfAllocations();
    if (!m_ThreadCachesEnabled)
        return;
    int64_t threadBlocks = 0;
    const int64_t cachedBytes = m_SharedBytes.load(std::memory_order_relaxed) + ThreadCachedBytes(&threadBlocks);
    const int64_t cachedBlocks = m_SharedBlocks.load(std::memory_order_relaxed) + threadBlocks;
    // Read while other threads allocate, the figures can be a moment apart: never below zero.
    bytes = cachedBytes < int64_t(bytes) ? bytes - size_t(cachedBytes) : 0;
    blocks = cachedBlocks < blocks ? blocks - int32_t(cachedBlocks) : 0;
}

size_t DynamicHeapAllocator::GetAllocatedMemorySize() const
{
    size_t bytes = 0;
    int32_t blocks = 0;
    InUseFigures(bytes, blocks);
    return bytes;
}

int32_t DynamicHeapAllocator::GetNumberOfAllocations() const
{
    size_t bytes = 0;
    int32_t blocks = 0;
    InUseFigures(bytes, blocks);
    return blocks;
}

void DynamicHeapAllocator::RaiseCachedPeak() const
{
    // Every uncached allocation comes here (vertex data, at an alignment of 32, always does), so
    // the figure is worked out only as far as the peak needs: the heap's bytes less the shared
    // lists' bound it from above, and while that bound is not past the peak the caches need no
    // walk; the walk sums bytes alone.
    const size_t heapBytes = BaseAllocator::GetAllocatedMemorySize();
    const int64_t sharedBytes = m_SharedBytes.load(std::memory_order_relaxed);
    const size_t bound = sharedBytes <= 0 ? heapBytes : sharedBytes < int64_t(heapBytes) ? heapBytes - size_t(sharedBytes) : 0;
    size_t peak = m_CachedPeak.load(std::memory_order_relaxed);
    if (bound <= peak)
        return;
    const int64_t threadBytes = ThreadCachedBytes(nullptr);
    const size_t allocated = threadBytes < int64_t(bound) ? bound - size_t(threadBytes) : 0;
    while (peak < allocated && !m_CachedPeak.compare_exchange_weak(peak, allocated, std::memory_order_relaxed))
    {
    }
}

size_t DynamicHeapAllocator::GetPeakAllocatedMemorySize() const
{
    if (!m_ThreadCachesEnabled)
        return BaseAllocator::GetPeakAllocatedMemorySize();
    RaiseCachedPeak();
    return m_CachedPeak.load(std::memory_order_relaxed);
}

void DynamicHeapAllocator::ThreadCleanup()
{
    if (ThreadCache* cache = FindThreadCache())
        FlushThreadCache(*cache);
}

void DynamicHeapAllocator::FrameMaintenance(bool cleanup)
{
    if (ThreadCache* cache = FindThreadCache())
    {
        TakeInHandedBack(*cache);
        if (cleanup)
            FlushThreadCache(*cache);
    }
    if (cleanup)
        ReleaseSharedBatches();
}

namespace
{
DynamicHeapAllocator::ThreadCache* HeapSlotCache(int32_t identifier)
{
    DynamicHeapAllocator::ThreadCache* cache = t_HeapCacheSlots[identifier & (kHeapCacheSlots - 1)];
    return cache != nullptr && cache->m_HeapIdentifier == identifier ? cache : nullptr;
}
} // namespace

void* DynamicHeapAllocator::AllocateFromThreadCache(size_t size)
{
    ThreadCache* cache = HeapSlotCache(GetAllocatorIdentifier());
    if (cache == nullptr || cache->m_HandedBack.load(std::memory_order_relaxed) != nullptr)
        return nullptr;
    return HeapCachePop(*cache, HeapCacheIndex(size));
}

bool DynamicHeapAllocator::FreeToThreadCache(void* pointer)
{
    const PoolElement* pool = static_cast<const PoolElement*>(HeapPoolMap::Find(pointer));
    if (pool == nullptr)
        return false;
    // Only a thread that may use the heap has a cache of it.
    ThreadCache* cache = HeapSlotCache(pool->m_HeapIdentifier);
    if (cache == nullptr)
        return false;
    pool->m_Heap->CacheFreedBlock(*cache, pointer, tlsf::GetBlockSize(pointer));
    return true;
}
