/*
 * Both tests solve for t along the segment, check its range and only then write the crossing
 * point, so a miss leaves the output as it was.
 */
#include "Runtime/Math/Geometry/SegmentIntersection.h"

#include <cmath>

#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

bool IntersectSegmentPlane(const Vector3f& p0, const Vector3f& p1, const Plane& plane, Vector3f& outPoint)
{
    const Vector3f edge = p1 - p0;
    const float denominator = Dot(plane.m_Normal, edge);
    if (std::fabs(denominator) <= 1e-6f)
        return false;
    // Normal (0, 0, 1), distance -2, z from 1 to 5: t = (-1 + 2) / 4 = 0.25, crossing at z = 2.
    const float t = (-Dot(plane.m_Normal, p0) - plane.m_Distance) / denominator;
    if (t < 0.0f || t > 1.0f)
        return false;
    outPoint = p0 + edge * t;
    return true;
}

bool IntersectSegmentLine2D(const Vector2f& a0, const Vector2f& a1, const Vector2f& b0, const Vector2f& b1, Vector2f& outPoint)
{
    const Vector2f segment = a1 - a0;
    const Vector2f line = b1 - b0;
    const float denominator = Cross(segment, line);
    if (std::fabs(denominator) <= 1e-6f)
        return false;
    // Only the parameter along a0-a1 is bounded; the slack keeps crossings at a shared end point from
    // slipping between two adjacent segments through rounding.
    const float t = Cross(b0 - a0, line) / denominator;
    // The negated range also turns a NaN t into a miss.
    if (!(t >= -1e-5f && t <= 1.0f + 1e-5f))
        return false;
    outPoint = a0 + segment * t;
    return true;
}

float ClampedFraction(float x, float y)
{
    // Testing x first makes 0 / 0 give 0; past both tests 0 < x < y, so y is never zero in the
    // division.
    if (x <= 0.0f)
        return 0.0f;
    if (x >= y)
        return 1.0f;
    return x / y;
}
