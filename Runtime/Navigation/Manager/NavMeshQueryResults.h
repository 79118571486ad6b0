#pragma once
// What the navigation manager's queries hand to the script binding: the hit record of ray casts,
// nearest points and nearest edges, and the triangulation of the whole mesh.
#include <cstdint>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

/// Nine 4-byte fields, copied field by field into the managed record.
struct QueryHit
{
    Vector3f position;
    Vector3f normal;
    float distance;
    /// The flags (area bit) of the polygon concerned.
    int32_t mask;
    int32_t hit;
};
static_assert(sizeof(QueryHit) == 36, "the binding copies nine 4-byte fields");

/// A miss: position and distance +infinity, the rest 0.
void SetQueryMiss(QueryHit& hit);

struct NavMeshTriangulation
{
    /// One per triangle.
    dynamic_array<int32_t> areas{kMemDynamicArray};
    /// Three per triangle, into vertices.
    dynamic_array<int32_t> indices{kMemDynamicArray};
    dynamic_array<Vector3f> vertices{kMemDynamicArray};
};
