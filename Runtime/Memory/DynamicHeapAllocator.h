#pragma once
// The general-purpose heap behind "ALLOC_FALLBACK" and both halves of every split allocator.
// Blocks are carved out of pools taken from the C library, each managed by a TLSF heap; requests
// too big for a pool are taken from the C library one by one ("direct" blocks).
//
// With locking every operation runs under the heap's mutex. Without it (the main-thread heaps)
// only the main thread allocates and frees, while list changes always lock and Contains /
// GetPtrSize lock when called from another thread.
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Memory/BaseAllocator.h"

class BucketAllocator;

class DynamicHeapAllocator : public BaseAllocator
{
public:
    /// splitSize 0 sends every request to the large-pool list.
    DynamicHeapAllocator(size_t poolSize, size_t splitSize, bool useLocking, BucketAllocator* bucketAllocator,
        const char* name);
    ~DynamicHeapAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* pointer, size_t size, size_t alignment) override;
    void Deallocate(void* pointer) override;
    bool TryDeallocate(void* pointer) override;
    bool Contains(const void* pointer) const override;
    size_t GetPtrSize(const void* pointer) const override;
    bool CheckIntegrity() override;

    size_t GetPoolSize() const { return m_PoolSize; }

private:
    struct PoolElement;
    struct LargeAllocation;

    BucketAllocator* m_BucketAllocator;
    size_t m_SplitSize;
    PoolElement* m_SmallPools;
    PoolElement* m_LargePools;
    mutable Mutex m_Mutex;
    bool m_UseLocking;
    uint32_t m_PoolSize;
    LargeAllocation* m_FirstLargeAllocation;
};
