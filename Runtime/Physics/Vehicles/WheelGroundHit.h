#pragma once
// A wheel's contact with the ground as scripts receive it; the layout is fixed by the managed
// record (72 bytes, the collider last).
#include <cstddef>

#include "Runtime/Math/Vector3.h"

class Collider;

struct WheelGroundHit
{
    Vector3f contactPoint;
    Vector3f contactNormal;
    Vector3f longitudinalDirection;
    Vector3f lateralDirection;
    float suspensionForce = 0.0f;
    float longitudinalSlip = 0.0f;
    float lateralSlip = 0.0f;
    Collider* hitCollider = nullptr;
};

static_assert(offsetof(WheelGroundHit, suspensionForce) == 48 && offsetof(WheelGroundHit, lateralSlip) == 56);
static_assert(offsetof(WheelGroundHit, hitCollider) == 64 && sizeof(WheelGroundHit) == 72);
