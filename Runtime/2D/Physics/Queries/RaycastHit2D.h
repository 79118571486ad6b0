#pragma once
// One hit of a 2D ray, line or shape cast. The layout matches the script value (40 bytes, the
// collider last), so the bindings only swap the collider for its managed wrapper.
#include "Runtime/Math/Vector2.h"

class Collider2D;

struct RaycastHit2D
{
    /// Ray casts: the hit point. Shape casts: where the cast shape's origin is at the impact.
    Vector2f centre;
    Vector2f point;
    /// Unit; points from the hit collider towards the cast.
    Vector2f normal;
    /// From the cast's start to `point` (rays) or to `centre` (shapes); 0 at fraction 0.
    float distance = 0.0f;
    /// Along the cast, 0 at its start and 1 at its end; an infinite cast distance makes it the
    /// distance travelled along the unit direction.
    float fraction = 0.0f;
    Collider2D* collider = nullptr;
};
static_assert(sizeof(RaycastHit2D) == 40, "the script value has this layout");
