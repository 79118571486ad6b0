#include "Runtime/Memory/StackAllocator.h"

#include <cstdlib>

#include "Runtime/Memory/MemoryManager.h"

// Each block handed out is preceded by a 16-byte header: the top before it (so freeing the top
// can pop back), then its size times two with bit 0 marking a block freed below the top. The
// header's last 4 bytes are never written. Freed blocks below the top cost nothing until the
// blocks above them are freed; the pop then walks past all of them at once.

namespace
{
constexpr size_t kStackHeaderSize = 16;
constexpr uint32_t kStackFreedBit = 1;
// Sizes are stored doubled in 32 bits.
constexpr size_t kStackMaxBlockSize = size_t(1) << 31;

struct StackHeader
{
    char* previousTop;
    uint32_t sizeAndFreed;
    uint32_t unused;
};
static_assert(sizeof(StackHeader) == kStackHeaderSize, "the header is 16 bytes");

StackHeader* StackHeaderOf(const void* pointer)
{
    return reinterpret_cast<StackHeader*>(static_cast<char*>(const_cast<void*>(pointer)) - kStackHeaderSize);
}

size_t StackSizeOf(const void* pointer)
{
    return StackHeaderOf(pointer)->sizeAndFreed >> 1;
}

uintptr_t StackAlignUp(uintptr_t value, size_t alignment)
{
    return (value + alignment - 1) & ~uintptr_t(alignment - 1);
}

size_t StackEffectiveAlignment(size_t alignment)
{
    return alignment == 0 ? 1 : alignment;
}

size_t StackOverflowAlignment(size_t alignment)
{
    return alignment < 16 ? 16 : alignment;
}
}

StackAllocator::StackAllocator(size_t blockSize, MemLabelIdentifier overflowLabel, const char* name)
    : BaseAllocator(name)
    , m_Block(nullptr)
    , m_BlockSize(0)
    , m_RequestedSize(blockSize)
    , m_OverflowLabel(overflowLabel)
    , m_Top(nullptr)
{
    void* block = nullptr;
    if (blockSize != 0 && posix_memalign(&block, 16, blockSize) == 0)
    {
        m_Block = static_cast<char*>(block);
        m_BlockSize = blockSize;
        AddReserved(blockSize);
    }
    // Without a block every request overflows; the requested size lets frame maintenance retry.
}

StackAllocator::~StackAllocator()
{
    free(m_Block);
}

bool StackAllocator::IsInsideBlock(const void* pointer) const
{
    const char* address = static_cast<const char*>(pointer);
    return m_Block != nullptr && address >= m_Block && address < m_Block + m_BlockSize;
}

BaseAllocator* StackAllocator::GetOverflowAllocator() const
{
    return GetMemoryManager().GetAllocatorForLabel(m_OverflowLabel);
}

void* StackAllocator::Allocate(size_t size, size_t alignment)
{
    alignment = StackEffectiveAlignment(alignment);
    if (m_Block != nullptr && size < kStackMaxBlockSize && size <= m_BlockSize)
    {
        const uintptr_t blockStart = reinterpret_cast<uintptr_t>(m_Block);
        const uintptr_t blockEnd = blockStart + m_BlockSize;
        const uintptr_t freePosition =
            m_Top != nullptr ? reinterpret_cast<uintptr_t>(m_Top) + StackSizeOf(m_Top) : blockStart;
        const uintptr_t position = StackAlignUp(freePosition, alignment);
        const size_t headerSpace = StackAlignUp(kStackHeaderSize, alignment);
        if (position < blockEnd && headerSpace <= m_BlockSize &&
            blockEnd - position >= StackAlignUp(size + headerSpace, alignment))
        {
            char* block = reinterpret_cast<char*>(position + headerSpace);
            StackHeader* header = StackHeaderOf(block);
            header->previousTop = m_Top;
            header->sizeAndFreed = static_cast<uint32_t>(size * 2);
            m_Top = block;
            RegisterAllocation(size, kStackHeaderSize);
            return block;
        }
    }
    BaseAllocator* overflow = GetOverflowAllocator();
    return overflow != nullptr ? overflow->Allocate(size, StackOverflowAlignment(alignment)) : nullptr;
}

void StackAllocator::Deallocate(void* pointer)
{
    TryDeallocate(pointer);
}

bool StackAllocator::TryDeallocate(void* pointer)
{
    if (pointer == nullptr)
        return true;
    if (pointer == m_Top)
    {
        StackHeader* header = StackHeaderOf(pointer);
        RegisterDeallocation(header->sizeAndFreed >> 1, kStackHeaderSize);
        header->sizeAndFreed |= kStackFreedBit;
        m_Top = header->previousTop;
        while (m_Top != nullptr && (StackHeaderOf(m_Top)->sizeAndFreed & kStackFreedBit) != 0)
            m_Top = StackHeaderOf(m_Top)->previousTop;
        return true;
    }
    if (!IsInsideBlock(pointer))
    {
        if (BaseAllocator* overflow = GetOverflowAllocator())
            overflow->Deallocate(pointer);
        return true;
    }
    // Below the top: only flagged, its space returns when the blocks above it are freed. A
    // pointer too close to the block start cannot carry a header, and a block freed twice must
    // not be counted twice.
    if (static_cast<char*>(pointer) < m_Block + kStackHeaderSize)
        return true;
    StackHeader* header = StackHeaderOf(pointer);
    if ((header->sizeAndFreed & kStackFreedBit) != 0)
        return true;
    RegisterDeallocation(header->sizeAndFreed >> 1, kStackHeaderSize);
    header->sizeAndFreed |= kStackFreedBit;
    return true;
}

void* StackAllocator::Reallocate(void* pointer, size_t size, size_t alignment)
{
    if (pointer == nullptr)
        return Allocate(size, alignment);
    alignment = StackEffectiveAlignment(alignment);
    if (!IsInsideBlock(pointer))
    {
        BaseAllocator* overflow = GetOverflowAllocator();
        return overflow != nullptr ? overflow->Reallocate(pointer, size, StackOverflowAlignment(alignment)) : nullptr;
    }

    StackHeader* header = StackHeaderOf(pointer);
    const size_t oldSize = header->sizeAndFreed >> 1;
    const uintptr_t blockStart = reinterpret_cast<uintptr_t>(m_Block);
    const uintptr_t freePosition =
        m_Top != nullptr ? reinterpret_cast<uintptr_t>(m_Top) + StackSizeOf(m_Top) : blockStart;
    const uintptr_t freeOffset = StackAlignUp(freePosition, alignment) - blockStart;
    const bool aligned = (reinterpret_cast<uintptr_t>(pointer) & (alignment - 1)) == 0;
    // The top may grow into the free space behind it; any block may shrink in place.
    const bool withinBound = size < kStackMaxBlockSize && freeOffset <= m_BlockSize &&
        size < oldSize + (m_BlockSize - freeOffset);
    if (aligned && withinBound && (pointer == m_Top || size <= oldSize))
    {
        header->sizeAndFreed = static_cast<uint32_t>(size * 2);
        SubtractAllocated(oldSize);
        AddAllocated(size);
        return pointer;
    }

    return MoveBlock(*this, *this, pointer, oldSize, size, alignment);
}

bool StackAllocator::Contains(const void* pointer) const
{
    if (pointer == m_Top && pointer != nullptr)
        return true;
    if (m_Top != nullptr && IsInsideBlock(pointer))
        return true;
    const BaseAllocator* overflow = GetOverflowAllocator();
    return overflow != nullptr && overflow->Contains(pointer);
}

size_t StackAllocator::GetPtrSize(const void* pointer) const
{
    // Only blocks of the stack carry the header; reading before a foreign block would leave it.
    if (IsInsideBlock(pointer) && static_cast<const char*>(pointer) >= m_Block + kStackHeaderSize)
        return StackSizeOf(pointer);
    const BaseAllocator* overflow = GetOverflowAllocator();
    return overflow != nullptr ? overflow->GetPtrSize(pointer) : 0;
}

void StackAllocator::FrameMaintenance(bool)
{
    ResizeBlockToRequestedSize();
}

void StackAllocator::SetRequestedSize(size_t size)
{
    m_RequestedSize = size;
    ResizeBlockToRequestedSize();
}

void StackAllocator::ResizeBlockToRequestedSize()
{
    // Live blocks pin the memory: the size changes only while the stack is empty.
    if (m_RequestedSize == m_BlockSize || m_Top != nullptr || m_RequestedSize == 0)
        return;
    void* resized = realloc(m_Block, m_RequestedSize);
    if (resized == nullptr)
        return;
    SubtractReserved(m_BlockSize);
    m_Block = static_cast<char*>(resized);
    m_BlockSize = m_RequestedSize;
    AddReserved(m_BlockSize);
}
