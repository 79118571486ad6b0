/*
 * Checks how the avatar records are built, filled with defaults, copied, cleared and freed. A
 * HumanoidAvatar fixture supplies a rig, an avatar skeleton and a counting allocator; the constant
 * built from them holds index maps between skeletons, and the workspace and output are sized from
 * that constant. Value arrays and root motion are attached to an output by a separate call and
 * released by a separate call. Node outputs are built from the value arrays and a set of flags
 * instead. Whatever a test creates by hand it also destroys by hand, through the same allocator.
 */
#include <gtest/gtest.h>

#include "Runtime/Animation/Avatar/AnimationNodeOutput.h"
#include "Runtime/Animation/Avatar/AvatarRecords.h"
#include "Runtime/Animation/Avatar/Tests/HumanoidAvatar.h"
#include "Runtime/Animation/ClipEvaluation/RootMotion.h"
#include "Runtime/Animation/Humanoid/HumanPoseOperations.h"
#include "Runtime/Animation/Skeleton/SkeletonPoseOperations.h"
#include "Runtime/Animation/Values/ValueArray.h"

TEST(AvatarRecords, HumanoidIndexArraysMapTheHumanSkeletonIntoTheAvatarAndBack)
{
    HumanoidAvatar avatar;
    const AvatarConstant& c = *avatar.constant;
    const uint32_t humanNodes = avatar.set.rig.skeleton->m_Count;
    ASSERT_EQ(c.m_HumanSkeletonIndexArray.m_Count, humanNodes);
    ASSERT_EQ(c.m_HumanSkeletonReverseIndexArray.m_Count, avatar.avatarSkeleton->m_Count);
    // The rig's nodes lie in the avatar as one run starting at kFirstRigNode, so human node i maps
    // to kFirstRigNode + i; the reverse array undoes this, taking kFirstRigNode + 5 back to 5.
    for (uint32_t i = 0; i < humanNodes; ++i)
        EXPECT_EQ(c.m_HumanSkeletonIndexArray[i], int32_t(i) + HumanoidAvatar::kFirstRigNode) << i;
    // These avatar nodes have no counterpart in the human skeleton, and the reverse array marks
    // that with -1, not 0, because 0 is a valid node index.
    for (int32_t outside : {HumanoidAvatar::kAvatarRoot, HumanoidAvatar::kOffset, avatar.prop})
        EXPECT_EQ(c.m_HumanSkeletonReverseIndexArray[uint32_t(outside)], -1) << outside;
    EXPECT_EQ(c.m_HumanSkeletonReverseIndexArray[uint32_t(HumanoidAvatar::kFirstRigNode) + 5], 5);
    // The root motion map is left out for a humanoid: a count of zero goes with a null data
    // pointer, so readers must check the count before indexing.
    EXPECT_EQ(c.m_RootMotionSkeletonIndexArray.m_Count, 0u);
    EXPECT_TRUE(c.m_RootMotionSkeletonIndexArray.m_Data.IsNull());
    EXPECT_EQ(c.m_SkeletonNameIDArray.m_Count, 0u);
    EXPECT_TRUE(c.m_RootMotionSkeletonPose.IsNull());
}

TEST(AvatarRecords, AHumanWinsOverTheRootMotionBoneAndAMissingNodeMapsToMinusOne)
{
    HumanoidAvatar avatar;
    BlobAllocator& a = avatar.set.rig.allocator;
    // The avatar renames the rig's left toes: that humanoid node has no avatar node.
    const int32_t toes = avatar.set.rig.Node(kHumanLeftToes);
    // Nodes are matched by id, and the maps are filled while the constant is built, so the id has
    // to change before CreateAvatarConstant runs.
    avatar.avatarSkeleton->m_ID.Get()[HumanoidAvatar::kFirstRigNode + toes] = 9999u;
    // Passes both a human and a root motion skeleton with bone 3. The human decides which maps are
    // built, so the root motion map stays empty, yet the bone index is still recorded as given.
    AvatarConstant* c = CreateAvatarConstant(avatar.avatarSkeleton, avatar.avatarPose, avatar.avatarPose,
        &avatar.set.rig.human, avatar.avatarSkeleton, 3, IdentityXform(), a);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->m_HumanSkeletonIndexArray[uint32_t(toes)], -1);
    EXPECT_EQ(c->m_HumanSkeletonReverseIndexArray[uint32_t(HumanoidAvatar::kFirstRigNode + toes)], -1);
    EXPECT_EQ(c->m_RootMotionSkeletonIndexArray.m_Count, 0u);
    EXPECT_EQ(c->m_RootMotionBoneIndex, 3);
    DestroyAvatarConstant(c, a);
}

TEST(AvatarRecords, AGenericAvatarWithARootMotionBoneMapsItsRootMotionSkeleton)
{
    HumanoidAvatar avatar;
    BlobAllocator& a = avatar.set.rig.allocator;
    Skeleton* motion = CreateSkeleton(2, 0, a);
    motion->m_ID.Get()[0] = 5001u; // the avatar's Offset
    motion->m_ID.Get()[1] = 4242u; // nowhere in the avatar
    motion->m_Node.Get()[1].m_ParentId = 0;
    Xform bone;
    bone.t = BlobFloat3{1.0f, 2.0f, 3.0f, 0.0f};
    // With no human given, the root motion skeleton is the one that gets mapped. Its node 0 shares
    // id 5001 with the avatar and resolves to kOffset, while id 4242 finds no match and becomes
    // -1.
    AvatarConstant* c = CreateAvatarConstant(avatar.avatarSkeleton, avatar.avatarPose, nullptr, nullptr, motion, 1, bone, a);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->m_RootMotionSkeletonIndexArray.m_Count, 2u);
    EXPECT_EQ(c->m_RootMotionSkeletonIndexArray[0], HumanoidAvatar::kOffset);
    EXPECT_EQ(c->m_RootMotionSkeletonIndexArray[1], -1);
    EXPECT_EQ(c->m_HumanSkeletonIndexArray.m_Count, 0u);
    EXPECT_EQ(c->m_RootMotionBoneX.t.y, 2.0f);
    EXPECT_FALSE(AvatarIsHumanoid(*c));

    // The workspace poses are sized by the human skeleton, so a generic avatar gets a workspace
    // with all three left null.
    AvatarWorkspace* workspace = CreateAvatarWorkspace(*c, a);
    EXPECT_TRUE(workspace->localPose.IsNull() && workspace->globalPose.IsNull() && workspace->scratchPose.IsNull());
    // Asking for humanoid parts only on an avatar without a human leaves nothing to allocate: the
    // output record exists, but every part in it is null.
    AvatarOutput* humanoidOnly = CreateAvatarOutput(*c, true, a);
    EXPECT_TRUE(humanoidOnly->skeletonPose.IsNull() && humanoidOnly->skeletonMatrices.IsNull() &&
                humanoidOnly->humanPose.IsNull() && humanoidOnly->humanPoseBase.IsNull() && humanoidOnly->values.IsNull() &&
                humanoidOnly->rootMotion.IsNull());
    AvatarOutput* generic = CreateAvatarOutput(*c, false, a);
    EXPECT_FALSE(generic->skeletonPose.IsNull());
    EXPECT_FALSE(generic->skeletonMatrices.IsNull());
    EXPECT_TRUE(generic->humanPose.IsNull());
    DestroyAvatarOutput(generic, a);
    DestroyAvatarOutput(humanoidOnly, a);
    DestroyAvatarWorkspace(workspace, a);
    DestroyAvatarConstant(c, a);
    // The constant does not take over the skeleton it was given, so the test frees it separately,
    // after the constant that was built from it.
    DestroySkeleton(motion, a);
}

TEST(AvatarRecords, NewRecordsHoldTheirDefaults)
{
    HumanoidAvatar avatar;
    const AvatarInput& input = *avatar.input;
    EXPECT_EQ(input.deltaTime, 0.0f);
    EXPECT_EQ(input.targetIndex, -1);
    EXPECT_EQ(input.targetNormalizedTime, 1.0f);
    EXPECT_EQ(input.feetPivotActive, 1.0f);
    // Summing the flags checks them in one go: with values of 0 or 1, the total is 0 only if each
    // of them is 0.
    EXPECT_EQ(input.stabilizeFeet + input.layersAffectMassCenter + input.linearVelocityBlending + input.ikOnFeet, 0);
    EXPECT_EQ(avatar.memory->m_FirstEval, 1);
    EXPECT_EQ(avatar.memory->m_PivotWeight, 0.5f);

    const AvatarWorkspace& w = *avatar.workspace;
    // Asserts rather than expects, because the lines below dereference these pointers.
    ASSERT_FALSE(w.localPose.IsNull() || w.globalPose.IsNull() || w.scratchPose.IsNull());
    EXPECT_EQ(w.localPose->m_X.m_Count, avatar.set.rig.skeleton->m_Count);
    EXPECT_EQ(w.avatarX.q.w, 1.0f);
    EXPECT_EQ(w.refreshGoalHints + w.evaluateIKStep + w.animatorPending, 0);

    const AvatarOutput& o = *avatar.output;
    ASSERT_FALSE(o.skeletonPose.IsNull() || o.skeletonMatrices.IsNull() || o.humanPose.IsNull() || o.humanPoseBase.IsNull());
    EXPECT_EQ(o.skeletonPose->m_X.m_Count, avatar.avatarSkeleton->m_Count);
    EXPECT_EQ(o.values->m_Floats.m_Count, 2u);
    EXPECT_EQ(o.valueMask->m_Floats.m_Count, 2u);
    const RootMotionOutput& r = *o.rootMotion;
    EXPECT_EQ(r.deltaTime.x, 0.0f);
    EXPECT_EQ(r.horizontalWeight, 0.0f);
    EXPECT_EQ(r.leftFootX.q.w, 1.0f);
    EXPECT_EQ(r.motionX.s.y, 1.0f);
    EXPECT_EQ(o.humanPose->m_GoalArray[3].m_X.q.w, 1.0f);
    EXPECT_EQ(o.humanPose->m_DoFArray[10], 0.0f);

    // For a humanoid, the same flag keeps the skeleton pose and both human poses and drops only
    // the skeleton matrices.
    AvatarOutput* humanoidOnly = CreateAvatarOutput(*avatar.constant, true, avatar.set.rig.allocator);
    EXPECT_FALSE(humanoidOnly->skeletonPose.IsNull());
    EXPECT_TRUE(humanoidOnly->skeletonMatrices.IsNull());
    EXPECT_FALSE(humanoidOnly->humanPose.IsNull() || humanoidOnly->humanPoseBase.IsNull());
    // Values are released through the output's own pointers, so this must come before the output
    // itself is destroyed.
    AvatarOutputDestroyValues(humanoidOnly, avatar.set.rig.allocator);
    DestroyAvatarOutput(humanoidOnly, avatar.set.rig.allocator);
}

TEST(AvatarRecords, EveryCreateHasItsDestroyAndNullIsNothingToDestroy)
{
    HumanoidAvatar avatar;
    CountingBlobAllocator& a = avatar.set.rig.allocator;
    // Counts are compared with this starting point, not with zero, because the fixture keeps its
    // own blocks alive throughout the test.
    const size_t before = a.GetLiveBlocks();
    AvatarOutputDestroyValues(avatar.output, a);
    EXPECT_TRUE(avatar.output->values.IsNull() && avatar.output->valueMask.IsNull() && avatar.output->rootMotion.IsNull());
    EXPECT_EQ(a.GetLiveBlocks(), before - 4); // the values, the mask and its bytes, the root motion
    // Without root motion only three of the four blocks come back, the values, the mask and its
    // bytes, so the count settles at before - 4 + 3 = before - 1.
    AvatarOutputCreateValues(*avatar.output, false, *avatar.values, a);
    EXPECT_TRUE(avatar.output->rootMotion.IsNull());
    EXPECT_EQ(a.GetLiveBlocks(), before - 1);

    DestroyAvatarConstant(nullptr, a);
    DestroyAvatarInput(nullptr, a);
    DestroyAvatarMemory(nullptr, a);
    DestroyAvatarWorkspace(nullptr, a);
    DestroyAvatarOutput(nullptr, a);
    AvatarOutputDestroyValues(nullptr, a);
    DestroyAnimationNodeOutput(nullptr, a);

    // A record whose own block is refused answers null and keeps nothing.
    a.FailNext();
    EXPECT_EQ(CreateAvatarWorkspace(*avatar.constant, a), nullptr);
    // The refusal is armed again right before each create, so that it hits the first block that
    // create asks for.
    a.FailNext();
    EXPECT_EQ(CreateAvatarOutput(*avatar.constant, false, a), nullptr);
    a.FailNext();
    EXPECT_EQ(CreateAvatarConstant(avatar.avatarSkeleton, nullptr, nullptr, &avatar.set.rig.human, nullptr, -1,
                  IdentityXform(), a),
        nullptr);
    // Same count as before the three refused creates, so none of them left a block behind.
    EXPECT_EQ(a.GetLiveBlocks(), before - 1);
}

namespace
{
// Two node outputs over one avatar, alike except that noBase lacks the base pose. The avatar owns
// the allocator; the destructor body runs before members are destroyed, so both outputs are freed
// while the allocator still exists.
struct NodeOutputs
{
    HumanoidAvatar avatar;
    AnimationNodeOutput* full = nullptr;
    AnimationNodeOutput* noBase = nullptr;
    NodeOutputs()
    {
        full = CreateAnimationNodeOutput(*avatar.values, false, true, false, avatar.set.rig.allocator);
        noBase = CreateAnimationNodeOutput(*avatar.values, false, true, true, avatar.set.rig.allocator);
    }
    ~NodeOutputs()
    {
        DestroyAnimationNodeOutput(noBase, avatar.set.rig.allocator);
        DestroyAnimationNodeOutput(full, avatar.set.rig.allocator);
    }
};
} // namespace

TEST(AnimationNodeOutput, TheFlagsChooseWhichPartsANodeOutputHas)
{
    HumanoidAvatar avatar;
    BlobAllocator& a = avatar.set.rig.allocator;
    struct Case
    {
        bool rootMotion, human, noBase;
        bool hasRootMotion, hasPose, hasBase;
    };
    // Columns are the three flags, then the parts expected. Row three shows that asking for a
    // human pose also brings root motion, and row five that noBase changes nothing when there is
    // no human pose.
    const Case cases[] = {
        {false, false, false, false, false, false},
        {true, false, false, true, false, false},
        {false, true, false, true, true, true},
        {false, true, true, true, true, false},
        {true, false, true, true, false, false},
    };
    for (const Case& c : cases)
    {
        AnimationNodeOutput* o = CreateAnimationNodeOutput(*avatar.values, c.rootMotion, c.human, c.noBase, a);
        ASSERT_NE(o, nullptr);
        EXPECT_FALSE(o->values.IsNull() || o->valueMask.IsNull());
        EXPECT_EQ(!o->rootMotion.IsNull(), c.hasRootMotion);
        EXPECT_EQ(!o->humanPose.IsNull(), c.hasPose);
        EXPECT_EQ(!o->humanPoseBase.IsNull(), c.hasBase);
        // Having a part allocated is separate from these two flags, which start at 0 even where
        // root motion and the poses exist.
        EXPECT_EQ(o->hasRootMotion + o->hasHumanPose, 0);
        DestroyAnimationNodeOutput(o, a);
    }
}

TEST(AnimationNodeOutput, CopiesAndClearsGoOverThePartsBothHold)
{
    NodeOutputs n;
    AnimationNodeOutput& source = *n.full;
    source.values->m_Floats[1] = 4.5f;
    source.valueMask->m_Floats[1] = 1;
    source.rootMotion->velocity = BlobFloat4{1.0f, 2.0f, 3.0f, 0.0f};
    source.rootMotion->rootX.t = BlobFloat3{0.5f, 0.0f, 0.0f, 0.0f};
    source.humanPose->m_DoFArray[7] = 0.25f;
    source.humanPoseBase->m_DoFArray[7] = -0.75f;

    // Into a node without a base pose only the pose goes.
    AnimationNodeOutput& destination = *n.noBase;
    AnimationNodeOutputCopy(source, destination, true, true, HumanPoseMaskFull());
    EXPECT_EQ(destination.values->m_Floats[1], 4.5f);
    EXPECT_EQ(destination.valueMask->m_Floats[1], 1);
    EXPECT_EQ(destination.rootMotion->rootX.t.x, 0.5f);
    EXPECT_EQ(destination.humanPose->m_DoFArray[7], 0.25f);
    EXPECT_TRUE(destination.humanPoseBase.IsNull());

    // Without the human flag the poses stay.
    destination.humanPose->m_DoFArray[7] = 0.0f;
    // The source still holds 0.25 in muscle 7, so the 0 that survives in the destination shows the
    // human pose was skipped.
    AnimationNodeOutputCopy(source, destination, true, false, HumanPoseMaskFull());
    EXPECT_EQ(destination.humanPose->m_DoFArray[7], 0.0f);

    // A masked copy leaves the muscle the mask drops.
    HumanPoseMask mask = HumanPoseMaskFull();
    // Muscles occupy consecutive mask bits from kHumanPoseMaskMuscleBit, so this drops muscle 7
    // alone; muscle 8 stays in the mask and serves as the counter-check.
    mask.Set(kHumanPoseMaskMuscleBit + 7, false);
    source.humanPoseBase->m_DoFArray[8] = 0.5f;
    AnimationNodeOutput& back = *n.full;
    // A new output starts with zeroed muscles, so after the masked copy muscle 7 still reads 0
    // instead of the source's -0.75, while muscle 8 arrives as 0.5.
    AnimationNodeOutput* other = CreateAnimationNodeOutput(*n.avatar.values, false, true, false, n.avatar.set.rig.allocator);
    AnimationNodeOutputCopyHuman(back, *other, mask);
    EXPECT_EQ(other->humanPoseBase->m_DoFArray[8], 0.5f);
    EXPECT_EQ(other->humanPoseBase->m_DoFArray[7], 0.0f);
    DestroyAnimationNodeOutput(other, n.avatar.set.rig.allocator);

    // Both flags are raised first, since they start at 0 and the clears could not otherwise be
    // seen to lower them.
    source.hasRootMotion = source.hasHumanPose = 1;
    AnimationNodeOutputClearRootMotion(source);
    // Clearing the human part resets the base pose along with the pose: muscle 7 held 0.25 and
    // -0.75, and both must read 0. The parts stay allocated and only their contents are reset.
    AnimationNodeOutputClearHuman(source);
    EXPECT_EQ(source.hasRootMotion + source.hasHumanPose, 0);
    EXPECT_EQ(source.rootMotion->velocity.y, 0.0f);
    EXPECT_EQ(source.rootMotion->rootX.t.x, 0.0f);
    EXPECT_EQ(source.humanPose->m_DoFArray[7], 0.0f);
    EXPECT_EQ(source.humanPoseBase->m_DoFArray[7], 0.0f);
}
