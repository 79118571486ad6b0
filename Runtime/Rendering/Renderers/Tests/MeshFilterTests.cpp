/*
 * Checks how a mesh filter hands its mesh to the renderer on the same GameObject and how often it
 * announces a change. The tests drive the filter through its setters, primitive creation,
 * instantiation and destruction, then read the renderer's cached mesh and local bounds and the
 * counter raised by the fixture's message handler. Earlier steps of a test may already have raised
 * that counter, so tests that assert it set it to zero just before the step they measure. The last
 * test covers the stored form, including a field stored under an older name.
 */
#include <gtest/gtest.h>

#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Player/Geometry/PrimitiveServices.h"
#include "Runtime/Rendering/Renderers/MeshReference.h"
#include "Runtime/Rendering/Renderers/Tests/MeshRendererTestSupport.h"
#include "Runtime/Serialization/TypeChecked/FieldRenameRegistry.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeIterator.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeNode.h"

namespace
{
// Differs from the cube's box, so finding it in a renderer later proves that the bounds were not
// computed again.
const AABB kMeshFilterTestMarkerBounds(Vector3f(7.0f, 7.0f, 7.0f), Vector3f(7.0f, 7.0f, 7.0f));

/// A filter as data stored before the mesh field got its current name.
struct MeshFilterWithOldMeshName
{
    StoredReference<GameObjectReferenceNames> m_GameObject;
    StoredReference<MeshReferenceNames> m_LodMesh;

    // Must equal the type name that the last test passes to ReadTypeChecked, because the rename
    // applies to that type.
    static const char* GetTypeString() { return "MeshFilter"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_GameObject, "m_GameObject");
        // This name ends up in the stored type tree. The current filter calls the field m_Mesh, so
        // a plain match by name cannot connect the two and the rename registry has to.
        transfer.Transfer(m_LodMesh, "m_LodMesh");
    }
};

using MeshFilterTest = MeshRendererTest;
} // namespace

TEST_F(MeshFilterTest, EverySetRefreshesTheRendererAndAnnouncesTheMeshEvenWhenUnchanged)
{
    // Both ways to set a mesh, by instance ID and by pointer, must reach the renderer.
    Mesh& mesh = MakeCubeMesh(true);
    GameObject& gameObject = MakeGameObjectWith({MeshFilter::GetClassTypeRecord(), MeshRenderer::GetClassTypeRecord()});
    MeshFilter& filter = FilterOf(gameObject);
    MeshRenderer& renderer = RendererOf(gameObject);
    MeshFilterChangedCount() = 0;

    filter.SetSharedMesh(mesh.GetInstanceID());
    EXPECT_EQ(renderer.GetCachedMesh(), &mesh);
    ExpectBoundsNear(renderer.GetRendererData().m_LocalBounds, mesh.GetBounds());
    // The second set of the same mesh computes the bounds again.
    renderer.GetRendererData().m_LocalBounds = kMeshFilterTestMarkerBounds;
    filter.SetMesh(&mesh);
    ExpectBoundsNear(renderer.GetRendererData().m_LocalBounds, mesh.GetBounds());
    // One announcement for each set, although the second brought no new mesh; a shortcut for equal
    // values would leave 1 here.
    EXPECT_EQ(MeshFilterChangedCount(), 2);
    EXPECT_EQ(renderer.GetCachedMeshID(), mesh.GetInstanceID());

    // Null is accepted as "no mesh": the renderer drops its cached mesh, its bounds shrink to a
    // point at the origin, and the change is announced like the others.
    filter.SetMesh(nullptr);
    EXPECT_EQ(renderer.GetCachedMesh(), nullptr);
    ExpectBoundsNear(renderer.GetRendererData().m_LocalBounds, AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)));
    EXPECT_EQ(MeshFilterChangedCount(), 3);
}

TEST_F(MeshFilterTest, AFilterWithoutRendererStoresTheMeshAndStillAnnouncesIt)
{
    // With no renderer to refresh, the filter must still keep the ID and send its message.
    Mesh& mesh = MakeCubeMesh(true);
    GameObject& gameObject = MakeGameObjectWith({MeshFilter::GetClassTypeRecord()});
    MeshFilterChangedCount() = 0;
    FilterOf(gameObject).SetSharedMesh(mesh.GetInstanceID());
    EXPECT_EQ(FilterOf(gameObject).GetSharedMesh(), mesh.GetInstanceID());
    EXPECT_EQ(MeshFilterChangedCount(), 1);
}

TEST_F(MeshFilterTest, PrimitiveCreationGivesTheFilterItsMeshThroughTheFilter)
{
    Mesh& mesh = MakeCubeMesh(true);
    GameObject& gameObject = MakeGameObjectWith({MeshFilter::GetClassTypeRecord(), MeshRenderer::GetClassTypeRecord()});
    // The renderer's cached mesh below shows that this route does more than write the filter's
    // field.
    GetPrimitiveServices().SetSharedMesh(FilterOf(gameObject), mesh.GetInstanceID());
    EXPECT_EQ(FilterOf(gameObject).GetSharedMesh(), mesh.GetInstanceID());
    EXPECT_EQ(RendererOf(gameObject).GetCachedMesh(), &mesh);
}

TEST_F(MeshFilterTest, ARendererAddedAfterTheFilterGetsTheFiltersMeshAtOnce)
{
    Mesh& mesh = MakeCubeMesh(true);
    GameObject& gameObject = MakeGameObjectWith({MeshFilter::GetClassTypeRecord()});
    // The mesh is set while there is no renderer to receive it, and it is not set again later. The
    // renderer can therefore only have it from its own attachment.
    FilterOf(gameObject).SetSharedMesh(mesh.GetInstanceID());
    MeshRenderer& renderer = static_cast<MeshRenderer&>(Attach(gameObject, *MeshRenderer::GetClassTypeRecord()));
    EXPECT_EQ(renderer.GetCachedMeshID(), mesh.GetInstanceID());
    EXPECT_EQ(renderer.GetCachedMesh(), &mesh);
}

TEST_F(MeshFilterTest, TheInstantiatedMeshIsMadeOnceAndAnnouncedOnce)
{
    Mesh& shared = MakeCubeMesh(true);
    GameObject& gameObject = MakeGameObjectWith({MeshFilter::GetClassTypeRecord(), MeshRenderer::GetClassTypeRecord()});
    MeshFilter& filter = FilterOf(gameObject);
    filter.SetSharedMesh(shared.GetInstanceID());
    // Reset after the shared mesh is set, so the count covers the two instantiation calls alone.
    MeshFilterChangedCount() = 0;

    Mesh* first = filter.GetInstantiatedMesh();
    ASSERT_NE(first, nullptr);
    // The filter made this mesh, not a fixture helper, so the test hands it over for clean-up
    // itself.
    Adopt(first);
    Mesh* second = filter.GetInstantiatedMesh();
    EXPECT_EQ(second, first);
    EXPECT_NE(first, &shared);
    // The first call copies the shared mesh, stores the copy in the filter and announces it. The
    // second finds the filter already holding its own copy and returns that in silence.
    EXPECT_EQ(MeshFilterChangedCount(), 1);
    EXPECT_EQ(filter.GetSharedMesh(), first->GetInstanceID());
    EXPECT_EQ(RendererOf(gameObject).GetCachedMesh(), first);
}

TEST_F(MeshFilterTest, TheInstantiatedMeshOfAnEmptyFilterIsANewEmptyMesh)
{
    GameObject& gameObject = MakeGameObjectWith({MeshFilter::GetClassTypeRecord()});
    Mesh* made = FilterOf(gameObject).GetInstantiatedMesh();
    ASSERT_NE(made, nullptr);
    Adopt(made);
    // No source mesh means zero vertices rather than a null result, and the filter now names the
    // new mesh.
    EXPECT_EQ(made->GetVertexCount(), 0u);
    EXPECT_EQ(FilterOf(gameObject).GetSharedMesh(), made->GetInstanceID());
}

TEST_F(MeshFilterTest, TheInstantiatedMeshKeepsTheRenderersStaticBatchRange)
{
    Mesh& shared = MakeCubeMesh(true);
    GameObject& gameObject = MakeGameObjectWith({MeshFilter::GetClassTypeRecord(), MeshRenderer::GetClassTypeRecord()});
    MeshFilter& filter = FilterOf(gameObject);
    MeshRenderer& renderer = RendererOf(gameObject);
    filter.SetSharedMesh(shared.GetInstanceID());
    // Instantiation gives the renderer a different mesh, which would normally clear its static
    // batch range. The copy has the same sub-meshes, so the range of one sub-mesh starting at 1
    // must survive.
    renderer.SetStaticBatchInfo(1, 1);
    Mesh* own = filter.GetInstantiatedMesh();
    Adopt(own);
    EXPECT_EQ(renderer.GetStaticBatchInfo().firstSubMesh, 1);
    EXPECT_EQ(renderer.GetStaticBatchInfo().subMeshCount, 1);
}

TEST_F(MeshFilterTest, DestroyingTheGameObjectEmptiesTheRenderersMeshFirst)
{
    Mesh& mesh = MakeCubeMesh(true);
    struct Case
    {
        const char* name;
        bool withMesh;
    };
    for (const Case& row : {Case{"with a mesh", true}, Case{"without a mesh", false}})
    {
        SCOPED_TRACE(row.name);
        GameObject& gameObject =
            MakeGameObjectWith({MeshFilter::GetClassTypeRecord(), MeshRenderer::GetClassTypeRecord()});
        MeshRenderer& renderer = RendererOf(gameObject);
        if (row.withMesh)
            FilterOf(gameObject).SetSharedMesh(mesh.GetInstanceID());
        // A renderer already without a mesh is left alone: its bounds are not computed again.
        renderer.GetRendererData().m_LocalBounds = kMeshFilterTestMarkerBounds;
        // The expected count is 1 for both rows, so the announcement does not depend on the filter
        // having had a mesh.
        MeshFilterChangedCount() = 0;
        // The components stay alive after this call, which is why the renderer can still be
        // inspected; the fixture destroys them at tear-down.
        gameObject.SetBeingDestroyed();
        EXPECT_EQ(renderer.GetCachedMeshID(), 0);
        EXPECT_EQ(renderer.GetCachedMesh(), nullptr);
        EXPECT_EQ(MeshFilterChangedCount(), 1);
        if (!row.withMesh)
            ExpectBoundsNear(renderer.GetRendererData().m_LocalBounds, kMeshFilterTestMarkerBounds);
    }
}

TEST_F(MeshFilterTest, TheStoredFormIsTheMeshReferenceAndAcceptsTheOldFieldName)
{
    Mesh& mesh = MakeCubeMesh(true);
    MeshFilter& stored = static_cast<MeshFilter&>(*CreateObjectOfType(MeshFilter::GetClassTypeRecord()));
    Adopt(&stored);
    stored.SetSharedMesh(mesh.GetInstanceID());
    StoredObject current;
    {
        TypeTreeBuildTransfer build;
        // The tree describes the layout and the bytes hold the values; both are taken from the
        // same filter.
        build.Init(&current.tree, 0, &stored, int32_t(sizeof(MeshFilter)));
        build.TransferRoot(stored, "MeshFilter");
        current.bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(stored);
    }
    const TypeTreeIterator root = current.tree.Root();
    EXPECT_STREQ(root.Name(), "Base");
    EXPECT_STREQ(root.Type(), "MeshFilter");
    // The GameObject reference comes first, so the mesh is the second child; the null check on its
    // successor below proves that nothing follows it.
    const TypeTreeIterator meshField = root.FirstChild().Next();
    ASSERT_FALSE(meshField.IsNull());
    EXPECT_STREQ(meshField.Name(), "m_Mesh");
    EXPECT_STREQ(meshField.Type(), "PPtr<Mesh>");
    EXPECT_EQ(meshField.GetNode().m_MetaFlag & 0xFFFFu, 0u);
    EXPECT_TRUE(meshField.Next().IsNull());

    MeshFilter& read = static_cast<MeshFilter&>(*CreateObjectOfType(MeshFilter::GetClassTypeRecord()));
    Adopt(&read);
    EXPECT_FALSE(ReadStoredBytes<BinaryStreamReadTransfer>(current.bytes, read).outOfRange);
    EXPECT_EQ(read.GetSharedMesh(), mesh.GetInstanceID());

    MeshFilterWithOldMeshName old;
    // Only the mesh reference is filled in; the GameObject reference keeps its default.
    old.m_LodMesh.m_InstanceID = mesh.GetInstanceID();
    StoredObject oldStored = StoreObject(old);
    MeshFilter& renamed = static_cast<MeshFilter&>(*CreateObjectOfType(MeshFilter::GetClassTypeRecord()));
    Adopt(&renamed);
    // Reading compares the stored tree with the current fields and finds m_LodMesh through the
    // registry. Without that rename the filter would end up with no mesh.
    EXPECT_FALSE(
        ReadTypeChecked(oldStored.tree, oldStored.bytes, renamed, 0, GetFieldRenameRegistry(), "MeshFilter").outOfRange);
    EXPECT_EQ(renamed.GetSharedMesh(), mesh.GetInstanceID());
}
