/*
 * Drives the skinned mesh update system through the fixture's real transforms, renderers and
 * update passes, and checks what ends up in slots, hierarchy records, cached matrices, bounds and
 * vertex buffers. A typical test builds a small bone chain, runs an update so that a record is
 * built, changes one input, then updates again and compares. RunRendererUpdate(true) begins a new
 * frame with a pre-update, while RunRendererUpdate(false) is a further update within the same
 * frame. Slots, the renderer registry and key interest are process-wide, so tests look up a
 * renderer's slot instead of assuming an index.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Objects/TransformDispatch/TransformHierarchyChangeDispatch.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Skinning/SkinnedHierarchyRecord.h"
#include "Runtime/Rendering/Skinning/SkinnedMeshUpdateState.h"
#include "Runtime/Rendering/Skinning/Tests/SkinnedUpdateTestFixture.h"

namespace
{
// Asks the change dispatch about the one hierarchy entry this Transform occupies. Handle and index
// are fetched afresh on each call, because re-parenting can move a Transform to another hierarchy
// or index.
bool IsKeyWatched(const Transform& key)
{
    const TransformHandle handle = key.GetTransformAccess();
    return TransformHierarchyChangeDispatch::IsSystemInterested(handle.hierarchy, handle.index, GetSkinnedKeySystem());
}

// Centre and extent are both tested, since a box made from an empty min/max union can go wrong in
// either. One bad axis is enough to fail.
bool IsBoundsFinite(const AABB& box)
{
    for (int axis = 0; axis < 3; ++axis)
        if (!std::isfinite(box.m_Center[axis]) || !std::isfinite(box.m_Extent[axis]))
            return false;
    return true;
}
} // namespace

// The expected flag is the OR of three inputs: visible, updated offscreen, and having a root bone.
// Each input has a row in which it is the only one set, so dropping any of them from the condition
// fails a row.
TEST_F(SkinnedUpdateTestFixture, AlwaysUpdateFollowsVisibilityOffscreenAndRootBone)
{
    struct Row
    {
        const char* name;
        bool visible;
        bool offscreen;
        bool rootBone;
        bool expected;
    };
    const Row rows[] = {
        {"hidden, no offscreen, no root", false, false, false, false},
        {"visible", true, false, false, true},
        {"updated offscreen", false, true, false, true},
        {"root bone", false, false, true, true},
        {"all three", true, true, true, true},
    };
    Mesh& mesh = MakeCylinder();
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Transform& root = MakeTransform(nullptr);
        Transform& lower = MakeTransform(&root);
        // Created hidden, without a root bone and, as the next checks confirm, not always updated.
        // Renderers of earlier rows stay in the scene, so each row works on a slot of its own.
        SkinnedMeshRenderer& renderer = MakeSkinnedRenderer(&root, {&lower, &lower}, &mesh);
        const int32_t slot = SlotOf(renderer);
        EXPECT_FALSE(SkinnedMeshUpdateSystem::IsAlwaysUpdated(slot));
        EXPECT_TRUE(SkinnedMeshUpdateSystem::IsStale(slot)) << "a new slot has no record";
        if (row.visible)
            renderer.BecameVisible();
        renderer.SetUpdateWhenOffscreen(row.offscreen);
        if (row.rootBone)
            renderer.SetRootBone(&lower);
        EXPECT_EQ(SkinnedMeshUpdateSystem::IsAlwaysUpdated(slot), row.expected);
        // The offscreen state is kept apart from the combined flag: in the "visible" row the slot
        // is always updated and still not marked as updated offscreen.
        EXPECT_EQ(SkinnedMeshUpdateSystem::IsUpdatedOffscreen(slot), row.offscreen);
        // Taking the inputs back clears it again.
        if (row.visible)
            renderer.BecameInvisible();
        // The inputs have to be withdrawn together before the final check, since any one left
        // behind would keep the combined flag set.
        renderer.SetUpdateWhenOffscreen(false);
        renderer.SetRootBone(nullptr);
        EXPECT_FALSE(SkinnedMeshUpdateSystem::IsAlwaysUpdated(slot));
    }
}

// Uses a poisoned cache to tell whether an update touched the renderer: the matrix gets x = 100,
// and if that value survives the update, nobody rewrote it.
TEST_F(SkinnedUpdateTestFixture, HiddenRendererWithoutRootBoneRefreshesOnlyWhenItsTransformMoves)
{
    Mesh& mesh = MakeCylinder();
    Transform& root = MakeTransform(nullptr);
    Transform& lower = MakeTransform(&root);
    Transform& upper = MakeTransform(&lower, Vector3f(0.0f, 1.0f, 0.0f));
    SkinnedMeshRenderer& renderer = MakeSkinnedRenderer(&root, {&lower, &upper}, &mesh);
    // A visible neighbour is refreshed every frame; the hidden one must not be swept along.
    SkinnedMeshRenderer& neighbour = MakeSkinnedRenderer(&root, {&lower, &upper}, &mesh);
    neighbour.BecameVisible();
    const int32_t slot = SlotOf(renderer);
    // The first update builds the records and handles the changes caused by the set-up. Without it
    // the poison below would be overwritten by that leftover work and prove nothing.
    RunRendererUpdate(true);
    ASSERT_NE(SkinnedMeshUpdateSystem::GetRecord(slot), nullptr);
    EXPECT_FALSE(SkinnedMeshUpdateSystem::IsStale(slot));
    PoisonWorldMatrix(neighbour);

    PoisonWorldMatrix(renderer);
    RunRendererUpdate(true);
    EXPECT_TRUE(IsPoisoned(renderer)) << "nothing moved and nothing asks for a refresh";
    EXPECT_FALSE(IsPoisoned(neighbour)) << "visible: refreshed every frame";

    // The parent sits at the origin, so a local z of 2 is also the world z. It is read back at row
    // 2, column 3, the z translation of the matrix.
    renderer.GetGameObjectPtr()->GetTransform()->SetLocalPosition(Vector3f(0.0f, 0.0f, 2.0f));
    RunRendererUpdate(true);
    EXPECT_FALSE(IsPoisoned(renderer));
    EXPECT_FLOAT_EQ(renderer.GetRendererData().m_WorldMatrix.Get(2, 3), 2.0f);

    // With a root bone it is refreshed every frame, through its record again.
    renderer.SetRootBone(&root);
    EXPECT_TRUE(SkinnedMeshUpdateSystem::IsAlwaysUpdated(slot));
    // Lets the change of root bone settle and confirms a record before poisoning, so that the
    // refresh checked next comes from the per-frame queue and not from the change itself.
    RunRendererUpdate(true);
    ASSERT_NE(SkinnedMeshUpdateSystem::GetRecord(slot), nullptr);
    PoisonWorldMatrix(renderer);
    RunRendererUpdate(true);
    EXPECT_FALSE(IsPoisoned(renderer)) << "queued by the pre-update although nothing moved";
    EXPECT_FALSE(SkinnedMeshUpdateSystem::IsPendingUpdate(slot)) << "the full update empties the queue";
    // A full update without a pre-update handles changed Transforms only.
    PoisonWorldMatrix(renderer);
    // Passing false skips the pre-update that queues always-updated renderers. Nothing has moved
    // either, so the poison stays although this renderer has a root bone.
    RunRendererUpdate(false);
    EXPECT_TRUE(IsPoisoned(renderer));
}

// Covers a two-bone renderer whose second bone is gone. The missing bone must count as identity
// while the remaining bone keeps its real matrix, with the same results with and without a record.
TEST_F(SkinnedUpdateTestFixture, MissingOrDestroyedBonesGiveIdentityAndTheRecordStillBuilds)
{
    Mesh& mesh = MakeCylinder();
    Transform& root = MakeTransform(nullptr);
    Transform& lower = MakeTransform(&root, Vector3f(1.0f, 0.0f, 0.0f));
    Transform& upper = MakeTransform(&lower, Vector3f(0.0f, 1.0f, 0.0f));
    SkinnedMeshRenderer& renderer = MakeSkinnedRenderer(&root, {&lower, &upper}, &mesh);
    // The reference is taken while the bone is alive. Afterwards Forget compares only its address
    // with the fixture's list, so the destroyed object is not read.
    GameObject& upperObject = *upper.GetGameObjectPtr();
    DestroyGameObject(upperObject);
    Forget(upperObject);

    Matrix4x4f lowerWorld;
    lower.ComputeWorldMatrix(lowerWorld);
    // Points into the mesh's own storage, so the mesh's bind poses must not be changed while the
    // loop uses it.
    const Matrix4x4f* bindPoses = mesh.GetGeometry().m_BindPoses.data();
    Matrix4x4f space = Matrix4x4f::identity;
    space.SetTranslate(Vector3f(0.0f, 0.0f, -3.0f));
    // Once without a record (the record-less reads of Transforms), once through the record.
    for (const bool withRecord : {false, true})
    {
        SCOPED_TRACE(withRecord ? "through the record" : "without a record");
        if (withRecord)
        {
            RunRendererUpdate(true);
            ASSERT_NE(SkinnedMeshUpdateSystem::GetRecord(SlotOf(renderer)), nullptr);
        }
        else
        {
            // No update has run yet in the first pass, but marking the renderer stale makes the
            // absence of a record explicit and the assertion below checks it.
            SkinnedMeshUpdateSystem::MarkRendererStale(renderer);
            ASSERT_EQ(SkinnedMeshUpdateSystem::GetRecord(SlotOf(renderer)), nullptr);
        }
        Matrix4x4f bones[2];
        // One bone out of two is found, and that is enough for true. The result is false when no
        // bone is found, as shown at the end of the test.
        EXPECT_TRUE(SkinnedMeshUpdateSystem::CalculateBoneWorldMatrices(renderer, bones, 2));
        ExpectSkinnedMatrixNear(bones[0], lowerWorld);
        ExpectSkinnedMatrixNear(bones[1], Matrix4x4f::identity);
        Matrix4x4f skin[2];
        EXPECT_TRUE(SkinnedMeshUpdateSystem::CalculateSkinMatrices(renderer, space, bindPoses, skin, 2));
        // The order is bind pose first, then bone to world, then world into the target space. For
        // bone 0 the bone adds x = 1 and the space adds z = -3 on top of the bind pose.
        ExpectSkinnedMatrixNear(skin[0], space * lowerWorld * bindPoses[0]);
        // With identity in place of the missing bone's world matrix, the product shrinks to the
        // space times the bind pose.
        ExpectSkinnedMatrixNear(skin[1], space * bindPoses[1]);
        // More bones than the renderer has.
        Matrix4x4f three[3];
        // The request for three matrices exceeds the renderer's two bones and is refused as a
        // whole. The array still has three elements, so a wrongly accepted request would write
        // inside it.
        EXPECT_FALSE(SkinnedMeshUpdateSystem::CalculateBoneWorldMatrices(renderer, three, 3));
        EXPECT_FALSE(SkinnedMeshUpdateSystem::CalculateSkinMatrices(renderer, space, bindPoses, three, 3));
    }
    // No bone found at all: false, though the matrices are identities.
    SkinnedMeshRenderer& none = MakeSkinnedRenderer(&root, {nullptr, nullptr}, &mesh);
    // A null bone was passed on by the fixture as instance ID 0. Finding no bone does not prevent
    // the record from being built; it shows up only in the return value of the calculation.
    RunRendererUpdate(true);
    EXPECT_NE(SkinnedMeshUpdateSystem::GetRecord(SlotOf(none)), nullptr);
    Matrix4x4f bones[2];
    EXPECT_FALSE(SkinnedMeshUpdateSystem::CalculateBoneWorldMatrices(none, bones, 2));
}

// A record covers a single transform hierarchy. If a bone or the root bone lies under a different
// root, no record can be made, yet the renderer must still follow its own moves.
TEST_F(SkinnedUpdateTestFixture, BoneInAnotherHierarchyLeavesNoRecordAndTheRecordLessPathServes)
{
    Mesh& mesh = MakeCylinder();
    Transform& root = MakeTransform(nullptr);
    Transform& lower = MakeTransform(&root);
    // Has no parent and therefore forms a hierarchy of its own, separate from root and lower.
    Transform& elsewhere = MakeTransform(nullptr, Vector3f(4.0f, 0.0f, 0.0f));
    struct Row
    {
        const char* name;
        bool rootElsewhere;
    };
    for (const Row& row : {Row{"a bone", false}, Row{"the root bone", true}})
    {
        SCOPED_TRACE(row.name);
        SkinnedMeshRenderer& renderer =
            MakeSkinnedRenderer(&root, {&lower, row.rootElsewhere ? &lower : &elsewhere}, &mesh);
        if (row.rootElsewhere)
            renderer.SetRootBone(&elsewhere);
        // Moves the renderer to z = 1 and then z = 2. Checking twice shows that the slot stays
        // stale after a failed build and that the next update still refreshes the renderer.
        ExpectRefreshedWithoutRecord(renderer, Vector3f(0.0f, 0.0f, 1.0f));
    }
}

// The renderer is assembled by hand because MakeSkinnedRenderer sets the local bounds, which would
// end the dirty state this test starts from.
TEST_F(SkinnedUpdateTestFixture, DirtyLocalBoundsKeepTheSlotStaleUntilTheyAreSet)
{
    Mesh& mesh = MakeCylinder();
    Transform& root = MakeTransform(nullptr);
    Transform& lower = MakeTransform(&root);
    GameObject& gameObject = MakeGameObjectWith({Transform::GetClassTypeRecord(), SkinnedMeshRenderer::GetClassTypeRecord()});
    // Parenting, mesh and bones are set before activation, so the renderer enters the scene
    // complete except for its local bounds.
    ASSERT_TRUE(gameObject.GetTransform()->SetParent(&root, 0));
    auto& renderer = *static_cast<SkinnedMeshRenderer*>(FindComponentOfType(gameObject, *SkinnedMeshRenderer::GetClassTypeRecord()));
    renderer.SetMesh(&mesh);
    const int32_t ids[2] = {lower.GetInstanceID(), lower.GetInstanceID()};
    renderer.SetBones(ids, 2);
    gameObject.Activate();
    ASSERT_TRUE(renderer.IsAABBDirty());
    RunRendererUpdate(true);
    // The update has run, so the slot is not merely waiting for its first one: the dirty bounds
    // are what hold the record back.
    EXPECT_TRUE(SkinnedMeshUpdateSystem::IsStale(SlotOf(renderer)));
    EXPECT_EQ(SkinnedMeshUpdateSystem::GetRecord(SlotOf(renderer)), nullptr);

    const AABB bounds(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(0.5f, 0.5f, 0.5f));
    renderer.SetLocalAABB(bounds);
    RunRendererUpdate(true);
    const SkinnedHierarchyRecord* record = SkinnedMeshUpdateSystem::GetRecord(SlotOf(renderer));
    ASSERT_NE(record, nullptr);
    ExpectBoundsNear(record->localBounds, bounds);
    // A later SetLocalAABB reaches the current record at once.
    const AABB moved(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(2.0f, 2.0f, 2.0f));
    renderer.SetLocalAABB(moved);
    // No update runs between the call and this check, so SetLocalAABB itself must write through to
    // the record. The record is looked up again and the older pointer is not reused.
    ExpectBoundsNear(SkinnedMeshUpdateSystem::GetRecord(SlotOf(renderer))->localBounds, moved);
}

// Interest in a key is shared by the records that use it. It has to survive the loss of one record
// and end with the last, otherwise the other renderer would miss hierarchy changes.
TEST_F(SkinnedUpdateTestFixture, RenderersSharingAKeyKeepItsInterestUntilTheLastRecordGoes)
{
    Mesh& mesh = MakeCylinder();
    // Key holds two renderers and one bone for each, beside them: the lowest Transform over each
    // renderer and its bones is Key.
    Transform& key = MakeTransform(nullptr);
    Transform& boneA = MakeTransform(&key);
    Transform& boneB = MakeTransform(&key);
    SkinnedMeshRenderer& a = MakeSkinnedRenderer(&key, {&boneA, &boneA}, &mesh);
    SkinnedMeshRenderer& b = MakeSkinnedRenderer(&key, {&boneB, &boneB}, &mesh);
    RunRendererUpdate(true);
    ASSERT_NE(SkinnedMeshUpdateSystem::GetRecord(SlotOf(a)), nullptr);
    ASSERT_NE(SkinnedMeshUpdateSystem::GetRecord(SlotOf(b)), nullptr);
    // The record stores the instance ID of the key's GameObject, not that of its Transform.
    EXPECT_EQ(SkinnedMeshUpdateSystem::GetRecord(SlotOf(a))->key, key.GetGameObjectPtr()->GetInstanceID());
    EXPECT_EQ(SkinnedMeshUpdateSystem::GetRecord(SlotOf(b))->key, key.GetGameObjectPtr()->GetInstanceID());
    EXPECT_TRUE(IsKeyWatched(key));

    SkinnedMeshUpdateSystem::MarkRendererStale(a);
    EXPECT_TRUE(IsKeyWatched(key)) << "b's record still uses the key";
    SkinnedMeshUpdateSystem::MarkRendererStale(b);
    // With both records dropped nothing uses the key any more, so interest left behind here would
    // be a leak.
    EXPECT_FALSE(IsKeyWatched(key));

    // Re-parenting anything under the key drops both records.
    RunRendererUpdate(true);
    ASSERT_NE(SkinnedMeshUpdateSystem::GetRecord(SlotOf(a)), nullptr);
    ASSERT_NE(SkinnedMeshUpdateSystem::GetRecord(SlotOf(b)), nullptr);
    Transform& extra = MakeTransform(nullptr);
    // The new child goes under boneA, which b does not use. Both records are dropped all the same,
    // because the change is noticed at the key they share.
    ASSERT_TRUE(extra.SetParent(&boneA, 0));
    EXPECT_TRUE(SkinnedMeshUpdateSystem::IsStale(SlotOf(a)));
    EXPECT_TRUE(SkinnedMeshUpdateSystem::IsStale(SlotOf(b)));
    EXPECT_EQ(SkinnedMeshUpdateSystem::GetRecord(SlotOf(a)), nullptr);
    EXPECT_EQ(SkinnedMeshUpdateSystem::GetRecord(SlotOf(b)), nullptr);
    // Dropping the records through a hierarchy change must release the interest just as marking
    // them stale did.
    EXPECT_FALSE(IsKeyWatched(key));
    RunRendererUpdate(true);
    EXPECT_NE(SkinnedMeshUpdateSystem::GetRecord(SlotOf(a)), nullptr) << "rebuilt at the next update";
}

// Deactivation takes the renderer out of the system without destroying it. Slot, record and key
// interest have to go together, and the freed index is handed to the next renderer.
TEST_F(SkinnedUpdateTestFixture, RemovedRendererFreesItsSlotForTheNextOne)
{
    Mesh& mesh = MakeCylinder();
    Transform& root = MakeTransform(nullptr);
    Transform& lower = MakeTransform(&root);
    SkinnedMeshRenderer& first = MakeSkinnedRenderer(&root, {&lower, &lower}, &mesh);
    RunRendererUpdate(true);
    // Remembered before deactivation, because afterwards the renderer reports -1 and the old slot
    // could no longer be inspected.
    const int32_t slot = SlotOf(first);
    ASSERT_NE(SkinnedMeshUpdateSystem::GetRecord(slot), nullptr);
    first.GetGameObjectPtr()->SetActive(false);
    EXPECT_EQ(SlotOf(first), -1);
    EXPECT_EQ(SkinnedMeshUpdateSystem::GetRenderer(slot), nullptr);
    EXPECT_EQ(SkinnedMeshUpdateSystem::GetRecord(slot), nullptr);
    // Renderer and bone are both children of root, which makes root the key of the record that was
    // just dropped.
    EXPECT_FALSE(IsKeyWatched(root));
    SkinnedMeshRenderer& second = MakeSkinnedRenderer(&root, {&lower, &lower}, &mesh);
    EXPECT_EQ(SlotOf(second), slot);
    // The reused slot must start stale and must not take over anything from the record of its
    // former owner.
    EXPECT_TRUE(SkinnedMeshUpdateSystem::IsStale(slot));
}

// Destroys a renderer that has a live record, once with the renderer under the key and once with
// it outside the key's subtree. The second case matters because cleanup cannot then rely on the
// key being an ancestor of the renderer.
TEST_F(SkinnedUpdateTestFixture, ADestroyedRendererLeavesNoRecordOrInterestWhereverItSat)
{
    Mesh& mesh = MakeCylinder();
    struct Row
    {
        const char* what;
        bool besideItsBones;  // under the hierarchy root next to the bones' subtree, its root bone there
    };
    for (const Row& row : {Row{"above its bones", false}, Row{"beside its bones", true}})
    {
        SCOPED_TRACE(row.what);
        Transform& top = MakeTransform(nullptr);
        Transform& skeleton = MakeTransform(&top, Vector3f(0.0f, 0.0f, 2.0f));
        Transform& lower = MakeTransform(&skeleton);
        Transform& upper = MakeTransform(&lower, Vector3f(0.0f, 1.0f, 0.0f));
        SkinnedMeshRenderer& renderer = MakeSkinnedRenderer(row.besideItsBones ? &top : &skeleton, {&lower, &upper}, &mesh);
        if (row.besideItsBones)
            renderer.SetRootBone(&skeleton);
        RunRendererUpdate(true);
        const int32_t slot = SlotOf(renderer);
        const SkinnedHierarchyRecord* record = SkinnedMeshUpdateSystem::GetRecord(slot);
        ASSERT_NE(record, nullptr);
        // Both rows arrive at skeleton. In the first it is the renderer's parent; in the second
        // the renderer hangs under top, and skeleton is the key because it is the root bone and
        // holds the bones.
        Transform& key = row.besideItsBones ? skeleton : *renderer.GetGameObjectPtr()->GetTransform()->GetParent();
        EXPECT_EQ(record->key, key.GetGameObjectPtr()->GetInstanceID());
        ASSERT_TRUE(IsKeyWatched(key));

        // Fetched while the renderer exists, since the renderer disappears together with its
        // GameObject.
        GameObject& dying = *renderer.GetGameObjectPtr();
        DestroyGameObject(dying);
        Forget(dying);
        EXPECT_EQ(SkinnedMeshUpdateSystem::GetRenderer(slot), nullptr);
        EXPECT_EQ(SkinnedMeshUpdateSystem::GetRecord(slot), nullptr);
        EXPECT_FALSE(IsKeyWatched(key));
        // The bones keep moving and updating without the renderer; its slot serves the next one.
        upper.SetLocalPosition(Vector3f(0.0f, 2.0f, 0.0f));
        // Would reach the destroyed renderer if the system still held an entry for it, as a bone
        // of its former skeleton has just moved.
        RunRendererUpdate(true);
        SkinnedMeshRenderer& next = MakeSkinnedRenderer(&skeleton, {&lower, &upper}, &mesh);
        EXPECT_EQ(SlotOf(next), slot);
        RunRendererUpdate(true);
        EXPECT_NE(SkinnedMeshUpdateSystem::GetRecord(slot), nullptr);
        // Forget comes first here because the GameObject is reached through next, which is no
        // longer valid once it is destroyed. Destroying it also leaves the slot free before the
        // next row.
        Forget(*next.GetGameObjectPtr());
        DestroyGameObject(*next.GetGameObjectPtr());
    }
}

// Compares the bounds from the update with a union computed independently from the mesh's bone
// boxes, under a moved and scaled root and a rotated bone.
TEST_F(SkinnedUpdateTestFixture, BoneBoxesDriveTheBoundsOfARendererUpdatedOffscreen)
{
    Mesh& mesh = MakeCylinder();
    Transform& root = MakeTransform(nullptr, Vector3f(2.0f, 0.0f, 0.0f));
    root.SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
    Transform& lower = MakeTransform(&root);
    Transform& upper = MakeTransform(&lower, Vector3f(0.0f, 1.0f, 0.0f));
    const float half = std::sqrt(0.5f);
    // A quaternion holds the sine and cosine of half the angle. Both are sqrt(0.5) here, the
    // values for 45 degrees, so the bone turns by 90 degrees about z and its box changes axes.
    upper.SetLocalRotation(Quaternionf(0.0f, 0.0f, half, half));
    SkinnedMeshRenderer& renderer = MakeSkinnedRenderer(&root, {&lower, &upper}, &mesh);
    renderer.SetUpdateWhenOffscreen(true);
    RunRendererUpdate(true);
    const SkinnedHierarchyRecord* record = SkinnedMeshUpdateSystem::GetRecord(SlotOf(renderer));
    ASSERT_NE(record, nullptr);
    // Confirms that the record is set to use bone boxes. Otherwise the bounds below could come
    // from the local box and still happen to contain the expected union.
    ASSERT_EQ(record->bonesBounds, 1);

    // The test's own union of the mesh's bone boxes carried by each bone's world matrix.
    MinMaxAABB expected;
    const dynamic_array<MinMaxAABB>& boxes = mesh.GetBoneBounds();
    Transform* bones[2] = {&lower, &upper};
    for (int k = 0; k < 2; ++k)
    {
        Matrix4x4f world;
        bones[k]->ComputeWorldMatrix(world);
        // The three bits of corner choose min or max for x, y and z. Corner 5, binary 101, takes
        // max x, min y and max z.
        for (int corner = 0; corner < 8; ++corner)
        {
            const Vector3f point((corner & 1) ? boxes[k].m_Max.x : boxes[k].m_Min.x,
                (corner & 2) ? boxes[k].m_Max.y : boxes[k].m_Min.y, (corner & 4) ? boxes[k].m_Max.z : boxes[k].m_Min.z);
            expected.Encapsulate(world.MultiplyPoint3(point));
        }
    }
    const RendererData& data = renderer.GetRendererData();
    // The corner union is never larger than centre and |M| extent; both hold the shape.
    for (int axis = 0; axis < 3; ++axis)
    {
        // Containment is checked, not equality, because the system may produce a looser box. The
        // small margin absorbs rounding.
        EXPECT_LE(data.m_WorldBounds.GetMin()[axis], expected.m_Min[axis] + 1e-4f) << axis;
        EXPECT_GE(data.m_WorldBounds.GetMax()[axis], expected.m_Max[axis] - 1e-4f) << axis;
    }
    // The draw matrix is rigid: the root's scale is carried by the skinned vertices.
    Matrix4x4f rigid;
    rigid.SetTR(Vector3f(2.0f, 0.0f, 0.0f), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
    ExpectSkinnedMatrixNear(data.m_WorldMatrix, rigid);
    AABB expectedLocal;
    // Local bounds have to match the rigid draw matrix. With a translation of x = 2 and no
    // rotation, the local box is the world box shifted by -2 in x, and the scale stays in its
    // extent.
    InverseTransformAABB(data.m_WorldBounds, Vector3f(2.0f, 0.0f, 0.0f), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), expectedLocal);
    ExpectBoundsNear(data.m_LocalBounds, expectedLocal);
}

TEST_F(SkinnedUpdateTestFixture, EveryBoneBoxEmptyFallsBackToTheLocalBoundsInsteadOfInfiniteOnes)
{
    // A skin whose weights are all zero grows no bone box.
    Mesh& mesh = *MakeMesh();
    mesh.ResizeVertices(3, 0x01);
    const Matrix4x4f poses[2] = {Matrix4x4f::identity, Matrix4x4f::identity};
    mesh.SetBindposes(poses, 2);
    // Value-initialised, so each weight is zero and no vertex contributes to a bone's box.
    BoneWeights4 weights[3] = {};
    ASSERT_TRUE(mesh.SetBoneWeights(weights, 3));
    Transform& root = MakeTransform(nullptr, Vector3f(0.0f, 5.0f, 0.0f));
    root.SetLocalScale(Vector3f(3.0f, 3.0f, 3.0f));
    Transform& lower = MakeTransform(&root);
    SkinnedMeshRenderer& renderer = MakeSkinnedRenderer(&root, {&lower, &lower}, &mesh);
    renderer.SetUpdateWhenOffscreen(true);
    RunRendererUpdate(true);
    const SkinnedHierarchyRecord* record = SkinnedMeshUpdateSystem::GetRecord(SlotOf(renderer));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->bonesBounds, 1);
    // Bone bounds are still selected but there are no boxes to unite. This combination must lead
    // to the fallback, since a union over nothing has no usable extent.
    EXPECT_EQ(record->boundsCount, 0);
    const RendererData& data = renderer.GetRendererData();
    // Asserted first, so that an infinite result is reported as such and not as a confusing
    // mismatch in the comparisons below.
    ASSERT_TRUE(IsBoundsFinite(data.m_WorldBounds));
    // m_AABB (centre (0, 1, 0), extent (0.5, 1, 0.5)) through the root scaled by 3 at (0, 5, 0).
    ExpectBoundsNear(data.m_WorldBounds, AABB(Vector3f(0.0f, 8.0f, 0.0f), Vector3f(1.5f, 3.0f, 1.5f)));
    // The draw matrix is rigid, so going back to local removes the root's y = 5 but not its scale:
    // the centre becomes 8 - 5 = 3 and the extent is unchanged.
    ExpectBoundsNear(data.m_LocalBounds, AABB(Vector3f(0.0f, 3.0f, 0.0f), Vector3f(1.5f, 3.0f, 1.5f)));
}

// Three ways in which bone boxes cannot be matched to the bones. In each the record is refused,
// and the renderer must still be refreshed with finite bounds.
TEST_F(SkinnedUpdateTestFixture, BoneBoxesThatCannotServeTheBonesLeaveNoRecordAndTheRecordLessPathServes)
{
    Transform& root = MakeTransform(nullptr, Vector3f(0.0f, 2.0f, 0.0f));
    Transform& lower = MakeTransform(&root);
    Transform& upper = MakeTransform(&lower, Vector3f(0.0f, 1.0f, 0.0f));
    Mesh& twoBones = *MakeMesh();
    MakeSkinnedUpdateBoneMesh(twoBones, 2);
    // Two bind poses and two bone boxes, but the second vertex names bone 2.
    Mesh& strayIndex = *MakeMesh();
    MakeSkinnedUpdateBoneMesh(strayIndex, 2);
    BoneWeights4 weights[2] = {};
    weights[0].weight[0] = weights[1].weight[0] = 1.0f;
    // With two bones the usable indices are 0 and 1. SetBoneWeights accepts index 2 nevertheless,
    // so the mismatch has to be caught when the record is built.
    weights[1].boneIndex[0] = 2;
    ASSERT_TRUE(strayIndex.SetBoneWeights(weights, 2));
    struct Row
    {
        const char* what;
        Mesh* mesh;
        std::vector<Transform*> bones;
    };
    const Row rows[] = {
        {"no mesh", nullptr, {&lower, &upper}},
        {"more bones than bone boxes", &twoBones, {&lower, &upper, &upper}},
        {"a skin index past the bones", &strayIndex, {&lower, &upper}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        SkinnedMeshRenderer& renderer = MakeSkinnedRenderer(&root, row.bones, row.mesh);
        // Offscreen updating is what brings the bone boxes into play; without it these rows would
        // not test them.
        renderer.SetUpdateWhenOffscreen(true);
        ExpectRefreshedWithoutRecord(renderer, Vector3f(1.0f, 0.0f, 0.0f));
    }
}

TEST_F(SkinnedUpdateTestFixture, DrawMatrixIsFullForARendererThatDoesNotSkinVertices)
{
    // A mesh without bone weights, under a scaled root: the renderer draws with the full matrix
    // and keeps m_AABB as its local bounds. With bone weights the matrix is rigid instead.
    Mesh& plain = *MakeMesh();
    plain.ResizeVertices(3, 0x01);
    Mesh& skinned = MakeCylinder();
    struct Row
    {
        const char* name;
        Mesh* mesh;
        bool full;
    };
    for (const Row& row : {Row{"no bone weights", &plain, true}, Row{"bone weights", &skinned, false}})
    {
        SCOPED_TRACE(row.name);
        Transform& root = MakeTransform(nullptr, Vector3f(1.0f, 0.0f, 0.0f));
        root.SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
        Transform& lower = MakeTransform(&root);
        SkinnedMeshRenderer& renderer = MakeSkinnedRenderer(&root, {&lower, &lower}, row.mesh);
        // The root bone stands at the same place as the renderer, whose local transform is the
        // identity. Both rows therefore share one pose and differ in the mesh alone.
        renderer.SetRootBone(&root);
        RunRendererUpdate(true);
        ASSERT_NE(SkinnedMeshUpdateSystem::GetRecord(SlotOf(renderer)), nullptr);
        const RendererData& data = renderer.GetRendererData();
        EXPECT_FLOAT_EQ(data.m_WorldMatrix.Get(0, 0), row.full ? 2.0f : 1.0f);
        EXPECT_EQ(data.m_TransformType & 1u, row.full ? 1u : 0u) << "uniform scale kept only with the full matrix";
        // The default box, centre (0, 1, 0) and extent (0.5, 1, 0.5), is doubled and moved by x =
        // 1. World bounds are the same in both rows; what differs is how matrix and local bounds
        // divide the scale.
        const AABB worldExpected(Vector3f(1.0f, 2.0f, 0.0f), Vector3f(1.0f, 2.0f, 1.0f));
        ExpectBoundsNear(data.m_WorldBounds, worldExpected);
        ExpectBoundsNear(data.m_LocalBounds, row.full ? renderer.GetAABB()
                                                      : AABB(Vector3f(0.0f, 2.0f, 0.0f), Vector3f(1.0f, 2.0f, 1.0f)));
    }
}

TEST_F(SkinnedUpdateTestFixture, PreviousWorldMatrixAdvancesOncePerFrame)
{
    Mesh& mesh = MakeCylinder();
    Transform& root = MakeTransform(nullptr);
    Transform& lower = MakeTransform(&root);
    SkinnedMeshRenderer& renderer = MakeSkinnedRenderer(&root, {&lower, &lower}, &mesh);
    renderer.SetRootBone(&root);
    Transform& own = *renderer.GetGameObjectPtr()->GetTransform();
    // The renderer's own offset of x = 1 sits below the root bone, so it tells apart a matrix
    // taken from the root bone and one taken from the renderer itself.
    own.SetLocalPosition(Vector3f(1.0f, 0.0f, 0.0f));
    RunRendererUpdate(true);
    const RendererData& data = renderer.GetRendererData();
    EXPECT_FLOAT_EQ(data.m_PreviousWorldMatrix.Get(0, 3), data.m_WorldMatrix.Get(0, 3)) << "just added: no motion";

    root.SetLocalPosition(Vector3f(3.0f, 0.0f, 0.0f));
    RunRendererUpdate(true);
    // Copied into plain floats because data refers to the live cache, which the next update
    // changes.
    const float previous = data.m_PreviousWorldMatrix.Get(0, 3);
    const float current = data.m_WorldMatrix.Get(0, 3);
    EXPECT_NE(previous, current);
    // A second update in the same frame moves the matrix but not the previous one.
    root.SetLocalPosition(Vector3f(4.0f, 0.0f, 0.0f));
    RunRendererUpdate(false);
    EXPECT_FLOAT_EQ(data.m_PreviousWorldMatrix.Get(0, 3), previous);
    // The result is 4, the root bone's position. The renderer's own Transform would have given 4 +
    // 1 = 5.
    EXPECT_FLOAT_EQ(data.m_WorldMatrix.Get(0, 3), 4.0f);
}

TEST_F(SkinnedUpdateTestFixture, VisibleRenderersAreSelectedInSlotOrderByCloth)
{
    Mesh& mesh = MakeCylinder();
    Transform& root = MakeTransform(nullptr);
    Transform& lower = MakeTransform(&root);
    // Created first and left hidden, so it takes a slot but must not appear in the selection.
    SkinnedMeshRenderer& hidden = MakeSkinnedRenderer(&root, {&lower, &lower}, &mesh);
    SkinnedMeshRenderer& first = MakeSkinnedRenderer(&root, {&lower, &lower}, &mesh);
    SkinnedMeshRenderer& second = MakeSkinnedRenderer(&root, {&lower, &lower}, &mesh);
    (void)hidden;
    // Shown in the opposite order to their creation, so a list in order of becoming visible would
    // fail the checks below.
    second.BecameVisible();
    first.BecameVisible();
    RunRendererUpdate(true);
    dynamic_array<SkinnedMeshRenderer*> skinned(kMemTempAlloc);
    SkinnedMeshUpdateSystem::SkinVisibleRenderers(true, &skinned);
    ASSERT_EQ(skinned.size(), 2u);
    EXPECT_EQ(skinned[0], &first);
    EXPECT_EQ(skinned[1], &second);
    // None has a cloth: the cloth side selects nothing and leaves the list alone.
    dynamic_array<SkinnedMeshRenderer*> cloth(kMemTempAlloc);
    SkinnedMeshUpdateSystem::SkinVisibleRenderers(false, &cloth);
    EXPECT_TRUE(cloth.empty());
    SkinnedMeshUpdateSystem::CollectClothRenderers(cloth);
    EXPECT_TRUE(cloth.empty());
}

// Runs the same scene first with no workers of its own and then with seven, and requires equal
// bounds, so the result may not depend on how the work is divided.
TEST_F(SkinnedUpdateTestFixture, NoWorkersAndSevenWorkersGiveIdenticalBounds)
{
    // Workers of the job queue only for this test; a queue someone else made is left as it is.
    Mesh& mesh = MakeCylinder();
    std::vector<SkinnedMeshRenderer*> renderers;
    std::vector<Transform*> roots;
    for (int i = 0; i < 40; ++i)
    {
        Transform& root = MakeTransform(nullptr, Vector3f(float(i), 0.0f, 0.0f));
        Transform& lower = MakeTransform(&root);
        Transform& upper = MakeTransform(&lower, Vector3f(0.0f, 1.0f, 0.0f));
        SkinnedMeshRenderer& renderer = MakeSkinnedRenderer(&root, {&lower, &upper}, &mesh);
        // Even indices update offscreen and multiples of three are visible, which mixes the cases:
        // 0 is both, 1 neither, 2 offscreen only, 3 visible only.
        renderer.SetUpdateWhenOffscreen(i % 2 == 0);
        if (i % 3 == 0)
            renderer.BecameVisible();
        renderers.push_back(&renderer);
        roots.push_back(&root);
    }
    std::vector<std::vector<AABB>> results;
    for (const int32_t workers : {0, 7})
    {
        SCOPED_TRACE(workers);
        const bool ownQueue = workers != 0 && !IsJobQueueCreated();
        if (ownQueue)
            CreateJobQueue("SkinnedUpdateTestJobs", "SkinnedUpdateTestWorker", workers);
        for (size_t i = 0; i < roots.size(); ++i)
        {
            // This is the half angle, so root i turns by 0.2 * i radians about y. Turning the
            // roots also makes hidden renderers without a root bone refresh.
            const float angle = 0.1f * float(i);
            roots[i]->SetLocalRotation(Quaternionf(0.0f, std::sin(angle), 0.0f, std::cos(angle)));
        }
        RunRendererUpdate(true);
        std::vector<AABB> bounds;
        for (SkinnedMeshRenderer* renderer : renderers)
        {
            bounds.push_back(renderer->GetRendererData().m_WorldBounds);
            // The registry's copy is collected next to the renderer's cached bounds, so both
            // places the update writes are compared. Renderer r fills entries 2r and 2r + 1.
            bounds.push_back(GetRendererRegistry().GetBounds()[static_cast<size_t>(renderer->GetSceneHandle())]);
        }
        results.push_back(bounds);
        for (Transform* root : roots)
            root->SetLocalRotation(Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
        // Processes the return to the identity rotation, so the second pass starts from the same
        // pose as the first. It must also finish before the queue is destroyed.
        RunRendererUpdate(true);
        if (ownQueue)
            DestroyJobQueue();
    }
    ASSERT_EQ(results[0].size(), results[1].size());
    for (size_t i = 0; i < results[0].size(); ++i)
    {
        SCOPED_TRACE(i);
        // Compared without a tolerance on purpose of the test: the same inputs must give the same
        // numbers, however many workers share them.
        EXPECT_EQ(results[0][i].m_Center, results[1][i].m_Center);
        EXPECT_EQ(results[0][i].m_Extent, results[1][i].m_Extent);
    }
}

// A renderer with motion vectors keeps this frame's and the previous frame's skinned buffer. They
// must swap once per frame, whether the renderer is reached by the update jobs or by the catch-up
// for unmoved renderers.
TEST_F(SkinnedUpdateTestFixture, SkinnedBuffersSwapOncePerFrameWhicheverPathReachesTheRenderer)
{
    Mesh& mesh = MakeCylinder();
    Transform& root = MakeTransform(nullptr);
    Transform& lower = MakeTransform(&root);
    SkinnedMeshRenderer& renderer = MakeSkinnedRenderer(&root, {&lower, &lower}, &mesh);
    Transform& own = *renderer.GetGameObjectPtr()->GetTransform();
    RunRendererUpdate(true);
    ASSERT_TRUE(renderer.GetSkinnedMotionVectors());
    renderer.EnsureSkinnedVertexBuffer(false);
    SharedVertexBuffer* first = renderer.GetSkinnedVertexBuffer();
    ASSERT_NE(first, nullptr);

    // A new frame through the update jobs: this frame's buffer becomes the previous one.
    own.SetLocalPosition(Vector3f(1.0f, 0.0f, 0.0f));
    RunRendererUpdate(true);
    EXPECT_EQ(renderer.GetPreviousSkinnedVertexBuffer(), first);
    // After the first swap the current place is empty, as just one buffer exists so far.
    // EnsureSkinnedVertexBuffer then creates the second.
    EXPECT_EQ(renderer.GetSkinnedVertexBuffer(), nullptr);
    renderer.EnsureSkinnedVertexBuffer(false);
    SharedVertexBuffer* second = renderer.GetSkinnedVertexBuffer();
    ASSERT_NE(second, nullptr);
    // Another update within the frame swaps nothing.
    own.SetLocalPosition(Vector3f(2.0f, 0.0f, 0.0f));
    RunRendererUpdate(false);
    EXPECT_EQ(renderer.GetSkinnedVertexBuffer(), second);
    EXPECT_EQ(renderer.GetPreviousSkinnedVertexBuffer(), first);

    // A frame in which the renderer does not move: the previous-frame catch-up swaps, once.
    RunRendererUpdate(true);
    // The renderer is hidden, has no root bone and did not move. The swap therefore brings the
    // first buffer back as current and makes the second the previous one.
    EXPECT_EQ(renderer.GetSkinnedVertexBuffer(), first);
    EXPECT_EQ(renderer.GetPreviousSkinnedVertexBuffer(), second);
    RunRendererUpdate(false);
    EXPECT_EQ(renderer.GetSkinnedVertexBuffer(), first);
}

// GetTransformInfo must return current data without an update pass. In the scene it also refreshes
// the registry entry; outside there is no entry, so it must leave the registry alone.
TEST_F(SkinnedUpdateTestFixture, OneRendererIsBroughtUpToDateOnDemandInOrOutsideTheScene)
{
    Mesh& mesh = MakeCylinder();
    Transform& root = MakeTransform(nullptr);
    Transform& lower = MakeTransform(&root);
    SkinnedMeshRenderer& inScene = MakeSkinnedRenderer(&root, {&lower, &lower}, &mesh);
    RunRendererUpdate(true);
    // Stale and moved: the on-demand update rebuilds the record first and goes through it.
    SkinnedMeshUpdateSystem::MarkRendererStale(inScene);
    inScene.GetGameObjectPtr()->GetTransform()->SetLocalPosition(Vector3f(0.0f, 3.0f, 0.0f));
    const RendererData& data = static_cast<Renderer&>(inScene).GetTransformInfo();
    EXPECT_NE(SkinnedMeshUpdateSystem::GetRecord(SlotOf(inScene)), nullptr);
    EXPECT_FLOAT_EQ(data.m_WorldMatrix.Get(1, 3), 3.0f);
    // The registry must receive the new bounds in the same call, or the two copies would disagree
    // until the next full update.
    EXPECT_EQ(GetRendererRegistry().GetBounds()[static_cast<size_t>(inScene.GetSceneHandle())].m_Center,
        data.m_WorldBounds.m_Center);

    // Outside the scene there is no slot: the record-less way, no scene entry written.
    SkinnedMeshRenderer& outside = MakeSkinnedRenderer(&root, {&lower, &lower}, &mesh);
    outside.SetAllowedInScene(false);
    ASSERT_FALSE(outside.IsInScene());
    EXPECT_EQ(SlotOf(outside), -1);
    // A copy taken after the renderer left the scene, so the size already excludes it and later
    // writes to the registry cannot alter the values compared.
    const std::vector<AABB> before(GetRendererRegistry().GetBounds().begin(), GetRendererRegistry().GetBounds().end());
    outside.GetGameObjectPtr()->GetTransform()->SetLocalPosition(Vector3f(0.0f, 0.0f, 5.0f));
    EXPECT_FLOAT_EQ(static_cast<Renderer&>(outside).GetTransformInfo().m_WorldMatrix.Get(2, 3), 5.0f);
    // Asserted before the loop, which indexes the live registry by the size of the copy.
    ASSERT_EQ(GetRendererRegistry().GetBounds().size(), before.size());
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(GetRendererRegistry().GetBounds()[i].m_Center, before[i].m_Center) << "entry " << i;
}
