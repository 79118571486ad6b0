// The internal calls of Skybox. The component reaches the bindings through the skybox operations
// its subsystem installs; without them every call finds no skybox and raises the table style's
// NullReferenceException.
#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Rendering/Lighting/SkyboxScriptOperations.h"
#include "Runtime/Rendering/Materials/Material.h"

namespace
{
struct SkyboxTarget
{
    Object& skybox;
    SkyboxScriptOperations& operations;
};

SkyboxTarget SkyboxOrRaise(ScriptingObjectPtr self)
{
    Object* skybox = NativeOrNull<Object>(self);
    SkyboxScriptOperations* operations = GetSkyboxScriptOperations();
    if (skybox == nullptr || operations == nullptr || !operations->IsSkybox(*skybox))
        RaiseNullReferenceException();
    return {*skybox, *operations};
}

ScriptingObjectPtr Skybox_get_material(ScriptingObjectPtr self)
{
    SkyboxTarget target = SkyboxOrRaise(self);
    return GetOrCreateManagedWrapper(target.operations.GetMaterial(target.skybox));
}

void Skybox_set_material(ScriptingObjectPtr self, ScriptingObjectPtr material)
{
    SkyboxTarget target = SkyboxOrRaise(self);
    target.operations.SetMaterial(target.skybox, NativeOrNull<Material>(material));
}
} // namespace

#include "SkyboxBindings.gen.h"
