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

private:
    struct PoolListNode
    {
        PoolListNode* m_Previous;
        PoolListNode* m_Next;
    };
    struct PoolElement;
    struct LargeAllocation;

    void* AllocateFromPools(PoolListNode& list, size_t size, size_t roundedSize, size_t alignment);
    void* AllocateDirect(size_t size, size_t alignment);
    void* RegisterPoolBlock(PoolElement* pool, void* block);
    PoolElement* FindPool(const void* pointer) const;
    LargeAllocation* FindLargeAllocation(const void* pointer) const;
    void LinkPoolAtFront(PoolListNode& list, PoolElement* pool);
    void ReleasePool(PoolElement* pool);
    void ReleaseLargeAllocation(LargeAllocation* allocation);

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
};
