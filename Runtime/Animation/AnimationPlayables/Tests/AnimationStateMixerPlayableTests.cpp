// The controller's state mixer and pose snapshot: the normal and interrupted configurations and
// the rewiring between them (no topology change, untouched ports keeping their weights, the former
// current side's clips emptied), and the snapshot's capture on a frame-state reset and playback.
#include <gtest/gtest.h>

#include "Runtime/Animation/AnimationPlayables/AnimationClipPlayable.h"
#include "Runtime/Animation/AnimationPlayables/AnimationPoseSnapshotPlayable.h"
#include "Runtime/Animation/AnimationPlayables/AnimationStateMixerPlayable.h"
#include "Runtime/Animation/AnimationPlayables/AnimationStateMixerProtocol.h"
#include "Runtime/Animation/AnimationPlayables/Tests/AnimationPlayableFixture.h"
#include "Runtime/Animation/ClipEvaluation/AnimationSet.h"

namespace
{
// Builds the normal configuration the tests start from: the current side on input 0, the next side
// on input 1 and the pose snapshot on input 2. The three pointers let a test follow each playable
// through the rewiring.
class AnimationStateMixerPlayableTest : public AnimationPlayableTest
{
protected:
    // A clip mixer as the controller builds it: two clip playables, then a pose snapshot.
    AnimationMixerPlayable& ClipMixer()
    {
        AnimationMixerPlayable& mixer = New<AnimationMixerPlayable>();
        for (int32_t i = 0; i < 2; ++i)
        {
            AnimationClipPlayable& clip = New<AnimationClipPlayable>();
            // All the clip playables share one clip, so a null clip found later means that the
            // mixer emptied it.
            clip.SetClip(&m_SetClip);
            Connect(clip, mixer, i);
        }
        Connect(New<AnimationPoseSnapshotPlayable>(), mixer, 2);
        // A weight other than 0 shows whether emptying a side wrongly clears its snapshot port as
        // well.
        mixer.SetInputWeight(2, 0.25f);
        return mixer;
    }
    AnimationStateMixerPlayable& StateMixer()
    {
        AnimationStateMixerPlayable& mixer = New<AnimationStateMixerPlayable>();
        m_Current = &ClipMixer();
        m_Next = &ClipMixer();
        m_Snapshot = &New<AnimationPoseSnapshotPlayable>();
        Connect(*m_Current, mixer, 0);
        Connect(*m_Next, mixer, 1);
        Connect(*m_Snapshot, mixer, 2);
        // Tells the mixer which port holds the snapshot; the places of the two sides follow from
        // it.
        mixer.SetPoseInputIndex(2);
        // The connects above are public ones and set the topology flag. Without this reset the
        // tests could not tell whether the rewiring itself had set it.
        mixer.ResetFrameState(m_Settings, nullptr);
        return mixer;
    }

    AnimationSetClip m_SetClip;
    // Null until StateMixer has run, as are the two pointers below.
    AnimationMixerPlayable* m_Current = nullptr;
    AnimationMixerPlayable* m_Next = nullptr;
    AnimationPoseSnapshotPlayable* m_Snapshot = nullptr;
};

TEST_F(AnimationStateMixerPlayableTest, FinishingATransitionPromotesTheNextSideAndEmptiesTheFormerCurrentOne)
{
    AnimationStateMixerPlayable& mixer = StateMixer();
    mixer.SetInputWeight(1, 0.6f);
    // The sides trade places: the former next side moves to input 0, the former current one to
    // input 1. The weight 0.6 belonged to the port's old occupant and is cleared, so that the
    // emptied side does not blend in.
    mixer.FinishTransition();
    EXPECT_EQ(mixer.GetClipMixer(true), m_Next);
    EXPECT_EQ(mixer.GetClipMixer(false), m_Current);
    EXPECT_EQ(mixer.GetPoseSnapshot(), m_Snapshot);
    EXPECT_EQ(mixer.GetInputWeight(1), 0.0f);
    EXPECT_EQ(mixer.GetInputWeight(2), 0.0f);
    EXPECT_FALSE(mixer.HasTopologyChanged()) << "rewiring is internal";
    for (int32_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(m_Current->GetInputWeight(i), 0.0f);
        // The clip playables stay connected and lose just their clip, ready to be filled for the
        // next transition.
        auto* clip = dynamic_cast<AnimationClipPlayable*>(m_Current->GetAnimationInput(i));
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(clip->GetClip(), nullptr);
    }
    EXPECT_EQ(m_Current->GetInputWeight(2), 0.25f) << "the side's pose snapshot keeps its weight";
    auto* kept = dynamic_cast<AnimationClipPlayable*>(m_Next->GetAnimationInput(0));
    EXPECT_EQ(kept->GetClip(), &m_SetClip) << "the new current side plays on";
}

TEST_F(AnimationStateMixerPlayableTest, AnInterruptionFreezesIntoTheSnapshotOnceAndItsEndRestoresTheNormalWiring)
{
    AnimationStateMixerPlayable& mixer = StateMixer();
    mixer.SetInputWeight(1, 0.4f);
    // The first argument says whether the transition is interrupted, the second is the foot IK
    // setting for the snapshot. Ending an interruption that never began must leave the wiring
    // alone.
    mixer.UpdateInterruption(false, true);
    EXPECT_FALSE(mixer.IsInterrupted()) << "nothing to finish in the normal configuration";
    EXPECT_EQ(mixer.GetClipMixer(true), m_Current);

    // Inputs 0 and 2 trade places: the snapshot takes over as the source pose and the former
    // current side is parked at weight 0. Input 1 is not rewired, so its weight of 0.4 survives.
    // The second call finds the mixer interrupted already and must change nothing, or foot IK
    // would turn false.
    mixer.UpdateInterruption(true, true);
    mixer.UpdateInterruption(true, false);
    ASSERT_TRUE(mixer.IsInterrupted());
    EXPECT_EQ(mixer.GetPoseInputIndex(), 0);
    EXPECT_EQ(mixer.GetInputPlayable(0), m_Snapshot);
    EXPECT_EQ(mixer.GetInputPlayable(1), m_Next);
    EXPECT_EQ(mixer.GetInputPlayable(2), m_Current);
    EXPECT_EQ(mixer.GetInputWeight(1), 0.4f) << "the next side keeps its transition weight";
    EXPECT_EQ(mixer.GetInputWeight(2), 0.0f);
    EXPECT_TRUE(m_Snapshot->GetFootIK()) << "interrupted once, with the first call's foot IK";
    EXPECT_FALSE(mixer.HasTopologyChanged());

    // The end does not bring back the old order of the sides. The next side, which the transition
    // was heading for, becomes the current one on input 0, the parked side becomes the next one on
    // input 1, and the snapshot returns to input 2.
    mixer.UpdateInterruption(false, false);
    EXPECT_FALSE(mixer.IsInterrupted());
    EXPECT_EQ(mixer.GetPoseInputIndex(), 2);
    EXPECT_EQ(mixer.GetInputPlayable(0), m_Next);
    EXPECT_EQ(mixer.GetInputPlayable(1), m_Current);
    EXPECT_EQ(mixer.GetInputPlayable(2), m_Snapshot);
    EXPECT_FALSE(m_Snapshot->GetFootIK());
    EXPECT_EQ(mixer.GetInputWeight(1), 0.0f);
    EXPECT_EQ(mixer.GetInputWeight(2), 0.0f);
}

TEST_F(AnimationStateMixerPlayableTest, ThePoseInputIndexIsKeptModuloThree)
{
    AnimationStateMixerPlayable& mixer = New<AnimationStateMixerPlayable>();
    // 5 wraps to 2 and 3 to 0. The −1 is the case to watch: in C++ −1 % 3 is −1, so a plain
    // remainder would give an index below the ports, where 2 is expected.
    for (auto [given, kept] : {std::pair{5, 2}, std::pair{3, 0}, std::pair{-1, 2}, std::pair{1, 1}})
    {
        mixer.SetPoseInputIndex(given);
        EXPECT_EQ(mixer.GetPoseInputIndex(), kept) << given;
    }
}

TEST_F(AnimationStateMixerPlayableTest, ASnapshotCapturesOnRequestAndPlaysTheFrozenPoseBack)
{
    // Makes bone 0 the root transform, which splits the work: bone 1 belongs to the pose pass,
    // bone 0 to the root-motion pass.
    m_Settings.rootPositionIndex = 0;
    m_Settings.rootRotationIndex = 0;
    m_Settings.rootScaleIndex = 0;
    m_Settings.rootTransform = true;
    m_Settings.hasRootMotion = true;
    AnimationPoseSnapshotPlayable& snapshot = New<AnimationPoseSnapshotPlayable>();
    snapshot.AllocateEvaluationMemory(m_Settings);
    AnimationNodeOutput* frozen = NewOutput();
    frozen->values->m_Positions[0] = BlobFloat4{1.0f, 0.0f, 0.0f, 0.0f};
    frozen->values->m_Positions[1] = BlobFloat4{2.0f, 0.0f, 0.0f, 0.0f};
    frozen->valueMask->m_Positions[0] = 1;
    frozen->valueMask->m_Positions[1] = 1;
    frozen->rootMotion->velocity = BlobFloat4{3.0f, 0.0f, 0.0f, 0.0f};

    // The first reset hands over a result without a request, so the snapshot stays empty and the
    // pose pass writes nothing.
    snapshot.ResetFrameState(m_Settings, frozen);
    EvaluatePose(snapshot);
    EXPECT_EQ(m_Output->valueMask->m_Positions[1], 0) << "nothing captured without a request";

    snapshot.RequestCapture();
    // With no result there is nothing to copy. Keeping the request lets the next reset that has a
    // result carry it out.
    snapshot.ResetFrameState(m_Settings, nullptr);
    EXPECT_TRUE(snapshot.IsCaptureRequested()) << "a reset without a result keeps the request";
    snapshot.ResetFrameState(m_Settings, frozen);
    EXPECT_FALSE(snapshot.IsCaptureRequested());
    // Changing the source after the capture proves that the snapshot holds a copy: it must still
    // play back 2 and not 99.
    frozen->values->m_Positions[1].x = 99.0f;

    EvaluatePose(snapshot);
    EXPECT_EQ(m_Output->values->m_Positions[1].x, 2.0f) << "the pose as it was frozen";
    EXPECT_EQ(m_Output->valueMask->m_Positions[0], 0) << "the root transform is the root-motion pass's";
    // The second pass supplies what the pose pass left out: the root's position and the stored
    // velocity, along with the mark that root motion is present.
    EvaluateRootMotion(snapshot);
    EXPECT_EQ(m_Output->values->m_Positions[0].x, 1.0f);
    EXPECT_EQ(m_Output->valueMask->m_Positions[0], 1);
    EXPECT_EQ(m_Output->rootMotion->velocity.x, 3.0f);
    EXPECT_EQ(m_Output->hasRootMotion, 1);
    // The captured pose lives in the evaluation memory and goes with it.
    snapshot.DeallocateEvaluationMemory();
    EXPECT_EQ(snapshot.GetSnapshot(), nullptr);
}
} // namespace

namespace
{
using AnimationStateMixerProtocolTest = AnimationStateMixerPlayableTest;

// The state machine step's view: sides over the clip mixers, the fallback flag and the active
// input's flag reaching the pose snapshots, the completed transition and the interruption.
TEST_F(AnimationStateMixerProtocolTest, TheStepSeesTheClipMixersAsSidesAndTheSnapshotsAsItsFlags)
{
    // Starts in the normal configuration, so the side asked for with true is the clip mixer on
    // input 0.
    AnimationStateMixerPlayable& mixer = StateMixer();
    AnimationStateMixerProtocol protocol(mixer);
    StateSidePlayable* current = protocol.GetSide(true);
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->GetInputCount(), 3u);
    EXPECT_EQ(current->GetInputClip(0), dynamic_cast<AnimationClipPlayable*>(m_Current->GetAnimationInput(0)));
    EXPECT_EQ(current->GetInputClip(2), nullptr) << "the last input is the pose snapshot";
    // As a signed 32-bit index this value is negative. It must give null like other ports that do
    // not exist.
    EXPECT_EQ(current->GetInputClip(0x80000000u), nullptr);
    current->SetInputWeight(1, 0.75f);
    EXPECT_EQ(m_Current->GetInputWeight(1), 0.75f);
    // −1 reports a port that does not exist; it cannot be confused with a weight of 0.
    EXPECT_EQ(current->GetInputWeight(9), -1.0f);

    auto* fallback = dynamic_cast<AnimationPoseSnapshotPlayable*>(m_Current->GetAnimationInput(2));
    ASSERT_NE(fallback, nullptr);
    // Neither a flag on a clip's input nor a cleared flag on the snapshot's input may request a
    // capture; it takes a set flag on input 2.
    current->SetInputFlag(0, 1);
    current->SetInputFlag(2, 0);
    EXPECT_FALSE(fallback->IsCaptureRequested());
    current->SetInputFlag(2, 1);
    EXPECT_TRUE(fallback->IsCaptureRequested()) << "the fallback's flag freezes the side's pose";

    protocol.SetInputWeight(1, 0.5f);
    EXPECT_EQ(mixer.GetInputWeight(1), 0.5f);
    EXPECT_EQ(protocol.GetInputWeight(3), -1.0f);
    EXPECT_NE(protocol.GetActiveInput(), 0);
    protocol.Interrupt(true);
    EXPECT_EQ(protocol.GetActiveInput(), 0) << "interrupted: the snapshot is the active input";
    // The active input is now the mixer's own snapshot, so flagging it requests a capture there,
    // to be carried out by a later frame-state reset.
    protocol.FlagActiveInput();
    EXPECT_TRUE(m_Snapshot->IsCaptureRequested());
    // Ends the interruption in the same way as UpdateInterruption with false: the side on input 1
    // becomes the current one.
    protocol.Clean();
    EXPECT_FALSE(mixer.IsInterrupted());
    // Asking twice must give the same side object, so that the step can compare or keep the
    // pointer between calls.
    EXPECT_EQ(protocol.GetSide(true), protocol.GetSide(true));
    EXPECT_EQ(mixer.GetClipMixer(true), m_Next);
}

TEST_F(AnimationStateMixerProtocolTest, StateSettingsDriveTheClipOnceTheStepWritesThem)
{
    AnimationClipPlayable& clip = New<AnimationClipPlayable>();
    clip.SetSpeedFactor(2.0f);
    // Nothing has touched the state settings yet, so the evaluation must not overwrite the speed
    // set above with their defaults.
    EvaluatePose(clip);
    EXPECT_EQ(clip.GetSpeedFactor(), 2.0f) << "a script's clip keeps its own settings";
    StateClipSettings& settings = clip.Settings();
    settings.m_TimeScale = -0.5f;
    settings.m_WriteDefaults = true;
    settings.m_IKOnFeet = false;
    // With the settings written, evaluation follows the state: the speed of 2 gives way to −0.5,
    // and the flags for default values and foot IK come from the settings too. It also has to cope
    // with a playable that has no clip.
    EvaluatePose(clip);
    EXPECT_TRUE(clip.IsStateDriven());
    EXPECT_EQ(clip.GetSpeedFactor(), -0.5f);
    EXPECT_TRUE(clip.GetWriteDefaultValues());
    EXPECT_FALSE(clip.GetApplyFootIK());
    EXPECT_FALSE(clip.PlaysAnimationClip()) << "no clip set";
}
} // namespace
