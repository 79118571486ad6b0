/*
 * Checks the humanoid pose operations on poses filled from seeded random engines, so a run draws
 * the same numbers each time. A test builds source poses, starts the output as a copy of another
 * pose where leftovers matter, runs the operation and compares. The comparison is split in two:
 * the values the operations are meant to write (root, goal transforms, muscles, fingers,
 * translation slots) and the fields they must leave alone (look-at, goal weights, grab). Expected
 * numbers come from the source poses, from an inverse operation, or from a sum worked out in
 * double precision.
 */
#include <cmath>
#include <cstring>
#include <random>

#include <gtest/gtest.h>

#include "Runtime/Animation/Humanoid/HumanPoseOperations.h"

namespace
{
// Draws four lanes and divides them by their length, giving a unit quaternion. The braces fix the
// order of the four draws from left to right, so one seed gives one rotation. The length must not
// be zero.
BlobFloat4 RandomPoseRotation(std::mt19937& engine)
{
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    BlobFloat4 q{unit(engine), unit(engine), unit(engine), unit(engine)};
    const float l = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return BlobFloat4{q.x / l, q.y / l, q.z / l, q.w / l};
}

// Draws the translation first and the rotation after it, both from the same engine. The scale is
// not drawn and stays as the Xform constructor leaves it.
Xform RandomPoseXform(std::mt19937& engine)
{
    std::uniform_real_distribution<float> unit(-2.0f, 2.0f);
    Xform x;
    x.t = BlobFloat3{unit(engine), unit(engine), unit(engine), 0.0f};
    x.q = RandomPoseRotation(engine);
    return x;
}

// Every field of a pose set to seeded values (scales 1).
HumanPose RandomHumanPose(std::mt19937& engine)
{
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    HumanPose pose;
    pose.m_RootX = RandomPoseXform(engine);
    // Only x is drawn here. It is the lane that tells two such poses apart in
    // ExpectSameHumanNonPoseFields, since the weights and grab values are the same constants in
    // each pose.
    pose.m_LookAtPosition = BlobFloat3{unit(engine), 2.0f, 3.0f, 0.0f};
    pose.m_LookAtWeight = BlobFloat4{0.5f, 0.25f, 0.125f, 1.0f};
    for (HumanGoal& goal : pose.m_GoalArray)
    {
        goal.m_X = RandomPoseXform(engine);
        goal.m_WeightT = 0.75f;
        goal.m_WeightR = 0.5f;
        goal.m_HintT = BlobFloat3{1.0f, 2.0f, 3.0f, 0.0f};
        goal.m_HintWeightT = 0.25f;
    }
    // The loop runs over pointers so that the writes land in the pose itself and not in copies of
    // its hands.
    for (HandPose* hand : {&pose.m_LeftHandPose, &pose.m_RightHandPose})
    {
        for (float& v : hand->m_DoFArray)
            v = unit(engine);
        hand->m_Grab = 0.5f;
        hand->m_GrabX.t.x = 7.0f;
    }
    for (float& v : pose.m_DoFArray)
        v = unit(engine);
    for (BlobFloat3& v : pose.m_TDoFArray)
        v = BlobFloat3{unit(engine), unit(engine), unit(engine), 0.0f};
    return pose;
}

// The pose values compared lane by lane (fourth lanes of float3 ignored).
void ExpectSameHumanPoseValues(const HumanPose& a, const HumanPose& b, float tolerance)
{
    // Flattens a transform into ten lanes so that a failure names the lane. Rotations are compared
    // with their sign, so q and −q count as different here. A tolerance of 0 demands equal values,
    // though 0 and −0 still pass.
    auto xform = [tolerance](const Xform& x, const Xform& y, const char* what) {
        const float ax[] = {x.t.x, x.t.y, x.t.z, x.q.x, x.q.y, x.q.z, x.q.w, x.s.x, x.s.y, x.s.z};
        const float bx[] = {y.t.x, y.t.y, y.t.z, y.q.x, y.q.y, y.q.z, y.q.w, y.s.x, y.s.y, y.s.z};
        for (int i = 0; i < 10; ++i)
        {
            EXPECT_NEAR(ax[i], bx[i], tolerance) << what << " lane " << i;
        }
    };
    xform(a.m_RootX, b.m_RootX, "root");
    for (uint32_t g = 0; g < 4; ++g)
        xform(a.m_GoalArray[g].m_X, b.m_GoalArray[g].m_X, "goal");
    for (uint32_t i = 0; i < 55; ++i)
    {
        EXPECT_NEAR(a.m_DoFArray[i], b.m_DoFArray[i], tolerance) << "muscle " << i;
    }
    for (uint32_t i = 0; i < 20; ++i)
    {
        EXPECT_NEAR(a.m_LeftHandPose.m_DoFArray[i], b.m_LeftHandPose.m_DoFArray[i], tolerance) << "left finger " << i;
        EXPECT_NEAR(a.m_RightHandPose.m_DoFArray[i], b.m_RightHandPose.m_DoFArray[i], tolerance) << "right finger " << i;
    }
    for (uint32_t i = 0; i < 8; ++i)
    {
        EXPECT_NEAR(a.m_TDoFArray[i].x, b.m_TDoFArray[i].x, tolerance) << "tdof " << i;
        EXPECT_NEAR(a.m_TDoFArray[i].y, b.m_TDoFArray[i].y, tolerance) << "tdof " << i;
        EXPECT_NEAR(a.m_TDoFArray[i].z, b.m_TDoFArray[i].z, tolerance) << "tdof " << i;
    }
}

// Compares exactly, because an operation that leaves these fields alone has no rounding to excuse.
// Callers pass the pose the output was copied from before the operation ran, not the source of the
// new values.
void ExpectSameHumanNonPoseFields(const HumanPose& a, const HumanPose& b)
{
    // Twelve bytes cover x, y and z and leave the fourth lane out; the weight below is compared
    // with all four lanes.
    EXPECT_EQ(std::memcmp(&a.m_LookAtPosition, &b.m_LookAtPosition, 12), 0);
    EXPECT_EQ(std::memcmp(&a.m_LookAtWeight, &b.m_LookAtWeight, 16), 0);
    for (uint32_t g = 0; g < 4; ++g)
    {
        EXPECT_EQ(a.m_GoalArray[g].m_WeightT, b.m_GoalArray[g].m_WeightT);
        EXPECT_EQ(a.m_GoalArray[g].m_WeightR, b.m_GoalArray[g].m_WeightR);
        EXPECT_EQ(a.m_GoalArray[g].m_HintWeightT, b.m_GoalArray[g].m_HintWeightT);
    }
    EXPECT_EQ(a.m_LeftHandPose.m_Grab, b.m_LeftHandPose.m_Grab);
    EXPECT_EQ(a.m_RightHandPose.m_GrabX.t.x, b.m_RightHandPose.m_GrabX.t.x);
}

// The dot product of two unit quaternions is the cosine of half the angle between the rotations,
// hence the factor 2. A dot of 0.7071 gives acos 45° and so a turn of 90°.
double PoseAngleDegrees(const BlobFloat4& a, const double (&b)[4])
{
    // The absolute value makes q and −q the same rotation. The clamp below is needed because
    // rounding can lift the dot just above 1, where acos returns NaN.
    const double dot = std::fabs(a.x * b[0] + a.y * b[1] + a.z * b[2] + a.w * b[3]);
    return 2.0 * std::acos(std::min(1.0, dot)) * 180.0 / M_PI;
}
} // namespace

TEST(HumanPoseOperations, CopiesAndMasksWriteOnlyThePoseValues)
{
    std::mt19937 engine(1);
    const HumanPose source = RandomHumanPose(engine);
    HumanPose keeper = RandomHumanPose(engine);
    // Starting from a third set of values shows both halves of the copy: pose values must now
    // equal the source, and the rest must still equal the keeper.
    HumanPose copied = keeper;
    HumanPoseCopy(copied, source, false);
    ExpectSameHumanPoseValues(copied, source, 0.0f);
    ExpectSameHumanNonPoseFields(copied, keeper);

    // With the last argument true the root must stay as it was, bit for bit, while the muscles are
    // taken up to the last one, index 54.
    HumanPose dofOnly = keeper;
    HumanPoseCopy(dofOnly, source, true);
    EXPECT_EQ(std::memcmp(&dofOnly.m_RootX, &keeper.m_RootX, sizeof(Xform)), 0);
    EXPECT_EQ(dofOnly.m_DoFArray[54], source.m_DoFArray[54]);

    HumanPose full = keeper;
    HumanPoseCopyMasked(full, source, HumanPoseMaskFull());
    ExpectSameHumanPoseValues(full, source, 0.0f);
    // An empty mask does not mean that nothing is written. Unselected values become neutral, the
    // same as HumanPoseClearValues gives, with rotations at identity rather than at four zeros.
    HumanPose empty = keeper;
    HumanPoseCopyMasked(empty, source, HumanPoseMask{});
    HumanPose neutral = keeper;
    HumanPoseClearValues(neutral);
    ExpectSameHumanPoseValues(empty, neutral, 0.0f);
    EXPECT_EQ(empty.m_RootX.q.w, 1.0f);
    ExpectSameHumanNonPoseFields(empty, keeper);

    // One bit of each group: muscle 3, the right hand, the right foot goal, translation slot 7.
    HumanPoseMask some;
    // Bit 0 comes before the muscles, so muscle 3 is bit 1 + 3 = 4. The right foot is the second
    // goal, one past the first goal bit.
    for (uint32_t bit : {1u + 3u, kHumanPoseMaskRightHandBit, kHumanPoseMaskGoalBit + 1u, kHumanPoseMaskTDoFBit + 7u})
        some.Set(bit, true);
    EXPECT_FALSE(HumanPoseMaskHasLeftFoot(some));
    EXPECT_TRUE(HumanPoseMaskHasRightFoot(some));
    HumanPose masked = keeper;
    HumanPoseCopyMasked(masked, source, some);
    // HumanPoseApplyMask works in place on a pose that already holds the source values, and must
    // end with the same selection as the masked copy. Both results therefore go through one set of
    // checks.
    HumanPose applied = source;
    HumanPoseApplyMask(applied, some);
    for (const HumanPose* pose : {&masked, &applied})
    {
        // Selected entries are checked beside unselected neighbours, muscle 3 with 4 and slot 7
        // with 6, so a mask read one bit off is caught.
        EXPECT_EQ(pose->m_DoFArray[3], source.m_DoFArray[3]);
        EXPECT_EQ(pose->m_DoFArray[4], 0.0f);
        EXPECT_EQ(pose->m_RightHandPose.m_DoFArray[19], source.m_RightHandPose.m_DoFArray[19]);
        EXPECT_EQ(pose->m_LeftHandPose.m_DoFArray[0], 0.0f);
        EXPECT_EQ(std::memcmp(&pose->m_GoalArray[1].m_X, &source.m_GoalArray[1].m_X, sizeof(Xform)), 0);
        EXPECT_EQ(pose->m_GoalArray[0].m_X.q.w, 1.0f);
        EXPECT_EQ(pose->m_RootX.t.x, 0.0f);
        EXPECT_EQ(pose->m_TDoFArray[7].z, source.m_TDoFArray[7].z);
        EXPECT_EQ(pose->m_TDoFArray[6].z, 0.0f);
    }
    const HumanPoseMask fullMask = HumanPoseMaskFull();
    // One root, 55 muscles, 4 goals, 2 hands and 8 translation slots make 70 bits. Two words of 32
    // hold the first 64, and the last 6 fill the third word to 2^6 − 1 = 63. Bit 69 is thus the
    // last one set.
    EXPECT_EQ(fullMask.word2, 63u);
    EXPECT_TRUE(fullMask.Test(69));
    EXPECT_FALSE(fullMask.Test(70));
}

TEST(HumanPoseOperations, ComposingWithADifferenceAndWeightingGiveTheirValues)
{
    std::mt19937 engine(2);
    const HumanPose a = RandomHumanPose(engine);
    const HumanPose b = RandomHumanPose(engine);
    HumanPose difference = a;
    // The difference is what has to be composed onto b to give a. Rotations do not commute, so b
    // must stay the first operand and the difference the second when it is added back.
    HumanPoseSub(difference, a, b);
    HumanPose back = a;
    HumanPoseAdd(back, b, difference);
    ExpectSameHumanPoseValues(back, a, 2e-6f);
    // In place: the result is one of its sources.
    HumanPose inPlace = a;
    HumanPoseSub(inPlace, inPlace, b);
    // Here the output is the second operand, while in the call before it was the first. Both
    // overlaps must work, so an operand's value may not be overwritten before its last use.
    HumanPoseAdd(inPlace, b, inPlace);
    ExpectSameHumanPoseValues(inPlace, a, 2e-6f);

    HumanPose zero = a;
    // At weight 0 the imaginary lanes vanish and (0, 0, 0, w) is normalised to w = 1 or −1,
    // depending on the sign of the source. That is why only the size of w is checked.
    HumanPoseWeight(zero, a, 0.0f);
    for (const Xform* x : {&zero.m_RootX, &zero.m_GoalArray[2].m_X})
    {
        EXPECT_EQ(x->t.x, 0.0f);
        EXPECT_EQ(x->q.x, 0.0f);
        EXPECT_EQ(x->q.y, 0.0f);
        EXPECT_NEAR(std::fabs(x->q.w), 1.0f, 1e-6f) << "the real part kept, then normalised";
    }
    EXPECT_EQ(zero.m_DoFArray[10], 0.0f);
    EXPECT_EQ(zero.m_TDoFArray[3].y, 0.0f);
    HumanPose half = a;
    HumanPoseWeight(half, a, 0.5f);
    EXPECT_FLOAT_EQ(half.m_DoFArray[10], 0.5f * a.m_DoFArray[10]);
    EXPECT_FLOAT_EQ(half.m_RootX.t.y, 0.5f * a.m_RootX.t.y);
    // The weight scales pose values only; goal weights and look-at fields are not halved along
    // with them.
    ExpectSameHumanNonPoseFields(half, a);
}

TEST(HumanPoseOperations, MirroringSwapsSidesAndTwiceRestoresThePose)
{
    std::mt19937 engine(3);
    const HumanPose pose = RandomHumanPose(engine);
    HumanPose mirrored = pose;
    HumanPoseMirror(mirrored);
    // A mirrored muscle either changes sign, as 1 does, or keeps its value, as 0 does. Muscles
    // that belong to one side are exchanged with the other side instead.
    EXPECT_EQ(mirrored.m_DoFArray[1], -pose.m_DoFArray[1]);
    EXPECT_EQ(mirrored.m_DoFArray[0], pose.m_DoFArray[0]);
    EXPECT_EQ(mirrored.m_DoFArray[17], pose.m_DoFArray[17]) << "the eyes are not exchanged";
    // Paired muscles lie at different distances: 21 takes the value of 29, eight further on, while
    // 54 takes that of 45, nine back.
    EXPECT_EQ(mirrored.m_DoFArray[21], pose.m_DoFArray[29]);
    EXPECT_EQ(mirrored.m_DoFArray[54], pose.m_DoFArray[45]);
    EXPECT_EQ(mirrored.m_RootX.t.x, -pose.m_RootX.t.x);
    EXPECT_EQ(mirrored.m_RootX.q.y, -pose.m_RootX.q.y);
    EXPECT_EQ(mirrored.m_LeftHandPose.m_DoFArray[5], pose.m_RightHandPose.m_DoFArray[5]);
    // Slots and goals do both at once: the value comes from the other side and its x is negated,
    // so slot 4 gets −x of slot 5.
    EXPECT_EQ(mirrored.m_TDoFArray[4].x, -pose.m_TDoFArray[5].x);
    EXPECT_EQ(mirrored.m_GoalArray[0].m_X.t.x, -pose.m_GoalArray[1].m_X.t.x);
    EXPECT_EQ(mirrored.m_GoalArray[0].m_WeightT, pose.m_GoalArray[0].m_WeightT) << "weights stay";

    HumanPoseMirror(mirrored);
    // A byte comparison is fair here because swapping twice and flipping a sign twice lose
    // nothing. Any rounding step in the mirror of these values would show up.
    EXPECT_EQ(std::memcmp(mirrored.m_DoFArray.data(), pose.m_DoFArray.data(), sizeof(float) * 55), 0);
    EXPECT_EQ(std::memcmp(mirrored.m_LeftHandPose.m_DoFArray.data(), pose.m_LeftHandPose.m_DoFArray.data(), 80), 0);
    EXPECT_EQ(std::memcmp(mirrored.m_RightHandPose.m_DoFArray.data(), pose.m_RightHandPose.m_DoFArray.data(), 80), 0);
    EXPECT_EQ(std::memcmp(&mirrored.m_RootX, &pose.m_RootX, sizeof(Xform)), 0);
    for (uint32_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ(std::memcmp(&mirrored.m_TDoFArray[i], &pose.m_TDoFArray[i], 12), 0) << i;
    }
    for (uint32_t g = 0; g < 4; ++g)
    {
        // Two half turns make a whole one: the rotation comes back up to its sign.
        const BlobFloat4 q = mirrored.m_GoalArray[g].m_X.q;
        const BlobFloat4 p = pose.m_GoalArray[g].m_X.q;
        EXPECT_NEAR(std::fabs(q.x * p.x + q.y * p.y + q.z * p.z + q.w * p.w), 1.0f, 1e-6f) << g;
        EXPECT_NEAR(mirrored.m_GoalArray[g].m_X.t.z, pose.m_GoalArray[g].m_X.t.z, 0.0f);
    }
}

TEST(HumanPoseOperations, BlendsMatchAWeightedSumAndTheirReferenceRotations)
{
    // q and −q at half each: q, never the zero quaternion.
    {
        std::mt19937 engine(4);
        HumanPose a = RandomHumanPose(engine);
        HumanPose b = a;
        // The same rotation as in a, written with the opposite sign. Without aligning signs the
        // blend would add 0.5q and −0.5q and have nothing left to normalise.
        b.m_RootX.q = BlobFloat4{-a.m_RootX.q.x, -a.m_RootX.q.y, -a.m_RootX.q.z, -a.m_RootX.q.w};
        HumanPose acc;
        HumanPoseBlendBegin(acc);
        HumanPoseBlendAccumulate(acc, a, 0.5f);
        HumanPoseBlendAccumulate(acc, b, 0.5f);
        HumanPoseBlendEnd(acc, 1.0f);
        EXPECT_NEAR(acc.m_RootX.q.x, a.m_RootX.q.x, 1e-6f);
        EXPECT_NEAR(acc.m_RootX.q.w, a.m_RootX.q.w, 1e-6f);
    }
    // Nothing accumulated: identity rotations; a weight sum above 1 adds nothing to w.
    {
        HumanPose acc;
        HumanPoseBlendBegin(acc);
        // The second argument is the total weight accumulated. With 0 the sum is empty, and the
        // end step must still leave a valid rotation, w = 1.
        HumanPoseBlendEnd(acc, 0.0f);
        EXPECT_EQ(acc.m_RootX.q.w, 1.0f);
        EXPECT_EQ(acc.m_GoalArray[3].m_X.q.w, 1.0f);
        HumanPose one;
        HumanPoseBlendBegin(one);
        // This value already has length 1, as 0.36 + 0.64 = 1. If the surplus 1 − 1.5 = −0.5 were
        // added to w, it would fall from 0.8 to 0.3 before normalising, so the check on 0.8
        // catches it.
        one.m_RootX.q = BlobFloat4{0.0f, 0.6f, 0.0f, 0.8f};
        HumanPoseBlendEnd(one, 1.5f);
        EXPECT_NEAR(one.m_RootX.q.w, 0.8f, 1e-6f);
    }
    // Three seeded poses at 0.2, 0.3 and 0.5 against the double-precision sign-aligned sum.
    std::mt19937 engine(5);
    const HumanPose poses[3] = {RandomHumanPose(engine), RandomHumanPose(engine), RandomHumanPose(engine)};
    const float weights[3] = {0.2f, 0.3f, 0.5f};
    // The accumulator deliberately starts with old values. If the begin step did not clear them,
    // the first pose would count 1.2 times instead of 0.2.
    HumanPose acc = poses[0];
    HumanPoseBlendBegin(acc);
    for (int k = 0; k < 3; ++k)
        HumanPoseBlendAccumulate(acc, poses[k], weights[k]);
    HumanPoseBlendEnd(acc, 1.0f);
    // Computes the expected rotation for whichever quaternion the picker selects. Each one is
    // turned toward the running sum, not toward the first pose, so the order of the three poses
    // matters.
    auto reference = [&](auto pick, double (&out)[4]) {
        double sum[4] = {0, 0, 0, 0};
        for (int k = 0; k < 3; ++k)
        {
            const BlobFloat4& q = pick(poses[k]);
            const double d = sum[0] * q.x + sum[1] * q.y + sum[2] * q.z + sum[3] * q.w;
            // The sign bit is used rather than a comparison with 0, so −0 counts as negative. This
            // matters for the first pose: against an empty sum, a quaternion with four negative
            // lanes gives −0 and is flipped.
            const double s = std::signbit(d) ? -weights[k] : weights[k];
            sum[0] += s * q.x;
            sum[1] += s * q.y;
            sum[2] += s * q.z;
            sum[3] += s * q.w;
        }
        const double l = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2] + sum[3] * sum[3]);
        for (int i = 0; i < 4; ++i)
            out[i] = sum[i] / l;
    };
    double root[4];
    reference([](const HumanPose& p) -> const BlobFloat4& { return p.m_RootX.q; }, root);
    EXPECT_NEAR(acc.m_RootX.q.x, root[0], 1e-6);
    EXPECT_NEAR(acc.m_RootX.q.w, root[3], 1e-6);
    for (uint32_t g = 0; g < 4; ++g)
    {
        double goal[4];
        reference([g](const HumanPose& p) -> const BlobFloat4& { return p.m_GoalArray[g].m_X.q; }, goal);
        const BlobFloat4 q = acc.m_GoalArray[g].m_X.q;
        EXPECT_NEAR(q.x, goal[0], 1e-6) << g;
        EXPECT_NEAR(q.y, goal[1], 1e-6) << g;
        EXPECT_NEAR(q.z, goal[2], 1e-6) << g;
        EXPECT_NEAR(q.w, goal[3], 1e-6) << g;
    }
    for (uint32_t i = 0; i < 55; ++i)
    {
        // Muscles are plain weighted sums, with no sign alignment and no normalising.
        const double sum = 0.2 * poses[0].m_DoFArray[i] + 0.3 * poses[1].m_DoFArray[i] + 0.5 * poses[2].m_DoFArray[i];
        EXPECT_NEAR(acc.m_DoFArray[i], sum, 1e-6) << i;
    }
    EXPECT_NEAR(acc.m_TDoFArray[2].y,
        0.2 * poses[0].m_TDoFArray[2].y + 0.3 * poses[1].m_TDoFArray[2].y + 0.5 * poses[2].m_TDoFArray[2].y, 1e-6);

    // Two rotations less than 90° apart: within 2° of the slerp at the same weight.
    for (int trial = 0; trial < 50; ++trial)
    {
        HumanPose a = RandomHumanPose(engine);
        HumanPose b = RandomHumanPose(engine);
        const BlobFloat4 p = a.m_RootX.q;
        // Only this local copy is flipped for the reference. The blend below receives b as drawn
        // and has to align the sign by itself.
        BlobFloat4 q = b.m_RootX.q;
        double dot = p.x * q.x + p.y * q.y + p.z * q.z + p.w * q.w;
        if (dot < 0)
        {
            q = BlobFloat4{-q.x, -q.y, -q.z, -q.w};
            dot = -dot;
        }
        // This is the angle between the quaternions, half that of the rotations, so the limit of
        // 90° is tested on its double. Both poses are already drawn by then, so a skipped trial
        // does not shift the later ones.
        const double angle = std::acos(std::min(1.0, dot));
        if (2.0 * angle >= M_PI / 2.0)
            continue;
        const float w = 0.3f;
        HumanPose blend;
        HumanPoseBlendBegin(blend);
        HumanPoseBlendAccumulate(blend, a, 1.0f - w);
        HumanPoseBlendAccumulate(blend, b, w);
        HumanPoseBlendEnd(blend, 1.0f);
        double slerp[4];
        // With a half angle of 0.5 and w = 0.3 the factors are sin 0.35 / sin 0.5 ≈ 0.715 and sin
        // 0.15 / sin 0.5 ≈ 0.312.
        const double sa = std::sin((1.0 - w) * angle) / std::sin(angle), sb = std::sin(w * angle) / std::sin(angle);
        slerp[0] = sa * p.x + sb * q.x;
        slerp[1] = sa * p.y + sb * q.y;
        slerp[2] = sa * p.z + sb * q.z;
        slerp[3] = sa * p.w + sb * q.w;
        // A normalised sum runs along the same arc as the slerp but not at an even speed, so the
        // two agree closely without being equal.
        EXPECT_LT(PoseAngleDegrees(blend.m_RootX.q, slerp), 2.0);
    }
}

TEST(HumanPoseOperations, MaskedLayersMoveOnlyTheirSelectionAndOnlyForAPositiveWeight)
{
    std::mt19937 engine(6);
    const HumanPose base = RandomHumanPose(engine);
    const HumanPose layer = RandomHumanPose(engine);
    const HumanPoseMask full = HumanPoseMaskFull();
    // Zero, negative and NaN weights must leave every byte of the base alone. NaN makes every
    // ordered comparison false, so a guard written as w <= 0 would let it through, while one that
    // asks for w > 0 does not.
    for (float w : {0.0f, -0.5f, std::nanf("")})
    {
        HumanPose overridden = base;
        HumanPoseOverrideMasked(overridden, layer, full, w);
        EXPECT_EQ(std::memcmp(&overridden, &base, sizeof(HumanPose)), 0) << w;
        HumanPose added = base;
        HumanPoseAdditiveMasked(added, layer, full, w);
        EXPECT_EQ(std::memcmp(&added, &base, sizeof(HumanPose)), 0) << w;
    }
    HumanPoseMask some;
    some.Set(kHumanPoseMaskRootBit, true);
    some.Set(kHumanPoseMaskMuscleBit + 10, true);
    HumanPose copied = base;
    HumanPoseOverrideMasked(copied, layer, some, 1.0f);
    // At full weight the selected root must be the layer's exact bits, which rules out a result
    // that passed through interpolation and picked up rounding.
    EXPECT_EQ(std::memcmp(&copied.m_RootX, &layer.m_RootX, sizeof(Xform)), 0);
    EXPECT_EQ(copied.m_DoFArray[10], layer.m_DoFArray[10]);
    EXPECT_EQ(copied.m_DoFArray[11], base.m_DoFArray[11]) << "unselected values stay";
    EXPECT_EQ(std::memcmp(&copied.m_GoalArray[0].m_X, &base.m_GoalArray[0].m_X, sizeof(Xform)), 0);

    HumanPose quarter = base;
    HumanPoseOverrideMasked(quarter, layer, some, 0.25f);
    EXPECT_FLOAT_EQ(quarter.m_DoFArray[10], base.m_DoFArray[10] * 0.75f + layer.m_DoFArray[10] * 0.25f);
    // The root translation moves from the base by a quarter of the gap: from 1 toward 2 it reaches
    // 1.25.
    EXPECT_FLOAT_EQ(quarter.m_RootX.t.x, (layer.m_RootX.t.x - base.m_RootX.t.x) * 0.25f + base.m_RootX.t.x);
    const BlobFloat4 q = quarter.m_RootX.q;
    // Interpolated quaternions get shorter than 1, so this checks that the result was normalised
    // again.
    EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-6f);

    HumanPose added = base;
    HumanPoseAdditiveMasked(added, layer, some, 1.0f);
    // An additive layer adds on top of the full base value, where the override above takes weight
    // away from the base as the layer gains it.
    EXPECT_FLOAT_EQ(added.m_DoFArray[10], base.m_DoFArray[10] + layer.m_DoFArray[10]);
    EXPECT_EQ(added.m_DoFArray[11], base.m_DoFArray[11]);
    // At weight 1 the root is composed with the layer's.
    HumanPose composed = base;
    HumanPoseAdd(composed, base, layer);
    EXPECT_NEAR(added.m_RootX.t.x, composed.m_RootX.t.x, 1e-6f);
    EXPECT_NEAR(added.m_RootX.q.y, composed.m_RootX.q.y, 1e-6f);
}
