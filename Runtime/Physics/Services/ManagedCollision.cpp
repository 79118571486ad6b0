/*
 * Turns a collision record into the managed object that scripts receive, told from the point of
 * view of one of the two parties. The record's flip flag decides which party that is, and it
 * governs the signs of normals and velocity as well as which body and colliders count as the
 * other's. Contacts are copied as raw structs into a managed array, and the remaining values are
 * set as fields looked up by name. The result is null if a managed class is missing or an
 * allocation fails.
 */
#include "Runtime/Physics/Services/ManagedCollision.h"

#include <cstdint>
#include <cstring>

#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Physics/Bindings/PhysicsScriptingClasses.h"
#include "Runtime/Physics/Bodies/Rigidbody.h"
#include "Runtime/Physics/Colliders/Collider.h"
#include "Runtime/Physics/Manager/PhysicsReports.h"

namespace
{
// One element of the managed contact array, in the managed struct's order.
struct ManagedContactPoint
{
    Vector3f point;
    Vector3f normal;
    int32_t thisColliderInstanceID;
    int32_t otherColliderInstanceID;
    float separation;
};
// Two vectors of 12 bytes, two IDs and a float of 4 each. Elements are copied as raw bytes, so a
// changed size would shift every contact after the first.
static_assert(sizeof(ManagedContactPoint) == 36, "a managed contact point is 36 bytes");

// A contact without a collider gets ID 0.
int32_t InstanceIDOf(const Collider* collider)
{
    return collider != nullptr ? collider->GetInstanceID() : 0;
}

void SetCollisionField(ScriptingObjectPtr collision, ScriptingClassPtr klass, const char* name, void* value)
{
    // A field the class does not have is skipped silently, leaving the rest of the object filled.
    if (ScriptingFieldPtr field = GetScriptingClassFieldByName(klass, name))
        SetScriptingFieldValue(collision, field, value);
}
} // namespace

ScriptingObjectPtr NewManagedCollision(const CollisionRecord& record)
{
    const PhysicsScriptingClasses& classes = GetPhysicsScriptingClasses();
    ScriptingClassPtr collisionClass = classes.collision;
    ScriptingClassPtr contactClass = classes.contactPoint;
    if (collisionClass == nullptr || contactClass == nullptr)
        return nullptr;
    const bool flip = record.flip != 0;
    // Index of the other party: 1 as recorded, 0 when flipped.
    const int side = flip ? 0 : 1;
    // Without points the count is 0, so scripts get an empty array and not null.
    const int32_t count = record.points != nullptr ? static_cast<int32_t>(record.pointCount) : 0;
    ScriptingArrayPtr contacts = NewScriptingArray(contactClass, static_cast<int>(sizeof(ManagedContactPoint)), static_cast<uint32_t>(count));
    ScriptingObjectPtr collision = NewScriptingObject(collisionClass);
    if (contacts == nullptr || collision == nullptr)
        return nullptr;
    for (int32_t i = 0; i < count; ++i)
    {
        const CollisionContactPoint& source = record.points[i];
        ManagedContactPoint point;
        point.point = source.point;
        // A normal of (0, 1, 0) reads (0, -1, 0) from the other side, and the two collider IDs
        // below swap with it.
        point.normal = flip ? -source.normal : source.normal;
        point.thisColliderInstanceID = InstanceIDOf(source.colliders[flip ? 1 : 0]);
        point.otherColliderInstanceID = InstanceIDOf(source.colliders[flip ? 0 : 1]);
        point.separation = source.separation;
        std::memcpy(GetScriptingArrayElementPtr(contacts, i, static_cast<int>(sizeof(ManagedContactPoint))), &point, sizeof(point));
    }
    Vector3f impulse = record.impulse;
    // The sign goes the opposite way to the normal's: the recorded velocity is negated when not
    // flipped and kept when flipped. The impulse is passed on unchanged for both sides.
    Vector3f velocity = flip ? record.relativeVelocity : -record.relativeVelocity;
    // Reference fields take the object pointers themselves.
    ScriptingObjectPtr body = record.bodies[side] != nullptr ? GetOrCreateManagedWrapper(record.bodies[side]) : nullptr;
    ScriptingObjectPtr collider = record.colliders[side] != nullptr ? GetOrCreateManagedWrapper(record.colliders[side]) : nullptr;
    SetCollisionField(collision, collisionClass, "m_Impulse", &impulse);
    SetCollisionField(collision, collisionClass, "m_RelativeVelocity", &velocity);
    SetCollisionField(collision, collisionClass, "m_Rigidbody", body);
    SetCollisionField(collision, collisionClass, "m_Collider", collider);
    SetCollisionField(collision, collisionClass, "m_Contacts", contacts);
    return collision;
}
