/*
 * Decides overlap of a capsule with a sphere, a point or another capsule by finding the closest
 * points on the axis segments and comparing squared distance with squared reach, which needs no
 * square root. The sphere and point tests share ClosestPointOnCapsuleSegment; the capsule pair
 * solves for both segments together.
 */
#include "Runtime/Math/Geometry/CapsuleIntersection.h"

#include "Runtime/Math/Geometry/Capsule.h"
#include "Runtime/Math/Geometry/SegmentIntersection.h"
#include "Runtime/Math/Geometry/Sphere.h"
#include "Runtime/Math/Vector3.h"

Vector3f ClosestPointOnCapsuleSegment(const Capsule& capsule, const Vector3f& point)
{
    const Vector3f axis = capsule.m_End - capsule.m_Start;
    const float lengthSqr = SqrMagnitude(axis);
    // An axis with squared length below 1e-5 counts as a point and yields the start, which avoids
    // dividing by almost nothing. For an axis from (0, 0, 0) to (10, 0, 0) and point (3, 4, 0), t
    // = 30 / 100 = 0.3.
    const float t = lengthSqr >= 1e-5f ? ClampedFraction(Dot(point - capsule.m_Start, axis), lengthSqr) : 0.0f;
    return capsule.m_Start * (1.0f - t) + capsule.m_End * t;
}

bool IntersectCapsuleSphere(const Capsule& capsule, const Sphere& sphere)
{
    const float reach = capsule.m_Radius + sphere.m_Radius;
    return reach * reach >= SqrMagnitude(sphere.m_Center - ClosestPointOnCapsuleSegment(capsule, sphere.m_Center));
}

bool IntersectCapsulePoint(const Capsule& capsule, const Vector3f& point)
{
    // Strict, unlike the sphere test: a point exactly on the surface is outside, and a capsule of
    // radius 0 holds no point.
    return capsule.m_Radius * capsule.m_Radius > SqrMagnitude(point - ClosestPointOnCapsuleSegment(capsule, point));
}

bool IntersectCapsuleCapsule(const Capsule& a, const Capsule& b)
{
    const Vector3f u = a.m_End - a.m_Start;
    const Vector3f v = b.m_End - b.m_Start;
    const Vector3f w = a.m_Start - b.m_Start;
    const float uu = Dot(u, u);
    const float uv = Dot(u, v);
    const float vv = Dot(v, v);
    const float uw = Dot(u, w);
    const float vw = Dot(v, w);
    const float denominator = uu * vv - uv * uv;

    // s runs along a, t along b. The unclamped closest points come from the 2x2 normal equations; when
    // one parameter leaves [0, 1] it is fixed at that end and the other is re-solved and clamped.
    // Near-parallel segments (denominator at most 1e-5) start from s = 0, where any point is as good.
    enum class EndCase
    {
        kNone,
        kTAtStart,
        kTAtEnd,
    };
    EndCase endCase = EndCase::kNone;
    float s = 0.0f;
    float t = 0.0f;
    // Numerators are compared with their denominators before any division. For a from (0, 0, 0) to
    // (10, 0, 0) and b from (5, 3, 0) to (5, 8, 0), sNumerator is 1250 of 2500 but tNumerator is
    // -1500, so t is fixed at 0 and s becomes 50 / 100 = 0.5; the distance is 3.
    const float sNumerator = uv * vw - vv * uw;
    if (denominator > 1e-5f && sNumerator > 0.0f)
    {
        if (sNumerator < denominator)
        {
            const float tNumerator = uu * vw - uv * uw;
            if (tNumerator <= 0.0f)
                endCase = EndCase::kTAtStart;
            else if (tNumerator >= denominator)
                endCase = EndCase::kTAtEnd;
            else
            {
                s = sNumerator / denominator;
                t = tNumerator / denominator;
            }
        }
        else
        {
            // s would pass the end of a, so it is held at 1 and t is solved against a.m_End.
            const float tNumerator = vw + uv;
            if (tNumerator <= 0.0f)
                endCase = EndCase::kTAtStart;
            else if (tNumerator >= vv)
                endCase = EndCase::kTAtEnd;
            else
            {
                s = 1.0f;
                t = tNumerator / vv;
            }
        }
    }
    else
    {
        const float tNumerator = vw;
        if (tNumerator <= 0.0f)
            endCase = EndCase::kTAtStart;
        else if (tNumerator >= vv)
            endCase = EndCase::kTAtEnd;
        else
        {
            s = 0.0f;
            // tNumerator lies strictly between 0 and vv here, so vv is positive and a zero-length
            // b never reaches this division.
            t = tNumerator / vv;
        }
    }

    // With t fixed at an end of b, the earlier s no longer belongs to the closest pair and is
    // solved again for that end.
    if (endCase == EndCase::kTAtEnd)
    {
        t = 1.0f;
        s = ClampedFraction(uv - uw, uu);
    }
    else if (endCase == EndCase::kTAtStart)
    {
        t = 0.0f;
        s = ClampedFraction(-uw, uu);
    }

    const Vector3f closestA = a.m_Start * (1.0f - s) + a.m_End * s;
    const Vector3f closestB = b.m_Start * (1.0f - t) + b.m_End * t;
    const float reach = a.m_Radius + b.m_Radius;
    return reach * reach >= SqrMagnitude(closestA - closestB);
}
