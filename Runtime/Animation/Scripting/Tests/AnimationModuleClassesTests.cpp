// The animation module's class table on the test runtime: every entry is found under its
// namespace without a report, one table serves until the runtime's class tables are rebuilt, and
// then the same classes are found again.
#include <gtest/gtest.h>

#include "Runtime/Animation/Scripting/AnimationModuleClasses.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"

namespace
{
// One expected row of the class table. The pointer to member lets a single loop read each field of
// AnimationModuleClasses, so a new class needs only a new row in kEntries.
struct Expected
{
    // Names a field, not a class: it is combined with a table object, as in table.*entry.slot, to
    // get that table's value.
    ScriptingClassPtr AnimationModuleClasses::*slot;
    const char* nameSpace;
    const char* name;
};

// Each row ties a field to the class it must hold, so two fields filled with each other's class
// fail on the name check. A field without a row here is not checked by the loop.
constexpr Expected kEntries[] = {
    {&AnimationModuleClasses::animationEvent, "QueltEngine", "AnimationEvent"},
    {&AnimationModuleClasses::animationClipPlayable, "QueltEngine.Animations", "AnimationClipPlayable"},
    {&AnimationModuleClasses::animationLayerMixerPlayable, "QueltEngine.Animations", "AnimationLayerMixerPlayable"},
    {&AnimationModuleClasses::animationMixerPlayable, "QueltEngine.Animations", "AnimationMixerPlayable"},
    {&AnimationModuleClasses::animationOffsetPlayable, "QueltEngine.Animations", "AnimationOffsetPlayable"},
    {&AnimationModuleClasses::animationPlayableOutput, "QueltEngine.Animations", "AnimationPlayableOutput"},
    {&AnimationModuleClasses::animatorControllerPlayable, "QueltEngine.Animations", "AnimatorControllerPlayable"},
    {&AnimationModuleClasses::animationState, "QueltEngine", "AnimationState"},
    {&AnimationModuleClasses::animator, "QueltEngine", "Animator"},
    {&AnimationModuleClasses::animatorClipInfo, "QueltEngine", "AnimatorClipInfo"},
    {&AnimationModuleClasses::animatorControllerParameter, "QueltEngine", "AnimatorControllerParameter"},
    {&AnimationModuleClasses::animatorStateInfo, "QueltEngine", "AnimatorStateInfo"},
    {&AnimationModuleClasses::animatorTransitionInfo, "QueltEngine", "AnimatorTransitionInfo"},
    {&AnimationModuleClasses::humanBone, "QueltEngine", "HumanBone"},
    {&AnimationModuleClasses::sharedBetweenAnimatorsAttribute, "QueltEngine", "SharedBetweenAnimatorsAttribute"},
    {&AnimationModuleClasses::skeletonBone, "QueltEngine", "SkeletonBone"},
    {&AnimationModuleClasses::stateMachineBehaviour, "QueltEngine", "StateMachineBehaviour"},
};
} // namespace

TEST(AnimationModuleClassesTest, EveryClassIsFoundUnderItsNamespaceAndTheTableIsRebuiltAfterTheCleanup)
{
    ASSERT_TRUE(EnsureTestManagedRuntime());
    // Drops a table that an earlier test may have left, so that the lookups happen again below,
    // while the log is being captured.
    CleanupAnimationModuleClasses();
    // Has to exist before the table is first requested, or a report about a missing class would go
    // unnoticed.
    LogCapture log;
    const AnimationModuleClasses& table = GetAnimationModuleClasses();
    EXPECT_TRUE(log.Messages().empty()) << "no declared class is reported missing";
    for (const Expected& entry : kEntries)
    {
        const ScriptingClassPtr klass = table.*entry.slot;
        // Stops at a missing class before its name, namespace and image are read through the
        // pointer.
        ASSERT_NE(klass, nullptr) << entry.name;
        EXPECT_STREQ(GetScriptingClassName(klass), entry.name);
        EXPECT_STREQ(GetScriptingClassNamespace(klass), entry.nameSpace);
        // The image name has no ".dll" ending, unlike the file name used to read the assembly's
        // declarations.
        EXPECT_STREQ(GetScriptingClassImageName(klass), "QueltEngine.AnimationModule");
    }
    // The same address shows that a second request returns the existing table and does not build
    // another.
    EXPECT_EQ(&GetAnimationModuleClasses(), &table);

    // Copied out before the tables are cleared, since the reference to the old table should not be
    // relied on afterwards. The checks below ask for the table again for the same reason.
    const ScriptingClassPtr event = table.animationEvent;
    ClearCommonScriptingClasses();
    FillCommonScriptingClasses();
    // The managed classes themselves have not changed, so a fresh lookup must arrive at the same
    // class pointer.
    EXPECT_EQ(GetAnimationModuleClasses().animationEvent, event);
    // Checks a second field against a direct lookup, independent of any value saved from the
    // earlier table.
    EXPECT_EQ(GetAnimationModuleClasses().stateMachineBehaviour, FindScriptingClass(kAnimationModuleAssemblyName, "QueltEngine", "StateMachineBehaviour"));
}
