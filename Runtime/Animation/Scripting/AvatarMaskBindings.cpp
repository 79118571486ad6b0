// The internal calls of AvatarMask. Indices from scripts are checked by the mask itself; a null
// or destroyed mask or transform raises the plain NullReferenceException before any change.
#include "Runtime/Animation/Scripting/AvatarMaskBindings.h"

#include <cstdint>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "Runtime/Animation/Components/AvatarMask.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"

namespace
{
// Each call below, apart from the creation, gets its mask here. The raise leaves the whole call at
// once, so the code after it uses the reference without a null test.
AvatarMask& MaskOrRaise(ScriptingObjectPtr self)
{
    return NativeOrRaise<AvatarMask>(self);
}

void AvatarMask_Internal_CreateAvatarMask(ScriptingObjectPtr self)
{
    Object* mask = CreateObjectOfType(AvatarMask::GetClassTypeRecord());
    // Without a native mask the managed object stays unconnected, and later calls on it end in the
    // raise of MaskOrRaise.
    if (mask == nullptr)
        return;
    // The order matters: Reset runs before the wrapper is connected and ApplyLoadedState after it,
    // so that last step already finds the mask tied to its managed object.
    mask->Reset();
    CreateManagedWrapperOfClass(self, mask);
    mask->ApplyLoadedState(4);
}

bool AvatarMask_GetHumanoidBodyPartActive(ScriptingObjectPtr self, int32_t part)
{
    return MaskOrRaise(self).GetBodyPart(part);
}

void AvatarMask_SetHumanoidBodyPartActive(ScriptingObjectPtr self, int32_t part, bool value)
{
    MaskOrRaise(self).SetBodyPart(part, value);
}

int32_t AvatarMask_get_transformCount(ScriptingObjectPtr self)
{
    return MaskOrRaise(self).GetTransformCount();
}

void AvatarMask_set_transformCount(ScriptingObjectPtr self, int32_t count)
{
    MaskOrRaise(self).SetTransformCount(count);
}

void AvatarMask_Internal_AddTransformPath(ScriptingObjectPtr self, ScriptingObjectPtr transform, bool recursive)
{
    // A statement of its own fixes the order: the mask is checked first, then the transform, and
    // both before any entry is added.
    AvatarMask& mask = MaskOrRaise(self);
    mask.AddTransformPath(NativeOrRaise<Transform>(transform), recursive);
}

void AvatarMask_Internal_RemoveTransformPath(ScriptingObjectPtr self, ScriptingObjectPtr transform, bool recursive)
{
    // The same order as in the add: with both arguments null, it is the mask that raises.
    AvatarMask& mask = MaskOrRaise(self);
    mask.RemoveTransformPath(NativeOrRaise<Transform>(transform), recursive);
}

ScriptingStringPtr AvatarMask_GetTransformPath(ScriptingObjectPtr self, int32_t index)
{
    // MaskOrRaise runs before the local string exists, so its raise leaves no text behind.
    const core::string path = MaskOrRaise(self).GetTransformPath(index);
    return ScriptingStringFromUTF8Length(path.c_str(), static_cast<uint32_t>(path.size()));
}

// The mask is found before the path is converted: a raise runs no destructors.
void AvatarMask_SetTransformPath(ScriptingObjectPtr self, int32_t index, ScriptingStringPtr path)
{
    AvatarMask& mask = MaskOrRaise(self);
    mask.SetTransformPath(index, ScriptingStringToUTF8(path));
}

bool AvatarMask_GetTransformActive(ScriptingObjectPtr self, int32_t index)
{
    // Entries hold a float weight while scripts see a switch. The test is strict: 0.5 reads as
    // inactive, 0.75 as active.
    return MaskOrRaise(self).GetTransformWeight(index) > 0.5f;
}

void AvatarMask_SetTransformActive(ScriptingObjectPtr self, int32_t index, bool value)
{
    // Only 1 or 0 is written, which the getter's 0.5 threshold reads back unchanged; a partial
    // weight such as 0.3 is lost once a script sets the entry.
    MaskOrRaise(self).SetTransformWeight(index, value ? 1.0f : 0.0f);
}

bool AvatarMask_get_hasFeetIK(ScriptingObjectPtr self)
{
    return MaskOrRaise(self).HasFeetIK();
}
} // namespace

#include "AvatarMaskBindings.gen.h"
