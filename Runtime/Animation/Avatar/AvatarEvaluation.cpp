/*
 * Carries one humanoid avatar through a frame by passing state between the records it is given.
 * The feet pivot edits the root motion in the output record, and the accumulation applies that
 * edited motion to the root in the memory record. Retargeting fills the workspace's local pose
 * using that root, the IK pass may adjust it, and the last step turns it into the avatar's own
 * pose. The root, the pivot and the foot goals live in the memory record because the next frame
 * starts from them. Goal and look-at weights act as requests for one frame, cleared after
 * retargeting and again after IK.
 */
#include "Runtime/Animation/Avatar/AvatarEvaluation.h"

#include <cmath>

#include "Runtime/Animation/ClipEvaluation/RootMotion.h"
#include "Runtime/Animation/ClipEvaluation/RootMotionBlending.h"
#include "Runtime/Animation/Humanoid/Human.h"
#include "Runtime/Animation/Humanoid/HumanBodyGeometry.h"
#include "Runtime/Animation/Humanoid/HumanBoneTwist.h"
#include "Runtime/Animation/Humanoid/HumanPoseOperations.h"
#include "Runtime/Animation/Math/XformMathForms.h"
#include "Runtime/Animation/Skeleton/SkeletonPoseOperations.h"
#include "Runtime/Animation/Solvers/AxesConversions.h"
#include "Runtime/Animation/Solvers/HumanPoseToSkeletonPose.h"
#include "Runtime/Animation/Solvers/HumanSolveIK.h"

namespace
{
// Bounds the foot goal hands to AllowedSpeed: the first pair is compared with distance per second,
// the second with the turn per second measured through QuaternionToAngles.
constexpr float kStillSpeed = 0.1f;
constexpr float kWalkSpeed = 1.0f;
constexpr float kStillAngularSpeed = 0.17453292f;
constexpr float kWalkAngularSpeed = 1.7453293f;

// Leaves out the fourth component that BlobFloat3 carries.
float Length(const BlobFloat3& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// A weight of 0 gives a and 1 gives b; the weight is not clamped, so a value outside that range
// extrapolates.
BlobFloat3 Lerp(const BlobFloat3& a, const BlobFloat3& b, float w)
{
    return Float3Add(a, Float3Scale(Float3Sub(b, a), w));
}

// Where the foot stood before this frame's move, carried into the frame after the motion M.
template<typename M>
BlobFloat3 FootAnchor(const Xform& m, const Xform& foot, const Xform& footDelta)
{
    // The translation of the inverse of footDelta, which undoes the foot's own step in the foot's
    // frame. With identity rotations, unit scales, a root move of 1 along z, the foot at z 0.2 and
    // no foot step, u is 0 and the anchor lies at z 1.2.
    BlobFloat3 u = M::Rotate(M::Conjugate(footDelta.q), Float3Scale(footDelta.t, -1.0f));
    const BlobFloat3 s = Float3Mul(foot.s, m.s);
    // On an axis whose combined scale is practically zero the foot step is dropped, leaving just
    // the placed foot position there.
    u.x = std::fabs(s.x) < 1e-9f ? 0.0f : u.x;
    u.y = std::fabs(s.y) < 1e-9f ? 0.0f : u.y;
    u.z = std::fabs(s.z) < 1e-9f ? 0.0f : u.z;
    const BlobFloat3 placed = Float3Add(m.t, M::Rotate(m.q, Float3Mul(m.s, foot.t)));
    return Float3Add(placed, M::Rotate(M::Multiply(m.q, foot.q), u));
}

// The avatar root moved by one step whose translation is in the humanoid's unit scale.
template<typename M>
Xform MoveRoot(const Xform& root, Xform motion, float scale)
{
    // The humanoid scale comes first, then the root's own scale, then its rotation. With scale
    // 0.5, a root scaled by 2 and no rotation, a motion of 1 along z moves the root by 1. The
    // fourth component is passed through unscaled.
    motion.t = BlobFloat3{motion.t.x * scale, motion.t.y * scale, motion.t.z * scale, motion.t.w};
    Xform moved;
    moved.t = Float3Add(root.t, M::Rotate(root.q, Float3Mul(root.s, motion.t)));
    moved.q = M::Multiply(root.q, motion.q);
    moved.s = Float3Mul(motion.s, root.s);
    return moved;
}

// The speed a still or slowly moving avatar lets its planted foot slide at.
float AllowedSpeed(float speed, float still, float walk)
{
    // With bounds 0.1 and 1, a speed of 0.05 allows 0, 0.5 allows 0.5 and 2 allows 4. The result
    // jumps at the upper bound: 1 allows 1, but 1.1 allows 2.2.
    return speed <= still ? 0.0f : (speed <= walk ? speed : 2.0f * speed);
}

// Only the weights go to zero. The goal transforms stay, because the foot goals and the memory of
// the feet still read them afterwards.
void ClearRequests(HumanPose& pose)
{
    pose.m_LookAtWeight = BlobFloat4{};
    for (HumanGoal& goal : pose.m_GoalArray)
    {
        goal.m_WeightT = 0.0f;
        goal.m_WeightR = 0.0f;
        goal.m_HintWeightT = 0.0f;
    }
}

// A weight counts only when it is above zero, so zero, negative and NaN weights ask for nothing.
bool Requested(const HumanPose& pose)
{
    const BlobFloat4& w = pose.m_LookAtWeight;
    bool any = w.x > 0.0f || w.y > 0.0f || w.z > 0.0f || w.w > 0.0f;
    for (const HumanGoal& goal : pose.m_GoalArray)
        any = any || goal.m_WeightT > 0.0f || goal.m_WeightR > 0.0f || goal.m_HintWeightT > 0.0f;
    return any;
}

// CreateAvatarWorkspace leaves all three poses null for an avatar without a humanoid or an avatar
// skeleton, so the steps test them before dereferencing.
bool HasWorkspacePoses(const AvatarWorkspace& workspace)
{
    return !workspace.localPose.IsNull() && !workspace.globalPose.IsNull() && !workspace.scratchPose.IsNull();
}
} // namespace

// Compares the point between the two feet with the pivot remembered from the last frame and adds
// the horizontal difference to this frame's move. For example, with a remembered pivot at z 1.2, a
// move of 0.9 and the planted foot now at z 0.2 with no step of its own, the anchor is 1.1. The
// difference of 0.1 then makes the move 1.0 when both weights are 1.
template<typename M>
void AvatarEvaluateFeetPivot(const AvatarConstant& constant, const AvatarInput& input, AvatarMemory& memory,
    AvatarWorkspace& workspace, AvatarOutput& output)
{
    if (!AvatarIsHumanoid(constant) || output.rootMotion.IsNull())
        return;
    RootMotionOutput& r = *output.rootMotion;
    const Human& human = *constant.m_Human;
    Xform m = DeltaXform(r);
    const BlobFloat3 left = FootAnchor<M>(m, r.leftFootX, r.leftFootDeltaX);
    const BlobFloat3 right = FootAnchor<M>(m, r.rightFootX, r.rightFootDeltaX);
    const float dt = r.deltaTime.x;
    const float leftSpeed = dt != 0.0f ? Length(r.leftFootDeltaX.t) / dt : 0.0f;
    const float rightSpeed = dt != 0.0f ? Length(r.rightFootDeltaX.t) / dt : 0.0f;
    // During the first evaluation there is no earlier pivot to compare with, so the move stays as
    // it is; the pivot and its weight are still stored below for the next frame.
    if (memory.m_FirstEval == 0)
    {
        BlobFloat3 d = Float3Sub(memory.m_Pivot, Lerp(left, right, memory.m_PivotWeight));
        const float horizontal = input.feetPivotActive * r.horizontalWeight;
        // The vertical part is zeroed so the correction along the avatar's own up axis is none,
        // and both input.feetPivotActive and the horizontal weight can fade the rest out.
        d = Float3Mul(BlobFloat3{d.x * horizontal, 0.0f, d.z * horizontal, 0.0f}, m.s);
        m.t = Float3Add(m.t, M::Rotate(m.q, d));
        // The correction stays in the root motion the accumulation reads back.
        SetVelocityFromTranslation(r, m);
    }
    const float sum = leftSpeed + rightSpeed;
    // The weight leans towards the slower foot, since Lerp reads 1 as the right foot. Speeds of
    // 0.3 left and 0.1 right give 0.75, and a horizontal weight of 0.5 pulls that back to 0.625.
    // Two still feet or a zero time step give the middle, 0.5, without dividing by zero.
    const float w = sum > 0.0f ? std::fmin(leftSpeed / sum, 1.0f) : 0.5f;
    memory.m_PivotWeight = 0.5f + (w - 0.5f) * r.horizontalWeight;
    // The anchors are in the frame before this move; the next frame compares its anchors, taken in
    // the frame this move ends in, with the pivot. Kept in the old frame, the pivot would differ by
    // the whole move and add it again to the next frame's move.
    memory.m_Pivot = Lerp(Float3Mul(m.s, r.leftFootX.t), Float3Mul(m.s, r.rightFootX.t), memory.m_PivotWeight);
    // Only the workspace root moves here. The root in memory stays put until
    // AvatarAccumulateRootMotion advances it, so this step has to come first or the move would be
    // applied on top of a root that already has it.
    workspace.avatarX = MoveRoot<M>(memory.m_AvatarX, m, human.m_Scale);
}

// Works for generic avatars too, whose motion is taken at scale 1. The motion is read from the
// output record again, which is how the pivot's correction reaches the root in memory.
template<typename M>
void AvatarAccumulateRootMotion(const AvatarConstant& constant, const AvatarInput&, AvatarOutput& output,
    AvatarMemory& memory, AvatarWorkspace&)
{
    if (output.rootMotion.IsNull())
        return;
    const float scale = AvatarIsHumanoid(constant) ? constant.m_Human->m_Scale : 1.0f;
    memory.m_AvatarX = MoveRoot<M>(memory.m_AvatarX, DeltaXform(*output.rootMotion), scale);
}

// The pose is both the source of the goals and an argument of the solve, so its goals are taken
// from a separate copy. That copy lives on the stack and goalPose must not be kept beyond this
// call. With useBase the current pose overwrites the base pose instead.
template<typename M>
void AvatarRetargetHumanPose(const AvatarConstant& constant, const AvatarInput& input, AvatarOutput& output,
    AvatarMemory& memory, AvatarWorkspace& workspace, bool useBase)
{
    if (!AvatarIsHumanoid(constant) || output.humanPose.IsNull() || output.humanPoseBase.IsNull() ||
        !HasWorkspacePoses(workspace))
        return;
    const Human& human = *constant.m_Human;
    HumanPose& pose = *output.humanPose;
    HumanPose& base = *output.humanPoseBase;
    const Xform root = memory.m_AvatarX;
    HumanPose goals;
    HumanPoseClear(goals);
    const HumanPose* goalPose = nullptr;
    if (!useBase)
    {
        HumanPoseCopy(goals, pose, false);
        goalPose = &goals;
    }
    else
        HumanPoseCopy(base, pose, false);
    HumanPoseToSkeletonPose<M>(human, base, goalPose, root, pose, *workspace.localPose, *workspace.globalPose);
    // Has to precede the foot goals: they set their weights to 1, and clearing afterwards would
    // switch them off before the IK pass.
    ClearRequests(pose);
    if (input.ikOnFeet != 0)
    {
        AvatarEvaluateFootGoal<M>(true, constant, input, memory, workspace, output);
        AvatarEvaluateFootGoal<M>(false, constant, input, memory, workspace, output);
    }
}

// Goal 0 is the left foot and goal 1 the right, the same order in which AvatarEvaluateIK stores
// them. When stabilizing, the remembered foot is stepped towards the new goal by a limited amount
// and then replaces that goal.
template<typename M>
void AvatarEvaluateFootGoal(bool left, const AvatarConstant& constant, const AvatarInput& input, AvatarMemory& memory,
    AvatarWorkspace& workspace, AvatarOutput& output)
{
    if (!AvatarIsHumanoid(constant) || output.humanPose.IsNull())
        return;
    const Human& human = *constant.m_Human;
    HumanGoal& goal = output.humanPose->m_GoalArray[left ? 0 : 1];
    goal.m_WeightT = 1.0f;
    goal.m_WeightR = 1.0f;
    const Xform& x = memory.m_AvatarX;
    if (input.stabilizeFeet != 0 && memory.m_FirstEval == 0)
    {
        Xform f = left ? memory.m_LeftFootX : memory.m_RightFootX;
        const float dt = input.deltaTime;
        // A paused animator (or a step that is no number) would divide the slide by nothing: the
        // foot stays where it was remembered.
        if (dt > 0.0f)
        {
            const BlobFloat4 inverse = M::Conjugate(x.q);
            // The offset between the workspace root and the remembered root, per second, is the
            // base allowance; the foot's own speed from the root motion, where there is one, is
            // added to it.
            float v = Length(M::Rotate(inverse, Float3Sub(workspace.avatarX.t, x.t))) / dt;
            const BlobFloat4 turn = QuaternionToAngles(M::Multiply(inverse, workspace.avatarX.q));
            float w = Length3(turn) / dt;
            if (!output.rootMotion.IsNull())
            {
                const RootMotionOutput& r = *output.rootMotion;
                v += left ? r.leftFootSpeed : r.rightFootSpeed;
                w += left ? r.leftFootAngularSpeed : r.rightFootAngularSpeed;
            }
            const Xform& g = goal.m_X;
            const BlobFloat4 footInverse = M::Conjugate(f.q);
            BlobFloat3 p = M::Rotate(footInverse, Float3Sub(g.t, f.t));
            const float distance = Length(p);
            if (distance > 0.0f)
            {
                const float speed = distance / dt;
                // Shortens the step so its speed stays within the allowance and never lengthens
                // it. With a time step of 0.02 and a distance of 0.04 the speed is 2; if v is 0.5,
                // the factor is 0.25 and the foot moves 0.01. The distance test above keeps the
                // division from being by zero.
                p = Float3Scale(p, std::fmin(AllowedSpeed(v, kStillSpeed, kWalkSpeed), speed) / speed);
            }
            BlobFloat4 r = M::Multiply(footInverse, g.q);
            BlobFloat4 a = QuaternionToAngles(r);
            const float angle = Length3(a);
            if (angle > 0.0f)
            {
                const float speed = angle / dt;
                const float k = std::fmin(AllowedSpeed(w, kStillAngularSpeed, kWalkAngularSpeed), speed) / speed;
                a = BlobFloat4{a.x * k, a.y * k, a.z * k, 0.0f};
                // No turn allowed is exactly none, so a still foot keeps its remembered rotation bits.
                r = k == 0.0f ? BlobFloat4{0.0f, 0.0f, 0.0f, 1.0f} : QuaternionFromAngles<M>(a);
            }
            // The step p was measured in the foot's old frame, so the old rotation is kept to turn
            // it back after f.q has changed.
            const BlobFloat4 q = f.q;
            f.q = M::Multiply(q, r);
            f.t = Float3Add(f.t, M::Rotate(q, Float3Mul(p, f.s)));
        }
        goal.m_X = f;
    }
    // Pushes the feet apart along the goal's own z axis, the left one negatively and the right one
    // positively. The height component is dropped after the rotation, so a tilted foot is not
    // raised or lowered.
    const float side = (left ? -1.0f : 1.0f) * human.m_Scale * human.m_FeetSpacing;
    BlobFloat3 spacing = M::Rotate(goal.m_X.q, BlobFloat3{0.0f, 0.0f, side, 0.0f});
    spacing.y = 0.0f;
    spacing = Float3Mul(spacing, x.s);
    BlobFloat3& t = goal.m_X.t;
    t = BlobFloat3{t.x + spacing.x, t.y + spacing.y, t.z + spacing.z, t.w};
}

// Hints and solver both need global transforms, so these are computed only when one of them runs.
// Hints are measured before the solve, from the pose as retargeted.
template<typename M>
void AvatarEvaluateIK(const AvatarConstant& constant, const AvatarInput&, AvatarOutput& output, AvatarMemory& memory,
    AvatarWorkspace& workspace, bool refreshHints)
{
    if (!AvatarIsHumanoid(constant) || output.humanPose.IsNull() || !HasWorkspacePoses(workspace))
        return;
    const Human& human = *constant.m_Human;
    HumanPose& pose = *output.humanPose;
    SkeletonPose& local = *workspace.localPose;
    SkeletonPose& global = *workspace.globalPose;
    const bool requested = Requested(pose);
    // Set even when no IK runs, because AvatarWriteSkeletonPose copies this local pose and places
    // humanoid node 1 through its node 0.
    local.m_X[0] = pose.m_RootX;
    if (refreshHints || requested)
    {
        SkeletonPoseComputeGlobal<M>(*human.m_Skeleton, local, global);
        if (refreshHints)
            for (int32_t g = 0; g < kHumanGoalCount; ++g)
                pose.m_GoalArray[g].m_HintT = HumanGoalHintPosition<M>(human, global, g);
        if (requested)
            HumanSolveIK<M>(human, pose, local, global, *workspace.scratchPose);
    }
    // Kept for the next frame's AvatarEvaluateFootGoal, which starts from these transforms when
    // the feet are stabilized.
    memory.m_LeftFootX = pose.m_GoalArray[0].m_X;
    memory.m_RightFootX = pose.m_GoalArray[1].m_X;
    ClearRequests(pose);
}

// Works on a copy in the workspace's global pose, so the local pose survives the twist, while
// whatever globals that pose held are lost. Nodes are first filled from the avatar skeleton pose
// and then overwritten where the humanoid maps to them.
template<typename M>
void AvatarWriteSkeletonPose(const AvatarConstant& constant, const AvatarInput&, AvatarOutput& output,
    AvatarMemory& memory, AvatarWorkspace& workspace)
{
    if (!AvatarIsHumanoid(constant) || output.skeletonPose.IsNull() || !HasWorkspacePoses(workspace) ||
        constant.m_AvatarSkeleton.IsNull() || constant.m_HumanSkeletonIndexArray.m_Count == 0)
        return;
    const Human& human = *constant.m_Human;
    const Skeleton& humanSkeleton = *human.m_Skeleton;
    const Skeleton& avatarSkeleton = *constant.m_AvatarSkeleton;
    SkeletonPose& w = *workspace.globalPose;
    SkeletonPose& o = *output.skeletonPose;
    const int32_t* index = constant.m_HumanSkeletonIndexArray.data();
    const int32_t h = index[0];
    SkeletonPoseCopy(*workspace.localPose, w);
    HumanApplyTwist<M>(human, w, *workspace.scratchPose);
    if (!constant.m_AvatarSkeletonPose.IsNull())
        SkeletonPoseCopy(*constant.m_AvatarSkeletonPose, o);
    if (o.m_X.m_Count == 0)
        return;
    o.m_X[0] = memory.m_AvatarX;
    // Without the humanoid root in the avatar, or without a node under it, there is nothing to
    // place under the avatar's chain.
    if (h < 0 || uint32_t(h) >= o.m_X.m_Count || humanSkeleton.m_Count < 2)
        return;
    // Humanoid node 1 is expressed under the avatar's own chain from its root to node h, whatever
    // nodes outside the humanoid lie on it.
    SkeletonPoseComputeGlobalChain<M>(humanSkeleton, w, w, 1, 1);
    SkeletonPoseComputeGlobalChain<M>(avatarSkeleton, o, o, h, 0);
    // While both chains are global, node 0 of the humanoid takes the place of avatar node h, so
    // node 1 becomes local to it. If h sits at x 6 and node 1 at x 6.5, without rotation or
    // scaling, node 1 ends up with a local x of 0.5.
    w.m_X[0] = o.m_X[h];
    SkeletonPoseComputeLocalChain<M>(avatarSkeleton, o, o, h, 0);
    SkeletonPoseComputeLocalChain<M>(humanSkeleton, w, w, 1, 1);
    // Node h is local again by now, so the indexed copy writes its own value back instead of the
    // global one used just above.
    w.m_X[0] = o.m_X[h];
    SkeletonPoseCopyByIndex(w, o, constant.m_HumanSkeletonIndexArray.m_Count, index);
}

// Both forms, so either can be run and measured against the other.
#define QUELT_AVATAR_EVALUATION_FORMS(M) \
    template void AvatarEvaluateFeetPivot<M>(const AvatarConstant& constant, const AvatarInput& input, \
        AvatarMemory& memory, AvatarWorkspace& workspace, AvatarOutput& output); \
    template void AvatarAccumulateRootMotion<M>(const AvatarConstant& constant, const AvatarInput&, \
        AvatarOutput& output, AvatarMemory& memory, AvatarWorkspace&); \
    template void AvatarRetargetHumanPose<M>(const AvatarConstant& constant, const AvatarInput& input, \
        AvatarOutput& output, AvatarMemory& memory, AvatarWorkspace& workspace, bool useBase); \
    template void AvatarEvaluateFootGoal<M>(bool left, const AvatarConstant& constant, const AvatarInput& input, \
        AvatarMemory& memory, AvatarWorkspace& workspace, AvatarOutput& output); \
    template void AvatarEvaluateIK<M>(const AvatarConstant& constant, const AvatarInput&, AvatarOutput& output, \
        AvatarMemory& memory, AvatarWorkspace& workspace, bool refreshHints); \
    template void AvatarWriteSkeletonPose<M>(const AvatarConstant& constant, const AvatarInput&, \
        AvatarOutput& output, AvatarMemory& memory, AvatarWorkspace& workspace);
// The template bodies are in this .cpp, so callers elsewhere can link only against the forms
// instantiated here; another form of M needs its own line.
QUELT_AVATAR_EVALUATION_FORMS(ScalarXformMath)
QUELT_AVATAR_EVALUATION_FORMS(LaneXformMath)
#undef QUELT_AVATAR_EVALUATION_FORMS
