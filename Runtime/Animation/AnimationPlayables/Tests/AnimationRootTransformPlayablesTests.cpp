// The playables that change their subtree's root transform: the offset (stored rotation read back
// normalised, applied as a parent transform) and the motion-X-to-delta playable (no delta on its
// first valid frame, then the motion since the previous frame).
#include <cmath>

#include <gtest/gtest.h>

#include "Runtime/Animation/AnimationPlayables/AnimationMotionXToDeltaPlayable.h"
#include "Runtime/Animation/AnimationPlayables/AnimationOffsetPlayable.h"
#include "Runtime/Animation/AnimationPlayables/Tests/AnimationPlayableFixture.h"
#include "Runtime/Animation/Avatar/AvatarRecords.h"

namespace
{
using AnimationRootTransformTest = AnimationPlayableTest;

TEST_F(AnimationRootTransformTest, TheOffsetRotationIsStoredAsGivenAndReadNormalised)
{
    struct Case
    {
        // The rotation handed to the constructor, in the order x, y, z, w.
        BlobFloat4 stored;
        // The rotation expected back from GetRotation.
        BlobFloat4 read;
    };
    const float h = std::sqrt(0.5f);
    // Lengths are divided out: (0, 3, 0, 3) has length √18 ≈ 4.243, and 3 / 4.243 ≈ 0.7071, which
    // is h. A zero or nearly zero rotation has no usable direction and reads as the identity.
    const Case cases[] = {
        {BlobFloat4{0.0f, 0.0f, 0.0f, 2.0f}, BlobFloat4{0.0f, 0.0f, 0.0f, 1.0f}},
        {BlobFloat4{0.0f, 0.0f, 0.0f, 0.0f}, BlobFloat4{0.0f, 0.0f, 0.0f, 1.0f}},
        {BlobFloat4{0.0f, 3.0f, 0.0f, 3.0f}, BlobFloat4{0.0f, h, 0.0f, h}},
        {BlobFloat4{1e-16f, 0.0f, 0.0f, 0.0f}, BlobFloat4{0.0f, 0.0f, 0.0f, 1.0f}},
    };
    for (const Case& c : cases)
    {
        AnimationOffsetPlayable& offset = New<AnimationOffsetPlayable>(BlobFloat3{}, c.stored);
        const BlobFloat4 stored = offset.GetStoredRotation();
        EXPECT_EQ(stored.w, c.stored.w) << "stored unnormalised";
        const BlobFloat4 read = offset.GetRotation();
        EXPECT_NEAR(read.x, c.read.x, 1e-6f);
        EXPECT_NEAR(read.y, c.read.y, 1e-6f);
        EXPECT_NEAR(read.z, c.read.z, 1e-6f);
        EXPECT_NEAR(read.w, c.read.w, 1e-6f);
    }
}

TEST_F(AnimationRootTransformTest, TheOffsetMovesAndTurnsTheSubtreesRootTransformAsAParent)
{
    const float h = std::sqrt(0.5f);
    // A quarter turn about y, stored at twice its length.
    AnimationOffsetPlayable& offset = New<AnimationOffsetPlayable>(BlobFloat3{0.0f, 0.0f, 5.0f, 0.0f},
        BlobFloat4{0.0f, 2.0f * h, 0.0f, 2.0f * h});
    EXPECT_TRUE(offset.GetPropagateSetTime());
    FixedPosePlayable& clip = New<FixedPosePlayable>();
    Connect(clip, offset, 0);
    clip.writesMotion = true;
    clip.motionX.t = BlobFloat3{1.0f, 0.0f, 0.0f, 0.0f};
    EvaluateRootMotion(offset);
    const Xform& x = m_Output->rootMotion->motionX;
    // (1, 0, 0) turned a quarter about y is (0, 0, -1); moved by (0, 0, 5).
    EXPECT_NEAR(x.t.x, 0.0f, 1e-6f);
    EXPECT_NEAR(x.t.z, 4.0f, 1e-6f);
    // The clip sets no rotation of its own, so the result's rotation is the offset's, at unit
    // length.
    EXPECT_NEAR(x.q.y, h, 1e-6f);
    EXPECT_NEAR(x.q.w, h, 1e-6f);
}

TEST_F(AnimationRootTransformTest, MotionXBecomesADeltaFromTheSecondValidFrameOn)
{
    AnimationMotionXToDeltaPlayable& toDelta = New<AnimationMotionXToDeltaPlayable>();
    FixedPosePlayable& clip = New<FixedPosePlayable>();
    Connect(clip, toDelta, 0);
    // The playable asks for itself; the clip below it does not ask.
    EXPECT_TRUE(toDelta.RequiresMotionXToDelta());
    AvatarInput input;
    input.deltaTime = 0.5f;
    // The context points at the local input, so the changes made to it further down reach the
    // following frames.
    m_Context.input = &input;
    clip.writesMotion = true;

    // Plays one frame with the root at position x and returns the velocity written. Position,
    // velocity and output are set afresh each time, so a value left from the frame before cannot
    // pass for a result.
    auto frame = [&](float x) {
        clip.motionX.t = BlobFloat3{x, 0.0f, 0.0f, 0.0f};
        clip.velocity = BlobFloat4{};
        AnimationNodeOutputClearRootMotion(*m_Output);
        AnimatorNodeResult target{m_Output, 0};
        toDelta.EvaluatePose(m_Settings, m_Context, target);
        return m_Output->rootMotion->velocity.x;
    };
    EXPECT_EQ(frame(2.0f), 0.0f) << "no previous frame: no delta";
    EXPECT_TRUE(clip.sawMotionXToDelta) << "the subtree is told";
    // Moved by 1.5: the velocity field carries the step's motion (velocity × delta time).
    EXPECT_NEAR(frame(3.5f), 1.5f, 1e-6f);
    EXPECT_NEAR(m_Output->rootMotion->deltaTime.x, 0.5f, 1e-6f);

    input.linearVelocityBlending = 1;
    // The step from 3.5 to 4.5 is 1, left divided by 0.5 seconds: 2.
    EXPECT_NEAR(frame(4.5f), 1.0f / 0.5f, 1e-6f) << "kept as a velocity when the Animator blends velocities";
    input.linearVelocityBlending = 0;

    clip.writesMotion = false;
    // The position 9 comes without valid motion, so it must not serve as the start of the next
    // delta.
    frame(9.0f);
    EXPECT_FALSE(toDelta.IsPreviousValid()) << "a frame without valid motion breaks the chain";
    clip.writesMotion = true;
    // Neither 10 − 9 nor 10 − 4.5 comes out: this frame merely stores its position, from which the
    // next one gets 10.25 − 10 = 0.25.
    EXPECT_EQ(frame(10.0f), 0.0f) << "the next valid frame starts afresh";
    EXPECT_NEAR(frame(10.25f), 0.25f, 1e-6f);
}
} // namespace
