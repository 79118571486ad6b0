// The internal calls of WheelCollider. Each resolves its wheel, raising NullReferenceException for
// a destroyed one, and runs one of its operations; the setters clamp and push to the wheel's slot
// themselves, and the getters answer the stored values. The ground hit crosses in the scripts'
// WheelHit layout: the native record's values, then a collider reference where it keeps its
// collider pointer.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Physics/Bindings/ManagedQueryResults.h"
#include "Runtime/Physics/Bindings/WheelColliderBindings.h"
#include "Runtime/Physics/Joints/JointRecords.h"
#include "Runtime/Physics/Vehicles/WheelCollider.h"
#include "Runtime/Physics/Vehicles/WheelFrictionCurve.h"
#include "Runtime/Physics/Vehicles/WheelGroundHit.h"

namespace
{
// These records cross by address and are assigned whole, so a field added on the native side alone
// would make a setter read, or a getter write, past the end of the scripts' struct.
static_assert(sizeof(JointSpring) == 12 && sizeof(WheelFrictionCurve) == 20, "the scripts' records are 3 and 5 floats");
// The end of the last plain value: lateralSlip starts at byte 56 and is 4 bytes long, which gives
// 60.
constexpr size_t kManagedWheelHitValueBytes = offsetof(WheelGroundHit, lateralSlip) + sizeof(float);
static_assert(kManagedWheelHitValueBytes == 60, "the managed hit's values end at byte 60");

// The calls below all go through here. It returns a reference, so they have no null case of their
// own: for a destroyed wheel the exception ends the call before anything is read from the wheel or
// written to the caller's record.
WheelCollider& WheelOrRaise(ScriptingObjectPtr self)
{
    return NativeOrRaise<WheelCollider>(self);
}

// Vectors and other records come back through an out pointer instead of a return value. The wheel
// is resolved before the assignment, so a raised exception leaves `*value` untouched.
void WheelCollider_INTERNAL_get_center(ScriptingObjectPtr self, Vector3f* value)
{
    *value = WheelOrRaise(self).GetCenter();
}

void WheelCollider_INTERNAL_set_center(ScriptingObjectPtr self, const Vector3f* value)
{
    WheelOrRaise(self).SetCenter(*value);
}

float WheelCollider_get_radius(ScriptingObjectPtr self)
{
    return WheelOrRaise(self).GetRadius();
}

// A negative radius is stored as 0 and read back as 0. The tiny radius the simulation needs is
// worked out apart from the stored one.
void WheelCollider_set_radius(ScriptingObjectPtr self, float value)
{
    WheelOrRaise(self).SetRadius(value);
}

float WheelCollider_get_suspensionDistance(ScriptingObjectPtr self)
{
    return WheelOrRaise(self).GetSuspensionDistance();
}

void WheelCollider_set_suspensionDistance(ScriptingObjectPtr self, float value)
{
    WheelOrRaise(self).SetSuspensionDistance(value);
}

void WheelCollider_INTERNAL_get_suspensionSpring(ScriptingObjectPtr self, JointSpring* value)
{
    *value = WheelOrRaise(self).GetSuspensionSpring();
}

// Of the three floats, the target position is limited: 1.5 is stored as 1.
void WheelCollider_INTERNAL_set_suspensionSpring(ScriptingObjectPtr self, const JointSpring* value)
{
    WheelOrRaise(self).SetSuspensionSpring(*value);
}

float WheelCollider_get_forceAppPointDistance(ScriptingObjectPtr self)
{
    return WheelOrRaise(self).GetForceAppPointDistance();
}

void WheelCollider_set_forceAppPointDistance(ScriptingObjectPtr self, float value)
{
    WheelOrRaise(self).SetForceAppPointDistance(value);
}

float WheelCollider_get_mass(ScriptingObjectPtr self)
{
    return WheelOrRaise(self).GetMass();
}

// A mass of 0 is stored as 0.00001, so the getter may answer another value than the one just set.
void WheelCollider_set_mass(ScriptingObjectPtr self, float value)
{
    WheelOrRaise(self).SetMass(value);
}

float WheelCollider_get_wheelDampingRate(ScriptingObjectPtr self)
{
    return WheelOrRaise(self).GetWheelDampingRate();
}

// Damping has a lower bound as well: 0 is stored as 0.001.
void WheelCollider_set_wheelDampingRate(ScriptingObjectPtr self, float value)
{
    WheelOrRaise(self).SetWheelDampingRate(value);
}

void WheelCollider_INTERNAL_get_forwardFriction(ScriptingObjectPtr self, WheelFrictionCurve* value)
{
    *value = WheelOrRaise(self).GetForwardFriction();
}

void WheelCollider_INTERNAL_set_forwardFriction(ScriptingObjectPtr self, const WheelFrictionCurve* value)
{
    WheelOrRaise(self).SetForwardFriction(*value);
}

void WheelCollider_INTERNAL_get_sidewaysFriction(ScriptingObjectPtr self, WheelFrictionCurve* value)
{
    *value = WheelOrRaise(self).GetSidewaysFriction();
}

void WheelCollider_INTERNAL_set_sidewaysFriction(ScriptingObjectPtr self, const WheelFrictionCurve* value)
{
    WheelOrRaise(self).SetSidewaysFriction(*value);
}

float WheelCollider_get_motorTorque(ScriptingObjectPtr self)
{
    return WheelOrRaise(self).GetMotorTorque();
}

void WheelCollider_set_motorTorque(ScriptingObjectPtr self, float value)
{
    WheelOrRaise(self).SetMotorTorque(value);
}

float WheelCollider_get_brakeTorque(ScriptingObjectPtr self)
{
    return WheelOrRaise(self).GetBrakeTorque();
}

void WheelCollider_set_brakeTorque(ScriptingObjectPtr self, float value)
{
    WheelOrRaise(self).SetBrakeTorque(value);
}

float WheelCollider_get_steerAngle(ScriptingObjectPtr self)
{
    return WheelOrRaise(self).GetSteerAngle();
}

// Angles are limited and tiny ones dropped: 400 is stored as 360, and 0.000001 as 0.
void WheelCollider_set_steerAngle(ScriptingObjectPtr self, float value)
{
    WheelOrRaise(self).SetSteerAngle(value);
}

// Agrees with GetGroundHit: a wheel in the air answers false to both.
bool WheelCollider_get_isGrounded(ScriptingObjectPtr self)
{
    return WheelOrRaise(self).IsGrounded();
}

void WheelCollider_ConfigureVehicleSubsteps(ScriptingObjectPtr self, float speedThreshold, int32_t stepsBelowThreshold,
    int32_t stepsAboveThreshold)
{
    WheelOrRaise(self).ConfigureVehicleSubsteps(speedThreshold, stepsBelowThreshold, stepsAboveThreshold);
}

float WheelCollider_get_sprungMass(ScriptingObjectPtr self)
{
    return WheelOrRaise(self).GetSprungMass();
}

// In the air the caller's record stays as it was.
bool WheelCollider_GetGroundHit(ScriptingObjectPtr self, void* managedHit)
{
    // The wheel fills a local record first, so a false answer has nothing to undo in the caller's
    // memory.
    WheelGroundHit hit;
    if (!WheelOrRaise(self).GetGroundHit(hit))
        return false;
    // The native collider pointer never reaches the managed reference slot, which the collector scans.
    std::memcpy(managedHit, &hit, kManagedWheelHitValueBytes);
    // Offset 64 on a 64-bit build, the first 8-byte boundary after the 60 bytes of values. The
    // slot gets the collider's wrapper, or null when there is none, through the runtime's own
    // reference store rather than a raw copy. The four padding bytes before it keep what the
    // caller had there.
    SetScriptingReferenceAt(static_cast<char*>(managedHit) + offsetof(WheelGroundHit, hitCollider),
        ManagedColliderOrNull(hit.hitCollider));
    return true;
}

// Both out pointers must be valid, as they are turned into references for the wheel to fill.
void WheelCollider_GetWorldPose(ScriptingObjectPtr self, Vector3f* position, Quaternionf* rotation)
{
    WheelOrRaise(self).GetWorldPose(*position, *rotation);
}

float WheelCollider_get_rpm(ScriptingObjectPtr self)
{
    return WheelOrRaise(self).GetRpm();
}
} // namespace

#include "WheelColliderBindings.gen.h"
