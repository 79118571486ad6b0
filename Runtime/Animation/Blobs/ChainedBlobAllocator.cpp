/*
 * Hands out memory by moving a cursor through the last block of a linked chain, and appends a
 * block when a request does not fit. Each block is one heap allocation with its header in front of
 * the usable bytes. Pointers stay valid as the chain grows, because blocks are never moved, and
 * all of them end together at Release.
 */
#include "Runtime/Animation/Blobs/ChainedBlobAllocator.h"

#include "Runtime/Memory/Allocation.h"

struct ChainedBlobAllocator::BlockHeader
{
    BlockHeader* next;
    uintptr_t start;
    size_t capacity;
};

namespace
{
constexpr size_t kBlockAlignment = 16;

uintptr_t AlignUp(uintptr_t value, size_t alignment)
{
    // Works only for powers of two: 0x1009 at 16 gives 0x1010.
    return (value + (alignment - 1)) & ~static_cast<uintptr_t>(alignment - 1);
}
} // namespace

ChainedBlobAllocator::ChainedBlobAllocator(MemLabelIdentifier label, size_t minimumBlockSize)
    : m_MinimumBlockSize(minimumBlockSize), m_Label(label)
{
}

ChainedBlobAllocator::~ChainedBlobAllocator()
{
    Release();
}

bool ChainedBlobAllocator::AppendBlock(size_t capacity, size_t alignment)
{
    if (alignment < kBlockAlignment)
        alignment = kBlockAlignment;
    // The usable area starts at the first multiple of the alignment behind the header: the slack
    // for that is the alignment itself at most. A request whose size overflows this is refused.
    const size_t slack = sizeof(BlockHeader) + alignment;
    if (capacity > SIZE_MAX - slack)
        return false;
    void* memory = AllocateMemory(capacity + slack, kBlockAlignment, m_Label, kAllocateOptionReturnNullIfOutOfMemory,
        __FILE__, __LINE__);
    if (memory == nullptr)
        return false;
    BlockHeader* block = static_cast<BlockHeader*>(memory);
    block->next = nullptr;
    // With a 24-byte header and alignment 16, the usable area starts 32 bytes into the allocation,
    // within the 40 bytes of slack.
    block->start = AlignUp(reinterpret_cast<uintptr_t>(block + 1), alignment);
    block->capacity = capacity;
    // The current block is always the last of the chain.
    if (m_CurrentBlock != nullptr)
        m_CurrentBlock->next = block;
    else
        m_FirstBlock = block;
    m_CurrentBlock = block;
    m_Cursor = block->start;
    return true;
}

void* ChainedBlobAllocator::Allocate(size_t size, size_t alignment)
{
    // AlignUp's mask needs a power of two, so other alignments are turned down before the chain is
    // touched.
    if (alignment == 0 || (alignment & (alignment - 1)) != 0)
        return nullptr;
    if (m_CurrentBlock != nullptr)
    {
        const uintptr_t end = m_CurrentBlock->start + m_CurrentBlock->capacity;
        const uintptr_t p = AlignUp(m_Cursor, alignment);
        // The first test catches an address that wrapped while being rounded up, and the second
        // keeps the subtraction from going below zero. With 8 bytes left after rounding, a request
        // for 8 fits and one for 9 goes to a new block.
        if (p >= m_Cursor && p <= end && size <= end - p)
        {
            m_Cursor = p + size;
            return reinterpret_cast<void*>(p);
        }
    }
    const size_t capacity = size > m_MinimumBlockSize ? size : m_MinimumBlockSize;
    if (!AppendBlock(capacity, alignment))
        return nullptr;
    // The new block's usable area starts at the alignment, so the request fits at its start.
    const uintptr_t p = m_Cursor;
    m_Cursor = p + size;
    return reinterpret_cast<void*>(p);
}

void ChainedBlobAllocator::Deallocate(void*)
{
}

void ChainedBlobAllocator::Reserve(size_t size)
{
    if (size == 0)
        return;
    // The size has to include padding between the later allocations, or the last of them may spill
    // into another block. The result is dropped because Allocate appends a block itself when
    // needed.
    AppendBlock(size, kBlockAlignment);
}

void ChainedBlobAllocator::Release()
{
    for (BlockHeader* block = m_FirstBlock; block != nullptr;)
    {
        // The link lives inside the block, so it is read before the block is freed.
        BlockHeader* next = block->next;
        FreeMemory(block, m_Label);
        block = next;
    }
    m_FirstBlock = nullptr;
    m_CurrentBlock = nullptr;
    m_Cursor = 0;
}

size_t ChainedBlobAllocator::GetBlockCount() const
{
    size_t count = 0;
    for (const BlockHeader* block = m_FirstBlock; block != nullptr; block = block->next)
        ++count;
    return count;
}

size_t ChainedBlobAllocator::GetBlockCapacity(size_t index) const
{
    const BlockHeader* block = m_FirstBlock;
    for (; block != nullptr && index > 0; block = block->next)
        --index;
    // An index past the end of the chain gives 0.
    return block != nullptr ? block->capacity : 0;
}
