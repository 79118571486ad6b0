// Corner simplification and outward offset of traced outlines (members of Outline). A traced outline
// has one vertex per pixel corner; this keeps the corners where the run of step directions breaks,
// splits each stretch between corners at its farthest vertex while that strays more than about half a
// pixel from the chord, and pushes the result outward so it covers the opaque pixels instead of cutting
// through their edges.
#include "Runtime/Math/Polygons/Outline.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Math/Polygons/OutlineDirections.h"

namespace
{
// Normalises v when it is longer than the near-zero tolerance, else gives (0, 0).
Vector2f OutlineSimplificationUnitOrZero(const Vector2f& v)
{
    const float length = Magnitude(v);
    if (length > 1e-5f)
        return Vector2f(v.x / length, v.y / length);
    return Vector2f(0.0f, 0.0f);
}

// Positions where the direction of travel breaks: a run may mix a direction with its neighbouring one
// (a staircase of straight and diagonal steps), but a third direction or a sharper turn ends it.
void OutlineSimplificationFindCorners(const OutlineVertexList& vertices, OutlinePositionList& corners)
{
    const int32_t count = static_cast<int32_t>(vertices.size());
    corners.clear();
    corners.push_back(0);
    bool flags[8] = {};
    int32_t flagCount = 0;
    int32_t run = -1;
    for (int32_t i = 0; i < count; ++i)
    {
        const OutlineVertex& a = vertices[static_cast<size_t>(i)];
        const OutlineVertex& b = vertices[static_cast<size_t>((i + 1) % count)];
        const int32_t code = OutlineDirectionCode(OutlineSign(a.x - b.x), OutlineSign(a.y - b.y));
        if (code < 0)
            continue;
        if (!flags[code])
        {
            flags[code] = true;
            ++flagCount;
        }
        if (run < 0)
        {
            run = code;
            continue;
        }
        const int32_t step = (code - run + 8) % 8;
        if ((step == 0 || step == 1 || step == 7) && flagCount < 3)
            continue;
        corners.push_back(i);
        std::fill(flags, flags + 8, false);
        flagCount = 0;
        run = -1;
    }
}
} // namespace

void Outline::SimplifySpan(OutlinePositionList& kept, int32_t from, int32_t to) const
{
    if (m_Vertices.empty())
        return;
    // The farthest-point split, run on an explicit stack so a long stretch cannot exhaust the call
    // stack; the pending stretch that comes first along the outline is always on top, so positions are
    // appended in outline order.
    OutlinePositionList pending;
    pending.push_back(WrapPosition(to));
    pending.push_back(WrapPosition(from));
    while (!pending.empty())
    {
        const int32_t spanFrom = pending.back();
        pending.pop_back();
        const int32_t spanTo = pending.back();
        pending.pop_back();
        if (WrapPosition(spanFrom + 1) == spanTo || spanFrom == spanTo)
        {
            kept.push_back(spanTo);
            continue;
        }
        const OutlineVertex& a = m_Vertices[static_cast<size_t>(spanFrom)];
        const OutlineVertex& b = m_Vertices[static_cast<size_t>(spanTo)];
        const float dy = a.y - b.y;
        const float dx = b.x - a.x;
        const float lineOffset = a.x * dy + a.y * dx;
        float largest = -1.0f;
        int32_t farthest = spanFrom;
        for (int32_t p = spanFrom;; p = WrapPosition(p + 1))
        {
            const OutlineVertex& vertex = m_Vertices[static_cast<size_t>(p)];
            const float g = std::fabs(vertex.x * dy + vertex.y * dx - lineOffset);
            if (g > largest)
            {
                largest = g;
                farthest = p;
            }
            if (p == spanTo)
                break;
        }
        const float threshold = static_cast<float>(std::max(0.5 * std::fabs(static_cast<double>(dx)),
                                                            0.5 * std::fabs(static_cast<double>(dy))));
        // A split at an end point (only possible through rounding) would repeat the same stretch forever.
        if (largest > threshold && farthest != spanFrom && farthest != spanTo)
        {
            pending.push_back(spanTo);
            pending.push_back(farthest);
            pending.push_back(farthest);
            pending.push_back(spanFrom);
            continue;
        }
        kept.push_back(spanTo);
    }
}

bool Outline::ComputeVertexNormal(int32_t i)
{
    if (m_Vertices.size() <= 2)
        return false;
    const OutlineVertex& previous = VertexAt(i - 1);
    const OutlineVertex& next = VertexAt(i + 1);
    OutlineVertex& current = VertexAt(i);
    const Vector2f incoming = OutlineSimplificationUnitOrZero(Vector2f(current.y - previous.y, previous.x - current.x));
    const Vector2f outgoing = OutlineSimplificationUnitOrZero(Vector2f(next.y - current.y, current.x - next.x));
    const Vector2f normal = OutlineSimplificationUnitOrZero(incoming + outgoing);
    current.nx = normal.x;
    current.ny = normal.y;
    return true;
}

bool Outline::SimplifyAndOffset(float offset)
{
    if (m_Vertices.size() <= 2)
        return false;

    OutlinePositionList corners;
    OutlineSimplificationFindCorners(m_Vertices, corners);
    OutlinePositionList kept;
    for (size_t c = 0; c + 1 < corners.size(); ++c)
        SimplifySpan(kept, corners[c], corners[c + 1]);
    SimplifySpan(kept, corners.back(), corners.front());

    OutlineVertexList simplified;
    simplified.reserve(kept.size());
    for (int32_t position : kept)
        simplified.push_back(m_Vertices[static_cast<size_t>(position)]);
    m_Vertices.swap(simplified);

    // Every normal is taken from the unmoved shape; moving as we go would bend the later normals.
    const int32_t count = GetVertexCount();
    for (int32_t i = 0; i < count; ++i)
        ComputeVertexNormal(i);
    for (OutlineVertex& vertex : m_Vertices)
    {
        vertex.x += offset * vertex.nx;
        vertex.y += offset * vertex.ny;
    }
    return true;
}
