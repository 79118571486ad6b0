// Sprite render nodes built by the job builder on 0 and 8 workers at once, each job writing its own
// nodes and page cursor; then, as a render callback may, the main thread destroys every renderer
// and the sprite and rewrites nothing the nodes still hold: the nodes draw the geometry they took,
// and the queue's clean-up gives the last references back.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/2D/Sprites/Sprite.h"
#include "Runtime/2D/Sprites/SpriteRenderData.h"
#include "Runtime/2D/Sprites/SpriteRenderNodes.h"
#include "Runtime/2D/Sprites/Tests/SpriteRendererTestFixture.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/GfxDevice/RenderNodes/SpriteRenderNodeData.h"
#include "Runtime/Rendering/Core/RenderBatchBuilder.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"

namespace
{
constexpr uint32_t kConcurrentJobs = 8;
constexpr uint32_t kRenderersPerJob = 16;
constexpr uint32_t kConcurrencyPassChannels = 0x09;

class SpriteNodesConcurrency : public SpriteRendererTest
{
};

struct BuildJobs
{
    RenderBatchBuilder builders[kConcurrentJobs];
};

void RunBuildJob(void* userData, uint32_t index)
{
    BuildSpriteRenderNodesJob(static_cast<BuildJobs*>(userData)->builders[index]);
}
} // namespace

TEST_F(SpriteNodesConcurrency, NodesBuiltOnWorkersOutliveTheirRenderersAndSprite)
{
    for (int32_t workers : {0, 8})
    {
        SCOPED_TRACE(workers);
        if (workers > 0)
            CreateJobQueue("Sprite Node Jobs", "Sprite Node Worker", workers);
        Sprite* sprite = MakeSprite(Rectf(0, 0, 64, 64));
        std::vector<SpriteRenderer*> renderers;
        std::vector<RenderBatchItem> items(kConcurrentJobs * kRenderersPerJob);
        for (size_t i = 0; i < items.size(); ++i)
        {
            renderers.push_back(&MakeRenderer(sprite));
            items[i].m_Renderer = renderers.back();
        }
        // The worker builders only read render data that is up to date.
        ASSERT_TRUE(renderers[0]->PrepareRenderData(false));

        RenderNodeQueue queue;
        const uint32_t first = uint32_t(queue.AddNodes(uint32_t(items.size())));
        auto* jobs = new BuildJobs();
        for (uint32_t j = 0; j < kConcurrentJobs; ++j)
        {
            RenderBatchBuilder& builder = jobs->builders[j];
            builder.m_Queue = &queue;
            builder.m_FirstNode = first + j * kRenderersPerJob;
            builder.m_PageCursor = &queue.GetPageCursor(j + 1);
            builder.m_Items = items.data() + j * kRenderersPerJob;
            builder.m_ItemCount = kRenderersPerJob;
        }
        JobFence fence;
        ScheduleJobForEach(fence, &RunBuildJob, jobs, kConcurrentJobs);
        SyncFence(fence);
        for (const RenderBatchBuilder& builder : jobs->builders)
        {
            EXPECT_EQ(builder.m_NodeCount, kRenderersPerJob);
            EXPECT_TRUE(builder.m_Deferred.empty());
        }
        delete jobs;
        SharedMeshGeometry* held = &sprite->GetRenderData().GetGeometry();
        EXPECT_EQ(held->GetRefCount(), int32_t(1 + items.size())) << "one reference per node, taken on the workers";

        // A render callback destroys the renderers and the sprite before the nodes are drawn.
        held->AddRef();
        for (SpriteRenderer* renderer : renderers)
            DestroyNow(renderer);
        DestroyNow(sprite);
        std::vector<RenderNodeQueueEntry> entries(items.size());
        for (uint32_t i = 0; i < entries.size(); ++i)
            entries[i].m_NodeIndex = first + i;
        RenderNodeList list;
        list.m_Entries = entries.data();
        list.m_Count = uint32_t(entries.size());
        list.m_AllowDynamicBatching = true;
        m_Device.GetTransientBuffer().m_Released.clear();
        DrawSpriteRenderNodes(queue.GetNodes(), list, kConcurrencyPassChannels);
        ASSERT_EQ(m_Device.GetTransientBuffer().m_Released.size(), 1u) << "one batch of every node";
        EXPECT_EQ(m_Device.GetTransientBuffer().m_Released[0].m_VertexCount, 4 * items.size());
        queue.Cleanup();
        EXPECT_EQ(held->GetRefCount(), 1) << "the clean-up gave back every node's reference";
        held->Release();
        if (workers > 0)
            DestroyJobQueue();
    }
}
