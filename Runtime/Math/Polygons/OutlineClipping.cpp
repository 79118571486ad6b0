#include "Runtime/Math/Polygons/OutlineClipping.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "Runtime/Math/Polygons/Outline.h"

namespace
{
// Twice the signed area of P, C, N, written exactly as the removal cost is defined so that a
// notch's cost and its turn side come from the same rounding.
float OutlineClippingChordSide(const OutlineVertex& p, const OutlineVertex& c, const OutlineVertex& n)
{
    return (p.y - n.y) * c.x + (n.x - p.x) * c.y - p.x * (p.y - n.y) - p.y * (n.x - p.x);
}

int32_t OutlineClippingFloatBits(float value)
{
    int32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Within ten representable steps of +0 or of 1, or exactly -0: the neighbours' normals are then
// taken as perpendicular or parallel, where pushing them outward has no useful solution.
bool OutlineClippingNormalsDegenerate(float dot)
{
    if (dot < 0.0f)
        return true;
    const int32_t bits = OutlineClippingFloatBits(dot);
    if (bits == OutlineClippingFloatBits(-0.0f))
        return true;
    if (bits >= 0 && bits <= 10)
        return true;
    const int32_t oneBits = OutlineClippingFloatBits(1.0f);
    return bits >= oneBits - 10 && bits <= oneBits + 10;
}

bool OutlineClippingSamePoint(const OutlineVertex& v, const Vector2f& p)
{
    return v.x == p.x && v.y == p.y;
}

// Whether segment a-b crosses an outline edge other than the skippedCount edges starting at vertex
// skippedFrom (wrapped). Edges that share an end with the segment touch it there by construction and
// never count.
bool OutlineClippingCrossesEdges(const Outline& outline, const Vector2f& a, const Vector2f& b, int32_t skippedFrom,
    int32_t skippedCount)
{
    const int32_t count = outline.GetVertexCount();
    for (int32_t k = 0; k < count; ++k)
    {
        if (outline.WrapPosition(k - skippedFrom) < skippedCount)
            continue;
        const OutlineVertex& start = outline.m_Vertices[static_cast<size_t>(k)];
        const OutlineVertex& end = outline.m_Vertices[static_cast<size_t>((k + 1) % count)];
        if (OutlineClippingSamePoint(start, a) || OutlineClippingSamePoint(end, b) || OutlineClippingSamePoint(start, b) ||
            OutlineClippingSamePoint(end, a))
            continue;
        if (SegmentsIntersect2D(a, b, Vector2f(start.x, start.y), Vector2f(end.x, end.y)))
            return true;
    }
    return false;
}

void OutlineClippingMarkUnremovable(OutlineVertex& vertex)
{
    vertex.removalCost = -1.0f;
    vertex.extensionOffset = 0.0f;
}

} // namespace

bool SegmentsIntersect2D(const Vector2f& p1, const Vector2f& p2, const Vector2f& p3, const Vector2f& p4)
{
    const float d = (p4.y - p3.y) * (p2.x - p1.x) - (p4.x - p3.x) * (p2.y - p1.y);
    const float na = (p4.x - p3.x) * (p1.y - p3.y) - (p4.y - p3.y) * (p1.x - p3.x);
    const float nb = (p2.x - p1.x) * (p1.y - p3.y) - (p2.y - p1.y) * (p1.x - p3.x);
    // Parallel and collinear segments never count: a shared stretch is not a crossing.
    if (std::fabs(d) < 1e-5f)
        return false;
    const double ua = static_cast<double>(na) / static_cast<double>(d);
    const double ub = static_cast<double>(nb) / static_cast<double>(d);
    return ua >= 0.0 && ua <= 1.0 && ub >= 0.0 && ub <= 1.0;
}

bool IsInsideClipSide(const Vector2f& point, int32_t side, const OutlineBounds& bounds)
{
    switch (side)
    {
        case kClipSideLeft: return point.x >= bounds.xMin;
        case kClipSideRight: return point.x <= bounds.xMax;
        case kClipSideTop: return point.y <= bounds.yMax;
        case kClipSideBottom: return point.y >= bounds.yMin;
        default: return false;
    }
}

Vector2f ClipSideIntersection(const Vector2f& p, const Vector2f& q, int32_t side, const OutlineBounds& bounds)
{
    const float slope = (q.y - p.y) / (q.x - p.x);
    const double intercept = static_cast<double>(p.y) - static_cast<double>(slope) * static_cast<double>(p.x);
    switch (side)
    {
        case kClipSideLeft:
        case kClipSideRight:
        {
            const float x = side == kClipSideLeft ? bounds.xMin : bounds.xMax;
            const double y = static_cast<double>(slope) * static_cast<double>(x) + intercept;
            return Vector2f(x, static_cast<float>(y));
        }
        case kClipSideTop:
        case kClipSideBottom:
        {
            const float y = side == kClipSideTop ? bounds.yMax : bounds.yMin;
            // A vertical edge meets the line at its own x; its slope is infinite or NaN.
            if (!std::isfinite(slope))
                return Vector2f(p.x, y);
            const double x = (static_cast<double>(y) - intercept) / static_cast<double>(slope);
            return Vector2f(static_cast<float>(x), y);
        }
        default: return Vector2f(0.0f, 0.0f);
    }
}

bool Outline::ComputeTurnSide(int32_t i)
{
    if (GetVertexCount() <= 2)
        return false;
    const OutlineVertex& p = VertexAt(i - 1);
    const OutlineVertex& n = VertexAt(i + 1);
    OutlineVertex& c = VertexAt(i);
    const float s = OutlineClippingChordSide(p, c, n);
    if (s > 0.0f)
        c.turnSide = 1;
    else if (s < 0.0f || std::isnan(s))
        c.turnSide = -1;
    else
    {
        // C lies on the chord: the chord's own direction decides, so that straight runs are
        // classified the same way wherever they occur.
        const float dy = p.y - n.y;
        const bool left = dy != 0.0f ? dy < 0.0f : (n.x - p.x) < 0.0f;
        c.turnSide = left ? 1 : -1;
    }
    return true;
}

bool Outline::ComputeNotchCost(int32_t i)
{
    if (GetVertexCount() <= 2)
        return false;
    OutlineVertex& c = VertexAt(i);
    const float s = OutlineClippingChordSide(VertexAt(i - 1), c, VertexAt(i + 1));
    if (s >= 0.0f)
    {
        c.removalCost = s;
        c.extensionOffset = 0.0f;
        return true;
    }
    OutlineClippingMarkUnremovable(c);
    return false;
}

void Outline::ComputeExtensionCost(int32_t i)
{
    const int32_t count = GetVertexCount();
    if (count <= 4 || i < 0 || i >= count)
        return;
    const OutlineVertex& pp = VertexAt(i - 2);
    const OutlineVertex& p = VertexAt(i - 1);
    OutlineVertex& c = m_Vertices[static_cast<size_t>(i)];
    const OutlineVertex& n = VertexAt(i + 1);
    const OutlineVertex& nn = VertexAt(i + 2);

    const float dot = p.nx * n.nx + p.ny * n.ny;
    if (OutlineClippingNormalsDegenerate(dot))
    {
        OutlineClippingMarkUnremovable(c);
        return;
    }

    // The offset t moves P and N along their normals until the line through them passes through C.
    const float w = p.ny * n.nx - p.nx * n.ny;
    const float a = (n.nx - p.nx) * (c.y - p.y) - (n.ny - p.ny) * (c.x - p.x) + (p.x - n.x) * p.ny -
                    p.nx * (p.y - n.y);
    const float b = (c.y - p.y) * (p.x - n.x) - (p.y - n.y) * (c.x - p.x);
    float root1 = 0.0f;
    float root2 = 0.0f;
    if (std::fabs(w) < 1e-5f)
    {
        if (std::fabs(a) <= 1e-5f)
        {
            OutlineClippingMarkUnremovable(c);
            return;
        }
        root1 = b / a;
        root2 = -1.0f;
    }
    else
    {
        const float discriminant = a * a - 4.0f * w * b;
        if (discriminant < 0.0f)
        {
            OutlineClippingMarkUnremovable(c);
            return;
        }
        const float root = std::sqrt(discriminant);
        root1 = (0.5f / w) * (a + root);
        root2 = (0.5f / w) * (a - root);
    }
    const float t = (root1 > 0.0f && root2 > 0.0f) ? std::fmin(root1, root2) : std::fmax(root1, root2);
    if (t < 0.0f)
    {
        OutlineClippingMarkUnremovable(c);
        return;
    }

    c.extensionOffset = t;
    const float px = p.x + t * p.nx;
    const float py = p.y + t * p.ny;
    const float nx = n.x + t * n.nx;
    const float ny = n.y + t * n.ny;
    c.removalCost = ((px - pp.x) * (p.y - pp.y) - (pp.x - p.x) * (pp.y - py)) +
                    ((c.x - px) * (p.y - py) - (px - p.x) * (py - c.y)) +
                    ((nx - c.x) * (n.y - c.y) - (c.x - n.x) * (c.y - ny)) +
                    ((nn.x - nx) * (n.y - ny) - (nx - n.x) * (ny - nn.y));
}

int32_t Outline::FindCheapestVertex() const
{
    int32_t cheapest = -1;
    float best = FLT_MAX;
    const int32_t count = GetVertexCount();
    for (int32_t k = 0; k < count; ++k)
    {
        const OutlineVertex& vertex = m_Vertices[static_cast<size_t>(k)];
        if (vertex.removalCost < 0.0f)
            continue;
        const float sum = vertex.removalCost + vertex.accumulatedCost;
        if (sum < best)
        {
            best = sum;
            cheapest = k;
        }
    }
    return cheapest;
}

bool Outline::SegmentCrossesOutline(const Vector2f& a, const Vector2f& b) const
{
    return OutlineClippingCrossesEdges(*this, a, b, 0, 0);
}

bool Outline::RemoveCheapestVertex()
{
    const int32_t count = GetVertexCount();
    if (count <= 4)
        return false;

    for (int32_t attempts = 0; attempts < count; ++attempts)
    {
        const int32_t d = FindCheapestVertex();
        if (d < 0)
            return false;
        OutlineVertex& vertex = m_Vertices[static_cast<size_t>(d)];
        OutlineVertex& p = VertexAt(d - 1);
        OutlineVertex& n = VertexAt(d + 1);
        const float cost = vertex.removalCost;

        if (vertex.turnSide <= 0)
        {
            // Dropping a convex corner would cut into the opaque side: the neighbours move outward
            // instead, so that the new edge still passes through the corner.
            const float offset = vertex.extensionOffset;
            const Vector2f movedP(p.x + offset * p.nx, p.y + offset * p.ny);
            const Vector2f movedN(n.x + offset * n.nx, n.y + offset * n.ny);
            const OutlineVertex& pp = VertexAt(d - 2);
            const OutlineVertex& nn = VertexAt(d + 2);
            const Vector2f before(pp.x, pp.y);
            const Vector2f after(nn.x, nn.y);
            // The new edges are tested against the edges that survive the removal: the four around d
            // (PP-P, P-C, C-N, N-NN) are replaced, and P'-N' passes through C by construction, so it
            // always touches C's own edges there.
            const bool crossesBefore = OutlineClippingCrossesEdges(*this, before, movedP, d - 2, 4);
            const bool crossesMiddle = OutlineClippingCrossesEdges(*this, movedP, movedN, d - 2, 4);
            const bool crossesAfter = OutlineClippingCrossesEdges(*this, movedN, after, d - 2, 4);
            // The two outer new edges are not adjacent either: with few vertices left they can meet.
            const bool newEdgesMeet =
                (before.x != after.x || before.y != after.y) && SegmentsIntersect2D(before, movedP, movedN, after);
            if (crossesBefore || crossesMiddle || crossesAfter || newEdgesMeet)
            {
                vertex.removalCost = -1.0f;
                continue;
            }
            p.x = movedP.x;
            p.y = movedP.y;
            n.x = movedN.x;
            n.y = movedN.y;
            p.accumulatedCost += cost;
            n.accumulatedCost += cost;
            m_WorkList.push_back(WrapPosition(d - 2));
            m_WorkList.push_back(WrapPosition(d - 1));
            m_WorkList.push_back(WrapPosition(d + 1));
            m_WorkList.push_back(WrapPosition(d + 2));
        }
        else
        {
            if (SegmentCrossesOutline(Vector2f(p.x, p.y), Vector2f(n.x, n.y)))
            {
                vertex.removalCost = -1.0f;
                continue;
            }
            p.accumulatedCost += cost;
            n.accumulatedCost += cost;
            m_WorkList.push_back(d);
            m_WorkList.push_back(WrapPosition(d + 1));
        }

        m_Vertices.erase(m_Vertices.begin() + d);
        for (int32_t& position : m_WorkList)
        {
            if (position > d)
                --position;
        }
        return true;
    }
    return false;
}

void Outline::ClipToBounds()
{
    ClipAgainstSide(kClipSideLeft);
    ClipAgainstSide(kClipSideRight);
    ClipAgainstSide(kClipSideBottom);
    ClipAgainstSide(kClipSideTop);
}

void Outline::ClipAgainstSide(int32_t side)
{
    OutlineVertexList clipped;
    if (side != kClipSideLeft && side != kClipSideRight && side != kClipSideTop && side != kClipSideBottom)
    {
        m_Vertices.swap(clipped);
        return;
    }

    const size_t count = m_Vertices.size();
    clipped.reserve(count + count / 2 + 1);
    for (size_t i = 0; i < count; ++i)
    {
        const OutlineVertex& current = m_Vertices[i];
        const OutlineVertex& next = m_Vertices[(i + 1) % count];
        const Vector2f currentPoint(current.x, current.y);
        const Vector2f nextPoint(next.x, next.y);
        // Clipped vertices carry their positions only: normals and costs belong to the old shape.
        OutlineVertex emitted;
        if (IsInsideClipSide(nextPoint, side, m_Bounds))
        {
            if (!IsInsideClipSide(currentPoint, side, m_Bounds))
            {
                const Vector2f crossing = ClipSideIntersection(nextPoint, currentPoint, side, m_Bounds);
                emitted.x = crossing.x;
                emitted.y = crossing.y;
                clipped.push_back(emitted);
            }
            emitted.x = next.x;
            emitted.y = next.y;
            clipped.push_back(emitted);
        }
        else if (IsInsideClipSide(currentPoint, side, m_Bounds))
        {
            const Vector2f crossing = ClipSideIntersection(currentPoint, nextPoint, side, m_Bounds);
            emitted.x = crossing.x;
            emitted.y = crossing.y;
            clipped.push_back(emitted);
        }
    }
    m_Vertices.swap(clipped);
}
