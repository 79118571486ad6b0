/*
 * Checks that a pose written onto a skeleton and measured back gives the muscles, fingers and root
 * it started from. Avatar::RoundTrip chains the two solvers through the rig's local pose, and
 * RandomPose supplies muscles plus a root offset and turn. The test repeats this on rigs with
 * optional bones left out, folding the input first so that the two poses can be compared.
 */
#include <cmath>
#include <cstring>
#include <random>

#include <gtest/gtest.h>

#include "Runtime/Animation/Humanoid/HumanBodyGeometry.h"
#include "Runtime/Animation/Humanoid/HumanPoseOperations.h"
#include "Runtime/Animation/Humanoid/HumanSetup.h"
#include "Runtime/Animation/Humanoid/Tests/ProceduralHumanoid.h"
#include "Runtime/Animation/Math/XformMath.h"
#include "Runtime/Animation/Solvers/HumanPoseToSkeletonPose.h"
#include "Runtime/Animation/Solvers/SkeletonPoseToHumanPose.h"
#include "Runtime/Animation/Solvers/Tests/SetUpHumanoid.h"

// The tests sit in the helpers' namespace: batched builds join test files into one unit.
namespace SkeletonPoseToHumanPoseTest
{
// The set-up rig measured back from its own retargeted pose.
struct Avatar : SetUpHumanoid
{
    using SetUpHumanoid::SetUpHumanoid;
    HumanPose RoundTrip(const HumanPose& pose)
    {
        HumanPose work, back;
        HumanPoseClear(back);
        HumanPoseToSkeletonPose(rig.human, pose, nullptr, IdentityXform(), work, Local(), Global());
        SkeletonPoseToHumanPose(rig.human, Local(), back, Global(), Scratch(0), Scratch(1), Scratch(2), nullptr);
        return back;
    }
};

HumanPose RandomPose(std::mt19937& engine)
{
    std::uniform_real_distribution<float> coordinate(-0.5f, 0.5f);
    std::normal_distribution<float> turn(0.0f, 0.5f);
    HumanPose pose = RandomMusclePose(engine);
    // Members of a braced list are evaluated left to right, so the engine's draws reach x, y and z
    // in a fixed order.
    pose.m_RootX.t = BlobFloat3{coordinate(engine), 1.0f + coordinate(engine), coordinate(engine), 0.0f};
    // With w at 1 before normalising, the length can't be zero. A draw of (0.5, 0, 0) has length
    // 1.118 and becomes a turn of about 53 degrees.
    pose.m_RootX.q = QuaternionNormalize(BlobFloat4{turn(engine), turn(engine), turn(engine), 1.0f});
    return pose;
}

bool IsLimbTwist(int muscle)
{
    // Upper arm, forearm, upper leg and lower leg twists of both sides.
    for (int32_t bone : {kHumanLeftUpperArm, kHumanRightUpperArm, kHumanLeftLowerArm, kHumanRightLowerArm, kHumanLeftUpperLeg,
             kHumanRightUpperLeg, kHumanLeftLowerLeg, kHumanRightLowerLeg})
        if (HumanMuscleFromBone(bone, 0) == muscle)
            return true;
    return false;
}

TEST(SkeletonPoseToHumanPose, RetargetingThereAndBackRecoversMusclesAndRoot)
{
    struct Variant
    {
        const char* name;
        ProceduralHumanoidOptions options;
        int poses;
    };
    ProceduralHumanoidOptions noChest, noUpperChest, noNeck, noShoulders, noTorso;
    noChest.chest = false;
    noUpperChest.upperChest = false;
    noNeck.neck = false;
    noShoulders.shoulders = false;
    noTorso.chest = noTorso.upperChest = false;
    const Variant variants[] = {{"full", {}, 200}, {"no chest", noChest, 40}, {"no upper chest", noUpperChest, 40},
        {"no neck", noNeck, 40}, {"no shoulders", noShoulders, 40}, {"no chest nor upper chest", noTorso, 40}};
    // The variants share the engine, so changing one's pose count changes the poses that later
    // ones get.
    std::mt19937 engine(43123);
    for (const Variant& variant : variants)
    {
        SCOPED_TRACE(variant.name);
        Avatar avatar(variant.options);
        double worstMuscle = 0.0, worstTwist = 0.0, worstFinger = 0.0, worstRoot = 0.0;
        for (int i = 0; i < variant.poses; ++i)
        {
            HumanPose pose = RandomPose(engine);
            // An absent bone's muscles are folded into others: compare with the folded pose.
            HumanPoseFoldMissingBones(avatar.rig.human, pose);
            const HumanPose back = avatar.RoundTrip(pose);
            for (int m = 0; m < kHumanMuscleCount; ++m)
            {
                // A muscle of a bone the rig lacks has nothing to be measured on.
                if (avatar.rig.Node(HumanBoneFromMuscle(m)) < 0)
                    continue;
                // The conditional below names a variable, not a value, so the maximum goes into
                // whichever of the two it picks; twists are held to a wider bound.
                const double error = std::fabs(back.m_DoFArray[m] - pose.m_DoFArray[m]);
                (IsLimbTwist(m) ? worstTwist : worstMuscle) = std::max(IsLimbTwist(m) ? worstTwist : worstMuscle, error);
            }
            for (int m = 0; m < kHandMuscleCount; ++m)
                worstFinger = std::max({worstFinger, double(std::fabs(back.m_LeftHandPose.m_DoFArray[m] - pose.m_LeftHandPose.m_DoFArray[m])),
                    double(std::fabs(back.m_RightHandPose.m_DoFArray[m] - pose.m_RightHandPose.m_DoFArray[m]))});
            const BlobFloat3 d = Float3Sub(back.m_RootX.t, pose.m_RootX.t);
            // q and −q are one rotation, hence the absolute dot product: a dot of −1 gives error
            // 0. Under the 1e-4 bound the turn may be off by about 1.6 degrees.
            worstRoot = std::max({worstRoot, double(std::fabs(d.x)), double(std::fabs(d.y)), double(std::fabs(d.z)),
                1.0 - std::fabs(QuaternionDot(back.m_RootX.q, pose.m_RootX.q))});
        }
        EXPECT_LT(worstMuscle, 1e-3);
        EXPECT_LT(worstTwist, 2e-3);
        EXPECT_LT(worstFinger, 1e-3);
        EXPECT_LT(worstRoot, 1e-4);
    }
}
} // namespace SkeletonPoseToHumanPoseTest
