// The internal calls of Rigidbody (each resolves the body, raising NullReferenceException for a
// destroyed one, and runs one of its operations, which refuse bad values themselves) and of
// ConstantForce, whose accessors copy its four vectors in and out.
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Physics/Bindings/ManagedQueryResults.h"
#include "Runtime/Physics/Bindings/RigidbodyBindings.h"
#include "Runtime/Physics/Bodies/ConstantForce.h"
#include "Runtime/Physics/Bodies/Rigidbody.h"
#include "Runtime/Physics/Queries/RaycastHit.h"

namespace
{
// Every Rigidbody call gets its body here. The callers use the reference without a null test, so
// they depend on NativeOrRaise not coming back when the body is gone.
Rigidbody& BodyOrRaise(ScriptingObjectPtr self)
{
    return NativeOrRaise<Rigidbody>(self);
}

// Numbers and switches go back as the return value; vectors and quaternions are written through a
// pointer instead, as in the velocity getter below.
float Rigidbody_get_mass(ScriptingObjectPtr self)
{
    return BodyOrRaise(self).GetMass();
}

void Rigidbody_set_mass(ScriptingObjectPtr self, float value)
{
    BodyOrRaise(self).SetMass(value);
}

// Density has a setter only. The value goes to the body as given, and there is no call in this
// family that reads it back.
void Rigidbody_INTERNAL_CALL_SetDensity(ScriptingObjectPtr self, float density)
{
    BodyOrRaise(self).SetDensity(density);
}

float Rigidbody_get_drag(ScriptingObjectPtr self)
{
    return BodyOrRaise(self).GetDrag();
}

void Rigidbody_set_drag(ScriptingObjectPtr self, float value)
{
    BodyOrRaise(self).SetDrag(value);
}

float Rigidbody_get_angularDrag(ScriptingObjectPtr self)
{
    return BodyOrRaise(self).GetAngularDrag();
}

void Rigidbody_set_angularDrag(ScriptingObjectPtr self, float value)
{
    BodyOrRaise(self).SetAngularDrag(value);
}

// The result is written into storage the caller supplies. The body is resolved before the
// assignment, so when that raises, *value keeps what it held.
void Rigidbody_INTERNAL_get_velocity(ScriptingObjectPtr self, Vector3f* value)
{
    *value = BodyOrRaise(self).GetVelocity();
}

// The vector comes in by pointer and is dereferenced without a test, so the caller must pass a
// valid address; the body receives the vector, not the pointer.
void Rigidbody_INTERNAL_set_velocity(ScriptingObjectPtr self, const Vector3f* value)
{
    BodyOrRaise(self).SetVelocity(*value);
}

void Rigidbody_INTERNAL_get_angularVelocity(ScriptingObjectPtr self, Vector3f* value)
{
    *value = BodyOrRaise(self).GetAngularVelocity();
}

void Rigidbody_INTERNAL_set_angularVelocity(ScriptingObjectPtr self, const Vector3f* value)
{
    BodyOrRaise(self).SetAngularVelocity(*value);
}

bool Rigidbody_get_useGravity(ScriptingObjectPtr self)
{
    return BodyOrRaise(self).GetUseGravity();
}

// Switches arrive as a byte, not a bool. Comparing with 0 makes any other value mean on, so 1 and
// 255 both reach the body as true; the other switch setters of this family do the same.
void Rigidbody_set_useGravity(ScriptingObjectPtr self, uint8_t value)
{
    BodyOrRaise(self).SetUseGravity(value != 0);
}

bool Rigidbody_get_isKinematic(ScriptingObjectPtr self)
{
    return BodyOrRaise(self).GetIsKinematic();
}

void Rigidbody_set_isKinematic(ScriptingObjectPtr self, uint8_t value)
{
    BodyOrRaise(self).SetIsKinematic(value != 0);
}

bool Rigidbody_get_freezeRotation(ScriptingObjectPtr self)
{
    return BodyOrRaise(self).GetFreezeRotation();
}

void Rigidbody_set_freezeRotation(ScriptingObjectPtr self, uint8_t value)
{
    BodyOrRaise(self).SetFreezeRotation(value != 0);
}

int32_t Rigidbody_get_constraints(ScriptingObjectPtr self)
{
    return BodyOrRaise(self).GetConstraints();
}

// The constraints cross as one plain integer, with no mask or range test here; whatever the script
// passes is what the body gets to judge.
void Rigidbody_set_constraints(ScriptingObjectPtr self, int32_t value)
{
    BodyOrRaise(self).SetConstraints(value);
}

int32_t Rigidbody_get_collisionDetectionMode(ScriptingObjectPtr self)
{
    return BodyOrRaise(self).GetCollisionDetectionMode();
}

// The mode is handed over at its full 32 bits, unlike the interpolation setter below, which
// narrows its value first.
void Rigidbody_set_collisionDetectionMode(ScriptingObjectPtr self, int32_t value)
{
    BodyOrRaise(self).SetCollisionDetectionMode(value);
}

int32_t Rigidbody_get_interpolation(ScriptingObjectPtr self)
{
    return BodyOrRaise(self).GetInterpolation();
}

void Rigidbody_set_interpolation(ScriptingObjectPtr self, int32_t value)
{
    // The cast keeps the low 8 bits, so the body sees a value from 0 to 255: 2 stays 2, while 257
    // arrives as 1 and -1 as 255. Any range test in the body works on that narrowed value.
    BodyOrRaise(self).SetInterpolation(static_cast<uint8_t>(value));
}

bool Rigidbody_get_detectCollisions(ScriptingObjectPtr self)
{
    return BodyOrRaise(self).GetDetectCollisions();
}

void Rigidbody_set_detectCollisions(ScriptingObjectPtr self, uint8_t value)
{
    BodyOrRaise(self).SetDetectCollisions(value != 0);
}

float Rigidbody_get_maxDepenetrationVelocity(ScriptingObjectPtr self)
{
    return BodyOrRaise(self).GetMaxDepenetrationVelocity();
}

void Rigidbody_set_maxDepenetrationVelocity(ScriptingObjectPtr self, float value)
{
    BodyOrRaise(self).SetMaxDepenetrationVelocity(value);
}

float Rigidbody_get_maxAngularVelocity(ScriptingObjectPtr self)
{
    return BodyOrRaise(self).GetMaxAngularVelocity();
}

void Rigidbody_set_maxAngularVelocity(ScriptingObjectPtr self, float value)
{
    BodyOrRaise(self).SetMaxAngularVelocity(value);
}

float Rigidbody_get_sleepThreshold(ScriptingObjectPtr self)
{
    return BodyOrRaise(self).GetSleepThreshold();
}

void Rigidbody_set_sleepThreshold(ScriptingObjectPtr self, float value)
{
    BodyOrRaise(self).SetSleepThreshold(value);
}

int32_t Rigidbody_get_solverIterations(ScriptingObjectPtr self)
{
    return BodyOrRaise(self).GetSolverIterations();
}

// The count is signed and unchecked here, so zero and negative numbers reach the body, where
// refusing them belongs. The velocity iterations below follow the same rule.
void Rigidbody_set_solverIterations(ScriptingObjectPtr self, int32_t value)
{
    BodyOrRaise(self).SetSolverIterations(value);
}

int32_t Rigidbody_get_solverVelocityIterations(ScriptingObjectPtr self)
{
    return BodyOrRaise(self).GetSolverVelocityIterations();
}

void Rigidbody_set_solverVelocityIterations(ScriptingObjectPtr self, int32_t value)
{
    BodyOrRaise(self).SetSolverVelocityIterations(value);
}

float Rigidbody_get_sleepVelocity(ScriptingObjectPtr self)
{
    return BodyOrRaise(self).GetSleepVelocity();
}

float Rigidbody_get_sleepAngularVelocity(ScriptingObjectPtr self)
{
    return BodyOrRaise(self).GetSleepAngularVelocity();
}

void Rigidbody_set_sleepVelocity(ScriptingObjectPtr self, float value)
{
    BodyOrRaise(self).SetSleepVelocity(value);
}

void Rigidbody_set_sleepAngularVelocity(ScriptingObjectPtr self, float value)
{
    BodyOrRaise(self).SetSleepAngularVelocity(value);
}

bool Rigidbody_get_useConeFriction(ScriptingObjectPtr self)
{
    return BodyOrRaise(self).GetUseConeFriction();
}

void Rigidbody_set_useConeFriction(ScriptingObjectPtr self, uint8_t value)
{
    BodyOrRaise(self).SetUseConeFriction(value != 0);
}

void Rigidbody_INTERNAL_get_centerOfMass(ScriptingObjectPtr self, Vector3f* value)
{
    *value = BodyOrRaise(self).GetCenterOfMass();
}

void Rigidbody_INTERNAL_set_centerOfMass(ScriptingObjectPtr self, const Vector3f* value)
{
    BodyOrRaise(self).SetCenterOfMass(*value);
}

// Read only: there is no matching setter, and the centre that scripts can write is the one in the
// pair above.
void Rigidbody_INTERNAL_get_worldCenterOfMass(ScriptingObjectPtr self, Vector3f* value)
{
    *value = BodyOrRaise(self).GetWorldCenterOfMass();
}

// The inertia tensor crosses in two parts, this vector and the rotation handled further down. Each
// setter passes on its own part alone, so a script that changes both makes two calls.
void Rigidbody_INTERNAL_get_inertiaTensor(ScriptingObjectPtr self, Vector3f* value)
{
    *value = BodyOrRaise(self).GetInertiaTensor();
}

void Rigidbody_INTERNAL_set_inertiaTensor(ScriptingObjectPtr self, const Vector3f* value)
{
    BodyOrRaise(self).SetInertiaTensor(*value);
}

void Rigidbody_INTERNAL_get_inertiaTensorRotation(ScriptingObjectPtr self, Quaternionf* value)
{
    *value = BodyOrRaise(self).GetInertiaTensorRotation();
}

void Rigidbody_INTERNAL_set_inertiaTensorRotation(ScriptingObjectPtr self, const Quaternionf* value)
{
    BodyOrRaise(self).SetInertiaTensorRotation(*value);
}

// Takes no value: the body works out the centre for itself, in contrast to the setter, which is
// given one.
void Rigidbody_INTERNAL_CALL_ResetCenterOfMass(ScriptingObjectPtr self)
{
    BodyOrRaise(self).ResetCenterOfMass();
}

void Rigidbody_INTERNAL_CALL_ResetInertiaTensor(ScriptingObjectPtr self)
{
    BodyOrRaise(self).ResetInertiaTensor();
}

void Rigidbody_INTERNAL_get_position(ScriptingObjectPtr self, Vector3f* value)
{
    *value = BodyOrRaise(self).GetPosition();
}

void Rigidbody_INTERNAL_set_position(ScriptingObjectPtr self, const Vector3f* value)
{
    BodyOrRaise(self).SetPosition(*value);
}

void Rigidbody_INTERNAL_get_rotation(ScriptingObjectPtr self, Quaternionf* value)
{
    *value = BodyOrRaise(self).GetRotation();
}

void Rigidbody_INTERNAL_set_rotation(ScriptingObjectPtr self, const Quaternionf* value)
{
    BodyOrRaise(self).SetRotation(*value);
}

// Kept apart from the position setter although the arguments are the same: this one runs the
// body's MovePosition and the other its SetPosition, so the two must not be merged. Rotation is
// split in the same way.
void Rigidbody_INTERNAL_CALL_MovePosition(ScriptingObjectPtr self, const Vector3f* position)
{
    BodyOrRaise(self).MovePosition(*position);
}

void Rigidbody_INTERNAL_CALL_MoveRotation(ScriptingObjectPtr self, const Quaternionf* rotation)
{
    BodyOrRaise(self).MoveRotation(*rotation);
}

// The mode is a bare integer that only the body interprets. The four plain force and torque calls
// share this shape and differ just in the body operation they reach, so a mix-up between them
// would still compile.
void Rigidbody_INTERNAL_CALL_AddForce(ScriptingObjectPtr self, const Vector3f* value, int32_t mode)
{
    BodyOrRaise(self).AddForce(*value, mode);
}

void Rigidbody_INTERNAL_CALL_AddRelativeForce(ScriptingObjectPtr self, const Vector3f* value, int32_t mode)
{
    BodyOrRaise(self).AddRelativeForce(*value, mode);
}

void Rigidbody_INTERNAL_CALL_AddTorque(ScriptingObjectPtr self, const Vector3f* value, int32_t mode)
{
    BodyOrRaise(self).AddTorque(*value, mode);
}

void Rigidbody_INTERNAL_CALL_AddRelativeTorque(ScriptingObjectPtr self, const Vector3f* value, int32_t mode)
{
    BodyOrRaise(self).AddRelativeTorque(*value, mode);
}

// Force and position have the same type, so swapping them would go unnoticed by the compiler; the
// force comes first both here and in the body's operation.
void Rigidbody_INTERNAL_CALL_AddForceAtPosition(ScriptingObjectPtr self, const Vector3f* force, const Vector3f* position, int32_t mode)
{
    BodyOrRaise(self).AddForceAtPosition(*force, *position, mode);
}

// The radius and the upwards modifier are both floats side by side, and the force is a float too,
// so their order has to match the body's operation exactly.
void Rigidbody_INTERNAL_CALL_AddExplosionForce(ScriptingObjectPtr self, float force, const Vector3f* position, float radius,
    float upwardsModifier, int32_t mode)
{
    BodyOrRaise(self).AddExplosionForce(force, *position, radius, upwardsModifier, mode);
}

void Rigidbody_INTERNAL_CALL_ClosestPointOnBounds(ScriptingObjectPtr self, const Vector3f* position, Vector3f* value)
{
    // The body's operation also reports a squared distance through a reference, so a local has to
    // receive it. It is dropped on return, and the script gets only the point, written straight
    // into *value.
    float squaredDistance = 0.0f;
    BodyOrRaise(self).ClosestPointOnBounds(*position, *value, squaredDistance);
}

// Takes the point and writes the velocity through separate pointers. The relative form below
// differs only in the body operation it calls, so the meaning of the point is settled there.
void Rigidbody_INTERNAL_CALL_GetPointVelocity(ScriptingObjectPtr self, const Vector3f* point, Vector3f* value)
{
    *value = BodyOrRaise(self).GetPointVelocity(*point);
}

void Rigidbody_INTERNAL_CALL_GetRelativePointVelocity(ScriptingObjectPtr self, const Vector3f* point, Vector3f* value)
{
    *value = BodyOrRaise(self).GetRelativePointVelocity(*point);
}

void Rigidbody_INTERNAL_CALL_Sleep(ScriptingObjectPtr self)
{
    BodyOrRaise(self).Sleep();
}

bool Rigidbody_INTERNAL_CALL_IsSleeping(ScriptingObjectPtr self)
{
    return BodyOrRaise(self).IsSleeping();
}

void Rigidbody_INTERNAL_CALL_WakeUp(ScriptingObjectPtr self)
{
    BodyOrRaise(self).WakeUp();
}

// The script's hit loses its collider first; a direction too short to point finds nothing.
bool Rigidbody_INTERNAL_CALL_SweepTest(ScriptingObjectPtr self, const Vector3f* direction, void* hitInfo, float maxDistance,
    int32_t triggerMode)
{
    // Resolved before anything else, so a destroyed body raises even when the direction is too
    // short, and the script's hit is still untouched at that moment.
    Rigidbody& body = BodyOrRaise(self);
    // Comes ahead of both ways to fail, so a false answer cannot leave the collider of an earlier
    // sweep in a hit struct that the script reuses.
    ClearManagedRaycastHitCollider(hitInfo);
    Vector3f unit;
    RaycastHit hit;
    // The order of the two tests matters: unit is filled by the first, and the short circuit skips
    // the sweep when that fails. The sweep gets the unit vector, so the length of the script's
    // direction does not stretch maxDistance: (0, 0, 5) with a distance of 3 sweeps 3 units along
    // z, not 15.
    if (!UnitQueryDirection(*direction, unit) || !body.SweepTest(unit, hit, maxDistance, triggerMode))
        return false;
    // Reached only when the sweep found something, so an unfilled native hit is never copied out
    // to the script.
    StoreManagedRaycastHit(hit, hitInfo);
    return true;
}

// A direction too short to point answers an empty array before the body is looked at, so a
// destroyed body raises nothing here.
ScriptingArrayPtr Rigidbody_INTERNAL_CALL_SweepTestAll(ScriptingObjectPtr self, const Vector3f* direction, float maxDistance,
    int32_t triggerMode)
{
    Vector3f unit;
    if (!UnitQueryDirection(*direction, unit))
        return RaycastHitsToManagedArray(nullptr, 0);
    // Bound by reference, so the hits are not copied on the native side; they are turned into a
    // managed array straight away, before any other call can run.
    const dynamic_array<RaycastHit>& hits = BodyOrRaise(self).SweepTestAll(unit, maxDistance, triggerMode);
    // A sweep that hits nothing passes a count of 0, the same count the short direction passes
    // above, so a script handles both results alike.
    return RaycastHitsToManagedArray(hits.data(), static_cast<uint32_t>(hits.size()));
}

// ---------------------------------------------------------------------------------------------
// ConstantForce

void ConstantForce_INTERNAL_get_force(ScriptingObjectPtr self, Vector3f* value)
{
    *value = NativeOrRaise<ConstantForce>(self).GetForce();
}

// Resolves the object as a ConstantForce and not through BodyOrRaise, because self is the wrapper
// of that component and not of the body it acts on.
void ConstantForce_INTERNAL_set_force(ScriptingObjectPtr self, const Vector3f* value)
{
    NativeOrRaise<ConstantForce>(self).SetForce(*value);
}

void ConstantForce_INTERNAL_get_relativeForce(ScriptingObjectPtr self, Vector3f* value)
{
    *value = NativeOrRaise<ConstantForce>(self).GetRelativeForce();
}

// The four vectors are separate values on the component: each setter replaces its own and passes
// nothing for the other three.
void ConstantForce_INTERNAL_set_relativeForce(ScriptingObjectPtr self, const Vector3f* value)
{
    NativeOrRaise<ConstantForce>(self).SetRelativeForce(*value);
}

void ConstantForce_INTERNAL_get_torque(ScriptingObjectPtr self, Vector3f* value)
{
    *value = NativeOrRaise<ConstantForce>(self).GetTorque();
}

void ConstantForce_INTERNAL_set_torque(ScriptingObjectPtr self, const Vector3f* value)
{
    NativeOrRaise<ConstantForce>(self).SetTorque(*value);
}

void ConstantForce_INTERNAL_get_relativeTorque(ScriptingObjectPtr self, Vector3f* value)
{
    *value = NativeOrRaise<ConstantForce>(self).GetRelativeTorque();
}

void ConstantForce_INTERNAL_set_relativeTorque(ScriptingObjectPtr self, const Vector3f* value)
{
    NativeOrRaise<ConstantForce>(self).SetRelativeTorque(*value);
}
} // namespace

#include "RigidbodyBindings.gen.h"
