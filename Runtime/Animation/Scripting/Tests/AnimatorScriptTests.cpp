// The Animator from scripts on the real managed runtime, without a controller: the name hash,
// the neutral answers of every query with nothing logged, the settings' rules, the plain
// exception of a destroyed Animator after its name was hashed, and the parameter array, which is
// never made of a class the assemblies lack.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <zlib.h>

#include "Runtime/Animation/Blobs/ChainedBlobAllocator.h"
#include "Runtime/Animation/Blobs/Skeleton.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Components/Animator.h"
#include "Runtime/Animation/Components/Avatar.h"
#include "Runtime/Animation/Components/Tests/AnimationSceneTest.h"
#include "Runtime/Animation/Controllers/AnimatorController.h"
#include "Runtime/Animation/Skeleton/SkeletonBuilding.h"
#include "Runtime/Animation/Scripting/AnimatorParameterArray.h"
#include "Runtime/Animation/Scripting/Tests/ScriptCallProbes.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingClassMaps.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/BehaviourTestScene.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Memory/Hashing/PropertyNameId.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Playables/Graph/Tests/PlayablesTestScope.h"

namespace
{
// Every test starts from the scene object "Animated" and the managed Animator that the script's
// Add call returned for it. No controller or avatar is assigned here, so a test that needs one
// builds it and hands it over. m_Animator is the managed object; a test that needs the native
// Animator goes through GetWrapperNativePointer.
class AnimatorScriptTest : public AnimationSceneTest
{
protected:
    void SetUp() override
    {
        AnimationSceneTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so without this check the
        // code below would go on with a scene that may not have started.
        if (HasFatalFailure())
            return;
        GameObject& holder = m_Scene.MakeGameObject("Animated");
        m_Holder = &holder;
        // Managed references go into the argument array as the object pointer itself. Value types
        // such as int32_t and bool go in as the address of a native variable, as the later tests
        // do.
        void* arguments[] = {GetOrCreateManagedWrapper(&holder)};
        m_Animator = CallTestScript("AnimatorCalls", "Add", arguments);
        ASSERT_NE(m_Animator, nullptr);
    }

    // A null name is passed on as a managed null rather than as an empty string, so both cases can
    // be checked apart.
    int32_t Hash(const char* name)
    {
        void* arguments[] = {name != nullptr ? ScriptingStringFromUTF8(name) : nullptr};
        return Unboxed<int32_t>(CallTestScript("AnimatorCalls", "Hash", arguments));
    }

    GameObject* m_Holder = nullptr;
    ScriptingObjectPtr m_Animator = nullptr;
};
} // namespace

TEST_F(AnimatorScriptTest, NamesHashToTheirCrc32)
{
    // The script gets the hash as a signed integer: 891568578 is 0x352441C2. Hashes with the top
    // bit set would come out negative, so the other comparisons cast to uint32_t and compare the
    // bits.
    EXPECT_EQ(Hash("abc"), 891568578);
    EXPECT_EQ(static_cast<uint32_t>(Hash("abc")), 0x352441C2u);
    EXPECT_EQ(Hash(""), 0);
    EXPECT_EQ(Hash(nullptr), 0);
    const char* path = "Base Layer.Run";
    // 14 is the byte length of "Base Layer.Run" without the terminating zero, which must not enter
    // the checksum.
    EXPECT_EQ(static_cast<uint32_t>(Hash(path)), static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(path), 14)))
        << "zlib's CRC-32 of the bytes";
}

TEST_F(AnimatorScriptTest, AnAnimatorWithoutControllerAnswersNeutrallyAndLogsNothing)
{
    LogCapture log;
    void* arguments[] = {m_Animator};
    EXPECT_EQ(Text(CallTestScript("AnimatorCalls", "Neutral", arguments)),
        "0 0 0 0 0 0 False 0 0 | 1 0 False 0 False | 0 -1 -1 '' False False | 0 0 | False False True");
    // The streamed operand is evaluated only when the expectation fails, so front() is not called
    // on an empty message list.
    EXPECT_TRUE(log.Messages().empty()) << log.Messages().front();
    EXPECT_EQ(Text(CallTestScript("AnimatorCalls", "Settings", arguments)), "0 0.5 AnimatePhysics CullCompletely True False True");
}

TEST_F(AnimatorScriptTest, AnUnboundAnimatorKeepsItsRootButAnswersTheNeutralBody)
{
    LogCapture log;
    void* arguments[] = {m_Animator};
    // The bare hierarchy's record is built: the root and the frame input keep what the script set.
    // Without a human the body reads zero and the all-zero rotation; no transition, no clips.
    EXPECT_EQ(Text(CallTestScript("AnimatorCalls", "Unbound", arguments)),
        "1,2,3 0,1,0,0 0,0,0 0,0,0,0 | 0,0,0 0,0,0,1 0,0,0 0,0,0 0,0,0 0,0,0 0,0,0,1 | "
        "True 0.75 True 0 0.5 0 0 False False | 0 0 0 0 False | 0 0 0 0");
    EXPECT_TRUE(log.Messages().empty()) << log.Messages().front();
    // The text has one word per call in a fixed order: "none" where nothing was raised, otherwise
    // the exception's class. The destroyed Animator's test runs the same method and expects an
    // exception in every place.
    EXPECT_EQ(Text(CallTestScript("AnimatorCalls", "EvaluationCalls", arguments)),
        "none none none none none none none none none none none none none none none none none none none");
}

TEST_F(AnimatorScriptTest, AClipInfoListIsFilledInPlaceAndPlayingWithoutAControllerChangesNothing)
{
    // The first two numbers expected are the list's count and capacity afterwards. A list of
    // capacity 10 holding 3 entries comes back as "0 10": emptied, since no clip plays, but with
    // its storage kept. The full list (4 of 4) and the list without storage (0 of 0) are the edge
    // cases.
    const struct
    {
        int32_t capacity;
        int32_t held;
        bool current;
        const char* expected;
    } lists[] = {
        {10, 3, true, "0 10 changed"},
        {0, 0, false, "0 0 changed"},
        {4, 4, false, "0 4 changed"},
    };
    void* arguments[] = {m_Animator};
    for (const auto& row : lists)
    {
        // The rows are const and the argument array takes pointers to non-const, so each value is
        // copied into a local that outlives the call.
        int32_t capacity = row.capacity;
        int32_t held = row.held;
        bool current = row.current;
        void* listArguments[] = {m_Animator, &capacity, &held, &current};
        EXPECT_EQ(Text(CallTestScript("AnimatorCalls", "FillList", listArguments)), row.expected) << row.capacity << " " << row.held;
    }
    // The capture starts after the list calls, so the check below covers only the play calls.
    LogCapture log;
    EXPECT_EQ(Text(CallTestScript("AnimatorCalls", "PlayWithoutController", arguments)), "0 0 False");
    EXPECT_TRUE(log.Messages().empty()) << log.Messages().front();
}

TEST_F(AnimatorScriptTest, IKGoalsAndBoneIdsInsideAndOutsideTheirRangesAnswerNeutrallyOnAnUnboundAnimator)
{
    // The rows walk the edges of both ranges: 0 and 0 are the first valid values, 3 and 54 the
    // last, 4 and 55 the first ones past the end, -1 just below the start, and the rest far
    // outside. All rows expect the same text, so an index outside its range must neither raise,
    // log nor read different values.
    const struct
    {
        int32_t goal;
        int32_t bone;
    } cases[] = {{0, 0}, {3, 54}, {-1, -1}, {4, 55}, {1000, 100000}, {-100000, -100000}};
    for (const auto& row : cases)
    {
        // A fresh capture for each row ties a logged message to the goal and bone printed with the
        // failure.
        LogCapture log;
        int32_t goal = row.goal;
        int32_t bone = row.bone;
        void* arguments[] = {m_Animator, &goal, &bone};
        EXPECT_EQ(Text(CallTestScript("AnimatorCalls", "IK", arguments)),
            "0,0,0 0,0,0,1 0 0 0,0,0 0 | True False False False False")
            << row.goal << " " << row.bone;
        EXPECT_TRUE(log.Messages().empty()) << log.Messages().front();
    }
}

TEST_F(AnimatorScriptTest, ADestroyedAnimatorRaisesThePlainExceptionAfterTheNameIsHashed)
{
    // Only the native object is destroyed. The managed wrapper stays in m_Animator and is passed
    // on below, which is how a script comes to hold a destroyed Animator.
    DestroyObject(static_cast<Object*>(GetWrapperNativePointer(m_Animator)));
    void* arguments[] = {m_Animator, ScriptingStringFromUTF8("x")};
    for (const char* method : {"FloatOf", "DampedFloat"})
    {
        // With this out parameter the exception is handed back for inspection. It is reset for
        // each method, so an exception from the first cannot pass for one from the second.
        ScriptingObjectPtr thrown = nullptr;
        CallTestScript("AnimatorCalls", method, arguments, &thrown);
        // This has to be fatal, because the next two lines read the exception object.
        ASSERT_NE(thrown, nullptr) << method;
        EXPECT_EQ(ExceptionClass(thrown), "NullReferenceException") << method;
        EXPECT_EQ(ExceptionMessage(thrown), "") << method;
    }
    void* destroyed[] = {m_Animator};
    EXPECT_EQ(Text(CallTestScript("AnimatorCalls", "EvaluationCalls", destroyed)),
        "NullReferenceException NullReferenceException NullReferenceException NullReferenceException "
        "NullReferenceException NullReferenceException NullReferenceException NullReferenceException "
        "NullReferenceException NullReferenceException NullReferenceException NullReferenceException "
        "NullReferenceException NullReferenceException NullReferenceException NullReferenceException "
        "NullReferenceException NullReferenceException NullReferenceException");
}

TEST_F(AnimatorScriptTest, AnUnboundAnimatorRecordsNoFrameAndItsRecorderRangeCannotBeSet)
{
    void* arguments[] = {m_Animator};
    // The bare hierarchy's record is built, so recording starts; without an update no frame is
    // recorded (the times stay -1). Playback is refused while recording, and so its time stays -1;
    // starting again keeps recording; the range setters do nothing; stopping playback goes offline.
    EXPECT_EQ(Text(CallTestScript("AnimatorCalls", "RecorderSteps", arguments)),
        "Offline -1 -1 -1 | Record -1 -1 -1 | Record -1 -1 -1 | Record -1 -1 -1 | Offline -1 -1 -1");
    EXPECT_EQ(Text(CallTestScript("AnimatorCalls", "RecorderCalls", arguments)), "none none none none none none none none none none none");
    DestroyObject(static_cast<Object*>(GetWrapperNativePointer(m_Animator)));
    // The same calls as on the living Animator above. The eighth and the tenth raise nothing even
    // when the Animator is destroyed; the other nine do.
    EXPECT_EQ(Text(CallTestScript("AnimatorCalls", "RecorderCalls", arguments)),
        "NullReferenceException NullReferenceException NullReferenceException NullReferenceException NullReferenceException "
        "NullReferenceException NullReferenceException none NullReferenceException none NullReferenceException");
}

TEST_F(AnimatorScriptTest, TheParameterArrayHoldsEveryFieldAndIsNeverMadeOfAMissingClass)
{
    dynamic_array<AnimatorControllerParameter> parameters(kMemTempAlloc);
    parameters.resize_initialized(2);
    parameters[0].SetName("speed");
    // "speed" never gets an explicit type, and the description below still reports it as Float.
    parameters[0].SetDefaultFloat(0.5f);
    parameters[1].SetName("jump");
    // The type is switched between the two defaults so that the one parameter carries both an
    // integer and a bool. The description "Trigger 0 3 True" shows that changing the type to
    // Trigger keeps the integer 3 set while it was Int.
    parameters[1].SetType(kAnimatorControllerParameterTypeInt);
    parameters[1].SetDefaultInt(3);
    parameters[1].SetType(kAnimatorControllerParameterTypeTrigger);
    parameters[1].SetDefaultBool(true);
    const ScriptingClassPtr klass = FindAnimatorParameterClass();
    ASSERT_EQ(klass, FindQueltEngineClass("AnimatorControllerParameter"));
    // The comparison above would also hold if both lookups gave null, so this line rules that out
    // before an array is made of the class.
    ASSERT_NE(klass, nullptr);
    void* arguments[] = {NewAnimatorParameterArray(klass, parameters)};
    EXPECT_EQ(Text(CallTestScript("AnimatorCalls", "Describe", arguments)), "speed Float 0.5 0 False;jump Trigger 0 3 True;");

    // A runtime without the class gets no array at all.
    EXPECT_EQ(NewAnimatorParameterArray(nullptr, parameters), nullptr);

    // Back from the script record: every field, a null name as the empty one.
    AnimatorControllerParameterScriptRecord record;
    parameters[1].ToScript(record);
    AnimatorControllerParameter back;
    back.FromScript(record);
    EXPECT_STREQ(back.GetName(), "jump");
    EXPECT_EQ(back.GetType(), kAnimatorControllerParameterTypeTrigger);
    EXPECT_TRUE(back.GetDefaultBool());
    // The record was written while the type was Trigger. Switching back to Int shows that the
    // integer default travelled with it and was not dropped as unused by that type.
    back.SetType(kAnimatorControllerParameterTypeInt);
    EXPECT_EQ(back.GetDefaultInt(), 3);
    // The same parameter is filled again while it still holds "jump", so the empty name proves
    // that a null overwrites the old name instead of leaving it.
    record.name = nullptr;
    back.FromScript(record);
    EXPECT_STREQ(back.GetName(), "");
}

TEST_F(AnimatorScriptTest, AScriptAssignsAControllerAndFindsTheAvatarRootAndAClipInfoItsClip)
{
    // Animated/Armature/Hips: a skeleton of the root and "Hips" matches below Armature.
    GameObject& armature = m_Scene.MakeGameObject("Armature", m_Holder);
    m_Scene.MakeGameObject("Hips", &armature);
    ChainedBlobAllocator blobs(kMemAnimation);
    AvatarConstant constant;
    // Two nodes, taken from the blob allocator. The skeleton must go back through DestroySkeleton
    // with the same allocator, as the end of the test does.
    Skeleton* skeleton = CreateSkeleton(2, 0, blobs);
    // A node's id is the CRC-32 of its path below the skeleton's root. The root's own path is
    // empty and hashes to 0. "Hips" is a direct child of Armature but not of Animated, so only
    // Armature fits as the avatar's root.
    skeleton->m_ID[0] = 0;
    skeleton->m_ID[1] = Crc32OfText("Hips");
    skeleton->m_Node[1].m_ParentId = 0;
    constant.m_AvatarSkeleton.Set(skeleton);
    Avatar* avatar = static_cast<Avatar*>(CreateObjectOfType(Avatar::GetClassTypeRecord()));
    avatar->SetAsset(constant, AvatarPathTable());
    AnimatorController* controller = static_cast<AnimatorController*>(CreateObjectOfType(AnimatorController::GetClassTypeRecord()));
    AnimationClip* clip = static_cast<AnimationClip*>(CreateObjectOfType(AnimationClip::GetClassTypeRecord()));

    LogCapture log;
    void* arguments[] = {m_Animator, GetOrCreateManagedWrapper(controller), GetOrCreateManagedWrapper(avatar)};
    EXPECT_EQ(Text(CallTestScript("AnimatorCalls", "ControllerAndRoot", arguments)), "True True True Animated Armature")
        << "without an avatar the GameObject's own transform is the root";
    void* clipArguments[] = {GetOrCreateManagedWrapper(clip)};
    EXPECT_EQ(Text(CallTestScript("AnimatorCalls", "ClipOfInfo", clipArguments)), "True True");
    // The controller holds no compiled data: the playable made for it says so once.
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"The Animator Controller () you have used is not valid. Animations will not play"});

    // The objects made here are destroyed by hand. The skeleton goes last, after the avatar whose
    // constant pointed to it.
    DestroyObjectInstance(clip);
    DestroyObjectInstance(controller);
    DestroyObjectInstance(avatar);
    DestroySkeleton(skeleton, blobs);
}

TEST_F(AnimatorScriptTest, AnAnimatorPlayingNoControllerHasItsOwnGraphAndNoBehavioursAndANullTypeRaises)
{
    LogCapture log;
    void* arguments[] = {m_Animator};
    const std::string text = Text(CallTestScript("AnimatorCalls", "GraphAndBehaviours", arguments));
    const Animator* animator = static_cast<const Animator*>(GetWrapperNativePointer(m_Animator));
    ASSERT_TRUE(animator->GetGraphHandle().IsValid()) << "an enabled Animator has its graph from the start";
    // The graph's version is not a fixed number, so the expected text is built from the native
    // handle. Equal versions tie the graph the script saw to the Animator's own.
    EXPECT_EQ(text, "False " + std::to_string(animator->GetGraphHandle().m_Version) +
                        " | 0 StepBehaviour 0 True | NullReferenceException:(null)")
        << "arrays of the class asked for";
    EXPECT_TRUE(log.Messages().empty());
}

namespace
{
// Lists direct children only, in order and separated by single spaces; a transform without
// children gives an empty text. For root > Hips > Spine the result is "Hips", so a deeper bone has
// to be checked through its parent.
std::string ChildNames(const Transform& transform)
{
    std::string names;
    for (const Transform* child : transform.GetChildren())
        names += std::string(names.empty() ? "" : " ") + child->GetName();
    return names;
}
} // namespace

TEST_F(AnimatorScriptTest, AnimatorUtilityFoldsTheBonesAwayKeepingTheExposedOnesAndBringsThemBack)
{
    GameObject& hips = m_Scene.MakeGameObject("Hips", m_Holder);
    m_Scene.MakeGameObject("Spine", &hips);
    ChainedBlobAllocator blobs(kMemAnimation);
    AvatarConstant constant;
    Skeleton* skeleton = CreateSkeleton(3, 0, blobs);
    // The ids hash full paths, so the second bone is "Hips/Spine" and not "Spine". Their order
    // must match the parent indices set below.
    const uint32_t ids[] = {0, Crc32OfText("Hips"), Crc32OfText("Hips/Spine")};
    for (uint32_t i = 0; i < 3; ++i)
    {
        skeleton->m_ID[i] = ids[i];
        // Parent indices of -1, 0 and 1 make a single chain: the root has no parent, Hips hangs
        // below the root and Spine below Hips.
        skeleton->m_Node[i].m_ParentId = int32_t(i) - 1;
    }
    constant.m_AvatarSkeleton.Set(skeleton);
    // The skeleton stores only hashes, which cannot be turned back into names. The table supplies
    // the paths, so that a removed bone can be made again under its name.
    AvatarPathTable paths;
    InsertPathInTOS(paths, "Hips");
    InsertPathInTOS(paths, "Hips/Spine");
    Avatar* avatar = static_cast<Avatar*>(CreateObjectOfType(Avatar::GetClassTypeRecord()));
    avatar->SetAsset(constant, paths);
    Animator* animator = static_cast<Animator*>(GetWrapperNativePointer(m_Animator));
    ASSERT_NE(animator, nullptr);
    animator->SetAvatar(avatar);
    Transform& root = *m_Holder->GetTransform();

    LogCapture log;
    ScriptingStringPtr exposed = ScriptingStringFromUTF8("Spine");
    void* optimise[] = {m_Animator, exposed};
    // The answer follows the hierarchy: "False" once the bones are folded away, "True" when they
    // are there, as after the restore and in the case without an avatar.
    EXPECT_EQ(Text(CallTestScript("AnimatorCalls", "OptimizeAndRestore", optimise)), "False");
    EXPECT_EQ(ChildNames(root), "Spine") << "the exposed bone under the root, the other bone gone";
    EXPECT_EQ(Text(CallTestScript("AnimatorCalls", "OptimizeAndRestore", optimise)), "False") << "once only";
    void* restore[] = {m_Animator};
    EXPECT_EQ(Text(CallTestScript("AnimatorCalls", "Restore", restore)), "True");
    // Fatal because the next line takes the first child without checking that there is one.
    ASSERT_EQ(ChildNames(root), "Hips");
    EXPECT_EQ(ChildNames(*root.GetChildren()[0]), "Spine") << "the kept bone found again, the missing one made";
    EXPECT_EQ(Text(CallTestScript("AnimatorCalls", "WithoutGameObject", nullptr)),
        "NullReferenceException'' NullReferenceException''");
    EXPECT_TRUE(log.Messages().empty());

    // Clearing the avatar sets up the last case and also detaches it before it is destroyed below.
    animator->SetAvatar(nullptr);
    void* plain[] = {m_Animator, nullptr};
    EXPECT_EQ(Text(CallTestScript("AnimatorCalls", "OptimizeAndRestore", plain)), "True") << "no avatar: nothing to optimise";
    EXPECT_EQ(ChildNames(root), "Hips");
    DestroyObjectInstance(avatar);
    DestroySkeleton(skeleton, blobs);
}
