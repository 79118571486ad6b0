#pragma once
// Routes a standard container's memory to a memory label: std::vector<T, stl_allocator<T, kMemX>>.
#include <cstddef>
#include <cstdint>

#include "Runtime/Memory/Allocation.h"

template<typename T, MemLabelIdentifier Label = kMemSTL, size_t Alignment = kDefaultMemoryAlignment>
class stl_allocator
{
public:
    using value_type = T;

    template<typename U>
    struct rebind
    {
        using other = stl_allocator<U, Label, Alignment>;
    };

    stl_allocator() noexcept = default;
    template<typename U>
    stl_allocator(const stl_allocator<U, Label, Alignment>&) noexcept
    {
    }

    T* allocate(size_t count)
    {
        // A product that wraps would hand out fewer bytes than asked for; SIZE_MAX is refused.
        const size_t bytes = count > SIZE_MAX / sizeof(T) ? SIZE_MAX : count * sizeof(T);
        return static_cast<T*>(AllocateMemory(bytes, Alignment, Label, kAllocateOptionNone, "", 0));
    }

    void deallocate(T* pointer, size_t) noexcept { FreeMemory(pointer, Label); }

    template<typename U>
    bool operator==(const stl_allocator<U, Label, Alignment>&) const noexcept
    {
        return true;
    }
};
