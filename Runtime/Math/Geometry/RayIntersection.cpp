#include "Runtime/Math/Geometry/RayIntersection.h"

#include <cmath>
#include <limits>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Geometry/Capsule.h"
#include "Runtime/Math/Geometry/CapsuleIntersection.h"
#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Math/Geometry/Ray.h"
#include "Runtime/Math/Geometry/Sphere.h"

namespace
{
constexpr float kRayIntersectionParallelDenominator = 1e-6f;
constexpr float kRayIntersectionEdgeOnDeterminant = 1e-6f;

// Shared by both sphere forms: v from origin to centre, b its length along the direction, c its square.
// A sphere wholly behind an origin outside it is rejected before the distance test, which alone would
// also accept spheres behind the ray.
bool RayIntersectionSphereTerms(const Ray& ray, const Sphere& sphere, float& outB, float& outPerpendicularSqr)
{
    const Vector3f v = sphere.m_Center - ray.m_Origin;
    const float b = Dot(ray.m_Direction, v);
    const float c = SqrMagnitude(v);
    const float radiusSqr = sphere.m_Radius * sphere.m_Radius;
    if (b < 0.0f && c > radiusSqr)
        return false;
    outB = b;
    // The offset across the ray measured itself, not as c - b * b: far from the sphere that
    // difference of two nearly equal squares keeps few digits.
    outPerpendicularSqr = SqrMagnitude(v - ray.m_Direction * b);
    return outPerpendicularSqr <= radiusSqr;
}
} // namespace

bool IntersectRaySphere(const Ray& ray, const Sphere& sphere)
{
    float b, perpendicularSqr;
    return RayIntersectionSphereTerms(ray, sphere, b, perpendicularSqr);
}

bool IntersectRaySphereDistances(const Ray& ray, const Sphere& sphere, float& outT0, float& outT1)
{
    float b, perpendicularSqr;
    if (!RayIntersectionSphereTerms(ray, sphere, b, perpendicularSqr))
        return false;
    const float s = std::sqrt(sphere.m_Radius * sphere.m_Radius - perpendicularSqr);
    outT0 = b - s;
    outT1 = b + s;
    return true;
}

bool IntersectRayCapsule(const Ray& ray, const Capsule& capsule, float& outEnter)
{
    const float radiusSqr = capsule.m_Radius * capsule.m_Radius;
    if (SqrMagnitude(ray.m_Origin - ClosestPointOnCapsuleSegment(capsule, ray.m_Origin)) <= radiusSqr)
    {
        outEnter = 0.0f;
        return true;
    }
    float best = std::numeric_limits<float>::infinity();
    // The side: the ray and the origin's offset with their parts along the axis taken out, so that
    // the quadratic's terms are the perpendicular lengths themselves and lose no digits to a
    // difference of squares.
    const Vector3f axis = capsule.m_End - capsule.m_Start;
    const float axisSqr = SqrMagnitude(axis);
    if (axisSqr > 0.0f)
    {
        const Vector3f offset = ray.m_Origin - capsule.m_Start;
        const Vector3f directionAcross = ray.m_Direction - axis * (Dot(ray.m_Direction, axis) / axisSqr);
        const Vector3f offsetAcross = offset - axis * (Dot(offset, axis) / axisSqr);
        const float a = SqrMagnitude(directionAcross);
        const float b = Dot(offsetAcross, directionAcross);
        const float c = SqrMagnitude(offsetAcross) - radiusSqr;
        const float discriminant = b * b - a * c;
        // Outside the infinite cylinder (c > 0) and closing in on it.
        if (a > 0.0f && c > 0.0f && b < 0.0f && discriminant >= 0.0f)
        {
            const float t = c / (-b + std::sqrt(discriminant));
            const float along = Dot(offset + ray.m_Direction * t, axis);
            if (along >= 0.0f && along <= axisSqr)
                best = t;
        }
    }
    for (const Vector3f& end : {capsule.m_Start, capsule.m_End})
    {
        float t0, t1;
        if (IntersectRaySphereDistances(ray, Sphere(end, capsule.m_Radius), t0, t1) && t0 >= 0.0f && t0 < best)
            best = t0;
    }
    if (!(best < std::numeric_limits<float>::infinity()))
        return false;
    outEnter = best;
    return true;
}

bool IntersectRayAABB(const Ray& ray, const AABB& box, float& outEnter, float& outExit)
{
    float enter = -std::numeric_limits<float>::infinity();
    float exit = std::numeric_limits<float>::infinity();
    for (int axis = 0; axis < 3; ++axis)
    {
        // A zero direction component gives an infinite inverse; an origin on that slab's face then
        // makes 0 * infinity = NaN, and the comparisons below leave the interval alone for it, so a
        // ray running along a face is decided by the other axes.
        const float inverse = 1.0f / ray.m_Direction[axis];
        const float t1 = (box.m_Center[axis] - box.m_Extent[axis] - ray.m_Origin[axis]) * inverse;
        const float t2 = (box.m_Center[axis] + box.m_Extent[axis] - ray.m_Origin[axis]) * inverse;
        const float low = t1 > t2 ? t2 : t1;
        const float high = t1 > t2 ? t1 : t2;
        if (low > enter)
            enter = low;
        if (high < exit)
            exit = high;
        if (enter > exit || exit < 0.0f)
            return false;
    }
    outEnter = enter;
    outExit = exit;
    return true;
}

bool IntersectRayAABB(const Ray& ray, const AABB& box, float& outEnter)
{
    float exit;
    return IntersectRayAABB(ray, box, outEnter, exit);
}

bool IntersectRayAABB(const Ray& ray, const AABB& box)
{
    float enter, exit;
    return IntersectRayAABB(ray, box, enter, exit);
}

bool IntersectRayPlane(const Ray& ray, const Plane& plane, float& outT)
{
    const float denominator = Dot(plane.m_Normal, ray.m_Direction);
    if (std::fabs(denominator) <= kRayIntersectionParallelDenominator)
        return false;
    outT = -(Dot(plane.m_Normal, ray.m_Origin) + plane.m_Distance) / denominator;
    return outT > 0.0f;
}

bool IntersectRayPlaneFrontFacing(const Ray& ray, const Plane& plane, float& outT)
{
    const float denominator = Dot(plane.m_Normal, ray.m_Direction);
    if (!(denominator < 0.0f && std::fabs(denominator) > kRayIntersectionParallelDenominator))
        return false;
    outT = -(Dot(plane.m_Normal, ray.m_Origin) + plane.m_Distance) / denominator;
    return outT > 0.0f;
}

float IntersectRayPlaneArray(const Ray& ray, const Plane* planes, int count, int& outIndex)
{
    outIndex = -1;
    float best = std::numeric_limits<float>::infinity();
    for (int i = 0; i < count; ++i)
    {
        float t;
        // Strictly below: among planes at the same distance the first keeps the hit.
        if (IntersectRayPlaneFrontFacing(ray, planes[i], t) && t < best)
        {
            best = t;
            outIndex = i;
        }
    }
    return outIndex == -1 ? -1.0f : best;
}

bool IntersectRayTriangle(const Ray& ray, const Vector3f& a0, const Vector3f& a1, const Vector3f& a2, float& outT)
{
    const Vector3f e1 = a1 - a0;
    const Vector3f e2 = a2 - a0;
    const Vector3f p = Cross(ray.m_Direction, e2);
    const float det = Dot(e1, p);
    // No sign test on det: the triangle is hit from both sides.
    if (std::fabs(det) < kRayIntersectionEdgeOnDeterminant)
        return false;
    const float inverseDet = 1.0f / det;
    const Vector3f tv = ray.m_Origin - a0;
    const float u = Dot(tv, p) * inverseDet;
    if (u < 0.0f || u > 1.0f)
        return false;
    const Vector3f q = Cross(tv, e1);
    const float v = Dot(ray.m_Direction, q) * inverseDet;
    if (v < 0.0f || u + v > 1.0f)
        return false;
    const float t = Dot(e2, q) * inverseDet;
    if (!(t >= 0.0f))
        return false;
    outT = t;
    return true;
}

bool IntersectRayTriangle(const Ray& ray, const Vector3f& a0, const Vector3f& a1, const Vector3f& a2)
{
    float t;
    return IntersectRayTriangle(ray, a0, a1, a2, t);
}

float SqrDistancePointLine(const Ray& ray, const Vector3f& point)
{
    const float t = Dot(point - ray.m_Origin, ray.m_Direction) / Dot(ray.m_Direction, ray.m_Direction);
    return SqrMagnitude(point - (ray.m_Origin + ray.m_Direction * t));
}
