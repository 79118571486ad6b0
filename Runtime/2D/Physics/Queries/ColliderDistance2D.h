#pragma once
// The closest points of two colliders, or their deepest overlap (a negative distance). Main
// thread only.
#include <cstdint>

#include "Runtime/Math/Vector2.h"

class Collider2D;

/// The result of Physics2DQueries::Distance; the layout of the script value (32 bytes).
struct ColliderSeparation2D
{
    /// On collider A.
    Vector2f pointA;
    /// On collider B.
    Vector2f pointB;
    /// Unit, from pointB towards pointA: from B to A while apart, from A into B while overlapping.
    Vector2f normal;
    float distance = 0.0f;
    /// 1 when some pair of shape children gave a value, else 0 (and every field zero).
    int32_t valid = 0;
};
static_assert(sizeof(ColliderSeparation2D) == 32, "the script value has this layout");

namespace Physics2DQueries
{
/// Cleared (valid 0) for an empty world, a collider without fixtures, or when no pair of shape
/// children yields a distance or contact point.
void Distance(ColliderSeparation2D& result, const Collider2D& colliderA, const Collider2D& colliderB);
} // namespace Physics2DQueries
