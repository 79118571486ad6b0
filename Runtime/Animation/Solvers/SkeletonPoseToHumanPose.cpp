/*
 * Converts a skeleton's local pose into a human pose: muscle values, translation offsets, a root
 * transform and limb goals. S holds the source's globals and stays unchanged once computed, W and
 * G are the working local and global poses, and A is scratch for the limb solvers, which overwrite
 * parent rotations. Bones are fitted from the top of each limb downwards, limbs are aimed at the
 * source's hands and feet, and leftover twist is moved up before the muscles are read for the last
 * time. Root and goals come last, as they need the pose those muscles produce.
 */
#include "Runtime/Animation/Solvers/SkeletonPoseToHumanPose.h"

#include <initializer_list>

#include "Runtime/Animation/Humanoid/Human.h"
#include "Runtime/Animation/Humanoid/HumanBodyGeometry.h"
#include "Runtime/Animation/Humanoid/HumanoidTables.h"
#include "Runtime/Animation/Math/XformMath.h"
#include "Runtime/Animation/Skeleton/SkeletonPoseOperations.h"
#include "Runtime/Animation/Solvers/AxesConversions.h"
#include "Runtime/Animation/Solvers/LimbIK.h"
#include "Runtime/Animation/Solvers/LimbTwistTransfer.h"

namespace
{
int32_t BoneNode(const Human& human, int32_t bone)
{
    return human.m_HumanBoneIndex[bone];
}

// Expresses a point in a frame with origin from.t and rotation a, then divides out the scale along
// that frame's axes.
BlobFloat3 MeasuredOffset(const BlobFloat4& a, const Xform& from, const BlobFloat3& point)
{
    return Float3Mul(QuaternionRotate(QuaternionConjugate(a), Float3Sub(point, from.t)), SafeReciprocal(from.s));
}
} // namespace

void HumanRetargetBone(const Human& human, const SkeletonPose& sourceGlobal, HumanPose& pose, SkeletonPose& workGlobal,
    SkeletonPose& workLocal, int32_t bone, int32_t stopBone)
{
    const Skeleton& skeleton = *human.m_Skeleton.Get();
    const int32_t n = BoneNode(human, bone), stop = BoneNode(human, stopBone);
    // Going from rotation to muscle values and back reduces the bone to what its muscles can
    // express; aligning it to the source's bone axis afterwards recovers its direction.
    HumanBoneDoFFromRotation(human, workLocal, pose, bone);
    HumanBoneRotationFromDoF(human, pose, workLocal, bone);
    SkeletonPoseComputeGlobalQChain(skeleton, workLocal, workGlobal, n, stop);
    SkeletonPoseAlignBoneAxis(skeleton, sourceGlobal, workGlobal, n);
    // The locals from n up to stop are derived again, so W agrees with the aligned globals before
    // a child bone is fitted.
    SkeletonPoseComputeLocalQChain(skeleton, workGlobal, workLocal, n, stop);
}

void HumanAimLimbTop(const Human& human, const SkeletonPose& sourceGlobal, SkeletonPose& workGlobal, SkeletonPose& workLocal,
    int32_t endBone, int32_t topBone)
{
    const Skeleton& skeleton = *human.m_Skeleton.Get();
    const int32_t e = BoneNode(human, endBone), t = BoneNode(human, topBone);
    // Both vectors start at the working top bone, so the limb points at the source's end even
    // where the two tops differ in position. Only the direction is matched, not the distance.
    const BlobFloat3 a3 = Float3Sub(workGlobal.m_X[e].t, workGlobal.m_X[t].t);
    const BlobFloat3 b3 = Float3Sub(sourceGlobal.m_X[e].t, workGlobal.m_X[t].t);
    const BlobFloat4 r = ShortestArcUnnormalized(BlobFloat4{a3.x, a3.y, a3.z, 0.0f}, BlobFloat4{b3.x, b3.y, b3.z, 0.0f});
    workGlobal.m_X[t].q = QuaternionNormalize(QuaternionMultiply(r, workGlobal.m_X[t].q));
    SkeletonPoseComputeLocalChain(skeleton, workGlobal, workLocal, t, t);
    // The globals down to the end are refreshed because HumanRestoreBoneRotation later derives the
    // end's local rotation from its parent's global.
    SkeletonPoseComputeGlobalChain(skeleton, workLocal, workGlobal, e, t);
}

void HumanRestoreBoneRotation(const Human& human, const SkeletonPose& source, SkeletonPose& targetGlobal,
    SkeletonPose& targetLocal, int32_t bone)
{
    const int32_t n = BoneNode(human, bone);
    // The bone takes the source's global rotation, and its local one is then derived under the
    // working parent, absorbing any difference between the two parents.
    targetGlobal.m_X[n].q = source.m_X[n].q;
    SkeletonPoseComputeLocalQChain(*human.m_Skeleton.Get(), targetGlobal, targetLocal, n, n);
}

void HumanExtractTDoF(const Human& human, const SkeletonPose& sourceGlobal, const BlobFloat4* reference, HumanPose& pose,
    SkeletonPose& workLocal, SkeletonPose& workGlobal)
{
    const Skeleton& skeleton = *human.m_Skeleton.Get();
    const float inverseScale = 1.0f / human.m_Scale;
    for (int32_t slot = 0; slot < kHumanTDoFCount; ++slot)
    {
        // Cleared first, so a slot with an unmapped bone reads as no offset.
        pose.m_TDoFArray[slot] = BlobFloat3{};
        const int32_t c = BoneNode(human, HumanTDoFBone(slot)), p = BoneNode(human, HumanTDoFParentBone(slot));
        if (c < 0 || p < 0)
            continue;
        // Each slot rebuilds the chain from the locals that earlier slots have already changed, so
        // later slots measure against those results.
        SkeletonPoseComputeGlobalChain(skeleton, workLocal, workGlobal, c, 0);
        // The child takes the source's whole global transform while its ancestors stay as the
        // working pose has them; the difference ends up in the child's local transform.
        workGlobal.m_X[c] = sourceGlobal.m_X[c];
        SkeletonPoseComputeLocalChain(skeleton, workGlobal, workLocal, c, 0);
        const Xform& from = workGlobal.m_X[p];
        const BlobFloat4 a = HumanNodeAxesRotation(human, p, from.q);
        const BlobFloat3 d = MeasuredOffset(a, from, workGlobal.m_X[c].t);
        const BlobFloat4& r = reference[slot];
        // Only the deviation from the reference offset is stored, in units of the human's scale:
        // 0.12 measured against 0.10 at scale 0.8 gives 0.025.
        pose.m_TDoFArray[slot] = BlobFloat3{(d.x - r.x) * inverseScale, (d.y - r.y) * inverseScale, (d.z - r.z) * inverseScale, 0.0f};
    }
}

// Measures the same offsets on the human's reference pose, giving HumanExtractTDoF the values it
// subtracts. The global pose passed in is overwritten as scratch.
void HumanReferenceTDoF(const Human& human, SkeletonPose& global, BlobFloat4 (&reference)[8])
{
    const Skeleton& skeleton = *human.m_Skeleton.Get();
    const SkeletonPose& ref = *human.m_SkeletonPose.Get();
    for (int32_t slot = 0; slot < kHumanTDoFCount; ++slot)
    {
        reference[slot] = BlobFloat4{};
        const int32_t c = BoneNode(human, HumanTDoFBone(slot)), p = BoneNode(human, HumanTDoFParentBone(slot));
        if (c < 0 || p < 0)
            continue;
        const int32_t parent = skeleton.m_Node.Get()[p].m_ParentId;
        if (parent < 0)
            continue;
        // The offset is relative to p, so whatever lies above p cancels out. An identity parent
        // saves computing the rest of the chain.
        global.m_X[parent] = IdentityXform();
        global.m_X[p] = ref.m_X[p];
        SkeletonPoseComputeGlobalChain(skeleton, ref, global, c, p);
        const Xform& from = global.m_X[p];
        const BlobFloat3 d = MeasuredOffset(HumanNodeAxesRotation(human, p, from.q), from, global.m_X[c].t);
        reference[slot] = BlobFloat4{d.x, d.y, d.z, 0.0f};
    }
}

void SkeletonPoseToHumanPose(const Human& human, const SkeletonPose& sourceLocal, HumanPose& pose, SkeletonPose& S,
    SkeletonPose& G, SkeletonPose& W, SkeletonPose& A, const BlobFloat4* reference)
{
    const Skeleton& skeleton = *human.m_Skeleton.Get();
    const SkeletonPose& ref = *human.m_SkeletonPose.Get();
    const int32_t hips = BoneNode(human, kHumanHips);
    const float k = human.m_Scale;

    SkeletonPoseComputeGlobal(skeleton, sourceLocal, S);
    SkeletonPoseCopy(S, G);
    SkeletonPoseCopy(sourceLocal, W);
    // Nodes the muscles do not drive take their reference rotation under their parents.
    for (uint32_t i = 1; i < skeleton.m_Count; ++i)
    {
        const SkeletonNode& node = skeleton.m_Node.Get()[i];
        if (node.m_AxesId == -1)
            G.m_X[i].q = QuaternionMultiply(G.m_X[node.m_ParentId].q, ref.m_X[i].q);
    }
    // G's rotations changed above, so the working locals have to follow before any bone is fitted.
    SkeletonPoseComputeLocalQ(skeleton, G, W);
    if (human.m_HasTDoF && reference != nullptr)
    {
        // The root becomes identity and the hips take the source's global transform as their local
        // one, so the offsets are measured from the source's hips.
        W.m_X[0] = IdentityXform();
        W.m_X[hips] = S.m_X[hips];
        HumanExtractTDoF(human, S, reference, pose, W, G);
    }

    auto mapped = [&](int32_t bone) { return BoneNode(human, bone) >= 0; };
    if (mapped(kHumanLeftShoulder))
        HumanRetargetBone(human, S, pose, G, W, kHumanLeftShoulder, kHumanLeftShoulder);
    if (mapped(kHumanRightShoulder))
        HumanRetargetBone(human, S, pose, G, W, kHumanRightShoulder, kHumanRightShoulder);
    // Shoulders are optional. When one is mapped, the chain starts there so that the arm is
    // rebuilt under the shoulder just fitted; otherwise it starts at the upper arm.
    HumanRetargetBone(human, S, pose, G, W, kHumanLeftUpperArm, mapped(kHumanLeftShoulder) ? kHumanLeftShoulder : kHumanLeftUpperArm);
    HumanRetargetBone(human, S, pose, G, W, kHumanRightUpperArm, mapped(kHumanRightShoulder) ? kHumanRightShoulder : kHumanRightUpperArm);
    HumanRetargetBone(human, S, pose, G, W, kHumanLeftUpperLeg, kHumanLeftUpperLeg);
    HumanRetargetBone(human, S, pose, G, W, kHumanRightUpperLeg, kHumanRightUpperLeg);
    // The lower bones follow the upper ones because their chains are rebuilt from the upper bones'
    // fitted locals.
    HumanRetargetBone(human, S, pose, G, W, kHumanLeftLowerArm, kHumanLeftUpperArm);
    HumanRetargetBone(human, S, pose, G, W, kHumanRightLowerArm, kHumanRightUpperArm);
    HumanRetargetBone(human, S, pose, G, W, kHumanLeftLowerLeg, kHumanLeftUpperLeg);
    HumanRetargetBone(human, S, pose, G, W, kHumanRightLowerLeg, kHumanRightUpperLeg);

    // Runs on A because the call replaces the global rotation of the upper bone's parent with
    // identity. G is out of date from here until it is recomputed below.
    HumanLimbStraightenMidSwing(human, W, A, kHumanLeftUpperArm, kHumanLeftLowerArm);
    HumanLimbStraightenMidSwing(human, W, A, kHumanRightUpperArm, kHumanRightLowerArm);
    HumanLimbStraightenMidSwing(human, W, A, kHumanLeftUpperLeg, kHumanLeftLowerLeg);
    HumanLimbStraightenMidSwing(human, W, A, kHumanRightUpperLeg, kHumanRightLowerLeg);

    // Reading the muscles and writing them back leaves W with what the muscles reproduce, so the
    // aiming below corrects the error that remains.
    HumanPoseFromSkeletonRotations(human, W, pose);
    HumanPoseToSkeletonRotations(human, pose, W);
    SkeletonPoseComputeGlobal(skeleton, W, G);

    HumanAimLimbTop(human, S, G, W, kHumanLeftFoot, kHumanLeftUpperLeg);
    HumanAimLimbTop(human, S, G, W, kHumanRightFoot, kHumanRightUpperLeg);
    HumanAimLimbTop(human, S, G, W, kHumanLeftHand, kHumanLeftUpperArm);
    HumanAimLimbTop(human, S, G, W, kHumanRightHand, kHumanRightUpperArm);
    // Must come after the aiming, since each local rotation is derived under the parent's current
    // global one.
    for (int32_t bone : {kHumanLeftHand, kHumanRightHand, kHumanLeftFoot, kHumanRightFoot, kHumanHead})
        HumanRestoreBoneRotation(human, S, G, W, bone);

    // The restored hands and feet may carry roll, which up to five passes move into the lower
    // bones before the final reading.
    HumanLimbTransferEndTwist(human, W, A, kHumanLeftLowerArm, kHumanLeftHand, 5, 0.1f);
    HumanLimbTransferEndTwist(human, W, A, kHumanRightLowerArm, kHumanRightHand, 5, 0.1f);
    HumanLimbTransferEndTwist(human, W, A, kHumanLeftLowerLeg, kHumanLeftFoot, 5, 0.1f);
    HumanLimbTransferEndTwist(human, W, A, kHumanRightLowerLeg, kHumanRightFoot, 5, 0.1f);

    HumanPoseFromSkeletonRotations(human, W, pose);
    // W starts again from the reference pose, so the body measured below depends on the muscles
    // just read and not on translations left over from the source.
    SkeletonPoseCopy(ref, W);
    HumanPoseToSkeletonRotations(human, pose, W);
    SkeletonPoseComputeGlobal(skeleton, W, G);

    const BlobFloat4 body = HumanBodyOrientation(human, G);
    const BlobFloat3 centre = HumanCenterOfMass(human, G);
    const Xform& H = G.m_X[hips];
    const Xform& Hs = S.m_X[hips];
    const BlobFloat4 inverseHips = QuaternionConjugate(H.q);
    // The body's rotation and centre are expressed relative to the rebuilt hips, then attached to
    // the source's hips. With unit scale and no rotation, hips at height 1.0, a centre at 1.1 and
    // source hips at 0.9 put the root at 1.0.
    const BlobFloat4 rq = QuaternionMultiply(inverseHips, body);
    const BlobFloat3 rt = Float3Mul(QuaternionRotate(inverseHips, Float3Sub(centre, H.t)), SafeReciprocal(H.s));
    pose.m_RootX.q = QuaternionMultiply(Hs.q, rq);
    pose.m_RootX.t = Float3Add(Hs.t, QuaternionRotate(Hs.q, Float3Mul(rt, Hs.s)));
    pose.m_RootX.s = BlobFloat3{1.0f, 1.0f, 1.0f, 1.0f};

    const BlobFloat4 inverseRoot = QuaternionConjugate(pose.m_RootX.q);
    const float inverseScale = 1.0f / k;
    for (int32_t goal = 0; goal < kHumanGoalCount; ++goal)
    {
        const int32_t n = BoneNode(human, HumanGoalBone(goal));
        // Goals come from the source's globals, so they keep the true hand and foot positions even
        // where the muscles fall short of them.
        BlobFloat3 t = S.m_X[n].t;
        const BlobFloat4 q = HumanNodeAxesRotation(human, n, S.m_X[n].q);
        if (goal < 2)
        {
            // The goal sits at the sole, one foot length ahead of the ankle.
            const float length = SkeletonNodeAxes(skeleton, n)->m_Length;
            t = Float3Add(t, QuaternionRotate(q, BlobFloat3{length, 0.0f, 0.0f, 0.0f}));
        }
        Xform& x = pose.m_GoalArray[goal].m_X;
        x.q = QuaternionMultiply(inverseRoot, q);
        // Relative to the root and in units of the human's scale: a distance of 0.4 at scale 0.8
        // is stored as 0.5.
        x.t = Float3Scale(QuaternionRotate(inverseRoot, Float3Sub(t, pose.m_RootX.t)), inverseScale);
        x.s = BlobFloat3{1.0f, 1.0f, 1.0f, 1.0f};
    }
    // The root's translation is scaled only after the loop, because the goals above subtract it in
    // unscaled units.
    pose.m_RootX.t = BlobFloat3{pose.m_RootX.t.x * inverseScale, pose.m_RootX.t.y * inverseScale, pose.m_RootX.t.z * inverseScale,
        pose.m_RootX.t.w};
}
