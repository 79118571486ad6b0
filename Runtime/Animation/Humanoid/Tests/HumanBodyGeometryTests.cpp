/*
 * Checks the humanoid body functions against values worked out in the tests themselves: folding of
 * absent bones, conversion between muscles and rotations, axes lookup, body orientation, centre of
 * mass and goal hints. Each test builds its own rig, edits its options, local pose or human data,
 * and calls RefreshGlobal when a changed local pose has to reach the global one. ComposedPositions
 * walks the hierarchy separately in double precision, which gives the centre of mass a reference
 * that does not rest on the rig's global pose. Random input comes from fixed seeds, so a failure
 * can be repeated.
 */
#include <cmath>
#include <cstring>
#include <random>

#include <gtest/gtest.h>

#include "Runtime/Animation/Math/Tests/DoubleTransforms.h"
#include "Runtime/Animation/Humanoid/HumanBodyGeometry.h"
#include "Runtime/Animation/Humanoid/Tests/ProceduralHumanoid.h"
#include "Runtime/Animation/Math/XformMath.h"

// The tests sit in the helpers' namespace: batched builds join test files into one unit.
namespace HumanBodyGeometryTest
{
using DoubleTransforms::Add;
using DoubleTransforms::Conj;
using DoubleTransforms::Dot;
using DoubleTransforms::DQ;
using DoubleTransforms::DV;
using DoubleTransforms::Length;
using DoubleTransforms::Mul;
using DoubleTransforms::Rotate;
using DoubleTransforms::Scale;
using DoubleTransforms::Sub;
using DoubleTransforms::Unit;

// Global positions of every node from the local pose, in double precision.
std::vector<DV> ComposedPositions(const ProceduralHumanoid& rig)
{
    // One forward pass is enough only because a parent comes before its children in the node
    // order: t[p] and q[p] must already be final when node i reads them.
    const uint32_t count = rig.skeleton->m_Count;
    std::vector<DV> t(count);
    std::vector<DQ> q(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        const Xform& x = rig.local->m_X[i];
        const DQ lq{x.q.x, x.q.y, x.q.z, x.q.w};
        const int32_t p = rig.skeleton->m_Node.Get()[i].m_ParentId;
        if (p < 0)
        {
            t[i] = DV{x.t.x, x.t.y, x.t.z};
            q[i] = lq;
            continue;
        }
        // The child's offset is expressed in its parent's frame, so it is turned by the parent's
        // global rotation before the parent's position is added.
        t[i] = Add(t[p], Rotate(q[p], DV{x.t.x, x.t.y, x.t.z}));
        q[i] = Mul(q[p], lq);
    }
    return t;
}

// With w at 1 before normalising, the length can't be zero and the turn stays below 180°. The
// spread sets its size: a single component of 0.5 gives 2 × atan(0.5), about 53°.
BlobFloat4 RandomTurn(std::mt19937& engine, float spread)
{
    std::normal_distribution<float> n(0.0f, spread);
    return QuaternionNormalize(BlobFloat4{n(engine), n(engine), n(engine), 1.0f});
}

// Runs the fold on a full figure and on five figures with bones left out, and compares all 55
// muscles, so a value that lands on the wrong muscle or changes without cause fails too.
TEST(HumanBodyGeometry, AbsentBonesFoldTheirMusclesIntoPresentOnes)
{
    struct Case
    {
        const char* what;
        ProceduralHumanoidOptions options;
    };
    ProceduralHumanoidOptions noTorso, noNeck, noShoulders, noChest, noUpperChest;
    noTorso.chest = noTorso.upperChest = false;
    noNeck.neck = false;
    noShoulders.shoulders = false;
    noChest.chest = false;
    noUpperChest.upperChest = false;
    const Case cases[] = {{"full", {}}, {"no chest nor upper chest", noTorso}, {"no neck", noNeck}, {"no shoulders", noShoulders},
        {"no chest", noChest}, {"no upper chest", noUpperChest}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ProceduralHumanoid rig(c.options);
        HumanPose pose;
        HumanPoseClear(pose);
        // Every muscle gets its own nonzero value, 0.10 for muscle 0 up to 0.64 for muscle 54, so
        // both a wrong source and a missed clearing are visible.
        for (int i = 0; i < kHumanMuscleCount; ++i)
            pose.m_DoFArray[i] = 0.1f + 0.01f * float(i);
        // The fold works in place, so the expected values have to be computed from a copy taken
        // before it.
        const HumanPose before = pose;
        HumanPoseFoldMissingBones(rig.human, pose);
        auto m = [&](int i) { return before.m_DoFArray[i]; };
        float expected[kHumanMuscleCount];
        for (int i = 0; i < kHumanMuscleCount; ++i)
            expected[i] = m(i);
        const ProceduralHumanoidOptions& o = c.options;
        if (!o.neck)
            for (int k = 0; k < 3; ++k)
            {
                // The neck's three muscles go whole to the head: muscle 12 becomes 0.22 + 0.19 =
                // 0.41 and muscle 9 becomes 0.
                expected[12 + k] = m(12 + k) + m(9 + k);
                expected[9 + k] = 0.0f;
            }
        for (int k = 0; k < 3; ++k)
        {
            // The spine takes the chest whole but the upper chest by half. For k = 0 that is 0.10
            // + 0.13 + 0.5 × 0.16 = 0.31.
            if (!o.chest && !o.upperChest)
                expected[k] = m(k) + m(3 + k) + 0.5f * m(6 + k);
            else if (!o.chest)
                expected[k] = m(k) + m(3 + k);
            else if (!o.upperChest)
                expected[3 + k] = m(3 + k) + 0.5f * m(6 + k);
            // The clearing stands apart from the sums because it depends on each bone alone: with
            // only the chest absent, the upper chest keeps its muscles and gives nothing to the
            // spine.
            if (!o.chest)
                expected[3 + k] = 0.0f;
            if (!o.upperChest)
                expected[6 + k] = 0.0f;
        }
        if (!o.shoulders)
        {
            // Only a part of the shoulder reaches the upper arm, with a different factor on each
            // axis: muscle 39 becomes 0.49 + 0.15 × 0.47 = 0.5605 and muscle 40 becomes 0.50 +
            // 0.28125 × 0.48 = 0.635.
            expected[39] = m(39) + 0.15f * m(37);
            expected[40] = m(40) + 0.28125f * m(38);
            expected[48] = m(48) + 0.15f * m(46);
            expected[49] = m(49) + 0.28125f * m(47);
            expected[37] = expected[38] = expected[46] = expected[47] = 0.0f;
        }
        for (int i = 0; i < kHumanMuscleCount; ++i)
            EXPECT_FLOAT_EQ(pose.m_DoFArray[i], expected[i]) << "muscle " << i;
    }
}

// Writes random muscles into the skeleton, reads them back into another pose and expects the same
// values, first with a full figure and then without a neck.
TEST(HumanBodyGeometry, MusclesBecomeBoneAndFingerRotationsAndComeBack)
{
    std::mt19937 engine(43113);
    std::uniform_real_distribution<float> value(-0.9f, 0.9f);
    ProceduralHumanoidOptions noNeck;
    noNeck.neck = false;
    for (const ProceduralHumanoidOptions& options : {ProceduralHumanoidOptions{}, noNeck})
    {
        ProceduralHumanoid rig(options);
        HumanPose pose;
        HumanPoseClear(pose);
        for (int i = 0; i < kHumanMuscleCount; ++i)
            pose.m_DoFArray[i] = value(engine);
        for (int i = 0; i < kHandMuscleCount; ++i)
        {
            pose.m_LeftHandPose.m_DoFArray[i] = value(engine);
            pose.m_RightHandPose.m_DoFArray[i] = value(engine);
        }
        HumanPoseToSkeletonRotations(rig.human, pose, *rig.local);
        // The lower leg has no Y muscle: its rotation carries none.
        const BlobFloat4 knee = SkeletonNodeDoFFromRotation(*rig.skeleton, *rig.local, rig.Node(kHumanLeftLowerLeg));
        EXPECT_NEAR(knee.y, 0.0f, 1e-6);
        // The right hand's proximal index bone holds (0, Spread, 1 Stretched).
        const BlobFloat4 index = SkeletonNodeDoFFromRotation(*rig.skeleton, *rig.local, rig.FingerNode(1, 3));
        // Finger bone 3 is finger 1, phalange 0, and that finger's muscles begin at 4 × 1 = 4, so
        // z must hold muscle 4 and y muscle 5.
        EXPECT_NEAR(index.y, pose.m_RightHandPose.m_DoFArray[5], 1e-5);
        EXPECT_NEAR(index.z, pose.m_RightHandPose.m_DoFArray[4], 1e-5);

        HumanPose back;
        HumanPoseClear(back);
        // 7 lies far outside the random range of ±0.9, so a muscle that the way back does not
        // write can be told from one it does.
        for (int i = 0; i < kHumanMuscleCount; ++i)
            back.m_DoFArray[i] = 7.0f;
        for (int i = 0; i < kHandMuscleCount; ++i)
            back.m_LeftHandPose.m_DoFArray[i] = back.m_RightHandPose.m_DoFArray[i] = 7.0f;
        HumanPoseFromSkeletonRotations(rig.human, *rig.local, back);
        for (int i = 0; i < kHumanMuscleCount; ++i)
        {
            // Without a neck there is no rotation to read muscles 9 to 11 from, so they keep the
            // 7. The head's muscles 12 to 14 must still come back as given, which shows that this
            // conversion does not fold the neck into them.
            const bool neckMuscle = i >= 9 && i <= 11;
            EXPECT_NEAR(back.m_DoFArray[i], !options.neck && neckMuscle ? 7.0f : pose.m_DoFArray[i], 2e-5) << "muscle " << i;
        }
        for (int i = 0; i < kHandMuscleCount; ++i)
        {
            EXPECT_NEAR(back.m_LeftHandPose.m_DoFArray[i], pose.m_LeftHandPose.m_DoFArray[i], 2e-5) << "left " << i;
            EXPECT_NEAR(back.m_RightHandPose.m_DoFArray[i], pose.m_RightHandPose.m_DoFArray[i], 2e-5) << "right " << i;
        }
        // Without the left hand flag its pose is left alone both ways.
        rig.human.m_HasLeftHand = false;
        const BlobFloat4 thumb = rig.local->m_X[rig.FingerNode(0, 0)].q;
        // The skeleton still holds the random left hand while this pose holds zeros. If the flag
        // were ignored, writing would turn the thumb, and reading would replace the 0 of muscle 3.
        HumanPose other = pose;
        for (int i = 0; i < kHandMuscleCount; ++i)
            other.m_LeftHandPose.m_DoFArray[i] = 0.0f;
        HumanPoseToSkeletonRotations(rig.human, other, *rig.local);
        EXPECT_EQ(std::memcmp(&thumb, &rig.local->m_X[rig.FingerNode(0, 0)].q, sizeof thumb), 0);
        HumanPoseFromSkeletonRotations(rig.human, *rig.local, other);
        EXPECT_EQ(other.m_LeftHandPose.m_DoFArray[3], 0.0f);
    }
}

TEST(HumanBodyGeometry, AnUnmappedBoneHasTheUndefinedAxes)
{
    ProceduralHumanoid rig;
    // Giving the jaw a type of its own first proves that its axes are read from the skeleton while
    // it is mapped, so the type 3 below can only come from the unmapping.
    rig.skeleton->m_AxesArray.Get()[rig.Node(kHumanJaw)].m_Type = 1;
    EXPECT_EQ(HumanGetBoneAxes(rig.human, kHumanJaw).m_Type, 1u);
    rig.skeleton->m_AxesArray.Get()[rig.Node(kHumanHead)].m_Length = 0.2f;
    rig.skeleton->m_Node.Get()[rig.Node(kHumanHead)].m_AxesId = -1;
    rig.human.m_HumanBoneIndex[kHumanJaw] = -1;
    // The two bones lack axes for different reasons: the jaw has no node, while the head has a
    // node without an axes record. Both must give the same default, whose minimum of 1 lies above
    // its maximum of −1. The head's stored length of 0.2 must not show through.
    for (int32_t bone : {int32_t(kHumanJaw), int32_t(kHumanHead)})
    {
        const SkeletonAxes axes = HumanGetBoneAxes(rig.human, bone);
        EXPECT_EQ(axes.m_Type, 3u);
        EXPECT_EQ(axes.m_Limit.m_Min.x, 1.0f);
        EXPECT_EQ(axes.m_Limit.m_Max.z, -1.0f);
        EXPECT_EQ(axes.m_Length, 1.0f);
        EXPECT_EQ(axes.m_PostQ.w, 1.0f);
    }
    // Only the left foot's record is changed, so the right side staying at 1 shows that the flag
    // picks the foot.
    rig.skeleton->m_AxesArray.Get()[rig.Node(kHumanLeftFoot)].m_Length = 0.07f;
    EXPECT_FLOAT_EQ(HumanGetFeetBottomHeight(rig.human, true), 0.07f);
    EXPECT_FLOAT_EQ(HumanGetFeetBottomHeight(rig.human, false), 1.0f);
}

TEST(HumanBodyGeometry, TheBodyOrientationFollowsTheFigure)
{
    ProceduralHumanoid rig;
    const BlobFloat4 rest = HumanBodyOrientation(rig.human, *rig.global);
    EXPECT_NEAR(rest.w, 1.0f, 1e-6);
    // A quarter turn about y on node 0 carries the whole figure with it, so the body orientation
    // must be that same turn.
    rig.local->m_X[0].q = BlobFloat4{0.0f, 0.70710678f, 0.0f, 0.70710678f};
    rig.RefreshGlobal();
    const BlobFloat4 turned = HumanBodyOrientation(rig.human, *rig.global);
    EXPECT_NEAR(turned.x, 0.0f, 1e-6);
    EXPECT_NEAR(turned.y, 0.7071068f, 1e-6);
    EXPECT_NEAR(turned.z, 0.0f, 1e-6);
    EXPECT_NEAR(turned.w, 0.7071068f, 1e-6);
    // Any turn of the whole figure, relative to the reference rotation.
    std::mt19937 engine(3);
    for (int i = 0; i < 50; ++i)
    {
        const BlobFloat4 q = RandomTurn(engine, 1.5f), reference = RandomTurn(engine, 0.5f);
        rig.local->m_X[0].q = q;
        rig.human.m_RootX.q = reference;
        rig.RefreshGlobal();
        // The reference rotation is taken off on the right, so a figure turned exactly by its
        // reference would give the identity.
        const BlobFloat4 expected = QuaternionMultiply(q, QuaternionConjugate(reference));
        const BlobFloat4 got = HumanBodyOrientation(rig.human, *rig.global);
        // A quaternion and its negative are the same rotation, so the test asks for a dot product
        // of 1 in size and ignores the sign.
        EXPECT_NEAR(std::fabs(QuaternionDot(got, expected)), 1.0f, 2e-6);
    }
}

TEST(HumanBodyGeometry, CentreOfMassIsTheMassWeightedMeanOfTheBoneCentres)
{
    std::mt19937 engine(21);
    ProceduralHumanoid rig;
    // The root is turned and moved and every other node is bent, so a centre that is right only in
    // the rest pose or at the origin fails.
    rig.local->m_X[0].q = RandomTurn(engine, 0.8f);
    rig.local->m_X[0].t = BlobFloat3{0.3f, 0.1f, -0.4f, 0.0f};
    for (uint32_t i = 1; i < rig.skeleton->m_Count; ++i)
        rig.local->m_X[i].q = RandomTurn(engine, 0.3f);
    rig.RefreshGlobal();
    const std::vector<DV> p = ComposedPositions(rig);
    auto pos = [&](int32_t bone) { return p[rig.Node(bone)]; };
    auto mid = [&](int32_t a, int32_t b) { return Scale(Add(pos(a), pos(b)), 0.5); };
    // The bone centres of a full figure, each from the positions it is measured between.
    DV centre[kHumanBoneCount];
    // Each bone starts with its own joint position. The feet, toes, hands, head, eyes and jaw keep
    // it, and the lines below replace the rest.
    for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
        centre[bone] = pos(bone);
    // The hips' own joint takes no part: their centre is the mean of the three joints that leave
    // them.
    centre[kHumanHips] = Scale(Add(Add(pos(kHumanLeftUpperLeg), pos(kHumanRightUpperLeg)), pos(kHumanSpine)), 1.0 / 3.0);
    centre[kHumanLeftUpperLeg] = mid(kHumanLeftUpperLeg, kHumanLeftLowerLeg);
    centre[kHumanRightUpperLeg] = mid(kHumanRightUpperLeg, kHumanRightLowerLeg);
    centre[kHumanLeftLowerLeg] = mid(kHumanLeftLowerLeg, kHumanLeftFoot);
    centre[kHumanRightLowerLeg] = mid(kHumanRightLowerLeg, kHumanRightFoot);
    centre[kHumanSpine] = mid(kHumanSpine, kHumanChest);
    centre[kHumanChest] = mid(kHumanChest, kHumanUpperChest);
    centre[kHumanUpperChest] =
        Scale(Add(Add(pos(kHumanUpperChest), pos(kHumanNeck)), Add(pos(kHumanLeftShoulder), pos(kHumanRightShoulder))), 0.25);
    centre[kHumanNeck] = mid(kHumanNeck, kHumanHead);
    centre[kHumanLeftShoulder] = mid(kHumanLeftShoulder, kHumanLeftUpperArm);
    centre[kHumanRightShoulder] = mid(kHumanRightShoulder, kHumanRightUpperArm);
    centre[kHumanLeftUpperArm] = mid(kHumanLeftUpperArm, kHumanLeftLowerArm);
    centre[kHumanRightUpperArm] = mid(kHumanRightUpperArm, kHumanRightLowerArm);
    centre[kHumanLeftLowerArm] = mid(kHumanLeftUpperArm, kHumanLeftHand);
    centre[kHumanRightLowerArm] = mid(kHumanRightLowerArm, kHumanRightHand);
    DV sum{0, 0, 0};
    double mass = 0.0;
    for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
    {
        // The mean divides by the masses actually added up, so it holds even if they do not sum to
        // the default total.
        sum = Add(sum, Scale(centre[bone], rig.human.m_HumanBoneMass[bone]));
        mass += rig.human.m_HumanBoneMass[bone];
    }
    const BlobFloat3 com = HumanCenterOfMass(rig.human, *rig.global);
    EXPECT_NEAR(com.x, sum.x / mass, 1e-5);
    EXPECT_NEAR(com.y, sum.y / mass, 1e-5);
    EXPECT_NEAR(com.z, sum.z / mass, 1e-5);

    // Bones that weigh nothing leave the hips' position instead of 0 / 0.
    for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
        rig.human.m_HumanBoneMass[bone] = 0.0f;
    const BlobFloat3 none = HumanCenterOfMass(rig.human, *rig.global);
    // The comparison is by bytes because the fallback is the stored position itself, with no
    // arithmetic that could round it.
    EXPECT_EQ(std::memcmp(&none, &rig.global->m_X[rig.Node(kHumanHips)].t, sizeof none), 0);
}

TEST(HumanBodyGeometry, TheLeftForearmsCentreFollowsTheUpperArmAndTheRightOneItself)
{
    ProceduralHumanoid rig;
    const BlobFloat3 left = HumanBoneCenter(rig.human, *rig.global, kHumanLeftLowerArm);
    const BlobFloat3 right = HumanBoneCenter(rig.human, *rig.global, kHumanRightLowerArm);
    // The global pose is edited directly and not refreshed, so a single joint moves at a time. An
    // edit of the local pose would carry the child joints along and hide which joint the centre
    // depends on.
    rig.global->m_X[rig.Node(kHumanLeftUpperArm)].t.y += 0.2f;
    rig.global->m_X[rig.Node(kHumanRightUpperArm)].t.y += 0.2f;
    EXPECT_NEAR(HumanBoneCenter(rig.human, *rig.global, kHumanLeftLowerArm).y, left.y + 0.1f, 1e-6);
    EXPECT_EQ(HumanBoneCenter(rig.human, *rig.global, kHumanRightLowerArm).y, right.y);
    rig.global->m_X[rig.Node(kHumanRightLowerArm)].t.y += 0.2f;
    // The centre is the mean of two joints, so raising one of them by 0.2 raises it by 0.1.
    EXPECT_NEAR(HumanBoneCenter(rig.human, *rig.global, kHumanRightLowerArm).y, right.y + 0.1f, 1e-6);
}

TEST(HumanBodyGeometry, GoalHintsSitAtTheElbowsAndInFrontOfTheKnees)
{
    ProceduralHumanoid rig;
    rig.human.m_Scale = 2.0f;
    const BlobFloat3 elbow = HumanGoalHintPosition(rig.human, *rig.global, 3);
    // Goal 3 is the right hand, whose hint is the elbow joint with no offset, so the bytes must
    // match even with the scale at 2.
    EXPECT_EQ(std::memcmp(&elbow, &rig.global->m_X[rig.Node(kHumanRightLowerArm)].t, sizeof elbow), 0);
    // With the foot's frame turned a quarter about x its y axis points along +z.
    rig.skeleton->m_AxesArray.Get()[rig.Node(kHumanLeftFoot)].m_PostQ = BlobFloat4{0.70710678f, 0.0f, 0.0f, 0.70710678f};
    const BlobFloat3 knee = rig.global->m_X[rig.Node(kHumanLeftLowerLeg)].t;
    const BlobFloat3 hint = HumanGoalHintPosition(rig.human, *rig.global, 0);
    EXPECT_NEAR(hint.x, knee.x, 1e-6);
    EXPECT_NEAR(hint.y, knee.y, 1e-6);
    EXPECT_NEAR(hint.z, knee.z - 0.5f, 1e-6);
}
} // namespace HumanBodyGeometryTest
