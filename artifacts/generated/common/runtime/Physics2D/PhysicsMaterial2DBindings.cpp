// The members of PhysicsMaterial2D that scripts call: its two values and its creation behind a
// managed object under construction.
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/Physics2D/ComponentPropertyBindings2D.h"
#include "artifacts/generated/common/runtime/Physics2D/Physics2DBindingFunctions.h"
#include "Runtime/2D/Physics/Materials/PhysicsMaterial2D.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"

QUELT_COMPONENT2D_PROPERTY(PhysicsMaterial2D, friction, float, GetFriction, SetFriction)
QUELT_COMPONENT2D_PROPERTY(PhysicsMaterial2D, bounciness, float, GetBounciness, SetBounciness)

void PhysicsMaterial2D_Internal_Create(ScriptingObjectPtr material, ScriptingStringPtr name)
{
    Object* object = CreateObjectOfType(PhysicsMaterial2D::GetClassTypeRecord());
    if (object == nullptr)
        return;
    ResetAndApplyObject(*object);
    object->SetName(name != nullptr ? ScriptingStringToUTF8(name).c_str() : "");
    // A material that already has a wrapper keeps it.
    CreateManagedWrapperOfClass(material, object);
}
