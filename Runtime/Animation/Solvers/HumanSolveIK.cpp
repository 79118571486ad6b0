/*
 * Bends the pose towards its targets from the trunk outwards: spine, chest, neck, head and eyes
 * for the look-at, then limb positions and hints, and last the rotations of the limb ends. Each
 * step reads positions from global and leaves its result in local. A step that turns a node makes
 * the globals below it stale, so the chain that the next step reads is rebuilt from local in
 * between. Keep those rebuilds in place when reordering steps.
 */
#include "Runtime/Animation/Solvers/HumanSolveIK.h"

#include <cmath>

#include "Runtime/Animation/Humanoid/Human.h"
#include "Runtime/Animation/Humanoid/HumanBodyGeometry.h"
#include "Runtime/Animation/Humanoid/HumanoidTables.h"
#include "Runtime/Animation/Math/FastTrigonometry.h"
#include "Runtime/Animation/Math/XformMathForms.h"
#include "Runtime/Animation/Skeleton/SkeletonPoseOperations.h"
#include "Runtime/Animation/Solvers/AxesConversions.h"
#include "Runtime/Animation/Solvers/LimbIK.h"
#include "Runtime/Animation/Solvers/LimbTwistTransfer.h"

namespace
{
// Both comparisons are false for NaN, so it becomes 0 and switches its step off; 1.7 gives 1 and
// −0.2 gives 0.
float Unit(float w)
{
    return w > 1.0f ? 1.0f : (w > 0.0f ? w : 0.0f);
}

BlobFloat4 Point(const BlobFloat3& t)
{
    return BlobFloat4{t.x, t.y, t.z, 0.0f};
}

// Holds references to the caller's poses, so an instance must not outlive the call. The node
// indices may be −1 for the eyes, while head is used unchecked and must be mapped.
template<typename M>
struct LookAt
{
    const Human& human;
    SkeletonPose& local;
    SkeletonPose& global;
    const Skeleton& skeleton;
    int32_t head, leftEye, rightEye;

    int32_t Node(int32_t bone) const { return human.m_HumanBoneIndex[bone]; }

    // The head's reference point: the centre of the eyes when both exist, else the head.
    BlobFloat4 HeadPoint(bool eyeCentre) const
    {
        const Xform& h = global.m_X[head];
        if (!eyeCentre || leftEye < 0 || rightEye < 0)
            return Point(h.t);
        // The eye offsets come from the stored pose and are read in the head's frame, so the point
        // moves rigidly with the head, however the eyes themselves are turned.
        const SkeletonPose& ref = *human.m_SkeletonPose.Get();
        const BlobFloat3 mid = Float3Scale(Float3Add(ref.m_X[leftEye].t, ref.m_X[rightEye].t), 0.5f);
        return Point(Float3Add(h.t, M::Rotate(h.q, Float3Mul(mid, h.s))));
    }
    BlobFloat4 HeadRotation() const { return HumanNodeAxesRotation<M>(human, head, global.m_X[head].q); }

    void Aim(int32_t node, const BlobFloat4& point, const BlobFloat4& rotation, const BlobFloat4& direction,
        const BlobFloat4& target, float weight)
    {
        // The turn d is a rotation in global space, hence it multiplies q from the left.
        // Normalising keeps repeated aims from drifting off unit length. Only this node's global
        // and local are updated, so its descendants still hold their old globals.
        const BlobFloat4 d = PivotAimRotation<M>(Point(global.m_X[node].t), point, rotation, direction, target,
            BlobFloat4{weight, weight, weight, weight});
        BlobFloat4& q = global.m_X[node].q;
        q = M::Normalize(M::Multiply(d, q));
        SkeletonPoseComputeLocalQChain<M>(skeleton, global, local, node, node);
    }
};
} // namespace

// On return local is the result. The global pose is refreshed only along the chains that the steps
// need, so rebuild it before reading other nodes.
template<typename M>
void HumanSolveIK(const Human& human, const HumanPose& pose, SkeletonPose& local, SkeletonPose& global, SkeletonPose& spare)
{
    const Skeleton& skeleton = *human.m_Skeleton.Get();
    LookAt<M> look{human, local, global, skeleton, human.m_HumanBoneIndex[kHumanHead], human.m_HumanBoneIndex[kHumanLeftEye],
        human.m_HumanBoneIndex[kHumanRightEye]};
    const BlobFloat4& weights = pose.m_LookAtWeight;
    // The four look-at weights are packed as clamp, body, head and eyes in x, y, z and w.
    const float clampAmount = Unit(weights.x), bodyWeight = Unit(weights.y), headWeight = Unit(weights.z),
                eyesWeight = Unit(weights.w);
    BlobFloat4 target = Point(pose.m_LookAtPosition);
    const BlobFloat4 up{0.0f, 1.0f, 0.0f, 0.0f};
    const int32_t spine = look.Node(kHumanSpine), chest = look.Node(kHumanChest), upperChest = look.Node(kHumanUpperChest),
                  neck = look.Node(kHumanNeck), head = look.head;

    // A clamp of 0 would make c equal 0 and let every direction through, so the step is skipped.
    if (clampAmount > 0.0f)
    {
        const BlobFloat4 p = look.HeadPoint(true);
        const BlobFloat4 toTarget{target.x - p.x, target.y - p.y, target.z - p.z, 0.0f};
        // The axis is stretched to the target's distance, so turning it later gives a clamped
        // target about as far away as the original.
        const BlobFloat3 f3 = M::Rotate(look.HeadRotation(), BlobFloat3{0.0f, -Length3(toTarget), 0.0f, 0.0f});
        const BlobFloat4 f{f3.x, f3.y, f3.z, 0.0f};
        BlobFloat4 r = M::Normalize(ShortestArcUnnormalized(f, toTarget));
        // Both signs describe the same rotation, but the test below reads w as the cosine of half
        // the angle, which needs w at or above 0.
        if (r.w < 0.0f)
            r = BlobFloat4{-r.x, -r.y, -r.z, -r.w};
        const float theta = (1.0f - clampAmount) * 180.0f * 0.017453292f * 0.5f;
        const float turns = theta * 0.15915494f;
        // This is the cosine of theta, taken as a sine a quarter turn ahead. A clamp of 0.5 gives
        // theta 45°, turns 0.125 and c about 0.707, which allows 90° to either side of the axis.
        const float c = FastSinTurns(0.25f - std::fabs(turns - RoundTurns(turns)));
        if (r.w < c)
        {
            // The pull grows with the excess instead of stopping at the edge. With c 0.707, a w of
            // 0.5 (120° off) gives k 0.293 and a new w of 0.793, while a w of 0 gives k 1 and
            // falls back onto the axis. Since w is not negative here, c is above 0 and the
            // division holds.
            const float k = (c - r.w) / c;
            r = BlobFloat4{(1.0f - k) * r.x, (1.0f - k) * r.y, (1.0f - k) * r.z, (1.0f - c) * k + c};
        }
        const BlobFloat3 moved = M::Rotate(r, f3);
        target = BlobFloat4{p.x + moved.x, p.y + moved.y, p.z + moved.z, 0.0f};
    }
    if (bodyWeight > 0.0f)
    {
        // An earlier joint takes half the weight when a later one exists, and the last takes it in
        // full: 0.8 over three joints becomes 0.4, 0.4 and 0.8. The spine must be mapped, while
        // the chest and upper chest are optional.
        look.Aim(spine, look.HeadPoint(false), look.HeadRotation(), up, target, chest >= 0 ? bodyWeight * 0.5f : bodyWeight);
        if (chest >= 0)
        {
            // The head's point and rotation steer the next aim, so they must first follow the
            // spine's turn.
            SkeletonPoseComputeGlobalChain<M>(skeleton, local, global, head, spine);
            look.Aim(chest, look.HeadPoint(false), look.HeadRotation(), up, target, upperChest >= 0 ? bodyWeight * 0.5f : bodyWeight);
            if (upperChest >= 0)
            {
                SkeletonPoseComputeGlobalChain<M>(skeleton, local, global, head, chest);
                look.Aim(upperChest, look.HeadPoint(false), look.HeadRotation(), up, target, bodyWeight);
            }
        }
    }
    if (headWeight > 0.0f)
    {
        SkeletonPoseComputeGlobalChain<M>(skeleton, local, global, head, spine);
        if (neck >= 0)
            look.Aim(neck, look.HeadPoint(true), look.HeadRotation(), up, target, headWeight * 0.5f);
        // Each turn moves the eye centre that is being aimed, so the aim is worked out afresh in
        // each pass. A head weight of 0.5 gives the neck 0.25 and each pass 0.25.
        for (int pass = 0; pass < 3; ++pass)
        {
            look.Aim(head, look.HeadPoint(true), look.HeadRotation(), up, target, headWeight * headWeight);
            SkeletonPoseComputeGlobalChain<M>(skeleton, local, global, head, head);
        }
    }
    if (eyesWeight > 0.0f)
        for (const int32_t eye : {look.leftEye, look.rightEye})
        {
            if (eye < 0)
                continue;
            // Rebuilt from the spine because the trunk, neck and head may all have turned since
            // this eye's global was computed.
            SkeletonPoseComputeGlobalChain<M>(skeleton, local, global, eye, spine);
            look.Aim(eye, Point(global.m_X[eye].t), HumanNodeAxesRotation<M>(human, eye, global.m_X[eye].q),
                BlobFloat4{-1.0f, 0.0f, 0.0f, 0.0f}, target, eyesWeight);
        }

    const int32_t hips = human.m_HumanBoneIndex[kHumanHips];
    for (int32_t goal = 0; goal < kHumanGoalCount; ++goal)
    {
        const HumanGoal& g = pose.m_GoalArray[goal];
        int32_t bones[3];
        HumanGoalChain(goal, bones);
        const int32_t t = human.m_HumanBoneIndex[bones[0]], m = human.m_HumanBoneIndex[bones[1]], e = human.m_HumanBoneIndex[bones[2]];
        const float stretch = goal < 2 ? human.m_LegStretch : human.m_ArmStretch;
        const BlobFloat4 goalT = Point(g.m_X.t);
        if (g.m_WeightT > 0.0f)
        {
            const float w = g.m_WeightT < 1.0f ? g.m_WeightT : 1.0f;
            SkeletonPoseComputeGlobalChain<M>(skeleton, local, global, e, hips);
            const BlobFloat3& end = global.m_X[e].t;
            // This partial target feeds only the stretch: an end at 0, a goal at 2 and w 0.25 give
            // 0.5. The two-bone solve below takes the full goal together with w, so the weight is
            // not applied twice to its target.
            const BlobFloat4 halfway{end.x + w * (goalT.x - end.x), end.y + w * (goalT.y - end.y), end.z + w * (goalT.z - end.z), 0.0f};
            LimbStretch<M>(t, m, e, halfway, BlobFloat4{stretch * w, stretch * w, stretch * w, stretch * w}, local, global);
            // Stretching can change the limb's own nodes, so their globals are rebuilt from the
            // limb's top before the solve.
            SkeletonPoseComputeGlobalChain<M>(skeleton, local, global, e, t);
            LimbSolveTwoBone<M>(skeleton, t, m, e, goalT, local, w, global);
        }
        if (g.m_HintWeightT > 0.0f)
        {
            const float wh = g.m_HintWeightT < 1.0f ? g.m_HintWeightT : 1.0f;
            SkeletonPoseComputeGlobalChain<M>(skeleton, local, global, e, t);
            LimbApplyHint<M>(skeleton, t, m, e, Point(g.m_HintT), local, wh, 0.05f, global);
        }
    }
    // The end rotations wait for a second loop, since the position and hint steps turn the limb
    // bones above the ends.
    for (int32_t goal = 0; goal < kHumanGoalCount; ++goal)
    {
        const HumanGoal& g = pose.m_GoalArray[goal];
        if (!(g.m_WeightR > 0.0f))
            continue;
        const float wr = g.m_WeightR < 1.0f ? g.m_WeightR : 1.0f;
        const int32_t e = human.m_HumanBoneIndex[HumanGoalBone(goal)];
        SkeletonPoseComputeGlobalChain<M>(skeleton, local, global, e, hips);
        const BlobFloat4 a = HumanNodeAxesRotation<M>(human, e, global.m_X[e].q);
        const BlobFloat4 b = QuaternionBlendAligned<M>(a, g.m_X.q, wr);
        // The blend happens in the axes' frame, where the goal's rotation is given; the conjugate
        // of m_PostQ takes it back to a node rotation. The end bone must have an axes record, as
        // SkeletonNodeAxes gives null without one.
        const BlobFloat4 wanted = M::Normalize(M::Multiply(b, M::Conjugate(SkeletonNodeAxes(skeleton, e)->m_PostQ)));
        HumanLimbSetEndRotation<M>(human, wanted, goal, local, global, spare);
    }
}

// Both forms, so either can be run and measured against the other.
#define QUELT_HUMAN_SOLVE_IK_FORMS(M) \
    template void HumanSolveIK<M>(const Human& human, const HumanPose& pose, SkeletonPose& local, \
        SkeletonPose& global, SkeletonPose& spare);
QUELT_HUMAN_SOLVE_IK_FORMS(ScalarXformMath)
QUELT_HUMAN_SOLVE_IK_FORMS(LaneXformMath)
#undef QUELT_HUMAN_SOLVE_IK_FORMS
