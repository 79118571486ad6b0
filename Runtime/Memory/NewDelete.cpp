// The process-wide operator new and delete: memory taken by plain new flows through the memory
// manager under the label NewDelete, for every module of the process.
#include <new>

#include "Runtime/Memory/Allocation.h"

namespace
{
constexpr const char* kNewSite = "Overloaded New";
constexpr const char* kNewArraySite = "Overloaded New[]";

void* AllocateForNew(size_t size, size_t alignment, const char* site)
{
    void* block = AllocateMemory(size == 0 ? 4 : size, alignment, kMemNewDelete, kAllocateOptionNone, site, 0);
    // The manager has reported the failure; a throwing new must not return null.
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

void* AllocateForNothrowNew(size_t size, size_t alignment, const char* site) noexcept
{
    return AllocateMemory(size, alignment, kMemNewDelete, kAllocateOptionNone, site, 0);
}
}

void* operator new(size_t size)
{
    return AllocateForNew(size, kDefaultMemoryAlignment, kNewSite);
}

void* operator new[](size_t size)
{
    return AllocateForNew(size, kDefaultMemoryAlignment, kNewArraySite);
}

void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return AllocateForNothrowNew(size, kDefaultMemoryAlignment, kNewSite);
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return AllocateForNothrowNew(size, kDefaultMemoryAlignment, kNewArraySite);
}

void* operator new(size_t size, std::align_val_t alignment)
{
    return AllocateForNew(size, static_cast<size_t>(alignment), kNewSite);
}

void* operator new[](size_t size, std::align_val_t alignment)
{
    return AllocateForNew(size, static_cast<size_t>(alignment), kNewArraySite);
}

void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return AllocateForNothrowNew(size, static_cast<size_t>(alignment), kNewSite);
}

void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return AllocateForNothrowNew(size, static_cast<size_t>(alignment), kNewArraySite);
}

void operator delete(void* pointer) noexcept { FreeMemory(pointer, kMemNewDelete); }
void operator delete[](void* pointer) noexcept { FreeMemory(pointer, kMemNewDelete); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept { FreeMemory(pointer, kMemNewDelete); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { FreeMemory(pointer, kMemNewDelete); }
void operator delete(void* pointer, size_t) noexcept { FreeMemory(pointer, kMemNewDelete); }
void operator delete[](void* pointer, size_t) noexcept { FreeMemory(pointer, kMemNewDelete); }
void operator delete(void* pointer, std::align_val_t) noexcept { FreeMemory(pointer, kMemNewDelete); }
void operator delete[](void* pointer, std::align_val_t) noexcept { FreeMemory(pointer, kMemNewDelete); }
void operator delete(void* pointer, size_t, std::align_val_t) noexcept { FreeMemory(pointer, kMemNewDelete); }
void operator delete[](void* pointer, size_t, std::align_val_t) noexcept { FreeMemory(pointer, kMemNewDelete); }
void operator delete(void* pointer, std::align_val_t, const std::nothrow_t&) noexcept
{
    FreeMemory(pointer, kMemNewDelete);
}
void operator delete[](void* pointer, std::align_val_t, const std::nothrow_t&) noexcept
{
    FreeMemory(pointer, kMemNewDelete);
}
