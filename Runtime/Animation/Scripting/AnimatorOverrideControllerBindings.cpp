// The internal calls of RuntimeAnimatorController and AnimatorOverrideController. Clips and
// controllers cross as instance IDs; a null or destroyed receiver raises the plain
// NullReferenceException before anything is converted or changed.
#include "Runtime/Animation/Scripting/AnimatorOverrideControllerBindings.h"

#include <cstdint>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Controllers/AnimatorOverrideControllerOperations.h"
#include "Runtime/Animation/Controllers/RuntimeAnimatorController.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingClassMaps.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"

namespace
{
// Resolves to the base class, so it accepts a plain controller as well as an override controller.
// The calls that need an override controller must therefore ask OperationsFor next, and treat its
// null as "nothing to do".
RuntimeAnimatorController& ControllerOrRaise(ScriptingObjectPtr self)
{
    return NativeOrRaise<RuntimeAnimatorController>(self);
}

// The operations, when the receiver is an override controller they own.
const AnimatorOverrideControllerOperations* OperationsFor(const RuntimeAnimatorController& self)
{
    // The table is fetched on each call and may be null when none is installed. The null test
    // comes first because isOverrideController is itself reached through the table.
    const AnimatorOverrideControllerOperations* operations = GetAnimatorOverrideControllerOperations();
    return operations != nullptr && operations->isOverrideController(self) ? operations : nullptr;
}

// The wrapper of an ID's object (loaded when needed); null for 0 or nothing.
ScriptingObjectPtr Wrap(int32_t id)
{
    return id != 0 ? GetManagedWrapperForInstanceID(id) : nullptr;
}

// Turns a null managed string into an empty one, so the by-name calls below can pass c_str() on
// without a null case of their own.
core::string TextOf(ScriptingStringPtr text)
{
    return text != nullptr ? ScriptingStringToUTF8(text) : core::string();
}

ScriptingArrayPtr RuntimeAnimatorController_get_animationClips(ScriptingObjectPtr self)
{
    const RuntimeAnimatorController& controller = ControllerOrRaise(self);
    // The IDs are held in a local array, so loading objects through Wrap in the loop below does
    // not disturb the list being walked.
    const dynamic_array<int32_t> clips = controller.GetAnimationClips();
    const ScriptingClassPtr clipClass = FindQueltEngineClass("AnimationClip");
    // A missing class gives null, whereas a controller without clips gives an array of length 0.
    if (clipClass == nullptr)
        return nullptr;
    // Elements are object references, hence the pointer size. The length is the number of IDs: an
    // ID that Wrap answers with null still keeps its slot, so 3 IDs with one lost object give 3
    // elements, one of them null.
    ScriptingArrayPtr array = NewScriptingArray(clipClass, sizeof(ScriptingObjectPtr), uint32_t(clips.size()));
    for (size_t i = 0; i < clips.size(); ++i)
        SetScriptingArrayElementObject(array, int(i), Wrap(clips[i]));
    return array;
}

// Gives the managed object in self a newly made native controller. Since that link is what this
// call sets up, self is not passed through ControllerOrRaise as in the other calls.
void AnimatorOverrideController_Internal_CreateAnimatorOverrideController(ScriptingObjectPtr self, ScriptingObjectPtr controller)
{
    const AnimatorOverrideControllerOperations* operations = GetAnimatorOverrideControllerOperations();
    // Without the operations, or when create yields nothing, the call returns before self is tied
    // to any native object.
    if (operations == nullptr)
        return;
    RuntimeAnimatorController* created = operations->create(kMemBaseObject);
    if (created == nullptr)
        return;
    // The order matters: the object is reset to its defaults, then tied to self, then has its
    // loaded state applied, and only after that receives its controller, so Reset cannot wipe the
    // controller set below.
    created->Reset();
    CreateManagedWrapperOfClass(self, created);
    created->ApplyLoadedState(4);
    // NativeOrNull lets a script pass no controller at all without an exception. What
    // ResolvePlainController finds is stored by instance ID, and 0 stands for none.
    RuntimeAnimatorController* plain = ResolvePlainController(NativeOrNull<RuntimeAnimatorController>(controller));
    operations->setController(*created, plain != nullptr ? plain->GetInstanceID() : 0);
}

// A plain controller as receiver gets null here rather than an exception, and so does an override
// controller whose stored ID is 0.
ScriptingObjectPtr AnimatorOverrideController_get_runtimeAnimatorController(ScriptingObjectPtr self)
{
    RuntimeAnimatorController& controller = ControllerOrRaise(self);
    const AnimatorOverrideControllerOperations* operations = OperationsFor(controller);
    return operations != nullptr ? Wrap(operations->getController(controller)) : nullptr;
}

// Hands the value's instance ID straight to the operation, without the ResolvePlainController step
// taken at creation. A receiver that is not an override controller is left unchanged.
void AnimatorOverrideController_set_runtimeAnimatorController(ScriptingObjectPtr self, ScriptingObjectPtr value)
{
    RuntimeAnimatorController& controller = ControllerOrRaise(self);
    if (const AnimatorOverrideControllerOperations* operations = OperationsFor(controller))
        operations->setController(controller, GetInstanceIDOfWrapper(value));
}

ScriptingObjectPtr AnimatorOverrideController_Internal_GetClipByName(ScriptingObjectPtr self, ScriptingStringPtr name,
    bool returnEffectiveClip)
{
    RuntimeAnimatorController& controller = ControllerOrRaise(self);
    const AnimatorOverrideControllerOperations* operations = OperationsFor(controller);
    if (operations == nullptr)
        return nullptr;
    // The local string owns the characters that c_str() points to, so it has to stay alive until
    // getClipByName has returned.
    const core::string text = TextOf(name);
    return Wrap(operations->getClipByName(controller, text.c_str(), returnEffectiveClip));
}

void AnimatorOverrideController_Internal_SetClipByName(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingObjectPtr clip)
{
    RuntimeAnimatorController& controller = ControllerOrRaise(self);
    if (const AnimatorOverrideControllerOperations* operations = OperationsFor(controller))
    {
        const core::string text = TextOf(name);
        operations->setClipByName(controller, text.c_str(), GetInstanceIDOfWrapper(clip));
    }
}

// The original clip acts as the key and is passed by ID. The ID that comes back goes through Wrap,
// which may load the clip, so this getter can do more than a plain lookup.
ScriptingObjectPtr AnimatorOverrideController_Internal_GetClip(ScriptingObjectPtr self, ScriptingObjectPtr originalClip,
    bool returnEffectiveClip)
{
    RuntimeAnimatorController& controller = ControllerOrRaise(self);
    const AnimatorOverrideControllerOperations* operations = OperationsFor(controller);
    return operations != nullptr ? Wrap(operations->getClip(controller, GetInstanceIDOfWrapper(originalClip), returnEffectiveClip))
                                 : nullptr;
}

// Both clips are reduced to IDs, the first as the key and the second as its replacement. The
// notify flag is passed on as given, and SendNotification below reaches the notification as an
// operation of its own.
void AnimatorOverrideController_Internal_SetClip(ScriptingObjectPtr self, ScriptingObjectPtr originalClip,
    ScriptingObjectPtr overrideClip, bool notify)
{
    RuntimeAnimatorController& controller = ControllerOrRaise(self);
    if (const AnimatorOverrideControllerOperations* operations = OperationsFor(controller))
        operations->setClip(controller, GetInstanceIDOfWrapper(originalClip), GetInstanceIDOfWrapper(overrideClip), notify);
}

void AnimatorOverrideController_SendNotification(ScriptingObjectPtr self)
{
    RuntimeAnimatorController& controller = ControllerOrRaise(self);
    if (const AnimatorOverrideControllerOperations* operations = OperationsFor(controller))
        operations->sendNotification(controller);
}

ScriptingObjectPtr AnimatorOverrideController_Internal_GetOriginalClip(ScriptingObjectPtr self, int32_t index)
{
    RuntimeAnimatorController& controller = ControllerOrRaise(self);
    const AnimatorOverrideControllerOperations* operations = OperationsFor(controller);
    // The index is checked against the current count before the operation sees it. With 3 original
    // clips, 0 to 2 give a clip's wrapper, while -1 and 3 give null without an exception.
    if (operations == nullptr || index < 0 || index >= operations->getOriginalClipCount(controller))
        return nullptr;
    return Wrap(operations->getOriginalClip(controller, index));
}

ScriptingObjectPtr AnimatorOverrideController_Internal_GetOverrideClip(ScriptingObjectPtr self, ScriptingObjectPtr originalClip)
{
    RuntimeAnimatorController& controller = ControllerOrRaise(self);
    const AnimatorOverrideControllerOperations* operations = OperationsFor(controller);
    return operations != nullptr ? Wrap(operations->getOverrideClip(controller, GetInstanceIDOfWrapper(originalClip))) : nullptr;
}

// Counts the original clips, not those that have a replacement. It is the same bound that
// GetOriginalClip checks, so a script can walk the indices from 0 up to this number.
int32_t AnimatorOverrideController_get_overridesCount(ScriptingObjectPtr self)
{
    RuntimeAnimatorController& controller = ControllerOrRaise(self);
    const AnimatorOverrideControllerOperations* operations = OperationsFor(controller);
    return operations != nullptr ? operations->getOriginalClipCount(controller) : 0;
}
} // namespace

#include "RuntimeAnimatorControllerBindings.gen.h"
#include "AnimatorOverrideControllerBindings.gen.h"
