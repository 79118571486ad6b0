#pragma once
// The input-name table of one GPU program: entry i names input slot i. Every expression of the
// program resolves its identifiers against it, so one name has one slot across all of them. The
// table only grows. Not locked: one program's expressions are parsed on one thread.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"

class InputNameTable : public dynamic_array<core::string>
{
public:
    using dynamic_array<core::string>::dynamic_array;

    /// Index of the first entry with the same bytes (case-sensitive), or -1.
    int32_t Find(const core::string& name) const;
    /// The name's index, appending a copy first when it is absent.
    int32_t FindOrAdd(const core::string& name);
};
