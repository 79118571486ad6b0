/*
 * Supplies what allocators share: a unique identifier, an ownership-checked free, a block move
 * between two allocators, and the counters, whose allocated total feeds the peak as it grows.
 */
#include "Runtime/Memory/BaseAllocator.h"

#include <cstring>

namespace
{
// Starts at 1 because the bucket allocator's per-thread record uses 0 for "no cache".
std::atomic<int32_t> g_NextAllocatorIdentifier{1};
}

BaseAllocator::BaseAllocator(const char* name)
    : m_Name(name)
    , m_AllocatorIdentifier(g_NextAllocatorIdentifier.fetch_add(1, std::memory_order_relaxed))
{
}

bool BaseAllocator::TryDeallocate(void* pointer)
{
    if (!Contains(pointer))
        return false;
    Deallocate(pointer);
    return true;
}

void* BaseAllocator::MoveBlock(BaseAllocator& target, BaseAllocator& owner, void* pointer, size_t oldSize,
    size_t size, size_t alignment)
{
    void* block = target.Allocate(size, alignment);
    if (block == nullptr)
        return nullptr;
    // Growing 100 bytes to 160 copies 100, shrinking 160 to 40 copies 40, so neither block is
    // overrun.
    memcpy(block, pointer, oldSize < size ? oldSize : size);
    // Freed only after the copy, since an allocator may write its free-list link into the block.
    owner.Deallocate(pointer);
    return block;
}

void BaseAllocator::RegisterAllocation(size_t size, size_t overhead)
{
    m_NumAllocations.store(m_NumAllocations.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    AddOverhead(overhead);
    AddAllocated(size);
}

void BaseAllocator::RegisterDeallocation(size_t size, size_t overhead)
{
    m_NumAllocations.store(m_NumAllocations.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
    SubtractOverhead(overhead);
    SubtractAllocated(size);
}

void BaseAllocator::AddAllocated(size_t bytes)
{
    Add(m_TotalAllocatedBytes, bytes);
    UpdatePeak();
}

void BaseAllocator::UpdatePeak()
{
    const size_t allocated = m_TotalAllocatedBytes.load(std::memory_order_relaxed);
    // Frees never lower the peak: after +100, -100, +60 it still reads 100.
    if (allocated > m_PeakAllocatedBytes.load(std::memory_order_relaxed))
        m_PeakAllocatedBytes.store(allocated, std::memory_order_relaxed);
}
