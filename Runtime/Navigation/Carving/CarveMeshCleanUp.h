#pragma once
// Tidies a carving mesh after a pass changed it, so that it can be written as a tile: slivers
// (collinear, counter-clockwise or nearly flat pieces) go, their short edges collapsed in every
// polygon so neighbours stay joined; repeated vertices go; unused vertices go and the rest are
// renumbered by first use; and neighbours are found from shared edges (index + 1, 0 where none).
// Two polygons are neighbours only when they use the same two vertex indices in opposite
// directions, which is why carving welds. No welded lookup may follow (the weld grid is stale).
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

struct CarveMesh;

/// One edge used by up to two polygons; 0xFFFF for none.
struct CarveSharedEdge
{
    uint16_t vertex0, vertex1; // vertex0 < vertex1
    uint16_t polygon0, polygon1;
    uint16_t edge0, edge1;     // the slot where the edge starts in each polygon
};

/// RemoveSlivers, RemoveRepeatedVertices, CompactVertices, BuildAdjacency.
void CleanUp(CarveMesh& mesh);
void RemoveSlivers(CarveMesh& mesh);
/// Collapses the polygon's edges shorter than the tolerance in the whole mesh, shortest first, then
/// removes the polygon.
void RemovePolygonCollapsingEdges(CarveMesh& mesh, int index);
void RemoveRepeatedVertices(CarveMesh& mesh);
void CompactVertices(CarveMesh& mesh);
/// The first two steps of BuildAdjacency into `edges` (emptied first).
void FindSharedEdges(const CarveMesh& mesh, dynamic_array<CarveSharedEdge>& edges);
void BuildAdjacency(CarveMesh& mesh);
