#pragma once
// The detail mesh of a tile: per polygon of the polygon mesh, a small triangle mesh whose points
// follow the walkable surface of the compact heightfield within a tolerance, so that heights read
// from the navigation mesh match the ground.
#include <cstdint>

namespace NavBuild
{
class BuildContext;
struct CompactHeightfield;
struct PolyMesh;

/// A polygon's share of the detail mesh: its first vertex and triangle and their counts. Its
/// first vertices are the polygon's corners in order, then outline points, then inner samples.
struct DetailSubMesh
{
    uint32_t baseVert;
    uint32_t vertCount;
    uint32_t baseTri;
    uint32_t triCount;
};

/// Per triangle edge flag: the edge lies on an edge of its polygon (bits 0, 2, 4 for the edges
/// first-second, second-third, third-first).
constexpr uint16_t kDetailEdgeOnPolygonBoundary = 1;

struct PolyMeshDetail
{
    DetailSubMesh* meshes; // meshCount, one per polygon
    float* verts; // vertCount × (x, y, z), world units
    uint16_t* tris; // triCount × (three indices local to the sub-mesh, edge flags)
    int32_t meshCount;
    int32_t vertCount;
    int32_t triCount;
};

/// A zero-filled record (persistent), or null.
PolyMeshDetail* AllocPolyMeshDetail();
/// Frees the three arrays and the record; null is ignored.
void FreePolyMeshDetail(PolyMeshDetail* detail);

/// Builds the detail mesh of every polygon: edges tessellated every sampleDist (world units),
/// inner points added where the surface departs by more than sampleMaxError from the triangles.
/// False, with an error, when memory runs out; what was allocated stays for FreePolyMeshDetail.
bool rcBuildPolyMeshDetail(BuildContext* context, const PolyMesh& mesh, const CompactHeightfield& compact, float sampleDist,
    float sampleMaxError, PolyMeshDetail& detail);
/// Concatenates detail meshes (null entries skipped) into one empty record.
bool JoinDetailMeshes(BuildContext* context, PolyMeshDetail** meshes, int32_t count, PolyMeshDetail& detail);
} // namespace NavBuild
