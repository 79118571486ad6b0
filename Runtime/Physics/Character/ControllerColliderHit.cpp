/*
 * Turns one native hit into the managed object a script receives: it allocates an instance of the
 * physics module's hit class, wraps the two components, and writes each value into a field looked
 * up by name.
 */
#include "Runtime/Physics/Character/ControllerColliderHit.h"

#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Physics/Bindings/PhysicsScriptingClasses.h"
#include "Runtime/Physics/Colliders/Collider.h"

namespace
{
void SetHitField(ScriptingObjectPtr hit, ScriptingClassPtr klass, const char* name, void* value)
{
    // A name the class does not have is skipped without a message, so a field renamed on the
    // managed side would simply stay unset.
    if (ScriptingFieldPtr field = GetScriptingClassFieldByName(klass, name))
        SetScriptingFieldValue(hit, field, value);
}
} // namespace

ScriptingObjectPtr NewManagedControllerColliderHit(Component* controller, const ControllerHitRecord& hit)
{
    ScriptingClassPtr klass = GetPhysicsScriptingClasses().controllerColliderHit;
    if (klass == nullptr)
        return nullptr;
    ScriptingObjectPtr managed = NewScriptingObject(klass);
    if (managed == nullptr)
        return nullptr;
    // Reference fields take the object pointers themselves.
    ScriptingObjectPtr controllerWrapper = controller != nullptr ? GetOrCreateManagedWrapper(controller) : nullptr;
    ScriptingObjectPtr colliderWrapper = hit.collider != nullptr ? GetOrCreateManagedWrapper(hit.collider) : nullptr;
    SetHitField(managed, klass, "m_Controller", controllerWrapper);
    SetHitField(managed, klass, "m_Collider", colliderWrapper);
    // Value fields take the address of their data. The values are copied to locals first because
    // `hit` is const and SetHitField takes a plain void*.
    Vector3f point = hit.point;
    Vector3f normal = hit.normal;
    Vector3f direction = hit.moveDirection;
    float length = hit.moveLength;
    int32_t push = 0;
    SetHitField(managed, klass, "m_Point", &point);
    SetHitField(managed, klass, "m_Normal", &normal);
    SetHitField(managed, klass, "m_MoveDirection", &direction);
    SetHitField(managed, klass, "m_MoveLength", &length);
    SetHitField(managed, klass, "m_Push", &push);
    return managed;
}
