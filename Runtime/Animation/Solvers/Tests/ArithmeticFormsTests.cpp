#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "Runtime/Animation/Humanoid/HumanBodyGeometry.h"
#include "Runtime/Animation/Humanoid/HumanBoneTwist.h"
#include "Runtime/Animation/Skeleton/SkeletonPoseOperations.h"
#include "Runtime/Animation/Solvers/AxesConversions.h"
#include "Runtime/Animation/Solvers/HumanPoseToSkeletonPose.h"
#include "Runtime/Animation/Solvers/LimbIK.h"
#include "Runtime/Animation/Solvers/LimbTwistTransfer.h"
#include "Runtime/Animation/Solvers/Tests/SetUpHumanoid.h"

// The tests sit in the helpers' namespace: batched builds join test files into one unit.
namespace ArithmeticFormsTest
{
// What one form's run of the solvers leaves behind.
struct Results
{
    std::vector<Xform> local;
    std::vector<Xform> global;
    HumanPose measured;
    BlobFloat4 endPosition;
    SkeletonAxes axes;
};

// The body and finger muscle values, bit for bit.
bool SameMuscles(const HumanPose& a, const HumanPose& b)
{
    const auto same = [](float x, float y) { return std::memcmp(&x, &y, sizeof(float)) == 0; };
    for (int i = 0; i < kHumanMuscleCount; ++i)
        if (!same(a.m_DoFArray[i], b.m_DoFArray[i]))
            return false;
    for (int i = 0; i < kHandMuscleCount; ++i)
        if (!same(a.m_LeftHandPose.m_DoFArray[i], b.m_LeftHandPose.m_DoFArray[i]) ||
            !same(a.m_RightHandPose.m_DoFArray[i], b.m_RightHandPose.m_DoFArray[i]))
            return false;
    return true;
}

// The solvers the avatar frame does not reach, each on the posed rig in the arithmetic form M:
// the reach and hint of an arm, the mid-swing straightening of both legs, the end twist transfer,
// bone re-alignment, the muscle measure of the pose, the whole-pose space changes, and the set-up
// of one bone's axes (restored afterwards, so both forms set up from the same record).
template<typename M>
Results RunSolvers(SetUpHumanoid& set, const HumanPose& pose)
{
    ProceduralHumanoid& rig = set.rig;
    const Human& human = rig.human;
    const Skeleton& skeleton = *rig.skeleton;
    SkeletonPose& local = set.Local();
    SkeletonPose& global = set.Global();
    HumanPose work;
    HumanPoseToSkeletonPose<M>(human, pose, nullptr, IdentityXform(), work, local, global);
    SkeletonPoseComputeGlobal<M>(skeleton, local, global);

    const int32_t upperArm = rig.Node(kHumanLeftUpperArm), lowerArm = rig.Node(kHumanLeftLowerArm),
                  hand = rig.Node(kHumanLeftHand);
    LimbSolveReach<M>(skeleton, upperArm, lowerArm, hand, BlobFloat4{0.6f, 1.2f, 0.3f, 0.0f}, local, 0.7f, global);
    SkeletonPoseComputeGlobal<M>(skeleton, local, global);
    LimbApplyHint<M>(skeleton, upperArm, lowerArm, hand, BlobFloat4{0.3f, 1.0f, -0.5f, 0.0f}, local, 1.0f, 0.05f, global);
    // The knees bend about one axis only: a sideways kick gives the straightening work to do.
    for (const int32_t knee : {rig.Node(kHumanLeftLowerLeg), rig.Node(kHumanRightLowerLeg)})
        local.m_X[knee].q = M::Normalize(M::Multiply(local.m_X[knee].q, BlobFloat4{0.05f, 0.2f, 0.1f, 1.0f}));
    SkeletonPoseComputeGlobal<M>(skeleton, local, global);
    HumanLimbStraightenMidSwing<M>(human, local, global, kHumanLeftUpperLeg, kHumanLeftLowerLeg);
    HumanLimbStraightenMidSwingLimited<M>(human, local, global, kHumanRightUpperLeg, kHumanRightLowerLeg, 4, 0.5f);
    HumanLimbTransferEndTwist<M>(human, local, global, kHumanRightLowerArm, kHumanRightHand, 5, 0.1f);
    SkeletonPoseAlignBoneAxis<M>(skeleton, *human.m_SkeletonPose.Get(), local, rig.Node(kHumanHead));
    HumanApplyTwist<M>(human, local, set.Scratch(0));

    Results r;
    HumanPoseClear(r.measured);
    HumanPoseFromSkeletonRotations<M>(human, local, r.measured);
    SkeletonPoseComputeGlobalQ<M>(skeleton, local, set.Scratch(1));
    SkeletonPoseComputeLocalQ<M>(skeleton, set.Scratch(1), set.Scratch(2));
    SkeletonPoseComputeGlobal<M>(skeleton, local, global);
    SkeletonPoseComputeLocal<M>(skeleton, global, set.Scratch(0));
    r.endPosition = SkeletonNodeEndPosition<M>(skeleton, hand, global);

    Skeleton& mutableSkeleton = *rig.skeleton;
    const int32_t node = rig.Node(kHumanRightLowerLeg);
    SkeletonAxes& stored = mutableSkeleton.m_AxesArray.Get()[mutableSkeleton.m_Node.Get()[node].m_AxesId];
    const SkeletonAxes kept = stored;
    SkeletonSetupAxes<M>(mutableSkeleton, global, HumanBoneAxesDescription(kHumanRightLowerLeg), node,
        rig.Node(kHumanRightFoot), true, 1.0f);
    r.axes = stored;
    stored = kept;

    for (const SkeletonPose* p : {&local, &set.Scratch(2), &set.Scratch(0)})
        r.local.insert(r.local.end(), p->m_X.begin(), p->m_X.end());
    for (const SkeletonPose* p : {&global, &set.Scratch(1)})
        r.global.insert(r.global.end(), p->m_X.begin(), p->m_X.end());
    return r;
}

// The scalar form is the reference the four-lane form is measured against: beyond the avatar
// frame (checked in the avatar tests), every solver and pose operation must agree to the bit too.
TEST(ArithmeticForms, TheSolversGiveTheSameBitsInBothForms)
{
    SetUpHumanoid set;
    std::mt19937 engine(77);
    for (int round = 0; round < 20; ++round)
    {
        const HumanPose pose = RandomMusclePose(engine);
        const Results lanes = RunSolvers<LaneXformMath>(set, pose);
        const Results scalar = RunSolvers<ScalarXformMath>(set, pose);
        ASSERT_EQ(lanes.local.size(), scalar.local.size());
        EXPECT_EQ(std::memcmp(lanes.local.data(), scalar.local.data(), lanes.local.size() * sizeof(Xform)), 0) << round;
        EXPECT_EQ(std::memcmp(lanes.global.data(), scalar.global.data(), lanes.global.size() * sizeof(Xform)), 0) << round;
        EXPECT_TRUE(SameMuscles(lanes.measured, scalar.measured)) << round;
        EXPECT_EQ(std::memcmp(&lanes.endPosition, &scalar.endPosition, sizeof(BlobFloat4)), 0) << round;
        EXPECT_EQ(std::memcmp(&lanes.axes, &scalar.axes, sizeof(SkeletonAxes)), 0) << round;
    }
}
// The muscle conversions' angles at every range (wrapped into −π .. π, clamped short of a half
// turn, huge, infinite, not a number) normalise to the scalar form's bits in the four-lane form.
TEST(ArithmeticForms, HalfAngleTangentsGiveTheScalarBitsAtEveryRange)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float angles[] = {0.0f, -0.0f, 1e-8f, 0.5f, -1.2f, 3.1415925f, -3.1415925f, 3.1415927f, 3.2f, -3.2f,
        6.2831855f, -9.5f, 100.0f, 5.0e7f, -5.0e7f, 1.0e9f, -3.0e38f, inf, -inf, std::nanf("")};
    const auto same = [](const BlobFloat4& a, const BlobFloat4& b) { return std::memcmp(&a, &b, sizeof(BlobFloat4)) == 0; };
    SkeletonAxes axes;
    axes.m_Limit.m_Min = BlobFloat3{-1.0f, -1.0f, -1.0f, 0.0f};
    axes.m_Limit.m_Max = BlobFloat3{1.0f, 1.0f, 1.0f, 0.0f};
    axes.m_Sgn = BlobFloat3{1.0f, -1.0f, 1.0f, 0.0f};
    for (size_t i = 0; i < std::size(angles); ++i)
        for (size_t j = 0; j < std::size(angles); j += 3)
        {
            const BlobFloat4 a{angles[i], angles[j], angles[(i + j) % std::size(angles)], 0.0f};
            EXPECT_TRUE(same(QuaternionFromAngles<LaneXformMath>(a), QuaternionFromAngles<ScalarXformMath>(a)))
                << a.x << ", " << a.y << ", " << a.z;
            for (uint32_t type : {0u, 1u, 2u})
            {
                axes.m_Type = type;
                EXPECT_TRUE(same(AxesRotationFromValues<LaneXformMath>(axes, a), AxesRotationFromValues<ScalarXformMath>(axes, a)))
                    << "type " << type << ": " << a.x << ", " << a.y << ", " << a.z;
            }
        }
}
} // namespace ArithmeticFormsTest
