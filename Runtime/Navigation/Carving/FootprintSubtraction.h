#pragma once
// What is left of a convex polygon outside an obstacle footprint. Rather than clip against the
// footprint's complement, it starts from the piece inside (the tagged clipper's result and tags),
// joins every stretch of that part's outline lying on a footprint plane to the outline vertex
// farthest outside the plane, fans each inside vertex over the outline vertices between its two
// joins, and then merges the triangles greedily into convex pieces of at most 6 vertices (the tile
// polygon limit). An outline edge that still bounds the inside part gets no triangle. Any thread.
#include <cstdint>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Navigation/Carving/ConvexClipper.h"

/// One piece of a remainder: a triangle from the subtraction, up to 6 points after merging.
struct CarvePiece
{
    Vector3f points[6];
    int count;
};

/// Clears `pieces` and appends the remainder of `outline` (3 to 6 points) outside the footprint as
/// non-degenerate triangles. `inside`/`tags` are ClipTagged's result for that outline and `planes`.
void SubtractInside(const Vector3f* outline, int outlineCount, const Vector3f* inside, const int8_t* tags,
    int insideCount, const ClipPlane* planes, float tolerance, dynamic_array<CarvePiece>& pieces);
/// Merges two pieces across an exactly shared edge into `out` when the result has at most 6
/// points and every corner turns clockwise by more than 0.01 (twice its triangle's area).
bool TryMergePolygons(const CarvePiece& a, const CarvePiece& b, CarvePiece& out);
/// Each piece in turn absorbs, in one sweep from the last piece down, every later piece that merges.
void MergePieces(dynamic_array<CarvePiece>& pieces);
