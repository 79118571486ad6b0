/*
 * Checks that scaling a bone's twist moves the roll into its child without turning the child in
 * global space, first for one bone and then for all four limbs. Body builds a small skeleton and
 * sets its local rotations from muscle values; the tests record global rotations, run the twist
 * function on the local pose and compare. Values reads muscle values back from the local pose, and
 * GlobalQ recomputes the global pose before it answers, so a test can't read a stale one.
 */
#include <cmath>
#include <cstring>
#include <random>

#include <gtest/gtest.h>

#include "Runtime/Animation/Blobs/Tests/CountingBlobAllocator.h"
#include "Runtime/Animation/Humanoid/Human.h"
#include "Runtime/Animation/Humanoid/HumanBoneTwist.h"
#include "Runtime/Animation/Math/XformMath.h"
#include "Runtime/Animation/Skeleton/SkeletonBuilding.h"
#include "Runtime/Animation/Skeleton/SkeletonPoseOperations.h"
#include "Runtime/Animation/Solvers/AxesConversions.h"

// The tests sit in the helpers' namespace: batched builds join test files into one unit.
namespace HumanBoneTwistTest
{
// The sum of the component differences after b is brought to a's side, since q and −q are one
// rotation: for (0, 0, 0, 1) and (0, 0, 0, −1) the dot product is −1, b is negated and the gap is
// 0.
float Gap(const BlobFloat4& a, const BlobFloat4& b)
{
    const float s = QuaternionDot(a, b) < 0.0f ? -1.0f : 1.0f;
    return std::fabs(a.x - s * b.x) + std::fabs(a.y - s * b.y) + std::fabs(a.z - s * b.z) + std::fabs(a.w - s * b.w);
}

BlobFloat4 RandomUnit(std::mt19937& engine, float spread)
{
    std::normal_distribution<float> n(0.0f, spread);
    return QuaternionNormalize(BlobFloat4{n(engine), n(engine), n(engine), 1.0f});
}

// Hips and four limbs of three bones (upper, lower, end), each bone with its own axes record of
// the given type, limits of ±60°, tilted pre- and post-rotations and a turned local rotation.
struct Body
{
    // Everything the three pointers below refer to comes from this allocator and goes back to it
    // in the destructor.
    CountingBlobAllocator allocator;
    Skeleton* skeleton = nullptr;
    SkeletonPose* local = nullptr;
    SkeletonPose* global = nullptr;
    Human human;

    Body(int type, std::mt19937& engine)
    {
        skeleton = CreateSkeleton(13, 13, allocator);
        local = CreateSkeletonPose(*skeleton, allocator);
        global = CreateSkeletonPose(*skeleton, allocator);
        const int32_t limbs[4][3] = {{kHumanLeftUpperLeg, kHumanLeftLowerLeg, kHumanLeftFoot},
            {kHumanRightUpperLeg, kHumanRightLowerLeg, kHumanRightFoot}, {kHumanLeftUpperArm, kHumanLeftLowerArm, kHumanLeftHand},
            {kHumanRightUpperArm, kHumanRightLowerArm, kHumanRightHand}};
        human.m_Skeleton.Set(skeleton);
        human.m_HumanBoneIndex[kHumanHips] = 0;
        for (int node = 0; node < 13; ++node)
        {
            // Node 5 gives limb 4 / 3 = 1 and part 4 % 3 = 1, the right lower leg with node 4 as
            // its parent. For node 0 the part is −1, so the hips have to be singled out before
            // limb and part are used.
            const int limb = (node - 1) / 3, part = (node - 1) % 3;
            skeleton->m_Node.Get()[node] = SkeletonNode{node == 0 ? -1 : (part == 0 ? 0 : node - 1), node};
            if (node > 0)
                human.m_HumanBoneIndex[limbs[limb][part]] = node;
            SkeletonAxes& axes = skeleton->m_AxesArray.Get()[node];
            axes.m_Type = uint32_t(type);
            axes.m_Limit.m_Min = BlobFloat3{-1.0471976f, -1.0471976f, -1.0471976f, 0.0f};
            axes.m_Limit.m_Max = BlobFloat3{1.0471976f, 1.0471976f, 1.0471976f, 0.0f};
            axes.m_PreQ = RandomUnit(engine, 0.3f);
            axes.m_PostQ = RandomUnit(engine, 0.3f);
            local->m_X[node].t = BlobFloat3{node == 0 ? 0.0f : 0.4f, 0.0f, 0.0f, 0.0f};
            // This must come after the axes are filled in, because the conversion from muscle
            // values to a rotation depends on them.
            SkeletonNodeRotationFromDoF(*skeleton, *local, BlobFloat4{0.6f, -0.3f, 0.4f, 0.0f}, node);
        }
        // Replaces the rotation the loop gave the hips, so the limbs hang from a turned root.
        local->m_X[0].q = RandomUnit(engine, 0.5f);
        SkeletonPoseComputeGlobal(*skeleton, *local, *global);
    }
    ~Body()
    {
        DestroySkeletonPose(global, allocator);
        DestroySkeletonPose(local, allocator);
        DestroySkeleton(skeleton, allocator);
        // Runs after the three releases, so a block left behind by any test using Body fails that
        // test.
        EXPECT_EQ(allocator.GetLiveBlocks(), 0u);
    }
    BlobFloat4 Values(int32_t node) const { return SkeletonNodeDoFFromRotation(*skeleton, *local, node); }
    BlobFloat4 GlobalQ(int32_t node)
    {
        SkeletonPoseComputeGlobal(*skeleton, *local, *global);
        return global->m_X[node].q;
    }
};

TEST(HumanBoneTwist, TheBoneKeepsItsShareOfTwistAndTheChildKeepsItsGlobalRotation)
{
    struct Case
    {
        int type;
        float fraction;
        BlobFloat4 values; // of the bone
    };
    const Case cases[] = {
        {0, 1.0f, {0.6f, -0.3f, 0.4f, 0.0f}},
        {1, 1.0f, {0.6f, -0.3f, 0.4f, 0.0f}},
        {2, 1.0f, {0.6f, -0.3f, 0.4f, 0.0f}},
        {0, 0.0f, {0.6f, -0.3f, 0.4f, 0.0f}},
        {1, 0.0f, {0.6f, -0.3f, 0.4f, 0.0f}},
        {2, 0.0f, {0.6f, -0.3f, 0.4f, 0.0f}},
        {1, 0.5f, {0.6f, -0.3f, 0.4f, 0.0f}},
        {1, 0.5f, {1.5f, 0.2f, -0.1f, 0.0f}}, // beyond 1: scaled as it is
        {1, 0.3f, {0.0f, 0.5f, -0.7f, 0.0f}}, // a pure swing
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", fraction " << c.fraction << ", twist " << c.values.x);
        std::mt19937 engine(43124);
        Body body(c.type, engine);
        // Node 2 is the middle bone of the first limb and node 3 its end, so the bone under test
        // has both a parent and a child.
        SkeletonNodeRotationFromDoF(*body.skeleton, *body.local, c.values, 2);
        const BlobFloat4 bone0 = body.local->m_X[2].q, child0 = body.local->m_X[3].q;
        // Taken before the scaling as the reference, and it also leaves the global pose up to date
        // for the call.
        const BlobFloat4 childGlobal = body.GlobalQ(3);
        SkeletonScaleBoneTwist(*body.skeleton, *body.local, *body.global, 2, 3, c.fraction);
        EXPECT_LT(Gap(body.GlobalQ(3), childGlobal), 2e-5f);
        // At fraction 1, or without any twist, there is nothing to hand over, so both local
        // rotations must stay as they were and not merely cancel out.
        if (c.fraction == 1.0f || c.values.x == 0.0f)
        {
            EXPECT_LT(Gap(body.local->m_X[2].q, bone0), 2e-5f);
            EXPECT_LT(Gap(body.local->m_X[3].q, child0), 2e-5f);
        }
        if (c.type == 1)
        {
            // A swing after the twist: the twist goes without turning the bone, the swings stay.
            const BlobFloat4 v = body.Values(2);
            // A twist of 0.6 at fraction 0.5 must read 0.3, and 1.5 must read 0.75. The other
            // types are held only to the checks above.
            EXPECT_NEAR(v.x, c.values.x * c.fraction, 1e-4);
            EXPECT_NEAR(v.y, c.values.y, 1e-4);
            EXPECT_NEAR(v.z, c.values.z, 1e-4);
        }
    }
}

TEST(HumanBoneTwist, TheTwistPassSpreadsEveryLimbsRollAndKeepsHandsAndFeet)
{
    std::mt19937 engine(8);
    Body body(1, engine);
    // Four different shares, so a share applied to the wrong kind of bone shows up.
    body.human.m_ArmTwist = 0.2f;
    body.human.m_ForeArmTwist = 0.4f;
    body.human.m_UpperLegTwist = 0.6f;
    body.human.m_LegTwist = 0.8f;
    const int32_t ends[] = {kHumanLeftFoot, kHumanRightFoot, kHumanLeftHand, kHumanRightHand};
    BlobFloat4 endGlobal[4];
    for (int i = 0; i < 4; ++i)
        endGlobal[i] = body.GlobalQ(body.human.m_HumanBoneIndex[ends[i]]);
    struct Upper
    {
        int32_t bone;
        float share;
    };
    const Upper uppers[] = {{kHumanLeftUpperArm, 0.2f}, {kHumanRightUpperArm, 0.2f}, {kHumanLeftUpperLeg, 0.6f},
        {kHumanRightUpperLeg, 0.6f}};
    float upperTwist[4];
    // Read before the pass, which changes the local pose in place.
    for (int i = 0; i < 4; ++i)
        upperTwist[i] = body.Values(body.human.m_HumanBoneIndex[uppers[i].bone]).x;
    const Xform hips = body.local->m_X[0];

    HumanApplyTwist(body.human, *body.local, *body.global);
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_LT(Gap(body.GlobalQ(body.human.m_HumanBoneIndex[ends[i]]), endGlobal[i]), 5e-5f);
        // The fixture's twist of 0.6 becomes 0.6 × 0.2 = 0.12 in the upper arms and 0.6 × 0.6 =
        // 0.36 in the upper legs. The lower bones' twist is not compared, as they also take up the
        // roll their parent gives away.
        EXPECT_NEAR(body.Values(body.human.m_HumanBoneIndex[uppers[i].bone]).x, upperTwist[i] * uppers[i].share, 1e-4);
    }
    // The hips belong to no limb, so their transform must be untouched to the last bit.
    EXPECT_EQ(std::memcmp(&hips, &body.local->m_X[0], sizeof hips), 0);
}
} // namespace HumanBoneTwistTest
