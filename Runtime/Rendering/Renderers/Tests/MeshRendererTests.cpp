/*
 * Exercises the mesh renderer in the steps that use it: flattening into render nodes on a job or
 * on the main thread, placing world bounds from moved transforms, holding static batch ranges,
 * forgetting deleted meshes, storage and unload marking. The flattening tests share one queue, one
 * builder and one item list; several run a main-thread pass first, so that the mesh's device view
 * exists before the job looks at it. Items the job cannot finish land in the builder's deferred
 * list and are flattened on the main thread afterwards. The placement tests call the transform
 * update directly with scene handles they assign themselves.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "Runtime/GfxDevice/Services/MeshDrawServices.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformHandle.h"
#include "Runtime/Player/Unloading/UnloadCandidates.h"
#include "Runtime/Player/Unloading/UnloadClassScans.h"
#include "Runtime/Player/Unloading/UnloadMarker.h"
#include "Runtime/Rendering/Core/MeshNodeDraws.h"
#include "Runtime/Rendering/Core/RenderBatchBuilder.h"
#include "Runtime/Rendering/Core/RendererUpdateManager.h"
#include "Runtime/Rendering/Culling/CullingOutput.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Renderers/Tests/MeshRendererTestSupport.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeIterator.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeNode.h"

namespace
{
// The bounds of a renderer without a mesh: a single point at the origin.
const AABB kMeshRendererTestEmptyBox(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));

// Adds a node queue and a batch builder to the fixture, so tests can call the flatten callbacks
// without the real queue builder. Builder prepares a run, the test calls a flatten callback on it,
// and RunDeferredOnMainThread finishes what a job left over. All three members are reused, so a
// new call to Builder invalidates what the previous one described.
class MeshRendererNodeTest : public MeshRendererTest
{
protected:
    void TearDown() override
    {
        // Nodes point at renderers, meshes and property blocks, so the queue lets go of them
        // before the base fixture destroys those objects.
        m_Queue.Cleanup();
        MeshRendererTest::TearDown();
    }

    /// A GameObject whose filter names `mesh` (null: no filter at all).
    MeshRenderer& MakeRendererOf(Mesh* mesh)
    {
        if (mesh == nullptr)
            return RendererOf(MakeGameObjectWith({MeshRenderer::GetClassTypeRecord()}));
        GameObject& gameObject =
            MakeGameObjectWith({MeshFilter::GetClassTypeRecord(), MeshRenderer::GetClassTypeRecord()});
        // Setting the mesh on the filter also fills the renderer's cached mesh, so the returned
        // renderer is ready to flatten.
        FilterOf(gameObject).SetSharedMesh(mesh->GetInstanceID());
        return RendererOf(gameObject);
    }

    /// A builder over `renderers`, with one node of room per item.
    RenderBatchBuilder& Builder(const std::vector<MeshRenderer*>& renderers)
    {
        // Refilling the list may move its storage. Tests may change items in place after this
        // call, but must not add any, because the builder holds a raw pointer to the data.
        m_Items.clear();
        for (MeshRenderer* renderer : renderers)
        {
            RenderBatchItem item;
            item.m_Renderer = renderer;
            m_Items.push_back(item);
        }
        m_Builder.m_Queue = &m_Queue;
        // Reserves a node for each item up front. Nodes are packed from m_FirstNode, so a deferred
        // item leaves its spare room at the end of the block and not in the middle.
        m_Builder.m_FirstNode = uint32_t(m_Queue.AddNodes(uint32_t(m_Items.size())));
        // The builder's run takes page cursor 1, while the main-thread pass over deferred items
        // takes cursor 0.
        m_Builder.m_PageCursor = &m_Queue.GetPageCursor(1);
        m_Builder.m_Items = m_Items.data();
        m_Builder.m_ItemCount = uint32_t(m_Items.size());
        m_Builder.m_Position = 0;
        m_Builder.m_NodeCount = 0;
        m_Builder.m_Deferred.clear();
        return m_Builder;
    }

    /// The main-thread pass over one deferred item, as the queue builder runs it after the jobs.
    void RunDeferredOnMainThread(uint32_t item)
    {
        RenderBatchBuilder single;
        single.m_Queue = &m_Queue;
        // Continues right behind the nodes already written. With one node from the job, the
        // deferred item gets the node at m_FirstNode + 1.
        single.m_FirstNode = m_Builder.m_FirstNode + m_Builder.m_NodeCount;
        single.m_PageCursor = &m_Queue.GetPageCursor(0);
        single.m_Items = m_Items.data();
        // The count is an end position, not a length: for item 1 the position is 1 and the count
        // 2, which leaves exactly that one item to visit.
        single.m_ItemCount = item + 1;
        single.m_Position = item;
        MeshRenderer::FlattenNodesMainThread(single);
        // Adds the new node to the main builder's count, so a further deferred item would go
        // behind it.
        m_Builder.m_NodeCount += single.m_NodeCount;
    }

    RenderNodeQueue m_Queue;
    RenderBatchBuilder m_Builder;
    std::vector<RenderBatchItem> m_Items;
};
} // namespace

TEST_F(MeshRendererNodeTest, ARendererWithoutMeshNeverGetsANodeAndIsNeverVisible)
{
    // Three ways to have no mesh are compared with a control that has one: no filter, a filter
    // without a mesh, and a mesh reported as deleted.
    Mesh& mesh = MakeCubeMesh(true);
    MeshRenderer& withoutFilter = MakeRendererOf(nullptr);
    GameObject& emptyFilter = MakeGameObjectWith({MeshFilter::GetClassTypeRecord(), MeshRenderer::GetClassTypeRecord()});
    MeshRenderer& deleted = MakeRendererOf(&mesh);
    MeshRenderer& drawn = MakeRendererOf(&mesh);
    RendererRegistry& registry = GetRendererRegistry();
    for (MeshRenderer* renderer : {&withoutFilter, &RendererOf(emptyFilter), &deleted, &drawn})
        renderer->GetGameObjectPtr()->Activate();
    // Only this renderer is told of the deletion. The mesh itself stays alive, since the control
    // renderer still draws it.
    deleted.OnMeshDeleted(&mesh);
    for (MeshRenderer* renderer : {&withoutFilter, &RendererOf(emptyFilter), &deleted})
    {
        ExpectBoundsNear(renderer->GetRendererData().m_LocalBounds, kMeshRendererTestEmptyBox);
        // The context gets no node index and no page cursor, since a renderer without a mesh must
        // be turned away with kNoRenderNode.
        RenderNodeFlattenContext context;
        context.m_Renderer = renderer;
        EXPECT_EQ(renderer->AddAsRenderNode(m_Queue, context), kNoRenderNode);

        // Its empty box sits inside a view, which culls it in; drawing nothing, it is not visible.
        ASSERT_TRUE(renderer->IsInScene());
        for (MeshRenderer* seen : {renderer, &drawn})
        {
            // The culling list numbers dynamic nodes from zero, while scene handles count the
            // static ones first. With 2 static nodes, for example, handle 5 becomes index 3.
            int32_t visibleIndex = seen->GetSceneHandle() - registry.GetStaticNodeCount();
            CullingOutput view;
            view.m_Visible[kSceneNodeListDynamic] = IndexList{&visibleIndex, 1, 1};
            // Each renderer goes through its own view of one visible entry, so the two results
            // cannot influence each other through a shared list.
            registry.UpdateVisibilityAfterCulling(view);
        }
        EXPECT_FALSE(renderer->IsVisibleInScene());
        EXPECT_TRUE(drawn.IsVisibleInScene()) << "the renderer of a mesh in the same view";
        // Two end-of-frame updates without culling in between make the control invisible again, so
        // the next round cannot pass on a leftover result.
        registry.UpdateEndOfFrameVisibility();
        registry.UpdateEndOfFrameVisibility();
        EXPECT_FALSE(drawn.IsVisibleInScene());
    }
    RenderBatchBuilder& builder = Builder({&withoutFilter, &RendererOf(emptyFilter), &deleted});
    MeshRenderer::FlattenNodesJob(builder);
    EXPECT_EQ(builder.m_NodeCount, 0u);
    // All three items are consumed although none gave a node. None was deferred either, because
    // the main thread could not draw them any better.
    EXPECT_EQ(builder.m_Position, 3u);
    EXPECT_TRUE(builder.m_Deferred.empty());
    // Rewinds the same builder, so the main-thread callback has to make the same decision for the
    // same three items.
    builder.m_Position = 0;
    MeshRenderer::FlattenNodesMainThread(builder);
    EXPECT_EQ(builder.m_NodeCount, 0u);
}

TEST_F(MeshRendererNodeTest, PendingChangesAreDeferredByTheJobAndFlattenedByTheMainThreadInTheSameFrame)
{
    // This mesh still has its changes pending. Uploading them is left to the main thread, so the
    // job must pass the item on.
    Mesh& pending = MakeCubeMesh(false);
    Mesh& drawn = MakeCubeMesh(true);
    MeshRenderer& waiting = MakeRendererOf(&pending);
    MeshRenderer& ready = MakeRendererOf(&drawn);
    // One main-thread pass first, as the frame before: the ready mesh's view is built.
    RenderBatchBuilder& warmUp = Builder({&ready});
    MeshRenderer::FlattenNodesMainThread(warmUp);
    // Drops the warm-up node before the measured pass; the mesh keeps the device view that was
    // built.
    m_Queue.Cleanup();

    RenderBatchBuilder& builder = Builder({&waiting, &ready});
    MeshRenderer::FlattenNodesJob(builder);
    ASSERT_EQ(builder.m_Deferred.size(), 1u);
    // The deferred list holds positions in the item list, and the waiting renderer stands at 0.
    // The ready one behind it is still flattened in the same call.
    EXPECT_EQ(builder.m_Deferred[0], 0u);
    EXPECT_EQ(builder.m_NodeCount, 1u);
    EXPECT_EQ(m_Queue.GetNode(builder.m_FirstNode).m_ComponentInstanceID, ready.GetInstanceID());
    // The change flags must survive the job: if it cleared them, the main thread would see nothing
    // left to upload.
    EXPECT_NE(pending.GetFlags() & (kMeshVertexDataChanged | kMeshIndicesChanged), 0);

    RunDeferredOnMainThread(builder.m_Deferred[0]);
    EXPECT_EQ(builder.m_NodeCount, 2u);
    EXPECT_EQ(pending.GetFlags() & (kMeshVertexDataChanged | kMeshIndicesChanged), 0);
    // The order of nodes follows completion and not item order: the waiting renderer was item 0
    // but takes the second node.
    const RenderNode& node = m_Queue.GetNode(builder.m_FirstNode + 1);
    EXPECT_EQ(node.m_ComponentInstanceID, waiting.GetInstanceID());
    EXPECT_EQ(node.m_MeshBatchID, pending.GetMeshID());
    EXPECT_NE(node.m_CustomData, nullptr);
    EXPECT_EQ(node.m_DrawCallback, &DrawMeshRenderNode);
    EXPECT_EQ(node.m_CleanupCallback, &ReleaseMeshRenderNode);
    EXPECT_NE(node.m_BatchedDrawCallback, nullptr);
}

TEST_F(MeshRendererNodeTest, AMaterialNotReadyDefersTheJobItemWithoutKeepingAReference)
{
    Mesh& mesh = MakeCubeMesh(true);
    // Created without further preparation, so the job finds it not ready while the main-thread
    // pass can deal with it.
    Material* material = static_cast<Material*>(CreateObjectOfType(Material::GetClassTypeRecord()));
    Adopt(material);
    MeshRenderer& renderer = MakeRendererOf(&mesh);
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(material->GetInstanceID(), 0);
    // A property block is shared by reference count with the nodes that use it, which makes it a
    // good witness for a reference left behind.
    ShaderParameterSheet& block = renderer.GetWritablePropertyBlock();
    // A main-thread pass builds the mesh's device view, as the frame before would have.
    MeshRenderer::FlattenNodesMainThread(Builder({&renderer}));
    m_Queue.Cleanup();
    // Taken once the warm-up nodes are cleaned up, as the base for both comparisons below.
    const int32_t references = block.GetRefCount();

    RenderBatchBuilder& builder = Builder({&renderer});
    MeshRenderer::FlattenNodesJob(builder);
    EXPECT_EQ(builder.m_NodeCount, 0u);
    ASSERT_EQ(builder.m_Deferred.size(), 1u);
    // The item is flattened again later, so a reference taken by the abandoned attempt would have
    // no node left to release it. The count must be exactly what it was.
    EXPECT_EQ(block.GetRefCount(), references);
    // The reserved node must carry no materials from the attempt that was given up.
    EXPECT_EQ(m_Queue.GetNode(builder.m_FirstNode).m_Materials, nullptr);
    RunDeferredOnMainThread(builder.m_Deferred[0]);
    ASSERT_EQ(builder.m_NodeCount, 1u);
    const RenderNode& node = m_Queue.GetNode(builder.m_FirstNode);
    EXPECT_EQ(node.m_MaterialCount, 1);
    EXPECT_EQ(node.m_RendererData.m_CustomProperties, &block);
    // The node that was really made holds one reference, which the queue's clean-up gives back.
    EXPECT_EQ(block.GetRefCount(), references + 1);
}

TEST_F(MeshRendererNodeTest, FlattenCallbacksMarkNodesBatchableAndSingleNodesCarryNoBatchingFlags)
{
    Mesh& mesh = MakeCubeMesh(true);
    MeshRenderer& plain = MakeRendererOf(&mesh);
    MeshRenderer& batched = MakeRendererOf(&mesh);
    batched.SetMaterialCount(1);
    // A range of one sub-mesh makes this renderer statically batched, which is the one difference
    // between the two that the flags must show.
    batched.SetStaticBatchInfo(1, 1);
    // The order matters: the main-thread round comes first and builds the device view. In the job
    // round both items can then give nodes at once, as the count of 2 demands.
    for (bool mainThread : {true, false})
    {
        SCOPED_TRACE(mainThread ? "main thread" : "job");
        RenderBatchBuilder& builder = Builder({&plain, &batched});
        if (mainThread)
            MeshRenderer::FlattenNodesMainThread(builder);
        else
            MeshRenderer::FlattenNodesJob(builder);
        ASSERT_EQ(builder.m_NodeCount, 2u);
        EXPECT_EQ(m_Queue.GetNode(builder.m_FirstNode).m_DrawFlags,
            kRenderNodeDrawFlagBatchable | kRenderNodeDrawFlagNotStaticBatched);
        // Still batchable, but without the flag that says it is not statically batched.
        EXPECT_EQ(m_Queue.GetNode(builder.m_FirstNode + 1).m_DrawFlags, kRenderNodeDrawFlagBatchable);
        m_Queue.Cleanup();
    }
    RenderNodeFlattenContext context;
    context.m_Renderer = &plain;
    // On this path the caller adds the node and passes its index in; the renderer fills that node
    // and returns the same index.
    context.m_NodeIndex = uint32_t(m_Queue.AddNode());
    context.m_PageCursor = &m_Queue.GetPageCursor(0);
    const uint32_t index = plain.AddAsRenderNode(m_Queue, context);
    ASSERT_EQ(index, context.m_NodeIndex);
    // A node made singly takes part in no batching, so even the plain renderer, which had two
    // flags above, has none here.
    EXPECT_EQ(m_Queue.GetNode(index).m_DrawFlags, 0u);
    EXPECT_EQ(m_Queue.GetNode(index).m_MeshBatchID, mesh.GetMeshID());
    EXPECT_EQ(m_Queue.GetNode(index).m_DrawCallback, &DrawMeshRenderNode);
}

TEST_F(MeshRendererNodeTest, ItemsMarkedForNoNodeAreSkippedAndAnotherTypeEndsTheRun)
{
    Mesh& mesh = MakeCubeMesh(true);
    MeshRenderer& first = MakeRendererOf(&mesh);
    MeshRenderer& skipped = MakeRendererOf(&mesh);
    RenderBatchBuilder& builder = Builder({&first, &skipped, &first});
    // Changes the items in place after Builder; the builder sees it because it points at this
    // list.
    m_Items[1].m_Flags = kRenderBatchItemNoNode;
    m_Items[2].m_Renderer = nullptr;
    MeshRenderer::FlattenNodesMainThread(builder);
    EXPECT_EQ(builder.m_NodeCount, 1u);
    // Item 0 gives the node and item 1 is passed over. Item 2, which is no mesh renderer, stops
    // the run without being consumed, so the position stays at 2 for whoever handles that item.
    EXPECT_EQ(builder.m_Position, 2u);
}

namespace
{
// A renderer of another type at the start of a page whose preceding page cannot be read: looking
// at it as a mesh renderer (whose Component part lies before this base) faults.
class GuardedForeignRenderer
{
public:
    GuardedForeignRenderer()
    {
        m_PageSize = size_t(sysconf(_SC_PAGESIZE));
        // Reserves two pages in one mapping, so the one to be blocked lies directly before the one
        // that holds the object.
        m_Pages = mmap(nullptr, 2 * m_PageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // On failure m_Renderer stays null, which the test asserts against before using it.
        if (m_Pages == MAP_FAILED)
            return;
        mprotect(m_Pages, m_PageSize, PROT_NONE);
        // Placed at the very start of the second page. With pages of 4096 bytes the object begins
        // at offset 4096, and a read at 4095 already faults.
        m_Renderer = new (static_cast<char*>(m_Pages) + m_PageSize) Foreign();
    }
    ~GuardedForeignRenderer()
    {
        // The object was built with placement new, so its destructor is called by hand, and before
        // its page is unmapped.
        if (m_Renderer != nullptr)
            m_Renderer->~Foreign();
        if (m_Pages != MAP_FAILED)
            munmap(m_Pages, 2 * m_PageSize);
    }
    RendererInterface* Get() const { return m_Renderer; }

private:
    // The least that makes a renderer of another type: the type passed to the base is what the run
    // must notice, and the answers are all zero.
    struct Foreign final : RendererInterface
    {
        Foreign() : RendererInterface(kRendererTypeSprite) {}
        int32_t GetLayer() const override { return 0; }
        int32_t GetMaterialCount() const override { return 0; }
        int32_t GetMaterialID(int32_t) const override { return 0; }
    };
    size_t m_PageSize = 0;
    void* m_Pages = MAP_FAILED;
    Foreign* m_Renderer = nullptr;
};
} // namespace

// Runs longer than the distance the job looks ahead for a renderer's memory, ending before
// another type, before the builder's last item and before items past the builder's count that
// are not renderers at all: each node holds its own renderer's data, and nothing beyond a run's
// mesh renderers is read.
TEST_F(MeshRendererNodeTest, ALongRunGivesEachRendererItsOwnNodeAndReadsNothingPastItsMeshRenderers)
{
    Mesh& cube = MakeCubeMesh(true);
    Mesh& other = MakeCubeMesh(true);
    // The list has 68 items: 40 mesh renderers at 0 to 39, one of another type at 40, 3 more mesh
    // renderers at 41 to 43, and 24 at 44 to 67 beyond the builder's count.
    constexpr uint32_t kRun = 40;
    constexpr uint32_t kTail = 3;
    constexpr uint32_t kPastCount = 24;
    std::vector<MeshRenderer*> renderers;
    for (uint32_t i = 0; i < kRun + 1 + kTail + kPastCount; ++i)
    {
        // Meshes alternate in groups of seven: 0 to 6 use the cube, 7 to 13 the other mesh. Layer
        // and material count change with each step too, so a node filled from a neighbour's data
        // would show.
        MeshRenderer& renderer = MakeRendererOf(i / 7 % 2 == 0 ? &cube : &other);
        renderer.GetGameObjectPtr()->SetLayer(i % 32);
        renderer.SetMaterialCount(int32_t(i % 3));
        renderers.push_back(&renderer);
    }
    // The frame before builds both meshes' device views on the main thread.
    MeshRenderer::FlattenNodesMainThread(Builder({renderers[0], renderers[7]}));
    m_Queue.Cleanup();

    GuardedForeignRenderer foreign;
    ASSERT_NE(foreign.Get(), nullptr);
    RenderBatchBuilder& builder = Builder(renderers);
    // Replaces the mesh renderer at index 40 after the builder is set up, which works because the
    // builder reads this same list.
    m_Items[kRun].m_Renderer = foreign.Get();
    // Not renderers: any read through them faults.
    for (uint32_t i = kRun + 1 + kTail; i < m_Items.size(); ++i)
        m_Items[i].m_Renderer = reinterpret_cast<RendererInterface*>(uintptr_t(8 + 16 * i));
    // Lowers the end to 44, so the 24 bad pointers are still in memory right behind the last valid
    // item, where reading ahead too far would hit them.
    builder.m_ItemCount = kRun + 1 + kTail;

    MeshRenderer::FlattenNodesJob(builder);
    EXPECT_EQ(builder.m_Position, kRun) << "the other type ends the run";
    // Steps over the foreign item by hand, as its own type's callback would have consumed it.
    builder.m_Position = kRun + 1;
    MeshRenderer::FlattenNodesJob(builder);
    EXPECT_EQ(builder.m_Position, kRun + 1 + kTail);
    EXPECT_TRUE(builder.m_Deferred.empty());
    ASSERT_EQ(builder.m_NodeCount, kRun + kTail);
    for (uint32_t n = 0; n < builder.m_NodeCount; ++n)
    {
        // Skips the foreign item when mapping nodes to renderers: node 39 belongs to renderer 39,
        // node 40 to renderer 41.
        const MeshRenderer& renderer = *renderers[n < kRun ? n : n + 1];
        const RenderNode& node = m_Queue.GetNode(builder.m_FirstNode + n);
        SCOPED_TRACE(n);
        EXPECT_EQ(node.m_Renderer, &renderer);
        EXPECT_EQ(node.m_ComponentInstanceID, renderer.GetInstanceID());
        EXPECT_EQ(node.m_Layer, renderer.GetLayer());
        EXPECT_EQ(node.m_MaterialCount, renderer.GetMaterialCount());
        EXPECT_EQ(node.m_MeshBatchID, renderer.GetCachedMesh()->GetMeshID());
        // The node points at the device view inside the mesh and does not carry one of its own.
        EXPECT_EQ(node.m_Mesh.m_SharedMeshData, &renderer.GetCachedMesh()->GetGeometry().m_DeviceView);
    }
}

TEST_F(MeshRendererTest, StaticBatchRangesGiveTheBoundsOfTheirSubMeshesAndAreHeldInsideTheMesh)
{
    Mesh& mesh = MakeBoxesMesh(5);
    struct Case
    {
        uint16_t first;
        uint16_t count;
        // What the renderer must hold once it knows the mesh. With five sub-meshes, range 3, 4 is
        // cut to 3, 2, and a start of 9 is moved back to the last sub-mesh, 4, with a count of 1.
        uint16_t heldFirst;
        uint16_t heldCount;
        // The union of the held sub-meshes. For range 2, 3 the widest is sub-mesh 4, so x runs
        // from -0.5 to 8.5, which is centre 4 and extent 4.5. An empty range means the whole
        // mesh's box.
        AABB bounds;
    };
    // Sub-mesh i spans x in [-0.5, 2i + 0.5].
    const Case cases[] = {
        {0, 0, 0, 0, mesh.GetBounds()},
        {2, 1, 2, 1, AABB(Vector3f(2.0f, 0.0f, 0.0f), Vector3f(2.5f, 0.5f, 0.5f))},
        {2, 3, 2, 3, AABB(Vector3f(4.0f, 0.0f, 0.0f), Vector3f(4.5f, 0.5f, 0.5f))},
        // Stored ranges past the five sub-meshes.
        {3, 4, 3, 2, AABB(Vector3f(4.0f, 0.0f, 0.0f), Vector3f(4.5f, 0.5f, 0.5f))},
        {9, 2, 4, 1, AABB(Vector3f(4.0f, 0.0f, 0.0f), Vector3f(4.5f, 0.5f, 0.5f))},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(testing::Message() << "range " << row.first << ", " << row.count);
        GameObject& gameObject = MakeGameObjectWith({MeshRenderer::GetClassTypeRecord()});
        MeshRenderer& renderer = RendererOf(gameObject);
        renderer.SetMaterialCount(8);
        // Set before the renderer has a mesh, as stored data would arrive. The limit is therefore
        // unknown here and the range can be held inside the mesh only when the mesh comes.
        renderer.SetStaticBatchInfo(row.first, row.count);
        renderer.SetCachedMeshID(mesh.GetInstanceID());
        EXPECT_EQ(renderer.GetStaticBatchInfo().firstSubMesh, row.heldFirst);
        EXPECT_EQ(renderer.GetStaticBatchInfo().subMeshCount, row.heldCount);
        ExpectBoundsNear(renderer.GetRendererData().m_LocalBounds, row.bounds);
        // A count of zero means not statically batched, so no batch mesh is reported even though
        // the renderer has a mesh.
        EXPECT_EQ(renderer.GetStaticBatchMeshID(), row.count == 0 ? 0 : mesh.GetInstanceID());
    }
}

TEST_F(MeshRendererTest, AnotherMeshClearsTheStaticBatchRangeAndTheSameMeshKeepsIt)
{
    Mesh& mesh = MakeBoxesMesh(3);
    Mesh& other = MakeBoxesMesh(3);
    MeshRenderer& renderer = RendererOf(MakeGameObjectWith({MeshRenderer::GetClassTypeRecord()}));
    renderer.SetMaterialCount(2);
    renderer.SetCachedMeshID(mesh.GetInstanceID());
    renderer.SetStaticBatchInfo(1, 2);
    // Naming the same mesh again must not count as a change.
    renderer.SetCachedMeshID(mesh.GetInstanceID());
    EXPECT_EQ(renderer.GetStaticBatchInfo().subMeshCount, 2);
    // A range refers to the sub-meshes of one mesh. The other mesh has as many sub-meshes, so the
    // range would fit, and it must be cleared all the same.
    renderer.SetCachedMeshID(other.GetInstanceID());
    EXPECT_EQ(renderer.GetStaticBatchInfo().firstSubMesh, 0);
    EXPECT_EQ(renderer.GetStaticBatchInfo().subMeshCount, 0);
}

TEST_F(MeshRendererTest, DeletingOneMeshForgetsOnlyThatMesh)
{
    struct Case
    {
        const char* name;
        bool deleteStreams;
    };
    for (const Case& row : {Case{"the streams mesh", true}, Case{"the mesh", false}})
    {
        SCOPED_TRACE(row.name);
        Mesh* mesh = MakeMesh();
        MakeCube(*mesh);
        Mesh* streams = MakeMesh();
        MakeCube(*streams);
        MeshRenderer& renderer = RendererOf(MakeGameObjectWith({MeshRenderer::GetClassTypeRecord()}));
        renderer.SetCachedMeshID(mesh->GetInstanceID());
        renderer.SetAdditionalVertexStreams(streams);
        // Both meshes are the same cube, so the streams cover all its vertices and are really in
        // use before the deletion.
        ASSERT_EQ(renderer.GetDrawnAdditionalStreams(), streams);
        Mesh* gone = row.deleteStreams ? streams : mesh;
        Mesh* kept = row.deleteStreams ? mesh : streams;
        // Taken out of the fixture's list first, or tear-down would reach a mesh that no longer
        // exists.
        m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), gone));
        // The test does not call the renderer here: destroying the mesh must itself make the
        // renderer forget it.
        DestroyObjectInstance(gone);
        if (row.deleteStreams)
        {
            // Losing the streams leaves the mesh and its bounds as they were.
            EXPECT_EQ(renderer.GetCachedMesh(), kept);
            EXPECT_EQ(renderer.GetCachedAdditionalStreams(), nullptr);
            ExpectBoundsNear(renderer.GetRendererData().m_LocalBounds, kept->GetBounds());
        }
        else
        {
            EXPECT_EQ(renderer.GetCachedMesh(), nullptr);
            // Losing the mesh empties the bounds, yet the streams stay cached, since they are a
            // separate reference.
            EXPECT_EQ(renderer.GetCachedAdditionalStreams(), kept);
            ExpectBoundsNear(renderer.GetRendererData().m_LocalBounds, kMeshRendererTestEmptyBox);
        }
    }
}

TEST_F(MeshRendererNodeTest, AdditionalStreamsAreBoundOnlyWhenTheyCoverEveryVertex)
{
    Mesh& mesh = MakeCubeMesh(true);
    struct Case
    {
        uint32_t streamVertices;
        bool bound;
    };
    // The cube has 24 vertices, four for each of its six faces. 23 is one too few, 24 just enough,
    // and 30 shows that surplus vertices do no harm.
    for (const Case& row : {Case{23, false}, Case{24, true}, Case{30, true}})
    {
        SCOPED_TRACE(testing::Message() << row.streamVertices << " stream vertices");
        Mesh* streams = MakeMesh();
        streams->ResizeVertices(row.streamVertices, 0x20);
        streams->UpdateDeviceBuffers(*m_Device);
        MeshRenderer& renderer = MakeRendererOf(&mesh);
        renderer.SetAdditionalVertexStreams(streams);
        // The streams are remembered even when they are too short; they are only held back from
        // drawing.
        EXPECT_EQ(renderer.GetCachedAdditionalStreams(), streams);
        EXPECT_EQ(renderer.GetDrawnAdditionalStreams(), row.bound ? streams : nullptr);
        RenderBatchBuilder& builder = Builder({&renderer});
        MeshRenderer::FlattenNodesMainThread(builder);
        ASSERT_EQ(builder.m_NodeCount, 1u);
        const RenderNode& node = m_Queue.GetNode(builder.m_FirstNode);
        EXPECT_EQ(node.m_Mesh.m_AdditionalVertexStreams != nullptr, row.bound);
        m_Queue.Cleanup();
    }
}

TEST_F(MeshRendererTest, TransformUpdatesPlaceTheBoundsAndKeepThePreviousMatrixOncePerStamp)
{
    Mesh& mesh = MakeCubeMesh(true);
    GameObject& gameObject = MakeGameObjectWith(
        {Transform::GetClassTypeRecord(), MeshFilter::GetClassTypeRecord(), MeshRenderer::GetClassTypeRecord()});
    Transform& transform = *static_cast<Transform*>(FindComponentOfType(gameObject, *Transform::GetClassTypeRecord()));
    ASSERT_NE(transform.GetHierarchy(), nullptr);
    FilterOf(gameObject).SetSharedMesh(mesh.GetInstanceID());
    MeshRenderer& renderer = RendererOf(gameObject);
    // Local box: centre 0, extent 0.5. Quarter turn about z, scale (2, 1, 3), moved to (1, 2, 3).
    const float half = std::sqrt(0.5f);
    transform.SetLocalPositionRotationScale(Vector3f(1.0f, 2.0f, 3.0f), Quaternionf(0.0f, 0.0f, half, half),
        Vector3f(2.0f, 1.0f, 3.0f));

    AABB bounds[2] = {};
    RendererUpdateJobData data;
    // Leaves one entry in front of the array the update is given, so scene handle 0 has to write
    // to bounds[1].
    data.m_Bounds = bounds + 1;
    data.m_Stamp = 4;
    const TransformHandle handle = transform.GetTransformAccess();
    // The update uses the scene handle as the index of the bounds entry. The renderer is not
    // really registered, so the handle is lent for this one call and set back to -1.
    renderer.SetSceneHandle(0);
    MeshRenderer::UpdateTransforms(&data, 0, &handle, nullptr, 1);
    renderer.SetSceneHandle(-1);
    const RendererData& block = renderer.GetRendererData();
    // Scaling turns the extent of 0.5 on each axis into (1, 0.5, 1.5). The quarter turn about z
    // then swaps x and y, giving (0.5, 1, 1.5).
    const AABB expected(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(0.5f, 1.0f, 1.5f));
    ExpectBoundsNear(block.m_WorldBounds, expected);
    ExpectBoundsNear(bounds[1], expected);
    Matrix4x4f world;
    transform.ComputeWorldMatrix(world);
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_FLOAT_EQ(block.m_WorldMatrix[i], world[i]) << i;
        // There is no earlier matrix at the first update, so the previous one equals the current
        // one and no motion appears.
        EXPECT_FLOAT_EQ(block.m_PreviousWorldMatrix[i], world[i]) << "first update, " << i;
    }

    const Matrix4x4f before = block.m_WorldMatrix;
    transform.SetLocalPosition(Vector3f(5.0f, 0.0f, 0.0f));
    data.m_Stamp = 5;
    // The handle is -1 by now, so no bounds entry is written, but the matrices are still brought
    // up to date.
    MeshRenderer::UpdateTransforms(&data, 0, &handle, nullptr, 1);
    // Row 0, column 3 holds the x translation.
    EXPECT_FLOAT_EQ(block.m_WorldMatrix.Get(0, 3), 5.0f);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(block.m_PreviousWorldMatrix[i], before[i]) << "new stamp, " << i;
    transform.SetLocalPosition(Vector3f(6.0f, 0.0f, 0.0f));
    // A second move under stamp 5: the current matrix follows, but the previous one must stay at
    // the end of stamp 4. Overwriting it would lose part of the motion.
    MeshRenderer::UpdateTransforms(&data, 0, &handle, nullptr, 1);
    EXPECT_FLOAT_EQ(block.m_WorldMatrix.Get(0, 3), 6.0f);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(block.m_PreviousWorldMatrix[i], before[i]) << "same stamp, " << i;
    // The next stamp keeps the last matrix of the one before, not the first.
    const Matrix4x4f last = block.m_WorldMatrix;
    // At stamp 6 the previous matrix must have x = 6, the last position under stamp 5, and not 5,
    // the first.
    transform.SetLocalPosition(Vector3f(7.0f, 0.0f, 0.0f));
    data.m_Stamp = 6;
    MeshRenderer::UpdateTransforms(&data, 0, &handle, nullptr, 1);
    EXPECT_FLOAT_EQ(block.m_WorldMatrix.Get(0, 3), 7.0f);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(block.m_PreviousWorldMatrix[i], last[i]) << "next stamp, " << i;
}

TEST_F(MeshRendererTest, ALongBatchOfMovedTransformsPlacesEachRendererAtItsOwnTransform)
{
    // More handles than one lookup run takes, the last run short, and transforms without a mesh
    // renderer between them: each renderer must be placed by its own transform, in its own entry.
    Mesh& mesh = MakeCubeMesh(true);
    constexpr int kHandles = 75;
    std::vector<TransformHandle> handles;
    std::vector<MeshRenderer*> renderers;
    for (int i = 0; i < kHandles; ++i)
    {
        // Leaves out the renderer at 3, 10 and so on up to 73, which makes 11 bare transforms and
        // 64 renderers among the 75 handles.
        const bool withRenderer = i % 7 != 3;
        GameObject& gameObject = withRenderer ? MakeGameObjectWith({Transform::GetClassTypeRecord(),
                                                    MeshFilter::GetClassTypeRecord(), MeshRenderer::GetClassTypeRecord()})
                                              : MakeGameObjectWith({Transform::GetClassTypeRecord()});
        Transform& transform =
            *static_cast<Transform*>(FindComponentOfType(gameObject, *Transform::GetClassTypeRecord()));
        // No two objects share a position, so a renderer placed by another's transform is found
        // out.
        transform.SetLocalPosition(Vector3f(float(i), float(2 * i), -float(i)));
        handles.push_back(transform.GetTransformAccess());
        MeshRenderer* renderer = nullptr;
        if (withRenderer)
        {
            FilterOf(gameObject).SetSharedMesh(mesh.GetInstanceID());
            renderer = &RendererOf(gameObject);
            // Equal to the position in the handle list, so entry i must receive the bounds of
            // object i and the entries of bare transforms must stay untouched.
            renderer->SetSceneHandle(i);
        }
        renderers.push_back(renderer);
    }
    const AABB untouched(Vector3f(-7.0f, -7.0f, -7.0f), Vector3f(0.0f, 0.0f, 0.0f));
    std::vector<AABB> bounds(kHandles, untouched);
    RendererUpdateJobData data;
    data.m_Bounds = bounds.data();
    data.m_Stamp = 2;
    MeshRenderer::UpdateTransforms(&data, 0, handles.data(), nullptr, kHandles);
    for (int i = 0; i < kHandles; ++i)
    {
        if (renderers[size_t(i)] == nullptr)
        {
            ExpectBoundsNear(bounds[size_t(i)], untouched);
            continue;
        }
        const AABB expected(Vector3f(float(i), float(2 * i), -float(i)), Vector3f(0.5f, 0.5f, 0.5f));
        ExpectBoundsNear(bounds[size_t(i)], expected);
        ExpectBoundsNear(renderers[size_t(i)]->GetRendererData().m_WorldBounds, expected);
        // Row 1, column 3 is the y translation, which was set to twice the index.
        EXPECT_FLOAT_EQ(renderers[size_t(i)]->GetRendererData().m_WorldMatrix.Get(1, 3), float(2 * i)) << i;
        renderers[size_t(i)]->SetSceneHandle(-1);
    }
}

// The bounds entries are written after the renderers of a run are placed: each still goes to its
// own renderer's entry, a renderer that left the scene (handle -1) writes none (not the entry before
// the array), and a statically batched one writes the box its batch root places.
TEST_F(MeshRendererTest, MovedRenderersWriteTheirBoundsEntryOnlyWhileInTheScene)
{
    Mesh& mesh = MakeCubeMesh(true);
    GameObject& rootObject = MakeGameObjectWith({Transform::GetClassTypeRecord()});
    Transform& root = *static_cast<Transform*>(FindComponentOfType(rootObject, *Transform::GetClassTypeRecord()));
    // Far away from the renderers' own row along x, so it is plain which transform placed the
    // batched one.
    root.SetLocalPosition(Vector3f(0.0f, 100.0f, 0.0f));
    constexpr int kHandles = 40; // over one lookup run
    // Lies beyond the first 32 handles and, as 33 % 3 is 0, has a place in the scene, so its
    // bounds entry is checked too.
    constexpr int kBatched = 33;
    std::vector<TransformHandle> handles;
    std::vector<MeshRenderer*> renderers;
    for (int i = 0; i < kHandles; ++i)
    {
        GameObject& gameObject = MakeGameObjectWith(
            {Transform::GetClassTypeRecord(), MeshFilter::GetClassTypeRecord(), MeshRenderer::GetClassTypeRecord()});
        Transform& transform =
            *static_cast<Transform*>(FindComponentOfType(gameObject, *Transform::GetClassTypeRecord()));
        transform.SetLocalPosition(Vector3f(float(i), 0.0f, 0.0f));
        handles.push_back(transform.GetTransformAccess());
        FilterOf(gameObject).SetSharedMesh(mesh.GetInstanceID());
        MeshRenderer& renderer = RendererOf(gameObject);
        // Every third one is out of the scene.
        renderer.SetSceneHandle(i % 3 == 1 ? -1 : i);
        if (i == kBatched)
        {
            renderer.SetStaticBatchInfo(0, 1);
            renderer.SetStaticBatchRoot(root.GetInstanceID());
        }
        renderers.push_back(&renderer);
    }
    const AABB untouched(Vector3f(-7.0f, -7.0f, -7.0f), Vector3f(0.0f, 0.0f, 0.0f));
    // Entry 0 stands before the array the update is given.
    std::vector<AABB> bounds(kHandles + 1, untouched);
    RendererUpdateJobData data;
    // With the array starting at the second element, an unguarded write for handle -1 would land
    // in bounds[0], where the test can see it.
    data.m_Bounds = bounds.data() + 1;
    data.m_Stamp = 3;
    MeshRenderer::UpdateTransforms(&data, 0, handles.data(), nullptr, kHandles);
    ExpectBoundsNear(bounds[0], untouched);
    for (int i = 0; i < kHandles; ++i)
    {
        SCOPED_TRACE(testing::Message() << "renderer " << i);
        // Renderer 33 appears at its root's (0, 100, 0) and not at its own (33, 0, 0).
        const Vector3f centre = i == kBatched ? Vector3f(0.0f, 100.0f, 0.0f) : Vector3f(float(i), 0.0f, 0.0f);
        const AABB expected(centre, Vector3f(0.5f, 0.5f, 0.5f));
        // Checked for the renderers out of the scene as well: they keep their own world bounds
        // current and only skip the shared entry.
        ExpectBoundsNear(renderers[size_t(i)]->GetRendererData().m_WorldBounds, expected);
        ExpectBoundsNear(bounds[size_t(i) + 1], i % 3 == 1 ? untouched : expected);
        // Takes the renderers out of the static batch and the lent scene handles before tear-down
        // destroys them.
        renderers[size_t(i)]->SetStaticBatchInfo(0, 0);
        renderers[size_t(i)]->SetSceneHandle(-1);
    }
}

TEST_F(MeshRendererTest, TheStoredFormEndsWithTheAdditionalStreamsReference)
{
    Mesh& streams = MakeCubeMesh(true);
    MeshRenderer& stored = *static_cast<MeshRenderer*>(CreateObjectOfType(MeshRenderer::GetClassTypeRecord()));
    Adopt(&stored);
    stored.SetAdditionalVertexStreams(&streams);
    TypeTree tree;
    TypeTreeBuildTransfer build;
    build.Init(&tree, 0, &stored, int32_t(sizeof(MeshRenderer)));
    build.TransferRoot(stored, "MeshRenderer");
    // Walks the root's children to the last one, so the test holds however many fields the base
    // renderer stores before it.
    TypeTreeIterator last = tree.Root().FirstChild();
    while (!last.Next().IsNull())
        last = last.Next();
    EXPECT_STREQ(tree.Root().Type(), "MeshRenderer");
    EXPECT_STREQ(last.Name(), "m_AdditionalVertexStreams");
    EXPECT_STREQ(last.Type(), "PPtr<Mesh>");
    EXPECT_EQ(last.GetNode().m_MetaFlag & 1u, 1u);

    const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(stored);
    MeshRenderer& read = *static_cast<MeshRenderer*>(CreateObjectOfType(MeshRenderer::GetClassTypeRecord()));
    Adopt(&read);
    EXPECT_FALSE(ReadStoredBytes<BinaryStreamReadTransfer>(bytes, read).outOfRange);
    EXPECT_EQ(read.GetAdditionalVertexStreamsID(), streams.GetInstanceID());
    // The stored renderer never had a mesh, and reading the streams reference must not put it in
    // the mesh's place.
    EXPECT_EQ(read.GetCachedMeshID(), 0);
}

TEST_F(MeshRendererTest, TheUnloadScansMarkTheMeshesTheComponentsName)
{
    Mesh& mesh = MakeCubeMesh(true);
    Mesh& streams = MakeCubeMesh(true);
    Mesh& unnamed = MakeCubeMesh(true);
    GameObject& gameObject = MakeGameObjectWith({MeshFilter::GetClassTypeRecord(), MeshRenderer::GetClassTypeRecord()});
    MeshFilter& filter = FilterOf(gameObject);
    MeshRenderer& renderer = RendererOf(gameObject);
    filter.SetSharedMesh(mesh.GetInstanceID());
    renderer.SetAdditionalVertexStreams(&streams);

    UnloadCandidateList candidates(kMemTempAlloc);
    // The order fixes the indices checked at the end: 0 is the filter's mesh, 1 the streams, and 2
    // a mesh that neither component names.
    for (Object* object : {static_cast<Object*>(&mesh), static_cast<Object*>(&streams), static_cast<Object*>(&unnamed)})
    {
        UnloadCandidate candidate{};
        candidate.object = object;
        candidate.classIndex = object->GetTypeRecord()->runtimeTypeIndex;
        candidates.push_back(candidate);
    }
    UnloadCandidateMap map;
    // Built once the list is complete, since the marker below works with the list and the map
    // together.
    map.Build(candidates);
    UnloadMarker marker(candidates, map, false);
    for (Component* component : {static_cast<Component*>(&filter), static_cast<Component*>(&renderer)})
    {
        // Scans are looked up by the class's type index, so a class with no registered scan gives
        // null, and what it references would go unmarked.
        const UnloadClassScan scan = GetUnloadClassScan(component->GetTypeRecord()->runtimeTypeIndex);
        ASSERT_NE(scan, nullptr) << component->GetTypeRecord()->className;
        scan(*component, false, marker);
    }
    EXPECT_TRUE(candidates[0].marked) << "the filter's mesh";
    EXPECT_TRUE(candidates[1].marked) << "the renderer's additional streams";
    // Guards against a scan that simply marks everything.
    EXPECT_FALSE(candidates[2].marked);
    marker.Release();
}

TEST_F(MeshRendererTest, RendererWorldBoundsAreTheFirstRenderersOrTheZeroBox)
{
    Mesh& mesh = MakeCubeMesh(true);
    GameObject& gameObject = MakeGameObjectWith(
        {Transform::GetClassTypeRecord(), MeshFilter::GetClassTypeRecord(), MeshRenderer::GetClassTypeRecord()});
    Transform& transform = *static_cast<Transform*>(FindComponentOfType(gameObject, *Transform::GetClassTypeRecord()));
    FilterOf(gameObject).SetSharedMesh(mesh.GetInstanceID());
    MeshRenderer& renderer = RendererOf(gameObject);
    transform.SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f));
    AABB placed[1] = {};
    RendererUpdateJobData data;
    data.m_Bounds = placed;
    data.m_Stamp = 1;
    const TransformHandle handle = transform.GetTransformAccess();
    renderer.SetSceneHandle(0);
    // Places the renderer once, as the scene would, so the query below starts from valid bounds.
    MeshRenderer::UpdateTransforms(&data, 0, &handle, nullptr, 1);
    renderer.SetSceneHandle(-1);
    ExpectBoundsNear(GetRendererWorldBounds(gameObject), AABB(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(0.5f, 0.5f, 0.5f)));

    // Bounds placed away from the origin but without any extent count as none; flat in one axis
    // they are still a box.
    transform.SetLocalScale(Vector3f(0.0f, 0.0f, 0.0f));
    // There is no further UpdateTransforms call after the scale changed, so the query has to take
    // the transform's present state into account and not the bounds placed earlier.
    ExpectBoundsNear(GetRendererWorldBounds(gameObject), AABB::zero);
    transform.SetLocalScale(Vector3f(1.0f, 0.0f, 1.0f));
    // A single zero extent is not enough to discard the box: the cube becomes a flat square of
    // extent (0.5, 0, 0.5) at the same place.
    ExpectBoundsNear(GetRendererWorldBounds(gameObject), AABB(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(0.5f, 0.0f, 0.5f)));

    // With no renderer at all the answer is the same zero box, so callers cannot tell the two
    // cases apart by the result.
    GameObject& bare = MakeGameObjectWith({Transform::GetClassTypeRecord()});
    ExpectBoundsNear(GetRendererWorldBounds(bare), AABB::zero);
}
