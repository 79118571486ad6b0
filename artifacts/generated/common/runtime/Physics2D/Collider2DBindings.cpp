// The members of the 2D colliders that scripts call (density, trigger, effector and composite use,
// offset, bounds, material values, the point test, ray and shape casts; the circle's radius, the
// box's size, radius and tiling, the edge's points and radius; the capsule's size and direction)
// and Collision2D's contact-array factory. A receiver without a native object raises the
// null-reference exception.
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/Physics2D/ComponentPropertyBindings2D.h"
#include "artifacts/generated/common/runtime/Physics2D/ManagedQueryResults2D.h"
#include "artifacts/generated/common/runtime/Physics2D/Physics2DBindingFunctions.h"
#include "Runtime/2D/Physics/Bodies/Rigidbody2D.h"
#include "Runtime/2D/Physics/Colliders/BoxCollider2D.h"
#include "Runtime/2D/Physics/Colliders/CapsuleCollider2D.h"
#include "Runtime/2D/Physics/Colliders/CircleCollider2D.h"
#include "Runtime/2D/Physics/Colliders/Collider2D.h"
#include "Runtime/2D/Physics/Colliders/CompositeCollider2D.h"
#include "Runtime/2D/Physics/Colliders/EdgeCollider2D.h"
#include "Runtime/2D/Physics/Contacts/Collision2DConversion.h"
#include "Runtime/2D/Physics/Contacts/Physics2DContactQueries.h"
#include "Runtime/2D/Physics/Materials/PhysicsMaterial2D.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace
{
// Scripts reach the 2D colliders through these thin functions, which resolve the receiver, convert
// the arguments and leave the rules to the native component. Members shared by all colliders come
// through this helper, while box, circle, edge and capsule members resolve their own type.
// Receivers must have a native object, but colliders, bodies and materials passed as arguments may
// be missing and then arrive as null pointers. Queries with several hits fill an array supplied by
// the script and return a count. The functions keep no state between calls.
Collider2D& Collider2DBindingReceiver(ScriptingObjectPtr self)
{
    return NativeOrRaise<Collider2D>(self);
}
} // namespace

float Collider2D_get_density(ScriptingObjectPtr self)
{
    return Collider2DBindingReceiver(self).GetDensity();
}

void Collider2D_set_density(ScriptingObjectPtr self, float value)
{
    Collider2DBindingReceiver(self).SetDensity(value);
}

bool Collider2D_get_isTrigger(ScriptingObjectPtr self)
{
    return Collider2DBindingReceiver(self).IsTrigger();
}

void Collider2D_set_isTrigger(ScriptingObjectPtr self, uint8_t value)
{
    // The flag comes in as a byte and is compared with 0, so any nonzero value, 2 for instance,
    // counts as true. Declaring the parameter as bool would depend on the byte being exactly 0 or
    // 1.
    Collider2DBindingReceiver(self).SetIsTrigger(value != 0);
}

bool Collider2D_get_usedByEffector(ScriptingObjectPtr self)
{
    return Collider2DBindingReceiver(self).GetUsedByEffector();
}

void Collider2D_set_usedByEffector(ScriptingObjectPtr self, uint8_t value)
{
    Collider2DBindingReceiver(self).SetUsedByEffector(value != 0);
}

bool Collider2D_get_usedByComposite(ScriptingObjectPtr self)
{
    return Collider2DBindingReceiver(self).GetUsedByComposite();
}

void Collider2D_set_usedByComposite(ScriptingObjectPtr self, uint8_t value)
{
    Collider2DBindingReceiver(self).SetUsedByComposite(value != 0);
}

void Collider2D_INTERNAL_get_offset(ScriptingObjectPtr self, Vector2f* value)
{
    *value = Collider2DBindingReceiver(self).GetOffset();
}

void Collider2D_INTERNAL_set_offset(ScriptingObjectPtr self, const Vector2f* value)
{
    Collider2DBindingReceiver(self).SetOffset(*value);
}

ScriptingObjectPtr Collider2D_get_composite(ScriptingObjectPtr self)
{
    CompositeCollider2D* composite = Collider2DBindingReceiver(self).GetComposite();
    // A collider that belongs to no composite answers null, decided here before the wrapper helper
    // is involved.
    return composite != nullptr ? GetOrCreateManagedWrapper(composite) : nullptr;
}

ScriptingObjectPtr Collider2D_get_attachedRigidbody(ScriptingObjectPtr self)
{
    Rigidbody2D* rigidbody = Collider2DBindingReceiver(self).GetAttachedRigidbody(true);
    return rigidbody != nullptr ? GetOrCreateManagedWrapper(rigidbody) : nullptr;
}

int32_t Collider2D_get_shapeCount(ScriptingObjectPtr self)
{
    return static_cast<int32_t>(Collider2DBindingReceiver(self).GetShapes().size());
}

void Collider2D_INTERNAL_get_bounds(ScriptingObjectPtr self, AABB* value)
{
    Vector3f center, extent;
    // GetBounds fills both vectors by reference. They have the same type, so swapping them in this
    // call or in the AABB constructor would compile and give a wrong box.
    Collider2DBindingReceiver(self).GetBounds(center, extent);
    *value = AABB(center, extent);
}

int32_t Collider2D_get_errorState(ScriptingObjectPtr self)
{
    return Collider2DBindingReceiver(self).GetErrorState();
}

bool Collider2D_get_compositeCapable(ScriptingObjectPtr self)
{
    // The native capability is a number, not a flag; scripts learn only whether it is nonzero.
    return Collider2DBindingReceiver(self).GetCompositeCapability() != 0;
}

float Collider2D_get_friction(ScriptingObjectPtr self)
{
    return Collider2DBindingReceiver(self).GetFriction();
}

float Collider2D_get_bounciness(ScriptingObjectPtr self)
{
    return Collider2DBindingReceiver(self).GetBounciness();
}

ScriptingObjectPtr Collider2D_get_sharedMaterial(ScriptingObjectPtr self)
{
    // The collider refers to its material by instance ID, so the ID has to be resolved on each
    // read. If it resolves to nothing, the script gets null.
    PhysicsMaterial2D* material = ResolvePhysicsMaterial2D(Collider2DBindingReceiver(self).GetMaterial());
    return material != nullptr ? GetOrCreateManagedWrapper(material) : nullptr;
}

void Collider2D_set_sharedMaterial(ScriptingObjectPtr self, ScriptingObjectPtr value)
{
    Collider2D& collider = Collider2DBindingReceiver(self);
    const PhysicsMaterial2D* material = NativeOrNull<PhysicsMaterial2D>(value);
    // ID 0 stands for "no material", so assigning null clears the reference instead of raising.
    collider.SetMaterial(material != nullptr ? material->GetInstanceID() : 0);
}

bool Collider2D_IsTouching(ScriptingObjectPtr self, ScriptingObjectPtr collider)
{
    // The other collider is an optional argument: without a native object it is passed on as null,
    // and only a missing receiver raises here.
    return Collider2DBindingReceiver(self).IsTouching(NativeOrNull<Collider2D>(collider));
}

bool Collider2D_INTERNAL_CALL_Internal_IsTouching(ScriptingObjectPtr self, ScriptingObjectPtr collider,
    const QueryFilter2D* contactFilter)
{
    // The script's filter record is converted to the native filter anew for each call, so a change
    // to the record takes effect at the next query.
    return Collider2DBindingReceiver(self).IsTouching(NativeOrNull<Collider2D>(collider), QueryFilter2D::FromScriptRecord(contactFilter));
}

bool Collider2D_INTERNAL_CALL_IsTouching(ScriptingObjectPtr self, const QueryFilter2D* contactFilter)
{
    return Collider2DBindingReceiver(self).IsTouching(QueryFilter2D::FromScriptRecord(contactFilter));
}

bool Collider2D_IsTouchingLayers(ScriptingObjectPtr self, int32_t layerMask)
{
    // The cast keeps the bit pattern: a script mask of -1 becomes 0xFFFFFFFF, which has all 32
    // layer bits set.
    return Physics2DContactQueries::IsTouchingLayers(&Collider2DBindingReceiver(self), static_cast<uint32_t>(layerMask));
}

bool Collider2D_INTERNAL_CALL_OverlapPoint(ScriptingObjectPtr self, const Vector2f* point)
{
    return Collider2DBindingReceiver(self).OverlapPoint(*point);
}

int32_t Collider2D_INTERNAL_CALL_Internal_Raycast(ScriptingObjectPtr self, const Vector2f* direction,
    const QueryFilter2D* contactFilter, ScriptingArrayPtr results, float distance)
{
    // Resolved before the hits are collected, so a missing collider raises before the results
    // array is touched. The lambda then works on this reference.
    Collider2D& collider = Collider2DBindingReceiver(self);
    // The length of the script's array is the limit on hits. The helper calls back with a native
    // buffer and its room n, so the query writes RaycastHit2D records and never sees the managed
    // array.
    return CollectHitsIntoManagedArray(results, GetScriptingArrayLength(results), [&](RaycastHit2D* out, int32_t n) {
        return collider.Raycast(*direction, QueryFilter2D::FromScriptRecord(contactFilter), out, n, distance);
    });
}

int32_t Collider2D_INTERNAL_CALL_Internal_Cast(ScriptingObjectPtr self, const Vector2f* direction,
    const QueryFilter2D* contactFilter, ScriptingArrayPtr results, float distance, uint8_t ignoreSiblingColliders)
{
    Collider2D& collider = Collider2DBindingReceiver(self);
    return CollectHitsIntoManagedArray(results, GetScriptingArrayLength(results), [&](RaycastHit2D* out, int32_t n) {
        // The native Cast takes the sibling flag before the output buffer, while the script call
        // passes it last; keep this in mind when changing either signature.
        return collider.Cast(*direction, QueryFilter2D::FromScriptRecord(contactFilter), ignoreSiblingColliders != 0, out, n, distance);
    });
}

// The macros paste the names together, so this line defines CircleCollider2D_get_radius and
// CircleCollider2D_set_radius, and a text search for those full names won't lead here. Struct
// values such as the box size get INTERNAL_get_ and INTERNAL_set_ names and travel by pointer.
QUELT_COMPONENT2D_PROPERTY(CircleCollider2D, radius, float, GetRadius, SetRadius)

QUELT_COMPONENT2D_VALUE_PROPERTY(BoxCollider2D, size, Vector2f, GetSize, SetSize)
QUELT_COMPONENT2D_PROPERTY(BoxCollider2D, edgeRadius, float, GetEdgeRadius, SetEdgeRadius)
QUELT_COMPONENT2D_BOOL_PROPERTY(BoxCollider2D, autoTiling, GetAutoTiling, SetAutoTiling)

void EdgeCollider2D_Reset(ScriptingObjectPtr self)
{
    NativeOrRaise<EdgeCollider2D>(self).Reset();
}

float EdgeCollider2D_get_edgeRadius(ScriptingObjectPtr self)
{
    return NativeOrRaise<EdgeCollider2D>(self).GetEdgeRadius();
}

void EdgeCollider2D_set_edgeRadius(ScriptingObjectPtr self, float value)
{
    NativeOrRaise<EdgeCollider2D>(self).SetEdgeRadius(value);
}

// Scripts count a collider without points as -1 edges, one less than its points as always.
int32_t EdgeCollider2D_get_edgeCount(ScriptingObjectPtr self)
{
    // Four points make three edges, and a single point makes none.
    return NativeOrRaise<EdgeCollider2D>(self).GetPointCount() - 1;
}

int32_t EdgeCollider2D_get_pointCount(ScriptingObjectPtr self)
{
    return NativeOrRaise<EdgeCollider2D>(self).GetPointCount();
}

ScriptingArrayPtr EdgeCollider2D_get_points(ScriptingObjectPtr self)
{
    const EdgeCollider2D& edge = NativeOrRaise<EdgeCollider2D>(self);
    ScriptingClassPtr vector2 = GetCoreScriptingClasses().Class(kCoreRowVector2);
    // Each read builds a new script array, so changing an element of it doesn't move the
    // collider's edge; the array has to be assigned back through set_points. The element class
    // must match the layout of Vector2f.
    return NewScriptingArrayFrom(vector2, edge.GetPoints().data(), edge.GetPointCount());
}

void EdgeCollider2D_set_points(ScriptingObjectPtr self, ScriptingArrayPtr value)
{
    EdgeCollider2D& edge = NativeOrRaise<EdgeCollider2D>(self);
    int32_t count = 0;
    const Vector2f* points = ScriptingArrayElements<Vector2f>(value, count);
    // SetPoints decides whether the points are acceptable. A refusal ends in an error log entry
    // and not in an exception, so the script carries on after the assignment.
    if (!edge.SetPoints(points, static_cast<size_t>(count)))
        ReportLogEntry("Invalid points assigned to 2D edge collider.", 0, "", 0, kLogModeError, 0);
}

void CapsuleCollider2D_INTERNAL_get_size(ScriptingObjectPtr self, Vector2f* value)
{
    *value = NativeOrRaise<CapsuleCollider2D>(self).GetSize();
}

void CapsuleCollider2D_INTERNAL_set_size(ScriptingObjectPtr self, const Vector2f* value)
{
    NativeOrRaise<CapsuleCollider2D>(self).SetSize(*value);
}

int32_t CapsuleCollider2D_get_direction(ScriptingObjectPtr self)
{
    return NativeOrRaise<CapsuleCollider2D>(self).GetDirection();
}

void CapsuleCollider2D_set_direction(ScriptingObjectPtr self, int32_t value)
{
    // The direction is handed over as a plain integer, and this binding doesn't check that it
    // names a known direction.
    NativeOrRaise<CapsuleCollider2D>(self).SetDirection(value);
}

ScriptingArrayPtr Collision2D_CreateCollisionContacts(ScriptingObjectPtr collider, ScriptingObjectPtr otherCollider,
    ScriptingObjectPtr rigidbody, ScriptingObjectPtr otherRigidbody, uint8_t enabled)
{
    // A static factory without a receiver, so nothing is required to exist: all four objects may
    // be null, as for a collider that has no rigidbody. Each pair keeps its order, own object
    // first and the other one second.
    return CreateCollisionContacts(NativeOrNull<Collider2D>(collider), NativeOrNull<Collider2D>(otherCollider),
        NativeOrNull<Rigidbody2D>(rigidbody), NativeOrNull<Rigidbody2D>(otherRigidbody), enabled != 0);
}
