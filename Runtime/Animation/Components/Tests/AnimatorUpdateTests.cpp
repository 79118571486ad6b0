// The Animators' frame update on real Animators playing a real controller: which Animators the
// gathering takes in each step (enabled or forced, culling and the first evaluation, several
// outputs folded with the internal controller playable first, humans only in the IK list), one
// write batch per hierarchy, the manual update, and the threaded waves doing what the inline run
// does.
#include <gtest/gtest.h>

#include "Runtime/Animation/AnimationPlayables/AnimationMixerPlayable.h"
#include "Runtime/Animation/AnimationPlayables/AnimationPlayableOutput.h"
#include "Runtime/Animation/Avatar/AvatarMemory.h"
#include "Runtime/Animation/Components/AnimatorJobs.h"
#include "Runtime/Animation/Components/Tests/AnimatorUpdateTestScene.h"
#include "Runtime/Animation/Components/Tests/CurveClipController.h"
#include "Runtime/Animation/Controllers/AnimatorController.h"
#include "Runtime/Animation/Controllers/AnimatorControllerPlayable.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Playables/Graph/PlayableGraph.h"
#include "Runtime/Playables/Manager/PlayableGraphManager.h"

namespace
{
// With `prepare` true this is the prepare step, with false the evaluating one. `force` also takes
// in disabled Animators, and `ikJobs` may stay null when the IK list does not matter.
dynamic_array<AnimatorJob> Gather(const dynamic_array<PlayableOutput*>& outputs, bool prepare, bool force,
    dynamic_array<AnimatorJob>* ikJobs = nullptr)
{
    dynamic_array<AnimatorJob> jobs(kMemTempAlloc);
    Animator::GatherJobs(outputs, jobs, ikJobs, prepare, force);
    return jobs;
}

TEST_F(AnimatorUpdateTest, AnAnimatorWithAControllerBindsLazilyAndGetsOneEntryNamingItsTransform)
{
    Animator& animator = AddAnimator("Walker");
    // Nothing was bound when the controller was assigned. Prepare does it here, and the internal
    // playable and the output read below depend on it.
    ASSERT_TRUE(animator.Prepare()) << "the lazy check binds it";
    ASSERT_NE(animator.GetInternalControllerPlayable(), nullptr);
    const dynamic_array<PlayableOutput*> outputs = OutputsOf(animator);
    ASSERT_EQ(outputs.size(), 1u);

    dynamic_array<AnimatorJob> jobs = Gather(outputs, true, false);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].animator, &animator);
    const TransformHandle expected = animator.GetGameObjectPtr()->GetTransform()->GetTransformAccess();
    // A Transform is named by its hierarchy and its index in it, so both halves have to match; the
    // index alone would also fit a Transform of another hierarchy.
    EXPECT_EQ(jobs[0].transform.hierarchy, expected.hierarchy);
    EXPECT_EQ(jobs[0].transform.index, expected.index);
    EXPECT_EQ(jobs[0].changeSystemMask, 0u) << "update mode 0";
    ASSERT_EQ(jobs[0].inputs.size(), 1u);
    EXPECT_EQ(ResolvePlayableHandle(jobs[0].inputs[0].playable), static_cast<Playable*>(animator.GetInternalControllerPlayable()));
    EXPECT_TRUE(jobs[0].events.empty());
}

TEST_F(AnimatorUpdateTest, ADisabledAnimatorIsGatheredOnlyWhenForced)
{
    Animator& animator = AddAnimator("Walker");
    ASSERT_TRUE(animator.Prepare());
    // The outputs are collected while the Animator is still enabled, so the list is the same for
    // both calls and it is the gathering itself that must turn the Animator away.
    const dynamic_array<PlayableOutput*> outputs = OutputsOf(animator);
    animator.SetEnabled(false);
    EXPECT_TRUE(Gather(outputs, true, false).empty());
    EXPECT_EQ(Gather(outputs, true, true).size(), 1u);
}

TEST_F(AnimatorUpdateTest, CullingDecidesTheStepsAnInvisibleAnimatorTakesPart)
{
    struct Case
    {
        int32_t cullingMode;
        bool firstEvaluation;
        bool prepared;
    };
    // No renderer below: culling modes 1 and 2 leave it invisible.
    const Case cases[] = {{1, true, true}, {1, false, true}, {2, true, true}, {2, false, false}};
    // Mode 1 is prepared whether or not it was evaluated before, mode 2 only for its first
    // evaluation: {2, true} gives one entry, {2, false} none.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "culling " << c.cullingMode << " first evaluation " << c.firstEvaluation);
        Animator& animator = AddAnimator("Culled");
        animator.SetCullingMode(c.cullingMode);
        ASSERT_TRUE(animator.Prepare());
        ASSERT_FALSE(animator.IsVisible());
        ASSERT_NE(animator.GetEvaluation().m_Scratch, nullptr);
        // The flag is set by hand, so each case picks its side of the first evaluation without
        // running an update.
        animator.GetEvaluation().m_Scratch->m_FirstEval = c.firstEvaluation ? 1 : 0;
        const dynamic_array<PlayableOutput*> outputs = OutputsOf(animator);
        EXPECT_EQ(Gather(outputs, true, false).size(), c.prepared ? 1u : 0u) << "prepare step";
        dynamic_array<AnimatorJob> ik(kMemTempAlloc);
        // This is the evaluating step. It stays empty even for {1, true}, which the prepare step
        // has just accepted, so being prepared does not mean being evaluated.
        EXPECT_TRUE(Gather(outputs, false, false, &ik).empty()) << "never evaluated while invisible";
        EXPECT_TRUE(ik.empty());
    }

    // The counterpart to the cases above: the same evaluating call takes in a visible Animator, so
    // the empty lists came from culling and not from the way the jobs are gathered.
    Animator& visible = AddAnimator("Visible");
    ASSERT_TRUE(visible.Prepare());
    ASSERT_TRUE(visible.IsVisible()) << "culling mode 0 always counts as visible";
    dynamic_array<AnimatorJob> ik(kMemTempAlloc);
    EXPECT_EQ(Gather(OutputsOf(visible), false, false, &ik).size(), 1u);
    EXPECT_TRUE(ik.empty()) << "a generic Animator never joins the IK list";
}

// The Animator tells the playable feeding each bound output whether it is culled (completely
// culled and unseen); the prepare step reads that flag, not the Animator's mode.
TEST_F(AnimatorUpdateTest, TheBoundPlayablesAreToldTheyAreCulledAndThePrepareStepReadsIt)
{
    Animator& animator = AddAnimator("Walker");
    ASSERT_TRUE(animator.Prepare());
    AnimatorControllerPlayable* internal = animator.GetInternalControllerPlayable();
    ASSERT_NE(internal, nullptr);
    EXPECT_FALSE(internal->IsCulled()) << "culling mode 0";

    PlayableGraphManager& manager = GetPlayableGraphManager();
    // A graph of the test's own gives the Animator a source besides its internal playable, so the
    // flag can be seen to reach both.
    const PlayableGraphHandle graphHandle = manager.CreateGraph();
    PlayableGraph* graph = ResolvePlayableGraphHandle(graphHandle);
    ASSERT_NE(graph, nullptr);
    AnimationMixerPlayable* mixer = CreatePlayable<AnimationMixerPlayable>(*graph);
    AnimationPlayableOutput* second = CreateAnimationPlayableOutput(*graph, "Second", 6);
    // The source is connected before the target is set, so there is already a playable to tell
    // when the output binds to the Animator.
    second->SetSourcePlayable(mixer);

    // No renderer below: modes 1 and 2 leave it unseen, and only mode 2 culls the playables. A
    // source bound while culled is told at once.
    animator.SetCullingMode(2);
    // Mode 2 is already set at this point and no later change would pass the flag on, so binding
    // itself has to do it.
    second->SetTarget(&animator);
    EXPECT_TRUE(internal->IsCulled());
    EXPECT_TRUE(mixer->IsCulled()) << "the second graph's source";
    animator.SetCullingMode(1);
    EXPECT_FALSE(internal->IsCulled());
    EXPECT_FALSE(mixer->IsCulled());
    animator.SetCullingMode(2);
    // No renderer exists to report visibility, so the test makes the call itself. The mode stays 2
    // and only the visibility changes.
    animator.OnVisibilityChanged(true);
    EXPECT_FALSE(internal->IsCulled()) << "seen again";
    animator.OnVisibilityChanged(false);
    EXPECT_TRUE(internal->IsCulled());

    // The second output lets go of the Animator before its graph is destroyed, which leaves the
    // Animator's own output as the only one to gather.
    second->SetTarget(nullptr);
    manager.DestroyGraph(graphHandle);
    ASSERT_TRUE(animator.Prepare());
    // The first evaluation has to be over, since until then even a completely culled Animator is
    // taken into the prepare step.
    animator.GetEvaluation().m_Scratch->m_FirstEval = 0;
    const dynamic_array<PlayableOutput*> outputs = OutputsOf(animator);
    EXPECT_TRUE(Gather(outputs, true, false).empty());
    // Only the playable's flag is changed; the Animator is still in mode 2 and unseen, yet it is
    // gathered now.
    internal->SetCulled(false);
    EXPECT_EQ(Gather(outputs, true, false).size(), 1u) << "the playable's flag decides";
}

// Off screen (no renderer below), through the whole frame update: culling mode 1 keeps the state
// machine running but writes no Transform of the hierarchy, mode 2 also stands the state machine
// still; mode 0 animates as ever.
TEST_F(AnimatorUpdateTest, OffScreenModeOneRunsTheStateMachineButWritesNoTransformAndModeTwoStandsStill)
{
    struct Case
    {
        int32_t cullingMode;
        float stateTime;
        float hipsX;
    };
    // Three steps of 0.1 s in a clip of 1 s bring the state to 0.3, and with x equal to the time
    // the hips stand at 0.3 too. Mode 1 reaches 0.3 in the state but leaves the hips at 0, and
    // mode 2 leaves both at 0.
    const Case cases[] = {{0, 0.3f, 0.3f}, {1, 0.3f, 0.0f}, {2, 0.0f, 0.0f}};
    // Two keys of time, value, in slope and out slope: from (0, 0) to (1, 1) with slope 1
    // throughout is a straight line, so the value at time t is t.
    const std::vector<float> rising = {0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    const std::vector<float> still = {0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f};
    // The clip moves x and holds y and z at 0. It is declared outside the loop because all three
    // walkers play it, and it has to outlive each of them.
    CurveClipController clip({CurveClipController::LocalPosition("Hips", {rising, still, still})});
    ASSERT_NE(clip.Controller(), nullptr);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "culling mode " << c.cullingMode);
        GameObject& walker = AddGameObject("Walker");
        // The child carries the name the curve is bound to and exists before Prepare, so that
        // binding finds a Transform to write.
        GameObject& hips = AddGameObject("Hips", &walker);
        Animator& animator = *static_cast<Animator*>(walker.AddComponentByName("Animator", nullptr));
        animator.SetCullingMode(c.cullingMode);
        animator.SetRuntimeAnimatorController(clip.Controller());
        ASSERT_TRUE(animator.Prepare());
        for (int frame = 0; frame < 3; ++frame)
            animator.UpdateManually(0.1f);
        EXPECT_NEAR(animator.GetAnimatorStateInfo(0, 0).normalizedTime, c.stateTime, 1e-5f);
        EXPECT_NEAR(hips.GetTransform()->GetLocalPosition().x, c.hipsX, 1e-5f);
        // The walker is destroyed here and has to leave m_Roots, or TearDown would destroy it
        // again. One pop is enough: the hips have a parent, so they were never listed.
        DestroyGameObject(walker);
        m_Roots.pop_back();
    }
}

TEST_F(AnimatorUpdateTest, TwoOutputsOfOneAnimatorFoldIntoOneEntryWithTheInternalControllerPlayableFirst)
{
    Animator& animator = AddAnimator("Walker");
    ASSERT_TRUE(animator.Prepare());

    // A second graph drives the Animator too; its output is met first.
    PlayableGraphManager& manager = GetPlayableGraphManager();
    const PlayableGraphHandle graphHandle = manager.CreateGraph();
    PlayableGraph* graph = ResolvePlayableGraphHandle(graphHandle);
    ASSERT_NE(graph, nullptr);
    AnimationMixerPlayable* mixer = CreatePlayable<AnimationMixerPlayable>(*graph);
    AnimationPlayableOutput* second = CreateAnimationPlayableOutput(*graph, "Second", 6);
    // A weight unlike the internal output's 1 shows later that each weight stays with its own
    // playable when the entries are put in order.
    second->SetWeight(0.25f);
    second->SetSourcePlayable(mixer);
    second->SetTarget(&animator);
    ASSERT_EQ(animator.GetBoundOutputs().size(), 2u);
    ASSERT_TRUE(animator.Prepare()) << "binds again over both sources";

    dynamic_array<PlayableOutput*> outputs(kMemTempAlloc);
    // The second output is listed first on purpose: if folding merely kept the list's order, the
    // mixer would end up in front of the internal controller playable.
    outputs.push_back(second);
    outputs.push_back(ResolvePlayableOutputHandle(animator.GetOutputHandle()));
    dynamic_array<AnimatorJob> jobs = Gather(outputs, true, false);
    ASSERT_EQ(jobs.size(), 1u);
    ASSERT_EQ(jobs[0].inputs.size(), 2u);
    EXPECT_EQ(ResolvePlayableHandle(jobs[0].inputs[0].playable), static_cast<Playable*>(animator.GetInternalControllerPlayable()));
    EXPECT_EQ(jobs[0].inputs[0].weight, 1.0f);
    EXPECT_EQ(ResolvePlayableHandle(jobs[0].inputs[1].playable), static_cast<Playable*>(mixer));
    EXPECT_EQ(jobs[0].inputs[1].weight, 0.25f);

    // The output is detached while it still exists; destroying the graph takes it and the mixer
    // away.
    second->SetTarget(nullptr);
    manager.DestroyGraph(graphHandle);
}

TEST_F(AnimatorUpdateTest, AddInputPutsTheInternalControllerPlayableFirstAndKeepsTheOthersInOrder)
{
    Animator& animator = AddAnimator("Walker");
    ASSERT_TRUE(animator.Prepare());
    PlayableGraph* graph = ResolvePlayableGraphHandle(animator.GetGraphHandle());
    ASSERT_NE(graph, nullptr);
    AnimationMixerPlayable* a = CreatePlayable<AnimationMixerPlayable>(*graph);
    AnimationMixerPlayable* b = CreatePlayable<AnimationMixerPlayable>(*graph);
    AnimatorJob job;
    // The Animator is set before any input is added, because AddInput gets just a handle and a
    // weight, and the internal playable it puts in front is that of the job's Animator.
    job.animator = &animator;
    job.AddInput(a->Handle(), 0.1f);
    job.AddInput(b->Handle(), 0.2f);
    // The internal playable arrives third and moves to the front, turning a, b into internal, a,
    // b. The later c then goes to the end and does not disturb that.
    job.AddInput(animator.GetInternalControllerPlayable()->Handle(), 0.3f);
    AnimationMixerPlayable* c = CreatePlayable<AnimationMixerPlayable>(*graph);
    job.AddInput(c->Handle(), 0.4f);
    const Playable* expected[] = {animator.GetInternalControllerPlayable(), a, b, c};
    const float weights[] = {0.3f, 0.1f, 0.2f, 0.4f};
    ASSERT_EQ(job.inputs.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(ResolvePlayableHandle(job.inputs[i].playable), expected[i]) << i;
        EXPECT_EQ(job.inputs[i].weight, weights[i]) << i;
    }
}

TEST_F(AnimatorUpdateTest, EntriesOfOneHierarchyShareAWriteBatch)
{
    Animator& first = AddAnimator("Rider");
    // The horse is parented to the rider, so both live in one Transform hierarchy, while the third
    // Animator is a root of its own.
    Animator& nested = AddAnimator("Horse", first.GetGameObjectPtr());
    Animator& apart = AddAnimator("Apart");
    for (Animator* animator : {&first, &nested, &apart})
        ASSERT_TRUE(animator->Prepare());
    dynamic_array<PlayableOutput*> outputs(kMemTempAlloc);
    // The unrelated Animator is listed between the two related ones, so jobs 0 and 2 have to be
    // brought together although they are not neighbours.
    for (Animator* animator : {&first, &apart, &nested})
        outputs.push_back(ResolvePlayableOutputHandle(animator->GetOutputHandle()));
    dynamic_array<AnimatorJob> jobs = Gather(outputs, false, false);
    ASSERT_EQ(jobs.size(), 3u);

    AnimatorWriteBatches batches;
    // With null for the mask every job takes part.
    batches.Build(jobs, nullptr);
    ASSERT_EQ(batches.BatchCount(), 2u);
    for (uint32_t b = 0; b < 2; ++b)
    {
        // `order` holds job indices grouped by batch, and `starts` has one entry more than there
        // are batches: batch b covers order[starts[b]] up to, but not including, order[starts[b +
        // 1]]. Batches of 2 and 1 give starts 0, 2, 3.
        const uint32_t size = batches.starts[b + 1] - batches.starts[b];
        const AnimatorJob& lead = jobs[batches.order[batches.starts[b]]];
        // The test does not rely on which batch comes first, so it tells them apart by their
        // leading job.
        if (lead.animator == &apart)
        {
            EXPECT_EQ(size, 1u);
        }
        else
        {
            ASSERT_EQ(size, 2u) << "the rider and the horse below it";
            EXPECT_EQ(lead.animator, &first) << "list order within the batch";
            EXPECT_EQ(jobs[batches.order[batches.starts[b] + 1]].animator, &nested);
        }
    }

    // One byte per job in the order of `jobs`, where index 1 is the unrelated Animator; a 0 leaves
    // the job out of the batches.
    const uint8_t onlyApart[] = {0, 1, 0};
    // Build runs again on the same object and has to replace the earlier result: one batch is
    // left, not three.
    batches.Build(jobs, onlyApart);
    ASSERT_EQ(batches.BatchCount(), 1u);
    EXPECT_EQ(jobs[batches.order[0]].animator, &apart);
}

TEST_F(AnimatorUpdateTest, TheManualUpdateNeedsAControllerAndAnActiveGameObject)
{
    GameObject& bare = AddGameObject("Bare");
    Animator* plain = static_cast<Animator*>(bare.AddComponentByName("Animator", nullptr));
    ASSERT_NE(plain, nullptr);
    // Without a controller the call has to return quietly and must not create an internal
    // playable.
    plain->UpdateManually(0.1f);
    EXPECT_EQ(plain->GetInternalControllerPlayable(), nullptr) << "nothing to update without a controller";

    Animator& animator = AddAnimator("Walker");
    // Deactivated before any update or Prepare, so if the Animator were bound afterwards, the
    // manual update must have done it.
    animator.GetGameObjectPtr()->SetActive(false);
    animator.UpdateManually(0.1f);
    EXPECT_FALSE(animator.IsInitialized()) << "an inactive GameObject is not bound";

    animator.GetGameObjectPtr()->SetActive(true);
    // Disabling the component differs from deactivating its GameObject: the first does not stop a
    // manual update, the second does.
    animator.SetEnabled(false);
    animator.UpdateManually(0.1f);
    EXPECT_TRUE(animator.IsInitialized()) << "forced: a disabled Animator steps by hand";
    AvatarMemory* scratch = animator.GetEvaluation().m_Scratch;
    ASSERT_NE(scratch, nullptr);
    // A 0 shows that the update ran through to its final pass and did not stop after binding the
    // Animator.
    EXPECT_EQ(scratch->m_FirstEval, 0) << "the final pass ended the first evaluation";
}
} // namespace
