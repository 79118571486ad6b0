#pragma once
// Whether a value may be moved to another address with a byte copy, the old bytes then dropped
// without running its destructor. True for trivially copyable types and for the engine's own
// containers, which hold no pointer into themselves (their heap blocks stay where they are).
// dynamic_array relies on it to grow through a plain reallocation of its block.
#include <type_traits>

#include "Runtime/Memory/Containers/StringFwd.h"

template<typename T>
class dynamic_array;

/// True when a T can be relocated with a byte copy; specialise for types that allow it.
template<typename T>
struct IsByteRelocatable : std::bool_constant<std::is_trivially_copyable_v<T>>
{
};

/// An array's fields (block pointer, label, size, capacity) do not point into the array itself.
template<typename T>
struct IsByteRelocatable<dynamic_array<T>> : std::true_type
{
};

/// With the default storage, inline text is found through the null heap pointer, not through a
/// pointer to the inline area.
template<typename T>
struct IsByteRelocatable<core::basic_string<T, core::StringStorageDefault<T>>> : std::true_type
{
};

/// Shorthand for IsByteRelocatable<T>::value.
template<typename T>
inline constexpr bool kIsByteRelocatable = IsByteRelocatable<T>::value;
