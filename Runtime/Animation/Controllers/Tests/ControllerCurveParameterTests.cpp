// Controller parameters driven by animation curves: an Animator float binding named like a
// parameter makes the parameter take the clips' value in every root-motion pass, its setters
// refuse with status 16, and the inner graph blends towards the Animator's defaults with the
// parameter's value in place. Other parameters stay the scripts'. The controller's users gain the
// Animator's user record when the playable registers it. The same root-motion pass ends a target
// match in the frame that finishes a transition, and the states' clips report the events of the
// controller's clip objects.
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/AnimationPlayables/AnimationClipEventRange.h"
#include "Runtime/Animation/AnimationPlayables/AnimationStateMixerPlayable.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Clips/AnimationEvent.h"
#include "Runtime/Animation/AnimationPlayables/AnimationClipPlayable.h"
#include "Runtime/Animation/AnimationPlayables/AnimationPlayableAllocator.h"
#include "Runtime/Animation/AnimationPlayables/Tests/StreamedTestClip.h"
#include "Runtime/Animation/Avatar/AnimationNodeOutput.h"
#include "Runtime/Animation/Avatar/AvatarMemory.h"
#include "Runtime/Animation/Avatar/AvatarRecords.h"
#include "Runtime/Animation/Binding/AnimatorBindingSet.h"
#include "Runtime/Animation/Clips/AnimationClipBindingConstant.h"
#include "Runtime/Animation/Clips/ClipClassIDs.h"
#include "Runtime/Animation/Controllers/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Controllers/Tests/MainControllerFixture.h"
#include "Runtime/Animation/Controllers/Tests/TestAnimatorController.h"
#include "Runtime/Animation/StateMachine/ControllerConstant.h"
#include "Runtime/Animation/StateMachine/ControllerMemory.h"
#include "Runtime/Animation/Values/ValueArray.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/GameObject/Tests/ObjectModelTestSetup.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Playables/Graph/FrameData.h"
#include "Runtime/Playables/Graph/PlayableTraversal.h"
#include "Runtime/Playables/Graph/Tests/PlayablesTestScope.h"

namespace ControllerCurveParameterTests
{
// The parameter and the first float binding share this ID, and that match is what makes the
// parameter curve-driven.
constexpr uint32_t kSpeed = 0xCEE7D1F2u;
constexpr uint32_t kIntParameter = 11;
constexpr uint32_t kNoParameter = 0x12345678u;

// Plays the part of the Animator by hand: it owns the value layout, the defaults, the output and
// the job, and runs the passes on a single controller playable. The job and its settings hold
// pointers to fixture members, so a test can change a member between two frames and the next frame
// sees it.
class ControllerCurveParameterTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Has to come before any object is created; its counterpart is the last step of TearDown.
        SetUpControllerObjectModel();
        // Three bones, then the Animator's two floats and an int; float 0 is the test clip's
        // curve 3 (10 to 20 over its second).
        const uint32_t types[] = {kValueTypePosition, kValueTypeQuaternion, kValueTypeScale, kValueTypePosition,
            kValueTypeQuaternion, kValueTypeScale, kValueTypePosition, kValueTypeQuaternion, kValueTypeScale, kValueTypeFloat,
            kValueTypeFloat, kValueTypeInt};
        m_Layout = CreateValueArrayConstantFromTypes(types, 12, m_Blobs);
        // The three values of a bone share an ID: entries 0 to 2 get 1000, 3 to 5 get 1001 and 6
        // to 8 get 1002. The floats get 2009 and 2010, and the int 2011.
        for (uint32_t i = 0; i < 12; ++i)
            m_Layout->m_ValueArray[i].m_ID = i < 9 ? 1000 + i / 3 : 2000 + i;
        m_Defaults = CreateValueArray(*m_Layout, m_Blobs);
        // Both defaults lie outside the curve's 10 to 20, so a default can't be mistaken for an
        // animated value.
        m_Defaults->m_Floats[0] = -3.0f;
        m_Defaults->m_Floats[1] = 42.0f;
        // The same test clip fills all three places of the set.
        m_SetClips.assign(3, m_Clip.setClip);
        m_Set.m_ClipCount = 3;
        m_Set.m_Clips = m_SetClips.data();
        m_Set.m_ValueConstant = m_Layout;
        m_Bindings.curveMaps = &m_Set;
        m_Bindings.floatBindingCount = 2;
        m_Bindings.floatBindings = m_FloatBindings;
        // The asset below takes only the address of this constant, so m_Built must outlive every
        // use of the asset.
        m_Built = std::make_unique<BuiltController>(MainController(), m_Blobs);
        m_Asset = static_cast<TestAnimatorController*>(CreateObjectOfType(TestAnimatorController::GetClassTypeRecord()));
        m_Asset->m_Constant = &m_Built->Constant();
        m_Asset->m_Bindings = &m_Bindings;

        m_Playable = CreatePlayable<AnimatorControllerPlayable>(*m_Graph);
        // The asset is complete by now: its constant and bindings are set before the playable
        // receives it.
        m_Playable->SetAnimatorController(m_Asset);
        // Built from the same layout as the defaults, so float 0 means the same curve in both.
        AvatarOutputCreateValues(m_Output, true, *m_Layout, m_Blobs);
        m_Input.deltaTime = 0.1f;
        m_Settings.values = m_Layout;
        m_Settings.defaultValues = m_Defaults;
        m_Settings.rootPositionIndex = 0;
        m_Settings.rootRotationIndex = 0;
        m_Settings.rootScaleIndex = 0;
        m_Settings.rootTransform = true;
        m_Settings.hasRootMotion = true;
        m_Settings.allOutputs = &m_AllOutputs;
        PlayableHandle handle = m_Playable->Handle();
        // The entry pairs the address of the slot's version with the version the handle holds, so
        // the two can be compared later. The handle itself is a local copy; the address points
        // into the slot and stays usable after SetUp.
        m_Entry = AnimatorOutputEntry{1.0f, m_Playable, reinterpret_cast<const uint32_t*>(&handle.m_Slot->m_Version), handle.m_Version};
        m_Job.outputs = &m_Entry;
        m_Job.outputCount = 1;
        m_Job.settings = &m_Settings;
        m_Job.input = &m_Input;
        m_Job.memory = &m_Memory;
        m_Job.output = &m_Output;
        m_Job.results = &m_Results;
    }
    void TearDown() override
    {
        // The scope goes first because its graph holds the playable, which still refers to the
        // asset, the bindings and the built constant freed below.
        m_Scope.reset();
        AvatarOutputDestroyValues(&m_Output, m_Blobs);
        DestroyObjectInstance(m_Asset);
        m_Built.reset();
        // Freed before the layout it was created from.
        BlobFree(m_Defaults, m_Blobs);
        DestroyValueArrayConstant(m_Layout, m_Blobs);
        // Released by hand, since a plain member would still be alive when the bytes are counted
        // on the next line.
        m_ClipHolder.reset();
        // The count has to be back at the value taken when the fixture was constructed, so a new
        // animation allocation in the fixture needs its release above this line.
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemAnimation), m_AnimationBytes) << "Animation memory left behind";
        TearDownObjectModelForTest();
    }

    // One frame as the Animator would run it: the playable is prepared, its first evaluation
    // advanced, then root motion and pose are evaluated. The root-motion pass is the one that
    // gives curve-driven parameters their value.
    void Frame()
    {
        FrameData data;
        // The same step as m_Input.deltaTime, so the playable and the evaluation job move on
        // equally.
        data.m_DeltaTime = 0.1;
        PlayableTraversalContext context;
        // The context points at locals, so it is valid only during this call.
        context.m_FrameData = &data;
        context.m_Playable = m_Playable;
        m_Playable->PrepareFrame(context);
        m_Playable->AdvanceFirstEvaluation();
        AnimatorEvaluateRootMotionOutputs(m_Job);
        AnimatorEvaluatePoseOutputs(m_Job);
    }

    // Reads through the scripts' getter, which has to work even while the setters refuse. A failed
    // read is reported and gives 0.
    float Speed() const
    {
        float value = 0.0f;
        EXPECT_EQ(m_Playable->Parameters().GetFloat(kSpeed, value), kParameterDone) << "a getter of a curve-driven parameter";
        return value;
    }

    // Has to stay the first member: members are initialised in order, and the clip holder below
    // may already allocate animation memory.
    int64_t m_AnimationBytes = GetMemoryLabelLiveBytes(kMemAnimation);
    LabelBlobAllocator m_Blobs{kMemAnimation};
    // Held by pointer so that TearDown can free the clip before it checks for leftovers.
    std::unique_ptr<StreamedTestClip> m_ClipHolder = std::make_unique<StreamedTestClip>();
    // Valid only until m_ClipHolder is reset, and declared after it because it binds to its
    // object.
    StreamedTestClip& m_Clip = *m_ClipHolder;
    std::vector<AnimationSetClip> m_SetClips;
    AnimationSet m_Set;
    // Float 0 drives "Speed"; float 1 is an Animator property that names no parameter.
    GenericBinding m_FloatBindings[2] = {{0, kSpeed, 0, kClipAnimatorClassID, 0, 0}, {0, kNoParameter, 0, kClipAnimatorClassID, 0, 0}};
    AnimationSetBindings m_Bindings;
    std::unique_ptr<BuiltController> m_Built;
    TestAnimatorController* m_Asset = nullptr;
    ValueArrayConstant* m_Layout = nullptr;
    ValueArray* m_Defaults = nullptr;
    AvatarOutput m_Output;
    AvatarInput m_Input;
    AvatarMemory m_Memory;
    AnimatorRootMotionResults m_Results;
    bool m_AllOutputs = false;
    AnimatorEvaluationSettings m_Settings;
    AnimatorOutputEntry m_Entry;
    AnimatorOutputJob m_Job;
    // Declared before m_Graph, whose initialiser already uses the scope.
    std::unique_ptr<PlayablesTestScope> m_Scope = std::make_unique<PlayablesTestScope>();
    PlayableGraph* m_Graph = &m_Scope->NewGraph();
    AnimatorControllerPlayable* m_Playable = nullptr;
};

TEST_F(ControllerCurveParameterTest, ACurveDrivesItsParameterAndTheSettersRefuse)
{
    ASSERT_TRUE(m_Playable->IsValid());
    // Assigning the controller isn't enough to match curves with parameters; that takes a first
    // frame.
    EXPECT_TRUE(m_Playable->GetParameterCurveBindings().empty()) << "found only once an Animator allocates";
    EXPECT_EQ(m_Playable->Parameters().SetFloat(kSpeed, 0.3f), kParameterDone) << "not curve-driven before the passes";

    Frame();
    // One entry per parameter: "Speed" (the first) is float binding 0, the rest none.
    EXPECT_EQ(std::vector<int32_t>(m_Playable->GetParameterCurveBindings().begin(), m_Playable->GetParameterCurveBindings().end()),
        (std::vector<int32_t>{0, -1, -1, -1}));
    const float animated = Speed();
    // The 0.3 set above has been overwritten: the value now lies in the range of the curve.
    EXPECT_GE(animated, 10.0f);
    EXPECT_LE(animated, 20.0f);
    // Compared exactly, because the parameter takes over the evaluated value without further
    // arithmetic.
    EXPECT_EQ(animated, m_Output.values->m_Floats[0]) << "the root-motion pass's value of the bound curve";

    LogCapture log;
    // Capturing began just before this, and one entry is expected at the end: the refused setter
    // only returns its status, and the text comes from ReportParameterError.
    ControllerPlayableParameters parameters = m_Playable->Parameters();
    EXPECT_EQ(parameters.SetFloat(kSpeed, 0.2f), kParameterControlledByCurve);
    EXPECT_EQ(parameters.IsParameterControlledByCurve(kSpeed), kParameterControlledByCurve);
    EXPECT_EQ(parameters.IsParameterControlledByCurve(kIntParameter), kParameterDone);
    EXPECT_EQ(parameters.SetInteger(kIntParameter, 5), kParameterDone) << "a parameter without a curve stays the scripts'";
    // The refused 0.2 left no trace.
    EXPECT_EQ(Speed(), animated);
    parameters.ReportParameterError(kParameterControlledByCurve, "Speed");
    const std::vector<CapturedLogEntry> entries = log.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message, "Parameter 'Speed' is controlled by a curve.");

    // The next frame takes the curve's next value (the clip advances and the curve rises).
    Frame();
    EXPECT_GT(Speed(), animated);
    EXPECT_EQ(Speed(), m_Output.values->m_Floats[0]);
}

TEST_F(ControllerCurveParameterTest, ReleasingTheBindingsForgetsTheCurvesAndItsDefaults)
{
    Frame();
    ASSERT_FALSE(m_Playable->GetParameterCurveBindings().empty());
    // Dropping the evaluation memory also drops the matches, so the setter on "Speed" works again
    // at once.
    m_Playable->DeallocateEvaluationMemory();
    EXPECT_TRUE(m_Playable->GetParameterCurveBindings().empty());
    EXPECT_EQ(m_Playable->Parameters().SetFloat(kSpeed, 0.2f), kParameterDone);
    // Without an Animator binding of the parameter nothing is curve-driven.
    m_Bindings.floatBindingCount = 0;
    // Called after the binding count is set to 0, so that the next frame matches the parameters
    // against the changed bindings.
    m_Playable->InvalidateMemory();
    Frame();
    // An empty list means nothing has been matched yet; four times -1 means it was matched and no
    // parameter has a curve.
    EXPECT_EQ(std::vector<int32_t>(m_Playable->GetParameterCurveBindings().begin(), m_Playable->GetParameterCurveBindings().end()),
        (std::vector<int32_t>{-1, -1, -1, -1}));
    EXPECT_EQ(Speed(), 0.2f) << "the script's value survives the passes";
}

TEST_F(ControllerCurveParameterTest, TheAnimatorsUserRecordJoinsTheControllersUsers)
{
    auto* user = static_cast<TestControllerUser*>(CreateObjectOfType(TestControllerUser::GetClassTypeRecord()));
    // The link is made on the controller asset, although the call goes through the playable.
    m_Playable->RegisterAssetUser(user->m_Wrapped);
    ASSERT_EQ(m_Asset->GetUsers().GetLinkCount(), 1u);
    m_Asset->NotifyObjectUsers(g_OnDidModifyAnimatorControllerMessage);
    // Exactly one message shows that the record really is reachable, beyond being counted as a
    // link.
    ASSERT_EQ(ControllerUsersHeard().size(), 1u);
    DestroyObjectInstance(user);
    EXPECT_EQ(m_Asset->GetUsers().GetLinkCount(), 0u) << "the link goes with the user";
}
TEST_F(ControllerCurveParameterTest, TheFrameThatFinishesATransitionEndsTargetMatching)
{
    // Runs once beforehand, so the cross-fade starts from a controller that has already been
    // evaluated.
    Frame();
    m_Playable->PlayOrCrossFade(0, 103, 0.0f, 0.25f, 0.0f);
    // Per frame, with a match asked for before it: in transition after the update, and the target
    // the root-motion pass leaves.
    std::vector<std::pair<bool, int32_t>> frames;
    for (int32_t i = 0; i < 12; ++i)
    {
        // Asked for again each time, since the finishing frame overwrites it with -1 and later
        // frames would otherwise inherit that.
        m_Input.targetIndex = 3;
        Frame();
        frames.emplace_back(m_Playable->IsInTransition(0), m_Input.targetIndex);
    }
    size_t finished = 0;
    // Counts the leading frames still in transition, which gives the index of the first one after
    // it. For true, true, false, false it is 2, so frame 2 alone must show -1.
    while (finished < frames.size() && frames[finished].first)
        ++finished;
    ASSERT_GT(finished, 0u) << "the cross-fade runs for some frames";
    // At least one frame has to follow the finishing one, to show that a later match is left
    // alone.
    ASSERT_LT(finished, frames.size() - 1) << "and finishes";
    for (size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(frames[i].second, i == finished ? -1 : 3) << "frame " << i << (frames[i].first ? " (in transition)" : "");
}
TEST_F(ControllerCurveParameterTest, TheStatesClipsReportTheEventsOfTheControllersClipObjects)
{
    std::vector<AnimationClip*> objects;
    // The fixture's own IDs are replaced by three clip objects, one for each clip of the set.
    m_Asset->m_ClipIDs.clear();
    for (int32_t i = 0; i < 3; ++i)
    {
        auto* clip = static_cast<AnimationClip*>(CreateObjectOfType(AnimationClip::GetClassTypeRecord()));
        AnimationEvent event;
        event.time = 0.05f;
        event.functionName = "OnStep";
        clip->SetEvents(&event, 1);
        objects.push_back(clip);
        m_Asset->m_ClipIDs.push_back(clip->GetInstanceID());
    }
    // Handing over the same asset again makes the playable take up the changed clip list.
    m_Playable->ReplaceAnimatorController(m_Asset);
    ASSERT_EQ(m_Playable->Parameters().SetInteger(kIntParameter, 0), kParameterDone);
    Frame();
    // Layer 0 plays "Idle" on clip 0, the synchronised layer clip 2. Both advance a frame beyond
    // the time the state machines set (the first advance only takes that time as set).
    for (int32_t layer = 0; layer < 2; ++layer)
    {
        // The mixer's input is a general playable, so the cast checks that a clip really is
        // connected there.
        auto* clip = dynamic_cast<AnimationClipPlayable*>(m_Playable->GetLayerStateMixer(layer)->GetClipMixer(true)->GetAnimationInput(0));
        ASSERT_NE(clip, nullptr);
        clip->AdvanceLocalTime(0.1);
        clip->AdvanceLocalTime(0.1);
        // A clip that hasn't advanced would make the collection below meaningless, so the test
        // stops here.
        ASSERT_NE(clip->GetAdvanceState(), kClipNotAdvanced);
    }

    dynamic_array<AnimationClipEventRange> ranges(kMemTempAlloc);
    m_Playable->CollectAnimationEvents(ranges, 1.0f);
    std::vector<std::pair<const AnimationClip*, int32_t>> clips;
    for (const AnimationClipEventRange& range : ranges)
        clips.emplace_back(range.clip, range.clipInstanceID);
    // One range for each playing clip, in layer order. The second clip object is listed by the
    // asset but played by neither layer, so it doesn't appear.
    EXPECT_EQ(clips, (std::vector<std::pair<const AnimationClip*, int32_t>>{
                         {objects[0], objects[0]->GetInstanceID()}, {objects[2], objects[2]->GetInstanceID()}}));

    // A clip object that is gone reports nothing.
    DestroyObjectInstance(objects[0]);
    // Emptied so that the count below covers the second collection alone. The destroyed clip's ID
    // is still in the asset's list and must simply find no object.
    ranges.clear();
    m_Playable->CollectAnimationEvents(ranges, 1.0f);
    EXPECT_EQ(ranges.size(), 1u);
    // The emptiness test comes first so that a failed count can't lead to a read out of bounds. An
    // ASSERT would leave the function here and skip destroying the two remaining clips.
    EXPECT_TRUE(!ranges.empty() && ranges[0].clip == objects[2]);
    DestroyObjectInstance(objects[1]);
    DestroyObjectInstance(objects[2]);
}
} // namespace ControllerCurveParameterTests
