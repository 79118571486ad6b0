// An Animator bound to a real controller asset: what binding fills, which animation set a second
// graph's output makes it build, what the clear tells its listeners, and what deactivation and
// the setters leave of the graph.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Animation/AnimationPlayables/AnimationMixerPlayable.h"
#include "Runtime/Animation/AnimationPlayables/AnimationPlayableOutput.h"
#include "Runtime/Animation/Binding/AnimatorBindingSet.h"
#include "Runtime/Animation/Components/Animator.h"
#include "Runtime/Animation/Components/Tests/AnimatorUpdateTestScene.h"
#include "Runtime/Animation/Controllers/AnimatorController.h"
#include "Runtime/Animation/Controllers/AnimatorControllerPlayable.h"
#include "Runtime/Objects/Events/ObjectEventCallback.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Playables/Graph/PlayableGraph.h"

namespace
{
// Puts one Animator per test through Prepare, disturbs it, and reads the outcome from its
// evaluation, its playable context and its graph. The animation set tells the cases apart: its
// address is compared with the set m_Controller holds, so sharing and building anew can be
// distinguished. ForeignOutput supplies a second source from another graph, and RecordEvent
// collects what listeners are told. Steps that release the bindings are followed by Prepare or
// Rebind before the rebuilt state is read.
class AnimatorBindingTest : public AnimatorUpdateTest
{
protected:
    // `userData` must be a std::vector<int32_t> that lives as long as the registration. Codes are
    // appended in order of arrival, so a test can check both which events came and how many.
    static void RecordEvent(void* userData, Object*, int32_t code) { static_cast<std::vector<int32_t>*>(userData)->push_back(code); }

    AnimationPlayableOutput& ForeignOutput(Animator& animator)
    {
        PlayableGraph& graph = m_Playables->NewGraph();
        AnimationMixerPlayable& mixer = *CreatePlayable<AnimationMixerPlayable>(graph);
        AnimationPlayableOutput* output = CreateAnimationPlayableOutput(graph, "Track", 5);
        output->SetSourcePlayable(&mixer);
        // The target is set last, when the output already has its source. This is the call that
        // reaches the Animator, and it costs the Animator its current bindings.
        output->SetTarget(&animator);
        return *output;
    }
};
} // namespace

TEST_F(AnimatorBindingTest, BindingAControllerFillsTheContextFromTheControllersOwnSet)
{
    Animator& animator = AddAnimator("Character");
    ASSERT_TRUE(animator.Prepare());
    EXPECT_TRUE(animator.IsInitialized());
    EXPECT_TRUE(animator.HasBoundPlayables());
    const AnimatorEvaluation& evaluation = animator.GetEvaluation();
    EXPECT_EQ(evaluation.m_AnimationSet, m_Controller->GetAnimationSetBindings()) << "one output: the controller's own set";
    EXPECT_EQ(evaluation.m_AnimationSetRelease, nullptr) << "which the controller keeps";
    const AnimatorPlayableContext& context = animator.GetPlayableContext();
    EXPECT_EQ(context.m_Animator, &animator);
    // These compare addresses, not contents: the context points at the evaluation's own constants,
    // so a context not refreshed after a rebuild could be left with old pointers.
    EXPECT_EQ(context.m_BindingConstant, evaluation.m_CurveBindings->valueSet->constant);
    EXPECT_EQ(context.m_AvatarConstant, evaluation.m_AvatarConstant);
    EXPECT_FALSE(context.m_IsHuman);
    // Asserted, not expected, because the next line indexes element 0.
    ASSERT_EQ(animator.GetControllerPlayables().size(), 1u);
    EXPECT_EQ(animator.GetControllerPlayables()[0], animator.GetInternalControllerPlayable());
    EXPECT_EQ(animator.GetMaxLayerCount(), 1);
}

TEST_F(AnimatorBindingTest, ASecondGraphsOutputMakesTheSetSpanBothSourcesUntilItGoes)
{
    Animator& animator = AddAnimator("Character");
    ASSERT_TRUE(animator.Prepare());
    AnimationPlayableOutput& foreign = ForeignOutput(animator);
    EXPECT_FALSE(animator.IsInitialized()) << "the bindings were released for the new source";
    ASSERT_TRUE(animator.Prepare());
    ASSERT_EQ(animator.GetBoundOutputs().size(), 2u);
    EXPECT_NE(animator.GetEvaluation().m_AnimationSet, m_Controller->GetAnimationSetBindings())
        << "two outputs: a set of its own from every source's clips";
    // A release pointer marks a set the evaluation must give back itself; with one output it is
    // null because the set is the controller's.
    EXPECT_NE(animator.GetEvaluation().m_AnimationSetRelease, nullptr);

    // Clearing the target takes the output off the Animator's list at once, from 2 to 1, before
    // anything is bound again.
    foreign.SetTarget(nullptr);
    EXPECT_EQ(animator.GetBoundOutputs().size(), 1u);
    // Rebind does the binding itself: the Animator is initialized straight after it, with no
    // Prepare in between.
    animator.Rebind();
    ASSERT_TRUE(animator.IsInitialized());
    EXPECT_EQ(animator.GetEvaluation().m_AnimationSet, m_Controller->GetAnimationSetBindings());
}

TEST_F(AnimatorBindingTest, ClearingTheEvaluationTellsTheListenersAndTheLazyCheckBindsAgain)
{
    Animator& animator = AddAnimator("Character");
    ASSERT_TRUE(animator.Prepare());
    std::vector<int32_t> events;
    animator.AddEventCallback(&AnimatorBindingTest::RecordEvent, &events);

    animator.SetRuntimeAnimatorController(m_Controller);
    EXPECT_TRUE(events.empty()) << "the same controller again changes nothing";

    animator.OnDidModifyAvatar();
    // The whole vector is compared, so a second notification for the same clear would fail as well
    // as a missing one.
    EXPECT_EQ(events, std::vector<int32_t>{kObjectEventAnimation});
    EXPECT_FALSE(animator.IsInitialized());
    EXPECT_NE(animator.GetInternalControllerPlayable(), nullptr) << "an enabled Animator keeps its playable";
    EXPECT_TRUE(animator.Prepare());
    // Emptied after Prepare, so that only events raised by the controller change are counted
    // below.
    events.clear();

    animator.OnDidModifyAnimatorController();
    EXPECT_EQ(events, std::vector<int32_t>{kObjectEventAnimation});
    EXPECT_EQ(animator.GetInternalControllerPlayable(), nullptr) << "made again for the changed controller";
    EXPECT_TRUE(animator.Prepare());
    EXPECT_NE(animator.GetInternalControllerPlayable(), nullptr);
    // `events` is a local of this test while the Animator is left to the fixture, so the same
    // function and pointer pair is taken off before the vector goes.
    animator.RemoveEventCallback(&AnimatorBindingTest::RecordEvent, &events);
}

TEST_F(AnimatorBindingTest, ADisabledAnimatorStopsItsGraphAndDropsItsPlayableWhenCleared)
{
    Animator& animator = AddAnimator("Character");
    ASSERT_TRUE(animator.Prepare());
    // Resolved once and used to the end of the test, so this same graph has to survive disabling,
    // rebinding and deactivation.
    PlayableGraph* graph = ResolvePlayableGraphHandle(animator.GetGraphHandle());
    ASSERT_NE(graph, nullptr);
    EXPECT_TRUE(graph->IsPlaying());
    animator.SetEnabled(false);
    EXPECT_FALSE(graph->IsPlaying());
    EXPECT_NE(animator.GetInternalControllerPlayable(), nullptr) << "disabling alone keeps the playable";
    animator.Rebind();
    // Rebinding must not set the graph of a disabled Animator playing again.
    EXPECT_FALSE(graph->IsPlaying());

    animator.SetEnabled(true);
    EXPECT_TRUE(graph->IsPlaying());
    // Enabling alone is enough to have a playable; Prepare runs only afterwards.
    ASSERT_NE(animator.GetInternalControllerPlayable(), nullptr);
    EXPECT_TRUE(animator.Prepare());

    // Deactivated: the evaluation goes, and with it the playable of an Animator no longer in its lists.
    animator.GetGameObjectPtr()->SetActive(false);
    EXPECT_FALSE(animator.GetEvaluation().m_Built);
    EXPECT_EQ(animator.GetInternalControllerPlayable(), nullptr);
    EXPECT_FALSE(graph->IsPlaying());
}
