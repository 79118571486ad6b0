// The Animator component as a game adds it: its defaults, the speed rule, culling from the
// renderers below it, its own graph and output, outputs of other graphs that target it, the
// evaluation it clears (telling its listeners) and what happens when it goes.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationPlayables/AnimationMixerPlayable.h"
#include "Runtime/Animation/AnimationPlayables/AnimationPlayableOutput.h"
#include "Runtime/Animation/Avatar/AvatarBuilder.h"
#include "Runtime/Animation/Avatar/HumanDescription.h"
#include "Runtime/Animation/Components/Animator.h"
#include "Runtime/Animation/Components/Avatar.h"
#include "Runtime/Animation/Components/Tests/AnimationSceneTest.h"
#include "Runtime/Animation/Controllers/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Controllers/AnimatorOverrideControllerOperations.h"
#include "Runtime/Animation/Controllers/Tests/TestAnimatorController.h"
#include "Runtime/Animation/Scripting/AnimationModule.h"
#include "Runtime/Animation/Scripting/AnimationModuleBindings.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Mono/Tests/BehaviourTestScene.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/Events/ObjectEventCallback.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Playables/Graph/PlayableGraph.h"
#include "Runtime/Playables/Graph/Tests/PlayablesTestScope.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Renderers/MeshFilter.h"
#include "Runtime/Rendering/Renderers/Renderer.h"

namespace
{
// Drives an Animator in a playing scene and checks, after each change, its graph, bound outputs,
// culling list, evaluation record and the events its listeners receive. The fixture supplies one
// holder GameObject, and its helpers add components or create assets that TearDown destroys.
// Controller and output tests follow one path: a source set on an output gives the Animator a
// bound entry, and losing the source or target removes it. Event counts depend on order, since
// listeners are added after the setup whose clears should not be counted.
class AnimatorTest : public AnimationSceneTest
{
protected:
    void SetUp() override
    {
        AnimationSceneTest::SetUp();
        // A fatal failure in the base SetUp returns from that function only, so without this check
        // the scene would be used half made.
        if (HasFatalFailure())
            return;
        PlayWorld();
        m_Holder = &m_Scene.MakeGameObject("Character");
    }
    void TearDown() override
    {
        // Reverse creation order destroys an override controller before the base controller it
        // refers to, and the base fixture is torn down after both.
        for (auto object = m_Objects.rbegin(); object != m_Objects.rend(); ++object)
            DestroyObjectInstance(*object);
        AnimationSceneTest::TearDown();
    }

    Animator& AddAnimator(GameObject& gameObject)
    {
        Animator* animator = static_cast<Animator*>(gameObject.AddComponentByName("Animator", nullptr));
        EXPECT_NE(animator, nullptr);
        return *animator;
    }

    // The filter and renderer belong to the GameObject, but the mesh is a separate object and so
    // goes into m_Objects. The mesh gets no geometry, because the tests raise visibility events by
    // hand.
    Renderer& AddRenderer(GameObject& gameObject)
    {
        MeshFilter* filter = static_cast<MeshFilter*>(gameObject.AddComponentByName("MeshFilter", nullptr));
        Renderer* renderer = static_cast<Renderer*>(gameObject.AddComponentByName("MeshRenderer", nullptr));
        EXPECT_NE(filter, nullptr);
        EXPECT_NE(renderer, nullptr);
        Mesh* mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
        m_Objects.push_back(mesh);
        filter->SetMesh(mesh);
        return *renderer;
    }

    // The controller stays owned by the fixture, so a test may end with it still assigned to an
    // Animator.
    TestAnimatorController& MakeController()
    {
        auto* controller = static_cast<TestAnimatorController*>(CreateObjectOfType(TestAnimatorController::GetClassTypeRecord()));
        m_Objects.push_back(controller);
        return *controller;
    }

    // userData is the vector that receives the codes. Tests pass the address of a local vector, so
    // they must remove the callback with the same function and pointer before that vector goes out
    // of scope.
    static void RecordEvent(void* userData, Object*, int32_t code) { static_cast<std::vector<int32_t>*>(userData)->push_back(code); }

    GameObject* m_Holder = nullptr;
    // Holds objects made with CreateObjectOfType, which no GameObject owns. Components stay out of
    // it, since they go with their GameObject or are destroyed by the test itself.
    std::vector<Object*> m_Objects;
};
} // namespace

TEST_F(AnimatorTest, ANewAnimatorHasItsDefaultsAndItsOwnGraphWithTheNamedOutputTargetingIt)
{
    Animator& animator = AddAnimator(*m_Holder);
    EXPECT_EQ(animator.GetSpeed(), 1.0f);
    EXPECT_EQ(animator.GetCullingMode(), 0);
    EXPECT_EQ(animator.GetUpdateMode(), 0);
    EXPECT_FALSE(animator.GetApplyRootMotion());
    EXPECT_TRUE(animator.GetHasTransformHierarchy());
    EXPECT_TRUE(animator.GetLogWarnings());
    EXPECT_TRUE(animator.GetFireEvents());
    EXPECT_EQ(animator.GetHumanScale(), 1.0f) << "no avatar";
    EXPECT_FALSE(animator.HasBoundPlayables()) << "no controller: the own output has no source";
    EXPECT_FALSE(animator.IsInitialized());

    // The output's name is spelt as the stored data knows it; its hash is the CRC-32 of the 13 bytes.
    const char name[] = "AnimatorOuput";
    // zlib computes the hash independently of the engine's constant. The length is given as 13
    // because the array has 14 bytes with its terminator.
    EXPECT_EQ(kAnimatorOutputNameHash, uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(name), 13)));
    PlayableGraph* graph = ResolvePlayableGraphHandle(animator.GetGraphHandle());
    ASSERT_NE(graph, nullptr);
    EXPECT_TRUE(graph->IsPlaying());
    ASSERT_EQ(graph->GetOutputCount(), 1);
    auto* output = static_cast<AnimationPlayableOutput*>(graph->GetOutput(0));
    EXPECT_EQ(output->GetNameHash(), kAnimatorOutputNameHash);
    EXPECT_EQ(output->GetTarget(), static_cast<AnimationOutputTarget*>(&animator));
    // Update mode 0 gives the pair 1 and 3, which the later mode changes are compared with.
    EXPECT_EQ(graph->GetUpdateMode(), 1);
    EXPECT_EQ(graph->GetTimeUpdateMode(), 3);

    // Animate physics and unscaled time restart the graph with their timing.
    animator.SetUpdateMode(1);
    // Mode 1 changes only the time mode, from 3 to 0; mode 2 below changes the update mode to 2
    // and brings the time mode back to 3.
    EXPECT_EQ(graph->GetUpdateMode(), 1);
    EXPECT_EQ(graph->GetTimeUpdateMode(), 0);
    animator.SetUpdateMode(2);
    EXPECT_EQ(graph->GetUpdateMode(), 2);
    EXPECT_EQ(graph->GetTimeUpdateMode(), 3);
    // The graph pointer was resolved before both changes, so the same graph was retimed and is
    // running again.
    EXPECT_TRUE(graph->IsPlaying());
}

// An Animator set to animate physics or unscaled time before it first joins its manager gets a
// graph with that timing from the start.
TEST_F(AnimatorTest, TheGraphMadeWhenAnAnimatorJoinsItsManagerTakesItsUpdateMode)
{
    struct Case
    {
        // The mode given to the Animator; the next two fields are the update mode and time update
        // mode its graph must then report.
        int32_t mode;
        int32_t graphMode;
        int32_t timeMode;
    };
    for (const Case& row : {Case{1, 1, 0}, Case{2, 2, 3}, Case{0, 1, 3}})
    {
        SCOPED_TRACE(testing::Message() << "mode " << row.mode);
        GameObject& parked = m_Scene.MakeGameObject("Parked");
        // Deactivating before the Animator is added keeps it from joining its manager, so there is
        // no graph yet when the mode is set.
        parked.SetActive(false);
        Animator& animator = AddAnimator(parked);
        ASSERT_EQ(ResolvePlayableGraphHandle(animator.GetGraphHandle()), nullptr);
        animator.SetUpdateMode(row.mode);
        // Activation makes the graph, which has to pick up the mode stored earlier: mode 2, for
        // example, must give 2 and 3 with no further call.
        parked.SetActive(true);
        PlayableGraph* graph = ResolvePlayableGraphHandle(animator.GetGraphHandle());
        ASSERT_NE(graph, nullptr);
        EXPECT_EQ(graph->GetUpdateMode(), row.graphMode);
        EXPECT_EQ(graph->GetTimeUpdateMode(), row.timeMode);
        EXPECT_TRUE(graph->IsPlaying());
    }
}

// Stored data may hold any integer for either mode: an unknown update mode times the graph as
// the ordinary mode 0 does, and an unknown culling mode culls as mode 1 (the renderers are
// watched, the playables keep running).
TEST_F(AnimatorTest, ModesOutsideTheirRangesActAsTheOrdinaryModes)
{
    Animator& animator = AddAnimator(*m_Holder);
    PlayableGraph* graph = ResolvePlayableGraphHandle(animator.GetGraphHandle());
    ASSERT_NE(graph, nullptr);
    Renderer& renderer = AddRenderer(m_Scene.MakeGameObject("Body", m_Holder));
    // Covers the first values past either end of the range 0 to 2, and both extremes of the
    // integer type.
    for (const int32_t mode : {3, -1, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()})
    {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        // Mode 1 leaves the time mode at 0, so the 3 expected below must come from the unknown
        // mode and not from the previous round.
        animator.SetUpdateMode(1);
        animator.SetUpdateMode(mode);
        // The getter returns the raw number, such as -1; it is treated as an ordinary mode only
        // where it is used.
        EXPECT_EQ(animator.GetUpdateMode(), mode);
        EXPECT_EQ(graph->GetUpdateMode(), 1);
        EXPECT_EQ(graph->GetTimeUpdateMode(), 3);
        EXPECT_TRUE(graph->IsPlaying());

        // Mode 0 lets the renderers go, so the single entry found afterwards was collected by the
        // unknown mode.
        animator.SetCullingMode(0);
        animator.SetCullingMode(mode);
        EXPECT_EQ(animator.GetCullingMode(), mode);
        ASSERT_EQ(animator.GetCullingRenderers().size(), 1u);
        EXPECT_EQ(animator.GetCullingRenderers()[0], renderer.GetInstanceID());
        EXPECT_FALSE(animator.IsVisible());
        // The renderer has not become visible. Mode 2 would cull the playables in this state, so
        // false here tells mode 1 behaviour from mode 2.
        EXPECT_FALSE(animator.ArePlayablesCulled());
    }
}

// A generic avatar has no human, so its Animator answers the neutral human scale of 1, as one
// without an avatar does, and is no human.
TEST_F(AnimatorTest, AGenericAvatarsAnimatorAnswersAHumanScaleOfOne)
{
    GameObject& hips = m_Scene.MakeGameObject("Hips", m_Holder);
    m_Scene.MakeGameObject("Spine", &hips);
    Avatar* avatar = static_cast<Avatar*>(CreateObjectOfType(Avatar::GetClassTypeRecord()));
    m_Objects.push_back(avatar);
    avatar->Reset();
    HumanDescription description;
    // Names the bone made above; the description refers to hierarchy objects by name, so the two
    // spellings have to match.
    description.rootMotionBoneName = "Hips";
    ASSERT_EQ(AvatarBuilder::BuildAvatar(*avatar, *m_Holder, description, AvatarBuilderOptions{kAvatarTypeGeneric, false}), "");
    // The avatar was built in memory rather than loaded, so its loaded state is applied by hand
    // before its validity is checked.
    avatar->ApplyLoadedState(4);
    ASSERT_TRUE(avatar->IsValid());
    ASSERT_FALSE(avatar->IsHuman());

    Animator& animator = AddAnimator(*m_Holder);
    animator.SetAvatar(avatar);
    ASSERT_EQ(animator.GetAvatar(), avatar);
    EXPECT_FALSE(animator.IsHuman());
    EXPECT_EQ(animator.GetHumanScale(), 1.0f);
    // The Animator outlives the avatar, which TearDown destroys before the scene, so the reference
    // is dropped first.
    animator.SetAvatar(nullptr);
}

TEST_F(AnimatorTest, OfflineASpeedBelowZeroOrNaNIsStoredAsZeroWhileTheRecorderKeepsIt)
{
    Animator& animator = AddAnimator(*m_Holder);
    // A comparison with NaN is false, so a plain test for below zero would let it through; it
    // needs its own case.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        int32_t recorderMode;
        float speed;
        float stored;
    } cases[] = {
        {Animator::kRecorderOffline, -1.0f, 0.0f},
        {Animator::kRecorderOffline, nan, 0.0f},
        {Animator::kRecorderOffline, 2.5f, 2.5f},
        {Animator::kRecorderRecord, -1.0f, -1.0f},
        {Animator::kRecorderPlayback, -0.5f, -0.5f},
    };
    for (const auto& c : cases)
    {
        // The mode is written straight through the reference, with no recording started, so only
        // the rule inside SetSpeed is exercised.
        animator.RecorderMode() = c.recorderMode;
        animator.SetSpeed(c.speed);
        EXPECT_EQ(animator.GetSpeed(), c.stored) << "mode " << c.recorderMode << " speed " << c.speed;
    }
    // Restores the offline mode so that the Animator is not torn down claiming a playback that
    // never began.
    animator.RecorderMode() = Animator::kRecorderOffline;
}

TEST_F(AnimatorTest, CullingFollowsTheRenderersBelowTheAnimatorAndTheirEvents)
{
    Animator& animator = AddAnimator(*m_Holder);
    EXPECT_TRUE(animator.IsVisible()) << "mode 0 always animates";

    // No renderer: mode 2 stops the playables, mode 1 keeps them running.
    animator.SetCullingMode(2);
    EXPECT_FALSE(animator.IsVisible());
    EXPECT_TRUE(animator.ArePlayablesCulled());
    animator.SetCullingMode(1);
    EXPECT_FALSE(animator.IsVisible());
    EXPECT_FALSE(animator.ArePlayablesCulled());

    // A renderer two levels down, found by the walk when the mode is set again.
    GameObject& hips = m_Scene.MakeGameObject("Hips", m_Holder);
    GameObject& body = m_Scene.MakeGameObject("Body", &hips);
    Renderer& renderer = AddRenderer(body);
    // The mode is already 1, so no walk takes place and the new renderer goes unnoticed until the
    // mode really changes.
    animator.SetCullingMode(1);
    EXPECT_TRUE(animator.GetCullingRenderers().empty()) << "the current mode again does nothing";
    animator.SetCullingMode(2);
    ASSERT_EQ(animator.GetCullingRenderers().size(), 1u);
    // The list holds instance IDs rather than pointers, so entries are compared by ID.
    EXPECT_EQ(animator.GetCullingRenderers()[0], renderer.GetInstanceID());
    EXPECT_TRUE(animator.ArePlayablesCulled());

    // The renderer's event alone updates the Animator; nothing is evaluated or set again between
    // the event and the check.
    renderer.BecameVisible();
    EXPECT_TRUE(animator.IsVisible());
    EXPECT_FALSE(animator.ArePlayablesCulled());
    renderer.BecameInvisible();
    EXPECT_FALSE(animator.IsVisible());
    EXPECT_TRUE(animator.ArePlayablesCulled());

    // Back to mode 0: the renderers are let go and the Animator animates.
    animator.SetCullingMode(0);
    EXPECT_TRUE(animator.GetCullingRenderers().empty());
    // The callback has to leave the renderer as well as the list, or the renderer would go on
    // notifying an Animator that no longer watches it.
    EXPECT_FALSE(renderer.HasAnyEventCallback());
    EXPECT_TRUE(animator.IsVisible());

    // A destroyed renderer leaves the list and the visibility is recomputed without it.
    animator.SetCullingMode(2);
    renderer.BecameVisible();
    EXPECT_TRUE(animator.IsVisible());
    // The reference dangles after this call. Only the renderer's mesh is in m_Objects, so TearDown
    // does not destroy the renderer a second time.
    DestroyObject(&renderer);
    EXPECT_TRUE(animator.GetCullingRenderers().empty());
    EXPECT_FALSE(animator.IsVisible());
}

TEST_F(AnimatorTest, ARendererAddedToTheAnimatorsGameObjectJoinsItsCulling)
{
    Animator& animator = AddAnimator(*m_Holder);
    animator.SetCullingMode(2);
    ASSERT_TRUE(animator.GetCullingRenderers().empty());
    Renderer& renderer = AddRenderer(*m_Holder);
    // The notification is sent by hand. Whether or not adding the component already sent one, the
    // renderer must end up listed exactly once.
    animator.OnDidAddComponent(&renderer);
    ASSERT_EQ(animator.GetCullingRenderers().size(), 1u);
    animator.OnDidAddComponent(m_Holder->GetTransform());
    EXPECT_EQ(animator.GetCullingRenderers().size(), 1u) << "other components change nothing";
}

TEST_F(AnimatorTest, AControllerMakesTheInternalPlayableTheOwnOutputsSourceAndTheSameOneAgainChangesNothing)
{
    Animator& animator = AddAnimator(*m_Holder);
    TestAnimatorController& controller = MakeController();
    // The controller gets a name but no content; the capture below takes in whatever assigning it
    // logs.
    controller.SetName("Empty");
    {
        LogCapture log;
        animator.SetRuntimeAnimatorController(&controller);
    }
    AnimatorControllerPlayable* playable = animator.GetInternalControllerPlayable();
    ASSERT_NE(playable, nullptr);
    ASSERT_EQ(animator.GetBoundOutputs().size(), 1u);
    EXPECT_EQ(animator.GetBoundOutputs()[0].m_Output, animator.GetOutputHandle());
    // A bound entry pairs an output with its source, so here the Animator's own output must lead
    // to the internal playable.
    EXPECT_EQ(animator.GetBoundOutputs()[0].m_SourcePlayable, playable->Handle());
    ASSERT_EQ(animator.GetControllerPlayables().size(), 1u);
    EXPECT_EQ(animator.GetControllerPlayables()[0], playable);
    EXPECT_EQ(controller.GetUsers().GetLinkCount(), 1u) << "the Animator is among the controller's users";

    std::vector<int32_t> events;
    // Registered after the first assignment, so the clear made by that assignment is not counted.
    animator.AddEventCallback(&AnimatorTest::RecordEvent, &events);
    animator.SetRuntimeAnimatorController(&controller);
    EXPECT_EQ(animator.GetInternalControllerPlayable(), playable) << "no rebind";
    EXPECT_TRUE(events.empty()) << "no evaluation cleared";

    // None: the playable goes, the output has no source, the controller lost its user.
    animator.SetRuntimeAnimatorController(nullptr);
    EXPECT_EQ(animator.GetInternalControllerPlayable(), nullptr);
    EXPECT_TRUE(animator.GetBoundOutputs().empty());
    EXPECT_TRUE(animator.GetControllerPlayables().empty());
    EXPECT_EQ(controller.GetUsers().GetLinkCount(), 0u);
    // Exactly one code is expected: the repeated assignment above added none, and removing the
    // controller clears the evaluation once.
    EXPECT_EQ(events, std::vector<int32_t>{kObjectEventAnimation}) << "the clear tells the skinned renderers";
    animator.RemoveEventCallback(&AnimatorTest::RecordEvent, &events);
}

TEST_F(AnimatorTest, AnOutputOfAnotherGraphIsBoundBesideTheOwnAndRemovingTheInternalSourceEndsRecording)
{
    Animator& animator = AddAnimator(*m_Holder);
    TestAnimatorController& controller = MakeController();
    {
        LogCapture log;
        animator.SetRuntimeAnimatorController(&controller);
    }
    ASSERT_EQ(animator.GetBoundOutputs().size(), 1u);

    PlayableGraph& other = m_Playables.NewGraph();
    AnimationMixerPlayable& mixer = *CreatePlayable<AnimationMixerPlayable>(other);
    // The last argument is the length of the name, 8 for Director.
    AnimationPlayableOutput* output = CreateAnimationPlayableOutput(other, "Director", 8);
    output->SetSourcePlayable(&mixer);
    // The source is already set, so setting the target is enough to bind the output. It takes
    // index 1, behind the Animator's own.
    output->SetTarget(&animator);
    ASSERT_EQ(animator.GetBoundOutputs().size(), 2u);
    EXPECT_EQ(animator.GetBoundOutputs()[1].m_Output, output->Handle());
    EXPECT_EQ(animator.GetBoundOutputs()[1].m_SourcePlayable, mixer.Handle());
    EXPECT_EQ(animator.GetControllerPlayables().size(), 1u) << "the mixer holds no controller";
    output->SetTarget(&animator);
    EXPECT_EQ(animator.GetBoundOutputs().size(), 2u) << "the same output binds once";

    // The own output loses its source: the recorder stops and the controller playable is forgotten.
    animator.RecorderMode() = Animator::kRecorderRecord;
    // The source is removed on the output itself, not through SetRuntimeAnimatorController, so the
    // Animator has to notice the change from the output's side.
    ResolvePlayableOutputHandle(animator.GetOutputHandle())->SetSourcePlayable(nullptr);
    EXPECT_EQ(animator.GetRecorderMode(), Animator::kRecorderOffline);
    EXPECT_EQ(animator.GetInternalControllerPlayable(), nullptr);
    // The own entry at index 0 is gone, so the foreign output moves from index 1 to 0 and stays
    // bound.
    ASSERT_EQ(animator.GetBoundOutputs().size(), 1u);
    EXPECT_EQ(animator.GetBoundOutputs()[0].m_Output, output->Handle()) << "the other keeps its place";
    EXPECT_TRUE(animator.GetControllerPlayables().empty());

    output->SetTarget(nullptr);
    EXPECT_TRUE(animator.GetBoundOutputs().empty());
}

TEST_F(AnimatorTest, ADestroyedAnimatorLetsEveryOutputTargetingItGo)
{
    Animator& animator = AddAnimator(*m_Holder);
    PlayableGraph& other = m_Playables.NewGraph();
    AnimationMixerPlayable& mixer = *CreatePlayable<AnimationMixerPlayable>(other);
    AnimationPlayableOutput* output = CreateAnimationPlayableOutput(other, "Director", 8);
    output->SetSourcePlayable(&mixer);
    output->SetTarget(&animator);
    ASSERT_TRUE(output->IsBound());
    // The handle is copied out first, because the Animator cannot be asked for it once it is
    // destroyed.
    const PlayableGraphHandle own = animator.GetGraphHandle();
    DestroyObject(&animator);
    // The output belongs to another graph and outlives the Animator, so its target must be cleared
    // or it would dangle.
    EXPECT_EQ(output->GetTarget(), nullptr);
    EXPECT_FALSE(output->IsBound());
    // Destroying the graph is a queued command, so the handle is tested only after the manager has
    // processed the queue.
    m_Playables.Manager().ProcessGraphCommands();
    EXPECT_FALSE(own.IsValid()) << "the own graph went with it";
}

TEST_F(AnimatorTest, TheBareHierarchyIsBuiltWhileAnAnimatorWithoutHierarchyOrAvatarStaysUnbuilt)
{
    Animator& animator = AddAnimator(*m_Holder);
    EXPECT_TRUE(animator.GetEvaluation().m_Built) << "built for the bare hierarchy when its loaded state was applied";
    EXPECT_TRUE(animator.GetEvaluation().m_OwnsConstant);
    // A built record without a human answers the neutral 0.5, while the unbuilt record further
    // down answers 0.
    EXPECT_EQ(animator.GetPivotWeight(), 0.5f);
    animator.SetFeetPivotActive(0.25f);
    EXPECT_EQ(animator.GetFeetPivotActive(), 0.25f);
    EXPECT_EQ(animator.GetBoneTransform(0), nullptr) << "not human";
    EXPECT_FALSE(animator.IsBoneTransform(m_Holder->GetTransform()));

    // Optimised away without an avatar: nothing to build the record from.
    animator.SetHasTransformHierarchy(false);
    EXPECT_FALSE(animator.GetEvaluation().m_Built);
    // Applying the loaded state is what built the record the first time; with neither hierarchy
    // nor avatar it must leave it unbuilt.
    animator.ApplyLoadedState(0);
    EXPECT_FALSE(animator.GetEvaluation().m_Built);
    EXPECT_EQ(animator.GetFeetPivotActive(), 0.0f);
    animator.SetFeetPivotActive(0.75f);
    EXPECT_EQ(animator.GetFeetPivotActive(), 0.0f) << "ignored while not built";
    EXPECT_EQ(animator.GetPivotWeight(), 0.0f);
}

TEST_F(AnimatorTest, ApplyingTheLoadedStateOnAnInactiveGameObjectBindsNothingAndKeepsTheCulling)
{
    Animator& animator = AddAnimator(*m_Holder);
    Renderer& renderer = AddRenderer(*m_Holder);
    animator.SetCullingMode(2);
    ASSERT_EQ(animator.GetCullingRenderers().size(), 1u);
    m_Holder->SetActive(false);
    EXPECT_FALSE(animator.GetEvaluation().m_Built) << "deactivated: the evaluation is cleared";
    EXPECT_TRUE(animator.GetCullingRenderers().empty()) << "and the renderers let go";
    // The renderer changes while no callback is attached to it, so the Animator does not hear of
    // it and stays invisible.
    renderer.BecameVisible();
    EXPECT_FALSE(animator.IsVisible());

    animator.ApplyLoadedState(0);
    // Applying the loaded state must respect the inactive GameObject: the record stays unbuilt and
    // the renderer is not collected again.
    EXPECT_FALSE(animator.GetEvaluation().m_Built);
    EXPECT_TRUE(animator.GetCullingRenderers().empty());

    m_Holder->SetActive(true);
    animator.ApplyLoadedState(0);
    EXPECT_TRUE(animator.GetEvaluation().m_Built);
    EXPECT_EQ(animator.GetCullingRenderers().size(), 1u);
    // Collecting the renderers also reads their present visibility, so the change made while the
    // Animator was inactive is not lost.
    EXPECT_TRUE(animator.IsVisible()) << "the renderer said it is visible";
}

TEST_F(AnimatorTest, TheRebuildOfEveryAnimatorClearsAndBuildsEachActiveOne)
{
    Animator& active = AddAnimator(*m_Holder);
    GameObject& parked = m_Scene.MakeGameObject("Parked");
    Animator& inactive = AddAnimator(parked);
    // Deactivated before the listeners are added, so the clear that deactivation causes does not
    // appear in inactiveEvents.
    parked.SetActive(false);
    std::vector<int32_t> activeEvents, inactiveEvents;
    active.AddEventCallback(&AnimatorTest::RecordEvent, &activeEvents);
    inactive.AddEventCallback(&AnimatorTest::RecordEvent, &inactiveEvents);

    Animator::RebuildAllAnimators();
    // One code means one clear, and the record being built afterwards shows that the clear was
    // followed by a rebuild.
    EXPECT_EQ(activeEvents, std::vector<int32_t>{kObjectEventAnimation});
    EXPECT_TRUE(active.GetEvaluation().m_Built);
    EXPECT_FALSE(active.HasStateFlag(kAnimatorBeingRebuilt));
    EXPECT_TRUE(inactiveEvents.empty());
    EXPECT_FALSE(inactive.GetEvaluation().m_Built);

    // Skipped while the final write pass runs.
    active.SetStateFlag(kAnimatorInFinalWritePass, true);
    Animator::RebuildAllAnimators();
    // Still the single event of the first rebuild: an Animator in its final write pass is passed
    // over and not cleared.
    EXPECT_EQ(activeEvents.size(), 1u);
    active.SetStateFlag(kAnimatorInFinalWritePass, false);
    active.RemoveEventCallback(&AnimatorTest::RecordEvent, &activeEvents);
    inactive.RemoveEventCallback(&AnimatorTest::RecordEvent, &inactiveEvents);
}

TEST_F(AnimatorTest, SwappingTwoOverridesOfOneControllerKeepsTheInternalPlayable)
{
    // Installs the global operations that work on override controllers. They are removed at the
    // end of the test so that later tests do not inherit them.
    SetAnimatorOverrideControllerOperations(&TestOverrideControllerOperations());
    Animator& animator = AddAnimator(*m_Holder);
    TestAnimatorController& base = MakeController();
    // The override names its base by instance ID. The explicit reference return type matters,
    // since a deduced one would return a copy.
    const auto makeOverride = [&]() -> TestOverrideController& {
        auto* made = static_cast<TestOverrideController*>(CreateObjectOfType(TestOverrideController::GetClassTypeRecord()));
        m_Objects.push_back(made);
        made->m_Controller = base.GetInstanceID();
        return *made;
    };
    TestOverrideController& first = makeOverride();
    TestOverrideController& second = makeOverride();
    {
        LogCapture log;
        animator.SetRuntimeAnimatorController(&first);
    }
    AnimatorControllerPlayable* playable = animator.GetInternalControllerPlayable();
    ASSERT_NE(playable, nullptr);
    std::vector<int32_t> events;
    animator.AddEventCallback(&AnimatorTest::RecordEvent, &events);
    {
        LogCapture log;
        animator.SetRuntimeAnimatorController(&second);
    }
    EXPECT_EQ(animator.GetInternalControllerPlayable(), playable) << "the running state stays";
    EXPECT_EQ(playable->GetAnimatorController(), &second);
    EXPECT_TRUE(events.empty()) << "nothing was cleared";
    // The user link moves with the exchange, so the first override no longer counts the Animator
    // among its users.
    EXPECT_EQ(first.GetUsers().GetLinkCount(), 0u);
    EXPECT_EQ(second.GetUsers().GetLinkCount(), 1u);

    // The plain controller beneath them resolves to itself: the same playable again.
    {
        LogCapture log;
        animator.SetRuntimeAnimatorController(&base);
    }
    EXPECT_EQ(animator.GetInternalControllerPlayable(), playable);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(second.GetUsers().GetLinkCount(), 0u);

    // Another controller: the evaluation is cleared and a new playable made.
    TestAnimatorController& other = MakeController();
    {
        LogCapture log;
        animator.SetRuntimeAnimatorController(&other);
    }
    EXPECT_EQ(events, std::vector<int32_t>{kObjectEventAnimation});
    // The new playable is recognised by its controller. Comparing addresses would prove little, as
    // a new object may reuse the freed memory.
    ASSERT_NE(animator.GetInternalControllerPlayable(), nullptr);
    EXPECT_EQ(animator.GetInternalControllerPlayable()->GetAnimatorController(), &other);
    EXPECT_EQ(base.GetUsers().GetLinkCount(), 0u);
    animator.RemoveEventCallback(&AnimatorTest::RecordEvent, &events);
    SetAnimatorOverrideControllerOperations(nullptr);
}

TEST_F(AnimatorTest, TheModuleInterfaceAnswersTheRealAnimator)
{
    // Has to come before the interface is fetched, so that the module reports itself present;
    // CleanupAnimationModule undoes it at the end.
    InitializeAnimationModule();
    Animator& animator = AddAnimator(*m_Holder);
    AnimationModuleInterface& module = GetAnimationModuleInterface();
    ASSERT_TRUE(module.IsModulePresent());
    EXPECT_EQ(module.GetAnimatorOf(*m_Holder), &animator);
    // Addresses are compared: the module hands out the Animator's own fence and user list, not
    // copies.
    EXPECT_EQ(module.GetAnimatorJobFence(animator), &animator.GetEvaluation().m_Fence);
    EXPECT_EQ(module.GetAnimatorUserList(animator), &animator.GetDependents());
    // The query takes objects of other types too, and answers null for a GameObject even though an
    // Animator sits on it.
    EXPECT_EQ(module.GetAnimatorJobFence(*m_Holder), nullptr);
    EXPECT_EQ(module.GetAnimatorUserList(*m_Holder), nullptr);

    // A director's output binds through the module and lets go the same way.
    PlayableGraph& other = m_Playables.NewGraph();
    AnimationMixerPlayable& mixer = *CreatePlayable<AnimationMixerPlayable>(other);
    AnimationPlayableOutput* output = CreateAnimationPlayableOutput(other, "Track", 5);
    output->SetSourcePlayable(&mixer);
    module.SetAnimationOutputTarget(*output, &animator);
    EXPECT_EQ(output->GetTargetAnimatorID(), animator.GetInstanceID());
    ASSERT_EQ(animator.GetBoundOutputs().size(), 1u);
    EXPECT_EQ(animator.GetBoundOutputs()[0].m_Output, output->Handle());
    // The GameObject carries the Animator, yet it is not searched for one: passing it clears the
    // target and unbinds the output.
    module.SetAnimationOutputTarget(*output, m_Holder);
    EXPECT_EQ(output->GetTarget(), nullptr) << "what is no Animator targets nothing";
    EXPECT_TRUE(animator.GetBoundOutputs().empty());
    CleanupAnimationModule();
}
