#pragma once

// Fills closed 2D contours into triangles under the non-zero winding rule, so contours that run
// opposite to the ones around them cut holes. A thin layer over the system's polygon tessellator,
// which needs no graphics context. One instance per thread at a time (any thread).
//
//     Tessellator tess;
//     tess.AddContour(&points[0].x, sizeof(points[0]), pointCount);
//     if (tess.Tessellate())
//         for (size_t t = 0; t < tess.GetTriangleCount(); ++t) use(tess.GetTriangleCorner(t, 0), ...);
#include <cstddef>
#include <cstdint>

#include "Runtime/Math/Vector2.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

/// Triangulates contours added beforehand into indexed triangles.
class Tessellator
{
public:
    /// An empty tessellator charging its storage to `label`.
    explicit Tessellator(MemLabelIdentifier label = kMemTempAlloc);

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

private:
    friend struct TessellatorCallbacks;

    // Input, stable during one Tessellate: the tessellator keeps pointers to these coordinates.
    dynamic_array<double> m_Coordinates;
    dynamic_array<size_t> m_ContourEnds;
    // Output.
    dynamic_array<Vector2f> m_Vertices;
    dynamic_array<uint32_t> m_Corners;
    bool m_Failed = false;
};
