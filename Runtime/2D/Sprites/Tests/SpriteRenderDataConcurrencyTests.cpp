// Copy on write under the job system, with 0 and 7 workers: a node prepared for a job keeps the
// geometry and buffer set it took while the main thread rewrites and re-uploads the render data,
// and a set whose last holder was a job is freed on the main thread by the sprite module's
// per-frame step.
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/2D/Sprites/SpriteRenderData.h"
#include "Runtime/2D/Sprites/Tests/SpriteTestFixture.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Runtime/Player/Loop/PlayerLoopSlots.h"
#include "Runtime/Rendering/Meshes/MeshBuffers.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"

namespace
{
class SpriteRenderDataConcurrency : public SpriteTest
{
};

// What a render node of the sprite holds while its job draws.
struct SpriteNodeJob
{
    SharedMeshGeometry* geometry = nullptr;
    MeshBuffers* buffers = nullptr;
    float firstX = 0.0f;
    uint32_t vertexCount = 0;
};

void RunSpriteNodeJob(void* userData)
{
    SpriteNodeJob& node = *static_cast<SpriteNodeJob*>(userData);
    std::memcpy(&node.firstX, node.geometry->m_VertexData.GetChannelDataPtr(kVertexChannelVertex), sizeof(float));
    node.vertexCount = node.geometry->m_VertexData.GetVertexCount();
    node.geometry->Release();
    node.buffers->Release();
}
} // namespace

TEST_F(SpriteRenderDataConcurrency, AJobHoldingANodeKeepsReadingTheRecordItTook)
{
    for (int32_t workers : {0, 7})
    {
        SCOPED_TRACE(workers);
        if (workers > 0)
            CreateJobQueue("Sprite Test Jobs", "Sprite Worker", workers);
        {
            SpriteRenderData data;
            data.GenerateQuad(Rectf(0.0f, 0.0f, 100.0f, 50.0f), Vector2f(), 100.0f);
            data.UpdateGPUBuffers();
            SpriteNodeJob node;
            node.geometry = data.AcquireSharedGeometry();
            node.buffers = &data.GetBuffers();
            node.buffers->AddRef();
            JobFence fence;
            ScheduleJob(fence, &RunSpriteNodeJob, &node);
            // The main thread rewrites and re-uploads while the job may be reading.
            const Vector2f points[3] = {{0, 0}, {100, 0}, {0, 50}};
            data.SetVertices(points, 3, 100.0f, Rectf(0, 0, 100, 50), Vector2f(0.0f, 0.0f));
            data.UpdateGPUBuffers();
            SyncFence(fence);
            EXPECT_FLOAT_EQ(node.firstX, -0.5f) << "the node read the vertices it was prepared with";
            EXPECT_EQ(node.vertexCount, 4u);
            EXPECT_EQ(data.GetGeometry().m_VertexData.GetVertexCount(), 3u);
            // A job never deletes device buffers; the per-frame step frees what a job released last.
            EXPECT_LE(m_Device.GetLiveBufferCount(), 4);
            GetPlayerLoopSlots().entries[36]();
            EXPECT_EQ(m_Device.GetLiveBufferCount(), 2);
        }
        if (workers > 0)
            DestroyJobQueue();
    }
}
