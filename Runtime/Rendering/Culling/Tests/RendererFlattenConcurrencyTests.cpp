// Mesh renderers of the registry flattened by seven workers against the same flatten on the
// calling thread: every renderer's node must carry the same matrices, bounds, materials and draw
// data. The first round meets a mesh whose changes are not uploaded yet, so every job defers to
// the main thread; in the later rounds the workers flatten what they can.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Core/RenderNodeStreamWriter.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Culling/Tests/RegistryFlattenRun.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Renderers/Tests/MeshRendererTestSupport.h"

namespace
{
#if defined(QUELT_TSAN)
constexpr int kFlattenConcurrencyRenderers = 96;
#else
constexpr int kFlattenConcurrencyRenderers = 640;
#endif
constexpr int kFlattenConcurrencyRounds = 3;

// What two flattens of the same renderers must agree on, node by node.
struct FlattenedNodeSummary
{
    const RendererInterface* renderer;
    int32_t componentInstanceID;
    float world[16];
    Vector3f center;
    Vector3f extent;
    int32_t materialCount;
    std::vector<const void*> sharedStates;
    bool hasCustomData;
    bool hasDrawCallback;
    int32_t layer;
    uint32_t meshBatchID;
    uint32_t drawFlags;
    const void* sharedMeshData;

    bool operator==(const FlattenedNodeSummary& other) const
    {
        return renderer == other.renderer && componentInstanceID == other.componentInstanceID &&
            std::memcmp(world, other.world, sizeof(world)) == 0 && center == other.center && extent == other.extent &&
            materialCount == other.materialCount && sharedStates == other.sharedStates &&
            hasCustomData == other.hasCustomData && hasDrawCallback == other.hasDrawCallback && layer == other.layer &&
            meshBatchID == other.meshBatchID && drawFlags == other.drawFlags && sharedMeshData == other.sharedMeshData;
    }
};

std::vector<FlattenedNodeSummary> SummariseFlattenedNodes(const RenderNodeQueue& queue)
{
    std::vector<FlattenedNodeSummary> nodes;
    for (uint32_t i = 0; i < queue.GetNodeCount(); ++i)
    {
        const RenderNode& node = queue.GetNode(i);
        FlattenedNodeSummary summary{};
        summary.renderer = node.m_Renderer;
        summary.componentInstanceID = node.m_ComponentInstanceID;
        std::memcpy(summary.world, &node.GetWorldMatrix(), sizeof(summary.world));
        summary.center = node.m_RendererData.m_WorldBounds.m_Center;
        summary.extent = node.m_RendererData.m_WorldBounds.m_Extent;
        summary.materialCount = node.m_MaterialCount;
        for (int32_t m = 0; m < node.m_MaterialCount; ++m)
            summary.sharedStates.push_back(node.m_Materials[m].m_SharedState);
        summary.hasCustomData = node.m_CustomData != nullptr;
        summary.hasDrawCallback = node.m_DrawCallback != nullptr;
        summary.layer = node.m_Layer;
        summary.meshBatchID = node.m_MeshBatchID;
        summary.drawFlags = node.m_DrawFlags;
        summary.sharedMeshData = node.m_Mesh.m_SharedMeshData;
        nodes.push_back(std::move(summary));
    }
    // Where a deferred item's node lands depends on how the items were split between jobs.
    std::sort(nodes.begin(), nodes.end(), [](const FlattenedNodeSummary& a, const FlattenedNodeSummary& b) {
        return a.componentInstanceID < b.componentInstanceID;
    });
    return nodes;
}

class RendererFlattenConcurrency : public MeshRendererTest
{
protected:
    void SetUp() override
    {
        MeshRendererTest::SetUp();
        Mesh& mesh = MakeCubeMesh(false);
        m_Material = static_cast<Material*>(CreateObjectOfType(Material::GetClassTypeRecord()));
        Adopt(m_Material);
        for (int i = 0; i < kFlattenConcurrencyRenderers; ++i)
        {
            GameObject& gameObject = MakeGameObjectWith(
                {Transform::GetClassTypeRecord(), MeshFilter::GetClassTypeRecord(), MeshRenderer::GetClassTypeRecord()});
            gameObject.Activate();
            FilterOf(gameObject).SetSharedMesh(mesh.GetInstanceID());
            // Every third renderer has no material: its node has none either.
            if (i % 3 != 0)
                RendererOf(gameObject).SetMaterial(m_Material->GetInstanceID(), 0);
            TransformOf(gameObject).SetLocalPosition(Vector3f(float(i % 17), float(i / 17), float(i % 5) * 0.5f));
        }
    }
    void TearDown() override
    {
        m_Queue.Cleanup();
        MeshRendererTest::TearDown();
    }

    static Transform& TransformOf(GameObject& gameObject)
    {
        return *static_cast<Transform*>(FindComponentOfType(gameObject, *Transform::GetClassTypeRecord()));
    }

    std::vector<FlattenedNodeSummary> FlattenOnce(int32_t workers)
    {
        if (workers > 0)
            CreateJobQueue("Flatten Test Jobs", "Flatten Worker", workers);
        RegistryFlattenRun::UpdateRenderers(GetRendererRegistry());
        m_Run.Flatten(GetRendererRegistry(), m_Queue, 16);
        std::vector<FlattenedNodeSummary> nodes = SummariseFlattenedNodes(m_Queue);
        m_Queue.Cleanup();
        if (workers > 0)
            DestroyJobQueue();
        return nodes;
    }

    Material* m_Material = nullptr;
    RegistryFlattenRun m_Run;
    RenderNodeQueue m_Queue;
};

TEST_F(RendererFlattenConcurrency, SevenWorkersFlattenTheSameNodesAsTheCallingThread)
{
    for (int round = 0; round < kFlattenConcurrencyRounds; ++round)
    {
        SCOPED_TRACE(round);
        // Moving a few renderers between rounds gives the workers new matrices to copy.
        for (size_t i = 0; i < m_GameObjects.size(); i += 7)
            TransformOf(*m_GameObjects[i]).SetLocalPosition(Vector3f(float(round), float(i), -1.0f));
        const std::vector<FlattenedNodeSummary> alone = FlattenOnce(0);
        ASSERT_EQ(alone.size(), size_t(kFlattenConcurrencyRenderers));
        const std::vector<FlattenedNodeSummary> shared = FlattenOnce(7);
        EXPECT_GT(m_Run.GetLastJobCount(), 1) << "the renderers were split between jobs";
        ASSERT_EQ(shared.size(), alone.size());
        for (size_t i = 0; i < alone.size(); ++i)
        {
            if (!(alone[i] == shared[i]))
            {
                ADD_FAILURE() << "the node of renderer " << alone[i].componentInstanceID << " differs";
                break;
            }
        }
        if (round > 0)
        {
            EXPECT_LT(m_Run.GetLastDeferredCount(), alone.size()) << "an uploaded mesh flattens on the workers";
        }
    }
}
// Renderers that leave while the registry is busy keep their nodes, queued for removal, until it
// is not: wherever the split puts them, no job makes an item of theirs, and the nodes of the
// rest come out as on the calling thread.
TEST_F(RendererFlattenConcurrency, QueuedRemovalsGetNoNodeWhereverTheJobsSplit)
{
    RendererRegistry& registry = GetRendererRegistry();
    const std::vector<FlattenedNodeSummary> before = FlattenOnce(0);
    ASSERT_EQ(before.size(), size_t(kFlattenConcurrencyRenderers));
    registry.SetBusy(true);
    std::vector<const RendererInterface*> removed;
    // Runs of removals at a job's start and end as well as single ones inside.
    for (size_t i = 0; i < m_GameObjects.size(); ++i)
    {
        if (i % 5 == 0 || (i >= 32 && i < 48))
        {
            MeshRenderer& renderer = RendererOf(*m_GameObjects[i]);
            removed.push_back(&renderer);
            renderer.SetEnabled(false);
        }
    }
    ASSERT_EQ(registry.GetPendingRemovalCount(), int32_t(removed.size()));
    ASSERT_EQ(registry.GetNodeCount(), kFlattenConcurrencyRenderers) << "the nodes stay while busy";
    const std::vector<FlattenedNodeSummary> alone = FlattenOnce(0);
    const std::vector<FlattenedNodeSummary> shared = FlattenOnce(7);
    registry.SetBusy(false);
    registry.ApplyPendingChanges();
    EXPECT_EQ(registry.GetNodeCount(), kFlattenConcurrencyRenderers - int32_t(removed.size()));
    EXPECT_GT(m_Run.GetLastJobCount(), 1) << "the renderers were split between jobs";
    EXPECT_EQ(alone.size(), before.size() - removed.size());
    ASSERT_EQ(shared.size(), alone.size());
    for (size_t i = 0; i < alone.size(); ++i)
    {
        EXPECT_TRUE(std::find(removed.begin(), removed.end(), shared[i].renderer) == removed.end())
            << "a removed renderer got a node: " << shared[i].componentInstanceID;
        if (!(alone[i] == shared[i]))
        {
            ADD_FAILURE() << "the node of renderer " << alone[i].componentInstanceID << " differs";
            break;
        }
    }
}

// Workers streaming their nodes into the array (as they do into one larger than the cache) write
// the nodes they would write in place, whatever share of a staging block a job ends with.
TEST_F(RendererFlattenConcurrency, StreamedNodesAreTheNodesWrittenInPlace)
{
    FlattenOnce(0); // uploads the mesh: later rounds flatten on the workers
    // Every renderer but the ninth ones on a second layer: a node's layer is its own.
    for (size_t i = 0; i < m_GameObjects.size(); i += 9)
        m_GameObjects[i]->SetLayer(5);
    SetRenderNodeStreamingThreshold(UINT64_MAX);
    const std::vector<FlattenedNodeSummary> inPlace = FlattenOnce(3);
    SetRenderNodeStreamingThreshold(1);
    const std::vector<FlattenedNodeSummary> streamed = FlattenOnce(3);
    const uint32_t deferred = m_Run.GetLastDeferredCount();
    SetRenderNodeStreamingThreshold(0);
    EXPECT_LT(deferred, uint32_t(kFlattenConcurrencyRenderers)) << "the workers flattened nodes";
    EXPECT_GT(m_Run.GetLastJobCount(), 1) << "the renderers were split between jobs";
    ASSERT_EQ(inPlace.size(), size_t(kFlattenConcurrencyRenderers));
    ASSERT_EQ(streamed.size(), inPlace.size());
    for (size_t i = 0; i < inPlace.size(); ++i)
    {
        if (!(inPlace[i] == streamed[i]))
        {
            ADD_FAILURE() << "the streamed node of renderer " << inPlace[i].componentInstanceID << " differs";
            break;
        }
    }
}

// A node's layer comes from its renderer's culling node, which the renderer keeps current: set
// before the renderers' first flatten and changed between two, on the workers and on the
// calling thread, every node has its renderer's layer.
TEST_F(RendererFlattenConcurrency, EveryNodeHasItsRenderersCurrentLayer)
{
    // The renderer class's handlers, which keep the culling node's layer, as start-up registers them.
    struct RendererClassHandlers
    {
        RendererClassHandlers()
        {
            Renderer::InitializeClass();
            GetMessageHandlerTable().Build();
        }
        ~RendererClassHandlers() { Renderer::CleanupClass(); }
    } handlers;
    for (size_t i = 0; i < m_GameObjects.size(); i += 4)
        m_GameObjects[i]->SetLayer(3);
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        for (int32_t workers : {0, 3})
        {
            if (workers > 0)
                CreateJobQueue("Flatten Test Jobs", "Flatten Worker", workers);
            RegistryFlattenRun::UpdateRenderers(GetRendererRegistry());
            ASSERT_EQ(m_Run.Flatten(GetRendererRegistry(), m_Queue, 16), uint32_t(kFlattenConcurrencyRenderers));
            if (round > 0 && workers > 0)
            {
                EXPECT_LT(m_Run.GetLastDeferredCount(), uint32_t(kFlattenConcurrencyRenderers)) << "the workers flattened nodes";
            }
            int32_t wrong = 0;
            for (uint32_t n = 0; n < m_Queue.GetNodeCount(); ++n)
                wrong += m_Queue.GetNode(n).m_Layer != m_Queue.GetNode(n).m_Renderer->GetLayer() ? 1 : 0;
            EXPECT_EQ(wrong, 0) << "nodes with another layer than their renderer's, " << workers << " workers";
            m_Queue.Cleanup();
            if (workers > 0)
                DestroyJobQueue();
        }
        for (size_t i = 0; i < m_GameObjects.size(); i += 6)
            m_GameObjects[i]->SetLayer(uint32_t(9 + i % 3));
    }
}
} // namespace
