/*
 * Reduces boxes and capsules to their footprints in the xz plane within a height band, and
 * measures how deep a circle reaches into them. A box goes from corners to a flattened slice to a
 * convex hull, which is either offset into segments or tested against a point. A capsule becomes
 * one or two end points with a radius, so its test is a plain distance to a point or a segment.
 * The functions keep no state between calls, and the axes they take are used as unit vectors.
 */
#include "Runtime/Navigation/Carving/ObstacleShapeGeometry.h"

#include <cmath>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Navigation/Query/NavGeometry.h"

namespace
{
// Edges in the order they are examined; the footprint's point order (and so the hull's start
// before sorting ties) depends on it.
constexpr int kBoxEdges[12][2] = {
    {0, 1}, {1, 3}, {3, 2}, {2, 0}, {4, 5}, {5, 7}, {7, 6}, {6, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};

// NaN (a zero-length span over a zero offset) goes to 0 rather than through both comparisons.
float ClampShapeParameter(float t)
{
    if (!(t > 0.0f))
        return 0.0f;
    return t > 1.0f ? 1.0f : t;
}

Vector3f FlatPoint(const Vector3f& p)
{
    return Vector3f(p.x, 0.0f, p.z);
}

Vector3f FlatLerp(const Vector3f& a, const Vector3f& b, float t)
{
    return Vector3f(a.x + (b.x - a.x) * t, 0.0f, a.z + (b.z - a.z) * t);
}

// The slice and its hull live in "TempAlloc" for the length of one call.
class BoxFootprintHull
{
public:
    BoxFootprintHull(const Vector3f corners[8], float minY, float maxY)
    {
        m_Slice = static_cast<Vector3f*>(
            AllocateMemory(sizeof(Vector3f) * kMaxBoxFootprintPoints, alignof(Vector3f), kMemTempAlloc));
        m_Hull = static_cast<Vector3f*>(
            AllocateMemory(sizeof(Vector3f) * (kMaxBoxFootprintPoints + 1), alignof(Vector3f), kMemTempAlloc));
        const int sliceCount = SliceBoxCorners(corners, minY, maxY, m_Slice);
        m_Count = sliceCount > 0 ? ConvexHull2D(m_Slice, sliceCount, m_Hull) : 0;
    }
    ~BoxFootprintHull()
    {
        FreeMemory(m_Hull, kMemTempAlloc);
        FreeMemory(m_Slice, kMemTempAlloc);
    }
    // The destructor frees both buffers, so a copy would free them twice.
    BoxFootprintHull(const BoxFootprintHull&) = delete;
    BoxFootprintHull& operator=(const BoxFootprintHull&) = delete;

    int Count() const { return m_Count; }
    const Vector3f& operator[](int i) const { return m_Hull[i]; }

private:
    Vector3f* m_Slice = nullptr;
    Vector3f* m_Hull = nullptr;
    int m_Count = 0;
};

float FlatSegmentDistance(const Vector3f& point, const Vector3f& a, const Vector3f& b)
{
    float t = 0.0f;
    return std::sqrt(SegmentDistanceSqr2D(point, a, b, t));
}
} // namespace

// extents.y is half the full height, caps included: (0.5, 2, 0.3) gives radius 0.5 and half length
// 1.5. When the radius is at least extents.y the straight part is 0 and the shape is a sphere.
CapsuleShapeSize CapsuleDimensions(const Vector3f& extents)
{
    const float radius = extents.z > extents.x ? extents.z : extents.x;
    const float straight = extents.y - radius;
    return {radius, straight > 0.0f ? straight : 0.0f};
}

// The axis segment's reach along each world axis plus the radius, which is the same in every
// direction. With radius 1, half length 5 and axis (0.6, 0.8, 0) the result is (4, 5, 1).
Vector3f CapsuleWorldExtents(const Vector3f& extents, const Vector3f& yAxis)
{
    const CapsuleShapeSize size = CapsuleDimensions(extents);
    return Vector3f(std::fabs(yAxis.x) * size.halfLength + size.radius,
        std::fabs(yAxis.y) * size.halfLength + size.radius, std::fabs(yAxis.z) * size.halfLength + size.radius);
}

// Taking absolute values adds up the reach of the corner farthest out along each world axis,
// whichever corner that is.
Vector3f BoxWorldExtents(const Vector3f& extents, const Vector3f& xAxis, const Vector3f& yAxis, const Vector3f& zAxis)
{
    Vector3f result;
    for (int k = 0; k < 3; ++k)
        result[k] = std::fabs(xAxis[k]) * extents.x + std::fabs(yAxis[k]) * extents.y + std::fabs(zAxis[k]) * extents.z;
    return result;
}

void BoxCorners(Vector3f outCorners[8], const Vector3f& centre, const Vector3f& extents, const Vector3f& xAxis,
    const Vector3f& yAxis, const Vector3f& zAxis)
{
    // Bits 0, 1 and 2 of i choose the side along x, y and z, so corner 5 is +x, -y, +z. kBoxEdges
    // depends on this numbering: each of its pairs differs in exactly one bit.
    for (int i = 0; i < 8; ++i)
    {
        const float sx = (i & 1) ? 1.0f : -1.0f;
        const float sy = (i & 2) ? 1.0f : -1.0f;
        const float sz = (i & 4) ? 1.0f : -1.0f;
        outCorners[i] = centre + xAxis * (sx * extents.x) + yAxis * (sy * extents.y) + zAxis * (sz * extents.z);
    }
}

// Collects the corners strictly inside the band and the points where edges cross its two planes,
// flattened to y = 0. An upright box taller than the band on both sides gives 8 points, two from
// each vertical edge. Points that coincide once flattened are all kept.
int SliceBoxCorners(const Vector3f corners[8], float minY, float maxY, Vector3f outPoints[kMaxBoxFootprintPoints])
{
    int count = 0;
    auto add = [&](const Vector3f& p) {
        if (count < kMaxBoxFootprintPoints)
            outPoints[count++] = p;
    };
    // Corners exactly on a band plane are neither inside nor crossings.
    for (int i = 0; i < 8; ++i)
    {
        if (corners[i].y > minY && corners[i].y < maxY)
            add(FlatPoint(corners[i]));
    }
    for (const auto& edge : kBoxEdges)
    {
        const Vector3f& a = corners[edge[0]];
        const Vector3f& b = corners[edge[1]];
        // Ordering the ends by height makes the crossing independent of the direction in which the
        // edge is listed.
        const Vector3f& low = a.y > b.y ? b : a;
        const Vector3f& high = a.y > b.y ? a : b;
        const float planes[2] = {maxY, minY};
        for (const float plane : planes)
        {
            // The strict tests also keep the divisor above zero. With low.y = 0, high.y = 4 and
            // plane = 1 the parameter is 0.25.
            if (low.y < plane && high.y > plane)
                add(FlatLerp(low, high, (plane - low.y) / (high.y - low.y)));
        }
    }
    return count;
}

int BoxFootprintSegments(FootprintSegment outSegments[kMaxBoxFootprintPoints],
    Vector3f outPoints[kMaxBoxFootprintPoints], const Vector3f corners[8], float minY, float maxY, float distance)
{
    const BoxFootprintHull hull(corners, minY, maxY);
    const int count = hull.Count();
    // Fewer than three hull points enclose no area, so there is no edge to offset.
    if (count < 3)
        return 0;
    for (int i = 0; i < count; ++i)
    {
        const Vector3f& p = hull[i];
        const Vector3f& q = hull[(i + 1) % count];
        const float dx = q.x - p.x;
        const float dz = q.z - p.z;
        const float length = std::sqrt(dx * dx + dz * dz);
        // The outside lies on the left of a hull edge.
        Vector3f normal;
        // The threshold keeps a nearly zero length out of the division.
        if (length > 0.00001f)
            normal = Vector3f(-dz / length, 0.0f, dx / length);
        // Each edge is moved on its own, so neighbouring segments do not meet at the corners,
        // while outPoints keeps the hull vertex without the offset. At distance 0.5 the edge from
        // (0, 0) to (4, 0) in xz becomes (0, 0.5) to (4, 0.5).
        outSegments[i] = {p + normal * distance, q + normal * distance};
        outPoints[i] = p;
    }
    return count;
}

// Depth is how far a circle of the given radius around the point reaches past the nearest edge, in
// xz. With that edge 0.5 away and radius 0.8 it is 1.3 for a point inside the hull and 0.3 for one
// outside. An outside circle that just touches is no hit.
bool BoxFootprintPenetration(float& outDepth, const Vector3f corners[8], const Vector3f& point, float radius,
    float minY, float maxY)
{
    outDepth = 0.0f;
    const BoxFootprintHull hull(corners, minY, maxY);
    const int count = hull.Count();
    if (count < 3)
        return false;
    Vector3f centre;
    // The mean of the hull's vertices lies inside it, so the wedges from there to the edges go all
    // the way round.
    for (int i = 0; i < count; ++i)
        centre += hull[i];
    centre /= float(count);
    const float px = point.x - centre.x;
    const float pz = point.z - centre.z;
    // The edge whose wedge from the centre holds the point is the one it is nearest inside the hull.
    for (int q = 0; q < count; ++q)
    {
        const Vector3f& a = hull[q == 0 ? count - 1 : q - 1];
        const Vector3f& b = hull[q];
        // Both tests include their boundary, so a point on the ray between two wedges goes to
        // whichever edge comes first. A point at the centre itself passes at q = 0, the edge that
        // closes the hull.
        const bool pastStart = pz * (a.x - centre.x) - px * (a.z - centre.z) <= 0.0f;
        const bool beforeEnd = (b.x - centre.x) * pz - (b.z - centre.z) * px >= 0.0f;
        if (!pastStart || !beforeEnd)
            continue;
        const float d = FlatSegmentDistance(point, a, b);
        // Negative means to the right of the edge, which is inside. A point exactly on the edge
        // falls through and gets depth radius - 0.
        if ((b.x - a.x) * (point.z - a.z) - (point.x - a.x) * (b.z - a.z) < 0.0f)
        {
            outDepth = d + radius;
            return true;
        }
        if (d * d >= radius * radius)
            return false;
        outDepth = radius - d;
        return true;
    }
    return false;
}

// Returns how many entries of outEnds are set: 0 for no contact, 1 for a circle, 2 for a segment
// widened by outRadius. The outputs are meaningful only up to that count.
int SliceCapsule(Vector3f outEnds[2], float& outRadius, const Vector3f& centre, const Vector3f& extents,
    const Vector3f& yAxis, float minY, float maxY)
{
    const CapsuleShapeSize size = CapsuleDimensions(extents);
    const float r = size.radius;
    const float h = size.halfLength;
    const float m = std::fabs(yAxis.y);
    // Flips the axis when it points down, so that lower and upper are right by height whichever
    // way the capsule is turned.
    const float s = yAxis.y < 0.0f ? -1.0f : 1.0f;
    const Vector3f lower = centre - yAxis * (s * h);
    const Vector3f upper = centre + yAxis * (s * h);
    const float lowY = centre.y - m * h;
    const float highY = centre.y + m * h;
    const float span = highY - lowY;
    // How far the straight part's axis runs sideways over one radius of height.
    const float e = (1.0f - m) * r;

    // The band ends below the axis segment, so the lower cap decides whether it is reached. The
    // section radius is taken at the band's top: radius 5 and gap 3 give sqrt(25 - 9) = 4. A gap
    // equal to the radius still counts, with radius 0.
    if (maxY < lowY)
    {
        const float g = lowY - maxY;
        if (r < g)
            return 0;
        outEnds[0] = FlatPoint(lower);
        outRadius = std::sqrt(r * r - g * g);
        // Close to upright the two ends nearly coincide in xz, so one circle stands for the
        // footprint.
        if (m > 0.99f)
            return 1;
        // On a tilted capsule the section stretches along the axis: to the upper end when the ball
        // there also dips below maxY, otherwise only part of the way.
        outEnds[1] = r > highY - maxY ? FlatPoint(upper) : FlatLerp(lower, upper, ClampShapeParameter((e + g) / span));
        return 2;
    }
    // The mirror case, with the band above the axis segment: the section is taken at minY and
    // starts from the upper end.
    if (minY > highY)
    {
        const float g = minY - highY;
        if (r < g)
            return 0;
        outEnds[0] = FlatPoint(upper);
        outRadius = std::sqrt(r * r - g * g);
        if (m > 0.99f)
            return 1;
        outEnds[1] = r > minY - lowY ? FlatPoint(lower)
                                     : FlatLerp(lower, upper, ClampShapeParameter((minY - lowY - e) / span));
        return 2;
    }
    // The band meets the axis segment's height range, so the radius is full and e lengthens the
    // stretch at both ends. With lowY 0, highY 6, e 0.4 and a band of 2 to 3, the parameters are
    // 1.6 / 6 = 0.27 and 3.4 / 6 = 0.57. A level axis has span 0, but both comparisons then hold
    // and nothing is divided.
    outEnds[0] = minY <= lowY ? FlatPoint(lower) : FlatLerp(lower, upper, ClampShapeParameter((minY - lowY - e) / span));
    outEnds[1] = maxY >= highY ? FlatPoint(upper) : FlatLerp(lower, upper, ClampShapeParameter((maxY - lowY + e) / span));
    outRadius = r;
    return 2;
}

bool CapsuleFootprintPenetration(float& outDepth, const Vector3f& centre, const Vector3f& extents,
    const Vector3f& yAxis, const Vector3f& point, float radius, float minY, float maxY)
{
    outDepth = 0.0f;
    Vector3f ends[2];
    float sectionRadius = 0.0f;
    const int kind = SliceCapsule(ends, sectionRadius, centre, extents, yAxis, minY, maxY);
    if (kind == 0)
        return false;
    const Vector3f flat = FlatPoint(point);
    // ends[1] is not set for a single circle, so it is read only when two ends came back.
    const float d = kind == 1 ? std::sqrt(SqrMagnitude(flat - ends[0])) : FlatSegmentDistance(flat, ends[0], ends[1]);
    // With distance 2, section radius 1.5 and circle radius 1, t is -0.5 and the depth 0.5. Exact
    // touching counts as a hit of depth 0, unlike in BoxFootprintPenetration.
    const float t = d - sectionRadius - radius;
    if (t > 0.0f)
        return false;
    outDepth = -t;
    return true;
}
