/*
 * Runs the animation module's script-binding registrars from one constant table. Each row pairs a
 * function with a text naming the families it binds; registration walks the rows from top to
 * bottom, and the getter hands out the same table with its length, so the list a caller reads and
 * the order that runs cannot drift apart. One row fans out to three registrars through a local
 * wrapper.
 */
#include "Runtime/Animation/Scripting/AnimationModuleBindings.h"

#include <iterator>

#include "Runtime/Animation/Scripting/AnimationClipBindings.h"
#include "Runtime/Animation/Scripting/AnimationPlayableBindings.h"
#include "Runtime/Animation/Scripting/AnimatorBindings.h"
#include "Runtime/Animation/Scripting/AnimatorOverrideControllerBindings.h"
#include "Runtime/Animation/Scripting/AnimatorUtilityBindings.h"
#include "Runtime/Animation/Scripting/AvatarBindings.h"
#include "Runtime/Animation/Scripting/AvatarBuilderBindings.h"
#include "Runtime/Animation/Scripting/AvatarMaskBindings.h"
#include "Runtime/Animation/Scripting/HumanPoseHandlerBindings.h"
#include "Runtime/Animation/Scripting/LegacyAnimationBindings.h"
#include "Runtime/Animation/Scripting/MotionBindings.h"

namespace
{
// The fourth place of the order binds nothing; it stays so that every other family keeps its place.
void RegisterNoBindings() {}

// The legacy component, its clips and its states form one step of the order.
void RegisterLegacyAnimationClipAndStateBindings()
{
    RegisterLegacyAnimationBindings();
    RegisterAnimationBindings();
    RegisterAnimationStateBindings();
}

// A row's position is its place in the run order, so an inserted row shifts those after it. The
// header states eighteen rows and has to change with the table.
const AnimationBindingRegistrar kRegistrars[] = {
    {"RuntimeAnimatorController", &RegisterRuntimeAnimatorControllerBindings},
    {"Animator, AnimatorClipInfo", &RegisterAnimatorBindings},
    {"AnimatorUtility", &RegisterAnimatorUtilityBindings},
    {"", &RegisterNoBindings},
    {"Animation, AnimationClip, AnimationState", &RegisterLegacyAnimationClipAndStateBindings},
    {"AvatarBuilder", &RegisterAvatarBuilderBindings},
    {"Avatar, HumanTrait", &RegisterAvatarAndHumanTraitBindings},
    {"AvatarMask", &RegisterAvatarMaskBindings},
    {"AnimatorOverrideController", &RegisterAnimatorOverrideControllerBindings},
    {"AnimationPlayableExtensions, AnimationPlayableGraphExtensions", &RegisterAnimationPlayableExtensionsBindings},
    {"AnimationPlayableOutput", &RegisterAnimationPlayableOutputBindings},
    {"AnimationMixerPlayable", &RegisterAnimationMixerPlayableBindings},
    {"AnimationLayerMixerPlayable", &RegisterAnimationLayerMixerPlayableBindings},
    {"AnimationClipPlayable", &RegisterAnimationClipPlayableBindings},
    {"AnimatorControllerPlayable", &RegisterAnimatorControllerPlayableBindings},
    {"AnimationOffsetPlayable", &RegisterAnimationOffsetPlayableBindings},
    {"HumanPoseHandler", &RegisterHumanPoseHandlerBindings},
    {"Motion", &RegisterMotionBindings},
};
} // namespace

const AnimationBindingRegistrar* GetAnimationBindingRegistrars(size_t& count)
{
    // Counted from the array itself, so a new row needs no edit here. The table has static
    // storage: callers may keep the pointer and must not free it.
    count = std::size(kRegistrars);
    return kRegistrars;
}

void RegisterAnimationModuleBindings()
{
    // No row is tested for a null function, which is why the empty place holds a function that
    // does nothing.
    for (const AnimationBindingRegistrar& entry : kRegistrars)
        entry.registrar();
}
