#pragma once
// Float collider paths into convex solver polygons: every path is moved by an offset, mapped by a
// collider-to-body matrix and welded (points nearer than a minimum distance to the last kept one
// go), and the region the paths enclose under the odd rule (a path inside another cuts a hole,
// overlaps are empty) is tessellated into convex pieces of at most 8 points. Each piece is welded
// again and checked (ValidateConvexPiece) before it becomes a pooled b2PolygonShape. Used by the
// polygon, composite and tilemap colliders. Main thread (the shapes come from the world's pool).
#include <cstddef>
#include <cstdint>

#include "Runtime/2D/Physics/Colliders/Collider2D.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"

class Polygon2D;

/// A point whose squared distance from the body origin after the matrix exceeds this (1,000,000
/// units) takes its whole path out.
constexpr float kPolygonPathMaxDistanceSquared = 1e12f;
/// The polygon collider's and the tilemap collider's minimum distance between kept points.
constexpr float kPolygonPathMinimumDistance = 0.0025f;

/// Writes `path` moved by `offset`, mapped by `matrix` and welded (a point is kept when it is the
/// first or lies farther than √weldDistanceSquared from the last kept one; the last and the first
/// are not compared) into `out`, which has room for `count` points. A coordinate within
/// 1.1920929e-6 of 0 becomes 0. Returns the number written; 0 when a mapped point is not finite or
/// lies beyond 1,000,000 units.
size_t TransformAndWeldPath(const Vector2f* path, size_t count, const Matrix4x4f& matrix, const Vector2f& offset,
    float weldDistanceSquared, Vector2f* out);

/// Appends the convex pieces of the odd-rule region of `paths` to `shapes`, the shapes before the
/// call staying in front; true when at least one was appended. Paths under 3 points, or under 3
/// after welding, add no contour. A piece that welds below 3 points or fails ValidateConvexPiece
/// is dropped and sets `status` to kCollider2DErrorPiecesDropped (nothing else touches it).
bool DecomposePolygonPaths2D(Collider2DShapeList& shapes, const Polygon2D& paths, const Matrix4x4f& matrix,
    const Vector2f& offset, int32_t& status, float minimumDistance);
