#pragma once

// Fills closed 2D contours into triangles, under the non-zero winding rule (contours that run
// opposite to the ones around them cut holes; sprite meshes) or the odd rule (every region covered an
// odd number of times is solid, whatever the directions; collider paths). A thin layer over the
// system's polygon tessellator, which needs no graphics context. The triangles can then be merged
// into convex polygons of a bounded vertex count. One instance per thread at a time (any thread).
//
//     Tessellator tess;
//     tess.AddContour(&points[0].x, sizeof(points[0]), pointCount);
//     if (tess.Tessellate())
//         for (size_t t = 0; t < tess.GetTriangleCount(); ++t) use(tess.GetTriangleCorner(t, 0), ...);
//
// Polygon order (MergeIntoConvexPolygons), fixed for a given input: the triangles are first turned
// counter-clockwise and those without area left out. Then, in triangle order, each triangle not yet
// taken starts a polygon, which absorbs the neighbour across its edges, looking at its edges from
// its first vertex on and starting over after every absorption, as long as the result stays strictly
// convex and within the vertex limit. A polygon lists its vertices counter-clockwise, starting at the
// first corner of the triangle that started it; polygons come out in the order they were started.
#include <cstddef>
#include <cstdint>

#include "Runtime/Math/Vector2.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

/// Which regions of the contours are filled.
enum TessellatorWindingRule : int32_t
{
    /// Regions whose winding number is not zero (the sprite meshes' rule).
    kTessellatorWindingNonZero = 0,
    /// Regions inside an odd number of contours.
    kTessellatorWindingOdd = 1,
};

/// Triangulates contours added beforehand into indexed triangles, optionally merged into convex
/// polygons.
class Tessellator
{
public:
    /// Marks the unused places of a polygon after its last vertex.
    static constexpr uint32_t kNoIndex = 0xFFFFFFFFu;
    /// The largest vertex limit MergeIntoConvexPolygons takes.
    static constexpr int32_t kMaxPolygonVertices = 32;

    /// An empty tessellator charging its storage to `label`.
    explicit Tessellator(MemLabelIdentifier label = kMemTempAlloc, TessellatorWindingRule rule = kTessellatorWindingNonZero);

    /// The rule the next Tessellate fills by.
    void SetWindingRule(TessellatorWindingRule rule) { m_WindingRule = rule; }
    TessellatorWindingRule GetWindingRule() const { return m_WindingRule; }

    /// Adds one closed contour of `count` points whose x and y floats follow each other at `xy`, one
    /// point every `strideBytes` bytes. The points are copied.
    void AddContour(const float* xy, size_t strideBytes, size_t count);
    /// Triangulates every contour added so far, replacing the previous result; false (no triangles, no
    /// vertices) when a coordinate is not finite or the tessellator fails (out of memory, coordinates
    /// too large).
    bool Tessellate();

    /// Output positions: the input points in order, then the intersection points created.
    const dynamic_array<Vector2f>& GetVertices() const { return m_Vertices; }
    /// Number of triangles of the last Tessellate.
    size_t GetTriangleCount() const { return m_Corners.size() / 3; }
    /// Position index of corner c (0 ... 2) of triangle t.
    uint32_t GetTriangleCorner(size_t t, int c) const { return m_Corners[t * 3 + static_cast<size_t>(c)]; }
    /// Every triangle's three position indices, one triangle after another.
    const dynamic_array<uint32_t>& GetCorners() const { return m_Corners; }

    /// Merges the triangles of the last Tessellate into convex polygons of at most `maxVertices`
    /// vertices (clamped into [3, kMaxPolygonVertices]), in the order the header describes; the
    /// triangles stay as they were. Returns the number of polygons.
    size_t MergeIntoConvexPolygons(int32_t maxVertices);
    /// Polygons of the last merge.
    size_t GetPolygonCount() const { return m_PolygonStride == 0 ? 0 : m_Polygons.size() / size_t(m_PolygonStride); }
    /// Places per polygon: the vertex limit of the last merge.
    int32_t GetPolygonStride() const { return m_PolygonStride; }
    /// Polygon p's position indices, GetPolygonStride() of them, kNoIndex after the last vertex.
    const uint32_t* GetPolygon(size_t p) const { return m_Polygons.data() + p * size_t(m_PolygonStride); }

private:
    friend struct TessellatorCallbacks;
    bool IsConvexTurn(uint32_t previous, uint32_t corner, uint32_t next) const;
    // The live edge from `from` to `to` owned by another polygon than `owner`; -1 when none.
    int32_t FindTwinEdge(uint32_t from, uint32_t to, int32_t owner) const;
    int32_t FindEdge(uint32_t from, uint32_t to, int32_t owner) const;

    // Input, stable during one Tessellate: the tessellator keeps pointers to these coordinates.
    dynamic_array<double> m_Coordinates;
    dynamic_array<size_t> m_ContourEnds;
    // Output.
    dynamic_array<Vector2f> m_Vertices;
    dynamic_array<uint32_t> m_Corners;
    // Merging: per polygon its vertices (a fixed number of places each) and count, per directed
    // triangle edge its end and owning polygon (-1 once gone), the edges grouped by start vertex.
    dynamic_array<uint32_t> m_Polygons;
    dynamic_array<int32_t> m_PolygonSizes;
    dynamic_array<uint32_t> m_EdgeEnds;
    dynamic_array<int32_t> m_EdgeOwners;
    dynamic_array<uint32_t> m_EdgesByStart;
    dynamic_array<uint32_t> m_StartOffsets;
    dynamic_array<uint32_t> m_MergeOrder;
    int32_t m_PolygonStride = 0;
    TessellatorWindingRule m_WindingRule = kTessellatorWindingNonZero;
    bool m_Failed = false;
};
