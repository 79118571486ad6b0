#pragma once
// Scratch of a sub-emitter collection, which the main thread makes for every update it schedules:
// on the stack while small, under "TempAlloc" from kStackBytes on, freed with the holder.
#include <cstddef>

#include "Runtime/Memory/Allocation.h"

template<typename T, size_t kStackBytes = 2000>
class SubEmitterScratch
{
public:
    explicit SubEmitterScratch(size_t count)
    {
        if (count * sizeof(T) < kStackBytes)
            m_Data = reinterpret_cast<T*>(m_Stack);
        else
            m_Data = m_Heap = static_cast<T*>(AllocateMemory(count * sizeof(T), alignof(T), kMemTempAlloc));
    }
    ~SubEmitterScratch()
    {
        if (m_Heap != nullptr)
            FreeMemory(m_Heap, kMemTempAlloc);
    }
    SubEmitterScratch(const SubEmitterScratch&) = delete;
    SubEmitterScratch& operator=(const SubEmitterScratch&) = delete;
    T* data() { return m_Data; }
    T& operator[](size_t index) { return m_Data[index]; }

private:
    alignas(T) unsigned char m_Stack[kStackBytes];
    T* m_Data = nullptr;
    T* m_Heap = nullptr;
};
