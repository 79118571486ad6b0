/*
 * Keeps the pointer and the capacity in step: the capacity is raised only after the memory call
 * has succeeded, so a refusal leaves either an empty block or the old one. A writer compares the
 * end it needs with the capacity and calls Grow before writing past it.
 */
#include "Runtime/Memory/Containers/GrowableBlock.h"

#include <cstring>

#include "Runtime/Memory/Allocation.h"

GrowableBlock::GrowableBlock(MemLabelIdentifier label, uint64_t initialCapacity, uint64_t minimumGrowth)
    : m_Label(label), m_Data(nullptr), m_Capacity(0), m_Used(0), m_MinimumGrowth(minimumGrowth)
{
    m_Data = static_cast<uint8_t*>(AllocateMemory(static_cast<size_t>(initialCapacity), kAlignment, m_Label,
        kAllocateOptionNone, __FILE__, __LINE__));
    if (m_Data != nullptr)
        m_Capacity = initialCapacity;
}

GrowableBlock::GrowableBlock(const GrowableBlock& other)
    : m_Label(other.m_Label), m_Data(nullptr), m_Capacity(0), m_Used(other.m_Used), m_MinimumGrowth(other.m_MinimumGrowth)
{
    if (other.m_Data == nullptr)
        return;
    m_Data = static_cast<uint8_t*>(AllocateMemory(static_cast<size_t>(other.m_Capacity), kAlignment, m_Label,
        kAllocateOptionNone, __FILE__, __LINE__));
    if (m_Data == nullptr)
        return;
    m_Capacity = other.m_Capacity;
    // The used count is the writer's own and may be stale; never copy past either buffer.
    const uint64_t copied = m_Used < m_Capacity ? m_Used : m_Capacity;
    if (copied != 0)
        std::memcpy(m_Data, other.m_Data, static_cast<size_t>(copied));
}

void GrowableBlock::Free()
{
    if (m_Data != nullptr)
        FreeMemory(m_Data, m_Label);
    m_Data = nullptr;
    m_Capacity = 0;
}

bool GrowableBlock::Grow(uint64_t from, uint64_t to)
{
    const uint64_t wanted = to > from ? to - from : 0;
    // A small request is raised to the minimum: with a minimum of 4096, Grow(1000, 1100) adds 4096
    // bytes and Grow(1000, 11000) adds 10000. The step goes on top of the whole capacity, not on
    // top of `from`.
    const uint64_t step = wanted > m_MinimumGrowth ? wanted : m_MinimumGrowth;
    // Tested by subtraction, because the sum itself could wrap.
    if (step > SIZE_MAX - m_Capacity)
        return false;
    const uint64_t capacity = m_Capacity + step;
    void* block = ReallocateMemory(m_Data, static_cast<size_t>(capacity), kAlignment, m_Label,
        kAllocateOptionNone, __FILE__, __LINE__);
    if (block == nullptr)
        return false;
    m_Data = static_cast<uint8_t*>(block);
    m_Capacity = capacity;
    return true;
}
