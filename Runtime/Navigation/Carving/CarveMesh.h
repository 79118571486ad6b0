#pragma once
// The editable copy of one tile's polygons that obstacle carving cuts: convex polygons over one
// shared vertex list, each remembering the tile polygon it descends from. Positions are in the
// tile's frame shifted by the tile centre ((boundsMin + boundsMax) / 2); the carved-tile builder
// subtracts it when filling and adds it back when writing. Polygons are clockwise seen from above:
// (b.x - a.x)(c.z - a.z) - (b.z - a.z)(c.x - a.x) < 0 at a convex corner a, b, c.
//
// Pieces cut from neighbouring polygons stay connected because their vertices are welded: a new
// vertex closer than the tolerance to an existing one reuses it. The weld grid is not updated by
// the clean-up (which renumbers the vertices), so no welded lookup may follow it. One carving job
// owns a mesh; every array lives under "TempAlloc".
#include <cstdint>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Navigation/Carving/VertexWeldGrid.h"

struct TilePolygon;

/// At most this many polygons: neighbours hold index + 1 and the edge records use 0xFFFF as none.
constexpr int kCarveMaxPolygons = 0xFFFF;

struct CarvePolygon
{
    uint16_t neighbours[6]; // per edge k (slot k to k + 1): 0 none, else index + 1 of the polygon across
    uint16_t vertices[6];   // slots at and past vertexCount are 0
    uint8_t vertexCount;
    uint8_t carved;         // 1 for a piece made by carving
};

struct CarveMesh
{
    dynamic_array<CarvePolygon> polygons;
    dynamic_array<Vector3f> vertices;
    dynamic_array<int32_t> sourcePolygons; // parallel to polygons: the tile polygon each descends from
    CarveWeldGrid weldGrid;
    float tolerance = 0.0f;
    /// Set when an operation would pass the 16-bit vertex or polygon limits or a fixed clip
    /// capacity, or memory ran out: the mesh no longer describes the carve and must not be written.
    bool limitExceeded = false;

    CarveMesh();
    CarveMesh(const CarveMesh&) = delete;
    CarveMesh& operator=(const CarveMesh&) = delete;

    /// Empties every array, clears the grid and sets both tolerances.
    void Init(float weldTolerance);
    /// Room for the given numbers of vertices and polygons.
    void Reserve(int vertexCapacity, int polygonCapacity);
    /// Appends a vertex without searching (tile vertices are never merged with each other); -1 on a limit.
    int AddVertex(const Vector3f& position);
    /// Appends a copy of a tile polygon (not carved, no neighbours) descending from `sourceIndex`.
    void AddTilePolygon(const TilePolygon& tilePolygon, int sourceIndex);
    /// The nearest vertex closer than the tolerance, else a new one; -1 on a limit.
    int FindOrAddVertex(const Vector3f& position);
    /// A polygon over welded vertices for `count` (3 to 6) points; false on a limit.
    bool MakeWeldedPolygon(const Vector3f* points, int count, uint8_t carved, CarvePolygon& outPolygon);
    /// MakeWeldedPolygon, then appends it with its source.
    bool AddWeldedPolygon(const Vector3f* points, int count, int sourceIndex, uint8_t carved);
    /// The last polygon and its source entry take slot i; both arrays shrink by one.
    void RemovePolygon(int index);
    /// Every use of vertex `from` in every polygon becomes `to`.
    void ReplaceVertex(int from, int to);
    /// The polygon's vertex positions in slot order replace the content of `points`.
    void GatherPositions(const CarvePolygon& polygon, dynamic_array<Vector3f>& points) const;
};
