#pragma once
// Quads as triangle lists: each run of four indices a b c d becomes a b c, a c d, the winding of
// the quad kept. Any thread.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

/// False (and `out` left empty) when the count is not a multiple of 4.
bool ExpandQuadsToTriangles(const uint16_t* quadIndices, uint32_t count, dynamic_array<uint16_t>& out);
