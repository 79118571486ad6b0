#pragma once
// The allocator behind the regular labels: a lock-free main-thread heap, a locking heap for every
// other thread, and the shared bucket allocator for small requests. Frees of main-heap blocks on
// other threads are queued and carried out by the main thread at its next allocation or frame.
#include "Runtime/Memory/BaseAllocator.h"

class BucketAllocator;
class DynamicHeapAllocator;

class SplitThreadAllocator : public BaseAllocator
{
public:
    SplitThreadAllocator(const char* name, BucketAllocator* bucketAllocator, DynamicHeapAllocator* mainThreadHeap,
        DynamicHeapAllocator* threadHeap);
    ~SplitThreadAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* pointer, size_t size, size_t alignment) override;
    void Deallocate(void* pointer) override;
    bool TryDeallocate(void* pointer) override;
    bool Contains(const void* pointer) const override;
    size_t GetPtrSize(const void* pointer) const override;
    bool CheckIntegrity() override;
    size_t GetAllocatedMemorySize() const override;
    size_t GetReservedMemorySize() const override;
    size_t GetOverheadMemorySize() const override;
    void ThreadCleanup() override;
    void FrameMaintenance(bool cleanup) override;

    DynamicHeapAllocator* GetMainThreadHeap() const { return m_MainThreadHeap; }
    DynamicHeapAllocator* GetThreadHeap() const { return m_ThreadHeap; }

private:
    struct DeferredFreeList;

    BucketAllocator* m_BucketAllocator;
    DynamicHeapAllocator* m_MainThreadHeap;
    DynamicHeapAllocator* m_ThreadHeap;
    DeferredFreeList* m_DeferredFrees;
};
