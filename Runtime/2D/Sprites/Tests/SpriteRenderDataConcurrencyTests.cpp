// Copy on write under a job worker: a node prepared on a worker keeps the geometry and buffer set
// it took while the main thread rewrites and re-uploads the render data, and the set its worker
// releases last is freed on the main thread by the sprite module's per-frame step.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "Runtime/2D/Sprites/SpriteRenderData.h"
#include "Runtime/2D/Sprites/Tests/SpriteTestFixture.h"
#include "Runtime/Rendering/Meshes/MeshBuffers.h"
#include "Runtime/Player/Loop/PlayerLoopSlots.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"

namespace
{
class SpriteRenderDataConcurrency : public SpriteTest
{
};
} // namespace

TEST_F(SpriteRenderDataConcurrency, AWorkerHoldingANodeKeepsReadingTheRecordItTook)
{
    // A worker holds the geometry and buffer set of a prepared node while the main thread rewrites
    // the render data; the worker keeps reading the old vertices and drops its references last.
    SpriteRenderData data;
    data.GenerateQuad(Rectf(0.0f, 0.0f, 100.0f, 50.0f), Vector2f(), 100.0f);
    data.UpdateGPUBuffers();
    SharedMeshGeometry* nodeGeometry = data.AcquireSharedGeometry();
    MeshBuffers* nodeBuffers = &data.GetBuffers();
    nodeBuffers->AddRef();
    std::atomic<bool> rewritten{false};
    float seen = 0.0f;
    std::thread worker([&] {
        while (!rewritten.load(std::memory_order_acquire))
            std::this_thread::yield();
        std::memcpy(&seen, nodeGeometry->m_VertexData.GetChannelDataPtr(kVertexChannelVertex), sizeof(float));
        nodeGeometry->Release();
        nodeBuffers->Release();
    });
    const Vector2f points[3] = {{0, 0}, {100, 0}, {0, 50}};
    data.SetVertices(points, 3, 100.0f, Rectf(0, 0, 100, 50), Vector2f(0.0f, 0.0f));
    data.UpdateGPUBuffers();
    rewritten.store(true, std::memory_order_release);
    worker.join();
    EXPECT_FLOAT_EQ(seen, -0.5f) << "the node read the vertices it was prepared with";
    EXPECT_EQ(m_Device.GetLiveBufferCount(), 4) << "a worker deletes no device buffer";
    // The sprite module's per-frame step frees them on the main thread.
    GetPlayerLoopSlots().entries[36]();
    EXPECT_EQ(m_Device.GetLiveBufferCount(), 2);
}
