#pragma once
// The polygon mesh of a tile: convex polygons of at most vertsPerPoly vertices over one shared,
// de-duplicated vertex list, each with its region and area and, per edge, the polygon across it
// or a tile-side portal. Built from a contour set; the detail mesh and the tile writer read it.
#include <cstdint>

namespace NavBuild
{
class BuildContext;
struct ContourSet;

/// An unused vertex slot or an edge without a neighbour.
constexpr uint16_t kMeshNullIndex = 0xFFFF;
/// A neighbour entry naming a tile side (low 4 bits: 0 x = 0, 1 z = height, 2 x = width, 3 z = 0).
constexpr uint16_t kPortalEdgeFlag = 0x8000;
/// The most contour vertices a mesh may be built from.
constexpr int32_t kMaxMeshContourVertices = 0xFFFD;
/// The most polygons a mesh may hold: a neighbour entry with the portal bit names a side, not a
/// polygon, so polygon indices stay below it.
constexpr int32_t kMaxMeshPolygons = 0x7FFF;

struct PolyMesh
{
    uint16_t* verts; // vertCount × (x, y, z) in cells and voxels from boundsMin
    uint16_t* polys; // polyCapacity × 2 × vertsPerPoly: vertex indices, then neighbour entries
    uint16_t* regs; // polyCapacity
    uint32_t* flags; // polyCount, zero from the build
    uint8_t* areas; // polyCapacity
    int32_t vertCount;
    int32_t polyCount;
    int32_t polyCapacity;
    int32_t vertsPerPoly;
    float boundsMin[3];
    float boundsMax[3];
    float cellSize;
    float cellHeight;
    int32_t borderWidth;
};

/// A zero-filled record (persistent), or null.
PolyMesh* AllocPolyMesh();
/// Frees the five arrays and the record; null is ignored.
void FreePolyMesh(PolyMesh* mesh);

/// Triangulates each contour, merges its triangles into convex polygons of up to vertsPerPoly
/// (3..6) vertices, removes the border vertices the contours marked, links neighbours and, with a
/// border, marks the tile-side portals. False, with an error, when memory runs out or the counts
/// exceed the mesh's 16-bit fields; what was allocated stays for FreePolyMesh.
bool rcBuildPolyMesh(BuildContext* context, const ContourSet& contours, int32_t vertsPerPoly, PolyMesh& mesh);
/// Joins the meshes of several tiles (same cell size and vertsPerPoly) into one, welding shared
/// vertices and keeping only the portals on the merged bounds' sides.
bool rcMergePolyMeshes(BuildContext* context, PolyMesh** meshes, int32_t count, PolyMesh& mesh);
/// Copies a mesh into an empty record.
bool rcCopyPolyMesh(BuildContext* context, const PolyMesh& source, PolyMesh& destination);
} // namespace NavBuild
