// The internal calls of AvatarBuilder. The GameObject must be alive; the description is read from
// its managed form once, before the build.
#include "Runtime/Animation/Scripting/AvatarBuilderBindings.h"

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "Runtime/Animation/Avatar/AvatarBuilder.h"
#include "Runtime/Animation/Components/Avatar.h"
#include "Runtime/Animation/Scripting/HumanDescriptionConversion.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"

namespace
{
ScriptingObjectPtr Build(GameObject& root, const HumanDescription& description, const AvatarBuilderOptions& options)
{
    Avatar* avatar = static_cast<Avatar*>(CreateObjectOfType(Avatar::GetClassTypeRecord()));
    const core::string error = AvatarBuilder::BuildAvatar(*avatar, root, description, options);
    if (!error.empty())
        ReportLogEntry(error.c_str(), 0, "", 0, kLogModeError, root.GetInstanceID());
    return GetOrCreateManagedWrapper(avatar);
}

ScriptingObjectPtr AvatarBuilder_INTERNAL_CALL_BuildHumanAvatarMono(ScriptingObjectPtr go, const HumanDescriptionScript* script)
{
    GameObject& root = NativeOrRaise<GameObject>(go);
    HumanDescription description;
    HumanDescriptionFromScript(*script, description);
    return Build(root, description, AvatarBuilderOptions{kAvatarTypeHuman, true});
}

ScriptingObjectPtr AvatarBuilder_BuildGenericAvatar(ScriptingObjectPtr go, ScriptingStringPtr rootMotionTransformName)
{
    GameObject& root = NativeOrRaise<GameObject>(go);
    HumanDescription description;
    if (rootMotionTransformName != nullptr)
        description.rootMotionBoneName = ScriptingStringToUTF8(rootMotionTransformName);
    return Build(root, description, AvatarBuilderOptions{kAvatarTypeGeneric, false});
}
} // namespace

#include "AvatarBuilderBindings.gen.h"
