#pragma once
// Which colliders overlap a point, a circle, a box, a capsule or another collider. Every query
// answers 0 (or null) at once for a world without colliders, pushes pending Transform changes into
// the world when automatic synchronisation is on, searches the world's box tree and appends each
// accepted collider once, then orders the whole results array by Transform z (equal depths in no
// defined order). A NaN anywhere in the query shape finds nothing. Angles are degrees. The single
// forms return the collider of smallest z. Main thread only.
#include <cstdint>

#include "Runtime/2D/Physics/Queries/QueryFilter2D.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

class Collider2D;
class Rigidbody2D;

namespace Physics2DQueries
{
/// A query radius below this is a point.
constexpr float kPointRadius = 1e-5f;
/// Box and capsule queries never get thinner than this on either axis.
constexpr float kMinQueryExtent = 1e-4f;

int32_t OverlapPointAll(const Vector2f& point, const QueryFilter2D& filter, const Collider2D* ignoreCollider,
    dynamic_array<Collider2D*>& results);
Collider2D* OverlapPoint(const Vector2f& point, const QueryFilter2D& filter, const Collider2D* ignoreCollider);

int32_t OverlapCircleAll(const Vector2f& centre, float radius, const QueryFilter2D& filter,
    const Collider2D* ignoreCollider, dynamic_array<Collider2D*>& results);
Collider2D* OverlapCircle(const Vector2f& centre, float radius, const QueryFilter2D& filter,
    const Collider2D* ignoreCollider);

/// Half extents max(1e-4, size / 2) on each axis, grown by the default contact offset.
int32_t OverlapBoxAll(const Vector2f& centre, const Vector2f& size, float angle, const QueryFilter2D& filter,
    const Collider2D* ignoreCollider, dynamic_array<Collider2D*>& results);
Collider2D* OverlapBox(const Vector2f& centre, const Vector2f& size, float angle, const QueryFilter2D& filter,
    const Collider2D* ignoreCollider);

/// `direction` 0 is vertical (radius size.x / 2), anything else horizontal (radius size.y / 2).
int32_t OverlapCapsuleAll(const Vector2f& centre, const Vector2f& size, int32_t direction, float angle,
    const QueryFilter2D& filter, const Collider2D* ignoreCollider, dynamic_array<Collider2D*>& results);
Collider2D* OverlapCapsule(const Vector2f& centre, const Vector2f& size, int32_t direction, float angle,
    const QueryFilter2D& filter, const Collider2D* ignoreCollider);

/// Every collider some shape child of `collider` overlaps at the two bodies' poses, never the
/// collider itself nor, with `rigidbody`, a collider on that rigid body's body. `results` may hold
/// colliders already (a rigid body merges its colliders' answers): they are kept once and the
/// whole array is ordered again. Returns the number of entries in `results`; 0 for a collider
/// without fixtures.
int32_t OverlapCollider(Collider2D& collider, Rigidbody2D* rigidbody, const QueryFilter2D& filter,
    dynamic_array<Collider2D*>& results);

/// Whether some fixture of the collider contains the point at its body's pose (no
/// synchronisation: the caller has done it).
bool ColliderContainsPoint(const Collider2D& collider, const Vector2f& point);
} // namespace Physics2DQueries
