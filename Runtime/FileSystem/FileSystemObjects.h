#pragma once
// Making and destroying the file system's heap objects (handlers, sources, per-file content
// handlers) under a memory label, so each one is freed under the label it was made with. Any thread.
#include <new>
#include <type_traits>
#include <utility>

#include "Runtime/Memory/Allocation.h"

/// A new T constructed with the arguments in memory under the label; null when none is left.
template<class T, class... Arguments>
T* NewFileSystemObject(MemLabelIdentifier label, Arguments&&... arguments)
{
    void* block = AllocateMemory(sizeof(T), alignof(T), label, kAllocateOptionNone, __FILE__, __LINE__);
    return block != nullptr ? new (block) T(std::forward<Arguments>(arguments)...) : nullptr;
}

/// Destroys an object made by NewFileSystemObject under the same label; null is ignored.
template<class T>
void DeleteFileSystemObject(T* object, MemLabelIdentifier label)
{
    if (object == nullptr)
        return;
    // The block starts at the most derived object, which need not be this pointer's address.
    void* block;
    if constexpr (std::is_polymorphic_v<T>)
        block = dynamic_cast<void*>(object);
    else
        block = object;
    object->~T();
    FreeMemory(block, label);
}
