/*
 * Poses humanoid rigs from random muscle values, runs the IK pass on them and checks what it did
 * to the local skeleton pose. A test builds a rig, writes goals or look-at fields into the working
 * human pose, and only then calls the pass. The goal test recomposes global transforms from the
 * local pose in double precision, so neither the pass's own global pose nor float rounding in the
 * check affects the verdict. The other two tests compare local transforms or rotations byte for
 * byte with a copy taken before the pass.
 */
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/Math/Tests/DoubleTransforms.h"
#include "Runtime/Animation/Humanoid/HumanBodyGeometry.h"
#include "Runtime/Animation/Humanoid/HumanPoseOperations.h"
#include "Runtime/Animation/Math/XformMath.h"
#include "Runtime/Animation/Solvers/AxesConversions.h"
#include "Runtime/Animation/Solvers/HumanPoseToSkeletonPose.h"
#include "Runtime/Animation/Solvers/HumanSolveIK.h"
#include "Runtime/Animation/Solvers/Tests/SetUpHumanoid.h"

// The tests sit in the helpers' namespace: batched builds join test files into one unit.
namespace HumanSolveIKTest
{
using DoubleTransforms::Add;
using DoubleTransforms::Conj;
using DoubleTransforms::Dot;
using DoubleTransforms::DQ;
using DoubleTransforms::DV;
using DoubleTransforms::Length;
using DoubleTransforms::Mul;
using DoubleTransforms::Rotate;
using DoubleTransforms::Scale;
using DoubleTransforms::Sub;
using DoubleTransforms::Unit;

// Global positions and rotations of every node composed from a local pose in double precision.
struct Composed
{
    // Three doubles per node, so node i owns entries 3 * i to 3 * i + 2, while q holds one entry
    // per node.
    std::vector<double> t;
    std::vector<DQ> q;
};
// A single forward loop is enough because it reads the parent's finished entry, so parents must
// come before their children in the node array.
Composed Compose(const Skeleton& skeleton, const SkeletonPose& local)
{
    Composed c;
    c.t.resize(3 * skeleton.m_Count);
    c.q.resize(skeleton.m_Count);
    for (uint32_t i = 0; i < skeleton.m_Count; ++i)
    {
        const Xform& x = local.m_X[i];
        const DQ lq{x.q.x, x.q.y, x.q.z, x.q.w};
        const int32_t p = skeleton.m_Node.Get()[i].m_ParentId;
        if (p < 0)
        {
            c.t[3 * i] = x.t.x, c.t[3 * i + 1] = x.t.y, c.t[3 * i + 2] = x.t.z;
            c.q[i] = lq;
            continue;
        }
        const DQ& pq = c.q[p];
        // The offset is scaled by the parent's own local scale, then turned by the parent's global
        // rotation as pq * v * conjugate(pq). Scales further up are not multiplied in: a scale of
        // 2 on a node doubles the offsets of its direct children, not those of its grandchildren.
        const DQ v = Mul(Mul(pq, DQ{x.t.x * double(local.m_X[p].s.x), x.t.y * double(local.m_X[p].s.y), x.t.z * double(local.m_X[p].s.z), 0.0}),
            DQ{-pq.x, -pq.y, -pq.z, pq.w});
        c.t[3 * i] = c.t[3 * p] + v.x, c.t[3 * i + 1] = c.t[3 * p + 1] + v.y, c.t[3 * i + 2] = c.t[3 * p + 2] + v.z;
        c.q[i] = Mul(pq, lq);
    }
    return c;
}

// A set-up rig in a random muscle pose, ready for the pass.
struct Posed : SetUpHumanoid
{
    HumanPose work;

    // The engine is taken by reference, so rigs built in a row continue one random sequence and
    // get different poses. The fixed 0.5 values are written after the random loop because they
    // must replace what it drew for those muscles.
    explicit Posed(std::mt19937& engine)
    {
        std::uniform_real_distribution<float> value(-0.4f, 0.4f);
        HumanPose pose;
        HumanPoseClear(pose);
        for (int i = 0; i < kHumanMuscleCount; ++i)
            pose.m_DoFArray[i] = value(engine);
        // Bent elbows and knees keep a bending plane.
        for (int32_t bone : {kHumanLeftLowerArm, kHumanRightLowerArm, kHumanLeftLowerLeg, kHumanRightLowerLeg})
            pose.m_DoFArray[HumanMuscleFromBone(bone, 2)] = 0.5f;
        HumanPoseToSkeletonPose(rig.human, pose, nullptr, IdentityXform(), work, Local(), Global());
        // Tests read limb and head positions from the global pose right after construction, so it
        // has to agree with the local pose by then.
        SkeletonPoseComputeGlobal(*rig.skeleton, Local(), Global());
    }
    void Solve() { HumanSolveIK(rig.human, work, Local(), Global(), Scratch(0)); }
};

TEST(HumanSolveIK, PositionAndRotationGoalsAreReached)
{
    std::mt19937 engine(43125);
    std::uniform_real_distribution<float> offset(-0.12f, 0.12f);
    std::normal_distribution<float> turn(0.0f, 0.4f);
    double worstReach = 0.0, worstTurn = 0.0;
    for (int i = 0; i < 30; ++i)
    {
        Posed avatar(engine);
        const Skeleton& skeleton = *avatar.rig.skeleton;
        BlobFloat3 targets[4];
        for (int goal = 0; goal < 4; ++goal)
        {
            HumanGoal& g = avatar.work.m_GoalArray[goal];
            int32_t bones[3];
            HumanGoalChain(goal, bones);
            const SkeletonPose& global = avatar.Global();
            const BlobFloat3& top = global.m_X[avatar.rig.Node(bones[0])].t;
            const BlobFloat3& middle = global.m_X[avatar.rig.Node(bones[1])].t;
            const BlobFloat3& end = global.m_X[avatar.rig.Node(bones[2])].t;
            auto length = [](const BlobFloat3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); };
            // The limb's reach is the sum of its two bone lengths, the distance from top to end
            // when it is fully straight.
            const float reach = length(Float3Sub(middle, top)) + length(Float3Sub(end, middle));
            // Near the end, kept inside 0.9 of the limb's reach.
            BlobFloat3 to = Float3Sub(end, top);
            to = BlobFloat3{to.x + offset(engine), to.y + offset(engine), to.z + offset(engine), 0.0f};
            // Scaling by distance / length(to) keeps the direction and shortens only targets that
            // are too far. With a reach of 0.8 the cap is 0.72: a target 0.9 away is scaled by
            // 0.8, while one 0.5 away is scaled by 1 and stays.
            const float distance = std::min(length(to), 0.9f * reach);
            targets[goal] = Float3Add(top, Float3Scale(to, distance / length(to)));
            g.m_X.t = targets[goal];
            g.m_X.q = QuaternionNormalize(BlobFloat4{turn(engine), turn(engine), turn(engine), 1.0f});
            g.m_WeightT = goal == 1 ? 2.0f : 1.0f; // above 1 counts as 1
            g.m_WeightR = 1.0f;
        }
        avatar.Solve();
        // Composed from the local pose only, so a pass that fixed the global pose but not the
        // local one would fail here.
        const Composed c = Compose(skeleton, avatar.Local());
        for (int goal = 0; goal < 4; ++goal)
        {
            const int32_t e = avatar.rig.Node(HumanGoalBone(goal));
            const double dx = c.t[3 * e] - targets[goal].x, dy = c.t[3 * e + 1] - targets[goal].y, dz = c.t[3 * e + 2] - targets[goal].z;
            worstReach = std::max(worstReach, std::sqrt(dx * dx + dy * dy + dz * dz));
            // The end bone's frame (its rotation with the axes' post-rotation) is the goal rotation.
            const BlobFloat4& post = SkeletonNodeAxes(skeleton, e)->m_PostQ;
            const DQ frame = Mul(c.q[e], DQ{post.x, post.y, post.z, post.w});
            const BlobFloat4& g = avatar.work.m_GoalArray[goal].m_X.q;
            // q and -q are the same rotation, so the sign of the dot product is dropped before it
            // becomes an angle.
            const double dot = std::fabs(frame.x * g.x + frame.y * g.y + frame.z * g.z + frame.w * g.w);
            // Rounding can push the dot product just above 1, where acos returns NaN, hence the
            // cap. The angle between the rotations is twice the acos: a dot of 0.9999 is already
            // about 1.6 degrees, far over the 0.1 limit.
            worstTurn = std::max(worstTurn, 2.0 * std::acos(std::min(dot, 1.0)) * 180.0 / M_PI);
        }
    }
    EXPECT_LT(worstReach, 1e-3);
    EXPECT_LT(worstTurn, 0.1);
}

TEST(HumanSolveIK, ZeroNegativeAndNaNWeightsChangeNothing)
{
    std::mt19937 engine(2);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float weight : {0.0f, -1.0f, nan})
    {
        SCOPED_TRACE(weight);
        Posed avatar(engine);
        for (int goal = 0; goal < 4; ++goal)
        {
            HumanGoal& g = avatar.work.m_GoalArray[goal];
            // A NaN coordinate spreads through arithmetic, so a goal that is blended in even with
            // weight 0 would show up in the pose. The look-at point below is an ordinary one, so
            // there the weight alone must hold the pass back.
            g.m_X.t = BlobFloat3{nan, 0.0f, 0.0f, 0.0f};
            g.m_WeightT = g.m_WeightR = g.m_HintWeightT = weight;
        }
        avatar.work.m_LookAtPosition = BlobFloat3{0.0f, 1.5f, 2.0f, 0.0f};
        avatar.work.m_LookAtWeight = BlobFloat4{weight, weight, weight, weight};
        std::vector<Xform> before(avatar.Local().m_X.begin(), avatar.Local().m_X.end());
        avatar.Solve();
        // Comparing bytes instead of values also catches a rotation that was merely renormalised.
        EXPECT_EQ(std::memcmp(before.data(), avatar.Local().m_X.data(), before.size() * sizeof(Xform)), 0);
    }
}

TEST(HumanSolveIK, TheBodyLookAtTurnsOnlyTheSpineChainTowardsTheTarget)
{
    std::mt19937 engine(3);
    Posed avatar(engine);
    const int32_t head = avatar.rig.Node(kHumanHead);
    const BlobFloat3 headAt = avatar.Global().m_X[head].t;
    // A point to the figure's side at head height.
    avatar.work.m_LookAtPosition = BlobFloat3{headAt.x + 2.0f, headAt.y, headAt.z + 0.5f, 0.0f};
    avatar.work.m_LookAtWeight = BlobFloat4{0.0f, 1.0f, 0.0f, 0.0f};
    std::vector<Xform> before(avatar.Local().m_X.begin(), avatar.Local().m_X.end());
    // Cosine of the angle between the head's forward direction, -y in its axes frame, and the line
    // to the look-at point. Only the line is divided by its length, as the rotated forward vector
    // already has length 1. A larger result means the head faces the point better.
    auto facing = [&](const SkeletonPose& global) {
        const BlobFloat4 q = HumanNodeAxesRotation(avatar.rig.human, head, global.m_X[head].q);
        const BlobFloat3 forward = QuaternionRotate(q, BlobFloat3{0.0f, -1.0f, 0.0f, 0.0f});
        const BlobFloat3 to = Float3Sub(avatar.work.m_LookAtPosition, global.m_X[head].t);
        return (forward.x * to.x + forward.y * to.y + forward.z * to.z) / std::sqrt(to.x * to.x + to.y * to.y + to.z * to.z);
    };
    const float facingBefore = facing(avatar.Global());
    avatar.Solve();
    for (uint32_t i = 0; i < avatar.rig.skeleton->m_Count; ++i)
    {
        const bool turns = int32_t(i) == avatar.rig.Node(kHumanSpine) || int32_t(i) == avatar.rig.Node(kHumanChest) ||
            int32_t(i) == avatar.rig.Node(kHumanUpperChest);
        // The comparison works both ways: a spine, chest or upper chest node that did not turn
        // fails, and so does another node that did.
        EXPECT_EQ(std::memcmp(&before[i].q, &avatar.Local().m_X[i].q, sizeof(BlobFloat4)) != 0, turns) << avatar.rig.Name(i);
    }
    // The head's local rotation is unchanged, so its new facing comes from its ancestors and shows
    // only once the global pose is recomputed.
    SkeletonPoseComputeGlobal(*avatar.rig.skeleton, avatar.Local(), avatar.Global());
    EXPECT_GT(facing(avatar.Global()), facingBefore);
}
} // namespace HumanSolveIKTest
