#pragma once
// "ALLOC_BUCKET": lock-free service of requests up to the largest size (128 bytes) with an
// alignment of at most 16. Each size class has an atomic free list; blocks are cut from 16 KiB
// pages taken from large blocks. Blocks carry no header: the page's first word names its size.
// Any thread; only page and block addition lock.
#include "Runtime/Memory/BaseAllocator.h"

class BucketAllocator : public BaseAllocator
{
public:
    BucketAllocator(const char* name, size_t granularity, int32_t numSizes, size_t blockSize, int32_t maxBlocks);
    ~BucketAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* pointer, size_t size, size_t alignment) override;
    void Deallocate(void* pointer) override;
    bool TryDeallocate(void* pointer) override;
    bool Contains(const void* pointer) const override;
    size_t GetPtrSize(const void* pointer) const override;

    size_t GetAllocatedMemorySize() const override;
    size_t GetReservedMemorySize() const override;
    size_t GetPeakAllocatedMemorySize() const override;
    size_t GetOverheadMemorySize() const override { return 0; }

    /// The largest request served (granularity × number of sizes).
    size_t GetLargestSize() const { return m_LargestSize; }
    /// Whether the request fits this allocator at all.
    bool CanAllocate(size_t size, size_t alignment) const { return alignment <= 16 && size <= m_LargestSize; }

private:
    struct Bucket;
    struct Block;
    // Fields are completed by the implementation file's needs.
    size_t m_LargestSize;
};
