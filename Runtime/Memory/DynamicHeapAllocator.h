#pragma once
// The general-purpose heap behind "ALLOC_FALLBACK" and both halves of every split allocator.
// Blocks are carved out of pools taken from the C library, each managed by a TLSF heap; requests
// too big for a pool are taken from the C library one by one ("direct" blocks).
//
// With locking every operation runs under the heap's mutex. Without it (the main-thread heaps)
// only the main thread allocates and frees, while list changes always lock and Contains /
// GetPtrSize lock when called from another thread.
//
// Thread caches (EnableThreadCaches; the manager turns them on for the split allocators' heaps)
// serve the medium requests, up to kCachedLargest bytes with an alignment of 16, without the
// mutex on the common path:
// - Every thread that uses the heap has a cache of its own: per size class (16-byte steps of the
//   TLSF block size) a list of free pool blocks that only that thread touches. The blocks stay
//   allocated in their pool's TLSF heap while they sit in a cache, so a block handed out is an
//   ordinary pool block: its size, reallocation and ownership answers are those of the heap.
// - Refills and returns are batched: a list grown past its capacity (about 16 KiB of blocks, 16
//   to 64 blocks) gives half of it as one batch to the heap's shared list of that class; an empty
//   list takes a batch from there. Both are a pointer swap under a lock of that class alone. Only
//   when the shared list is full (8 batches) or empty do blocks go back to the pools or come from
//   them, again half a list at a time under one lock of the heap. A thread cache thus holds at
//   most about 1 MiB, a heap's shared lists about 4 MiB.
// - A freed block is recognised without the lock through HeapPoolMap, which names the pool of
//   any address in a granule that pool covers wholly, and its size is the TLSF block's own. A
//   block the map does not name (one near a pool's edge) takes the locked path.
// - Freed on a thread that may use the heap (any thread for a locking heap), a block goes to
//   that thread's own list. A block of the main-thread heap freed on another thread is handed
//   back to the main thread's cache with one compare-and-swap on a list of its own; it counts as
//   allocated until the main thread takes it in, at its next allocation from the heap or its
//   next frame maintenance, as the split allocator's queued frees do.
// - Statistics are kept per thread (bytes and blocks sitting in the cache) and subtracted from
//   the heap's figures when read, so that cached blocks count as free. The peak is raised to that
//   figure at every refill, every uncached allocation and every read: it can miss a rise of less
//   than one refill per thread.
// - A thread that ends returns its cached blocks to the pools; the shared lists go back at a
//   clean-up frame maintenance. Blocks in caches keep their pools alive, so a pool is returned
//   only once its cached blocks have gone back too.
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Memory/BaseAllocator.h"

class BucketAllocator;

class DynamicHeapAllocator : public BaseAllocator
{
public:
    /// Pools of poolSize bytes; requests whose rounded size is below splitSize use pools of their
    /// own (0 sends every request to the large-pool list). bucketAllocator may be null.
    DynamicHeapAllocator(size_t poolSize, size_t splitSize, bool useLocking, BucketAllocator* bucketAllocator,
        const char* name);
    /// Returns every pool and direct block to the C library.
    ~DynamicHeapAllocator() override;

    // See BaseAllocator. With locking any thread; without it the main thread, except Contains and
    // GetPtrSize, which any thread may call.
    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* pointer, size_t size, size_t alignment) override;
    void Deallocate(void* pointer) override;
    bool TryDeallocate(void* pointer) override;
    bool Contains(const void* pointer) const override;
    size_t GetPtrSize(const void* pointer) const override;
    bool CheckIntegrity() override;

    /// The C-library calls beneath the heap: a 16-aligned allocation and its release.
    using SystemAllocateFunction = void* (*)(size_t size);
    using SystemFreeFunction = void (*)(void* memory);
    /// Replaces the C-library calls (tests use it to refuse memory). Only before the first allocation.
    void SetSystemMemoryFunctions(SystemAllocateFunction allocate, SystemFreeFunction release);

    /// The largest request the thread caches serve.
    static constexpr size_t kCachedLargest = 1024;
    /// Turns the thread caches on. Before the first allocation.
    void EnableThreadCaches();
    /// The common path of Allocate for 1 to kCachedLargest bytes with an alignment of 16: a block
    /// from the calling thread's cache, or null when the list is empty, blocks wait to be taken
    /// in, or the thread has no cache of this heap (the caller then goes through Allocate).
    void* AllocateFromThreadCache(size_t size);
    /// The common path of freeing: a pool block of a heap with thread caches goes to the calling
    /// thread's cache of that heap when it has one. False, with nothing done, otherwise. Any thread.
    static bool FreeToThreadCache(void* pointer);
    /// The heap whose pool holds the block, as far as the lock-free pool map knows it (null when it
    /// does not, which proves nothing). Any thread.
    static DynamicHeapAllocator* FindMappedOwner(const void* pointer);
    /// Heap without locking, any thread but the main one: passes a freed pool block of this heap
    /// to the main thread's cache. False when it cannot (no thread caches, no main-thread cache
    /// yet, or a block the pool map does not name): the caller then queues the free itself.
    bool HandBackToMainThread(void* pointer);

    /// See BaseAllocator; blocks sitting in thread caches count as free.
    size_t GetAllocatedMemorySize() const override;
    size_t GetPeakAllocatedMemorySize() const override;
    int32_t GetNumberOfAllocations() const override;
    /// Returns the calling thread's cached blocks to the pools.
    void ThreadCleanup() override;
    /// Main thread: takes in the blocks other threads handed back; with cleanup also returns the
    /// main thread's cached blocks to the pools.
    void FrameMaintenance(bool cleanup) override;

    struct ThreadCache;

private:
    struct PoolListNode
    {
        PoolListNode* m_Previous;
        PoolListNode* m_Next;
    };
    struct PoolElement;
    struct LargeAllocation;
    struct SharedList;

    void* AllocateFromPools(PoolListNode& list, size_t size, size_t roundedSize, size_t alignment);
    void* AllocateDirect(size_t size, size_t alignment);
    void* RegisterPoolBlock(PoolElement* pool, void* block);
    PoolElement* FindPool(const void* pointer) const;
    LargeAllocation* FindLargeAllocation(const void* pointer) const;
    void LinkPoolAtFront(PoolListNode& list, PoolElement* pool);
    void ReleasePool(PoolElement* pool);
    void ReleaseLargeAllocation(LargeAllocation* allocation);
    void* AllocatePoolMemory(size_t bytes);
    void FreePoolBlock(PoolElement* pool, void* pointer);
    PoolElement* MappedPool(const void* pointer) const;

    ThreadCache* CurrentThreadCache();
    ThreadCache* FindThreadCache() const;
    ThreadCache* AttachThreadCache();
    void* RefillThreadCache(ThreadCache& cache, uint32_t index);
    void* TakeSharedBatch(ThreadCache& cache, uint32_t index);
    bool GiveSharedBatch(ThreadCache& cache, uint32_t index, uint32_t blocks);
    void ReleaseSharedBatches();
    void CacheFreedBlock(ThreadCache& cache, void* pointer, size_t blockSize);
    void TrimCacheList(ThreadCache& cache, uint32_t index, uint32_t keep);
    void TakeInHandedBack(ThreadCache& cache);
    void FlushThreadCache(ThreadCache& cache);
    void RaiseCachedPeak() const;
    void InUseFigures(size_t& bytes, int32_t& blocks) const;
    // The bytes sitting in thread caches, and their blocks when asked; takes the lock.
    int64_t ThreadCachedBytes(int64_t* blocks) const;

    friend struct HeapThreadExit;
    static void LeaveThreadCache(ThreadCache* cache);

    BucketAllocator* m_BucketAllocator;
    size_t m_SplitSize;
    PoolListNode m_SmallPools;
    PoolListNode m_LargePools;
    mutable Mutex m_Mutex;
    bool m_UseLocking;
    uint32_t m_PoolSize;
    LargeAllocation* m_FirstLargeAllocation;
    SystemAllocateFunction m_SystemAllocate;
    SystemFreeFunction m_SystemFree;
    bool m_ThreadCachesEnabled;
    // Every cache of a live thread (and, for a heap without locking, the main thread's cache after
    // that thread ended); changed and read under m_Mutex.
    ThreadCache* m_ThreadCaches;
    // Heap without locking: the main thread's cache, which other threads hand blocks back to.
    std::atomic<ThreadCache*> m_MainThreadCache;
    // With thread caches: per size class, the batches threads gave back (see the .cpp), and the
    // bytes and blocks they hold (changed under the class's lock).
    SharedList* m_SharedLists;
    std::atomic<int64_t> m_SharedBytes;
    std::atomic<int64_t> m_SharedBlocks;
    // With thread caches: the peak of the figure GetAllocatedMemorySize answers.
    mutable std::atomic<size_t> m_CachedPeak;
};
