// What the Animator hands its own playables and its director-side users: a played-back controller
// is stepped from the recorded frame to the time sought, a recording turned forwards again runs
// its state machines itself, the own output's weight scales the frame's root motion, and an added
// dependent hears of motion changes and is unlinked when the Animator goes.
#include <gtest/gtest.h>

#include "Runtime/Animation/Components/Tests/AnimatorUpdateTestScene.h"
#include "Runtime/Animation/Controllers/AnimatorControllerPlayable.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Links/ObjectLinkList.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Playables/Outputs/PlayableOutput.h"

namespace
{
class AnimatorPlaybackTest : public AnimatorUpdateTest
{
protected:
    Animator& Walker(const char* name)
    {
        GameObject& gameObject = AddGameObject(name);
        Animator& animator = *static_cast<Animator*>(gameObject.AddComponentByName("Animator", nullptr));
        animator.SetApplyRootMotion(true);
        animator.SetRuntimeAnimatorController(Controller());
        EXPECT_TRUE(animator.Prepare());
        return animator;
    }

    static float StateTime(const Animator& animator) { return animator.GetAnimatorStateInfo(0, 0).normalizedTime; }
};

TEST_F(AnimatorPlaybackTest, APlayedBackControllerIsSteppedFromTheRecordedFrameToTheTimeSought)
{
    UseRootMotionClip(kRootMotionKeys, true);
    Animator& animator = Walker("Walker");
    animator.StartRecording(20);
    for (int frame = 0; frame < 6; ++frame)
        animator.UpdateManually(0.1f);
    animator.StopRecording();
    animator.StartPlayback();
    ASSERT_EQ(animator.GetRecorderMode(), Animator::kRecorderPlayback);

    // On a recorded frame nothing is left to step; between two frames the rest of the way is.
    struct Case
    {
        float sought;
        float beyondFrame;
    };
    const Case cases[] = {{0.2f, 0.0f}, {0.25f, 0.05f}, {0.38f, 0.08f}};
    animator.SetPlaybackTime(0.2f);
    animator.UpdateManually(0.1f);
    const float atFrame = StateTime(animator);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "sought " << c.sought);
        animator.SetPlaybackTime(c.sought);
        EXPECT_NEAR(animator.PlaybackDelta(), c.beyondFrame, 1e-5f);
        animator.UpdateManually(0.1f);
        const float frameTime = c.sought - c.beyondFrame;
        EXPECT_NEAR(StateTime(animator), atFrame + (frameTime - 0.2f) + c.beyondFrame, 1e-5f)
            << "the state stands at the time sought, not at its recorded frame, and the frame's own 0.1 is not added";
        EXPECT_EQ(animator.PlaybackDelta(), 0.0f);
    }
    animator.StopPlayback();
    EXPECT_FALSE(animator.GetInternalControllerPlayable()->IsInPlayback());
}

// Seeking prepares the Animator first, which hands the controller its speed: a speed that
// stopping a backwards playback took to 0 reaches the controller before the seek, not at the next
// frame's gathering.
TEST_F(AnimatorPlaybackTest, ASeekHandsTheControllerTheAnimatorsSpeedFirst)
{
    UseRootMotionClip(kRootMotionKeys, true);
    Animator& animator = Walker("Walker");
    animator.StartRecording(20);
    for (int frame = 0; frame < 4; ++frame)
        animator.UpdateManually(0.1f);
    animator.StopRecording();
    animator.StartPlayback();
    animator.SetSpeed(-1.0f);
    animator.StopPlayback();
    ASSERT_EQ(animator.GetSpeed(), 0.0f);
    AnimatorControllerPlayable* internal = animator.GetInternalControllerPlayable();
    ASSERT_NE(internal, nullptr);
    ASSERT_EQ(internal->GetSpeed(), -1.0f) << "stopping the playback leaves the controller's speed as it was";
    animator.StartPlayback();
    animator.SetPlaybackTime(0.2f);
    EXPECT_EQ(internal->GetSpeed(), 0.0);
}

TEST_F(AnimatorPlaybackTest, ARecordingTurnedForwardsAgainRunsItsStateMachinesItself)
{
    UseRootMotionClip(kRootMotionKeys, true);
    Animator& animator = Walker("Walker");
    animator.StartRecording(40);
    for (int frame = 0; frame < 6; ++frame)
        animator.UpdateManually(0.1f);
    AnimatorControllerPlayable* internal = animator.GetInternalControllerPlayable();
    ASSERT_NE(internal, nullptr);

    animator.SetSpeed(-1.0f);
    EXPECT_TRUE(internal->IsInPlayback()) << "told at once, before any seek";
    animator.UpdateManually(0.1f);
    animator.UpdateManually(0.1f);
    EXPECT_TRUE(internal->IsInPlayback());

    animator.SetSpeed(1.0f);
    EXPECT_FALSE(internal->IsInPlayback());
    const float before = StateTime(animator);
    for (int frame = 1; frame <= 3; ++frame)
    {
        animator.UpdateManually(0.1f);
        EXPECT_NEAR(StateTime(animator), before + 0.1f * float(frame), 1e-5f) << "forward frame " << frame;
    }
    EXPECT_EQ(animator.GetRecorderMode(), Animator::kRecorderRecord);
    animator.StopRecording();
}

TEST_F(AnimatorPlaybackTest, TheOwnOutputsWeightScalesTheFramesRootMotion)
{
    UseRootMotionClip(kRootMotionKeys, false);
    for (float weight : {1.0f, 0.5f, 0.0f})
    {
        SCOPED_TRACE(testing::Message() << "weight " << weight);
        Animator& animator = Walker("Walker");
        animator.SetOutputWeight(weight);
        PlayableOutput* own = ResolvePlayableOutputHandle(animator.GetOutputHandle());
        ASSERT_NE(own, nullptr);
        EXPECT_EQ(own->GetWeight(), weight);
        Transform& transform = *animator.GetGameObjectPtr()->GetTransform();
        animator.UpdateManually(0.1f);
        animator.UpdateManually(0.1f);
        EXPECT_NEAR(transform.GetPosition().z, weight * (RootMotionHermiteZ(0.2) - RootMotionHermiteZ(0.0)), 1e-4);
        DestroyGameObject(*animator.GetGameObjectPtr());
        m_Roots.pop_back();
    }
}

TEST_F(AnimatorPlaybackTest, AnAddedDependentHearsOfMotionChangesAndIsUnlinkedWhenTheAnimatorGoes)
{
    Animator::RegisterMessageHandlers();
    GetMessageHandlerTable().Build();
    Animator& source = Walker("Source");
    Animator& user = Walker("User");
    ASSERT_TRUE(user.IsInitialized());
    ObjectLinkList userEnd(&user, kMemDynamicArray);
    source.AddDependent(userEnd);
    EXPECT_EQ(userEnd.GetLinkCount(), 1u);

    // The user hears "OnDidDeleteMotion" and lets its evaluation go.
    source.OnDidModifyMotion();
    EXPECT_FALSE(user.IsInitialized());
    EXPECT_EQ(userEnd.GetLinkCount(), 1u);

    DestroyGameObject(*source.GetGameObjectPtr());
    m_Roots.erase(m_Roots.begin());
    EXPECT_EQ(userEnd.GetLinkCount(), 0u) << "the Animator's going undoes the link on both sides";
}
} // namespace
