/*
 * Answers closest-point, containment, ray and bounds queries for a segment and for the capsule a
 * radius makes of it. The capsule ray builds on the others: it rejects a start inside, tries the
 * flat side facing the start as a one-sided segment, then falls back to the two end discs. Each
 * ray function writes its result only on a hit, so a failed side test leaves nothing behind for
 * the disc test.
 */
#include "Runtime/2D/Solver/Shapes/ShapeGeometry.h"

#include <cmath>

namespace solver2d
{
b2Vec2 ClosestPointOnSegment(const b2Vec2& a, const b2Vec2& b, const b2Vec2& q)
{
    b2Vec2 e = b - a;
    float ee = Dot(e, e);
    // Returning here keeps the division by ee below away from zero.
    if (ee < 1.4210855e-14f)
        return a;
    float t = Dot(q - a, e) / ee;
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    return a + t * e;
}

bool SegmentContainsPoint(const b2Vec2& a, const b2Vec2& b, float radius, const b2Vec2& q)
{
    b2Vec2 c = ClosestPointOnSegment(a, b, q);
    return DistanceSquared(c, q) <= radius * radius;
}

bool CastRayOneSidedSegment(b2RayCastResult* result, const b2RayCastRequest& request, const b2Vec2& q1,
    const b2Vec2& q2)
{
    const float slack = 1.1920929e-5f;
    b2Vec2 n = {q2.y - q1.y, -(q2.x - q1.x)};
    b2Vec2 d = request.p2 - request.p1;
    // The tests stay scaled by the denominator so that division waits until a hit is certain. For
    // q1 (0, 0), q2 (2, 0) and a ray from (1, -1) to (1, 1), n is (0, -2), the denominator 4 and t
    // 2, giving fraction 0.5.
    float denominator = -Dot(d, n);
    if (!(denominator > slack))
        return false;
    b2Vec2 b = request.p1 - q1;
    float t = Dot(n, b);
    if (t < 0.0f || t > request.maxFraction * denominator)
        return false;
    // s / denominator is the position along the segment, 0 at q1 and 1 at q2; the slack accepts
    // hits just past either end.
    float s = Cross(b, d);
    if (s < -slack * denominator || s > 1.0000119f * denominator)
        return false;
    n.Normalize();
    result->fraction = t / denominator;
    result->normal = n;
    return true;
}

bool CastRayCapsule(b2RayCastResult* result, const b2RayCastRequest& request, const b2Vec2& c1, const b2Vec2& c2,
    float radius)
{
    const b2Vec2 p1 = request.p1;
    if (SegmentContainsPoint(c1, c2, radius, p1))
        return false;

    b2Vec2 d = c2 - c1;
    float C = Cross(d, c1 - p1);
    float dd = Dot(d, d);
    // True when p1 lies outside the band between the two side lines. A capsule with equal centres
    // gives 0 > 0 and skips the division by sqrt(dd).
    if (C * C > radius * radius * dd)
    {
        float scale = radius / std::sqrt(dd);
        b2Vec2 offset = {d.y * scale, -d.x * scale};
        bool hit = C >= 0.0f ? CastRayOneSidedSegment(result, request, c1 + offset, c2 + offset)
                             : CastRayOneSidedSegment(result, request, c2 - offset, c1 - offset);
        if (hit)
            return true;
    }

    b2Vec2 e = request.p2 - p1;
    float ee = Dot(e, e);
    if (ee < kSolverEpsilon)
        return false;
    float limit = request.maxFraction * ee;

    // The end disc nearer to p1 first: its hit, when it has one, comes before the other's.
    bool firstIsC1 = !(DistanceSquared(c1, p1) > DistanceSquared(c2, p1));
    const b2Vec2 centres[2] = {firstIsC1 ? c1 : c2, firstIsC1 ? c2 : c1};
    for (const b2Vec2& centre : centres)
    {
        b2Vec2 m = p1 - centre;
        float b = Dot(e, m);
        // The quadratic's discriminant; negative means the ray's line misses this disc. The
        // smaller root taken below is the entry point.
        float sigma = b * b - (Dot(m, m) - radius * radius) * ee;
        if (sigma < 0.0f)
            continue;
        float t = -(b + std::sqrt(sigma));
        if (t < 0.0f || t > limit)
            continue;
        float fraction = t / ee;
        b2Vec2 normal = m + fraction * e;
        normal.Normalize();
        result->fraction = fraction;
        result->normal = normal;
        return true;
    }
    return false;
}

bool CastRayTwoSidedSegment(b2RayCastResult* result, const b2RayCastRequest& request, const b2Pose& pose,
    const b2Vec2& q1, const b2Vec2& q2)
{
    b2Vec2 p1 = InvApply(pose, request.p1);
    b2Vec2 p2 = InvApply(pose, request.p2);
    float a1 = Cross(p1 - q2, p2 - q2);
    float a2 = Cross(p1 - q1, p2 - q1);
    if (a1 * a2 > 0.0f)
        return false;
    float a3 = Cross(q1 - p1, q2 - p1);
    // a3 and a4 are the signed areas of p1 and p2 against the segment, so opposite signs mean a
    // crossing: -2 and 6 give fraction 0.25. A ray starting on the segment's line has a3 = 0 and
    // misses.
    float a4 = a3 + a2 - a1;
    if (!(a3 * a4 < 0.0f))
        return false;
    float fraction = a3 / (a3 - a4);
    if (fraction > request.maxFraction)
        return false;
    b2Vec2 n = {q2.y - q1.y, -(q2.x - q1.x)};
    n.Normalize();
    // Turns the normal towards the side the ray starts on.
    if (Dot(q1 - p1, n) > 0.0f)
        n = -n;
    result->fraction = fraction;
    result->normal = Rotate(pose.rotation, n);
    return true;
}

void SegmentBounds(b2Bounds* bounds, const b2Pose& pose, const b2Vec2& a, const b2Vec2& b, float radius)
{
    b2Vec2 wa = Apply(pose, a);
    b2Vec2 wb = Apply(pose, b);
    b2Vec2 r = {radius, radius};
    bounds->lowerBound = Min(wa, wb) - r;
    bounds->upperBound = Max(wa, wb) + r;
}
} // namespace solver2d
