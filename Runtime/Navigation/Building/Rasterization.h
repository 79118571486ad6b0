#pragma once
// Turns triangles into solid spans of a heightfield: each triangle is cut row by row and then
// cell by cell against the grid, and the height range of each cell's piece becomes a span with
// the triangle's area, merged into the column's sorted list. areaThreshold is the largest top
// difference, in voxels, at which a merged span takes the larger of the two areas.
//
// Each rasterizer answers false, with an error to the context, when a span pool cannot be
// allocated; the spans added before stay, and the caller abandons the heightfield.
#include <cstdint>

namespace NavBuild
{
class BuildContext;
struct Heightfield;

/// One triangle given by three corners of three floats.
bool RasterizeTriangle(BuildContext* context, const float* a, const float* b, const float* c, uint8_t area,
    Heightfield& heightfield, int32_t areaThreshold);
/// Triangles of three 32-bit vertex indices; a triangle naming a vertex outside the list is skipped.
bool RasterizeIndexedTriangles(BuildContext* context, const float* vertices, int32_t vertexCount, const int32_t* triangles,
    const uint8_t* areas, int32_t triangleCount, Heightfield& heightfield, int32_t areaThreshold);
/// As RasterizeIndexedTriangles with 16-bit indices.
bool RasterizeIndexedTriangles16(BuildContext* context, const float* vertices, int32_t vertexCount, const uint16_t* triangles,
    const uint8_t* areas, int32_t triangleCount, Heightfield& heightfield, int32_t areaThreshold);
/// Triangles as nine floats each (three corners).
bool RasterizeTriangleList(BuildContext* context, const float* vertices, const uint8_t* areas, int32_t triangleCount,
    Heightfield& heightfield, int32_t areaThreshold);
/// Adds one span (bottom < top, in voxels) to column (x, z), merging it with the spans it touches;
/// false for a cell outside the grid, an empty range or (with an error) no memory.
bool InsertSpan(BuildContext* context, Heightfield& heightfield, int32_t x, int32_t z, uint16_t bottom, uint16_t top,
    uint8_t area, int32_t areaThreshold);
} // namespace NavBuild
