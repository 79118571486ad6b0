#include "Runtime/Memory/BucketAllocator.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Threads/AtomicNode.h"
#include "Runtime/Core/Threads/AtomicStack.h"
#include "Runtime/Memory/Allocation.h"

// Layout: each large block is one C-library allocation. Pages are 16 KiB-aligned slices of it,
// starting one page past the block's first aligned address, so the last page still ends inside
// the block however far the C library's address was from alignment. A page's first word names
// its bucket's block size and blocks follow at page + 16, which is what lets a block carry no
// header. Free blocks double as AtomicNode links; only their first word (m_Next) is touched.
//
// Nothing is returned before destruction, so a block popped by a racing thread always stays
// readable, and the block table only ever grows: lookups read it without a lock.

namespace
{
constexpr uint32_t kBucketPageSize = 16 * 1024;
constexpr uint32_t kBucketPageHeader = 16;
constexpr uint32_t kBucketCursorIndexMask = 0xFF;
// Eight bits of block index in the page cursor.
constexpr int32_t kBucketMaxBlockIndexCount = 256;
// The cursor's offset bits must not wrap even after a few failed advances past the end.
constexpr size_t kBucketLargestBlockSize = size_t(1) << 31;

bool IsPowerOfTwo(size_t value)
{
    return value != 0 && (value & (value - 1)) == 0;
}
} // namespace

struct BucketAllocator::Bucket
{
    explicit Bucket(uint32_t blockSize) : m_BlockSize(blockSize), m_Stride((blockSize + 15) & ~uint32_t(15)) {}

    AtomicStack m_FreeList;
    std::atomic<int32_t> m_UsedBlocks{0};
    std::atomic<int32_t> m_PagesTaken{0};
    std::atomic<int32_t> m_PeakUsedBlocks{0};
    std::atomic<int32_t> m_CanGrow{1};
    uint32_t m_BlockSize;
    uint32_t m_Stride;
    Mutex m_PageMutex;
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

bool BucketAllocator::AddPage(Bucket& bucket)
{
    const uint32_t old = m_PageCursor.fetch_add(kBucketPageSize, std::memory_order_acq_rel);
    const uint32_t index = old & kBucketCursorIndexMask;
    const uint32_t offset = old & ~kBucketCursorIndexMask;
    if (uint64_t(offset) + kBucketPageSize < m_BlockSize)
    {
        char* page = m_Blocks[index].m_AlignedStart + offset;
        *reinterpret_cast<uint32_t*>(page) = bucket.m_BlockSize;
        const uint32_t count = (kBucketPageSize - kBucketPageHeader) / bucket.m_Stride;
        char* first = page + kBucketPageHeader;
        for (uint32_t i = 0; i + 1 < count; ++i)
            reinterpret_cast<AtomicNode*>(first + i * bucket.m_Stride)->m_Next =
                reinterpret_cast<AtomicNode*>(first + (i + 1) * bucket.m_Stride);
        bucket.m_FreeList.PushAll(reinterpret_cast<AtomicNode*>(first),
            reinterpret_cast<AtomicNode*>(first + (count - 1) * bucket.m_Stride));
        bucket.m_PagesTaken.fetch_add(1, std::memory_order_acq_rel);
        return true;
    }

    MutexAutoLock lock(m_BlockMutex);
    // Another thread added a block since our advance: the caller retries on the new one.
    if ((m_PageCursor.load(std::memory_order_acquire) & kBucketCursorIndexMask) != index)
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
    Bucket& bucket = *m_Buckets[index];
    for (;;)
    {
        if (AtomicNode* node = bucket.m_FreeList.Pop())
        {
            const int32_t used = bucket.m_UsedBlocks.fetch_add(1, std::memory_order_relaxed) + 1;
            int32_t peak = bucket.m_PeakUsedBlocks.load(std::memory_order_relaxed);
            while (peak < used && !bucket.m_PeakUsedBlocks.compare_exchange_weak(peak, used, std::memory_order_relaxed))
            {
            }
            return node;
        }
        if (bucket.m_CanGrow.load(std::memory_order_acquire) == 0)
            return nullptr;
        const int32_t pages = bucket.m_PagesTaken.load(std::memory_order_acquire);
        MutexAutoLock lock(bucket.m_PageMutex);
        // A page added while we waited for the lock may already hold our block.
        if (bucket.m_PagesTaken.load(std::memory_order_acquire) != pages)
            continue;
        if (bucket.m_CanGrow.load(std::memory_order_acquire) == 0 || !AddPage(bucket))
            return nullptr;
    }
}

BucketAllocator::Bucket* BucketAllocator::BucketForBlockSize(uint32_t blockSize) const
{
    if (m_Granularity == 0 || blockSize == 0 || blockSize % m_Granularity != 0)
        return nullptr;
    const uint32_t index = blockSize / m_Granularity - 1;
    return index < uint32_t(m_NumBuckets) ? m_Buckets[index] : nullptr;
}

void BucketAllocator::Deallocate(void* pointer)
{
    if (pointer == nullptr)
        return;
    const uintptr_t page = reinterpret_cast<uintptr_t>(pointer) & ~uintptr_t(kBucketPageSize - 1);
    Bucket* bucket = BucketForBlockSize(*reinterpret_cast<const uint32_t*>(page));
    if (bucket == nullptr)
    {
        // The page word of a real block always names a bucket; anything else is not ours.
        ReportFixedPlace("BucketAllocator::Deallocate: the pointer is not a bucket block", kLogModeInternalError);
        return;
    }
    bucket->m_FreeList.Push(static_cast<AtomicNode*>(pointer));
    bucket->m_UsedBlocks.fetch_sub(1, std::memory_order_relaxed);
}

const BucketAllocator::Block* BucketAllocator::FindBlock(const void* pointer) const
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
    Deallocate(pointer);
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

size_t BucketAllocator::GetAllocatedMemorySize() const
{
    size_t total = 0;
    for (int32_t i = 0; i < m_NumBuckets; ++i)
    {
        if (m_Buckets[i] != nullptr)
            total += size_t(m_Buckets[i]->m_BlockSize) * size_t(m_Buckets[i]->m_UsedBlocks.load(std::memory_order_relaxed));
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
        if (m_Buckets[i] != nullptr)
            total += size_t(m_Buckets[i]->m_BlockSize) *
                size_t(m_Buckets[i]->m_PeakUsedBlocks.load(std::memory_order_relaxed));
    }
    return total;
}
