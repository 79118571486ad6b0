/*
 * Acquire pops a record of the wanted class or makes one, and Release pushes it back; in between
 * it belongs to the caller. Grow uses both to move ports into a larger record. Misses raise
 * m_Created and a flag, from which RefillIfRequested works out what to add.
 */
#include "Runtime/Playables/Manager/PortArrayPool.h"

#include <new>

#include "Runtime/Core/Logging/Assert.h"
#include "Runtime/Memory/Allocation.h"

PortArrays* PortArrayPool::MakeRecord(int32_t sizeClass)
{
    void* block = AllocateMemory(sizeof(PortArrays), alignof(PortArrays), kMemDirector);
    PortArrays* record = new (block) PortArrays();
    record->m_SizeClass = sizeClass;
    record->m_Inputs.reserve(size_t(PortArrayCapacityOfClass(sizeClass)));
    record->m_Outputs.reserve(size_t(PortArrayCapacityOfClass(sizeClass)));
    return record;
}

PortArrays* PortArrayPool::Acquire(int32_t sizeClass)
{
    QUELT_ASSERT(sizeClass >= 0 && sizeClass < kPortArraySizeClassCount, "a port record size class out of range");
    // The cast from node to record needs m_Node at the very start of PortArrays.
    PortArrays* record = reinterpret_cast<PortArrays*>(m_FreeLists[sizeClass].Pop());
    if (record == nullptr)
    {
        record = MakeRecord(sizeClass);
        m_Created[sizeClass].fetch_add(1, std::memory_order_relaxed);
        // One flag serves all classes; the refill finds the empty ones itself.
        m_RefillRequested.exchange(1, std::memory_order_relaxed);
    }
    m_InUse[sizeClass].fetch_add(1, std::memory_order_relaxed);
    // A recycled record may still hold its last user's ports.
    record->m_Inputs.resize_uninitialized(0);
    record->m_Outputs.resize_uninitialized(0);
    return record;
}

void PortArrayPool::Release(PortArrays* record)
{
    if (record == nullptr)
        return;
    // The push comes last: once on the list, the record can be taken by another thread.
    m_InUse[record->m_SizeClass].fetch_sub(1, std::memory_order_relaxed);
    m_FreeLists[record->m_SizeClass].Push(&record->m_Node);
}

PortArrays* PortArrayPool::Grow(PortArrays* record)
{
    // The top class grows in place and keeps its m_SizeClass, so Release still finds the right
    // list.
    if (record->m_SizeClass + 1 >= kPortArraySizeClassCount)
    {
        record->m_Inputs.reserve(record->m_Inputs.capacity() * 2);
        record->m_Outputs.reserve(record->m_Outputs.capacity() * 2);
        return record;
    }
    PortArrays* grown = Acquire(record->m_SizeClass + 1);
    for (const PlayablePort& port : record->m_Inputs)
        grown->m_Inputs.push_back(port);
    for (const PlayablePort& port : record->m_Outputs)
        grown->m_Outputs.push_back(port);
    // Released only after copying; the caller must now use the returned pointer.
    Release(record);
    return grown;
}

void PortArrayPool::RefillIfRequested()
{
    if (m_RefillRequested.load(std::memory_order_relaxed) == 0)
        return;
    for (int32_t sizeClass = 0; sizeClass < kPortArraySizeClassCount; ++sizeClass)
    {
        const int32_t created = m_Created[sizeClass].load(std::memory_order_relaxed);
        if (created <= 0 || !m_FreeLists[sizeClass].IsEmpty())
            continue;
        // With a factor of 1, a class that has created 3 records gets 3 more, 6 in all.
        const int32_t count = int32_t(float(created) * m_GrowthFactor);
        for (int32_t i = 0; i < count; ++i)
        {
            PortArrays* record = MakeRecord(sizeClass);
            m_Created[sizeClass].fetch_add(1, std::memory_order_relaxed);
            m_FreeLists[sizeClass].Push(&record->m_Node);
        }
    }
    m_RefillRequested.store(0, std::memory_order_relaxed);
}

void PortArrayPool::FreeAll()
{
    for (AtomicStack& freeList : m_FreeLists)
    {
        // Reaches only records on a free list, not those callers still hold.
        while (AtomicNode* node = freeList.Pop())
        {
            PortArrays* record = reinterpret_cast<PortArrays*>(node);
            record->~PortArrays();
            FreeMemory(record, kMemDirector);
        }
    }
}
