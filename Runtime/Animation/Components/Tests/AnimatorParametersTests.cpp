// An Animator driven by two graphs' controller playables (outputs of two graphs targeting it):
// writes reach both and OR their statuses, reads come from the first, the damped set reads the
// last one's value, layer weights go to both, and the neutral answers with no output, with an
// output of no controller playable and without a controller of its own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "Runtime/Animation/AnimationPlayables/AnimationMixerPlayable.h"
#include "Runtime/Animation/AnimationPlayables/AnimationPlayableAllocator.h"
#include "Runtime/Animation/AnimationPlayables/AnimationPlayableOutput.h"
#include "Runtime/Animation/Binding/AnimatorBindingSet.h"
#include "Runtime/Animation/Components/Animator.h"
#include "Runtime/Animation/Controllers/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Controllers/ControllerPlayableParameters.h"
#include "Runtime/Animation/Controllers/Tests/MainControllerFixture.h"
#include "Runtime/Animation/Controllers/Tests/TestAnimatorController.h"
#include "Runtime/Animation/StateMachine/ControllerConstant.h"
#include "Runtime/Animation/StateMachine/ControllerWorkspace.h"
#include "Runtime/Animation/StateMachine/Tests/StateMachineRig.h"
#include "Runtime/Animation/StateMachine/Tests/StateMachineTestKit.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/GameObject/Tests/ObjectModelTestSetup.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Playables/Graph/Tests/PlayablesTestScope.h"

namespace
{
constexpr uint32_t kSpeed = 0xCEE7D1F2u;

// A second controller that has "Speed" (default 0) and nothing else.
ControllerBuild SpeedOnlyController()
{
    ControllerBuild build;
    build.parameters = {{kSpeed, 1, 0.0f}};
    StateMachineBuild machine;
    machine.states = {ClipState("A", 0, 401)};
    build.stateMachines = {machine};
    return build;
}

class AnimatorParametersTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetUpControllerObjectModel();
        m_Animator = static_cast<Animator*>(CreateObjectOfType(Animator::GetClassTypeRecord()));
        ASSERT_NE(m_Animator, nullptr);
    }
    void TearDown() override
    {
        m_Scope.reset();
        DestroyObjectInstance(m_Animator);
        for (Object* object : m_Objects)
            DestroyObjectInstance(object);
        m_Built.clear();
        m_Clips.reset();
        TearDownObjectModelForTest();
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemAnimation), m_AnimationBytes) << "Animation memory left behind";
    }

    // A controller playable of its own graph, bound to the Animator through that graph's output.
    AnimatorControllerPlayable& Bind(const ControllerBuild& build)
    {
        if (m_Clips == nullptr)
        {
            m_Clips = std::make_unique<TestClips>(m_Blobs, std::vector<float>{1.0f, 0.8f, 1.25f});
            m_Bindings.curveMaps = m_Clips->set;
        }
        m_Built.push_back(std::make_unique<BuiltController>(build, m_Blobs));
        auto* controller = static_cast<TestAnimatorController*>(CreateObjectOfType(TestAnimatorController::GetClassTypeRecord()));
        controller->m_Constant = &m_Built.back()->Constant();
        controller->m_Bindings = &m_Bindings;
        m_Objects.push_back(controller);
        PlayableGraph& graph = m_Scope->NewGraph();
        AnimatorControllerPlayable& playable = *CreatePlayable<AnimatorControllerPlayable>(graph);
        playable.SetAnimatorController(controller);
        AnimationPlayableOutput& output = *CreateAnimationPlayableOutput(graph, "Driver", 6);
        output.SetSourcePlayable(&playable);
        output.SetTarget(m_Animator);
        return playable;
    }

    static float FloatOf(AnimatorControllerPlayable& playable, uint32_t id)
    {
        float value = -1.0f;
        EXPECT_EQ(playable.Parameters().GetFloat(id, value), 1u);
        return value;
    }

    int64_t m_AnimationBytes = GetMemoryLabelLiveBytes(kMemAnimation);
    LabelBlobAllocator m_Blobs{kMemAnimation};
    std::unique_ptr<TestClips> m_Clips;
    AnimationSetBindings m_Bindings;
    std::vector<std::unique_ptr<BuiltController>> m_Built;
    std::unique_ptr<PlayablesTestScope> m_Scope = std::make_unique<PlayablesTestScope>();
    std::vector<Object*> m_Objects;
    Animator* m_Animator = nullptr;
};
} // namespace

TEST_F(AnimatorParametersTest, WritesReachEveryControllerPlayableAndOrTheirStatuses)
{
    AnimatorControllerPlayable& main = Bind(MainController());
    AnimatorControllerPlayable& speedOnly = Bind(SpeedOnlyController());
    ASSERT_EQ(m_Animator->GetControllerPlayables().size(), 2u);
    LogCapture log;

    EXPECT_EQ(m_Animator->SetFloat(int32_t(kSpeed), 0.75f), 1) << "1 | 1";
    EXPECT_EQ(FloatOf(main, kSpeed), 0.75f);
    EXPECT_EQ(FloatOf(speedOnly, kSpeed), 0.75f);
    // Only the first controller has the trigger: its success and the other's "missing" combine.
    EXPECT_EQ(m_Animator->SetTrigger(int32_t(kMainJump)), 5);
    EXPECT_EQ(m_Animator->ResetTrigger(int32_t(kMainJump)), 5);
    bool value = true;
    EXPECT_EQ(m_Animator->GetBool(int32_t(kMainJump), value), 1) << "the first playable answers reads";
    EXPECT_FALSE(value);
    EXPECT_EQ(m_Animator->SetInteger(11, 4), 5);
    // A float parameter written as a bool: a type mismatch on the first, missing on the second.
    EXPECT_EQ(m_Animator->SetBool(int32_t(kSpeed), true), 2);
    EXPECT_EQ(m_Animator->SetFloat(999, 1.0f), 4);
    EXPECT_TRUE(log.Entries().empty()) << "refusals are quiet";

    float read = -1.0f;
    EXPECT_EQ(m_Animator->GetFloat(999, read), 4);
    EXPECT_EQ(read, 0.0f);
    int32_t integer = -1;
    EXPECT_EQ(m_Animator->GetInteger(11, integer), 1);
    EXPECT_EQ(integer, 4);
    bool controlled = true;
    EXPECT_EQ(m_Animator->IsParameterControlledByCurve(int32_t(kSpeed), controlled), 1);
    EXPECT_FALSE(controlled);

    m_Animator->SetLayerWeight(0, 0.25f);
    EXPECT_EQ(main.GetLayerWeight(0), 0.25f);
    EXPECT_EQ(speedOnly.GetLayerWeight(0), 0.25f);
    EXPECT_EQ(m_Animator->GetLayerCount(), 2) << "the first playable's layers";
    EXPECT_EQ(m_Animator->GetLayerIndex("No such layer"), -1);
    dynamic_array<AnimatorControllerParameter> parameters(kMemTempAlloc);
    m_Animator->GetParameters(parameters);
    EXPECT_EQ(parameters.size(), 4u);
}

TEST_F(AnimatorParametersTest, TheDampedSetMovesFromTheLastPlayablesValueOrSetsDirectlyWithoutDamping)
{
    AnimatorControllerPlayable& main = Bind(MainController());
    AnimatorControllerPlayable& speedOnly = Bind(SpeedOnlyController());
    ASSERT_EQ(FloatOf(main, kSpeed), 0.5f);
    ASSERT_EQ(FloatOf(speedOnly, kSpeed), 0.0f);

    struct Case
    {
        float value, damp, delta, expected;
    };
    // From 0 (the second playable's value, read last), a tenth of the way for |dt| / (|dt| + T).
    const Case cases[] = {
        {1.0f, 0.9f, 0.1f, 0.1f},
        {1.0f, 0.9f, -0.1f, 0.1f + 0.9f * 0.1f},
        {0.3f, 0.0f, 0.5f, 0.3f},
        {0.6f, -1.0f, 0.5f, 0.6f},
    };
    for (const Case& entry : cases)
    {
        float set = -1.0f;
        EXPECT_EQ(m_Animator->SetFloatDamp(int32_t(kSpeed), entry.value, entry.damp, entry.delta, &set), 1);
        EXPECT_NEAR(set, entry.expected, 1e-6f) << entry.damp << " " << entry.delta;
        EXPECT_EQ(FloatOf(main, kSpeed), set);
        EXPECT_EQ(FloatOf(speedOnly, kSpeed), set);
    }
}

TEST_F(AnimatorParametersTest, AnAnimatorWithoutControllerPlayablesAnswersNeutrally)
{
    // No output at all.
    float value = -1.0f;
    EXPECT_EQ(m_Animator->SetFloat(int32_t(kSpeed), 1.0f), 64);
    EXPECT_EQ(m_Animator->SetFloatDamp(int32_t(kSpeed), 1.0f, 0.5f, 0.1f), 64);
    EXPECT_EQ(m_Animator->GetFloat(int32_t(kSpeed), value), 64);
    EXPECT_EQ(value, 0.0f);
    EXPECT_EQ(m_Animator->GetLayerWeight(0), -1.0f);

    // An output whose source holds no controller playable: writes reach nobody (0), reads 64.
    PlayableGraph& graph = m_Scope->NewGraph();
    AnimationMixerPlayable& mixer = *CreatePlayable<AnimationMixerPlayable>(graph);
    AnimationPlayableOutput& output = *CreateAnimationPlayableOutput(graph, "Mixer", 5);
    output.SetSourcePlayable(&mixer);
    output.SetTarget(m_Animator);
    ASSERT_TRUE(m_Animator->HasBoundPlayables());
    EXPECT_EQ(m_Animator->SetFloat(int32_t(kSpeed), 1.0f), 0);
    EXPECT_EQ(m_Animator->SetTrigger(int32_t(kMainJump)), 0);
    EXPECT_EQ(m_Animator->GetFloat(int32_t(kSpeed), value), 64);
    bool controlled = true;
    EXPECT_EQ(m_Animator->IsParameterControlledByCurve(int32_t(kSpeed), controlled), 64);
    EXPECT_FALSE(controlled);
    EXPECT_EQ(m_Animator->GetLayerIndex("Base Layer"), -1);
    EXPECT_EQ(m_Animator->GetLayerName(0), "");
    EXPECT_FALSE(m_Animator->IsInTransition(0));
    EXPECT_FALSE(m_Animator->HasState(0, 201));
}

TEST_F(AnimatorParametersTest, StateRequestsAndNamesNeedTheAnimatorsOwnController)
{
    AnimatorControllerPlayable& main = Bind(MainController());
    // The playable belongs to another graph: the Animator has no controller of its own, so a
    // script's Play or ResolveHash on it does nothing.
    m_Animator->GotoState(0, 202, 0.0f, 0.0f, false);
    m_Animator->GotoState(0, 202, 0.0f, 0.3f, true);
    ASSERT_NE(main.GetControllerRequests(), nullptr);
    ASSERT_NE(main.GetControllerRequests()->m_GotoRequests, nullptr);
    EXPECT_EQ(main.GetControllerRequests()->m_GotoRequests[0].stateId, 0);
    EXPECT_EQ(m_Animator->ResolveHash(int32_t(kSpeed)), "");
    // Its queries still read that playable.
    EXPECT_TRUE(m_Animator->HasState(0, 201));
    AnimatorStateInfoRecord info{};
    EXPECT_TRUE(m_Animator->GetAnimatorStateInfo(0, 0, info));
    EXPECT_EQ(uint32_t(info.fullPathHash), 201u);
    EXPECT_FALSE(m_Animator->GetAnimatorStateInfo(0, 1, info)) << "no next state outside a transition";
}
