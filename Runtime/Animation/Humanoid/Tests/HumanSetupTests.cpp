/*
 * Checks the preparation of a humanoid rig: moving the mass of absent bones, setting up axes,
 * building colliders, mirroring the hands, and creating and destroying the records. A procedural
 * rig is built with chosen bones left out, and the setup functions run on it in order, masses
 * before axes and axes before colliders, because the later steps use results of the earlier ones.
 * Expected values come from the rig's own node positions or from mass shares written out by hand.
 */
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "Runtime/Animation/Humanoid/HumanBodyGeometry.h"
#include "Runtime/Animation/Humanoid/HumanSetup.h"
#include "Runtime/Animation/Humanoid/Tests/ProceduralHumanoid.h"
#include "Runtime/Animation/Math/XformMath.h"
#include "Runtime/Animation/Solvers/AxesConversions.h"

// The tests sit in the helpers' namespace: batched builds join test files into one unit.
namespace HumanSetupTest
{
// The name goes into the trace of a failing check, which otherwise would not tell which skeleton
// was in use.
struct Variant
{
    const char* name;
    ProceduralHumanoidOptions options;
};

// Lists skeletons that each lack a different set of optional bones, plus a complete one and one
// with extra nodes. Between entries the options are reset, so an omission does not carry over by
// accident.
std::vector<Variant> Variants()
{
    std::vector<Variant> v = {{"full", {}}};
    ProceduralHumanoidOptions o;
    o.chest = false;
    v.push_back({"no chest", o});
    o = {};
    o.upperChest = false;
    v.push_back({"no upper chest", o});
    o = {};
    o.neck = false;
    v.push_back({"no neck", o});
    o = {};
    o.shoulders = false;
    v.push_back({"no shoulders", o});
    o = {};
    o.chest = o.upperChest = false;
    v.push_back({"no chest nor upper chest", o});
    o = {};
    o.neck = o.upperChest = o.shoulders = false;
    v.push_back({"no neck, upper chest nor shoulders", o});
    // There is no reset before this line: the chest is removed on top of the neck, upper chest and
    // shoulders, which leaves the spine alone to carry the torso.
    o.chest = false;
    v.push_back({"torso of spine only", o});
    o = {};
    o.extraNodes = true;
    v.push_back({"extra nodes", o});
    return v;
}

TEST(HumanSetup, AbsentBonesMassesEndOnTheBonesThatCarryThem)
{
    for (const Variant& variant : Variants())
    {
        SCOPED_TRACE(variant.name);
        ProceduralHumanoid rig(variant.options);
        // Moving mass must keep the total at 1 while each bone without a node ends at exactly 0.
        // Together the two checks show that the shares were moved and not dropped.
        HumanRedistributeMass(rig.human);
        float sum = 0.0f;
        for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
        {
            sum += rig.human.m_HumanBoneMass[bone];
            if (rig.Node(bone) < 0)
            {
                EXPECT_EQ(rig.human.m_HumanBoneMass[bone], 0.0f) << HumanBoneName(bone);
            }
        }
        EXPECT_NEAR(sum, 1.0f, 1e-6);
    }
    ProceduralHumanoidOptions o;
    o.neck = o.upperChest = o.shoulders = false;
    ProceduralHumanoid chestOnly(o);
    HumanRedistributeMass(chestOnly.human);
    // The chest gathers its own share and those of the upper chest, the neck and both shoulders:
    // 26 / 82.5 ≈ 0.315.
    EXPECT_NEAR(chestOnly.human.m_HumanBoneMass[kHumanChest], (12.0f + 12.0f + 1.0f + 0.5f + 0.5f) / 82.5f, 1e-6);
    // The other three omissions still hold, so the chest's whole load moves down to the spine:
    // 28.5 / 82.5 ≈ 0.345.
    o.chest = false;
    ProceduralHumanoid spineOnly(o);
    HumanRedistributeMass(spineOnly.human);
    EXPECT_NEAR(spineOnly.human.m_HumanBoneMass[kHumanSpine], (2.5f + 12.0f + 12.0f + 1.0f + 0.5f + 0.5f) / 82.5f, 1e-6);
}

TEST(HumanSetup, AxesSetUpPlacesTheRootAndMeasuresEachBone)
{
    struct Case
    {
        const char* name;
        ProceduralHumanoidOptions options;
        int32_t measuredFrom;
        float factor;
    };
    ProceduralHumanoidOptions noNeck, noNeckNorChests;
    noNeck.neck = false;
    noNeckNorChests.neck = noNeckNorChests.chest = noNeckNorChests.upperChest = false;
    // The further the head must reach for a bone to measure against, the smaller the factor. Its
    // square is what counts below, so the sign drops out and the length is 1, 1/4 or 1/16 of the
    // distance.
    const Case cases[] = {{"full", {}, kHumanNeck, -1.0f}, {"no neck", noNeck, kHumanChest, -0.5f},
        {"no neck nor chests", noNeckNorChests, kHumanSpine, -0.25f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ProceduralHumanoid rig(c.options);
        // Masses are moved first because the axes setup places the root at the centre of mass,
        // which depends on which bones carry them.
        HumanRedistributeMass(rig.human);
        HumanSetupAxes(rig.human, *rig.global);
        const BlobFloat3 centre = HumanCenterOfMass(rig.human, *rig.global);
        // Root height and scale are both the height of the centre of mass, compared exactly
        // because the same function yields the expected value.
        EXPECT_EQ(rig.human.m_RootX.t.y, centre.y);
        EXPECT_EQ(rig.human.m_Scale, centre.y);
        EXPECT_NEAR(rig.human.m_RootX.q.w, 1.0f, 1e-6);
        // The head's length: factor² × the distance to the bone it is measured toward.
        const BlobFloat3 head = rig.global->m_X[rig.Node(kHumanHead)].t, from = rig.global->m_X[rig.Node(c.measuredFrom)].t;
        const float distance = std::sqrt((head.x - from.x) * (head.x - from.x) + (head.y - from.y) * (head.y - from.y) +
            (head.z - from.z) * (head.z - from.z));
        EXPECT_NEAR(HumanGetBoneAxes(rig.human, kHumanHead).m_Length, c.factor * c.factor * distance, 1e-6);
        // A foot's length is its height above the ground.
        EXPECT_NEAR(HumanGetFeetBottomHeight(rig.human, true), rig.global->m_X[rig.Node(kHumanLeftFoot)].t.y, 1e-6);
        // The local reference pose is the global one taken apart.
        SkeletonPose& local = *rig.human.m_SkeletonPose.Get();
        // Node 0 is left out because it has no parent whose height could be subtracted.
        for (uint32_t i = 1; i < rig.skeleton->m_Count; ++i)
            EXPECT_NEAR(local.m_X[i].t.y, rig.global->m_X[i].t.y - rig.global->m_X[rig.skeleton->m_Node.Get()[i].m_ParentId].t.y, 1e-6);
    }
}

TEST(HumanSetup, CollidersAreDenseOverMappedBones)
{
    for (const Variant& variant : Variants())
    {
        SCOPED_TRACE(variant.name);
        ProceduralHumanoid rig(variant.options);
        Human* human = HumanCreate(*rig.skeleton, *rig.local, 2, rig.skeleton->m_AxesCount, rig.allocator);
        ASSERT_NE(human, nullptr);
        // A newly created human maps no bone at all, so the rig's nodes are entered by hand before
        // either setup function runs.
        for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
            human->m_HumanBoneIndex[bone] = rig.Node(bone);
        HumanSetupAxes(*human, *rig.global);
        HumanSetupColliders(*human, *rig.global);
        // Counts mapped bones only. If bones 0, 1 and 3 are mapped, they get colliders 0, 1 and 2,
        // and bone 2 gets −1. After the loop it is the index of the first unused collider.
        int32_t next = 0;
        for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
        {
            if (rig.Node(bone) < 0)
            {
                EXPECT_EQ(human->m_ColliderIndex[bone], -1);
                continue;
            }
            EXPECT_EQ(human->m_ColliderIndex[bone], next++) << HumanBoneName(bone);
        }
        const HumanCollider& thigh = human->m_ColliderArray.Get()[human->m_ColliderIndex[kHumanLeftUpperLeg]];
        const float length = HumanGetBoneAxes(*human, kHumanLeftUpperLeg).m_Length;
        EXPECT_EQ(thigh.m_Type, 4u);
        // Collider sizes follow the bone length written by the axes setup, so that call must come
        // first. A thigh of length 0.4 gives a collider 0.4 long, centred at 0.2 and 0.07 wide.
        EXPECT_FLOAT_EQ(thigh.m_X.s.x, length);
        EXPECT_FLOAT_EQ(thigh.m_X.t.x, 0.5f * length);
        EXPECT_FLOAT_EQ(thigh.m_X.s.y, 0.175f * length);
        EXPECT_EQ(thigh.m_MinLimitX, -70.0f);
        // Colliders past the mapped bones stay new.
        const HumanCollider& spare = human->m_ColliderArray.Get()[next];
        EXPECT_EQ(spare.m_Type, 1u);
        EXPECT_EQ(spare.m_X.s.x, 1.0f);
        EXPECT_EQ(human->m_Handles.Get()[1].m_ParentHumanIndex, 0xFFFFFFFFu);
        HumanDestroy(human, rig.allocator);
    }
}

TEST(HumanSetup, TheRightHandIsTheLeftOneMirrored)
{
    ProceduralHumanoid rig;
    HumanSetupAxes(rig.human, *rig.global);
    // The last argument says whether the hand is the left one; it must match the hand passed,
    // since the signs checked below depend on the side.
    HandSetupAxes(*rig.hands[0], *rig.global, *rig.skeleton, true);
    HandSetupAxes(*rig.hands[1], *rig.global, *rig.skeleton, false);
    std::mt19937 engine(114);
    std::uniform_real_distribution<float> value(-0.9f, 0.9f);
    HumanPose pose;
    HumanPoseClear(pose);
    // Both hands get the same muscle values, so any difference in the resulting rotations comes
    // from the axes alone.
    for (int i = 0; i < kHandMuscleCount; ++i)
        pose.m_LeftHandPose.m_DoFArray[i] = pose.m_RightHandPose.m_DoFArray[i] = value(engine);
    HumanPoseToSkeletonRotations(rig.human, pose, *rig.local);
    for (int32_t bone = 0; bone < kHandBoneCount; ++bone)
    {
        SCOPED_TRACE(bone);
        const SkeletonAxes& left = rig.skeleton->m_AxesArray.Get()[rig.FingerNode(0, bone)];
        const SkeletonAxes& right = rig.skeleton->m_AxesArray.Get()[rig.FingerNode(1, bone)];
        EXPECT_EQ(right.m_Sgn.x, -left.m_Sgn.x);
        EXPECT_EQ(right.m_Sgn.y, left.m_Sgn.y);
        EXPECT_EQ(right.m_Sgn.z, -left.m_Sgn.z);
        EXPECT_FLOAT_EQ(right.m_Length, left.m_Length);
        // The left finger's rotation is mirrored and compared with the right one through the size
        // of their dot product, which is 1 for equal rotations whichever sign they have.
        const BlobFloat4 l = MirrorRotation(rig.local->m_X[rig.FingerNode(0, bone)].q);
        const BlobFloat4 r = rig.local->m_X[rig.FingerNode(1, bone)].q;
        EXPECT_NEAR(std::fabs(QuaternionDot(l, r)), 1.0f, 1e-6);
    }
}

TEST(HumanSetup, CreatedRecordsGoBackToTheirAllocator)
{
    ProceduralHumanoid rig(ProceduralHumanoidOptions{.fingers = false});
    // The rig has its own live blocks, so the count is compared with this starting value and not
    // with zero.
    const uint64_t before = rig.allocator.GetLiveBlocks();
    // Empty and filled arrays are tried in each combination, because a count of 0 must leave the
    // handle pointer null and still be destroyed without trouble.
    for (uint32_t handles : {0u, 3u})
        for (uint32_t colliders : {0u, 25u})
        {
            Human* human = HumanCreate(*rig.skeleton, *rig.local, handles, colliders, rig.allocator);
            ASSERT_NE(human, nullptr);
            EXPECT_EQ(human->m_HandlesCount, handles);
            EXPECT_EQ(human->m_ColliderCount, colliders);
            EXPECT_EQ(human->m_Handles.Get() == nullptr, handles == 0);
            EXPECT_EQ(human->m_HumanBoneIndex[kHumanHips], -1);
            EXPECT_EQ(human->m_ArmTwist, 0.5f);
            // The human points to the skeleton it was given and does not copy it. Destroying the
            // human must therefore leave the skeleton alive for the next round.
            EXPECT_EQ(human->m_Skeleton.Get(), rig.skeleton);
            HumanDestroy(human, rig.allocator);
            EXPECT_EQ(rig.allocator.GetLiveBlocks(), before);
        }
    Hand* hand = HandCreate(rig.allocator);
    EXPECT_EQ(hand->m_HandBoneIndex[14], -1);
    HandDestroy(hand, rig.allocator);
    // Destroying a null record is allowed and must not change the block count.
    HumanDestroy(nullptr, rig.allocator);
    HandDestroy(nullptr, rig.allocator);
    EXPECT_EQ(rig.allocator.GetLiveBlocks(), before);
}
} // namespace HumanSetupTest
