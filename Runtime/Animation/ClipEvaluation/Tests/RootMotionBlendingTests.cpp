/*
 * Checks copying, weighted accumulation and pairwise blending of root motion outputs, and the
 * conversion between velocities and one step's motion. The outputs are built from one number and
 * one angle, so expected results can be worked out by hand. Accumulation is used in its required
 * order: begin, one call per source, then end with the sum of the weights. Parts that should be
 * copied or left alone are compared bit for bit, blended ones mostly within a tolerance.
 */
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "Runtime/Animation/ClipEvaluation/RootMotionBlending.h"
#include "Runtime/Animation/Math/XformMath.h"

namespace
{
Xform TurnedMotionXform(float x, float angle)
{
    Xform t;
    // The three components differ for any x other than 0, so swapped axes would show.
    t.t = BlobFloat3{x, 2.0f * x, -x, 0.0f};
    // A unit quaternion for a turn of `angle` about y; it holds the sine and cosine of half the
    // angle.
    t.q = BlobFloat4{0.0f, std::sin(angle * 0.5f), 0.0f, std::cos(angle * 0.5f)};
    return t;
}

RootMotionOutput SomeRootMotionOutput(float x, float angle)
{
    RootMotionOutput out;
    RootMotionOutputClear(out);
    out.deltaTime.x = 0.5f;
    out.velocity = BlobFloat4{x, 0.0f, 1.0f, 0.0f};
    out.angularVelocity = BlobFloat4{0.0f, angle, 0.0f, 0.0f};
    for (Xform* t : {&out.rootX, &out.motionX, &out.motionStartX, &out.motionStopX, &out.leftFootX, &out.rightFootX})
        *t = TurnedMotionXform(x, angle);
    out.leftFootSpeed = x;
    out.rightFootSpeed = 2.0f * x;
    out.verticalWeight = x;
    out.horizontalWeight = 1.0f;
    return out;
}

bool SameMotionXform(const Xform& a, const Xform& b)
{
    // Compares 12 bytes of the translation and scale, leaving out their fourth float, but all 16
    // of the rotation.
    return std::memcmp(&a.t, &b.t, 12) == 0 && std::memcmp(&a.q, &b.q, 16) == 0 && std::memcmp(&a.s, &b.s, 12) == 0;
}
} // namespace

TEST(RootMotionBlending, TheSelectionPicksTheRootAndEachFoot)
{
    const RootMotionOutput source = SomeRootMotionOutput(3.0f, 0.5f);
    HumanPoseMask leftOnly;
    // Sets the first goal bit and nothing else; with mask bit 0 clear, the root part is not
    // selected either.
    leftOnly.Set(kHumanPoseMaskGoalBit, true);
    struct Case
    {
        const char* name;
        bool withRoot;
        bool withHuman;
        HumanPoseMask mask;
        bool root;
        bool left;
        bool right;
    };
    // The last three columns are the parts expected to change. The full mask in the first and last
    // rows shows that mask bits count only when the humanoid flag is set.
    const Case cases[] = {
        {"root alone", true, false, HumanPoseMaskFull(), true, false, false},
        {"a humanoid, full mask", false, true, HumanPoseMaskFull(), true, true, true},
        {"a humanoid, left foot only", false, true, leftOnly, false, true, false},
        {"nothing", false, false, HumanPoseMaskFull(), false, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Built from 1 where the source uses 3, so the compared transforms, velocity and speeds
        // match the source only if they were copied.
        RootMotionOutput copy = SomeRootMotionOutput(1.0f, 0.1f);
        const RootMotionOutput before = copy;
        RootMotionOutputCopy(copy, source, c.withRoot, c.withHuman, c.mask);
        EXPECT_EQ(SameMotionXform(copy.motionX, source.motionX), c.root);
        EXPECT_EQ(copy.velocity.x == source.velocity.x, c.root);
        EXPECT_EQ(SameMotionXform(copy.leftFootX, source.leftFootX), c.left);
        EXPECT_EQ(copy.leftFootSpeed == source.leftFootSpeed, c.left);
        EXPECT_EQ(SameMotionXform(copy.rightFootX, source.rightFootX), c.right);
        EXPECT_EQ(copy.deltaTime.x, before.deltaTime.x) << "the delta time is never copied";
    }
}

TEST(RootMotionBlending, AccumulationAndPairwiseBlendsPullRotationsAndKeepTheFastestFeet)
{
    const HumanPoseMask full = HumanPoseMaskFull();
    // 0.25 + 0.25, ended at 0.5: each rotation halfway to identity, translations not rescaled.
    const RootMotionOutput a = SomeRootMotionOutput(2.0f, 1.0f);
    RootMotionOutput negated = a;
    // The negated quaternion stands for the same rotation. Added without sign alignment, 0.25 · q
    // and 0.25 · −q would cancel to zero.
    negated.rootX.q = BlobFloat4{-a.rootX.q.x, -a.rootX.q.y, -a.rootX.q.z, -a.rootX.q.w};
    RootMotionOutput acc = a;
    // Starts from zeros, so the accumulator's former contents do not leak into the sum; only the
    // delta time survives.
    RootMotionOutputBlendBegin(acc);
    EXPECT_EQ(acc.deltaTime.x, a.deltaTime.x);
    EXPECT_EQ(acc.rootX.q.w, 0.0f);
    RootMotionOutputAccumulate(acc, a, false, true, full, 0.25f);
    RootMotionOutputAccumulate(acc, negated, false, true, full, 0.25f);
    RootMotionOutputBlendEnd(acc, false, true, full, 0.5f);
    // q·0.5 + (0, 0, 0, 0.5), normalised: the rotation at half the angle.
    const float halfway = 0.25f;
    // Half of the 1 rad turn is 0.5 rad, and its quaternion holds the sine and cosine of 0.25.
    EXPECT_NEAR(acc.rootX.q.y, std::sin(halfway), 1e-6f);
    EXPECT_NEAR(acc.rootX.q.w, std::cos(halfway), 1e-6f);
    EXPECT_NEAR(acc.motionX.q.y, std::sin(halfway), 1e-6f);
    // 0.25 · 2 + 0.25 · 2 = 1: unlike the weights, translations and velocities are not divided by
    // the weight sum.
    EXPECT_FLOAT_EQ(acc.rootX.t.x, 1.0f);
    EXPECT_FLOAT_EQ(acc.velocity.x, 1.0f);
    EXPECT_FLOAT_EQ(acc.verticalWeight, 2.0f) << "(0.25·2 + 0.25·2) / 0.5";
    EXPECT_EQ(acc.leftFootSpeed, 2.0f) << "speeds take the maximum";

    RootMotionOutput destination = SomeRootMotionOutput(1.0f, 0.2f);
    const RootMotionOutput faster = SomeRootMotionOutput(5.0f, 0.8f);
    RootMotionOutput unchanged = destination;
    // A weight of 0 leaves transforms and velocities alone, yet the foot speeds still rise to the
    // larger of the two: 5 against 1, and 10 against 2.
    RootMotionOutputBlend(unchanged, faster, true, true, full, 0.0f);
    EXPECT_TRUE(SameMotionXform(unchanged.rootX, destination.rootX));
    EXPECT_EQ(unchanged.velocity.x, destination.velocity.x);
    EXPECT_EQ(unchanged.leftFootSpeed, 5.0f);
    EXPECT_EQ(unchanged.rightFootSpeed, 10.0f);
    RootMotionOutput copied = destination;
    // At weight 1 the source is copied, not interpolated, so the bitwise comparison holds.
    RootMotionOutputBlend(copied, faster, true, true, full, 1.0f);
    EXPECT_TRUE(SameMotionXform(copied.rootX, faster.rootX));
    EXPECT_TRUE(SameMotionXform(copied.rightFootX, faster.rightFootX));
    RootMotionOutput half = destination;
    RootMotionOutputBlend(half, faster, true, false, full, 0.5f);
    // Halfway between 1 and 5. The rotation below lands at 0.5 rad, halfway between 0.2 and 0.8,
    // hence the sine of 0.25.
    EXPECT_FLOAT_EQ(half.velocity.x, 3.0f);
    EXPECT_NEAR(half.rootX.q.y, std::sin(0.25f), 1e-3f) << "nlerp of 0.2 and 0.8 rad about y";
    EXPECT_TRUE(SameMotionXform(half.leftFootX, destination.leftFootX)) << "no humanoid: the feet stay";

    RootMotionOutput kept = faster;
    RootMotionOutputClearKeepRoot(kept);
    EXPECT_TRUE(SameMotionXform(kept.rootX, faster.rootX));
    EXPECT_TRUE(SameMotionXform(kept.motionX, faster.motionX));
    // The start and stop transforms are not among the parts kept, so their rotation returns to
    // identity.
    EXPECT_EQ(kept.motionStopX.q.w, 1.0f);
    EXPECT_EQ(kept.velocity.x, 0.0f);
    EXPECT_EQ(kept.verticalWeight, faster.verticalWeight);
}

TEST(RootMotionBlending, VelocitiesAndOneStepsMotionConvertBothWays)
{
    RootMotionOutput out;
    RootMotionOutputClear(out);
    out.deltaTime.x = 0.25f;
    Xform delta;
    delta.t = BlobFloat3{1.0f, -2.0f, 0.5f, 0.0f};
    const float angle = 0.6f;
    // Unit length, since 0.36 + 0.64 = 1, so the angular velocity's length is the angle divided by
    // the time.
    const float axis[3] = {0.6f, 0.0f, 0.8f};
    delta.q = BlobFloat4{axis[0] * std::sin(angle / 2), 0.0f, axis[2] * std::sin(angle / 2), std::cos(angle / 2)};
    // Dividing by 0.25 s turns 1 unit into 4 per second and 0.6 rad into 2.4 rad per second, which
    // the axis splits into 1.44 about x and 1.92 about z. DeltaXform multiplies by the same time
    // and so returns the original step.
    SetVelocitiesFromDelta(out, delta);
    EXPECT_FLOAT_EQ(out.velocity.x, 4.0f);
    EXPECT_NEAR(out.angularVelocity.x, axis[0] * angle / 0.25f, 1e-5f);
    EXPECT_NEAR(out.angularVelocity.z, axis[2] * angle / 0.25f, 1e-5f);
    const Xform back = DeltaXform(out);
    EXPECT_NEAR(back.t.y, -2.0f, 1e-6f);
    EXPECT_NEAR(back.q.x, delta.q.x, 1e-6f);
    EXPECT_NEAR(back.q.z, delta.q.z, 1e-6f);
    EXPECT_NEAR(back.q.w, delta.q.w, 1e-6f);

    // With no time passed there is no rate to derive: the velocities become 0 and the step's
    // rotation is identity.
    out.deltaTime.x = 0.0f;
    SetVelocitiesFromDelta(out, delta);
    EXPECT_EQ(out.velocity.x, 0.0f);
    EXPECT_EQ(out.angularVelocity.z, 0.0f);
    const BlobFloat4 none = DeltaRotation(out);
    EXPECT_EQ(none.w, 1.0f);
    // The addresses are compared because XformSelect returns a reference to its argument, not a
    // copy; the chosen transform must outlive the result.
    EXPECT_EQ(&XformSelect(true, delta, back), &delta);
}
