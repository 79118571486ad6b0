/*
 * Hands out raw storage and constructs or destroys elements in it as separate steps. Label and
 * alignment are template parameters and instances hold no state, so allocators with the same label
 * and alignment compare equal and can free each other's blocks.
 */
#pragma once
// The allocator the dense hash map asks for: the classic allocator interface (its typedefs and
// construct/destroy), over the engine's allocation functions under a memory label.
#include <cstddef>
#include <limits>
#include <new>

#include "Runtime/Memory/Allocation.h"

template <typename T, MemLabelIdentifier Label = kMemSTL, size_t Alignment = kDefaultMemoryAlignment>
class DenseHashMapAllocator
{
public:
    using value_type = T;
    using pointer = T*;
    using const_pointer = const T*;
    using reference = T&;
    using const_reference = const T&;
    using size_type = size_t;
    using difference_type = ptrdiff_t;

    // Has to be spelled out: the standard allocator traits can only derive a rebind when all
    // template parameters are types, and Label and Alignment are values.
    template <typename U>
    struct rebind
    {
        using other = DenseHashMapAllocator<U, Label, Alignment>;
    };

    DenseHashMapAllocator() noexcept = default;
    template <typename U>
    DenseHashMapAllocator(const DenseHashMapAllocator<U, Label, Alignment>&) noexcept
    {
    }

    // Uses the stricter of the two alignments: a type aligned to 64 with Alignment 16 gets 64. The
    // storage is returned unconstructed.
    pointer allocate(size_type count)
    {
        return static_cast<pointer>(AllocateMemory(count * sizeof(T), alignof(T) > Alignment ? alignof(T) : Alignment,
            Label, kAllocateOptionNone, __FILE__, __LINE__));
    }
    void deallocate(pointer block, size_type) noexcept { FreeMemory(block, Label); }
    size_type max_size() const noexcept { return std::numeric_limits<size_type>::max() / sizeof(T); }
    pointer address(reference value) const { return &value; }
    const_pointer address(const_reference value) const { return &value; }
    void construct(pointer at, const T& value) { new (at) T(value); }
    void destroy(pointer at) { at->~T(); }

    template <typename U>
    bool operator==(const DenseHashMapAllocator<U, Label, Alignment>&) const noexcept
    {
        return true;
    }
    template <typename U>
    bool operator!=(const DenseHashMapAllocator<U, Label, Alignment>&) const noexcept
    {
        return false;
    }
};
