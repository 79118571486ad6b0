// The clip playable on a hand-built streamed clip bound into the three-bone layout: sampled values
// against the test's own Hermite evaluation of the keys, defaults and the pose so far for what it
// does not animate, an empty playable, the clip's memory across SetClip, looping, and the advance
// rules for events.
#include <cmath>

#include <gtest/gtest.h>

#include "Runtime/Animation/AnimationPlayables/AnimationClipEventRange.h"
#include "Runtime/Animation/AnimationPlayables/AnimationClipPlayable.h"
#include "Runtime/Animation/AnimationPlayables/AnimationLayerMixerPlayable.h"
#include "Runtime/Animation/AnimationPlayables/AnimationMixerPlayable.h"
#include "Runtime/Animation/AnimationPlayables/Tests/AnimationPlayableFixture.h"
#include "Runtime/Animation/AnimationPlayables/Tests/StreamedTestClip.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Objects/GameObject/Tests/ObjectModelTestSetup.h"
#include "Runtime/Animation/Blobs/ClipMuscleConstant.h"
#include "Runtime/Animation/ClipEvaluation/AnimationSet.h"
#include "Runtime/Animation/Humanoid/MuscleBindingNames.h"

namespace
{
// The cubic Hermite segment between two keys.
class AnimationClipPlayableTest : public AnimationPlayableTest
{
protected:
    // A failed ASSERT here keeps the test body from running, so the tests can use the clip without
    // checking it.
    void SetUp() override
    {
        AnimationPlayableTest::SetUp();
        ASSERT_NE(m_TestClip.clip, nullptr);
    }

    // The clip is set before the allocation, because the evaluation memory is made for the clip
    // the playable has at that moment; setting another one later flags it stale.
    AnimationClipPlayable& NewClip(const AnimationSetClip* clip)
    {
        AnimationClipPlayable& playable = New<AnimationClipPlayable>();
        playable.SetClip(clip);
        playable.AllocateEvaluationMemory(m_Settings);
        return playable;
    }
    void EvaluateAt(AnimationClipPlayable& playable, double time)
    {
        playable.SetTime(time);
        // Marks left by an earlier evaluation would otherwise pass for ones this evaluation made.
        ValueArrayMaskClear(*m_Output->valueMask);
        EvaluatePose(playable);
    }

    StreamedTestClip m_TestClip;
    // Shorthands into m_TestClip, which has to be declared before them. A change made through
    // m_Muscle reaches the playables already bound to the clip.
    AnimationSetClip& m_SetClip = m_TestClip.setClip;
    ClipMuscleConstant*& m_Muscle = m_TestClip.muscle;
};

// Bone 1's position and float 0 are the values the clip animates. The other marks have to stay 0,
// which tells the caller to complete those values from the defaults.
TEST_F(AnimationClipPlayableTest, SampledValuesFollowTheKeysAndUnanimatedOnesStayUnmarked)
{
    AnimationClipPlayable& clip = NewClip(&m_SetClip);
    // The start, two times inside the segment and one close to its end; the trace names the time
    // that failed.
    for (float t : {0.0f, 0.25f, 0.5f, 0.9f})
    {
        SCOPED_TRACE(t);
        EvaluateAt(clip, t);
        const BlobFloat4& p = m_Output->values->m_Positions[1];
        EXPECT_NEAR(p.x, ClipTestHermite(kClipX[0], kClipX[1], t), 1e-6f);
        // The y curve is constant, so it gives 7 at any time.
        EXPECT_NEAR(p.y, 7.0f, 1e-6f);
        EXPECT_NEAR(p.z, ClipTestHermite(kClipZ[0], kClipZ[1], t), 1e-6f);
        EXPECT_NEAR(m_Output->values->m_Floats[0], ClipTestHermite(kClipF[0], kClipF[1], t), 1e-5f);
        EXPECT_EQ(m_Output->valueMask->m_Positions[1], 1);
        EXPECT_EQ(m_Output->valueMask->m_Floats[0], 1);
        EXPECT_EQ(m_Output->valueMask->m_Positions[0], 0) << "unbound values are left for the defaults";
        EXPECT_EQ(m_Output->valueMask->m_Floats[1], 0);
    }
}

// With default writing off, a value without a curve is copied from the pose so far and marked as
// written, while bone 1 still comes from the curves.
TEST_F(AnimationClipPlayableTest, WithoutWritingDefaultsUnanimatedValuesKeepThePoseSoFar)
{
    AnimationClipPlayable& clip = NewClip(&m_SetClip);
    clip.SetWriteDefaultValues(false);
    ValueArray* soFar = CreateValueArray(*m_Constant, m_Blobs);
    // Values the clip and the defaults do not produce, so finding them in the output shows that
    // they came from the pose so far.
    soFar->m_Positions[2] = BlobFloat4{-3.0f, -3.0f, -3.0f, 0.0f};
    soFar->m_Floats[1] = 42.0f;
    m_Context.poseSoFar = soFar;
    EvaluateAt(clip, 0.5);
    EXPECT_EQ(m_Output->values->m_Positions[2].x, -3.0f);
    EXPECT_EQ(m_Output->valueMask->m_Positions[2], 1);
    EXPECT_EQ(m_Output->values->m_Floats[1], 42.0f);
    EXPECT_NEAR(m_Output->values->m_Positions[1].x, ClipTestHermite(kClipX[0], kClipX[1], 0.5f), 1e-6f) << "animated values still play";
    // The context must let go of the array before it is freed.
    m_Context.poseSoFar = nullptr;
    BlobFree(soFar, m_Blobs);
}

TEST_F(AnimationClipPlayableTest, AnEmptyClipPlayableWritesNothingOrPassesThePoseSoFarOn)
{
    AnimationClipPlayable& empty = NewClip(nullptr);
    // All marks start at 1, so a 0 afterwards shows that the playable cleared them itself and did
    // not just skip the output.
    ValueArrayMaskFill(*m_Output->valueMask, 1);
    EvaluatePose(empty);
    EXPECT_EQ(m_Output->valueMask->m_Positions[1], 0) << "writing defaults: nothing written";

    // Bone 0 becomes the root in position, rotation and scale, which the pose pass must then leave
    // unmarked even when it passes the pose so far on.
    m_Settings.rootPositionIndex = 0;
    m_Settings.rootRotationIndex = 0;
    m_Settings.rootScaleIndex = 0;
    empty.SetWriteDefaultValues(false);
    ValueArray* soFar = CreateValueArray(*m_Constant, m_Blobs);
    soFar->m_Positions[1] = BlobFloat4{5.0f, 0.0f, 0.0f, 0.0f};
    soFar->m_Floats[0] = 3.0f;
    soFar->m_Floats[1] = 9.0f;
    m_Context.poseSoFar = soFar;
    ValueArrayMaskFill(*m_FullMask, 1);
    // Takes float 1 out of what the pass asks for. Its 9.0 in the pose so far must not be marked,
    // while float 0, still asked for, must be.
    m_FullMask->m_Floats[1] = 0;
    EvaluatePose(empty);
    EXPECT_EQ(m_Output->values->m_Positions[1].x, 5.0f);
    EXPECT_EQ(m_Output->valueMask->m_Positions[1], 1);
    EXPECT_EQ(m_Output->valueMask->m_Positions[0], 0) << "the root transform belongs to the root-motion pass";
    EXPECT_EQ(m_Output->valueMask->m_Floats[0], 1);
    EXPECT_EQ(m_Output->valueMask->m_Floats[1], 0) << "a float the pass does not ask for";
    m_Context.poseSoFar = nullptr;
    BlobFree(soFar, m_Blobs);
}

// A human clip's muscle (left-side muscle 21, fed by the 10 → 20 curve) and a goal: played
// straight, the pose carries the sampled muscle; played additively, the difference from the clip's
// reference pose (the start values without one, and the mirrored reference for a mirrored clip,
// where the muscle has crossed to the right, 29) with goals left at the identity. A clip playable
// without a clip leaves no human pose of an earlier clip behind.
TEST_F(AnimationClipPlayableTest, AHumanClipWritesItsMusclesAndAnAdditiveOneItsDifferenceFromTheReference)
{
    constexpr uint32_t kLeft = 21, kRight = 29;
    // Entries of the index array name curves: curve 3, running from 10 to 20, feeds the muscle,
    // and curve 0 feeds the first goal value.
    m_Muscle->m_IndexArray[kMuscleBindingMuscleBegin + kLeft] = 3;
    m_Muscle->m_IndexArray[kMuscleBindingGoalBegin] = 0;
    // Four entries, so that curve 3 has one. Its start value of 10 is what the additive case
    // without a reference pose subtracts.
    ASSERT_TRUE(AllocateBlobArray(m_Muscle->m_ValueArrayDelta, 4, m_TestClip.blobs));
    m_Muscle->m_ValueArrayDelta[3].m_Start = 10.0f;
    m_Settings.isHuman = true;
    AnimationNodeOutput* human = CreateAnimationNodeOutput(*m_Constant, true, true, false, m_Blobs);
    ASSERT_NE(human, nullptr);
    m_Outputs.push_back(human);
    struct Case
    {
        const char* name;
        bool additive;
        float reference; // 0: the clip has no reference pose
        bool mirror;
        float left, right;
    };
    // At time 0.5 the muscle curve is at 15. Straight playback gives 15, a reference of 12 leaves
    // 3 and the start value of 10 leaves 5. In the mirrored case the same 3 arrives at the
    // right-side muscle and the left one reads 0.
    const Case cases[] = {
        {"played straight", false, 0.0f, false, 15.0f, 0.0f},
        {"additive over the reference pose", true, 12.0f, false, 3.0f, 0.0f},
        {"additive over the start values", true, 0.0f, false, 5.0f, 0.0f},
        {"additive and mirrored", true, 12.0f, true, 0.0f, 3.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // An empty array means no reference pose, so the one from the previous case has to go
        // before the next is set up.
        m_Muscle->m_ValueArrayReferencePose = BlobArray<float>();
        if (c.reference != 0.0f)
        {
            ASSERT_TRUE(AllocateBlobArray(m_Muscle->m_ValueArrayReferencePose, 4, m_TestClip.blobs));
            m_Muscle->m_ValueArrayReferencePose[3] = c.reference;
        }
        m_Muscle->m_Mirror = c.mirror;
        m_Context.additive = c.additive;
        // A new playable for each case, allocated after the muscle constant was changed, so
        // nothing carries over from the case before.
        AnimationClipPlayable& playable = NewClip(&m_SetClip);
        playable.SetTime(0.5);
        ValueArrayMaskClear(*human->valueMask);
        // Cleared so that the check for 1 below proves this evaluation wrote the human pose.
        human->hasHumanPose = 0;
        AnimatorNodeResult target{human, 0};
        playable.EvaluatePose(m_Settings, m_Context, target);
        EXPECT_EQ(human->hasHumanPose, 1);
        const HumanPose& pose = *human->humanPose;
        EXPECT_NEAR(pose.m_DoFArray[kLeft], c.left, 1e-5f);
        EXPECT_NEAR(pose.m_DoFArray[kRight], c.right, 1e-5f);
        EXPECT_EQ(human->humanPoseBase->m_DoFArray[kLeft], pose.m_DoFArray[kLeft]) << "the base pose is a copy";
        // Mirroring swaps the left and right goals, so goal 0's curve would show up in goal 1.
        const Xform& goal = pose.m_GoalArray[c.mirror ? 1 : 0].m_X;
        // An additive pose leaves its goals at no translation and no rotation, even though a curve
        // feeds the first one.
        if (c.additive)
        {
            EXPECT_EQ(goal.t.x, 0.0f);
            EXPECT_EQ(goal.q.w, 1.0f);
        }
        else
            EXPECT_NE(goal.t.x, 0.0f) << "the goal curve moves the goal";
        // The flags started at 0 in the target above, so bit 0 was set by the playable.
        EXPECT_EQ(target.flags & 1u, 1u) << "foot IK asked for";
    }
    m_Context.additive = false;

    AnimationClipPlayable& empty = NewClip(nullptr);
    AnimatorNodeResult target{human, 0};
    empty.EvaluatePose(m_Settings, m_Context, target);
    EXPECT_EQ(human->humanPose->m_DoFArray[kLeft], 0.0f);
    EXPECT_EQ(human->humanPose->m_GoalArray[0].m_X.t.x, 0.0f);
    m_Muscle->m_ValueArrayReferencePose = BlobArray<float>();
    m_Muscle->m_ValueArrayDelta = BlobArray<ValueDelta>();
}

TEST_F(AnimationClipPlayableTest, OnlyAnotherClipFlagsTheMemoryStale)
{
    AnimationClipPlayable& clip = NewClip(&m_SetClip);
    EXPECT_FALSE(clip.IsMemoryInvalid());
    clip.SetClip(&m_SetClip);
    EXPECT_FALSE(clip.IsMemoryInvalid()) << "the same clip keeps its memory";
    // A copy with the same contents at another address. It still counts as another clip, so what
    // is compared is the pointer and not the data.
    AnimationSetClip other = m_SetClip;
    clip.SetClip(&other);
    EXPECT_TRUE(clip.IsMemoryInvalid());
    // Stale memory is replaced by freeing and then allocating again, after which the playable
    // samples the new clip as it did the first.
    clip.DeallocateEvaluationMemory();
    clip.AllocateEvaluationMemory(m_Settings);
    EvaluateAt(clip, 0.25);
    EXPECT_NEAR(m_Output->values->m_Positions[1].x, ClipTestHermite(kClipX[0], kClipX[1], 0.25f), 1e-6f);
    // Having no clip is a change too. This also takes the pointer to the local `other` out of the
    // playable before the test ends.
    clip.SetClip(nullptr);
    EXPECT_TRUE(clip.IsMemoryInvalid());
}

// The clip is one second long, so time 1.25 lies beyond its end. Clamped, it holds the last x key,
// 2.0; looping, it wraps to 0.25 and gives the value sampled there.
TEST_F(AnimationClipPlayableTest, ALoopingClipWrapsAndAClampedOneHoldsItsEnd)
{
    AnimationClipPlayable& clip = NewClip(&m_SetClip);
    EvaluateAt(clip, 1.25);
    EXPECT_NEAR(m_Output->values->m_Positions[1].x, 2.0f, 1e-6f) << "clamped at the stop time";
    // Switched on after the clip was bound; the next evaluation follows it without another
    // SetClip.
    m_Muscle->m_LoopTime = true;
    EvaluateAt(clip, 1.25);
    EXPECT_NEAR(m_Output->values->m_Positions[1].x, ClipTestHermite(kClipX[0], kClipX[1], 0.25f), 1e-5f);
    EXPECT_NEAR(clip.GetNormalizedCycleTime(), 0.25f, 1e-6f);
}

// Follows one playable through its advance states, each step relying on the one before. The start
// is included once, by the first step that is not zero, so that an event at time 0 is neither
// missed nor repeated.
TEST_F(AnimationClipPlayableTest, TheFirstNonZeroAdvanceIncludesTheStartAndAnExplicitTimeStands)
{
    AnimationClipPlayable& clip = NewClip(&m_SetClip);
    clip.AdvanceLocalTime(0.0);
    EXPECT_EQ(clip.GetAdvanceState(), kClipNotAdvanced) << "a zero step starts nothing";
    EXPECT_EQ(clip.GetEventRangeFlags(), kClipEventRangeNone);
    clip.AdvanceLocalTime(0.1);
    EXPECT_EQ(clip.GetAdvanceState(), kClipFirstAdvance);
    EXPECT_EQ(clip.GetEventRangeFlags(), kClipEventRangeIncludeStart);
    EXPECT_NEAR(clip.GetTime(), 0.1, 1e-12);
    clip.AdvanceLocalTime(0.1);
    EXPECT_EQ(clip.GetAdvanceState(), kClipAdvancing);
    EXPECT_EQ(clip.GetEventRangeFlags(), kClipEventRangeNone);
    // Two steps of 0.1 put the time at 0.2, so the previous time is 0.1.
    EXPECT_NEAR(clip.GetPreviousLocalTime(), 0.1f, 1e-6f);

    // Setting the time suppresses just one advance: the next step of 0.1 leaves 0.7 standing, and
    // the one after it gives 0.8.
    clip.SetTime(0.7);
    EXPECT_NEAR(clip.GetPreviousLocalTime(), 0.2f, 1e-6f) << "the time before the set is remembered";
    clip.AdvanceLocalTime(0.1);
    EXPECT_NEAR(clip.GetTime(), 0.7, 1e-12) << "a time set this frame is not advanced";
    clip.AdvanceLocalTime(0.1);
    EXPECT_NEAR(clip.GetTime(), 0.8, 1e-12);
}
} // namespace

namespace
{
// Adds an AnimationClip asset with one event at time 0 to the streamed clip. Looping is on, so
// ranges can run past the clip's end.
class AnimationClipEventTest : public AnimationClipPlayableTest
{
protected:
    void SetUp() override
    {
        AnimationClipPlayableTest::SetUp();
        // The object model has to be up before an object such as the clip asset can be created.
        SetUpObjectModelForTest().Build();
        m_Asset = static_cast<AnimationClip*>(CreateObjectOfType(AnimationClip::GetClassTypeRecord()));
        m_Objects.push_back(m_Asset);
        AnimationEvent event;
        event.time = 0.0f;
        event.functionName = "AtStart";
        m_Asset->AddEvent(event);
        m_Muscle->m_LoopTime = true;
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the objects go while their model still exists, and the
        // playables' fixture goes last.
        DestroyObjectsMadeForTest(m_Objects);
        TearDownObjectModelForTest();
        AnimationClipPlayableTest::TearDown();
    }
    AnimationClipPlayable& PlayingClip()
    {
        AnimationClipPlayable& clip = NewClip(&m_SetClip);
        // The two setters serve different ends: SetClip supplies the curves to sample,
        // SetClipAsset the asset that a collected range names.
        clip.SetClipAsset(m_Asset);
        return clip;
    }
    // Gathers the ranges below `root` without firing anything. `weight` is the weight the root
    // itself is given, and it is multiplied in on the way down.
    std::vector<AnimationClipEventRange> Collect(AnimationPlayable& root, float weight = 1.0f)
    {
        dynamic_array<AnimationClipEventRange> ranges;
        root.CollectAnimationEvents(ranges, weight);
        return std::vector<AnimationClipEventRange>(ranges.begin(), ranges.end());
    }

    AnimationClip* m_Asset = nullptr;
    std::vector<Object*> m_Objects;
};

// A zero step leaves the playable in its not-advanced state, so even the event at time 0 has to
// wait.
TEST_F(AnimationClipEventTest, NothingIsCollectedBeforeTheFirstNonZeroAdvance)
{
    AnimationClipPlayable& clip = PlayingClip();
    clip.AdvanceLocalTime(0.0);
    EXPECT_TRUE(Collect(clip).empty());
}

TEST_F(AnimationClipEventTest, TheFirstForwardAdvanceReachesBackToAnEventAtTheStart)
{
    AnimationClipPlayable& clip = PlayingClip();
    clip.AdvanceLocalTime(0.25);
    const std::vector<AnimationClipEventRange> ranges = Collect(clip);
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_LT(ranges[0].from, 0.0f) << "an event exactly at the start is inside the range";
    // The start is pushed back by 1e-6, so the first range runs from just below 0 to 0.25 and has
    // the event at 0 strictly inside.
    EXPECT_NEAR(ranges[0].from, -1e-6f, 1e-9f);
    EXPECT_NEAR(ranges[0].to, 0.25f, 1e-6f);
    EXPECT_EQ(ranges[0].clip, m_Asset);
    EXPECT_EQ(ranges[0].clipInstanceID, m_Asset->GetInstanceID());
    EXPECT_EQ(ranges[0].fire, 1);

    clip.AdvanceLocalTime(0.25);
    const std::vector<AnimationClipEventRange> next = Collect(clip);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_NEAR(next[0].from, 0.25f, 1e-6f) << "later ranges start where the last ended";
}

// 0.9 plus 0.3 is 1.2, which wraps to 0.2. A range from 0.9 to 0.2 would run backwards, so the end
// is given as 0.2 + 1.0 = 1.2, and the event at 0 is passed at 1.0.
TEST_F(AnimationClipEventTest, ARangeAcrossTheLoopEndsOneLengthBeyondTheWrappedTime)
{
    AnimationClipPlayable& clip = PlayingClip();
    clip.AdvanceLocalTime(0.9);
    clip.AdvanceLocalTime(0.3);
    const std::vector<AnimationClipEventRange> ranges = Collect(clip);
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_NEAR(ranges[0].from, 0.9f, 1e-5f);
    EXPECT_NEAR(ranges[0].to, 1.2f, 1e-5f) << "0.2 of the next cycle, one length beyond";
}

TEST_F(AnimationClipEventTest, TheEffectiveWeightIsTheProductDownThePathAndZeroCollectsNothing)
{
    AnimationMixerPlayable& mixer = New<AnimationMixerPlayable>();
    AnimationClipPlayable& clip = PlayingClip();
    Connect(clip, mixer, 0);
    mixer.SetInputWeight(0, 0.5f);
    clip.AdvanceLocalTime(0.1);
    // The second step takes the clip past its first advance, so the range is an ordinary one from
    // 0.1 to 0.2.
    clip.AdvanceLocalTime(0.1);
    const std::vector<AnimationClipEventRange> ranges = Collect(mixer, 0.5f);
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_FLOAT_EQ(ranges[0].weight, 0.25f);
    mixer.SetInputWeight(0, 0.0f);
    EXPECT_TRUE(Collect(mixer).empty()) << "no weight, no flags: nothing to fire";
}
} // namespace

namespace
{
using AnimationClipMixTest = AnimationClipPlayableTest;

// Two clip playables of one clip at different times under a mixer: the blend of the two Hermite
// values, and a bone no clip animates completed from its default.
TEST_F(AnimationClipMixTest, AMixerOfTwoClipsBlendsTheirSampledValues)
{
    AnimationMixerPlayable& mixer = New<AnimationMixerPlayable>();
    // Both playables share one clip but keep their own time and evaluation memory, so one can
    // sample 0.2 and the other 0.8.
    AnimationClipPlayable& early = NewClip(&m_SetClip);
    AnimationClipPlayable& late = NewClip(&m_SetClip);
    Connect(early, mixer, 0);
    Connect(late, mixer, 1);
    // The weights add up to 1, so no default enters the blend and the constant y stays 0.3 * 7 +
    // 0.7 * 7 = 7.
    mixer.SetInputWeight(0, 0.3f);
    mixer.SetInputWeight(1, 0.7f);
    early.SetTime(0.2);
    late.SetTime(0.8);
    ValueArrayMaskClear(*m_Output->valueMask);
    EvaluatePose(mixer);
    const float x = 0.3f * ClipTestHermite(kClipX[0], kClipX[1], 0.2f) + 0.7f * ClipTestHermite(kClipX[0], kClipX[1], 0.8f);
    const float z = 0.3f * ClipTestHermite(kClipZ[0], kClipZ[1], 0.2f) + 0.7f * ClipTestHermite(kClipZ[0], kClipZ[1], 0.8f);
    EXPECT_NEAR(m_Output->values->m_Positions[1].x, x, 1e-6f);
    EXPECT_NEAR(m_Output->values->m_Positions[1].z, z, 1e-6f);
    EXPECT_NEAR(m_Output->values->m_Positions[1].y, 7.0f, 1e-6f);

    // At 0.25 each the other half is bone 1's default, (20, 1, 0).
    mixer.SetInputWeight(0, 0.25f);
    // The weights now add up to 0.5 and the default supplies the rest: y becomes 0.5 * 7 + 0.5 * 1
    // = 4, and x gains 0.5 * 20 = 10.
    mixer.SetInputWeight(1, 0.25f);
    ValueArrayMaskClear(*m_Output->valueMask);
    EvaluatePose(mixer);
    const float halfX = 0.25f * ClipTestHermite(kClipX[0], kClipX[1], 0.2f) + 0.25f * ClipTestHermite(kClipX[0], kClipX[1], 0.8f) +
        0.5f * 20.0f;
    EXPECT_NEAR(m_Output->values->m_Positions[1].x, halfX, 1e-5f);
    EXPECT_NEAR(m_Output->values->m_Positions[1].y, 0.5f * 7.0f + 0.5f * 1.0f, 1e-6f);
}

// A root-motion pass that covers nothing leaves the result of a mixer of clips as it was; once the
// root transform is covered, the clips are sampled into it.
TEST_F(AnimationClipMixTest, ARootMotionPassCoveringNothingLeavesTheResultAlone)
{
    AnimationMixerPlayable& mixer = New<AnimationMixerPlayable>();
    AnimationClipPlayable& early = NewClip(&m_SetClip);
    AnimationClipPlayable& late = NewClip(&m_SetClip);
    Connect(early, mixer, 0);
    Connect(late, mixer, 1);
    mixer.SetInputWeight(0, 0.3f);
    mixer.SetInputWeight(1, 0.7f);
    early.SetTime(0.2);
    late.SetTime(0.8);
    m_Context.mask = m_FullMask;
    // Marks of 1 and a position of -5 stand in for an earlier result; sampling the clips would
    // overwrite the position.
    ValueArrayMaskFill(*m_Output->valueMask, 1);
    m_Output->values->m_Positions[1] = BlobFloat4{-5.0f, -5.0f, -5.0f, 0.0f};
    EvaluateRootMotion(mixer);
    EXPECT_EQ(m_Output->valueMask->m_Positions[1], 1);
    EXPECT_EQ(m_Output->values->m_Positions[1].x, -5.0f);
    EXPECT_EQ(m_Output->hasRootMotion, 0);

    // Makes bone 1, the one the clip animates, the root position. The same pass now has something
    // to cover and replaces the -5 with the blend.
    m_Settings.rootPositionIndex = 1;
    m_Settings.rootTransform = true;
    EvaluateRootMotion(mixer);
    const float x = 0.3f * ClipTestHermite(kClipX[0], kClipX[1], 0.2f) + 0.7f * ClipTestHermite(kClipX[0], kClipX[1], 0.8f);
    EXPECT_NEAR(m_Output->values->m_Positions[1].x, x, 1e-6f);

    // Clips layered, the same holds: the layering clears its result's marks and writes no value.
    AnimationLayerMixerPlayable& layers = New<AnimationLayerMixerPlayable>();
    AnimationClipPlayable& under = NewClip(&m_SetClip);
    AnimationClipPlayable& top = NewClip(&m_SetClip);
    Connect(under, layers, 0);
    Connect(top, layers, 1);
    // `under` stays at time 0, so the value expected at the end, the one at 0.5, can only come
    // from the top layer.
    top.SetTime(0.5);
    // Back to a pass that covers nothing, so the layer mixer starts from the same conditions as
    // the mixer did.
    m_Settings.rootPositionIndex = -1;
    m_Settings.rootTransform = false;
    layers.AllocateEvaluationMemory(m_Settings);
    ValueArrayMaskFill(*m_Output->valueMask, 1);
    m_Output->values->m_Positions[1] = BlobFloat4{-5.0f, -5.0f, -5.0f, 0.0f};
    EvaluateRootMotion(layers);
    // Here the mixer differs: it left the mark at 1, while the layering clears it. The value is
    // untouched in both.
    EXPECT_EQ(m_Output->valueMask->m_Positions[1], 0);
    EXPECT_EQ(m_Output->values->m_Positions[1].x, -5.0f);

    m_Settings.rootPositionIndex = 1;
    m_Settings.rootTransform = true;
    EvaluateRootMotion(layers);
    EXPECT_EQ(m_Output->valueMask->m_Positions[1], 1);
    // The top layer replaces the one below it completely, so the result is its sample alone and
    // not a blend with the value at time 0.
    EXPECT_NEAR(m_Output->values->m_Positions[1].x, ClipTestHermite(kClipX[0], kClipX[1], 0.5f), 1e-6f);
}
} // namespace
