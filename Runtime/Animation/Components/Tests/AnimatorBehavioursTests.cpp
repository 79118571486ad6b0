// An Animator playing a controller with state machine behaviours on the real managed runtime: the
// messages it dispatches from each side's activity (both accepted parameter lists, a misshapen
// method never called, a synchronised layer with its own index), the behaviour lookups by class
// and by state, state requests and names through its own controller playable, and target matching
// with its next-loop window and its interruption; the controller playable found for a controller.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "Runtime/Animation/AnimationPlayables/AnimationPlayableAllocator.h"
#include "Runtime/Animation/AnimationPlayables/AnimationPlayableOutput.h"
#include "Runtime/Animation/Avatar/AvatarRecords.h"
#include "Runtime/Animation/Binding/AnimatorBindingSet.h"
#include "Runtime/Animation/Blobs/Xform.h"
#include "Runtime/Animation/Components/Animator.h"
#include "Runtime/Animation/Components/Tests/PlayingAnimatorTest.h"
#include "Runtime/Animation/Controllers/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Controllers/ControllerPlayableParameters.h"
#include "Runtime/Animation/Controllers/StateMachineBehaviourPlayer.h"
#include "Runtime/Animation/Controllers/Tests/MainControllerFixture.h"
#include "Runtime/Animation/Controllers/Tests/TestAnimatorController.h"
#include "Runtime/Animation/Scripting/AnimationModuleBindings.h"
#include "Runtime/Animation/StateMachine/Tests/StateMachineRig.h"
#include "Runtime/Animation/StateMachine/Tests/StateMachineTestKit.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/Tests/BehaviourTestScene.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Playables/Graph/FrameData.h"
#include "Runtime/Playables/Graph/PlayableGraph.h"
#include "Runtime/Playables/Graph/PlayableTraversal.h"
#include "Runtime/Playables/Graph/Tests/PlayablesTestScope.h"

namespace
{
constexpr uint32_t kIdlePath = 201;

class AnimatorBehavioursTest : public PlayingAnimatorTest
{
protected:
    void SetUp() override
    {
        PlayingAnimatorTest::SetUp();
        m_Controller->m_Names[101] = "Idle";
    }

    uint32_t AddBehaviour(const char* className)
    {
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(CreateObjectOfType(MonoBehaviour::GetClassTypeRecord()));
        behaviour->SetScriptClass(BehaviourTestClass(className));
        behaviour->SetEnabled(true);
        m_Objects.push_back(behaviour);
        m_Controller->m_Behaviours.push_back(behaviour->GetInstanceID());
        return uint32_t(m_Controller->m_Behaviours.size() - 1);
    }
    void AddRange(uint32_t stateId, int32_t layer, const std::vector<uint32_t>& indices)
    {
        m_Controller->AddBehaviourRange(stateId, layer, indices);
    }

    AnimatorControllerPlayable& Play()
    {
        m_Animator->SetRuntimeAnimatorController(m_Controller);
        AnimatorControllerPlayable* playable = m_Animator->GetInternalControllerPlayable();
        EXPECT_NE(playable, nullptr);
        return *playable;
    }

    static void Step(AnimatorControllerPlayable& playable, double deltaTime)
    {
        FrameData frame;
        frame.m_DeltaTime = deltaTime;
        PlayableTraversalContext context;
        context.m_FrameData = &frame;
        context.m_Playable = &playable;
        playable.PrepareFrame(context);
        playable.AdvanceFirstEvaluation();
    }

};
} // namespace

TEST_F(AnimatorBehavioursTest, EnterGoesToBothFormsOnEveryLayerOfTheMachineAndNeverToAMisshapenMethod)
{
    // Both layers of the main controller play one state machine; each has its own range.
    AddRange(kIdlePath, 0, {AddBehaviour("StateMessageProbe"), AddBehaviour("PlayableProbe"), AddBehaviour("MisshapenProbe")});
    AddRange(kIdlePath, 1, {AddBehaviour("SecondProbe")});
    AnimatorControllerPlayable& playable = Play();
    ASSERT_TRUE(m_Animator->IsInitialized());
    ASSERT_TRUE(m_Animator->HasStateMachineBehaviours());
    TakeBehaviourLog();

    Step(playable, 0.1);
    LogCapture log;
    EXPECT_TRUE(m_Animator->DispatchBehaviours(kMessageOnStateEnter | kMessageOnStateUpdate | kMessageOnStateExit));
    const std::string heard = TakeBehaviourLog();
    EXPECT_NE(heard.find("StateMessageProbe."), std::string::npos) << heard;
    EXPECT_NE(heard.find(":201:0"), std::string::npos) << "layer 0: " << heard;
    EXPECT_NE(heard.find("SecondProbe."), std::string::npos) << heard;
    EXPECT_NE(heard.find(":201:1"), std::string::npos) << "the synchronised layer with its own index: " << heard;
    EXPECT_NE(heard.find("PlayableProbe.Enter:201:handle:"), std::string::npos) << "the four-parameter form: " << heard;
    EXPECT_EQ(heard.find("MisshapenProbe"), std::string::npos) << heard;
    EXPECT_TRUE(log.Entries().empty());

    // Nothing but what the mask asks for.
    EXPECT_FALSE(m_Animator->DispatchBehaviours(kMessageOnStateIK));
    EXPECT_EQ(TakeBehaviourLog(), "");
}

TEST_F(AnimatorBehavioursTest, BehavioursAreFoundByClassAndByStateOfTheControllerPlayables)
{
    AddRange(kIdlePath, 0, {AddBehaviour("StateMessageProbe"), AddBehaviour("SecondProbe")});
    AddRange(kIdlePath, 1, {AddBehaviour("ThirdProbe")});
    Play();
    TakeBehaviourLog();
    const ScriptingClassPtr probe = BehaviourTestClass("StateMessageProbe");
    dynamic_array<int32_t> found(kMemTempAlloc);
    m_Animator->GetBehaviours(probe, found);
    EXPECT_EQ(found.size(), 3u) << "the probe and its two subclasses";
    Object* first = m_Animator->GetBehaviour(probe);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetInstanceID(), found[0]);
    EXPECT_EQ(m_Animator->GetBehaviour(BehaviourTestClass("PlayableProbe")), nullptr);

    m_Animator->GetBehaviours(int32_t(kIdlePath), 1, probe, found);
    ASSERT_EQ(found.size(), 1u) << "only the state's behaviours on that layer";
    m_Animator->GetBehaviours(int32_t(kIdlePath), 7, probe, found);
    EXPECT_TRUE(found.empty()) << "a layer outside the controller";
    m_Animator->GetBehaviours(999, 0, probe, found);
    EXPECT_TRUE(found.empty()) << "no such state";

    m_Animator->SetRuntimeAnimatorController(nullptr);
    EXPECT_EQ(m_Animator->GetBehaviour(probe), nullptr) << "without a controller";
}

TEST_F(AnimatorBehavioursTest, StateRequestsAndNamesGoThroughTheAnimatorsOwnControllerPlayable)
{
    AnimatorControllerPlayable& playable = Play();
    EXPECT_EQ(m_Animator->FindControllerPlayable(m_Controller), &playable);
    auto* other = static_cast<TestAnimatorController*>(CreateObjectOfType(TestAnimatorController::GetClassTypeRecord()));
    m_Objects.push_back(other);
    EXPECT_EQ(m_Animator->FindControllerPlayable(other), nullptr) << "a controller nothing plays";
    EXPECT_EQ(m_Animator->FindControllerPlayable(nullptr), nullptr);
    EXPECT_EQ(m_Animator->ResolveHash(101), "Idle");
    EXPECT_EQ(m_Animator->ResolveHash(12345), "") << "a hash no name gave";
    EXPECT_EQ(m_Animator->GetLayerIndex("No such layer"), -1);
    EXPECT_EQ(m_Animator->SetFloat(int32_t(Animator::StringToHash("Speed", 5)), 0.25f), 1);

    // Play "Move" (name 102) on layer 0: the next step starts it.
    m_Animator->GotoState(0, 102, 0.0f, 0.0f, false);
    Step(playable, 0.1);
    AnimatorStateInfoRecord info{};
    ASSERT_TRUE(m_Animator->GetAnimatorStateInfo(0, 0, info));
    EXPECT_EQ(info.nameHash, 102);

    // Without a controller the request goes nowhere.
    m_Animator->SetRuntimeAnimatorController(nullptr);
    m_Animator->GotoState(0, 101, 0.0f, 0.0f, false);
    EXPECT_EQ(m_Animator->ResolveHash(101), "");
}

TEST_F(AnimatorBehavioursTest, AMatchWhoseWindowHasPassedThisLoopIsTakenInTheNext)
{
    // Root motion applied: the record has the motion output a match corrects.
    m_Animator->SetApplyRootMotion(true);
    AnimatorControllerPlayable& playable = Play();
    ASSERT_TRUE(m_Animator->IsInitialized());
    // "Idle" stays ("Speed" below its transition's threshold); four fifths of its length put its
    // normalized time at 0.8.
    ASSERT_EQ(m_Animator->SetFloat(int32_t(Animator::StringToHash("Speed", 5)), 0.0f), 1);
    AnimatorStateInfoRecord info{};
    ASSERT_TRUE(m_Animator->GetAnimatorStateInfo(0, 0, info));
    ASSERT_GT(info.length, 0.0f);
    Step(playable, 0.8 * double(info.length));
    ASSERT_TRUE(m_Animator->GetAnimatorStateInfo(0, 0, info));
    ASSERT_NEAR(info.normalizedTime, 0.8f, 1e-5f);

    ASSERT_NE(m_Animator->GetEvaluation().m_PoseMemory, nullptr);
    ASSERT_NE(m_Animator->GetEvaluation().m_PoseMemory->rootMotion.Get(), nullptr);
    m_Animator->MatchTarget(Vector3f(1, 0, 0), Quaternionf::kIdentity, 6, Vector3f(1, 1, 1), 0.0f, 0.2f, 0.6f);
    EXPECT_FALSE(m_Animator->IsMatchingTarget()) << "no body part 6";
    ASSERT_TRUE(m_Animator->IsInitialized());
    ASSERT_FALSE(playable.IsInTransition(0));
    ASSERT_NE(m_Animator->GetEvaluation().m_FrameInput, nullptr);
    m_Animator->MatchTarget(Vector3f(1, 0, 0), Quaternionf::kIdentity, 0, Vector3f(1, 1, 1), 0.0f, 0.2f, 0.6f);
    ASSERT_TRUE(m_Animator->IsMatchingTarget());
    EXPECT_NEAR(m_Animator->MatchStartTime(), 1.2f, 1e-5f);
    EXPECT_NEAR(m_Animator->GetEvaluation().m_FrameInput->targetNormalizedTime, 1.6f, 1e-5f);

    // A second request while one runs changes nothing.
    m_Animator->MatchTarget(Vector3f(), Quaternionf::kIdentity, 0, Vector3f(1, 1, 1), 0.0f, 0.0f, 0.1f);
    EXPECT_NEAR(m_Animator->MatchStartTime(), 1.2f, 1e-5f);

    // Interrupted with completion the next step moves the matched body or goal the whole remaining way.
    m_Animator->InterruptMatchTarget(true);
    Xform current;
    Xform motionX;
    m_Animator->StepTargetMatch(current, BlobFloat3{}, motionX, 0.9f, 1.5f);
    EXPECT_FLOAT_EQ(motionX.t.x, 1.0f);
    EXPECT_FALSE(m_Animator->IsMatchingTarget());
}

// The same requests from a script on the real runtime: a parameter write reaches the controller
// (an unknown name changes nothing) and a match at 0.8 with the window 0.2-0.6 falls in the next loop.
TEST_F(AnimatorBehavioursTest, ScriptParameterWritesAndMatchesReachTheController)
{
    m_Animator->SetApplyRootMotion(true);
    AnimatorControllerPlayable& playable = Play();
    MonoBehaviour& probe = m_Scene.AddScript(*m_Holder, "AnimatorScriptRequestProbe");
    TakeBehaviourLog();
    CallBehaviourScript(probe, "SetSpeed", nullptr);
    EXPECT_EQ(TakeBehaviourLog(), "Speed set missing none");
    float speed = 0.0f;
    ASSERT_EQ(m_Animator->GetFloat(int32_t(Animator::StringToHash("Speed", 5)), speed), 1);
    EXPECT_EQ(speed, 0.25f);

    ASSERT_EQ(m_Animator->SetFloat(int32_t(Animator::StringToHash("Speed", 5)), 0.0f), 1);
    AnimatorStateInfoRecord info{};
    ASSERT_TRUE(m_Animator->GetAnimatorStateInfo(0, 0, info));
    Step(playable, 0.8 * double(info.length));
    CallBehaviourScript(probe, "Match", nullptr);
    ASSERT_TRUE(m_Animator->IsMatchingTarget());
    EXPECT_NEAR(m_Animator->MatchStartTime(), 1.2f, 1e-5f);
    ASSERT_NE(m_Animator->GetEvaluation().m_FrameInput, nullptr);
    EXPECT_NEAR(m_Animator->GetEvaluation().m_FrameInput->targetNormalizedTime, 1.6f, 1e-5f);
}

// A second controller bound from another graph: a script write that both controllers' parameters
// take succeeds, one that only the second has reaches it but combines to 5 (a failure, with no
// text); the first controller, which answers reads, knows nothing of it.
TEST_F(AnimatorBehavioursTest, AScriptWriteThatOnlyOneBoundControllerTakesReachesItQuietly)
{
    const uint32_t speed = uint32_t(Animator::StringToHash("Speed", 5));
    const uint32_t lean = uint32_t(Animator::StringToHash("Lean", 4));
    AnimatorControllerPlayable& own = Play();
    ControllerBuild build;
    build.parameters = {{speed, 1, 0.0f}, {lean, 1, 0.0f}};
    StateMachineBuild machine;
    machine.states = {ClipState("A", 0, 401)};
    build.stateMachines = {machine};
    BuiltController built(build, m_Blobs);
    auto* second = static_cast<TestAnimatorController*>(CreateObjectOfType(TestAnimatorController::GetClassTypeRecord()));
    second->m_Constant = &built.Constant();
    second->m_Bindings = &m_Bindings;
    m_Objects.push_back(second);
    PlayableGraph& graph = m_Playables.NewGraph();
    AnimatorControllerPlayable& other = *CreatePlayable<AnimatorControllerPlayable>(graph);
    other.SetAnimatorController(second);
    AnimationPlayableOutput& output = *CreateAnimationPlayableOutput(graph, "Driver", 6);
    output.SetSourcePlayable(&other);
    output.SetTarget(m_Animator);
    ASSERT_EQ(m_Animator->GetControllerPlayables().size(), 2u);
    ASSERT_EQ(m_Animator->GetControllerPlayables()[0], &own) << "the Animator's own output comes first";

    MonoBehaviour& probe = m_Scene.AddScript(*m_Holder, "AnimatorScriptRequestProbe");
    TakeBehaviourLog();
    {
        LogCapture log;
        CallBehaviourScript(probe, "SetSpeedAndLean", nullptr);
        EXPECT_TRUE(log.Entries().empty()) << log.Entries().front().message;
    }
    EXPECT_EQ(TakeBehaviourLog(), "Speed 0.5 Lean 0") << "reads come from the Animator's own controller";
    const auto floatOf = [](AnimatorControllerPlayable& playable, uint32_t id) {
        float value = -1.0f;
        const uint32_t status = playable.Parameters().GetFloat(id, value);
        return std::pair{status, value};
    };
    EXPECT_EQ(floatOf(own, speed), std::pair(1u, 0.5f));
    EXPECT_EQ(floatOf(other, speed), std::pair(1u, 0.5f));
    EXPECT_EQ(floatOf(other, lean), std::pair(1u, 0.75f)) << "the write reached the controller that has it";
    EXPECT_EQ(floatOf(own, lean).first, 4u);

    // What the script's two writes answered, which the binding takes as success only when exactly 1.
    LogCapture log;
    EXPECT_EQ(m_Animator->SetFloat(int32_t(speed), 0.5f), 1);
    EXPECT_EQ(m_Animator->SetFloat(int32_t(lean), 0.75f), 5);
    EXPECT_TRUE(log.Entries().empty());

    output.SetTarget(nullptr);
    m_Playables.Forget(graph);
    m_Playables.Manager().DestroyGraph(graph.Handle());
    m_Playables.Manager().ProcessGraphCommands();
}

// The frame update itself dispatches enter/update/exit after the events, on the main thread with
// immediate destruction refused: a behaviour that destroys its Animator at once is told it may not.
TEST_F(AnimatorBehavioursTest, TheFrameUpdateEntersEachSynchronisedLayerAndRefusesImmediateDestruction)
{
    AddRange(kIdlePath, 0, {AddBehaviour("StateMessageProbe"), AddBehaviour("PlayableProbe"), AddBehaviour("MisshapenProbe")});
    AddRange(kIdlePath, 1, {AddBehaviour("SecondProbe"), AddBehaviour("AnimatorDestroyingProbe")});
    Play();
    ASSERT_TRUE(m_Animator->HasStateMachineBehaviours());
    TakeBehaviourLog();
    const int32_t animatorID = m_Animator->GetInstanceID();

    LogCapture log;
    m_Animator->UpdateManually(0.1f);
    const std::string heard = TakeBehaviourLog();
    EXPECT_NE(heard.find("StateMessageProbe.Enter:201:0"), std::string::npos) << heard;
    EXPECT_NE(heard.find("PlayableProbe.Enter:201:handle:"), std::string::npos) << "the four-parameter form: " << heard;
    EXPECT_NE(heard.find("SecondProbe.Enter:201:1"), std::string::npos) << "the synchronised layer's own index: " << heard;
    EXPECT_EQ(heard.find("MisshapenProbe"), std::string::npos) << heard;
    ASSERT_NE(heard.find("AnimatorDestroyingProbe.Enter"), std::string::npos) << heard;
    EXPECT_EQ(FindRegisteredObject(animatorID), m_Animator) << "the Animator outlives a refused DestroyImmediate";
    bool refused = false;
    for (const CapturedLogEntry& entry : log.Entries())
        refused |= entry.message.find("Destroying components immediately is not permitted") != std::string::npos;
    EXPECT_TRUE(refused);
    EXPECT_EQ(GetDestroyRestrictionFlags(), 0u) << "the previous mask is restored";

    // The next frame updates the state it entered, on both layers.
    m_Animator->UpdateManually(0.1f);
    const std::string next = TakeBehaviourLog();
    EXPECT_NE(next.find("StateMessageProbe.Update:201:0"), std::string::npos) << next;
    EXPECT_NE(next.find("SecondProbe.Update:201:1"), std::string::npos) << next;
    EXPECT_EQ(next.find(".Enter"), std::string::npos) << next;
}

// The root-motion pass sends the move message to each layer's state, once per frame update; a
// generic Animator has no IK pass, so its behaviours never hear the IK message.
TEST_F(AnimatorBehavioursTest, TheFrameUpdateSendsMoveToEveryLayerAndNoIKToAGenericAnimator)
{
    AddRange(kIdlePath, 0, {AddBehaviour("MoveAndIKProbe")});
    AddRange(kIdlePath, 1, {AddBehaviour("MoveAndIKProbe")});
    Play();
    TakeBehaviourLog();
    m_Animator->UpdateManually(0.1f);
    EXPECT_EQ(TakeBehaviourLog(), "Move:201:0 Move:201:1");
    m_Animator->UpdateManually(0.1f);
    EXPECT_EQ(TakeBehaviourLog(), "Move:201:0 Move:201:1");
}
