// The members of Rigidbody2D that scripts call: the pose, velocities, mass and material settings,
// sleeping, moves and forces, the point and vector conversions, and the questions asked over the
// body's attached colliders (touching, overlaps, casts, distance). Arrays that receive colliders
// are checked before the body is resolved, so an empty one answers 0 even for a destroyed body.
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/Physics2D/ComponentPropertyBindings2D.h"
#include "artifacts/generated/common/runtime/Physics2D/ManagedQueryResults2D.h"
#include "artifacts/generated/common/runtime/Physics2D/Physics2DBindingFunctions.h"
#include "Runtime/2D/Physics/Bodies/Rigidbody2D.h"
#include "Runtime/2D/Physics/Colliders/Collider2D.h"
#include "Runtime/2D/Physics/Materials/PhysicsMaterial2D.h"
#include "Runtime/2D/Physics/Queries/ColliderDistance2D.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace
{
// Every handwritten member here gets its body through this function, so a missing body raises in
// the same way whichever member the script called.
Rigidbody2D& Rigidbody2DBindingReceiver(ScriptingObjectPtr self)
{
    return NativeOrRaise<Rigidbody2D>(self);
}

// The collider-array forms: a null array is refused and an empty one answers 0, both before the
// body is looked at; otherwise what `collect` gathers is stored as wrappers, as many as fit.
template<class Collect>
int32_t Rigidbody2DCollectColliders(ScriptingObjectPtr self, ScriptingArrayPtr results, Collect collect)
{
    // Null is tested by itself so that it raises; going by the length alone would not tell it
    // apart from an empty array.
    if (results == nullptr)
        RaiseArgumentNullException("results");
    if (GetScriptingArrayLength(results) == 0)
        return 0;
    Rigidbody2D& rigidbody = Rigidbody2DBindingReceiver(self);
    dynamic_array<Collider2D*> found(kMemTempAlloc);
    collect(rigidbody, found);
    // The result is the count that StoreManagedColliders2D reports, not the size of the list,
    // which may be longer than the array.
    return StoreManagedColliders2D(found, results);
}

// The member pointer selects the conversion, so the point, vector and velocity forms share one
// body. The receiver is resolved before anything is written, so a raise leaves the output as it
// was.
void Rigidbody2DConvert(ScriptingObjectPtr self, const Vector2f* in, Vector2f* out, Vector2f (Rigidbody2D::*convert)(const Vector2f&) const)
{
    const Rigidbody2D& rigidbody = Rigidbody2DBindingReceiver(self);
    *out = (rigidbody.*convert)(*in);
}
} // namespace

// The VALUE rows are the Vector2f ones and the others carry scalars. The GETTER rows name no
// setter: simulated and bodyType have handwritten ones below, because their native setters take a
// second argument, and worldCenterOfMass is only read.
QUELT_COMPONENT2D_VALUE_PROPERTY(Rigidbody2D, position, Vector2f, GetPosition, SetPosition)
QUELT_COMPONENT2D_PROPERTY(Rigidbody2D, rotation, float, GetRotation, SetRotation)
QUELT_COMPONENT2D_VALUE_PROPERTY(Rigidbody2D, velocity, Vector2f, GetVelocity, SetVelocity)
QUELT_COMPONENT2D_PROPERTY(Rigidbody2D, angularVelocity, float, GetAngularVelocity, SetAngularVelocity)
QUELT_COMPONENT2D_BOOL_PROPERTY(Rigidbody2D, useAutoMass, GetUseAutoMass, SetUseAutoMass)
QUELT_COMPONENT2D_BOOL_PROPERTY(Rigidbody2D, useFullKinematicContacts, GetUseFullKinematicContacts, SetUseFullKinematicContacts)
QUELT_COMPONENT2D_GETTER(Rigidbody2D, simulated, bool, GetSimulated)
QUELT_COMPONENT2D_PROPERTY(Rigidbody2D, mass, float, GetMass, SetMass)
QUELT_COMPONENT2D_PROPERTY(Rigidbody2D, drag, float, GetLinearDrag, SetLinearDrag)
QUELT_COMPONENT2D_PROPERTY(Rigidbody2D, angularDrag, float, GetAngularDrag, SetAngularDrag)
QUELT_COMPONENT2D_PROPERTY(Rigidbody2D, gravityScale, float, GetGravityScale, SetGravityScale)
QUELT_COMPONENT2D_PROPERTY(Rigidbody2D, inertia, float, GetInertia, SetInertia)
QUELT_COMPONENT2D_VALUE_PROPERTY(Rigidbody2D, centerOfMass, Vector2f, GetCenterOfMass, SetCenterOfMass)
QUELT_COMPONENT2D_VALUE_GETTER(Rigidbody2D, worldCenterOfMass, Vector2f, GetWorldCenterOfMass)
QUELT_COMPONENT2D_GETTER(Rigidbody2D, bodyType, int32_t, GetBodyType)
QUELT_COMPONENT2D_PROPERTY(Rigidbody2D, interpolation, int32_t, GetInterpolation, SetInterpolation)
QUELT_COMPONENT2D_PROPERTY(Rigidbody2D, sleepMode, int32_t, GetSleepMode, SetSleepMode)
QUELT_COMPONENT2D_PROPERTY(Rigidbody2D, collisionDetectionMode, int32_t, GetCollisionDetection, SetCollisionDetection)
QUELT_COMPONENT2D_PROPERTY(Rigidbody2D, constraints, int32_t, GetConstraints, SetConstraints)
// The old name of the rotation lock: both read and write the one constraints bit.
QUELT_COMPONENT2D_BOOL_PROPERTY(Rigidbody2D, fixedAngle, GetFreezeRotation, SetFreezeRotation)
QUELT_COMPONENT2D_BOOL_PROPERTY(Rigidbody2D, freezeRotation, GetFreezeRotation, SetFreezeRotation)

void Rigidbody2D_set_simulated(ScriptingObjectPtr self, uint8_t value)
{
    // The flag arrives as a byte and any value but 0 counts as true. The second argument is fixed
    // at true, while set_bodyType fixes its own at false.
    Rigidbody2DBindingReceiver(self).SetSimulated(value != 0, true);
}

void Rigidbody2D_set_bodyType(ScriptingObjectPtr self, int32_t value)
{
    Rigidbody2DBindingReceiver(self).SetBodyType(value, false);
}

ScriptingObjectPtr Rigidbody2D_get_sharedMaterial(ScriptingObjectPtr self)
{
    // The body's stored reference has to be resolved to an object first. If nothing is found, the
    // script reads null.
    PhysicsMaterial2D* material = ResolvePhysicsMaterial2D(Rigidbody2DBindingReceiver(self).GetSharedMaterial());
    return material != nullptr ? GetOrCreateManagedWrapper(material) : nullptr;
}

void Rigidbody2D_set_sharedMaterial(ScriptingObjectPtr self, ScriptingObjectPtr value)
{
    Rigidbody2D& rigidbody = Rigidbody2DBindingReceiver(self);
    // A null value and a material without a native object both end as null here and so store 0,
    // which means no material. The body keeps the instance ID and not a pointer.
    const PhysicsMaterial2D* material = NativeOrNull<PhysicsMaterial2D>(value);
    rigidbody.SetSharedMaterial(material != nullptr ? material->GetInstanceID() : 0);
}

// The list is gathered only for the count that the call returns and is then dropped, so reading
// this property costs a full collection each time. A script loop should read it once.
int32_t Rigidbody2D_get_attachedColliderCount(ScriptingObjectPtr self)
{
    const Rigidbody2D& rigidbody = Rigidbody2DBindingReceiver(self);
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    return rigidbody.GetAttachedColliders(colliders);
}

bool Rigidbody2D_IsSleeping(ScriptingObjectPtr self)
{
    return Rigidbody2DBindingReceiver(self).IsSleeping();
}

// The exact negation of IsSleeping, so the two never agree for the same body state.
bool Rigidbody2D_IsAwake(ScriptingObjectPtr self)
{
    return !Rigidbody2DBindingReceiver(self).IsSleeping();
}

// Sleep and WakeUp are the two values of one native setter, so a change to SetSleeping affects
// both.
void Rigidbody2D_Sleep(ScriptingObjectPtr self)
{
    Rigidbody2DBindingReceiver(self).SetSleeping(true);
}

void Rigidbody2D_WakeUp(ScriptingObjectPtr self)
{
    Rigidbody2DBindingReceiver(self).SetSleeping(false);
}

void Rigidbody2D_SetDragBehaviour(ScriptingObjectPtr self, uint8_t dragged)
{
    Rigidbody2DBindingReceiver(self).SetDragBehaviour(dragged != 0);
}

void Rigidbody2D_INTERNAL_CALL_MovePosition(ScriptingObjectPtr self, const Vector2f* position)
{
    Rigidbody2DBindingReceiver(self).MovePosition(*position);
}

void Rigidbody2D_INTERNAL_CALL_MoveRotation(ScriptingObjectPtr self, float angle)
{
    Rigidbody2DBindingReceiver(self).MoveRotation(angle);
}

// The force is read through the pointer during the call, and the mode goes on as the plain integer
// the script sent. The other force members and AddTorque pass their mode in the same way.
void Rigidbody2D_INTERNAL_CALL_AddForce(ScriptingObjectPtr self, const Vector2f* force, int32_t mode)
{
    Rigidbody2DBindingReceiver(self).AddForce(*force, mode);
}

void Rigidbody2D_INTERNAL_CALL_AddRelativeForce(ScriptingObjectPtr self, const Vector2f* relativeForce, int32_t mode)
{
    Rigidbody2DBindingReceiver(self).AddRelativeForce(*relativeForce, mode);
}

void Rigidbody2D_INTERNAL_CALL_AddForceAtPosition(ScriptingObjectPtr self, const Vector2f* force, const Vector2f* position, int32_t mode)
{
    Rigidbody2DBindingReceiver(self).AddForceAtPosition(*force, *position, mode);
}

// The torque is a single float because a 2D body turns about one axis only.
void Rigidbody2D_AddTorque(ScriptingObjectPtr self, float torque, int32_t mode)
{
    Rigidbody2DBindingReceiver(self).AddTorque(torque, mode);
}

// This and the five members after it differ only in the method they name. All six methods have the
// same signature, so naming the wrong one would still compile and return a plausible vector.
void Rigidbody2D_INTERNAL_CALL_Internal_GetPoint(ScriptingObjectPtr self, const Vector2f* point, Vector2f* value)
{
    Rigidbody2DConvert(self, point, value, &Rigidbody2D::GetPoint);
}

void Rigidbody2D_INTERNAL_CALL_Internal_GetRelativePoint(ScriptingObjectPtr self, const Vector2f* relativePoint, Vector2f* value)
{
    Rigidbody2DConvert(self, relativePoint, value, &Rigidbody2D::GetRelativePoint);
}

void Rigidbody2D_INTERNAL_CALL_Internal_GetVector(ScriptingObjectPtr self, const Vector2f* vector, Vector2f* value)
{
    Rigidbody2DConvert(self, vector, value, &Rigidbody2D::GetVector);
}

void Rigidbody2D_INTERNAL_CALL_Internal_GetRelativeVector(ScriptingObjectPtr self, const Vector2f* relativeVector, Vector2f* value)
{
    Rigidbody2DConvert(self, relativeVector, value, &Rigidbody2D::GetRelativeVector);
}

void Rigidbody2D_INTERNAL_CALL_Internal_GetPointVelocity(ScriptingObjectPtr self, const Vector2f* point, Vector2f* value)
{
    Rigidbody2DConvert(self, point, value, &Rigidbody2D::GetPointVelocity);
}

void Rigidbody2D_INTERNAL_CALL_Internal_GetRelativePointVelocity(ScriptingObjectPtr self, const Vector2f* relativePoint, Vector2f* value)
{
    Rigidbody2DConvert(self, relativePoint, value, &Rigidbody2D::GetRelativePointVelocity);
}

// A null collider does not raise here; it is passed on as null. The three IsTouching bindings lead
// to separate native methods: one for a collider, one for a collider with a filter and one for a
// filter alone.
bool Rigidbody2D_IsTouching(ScriptingObjectPtr self, ScriptingObjectPtr collider)
{
    return Rigidbody2DBindingReceiver(self).IsTouching(NativeOrNull<Collider2D>(collider));
}

bool Rigidbody2D_INTERNAL_CALL_Internal_IsTouching(ScriptingObjectPtr self, ScriptingObjectPtr collider, const QueryFilter2D* contactFilter)
{
    const Rigidbody2D& rigidbody = Rigidbody2DBindingReceiver(self);
    return rigidbody.IsTouchingWithFilter(NativeOrNull<Collider2D>(collider), QueryFilter2D::FromScriptRecord(contactFilter));
}

bool Rigidbody2D_INTERNAL_CALL_IsTouching(ScriptingObjectPtr self, const QueryFilter2D* contactFilter)
{
    return Rigidbody2DBindingReceiver(self).IsTouchingFilter(QueryFilter2D::FromScriptRecord(contactFilter));
}

bool Rigidbody2D_IsTouchingLayers(ScriptingObjectPtr self, int32_t layerMask)
{
    // The cast keeps the bit pattern, so a script mask of -1 becomes 0xFFFFFFFF, with all 32 layer
    // bits set.
    return Rigidbody2DBindingReceiver(self).IsTouchingLayers(static_cast<uint32_t>(layerMask));
}

bool Rigidbody2D_INTERNAL_CALL_OverlapPoint(ScriptingObjectPtr self, const Vector2f* point)
{
    return Rigidbody2DBindingReceiver(self).OverlapPoint(*point);
}

// The filter is converted inside the lambda, which the helper runs only after it has accepted the
// array and resolved the body.
int32_t Rigidbody2D_INTERNAL_CALL_OverlapCollider(ScriptingObjectPtr self, const QueryFilter2D* contactFilter, ScriptingArrayPtr results)
{
    return Rigidbody2DCollectColliders(self, results, [&](Rigidbody2D& rigidbody, dynamic_array<Collider2D*>& found) {
        rigidbody.OverlapCollider(QueryFilter2D::FromScriptRecord(contactFilter), found);
    });
}

// The count returned by the native call is ignored, since with 5 colliders and an array of 2 it
// would be larger than what was stored. attachedColliderCount tells a script how long an array it
// needs to receive them all.
int32_t Rigidbody2D_GetAttachedColliders(ScriptingObjectPtr self, ScriptingArrayPtr results)
{
    return Rigidbody2DCollectColliders(self, results,
        [](Rigidbody2D& rigidbody, dynamic_array<Collider2D*>& found) { rigidbody.GetAttachedColliders(found); });
}

// The body is resolved before the array is looked at, so unlike the collider-array members this
// raises for a missing body even when the array is empty.
int32_t Rigidbody2D_INTERNAL_CALL_Cast(ScriptingObjectPtr self, const Vector2f* direction, ScriptingArrayPtr results, float distance)
{
    const Rigidbody2D& rigidbody = Rigidbody2DBindingReceiver(self);
    return CollectHitsIntoManagedArray(results, GetScriptingArrayLength(results),
        [&](RaycastHit2D* out, int32_t capacity) { return rigidbody.Cast(*direction, out, capacity, distance); });
}

int32_t Rigidbody2D_INTERNAL_CALL_Internal_Cast(ScriptingObjectPtr self, const Vector2f* direction, const QueryFilter2D* contactFilter,
    ScriptingArrayPtr results, float distance)
{
    const Rigidbody2D& rigidbody = Rigidbody2DBindingReceiver(self);
    // The filter is converted once, ahead of the lambda, which only refers to it. The local must
    // outlive the collecting call, as it does here.
    const QueryFilter2D filter = QueryFilter2D::FromScriptRecord(contactFilter);
    return CollectHitsIntoManagedArray(results, GetScriptingArrayLength(results),
        [&](RaycastHit2D* out, int32_t capacity) { return rigidbody.CastWithFilter(*direction, filter, out, capacity, distance); });
}

// Measures each attached collider against the target and keeps the closest result. The output is
// written once, at the end, so either refusal leaves the caller's record untouched.
void Rigidbody2D_Distance(ScriptingObjectPtr self, ScriptingObjectPtr collider, ColliderSeparation2D* value)
{
    const Rigidbody2D& rigidbody = Rigidbody2DBindingReceiver(self);
    const Collider2D* target = NativeOrNull<Collider2D>(collider);
    // NativeOrNull makes a null reference and a collider without a native object look the same, so
    // both are reported with this message.
    if (target == nullptr)
        RaiseManagedException("System", "ArgumentNullException", "The collider cannot be null.");
    // A collider of this body would turn up in the list gathered below and be measured against
    // itself, so it is refused first.
    if (target->GetAttachedRigidbody(false) == &rigidbody)
        RaiseArgumentException("The collider cannot be attached to the Rigidbody2D being searched.");

    // Without colliders the answer is invalid at distance 0; otherwise the nearest valid one.
    ColliderSeparation2D nearest;
    // Only the points and the normal are set here; the other fields start from the defaults of
    // ColliderSeparation2D.
    nearest.pointA = nearest.pointB = nearest.normal = Vector2f(0.0f, 0.0f);
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    if (rigidbody.GetAttachedColliders(colliders) > 0)
    {
        // This is the largest finite float, so the first valid candidate below it wins. Candidates
        // of 2.5 (valid), 0.75 (invalid) and 1.0 (valid) leave 1.0 as the answer.
        nearest.distance = 3.4028235e38f;
        for (const Collider2D* attached : colliders)
        {
            ColliderSeparation2D candidate;
            // The body's collider is passed first and the target second on every pass, so the two
            // sides of the result keep their meaning whichever candidate wins.
            Physics2DQueries::Distance(candidate, *attached, *target);
            // The validity test comes first because an invalid candidate's distance must not
            // compete. The comparison is strict, so of two equally near colliders the one earlier
            // in the list is kept.
            if (candidate.valid != 0 && candidate.distance < nearest.distance)
                nearest = candidate;
        }
    }
    *value = nearest;
}
