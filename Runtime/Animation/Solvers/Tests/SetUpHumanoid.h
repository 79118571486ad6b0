#pragma once
// Test support: a procedural humanoid set up as the avatar builder does it (masses, axes, both
// hands), with its reference pose and the scratch poses the solvers need, all from the rig's
// counting allocator.
#include <random>

#include "Runtime/Animation/Humanoid/HumanPoseOperations.h"
#include "Runtime/Animation/Humanoid/HumanSetup.h"
#include "Runtime/Animation/Humanoid/Tests/ProceduralHumanoid.h"

struct SetUpHumanoid
{
    ProceduralHumanoid rig;
    /// The reference pose, then five scratch poses.
    SkeletonPose* poses[6] = {};

    explicit SetUpHumanoid(const ProceduralHumanoidOptions& options = {}) : rig(options)
    {
        for (SkeletonPose*& pose : poses)
            pose = CreateSkeletonPose(*rig.skeleton, rig.allocator);
        rig.human.m_SkeletonPose.Set(poses[0]);
        HumanRedistributeMass(rig.human);
        HumanSetupAxes(rig.human, *rig.global);
        if (rig.hands[0] != nullptr)
        {
            HandSetupAxes(*rig.hands[0], *rig.global, *rig.skeleton, true);
            HandSetupAxes(*rig.hands[1], *rig.global, *rig.skeleton, false);
        }
    }
    ~SetUpHumanoid()
    {
        for (SkeletonPose* pose : poses)
            DestroySkeletonPose(pose, rig.allocator);
    }
    SetUpHumanoid(const SetUpHumanoid&) = delete;
    SetUpHumanoid& operator=(const SetUpHumanoid&) = delete;

    SkeletonPose& Local() { return *poses[1]; }
    SkeletonPose& Global() { return *poses[2]; }
    SkeletonPose& Scratch(int i) { return *poses[3 + i]; }
};

/// A pose of muscle and finger values drawn from −0.9 .. 0.9, everything else cleared.
inline HumanPose RandomMusclePose(std::mt19937& engine)
{
    std::uniform_real_distribution<float> value(-0.9f, 0.9f);
    HumanPose pose;
    HumanPoseClear(pose);
    for (int i = 0; i < kHumanMuscleCount; ++i)
        pose.m_DoFArray[i] = value(engine);
    for (int i = 0; i < kHandMuscleCount; ++i)
    {
        pose.m_LeftHandPose.m_DoFArray[i] = value(engine);
        pose.m_RightHandPose.m_DoFArray[i] = value(engine);
    }
    return pose;
}
