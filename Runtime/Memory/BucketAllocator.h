#pragma once
// "ALLOC_BUCKET": lock-free service of requests up to the largest size (128 bytes) with an
// alignment of at most 16. Each size class has an atomic free list; blocks are cut from 16 KiB
// pages taken from large blocks. Blocks carry no header: the page's first word names its size.
// Any thread; only page and block addition lock.
#include "Runtime/Core/Threads/Mutex.h" // held by value: guards block addition
#include "Runtime/Memory/BaseAllocator.h"

class BucketAllocator : public BaseAllocator
{
public:
    /// Takes the first of at most `maxBlocks` blocks of `blockSize` bytes at once; when it can't,
    /// the allocator serves nothing. Blocks are only returned by the destructor.
    BucketAllocator(const char* name, size_t granularity, int32_t numSizes, size_t blockSize, int32_t maxBlocks);
    /// Frees the buckets, the blocks and the block table; once no thread uses the allocator.
    ~BucketAllocator() override;

    /// See BaseAllocator. Null for sizes above GetLargestSize, alignments above 16, and when the
    /// bucket is empty and may no longer grow (callers then use their own heap).
    void* Allocate(size_t size, size_t alignment) override;
    /// See BaseAllocator. A block that is large enough is kept; a refused move keeps the old block.
    void* Reallocate(void* pointer, size_t size, size_t alignment) override;
    /// See BaseAllocator. `pointer` must be a block of this allocator (not checked).
    void Deallocate(void* pointer) override;
    /// See BaseAllocator.
    bool TryDeallocate(void* pointer) override;
    /// Whether the pointer lies in one of the allocator's blocks.
    bool Contains(const void* pointer) const override;
    /// The bucket's block size for an owned block, else 0.
    size_t GetPtrSize(const void* pointer) const override;

    /// Block size × blocks in use, summed over the buckets.
    size_t GetAllocatedMemorySize() const override;
    /// Block size × blocks taken from the C library.
    size_t GetReservedMemorySize() const override;
    /// Block size × peak blocks in use, summed over the buckets.
    size_t GetPeakAllocatedMemorySize() const override;
    /// Blocks carry no header.
    size_t GetOverheadMemorySize() const override { return 0; }

    /// The largest request served (granularity × number of sizes).
    size_t GetLargestSize() const { return m_LargestSize; }
    /// Whether the request fits this allocator at all.
    bool CanAllocate(size_t size, size_t alignment) const { return alignment <= 16 && size <= m_LargestSize; }

    /// Whether the bucket serving `size` may still take new pages (test and diagnostics). Any thread.
    bool CanBucketGrow(size_t size) const;

private:
    struct Bucket;
    struct Block;

    bool AddBlock();
    bool AddPage(Bucket& bucket);
    const Block* FindBlock(const void* pointer) const;
    uint32_t PageBlockSize(const void* pointer) const;
    Bucket* BucketForBlockSize(uint32_t blockSize) const;

    uint32_t m_Granularity;
    uint32_t m_SizeShift;
    size_t m_LargestSize;
    uint32_t m_BlockSize;
    Block* m_Blocks;
    std::atomic<int32_t> m_BlockCount{0};
    // Bits 0-7: index of the block pages are cut from; the rest: byte offset of its next page.
    std::atomic<uint32_t> m_PageCursor{0};
    int32_t m_MaxBlocks;
    Bucket** m_Buckets;
    int32_t m_NumBuckets;
    Mutex m_BlockMutex;
};
