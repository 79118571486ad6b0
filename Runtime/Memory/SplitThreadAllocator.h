#pragma once
// The allocator behind the regular labels: a lock-free main-thread heap, a locking heap for every
// other thread, and the shared bucket allocator for small requests. Frees of main-heap blocks on
// other threads are handed back to the main thread's cache of that heap when the heap has thread
// caches (DynamicHeapAllocator.h), else queued; either way the main thread carries them out at its
// next allocation from this allocator or its next frame.
#include <atomic>

#include "Runtime/Memory/BaseAllocator.h"

class BucketAllocator;
class DynamicHeapAllocator;

//
// Every operation may be called from any thread unless its line says otherwise; the heaps and the
// bucket allocator are borrowed and must outlive this allocator. The peak and allocation count
// are not kept (they read 0); the byte figures are the sums over both heaps.
class SplitThreadAllocator : public BaseAllocator
{
public:
    /// `bucketAllocator` may be null; the main-thread heap must not lock, the thread heap must.
    SplitThreadAllocator(const char* name, BucketAllocator* bucketAllocator, DynamicHeapAllocator* mainThreadHeap,
        DynamicHeapAllocator* threadHeap);
    /// Releases a deferred-free list that no clean-up took back. Main thread.
    ~SplitThreadAllocator() override;

    /// Small requests from the bucket allocator, the rest from the calling thread's heap.
    void* Allocate(size_t size, size_t alignment) override;
    /// The common path of Allocate for 1 to DynamicHeapAllocator::kCachedLargest bytes with an
    /// alignment of at most 16: a block from the calling thread's cache of its heap, or null
    /// (the caller then goes through Allocate, which also carries out queued frees).
    void* AllocateFromThreadCache(size_t size);
    /// In place when the calling thread's heap owns the block, otherwise moved into it.
    void* Reallocate(void* pointer, size_t size, size_t alignment) override;
    /// The same as TryDeallocate.
    void Deallocate(void* pointer) override;
    /// Off the main thread a main-heap block is queued and freed later by the main thread.
    bool TryDeallocate(void* pointer) override;
    /// Bucket blocks and both heaps' blocks.
    bool Contains(const void* pointer) const override;
    /// Usable size; 0 for a block of neither heap nor the bucket allocator.
    size_t GetPtrSize(const void* pointer) const override;
    /// The thread heap's check, and on the main thread also the main heap's.
    bool CheckIntegrity() override;
    size_t GetAllocatedMemorySize() const override;
    size_t GetReservedMemorySize() const override;
    size_t GetOverheadMemorySize() const override;
    /// Returns the calling thread's cached blocks of both heaps; on the main thread also carries
    /// out the queued frees and releases the queue.
    void ThreadCleanup() override;
    /// Main thread: carries out the queued frees; with cleanup also releases the queue.
    void FrameMaintenance(bool cleanup) override;

    /// The heap only the main thread allocates from.
    DynamicHeapAllocator* GetMainThreadHeap() const { return m_MainThreadHeap; }
    /// The locking heap every other thread allocates from.
    DynamicHeapAllocator* GetThreadHeap() const { return m_ThreadHeap; }

private:
    struct DeferredFreeList;

    DynamicHeapAllocator* CurrentHeap() const;
    DynamicHeapAllocator* OtherHeap() const;
    DeferredFreeList* GetOrCreateDeferredFrees();
    bool QueueDeferredFree(void* pointer);
    void DrainDeferredFrees();
    void ReleaseDeferredFrees();

    BucketAllocator* m_BucketAllocator;
    DynamicHeapAllocator* m_MainThreadHeap;
    DynamicHeapAllocator* m_ThreadHeap;
    // Created by the first thread that queues a free; read without a lock by the main thread.
    std::atomic<DeferredFreeList*> m_DeferredFrees;
};
