// The animation module's internal calls: the names each registrar binds in their fixed order, the
// module's script-binding entry, and the compiled animation assembly against the registrars (every
// extern bound once, every bound name declared, no name declared twice).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Runtime/Animation/Scripting/AnimationClipBindings.h"
#include "Runtime/Animation/Scripting/AnimationModule.h"
#include "Runtime/Animation/Scripting/AnimationModuleBindings.h"
#include "Runtime/Animation/Scripting/AnimationPlayableBindings.h"
#include "Runtime/Animation/Scripting/AnimatorBindings.h"
#include "Runtime/Animation/Scripting/AnimatorOverrideControllerBindings.h"
#include "Runtime/Animation/Scripting/AnimatorUtilityBindings.h"
#include "Runtime/Animation/Scripting/AvatarBuilderBindings.h"
#include "Runtime/Animation/Scripting/AvatarBindings.h"
#include "Runtime/Animation/Scripting/AvatarMaskBindings.h"
#include "Runtime/Animation/Scripting/HumanPoseHandlerBindings.h"
#include "Runtime/Animation/Scripting/LegacyAnimationBindings.h"
#include "Runtime/Animation/Scripting/MotionBindings.h"
#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Mono/Tests/DeclaredInternalCalls.h"

namespace
{
// Runs one registrar under CaptureRegistrations and returns the captured names in the order they
// were registered. A name bound to a null function comes back as "(no function)
// QueltEngine.Motion::get_legacy", for instance, so it equals no expected name and the failing
// comparison shows the cause.
std::vector<std::string> NamesRegisteredBy(void (*registrar)())
{
    std::vector<std::string> names;
    for (const CapturedRegistration& registration : CaptureRegistrations(registrar))
        names.push_back(registration.function != nullptr ? registration.name : "(no function) " + registration.name);
    return names;
}

// Builds full internal-call names from bare member names, keeping their order. "Motion" with
// "get_isLooping" gives "QueltEngine.Motion::get_isLooping". The class text may carry a nested
// namespace, as in "Animations.AnimationMixerPlayable", because it is pasted unchanged between
// "QueltEngine." and "::".
std::vector<std::string> Prefixed(const char* managedClass, const std::vector<std::string>& members)
{
    std::vector<std::string> names;
    for (const std::string& member : members)
        names.push_back(std::string("QueltEngine.") + managedClass + "::" + member);
    return names;
}

// The order of the entries matters in this and the following member lists: they are compared as
// vectors, so a moved, missing or repeated name fails just as a misspelled one does. Add a new
// binding at the same position here as in its registrar.
const std::vector<std::string> kClipMembers = {"Internal_CreateAnimationClip", "SampleAnimation", "get_length",
    "get_startTime", "get_stopTime", "get_frameRate", "set_frameRate", "SetCurve", "INTERNAL_CALL_EnsureQuaternionContinuity",
    "INTERNAL_CALL_ClearCurves", "get_wrapMode", "set_wrapMode", "INTERNAL_get_localBounds", "INTERNAL_set_localBounds",
    "get_legacy", "set_legacy", "get_humanMotion", "get_empty", "get_hasRootMotion", "AddEventInternal", "SetEventsInternal",
    "GetEventsInternal"};
// A bound name holds no parameter types, so two overloads cannot share one: hence RemoveClip
// beside RemoveClip2. Names such as get_wrapMode and get_clip recur in the lists of other classes,
// and only the class prefix added by Prefixed keeps them apart.
const std::vector<std::string> kAnimationMembers = {"get_clip", "set_clip", "get_playAutomatically", "set_playAutomatically",
    "get_wrapMode", "set_wrapMode", "INTERNAL_CALL_Stop", "Internal_StopByName", "INTERNAL_CALL_Rewind", "Internal_RewindByName",
    "INTERNAL_CALL_Sample", "get_isPlaying", "IsPlaying", "Play", "CrossFade", "Blend", "CrossFadeQueued", "PlayQueued", "AddClip",
    "RemoveClip", "RemoveClip2", "GetClipCount", "PlayDefaultAnimation", "INTERNAL_CALL_SyncLayer", "GetState", "GetStateAtIndex",
    "GetStateCount", "get_animatePhysics", "set_animatePhysics", "get_cullingType", "set_cullingType", "get_animateOnlyIfVisible",
    "set_animateOnlyIfVisible", "INTERNAL_get_localBounds", "INTERNAL_set_localBounds"};
// The prefix for this list is "AnimationState", not "Animation". It has its own registrar, which
// the module runs after the one for clips rather than straight after the legacy component's.
const std::vector<std::string> kStateMembers = {"get_enabled", "set_enabled", "get_weight", "set_weight", "get_wrapMode",
    "set_wrapMode", "get_time", "set_time", "get_normalizedTime", "set_normalizedTime", "get_speed", "set_speed",
    "get_normalizedSpeed", "set_normalizedSpeed", "get_length", "get_layer", "set_layer", "get_clip", "AddMixingTransform",
    "RemoveMixingTransform", "get_name", "set_name", "get_blendMode", "set_blendMode"};
// Holds the members of Animator alone. Its registrar also binds one AnimatorClipInfo name ahead of
// these, which the first test puts in front by hand. Access by name and by ID uses separate
// entries, such as SetFloatString and SetFloatID, and the damped forms are separate again.
const std::vector<std::string> kAnimatorMembers = {"get_applyRootMotion", "set_applyRootMotion", "get_linearVelocityBlending",
    "set_linearVelocityBlending", "get_updateMode", "set_updateMode", "get_cullingMode", "set_cullingMode",
    "get_hasTransformHierarchy", "get_speed", "set_speed", "get_isInitialized", "get_isHuman", "get_isOptimizable",
    "get_hasRootMotion", "get_humanScale", "get_logWarnings", "set_logWarnings", "get_fireEvents", "set_fireEvents",
    "IsControlled", "get_avatar", "set_avatar", "SetFloatString", "SetFloatID", "GetFloatString", "GetFloatID",
    "SetBoolString", "SetBoolID", "GetBoolString", "GetBoolID", "SetIntegerString", "SetIntegerID", "GetIntegerString",
    "GetIntegerID", "SetTriggerString", "SetTriggerID", "ResetTriggerString", "ResetTriggerID",
    "IsParameterControlledByCurveString", "IsParameterControlledByCurveID", "get_layerCount", "GetLayerName", "GetLayerIndex",
    "GetLayerWeight", "SetLayerWeight", "GetCurrentAnimatorStateInfo", "GetNextAnimatorStateInfo", "IsInTransition",
    "HasState", "get_parameters", "get_parameterCount", "StringToHash", "get_isRootPositionOrRotationControlledByCurves",
    "INTERNAL_get_deltaPosition", "INTERNAL_get_deltaRotation", "INTERNAL_get_velocity", "INTERNAL_get_angularVelocity",
    "INTERNAL_get_rootPosition", "INTERNAL_set_rootPosition", "INTERNAL_get_rootRotation", "INTERNAL_set_rootRotation",
    "INTERNAL_CALL_GetBodyPositionInternal", "INTERNAL_CALL_SetBodyPositionInternal", "INTERNAL_CALL_GetBodyRotationInternal",
    "INTERNAL_CALL_SetBodyRotationInternal", "get_stabilizeFeet", "set_stabilizeFeet", "get_feetPivotActive",
    "set_feetPivotActive", "get_layersAffectMassCenter", "set_layersAffectMassCenter", "get_gravityWeight", "get_pivotWeight",
    "INTERNAL_get_pivotPosition", "get_leftFeetBottomHeight", "get_rightFeetBottomHeight", "CheckIfInIKPassInternal",
    "get_isMatchingTarget", "SetTarget", "INTERNAL_get_targetPosition", "INTERNAL_get_targetRotation",
    "get_allowConstantClipSamplingOptimization", "set_allowConstantClipSamplingOptimization", "GetAnimatorTransitionInfo",
    "GetCurrentAnimatorClipInfoCount", "GetNextAnimatorClipInfoCount", "GetCurrentAnimatorClipInfo",
    "GetNextAnimatorClipInfo", "ResolveHash", "get_hasBoundPlayables", "INTERNAL_CALL_GetIKPositionInternal",
    "INTERNAL_CALL_SetIKPositionInternal", "INTERNAL_CALL_GetIKRotationInternal", "INTERNAL_CALL_SetIKRotationInternal",
    "GetIKPositionWeightInternal", "SetIKPositionWeightInternal", "GetIKRotationWeightInternal", "SetIKRotationWeightInternal",
    "INTERNAL_CALL_GetIKHintPositionInternal", "INTERNAL_CALL_SetIKHintPositionInternal", "GetHintWeightPositionInternal",
    "SetIKHintPositionWeightInternal", "INTERNAL_CALL_SetLookAtPositionInternal", "SetLookAtWeightInternal",
    "INTERNAL_CALL_SetBoneLocalRotationInternal", "GetBoneTransformInternal", "IsBoneTransform", "INTERNAL_CALL_MatchTarget",
    "InterruptMatchTarget", "GetAnimatorClipInfoInternal", "Play", "PlayInFixedTime", "CrossFade", "CrossFadeInFixedTime",
    "Update", "Rebind", "ApplyBuiltinRootMotion", "ClearInternalControllerPlayable", "SetFloatStringDamp", "SetFloatIDDamp",
    "StartPlayback", "StopPlayback", "get_playbackTime", "set_playbackTime", "StartRecording", "StopRecording",
    "get_recorderStartTime", "set_recorderStartTime", "get_recorderStopTime", "set_recorderStopTime", "get_recorderMode",
    "get_runtimeAnimatorController", "set_runtimeAnimatorController", "get_avatarRoot", "INTERNAL_CALL_InternalGetCurrentGraph",
    "GetStats", "GetBehaviour", "InternalGetBehaviours", "InternalGetBehavioursByKey"};
// These ten names are only the first part of what their registrar binds; the HumanTrait names
// follow them in the same registration run.
const std::vector<std::string> kAvatarMembers = {"get_isValid", "get_isHuman", "SetMuscleMinMax", "SetParameter", "GetAxisLength",
    "INTERNAL_CALL_GetPreRotation", "INTERNAL_CALL_GetPostRotation", "INTERNAL_CALL_GetZYPostQ", "INTERNAL_CALL_GetZYRoll",
    "INTERNAL_CALL_GetLimitSign"};
// Kept apart from the Avatar list because the class prefix differs, although one registrar binds
// both.
const std::vector<std::string> kHumanTraitMembers = {"get_MuscleCount", "get_MuscleName", "get_BoneCount", "get_BoneName",
    "MuscleFromBone", "BoneFromMuscle", "RequiredBone", "get_RequiredBoneCount", "HasCollider", "GetMuscleDefaultMin",
    "GetMuscleDefaultMax", "GetParentBone"};
// Used twice in the first test: once against the builder's own registrar and once as a part of the
// whole module's sequence.
const std::vector<std::string> kAvatarBuilderMembers = {"INTERNAL_CALL_BuildHumanAvatarMono", "BuildGenericAvatar"};
// The managed prefix on a name is part of the name itself: Internal_AddTransformPath and
// GetTransformPath must be spelled exactly as the assembly declares them, or the last test reports
// them on both sides.
const std::vector<std::string> kAvatarMaskMembers = {"Internal_CreateAvatarMask", "GetHumanoidBodyPartActive",
    "SetHumanoidBodyPartActive", "get_transformCount", "set_transformCount", "Internal_AddTransformPath",
    "Internal_RemoveTransformPath", "GetTransformPath", "SetTransformPath", "GetTransformActive", "SetTransformActive",
    "get_hasFeetIK"};
// Two of these carry a doubled prefix, "INTERNAL_CALL_Internal_". Both parts belong to the name,
// so neither may be shortened.
const std::vector<std::string> kPoseHandlerMembers = {"Internal_HumanPoseHandler", "Dispose", "INTERNAL_CALL_Internal_GetHumanPose",
    "INTERNAL_CALL_Internal_SetHumanPose"};
// get_averageDuration and INTERNAL_get_averageSpeed show the two getter spellings in use; the
// bound name has to follow the one that the assembly declares for that property. get_legacy also
// occurs in the clip list, under another class.
const std::vector<std::string> kMotionMembers = {"get_averageDuration", "get_averageAngularSpeed", "get_apparentSpeed",
    "INTERNAL_get_averageSpeed", "get_isLooping", "get_legacy", "get_isHumanMotion", "ValidateIfRetargetable",
    "get_isAnimatorMotion"};
// The pair get_runtimeAnimatorController and set_runtimeAnimatorController is listed for Animator
// as well. The two classes bind them separately, so a change to one list does not carry over to
// the other.
const std::vector<std::string> kOverrideControllerMembers = {"Internal_CreateAnimatorOverrideController",
    "get_runtimeAnimatorController", "set_runtimeAnimatorController", "Internal_GetClipByName", "Internal_SetClipByName",
    "Internal_GetClip", "Internal_SetClip", "SendNotification", "Internal_GetOriginalClip", "Internal_GetOverrideClip",
    "get_overridesCount"};
// The animation playables' family: class, then its members, in the module's registration order.
const std::vector<std::pair<std::string, std::vector<std::string>>> kAnimationPlayableMembers = {
    {"Animations.AnimationPlayableExtensions", {"INTERNAL_CALL_SetAnimatedPropertiesInternal"}},
    {"Animations.AnimationPlayableGraphExtensions", {"INTERNAL_CALL_InternalCreateAnimationOutput",
        "INTERNAL_CALL_InternalCreateAnimationMotionXToDeltaPlayable", "INTERNAL_CALL_InternalAnimationOutputCount",
        "INTERNAL_CALL_InternalGetAnimationOutput", "INTERNAL_CALL_InternalDestroyOutput",
        "INTERNAL_CALL_InternalSyncUpdateAndTimeMode"}},
    {"Animations.AnimationPlayableOutput", {"INTERNAL_CALL_InternalGetTarget", "INTERNAL_CALL_InternalSetTarget"}},
    {"Animations.AnimationMixerPlayable", {"INTERNAL_CALL_CreateHandleInternal"}},
    {"Animations.AnimationLayerMixerPlayable", {"INTERNAL_CALL_CreateHandleInternal", "INTERNAL_CALL_IsLayerAdditiveInternal",
        "INTERNAL_CALL_SetLayerAdditiveInternal", "INTERNAL_CALL_SetLayerMaskFromAvatarMaskInternal"}},
    {"Animations.AnimationClipPlayable", {"INTERNAL_CALL_CreateHandleInternal", "INTERNAL_CALL_GetAnimationClipInternal",
        "INTERNAL_CALL_GetApplyFootIKInternal", "INTERNAL_CALL_SetApplyFootIKInternal", "INTERNAL_CALL_GetRemoveStartOffsetInternal",
        "INTERNAL_CALL_SetRemoveStartOffsetInternal"}},
    {"Animations.AnimatorControllerPlayable", {
        "INTERNAL_CALL_CreateHandleInternal", "INTERNAL_CALL_GetFloatString", "INTERNAL_CALL_GetFloatID",
        "INTERNAL_CALL_SetFloatString", "INTERNAL_CALL_SetFloatID", "INTERNAL_CALL_GetBoolString",
        "INTERNAL_CALL_GetBoolID", "INTERNAL_CALL_SetBoolString", "INTERNAL_CALL_SetBoolID",
        "INTERNAL_CALL_GetIntegerString", "INTERNAL_CALL_GetIntegerID", "INTERNAL_CALL_SetIntegerString",
        "INTERNAL_CALL_SetIntegerID", "INTERNAL_CALL_SetTriggerString", "INTERNAL_CALL_SetTriggerID",
        "INTERNAL_CALL_ResetTriggerString", "INTERNAL_CALL_ResetTriggerID",
        "INTERNAL_CALL_IsParameterControlledByCurveString", "INTERNAL_CALL_IsParameterControlledByCurveID",
        "INTERNAL_CALL_GetLayerCountInternal", "INTERNAL_CALL_GetLayerWeightInternal",
        "INTERNAL_CALL_SetLayerWeightInternal", "INTERNAL_CALL_IsInTransitionInternal",
        "INTERNAL_CALL_GetCurrentAnimatorStateInfoInternal", "INTERNAL_CALL_GetNextAnimatorStateInfoInternal",
        "INTERNAL_CALL_HasStateInternal", "INTERNAL_CALL_PlayInternal", "INTERNAL_CALL_PlayInFixedTimeInternal",
        "INTERNAL_CALL_CrossFadeInternal", "INTERNAL_CALL_CrossFadeInFixedTimeInternal",
        "INTERNAL_CALL_GetParameterCountInternal", "INTERNAL_CALL_GetParametersArrayInternal", "INTERNAL_CALL_GetLayerNameInternal",
        "INTERNAL_CALL_GetLayerIndexInternal", "INTERNAL_CALL_GetAnimatorTransitionInfoInternal",
        "INTERNAL_CALL_GetAnimatorClipInfoCountInternal", "INTERNAL_CALL_GetAnimatorControllerInternal",
        "INTERNAL_CALL_GetCurrentAnimatorClipInfoInternal", "INTERNAL_CALL_GetNextAnimatorClipInfoInternal",
        "INTERNAL_CALL_GetAnimatorClipInfoInternal", "INTERNAL_CALL_ResolveHashInternal", "StringToHash"}},
    {"Animations.AnimationOffsetPlayable", {"INTERNAL_CALL_CreateHandleInternal", "INTERNAL_CALL_GetPositionInternal",
        "INTERNAL_CALL_SetPositionInternal", "INTERNAL_CALL_GetRotationInternal", "INTERNAL_CALL_SetRotationInternal"}},
};
} // namespace

// Checks each registrar alone first, then the module function against the same lists joined
// together. A wrong name therefore fails at its own registrar as well as in the total, while a
// wrong order between registrars fails only at the final comparison.
TEST(AnimationModuleBindings, EachRegistrarBindsItsNamesInOrderAndTheModuleRunsThemInItsOrder)
{
    // The prefixed lists are kept in variables where the joined sequence at the end needs them
    // again, so both comparisons rest on the same expectation.
    const std::vector<std::string> clip = Prefixed("AnimationClip", kClipMembers);
    const std::vector<std::string> motion = Prefixed("Motion", kMotionMembers);
    const std::vector<std::string> state = Prefixed("AnimationState", kStateMembers);
    std::vector<std::string> avatar = Prefixed("Avatar", kAvatarMembers);
    const std::vector<std::string> trait = Prefixed("HumanTrait", kHumanTraitMembers);
    // One registrar binds both classes, Avatar first, so its expected list is the ten Avatar names
    // followed by the twelve HumanTrait names, 22 in all.
    avatar.insert(avatar.end(), trait.begin(), trait.end());
    const std::vector<std::string> mask = Prefixed("AvatarMask", kAvatarMaskMembers);
    const std::vector<std::string> pose = Prefixed("HumanPoseHandler", kPoseHandlerMembers);
    std::vector<std::string> animator = Prefixed("Animator", kAnimatorMembers);
    // This name belongs to AnimatorClipInfo, so Prefixed("Animator", ...) could not produce it. It
    // goes to the front because the Animator registrar binds it before any Animator member.
    animator.insert(animator.begin(), "QueltEngine.AnimatorClipInfo::ClipInstanceToScriptingObject");
    EXPECT_EQ(NamesRegisteredBy(&RegisterAnimatorBindings), animator);
    EXPECT_EQ(NamesRegisteredBy(&RegisterAnimationBindings), clip);
    EXPECT_EQ(NamesRegisteredBy(&RegisterLegacyAnimationBindings), Prefixed("Animation", kAnimationMembers));
    EXPECT_EQ(NamesRegisteredBy(&RegisterAnimationStateBindings), state);
    EXPECT_EQ(NamesRegisteredBy(&RegisterAvatarAndHumanTraitBindings), avatar);
    EXPECT_EQ(NamesRegisteredBy(&RegisterAvatarBuilderBindings), Prefixed("AvatarBuilder", kAvatarBuilderMembers));
    EXPECT_EQ(NamesRegisteredBy(&RegisterAvatarMaskBindings), mask);
    EXPECT_EQ(NamesRegisteredBy(&RegisterHumanPoseHandlerBindings), pose);
    EXPECT_EQ(NamesRegisteredBy(&RegisterMotionBindings), motion);
    // RuntimeAnimatorController has a single bound name. Its list is checked here and also opens
    // the joined sequence below.
    const std::vector<std::string> controller = Prefixed("RuntimeAnimatorController", {"get_animationClips"});
    const std::vector<std::string> overrides = Prefixed("AnimatorOverrideController", kOverrideControllerMembers);
    EXPECT_EQ(NamesRegisteredBy(&RegisterRuntimeAnimatorControllerBindings), controller);
    EXPECT_EQ(NamesRegisteredBy(&RegisterAnimatorOverrideControllerBindings), overrides);
    const std::vector<std::string> utility = Prefixed("AnimatorUtility", {"OptimizeTransformHierarchy", "DeoptimizeTransformHierarchy"});
    EXPECT_EQ(NamesRegisteredBy(&RegisterAnimatorUtilityBindings), utility);
    // Flattens the class-by-class table into one sequence, since a single registrar binds all
    // eight playable classes. The order of the classes in the table counts as much as the order of
    // members within each.
    std::vector<std::string> playables;
    for (const auto& [managedClass, members] : kAnimationPlayableMembers)
    {
        // INTERNAL_CALL_CreateHandleInternal occurs under five of these classes. The prefix makes
        // each one distinct, for example
        // "QueltEngine.Animations.AnimationMixerPlayable::INTERNAL_CALL_CreateHandleInternal".
        const std::vector<std::string> names = Prefixed(managedClass.c_str(), members);
        playables.insert(playables.end(), names.begin(), names.end());
    }
    EXPECT_EQ(NamesRegisteredBy(&RegisterAnimationPlayableBindings), playables);
    const std::vector<std::string> builder = Prefixed("AvatarBuilder", kAvatarBuilderMembers);
    // From here the lists are joined in the order in which the module runs its registrars, which
    // is not the order of the checks above. A new registrar needs its names inserted at its own
    // place in this chain, not simply appended.
    std::vector<std::string> module = controller;
    module.insert(module.end(), animator.begin(), animator.end());
    module.insert(module.end(), utility.begin(), utility.end());
    const std::vector<std::string> component = Prefixed("Animation", kAnimationMembers);
    module.insert(module.end(), component.begin(), component.end());
    module.insert(module.end(), clip.begin(), clip.end());
    module.insert(module.end(), state.begin(), state.end());
    module.insert(module.end(), builder.begin(), builder.end());
    // The avatar list already contains the HumanTrait names, so they are not appended a second
    // time; doing so would make the expected sequence twelve names too long.
    module.insert(module.end(), avatar.begin(), avatar.end());
    module.insert(module.end(), mask.begin(), mask.end());
    module.insert(module.end(), overrides.begin(), overrides.end());
    module.insert(module.end(), playables.begin(), playables.end());
    module.insert(module.end(), pose.begin(), pose.end());
    module.insert(module.end(), motion.begin(), motion.end());
    // Comparing whole vectors also catches a registrar that the module function runs twice or
    // leaves out, which the separate checks above cannot see.
    EXPECT_EQ(NamesRegisteredBy(&RegisterAnimationModuleBindings), module);
}

// Walks the table of registrars itself, while the first test calls the registrar functions by
// name. It ties each entry's families text to the names its function really binds, and the table
// as a whole to the module function.
TEST(AnimationModuleBindings, EighteenRegistrarsRunInTheModulesOrderTheFourthBindingNothing)
{
    size_t count = 0;
    const AnimationBindingRegistrar* registrars = GetAnimationBindingRegistrars(count);
    // Must stop the test on a mismatch: the code below reads families[14], front() and back(),
    // which need the entries to be there.
    ASSERT_EQ(count, 18u);
    std::vector<std::string> families;
    std::vector<std::string> all;
    for (size_t i = 0; i < count; ++i)
    {
        // The text is copied for the position checks after the loop.
        families.push_back(registrars[i].families);
        const std::vector<std::string> names = NamesRegisteredBy(registrars[i].registrar);
        // Works in both directions: the entry at index 3 must bind nothing, and every other entry
        // must bind at least one name. Inserting a registrar before it shifts this index and the
        // 14 used below.
        EXPECT_EQ(names.empty(), i == 3) << registrars[i].families;
        // Every name a registrar binds belongs to one of the families it names.
        for (const std::string& name : names)
        {
            // Cuts the bare class name out of the full name: the text between the last dot before
            // "::" and the "::". For "QueltEngine.Motion::get_legacy" the "::" is at 18 and the
            // dot at 11, so six characters from 12 give "Motion". Searching backwards from "::"
            // also drops the nested "Animations." namespace.
            const std::string klass = name.substr(name.rfind('.', name.find("::")) + 1, name.find("::") - name.rfind('.', name.find("::")) - 1);
            // A substring search, because one entry may bind several classes and name them all in
            // its text. An entry that binds Avatar and HumanTrait names needs both words in it.
            EXPECT_NE(std::string(registrars[i].families).find(klass), std::string::npos) << name << " in " << registrars[i].families;
        }
        // Collects the names entry by entry, in table order, for the comparison with the module
        // function at the end.
        all.insert(all.end(), names.begin(), names.end());
    }
    // The first, the fifteenth and the last entry are pinned by exact text. The substring check in
    // the loop would also accept a longer text.
    EXPECT_EQ(families.front(), "RuntimeAnimatorController");
    EXPECT_EQ(families[14], "AnimatorControllerPlayable");
    EXPECT_EQ(families.back(), "Motion");
    // Running the table's entries one at a time must give the same sequence as one call of the
    // module function, so neither can gain, lose or reorder a registrar without the other.
    EXPECT_EQ(all, NamesRegisteredBy(&RegisterAnimationModuleBindings));
}

// Registration must be repeatable: a second call may not add the bindings or the initializer
// again, or start-up would run them twice.
TEST(AnimationModuleBindings, TheModulesRegistrationAddsItsBindingsToTheScriptListOnce)
{
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    RegisterAnimationModule();
    // The count is taken after the first call and not assumed to be one, because the callback
    // lists are shared and may already hold other entries, including this module's own from an
    // earlier test.
    const int count = callbacks.registerScriptBindings.GetCount();
    EXPECT_TRUE(callbacks.registerScriptBindings.Contains(&RegisterAnimationModuleBindings));
    EXPECT_TRUE(callbacks.initialize.Contains(&InitializeAnimationModule));
    const int initializers = callbacks.initialize.GetCount();
    // The repeated call under test. Both counts must stay where the first call left them.
    RegisterAnimationModule();
    EXPECT_EQ(callbacks.registerScriptBindings.GetCount(), count);
    EXPECT_EQ(callbacks.initialize.GetCount(), initializers);
}

// Compares the two sides as collections of names, without regard to order, which the earlier tests
// cover. The two loops look in opposite directions, as a check from one side alone would miss
// names that exist only on the other.
TEST(AnimationModuleBindings, EveryExternOfTheAssemblyIsBoundOnceAndEveryBoundNameDeclared)
{
    // A multiset keeps duplicates, so count() can tell a name bound twice from one bound once; a
    // plain set would hide the repetition.
    std::multiset<std::string> bound;
    for (const std::string& name : NamesRegisteredBy(&RegisterAnimationModuleBindings))
        bound.insert(name);
    std::string failure;
    const std::multiset<std::string> declared = DeclaredInternalCalls("QueltEngine.AnimationModule.dll", &failure);
    // A failure to read the assembly has to end the test here with its own message. Otherwise the
    // second loop would report bound names as undeclared and bury the real cause.
    ASSERT_TRUE(failure.empty()) << failure;
    // With no declared names the first loop would run zero times and check nothing.
    ASSERT_FALSE(declared.empty());
    // A name declared twice is visited twice, so its failure is reported twice as well.
    for (const std::string& name : declared)
    {
        EXPECT_EQ(bound.count(name), 1u) << "declared but not bound once: " << name;
        EXPECT_EQ(declared.count(name), 1u) << "declared by more than one extern: " << name;
    }
    // Also catches a name bound to a null function: NamesRegisteredBy marks it with "(no function)
    // ", and no declared name matches that text.
    for (const std::string& name : bound)
        EXPECT_EQ(declared.count(name), 1u) << "bound but not declared: " << name;
}
