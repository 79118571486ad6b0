#pragma once
// The pieces of the polygon mesh build that its files share and its tests reach: ear-clipping
// triangulation, the vertex weld, polygon merging, border-vertex removal and neighbour linking.
#include <cstdint>

namespace NavBuild
{
class BuildContext;
struct PolyMesh;

/// Ear-clips the polygon of n vertices (four ints each; x, z used) whose order `indices` gives
/// (changed on return) into tris (3 vertex numbers each). The triangle count, or minus the count
/// emitted before no ear could be cut.
int32_t triangulate(int32_t n, const int32_t* verts, int32_t* indices, int32_t* tris);
/// The vertex at (x, z) within 2 in y, or a new one; firstVert has 4096 heads, nextVert a link per vertex.
uint16_t AddMeshVertex(int32_t x, int32_t y, int32_t z, uint16_t* verts, int32_t* firstVert, int32_t* nextVert, int32_t& vertCount);
/// Merges polygons of `count` (vertsPerPoly slots each) while two share an edge and their union
/// stays convex within vertsPerPoly vertices, longest shared edge first; regs and areas (may be
/// null) follow their polygons. scratch holds vertsPerPoly entries.
void MergePolygonSet(uint16_t* polys, int32_t& count, const uint16_t* verts, int32_t vertsPerPoly, uint16_t* scratch,
    uint16_t* regs, uint8_t* areas);
/// Whether removing vertex v leaves a hole its polygons' other edges can close.
bool canRemoveVertex(BuildContext* context, const PolyMesh& mesh, uint16_t v);
/// Removes vertex v with its polygons and re-triangulates the hole, keeping at most polygonLimit polygons.
bool removeVertex(BuildContext* context, PolyMesh& mesh, uint16_t v, int32_t polygonLimit);
/// Fills the neighbour halves of the polygons from their shared edges; false when memory runs out.
bool LinkPolygonNeighbours(uint16_t* polys, int32_t polyCount, int32_t vertCount, int32_t vertsPerPoly);
/// The used vertex slots of a polygon.
int32_t CountPolygonVertices(const uint16_t* polygon, int32_t vertsPerPoly);
} // namespace NavBuild
