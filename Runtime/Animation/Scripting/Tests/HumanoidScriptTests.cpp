// The humanoid API from scripts on the real managed runtime: the human trait tables in the
// scripts' bone numbering (the upper chest last), bone ids and muscle indices outside the tables
// answering their neutral values, and pose handlers over a built humanoid that own one native
// handler each, however often they are constructed, raise on a muscle array shorter than a pose
// and hold no handler without a human avatar.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "Runtime/Animation/Avatar/Tests/BuiltHumanoidTest.h"
#include "Runtime/Animation/Humanoid/HumanoidTables.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Animation/Scripting/AnimationModuleBindings.h"
#include "Runtime/Animation/Scripting/Tests/ScriptCallProbes.h"
#include "Runtime/Memory/Allocation.h"
#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingGCHandle.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/BehaviourTestScene.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
// Runs humanoid script calls through methods of the script class HumanoidCalls and compares the
// answers with expected text, the native tables and live byte counts. SetUp starts the scene and
// then registers the bindings that the calls need. The table tests need nothing more, while the
// handler and builder tests first call BuildHumanoid, which fills m_Root and m_Avatar. Script
// arguments travel as an array of pointers: objects directly, value types by the address of a
// variable that outlives the call.
class HumanoidScriptTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Scene.Start());
        RegisterObjectBindings();
        RegisterMathBindings();
        RegisterAnimationModuleBindings();
    }

    ScriptingObjectPtr CallInt(const char* method, int32_t value)
    {
        void* arguments[] = {&value};
        return CallTestScript("HumanoidCalls", method, arguments);
    }

    ScriptingObjectPtr CallInts(const char* method, int32_t first, int32_t second)
    {
        void* arguments[] = {&first, &second};
        return CallTestScript("HumanoidCalls", method, arguments);
    }

    void TearDown() override
    {
        // The avatar stays null in tests that build no humanoid. The fixture creates it apart from
        // the scene's game objects, so it is destroyed by hand.
        if (m_Avatar != nullptr)
            DestroyObjectInstance(m_Avatar);
    }

    /// The procedural humanoid under "Root" in the scene and the avatar built from it, wrapped.
    ScriptingObjectPtr BuildHumanoid()
    {
        // The rig must list a parent before its children: the parent of entry i is looked up in
        // made, which holds only the entries before i. A negative index marks the root, which must
        // be entry 0 because m_Root is made[0].
        const HumanoidRigNodes rig = ProceduralRigNodes(RigOptions());
        std::vector<GameObject*> made;
        for (size_t i = 0; i < rig.names.size(); ++i)
        {
            GameObject& node = m_Scene.MakeGameObject(rig.names[i].c_str(), rig.parents[i] < 0 ? nullptr : made[rig.parents[i]]);
            const BlobFloat3& t = rig.locals[i].t;
            node.GetTransform()->SetLocalPosition(Vector3f(t.x, t.y, t.z));
            made.push_back(&node);
        }
        m_Root = made[0];
        // There is room for one avatar that TearDown destroys, so a test calls this method at most
        // once.
        m_Avatar = static_cast<Avatar*>(CreateObjectOfType(Avatar::GetClassTypeRecord()));
        EXPECT_EQ(std::string(AvatarBuilder::BuildAvatar(*m_Avatar, *m_Root, DescribeRig(rig), kHumanOptions).c_str()), "");
        return GetOrCreateManagedWrapper(m_Avatar);
    }

    BehaviourTestScene m_Scene;
    GameObject* m_Root = nullptr;
    Avatar* m_Avatar = nullptr;
};
} // namespace

TEST_F(HumanoidScriptTest, TheTraitTablesAnswerInTheScriptsBoneNumbering)
{
    EXPECT_EQ(Text(CallTestScript("HumanoidCalls", "Counts", nullptr)), "95 55 15 95 55");
    // The upper chest has the last id, 54, yet sits between chest and neck: 9 leads to 54, 54 to
    // 8, 8 to 7. A parent's id can be greater than its child's, so a walk in id order may meet the
    // child first.
    const struct
    {
        int32_t id;
        const char* name;
        int32_t parent;
        bool required;
    } bones[] = {
        {0, "Hips", -1, true},
        {8, "Chest", 7, false},
        {9, "Neck", 54, false},
        {10, "Head", 9, true},
        {23, "Jaw", 10, false},
        {24, "Left Thumb Proximal", 17, false},
        {26, "Left Thumb Distal", 25, false},
        {39, "Right Thumb Proximal", 18, false},
        {53, "Right Little Distal", 52, false},
        {54, "UpperChest", 8, false},
    };
    for (const auto& row : bones)
    {
        EXPECT_EQ(Text(CallInt("BoneName", row.id)), row.name) << row.id;
        EXPECT_EQ(Unboxed<int32_t>(CallInt("ParentBone", row.id)), row.parent) << row.id;
        EXPECT_EQ(Unboxed<bool>(CallInt("RequiredBone", row.id)), row.required) << row.id;
    }
    // The first muscle, the first finger muscle and the last one. The 40 finger muscles fill 55 to
    // 94, 20 for each hand, so the right hand starts at 55 + 20 = 75, which is checked against
    // bone 39 below.
    EXPECT_EQ(Text(CallInt("MuscleName", 0)), "Spine Front-Back");
    EXPECT_EQ(Text(CallInt("MuscleName", 55)), "Left Thumb 1 Stretched");
    EXPECT_EQ(Text(CallInt("MuscleName", 94)), "Right Little 3 Stretched");

    // Spine (id 7) twists with muscle 2; the upper chest (id 54) bends front-back with 6; the
    // left thumb's proximal phalange spreads with the first left finger muscle's neighbour.
    EXPECT_EQ(Unboxed<int32_t>(CallInts("MuscleFromBone", 7, 0)), 2);
    EXPECT_EQ(Unboxed<int32_t>(CallInts("MuscleFromBone", 54, 2)), 6);
    EXPECT_EQ(Unboxed<int32_t>(CallInts("MuscleFromBone", 24, 1)), 56);
    EXPECT_EQ(Unboxed<int32_t>(CallInt("BoneFromMuscle", 2)), 7);
    EXPECT_EQ(Unboxed<int32_t>(CallInt("BoneFromMuscle", 6)), 54);
    EXPECT_EQ(Unboxed<int32_t>(CallInt("BoneFromMuscle", 75)), 39);
    // Bone ids 3 (LeftLowerLeg) and 24 (the left thumb's proximal phalange); muscles 23 (Left
    // Upper Leg Twist In-Out) and 84 (the right middle finger's spread).
    EXPECT_EQ(Unboxed<int32_t>(CallInts("MuscleFromBone", 3, 1)), -1) << "the lower leg has no y muscle";
    EXPECT_EQ(Unboxed<int32_t>(CallInts("MuscleFromBone", 3, 2)), 24);
    // The two 24s differ in kind: the call above answers muscle index 24, the lower leg's stretch,
    // while muscle 56 answers bone id 24, the left thumb's proximal phalange.
    EXPECT_EQ(Unboxed<int32_t>(CallInt("BoneFromMuscle", 56)), 24);
    EXPECT_EQ(Text(CallInt("MuscleName", 24)), "Left Lower Leg Stretch");
    const struct
    {
        int32_t muscle;
        float limit;
    } limits[] = {{23, 60.0f}, {84, 7.5f}};
    for (const auto& row : limits)
    {
        EXPECT_FLOAT_EQ(Unboxed<float>(CallInt("DefaultMin", row.muscle)), -row.limit) << row.muscle;
        EXPECT_FLOAT_EQ(Unboxed<float>(CallInt("DefaultMax", row.muscle)), row.limit) << row.muscle;
    }
    // The spine's axes run against its muscle order: muscle 0, front-back, reads component 2, and
    // muscle 2, the twist, reads component 0. The limits come from the native description, so the
    // check holds if they are tuned.
    const AxesDescription& spine = HumanBoneAxesDescription(7);
    EXPECT_FLOAT_EQ(Unboxed<float>(CallInt("DefaultMin", 2)), spine.minimum[0]);
    EXPECT_FLOAT_EQ(Unboxed<float>(CallInt("DefaultMax", 0)), spine.maximum[2]);
}

TEST_F(HumanoidScriptTest, BoneIdsAndMusclesOutsideTheTablesGiveNeutralAnswers)
{
    // 55 is the first id past the upper chest's 54. The parent -1 is also what the hips answer, so
    // the parent alone cannot tell a bad id from the root.
    for (int32_t id : {-1, 55, 1000, -100000})
    {
        EXPECT_EQ(Unboxed<int32_t>(CallInt("ParentBone", id)), -1) << id;
        EXPECT_FALSE(Unboxed<bool>(CallInt("RequiredBone", id))) << id;
        EXPECT_EQ(Unboxed<int32_t>(CallInts("MuscleFromBone", id, 0)), -1) << id;
    }
    // A bone has axes 0 to 2; these two values lie just outside, on a bone that is itself valid.
    for (int32_t dof : {-1, 3})
        EXPECT_EQ(Unboxed<int32_t>(CallInts("MuscleFromBone", 7, dof)), -1) << dof;
    for (int32_t muscle : {-1, 95, 5000})
    {
        EXPECT_EQ(Unboxed<int32_t>(CallInt("BoneFromMuscle", muscle)), -1) << muscle;
        EXPECT_FLOAT_EQ(Unboxed<float>(CallInt("DefaultMin", muscle)), 0.0f) << muscle;
        EXPECT_FLOAT_EQ(Unboxed<float>(CallInt("DefaultMax", muscle)), 0.0f) << muscle;
    }
}

TEST_F(HumanoidScriptTest, AHandlerConstructedTwiceOwnsOneNativeHandlerAndDisposingTwiceIsHarmless)
{
    ScriptingObjectPtr avatar = BuildHumanoid();
    ScriptingObjectPtr root = GetOrCreateManagedWrapper(m_Root->GetTransform());
    // Measured once the avatar and both wrappers exist, so that the later differences show the
    // handler's memory and not theirs.
    const int64_t before = GetMemoryLabelLiveBytes(kMemAnimation);
    void* make[] = {avatar, root};
    ScriptingObjectPtr handler = CallTestScript("HumanoidCalls", "MakeHandler", make);
    // The strong handle keeps the managed handler alive from one call to the next, until the end
    // of the test.
    ScriptingGCHandleRecord held;
    AcquireStrongScriptingGCHandle(held, handler);
    // The size of one handler is measured, not written down. If the second construction left the
    // first handler allocated, the next difference would be 2 * one.
    const int64_t one = GetMemoryLabelLiveBytes(kMemAnimation) - before;
    EXPECT_GT(one, 0);
    void* again[] = {handler, avatar, root};
    CallTestScript("HumanoidCalls", "ConstructAgain", again);
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemAnimation) - before, one) << "the first handler was freed";

    // This variable also feeds the calls after the disposal. 95 is a valid length, so the refusal
    // there comes from the missing handler and not from the array.
    int32_t full = 95;
    void* read[] = {handler, &full};
    const std::string pose = Text(CallTestScript("HumanoidCalls", "ReadPose", read));
    EXPECT_EQ(pose.substr(0, 5), "read ") << pose;
    // Entries the call leaves alone print as " 7", as the longer array in the next test shows. The
    // search would also hit a muscle value that merely begins with 7.
    EXPECT_EQ(pose.find(" 7"), std::string::npos) << "every muscle is written";
    void* trip[] = {handler};
    EXPECT_EQ(Text(CallTestScript("HumanoidCalls", "RoundTrip", trip)), "95 1");

    void* dispose[] = {handler};
    CallTestScript("HumanoidCalls", "Dispose", dispose);
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemAnimation), before);
    CallTestScript("HumanoidCalls", "Dispose", dispose);
    EXPECT_EQ(Text(CallTestScript("HumanoidCalls", "ReadPose", read)).substr(0, 7), "refused");
    EXPECT_EQ(Text(CallTestScript("HumanoidCalls", "WritePose", read)), "False");
    ReleaseScriptingGCHandle(held);
}

TEST_F(HumanoidScriptTest, AShortMuscleArrayRaisesAndANonHumanAvatarMakesNoHandler)
{
    ScriptingObjectPtr avatar = BuildHumanoid();
    ScriptingObjectPtr root = GetOrCreateManagedWrapper(m_Root->GetTransform());
    void* make[] = {avatar, root};
    ScriptingObjectPtr handler = CallTestScript("HumanoidCalls", "MakeHandler", make);
    // 94 is one short of the 95 muscles of a pose. The handler is live, so the length alone makes
    // reading and writing raise.
    for (int32_t length : {0, 3, 94})
    {
        void* arguments[] = {handler, &length};
        EXPECT_EQ(Text(CallTestScript("HumanoidCalls", "ReadPose", arguments)), "ArgumentException") << length;
        EXPECT_EQ(Text(CallTestScript("HumanoidCalls", "WritePose", arguments)), "ArgumentException") << length;
    }
    // A longer array: the 95 muscles, the rest left alone.
    int32_t longer = 200;
    void* arguments[] = {handler, &longer};
    const std::string pose = Text(CallTestScript("HumanoidCalls", "ReadPose", arguments));
    // 200 - 95 = 105 entries are left over, each printed as two characters, so the last 210
    // characters must be " 7" repeated 105 times.
    EXPECT_EQ(pose.substr(pose.size() - 2 * 105), [] {
        std::string rest;
        for (int i = 0; i < 105; ++i)
            rest += " 7";
        return rest;
    }());
    EXPECT_EQ(Text(CallTestScript("HumanoidCalls", "WritePose", arguments)), "True");
    void* dispose[] = {handler};
    CallTestScript("HumanoidCalls", "Dispose", dispose);

    // Without a human avatar the wrapper holds no handler: its calls answer false.
    LogCapture log;
    void* none[] = {nullptr, root};
    // The transform is valid, so the null avatar is the only cause. The script still gets an
    // object back, whose calls are refused like those of a disposed handler.
    ScriptingObjectPtr refused = CallTestScript("HumanoidCalls", "MakeHandler", none);
    EXPECT_TRUE(log.Contains("HumanPoseHandler: the avatar is null or not a valid human avatar"));
    int32_t full = 95;
    void* read[] = {refused, &full};
    EXPECT_EQ(Text(CallTestScript("HumanoidCalls", "ReadPose", read)).substr(0, 7), "refused");
}

TEST_F(HumanoidScriptTest, TheAvatarBuilderBuildsFromScriptsAndAFailedBuildStillAnswersItsAvatar)
{
    // Only the hierarchy under m_Root is wanted here: the scripts build avatars of their own from
    // it, and the one made here is left to TearDown.
    BuildHumanoid();
    ScriptingObjectPtr go = GetOrCreateManagedWrapper(m_Root);
    ScriptingObjectPtr root = GetOrCreateManagedWrapper(m_Root->GetTransform());
    const struct
    {
        bool withoutHips;
        const char* state;
        const char* logged;
    } rows[] = {{false, "True True", ""}, {true, "False False", "AvatarBuilder 'Root': Required human bone 'Hips' not found"}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.state);
        LogCapture log;
        bool withoutHips = row.withoutHips;
        void* build[] = {go, root, &withoutHips};
        ScriptingObjectPtr exception = nullptr;
        ScriptingObjectPtr avatar = CallTestScript("HumanoidCalls", "BuildHuman", build, &exception);
        // The streamed calls run only when the assertion fails, that is, with an exception
        // present, which ExceptionMessage needs.
        ASSERT_EQ(exception, nullptr) << ExceptionClass(exception) << ": " << ExceptionMessage(exception);
        void* state[] = {avatar};
        EXPECT_EQ(Text(CallTestScript("HumanoidCalls", "AvatarState", state)), row.state);
        if (*row.logged != 0)
            EXPECT_TRUE(log.Contains(row.logged)) << testing::PrintToString(log.Messages());
        else
            EXPECT_TRUE(log.Empty()) << testing::PrintToString(log.Messages());
        // A failed build answers an avatar too, so its native object is destroyed in either case;
        // TearDown knows only m_Avatar.
        if (Avatar* native = NativeOrNull<Avatar>(avatar))
            DestroyObjectInstance(native);
    }
    // The two flags tell three results apart: a human avatar answered True True above, a generic
    // one answers True False, and a failed build False False.
    const struct
    {
        const char* rootMotion;
        const char* state;
    } generic[] = {{"", "True False"}, {"Spine", "True False"}, {"Pelvis", "False False"}};
    for (const auto& row : generic)
    {
        SCOPED_TRACE(row.rootMotion);
        void* build[] = {go, ScriptingStringFromUTF8(row.rootMotion)};
        ScriptingObjectPtr avatar = CallTestScript("HumanoidCalls", "BuildGeneric", build);
        void* state[] = {avatar};
        EXPECT_EQ(Text(CallTestScript("HumanoidCalls", "AvatarState", state)), row.state);
        if (Avatar* native = NativeOrNull<Avatar>(avatar))
        {
            EXPECT_EQ(native->HasRootMotion(), std::string(row.rootMotion) == "Spine");
            DestroyObjectInstance(native);
        }
    }
}
