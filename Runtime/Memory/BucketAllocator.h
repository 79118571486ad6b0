#pragma once
// "ALLOC_BUCKET": service of requests up to the largest size (128 bytes) with an alignment of at
// most 16, without a lock or a locked instruction on the common path. Any thread; only page and
// block addition, and a thread's first use of the allocator, lock.
//
// Design:
// - Blocks are cut from 16 KiB pages taken from large blocks. A page's first word names its
//   block size, so a block carries no header; the page's second word names the thread cache
//   that owns the page.
// - Every thread that uses the allocator has a cache of its own (one per allocator and thread):
//   per size class a free list that only that thread touches, and a list of blocks other threads
//   freed back to it. Allocating pops the own list; freeing an own block pushes it there. Both
//   are plain loads and stores.
// - Refills are batched: an empty own list takes a whole page (one atomic add on the page
//   cursor), or every block that other threads handed back (one atomic exchange).
// - A block freed on another thread goes back to the cache owning its page: one compare-and-swap
//   on that cache's list for the size class, which sits on a cache line of its own. No lock is
//   shared between threads, and nothing ever pops single blocks from a shared list, so the list
//   needs no tag against reuse.
// - A thread that ends leaves its cache, with its blocks, for the next thread that starts using
//   the allocator. While no page can be cut any more, a thread out of blocks also takes the free
//   blocks of caches that no thread holds; it looks through them only while a per-size hint,
//   set when such a cache gets free blocks of the size, says there may be some, so that a used-up
//   region costs a few loads per miss rather than a walk over every cache.
// - Statistics are kept per thread (blocks allocated minus blocks freed by that thread; a thread
//   that frees another thread's blocks counts below zero) and summed when read. The peak of a
//   size class is raised to the sum whenever a thread cuts a page, when a thread's empty list
//   finds no block while its own count is at a new high, and on every read, so it can miss a
//   short rise of other threads; on one thread it is exact.
// - Free blocks sitting in another live thread's cache cannot serve this thread: once the blocks
//   are used up, a thread with an empty list answers null and its caller uses its own heap.
#include "Runtime/Core/Threads/Mutex.h" // held by value: guards block addition
#include "Runtime/Memory/BaseAllocator.h"

class BucketAllocator final : public BaseAllocator
{
public:
    /// Takes the first of at most `maxBlocks` blocks of `blockSize` bytes at once; when it can't,
    /// the allocator serves nothing. Blocks are only returned by the destructor.
    BucketAllocator(const char* name, size_t granularity, int32_t numSizes, size_t blockSize, int32_t maxBlocks);
    /// Frees the buckets, the blocks, the block table and the thread caches; once no thread uses
    /// the allocator any more (a thread that still holds a cache frees it when it ends).
    ~BucketAllocator() override;

    /// See BaseAllocator. Null for sizes above GetLargestSize, alignments above 16, and when the
    /// calling thread has no free block of the size and no page can be cut (callers then use their
    /// own heap).
    void* Allocate(size_t size, size_t alignment) override;
    /// The common path of Allocate for a size of 1 to GetLargestSize with an alignment of at most
    /// 16: a block from the calling thread's own list, or null when that list is empty or the
    /// thread has no cache yet (the caller then goes through Allocate).
    void* AllocateFromThreadCache(size_t size);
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
    /// Leaves the calling thread's cache, with its free blocks, to the next thread that needs one.
    void ThreadCleanup() override;

    /// The largest request served (granularity × number of sizes).
    size_t GetLargestSize() const { return m_LargestSize; }
    /// Whether the request fits this allocator at all.
    bool CanAllocate(size_t size, size_t alignment) const { return alignment <= 16 && size <= m_LargestSize; }

    /// Whether the bucket serving `size` may still take new pages (test and diagnostics). Any thread.
    bool CanBucketGrow(size_t size) const;

    struct ThreadCache;

private:
    struct Bucket;
    struct Block;

    ThreadCache* GetThreadCache();
    ThreadCache* AttachThreadCache();
    ThreadCache* AdoptDetachedCache();
    ThreadCache* CreateThreadCache();
    void* AllocateSlow(ThreadCache& cache, uint32_t index);
    bool StealDetachedBlocks(Bucket& bucket, ThreadCache& cache, uint32_t index);
    void MarkDetachedBlocks(const ThreadCache& cache);
    void RaisePeak(uint32_t index) const;
    int64_t UsedBlocks(uint32_t index) const;
    bool AddBlock();
    bool AddPage(Bucket& bucket, ThreadCache& cache, uint32_t index);
    const Block* FindBlock(const void* pointer) const;
    void FreeBlock(void* pointer);
    uint32_t PageBlockSize(const void* pointer) const;

    friend struct BucketThreadExit;
    static void DetachFromThread(ThreadCache* cache);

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
    // Every cache ever made for this allocator (they live as long as it does), newest first.
    std::atomic<ThreadCache*> m_ThreadCaches{nullptr};
    // Caches no thread holds: the next thread to start using the allocator takes one of them.
    std::atomic<int32_t> m_DetachedCaches{0};
};
