#pragma once
// A query's scratch array that starts in a buffer on the query's stack and moves to the temporary
// allocator only when it outgrows it, so the usual query allocates nothing at all.
#include <cstddef>

#include "Runtime/Memory/Containers/DynamicArray.h"

template<class T, size_t Capacity>
class QueryScratch2D
{
public:
    explicit QueryScratch2D(MemLabelIdentifier label = kMemTempAlloc) : m_Array(label)
    {
        m_Array.assign_external(reinterpret_cast<T*>(m_Storage), Capacity);
        m_Array.clear();
    }
    QueryScratch2D(const QueryScratch2D&) = delete;
    QueryScratch2D& operator=(const QueryScratch2D&) = delete;

    dynamic_array<T>& Get() { return m_Array; }

private:
    alignas(T) unsigned char m_Storage[Capacity * sizeof(T)];
    dynamic_array<T> m_Array;
};
