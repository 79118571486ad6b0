#pragma once
#include <new>
#include <utility>
#include "Runtime/Memory/Allocation.h"

template<typename T, typename... Args>
T* NewReleasable(Args&&... args)
{
    void* memory = AllocateMemoryForLabel(sizeof(T), 16, kMemGfxDevice, __FILE__, __LINE__);
    return new (memory) T(std::forward<Args>(args)...);
}
