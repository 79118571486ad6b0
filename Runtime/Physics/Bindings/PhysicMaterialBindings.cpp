// The internal calls of PhysicMaterial: a script's new material, bound to the script's object,
// and the five properties, whose setters report and correct bad values themselves (the combine
// modes are the script's numbering both ways). The obsolete second frictions read 0 and keep
// nothing.
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Physics/Bindings/PhysicMaterialBindings.h"
#include "Runtime/Physics/Colliders/PhysicMaterial.h"

namespace
{
// Every property call below resolves its object here, so a wrapper without a native material
// raises before any value is read or written.
PhysicMaterial& MaterialOrRaise(ScriptingObjectPtr self)
{
    return NativeOrRaise<PhysicMaterial>(self);
}

// A null name gives an unnamed material.
void PhysicMaterial_Internal_CreateDynamicsMaterial(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    // The type record yields a general object, hence the cast; on failure the script's object
    // stays unbound.
    PhysicMaterial* material = static_cast<PhysicMaterial*>(CreateObjectOfType(PhysicMaterial::GetClassTypeRecord()));
    if (material == nullptr)
        return;
    // Reset comes before naming, so nothing it writes can replace the script's name.
    ResetAndApplyObject(*material);
    // The converted string is a temporary that lives until the end of this statement, long enough
    // for SetName to read it.
    material->SetName(name != nullptr ? ScriptingStringToUTF8(name).c_str() : "");
    // Binding comes last, so the script's object is tied to a material that is already reset and
    // named.
    CreateManagedWrapperOfClass(self, material);
}

float PhysicMaterial_get_dynamicFriction(ScriptingObjectPtr self)
{
    return MaterialOrRaise(self).GetDynamicFriction();
}

// The value is passed on unchecked; a later get may return a corrected value instead of the one
// the script set.
void PhysicMaterial_set_dynamicFriction(ScriptingObjectPtr self, float value)
{
    MaterialOrRaise(self).SetDynamicFriction(value);
}

float PhysicMaterial_get_staticFriction(ScriptingObjectPtr self)
{
    return MaterialOrRaise(self).GetStaticFriction();
}

void PhysicMaterial_set_staticFriction(ScriptingObjectPtr self, float value)
{
    MaterialOrRaise(self).SetStaticFriction(value);
}

float PhysicMaterial_get_bounciness(ScriptingObjectPtr self)
{
    return MaterialOrRaise(self).GetBounciness();
}

void PhysicMaterial_set_bounciness(ScriptingObjectPtr self, float value)
{
    MaterialOrRaise(self).SetBounciness(value);
}

int32_t PhysicMaterial_get_frictionCombine(ScriptingObjectPtr self)
{
    return MaterialOrRaise(self).GetFrictionCombine();
}

// The number goes to the material without a cast to an enum or a range check here, so unknown
// modes are left to the setter.
void PhysicMaterial_set_frictionCombine(ScriptingObjectPtr self, int32_t value)
{
    MaterialOrRaise(self).SetFrictionCombine(value);
}

int32_t PhysicMaterial_get_bounceCombine(ScriptingObjectPtr self)
{
    return MaterialOrRaise(self).GetBounceCombine();
}

void PhysicMaterial_set_bounceCombine(ScriptingObjectPtr self, int32_t value)
{
    MaterialOrRaise(self).SetBounceCombine(value);
}

// One body for the obsolete float getters; it takes self so that its signature fits an instance
// property.
float PhysicMaterial_ObsoleteValue(ScriptingObjectPtr self)
{
    // The result is dropped on purpose: the call is kept for its raise, so even an obsolete
    // property fails on an object without a material.
    MaterialOrRaise(self);
    return 0.0f;
}

// The setter counterpart: the unnamed float is discarded, while a missing material still raises.
void PhysicMaterial_IgnoreObsoleteValue(ScriptingObjectPtr self, float)
{
    MaterialOrRaise(self);
}
} // namespace

#include "PhysicMaterialBindings.gen.h"
