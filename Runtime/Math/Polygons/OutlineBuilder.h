#pragma once

// Traces the alpha channel of an RGBA pixel block into closed outlines: outer boundaries and holes of
// the opaque regions, each simplified, offset outward and reduced to a vertex budget. A builder is a
// short-lived local of one request: constructed empty, filled by one Build, read, destroyed. It uses
// only its own memory and is driven by one thread at a time (any thread).
//
//     OutlineBuilder builder;
//     builder.Build(pixels, width, height, 0, true, -1.0f, 1.0f, 1, 1);
//     for (size_t i = 0; i < builder.GetOutlineCount(); ++i) use(builder.GetOutline(i));
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Core/Logging/Assert.h"
#include "Runtime/Math/Polygons/CornerGrid.h"
#include "Runtime/Math/Polygons/Outline.h"

struct Rectf;

/// Outlines in the order they were found.
using OutlineList = std::vector<Outline, stl_allocator<Outline, kMemDefault>>;

/// Outline tracer of an alpha mask.
class OutlineBuilder
{
public:
    /// The area factor Build uses for its automatic reduction.
    static constexpr float kAutomaticReductionFactor = 0.00040690103f;

    /// An empty builder: no outlines, 0 x 0 grids.
    OutlineBuilder();

    /// Traces `pixels` (width x height RGBA, alpha in the fourth byte) into the outline list: alpha above
    /// alphaThreshold is opaque; holes are kept when keepHoles (and, with automatic reduction, only
    /// those of a quarter of the image or more); reduction below 0 means automatic; every kept trace
    /// moves `offset` pixels outward; dilation grows the opaque region first; reductionMode picks the
    /// reduction strategy (see Outline::Reduce). A non-finite offset is reported and leaves no
    /// outlines; nothing is traced.
    void Build(const uint8_t* pixels, int32_t width, int32_t height, uint8_t alphaThreshold, bool keepHoles,
               float reduction, float offset, uint32_t dilation, int32_t reductionMode);

    /// Step one of Build on its own: both corner grids from the image, the outline list emptied.
    void BuildGrids(const uint8_t* pixels, int32_t width, int32_t height, uint8_t alphaThreshold, uint32_t dilation);
    /// Traces the next region of the trace grid into `vertices` and erases it; traces of area below 4
    /// are erased and skipped. False when no set corner is left.
    bool TraceNextOutline(OutlineVertexList& vertices, int32_t& sign, float& area);
    /// One step of the 8-neighbour boundary walk around `current`, coming from `previous`; false (and
    /// next = (-1, -1)) when previous equals current or no neighbour is set.
    bool NextBoundaryPoint(const Vector2f& previous, const Vector2f& current, Vector2f& next) const;
    /// Clears a traced boundary and everything it encloses from the trace grid by parity toggling, so
    /// that holes inside it stay set; false for an empty list.
    bool EraseOutline(const OutlineVertexList& vertices);
    /// The reduction fraction that fits `area` (a signed sum of outline areas) to the outlines' vertices:
    /// 1 - area * factor / (sum of 2 per hole and vertex count - 2 per outer outline), clamped to 0 ... 1.
    float ComputeAutomaticReduction(float area, float factor) const;

    /// Deep copy of outline `index` with its collinear working vertices removed.
    Outline GetSimplifiedOutline(size_t index) const;
    /// Triangulates every outline together (holes cut out) into shared vertices and 16-bit indices;
    /// outputs untouched when there is no outline.
    void Triangulate(dynamic_array<Vector2f>& vertices, dynamic_array<uint16_t>& indices, bool snapToIntegers) const;
    /// Bounding rectangle of every outline's bounds; false (rect untouched) without outlines.
    bool GetBounds(Rectf& rect) const;

    /// Number of outlines.
    size_t GetOutlineCount() const { return m_Outlines.size(); }
    /// Outline i; i must be below GetOutlineCount().
    const Outline& GetOutline(size_t i) const
    {
        QUELT_ASSERT(i < m_Outlines.size(), "outline index below the outline count");
        return m_Outlines[i];
    }
    /// Outline i; i must be below GetOutlineCount().
    Outline& GetOutline(size_t i)
    {
        QUELT_ASSERT(i < m_Outlines.size(), "outline index below the outline count");
        return m_Outlines[i];
    }
    /// Every outline, in the order found.
    const OutlineList& GetOutlines() const { return m_Outlines; }
    /// Every outline, in the order found.
    OutlineList& GetOutlines() { return m_Outlines; }
    /// The corner grid as built; never changed by tracing.
    const CornerGrid& GetReferenceGrid() const { return m_ReferenceGrid; }
    /// The corner grid tracing erases from.
    const CornerGrid& GetTraceGrid() const { return m_TraceGrid; }

private:
    OutlineList m_Outlines;
    CornerGrid m_ReferenceGrid;
    CornerGrid m_TraceGrid;
};
