#pragma once
// Names the engine string without its definition, so headers that only pass strings by reference
// stay lean.

namespace core
{
template<typename T>
struct StringStorageDefault;
template<typename T, typename Storage>
class basic_string;
/// The engine's text type.
using string = basic_string<char, StringStorageDefault<char>>;
}
