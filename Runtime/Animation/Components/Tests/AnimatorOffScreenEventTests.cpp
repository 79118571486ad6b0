// An Animator with no renderer below it, run by the graph manager's frame phases on the managed
// runtime: a clip event must reach the GameObject's script in every culling mode that keeps the
// state machine running, even the one that writes no Transform.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/Avatar/Tests/AnimatorTestAssets.h"
#include "Runtime/Animation/Components/Animator.h"
#include "Runtime/Animation/Components/Tests/AnimationSceneTest.h"
#include "Runtime/Animation/Scripting/AnimationModule.h"
#include "Runtime/Animation/Scripting/AnimationModuleBindings.h"
#include "Runtime/Mono/Tests/BehaviourTestScene.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Playables/Graph/PlayableGraph.h"
#include "Runtime/Playables/Graph/Tests/PlayablesTestScope.h"
#include "Runtime/Playables/Manager/PlayableGraphManager.h"

namespace
{
// One controller serves the whole test while walkers come and go around it. AddWalker fills the
// three raw pointers and DropAnimator nulls them, so a non-null m_Animator means a walker is still
// alive and must be dropped before the next is added.
class AnimatorOffScreenEventTest : public AnimationSceneTest
{
protected:
    void SetUp() override
    {
        InitializeAnimationModule();
        AnimationSceneTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be
        // checked here before the scene is used.
        if (HasFatalFailure())
            return;
        PlayWorld();

        // "Hips" rises along x at one unit a second; the event sits at 0.15 s.
        NamedCurveClipDescription walk{"Walk", {}, true, {}};
        // The x curve goes from 0 at 0 s to 1 at 1 s with slope 1, so 0.3 s of play puts Hips at
        // 0.3; y and z stay at 0.
        walk.curves = {{"position:Hips.x", {0, 0, 1, 1, 1, 1, 1, 1}}, {"position:Hips.y", {0, 0, 0, 0, 1, 0, 0, 0}},
            {"position:Hips.z", {0, 0, 0, 0, 1, 0, 0, 0}}};
        NamedClipEvent step;
        // With steps of 0.1 s the event falls inside the second frame, between 0.1 and 0.2, never
        // on a frame boundary where rounding could decide whether it fires.
        step.time = 0.15f;
        step.name = "OnStep";
        step.floatParameter = 0.5f;
        walk.events = {step};
        m_Controller = std::make_unique<NamedCurveController>(OneLoopingClipState(), std::vector<NamedCurveClipDescription>{walk}, "Walk");
        ASSERT_NE(m_Controller->Controller(), nullptr) << m_Controller->Error();
    }
    void TearDown() override
    {
        // Still set only when an assertion ended a case before its own DropAnimator. The walker
        // has to go before the controller it plays is freed.
        if (m_Animator != nullptr)
            DropAnimator();
        m_Controller.reset();
        AnimationSceneTest::TearDown();
        CleanupAnimationModule();
    }

    // A walker with the "Probe" script and the "Hips" child, its Animator in `cullingMode`.
    void AddWalker(int32_t cullingMode)
    {
        m_Walker = &m_Scene.MakeGameObject("Walker");
        m_Hips = m_Scene.MakeGameObject("Hips", m_Walker).GetTransform();
        m_Animator = static_cast<Animator*>(m_Walker->AddComponentByName("Animator", nullptr));
        ASSERT_NE(m_Animator, nullptr);
        m_Scene.AddScript(*m_Walker, "Probe");
        m_Animator->SetCullingMode(cullingMode);
        m_Animator->SetRuntimeAnimatorController(m_Controller->Controller());
        ASSERT_TRUE(m_Animator->Prepare());
        // Discards whatever setup logged, so a case compares only what its frames caused.
        TakeBehaviourLog();
    }
    void DropAnimator()
    {
        m_Animator->SetRuntimeAnimatorController(nullptr);
        // The graph is found through the Animator's handle, so this must come before the
        // GameObject is destroyed.
        if (PlayableGraph* graph = ResolvePlayableGraphHandle(m_Animator->GetGraphHandle()))
            graph->FlushPendingDestroys();
        DestroyGameObject(*m_Walker);
        m_Animator = nullptr;
        m_Walker = nullptr;
        m_Hips = nullptr;
    }
    // One player frame of `delta` seconds through the manager's frame phases.
    static void Frame(float delta)
    {
        // The delta is static state shared by all tests: set before the first phase, and back to 0
        // after the last so that no time passes between frames.
        PlayablesTestEnvironment::s_DeltaTime = delta;
        PlayableGraphManager& manager = GetPlayableGraphManager();
        manager.PrepareFrameUpdate();
        manager.AdvanceTimes();
        manager.EvaluatePhase(3);
        manager.EvaluatePhase(4);
        PlayablesTestEnvironment::s_DeltaTime = 0.0f;
    }

    std::unique_ptr<NamedCurveController> m_Controller;
    GameObject* m_Walker = nullptr;
    Transform* m_Hips = nullptr;
    Animator* m_Animator = nullptr;
};
} // namespace

TEST_F(AnimatorOffScreenEventTest, ModeOneFiresTheClipsEventsWithoutWritingATransformAndModeTwoFiresNone)
{
    struct Case
    {
        int32_t cullingMode;
        float stateTime;
        float hipsX;
        const char* heard;
    };
    // Three frames of 0.1 s each. Mode 0 advances the state, moves Hips and fires the event; mode
    // 1 advances to 0.3 and fires it, but Hips stays at 0; mode 2 leaves the state at 0, so the
    // event is never reached.
    const Case cases[] = {
        {0, 0.3f, 0.3f, "OnStep count=1 f=0.5"},
        {1, 0.3f, 0.0f, "OnStep count=1 f=0.5"},
        {2, 0.0f, 0.0f, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "culling mode " << c.cullingMode);
        // An ASSERT inside the helper leaves only the helper; this wrapper ends the test too,
        // before a null Animator is used.
        ASSERT_NO_FATAL_FAILURE(AddWalker(c.cullingMode));
        ASSERT_EQ(m_Animator->IsVisible(), c.cullingMode == 0) << "no renderer below, and mode 0 counts as seen";
        for (int frame = 0; frame < 3; ++frame)
            Frame(0.1f);
        // The clip lasts one second, so normalized time and seconds are the same number here.
        EXPECT_NEAR(m_Animator->GetAnimatorStateInfo(0, 0).normalizedTime, c.stateTime, 1e-5f);
        EXPECT_NEAR(m_Hips->GetLocalPosition().x, c.hipsX, 1e-5f);
        EXPECT_EQ(TakeBehaviourLog(), c.heard);
        DropAnimator();
    }
}
