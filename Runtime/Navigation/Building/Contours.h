#pragma once
// Contour tracing: one closed outline per region piece of a compact heightfield, traced cell by
// cell, simplified to the corners that matter and with the region's holes joined in, for the
// polygon mesh step to triangulate. Vertices are four ints: x (cells), y (voxels), z (cells) and
// w (flags below), with x and z measured from the first cell inside the border.
#include <cstdint>

namespace NavBuild
{
class BuildContext;
struct CompactHeightfield;

/// Low 16 bits of w: the region across the edge that ends at the vertex (tracing order).
constexpr int32_t kContourRegionMask = 0xFFFF;
/// w: the corner is where two border strips meet interior regions of one area.
constexpr int32_t kBorderVertexFlag = 0x10000;
/// w: the edge separates two areas.
constexpr int32_t kAreaBorderFlag = 0x20000;

/// rcBuildContours flags: split long edges along walls, between areas.
constexpr int32_t kContourTessellateWallEdges = 1;
constexpr int32_t kContourTessellateAreaEdges = 2;

struct Contour
{
    int32_t* verts; // simplified, four ints each
    int32_t vertCount;
    int32_t* rverts; // as traced
    int32_t rvertCount;
    uint16_t region;
    uint8_t area;
};

struct ContourSet
{
    Contour* contours;
    int32_t contourCount;
    float boundsMin[3]; // without the border
    float boundsMax[3];
    float cellSize;
    float cellHeight;
    int32_t width; // cells without the border
    int32_t height;
    int32_t borderWidth;
};

/// A zero-filled record (persistent), or null.
ContourSet* AllocContourSet();
/// Frees each contour's verts and rverts, the contour array and the record; null is ignored.
void FreeContourSet(ContourSet* contours);

/// Traces the regions of `compact` into `contours` (a fresh record): maxError in cells bounds how
/// far the simplified outline strays from the traced one on walls and area edges; edges longer
/// than maxEdgeLength (0: none) are split where `flags` asks. False, with an error, when memory
/// runs out; what was stored stays for FreeContourSet.
bool rcBuildContours(BuildContext* context, const CompactHeightfield& compact, float maxError, int32_t maxEdgeLength,
    ContourSet& contours, int32_t flags);
} // namespace NavBuild
