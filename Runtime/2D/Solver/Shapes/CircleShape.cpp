/*
 * Answers overlap, ray, bounds and mass queries for a disc whose centre is first moved by the
 * pose. Unlike the edge and polygon shapes, it takes no contact offset off m_radius, and the
 * bounds ignore the request to leave the radius out.
 */
#include "Runtime/2D/Solver/Shapes/CircleShape.h"

#include <cmath>
#include <new>

#include "Runtime/2D/Solver/Common/SmallBlockPool.h"

namespace solver2d
{
b2Shape* b2CircleShape::Duplicate(SmallBlockPool* pool) const
{
    return new (pool->Allocate(sizeof(b2CircleShape))) b2CircleShape(*this);
}

bool b2CircleShape::ContainsPoint(const b2Pose& pose, const b2Vec2& point) const
{
    b2Vec2 centre = Apply(pose, m_p);
    return DistanceSquared(centre, point) <= m_radius * m_radius;
}

bool b2CircleShape::CastRay(b2RayCastResult* result, const b2RayCastRequest& request, const b2Pose& pose,
    int32_t) const
{
    b2Vec2 centre = Apply(pose, m_p);
    b2Vec2 s = request.p1 - centre;
    // Solves rr * t^2 + 2 * c * t + b = 0 for the nearer crossing. For a unit disc at the origin
    // and a ray from (-3, 0) to (1, 0), b is 8, c is -12, rr is 16 and sigma is 16, so a is 8 and
    // the fraction 0.5.
    float b = Dot(s, s) - m_radius * m_radius;
    b2Vec2 d = request.p2 - request.p1;
    float c = Dot(s, d);
    float rr = Dot(d, d);
    float sigma = c * c - rr * b;
    if (sigma < 0.0f || rr < kSolverEpsilon)
        return false;
    // A start inside the disc makes a negative, so such a ray never hits.
    float a = -(c + std::sqrt(sigma));
    if (a < 0.0f || a > request.maxFraction * rr)
        return false;
    float fraction = a / rr;
    // This is the hit point relative to the centre, hence the outward direction.
    b2Vec2 normal = s + fraction * d;
    normal.Normalize();
    result->fraction = fraction;
    result->normal = normal;
    return true;
}

void b2CircleShape::ComputeBounds(b2Bounds* bounds, const b2Pose& pose, int32_t, bool) const
{
    b2Vec2 centre = Apply(pose, m_p);
    bounds->lowerBound = {centre.x - m_radius, centre.y - m_radius};
    bounds->upperBound = {centre.x + m_radius, centre.y + m_radius};
}

void b2CircleShape::ComputeMassProperties(b2MassProperties* massProperties, float density) const
{
    float rr = m_radius * m_radius;
    massProperties->area = kSolverPi * rr;
    massProperties->mass = density * massProperties->area;
    massProperties->center = m_p;
    // Inertia is about the body origin, not the disc's centre, so the offset of m_p is added.
    massProperties->I = massProperties->mass * (0.5f * rr + Dot(m_p, m_p));
}
} // namespace solver2d
