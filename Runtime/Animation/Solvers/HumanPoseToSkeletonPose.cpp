/*
 * Poses the skeleton from the muscles once to measure where its body lands, then rewrites the hips
 * relative to that measured frame, so that the scaled root in node 0 carries the whole body. With
 * a goal pose, a second muscle pass then replaces the driven rotations, and the translation
 * offsets go on top. The result accumulates in local; global serves the measuring and the offsets
 * and does not match local on return.
 */
#include "Runtime/Animation/Solvers/HumanPoseToSkeletonPose.h"

#include "Runtime/Animation/Humanoid/Human.h"
#include "Runtime/Animation/Humanoid/HumanBodyGeometry.h"
#include "Runtime/Animation/Humanoid/HumanPoseOperations.h"
#include "Runtime/Animation/Humanoid/HumanoidTables.h"
#include "Runtime/Animation/Math/XformMathForms.h"
#include "Runtime/Animation/Skeleton/SkeletonPoseOperations.h"
#include "Runtime/Animation/Solvers/AxesConversions.h"

namespace
{
// The x, y, z of t scaled by k, then the xform placed in `root`.
template<typename M>
Xform ScaledIntoRoot(const Xform& root, Xform x, float k)
{
    // Only the pose's own translation is scaled, and before the product, so the translation of
    // root stays in the caller's units.
    x.t = BlobFloat3{x.t.x * k, x.t.y * k, x.t.z * k, x.t.w};
    return M::XMultiply(root, x);
}
} // namespace

// Each slot rebuilds the globals from b down to n, shifts n there and converts only n back to
// local, so a global pose left stale by earlier steps does no harm.
template<typename M>
void HumanApplyTDoF(const Human& human, const HumanPose& pose, SkeletonPose& local, SkeletonPose& global)
{
    const Skeleton& skeleton = *human.m_Skeleton.Get();
    for (int32_t slot = 0; slot < kHumanTDoFCount; ++slot)
    {
        const int32_t b = human.m_HumanBoneIndex[HumanTDoFParentBone(slot)];
        const int32_t n = human.m_HumanBoneIndex[HumanTDoFBone(slot)];
        if (b < 0 || n < 0)
            continue;
        const int32_t parent = skeleton.m_Node.Get()[b].m_ParentId;
        if (parent < 0)
            continue;
        // The chain below b is worked out in b's parent's space.
        global.m_X[parent] = IdentityXform();
        global.m_X[b] = local.m_X[b];
        SkeletonPoseComputeGlobalChain<M>(skeleton, local, global, n, b);
        const BlobFloat4 a = HumanNodeAxesRotation<M>(human, b, global.m_X[b].q);
        const BlobFloat3& value = pose.m_TDoFArray[slot];
        const BlobFloat3& s = global.m_X[b].s;
        const float k = human.m_Scale;
        // With m_Scale 0.5, a value of 0.2 and a bone scale of 1, the shift is 0.1 along that axis
        // of b's frame.
        const BlobFloat3 d{k * value.x * s.x, k * value.y * s.y, k * value.z * s.z, 0.0f};
        const BlobFloat3 offset = M::Rotate(a, d);
        BlobFloat3& t = global.m_X[n].t;
        t = BlobFloat3{t.x + offset.x, t.y + offset.y, t.z + offset.z, t.w};
        SkeletonPoseComputeLocalChain<M>(skeleton, global, local, n, n);
    }
}

template<typename M>
void HumanPoseToSkeletonPose(const Human& human, const HumanPose& pose, const HumanPose* goalPose, const Xform& root,
    HumanPose& work, SkeletonPose& local, SkeletonPose& global)
{
    HumanPoseCopy(work, pose, false);
    const float k = human.m_Scale;
    const int32_t hips = human.m_HumanBoneIndex[kHumanHips];
    work.m_RootX = ScaledIntoRoot<M>(root, work.m_RootX, k);
    const HumanPose& goalSource = goalPose != nullptr ? *goalPose : pose;
    for (int32_t goal = 0; goal < kHumanGoalCount; ++goal)
    {
        Xform x = ScaledIntoRoot<M>(root, goalSource.m_GoalArray[goal].m_X, k);
        if (goal < 2)
        {
            // The goal names the sole; the solvers reach for the ankle.
            const float length = HumanGetBoneAxes(human, goal == 0 ? kHumanLeftFoot : kHumanRightFoot).m_Length;
            // The shift runs along the goal's own x axis: a length of 0.1 at scale 2 moves the
            // target by −0.2.
            x.t = Float3Add(x.t, M::Rotate(x.q, BlobFloat3{-length * x.s.x, 0.0f, 0.0f, 0.0f}));
        }
        work.m_GoalArray[goal].m_X = x;
    }

    const Skeleton& skeleton = *human.m_Skeleton.Get();
    // Filling local from the human's stored pose first gives a defined value to nodes that no
    // muscle drives.
    SkeletonPoseCopy(*human.m_SkeletonPose.Get(), local);
    HumanPoseFoldMissingBones(human, work);
    HumanPoseToSkeletonRotations<M>(human, work, local);
    SkeletonPoseComputeGlobal<M>(skeleton, local, global);

    const BlobFloat4 body = HumanBodyOrientation<M>(human, global);
    const BlobFloat3 centre = HumanCenterOfMass(human, global);
    const Xform& g = global.m_X[hips];
    const BlobFloat4 inverse = M::Conjugate(body);
    Xform& h = local.m_X[hips];
    // Expresses the hips in the measured body frame. With no body rotation, a centre at height 1.0
    // and hips at 0.9 give a local y of −0.1, which puts the centre of mass on the root's origin.
    h.q = M::Multiply(inverse, g.q);
    h.t = M::Rotate(inverse, Float3Sub(g.t, centre));
    h.s = g.s;

    // This pass must follow the hips placement, which is measured from the muscles of pose alone.
    if (goalPose != nullptr)
    {
        HumanPoseCopy(work, *goalPose, true);
        HumanPoseFoldMissingBones(human, work);
        HumanPoseToSkeletonRotations<M>(human, work, local);
    }
    if (human.m_HasTDoF)
        HumanApplyTDoF<M>(human, work, local, global);
    // Until here node 0 held the stored pose's transform, the one in force when body, centre and
    // hips were measured.
    local.m_X[0] = work.m_RootX;
}

// Both forms, so either can be run and measured against the other.
#define QUELT_HUMAN_POSE_TO_SKELETON_POSE_FORMS(M) \
    template void HumanApplyTDoF<M>(const Human& human, const HumanPose& pose, SkeletonPose& local, \
        SkeletonPose& global); \
    template void HumanPoseToSkeletonPose<M>(const Human& human, const HumanPose& pose, const HumanPose* goalPose, \
        const Xform& root, HumanPose& work, SkeletonPose& local, SkeletonPose& global);
// The template bodies live in this source file, so another arithmetic form needs its own line here
// to link.
QUELT_HUMAN_POSE_TO_SKELETON_POSE_FORMS(ScalarXformMath)
QUELT_HUMAN_POSE_TO_SKELETON_POSE_FORMS(LaneXformMath)
#undef QUELT_HUMAN_POSE_TO_SKELETON_POSE_FORMS
