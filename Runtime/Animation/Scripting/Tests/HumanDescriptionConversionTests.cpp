// The avatar description between scripts and the engine on the real managed runtime: the managed
// structures read in place through their mirrors, both bone lists replaced, the limits' flag
// inverted, and the conversion back giving the same description.
#include <string>

#include <gtest/gtest.h>

#include "Runtime/Animation/Avatar/HumanDescription.h"
#include "Runtime/Animation/Scripting/AnimationModuleClasses.h"
#include "Runtime/Animation/Scripting/HumanDescriptionConversion.h"
#include "Runtime/Animation/Scripting/Tests/ScriptCallProbes.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/BehaviourTestScene.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"

namespace
{
// The unboxed structure behind a boxed managed value.
HumanDescriptionScript& Unboxed(ScriptingObjectPtr boxed)
{
    // A boxed value starts with the runtime's object header, two pointers long, and the structure
    // follows. The result refers to memory inside the managed object, not to a copy: writes change
    // the boxed value, and the reference is good only while that object lives. A null box must be
    // ruled out before.
    return *reinterpret_cast<HumanDescriptionScript*>(reinterpret_cast<char*>(boxed) + 2 * sizeof(void*));
}

class HumanDescriptionConversionTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_Scene.Start()); }

    // Passing false makes a description whose skeleton array is null; the human bones are there in
    // both cases.
    ScriptingObjectPtr Make(bool withSkeleton)
    {
        void* arguments[] = {&withSkeleton};
        return CallTestScript("HumanDescriptionCalls", "Make", arguments);
    }
    std::string Describe(ScriptingObjectPtr boxed)
    {
        void* arguments[] = {boxed};
        return Text(CallTestScript("HumanDescriptionCalls", "Describe", arguments));
    }

    BehaviourTestScene m_Scene;
};

TEST_F(HumanDescriptionConversionTest, TheMirrorsHaveTheManagedSizes)
{
    const AnimationModuleClasses& classes = GetAnimationModuleClasses();
    ASSERT_NE(classes.skeletonBone, nullptr);
    ASSERT_NE(classes.humanBone, nullptr);
    // The conversion walks managed arrays through native mirror structures. If the sizes differed,
    // the first element could still read correctly while every later one would be shifted.
    EXPECT_EQ(GetScriptingArrayElementSize(classes.skeletonBone), int(sizeof(SkeletonBoneScript)));
    EXPECT_EQ(GetScriptingArrayElementSize(classes.humanBone), int(sizeof(HumanBoneScript)));
    ScriptingObjectPtr boxed = CallTestScript("HumanDescriptionCalls", "Empty", nullptr);
    ASSERT_NE(boxed, nullptr);
    // The instance size includes the two-pointer header, which is taken off. The rest must reach
    // at least to the end of the last one-byte flag; it may be larger because of padding at the
    // end, so this is not a test for equality.
    EXPECT_GE(GetScriptingClassInstanceSize(GetManagedObjectClass(boxed)) - int(2 * sizeof(void*)),
        int(offsetof(HumanDescriptionScript, hasTranslationDoF) + 1));
}

TEST_F(HumanDescriptionConversionTest, BothListsAreReplacedAndTheLimitFlagIsInverted)
{
    ScriptingObjectPtr boxed = Make(true);
    ASSERT_NE(boxed, nullptr);
    HumanDescriptionScript& script = Unboxed(boxed);
    ASSERT_EQ(GetScriptingArrayLength(script.skeleton), 3);
    auto* bones = static_cast<SkeletonBoneScript*>(GetScriptingArrayElementPtr(script.skeleton, 0, sizeof(SkeletonBoneScript)));
    // The parent name is written straight into the managed array, and only for bone 1. Bone 0
    // keeps its null parent name for the check further down.
    SetScriptingReferenceAt(&bones[1].parentName, reinterpret_cast<ScriptingObjectPtr>(ScriptingStringFromUTF8Length("Root", 4)));

    HumanDescription description;
    // Both lists start out longer than the script's, 5 against 3 and 4 against 2. Appending would
    // give 8 and 6, and overwriting in place would leave old bones at the end, so the sizes below
    // show a true replacement.
    description.skeleton.resize_initialized(5, SkeletonBoneDescription{});
    description.human.resize_initialized(4, HumanBoneDescription{});
    HumanDescriptionFromScript(script, description);

    ASSERT_EQ(description.skeleton.size(), 3u) << "three bones replace five";
    EXPECT_EQ(description.skeleton[1].name, "Hips");
    EXPECT_EQ(description.skeleton[1].parentName, "Root");
    EXPECT_EQ(description.skeleton[0].parentName, "") << "a null managed name is the empty name";
    // Exact comparison is right for these floats: the values are copied without arithmetic, so a
    // value such as 0.1f arrives with the same bits.
    EXPECT_EQ(description.skeleton[2].position.z, 4.0f);
    EXPECT_EQ(description.skeleton[2].rotation.w, 0.5f);
    EXPECT_EQ(description.skeleton[2].scale.y, 2.0f);
    ASSERT_EQ(description.human.size(), 2u);
    EXPECT_EQ(description.human[0].boneName, "Hips");
    EXPECT_FALSE(description.human[0].limit.modified) << "use-defaults true is not modified";
    EXPECT_TRUE(description.human[1].limit.modified);
    EXPECT_EQ(description.human[1].limit.min.y, -20.0f);
    EXPECT_EQ(description.human[1].limit.max.z, 30.0f);
    EXPECT_EQ(description.human[1].limit.center.x, 1.0f);
    EXPECT_EQ(description.human[1].limit.axisLength, 0.25f);
    EXPECT_EQ(description.armTwist, 0.1f);
    EXPECT_EQ(description.foreArmTwist, 0.2f);
    EXPECT_EQ(description.upperLegTwist, 0.3f);
    EXPECT_EQ(description.legTwist, 0.4f);
    EXPECT_EQ(description.armStretch, 0.5f);
    EXPECT_EQ(description.legStretch, 0.6f);
    EXPECT_EQ(description.feetSpacing, 0.7f);
    EXPECT_TRUE(description.hasTranslationDoF);

    // Back to a script structure: the same description, the parent name included.
    ScriptingObjectPtr back = CallTestScript("HumanDescriptionCalls", "Empty", nullptr);
    // Unboxed gives a reference into the boxed value, so the conversion fills the managed object
    // itself and the script can describe it afterwards.
    HumanDescriptionToScript(description, Unboxed(back));
    EXPECT_EQ(Describe(back), Describe(boxed));
    auto* backBones =
        static_cast<SkeletonBoneScript*>(GetScriptingArrayElementPtr(Unboxed(back).skeleton, 0, sizeof(SkeletonBoneScript)));
    EXPECT_EQ(Text(reinterpret_cast<ScriptingObjectPtr>(backBones[1].parentName)), "Root");
    auto* backHuman = static_cast<HumanBoneScript*>(GetScriptingArrayElementPtr(Unboxed(back).human, 0, sizeof(HumanBoneScript)));
    // The flag is inverted again on the way back: a limit that is not modified gives 1 for
    // use-defaults, a modified one gives 0.
    EXPECT_EQ(backHuman[0].limit.useDefaultValues, 1);
    EXPECT_EQ(backHuman[1].limit.useDefaultValues, 0);
}

TEST_F(HumanDescriptionConversionTest, ANullSkeletonArrayGivesAnEmptyList)
{
    ScriptingObjectPtr boxed = Make(false);
    HumanDescription description;
    // Two bones are put in first, so an empty result shows that a null array clears the list
    // instead of leaving it as it was.
    description.skeleton.resize_initialized(2, SkeletonBoneDescription{});
    HumanDescriptionFromScript(Unboxed(boxed), description);
    EXPECT_TRUE(description.skeleton.empty());
    EXPECT_EQ(description.human.size(), 2u);

    // An empty engine list goes back as an empty array, not as null.
    ScriptingObjectPtr back = CallTestScript("HumanDescriptionCalls", "Empty", nullptr);
    HumanDescriptionToScript(description, Unboxed(back));
    // rfind with position 0 can match only at the very start, so this is a prefix test: it gives 0
    // when the text begins this way and npos otherwise. The rest of the description is not
    // compared.
    EXPECT_EQ(Describe(back).rfind("skeleton:0 human:2", 0), 0u) << Describe(back);
}
} // namespace
