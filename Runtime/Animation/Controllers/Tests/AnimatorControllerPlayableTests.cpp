// The controller playable over real playables: the inner graph it builds, frame by frame the same
// state machine memory, state-mixer and clip weights and clip times as the reference controller
// driver (bit for bit) on the same constant and inputs, triggers seen by every state machine of the
// frame, layer 0 never weighted down, the first-evaluation stage, the invalid cases, and the memory
// it returns once its graph is gone; the layer and state queries and the goto commands with
// their warnings.
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"

#include "Runtime/Animation/AnimationPlayables/AnimationClipEventRange.h"
#include "Runtime/Animation/AnimationPlayables/AnimationClipPlayable.h"
#include "Runtime/Animation/AnimationPlayables/AnimationLayerMixerPlayable.h"
#include "Runtime/Animation/AnimationPlayables/AnimationMixerPlayable.h"
#include "Runtime/Animation/AnimationPlayables/AnimationPlayableAllocator.h"
#include "Runtime/Animation/AnimationPlayables/AnimationPoseSnapshotPlayable.h"
#include "Runtime/Animation/AnimationPlayables/AnimationStateMixerPlayable.h"
#include "Runtime/Animation/Binding/AnimatorBindingSet.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Components/Animator.h"
#include "Runtime/Animation/Controllers/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Controllers/Tests/MainControllerFixture.h"
#include "Runtime/Animation/Controllers/Tests/TestAnimatorController.h"
#include "Runtime/Animation/Scripting/AnimationPlayableBindings.h"
#include "Runtime/Animation/StateMachine/ControllerConstant.h"
#include "Runtime/Animation/StateMachine/ControllerMemory.h"
#include "Runtime/Animation/StateMachine/ControllerWorkspace.h"
#include "Runtime/Animation/StateMachine/StateMachineRecords.h"
#include "Runtime/Animation/StateMachine/Tests/ControllerDriver.h"
#include "Runtime/Animation/StateMachine/Tests/StateMachineRig.h"
#include "Runtime/Animation/StateMachine/Tests/StateMachineTestKit.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/GameObject/Tests/ObjectModelTestSetup.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Playables/Graph/FrameData.h"
#include "Runtime/Playables/Graph/PlayableTraversal.h"
#include "Runtime/Playables/Graph/Tests/PlayablesTestScope.h"

namespace
{
constexpr uint32_t kMainSpeed = 0xCEE7D1F2u;
constexpr uint32_t kShot = 77;

// Two state machines, each from "A" to "B" on the same trigger.
ControllerBuild TwoMachinesOnOneTrigger()
{
    // Both layers get a state machine of the same description, so one trigger has two readers in a
    // single frame. A trigger cleared by the first reader would leave the second machine in "A",
    // which is what the trigger test looks for.
    ControllerBuild build;
    build.parameters = {{kShot, 9, 0.0f}};
    StateMachineBuild machine;
    machine.states = {ClipState("A", 0, 401), ClipState("B", 1, 402)};
    TransitionBuild shot;
    shot.from = 0;
    shot.transition.destination = 1;
    shot.transition.duration = 0.2f;
    shot.conditions = {{1, kShot, 0.0f}};
    machine.transitions = {shot};
    build.stateMachines = {machine, machine};
    build.layers = {{0, 0, 1.0f, false}, {1, 0, 0.75f, false}};
    return build;
}

ControllerBuild MainWithSyncTiming(bool affectsTiming)
{
    ControllerBuild build = MainController();
    build.layers[1].syncedAffectsTiming = affectsTiming;
    return build;
}

// Stands in for a clip playable: records the weights events are collected with.
class EventWeightRecorder final : public AnimationPlayable
{
public:
    // Adds no ranges and only notes the weight, so the length of the vector also tells how often
    // this playable was asked. A playable that was skipped keeps an empty vector.
    void CollectAnimationEvents(dynamic_array<AnimationClipEventRange>&, float weight) override { weights.push_back(weight); }
    std::vector<float> weights;
};

// Runs a controller playable and the reference driver side by side over one constant and one clip
// table. A test calls Run, feeds the same inputs to both, advances them with Step and compares
// them with ExpectSameAsDriver. Tests that look at the playable alone use Prepare, which leaves
// the driver where it was.
class AnimatorControllerPlayableTest : public testing::Test
{
protected:
    void SetUp() override { SetUpControllerObjectModel(); }
    void TearDown() override
    {
        // The order follows who points at whom: the playables and the driver use the constant and
        // the clip table, so the scope and the driver go first. Only then do the byte counts have
        // to match. The controller assets are destroyed after the graph, whose playables were
        // bound to them.
        m_Scope.reset();
        m_Driver.reset();
        m_Built.reset();
        m_Clips.reset();
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemAnimation), m_AnimationBytes) << "Animation memory left behind";
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemDirector), m_DirectorBytes) << "Director memory left behind";
        for (Object* object : m_Objects)
            DestroyObjectInstance(object);
        TearDownObjectModelForTest();
    }

    // The asset is kept in m_Objects and destroyed in TearDown, so tests must not destroy it. It
    // shares the fixture's bindings, which Load has to fill first if the controller is to play. A
    // null constant makes the unusable controller of the invalid case.
    TestAnimatorController* MakeController(const ControllerConstant* constant)
    {
        auto* controller = static_cast<TestAnimatorController*>(CreateObjectOfType(TestAnimatorController::GetClassTypeRecord()));
        controller->m_Constant = constant;
        controller->m_Bindings = &m_Bindings;
        m_Objects.push_back(controller);
        return controller;
    }

    /// The playable and the reference driver over one constant and one clip table.
    AnimatorControllerPlayable& Run(const ControllerBuild& build)
    {
        // Load comes first because the asset below takes the address of the constant it builds. It
        // also replaces the previous constant and clips, so a test that calls Run again must drop
        // the old playable with NewGraph beforehand.
        Load(build);
        AnimatorControllerPlayable& playable = *CreatePlayable<AnimatorControllerPlayable>(Graph());
        playable.SetAnimatorController(MakeController(&m_Built->Constant()));
        return playable;
    }
    void Load(const ControllerBuild& build)
    {
        // The old driver refers to the clip table and constant that are replaced next, so it has
        // to go before them.
        m_Driver.reset();
        m_Clips = std::make_unique<TestClips>(m_Blobs, std::vector<float>{1.0f, 0.8f, 1.25f});
        // The assets hold a pointer to m_Bindings, not to the clip table, so setting this one
        // field gives the new table to the assets made later.
        m_Bindings.curveMaps = m_Clips->set;
        m_Built = std::make_unique<BuiltController>(build, m_Blobs);
        m_Driver = std::make_unique<ControllerDriver>(m_Built->Constant(), m_Clips->set, m_Blobs);
        m_Driver->Dispatcher().m_Wanted = false;
        m_Driver->Prepare();
    }

    PlayableGraph& Graph() { return *m_Graph; }
    /// Drops the graph (and every playable in it) for a fresh one; one scope lives at a time.
    void NewGraph()
    {
        // An assignment alone would construct the new scope while the old one still lived. The
        // explicit reset keeps it to one scope at a time, and it ends the life of each playable
        // reference the test still holds.
        m_Scope.reset();
        m_Scope = std::make_unique<PlayablesTestScope>();
        m_Graph = &m_Scope->NewGraph();
    }

    // One PrepareFrame with no parent set, as for a playable that nothing is connected above. It
    // neither steps the driver nor calls AdvanceFirstEvaluation, so a test that compares with the
    // driver must use Step instead.
    static void Prepare(AnimatorControllerPlayable& playable, double deltaTime)
    {
        FrameData frame;
        frame.m_DeltaTime = deltaTime;
        PlayableTraversalContext context;
        context.m_FrameData = &frame;
        context.m_Playable = &playable;
        playable.PrepareFrame(context);
    }

    /// Everything the reference driver exposes, compared exactly.
    void ExpectSameAsDriver(AnimatorControllerPlayable& playable, int frame)
    {
        // The comparison goes from the state machine memory to the weights and clips derived from
        // it, so the first failure tends to name the cause rather than its effects. Floats are
        // compared with EXPECT_EQ, without tolerance: both sides must do the same arithmetic in
        // the same order.
        const ControllerConstant& constant = m_Built->Constant();
        ControllerMemory& memory = *playable.GetControllerMemory();
        ControllerMemory& reference = m_Driver->Memory();
        EXPECT_EQ(memory.m_FirstEval, reference.m_FirstEval) << "frame " << frame;
        for (uint32_t m = 0; m < constant.m_StateMachineCount; ++m)
        {
            const StateMachineMemory& a = *memory.GetStateMachineMemory(m);
            const StateMachineMemory& b = *reference.GetStateMachineMemory(m);
            SCOPED_TRACE("frame " + std::to_string(frame) + " state machine " + std::to_string(m));
            EXPECT_EQ(a.m_CurrentStateIndex, b.m_CurrentStateIndex);
            EXPECT_EQ(a.m_NextStateIndex, b.m_NextStateIndex);
            EXPECT_EQ(a.m_InTransition, b.m_InTransition);
            EXPECT_EQ(a.m_TransitionIndex, b.m_TransitionIndex);
            EXPECT_EQ(a.m_CurrentStatePreviousTime, b.m_CurrentStatePreviousTime);
            EXPECT_EQ(a.m_NextStatePreviousTime, b.m_NextStatePreviousTime);
            EXPECT_EQ(a.m_TransitionTime, b.m_TransitionTime);
            EXPECT_EQ(a.m_CurrentStateDuration, b.m_CurrentStateDuration);
            for (uint32_t s = 0; s < a.m_MotionSetCount; ++s)
            {
                EXPECT_EQ(a.m_MotionSetAutoWeightArray.Get()[s], b.m_MotionSetAutoWeightArray.Get()[s]) << "motion set " << s;
            }
        }
        for (uint32_t l = 0; l < constant.m_LayerCount; ++l)
        {
            SCOPED_TRACE("frame " + std::to_string(frame) + " layer " + std::to_string(l));
            const LayerConstant& layer = *constant.GetLayer(l);
            AnimationStateMixerPlayable* mixer = playable.GetLayerStateMixer(int32_t(l));
            ASSERT_NE(mixer, nullptr);
            // The driver keeps its fake mixers by state machine and motion set, not by layer. A
            // synchronised layer shares the state machine of another layer and differs in its
            // motion set, so both indices are needed to find its counterpart.
            FakeStateMixer& fake = m_Driver->Mixer(layer.m_StateMachineIndex, layer.m_StateMachineMotionSetIndex);
            // The three inputs are the current side, the next side and the pose snapshot.
            for (int32_t i = 0; i < 3; ++i)
            {
                EXPECT_EQ(mixer->GetInputWeight(i), fake.m_InputWeights[i]) << "state mixer input " << i;
            }
            for (bool current : {true, false})
            {
                AnimationPlayable* side = mixer->GetClipMixer(current);
                FakeSidePlayable& fakeSide = current ? fake.Current() : fake.Next();
                ASSERT_NE(side, nullptr);
                ASSERT_EQ(uint32_t(side->GetInputCount()), fakeSide.GetInputCount());
                for (uint32_t k = 0; k < fakeSide.GetInputCount(); ++k)
                {
                    // A finished transition leaves the former side's snapshot weighted here (the
                    // fake clears it); that side is unweighted in the state mixer until its next use.
                    if (!current && k + 1 == fakeSide.GetInputCount() && mixer->GetInputWeight(1) == 0.0f)
                        continue;
                    EXPECT_EQ(side->GetInputWeight(int32_t(k)), fakeSide.m_Weights[k]) << (current ? "current" : "next") << " input " << k;
                    // The last input of a side is a pose snapshot, not a clip playable. The cast
                    // gives null for it, and its weight, compared just above, is all there is to
                    // check.
                    auto* clip = dynamic_cast<AnimationClipPlayable*>(side->GetAnimationInput(int32_t(k)));
                    if (clip == nullptr)
                        continue;
                    // A finished transition empties the former side here; the fake keeps its clips
                    // unweighted, so only weighted inputs are compared.
                    if (fakeSide.m_Weights[k] == 0.0f)
                        continue;
                    EXPECT_EQ(clip->GetClip(), fakeSide.m_Clips[k].m_Clip) << "clip of input " << k;
                    // With no clip at this input on the reference side, the two clip pointers must
                    // both be null and there is no time to compare.
                    if (fakeSide.m_Clips[k].m_Clip != nullptr)
                    {
                        EXPECT_EQ(clip->GetTime(), fakeSide.m_Clips[k].m_Time) << "time of input " << k;
                    }
                }
            }
            // Layer 0 stays at full weight in the mixer; the others follow the reference.
            EXPECT_EQ(playable.GetLayerMixer()->GetInputWeight(int32_t(l)), l == 0 ? 1.0f : m_Driver->LayerMixerWeight(l));
        }
    }

    // Advances both sides by one frame. AdvanceFirstEvaluation belongs to the step: without it the
    // playable's m_FirstEval would stay at 1 while the comparison expects the driver's value. The
    // step is a float that widens to double without loss, so both sides start from the same
    // number; a double literal such as 0.1 would differ from 0.1f.
    void Step(AnimatorControllerPlayable& playable, float deltaTime)
    {
        Prepare(playable, deltaTime);
        playable.AdvanceFirstEvaluation();
        m_Driver->Step(deltaTime);
    }

    // The two baselines are declared ahead of m_Scope because members are initialised in
    // declaration order. Declared after it, they would already include the first graph, and
    // TearDown would find fewer bytes than the baseline.
    int64_t m_AnimationBytes = GetMemoryLabelLiveBytes(kMemAnimation);
    int64_t m_DirectorBytes = GetMemoryLabelLiveBytes(kMemDirector);
    LabelBlobAllocator m_Blobs{kMemAnimation};
    std::unique_ptr<TestClips> m_Clips;
    AnimationSetBindings m_Bindings;
    std::unique_ptr<BuiltController> m_Built;
    std::unique_ptr<ControllerDriver> m_Driver;
    std::unique_ptr<PlayablesTestScope> m_Scope = std::make_unique<PlayablesTestScope>();
    // Initialised from m_Scope, so it has to stay below it.
    PlayableGraph* m_Graph = &m_Scope->NewGraph();
    std::vector<Object*> m_Objects;
};

TEST_F(AnimatorControllerPlayableTest, BuildsALayerMixerOfStateMixersOverClipMixersAndSnapshots)
{
    AnimatorControllerPlayable& playable = Run(MainController());
    ASSERT_TRUE(playable.IsValid());
    EXPECT_TRUE(playable.IsJobSafe()) << "the controller's multi-threaded flag";
    AnimationLayerMixerPlayable* layers = playable.GetLayerMixer();
    ASSERT_NE(layers, nullptr);
    // The playable's single visible child is the layer mixer; each layer's state mixer hangs below
    // that at the layer's own index.
    EXPECT_EQ(playable.GetAnimationInput(0), layers);
    ASSERT_EQ(layers->GetInputCount(), 2);
    AnimationStateMixerPlayable* own = playable.GetLayerStateMixer(0);
    AnimationStateMixerPlayable* synced = playable.GetLayerStateMixer(1);
    ASSERT_NE(own, nullptr);
    ASSERT_NE(synced, nullptr);
    EXPECT_NE(own, synced) << "the synchronised layer has a state mixer of its own";
    EXPECT_EQ(layers->GetAnimationInput(0), own);
    EXPECT_EQ(layers->GetAnimationInput(1), synced);
    // An index outside the layers, on either side, gives null rather than the nearest layer.
    EXPECT_EQ(playable.GetLayerStateMixer(2), nullptr);
    EXPECT_EQ(playable.GetLayerStateMixer(-1), nullptr);
    for (AnimationStateMixerPlayable* mixer : {own, synced})
    {
        ASSERT_EQ(mixer->GetInputCount(), 3);
        // Inputs 0 and 1 are the current and next side, so the pose snapshot sits behind them at
        // index 2.
        EXPECT_EQ(mixer->GetPoseInputIndex(), 2);
        EXPECT_NE(mixer->GetPoseSnapshot(), nullptr);
        EXPECT_FALSE(mixer->HasTopologyChanged());
        for (bool current : {true, false})
        {
            AnimationPlayable* side = mixer->GetClipMixer(current);
            ASSERT_NE(side, nullptr);
            // The largest tree ("Move") has three nodes: three clip playables and the snapshot.
            ASSERT_EQ(side->GetInputCount(), 4);
            for (int32_t k = 0; k < 3; ++k)
            {
                EXPECT_NE(dynamic_cast<AnimationClipPlayable*>(side->GetAnimationInput(k)), nullptr) << k;
            }
            EXPECT_NE(dynamic_cast<AnimationPoseSnapshotPlayable*>(side->GetAnimationInput(3)), nullptr);
        }
    }
    // The default state is shown before the first frame: "Idle" plays clip 0 on layer 0's current side.
    auto* idle = dynamic_cast<AnimationClipPlayable*>(own->GetClipMixer(true)->GetAnimationInput(0));
    ASSERT_NE(idle, nullptr);
    // Compared by address: the playable points into the bound clip table itself, which must
    // therefore outlive the playable.
    EXPECT_EQ(idle->GetClip(), &m_Clips->set->m_Clips[0]);
    // No frame has been prepared yet, so these weights come from binding the controller, not from
    // an update.
    EXPECT_EQ(layers->GetLayerWeight(0), 1.0f);
    EXPECT_EQ(layers->GetLayerWeight(1), 0.5f) << "the synchronised layer's default weight";
    EXPECT_EQ(own->GetInputWeight(0), 1.0f);
    EXPECT_EQ(own->GetInputWeight(1), 0.0f);
}

TEST_F(AnimatorControllerPlayableTest, FramesMatchTheReferenceDriverExactly)
{
    struct Case
    {
        const char* name;
        ControllerBuild build;
    };
    const Case cases[] = {
        {"synchronised layer timing on", MainWithSyncTiming(true)},
        {"synchronised layer timing off", MainWithSyncTiming(false)},
        {"two state machines", TwoMachinesOnOneTrigger()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AnimatorControllerPlayable& playable = Run(c.build);
        ASSERT_TRUE(playable.IsValid());
        // The main controller has one state machine and the trigger controller two, so the count
        // tells which inputs the case needs.
        const bool main = c.build.stateMachines.size() == 1;
        int transitions = 0;
        for (int frame = 0; frame < 40; ++frame)
        {
            if (main && frame == 3)
            {
                // "Speed" past its threshold starts the transition to "Move".
                ASSERT_EQ(playable.Parameters().SetFloat(kMainSpeed, 0.6f), kParameterDone);
                ASSERT_TRUE(m_Driver->SetFloat(kMainSpeed, 0.6f));
            }
            if (main && frame == 12)
            {
                // The two sides have different setters for the same input: the playable's
                // SetTrigger corresponds to the driver's SetBool with true. Setting only one of
                // them would let the runs drift apart from this frame on.
                ASSERT_EQ(playable.Parameters().SetTrigger(kMainJump), kParameterDone);
                ASSERT_TRUE(m_Driver->SetBool(kMainJump, true));
            }
            if (frame == 20)
            {
                // A stored layer 0 weight never reaches the mixer; layer 1's does.
                for (ControllerMemory* memory : {playable.GetControllerMemory(), &m_Driver->Memory()})
                {
                    // Written straight into both memories, so the setter plays no part. From here
                    // on the comparison expects 1.0 for layer 0 in the mixer, despite the stored
                    // 0.3, and the driver's weight for layer 1.
                    memory->m_LayerWeights.Get()[0] = 0.3f;
                    memory->m_LayerWeights.Get()[1] = 0.25f;
                }
            }
            if (!main && frame == 5)
            {
                ASSERT_EQ(playable.Parameters().SetTrigger(kShot), kParameterDone);
                ASSERT_TRUE(m_Driver->SetBool(kShot, true));
            }
            // Frame 0 is a step of zero, and the later steps vary so that rounding differences
            // would show: frame 1 takes 0.06, frame 2 takes 0.07, frame 3 takes 0.05, and so on in
            // turn.
            Step(playable, frame == 0 ? 0.0f : 0.05f + 0.01f * float(frame % 3));
            ExpectSameAsDriver(playable, frame);
            // Stops at the first frame that differs, since each later frame builds on it and would
            // only repeat the failure.
            if (HasFatalFailure() || HasFailure())
                return;
            // Counts the frames state machine 0 ends inside a transition. If there were none, the
            // next side and the blending weights would have been compared only at rest.
            transitions += playable.GetControllerMemory()->GetStateMachineMemory(0)->m_InTransition ? 1 : 0;
        }
        EXPECT_GT(transitions, 0) << "the frames went through a transition";
        EXPECT_EQ(playable.GetLayerMixer()->GetInputWeight(0), 1.0f);
        // The next Run replaces the constant and clips this playable still points at, so the
        // playable has to go first.
        NewGraph();
    }
}

TEST_F(AnimatorControllerPlayableTest, ATriggerIsSeenByEveryStateMachineOfTheFrameAndClearedAfter)
{
    AnimatorControllerPlayable& playable = Run(TwoMachinesOnOneTrigger());
    // One frame without the trigger, so both machines have been evaluated in "A" before it is set.
    Step(playable, 0.1f);
    ASSERT_EQ(playable.Parameters().SetTrigger(kShot), kParameterDone);
    // The trigger is cleared only after the last state machine of the frame has been evaluated.
    // Cleared earlier, machine 1 would find it false and stay in "A".
    Prepare(playable, 0.1f);
    for (uint32_t m = 0; m < 2; ++m)
    {
        const StateMachineMemory& memory = *playable.GetControllerMemory()->GetStateMachineMemory(m);
        EXPECT_TRUE(memory.m_InTransition) << "state machine " << m;
        EXPECT_EQ(memory.m_NextStateIndex, 1u) << "state machine " << m;
    }
    // Starts as true so that a getter that reported success without writing a value would fail the
    // check below.
    bool shot = true;
    EXPECT_EQ(playable.Parameters().GetBool(kShot, shot), kParameterDone);
    EXPECT_FALSE(shot) << "the trigger is consumed once the frame is done";
}

TEST_F(AnimatorControllerPlayableTest, TheFirstEvaluationStageMovesOnTheFirstNonZeroOrNaNStep)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The three steps share one property: each compares unequal to zero. NaN does so because it is
    // unequal to everything, and a test for a step greater than zero would miss both NaN and -0.1.
    for (double step : {0.1, nan, -0.1})
    {
        SCOPED_TRACE(step);
        AnimatorControllerPlayable& playable = Run(MainController());
        // Two zero steps in a row show that the stage waits for the step and does not count
        // frames. It then goes from 0 to 1 in PrepareFrame and from 1 to 2 in
        // AdvanceFirstEvaluation, and a later zero step does not take it back.
        Prepare(playable, 0.0);
        Prepare(playable, 0.0);
        EXPECT_EQ(playable.GetControllerMemory()->m_FirstEval, 0);
        Prepare(playable, step);
        EXPECT_EQ(playable.GetControllerMemory()->m_FirstEval, 1);
        playable.AdvanceFirstEvaluation();
        EXPECT_EQ(playable.GetControllerMemory()->m_FirstEval, 2);
        Prepare(playable, 0.0);
        EXPECT_EQ(playable.GetControllerMemory()->m_FirstEval, 2);
        NewGraph();
    }
}

TEST_F(AnimatorControllerPlayableTest, PlaybackLeavesTheStateMachinesAlone)
{
    AnimatorControllerPlayable& playable = Run(MainController());
    Step(playable, 0.1f);
    const float before = playable.GetControllerMemory()->GetStateMachineMemory(0)->m_CurrentStatePreviousTime;
    // Set directly in the memory, as SetPlaybackControllerMemory leaves it, so that only the
    // flag's effect on the update is tested.
    playable.GetControllerMemory()->m_InPlayback = true;
    Prepare(playable, 0.1);
    EXPECT_EQ(playable.GetControllerMemory()->GetStateMachineMemory(0)->m_CurrentStatePreviousTime, before);
}

TEST_F(AnimatorControllerPlayableTest, WithoutAUsableControllerThePlayableStaysInvalid)
{
    LogCapture log;
    AnimatorControllerPlayable& none = *CreatePlayable<AnimatorControllerPlayable>(Graph());
    none.SetAnimatorController(nullptr);
    EXPECT_FALSE(none.IsValid());
    EXPECT_TRUE(none.IsJobSafe()) << "binding null to a fresh playable is the same controller: nothing happens";

    AnimatorControllerPlayable& broken = *CreatePlayable<AnimatorControllerPlayable>(Graph());
    // An asset without a constant differs from no asset at all: the binding does change, so the
    // playable tries to build and has to warn.
    TestAnimatorController* controller = MakeController(nullptr);
    controller->SetName("Broken");
    broken.SetAnimatorController(controller);
    EXPECT_FALSE(broken.IsValid());
    EXPECT_EQ(broken.GetLayerMixer(), nullptr) << "no inner graph without a constant";
    EXPECT_EQ(broken.GetInputCount(), 0);
    EXPECT_EQ(broken.Parameters().SetFloat(kMainSpeed, 1.0f), kParameterNotInitialized);
    // Preparing an invalid playable must be harmless and silent. The log is compared after this
    // call, so a second warning per frame would show up here.
    Prepare(broken, 0.1);
    const std::vector<std::string> expected = {"The Animator Controller (Broken) you have used is not valid. Animations will not play"};
    EXPECT_EQ(log.Messages(), expected);

    // Binding the same controller again does nothing: no second warning.
    broken.SetAnimatorController(controller);
    EXPECT_EQ(log.Messages(), expected);
}

TEST_F(AnimatorControllerPlayableTest, DestroyingTheGraphFreesTheInnerPlayablesAndTheMemory)
{
    const int32_t emptyCount = Graph().GetPlayableCount();
    // Load is called apart from Run so that the byte count can be taken between the two: after the
    // test's own constant and clips exist, before the playable allocates anything.
    Load(MainController());
    const int64_t loaded = GetMemoryLabelLiveBytes(kMemAnimation);
    AnimatorControllerPlayable& playable = *CreatePlayable<AnimatorControllerPlayable>(Graph());
    playable.SetAnimatorController(MakeController(&m_Built->Constant()));
    // The playable, the layer mixer, and per layer a state mixer, two clip mixers, a snapshot, six
    // clip playables and two snapshots.
    EXPECT_EQ(Graph().GetPlayableCount() - emptyCount, 2 + 2 * 12);
    // One frame runs first, so whatever an update allocates is part of what must be returned.
    Step(playable, 0.1f);
    Graph().DestroySubgraph(playable.Handle());
    // Pending destroys are flushed before the counts are read; counting straight after
    // DestroySubgraph could still include playables that are waiting to go.
    Graph().FlushPendingDestroys();
    EXPECT_EQ(Graph().GetPlayableCount(), emptyCount);
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemAnimation), loaded) << "only the test's own constant and clips are left";
}
TEST_F(AnimatorControllerPlayableTest, LayerQueriesOutsideTheControllerWarnAndAnswerNeutrally)
{
    AnimatorControllerPlayable& playable = Run(MainController());
    AnimatorStateInfoRecord state{};
    AnimatorTransitionInfoRecord transition{};
    dynamic_array<AnimatorClipInfo> clips;
    // The controller has layers 0 and 1, so 2 is the first index past the end and -1 the first
    // before the start.
    for (int32_t layer : {-1, 2, 1000})
    {
        SCOPED_TRACE(layer);
        LogCapture log;
        EXPECT_EQ(playable.GetLayerWeight(layer), 0.0f);
        playable.SetLayerWeight(layer, 0.4f);
        EXPECT_FALSE(playable.IsInTransition(layer));
        EXPECT_FALSE(playable.HasState(layer, 101));
        EXPECT_FALSE(playable.GetAnimatorStateInfo(layer, 0, state));
        EXPECT_FALSE(playable.GetAnimatorTransitionInfo(layer, transition));
        EXPECT_EQ(playable.GetAnimatorClipInfoCount(layer, true), 0);
        EXPECT_FALSE(playable.GetAnimatorClipInfo(layer, true, clips));
        EXPECT_STREQ(playable.GetLayerName(layer), "");
        const std::string message = "Invalid Layer Index '" + std::to_string(layer) + "'";
        // Nine calls were made, and each warns once with the same text. A query that called
        // another checked query inside would add a tenth entry.
        EXPECT_EQ(log.Messages(), std::vector<std::string>(9, message));
    }
    EXPECT_EQ(playable.GetLayerWeight(0), 1.0f);
    EXPECT_EQ(playable.GetLayerWeight(1), 0.5f) << "the setters above stored nothing";

    // An invalid playable answers without a word, layer 0's weight as 1.
    LogCapture log;
    AnimatorControllerPlayable& empty = *CreatePlayable<AnimatorControllerPlayable>(Graph());
    EXPECT_EQ(empty.GetLayerWeight(0), 1.0f);
    EXPECT_EQ(empty.GetLayerWeight(3), 0.0f);
    EXPECT_EQ(empty.GetLayerCount(), 0);
    // Layer -1 asks for a search through the layers. On a playable without a controller there is
    // nothing to search, and the call must end before any of the warnings of the goto commands.
    empty.PlayOrCrossFade(-1, 101, 0.0f, 0.0f, 0.0f);
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(AnimatorControllerPlayableTest, LayerWeightsAreStoredAsGivenButLayerZeroStaysFullInTheMixer)
{
    AnimatorControllerPlayable& playable = Run(MainController());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Stored without clamping: 1.75 comes back as 1.75 and NaN as NaN, so code that reads a layer
    // weight cannot rely on the range 0 to 1.
    playable.SetLayerWeight(1, 1.75f);
    EXPECT_EQ(playable.GetLayerWeight(1), 1.75f);
    playable.SetLayerWeight(1, nan);
    EXPECT_TRUE(std::isnan(playable.GetLayerWeight(1)));
    playable.SetLayerWeight(0, 0.3f);
    EXPECT_EQ(playable.GetLayerWeight(0), 0.3f);
    // The setters only write to the controller memory; the next PrepareFrame carries the weights
    // to the layer mixer. Layer 0 is the exception there: 0.3 is stored and reported, while the
    // mixer keeps 1.0 for it.
    Prepare(playable, 0.1);
    EXPECT_EQ(playable.GetLayerMixer()->GetInputWeight(0), 1.0f);
    EXPECT_EQ(playable.GetLayerMixer()->GetLayerWeight(0), 1.0f);
    EXPECT_TRUE(std::isnan(playable.GetLayerMixer()->GetLayerWeight(1)));
    EXPECT_EQ(playable.GetLayerCount(), 2);
}

TEST_F(AnimatorControllerPlayableTest, StateQueriesReadTheStateAndTheRunningTransition)
{
    AnimatorControllerPlayable& playable = Run(MainController());
    // "Speed" below the threshold keeps "Idle" playing.
    ASSERT_EQ(playable.Parameters().SetFloat(kMainSpeed, 0.0f), kParameterDone);
    Prepare(playable, 0.1);
    // A state can be found under two ids, its name hash and its full path hash; for this state
    // they are 101 and 201. An id that matches neither gives false and no warning, unlike a bad
    // layer index.
    EXPECT_TRUE(playable.HasState(0, 101)) << "by name";
    EXPECT_TRUE(playable.HasState(0, 201)) << "by full path";
    EXPECT_FALSE(playable.HasState(0, 999));

    AnimatorStateInfoRecord info{};
    ASSERT_TRUE(playable.GetAnimatorStateInfo(0, 0, info));
    EXPECT_EQ(info.nameHash, 101);
    EXPECT_EQ(info.fullPathHash, 201);
    // The expected values are read from the state machine memory, so the record has to report the
    // very numbers the update left there and not recompute them.
    const StateMachineMemory& memory = *playable.GetLayerStateMachineMemory(0);
    EXPECT_EQ(info.normalizedTime, memory.m_CurrentStatePreviousTime);
    EXPECT_EQ(info.length, memory.m_CurrentStateDuration);
    EXPECT_EQ(info.speed, 1.0f);
    EXPECT_EQ(info.loop, 0);

    AnimatorStateInfoRecord untouched{};
    // A marker that shows whether a refused query writes to the caller's record. The second
    // argument selects the state, 0 for the current and 1 for the next, so 1 is refused outside a
    // transition and 4 is refused at any time.
    untouched.nameHash = 55;
    EXPECT_FALSE(playable.GetAnimatorStateInfo(0, 1, untouched)) << "no next state outside a transition";
    EXPECT_EQ(untouched.nameHash, 55);
    EXPECT_FALSE(playable.GetAnimatorStateInfo(0, 4, untouched));
    AnimatorTransitionInfoRecord transition{};
    EXPECT_FALSE(playable.GetAnimatorTransitionInfo(0, transition));

    // A cross-fade by command: no transition record, so zero hashes, any state and type 0.
    playable.PlayOrCrossFade(0, 103, 0.0f, 0.5f, 0.0f);
    // The command is only recorded by the call above; the transition exists after the next update.
    // A duration of 0.5 leaves it running after this one step, as the queries below need.
    Prepare(playable, 0.1);
    ASSERT_TRUE(playable.IsInTransition(0));
    ASSERT_TRUE(playable.GetAnimatorTransitionInfo(0, transition));
    EXPECT_EQ(transition.fullPathHash, 0);
    EXPECT_EQ(transition.nameHash, 0);
    EXPECT_EQ(transition.anyState, 1);
    EXPECT_EQ(transition.transitionType, 0);
    EXPECT_EQ(transition.normalizedTime, playable.GetLayerStateMachineMemory(0)->m_TransitionTime);
    // During the transition, index 1 gives the destination, state 103, while index 0 would still
    // give "Idle".
    ASSERT_TRUE(playable.GetAnimatorStateInfo(0, 1, info));
    EXPECT_EQ(info.nameHash, 103);
    EXPECT_EQ(info.loop, 1);
    EXPECT_EQ(playable.GetAnimatorClipInfoCount(0, true), 1) << "Idle's one clip";
    EXPECT_EQ(playable.GetAnimatorClipInfoCount(0, false), 1) << "Jump's one clip";
}

TEST_F(AnimatorControllerPlayableTest, AReplacedControllerKeepsTheRunningStateAndGivesItsClipsToBothStates)
{
    AnimatorControllerPlayable& playable = Run(MainController());
    ASSERT_EQ(playable.Parameters().SetFloat(kMainSpeed, 0.0f), kParameterDone);
    Prepare(playable, 0.1);
    playable.PlayOrCrossFade(0, 103, 0.0f, 0.5f, 0.0f);
    Prepare(playable, 0.1);
    ASSERT_TRUE(playable.IsInTransition(0));
    // A copy, not a reference: the replacement may rewrite or reallocate the memory behind the
    // pointer, and the checks below need the values from before it.
    const StateMachineMemory before = *playable.GetLayerStateMachineMemory(0);

    // An override: the same constant over another clip table.
    TestClips overrides(m_Blobs, std::vector<float>{2.0f, 3.0f, 4.0f});
    AnimationSetBindings overrideBindings;
    overrideBindings.curveMaps = overrides.set;
    TestAnimatorController* replacement = MakeController(&m_Built->Constant());
    // Replaces the shared bindings MakeController gave the asset. Constant and states stay the
    // same, so only the clips can change.
    replacement->m_Bindings = &overrideBindings;
    playable.ReplaceAnimatorController(replacement);

    const StateMachineMemory& after = *playable.GetLayerStateMachineMemory(0);
    EXPECT_EQ(after.m_CurrentStateIndex, before.m_CurrentStateIndex);
    EXPECT_EQ(after.m_NextStateIndex, before.m_NextStateIndex);
    EXPECT_EQ(after.m_TransitionTime, before.m_TransitionTime);
    EXPECT_EQ(after.m_CurrentStatePreviousTime, before.m_CurrentStatePreviousTime);
    // Layer 0 plays motion set 0 ("Idle" clip 0, "Jump" clip 2), layer 1 motion set 1 (clips 2, 1).
    const struct
    {
        int32_t layer;
        bool current;
        uint32_t clip;
    } cases[] = {{0, true, 0}, {0, false, 2}, {1, true, 2}, {1, false, 1}};
    for (const auto& c : cases)
    {
        auto* clip = dynamic_cast<AnimationClipPlayable*>(playable.GetLayerStateMixer(c.layer)->GetClipMixer(c.current)->GetAnimationInput(0));
        ASSERT_NE(clip, nullptr);
        // Both sides and both layers must get the new clips at once, before any update. Clips left
        // from the old table would play on until their state is entered again.
        EXPECT_EQ(clip->GetClip(), &overrides.set->m_Clips[c.clip]) << "layer " << c.layer << (c.current ? " current" : " next");
    }
    Prepare(playable, 0.1);
    EXPECT_EQ(dynamic_cast<AnimationClipPlayable*>(playable.GetLayerStateMixer(0)->GetClipMixer(false)->GetAnimationInput(0))->GetClip(),
        &overrides.set->m_Clips[2])
        << "the update plays the new table";
    // The playables point into the override table and bindings, which are locals and end with this
    // function, before TearDown runs. The graph is therefore dropped here; the reset in TearDown
    // then finds nothing left to do.
    m_Scope.reset();
}

TEST_F(AnimatorControllerPlayableTest, ScriptCallsByIDReachTheParametersAndStatesAndReportRefusalsByHash)
{
    AnimatorControllerPlayable& playable = Run(MainController());
    const PlayableHandle handle = playable.Handle();
    const auto call = [](const char* name) {
        return std::string("QueltEngine.Animations.AnimatorControllerPlayable::") + name;
    };
    // The functions are looked up by registered name and called through pointers of the script
    // side's shape: the handle by address, ids as signed 32-bit integers. The template argument
    // must match the registered function's signature.
    auto* setFloat = FindRegisteredBindingAs<void(const PlayableHandle*, int32_t, float)>(&RegisterAnimationPlayableBindings,
        call("INTERNAL_CALL_SetFloatID"));
    auto* getFloat = FindRegisteredBindingAs<float(const PlayableHandle*, int32_t)>(&RegisterAnimationPlayableBindings,
        call("INTERNAL_CALL_GetFloatID"));
    auto* layerCount = FindRegisteredBindingAs<int32_t(const PlayableHandle*)>(&RegisterAnimationPlayableBindings,
        call("INTERNAL_CALL_GetLayerCountInternal"));
    auto* play = FindRegisteredBindingAs<void(const PlayableHandle*, int32_t, int32_t, float)>(&RegisterAnimationPlayableBindings,
        call("INTERNAL_CALL_PlayInternal"));
    auto* current = FindRegisteredBindingAs<AnimatorStateInfoRecord(const PlayableHandle*, int32_t)>(
        &RegisterAnimationPlayableBindings, call("INTERNAL_CALL_GetCurrentAnimatorStateInfoInternal"));
    ASSERT_TRUE(setFloat != nullptr && getFloat != nullptr && layerCount != nullptr && play != nullptr && current != nullptr);

    LogCapture log;
    // Script ids are signed while the parameter ids are unsigned hashes. 0xCEE7D1F2 is above
    // 0x7FFFFFFF, so it arrives as -823668238 and must still find the parameter when it is
    // converted back.
    setFloat(&handle, int32_t(kMainSpeed), 0.75f);
    EXPECT_EQ(getFloat(&handle, int32_t(kMainSpeed)), 0.75f);
    EXPECT_EQ(layerCount(&handle), 2);
    EXPECT_TRUE(log.Entries().empty());
    // Two different refusals: a parameter with id 11 exists but is not a float, while none has id
    // 999. Calls by id know no name, so the messages give the hash instead.
    setFloat(&handle, 11, 1.0f);
    EXPECT_EQ(getFloat(&handle, 999), 0.0f);
    const std::vector<CapturedLogEntry> entries = log.Entries();
    // An ASSERT, because the entries are indexed next and a missing one would be read out of
    // bounds.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].message, "Parameter type 'Hash 11' does not match.");
    EXPECT_EQ(entries[1].message, "Parameter 'Hash 999' does not exist.");

    // The hash comes before the layer here, the other way round from PlayOrCrossFade on the
    // playable.
    play(&handle, 103, 0, 0.0f);
    Prepare(playable, 0.1);
    EXPECT_EQ(current(&handle, 0).nameHash, 103) << "Play reaches the next update";
    auto* parameterCount = FindRegisteredBindingAs<int32_t(const PlayableHandle*)>(&RegisterAnimationPlayableBindings,
        call("INTERNAL_CALL_GetParameterCountInternal"));
    auto* clipCount = FindRegisteredBindingAs<int32_t(const PlayableHandle*, int32_t, bool)>(&RegisterAnimationPlayableBindings,
        call("INTERNAL_CALL_GetAnimatorClipInfoCountInternal"));
    ASSERT_TRUE(parameterCount != nullptr && clipCount != nullptr);
    EXPECT_EQ(parameterCount(&handle), 4);
    EXPECT_EQ(clipCount(&handle, 0, true), 1) << "Jump's one clip";

    // A valid handle of another kind of playable answers neutrally and reports nothing.
    const PlayableHandle mixer = CreatePlayable<AnimationMixerPlayable>(Graph())->Handle();
    // Clears the two refusals from above, so the log checked below holds only what the foreign
    // handle causes.
    log.Clear();
    EXPECT_EQ(layerCount(&mixer), 0);
    EXPECT_EQ(getFloat(&mixer, int32_t(kMainSpeed)), 0.0f);
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(AnimatorControllerPlayableTest, GotoCommandsRecordARequestOrWarn)
{
    struct Case
    {
        const char* name;
        int32_t layer;
        uint32_t hash;
        std::vector<std::string> messages;
        // The layer whose memory should hold the request, or -1 when the command is to be refused.
        int32_t requestLayer;
    };
    // Layer -1 means "find the layer". An unknown hash leaves the layer at -1, so the ordinary
    // layer check warns as well and that case logs two messages. Hash 0 on layer -1 is accepted as
    // it stands and recorded as state id 0 on layer 0.
    const Case cases[] = {
        {"layer -1 and hash 0 play on layer 0", -1, 0, {}, 0},
        {"layer -1 finds the state's own layer", -1, 103, {}, 0},
        {"an unknown hash on layer -1", -1, 999, {"Animator.GotoState: State could not be found", "Invalid Layer Index '-1'"}, -1},
        {"a layer beyond the controller", 5, 103, {"Invalid Layer Index '5'"}, -1},
        {"a synchronised layer", 1, 103, {"Calling Animator.GotoState on Synchronize layer"}, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case gets a playable of its own, since a request left by an earlier case would
        // still be marked active in the next one.
        AnimatorControllerPlayable& playable = Run(MainController());
        LogCapture log;
        // The three times are all different, so a value that landed in the wrong field of the
        // request would be noticed: 0.25 is the state time, 0.1 the transition duration and 0.5
        // the transition time.
        playable.PlayOrCrossFadeInFixedTime(c.layer, c.hash, 0.25f, 0.1f, 0.5f);
        EXPECT_EQ(log.Messages(), c.messages);
        const bool active = playable.GetLayerStateMachineMemory(0)->m_ActiveGotoState;
        EXPECT_EQ(active, c.requestLayer == 0);
        if (c.requestLayer == 0)
        {
            const GotoStateRequest& request = playable.GetControllerRequests()->m_GotoRequests[0];
            EXPECT_EQ(request.stateId, int32_t(c.hash));
            EXPECT_TRUE(request.fixedDuration);
            EXPECT_EQ(request.carriedSeconds, 0.25f) << "the time goes to the fixed-time field";
            EXPECT_EQ(request.normalizedOffset, 0.0f);
            EXPECT_EQ(request.transitionDuration, 0.1f);
            EXPECT_EQ(request.transitionTime, 0.5f);
        }
        NewGraph();
    }
}

TEST_F(AnimatorControllerPlayableTest, MinusInfinityKeepsTheCurrentStatePlayingAndStartsAnotherAtZero)
{
    const float minusInfinity = -std::numeric_limits<float>::infinity();
    AnimatorControllerPlayable& playable = Run(MainController());
    ASSERT_EQ(playable.Parameters().SetFloat(kMainSpeed, 0.0f), kParameterDone);
    Prepare(playable, 0.1);
    // Minus infinity stands for "no start time given". For the state that is already current, 101
    // here, the command must not restart it, so no request is recorded.
    playable.PlayOrCrossFade(0, 101, minusInfinity, 0.0f, 0.0f);
    EXPECT_FALSE(playable.GetLayerStateMachineMemory(0)->m_ActiveGotoState) << "the current state: nothing happens";

    playable.PlayOrCrossFade(0, 103, minusInfinity, 0.0f, 0.0f);
    EXPECT_TRUE(playable.GetLayerStateMachineMemory(0)->m_ActiveGotoState);
    // For another state the marker is replaced by 0 before it is stored; an infinite offset must
    // not reach the update.
    EXPECT_EQ(playable.GetControllerRequests()->m_GotoRequests[0].normalizedOffset, 0.0f);

    // A NaN time is not −∞: it is recorded as given.
    playable.PlayOrCrossFade(0, 101, std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f);
    EXPECT_TRUE(std::isnan(playable.GetControllerRequests()->m_GotoRequests[0].normalizedOffset));
}
TEST_F(AnimatorControllerPlayableTest, PlaybackCopiesARecordingOfThisControllerAndRefusesAnother)
{
    AnimatorControllerPlayable& playable = Run(MainController());
    // The reference driver runs the same controller: its memory stands for a recorded frame.
    for (int frame = 0; frame < 6; ++frame)
        Step(playable, 0.1f);
    // A changed parameter and an odd step move the driver to a point the target below does not
    // reach by itself, so the checks can tell copied memory from the target's own.
    m_Driver->SetFloat(kMainSpeed, 0.0f);
    m_Driver->Step(0.37f);
    dynamic_array<uint8_t> bytes;
    WriteControllerMemoryBlob(m_Driver->Memory(), bytes);
    ASSERT_FALSE(bytes.empty());
    // The recording is copied into an aligned block because a byte array does not promise the
    // alignment ControllerMemory needs. A plain memcpy is enough, as the links inside the blob
    // still resolve at the new address. The copy must also be separate from the driver, whose
    // memory is gone once Run is called again.
    void* copy = m_Blobs.Allocate(bytes.size(), 16);
    std::memcpy(copy, bytes.data(), bytes.size());
    ControllerMemory& recorded = *static_cast<ControllerMemory*>(copy);
    NewGraph();

    struct Case
    {
        const char* name;
        bool contiguousFirst;
    };
    for (const Case& c : {Case{"into the contiguous block", true}, Case{"from piece-by-piece memory", false}})
    {
        SCOPED_TRACE(c.name);
        AnimatorControllerPlayable& target = Run(MainController());
        Step(target, 0.1f);
        if (c.contiguousFirst)
        {
            // Saved before the memory is moved into one block, to show that the move keeps the
            // parameter values.
            const float speed = target.GetControllerMemory()->m_Values.Get()->m_Floats[0];
            ASSERT_TRUE(target.MakeControllerMemoryContiguous());
            EXPECT_NE(target.GetControllerMemorySize(), 0u);
            EXPECT_EQ(target.GetControllerMemory()->m_Values.Get()->m_Floats[0], speed) << "the values moved along";
        }
        ControllerMemory* before = target.GetControllerMemory();
        // Taken after the optional move to one block, so the later comparison measures only what
        // the playback copies allocate.
        const int64_t bytes = GetMemoryLabelLiveBytes(kMemAnimation);
        for (int copy = 0; copy < 3; ++copy)
        {
            // Repeated three times because a copy that allocated anew each time would pass after
            // one round but show as growth after several.
            ASSERT_TRUE(target.SetPlaybackControllerMemory(recorded));
        }
        // Fetched again, because in the piece-by-piece case the copy replaces the memory and the
        // earlier pointer is no longer valid.
        ControllerMemory& played = *target.GetControllerMemory();
        if (c.contiguousFirst)
        {
            EXPECT_EQ(&played, before) << "a recording of the same controller fits the block";
            EXPECT_EQ(GetMemoryLabelLiveBytes(kMemAnimation), bytes);
        }
        else
        {
            // The bound allows one new block on top of the old total. If the pieces were kept, or
            // a block were added per copy, the total would exceed it.
            EXPECT_LE(GetMemoryLabelLiveBytes(kMemAnimation), bytes + int64_t(target.GetControllerMemorySize()))
                << "the pieces are freed when the one block replaces them";
        }
        EXPECT_TRUE(played.m_InPlayback);
        const StateMachineMemory& machine = *played.GetStateMachineMemory(0);
        EXPECT_EQ(machine.m_CurrentStateIndex, recorded.GetStateMachineMemory(0)->m_CurrentStateIndex);
        EXPECT_EQ(machine.m_CurrentStatePreviousTime, recorded.GetStateMachineMemory(0)->m_CurrentStatePreviousTime);
        EXPECT_EQ(played.m_Values.Get()->m_Floats[0], 0.0f);
        // Playback leaves the state machines alone.
        Prepare(target, 0.1);
        EXPECT_EQ(machine.m_CurrentStatePreviousTime, recorded.GetStateMachineMemory(0)->m_CurrentStatePreviousTime);
        NewGraph();
    }
    // Freed by hand, since the block belongs to no playable and TearDown would count it as memory
    // left behind.
    m_Blobs.Deallocate(copy);

    // A recording of another controller is refused, whatever its size.
    BuiltController other(TwoMachinesOnOneTrigger(), m_Blobs);
    ControllerMemory* foreign = CreateControllerMemory(other.Constant(), m_Blobs);
    AnimatorControllerPlayable& target = Run(MainController());
    // Gives the playable a single block of known size, so the checks below can show that the
    // refusal left the pointer, the size and the playback flag as they were.
    ASSERT_TRUE(target.MakeControllerMemoryContiguous());
    ControllerMemory* before = target.GetControllerMemory();
    const uint64_t size = target.GetControllerMemorySize();
    {
        LogCapture log;
        EXPECT_FALSE(target.SetPlaybackControllerMemory(*foreign));
        EXPECT_EQ(log.Messages(),
            std::vector<std::string>{"The recorded animator controller memory does not match the playing controller"});
    }
    EXPECT_EQ(target.GetControllerMemory(), before);
    EXPECT_EQ(target.GetControllerMemorySize(), size);
    EXPECT_FALSE(target.GetControllerMemory()->m_InPlayback);
    // Made with the fixture's allocator outside any playable, so it is returned here before
    // TearDown counts the bytes.
    DestroyControllerMemory(foreign, m_Blobs);
    NewGraph();
}
TEST_F(AnimatorControllerPlayableTest, AllocationHandsTheLayersBodyMasksToTheLayerMixerOnce)
{
    ControllerBuild build = MainController();
    AnimatorControllerPlayable& playable = Run(build);
    // The built constant is edited in place, which works because the playable reads the masks when
    // its evaluation memory is allocated, not when the controller is bound.
    LayerConstant& layer = *m_Built->Constant().m_LayerArray.Get()[1].Get();
    layer.m_BodyMaskWord0 = 5;
    layer.m_BodyMaskWord1 = 0;
    layer.m_BodyMaskWord2 = 9;
    AnimatorEvaluationSettings settings;
    playable.AllocateEvaluationMemory(settings);
    EXPECT_TRUE(playable.IsMemoryAllocated());
    const AnimationLayer& mixed = playable.GetLayerMixer()->GetLayer(1);
    EXPECT_EQ(mixed.humanMask.word0, 5u);
    EXPECT_EQ(mixed.humanMask.word1, 0u);
    EXPECT_EQ(mixed.humanMask.word2, 9u);
    EXPECT_EQ(mixed.skeletonMask, nullptr);

    // The constant now says 6, but the layer mixer keeps 5 while the memory is allocated. Only
    // after a deallocation does the next allocation hand over the new mask, so the word reads 5, 5
    // and then 6.
    layer.m_BodyMaskWord0 = 6;
    playable.AllocateEvaluationMemory(settings);
    EXPECT_EQ(playable.GetLayerMixer()->GetLayer(1).humanMask.word0, 5u) << "allocated already: nothing happens";
    playable.DeallocateEvaluationMemory();
    playable.AllocateEvaluationMemory(settings);
    EXPECT_EQ(playable.GetLayerMixer()->GetLayer(1).humanMask.word0, 6u);
    playable.DeallocateEvaluationMemory();
}
TEST_F(AnimatorControllerPlayableTest, EventsAreCollectedWithTheLayerSideAndClipWeights)
{
    AnimatorControllerPlayable& playable = Run(MainController());
    ASSERT_EQ(playable.Parameters().SetFloat(kMainSpeed, 0.0f), kParameterDone);
    // The update sets the state mixer and layer weights that the collected weights are multiplied
    // from.
    Prepare(playable, 0.1);
    // In place of each layer's current clip (input 0, weight 1) and of an unweighted input.
    const auto replace = [&](int32_t layer, int32_t input) {
        AnimationPlayable* side = playable.GetLayerStateMixer(layer)->GetClipMixer(true);
        // The weight is read before the input is disconnected and written back after the recorder
        // is connected, so the recorder takes the clip's place with the same share whatever the
        // graph does to the weight in between.
        const float weight = side->GetInputWeight(input);
        EventWeightRecorder* recorder = CreatePlayable<EventWeightRecorder>(Graph());
        Graph().Disconnect(side, input);
        EXPECT_TRUE(Graph().Connect(recorder, side, 0, input));
        side->SetInputWeight(input, weight);
        return recorder;
    };
    EventWeightRecorder* own = replace(0, 0);
    EventWeightRecorder* synced = replace(1, 0);
    EventWeightRecorder* unweighted = replace(0, 1);
    ASSERT_EQ(playable.GetLayerStateMixer(0)->GetClipMixer(true)->GetInputWeight(1), 0.0f);

    dynamic_array<AnimationClipEventRange> ranges;
    // The weight is multiplied on the way down by layer, side and clip. Layer 0 gives 0.8 * 1 * 1
    // * 1 = 0.8 and layer 1 gives 0.8 * 0.5 * 1 * 1 = 0.4. An input of weight 0 is not visited at
    // all.
    playable.CollectAnimationEvents(ranges, 0.8f);
    EXPECT_EQ(own->weights, std::vector<float>{0.8f});
    EXPECT_EQ(synced->weights, std::vector<float>{0.8f * 0.5f}) << "the synchronised layer's weight";
    EXPECT_TRUE(unweighted->weights.empty());

    playable.SetLayerWeight(1, 0.0f);
    // The new layer weight takes effect through the mixer, so an update has to run between the
    // setter and the next collection.
    Prepare(playable, 0.1);
    playable.CollectAnimationEvents(ranges, 1.0f);
    EXPECT_EQ(own->weights.size(), 2u);
    EXPECT_EQ(synced->weights.size(), 1u) << "a layer of weight 0 gives no events";
}
TEST_F(AnimatorControllerPlayableTest, StaleMemoryAndResetRequestsAreHandedToThePlayableAbove)
{
    AnimatorControllerPlayable& playable = Run(MainController());
    ASSERT_EQ(playable.Parameters().SetFloat(kMainSpeed, 0.0f), kParameterDone);
    AnimationMixerPlayable& above = *CreatePlayable<AnimationMixerPlayable>(Graph());
    AnimationMixerPlayable& top = *CreatePlayable<AnimationMixerPlayable>(Graph());
    ASSERT_TRUE(above.SetInputCount(1));
    ASSERT_TRUE(top.SetInputCount(1));
    // The chain runs from the controller playable through above to top. With two levels over it,
    // the test can tell the topmost playable from the direct parent.
    ASSERT_TRUE(Graph().Connect(&playable, &above, 0, 0));
    ASSERT_TRUE(Graph().Connect(&above, &top, 0, 0));
    AnimatorEvaluationSettings settings;
    for (AnimationPlayable* p : {static_cast<AnimationPlayable*>(&top), static_cast<AnimationPlayable*>(&above)})
    {
        // Both mixers start with their memory allocated and their stale flags cleared, so a flag
        // found later was raised by the controller playable's update.
        p->AllocateEvaluationMemory(settings);
        p->SetFlags(uint8_t(p->GetFlags() & ~(AnimatorOutputPlayable::kDirty | AnimatorOutputPlayable::kRebind)));
    }

    FrameData frame;
    frame.m_DeltaTime = 0.1;
    PlayableTraversalContext context;
    context.m_FrameData = &frame;
    context.m_Playable = &playable;
    // The parent in the context is where the search upwards begins; only the direct parent is
    // given, and top is reached from there.
    context.m_Parent = &above;
    // The controller's own memory is not allocated yet: the topmost animation playable hears it.
    playable.PrepareFrame(context);
    EXPECT_TRUE(top.IsSubtreeMemoryInvalid());
    EXPECT_FALSE(top.IsMemoryInvalid()) << "only the subtree flag";
    EXPECT_FALSE(above.IsSubtreeMemoryInvalid());

    // The masks handed to the layer mixer flag the subtree themselves; clear that too.
    playable.AllocateEvaluationMemory(settings);
    top.SetFlags(uint8_t(top.GetFlags() & ~AnimatorOutputPlayable::kDirty));
    // The playable's own flags are cleared along with those of top. Left set, they would be
    // reported upwards again by the second PrepareFrame.
    playable.SetFlags(uint8_t(playable.GetFlags() & ~(AnimatorOutputPlayable::kDirty | AnimatorOutputPlayable::kRebind)));
    playable.PrepareFrame(context);
    EXPECT_FALSE(top.IsSubtreeMemoryInvalid()) << "nothing stale any more";
    playable.DeallocateEvaluationMemory();
}
TEST_F(AnimatorControllerPlayableTest, GatheringClipsSkipsEmptyAndUnresolvedEntries)
{
    AnimatorControllerPlayable& playable = Run(MainController());
    auto* clip = static_cast<AnimationClip*>(CreateObjectOfType(AnimationClip::GetClassTypeRecord()));
    m_Objects.push_back(clip);
    auto* asset = static_cast<TestAnimatorController*>(playable.GetAnimatorController());
    // Empty, a clip, an ID nothing has, an object that is no clip, the clip again.
    asset->m_ClipIDs.clear();
    // The five ids cover the cases in turn, and only the second and fifth name a clip, so two
    // entries come out. The order of the list is kept and a clip listed twice is gathered twice.
    for (int32_t id : {0, clip->GetInstanceID(), 987654, asset->GetInstanceID(), clip->GetInstanceID()})
        asset->m_ClipIDs.push_back(id);
    dynamic_array<AnimationClip*> clips;
    playable.GatherAnimationClips(clips);
    ASSERT_EQ(clips.size(), 2u);
    EXPECT_EQ(clips[0], clip);
    EXPECT_EQ(clips[1], clip);

    AnimatorControllerPlayable& empty = *CreatePlayable<AnimatorControllerPlayable>(Graph());
    dynamic_array<AnimationClip*> none;
    empty.GatherAnimationClips(none);
    EXPECT_TRUE(none.empty());
}
} // namespace
