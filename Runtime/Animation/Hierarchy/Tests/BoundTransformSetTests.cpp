/*
 * Checks how a bound transform set picks its transforms, moves poses to and from them, and lets go
 * of them. A test builds a tree and an avatar with the fixture, creates the set into m_Set from
 * m_Blobs, and inspects its slots. The skeleton form is driven by the avatar's humanoid bone list,
 * the exposed form by the root's direct children. Destruction of a bound object is imitated by
 * invoking its event callbacks, so the transform stays alive and can still be examined afterwards.
 */
#include <gtest/gtest.h>

#include "Runtime/Animation/Hierarchy/BoundTransformSet.h"
#include "Runtime/Animation/Hierarchy/Tests/SkeletonFixture.h"
#include "Runtime/Objects/Events/ObjectEventCallback.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Skinning/SkinnedMeshRenderer.h"

namespace
{
// A row's position is its node index, which the bone lists below use: 2 is Hips/Spine, 5 is Prop.
// Each last path element occurs once, so a name's index in the avatar equals its node index.
const std::vector<SkeletonNodeRow> kBody = {
    {"", -1}, {"Hips", 0}, {"Hips/Spine", 1}, {"Hips/Spine/Head", 2}, {"Hips/LeftLeg", 1}, {"Prop", 0}};
} // namespace

class BoundTransformSetTest : public AnimationHierarchyTest
{
protected:
    void TearDown() override
    {
        // The set must go before the base class destroys the transforms, because it still has
        // callbacks registered on them. A test that made no set leaves m_Set null, which Destroy
        // accepts.
        BoundTransformSet::Destroy(m_Set, m_Blobs);
        AnimationHierarchyTest::TearDown();
    }

    // Root/Hips/{Spine/Head, LeftLeg}, Root/Prop, Root/Extra.
    std::vector<Transform*> MakeBody()
    {
        // The first six rows follow the order of kBody, so t[i] is the transform for node i; Extra
        // has no node.
        return MakeTree({{"Root", -1}, {"Hips", 0}, {"Spine", 1}, {"Head", 2}, {"LeftLeg", 1}, {"Prop", 0}, {"Extra", 0}});
    }

    BoundTransformSet* m_Set = nullptr;
};

TEST_F(BoundTransformSetTest, HumanoidBonesAndTheFirstBonesAncestorsAreBound)
{
    const std::vector<Transform*> t = MakeBody();
    // Bones: Spine (its ancestors Hips and the root come with it), Head, a missing bone.
    const AvatarConstant* avatar = MakeAvatar(kBody, {2, 3, -1});
    m_Set = BoundTransformSet::Create(*t[0], *avatar, m_Blobs);
    ASSERT_NE(m_Set, nullptr);
    ASSERT_EQ(m_Set->m_NodeCount, 6u);
    // Spine is node 2 and Head node 3; walking up from the first bone adds nodes 1 and 0. LeftLeg
    // and Prop exist in the tree too, but a matching path alone does not bind them, so slots 4 and
    // 5 stay null.
    const Transform* expected[] = {t[0], t[1], t[2], t[3], nullptr, nullptr};
    for (uint32_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ(m_Set->m_Transforms[i], expected[i]) << "node " << i;
    }
    EXPECT_EQ(m_Set->m_ChangeMask, 3u);
    EXPECT_EQ(m_Set->m_RootInstanceID, t[0]->GetGameObjectPtr()->GetInstanceID());
    EXPECT_EQ(m_Set->m_ExposedCount, 0u);
    ASSERT_NE(m_Set->m_DefaultPose, nullptr);
    EXPECT_EQ(m_Set->m_DefaultPose->m_X.size(), 6u);
}

TEST_F(BoundTransformSetTest, WithoutHumanoidBonesEverySlotIsNull)
{
    const std::vector<Transform*> t = MakeBody();
    const AvatarConstant* avatar = MakeAvatar(kBody, {});
    m_Set = BoundTransformSet::Create(*t[0], *avatar, m_Blobs);
    ASSERT_NE(m_Set, nullptr);
    // The table keeps one slot per skeleton node even when nothing is bound; only the change mask
    // drops to 0.
    ASSERT_EQ(m_Set->m_NodeCount, 6u);
    for (uint32_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ(m_Set->m_Transforms[i], nullptr) << "node " << i;
    }
    EXPECT_EQ(m_Set->m_ChangeMask, 0u);
}

TEST_F(BoundTransformSetTest, BadBoneIndicesAndAMissingSkeletonBindNothing)
{
    const std::vector<Transform*> t = MakeBody();
    // With six nodes, 99 lies past the end and -7 below the start, so both are passed over, while
    // 5 (Prop) still binds. Slot 0 stays null although it is Prop's parent: ancestors come only
    // with the first listed bone, here the unusable 99.
    AvatarConstant* avatar = MakeAvatar(kBody, {99, -7, 5});
    m_Set = BoundTransformSet::Create(*t[0], *avatar, m_Blobs);
    ASSERT_NE(m_Set, nullptr);
    for (uint32_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(m_Set->m_Transforms[i], nullptr) << "node " << i;
    }
    EXPECT_EQ(m_Set->m_Transforms[5], t[5]);
    BoundTransformSet::Destroy(m_Set, m_Blobs);

    // A parent chain that loops ends after as many steps as there are nodes.
    avatar->m_AvatarSkeleton->m_Node[1].m_ParentId = 2;
    // Nodes 1 and 2 are now each other's parent, so the walk from bone 2 never meets -1 and needs
    // the step limit to end. Both nodes on the loop are still bound.
    avatar->m_HumanSkeletonIndexArray[0] = 2;
    m_Set = BoundTransformSet::Create(*t[0], *avatar, m_Blobs);
    ASSERT_NE(m_Set, nullptr);
    EXPECT_EQ(m_Set->m_Transforms[1], t[1]);
    EXPECT_EQ(m_Set->m_Transforms[2], t[2]);
    BoundTransformSet::Destroy(m_Set, m_Blobs);

    avatar->m_AvatarSkeleton = nullptr;
    m_Set = BoundTransformSet::Create(*t[0], *avatar, m_Blobs);
    // A missing skeleton is not a failure: the caller gets an empty set, not null.
    ASSERT_NE(m_Set, nullptr);
    EXPECT_EQ(m_Set->m_NodeCount, 0u);
    EXPECT_EQ(m_Set->m_DefaultPose, nullptr);
    EXPECT_EQ(m_Set->m_ChangeMask, 0u);
}

TEST_F(BoundTransformSetTest, PosesAreReadAndWrittenAndADestroyedTransformIsSkipped)
{
    const std::vector<Transform*> t = MakeBody();
    t[1]->SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f));
    t[2]->SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
    const AvatarConstant* avatar = MakeAvatar(kBody, {2, 3});
    m_Set = BoundTransformSet::Create(*t[0], *avatar, m_Blobs);
    ASSERT_NE(m_Set, nullptr);
    // Creation reads the default pose from the transforms, so the positions had to be set before
    // it. Spine's scale of 2 must not appear there; its xform keeps a scale of 1.
    const Xform& hips = m_Set->m_DefaultPose->m_X[1];
    EXPECT_EQ(hips.t.x, 1.0f);
    EXPECT_EQ(hips.t.z, 3.0f);
    EXPECT_EQ(m_Set->m_DefaultPose->m_X[2].s.x, 1.0f) << "scale is not read";

    SkeletonPose* pose = CreateSkeletonPose(*avatar->m_AvatarSkeleton, m_Blobs);
    // Node i gets x = 10 + i, so a value found on a transform tells which node it came from.
    for (uint32_t i = 0; i < 6; ++i)
        pose->m_X[i].t = BlobFloat3{10.0f + i, 0.0f, 0.0f, 0.0f};
    pose->m_X[3].q = BlobFloat4{0.0f, 1.0f, 0.0f, 0.0f};
    pose->m_X[3].s = BlobFloat3{5.0f, 5.0f, 5.0f, 0.0f};

    // Spine's object is destroyed: its slot empties and the write passes it by.
    t[2]->InvokeEventCallbacks(kObjectEventWillDestroy);
    EXPECT_EQ(m_Set->m_Transforms[2], nullptr);
    EXPECT_EQ(m_Set->m_Transforms[3], t[3]);
    // Other events leave the slots alone.
    t[3]->InvokeEventCallbacks(kObjectEventBecameInvisible);
    EXPECT_EQ(m_Set->m_Transforms[3], t[3]);

    m_Set->WritePose(*pose, 0, 0);
    EXPECT_EQ(t[0]->GetLocalPosition().x, 10.0f);
    EXPECT_EQ(t[1]->GetLocalPosition().x, 11.0f);
    // Spine still has its original position, not 12, since its slot was null during the write.
    EXPECT_EQ(t[2]->GetLocalPosition().x, 0.0f);
    EXPECT_EQ(t[3]->GetLocalPosition().x, 13.0f);
    EXPECT_EQ(t[3]->GetLocalRotation().y, 1.0f);
    EXPECT_EQ(t[3]->GetLocalScale().x, 1.0f) << "scale is never written";
    EXPECT_EQ(t[4]->GetLocalPosition().x, 0.0f) << "an unbound node was written";

    // From a first node on, or from the node count (nothing).
    pose->m_X[0].t.x = 20.0f;
    pose->m_X[3].t.x = 23.0f;
    // Starting at node 1 leaves the root at 10 although the pose now holds 20, while Head moves to
    // 23.
    m_Set->WritePose(*pose, 1, 0);
    EXPECT_EQ(t[0]->GetLocalPosition().x, 10.0f);
    EXPECT_EQ(t[3]->GetLocalPosition().x, 23.0f);
    pose->m_X[3].t.x = 33.0f;
    // The first node equals the node count, so the range is empty and Head keeps 23 instead of
    // taking 33.
    m_Set->WritePose(*pose, 6, 0);
    EXPECT_EQ(t[3]->GetLocalPosition().x, 23.0f);
    DestroySkeletonPose(pose, m_Blobs);
}

TEST_F(BoundTransformSetTest, DestroyStopsListening)
{
    const std::vector<Transform*> t = MakeBody();
    const AvatarConstant* avatar = MakeAvatar(kBody, {2});
    m_Set = BoundTransformSet::Create(*t[0], *avatar, m_Blobs);
    ASSERT_NE(m_Set, nullptr);
    EXPECT_TRUE(t[2]->HasAnyEventCallback());
    BoundTransformSet::Destroy(m_Set, m_Blobs);
    // Clearing the member keeps TearDown from destroying the same set a second time.
    m_Set = nullptr;
    // All transforms are checked, not just Spine, because Hips and the root were bound as its
    // ancestors.
    for (Transform* transform : t)
    {
        EXPECT_FALSE(transform->HasAnyEventCallback());
    }
    BoundTransformSet::Destroy(nullptr, m_Blobs);
}

TEST_F(BoundTransformSetTest, ExposedFormKeepsDirectChildrenThatStandForNodes)
{
    const std::vector<Transform*> t = MakeTree({{"Root", -1}, {"Hips", 0}, {"Spine", 1}, {"Unknown", 0}, {"Prop", 0}});
    const AvatarConstant* avatar = MakeAvatar(kBody, {2});
    m_Set = BoundTransformSet::CreateExposed(*t[0], *avatar, m_Blobs);
    ASSERT_NE(m_Set, nullptr);
    EXPECT_EQ(m_Set->m_NodeCount, 0u);
    EXPECT_EQ(m_Set->m_ChangeMask, 0u);
    EXPECT_EQ(m_Set->m_DefaultPose, nullptr);
    // Hips and Prop are named in the avatar; Spine is no direct child, Unknown no name.
    ASSERT_EQ(m_Set->m_ExposedCount, 2u);
    EXPECT_EQ(m_Set->m_Exposed[0].m_Transform, t[1]);
    EXPECT_EQ(m_Set->m_Exposed[0].m_NameIndex, 1);
    EXPECT_EQ(m_Set->m_Exposed[0].m_SkeletonIndex, 1);
    // Prop is the root's fourth child but the second entry: children that stand for no node take
    // up no place in the list.
    EXPECT_EQ(m_Set->m_Exposed[1].m_Transform, t[4]);
    EXPECT_EQ(m_Set->m_Exposed[1].m_SkeletonIndex, 5);
    t[4]->InvokeEventCallbacks(kObjectEventWillDestroy);
    // A destroyed exposed transform leaves its entry in place with a null pointer, so the later
    // entries would keep their positions.
    EXPECT_EQ(m_Set->m_Exposed[1].m_Transform, nullptr);
}

namespace
{
// The hierarchy fixture with the skinned renderer's class set up, for children that stand for a
// skeleton node through their renderer's mesh.
class ExposedSkinnedSetTest : public BoundTransformSetTest
{
protected:
    // Replaces the base SetUp instead of extending it, since the renderer's class has to be
    // initialized before the message table is built.
    void SetUp() override
    {
        MessageHandlerTable& table = SetUpObjectModelForTest();
        Transform::InitializeClass();
        SkinnedMeshRenderer::InitializeClass();
        table.Build();
    }
    void TearDown() override
    {
        // The base teardown destroys the renderers, so their class is cleaned up only after it.
        BoundTransformSetTest::TearDown();
        SkinnedMeshRenderer::CleanupClass();
    }

    /// A skinned renderer on `transform`'s GameObject drawing a mesh whose root bone is `rootBone`
    /// (a mesh of no vertices; null mesh for `withMesh` false).
    void GiveSkinnedMesh(Transform& transform, const char* rootBone, bool withMesh = true)
    {
        SkinnedMeshRenderer* renderer =
            static_cast<SkinnedMeshRenderer*>(CreateObjectOfType(SkinnedMeshRenderer::GetClassTypeRecord()));
        m_Objects.push_back(renderer);
        renderer->Reset();
        transform.GetGameObjectPtr()->AppendComponent(*renderer);
        if (!withMesh)
            return;
        Mesh* mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
        // The mesh goes to the front of the list, ahead of the renderer that was added at the
        // back, which fixes their relative order in the list that teardown receives.
        m_Objects.insert(m_Objects.begin(), mesh);
        mesh->SetRootBoneNameHash(rootBone[0] != '\0' ? ReferenceCrc(rootBone) : 0u);
        renderer->SetMesh(mesh);
        // A failing ASSERT leaves only this helper, not the calling test, and it requires the
        // helper to return void.
        ASSERT_EQ(renderer->GetMesh(), mesh);
    }
};
} // namespace

TEST_F(ExposedSkinnedSetTest, ASkinnedChildStandsForItsMeshsRootBone)
{
    // Body (skinned, root bone Hips/Spine) and Cape (skinned, root bone unknown to the skeleton)
    // carry names the skeleton does not know; Prop is named but skinned with Hips/Spine/Head as
    // its root bone; Boots is skinned with no mesh; Hat names nothing and has no renderer.
    const std::vector<Transform*> t = MakeTree({{"Root", -1}, {"Body", 0}, {"Cape", 0}, {"Prop", 0}, {"Boots", 0}, {"Hat", 0}});
    GiveSkinnedMesh(*t[1], "Hips/Spine");
    GiveSkinnedMesh(*t[2], "Tail");
    GiveSkinnedMesh(*t[3], "Hips/Spine/Head");
    GiveSkinnedMesh(*t[4], "", false);
    const AvatarConstant* avatar = MakeAvatar(kBody, {2});
    m_Set = BoundTransformSet::CreateExposed(*t[0], *avatar, m_Blobs);
    ASSERT_NE(m_Set, nullptr);
    struct Row
    {
        Transform* transform;
        int32_t nameIndex;
        int32_t skeletonIndex;
    };
    // Body has no known name, hence -1, and gets node 2 from its mesh. For Prop the mesh wins over
    // the name: name index 5, yet node 3. Cape's root bone "Tail" is no path of kBody, so Cape is
    // dropped, as are Boots and Hat.
    const Row expected[] = {
        {t[1], -1, 2},
        {t[3], 5, 3},
    };
    ASSERT_EQ(m_Set->m_ExposedCount, 2u);
    for (uint32_t i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(m_Set->m_Exposed[i].m_Transform, expected[i].transform);
        EXPECT_EQ(m_Set->m_Exposed[i].m_NameIndex, expected[i].nameIndex);
        EXPECT_EQ(m_Set->m_Exposed[i].m_SkeletonIndex, expected[i].skeletonIndex);
    }

    // Without a skeleton the root bones lead nowhere: only the named child stays.
    BoundTransformSet::Destroy(m_Set, m_Blobs);
    // The skeleton is removed from a copy, leaving the avatar itself as it was.
    AvatarConstant unskinned = *avatar;
    unskinned.m_AvatarSkeleton = nullptr;
    m_Set = BoundTransformSet::CreateExposed(*t[0], unskinned, m_Blobs);
    ASSERT_NE(m_Set, nullptr);
    ASSERT_EQ(m_Set->m_ExposedCount, 1u);
    EXPECT_EQ(m_Set->m_Exposed[0].m_Transform, t[3]);
    // With no root bone to look up, the name decides: the node index falls back to the name index,
    // 5 instead of the earlier 3.
    EXPECT_EQ(m_Set->m_Exposed[0].m_SkeletonIndex, 5);
}
