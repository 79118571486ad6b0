/*
 * Drives the same random muscle poses through a reference humanoid and through rigs of other
 * proportions, and checks that the muscles measured back agree. Rig::Retarget writes a pose onto
 * the rig's skeleton, measures it back and leaves the global transforms for Position to read. The
 * test keeps the worst difference per variant and holds foot and hip positions to a bound only
 * where the whole figure is scaled.
 */
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "Runtime/Animation/Humanoid/HumanPoseOperations.h"
#include "Runtime/Animation/Math/XformMath.h"
#include "Runtime/Animation/Solvers/HumanPoseToSkeletonPose.h"
#include "Runtime/Animation/Solvers/SkeletonPoseToHumanPose.h"
#include "Runtime/Animation/Solvers/Tests/SetUpHumanoid.h"

// The tests sit in the helpers' namespace: batched builds join test files into one unit.
namespace RetargetAcrossRigsTest
{
struct Rig : SetUpHumanoid
{
    using SetUpHumanoid::SetUpHumanoid;

    // Local() carries the pose from the first solve to the second. Global() is an argument of
    // both, so it is rebuilt from Local() at the end: Position reads it after this returns, and
    // would otherwise see whatever the second solve left there.
    HumanPose Retarget(const HumanPose& pose)
    {
        HumanPose work, back;
        HumanPoseToSkeletonPose(rig.human, pose, nullptr, IdentityXform(), work, Local(), Global());
        HumanPoseClear(back);
        SkeletonPoseToHumanPose(rig.human, Local(), back, Global(), Scratch(0), Scratch(1), Scratch(2), nullptr);
        SkeletonPoseComputeGlobal(*rig.skeleton, Local(), Global());
        return back;
    }
    // Valid after a Retarget on this rig and until the next one. The bone has to exist on the rig,
    // as Node's result indexes the transforms directly.
    BlobFloat3 Position(int32_t bone) { return Global().m_X[rig.Node(bone)].t; }
};

ProceduralHumanoidOptions Scaled(float legs, float arms, float spine, float body)
{
    ProceduralHumanoidOptions options;
    options.legs = legs;
    options.arms = arms;
    options.spine = spine;
    options.body = body;
    return options;
}

// The muscles measured back agree on every rig; the feet (over the humanoid's scale) and the hips'
// height (in proportion to it) agree where the whole figure is scaled, since every length then
// scales with the centre of mass's height. A figure of other proportions puts its feet elsewhere:
// only goals hold them in place.
TEST(RetargetAcrossRigs, OneMusclePoseGivesTheSameMusclesOnRigsOfOtherProportions)
{
    struct Variant
    {
        const char* name;
        ProceduralHumanoidOptions options;
        bool uniform;
    };
    const Variant variants[] = {
        {"limbs and spine 0.75", Scaled(0.75f, 0.75f, 0.75f, 1.0f), false},
        {"limbs and spine 1.35", Scaled(1.35f, 1.35f, 1.35f, 1.0f), false},
        {"long torso, short legs", Scaled(0.75f, 1.0f, 1.35f, 1.0f), false},
        {"the whole figure 0.75", Scaled(0.75f, 0.75f, 0.75f, 0.75f), true},
        {"the whole figure 1.35", Scaled(1.35f, 1.35f, 1.35f, 1.35f), true},
    };
    Rig reference;
    std::mt19937 engine(43121);
    for (const Variant& variant : variants)
    {
        SCOPED_TRACE(variant.name);
        Rig other(variant.options);
        double worstMuscle = 0.0, worstFoot = 0.0, worstHips = 0.0;
        for (int k = 0; k < 40; ++k)
        {
            // One engine runs through all variants, so each gets its own 40 poses, and the fixed
            // seed repeats them from run to run.
            HumanPose pose = RandomMusclePose(engine);
            pose.m_RootX.t.y = 1.0f;
            const HumanPose back = reference.Retarget(pose);
            const float k0 = reference.rig.human.m_Scale;
            const BlobFloat3 feet0[2] = {reference.Position(kHumanLeftFoot), reference.Position(kHumanRightFoot)};
            const float hips0 = reference.Position(kHumanHips).y / k0;
            const HumanPose measured = other.Retarget(pose);
            const float k1 = other.rig.human.m_Scale;
            // Compared with the reference rig's measured values, not with the input pose, so an
            // error that both rigs share does not count.
            for (int m = 0; m < kHumanMuscleCount; ++m)
                worstMuscle = std::max(worstMuscle, double(std::fabs(measured.m_DoFArray[m] - back.m_DoFArray[m])));
            for (int m = 0; m < kHandMuscleCount; ++m)
                worstMuscle = std::max(worstMuscle,
                    double(std::fabs(measured.m_LeftHandPose.m_DoFArray[m] - back.m_LeftHandPose.m_DoFArray[m])));
            for (int side = 0; side < 2; ++side)
            {
                const BlobFloat3 f = other.Position(side == 0 ? kHumanLeftFoot : kHumanRightFoot);
                // Dividing by each rig's scale makes positions comparable: a foot at height 0.27
                // with k1 = 1.35 matches one at 0.2 with k0 = 1.
                const double dx = f.x / k1 - feet0[side].x / k0, dy = f.y / k1 - feet0[side].y / k0,
                             dz = f.z / k1 - feet0[side].z / k0;
                worstFoot = std::max(worstFoot, std::sqrt(dx * dx + dy * dy + dz * dz));
            }
            worstHips = std::max(worstHips, double(std::fabs(other.Position(kHumanHips).y / k1 - hips0)));
        }
        EXPECT_LT(worstMuscle, 2e-3);
        if (variant.uniform)
        {
            EXPECT_LT(worstFoot, 1e-3);
            EXPECT_LT(worstHips, 1e-3);
        }
    }
}
} // namespace RetargetAcrossRigsTest
