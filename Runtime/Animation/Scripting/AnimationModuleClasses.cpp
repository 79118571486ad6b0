/*
 * Looks the module's managed classes up by name and keeps them in one heap table behind a
 * file-local pointer. The getter's first call finds the pointer null, fills the table from the
 * entry list and registers the fill and release functions with the runtime; later calls return the
 * same table. A release frees it and nulls the pointer, so a reference from the getter must not be
 * kept across one. Nothing here locks.
 */
#include "Runtime/Animation/Scripting/AnimationModuleClasses.h"

#include <new>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingClassLookup.h"

namespace
{
// Null means no table: not filled yet, or released since.
AnimationModuleClasses* s_AnimationModuleClasses = nullptr;

struct ClassEntry
{
    // A pointer to member, so one loop can write every field; a field without a row would stay
    // null.
    ScriptingClassPtr AnimationModuleClasses::*slot;
    const char* nameSpace;
    const char* name;
    /// Whether a missing class is logged: the ones a game's animation code cannot do without.
    bool reported;
};

constexpr const char* kEngine = "QueltEngine";
constexpr const char* kAnimations = "QueltEngine.Animations";

// The fill order is the table's order.
constexpr ClassEntry kEntries[] = {
    {&AnimationModuleClasses::animationEvent, kEngine, "AnimationEvent", true},
    {&AnimationModuleClasses::animationClipPlayable, kAnimations, "AnimationClipPlayable", true},
    {&AnimationModuleClasses::animationLayerMixerPlayable, kAnimations, "AnimationLayerMixerPlayable", true},
    {&AnimationModuleClasses::animationMixerPlayable, kAnimations, "AnimationMixerPlayable", true},
    {&AnimationModuleClasses::animationOffsetPlayable, kAnimations, "AnimationOffsetPlayable", true},
    {&AnimationModuleClasses::animationPlayableOutput, kAnimations, "AnimationPlayableOutput", true},
    {&AnimationModuleClasses::animatorControllerPlayable, kAnimations, "AnimatorControllerPlayable", true},
    {&AnimationModuleClasses::animationState, kEngine, "AnimationState", false},
    {&AnimationModuleClasses::animator, kEngine, "Animator", false},
    {&AnimationModuleClasses::animatorClipInfo, kEngine, "AnimatorClipInfo", false},
    {&AnimationModuleClasses::animatorControllerParameter, kEngine, "AnimatorControllerParameter", false},
    {&AnimationModuleClasses::animatorStateInfo, kEngine, "AnimatorStateInfo", true},
    {&AnimationModuleClasses::animatorTransitionInfo, kEngine, "AnimatorTransitionInfo", true},
    {&AnimationModuleClasses::humanBone, kEngine, "HumanBone", true},
    {&AnimationModuleClasses::sharedBetweenAnimatorsAttribute, kEngine, "SharedBetweenAnimatorsAttribute", true},
    {&AnimationModuleClasses::skeletonBone, kEngine, "SkeletonBone", true},
    {&AnimationModuleClasses::stateMachineBehaviour, kEngine, "StateMachineBehaviour", true},
};
} // namespace

void InitAnimationModuleClasses()
{
    // Releasing first keeps a repeated fill from leaking the old table, and ends the life of
    // references to it.
    CleanupAnimationModuleClasses();
    void* block = AllocateMemory(sizeof(AnimationModuleClasses), alignof(AnimationModuleClasses), kMemScriptManager);
    AnimationModuleClasses* table = new (block) AnimationModuleClasses{};
    // Published before the lookups, so a nested call of the getter would see a partly filled table
    // instead of starting a second fill.
    s_AnimationModuleClasses = table;
    for (const ClassEntry& entry : kEntries)
        table->*entry.slot = entry.reported ? FindScriptingClassOrError(kAnimationModuleAssemblyName, entry.nameSpace, entry.name)
                                            : FindScriptingClass(kAnimationModuleAssemblyName, entry.nameSpace, entry.name);
}

void CleanupAnimationModuleClasses()
{
    // The label matches the one the table was allocated under.
    FreeMemory(s_AnimationModuleClasses, kMemScriptManager);
    // Without this the getter would hand out freed memory instead of filling again.
    s_AnimationModuleClasses = nullptr;
}

const AnimationModuleClasses& GetAnimationModuleClasses()
{
    if (s_AnimationModuleClasses == nullptr)
    {
        InitAnimationModuleClasses();
        RegisterScriptingClassesCleanup(&InitAnimationModuleClasses, &CleanupAnimationModuleClasses);
    }
    return *s_AnimationModuleClasses;
}
