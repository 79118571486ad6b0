#include "Runtime/Animation/Scripting/AnimationModuleBindings.h"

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

void RegisterAnimationModuleBindings()
{
    // The families the module has so far, in their place of the module's order: the Animator, the
    // clips and the legacy component with its states, the avatar with the human trait tables,
    // the avatar builder, the avatar mask, the pose handler, Motion, then the controllers.
    RegisterAnimatorBindings();
    RegisterAnimatorUtilityBindings();
    RegisterAnimationBindings();
    RegisterLegacyAnimationBindings();
    RegisterAvatarAndHumanTraitBindings();
    RegisterAvatarBuilderBindings();
    RegisterAvatarMaskBindings();
    RegisterHumanPoseHandlerBindings();
    RegisterMotionBindings();
    RegisterRuntimeAnimatorControllerBindings();
    RegisterAnimatorOverrideControllerBindings();
    RegisterAnimationPlayableBindings();
}
