#pragma once
// Merges the duplicate vertices of an indexed mesh in place: vertices at one position become one,
// the positions (and skins) are compacted in order of first occurrence, the 16-bit index list is
// rewritten to the merged vertices, and `remap` (resized to the old vertex count) gives every old
// vertex its new number.
//
//     dynamic_array<uint16_t> remap(kMemGeometry);
//     if (WeldVertexPositions(positions, indices, remap))
//         ...   // positions shrank; indices point at the merged vertices
//
// Positions compare exactly (+0 equals -0, a NaN coordinate matches nothing). Vertex numbers are
// 16-bit: more than 65,536 positions, an index that is not below the position count, or a skin
// list that is neither empty nor one record per position is reported, and false comes back with
// every list untouched. Any thread; the lists are the caller's.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

struct BoneWeights4;
struct Vector3f;

/// Welds equal positions; true when at least one vertex was merged.
bool WeldVertexPositions(dynamic_array<Vector3f>& positions, dynamic_array<uint16_t>& indices,
    dynamic_array<uint16_t>& remap);
/// Welds equal positions whose skins also agree (weights within 1e-6, bone indices equal); with an
/// empty skin list the same as WeldVertexPositions. True when at least one vertex was merged.
bool WeldVertexPositionsAndSkin(dynamic_array<Vector3f>& positions, dynamic_array<BoneWeights4>& skin,
    dynamic_array<uint16_t>& indices, dynamic_array<uint16_t>& remap);
