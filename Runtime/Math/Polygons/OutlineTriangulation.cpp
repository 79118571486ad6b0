#include "Runtime/Math/Polygons/OutlineTriangulation.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_map>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Math/Polygons/OutlineBuilder.h"
#include "Runtime/Math/Polygons/Tessellator.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Memory/Text/FormatString.h"

namespace
{
    // Output corners closer than this on both axes are one shared mesh vertex.
    constexpr float kTriangulationWeldTolerance = 1e-5f;
    // 16-bit indices: more vertices than this cannot be addressed.
    constexpr size_t kTriangulationMaxVertices = 65535;

    // Finds, for each corner in turn, the first mesh vertex within the weld tolerance on both axes, or
    // appends the corner as a new vertex. The answer is that of a linear search over the vertices in
    // order; a grid of cells twice the tolerance wide (a match lies in the same or a neighbouring cell)
    // keeps it from growing quadratically. Cells are hashed, and a shared key only costs extra distance
    // checks. Coordinates too large (or not finite) for cell numbers fall back to the scan.
    class TriangulationWelder
    {
    public:
        explicit TriangulationWelder(dynamic_array<Vector2f>& vertices) : m_Vertices(vertices), m_Next(kMemTempAlloc) {}

        uint32_t Weld(const Vector2f& p)
        {
            uint32_t found = UINT32_MAX;
            const bool keyed = IsKeyable(p);
            if (keyed && m_UseGrid)
            {
                const int64_t cx = CellOf(p.x);
                const int64_t cy = CellOf(p.y);
                for (int64_t dy = -1; dy <= 1; ++dy)
                    for (int64_t dx = -1; dx <= 1; ++dx)
                    {
                        auto cell = m_Cells.find(CellKey(cx + dx, cy + dy));
                        if (cell == m_Cells.end())
                            continue;
                        for (uint32_t v = cell->second; v != UINT32_MAX; v = m_Next[v])
                            if (v < found && Matches(m_Vertices[v], p))
                                found = v;
                    }
            }
            else
            {
                if (!keyed)
                    m_UseGrid = false;
                for (uint32_t v = 0; v < m_Vertices.size() && found == UINT32_MAX; ++v)
                    if (Matches(m_Vertices[v], p))
                        found = v;
            }
            if (found != UINT32_MAX)
                return found;

            const uint32_t index = static_cast<uint32_t>(m_Vertices.size());
            m_Vertices.push_back(p);
            if (m_UseGrid)
            {
                auto inserted = m_Cells.try_emplace(CellKey(CellOf(p.x), CellOf(p.y)), UINT32_MAX);
                m_Next.push_back(inserted.first->second);
                inserted.first->second = index;
            }
            return index;
        }

    private:
        static constexpr float kCellsPerUnit = 0.5f / kTriangulationWeldTolerance;
        static constexpr float kMaxKeyedCoordinate = 1.0e12f;

        static bool Matches(const Vector2f& v, const Vector2f& p)
        {
            return std::fabs(v.x - p.x) <= kTriangulationWeldTolerance && std::fabs(v.y - p.y) <= kTriangulationWeldTolerance;
        }
        static bool IsKeyable(const Vector2f& p) { return std::fabs(p.x) < kMaxKeyedCoordinate && std::fabs(p.y) < kMaxKeyedCoordinate; }
        static int64_t CellOf(float c) { return static_cast<int64_t>(std::floor(static_cast<double>(c) * kCellsPerUnit)); }
        static uint64_t CellKey(int64_t cx, int64_t cy)
        {
            return static_cast<uint64_t>(cx) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(cy);
        }

        using CellMap = std::unordered_map<uint64_t, uint32_t, std::hash<uint64_t>, std::equal_to<uint64_t>,
            stl_allocator<std::pair<const uint64_t, uint32_t>, kMemTempAlloc>>;

        dynamic_array<Vector2f>& m_Vertices;
        // Vertices of one cell form a list, newest first; m_Next links each to the previous one.
        dynamic_array<uint32_t> m_Next;
        CellMap m_Cells;
        // Once a coordinate outside the keyed range is seen, the grid no longer covers every vertex.
        bool m_UseGrid = true;
    };

    Vector2f OutlineVertexPosition(const OutlineVertex& vertex)
    {
        return Vector2f(vertex.x, vertex.y);
    }

    bool IsOutlineVertexOnSegment(const OutlineVertex& p, const OutlineVertex& a, const OutlineVertex& b)
    {
        return IsPointOnSegment2D(OutlineVertexPosition(p), OutlineVertexPosition(a), OutlineVertexPosition(b));
    }
}

float PointSegmentDistance2D(const Vector2f& p, const Vector2f& a, const Vector2f& b)
{
    const Vector2f ab = b - a;
    const float g = Dot(ab, p - a);
    if (g <= 0.0f)
        return Magnitude(p - a);
    const float l = SqrMagnitude(ab);
    if (g >= l)
        return Magnitude(p - b);
    return Magnitude(p - (a + ab * (g / l)));
}

bool IsPointOnSegment2D(const Vector2f& p, const Vector2f& a, const Vector2f& b)
{
    return PointSegmentDistance2D(p, a, b) <= kOutlineCollinearTolerance;
}

void RemoveCollinearVertices(OutlineVertexList& vertices)
{
    // a stays put after an erase: the new neighbour may lie on the same line as well.
    size_t a = 0;
    while (a + 2 < vertices.size())
    {
        if (IsOutlineVertexOnSegment(vertices[a + 1], vertices[a], vertices[a + 2]))
            vertices.erase(vertices.begin() + static_cast<std::ptrdiff_t>(a + 1));
        else
            ++a;
    }
    // The closing edge joins the last vertex to the first, so those two get one check each across it.
    if (vertices.size() >= 3 && IsOutlineVertexOnSegment(vertices.front(), vertices.back(), vertices[1]))
        vertices.erase(vertices.begin());
    if (vertices.size() >= 3 && IsOutlineVertexOnSegment(vertices.back(), vertices[vertices.size() - 2], vertices.front()))
        vertices.pop_back();
}

Outline OutlineBuilder::GetSimplifiedOutline(size_t index) const
{
    Outline copy = m_Outlines[index];
    RemoveCollinearVertices(copy.m_Vertices);
    return copy;
}

void OutlineBuilder::Triangulate(dynamic_array<Vector2f>& vertices, dynamic_array<uint16_t>& indices, bool snapToIntegers) const
{
    if (m_Outlines.empty())
        return;
    vertices.clear();
    vertices.shrink_to_fit();
    indices.clear();
    indices.shrink_to_fit();

    Tessellator tessellator;
    for (const Outline& outline : m_Outlines)
    {
        OutlineVertexList contour = outline.m_Vertices;
        RemoveCollinearVertices(contour);
        if (!contour.empty())
            tessellator.AddContour(&contour[0].x, sizeof(OutlineVertex), contour.size());
    }
    if (!tessellator.Tessellate())
        return;

    // Welding first, so the vertex limit applies to the mesh actually produced.
    const dynamic_array<Vector2f>& positions = tessellator.GetVertices();
    const dynamic_array<uint32_t>& corners = tessellator.GetCorners();
    dynamic_array<uint32_t> meshIndices(kMemTempAlloc);
    meshIndices.reserve(corners.size());
    {
        TriangulationWelder welder(vertices);
        for (uint32_t corner : corners)
            meshIndices.push_back(welder.Weld(positions[corner]));
    }
    if (vertices.size() > kTriangulationMaxVertices)
    {
        const core::string message = FormatString("OutlineBuilder::Triangulate: the outline mesh needs %zu vertices, more than "
            "16-bit indices can address (%zu); no mesh was made.", vertices.size(), kTriangulationMaxVertices);
        ReportError(message.c_str());
        vertices.clear();
        vertices.shrink_to_fit();
        return;
    }
    indices.reserve(meshIndices.size());
    for (uint32_t index : meshIndices)
        indices.push_back(static_cast<uint16_t>(index));

    if (snapToIntegers)
    {
        for (Vector2f& v : vertices)
            v = Vector2f(std::floor(0.5f + v.x), std::floor(0.5f + v.y));
    }
}

bool OutlineBuilder::GetBounds(Rectf& rect) const
{
    if (m_Outlines.empty())
        return false;
    float xMin = m_Outlines[0].m_Bounds.xMin;
    float yMin = m_Outlines[0].m_Bounds.yMin;
    float xMax = m_Outlines[0].m_Bounds.xMax;
    float yMax = m_Outlines[0].m_Bounds.yMax;
    for (const Outline& outline : m_Outlines)
    {
        xMin = std::min(xMin, outline.m_Bounds.xMin);
        yMin = std::min(yMin, outline.m_Bounds.yMin);
        xMax = std::max(xMax, outline.m_Bounds.xMax);
        yMax = std::max(yMax, outline.m_Bounds.yMax);
    }
    rect = Rectf(xMin, yMin, xMax - xMin, yMax - yMin);
    return true;
}
