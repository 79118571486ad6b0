#pragma once
// Welds positions that fall within a tolerance of each other into one vertex: a hash of cells ten
// tolerances wide, each bucket a chain through `next`, newest vertex first. Different cells may share a
// bucket, so every lookup filters by distance. The grid indexes a vertex list it does not own. The
// carving mesh keeps 2048 buckets, the detail rebuild of one carved piece 64. One carving job owns it.
#include <cstdint>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

/// Vertex indices of a carved tile are 16 bits wide; 0xFFFF stays free so that a full mesh can
/// still be written as a tile (the writer's limit).
constexpr int kCarveMaxVertices = 0xFFFF;

/// The cell coordinate of one axis value for cells `cellSize` wide: value / cellSize truncated
/// towards zero after 0.99999994 is taken from a negative quotient (in effect the floor). Values
/// beyond 2^30 cells are pinned there, so nothing overflows an int.
int WeldCell(float value, float cellSize);
/// The bucket of a cell: 0x8da6b343 ix + 0xd8163841 iy + 0xcb1ab31f iz in wrapping 32-bit
/// arithmetic, masked by `bucketMask` (bucket count - 1).
uint32_t WeldBucket(int ix, int iy, int iz, uint32_t bucketMask);

template<int BucketCount>
struct VertexWeldGrid
{
    static_assert(BucketCount > 0 && (BucketCount & (BucketCount - 1)) == 0, "buckets are masked, not divided");

    float tolerance = 0.0f;
    dynamic_array<Vector3f>* vertices = nullptr;
    dynamic_array<int32_t> next{kMemTempAlloc}; // per vertex: the next in its bucket, -1 at the end
    int32_t buckets[BucketCount];

    /// Empties the chains (not the vertex list) and sets every bucket to -1.
    void Init(float weldTolerance, dynamic_array<Vector3f>* vertexList);
    /// Appends `position` to the vertex list and links it into its bucket, without searching;
    /// -1 when the list already holds kCarveMaxVertices or memory ran out.
    int Add(const Vector3f& position);
    /// The nearest vertex closer than the tolerance (strictly; the first met among equals), else -1.
    int Find(const Vector3f& position) const;
    /// Find, or Add when nothing is near.
    int FindOrAdd(const Vector3f& position);
};

using CarveWeldGrid = VertexWeldGrid<2048>;
using DetailWeldGrid = VertexWeldGrid<64>;
