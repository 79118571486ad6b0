#pragma once
// The per-polygon work of the detail mesh build, shared by its files and reached by its tests:
// the height patch gathered from the compact heightfield and the polygon's own triangulation.
#include <cstdint>

namespace NavBuild
{
class BuildContext;
class IntArray;
struct CompactHeightfield;

/// Floor heights (voxels) of the cells under one polygon; kUnsetHeight where none is known.
struct HeightPatch
{
    uint16_t* data;
    int32_t minX; // patch origin in cells, without the grid border
    int32_t minZ;
    int32_t width;
    int32_t height;
};

constexpr uint16_t kUnsetHeight = 0xFFFF;
/// Limits of one polygon's detail mesh.
constexpr int32_t kMaxDetailVerts = 127;
constexpr int32_t kMaxDetailTris = 255;
constexpr int32_t kMaxDetailEdgeSegments = 31;

/// Fills the patch from the spans of `region` under the polygon (corners in mesh units), or from
/// the span nearest a corner when the region has none there, then floods the unset cells.
void GatherHeightPatch(const uint16_t* polygon, int32_t cornerCount, const uint16_t* meshVerts, int32_t border,
    const CompactHeightfield& compact, HeightPatch& patch, IntArray& queue, uint16_t region);
/// The patch height (voxels) under a point relative to the mesh bounds, or the nearest set
/// neighbour's, or fy / cellHeight.
uint16_t SampleHeight(float fx, float fy, float fz, float inverseCellSize, float cellHeight, const HeightPatch& patch);
/// The points (at most kMaxDetailVerts, three floats each, into `points`) and triangles (four ints
/// each: three point indices and 0) of one polygon of `cornerCount` corners.
void buildPolyDetail(BuildContext* context, const float* corners, int32_t cornerCount, float sampleDist, float sampleMaxError,
    const CompactHeightfield& compact, const HeightPatch& patch, float* points, int32_t& pointCount, IntArray& tris,
    IntArray& edges, IntArray& samples);
/// Whether both points lie within 0.001 (x, z) of one edge of the polygon (three floats per corner).
bool EdgeOnPolygonBoundary(const float* va, const float* vb, const float* polygon, int32_t cornerCount);
} // namespace NavBuild
