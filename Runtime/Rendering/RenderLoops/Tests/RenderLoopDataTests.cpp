// A camera's render loop data: what it holds, who frees it (the last holder, once, with the
// culling output it references), and the grab-pass textures its release returns to the pool.
#include "Runtime/Rendering/Textures/RenderTextures/Tests/RenderTextureTestFixture.h"

#include <new>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Camera/CameraRecords.h"
#include "Runtime/Rendering/Culling/SharedSceneData.h"
#include "Runtime/Rendering/RenderLoops/RenderLoop.h"
#include "Runtime/Rendering/Shaders/GrabPassTextures.h"

namespace
{
int g_CullingOutputNodeCleanups = 0;

void CountCullingOutputNodeCleanup(RenderNodeQueue&, uint32_t)
{
    ++g_CullingOutputNodeCleanups;
}

/// A culling output with one reference and a node in each of its queues whose clean-up counts:
/// the output's teardown cleans each queue once.
SharedSceneData* MakeCountingCullingOutput()
{
    void* block = AllocateMemory(sizeof(SharedSceneData), alignof(SharedSceneData), kMemTempJobAlloc);
    SharedSceneData* output = new (block) SharedSceneData();
    for (RenderNodeQueue* queue : {&output->m_RenderNodeQueue, &output->m_PipelineRenderNodeQueue})
    {
        const int32_t index = queue->AddNode();
        queue->GetNode(static_cast<uint32_t>(index)).m_CleanupCallback = &CountCullingOutputNodeCleanup;
    }
    return output;
}

class RenderLoopDataTest : public RenderTextureTest
{
protected:
    void SetUp() override
    {
        RenderTextureTest::SetUp();
        g_CullingOutputNodeCleanups = 0;
        m_TempJobBytes = GetMemoryLabelLiveBytes(kMemTempJobAlloc);
    }
    void TearDown() override
    {
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTempJobAlloc), m_TempJobBytes) << "per-frame memory left by the test";
        RenderTextureTest::TearDown();
    }

    RenderLoop m_Loop{kMemRenderer};
    int64_t m_TempJobBytes = 0;
};
} // namespace

TEST_F(RenderLoopDataTest, ReleasingARecordWithoutDataReturnsTheGrabPassTexturesAndChangesNothingElse)
{
    TempRenderTexturePool& pool = *GetTempRenderTexturePool();
    SetUnnamedGrabPassTexture(pool.GetTempBuffer(Desc(64, 64)));
    AppendNamedGrabPassTexture(12345, pool.GetTempBuffer(Desc(64, 64)));
    ASSERT_EQ(pool.GetUsedCount(), 2u);
    ASSERT_FALSE(m_Loop.HasRenderLoopData());

    ReleaseRenderLoopData(m_Loop);
    EXPECT_EQ(pool.GetUsedCount(), 0u);
    EXPECT_EQ(GetUnnamedGrabPassTexture(), nullptr);
    EXPECT_EQ(GetNamedGrabPassTextureCount(), 0u);
    EXPECT_FALSE(m_Loop.HasRenderLoopData());
    EXPECT_EQ(m_Loop.GetFrameSceneData(), nullptr);
    EXPECT_TRUE(m_Loop.GetImageFilters().IsEmpty());
}

TEST_F(RenderLoopDataTest, NewDataLinksTheCameraTheCullingOutputWithItsQueuesAndTheOwner)
{
    SharedSceneData* output = MakeCountingCullingOutput();
    RenderLoopData* data = CreateRenderLoopData(m_Loop, nullptr, *output);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(m_Loop.GetRenderLoopData(), data);
    EXPECT_EQ(data->m_MemoryLabel, kMemTempJobAlloc);
    EXPECT_EQ(data->GetReferenceCount(), 1);
    EXPECT_EQ(data->m_Camera, nullptr);
    EXPECT_EQ(data->m_CullingOutput, output);
    EXPECT_EQ(output->GetReferenceCount(), 2);
    EXPECT_EQ(data->m_RenderNodes, &output->m_RenderNodeQueue);
    EXPECT_EQ(data->m_CommandBufferNodes, &output->m_PipelineRenderNodeQueue);
    EXPECT_EQ(data->m_ShadowCache, nullptr);
    EXPECT_EQ(data->m_Owner, &m_Loop);
    EXPECT_EQ(m_Loop.GetFrameSceneData(), output);
    output->Release();

    // Data a render left over gives way to the next render's, also when it is the same output.
    RenderLoopData* next = CreateRenderLoopData(m_Loop, nullptr, *output);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(g_CullingOutputNodeCleanups, 0) << "the output handed in was torn down";
    EXPECT_EQ(output->GetReferenceCount(), 1);
    ReleaseRenderLoopData(m_Loop);
    EXPECT_EQ(g_CullingOutputNodeCleanups, 2);
}

TEST_F(RenderLoopDataTest, AChunkReleasingTheLastReferenceAfterTheCameraDestroysTheDataAndTheCullingOutputOnce)
{
    SharedSceneData* output = MakeCountingCullingOutput();
    RenderLoopData* data = CreateRenderLoopData(m_Loop, nullptr, *output);
    ASSERT_NE(data, nullptr);
    // The culling results drop theirs: the data holds the output's only reference.
    output->Release();
    CameraShadowCache cache;
    data->m_ShadowCache = &cache;
    // Two drawing chunks hold the data past the camera's release.
    data->AddReference();
    data->AddReference();

    ReleaseRenderLoopData(m_Loop);
    EXPECT_FALSE(m_Loop.HasRenderLoopData());
    EXPECT_EQ(data->GetReferenceCount(), 2);
    EXPECT_EQ(g_CullingOutputNodeCleanups, 0);
    data->Release();
    EXPECT_EQ(g_CullingOutputNodeCleanups, 0);
    data->Release();
    EXPECT_EQ(g_CullingOutputNodeCleanups, 2) << "each queue of the output cleaned up once";
    // A second release of the loop finds nothing to drop.
    ReleaseRenderLoopData(m_Loop);
    EXPECT_EQ(g_CullingOutputNodeCleanups, 2);
}

TEST_F(RenderLoopDataTest, ARecordDestroyedDuringARenderDropsItsDataButLeavesTheGrabPassTextures)
{
    TempRenderTexturePool& pool = *GetTempRenderTexturePool();
    RenderTexture* grab = pool.GetTempBuffer(Desc(64, 64));
    SetUnnamedGrabPassTexture(grab);
    {
        RenderLoop loop(kMemRenderer);
        SharedSceneData* output = MakeCountingCullingOutput();
        ASSERT_NE(CreateRenderLoopData(loop, nullptr, *output), nullptr);
        output->Release();
    }
    EXPECT_EQ(g_CullingOutputNodeCleanups, 2);
    // The texture may be another camera's, whose render goes on.
    EXPECT_EQ(GetUnnamedGrabPassTexture(), grab);
    EXPECT_EQ(pool.GetUsedCount(), 1u);
    ReleaseGrabPassTextures();
}
