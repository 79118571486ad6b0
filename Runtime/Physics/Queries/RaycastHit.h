#pragma once
// The hit record of every raycast and shape cast, laid out as the scripts' own record (48 bytes):
// scripts receive copies whose collider is its managed wrapper.
#include <cstddef>
#include <cstdint>

#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

class Collider;
struct KitQueryHit;

struct RaycastHit
{
    Vector3f point;
    Vector3f normal;
    /// The mesh's own triangle on a mesh collider, else −1.
    int32_t faceID = -1;
    float distance = 0.0f;
    /// A raycast's barycentric coordinates on its triangle; (0, 0) for casts.
    Vector2f uv;
    Collider* collider = nullptr;

    /// Point, normal, face and distance; the collider is the hit shape's.
    static RaycastHit FromKitHit(const KitQueryHit& hit);
    static RaycastHit FromKitRaycastHit(const KitQueryHit& hit);
    /// A cast that starts in contact has no point: (0, 0, 0).
    static RaycastHit FromKitSweepHit(const KitQueryHit& hit);
};

static_assert(sizeof(void*) != 8 || sizeof(RaycastHit) == 48, "RaycastHit is the scripts' 48-byte record");
static_assert(offsetof(RaycastHit, faceID) == 24 && offsetof(RaycastHit, uv) == 32, "RaycastHit layout");
