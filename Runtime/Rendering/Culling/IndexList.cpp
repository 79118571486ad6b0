/*
 * Gives an index list its storage and takes it back, under the same memory label both times.
 */
#include "Runtime/Rendering/Culling/IndexList.h"

#include "Runtime/Memory/Allocation.h"

void AllocateIndexList(IndexList& list, int32_t capacity)
{
    list.m_Size = 0;
    // An earlier pointer is overwritten, not freed, so the list must not own storage on entry.
    list.m_Indices = nullptr;
    list.m_Capacity = 0;
    if (capacity <= 0)
        return;
    list.m_Indices = static_cast<int32_t*>(
        AllocateMemory(sizeof(int32_t) * static_cast<size_t>(capacity), 16, kMemTempJobAlloc, kAllocateOptionNone, __FILE__, __LINE__));
    if (list.m_Indices != nullptr)
        list.m_Capacity = capacity;
}

void FreeIndexList(IndexList& list)
{
    FreeMemory(list.m_Indices, kMemTempJobAlloc);
    list.m_Indices = nullptr;
    list.m_Size = 0;
    list.m_Capacity = 0;
}
