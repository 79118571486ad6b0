#pragma once
// One hit of a character controller's move as the move gathers it (48 bytes), and the managed
// object "OnControllerColliderHit" hands a script: made without running a constructor and filled
// field by field, in the managed class's order. Main thread, with the managed runtime started.
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ScriptingTypes.h"

class Collider;
class Component;

struct ControllerHitRecord
{
    /// The collider hit (another controller's component for a hit on a controller).
    Collider* collider = nullptr;
    Vector3f point;
    Vector3f normal;
    Vector3f moveDirection;
    float moveLength = 0.0f;
};
static_assert(sizeof(ControllerHitRecord) == 48, "a hit record is 48 bytes");

/// The managed hit of `controller` (null when it has no wrapper): the controller's and the
/// collider's wrappers, the point, normal, move direction and length, and a push flag of 0. Null
/// when the physics module's managed class is not loaded.
ScriptingObjectPtr NewManagedControllerColliderHit(Component* controller, const ControllerHitRecord& hit);
