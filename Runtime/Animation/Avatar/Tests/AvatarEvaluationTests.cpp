#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/Avatar/AvatarEvaluation.h"
#include "Runtime/Animation/Avatar/Tests/HumanoidAvatar.h"
#include "Runtime/Animation/ClipEvaluation/RootMotion.h"
#include "Runtime/Animation/Humanoid/HumanBoneTwist.h"
#include "Runtime/Animation/Math/Tests/DoubleTransforms.h"
#include "Runtime/Animation/Math/XformMath.h"
#include "Runtime/Memory/Allocation.h"

// The tests sit in the helpers' namespace: batched builds join test files into one unit.
namespace AvatarEvaluationTest
{
using DoubleTransforms::Add;
using DoubleTransforms::DQ;
using DoubleTransforms::DV;
using DoubleTransforms::Length;
using DoubleTransforms::Mul;
using DoubleTransforms::Rotate;
using DoubleTransforms::Sub;
using DoubleTransforms::Unit;

bool SameBits(const Xform& a, const Xform& b)
{
    return std::memcmp(&a, &b, sizeof(Xform)) == 0;
}

bool Finite(const Xform& x)
{
    const float* f = &x.t.x;
    for (int i = 0; i < 12; ++i)
        if ((i % 4) != 3 && !std::isfinite(f[i]))
            return false;
    return true;
}

// Global positions of a local pose composed in double precision from node 0.
std::vector<DV> ComposeDouble(const Skeleton& skeleton, const SkeletonPose& local)
{
    std::vector<DV> t(skeleton.m_Count);
    std::vector<DQ> q(skeleton.m_Count);
    std::vector<DV> s(skeleton.m_Count);
    for (uint32_t i = 0; i < skeleton.m_Count; ++i)
    {
        const Xform& x = local.m_X[i];
        const DV lt{x.t.x, x.t.y, x.t.z};
        const DQ lq{x.q.x, x.q.y, x.q.z, x.q.w};
        const DV ls{x.s.x, x.s.y, x.s.z};
        const int32_t p = skeleton.m_Node.Get()[i].m_ParentId;
        if (p < 0)
        {
            t[i] = lt;
            q[i] = Unit(lq);
            s[i] = ls;
            continue;
        }
        const DV scaled{s[p].x * lt.x, s[p].y * lt.y, s[p].z * lt.z};
        t[i] = Add(t[p], Rotate(q[p], scaled));
        q[i] = Unit(Mul(q[p], lq));
        s[i] = DV{s[p].x * ls.x, s[p].y * ls.y, s[p].z * ls.z};
    }
    return t;
}

Xform Placed(float x, float z, float yaw)
{
    Xform r;
    r.t = BlobFloat3{x, 0.0f, z, 0.0f};
    r.q = BlobFloat4{0.0f, std::sin(yaw * 0.5f), 0.0f, std::cos(yaw * 0.5f)};
    return r;
}

TEST(AvatarEvaluation, TheSkeletonPoseWritePlacesTheHumanoidUnderTheAvatarsOwnNodes)
{
    HumanoidAvatar avatar;
    std::mt19937 engine(11);
    avatar.memory->m_AvatarX = Placed(1.5f, -2.0f, 0.7f);
    for (int k = 0; k < 5; ++k)
    {
        const HumanPose pose = avatar.Measured(RandomMusclePose(engine));
        avatar.Frame(1.0f / 30.0f, pose);
        const SkeletonPose& o = *avatar.output->skeletonPose;
        EXPECT_TRUE(SameBits(o.m_X[0], avatar.memory->m_AvatarX));
        // The nodes the humanoid does not drive keep the avatar's own pose: exactly off the chain
        // to the humanoid's root, up to the rounding of a trip to global and back on it.
        EXPECT_TRUE(SameBits(o.m_X[avatar.prop], avatar.avatarPose->m_X[avatar.prop]));
        // The humanoid skeleton's own node inside the neck keeps its value too, through the
        // humanoid's reference pose.
        std::vector<int32_t> kept = {int32_t(HumanoidAvatar::kOffset), int32_t(HumanoidAvatar::kFirstRigNode)};
        for (uint32_t n = 0; n < avatar.set.rig.skeleton->m_Count; ++n)
            if (avatar.set.rig.Name(int32_t(n)) == "NeckTwist")
                kept.push_back(HumanoidAvatar::kFirstRigNode + int32_t(n));
        ASSERT_EQ(kept.size(), 3u);
        for (int32_t node : kept)
        {
            const float* a = &o.m_X[node].t.x;
            const float* b = &avatar.avatarPose->m_X[node].t.x;
            for (int lane = 0; lane < 12; ++lane)
                if (lane % 4 != 3)
                {
                    EXPECT_NEAR(a[lane], b[lane], 1e-6f) << node << " lane " << lane;
                }
        }

        // The humanoid's world pose: its local pose with the twist spread, composed from its root.
        SkeletonPose& twisted = avatar.set.Scratch(0);
        SkeletonPoseCopy(*avatar.workspace->localPose, twisted);
        HumanApplyTwist(avatar.set.rig.human, twisted, avatar.set.Scratch(1));
        const std::vector<DV> human = ComposeDouble(*avatar.set.rig.skeleton, twisted);
        const std::vector<DV> world = ComposeDouble(*avatar.avatarSkeleton, o);
        for (uint32_t n = 1; n < avatar.set.rig.skeleton->m_Count; ++n)
        {
            const DV& a = world[HumanoidAvatar::kFirstRigNode + n];
            const DV& b = human[n];
            EXPECT_NEAR(a.x, b.x, 1e-5) << k << " node " << n;
            EXPECT_NEAR(a.y, b.y, 1e-5) << k << " node " << n;
            EXPECT_NEAR(a.z, b.z, 1e-5) << k << " node " << n;
        }
    }
}

TEST(AvatarEvaluation, APausedAnimatorKeepsItsPoseBitForBit)
{
    HumanoidAvatar avatar;
    avatar.input->stabilizeFeet = 1;
    avatar.input->ikOnFeet = 1;
    avatar.Motion().velocity = BlobFloat4{0.0f, 0.0f, 1.2f, 0.0f};
    avatar.Motion().horizontalWeight = 1.0f;
    std::mt19937 engine(5);
    const HumanPose pose = avatar.Measured(RandomMusclePose(engine));
    for (int k = 0; k < 3; ++k)
        avatar.Frame(1.0f / 30.0f, pose);
    avatar.Frame(0.0f, pose);
    const uint32_t count = avatar.output->skeletonPose->m_X.m_Count;
    const std::vector<Xform> first(avatar.output->skeletonPose->m_X.begin(), avatar.output->skeletonPose->m_X.end());
    for (const Xform& x : first)
        ASSERT_TRUE(Finite(x));
    for (int frame = 0; frame < 100; ++frame)
    {
        avatar.Frame(0.0f, pose);
        EXPECT_EQ(avatar.Motion().velocity.z, 0.0f);
        for (int g = 0; g < 2; ++g)
            ASSERT_TRUE(Finite(avatar.Pose().m_GoalArray[g].m_X)) << frame;
        for (uint32_t i = 0; i < count; ++i)
            ASSERT_TRUE(SameBits(avatar.output->skeletonPose->m_X[i], first[i])) << frame << " node " << i;
    }
}

// Requests a script's IK callback could make: look-at with all four weights, both hands' position,
// rotation and hint goals, so the frame passes through every solver the IK pass has.
void RequestLookAtAndHands(HumanPose& pose)
{
    pose.m_LookAtPosition = BlobFloat3{0.4f, 1.5f, 1.2f, 0.0f};
    pose.m_LookAtWeight = BlobFloat4{0.6f, 0.5f, 0.7f, 1.0f};
    for (int g = 2; g < 4; ++g)
    {
        HumanGoal& goal = pose.m_GoalArray[g];
        const float side = g == 2 ? 1.0f : -1.0f;
        goal.m_X.t = BlobFloat3{0.3f * side, 1.1f, 0.35f, 0.0f};
        goal.m_X.q = BlobFloat4{0.0f, std::sin(0.4f * side), 0.0f, std::cos(0.4f * side)};
        goal.m_WeightT = 0.8f;
        goal.m_WeightR = 0.6f;
        goal.m_HintT = BlobFloat3{0.5f * side, 1.0f, -0.4f, 0.0f};
        goal.m_HintWeightT = 1.0f;
    }
}

// The player runs the avatar frame in the four-lane arithmetic; the scalar form is the reference
// it is measured against, so the two must agree to the bit on every path the frame takes: the rig
// variants' folds, stabilised and pivoting feet, look-at, hand goals and hints, the twist pass and
// the write under the avatar's own nodes.
TEST(AvatarEvaluation, TheScalarAndFourLaneFramesGiveTheSameBits)
{
    struct Variant
    {
        const char* name;
        bool chest, upperChest, neck, shoulders;
    };
    const Variant variants[] = {
        {"full rig", true, true, true, true},
        {"without Chest and UpperChest", false, false, true, true},
        {"without Neck and shoulders", true, true, false, false},
    };
    for (const Variant& variant : variants)
    {
        ProceduralHumanoidOptions options = HumanoidAvatar::ExtraNodes();
        options.chest = variant.chest;
        options.upperChest = variant.upperChest;
        options.neck = variant.neck;
        options.shoulders = variant.shoulders;
        HumanoidAvatar lanes(options), scalar(options);
        for (HumanoidAvatar* a : {&lanes, &scalar})
        {
            a->input->stabilizeFeet = 1;
            a->input->ikOnFeet = 1;
            a->workspace->refreshGoalHints = 1;
            a->Motion().velocity = BlobFloat4{0.4f, 0.0f, 1.1f, 0.0f};
            a->Motion().angularVelocity = BlobFloat4{0.0f, 0.7f, 0.0f, 0.0f};
            a->Motion().horizontalWeight = 1.0f;
            a->Motion().leftFootDeltaX.t = BlobFloat3{0.02f, 0.0f, 0.03f, 0.0f};
        }
        std::mt19937 engine(40);
        for (int frame = 0; frame < 6; ++frame)
        {
            const HumanPose pose = RandomMusclePose(engine);
            lanes.Frame<LaneXformMath>(1.0f / 30.0f, pose, RequestLookAtAndHands);
            scalar.Frame<ScalarXformMath>(1.0f / 30.0f, pose, RequestLookAtAndHands);
            const SkeletonPose& a = *lanes.output->skeletonPose;
            const SkeletonPose& b = *scalar.output->skeletonPose;
            ASSERT_EQ(a.m_X.m_Count, b.m_X.m_Count);
            for (uint32_t i = 0; i < a.m_X.m_Count; ++i)
                ASSERT_TRUE(SameBits(a.m_X[i], b.m_X[i])) << variant.name << ", frame " << frame << ", node " << i;
            ASSERT_EQ(std::memcmp(lanes.memory, scalar.memory, sizeof(AvatarMemory)), 0)
                << variant.name << ", frame " << frame;
            for (int g = 0; g < kHumanGoalCount; ++g)
                ASSERT_TRUE(SameBits(lanes.Pose().m_GoalArray[g].m_X, scalar.Pose().m_GoalArray[g].m_X))
                    << variant.name << ", frame " << frame << ", goal " << g;
        }
    }
}

TEST(AvatarEvaluation, AFrameAllocatesNothing)
{
    HumanoidAvatar avatar;
    avatar.input->stabilizeFeet = 1;
    avatar.input->ikOnFeet = 1;
    avatar.Motion().velocity = BlobFloat4{0.3f, 0.0f, 1.0f, 0.0f};
    std::mt19937 engine(2);
    HumanPose pose = avatar.Measured(RandomMusclePose(engine));
    avatar.Frame(1.0f / 30.0f, pose);
    pose.m_LookAtWeight = BlobFloat4{1.0f, 0.5f, 0.5f, 1.0f};
    const uint64_t before = GetThreadAllocationCount();
    for (int frame = 0; frame < 3; ++frame)
    {
        avatar.Frame(1.0f / 30.0f, pose);
        // A look-at request made between the retarget and the IK, as a script makes it.
        avatar.Pose().m_LookAtWeight = pose.m_LookAtWeight;
        AvatarEvaluateIK(*avatar.constant, *avatar.input, *avatar.output, *avatar.memory, *avatar.workspace, true);
    }
    EXPECT_EQ(GetThreadAllocationCount() - before, 0u);
}

TEST(AvatarEvaluation, StabilizedFeetSlideOnlyAsFastAsTheAvatarMoves)
{
    // The remembered foot F and the goal G 0.5 ahead of it along x, turned 0.3 rad about y.
    struct Case
    {
        float footSpeed;
        float expectedSlide; // per second
    };
    const float dt = 0.1f;
    const Case cases[] = {{0.05f, 0.0f}, {0.1f, 0.0f}, {0.5f, 0.5f}, {1.0f, 1.0f}, {2.0f, 4.0f}};
    for (const Case& c : cases)
    {
        HumanoidAvatar avatar;
        avatar.memory->m_FirstEval = 0;
        avatar.input->stabilizeFeet = 1;
        avatar.input->deltaTime = dt;
        avatar.workspace->avatarX = avatar.memory->m_AvatarX;
        Xform f;
        f.t = BlobFloat3{0.1f, 0.05f, 0.2f, 0.0f};
        f.q = BlobFloat4{0.0f, 0.0f, std::sin(0.1f), std::cos(0.1f)};
        avatar.memory->m_LeftFootX = f;
        Xform& g = avatar.Pose().m_GoalArray[0].m_X;
        g.t = Float3Add(f.t, QuaternionRotate(f.q, BlobFloat3{0.5f, 0.0f, 0.0f, 0.0f}));
        g.q = QuaternionMultiply(f.q, BlobFloat4{0.0f, std::sin(0.15f), 0.0f, std::cos(0.15f)});
        avatar.Motion().leftFootSpeed = c.footSpeed;
        avatar.Motion().leftFootAngularSpeed = c.footSpeed * 0.1f;
        AvatarEvaluateFootGoal(true, *avatar.constant, *avatar.input, *avatar.memory, *avatar.workspace, *avatar.output);
        const HumanGoal& goal = avatar.Pose().m_GoalArray[0];
        EXPECT_EQ(goal.m_WeightT, 1.0f);
        EXPECT_EQ(goal.m_WeightR, 1.0f);
        if (c.expectedSlide == 0.0f)
        {
            EXPECT_TRUE(SameBits(goal.m_X, f)) << c.footSpeed;
            continue;
        }
        const double slide = Length(DV{goal.m_X.t.x - f.t.x, goal.m_X.t.y - f.t.y, goal.m_X.t.z - f.t.z});
        EXPECT_NEAR(slide, std::fmin(c.expectedSlide * dt, 0.5f), 1e-5) << c.footSpeed;
    }
}

TEST(AvatarEvaluation, ThePivotSitsOnTheFootThatMovesLess)
{
    struct Case
    {
        float leftDelta, rightDelta, horizontalWeight;
        float weight;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 1.0f, 0.5f},
        {0.1f, 0.0f, 1.0f, 1.0f},
        {0.1f, 0.0f, 0.5f, 0.75f},
        {0.0f, 0.1f, 1.0f, 0.0f},
        {0.1f, 0.1f, 1.0f, 0.5f},
    };
    for (const Case& c : cases)
    {
        HumanoidAvatar avatar;
        RootMotionOutput& r = avatar.Motion();
        r.deltaTime = BlobFloat4{0.1f, 0.0f, 0.0f, 0.0f};
        r.horizontalWeight = c.horizontalWeight;
        r.leftFootX.t = BlobFloat3{-0.1f, 0.0f, 0.0f, 0.0f};
        r.rightFootX.t = BlobFloat3{0.1f, 0.0f, 0.2f, 0.0f};
        r.leftFootDeltaX.t = BlobFloat3{c.leftDelta, 0.0f, 0.0f, 0.0f};
        r.rightFootDeltaX.t = BlobFloat3{c.rightDelta, 0.0f, 0.0f, 0.0f};
        AvatarEvaluateFeetPivot(*avatar.constant, *avatar.input, *avatar.memory, *avatar.workspace, *avatar.output);
        EXPECT_FLOAT_EQ(avatar.memory->m_PivotWeight, c.weight) << c.leftDelta << " " << c.rightDelta;
        // The pivot is where the feet stand after the frame, not where they stood before it: the
        // next frame's anchors are taken there.
        const float leftX = -0.1f, rightX = 0.1f;
        EXPECT_NEAR(avatar.memory->m_Pivot.x, leftX + c.weight * (rightX - leftX), 1e-6);
        EXPECT_NEAR(avatar.memory->m_Pivot.z, c.weight * 0.2f, 1e-6);
    }
}

TEST(AvatarEvaluation, ThePivotCorrectsTheRootMotionOnlyAfterTheFirstEvaluation)
{
    HumanoidAvatar avatar;
    avatar.set.rig.human.m_Scale = 2.0f;
    RootMotionOutput& r = avatar.Motion();
    r.deltaTime = BlobFloat4{0.1f, 0.0f, 0.0f, 0.0f};
    r.velocity = BlobFloat4{0.0f, 0.0f, 1.0f, 0.0f};
    r.horizontalWeight = 1.0f;
    r.leftFootX.t = BlobFloat3{-0.1f, 0.0f, 0.0f, 0.0f};
    r.rightFootX.t = BlobFloat3{0.1f, 0.0f, 0.0f, 0.0f};
    avatar.memory->m_Pivot = BlobFloat3{0.3f, 0.7f, 0.5f, 0.0f};
    AvatarEvaluateFeetPivot(*avatar.constant, *avatar.input, *avatar.memory, *avatar.workspace, *avatar.output);
    EXPECT_EQ(r.velocity.x, 0.0f);
    EXPECT_EQ(r.velocity.z, 1.0f);
    EXPECT_NEAR(avatar.memory->m_Pivot.x, 0.0f, 1e-6);
    // Kept in the frame the move ends in: the 0.1 the motion carries the feet is not in it, or the
    // next frame would take it again.
    EXPECT_NEAR(avatar.memory->m_Pivot.z, 0.0f, 1e-6);
    // The avatar root after the step: the motion scaled by the humanoid's size.
    EXPECT_NEAR(avatar.workspace->avatarX.t.z, 0.2f, 1e-6);

    // From the second evaluation the pivot holds: the step is pulled back to the old pivot in x
    // and z, by the horizontal weight and the pivot switch, never in y.
    avatar.memory->m_FirstEval = 0;
    avatar.memory->m_Pivot = BlobFloat3{0.3f, 0.7f, 0.5f, 0.0f};
    avatar.input->feetPivotActive = 0.5f;
    AvatarEvaluateFeetPivot(*avatar.constant, *avatar.input, *avatar.memory, *avatar.workspace, *avatar.output);
    // D = (0.3, −, 0.5 − 0.1) × 0.5: the step becomes (0.15, 0, 0.1 + 0.2) over 0.1 s.
    EXPECT_NEAR(r.velocity.x, 1.5f, 1e-5);
    EXPECT_EQ(r.velocity.y, 0.0f);
    EXPECT_NEAR(r.velocity.z, 3.0f, 1e-5);
    AvatarAccumulateRootMotion(*avatar.constant, *avatar.input, *avatar.output, *avatar.memory, *avatar.workspace);
    EXPECT_NEAR(avatar.memory->m_AvatarX.t.x, 0.3f, 1e-5);
    EXPECT_NEAR(avatar.memory->m_AvatarX.t.z, 0.6f, 1e-5);

    // A zero time step leaves no velocity behind.
    r.deltaTime = BlobFloat4{};
    AvatarEvaluateFeetPivot(*avatar.constant, *avatar.input, *avatar.memory, *avatar.workspace, *avatar.output);
    EXPECT_EQ(r.velocity.x, 0.0f);
    EXPECT_EQ(r.velocity.z, 0.0f);
}

TEST(AvatarEvaluation, OnlyRequestsMadeAfterTheRetargetReachTheIKAndTheFeetAreAlwaysRemembered)
{
    HumanoidAvatar avatar;
    std::mt19937 engine(3);
    HumanPose pose = avatar.Measured(RandomMusclePose(engine));
    pose.m_LookAtWeight = BlobFloat4{1.0f, 1.0f, 1.0f, 1.0f};
    for (HumanGoal& goal : pose.m_GoalArray)
        goal.m_WeightT = goal.m_WeightR = goal.m_HintWeightT = 1.0f;
    avatar.SetPose(pose);
    AvatarRetargetHumanPose(*avatar.constant, *avatar.input, *avatar.output, *avatar.memory, *avatar.workspace, false);
    const HumanPose& p = avatar.Pose();
    EXPECT_EQ(p.m_LookAtWeight.x + p.m_LookAtWeight.y + p.m_LookAtWeight.z + p.m_LookAtWeight.w, 0.0f);
    for (const HumanGoal& goal : p.m_GoalArray)
        EXPECT_EQ(goal.m_WeightT + goal.m_WeightR + goal.m_HintWeightT, 0.0f);

    // Nothing requested: the pose is left as retargeted, the feet are remembered anyway.
    const std::vector<Xform> before(avatar.workspace->localPose->m_X.begin(), avatar.workspace->localPose->m_X.end());
    AvatarEvaluateIK(*avatar.constant, *avatar.input, *avatar.output, *avatar.memory, *avatar.workspace, false);
    for (uint32_t i = 1; i < before.size(); ++i)
        EXPECT_TRUE(SameBits(avatar.workspace->localPose->m_X[i], before[i])) << i;
    EXPECT_TRUE(SameBits(avatar.memory->m_LeftFootX, p.m_GoalArray[0].m_X));
    EXPECT_TRUE(SameBits(avatar.memory->m_RightFootX, p.m_GoalArray[1].m_X));

    // With the feet asked for, the retarget pins both foot goals and leaves the hands off.
    avatar.input->ikOnFeet = 1;
    avatar.SetPose(pose);
    AvatarRetargetHumanPose(*avatar.constant, *avatar.input, *avatar.output, *avatar.memory, *avatar.workspace, false);
    EXPECT_EQ(p.m_GoalArray[0].m_WeightT, 1.0f);
    EXPECT_EQ(p.m_GoalArray[1].m_WeightR, 1.0f);
    EXPECT_EQ(p.m_GoalArray[2].m_WeightT, 0.0f);
    EXPECT_EQ(p.m_LookAtWeight.y, 0.0f);

    // A request for a goal in reach moves the hand onto it; the hints refresh when asked.
    Xform target = p.m_GoalArray[2].m_X;
    target.t = Float3Add(target.t, BlobFloat3{0.0f, 0.1f, 0.05f, 0.0f});
    avatar.Pose().m_GoalArray[2].m_X = target;
    avatar.Pose().m_GoalArray[2].m_WeightT = 1.0f;
    avatar.Pose().m_GoalArray[3].m_HintT = BlobFloat3{};
    AvatarEvaluateIK(*avatar.constant, *avatar.input, *avatar.output, *avatar.memory, *avatar.workspace, true);
    EXPECT_NE(p.m_GoalArray[3].m_HintT.x, 0.0f);
    EXPECT_EQ(p.m_GoalArray[2].m_WeightT, 0.0f);
    const std::vector<DV> world = ComposeDouble(*avatar.set.rig.skeleton, *avatar.workspace->localPose);
    const DV& hand = world[uint32_t(avatar.set.rig.Node(kHumanLeftHand))];
    EXPECT_NEAR(Length(Sub(hand, DV{target.t.x, target.t.y, target.t.z})), 0.0, 1e-3);
}

TEST(AvatarEvaluation, AHumanoidNodeTheAvatarLacksIsLeftOutOfTheWrite)
{
    HumanoidAvatar avatar;
    BlobAllocator& a = avatar.set.rig.allocator;
    // The avatar calls the rig's right toes otherwise: that humanoid node maps nowhere (−1).
    const int32_t toes = HumanoidAvatar::kFirstRigNode + avatar.set.rig.Node(kHumanRightToes);
    avatar.avatarSkeleton->m_ID.Get()[toes] = 7777u;
    DestroyAvatarConstant(avatar.constant, a);
    avatar.constant = CreateAvatarConstant(avatar.avatarSkeleton, avatar.avatarPose, avatar.avatarPose, &avatar.set.rig.human,
        nullptr, -1, IdentityXform(), a);
    ASSERT_EQ(avatar.constant->m_HumanSkeletonIndexArray[uint32_t(avatar.set.rig.Node(kHumanRightToes))], -1);
    std::mt19937 engine(8);
    avatar.Frame(1.0f / 30.0f, avatar.Measured(RandomMusclePose(engine)));
    EXPECT_TRUE(SameBits(avatar.output->skeletonPose->m_X[toes], avatar.avatarPose->m_X[toes]));
    EXPECT_FALSE(SameBits(avatar.output->skeletonPose->m_X[toes - 1], avatar.avatarPose->m_X[toes - 1]));
}

TEST(AvatarEvaluation, AGenericAvatarOnlyAccumulatesItsRootMotion)
{
    HumanoidAvatar avatar;
    BlobAllocator& a = avatar.set.rig.allocator;
    AvatarConstant* generic =
        CreateAvatarConstant(avatar.avatarSkeleton, avatar.avatarPose, avatar.avatarPose, nullptr, nullptr, -1, IdentityXform(), a);
    AvatarWorkspace* workspace = CreateAvatarWorkspace(*generic, a);
    AvatarOutput* output = CreateAvatarOutput(*generic, false, a);
    AvatarOutputCreateValues(*output, true, *avatar.values, a);
    output->rootMotion->deltaTime = BlobFloat4{0.5f, 0.0f, 0.0f, 0.0f};
    output->rootMotion->velocity = BlobFloat4{2.0f, 0.0f, 0.0f, 0.0f};
    SkeletonPose& o = *output->skeletonPose;
    o.m_X[3].t.x = 42.0f;
    AvatarEvaluateFeetPivot(*generic, *avatar.input, *avatar.memory, *workspace, *output);
    AvatarAccumulateRootMotion(*generic, *avatar.input, *output, *avatar.memory, *workspace);
    AvatarRetargetHumanPose(*generic, *avatar.input, *output, *avatar.memory, *workspace, false);
    AvatarEvaluateIK(*generic, *avatar.input, *output, *avatar.memory, *workspace, true);
    AvatarWriteSkeletonPose(*generic, *avatar.input, *output, *avatar.memory, *workspace);
    EXPECT_FLOAT_EQ(avatar.memory->m_AvatarX.t.x, 1.0f);
    EXPECT_EQ(o.m_X[3].t.x, 42.0f);
    DestroyAvatarOutput(output, a);
    DestroyAvatarWorkspace(workspace, a);
    DestroyAvatarConstant(generic, a);
}
} // namespace AvatarEvaluationTest
