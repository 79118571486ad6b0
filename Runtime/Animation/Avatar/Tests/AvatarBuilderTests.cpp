// The avatar builder on GameObject hierarchies: the procedural humanoid (its body bones named as
// the human trait tables name them, both hands' fingers, and one node inside the neck) with a
// description that maps every bone, then one-line mutations of it, each raising one of the
// builder's messages with its arguments in order; what a successful build puts into the avatar
// (the skeleton and path table, the human with its hands, axes and limits, the description's
// pose), generic builds with and without a root-motion transform, and the collection order.
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/Avatar/AvatarBuilder.h"
#include "Runtime/Animation/Avatar/Tests/BuiltHumanoidTest.h"
#include "Runtime/Animation/Avatar/AvatarConstruction.h"
#include "Runtime/Animation/Avatar/HumanPoseErrorReport.h"
#include "Runtime/Animation/Components/Avatar.h"
#include "Runtime/Animation/Hierarchy/Tests/SkeletonFixture.h"
#include "Runtime/Animation/Humanoid/Human.h"
#include "Runtime/Animation/Humanoid/Tests/ProceduralHumanoid.h"
#include "Runtime/Animation/Scripting/HumanBoneIds.h"
#include "Runtime/Animation/Solvers/Tests/SetUpHumanoid.h"
#include "Runtime/Memory/MemoryLabels.h"

namespace
{
using AvatarBuilderTest = BuiltHumanoidTest;

} // namespace

// Runs a table of mutations, each applied to a fresh description and an intact hierarchy, and
// compares the whole message text. Some rows carry two faults at once and so also fix which check
// comes first.
TEST_F(AvatarBuilderTest, EachFaultOfTheDescriptionOrHierarchyRaisesItsMessage)
{
    using Mutation = std::function<void(AvatarBuilderTest&, HumanDescription&, AvatarBuilderOptions&, GameObject*&)>;
    // The mutation may change the scene through the fixture, the description, the options, or
    // which GameObject is passed as the root.
    const struct
    {
        const char* what;
        Mutation mutate;
        const char* message;
    } rows[] = {
        {"not the top-most parent", [](AvatarBuilderTest& t, HumanDescription&, AvatarBuilderOptions&, GameObject*& root) {
             // The description stays intact; the build is simply started one level down, at a
             // transform that still has a parent.
             root = t.Named("Hips").GetGameObjectPtr();
         },
            "AvatarBuilder 'Hips': Transform 'Hips' must be the top most parent, found 'Root'."},
        {"a generic build off the root", [](AvatarBuilderTest& t, HumanDescription&, AvatarBuilderOptions& o, GameObject*& root) {
             o = AvatarBuilderOptions{kAvatarTypeGeneric, false};
             root = t.Named("Spine").GetGameObjectPtr();
         },
            "AvatarBuilder 'Spine': Transform 'Spine' must be the top most parent, found 'Root'."},
        {"missing root-motion transform", [](AvatarBuilderTest&, HumanDescription& d, AvatarBuilderOptions& o, GameObject*&) {
             o = AvatarBuilderOptions{kAvatarTypeGeneric, false};
             d.rootMotionBoneName = "Pelvis";
         },
            "AvatarBuilder 'Root': Cannot find root motion transform 'Pelvis'."},
        {"missing Hips, before any transform is read",
            [](AvatarBuilderTest& t, HumanDescription& d, AvatarBuilderOptions&, GameObject*& root) {
                // Two faults at once: no entry is called Hips any more, and the root is not the
                // top-most transform. The message names the missing bone, so the required bones
                // are checked before the hierarchy.
                HumanEntry(d, "Hips").humanName = "Pelvis";
                root = t.Named("Spine").GetGameObjectPtr();
            },
            "AvatarBuilder 'Spine': Required human bone 'Hips' not found"},
        {"duplicate human bone before duplicate transform", [](AvatarBuilderTest&, HumanDescription& d, AvatarBuilderOptions&, GameObject*&) {
             // The added entry repeats the human name Hips and also the transform Head, which the
             // Head entry already uses. The human name is reported first, with the later entry's
             // transform named before the earlier one's.
             HumanBoneDescription again;
             again.humanName = "Hips";
             again.boneName = "Head";
             d.human.push_back(again);
         },
            "AvatarBuilder 'Root': Found duplicate human bone 'Hips' with transform 'Head' and 'Hips'"},
        {"duplicate transform", [](AvatarBuilderTest&, HumanDescription& d, AvatarBuilderOptions&, GameObject*&) {
             // Both names exist in the hierarchy, so the fault is that Chest and Spine now claim
             // one transform, not that a transform is missing.
             HumanEntry(d, "Chest").boneName = "Spine";
         },
            "AvatarBuilder 'Root': Found duplicate transform 'Spine' for human bone 'Chest' and 'Spine'"},
        {"empty bone name", [](AvatarBuilderTest&, HumanDescription& d, AvatarBuilderOptions&, GameObject*&) {
             // An empty name counts as a transform that cannot be found, and the message shows it
             // as empty quotes.
             HumanEntry(d, "Chest").boneName = "";
         },
            "AvatarBuilder 'Root': Transform '' for human bone 'Chest' not found"},
        {"hips without a parent", [](AvatarBuilderTest&, HumanDescription& d, AvatarBuilderOptions&, GameObject*&) {
             // Root exists but is the top of the hierarchy, so the hips would have nothing above
             // them to serve as node 0 of the human skeleton.
             HumanEntry(d, "Hips").boneName = "Root";
         },
            "AvatarBuilder 'Root': Hips bone 'Root' must have a parent"},
        {"hips' parent outside the description", [](AvatarBuilderTest&, HumanDescription& d, AvatarBuilderOptions&, GameObject*&) {
             RemoveSkeletonEntry(d, "Root");
         },
            "AvatarBuilder 'Root': Hips bone parent 'Root' must be included in the HumanDescription Skeleton"},
        {"Neck outside Spine's subtree", [](AvatarBuilderTest& t, HumanDescription&, AvatarBuilderOptions&, GameObject*&) {
             // Changes the scene and not the description: Neck now hangs directly below Root,
             // beside the branch that holds Spine. The loop below puts it back before the next
             // row.
             t.Named("Neck").SetParent(&t.Named("Root"), 0);
         },
            "AvatarBuilder 'Root': Transform 'Spine' is not an ancestor of 'Neck'"},
        {"finger outside its hand", [](AvatarBuilderTest& t, HumanDescription&, AvatarBuilderOptions&, GameObject*&) {
             // The thumb still has a hand above it, but the right one, so the ancestor check has
             // to ask for the mapped hand and not for just any.
             t.Named("LeftThumbProximal").SetParent(&t.Named("RightHand"), 0);
         },
            "AvatarBuilder 'Root': Transform 'LeftHand' is not an ancestor of 'LeftThumbProximal'"},
        {"a listed child of an unlisted parent", [](AvatarBuilderTest&, HumanDescription& d, AvatarBuilderOptions&, GameObject*&) {
             // NeckTwist is not mapped to a human bone, yet it is the parent of Neck, which is;
             // the description must list such nodes in between as well.
             RemoveSkeletonEntry(d, "NeckTwist");
         },
            "AvatarBuilder 'Root': Transform 'Neck' parent 'NeckTwist' must be included in the HumanDescription Skeleton"},
        {"a transform the description lacks", [](AvatarBuilderTest&, HumanDescription& d, AvatarBuilderOptions& o, GameObject*&) {
             // With the flag off the builder goes over every transform of the hierarchy, so one
             // that the description does not list is an error instead of being passed over.
             o.useDescriptionSkeleton = false;
             RemoveSkeletonEntry(d, "Jaw");
         },
            "AvatarBuilder 'Root': Transform 'Jaw' not found in HumanDescription."},
        {"a parent other than the description's", [](AvatarBuilderTest&, HumanDescription& d, AvatarBuilderOptions&, GameObject*&) {
             // The scene keeps Neck above Head while the description now says Spine; the message
             // gives the parent that was found first and the described one second.
             for (SkeletonBoneDescription& bone : d.skeleton)
                 if (bone.name == "Head")
                     bone.parentName = "Spine";
         },
            "AvatarBuilder 'Root': Parent for 'Head' differs from one found in HumanDescription. 'Neck' was found instead of 'Spine'."},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        // Each row starts from the intact rig.
        for (size_t i = 1; i < m_Transforms.size(); ++i)
        {
            // Starts at 1 because the root has no parent to restore. Transforms that are already
            // in place are left alone, so just the ones a previous row moved are attached again.
            if (m_Transforms[i]->GetParent() != m_Transforms[m_Rig.parents[i]])
            {
                ASSERT_TRUE(m_Transforms[i]->SetParent(m_Transforms[m_Rig.parents[i]], 0));
            }
        }
        HumanDescription description = DescribeRig(m_Rig);
        AvatarBuilderOptions options = kHumanOptions;
        GameObject* root = &Root();
        // Runs last, after description, options and root have their intact values, so a row states
        // nothing but its own change.
        row.mutate(*this, description, options, root);
        // A new avatar for each row: the validity check below would mean nothing on one that an
        // earlier build had filled.
        Avatar& avatar = NewAvatar();
        EXPECT_EQ(std::string(AvatarBuilder::BuildAvatar(avatar, *root, description, options).c_str()), row.message);
        EXPECT_FALSE(avatar.IsValid()) << "a failed build leaves the avatar as it was";
    }
}

TEST_F(AvatarBuilderTest, TheIntactRigBuildsAHumanoidWithBothHandsAndTheRigsOwnAxes)
{
    Avatar& avatar = NewAvatar();
    const HumanDescription description = DescribeRig(m_Rig);
    ASSERT_EQ(std::string(AvatarBuilder::BuildAvatar(avatar, Root(), description, kHumanOptions).c_str()), "");
    ASSERT_TRUE(avatar.IsHuman());
    const AvatarConstant& constant = *avatar.GetAsset();
    const Skeleton& skeleton = *constant.m_AvatarSkeleton.Get();
    ASSERT_EQ(skeleton.m_Count, m_Rig.names.size());
    // Node IDs are the paths' CRC-32, each path once in the table; name IDs the last element's.
    EXPECT_EQ(skeleton.m_ID[0], 0u);
    // The table has as many paths as the skeleton has nodes, and the loop finds an entry for each
    // node, so no path is missing or left over.
    EXPECT_EQ(avatar.GetTOS().size(), m_Rig.names.size());
    for (uint32_t i = 0; i < skeleton.m_Count; ++i)
    {
        const auto path = avatar.GetTOS().find(skeleton.m_ID[i]);
        ASSERT_NE(path, avatar.GetTOS().end()) << i;
        // The hash is computed again by a separate reference function from the path text, which
        // ties the table's text to the node's ID and not just one ID to another.
        EXPECT_EQ(ReferenceCrc(path->second.c_str()), skeleton.m_ID[i]);
        const std::string text = path->second.c_str();
        // For "Hips/Spine" the last slash is at 4 and the name is "Spine". For "Hips" there is no
        // slash: rfind gives npos, adding 1 wraps to 0, and the whole text is the name. The root's
        // empty path has name ID 0.
        EXPECT_EQ(constant.m_SkeletonNameIDArray[i], i == 0 ? 0u : ReferenceCrc(text.substr(text.rfind('/') + 1))) << text;
    }
    // Paths begin below the root, so "Root" does not appear in them, while the unmapped NeckTwist
    // does.
    EXPECT_EQ(avatar.GetTOS().count(ReferenceCrc("Hips/Spine/Chest/UpperChest/NeckTwist/Neck")), 1u);

    // Node 0 of the human skeleton is the hips' parent; the node inside the neck is carried.
    const Human& human = *constant.m_Human.Get();
    const Skeleton& humanSkeleton = *human.m_Skeleton.Get();
    EXPECT_EQ(humanSkeleton.m_Count, m_Rig.names.size()) << "every rig node lies between mapped bones";
    EXPECT_EQ(constant.m_HumanSkeletonIndexArray[0], 0);
    // The hips come directly after their parent, which takes node 0 of the human skeleton.
    EXPECT_EQ(human.m_HumanBoneIndex[kHumanHips], 1);
    EXPECT_TRUE(human.m_HasLeftHand && human.m_HasRightHand);
    EXPECT_EQ(human.m_ArmTwist, 0.5f);

    // The rig set up by the humanoid operations directly gives the same axes, bone by bone.
    SetUpHumanoid reference(RigOptions());
    const Skeleton& rigSkeleton = *reference.rig.skeleton;
    // Bone numbers run through the body first, then the left hand's fingers, then the right's; the
    // body and the two hands keep their node indices in separate arrays.
    for (int32_t bone = 0; bone < kHumanExtendedBoneCount; ++bone)
    {
        SCOPED_TRACE(bone);
        int32_t node = -1;
        if (bone < kHumanBoneCount)
            node = reference.rig.human.m_HumanBoneIndex[bone];
        else
        {
            const bool left = bone < kHumanRightHandBoneBegin;
            // The number within a hand is the bone less that hand's first bone, so the first left
            // finger bone reads entry 0 of hand 0 and the first right one entry 0 of hand 1.
            node = reference.rig.hands[left ? 0 : 1]->m_HandBoneIndex[bone - (left ? kHumanLeftHandBoneBegin : kHumanRightHandBoneBegin)];
        }
        // An index of -1 would mean the bone is not mapped; every body and finger bone of this rig
        // has to be there before its axes are compared.
        ASSERT_GE(avatar.GetHumanBoneSkeletonIndex(bone), 0);
        const SkeletonAxes* axes = SkeletonNodeAxes(rigSkeleton, node);
        ASSERT_NE(axes, nullptr);
        EXPECT_NEAR(avatar.GetAxisLength(bone), axes->m_Length, 1e-5f);
        const Quaternionf pre = avatar.GetPreRotation(bone);
        // The size of the dot product of two unit quaternions is 1 when they describe the same
        // rotation. The absolute value is needed because q and -q are the same rotation with a dot
        // product of -1.
        EXPECT_NEAR(std::fabs(pre.x * axes->m_PreQ.x + pre.y * axes->m_PreQ.y + pre.z * axes->m_PreQ.z + pre.w * axes->m_PreQ.w),
            1.0f, 1e-5f);
    }
    EXPECT_NEAR(avatar.GetHumanScale(), reference.rig.human.m_Scale, 1e-5f);
}

TEST_F(AvatarBuilderTest, LimitsApplyOnlyWhenModifiedAndHandsOnlyWithMappedFingers)
{
    HumanDescription description = DescribeRig(m_Rig);
    HumanBoneDescription& leg = HumanEntry(description, "LeftUpperLeg");
    // The flag is what makes the builder use the range; the arm entry below gets a range too but
    // leaves the flag unset, so its numbers must be ignored.
    leg.limit.modified = true;
    leg.limit.min = Vector3f(-10.0f, -20.0f, -30.0f);
    leg.limit.max = Vector3f(10.0f, 20.0f, 30.0f);
    HumanBoneDescription& arm = HumanEntry(description, "LeftUpperArm");
    arm.limit.min = Vector3f(-1.0f, -1.0f, -1.0f);
    arm.limit.max = Vector3f(1.0f, 1.0f, 1.0f);
    // No left finger mapped: no left hand.
    dynamic_array<HumanBoneDescription> kept(kMemAnimation);
    // Tests for the prefix "Left " with its space, as in the finger names. Body bones such as
    // "LeftUpperLeg" have no space there, so they stay and just the fingers go.
    for (const HumanBoneDescription& bone : description.human)
        if (std::string(bone.humanName.c_str()).rfind("Left ", 0) != 0)
            kept.push_back(bone);
    description.human = kept;
    Avatar& avatar = NewAvatar();
    ASSERT_EQ(std::string(AvatarBuilder::BuildAvatar(avatar, Root(), description, kHumanOptions).c_str()), "");
    const Human& human = *avatar.GetAsset()->m_Human.Get();
    EXPECT_FALSE(human.m_HasLeftHand);
    // A hand without mapped fingers is absent altogether: its pointer is null, not an empty hand,
    // and a lookup of its bones gives -1.
    EXPECT_EQ(human.m_LeftHand.Get(), nullptr);
    EXPECT_TRUE(human.m_HasRightHand);
    EXPECT_EQ(avatar.GetHumanBoneSkeletonIndex(kHumanLeftHandBoneBegin), -1);
    EXPECT_GE(avatar.GetHumanBoneSkeletonIndex(kHumanRightHandBoneBegin), 0);

    const Skeleton& skeleton = *human.m_Skeleton.Get();
    // Goes from the bone to its node, from the node to its axes entry, and reads the limit there.
    // It checks no index on the way, so it is for mapped bones that have axes.
    auto Limits = [&](int32_t bone) { return skeleton.m_AxesArray[skeleton.m_Node[human.m_HumanBoneIndex[bone]].m_AxesId].m_Limit; };
    const SkeletonLimit legLimit = Limits(kHumanLeftUpperLeg);
    // Descriptions give limits in degrees and the avatar stores radians: -10 degrees becomes about
    // -0.1745.
    EXPECT_FLOAT_EQ(legLimit.m_Min.x, -10.0f * 0.017453292f);
    EXPECT_FLOAT_EQ(legLimit.m_Min.z, -30.0f * 0.017453292f);
    EXPECT_FLOAT_EQ(legLimit.m_Max.y, 20.0f * 0.017453292f);
    // The unmodified range keeps the table's defaults (the upper arm's −90 .. 90 twist).
    EXPECT_FLOAT_EQ(Limits(kHumanLeftUpperArm).m_Min.x, -90.0f * 0.017453292f);
    // Had the unflagged range been used, this would be 1 degree and not the table's 100.
    EXPECT_FLOAT_EQ(Limits(kHumanLeftUpperArm).m_Max.z, 100.0f * 0.017453292f);
}

TEST_F(AvatarBuilderTest, TheDescriptionsSkeletonOverridesTheSkeletonPoseAndItsFirstBoneTheRoot)
{
    HumanDescription description = DescribeRig(m_Rig);
    // Just the description is renamed; the GameObject is still called "Root". Children that name
    // their parent by text have to follow, or their parent would no longer be listed.
    description.skeleton[0].name = "Model";
    description.skeleton[0].position = Vector3f(0.0f, 2.0f, 0.0f);
    for (SkeletonBoneDescription& bone : description.skeleton)
    {
        if (bone.parentName == "Root")
            bone.parentName = "Model";
        // Moves Head in the description but not in the scene, so the skeleton pose and the
        // transforms' own pose can be told apart.
        if (bone.name == "Head")
            bone.position = Vector3f(0.0f, 0.2f, 0.0f);
    }
    // Only a build over every transform finds "Root" under another name.
    const AvatarBuilderOptions options{kAvatarTypeHuman, false};
    Avatar& avatar = NewAvatar();
    ASSERT_EQ(std::string(AvatarBuilder::BuildAvatar(avatar, Root(), description, options).c_str()), "");
    const AvatarConstant& constant = *avatar.GetAsset();
    // The first skeleton entry sets the root's pose even though its name differs from the
    // GameObject's; the 2.0 can come from nowhere else.
    EXPECT_EQ(constant.m_AvatarSkeletonPose.Get()->m_X[0].t.y, 2.0f);
    EXPECT_EQ(constant.m_DefaultPose.Get()->m_X[0].t.y, 0.0f) << "the default pose is the transforms'";
    // The node is looked up by the hash of its path below the root, so renaming the root in the
    // description does not change it.
    const int32_t head = constant.m_AvatarSkeleton.Get()->FindNodeIndex(ReferenceCrc("Hips/Spine/Chest/UpperChest/NeckTwist/Neck/Head"));
    ASSERT_GE(head, 0);
    EXPECT_FLOAT_EQ(constant.m_AvatarSkeletonPose.Get()->m_X[head].t.y, 0.2f);
}

TEST_F(AvatarBuilderTest, AGenericBuildCarriesTheRootMotionChainDownToItsTransform)
{
    const struct
    {
        const char* name;
        // The number of nodes from the root down to the named transform, both counted: Root, Hips
        // and Spine make 3, Root alone makes 1, and an empty name means no chain.
        uint32_t chain;
    } rows[] = {{"", 0}, {"Spine", 3}, {"Root", 1}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        HumanDescription description;
        description.rootMotionBoneName = row.name;
        // A quarter turn about z. Its z and w are both 0.70710677, so it cannot be mistaken for
        // the identity, whose w is 1.
        description.rootMotionBoneRotation = Quaternionf(0.0f, 0.0f, 0.70710677f, 0.70710677f);
        Avatar& avatar = NewAvatar();
        ASSERT_EQ(std::string(AvatarBuilder::BuildAvatar(avatar, Root(), description, AvatarBuilderOptions{}).c_str()), "");
        ASSERT_TRUE(avatar.IsValid());
        EXPECT_FALSE(avatar.IsHuman());
        const AvatarConstant& constant = *avatar.GetAsset();
        const Skeleton* chain = constant.m_RootMotionSkeleton.Get();
        EXPECT_EQ(avatar.HasRootMotion(), row.chain != 0);
        // A missing chain is a null skeleton, read here as a count of 0. The check stops the test
        // on a mismatch because the steps below index into the chain.
        ASSERT_EQ(chain != nullptr ? chain->m_Count : 0u, row.chain);
        if (row.chain == 0)
        {
            // Without a root-motion transform the rotation given in the description is ignored and
            // the identity is stored.
            EXPECT_EQ(constant.m_RootMotionBoneX.q.w, 1.0f);
            continue;
        }
        EXPECT_EQ(constant.m_RootMotionBoneX.q.z, 0.70710677f);
        for (uint32_t t = 0; t < chain->m_Count; ++t)
        {
            // The chain has no side branches: the parent of node t is t - 1, and the first node's
            // is -1.
            EXPECT_EQ(chain->m_Node[t].m_ParentId, int32_t(t) - 1);
            // Maps a chain node to its place in the full skeleton; both must carry the same path
            // ID, or motion would be read from another node.
            const int32_t node = constant.m_RootMotionSkeletonIndexArray[t];
            ASSERT_GE(node, 0);
            EXPECT_EQ(constant.m_AvatarSkeleton.Get()->m_ID[node], chain->m_ID[t]);
        }
        // The root-motion bone itself is the last node of the chain, given as an index into the
        // full skeleton.
        EXPECT_EQ(constant.m_AvatarSkeleton.Get()->m_ID[constant.m_RootMotionBoneIndex], chain->m_ID[chain->m_Count - 1]);
    }
}

TEST_F(AvatarBuilderTest, CollectionIsPreOrderWithRootRelativePathsAndPruningDropsNonBoneLeaves)
{
    Transform& top = MakeTransform("Top");
    Transform& a = MakeTransform("A");
    Transform& b = MakeTransform("B");
    Transform& a1 = MakeTransform("A1");
    Transform& b1 = MakeTransform("B1");
    ASSERT_TRUE(a.SetParent(&top, 0) && b.SetParent(&top, 0) && a1.SetParent(&a, 0) && b1.SetParent(&b, 0));
    NamedTransformList list(kMemTempAlloc);
    // An empty name filter lets every transform through.
    AvatarBuilder::CollectAllTransforms(top, list, TransformNameFilter(kMemTempAlloc));
    std::vector<std::string> paths;
    for (const NamedTransform& entry : list)
        paths.push_back(entry.path.c_str());
    // The starting transform's own path is empty, and a branch is finished before its sibling
    // begins: A1 comes before B.
    EXPECT_EQ(paths, (std::vector<std::string>{"", "A", "A/A1", "B", "B/B1"}));

    // A filtered-out transform's children are still collected.
    TransformNameFilter filter(kMemTempAlloc);
    // The filter names A1 and B, which sit at different depths. A is left out, yet the walk still
    // goes below it to reach A1, whose path keeps the "A/" part.
    filter.push_back(core::string("A1"));
    filter.push_back(core::string("B"));
    NamedTransformList filtered(kMemTempAlloc);
    AvatarBuilder::CollectAllTransforms(top, filtered, filter);
    ASSERT_EQ(filtered.size(), 2u);
    EXPECT_EQ(filtered[0].path, "A/A1");

    // B1 is a bone; A1 and then A are leaves of no bone.
    HumanDescription description;
    HumanBoneDescription bone;
    bone.boneName = "B1";
    bone.humanName = "Hips";
    description.human.push_back(bone);
    // Works in place on the full list collected first. Removing A1 turns A into a leaf, so it goes
    // too, while B and Top stay because the bone B1 is below them.
    AvatarBuilder::PruneNonHumanLeaves(list, description);
    paths.clear();
    for (const NamedTransform& entry : list)
        paths.push_back(entry.name.c_str());
    EXPECT_EQ(paths, (std::vector<std::string>{"Top", "B", "B1"}));
}

TEST_F(AvatarBuilderTest, ThePoseErrorReportListsNodesTheDescriptionMovedPastTheTolerances)
{
    // One description change and the report lines it should cause; `lines` holds the kind of error
    // in the order of the report, and an empty list means nothing is reported.
    struct Row
    {
        const char* what;
        const char* node;
        Vector3f offset;
        float angle;
        std::vector<std::string> lines;
    };
    // Offsets are in metres and angles in radians. 5 mm and 0.2 rad lie above the tolerances, 0.5
    // mm and 0.0005 rad below them; a turned bone such as Head gives no rotation line, while
    // NeckTwist, which is no bone, does.
    const Row rows[] = {
        {"the intact rig", "", Vector3f(0.0f, 0.0f, 0.0f), 0.0f, {}},
        {"a bone moved by 5 mm", "LeftLowerLeg", Vector3f(0.005f, 0.0f, 0.0f), 0.0f, {"position"}},
        {"a bone turned: only its position is measured", "Head", Vector3f(0.0f, 0.0f, 0.0f), 0.2f, {}},
        {"a node between bones turned and moved", "NeckTwist", Vector3f(0.0f, 0.01f, 0.0f), 0.2f, {"position", "rotation"}},
        {"below both tolerances", "NeckTwist", Vector3f(0.0f, 0.0005f, 0.0f), 0.0005f, {}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        HumanDescription description = DescribeRig(m_Rig);
        // The empty name of the first row matches no bone, so that description stays intact.
        for (SkeletonBoneDescription& bone : description.skeleton)
            if (bone.name == row.node)
            {
                bone.position = bone.position + row.offset;
                // Replaces the rotation with a turn about x, built from the half angle; for an
                // angle of 0 this is (0, 0, 0, 1), the identity.
                bone.rotation = Quaternionf(std::sin(row.angle * 0.5f), 0.0f, 0.0f, std::cos(row.angle * 0.5f));
            }
        Avatar& avatar = NewAvatar();
        ASSERT_EQ(std::string(AvatarBuilder::BuildAvatar(avatar, Root(), description, kHumanOptions).c_str()), "");
        NamedTransformList skeleton(kMemTempAlloc), human(kMemTempAlloc);
        core::string error;
        // Collects the same named transforms again, because the report needs them to name the
        // nodes and to measure the built pose against them.
        ASSERT_TRUE(AvatarBuilder::CollectAndValidate(Root(), skeleton, human, description, kAvatarTypeHuman, true, error));
        // Text already in the string has to survive: the report appends to it and does not start
        // over.
        core::string text("before\n");
        // The result is true when nothing passed a tolerance, so it must agree with an empty list
        // of expected lines.
        EXPECT_EQ(ReportHumanPoseError(*avatar.GetAsset(), skeleton, text), row.lines.empty());
        std::string expected = "before\n";
        const std::string got = text.c_str();
        size_t at = expected.size();
        for (const std::string& kind : row.lines)
        {
            // Compares the line up to the number; the measured value itself is skipped, since the
            // next step jumps to the end of the line.
            const std::string head = std::string("\t'") + row.node + "' : " + kind + " error = ";
            ASSERT_EQ(got.compare(at, head.size(), head), 0) << got;
            at = got.find('\n', at) + 1;
        }
        // The position must now be the end of the text, so an extra line fails. A line without its
        // line break would also fail, because npos + 1 wraps to 0.
        EXPECT_EQ(at, got.size()) << got;
    }
    // The position error is the distance over the human's scale, in millimetres.
    HumanDescription description = DescribeRig(m_Rig);
    for (SkeletonBoneDescription& bone : description.skeleton)
        if (bone.name == "LeftLowerLeg")
            bone.position = bone.position + Vector3f(0.005f, 0.0f, 0.0f);
    Avatar& avatar = NewAvatar();
    ASSERT_EQ(std::string(AvatarBuilder::BuildAvatar(avatar, Root(), description, kHumanOptions).c_str()), "");
    NamedTransformList skeleton(kMemTempAlloc), human(kMemTempAlloc);
    core::string error;
    ASSERT_TRUE(AvatarBuilder::CollectAndValidate(Root(), skeleton, human, description, kAvatarTypeHuman, true, error));
    core::string text;
    ReportHumanPoseError(*avatar.GetAsset(), skeleton, text);
    // Takes the text after the first '=' and converts it; atof skips the leading space and stops
    // at whatever follows the digits.
    const float millimetres = float(std::atof(std::string(text.c_str()).substr(std::string(text.c_str()).find('=') + 1).c_str()));
    // A 5 mm offset over a human scale of 0.5, for example, would be reported as 10.
    EXPECT_NEAR(millimetres, 5.0f / avatar.GetHumanScale(), 1e-2f);

    // A generic avatar has nothing to report.
    Avatar& generic = NewAvatar();
    ASSERT_EQ(std::string(AvatarBuilder::BuildAvatar(generic, Root(), HumanDescription(), AvatarBuilderOptions{}).c_str()), "");
    core::string none;
    // Takes the human avatar's list of transforms along; a generic avatar still gives true and
    // leaves the text empty.
    EXPECT_TRUE(ReportHumanPoseError(*generic.GetAsset(), skeleton, none));
    EXPECT_TRUE(none.empty());
}
