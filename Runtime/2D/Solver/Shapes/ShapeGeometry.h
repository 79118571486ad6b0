#pragma once
// Segment and capsule helpers that several shapes and the contacts share.
#include "Runtime/2D/Solver/Shapes/Shape.h"

namespace solver2d
{
/// The point of segment (a, b) closest to q; a for a degenerate segment.
b2Vec2 ClosestPointOnSegment(const b2Vec2& a, const b2Vec2& b, const b2Vec2& q);
/// Whether q lies within radius of segment (a, b).
bool SegmentContainsPoint(const b2Vec2& a, const b2Vec2& b, float radius, const b2Vec2& q);
/// A ray against a capsule of world centres c1, c2; a ray starting inside never hits.
bool CastRayCapsule(b2RayCastResult* result, const b2RayCastRequest& request, const b2Vec2& c1, const b2Vec2& c2,
    float radius);
/// A ray against one side of segment (q1, q2): only rays travelling against its normal (d.y, -d.x) hit.
bool CastRayOneSidedSegment(b2RayCastResult* result, const b2RayCastRequest& request, const b2Vec2& q1,
    const b2Vec2& q2);
/// A ray against a sharp segment (q1, q2) given in the frame of pose, from either side.
bool CastRayTwoSidedSegment(b2RayCastResult* result, const b2RayCastRequest& request, const b2Pose& pose,
    const b2Vec2& q1, const b2Vec2& q2);
/// The bounds of a posed segment grown by radius.
void SegmentBounds(b2Bounds* bounds, const b2Pose& pose, const b2Vec2& a, const b2Vec2& b, float radius);
/// The radius by which a skinned shape of the given radius is really rounded (0 when sharp).
inline float RoundingRadius(float radius, float contactOffset)
{
    return radius > contactOffset ? radius - contactOffset : 0.0f;
}
} // namespace solver2d
