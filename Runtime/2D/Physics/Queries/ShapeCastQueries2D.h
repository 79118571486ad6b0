#pragma once
// Sweeps a circle, a box, a capsule or a collider's shapes along a straight line and reports, for
// each collider it would touch, where the shape is at the impact (`centre`), the contact point and
// the contact normal (from the hit collider towards the cast), one record per collider in order of
// time of impact. A negative distance casts nothing beyond the origin (as 0); an infinite one
// casts 100,000 units and reports fractions as distances. Sizes and radii at or below 1e-4, a
// maximum of 0 or a NaN argument report nothing. With `ignoreSiblings` and an ignore collider the
// colliders on the ignore collider's body (for a static one: every static collider) are skipped.
// Angles are degrees. The All forms replace `results`, except ColliderCastAll, which appends (a
// rigid body merges its colliders' casts). Main thread only.
#include <cstdint>

#include "Runtime/2D/Physics/Queries/QueryFilter2D.h"
#include "Runtime/2D/Physics/Queries/RaycastHit2D.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

class Collider2D;

namespace Physics2DQueries
{
/// Cast radii and extents must be above this.
constexpr float kMinCastExtent = 1e-4f;

int32_t CircleCastAll(const Vector2f& origin, float radius, const Vector2f& direction, float distance,
    const QueryFilter2D& filter, const Collider2D* ignoreCollider, bool ignoreSiblings,
    dynamic_array<RaycastHit2D>& results);
int32_t CircleCast(const Vector2f& origin, float radius, const Vector2f& direction, float distance,
    const QueryFilter2D& filter, const Collider2D* ignoreCollider, bool ignoreSiblings, RaycastHit2D* output,
    int32_t maximum);

int32_t BoxCastAll(const Vector2f& origin, const Vector2f& size, float angle, const Vector2f& direction,
    float distance, const QueryFilter2D& filter, const Collider2D* ignoreCollider, bool ignoreSiblings,
    dynamic_array<RaycastHit2D>& results);
int32_t BoxCast(const Vector2f& origin, const Vector2f& size, float angle, const Vector2f& direction,
    float distance, const QueryFilter2D& filter, const Collider2D* ignoreCollider, bool ignoreSiblings,
    RaycastHit2D* output, int32_t maximum);

/// `capsuleDirection` 0 is vertical, anything else horizontal (the overlap queries' capsule rule).
int32_t CapsuleCastAll(const Vector2f& origin, const Vector2f& size, int32_t capsuleDirection, float angle,
    const Vector2f& direction, float distance, const QueryFilter2D& filter, const Collider2D* ignoreCollider,
    bool ignoreSiblings, dynamic_array<RaycastHit2D>& results);
int32_t CapsuleCast(const Vector2f& origin, const Vector2f& size, int32_t capsuleDirection, float angle,
    const Vector2f& direction, float distance, const QueryFilter2D& filter, const Collider2D* ignoreCollider,
    bool ignoreSiblings, RaycastHit2D* output, int32_t maximum);

/// Casts every shape child of `collider` from its body's pose, never reporting the collider
/// itself; of several children meeting one collider the nearest (by distance) is kept. Appends
/// to `results` in order of fraction and returns the number appended; 0 without fixtures.
int32_t ColliderCastAll(Collider2D& collider, const Vector2f& direction, const QueryFilter2D& filter,
    bool ignoreSiblings, dynamic_array<RaycastHit2D>& results, float distance);
int32_t ColliderCast(Collider2D& collider, const Vector2f& direction, const QueryFilter2D& filter,
    bool ignoreSiblings, RaycastHit2D* output, int32_t maximum, float distance);
} // namespace Physics2DQueries
