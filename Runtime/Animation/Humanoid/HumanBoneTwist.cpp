/*
 * Reduces the twist of a limb bone and moves the removed part to the bone below, keeping that
 * lower bone's global rotation. HumanApplyTwist walks a table of limb segments,
 * HumanScaleBoneTwist turns bone numbers into nodes, and SkeletonScaleBoneTwist does the work on
 * the two poses. Segments share joints, so their order in the table matters.
 */
#include "Runtime/Animation/Math/XformMathForms.h"
#include "Runtime/Animation/Humanoid/HumanBoneTwist.h"

#include "Runtime/Animation/Humanoid/Human.h"
#include "Runtime/Animation/Skeleton/SkeletonPoseOperations.h"
#include "Runtime/Animation/Solvers/AxesConversions.h"

// With a fraction of 0.25, a twist value of 0.8 becomes 0.2 on the node and the child makes up the
// difference. On return the global rotations of the parent, node and child are relative to the
// parent, so they must be recomputed before use as model-space values.
template<typename M>
void SkeletonScaleBoneTwist(const Skeleton& skeleton, SkeletonPose& local, SkeletonPose& global, int32_t node,
    int32_t child, float fraction)
{
    const int32_t parent = skeleton.m_Node.Get()[node].m_ParentId;
    // The parent's frame stands for the world's, so the chain's global rotations need no more.
    if (parent >= 0)
        global.m_X[parent].q = BlobFloat4{0.0f, 0.0f, 0.0f, 1.0f};
    SkeletonPoseComputeGlobalQChain<M>(skeleton, local, global, child, node);
    // Both rotations are saved before the node changes: q0 is the reference for the axis
    // alignment, childGlobal the orientation to restore.
    const BlobFloat4 q0 = local.m_X[node].q;
    const BlobFloat4 childGlobal = global.m_X[child].q;
    BlobFloat4 values = SkeletonNodeDoFFromRotation<M>(skeleton, local, node);
    values.x *= fraction;
    SkeletonNodeRotationFromDoF<M>(skeleton, local, values, node);
    SkeletonAlignBoneAxis<M>(skeleton, q0, local.m_X[node].q, node);
    SkeletonPoseComputeGlobalQChain<M>(skeleton, local, global, child, node);
    // The recomputed chain has turned the child along with the node. Putting its old global
    // rotation back and solving for its local one alone moves the removed twist into the child.
    global.m_X[child].q = childGlobal;
    SkeletonPoseComputeLocalQChain<M>(skeleton, global, local, child, child);
}

// Neither bone is checked for being mapped; a negative index would go straight on as a node.
template<typename M>
void HumanScaleBoneTwist(const Human& human, SkeletonPose& local, SkeletonPose& global, int32_t bone, int32_t childBone,
    const BlobFloat4& fraction)
{
    SkeletonScaleBoneTwist<M>(*human.m_Skeleton.Get(), local, global, human.m_HumanBoneIndex[bone],
        human.m_HumanBoneIndex[childBone], fraction.x);
}

template<typename M>
void HumanApplyTwist(const Human& human, SkeletonPose& local, SkeletonPose& global)
{
    struct Segment
    {
        int32_t bone, child;
        float Human::*fraction;
    };
    // Within each limb the lower segment comes before the upper. The upper segment's pass rewrites
    // the lower bone's local rotation, so in the other order the twist handed down would be scaled
    // again by the lower segment's share.
    static constexpr Segment kSegments[] = {
        {kHumanLeftLowerArm, kHumanLeftHand, &Human::m_ForeArmTwist},
        {kHumanLeftUpperArm, kHumanLeftLowerArm, &Human::m_ArmTwist},
        {kHumanRightLowerArm, kHumanRightHand, &Human::m_ForeArmTwist},
        {kHumanRightUpperArm, kHumanRightLowerArm, &Human::m_ArmTwist},
        {kHumanLeftLowerLeg, kHumanLeftFoot, &Human::m_LegTwist},
        {kHumanLeftUpperLeg, kHumanLeftLowerLeg, &Human::m_UpperLegTwist},
        {kHumanRightLowerLeg, kHumanRightFoot, &Human::m_LegTwist},
        {kHumanRightUpperLeg, kHumanRightLowerLeg, &Human::m_UpperLegTwist},
    };
    for (const Segment& segment : kSegments)
        HumanScaleBoneTwist<M>(human, local, global, segment.bone, segment.child,
            BlobFloat4{human.*segment.fraction, 0.0f, 0.0f, 0.0f});
}

// Both forms, so either can be run and measured against the other.
#define QUELT_HUMAN_BONE_TWIST_FORMS(M) \
    template void SkeletonScaleBoneTwist<M>(const Skeleton& skeleton, SkeletonPose& local, SkeletonPose& global, \
        int32_t node, int32_t child, float fraction); \
    template void HumanScaleBoneTwist<M>(const Human& human, SkeletonPose& local, SkeletonPose& global, \
        int32_t bone, int32_t childBone, const BlobFloat4& fraction); \
    template void HumanApplyTwist<M>(const Human& human, SkeletonPose& local, SkeletonPose& global);
QUELT_HUMAN_BONE_TWIST_FORMS(ScalarXformMath)
QUELT_HUMAN_BONE_TWIST_FORMS(LaneXformMath)
#undef QUELT_HUMAN_BONE_TWIST_FORMS
