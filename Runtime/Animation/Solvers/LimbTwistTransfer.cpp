/*
 * Moves an end bone's twist into the middle bone by alternating two corrections: the middle is
 * turned so an untwisted end would regain its global rotation, then realigned to its old
 * direction. What the realignment takes away returns to the end bone and is measured by the next
 * pass. The human versions map bones to nodes and call the skeleton versions. The global pose
 * handed to the transfer is overwritten, so callers that still need their globals pass a separate
 * one.
 */
#include "Runtime/Animation/Solvers/LimbTwistTransfer.h"

#include <cmath>

#include "Runtime/Animation/Humanoid/Human.h"
#include "Runtime/Animation/Humanoid/HumanoidTables.h"
#include "Runtime/Animation/Math/XformMathForms.h"
#include "Runtime/Animation/Skeleton/SkeletonPoseOperations.h"
#include "Runtime/Animation/Solvers/AxesConversions.h"
#include "Runtime/Animation/Solvers/LimbIK.h"

namespace
{
constexpr float kTwistDegreesPerRadian = 57.29578f;

// Takes a rotation from the axes frame to the node's local one. The identity gives the node's
// rotation at zero twist and swing.
template<typename M>
BlobFloat4 FromAxesFrame(const SkeletonAxes& axes, const BlobFloat4& p)
{
    return M::Normalize(M::Multiply(M::Multiply(axes.m_PreQ, p), M::Conjugate(axes.m_PostQ)));
}
} // namespace

template<typename M>
void SkeletonLimbTransferEndTwist(const Skeleton& skeleton, SkeletonPose& local, SkeletonPose& global, int32_t middle,
    int32_t end, int32_t passes, float tolerance)
{
    const SkeletonAxes* middleAxes = SkeletonNodeAxes(skeleton, middle);
    const SkeletonAxes* endAxes = SkeletonNodeAxes(skeleton, end);
    const int32_t parent = skeleton.m_Node.Get()[middle].m_ParentId;
    if (middleAxes == nullptr || endAxes == nullptr || parent < 0)
        return;
    // With the middle's parent at identity, the middle's global and local rotations are equal, so
    // the global correction d can be multiplied straight onto the local one.
    global.m_X[parent].q = BlobFloat4{0.0f, 0.0f, 0.0f, 1.0f};
    SkeletonPoseComputeGlobalQChain<M>(skeleton, local, global, end, middle);
    const BlobFloat4 m0 = local.m_X[middle].q;
    // The end's rotation relative to the middle's parent, which every pass restores.
    const BlobFloat4 e0 = global.m_X[end].q;
    const BlobFloat4 identity{0.0f, 0.0f, 0.0f, 1.0f};
    const BlobFloat4 middleZero = FromAxesFrame<M>(*middleAxes, identity);
    const BlobFloat4 endZero = FromAxesFrame<M>(*endAxes, identity);
    float previous = 360.0f;
    for (int32_t pass = 0; pass < passes; ++pass)
    {
        const BlobFloat4 t = AxesTwistSwingTangents<M>(*endAxes, local.m_X[end].q);
        // The x tangent belongs to half the twist: 0.1 gives about 11.4 degrees.
        const float angle = std::fabs(2.0f * std::atan(t.x)) * kTwistDegreesPerRadian;
        // NaN also ends the loop here. The growth test waits for the third pass because the first
        // one resets both bones, so only angles measured after that reset are compared.
        if (!(angle >= tolerance) || (pass >= 2 && angle > previous))
            break;
        if (pass == 0)
        {
            // The first pass starts from the zero pose of both bones, so d holds the whole
            // rotation needed to reach e0 and none of the old twist is carried along.
            local.m_X[middle].q = middleZero;
            local.m_X[end].q = endZero;
            SkeletonPoseComputeGlobalQChain<M>(skeleton, local, global, end, middle);
        }
        else
        {
            // Later passes keep the end's y and z swing and drop only its twist. The middle has
            // not changed since the last recompute, so the end's global alone is refreshed.
            local.m_X[end].q = FromAxesFrame<M>(*endAxes, M::Normalize(BlobFloat4{0.0f, t.y, t.z, 1.0f}));
            SkeletonPoseComputeGlobalQChain<M>(skeleton, local, global, end, end);
        }
        const BlobFloat4 d = M::Multiply(e0, M::Conjugate(global.m_X[end].q));
        local.m_X[middle].q = M::Normalize(M::Multiply(d, local.m_X[middle].q));
        // d may also have swung the middle bone; aligning against the saved m0 leaves it the roll
        // and keeps its direction.
        SkeletonAlignBoneAxis<M>(skeleton, m0, local.m_X[middle].q, middle);
        SkeletonPoseComputeGlobalQChain<M>(skeleton, local, global, end, middle);
        // The end gets its exact global rotation back, and its new local rotation holds whatever
        // twist the middle did not take up.
        global.m_X[end].q = e0;
        SkeletonPoseComputeLocalQChain<M>(skeleton, global, local, end, end);
        previous = angle;
    }
}

template<typename M>
void HumanLimbTransferEndTwist(const Human& human, SkeletonPose& local, SkeletonPose& global, int32_t middleBone,
    int32_t endBone, int32_t passes, float tolerance)
{
    SkeletonLimbTransferEndTwist<M>(*human.m_Skeleton.Get(), local, global, human.m_HumanBoneIndex[middleBone],
        human.m_HumanBoneIndex[endBone], passes, tolerance);
}

template<typename M>
void HumanLimbSetEndRotation(const Human& human, const BlobFloat4& rotation, int32_t limb, SkeletonPose& local,
    const SkeletonPose& global, SkeletonPose& scratch)
{
    int32_t bones[3];
    // The chain is filled from top to end; entries 1 and 2 serve as the middle and end bones
    // below.
    HumanGoalChain(limb, bones);
    const int32_t end = human.m_HumanBoneIndex[bones[2]];
    const int32_t parent = human.m_Skeleton.Get()->m_Node.Get()[end].m_ParentId;
    // Global is parent times local, so the parent's inverse on the left turns the wanted global
    // rotation into a local one.
    local.m_X[end].q = M::Normalize(M::Multiply(M::Conjugate(global.m_X[parent].q), rotation));
    // A single pass means only the reset from the zero pose runs, and a twist under 0.05 degree
    // skips it. The transfer overwrites a parent rotation, so it works on scratch and leaves
    // global as it was.
    HumanLimbTransferEndTwist<M>(human, local, scratch, bones[1], bones[2], 1, 0.05f);
}

// Unlike HumanLimbStraightenMidSwing, the pass count and tolerance come from the caller; unmapped
// bones change nothing.
template<typename M>
void HumanLimbStraightenMidSwingLimited(const Human& human, SkeletonPose& local, SkeletonPose& global, int32_t topBone,
    int32_t middleBone, int32_t passes, float tolerance)
{
    const int32_t top = human.m_HumanBoneIndex[topBone];
    const int32_t middle = human.m_HumanBoneIndex[middleBone];
    if (top < 0 || middle < 0)
        return;
    LimbStraightenMidSwing<M>(*human.m_Skeleton.Get(), local, global, top, middle, passes, tolerance);
}

// Both forms, so either can be run and measured against the other.
#define QUELT_LIMB_TWIST_TRANSFER_FORMS(M) \
    template void SkeletonLimbTransferEndTwist<M>(const Skeleton& skeleton, SkeletonPose& local, \
        SkeletonPose& global, int32_t middle, int32_t end, int32_t passes, float tolerance); \
    template void HumanLimbTransferEndTwist<M>(const Human& human, SkeletonPose& local, SkeletonPose& global, \
        int32_t middleBone, int32_t endBone, int32_t passes, float tolerance); \
    template void HumanLimbSetEndRotation<M>(const Human& human, const BlobFloat4& rotation, int32_t limb, \
        SkeletonPose& local, const SkeletonPose& global, SkeletonPose& scratch); \
    template void HumanLimbStraightenMidSwingLimited<M>(const Human& human, SkeletonPose& local, \
        SkeletonPose& global, int32_t topBone, int32_t middleBone, int32_t passes, float tolerance);
// Explicit instantiation makes these two forms linkable from other sources, which see only the
// declarations.
QUELT_LIMB_TWIST_TRANSFER_FORMS(ScalarXformMath)
QUELT_LIMB_TWIST_TRANSFER_FORMS(LaneXformMath)
#undef QUELT_LIMB_TWIST_TRANSFER_FORMS
