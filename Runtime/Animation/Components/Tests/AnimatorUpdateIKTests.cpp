// The IK passes of the evaluate step on the real managed runtime: a human Animator gets
// "OnAnimatorIK" once per layer whose IK pass is on, in layer order, and a generic Animator
// playing the same controller never does.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Animation/Avatar/AvatarBuilder.h"
#include "Runtime/Animation/Avatar/Tests/BuiltHumanoidTest.h"
#include "Runtime/Animation/Avatar/Tests/ProceduralHumanoidDescription.h"
#include "Runtime/Animation/Blobs/ChainedBlobAllocator.h"
#include "Runtime/Animation/Components/Animator.h"
#include "Runtime/Animation/Components/Avatar.h"
#include "Runtime/Animation/Components/Tests/AnimationSceneTest.h"
#include "Runtime/Animation/Controllers/AnimatorController.h"
#include "Runtime/Animation/Controllers/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Humanoid/Tests/ProceduralHumanoid.h"
#include "Runtime/Animation/StateMachine/ControllerConstant.h"
#include "Runtime/Animation/StateMachine/Tests/ControllerBuilder.h"
#include "Runtime/Mono/Tests/BehaviourTestScene.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Playables/Graph/PlayableGraph.h"
#include "Runtime/Playables/Graph/Tests/PlayablesTestScope.h"
#include "Runtime/Playables/Outputs/PlayableOutput.h"

namespace
{
// One state that plays nothing, on three layers of one state machine.
ControllerBuild ThreeLayers()
{
    ControllerBuild build;
    StateMachineBuild machine;
    StateBuild idle;
    idle.name = "Idle";
    idle.state.nameId = 101;
    idle.state.fullPathId = 201;
    idle.motions = {MotionDescription{}};
    machine.states = {idle};
    build.stateMachines = {machine};
    build.layers = {{0, 0, 1.0f, false}, {0, 0, 1.0f, false}, {0, 0, 1.0f, false}};
    return build;
}

class AnimatorUpdateIKTest : public AnimationSceneTest
{
protected:
    void SetUp() override
    {
        AnimationSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        m_Built = std::make_unique<BuiltController>(ThreeLayers(), m_Blobs);
        m_Controller = static_cast<AnimatorController*>(CreateObjectOfType(AnimatorController::GetClassTypeRecord()));
        m_Controller->SetName("ThreeLayers");
        m_Controller->SetControllerConstant(&m_Built->Constant(), 0);
        m_Controller->ApplyLoadedState(0);
        ASSERT_NE(m_Controller->GetControllerConstant(false), nullptr);
        TakeBehaviourLog();
    }
    void TearDown() override
    {
        if (m_Controller != nullptr)
        {
            m_Controller->SetControllerConstant(nullptr, 0);
            DestroyObjectInstance(m_Controller);
        }
        if (m_Avatar != nullptr)
            DestroyObjectInstance(m_Avatar);
        for (Avatar* avatar : m_OtherAvatars)
            DestroyObjectInstance(avatar);
        AnimationSceneTest::TearDown();
    }

    // The procedural humanoid as GameObjects below one root, with its avatar.
    GameObject& MakeHumanoid()
    {
        const HumanoidRigNodes rig = ProceduralRigNodes(RigOptions());
        std::vector<GameObject*> made;
        for (size_t i = 0; i < rig.names.size(); ++i)
        {
            GameObject* parent = rig.parents[i] >= 0 ? made[size_t(rig.parents[i])] : nullptr;
            GameObject& node = m_Scene.MakeGameObject(rig.names[i].c_str(), parent);
            const BlobFloat3& p = rig.locals[i].t;
            node.GetTransform()->SetLocalPosition(Vector3f(p.x, p.y, p.z));
            made.push_back(&node);
        }
        m_Avatar = static_cast<Avatar*>(CreateObjectOfType(Avatar::GetClassTypeRecord()));
        EXPECT_EQ(std::string(AvatarBuilder::BuildAvatar(*m_Avatar, *made[0], DescribeRig(rig), kHumanOptions).c_str()), "");
        EXPECT_TRUE(m_Avatar->IsHuman());
        return *made[0];
    }

    std::string RunFrame(GameObject& gameObject, Avatar* avatar, const char* script = "AnimatorIKProbe")
    {
        Animator* animator = static_cast<Animator*>(gameObject.AddComponentByName("Animator", nullptr));
        EXPECT_NE(animator, nullptr);
        if (animator == nullptr)
            return "";
        if (avatar != nullptr)
            animator->SetAvatar(avatar);
        animator->SetRuntimeAnimatorController(m_Controller);
        m_Scene.AddScript(gameObject, script);
        TakeBehaviourLog();
        animator->UpdateManually(0.1f);
        return TakeBehaviourLog();
    }

    // One batch over several Animators, as the graphs' evaluation runs it: each Animator's graph
    // prepares its frame, then both steps run over all their outputs at once.
    std::string RunBatch(const std::vector<std::pair<GameObject*, Avatar*>>& rigs)
    {
        std::vector<Animator*> animators;
        for (const auto& [gameObject, avatar] : rigs)
        {
            Animator* animator = static_cast<Animator*>(gameObject->AddComponentByName("Animator", nullptr));
            if (animator == nullptr)
                return "no Animator";
            if (avatar != nullptr)
                animator->SetAvatar(avatar);
            animator->SetRuntimeAnimatorController(m_Controller);
            m_Scene.AddScript(*gameObject, "AnimatorIKProbe");
            animators.push_back(animator);
        }
        dynamic_array<PlayableOutput*> outputs(kMemTempAlloc);
        for (Animator* animator : animators)
        {
            animator->Prepare();
            PlayableGraph* graph = ResolvePlayableGraphHandle(animator->GetGraphHandle());
            PlayableOutput* output = ResolvePlayableOutputHandle(animator->GetOutputHandle());
            if (graph == nullptr || output == nullptr || animator->GetInternalControllerPlayable() == nullptr)
                return "no graph";
            graph->IncrementFrameCounter();
            graph->PrepareFrame(3, 0, 0, 0.1, false);
            graph->IncrementFrameCounter();
            animator->GetInternalControllerPlayable()->AdvanceFirstEvaluation();
            outputs.push_back(output);
        }
        TakeBehaviourLog();
        Animator::UpdateAnimators(outputs, true, true, true);
        return TakeBehaviourLog();
    }

    ChainedBlobAllocator m_Blobs{kMemTempAlloc};
    std::unique_ptr<BuiltController> m_Built;
    AnimatorController* m_Controller = nullptr;
    Avatar* m_Avatar = nullptr;
    std::vector<Avatar*> m_OtherAvatars;
};

TEST_F(AnimatorUpdateIKTest, AHumanAnimatorHearsEachIKLayerInOrderAndAGenericOneNone)
{
    // The middle layer's IK pass off: the passes of layers 0 and 2, in that order.
    m_Built->Constant().m_LayerArray.Get()[1].Get()->m_IKPass = 0;
    EXPECT_EQ(RunFrame(MakeHumanoid(), m_Avatar), "OnAnimatorIK 0 OnAnimatorIK 2");
    EXPECT_EQ(RunFrame(m_Scene.MakeGameObject("Generic"), nullptr), "") << "no IK pass without a human avatar";
}

// Every layer's pass on: each pass after the one before it, and each sees the pose the passes
// before it wrote, the spine bent by layer 1's pass standing bent for layer 2's and not before.
TEST_F(AnimatorUpdateIKTest, EachIKPassRunsAfterThePreviousLayersAndSeesThePoseItWrote)
{
    EXPECT_EQ(RunFrame(MakeHumanoid(), m_Avatar, "AnimatorIKPoseProbe"),
        "OnAnimatorIK 0 rest OnAnimatorIK 1 rest OnAnimatorIK 2 bent");
}
// A script may rebuild or destroy its Animator from an IK pass: the rest of the step then works on
// the records built anew (or on nothing), never on the ones the call freed.
TEST_F(AnimatorUpdateIKTest, AnIKPassThatRebuildsItsAnimatorLeavesTheStepSound)
{
    // The rebuilt records have not been evaluated this frame: the Animator sits out the step's rest.
    EXPECT_EQ(RunFrame(MakeHumanoid(), m_Avatar, "AnimatorIKRebinder"), "OnAnimatorIK 0");
}

TEST_F(AnimatorUpdateIKTest, AnIKPassThatDestroysItsAnimatorEndsItsStep)
{
    GameObject& doomed = MakeHumanoid();
    const int32_t id = doomed.GetInstanceID();
    EXPECT_EQ(RunFrame(doomed, m_Avatar, "AnimatorIKDestroyer"), "OnAnimatorIK 0");
    EXPECT_EQ(FindRegisteredObject(id), nullptr);
}

// Human and generic Animators mixed in one batch: every human one runs its passes, each layer's
// passes in list order before the next layer's, and the generic ones run none.
TEST_F(AnimatorUpdateIKTest, EveryHumanAnimatorOfAMixedBatchHearsItsIKLayers)
{
    m_Built->Constant().m_LayerArray.Get()[1].Get()->m_IKPass = 0;
    GameObject& first = MakeHumanoid();
    m_OtherAvatars.push_back(std::exchange(m_Avatar, nullptr));
    GameObject& second = MakeHumanoid();
    EXPECT_EQ(RunBatch({{&m_Scene.MakeGameObject("Generic"), nullptr}, {&first, m_OtherAvatars[0]},
                  {&m_Scene.MakeGameObject("Generic2"), nullptr}, {&second, m_Avatar}}),
        "OnAnimatorIK 0 OnAnimatorIK 0 OnAnimatorIK 2 OnAnimatorIK 2");
}
} // namespace
