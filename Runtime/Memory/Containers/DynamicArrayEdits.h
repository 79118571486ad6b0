#pragma once
// Edits in the middle of a dynamic_array of trivially copyable elements (pointers, small pairs):
// removing one element or a run of them and moving one element to another place, the elements
// between shifting. Storage the array only views is copied into storage of its own first, so the viewed block
// is never written.
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

#include "Runtime/Memory/Containers/DynamicArray.h"

namespace dynamic_array_detail
{
template<class T>
void MakeOwned(dynamic_array<T>& array)
{
    if (array.owns_data())
        return;
    dynamic_array<T> owned(array, array.GetMemoryLabel());
    array = std::move(owned);
}
} // namespace dynamic_array_detail

/// Removes element `index` (below the size); later elements move down one place.
template<class T>
void EraseArrayElement(dynamic_array<T>& array, size_t index)
{
    static_assert(std::is_trivially_copyable_v<T>, "elements are shifted with byte copies");
    dynamic_array_detail::MakeOwned(array);
    T* data = array.data();
    std::memmove(static_cast<void*>(data + index), static_cast<const void*>(data + index + 1),
        (array.size() - index - 1) * sizeof(T));
    array.pop_back();
}

/// Removes the `count` elements from `first` on (first + count at most the size); later elements
/// move down `count` places.
template<class T>
void EraseArrayRange(dynamic_array<T>& array, size_t first, size_t count)
{
    static_assert(std::is_trivially_copyable_v<T>, "elements are shifted with byte copies");
    if (count == 0)
        return;
    dynamic_array_detail::MakeOwned(array);
    T* data = array.data();
    std::memmove(static_cast<void*>(data + first), static_cast<const void*>(data + first + count),
        (array.size() - first - count) * sizeof(T));
    array.resize_uninitialized(array.size() - count);
}

/// Moves element `from` to place `to` (both below the size); the elements between shift by one
/// place towards `from`.
template<class T>
void MoveArrayElement(dynamic_array<T>& array, size_t from, size_t to)
{
    static_assert(std::is_trivially_copyable_v<T>, "elements are shifted with byte copies");
    if (from == to)
        return;
    dynamic_array_detail::MakeOwned(array);
    T* data = array.data();
    const T moved = data[from];
    if (from > to)
        std::memmove(static_cast<void*>(data + to + 1), static_cast<const void*>(data + to), (from - to) * sizeof(T));
    else
        std::memmove(static_cast<void*>(data + from), static_cast<const void*>(data + from + 1), (to - from) * sizeof(T));
    data[to] = moved;
}
