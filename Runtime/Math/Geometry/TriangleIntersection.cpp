#include "Runtime/Math/Geometry/TriangleIntersection.h"

#include <cfloat>
#include <cmath>

#include "Runtime/Math/Geometry/Sphere.h"
#include "Runtime/Math/Vector3.h"

namespace
{
// Squared distance from `point` to the triangle base + s * e0 + t * e1 (s, t >= 0, s + t <= 1). The
// quadratic |base + s e0 + t e1 - point|^2 is minimised over the plane and the minimum is placed in one of
// seven regions around the triangle: inside (0), beyond the far edge s + t = 1 (1), beyond a single edge
// (3: s < 0, 5: t < 0) or beyond a corner (2, 4, 6), where the minimum lies on one of the adjoining edges.
float TriangleIntersectionSqrDistance(const Vector3f& point, const Vector3f& base, const Vector3f& e0, const Vector3f& e1)
{
    const Vector3f diff = base - point;
    const float a00 = Dot(e0, e0);
    const float a01 = Dot(e0, e1);
    const float a11 = Dot(e1, e1);
    const float b0 = Dot(diff, e0);
    const float b1 = Dot(diff, e1);
    const float c = Dot(diff, diff);
    const float det = std::fabs(a00 * a11 - a01 * a01);
    float s = a01 * b1 - a11 * b0;
    float t = a01 * b0 - a00 * b1;

    // The quadratic at (s, t), for minima strictly inside an edge or the face.
    auto general = [&](float ss, float tt) { return ss * (a00 * ss + a01 * tt + 2.0f * b0) + tt * (a01 * ss + a11 * tt + 2.0f * b1) + c; };
    // Minimum on the edge t = 0 (s in [0, 1]).
    auto edgeT0 = [&]() {
        if (b0 >= 0.0f)
            return c;
        if (-b0 >= a00)
            return a00 + 2.0f * b0 + c;
        return b0 * (-b0 / a00) + c;
    };
    // Minimum on the edge s = 0 (t in [0, 1]).
    auto edgeS0 = [&]() {
        if (b1 >= 0.0f)
            return c;
        if (-b1 >= a11)
            return a11 + 2.0f * b1 + c;
        return b1 * (-b1 / a11) + c;
    };
    // Minimum on the edge s + t = 1, given the numerator of s along it.
    auto edgeFar = [&](float numerator) {
        const float denominator = a00 - 2.0f * a01 + a11;
        if (numerator >= denominator)
            return a00 + 2.0f * b0 + c;  // the corner s = 1, t = 0
        const float ss = numerator / denominator;
        return general(ss, 1.0f - ss);
    };

    if (s + t <= det)
    {
        if (s < 0.0f)
        {
            if (t < 0.0f)
            {
                // Region 4: beyond corner 0; the minimum is on t = 0 if the quadratic falls along e0 there.
                if (b0 < 0.0f)
                    return edgeT0();
                return edgeS0();
            }
            return edgeS0();  // region 3
        }
        if (t < 0.0f)
            return edgeT0();  // region 5
        // Region 0: the projection falls inside the face. A degenerate triangle has no interior to
        // measure, so it answers with the largest distance and only the corner tests can accept it.
        if (det == 0.0f)
            return FLT_MAX;
        const float inverseDet = 1.0f / det;
        return general(s * inverseDet, t * inverseDet);
    }

    if (s < 0.0f)
    {
        // Region 2: beyond corner 2 (s = 0, t = 1); the minimum is on the far edge or on s = 0.
        const float tmp0 = a01 + b0;
        const float tmp1 = a11 + b1;
        if (tmp1 > tmp0)
            return edgeFar(tmp1 - tmp0);
        if (tmp1 <= 0.0f)
            return a11 + 2.0f * b1 + c;
        if (b1 >= 0.0f)
            return c;
        return b1 * (-b1 / a11) + c;
    }
    if (t < 0.0f)
    {
        // Region 6: beyond corner 1 (s = 1, t = 0); the minimum is on the far edge or on t = 0.
        const float tmp0 = a01 + b1;
        const float tmp1 = a00 + b0;
        if (tmp1 > tmp0)
        {
            const float numerator = tmp1 - tmp0;
            const float denominator = a00 - 2.0f * a01 + a11;
            if (numerator >= denominator)
                return a11 + 2.0f * b1 + c;  // the corner s = 0, t = 1
            const float tt = numerator / denominator;
            return general(1.0f - tt, tt);
        }
        if (tmp1 <= 0.0f)
            return a00 + 2.0f * b0 + c;
        if (b0 >= 0.0f)
            return c;
        return b0 * (-b0 / a00) + c;
    }
    // Region 1: beyond the far edge.
    const float numerator = a11 + b1 - a01 - b0;
    if (numerator <= 0.0f)
        return a11 + 2.0f * b1 + c;
    return edgeFar(numerator);
}

// Where a triangle's plane cuts the other triangle: `lone` is the corner on one side, `other1` and
// `other2` the two on the other side (or on the plane). Writes the parameters of the two crossing points
// along the common line (projected onto one coordinate axis) and the points themselves.
void TriangleIntersectionCrossings(const Vector3f& lone, const Vector3f& other1, const Vector3f& other2, float projLone, float projOther1,
                                   float projOther2, float distLone, float distOther1, float distOther2, float& outParam0,
                                   float& outParam1, Vector3f& outPoint0, Vector3f& outPoint1)
{
    float fraction = distLone / (distLone - distOther1);
    outParam0 = projLone + (projOther1 - projLone) * fraction;
    outPoint0 = (other1 - lone) * fraction + lone;
    fraction = distLone / (distLone - distOther2);
    outParam1 = projLone + (projOther2 - projLone) * fraction;
    outPoint1 = lone + (other2 - lone) * fraction;
}

// Picks the corner that lies alone on one side of the other triangle's plane and computes the crossing
// interval. Returns true when all three distances are zero: the triangles share a plane.
bool TriangleIntersectionInterval(const Vector3f corners[3], const float projections[3], const float distances[3], float& outParam0,
                                  float& outParam1, Vector3f& outPoint0, Vector3f& outPoint1)
{
    const float d0 = distances[0];
    const float d1 = distances[1];
    const float d2 = distances[2];
    int lone, other1, other2;
    if (d0 * d1 > 0.0f)
        lone = 2, other1 = 0, other2 = 1;
    else if (d0 * d2 > 0.0f)
        lone = 1, other1 = 0, other2 = 2;
    else if (d1 * d2 > 0.0f || d0 != 0.0f)
        lone = 0, other1 = 1, other2 = 2;
    else if (d1 != 0.0f)
        lone = 1, other1 = 0, other2 = 2;
    else if (d2 != 0.0f)
        lone = 2, other1 = 0, other2 = 1;
    else
        return true;
    TriangleIntersectionCrossings(corners[lone], corners[other1], corners[other2], projections[lone], projections[other1],
                                  projections[other2], distances[lone], distances[other1], distances[other2], outParam0, outParam1,
                                  outPoint0, outPoint1);
    return false;
}

// 2D edge against edge in the projection plane (axes i0, i1): the edge from v0 along (ax, ay) against u0-u1.
bool TriangleIntersectionEdgeEdge(float ax, float ay, const Vector3f& v0, const Vector3f& u0, const Vector3f& u1, int i0, int i1)
{
    const float bx = u0[i0] - u1[i0];
    const float by = u0[i1] - u1[i1];
    const float cx = v0[i0] - u0[i0];
    const float cy = v0[i1] - u0[i1];
    const float f = ay * bx - ax * by;
    const float d = by * cx - bx * cy;
    if ((f > 0.0f && d >= 0.0f && d <= f) || (f < 0.0f && d <= 0.0f && d >= f))
    {
        const float e = ax * cy - ay * cx;
        if (f > 0.0f)
            return e >= 0.0f && e <= f;
        return e <= 0.0f && e >= f;
    }
    return false;
}

bool TriangleIntersectionEdgeAgainstEdges(const Vector3f& v0, const Vector3f& v1, const Vector3f u[3], int i0, int i1)
{
    const float ax = v1[i0] - v0[i0];
    const float ay = v1[i1] - v0[i1];
    return TriangleIntersectionEdgeEdge(ax, ay, v0, u[0], u[1], i0, i1) || TriangleIntersectionEdgeEdge(ax, ay, v0, u[1], u[2], i0, i1) ||
           TriangleIntersectionEdgeEdge(ax, ay, v0, u[2], u[0], i0, i1);
}

// Whether `point` lies strictly on the same side of all three edges of u in the projection plane.
bool TriangleIntersectionPointInTriangle(const Vector3f& point, const Vector3f u[3], int i0, int i1)
{
    float sides[3];
    for (int edge = 0; edge < 3; ++edge)
    {
        const Vector3f& from = u[edge];
        const Vector3f& to = u[(edge + 1) % 3];
        const float a = to[i1] - from[i1];
        const float b = -(to[i0] - from[i0]);
        const float c = -a * from[i0] - b * from[i1];
        sides[edge] = a * point[i0] + b * point[i1] + c;
    }
    return sides[0] * sides[1] > 0.0f && sides[0] * sides[2] > 0.0f;
}

// Both triangles in one plane with normal n: project onto the coordinate plane where they are largest,
// then test every edge pair and finally whether one triangle holds a corner of the other.
bool TriangleIntersectionCoplanar(const Vector3f& n, const Vector3f a[3], const Vector3f b[3])
{
    const Vector3f magnitude = Abs(n);
    int i0, i1;
    if (magnitude.x > magnitude.y)
    {
        if (magnitude.x > magnitude.z)
            i0 = 1, i1 = 2;
        else
            i0 = 0, i1 = 1;
    }
    else
    {
        if (magnitude.z > magnitude.y)
            i0 = 0, i1 = 1;
        else
            i0 = 0, i1 = 2;
    }
    for (int edge = 0; edge < 3; ++edge)
    {
        if (TriangleIntersectionEdgeAgainstEdges(a[edge], a[(edge + 1) % 3], b, i0, i1))
            return true;
    }
    return TriangleIntersectionPointInTriangle(a[0], b, i0, i1) || TriangleIntersectionPointInTriangle(b[0], a, i0, i1);
}

void TriangleIntersectionPlaneDistances(const Vector3f& n, float d, const Vector3f corners[3], float outDistances[3])
{
    for (int k = 0; k < 3; ++k)
    {
        const float distance = Dot(n, corners[k]) + d;
        // Corners this close to the plane are taken as on it, so that touching and coplanar cases are
        // classified robustly rather than by the sign of rounding noise.
        outDistances[k] = std::fabs(distance) < 1e-6f ? 0.0f : distance;
    }
}
} // namespace

bool IntersectTriangleSphere(const Sphere& sphere, const Vector3f& a0, const Vector3f& a1, const Vector3f& a2)
{
    const float radiusSqr = sphere.m_Radius * sphere.m_Radius;
    if (radiusSqr >= SqrMagnitude(a1 - sphere.m_Center))
        return true;
    if (radiusSqr >= SqrMagnitude(a2 - sphere.m_Center))
        return true;
    if (radiusSqr >= SqrMagnitude(a0 - sphere.m_Center))
        return true;
    const float sqrDistance = TriangleIntersectionSqrDistance(sphere.m_Center, a0, a1 - a0, a2 - a0);
    return radiusSqr >= std::fabs(sqrDistance);
}

bool IntersectTriangleTriangle(const Vector3f& a0, const Vector3f& a1, const Vector3f& a2, const Vector3f& b0, const Vector3f& b1,
                               const Vector3f& b2, bool& outCoplanar, Vector3f& outSegmentStart, Vector3f& outSegmentEnd)
{
    outCoplanar = false;
    const Vector3f a[3] = {a0, a1, a2};
    const Vector3f b[3] = {b0, b1, b2};

    // b against the plane of a: all of b strictly on one side means no intersection.
    const Vector3f normalA = Cross(a1 - a0, a2 - a0);
    float distancesB[3];
    TriangleIntersectionPlaneDistances(normalA, -Dot(normalA, a0), b, distancesB);
    if (distancesB[0] * distancesB[1] > 0.0f && distancesB[0] * distancesB[2] > 0.0f)
        return false;

    const Vector3f normalB = Cross(b1 - b0, b2 - b0);
    float distancesA[3];
    TriangleIntersectionPlaneDistances(normalB, -Dot(normalB, b0), a, distancesA);
    if (distancesA[0] * distancesA[1] > 0.0f && distancesA[0] * distancesA[2] > 0.0f)
        return false;

    // Both triangles cross the line where the planes meet; compare their intervals on it, measured along
    // the coordinate axis where the line's direction is largest (an order-preserving projection).
    const Vector3f lineDirection = Cross(normalA, normalB);
    const Vector3f magnitude = Abs(lineDirection);
    int axis = 0;
    if (magnitude.y > magnitude.x)
        axis = 1;
    if (magnitude.z > magnitude[axis])
        axis = 2;
    const float projectionsA[3] = {a0[axis], a1[axis], a2[axis]};
    const float projectionsB[3] = {b0[axis], b1[axis], b2[axis]};

    float intervalA[2], intervalB[2];
    Vector3f pointA[2], pointB[2];
    if (TriangleIntersectionInterval(a, projectionsA, distancesA, intervalA[0], intervalA[1], pointA[0], pointA[1]))
    {
        outCoplanar = true;
        return TriangleIntersectionCoplanar(normalA, a, b);
    }
    TriangleIntersectionInterval(b, projectionsB, distancesB, intervalB[0], intervalB[1], pointB[0], pointB[1]);

    int smallestA = 0;
    if (intervalA[0] > intervalA[1])
    {
        const float swap = intervalA[0];
        intervalA[0] = intervalA[1];
        intervalA[1] = swap;
        smallestA = 1;
    }
    int smallestB = 0;
    if (intervalB[0] > intervalB[1])
    {
        const float swap = intervalB[0];
        intervalB[0] = intervalB[1];
        intervalB[1] = swap;
        smallestB = 1;
    }
    if (intervalA[1] < intervalB[0] || intervalB[1] < intervalA[0])
        return false;

    // The segment is the overlap of the two intervals: its start is the later of the two starts and its
    // end the earlier of the two ends, each taken from the triangle that bounds it.
    if (intervalB[0] < intervalA[0])
    {
        outSegmentStart = pointA[smallestA];
        outSegmentEnd = intervalB[1] < intervalA[1] ? pointB[1 - smallestB] : pointA[1 - smallestA];
    }
    else
    {
        outSegmentStart = pointB[smallestB];
        outSegmentEnd = intervalB[1] > intervalA[1] ? pointA[1 - smallestA] : pointB[1 - smallestB];
    }
    return true;
}
