/*
 * Runs HumanPoseToSkeletonPose on a procedural humanoid and checks the local pose it writes and
 * the scaled root and goals it leaves in `work`. Body placement is verified by composing the local
 * pose into model space and measuring centre of mass and orientation there; other tests compare
 * transforms directly. Several tests solve more than once on one Avatar, and each call writes over
 * the same local pose, so a result needed later is copied before the next call.
 */
#include <cmath>
#include <cstring>
#include <random>

#include <gtest/gtest.h>

#include "Runtime/Animation/Humanoid/HumanBodyGeometry.h"
#include "Runtime/Animation/Humanoid/HumanPoseOperations.h"
#include "Runtime/Animation/Humanoid/HumanSetup.h"
#include "Runtime/Animation/Humanoid/Tests/ProceduralHumanoid.h"
#include "Runtime/Animation/Math/XformMath.h"
#include "Runtime/Animation/Solvers/AxesConversions.h"
#include "Runtime/Animation/Solvers/HumanPoseToSkeletonPose.h"
#include "Runtime/Animation/Solvers/Tests/SetUpHumanoid.h"

// The tests sit in the helpers' namespace: batched builds join test files into one unit.
namespace HumanPoseToSkeletonPoseTest
{
// The set-up rig with the solver's result composed into model space.
struct Avatar : SetUpHumanoid
{
    using SetUpHumanoid::SetUpHumanoid;
    // Shortcuts to the base's poses, not extra ones; C++ constructs the base first, so the
    // pointers can be read here. They also apply with the inherited constructors.
    SkeletonPose* local = poses[1];
    SkeletonPose* global = poses[2];
    // Recomposes from the local pose into a pose of the caller's choice, so a check rests on the
    // solver's local result and not on what it left in `global`.
    void Compose(SkeletonPose& out) const { SkeletonPoseComputeGlobal(*rig.skeleton, *local, out); }
};

// With w fixed at 1 before normalising, x, y and z are half-angle tangents and a half turn is
// never reached. At a spread of 0.8, a typical 0.8 on one axis alone is a turn of 2 · atan(0.8),
// about 77°.
BlobFloat4 RandomTurn(std::mt19937& engine, float spread)
{
    std::normal_distribution<float> n(0.0f, spread);
    return QuaternionNormalize(BlobFloat4{n(engine), n(engine), n(engine), 1.0f});
}

TEST(HumanPoseToSkeletonPose, TheBodysCentreAndOrientationLandOnThePosesRoot)
{
    std::mt19937 engine(43121);
    std::uniform_real_distribution<float> coordinate(-1.0f, 1.0f);
    ProceduralHumanoidOptions noTorso;
    noTorso.chest = noTorso.upperChest = false;
    // The second rig has neither chest nor upper chest, so the root must land correctly with those
    // optional bones absent too.
    for (const ProceduralHumanoidOptions& options : {ProceduralHumanoidOptions{}, noTorso})
    {
        Avatar avatar(options);
        // Taken from the rig's allocator, so it has to be destroyed before the avatar goes out of
        // scope at the end of the loop body.
        SkeletonPose* composed = CreateSkeletonPose(*avatar.rig.skeleton, avatar.rig.allocator);
        for (int i = 0; i < 20; ++i)
        {
            // Even rounds keep every muscle at 0: a left-right symmetric body.
            HumanPose pose = RandomMusclePose(engine), work;
            if (i % 2 == 0)
                for (int m = 0; m < kHumanMuscleCount; ++m)
                    pose.m_DoFArray[m] = 0.0f;
            pose.m_RootX.t = BlobFloat3{coordinate(engine), coordinate(engine), coordinate(engine), 0.0f};
            pose.m_RootX.q = RandomTurn(engine, 0.8f);
            HumanPoseToSkeletonPose(avatar.rig.human, pose, nullptr, IdentityXform(), work, *avatar.local, *avatar.global);
            avatar.Compose(*composed);
            const float k = avatar.rig.human.m_Scale;
            const BlobFloat3 centre = HumanCenterOfMass(avatar.rig.human, *composed);
            // The root position of a human pose is in units of the human's scale, hence the factor
            // k before it is compared with the measured centre in model space.
            EXPECT_NEAR(centre.x, pose.m_RootX.t.x * k, 1e-5);
            EXPECT_NEAR(centre.y, pose.m_RootX.t.y * k, 1e-5);
            EXPECT_NEAR(centre.z, pose.m_RootX.t.z * k, 1e-5);
            // The dot product of two unit quaternions is the cosine of half the angle between
            // them, its sign being meaningless. A shortfall of 2e-6 is about 0.004 rad, one of
            // 2e-4 about 0.04 rad.
            const BlobFloat4 body = HumanBodyOrientation(avatar.rig.human, *composed);
            // The body frame comes from hip and shoulder lines that an asymmetric pose leaves out of
            // square, and a frame out of square does not turn exactly with the body.
            EXPECT_NEAR(std::fabs(QuaternionDot(body, pose.m_RootX.q)), 1.0f, i % 2 == 0 ? 2e-6 : 2e-4);
            // The muscles drive the bones: a bone's values come back from its local rotation.
            const BlobFloat4 knee = SkeletonNodeDoFFromRotation(*avatar.rig.skeleton, *avatar.local, avatar.rig.Node(kHumanLeftLowerLeg));
            // Only components 0 and 2 are compared: the muscle model holds no side swing for a
            // knee.
            EXPECT_NEAR(knee.x, pose.m_DoFArray[HumanMuscleFromBone(kHumanLeftLowerLeg, 0)], 1e-4);
            EXPECT_NEAR(knee.z, pose.m_DoFArray[HumanMuscleFromBone(kHumanLeftLowerLeg, 2)], 1e-4);
        }
        DestroySkeletonPose(composed, avatar.rig.allocator);
    }
}

TEST(HumanPoseToSkeletonPose, RootAndGoalsAreScaledPlacedAndTheFeetMovedToTheAnkle)
{
    Avatar avatar;
    // Scale and foot length are set by hand so that the results below are simple numbers: lengths
    // double, and the left foot's goal moves by 0.1.
    avatar.rig.human.m_Scale = 2.0f;
    avatar.rig.skeleton->m_AxesArray.Get()[avatar.rig.Node(kHumanLeftFoot)].m_Length = 0.1f;
    HumanPose pose, work;
    HumanPoseClear(pose);
    pose.m_RootX.t = BlobFloat3{0.1f, 0.5f, -0.2f, 0.0f};
    for (int goal = 0; goal < 4; ++goal)
        pose.m_GoalArray[goal].m_X.t = BlobFloat3{0.1f * float(goal), 0.2f, 0.3f, 0.0f};
    // Identity frame: scale 2 doubles positions only.
    HumanPoseToSkeletonPose(avatar.rig.human, pose, nullptr, IdentityXform(), work, *avatar.local, *avatar.global);
    EXPECT_FLOAT_EQ(work.m_RootX.t.y, 1.0f);
    // The human's scale goes into the positions; the root transform's own scale stays 1.
    EXPECT_EQ(work.m_RootX.s.x, 1.0f);
    EXPECT_EQ(work.m_RootX.q.w, 1.0f);
    // The root node's local transform is the placed root itself, bit for bit.
    EXPECT_EQ(std::memcmp(&avatar.local->m_X[0], &work.m_RootX, sizeof(Xform)), 0);
    // The foot length comes off after scaling, along the goal's own x: 2 × 0 − 0.1 = −0.1. Taken
    // off before, it would have been doubled to −0.2.
    EXPECT_FLOAT_EQ(work.m_GoalArray[0].m_X.t.x, 0.0f - 0.1f);
    EXPECT_FLOAT_EQ(work.m_GoalArray[0].m_X.t.y, 0.4f);
    // Goal 3 is only scaled, 2 × 0.3 = 0.6, with no shift by a foot length.
    EXPECT_FLOAT_EQ(work.m_GoalArray[3].m_X.t.x, 0.6f);
    // A turned and moved frame places the scaled root in it.
    Xform frame;
    frame.t = BlobFloat3{1.0f, 0.0f, 2.0f, 0.0f};
    frame.q = BlobFloat4{0.0f, 0.70710678f, 0.0f, 0.70710678f};
    HumanPoseToSkeletonPose(avatar.rig.human, pose, nullptr, frame, work, *avatar.local, *avatar.global);
    // Scaling comes before the frame, whose own position is not scaled: x = 1 + 2 × (−0.2) = 0.6
    // and z = 2 − 2 × 0.1 = 1.8.
    EXPECT_NEAR(work.m_RootX.t.x, 1.0f + 2.0f * -0.2f, 1e-6); // rotate y by 90°: (x, z) → (z, −x)
    EXPECT_NEAR(work.m_RootX.t.z, 2.0f - 2.0f * 0.1f, 1e-6);
    EXPECT_NEAR(work.m_RootX.q.y, 0.70710678f, 1e-6);
    // The ankle lies 0.1 back along the turned goal's own x axis (now −z).
    EXPECT_NEAR(work.m_GoalArray[0].m_X.t.z, 2.0f - 0.0f + 0.1f, 1e-6);
}

TEST(HumanPoseToSkeletonPose, AGoalPoseGivesGoalsAndBodyRotationsWhileThePosePlacesTheHips)
{
    std::mt19937 engine(5);
    Avatar avatar;
    HumanPose pose = RandomMusclePose(engine), goals = RandomMusclePose(engine), work;
    for (int goal = 0; goal < 4; ++goal)
        goals.m_GoalArray[goal].m_X.t = BlobFloat3{0.5f, 0.1f * float(goal), 0.0f, 0.0f};
    // Each pose is first solved alone to learn what it gives by itself; the third call combines
    // them. Copies are kept because all three write to the same local pose.
    HumanPoseToSkeletonPose(avatar.rig.human, pose, nullptr, IdentityXform(), work, *avatar.local, *avatar.global);
    const int32_t hips = avatar.rig.Node(kHumanHips), head = avatar.rig.Node(kHumanHead);
    const Xform hipsAlone = avatar.local->m_X[hips];
    HumanPoseToSkeletonPose(avatar.rig.human, goals, nullptr, IdentityXform(), work, *avatar.local, *avatar.global);
    const BlobFloat4 headOfGoals = avatar.local->m_X[head].q;
    HumanPoseToSkeletonPose(avatar.rig.human, pose, &goals, IdentityXform(), work, *avatar.local, *avatar.global);
    // The hips match the run of `pose` alone to the bit, so nothing in the goal pose may influence
    // them, while the head's rotation is exactly that of the goal pose.
    EXPECT_EQ(std::memcmp(&avatar.local->m_X[hips], &hipsAlone, sizeof(Xform)), 0);
    EXPECT_EQ(std::memcmp(&avatar.local->m_X[head].q, &headOfGoals, sizeof(BlobFloat4)), 0);
    EXPECT_FLOAT_EQ(work.m_GoalArray[3].m_X.t.y, 0.3f * avatar.rig.human.m_Scale);
}

TEST(HumanPoseToSkeletonPose, TranslationValuesMoveTheirBonesInTheMeasuringBonesFrame)
{
    // Cases that switch off part of the effect: the flag cleared stops both bones, a missing chest
    // stops the upper chest, and hips without a parent stop the spine alone.
    struct Case
    {
        const char* what;
        ProceduralHumanoidOptions options;
        bool hasTDoF;
        bool hipsAtTheTop;
    };
    ProceduralHumanoidOptions noChest;
    noChest.chest = false;
    const Case cases[] = {{"full", {}, true, false}, {"off", {}, false, false}, {"no chest", noChest, true, false},
        {"hips without a parent", {}, true, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Avatar avatar(c.options);
        avatar.rig.human.m_HasTDoF = c.hasTDoF;
        // Hips mapped onto the root node, which has no parent to measure in.
        if (c.hipsAtTheTop)
            avatar.rig.human.m_HumanBoneIndex[kHumanHips] = 0;
        HumanPose pose, work;
        HumanPoseClear(pose);
        // A run with translation values of 0 gives the resting offsets. Subtracting them leaves
        // just what the values add.
        HumanPoseToSkeletonPose(avatar.rig.human, pose, nullptr, IdentityXform(), work, *avatar.local, *avatar.global);
        const int32_t spine = avatar.rig.Node(kHumanSpine), upperChest = avatar.rig.Node(kHumanUpperChest);
        const BlobFloat3 spineBefore = avatar.local->m_X[spine].t, upperBefore = avatar.local->m_X[upperChest].t;
        // Slot 0 moves the spine and slot 2 the upper chest; different sizes keep the two apart.
        pose.m_TDoFArray[0] = BlobFloat3{0.1f, -0.05f, 0.02f, 0.0f};
        pose.m_TDoFArray[2] = BlobFloat3{0.0f, 0.3f, 0.0f, 0.0f};
        HumanPoseToSkeletonPose(avatar.rig.human, pose, nullptr, IdentityXform(), work, *avatar.local, *avatar.global);
        const BlobFloat3 moved = Float3Sub(avatar.local->m_X[spine].t, spineBefore);
        const bool applies = c.hasTDoF && !c.hipsAtTheTop;
        // In the hips' local frame the offset is the value turned by the hips' post-rotation.
        const BlobFloat4 post = avatar.rig.skeleton->m_AxesArray.Get()[avatar.rig.human.m_HumanBoneIndex[kHumanHips]].m_PostQ;
        const float k = avatar.rig.human.m_Scale;
        // Values are in units of the human's scale, so they are multiplied by k before being
        // turned into the hips' frame. Where the translation does not apply, the spine must not
        // move at all.
        const BlobFloat3 expected = applies ? QuaternionRotate(post, BlobFloat3{0.1f * k, -0.05f * k, 0.02f * k, 0.0f}) : BlobFloat3{};
        EXPECT_NEAR(moved.x, expected.x, 1e-5);
        EXPECT_NEAR(moved.y, expected.y, 1e-5);
        EXPECT_NEAR(moved.z, expected.z, 1e-5);
        // The upper chest depends on the chest being there and not on the hips' parent, so it
        // still moves in the last case.
        const bool upperMoves = c.hasTDoF && c.options.chest;
        // Only the length of the shift is compared. A rotation keeps lengths, so 0.3 × k holds
        // whatever frame the value is turned into.
        const float shift = Length3(BlobFloat4{avatar.local->m_X[upperChest].t.x - upperBefore.x,
            avatar.local->m_X[upperChest].t.y - upperBefore.y, avatar.local->m_X[upperChest].t.z - upperBefore.z, 0.0f});
        EXPECT_NEAR(shift, upperMoves ? 0.3f * k : 0.0f, 1e-5);
    }
}
} // namespace HumanPoseToSkeletonPoseTest
