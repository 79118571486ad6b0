#pragma once
// The box around a collider's shapes as they stand in the world, without the skin radius.
namespace solver2d
{
struct b2Bounds;
}
class Collider2D;

/// The union of every shape child's box of every fixture, at the pose of the first fixture's
/// body; false (bounds untouched) without fixtures.
bool GetColliderShapeBounds2D(const Collider2D& collider, solver2d::b2Bounds& bounds);
