/*
 * Measures distances from points to segments, finds a triangle's height at a point, clips segments
 * against convex outlines and builds convex hulls. Apart from the 3D distance, the tests work on x
 * and z alone and treat y as height. Nothing is kept between calls, but the hull builder reorders
 * its input array.
 */
#include "Runtime/Navigation/Query/NavGeometry.h"

#include <algorithm>
#include <cmath>

namespace
{
float ClampUnit(float t)
{
    return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
}

// Negative for a clockwise turn with x to the right and z up, zero when the three points are in
// line.
float HullTurn(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    return (b.x - a.x) * (c.z - a.z) - (b.z - a.z) * (c.x - a.x);
}

float PerpXZ(float ax, float az, float bx, float bz)
{
    return az * bx - ax * bz;
}
} // namespace

// A segment with no x-z length keeps t at 0 and measures to a. For a point at x 3, z 4 and a
// segment along x from 0 to 10, t is 0.3 and the result 16.
float SegmentDistanceSqr2D(const Vector3f& point, const Vector3f& a, const Vector3f& b, float& outT)
{
    const float dx = b.x - a.x;
    const float dz = b.z - a.z;
    const float lengthSqr = dx * dx + dz * dz;
    float t = 0.0f;
    if (lengthSqr > 0.0f)
        t = ClampUnit(((point.x - a.x) * dx + (point.z - a.z) * dz) / lengthSqr);
    outT = t;
    const float ex = a.x + t * dx - point.x;
    const float ez = a.z + t * dz - point.z;
    return ex * ex + ez * ez;
}

float SegmentDistanceSqr3D(const Vector3f& point, const Vector3f& a, const Vector3f& b, float& outT)
{
    const Vector3f d = b - a;
    const float lengthSqr = SqrMagnitude(d);
    float t = 0.0f;
    if (lengthSqr > 0.0f)
        t = ClampUnit(Dot(point - a, d) / lengthSqr);
    outT = t;
    return SqrMagnitude(a + d * t - point);
}

// Solves for the weights u of c and v of b in x-z, then blends the heights with them. outHeight is
// left alone when the result is false.
bool PointInTriangleHeight(const Vector3f& point, const Vector3f& a, const Vector3f& b, const Vector3f& c,
    float& outHeight)
{
    const float ex = c.x - a.x, ez = c.z - a.z;
    const float fx = b.x - a.x, fz = b.z - a.z;
    const float gx = point.x - a.x, gz = point.z - a.z;
    const float ee = ex * ex + ez * ez;
    const float ff = fx * fx + fz * fz;
    const float ef = ex * fx + ez * fz;
    const float eg = ex * gx + ez * gz;
    const float fg = fx * gx + fz * gz;
    const float denominator = ee * ff - ef * ef;
    // The triangle has no area in x-z, as when it stands upright, and the division below would
    // fail.
    if (denominator == 0.0f)
        return false;
    const float u = (ff * eg - ef * fg) / denominator;
    const float v = (ee * fg - ef * eg) / denominator;
    constexpr float kTolerance = 1e-4f;
    if (u >= -kTolerance && v >= -kTolerance && u + v <= 1.0f + kTolerance)
    {
        outHeight = a.y + (c.y - a.y) * u + (b.y - a.y) * v;
        return true;
    }
    return false;
}

// Narrows the range 0 to 1 edge by edge. The interior must lie where PerpXZ(edge, offset) is
// positive: toward +x for an edge running toward +z. An edge index of -1 means the segment starts
// or ends inside.
bool SegmentOutlineOverlapXZ(const Vector3f& p, const Vector3f& q, const Vector3f* vertices, int vertexCount,
    float& outTMin, float& outTMax, int& outEntryEdge, int& outExitEdge)
{
    outTMin = 0.0f;
    outTMax = 1.0f;
    outEntryEdge = -1;
    outExitEdge = -1;
    const float dirX = q.x - p.x;
    const float dirZ = q.z - p.z;
    for (int i = 0, j = vertexCount - 1; i < vertexCount; j = i++)
    {
        const float edgeX = vertices[i].x - vertices[j].x;
        const float edgeZ = vertices[i].z - vertices[j].z;
        const float n = PerpXZ(edgeX, edgeZ, p.x - vertices[j].x, p.z - vertices[j].z);
        const float d = PerpXZ(dirX, dirZ, edgeX, edgeZ);
        // Parallel to the edge: the segment is wholly on one side, so either it misses or this
        // edge sets no limit.
        if (std::fabs(d) < 1e-8f)
        {
            if (n < 0.0f)
                return false;
            continue;
        }
        const float t = n / d;
        if (d < 0.0f)
        {
            if (t > outTMin)
            {
                outTMin = t;
                outEntryEdge = j;
                if (outTMin > outTMax)
                    return false;
            }
        }
        else if (t < outTMax)
        {
            outTMax = t;
            outExitEdge = j;
            if (outTMax < outTMin)
                return false;
        }
    }
    return true;
}

// Sorts by x then z and builds two chains, clockwise with x right and z up. outHull needs room for
// pointCount + 1 entries, because the first point is stored again at the end.
int ConvexHull2D(Vector3f* points, int pointCount, Vector3f* outHull)
{
    if (pointCount <= 0)
        return 0;
    std::sort(points, points + pointCount,
        [](const Vector3f& a, const Vector3f& b) { return a.x < b.x || (a.x == b.x && a.z < b.z); });
    if (pointCount == 1)
    {
        outHull[0] = points[0];
        return 1;
    }
    int count = 0;
    for (int i = 0; i < pointCount; ++i)
    {
        // Zero turns are popped too, so points in the middle of a straight run are dropped.
        while (count >= 2 && !(HullTurn(outHull[count - 2], outHull[count - 1], points[i]) < 0.0f))
            --count;
        outHull[count++] = points[i];
    }
    // Stops the second pass from popping the first chain's points.
    const int lowerCount = count + 1;
    for (int i = pointCount - 2; i >= 0; --i)
    {
        while (count >= lowerCount && !(HullTurn(outHull[count - 2], outHull[count - 1], points[i]) < 0.0f))
            --count;
        outHull[count++] = points[i];
    }
    return count - 1;
}
