#pragma once
// What a segment meets in the 2D world, nearest first: ray casts (origin, direction, distance),
// line casts (two points) and the ray intersection of a 3D ray with colliders lying in planes of
// constant z (pointing at 2D scenes with a camera ray). Each collider is reported once, by its
// nearest hit; the ray is never shortened, so every collider along it is seen. With the start test
// (forced, or the settings' "queries start in colliders") colliders containing the start come
// first with fraction 0 and the normal against the ray. An infinite distance casts 100,000 units
// and reports fractions as distances. The maximum forms write at most `maximum` records into
// `output` and return that number; 0 or a negative maximum returns 0 without a query. A NaN in
// the origin or direction finds nothing.
//
// Main thread, except GetRayIntersection and GetRayIntersectionAll with automatic
// synchronisation off: those only read the world and may run on job threads while the main thread
// waits.
#include <cstdint>

#include "Runtime/2D/Physics/Queries/QueryFilter2D.h"
#include "Runtime/2D/Physics/Queries/RaycastHit2D.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

class Collider2D;

namespace Physics2DQueries
{
/// The length an infinite cast distance is cast over.
constexpr float kInfiniteCastLength = 100000.0f;

/// Appends to `results` and returns its size.
int32_t RaycastAll(const Vector2f& origin, const Vector2f& direction, const QueryFilter2D& filter,
    const Collider2D* ignoreCollider, bool forceStartTest, dynamic_array<RaycastHit2D>& results, float distance);
int32_t Raycast(const Vector2f& origin, const Vector2f& direction, const QueryFilter2D& filter,
    const Collider2D* ignoreCollider, bool forceStartTest, RaycastHit2D* output, float distance, int32_t maximum);

int32_t LinecastAll(const Vector2f& start, const Vector2f& end, const QueryFilter2D& filter,
    const Collider2D* ignoreCollider, bool forceStartTest, dynamic_array<RaycastHit2D>& results);
int32_t Linecast(const Vector2f& start, const Vector2f& end, const QueryFilter2D& filter,
    const Collider2D* ignoreCollider, bool forceStartTest, RaycastHit2D* output, int32_t maximum);

/// Replaces `results`: every collider on `layerMask` whose plane z = depth the ray crosses in front
/// of its origin inside the collider, nearest plane first; `point` is that crossing, `distance`
/// the ray parameter there. Triggers as the settings say.
int32_t GetRayIntersectionAll(const Vector3f& origin, const Vector3f& direction, int32_t layerMask,
    const Collider2D* ignoreCollider, dynamic_array<RaycastHit2D>& results, float distance);
int32_t GetRayIntersection(const Vector3f& origin, const Vector3f& direction, int32_t layerMask,
    const Collider2D* ignoreCollider, RaycastHit2D* output, int32_t maximum, float distance);
} // namespace Physics2DQueries
