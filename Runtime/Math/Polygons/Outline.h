#pragma once

// One traced outline of an alpha mask and the edits that turn a pixel-corner staircase into a compact
// shape: corner simplification and offset (OutlineSimplification.cpp), reduction to a vertex budget
// (OutlineReduction.cpp) and vertex removal and clipping (OutlineClipping.cpp). Outlines are built by
// OutlineBuilder. An outline is a plain value: one thread at a time, any thread.
//
// Coordinates are corner-grid units: pixel corners, x with the column and y with the row of the
// image. Outer outlines ('+') run with positive shoelace area and holes ('-') with negative area, so
// the opaque side is always to the left of the direction of travel.
#include <cstdint>
#include <vector>

#include "Runtime/Core/Logging/Assert.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Memory/STLAllocator.h"

/// One outline vertex: position, outward normal and the bookkeeping of the removal reduction.
struct OutlineVertex
{
    float x = 0.0f;
    float y = 0.0f;
    float nx = 0.0f;
    float ny = 0.0f;
    /// +1 when the vertex lies left of the chord of its neighbours, -1 otherwise.
    int32_t turnSide = 0;
    /// Cost inherited from removed neighbours.
    float accumulatedCost = 0.0f;
    /// Cost of removing this vertex; -1 when it must not be removed.
    float removalCost = 0.0f;
    /// How far the neighbours move along their normals when this vertex is removed.
    float extensionOffset = 0.0f;
};
static_assert(sizeof(OutlineVertex) == 32, "outline vertices are handed on as 32-byte records");

/// Vertex lists of outlines, charged to the Default label.
using OutlineVertexList = std::vector<OutlineVertex, stl_allocator<OutlineVertex, kMemDefault>>;
/// Lists of vertex positions (corner lists, kept lists, work lists).
using OutlinePositionList = std::vector<int32_t, stl_allocator<int32_t, kMemDefault>>;

/// Sign of an outer boundary.
constexpr int32_t kOutlineSignOuter = '+';
/// Sign of a hole.
constexpr int32_t kOutlineSignHole = '-';

/// The clamped bounding box of an outline, in corner-grid units.
struct OutlineBounds
{
    float xMin = 0.0f;
    float yMin = 0.0f;
    float xMax = 0.0f;
    float yMax = 0.0f;
};

/// A closed outline (the last vertex joins the first) with its source copy and its reduction state.
struct Outline
{
    /// The working outline.
    OutlineVertexList m_Vertices;
    /// Pixel size of the image the outline came from; the bounds are clamped to it.
    int32_t m_Width = 0;
    /// Pixel size of the image the outline came from; the bounds are clamped to it.
    int32_t m_Height = 0;
    /// kOutlineSignOuter or kOutlineSignHole.
    int32_t m_Sign = kOutlineSignOuter;
    /// Absolute traced area in square pixels.
    float m_Area = 0.0f;
    /// See UpdateBounds.
    OutlineBounds m_Bounds;
    /// The outline after tracing, simplification and offset; every reduction starts again from it.
    OutlineVertexList m_SourceVertices;
    /// Positions whose removal cost must be recomputed; empty between operations.
    OutlinePositionList m_WorkList;

    /// Number of working vertices.
    int32_t GetVertexCount() const { return static_cast<int32_t>(m_Vertices.size()); }
    /// position modulo the vertex count, negative positions counting back from the end; 0 when empty.
    int32_t WrapPosition(int32_t position) const
    {
        const int32_t count = GetVertexCount();
        if (count == 0)
            return 0;
        const int32_t wrapped = position % count;
        return wrapped < 0 ? wrapped + count : wrapped;
    }
    /// The working vertex at a wrapped position; the outline must not be empty.
    OutlineVertex& VertexAt(int32_t position)
    {
        QUELT_ASSERT(!m_Vertices.empty(), "an empty outline has no vertex at any position");
        return m_Vertices[static_cast<size_t>(WrapPosition(position))];
    }
    /// The working vertex at a wrapped position; the outline must not be empty.
    const OutlineVertex& VertexAt(int32_t position) const
    {
        QUELT_ASSERT(!m_Vertices.empty(), "an empty outline has no vertex at any position");
        return m_Vertices[static_cast<size_t>(WrapPosition(position))];
    }

    // Bounds (Outline.cpp).
    /// Bounding box of the working vertices, clamped to 0 ... width and 0 ... height.
    void UpdateBounds();
    /// Stores the image size, then UpdateBounds.
    void SetSizeAndUpdateBounds(int32_t width, int32_t height);

    // Corner simplification and offset (OutlineSimplification.cpp).
    /// Keeps the corners and the vertices that stray from the stretches between them, then moves every
    /// vertex by offset along its outward normal; false (no change) with 2 vertices or fewer.
    bool SimplifyAndOffset(float offset);
    /// Appends the positions kept on the stretch after `from` up to and including `to` (wrapped).
    void SimplifySpan(OutlinePositionList& kept, int32_t from, int32_t to) const;
    /// Stores the unit outward normal of vertex i (wrapped); false with 2 vertices or fewer.
    bool ComputeVertexNormal(int32_t i);

    // Reduction to a vertex budget (OutlineReduction.cpp).
    /// Restarts from the source vertices and cuts them down by the fraction `reduction` (0 ... 1);
    /// mode 1 removes vertices by least added area and clips outer outlines to their bounds, any
    /// other mode subdivides by farthest points.
    void Reduce(int32_t mode, float reduction);
    /// The vertex farthest from vertex i (the last of equally far ones); -1 when empty.
    int32_t FarthestVertexFrom(int32_t i) const;

    // Vertex removal and clipping (OutlineClipping.cpp).
    /// Sets the turn side of vertex i from the chord of its neighbours; false with 2 vertices or fewer.
    bool ComputeTurnSide(int32_t i);
    /// Removal cost of a vertex whose removal adds the triangle it spans; false when not removable.
    bool ComputeNotchCost(int32_t i);
    /// Removal cost and offset of a vertex removed by pushing its neighbours outward (i not wrapped).
    void ComputeExtensionCost(int32_t i);
    /// The removable vertex of least removal plus accumulated cost (the first of equals); -1 when none.
    int32_t FindCheapestVertex() const;
    /// Removes the cheapest vertex whose removal keeps the outline simple; false when none can go.
    bool RemoveCheapestVertex();
    /// True when segment a-b crosses an outline edge that does not share one of its end points.
    bool SegmentCrossesOutline(const Vector2f& a, const Vector2f& b) const;
    /// Clips the working vertices to the bounds: left, right, bottom, then top.
    void ClipToBounds();
    /// One clipping pass against a side code of OutlineClipping.h; other codes empty the outline.
    void ClipAgainstSide(int32_t side);
};
