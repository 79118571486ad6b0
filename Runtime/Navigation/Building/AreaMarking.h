#pragma once
// Volumes placed in the scene overwrite the area of the walkable spans of a compact heightfield
// whose floors they contain. Positions are in world units; area 0 is never overwritten, so a
// span that is not walkable stays so. A volume outside the grid changes nothing.
#include <cstdint>

namespace NavBuild
{
class BuildContext;
struct CompactHeightfield;

/// Every walkable span whose floor lies in the box gets the area.
void MarkAreaInBox(BuildContext* context, const float* boxMin, const float* boxMax, uint8_t area, CompactHeightfield& compact);
/// Walkable spans in [yMin, yMax] whose cell centre lies inside the polygon (x, z of each point).
void MarkAreaInConvexPolygon(BuildContext* context, const float* points, int32_t pointCount, float yMin, float yMax,
    uint8_t area, CompactHeightfield& compact);
/// Walkable spans from the base up to the height whose cell centre lies strictly within the radius.
void MarkAreaInCylinder(BuildContext* context, const float* baseCentre, float radius, float height, uint8_t area,
    CompactHeightfield& compact);
/// Walkable spans in the box whose cell centre at floor − half a voxel lies inside every plane
/// (a·x + b·y + c·z + d ≤ 0; four floats each). A higher area replaces a lower one only; area 0
/// clears any walkable span.
void MarkAreaInConvexVolume(BuildContext* context, const float* boxMin, const float* boxMax, const float* planes,
    int32_t planeCount, uint8_t area, CompactHeightfield& compact);

/// Moves the polygon's edges outward by `offset` in x, z, bevelling sharp convex corners with two
/// points. The number of points written, or 0 when they do not fit in `capacity`.
int32_t OffsetPolygon(const float* points, int32_t pointCount, float offset, float* outPoints, int32_t capacity);
} // namespace NavBuild
