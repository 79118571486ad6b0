// The internal calls of AvatarBuilder. The GameObject must be alive; the description is read from
// its managed form once, before the build.
#include "Runtime/Animation/Scripting/AvatarBuilderBindings.h"

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "Runtime/Animation/Avatar/AvatarBuilder.h"
#include "Runtime/Animation/Components/Avatar.h"
#include "Runtime/Animation/Scripting/HumanDescriptionConversion.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"

namespace
{
// The avatar is made and reset before the build and kept whatever the build reports; the game
// object is found again after the description's conversion, which runs managed code.
ScriptingObjectPtr Build(ScriptingObjectPtr go, const HumanDescription& description, const AvatarBuilderOptions& options)
{
    Avatar* avatar = static_cast<Avatar*>(CreateObjectOfType(Avatar::GetClassTypeRecord()));
    if (avatar == nullptr)
        return nullptr;
    avatar->Reset();
    GameObject& root = NativeOrRaise<GameObject>(go);
    const core::string error = AvatarBuilder::BuildAvatar(*avatar, root, description, options);
    if (!error.empty())
        ReportLogEntry(error.c_str(), 0, "", 0, kLogModeError, root.GetInstanceID());
    ScriptingObjectPtr wrapper = GetOrCreateManagedWrapper(avatar);
    avatar->ApplyLoadedState(4);
    return wrapper;
}

ScriptingObjectPtr AvatarBuilder_INTERNAL_CALL_BuildHumanAvatarMono(ScriptingObjectPtr go, const HumanDescriptionScript* script)
{
    NativeOrRaise<GameObject>(go);
    HumanDescription description;
    HumanDescriptionFromScript(*script, description);
    return Build(go, description, AvatarBuilderOptions{kAvatarTypeHuman, true});
}

ScriptingObjectPtr AvatarBuilder_BuildGenericAvatar(ScriptingObjectPtr go, ScriptingStringPtr rootMotionTransformName)
{
    if (NativeOrNull<GameObject>(go) == nullptr)
        RaiseNullReferenceExceptionMessage("go is null");
    HumanDescription description;
    if (rootMotionTransformName != nullptr)
        description.rootMotionBoneName = ScriptingStringToUTF8(rootMotionTransformName);
    return Build(go, description, AvatarBuilderOptions{kAvatarTypeGeneric, false});
}
} // namespace

#include "AvatarBuilderBindings.gen.h"
