// Billboard batches under the job system, with 0 and 7 workers: every frame a batch of two assets'
// billboards is scheduled on the null device and, while its jobs may still be writing, the main
// thread changes both assets (each change copying the block the jobs hold) and drops the nodes'
// references, so the jobs drop the last ones and free the blocks on the workers. Each frame's
// geometry must be that of the shapes it was scheduled with, and every block and job block must be
// freed.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/Geometry/TransientGeometryBuffer.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Billboards/BillboardAsset.h"
#include "Runtime/Rendering/Billboards/BillboardDrawing.h"
#include "Runtime/Rendering/Billboards/Tests/BillboardTestSupport.h"
#include "Runtime/Rendering/Renderers/Tests/RendererTestSupport.h"

namespace
{
class BillboardDrawConcurrency : public RendererTest
{
};

void SetBillboardFrameShape(BillboardAsset& asset, int frame, float lift)
{
    const float s = float(frame % 5) + 1.0f;
    const Vector2f corners[4] = {Vector2f(-s, lift), Vector2f(s, lift), Vector2f(s, s + lift), Vector2f(-s, s + lift)};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    asset.SetVertices(corners, 4);
    asset.SetIndices(indices, 6);
}
} // namespace

TEST_F(BillboardDrawConcurrency, JobsWriteTheShapesTheyWereScheduledWithWhileTheAssetsChangeAndFreeTheBlocks)
{
    constexpr int kFrames = 40;
    constexpr int kPerAsset = 1100;  // two jobs per group
    for (int32_t workers : {0, 7})
    {
        SCOPED_TRACE(workers);
        if (workers > 0)
            CreateJobQueue("Billboard Test Jobs", "Billboard Worker", workers);
        {
            BillboardRecordingDevice device;
            GfxDevice* previous = GetGfxDevice();
            SetGfxDevice(&device);
            BillboardAsset* a = Make<BillboardAsset>();
            BillboardAsset* b = Make<BillboardAsset>();
            a->Reset();
            b->Reset();
            const int64_t before = GetMemoryLabelLiveBytes(kMemTempJobAlloc);
            for (int frame = 0; frame < kFrames; ++frame)
            {
                AdvanceMainThreadFrame();
                SetBillboardFrameShape(*a, frame, 0.0f);
                SetBillboardFrameShape(*b, frame + 2, 1.0f);
                BillboardNodes nodes;
                nodes.Reserve(2 * kPerAsset);
                for (int i = 0; i < kPerAsset; ++i)
                {
                    BillboardAssetData* shared = a->GetSharedData();
                    nodes.Add(*shared, Vector3f(float(i), 0, 0));
                    shared->Release();
                    shared = b->GetSharedData();
                    nodes.Add(*shared, Vector3f(float(i), 1, 0), 2.0f, 3.0f);
                    shared->Release();
                }
                // The reference of each group's last billboard, from the shapes as scheduled.
                const std::vector<float> lastOfA =
                    ExpectedBillboardVertices(a->GetData(), Vector3f(float(kPerAsset - 1), 0, 0), nodes.Data(0));
                const std::vector<float> lastOfB =
                    ExpectedBillboardVertices(b->GetData(), Vector3f(float(kPerAsset - 1), 1, 0), nodes.Data(1));

                device.m_Draws.clear();
                device.m_DeferSync = true;
                const std::vector<RenderNodeQueueEntry> entries = nodes.Entries();
                GetBillboardBatchManager().DrawBatch(nodes.Nodes(), entries.data(), uint32_t(entries.size()), kBillboardVertexChannels);
                // While the jobs may still be writing: new shapes, and the nodes let go.
                SetBillboardFrameShape(*a, frame + 1, 5.0f);
                SetBillboardFrameShape(*b, frame + 3, 6.0f);
                nodes.Clear();
                device.m_DeferSync = false;
                device.SyncJobsNow();

                ASSERT_EQ(device.m_Draws.size(), 2u);
                const size_t lastVertex = size_t(kPerAsset - 1) * 4 * 9;
                EXPECT_EQ(std::memcmp(device.m_Draws[0].vertices + lastVertex, lastOfA.data(), lastOfA.size() * sizeof(float)), 0)
                    << "frame " << frame;
                EXPECT_EQ(std::memcmp(device.m_Draws[1].vertices + lastVertex, lastOfB.data(), lastOfB.size() * sizeof(float)), 0)
                    << "frame " << frame;
            }
            EXPECT_EQ(a->GetData().GetRefCount(), 1);
            EXPECT_EQ(b->GetData().GetRefCount(), 1);
            EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTempJobAlloc), before) << "every instance and job block was freed";
            DestroyNow(a);
            DestroyNow(b);
            SetGfxDevice(previous);
        }
        if (workers > 0)
            DestroyJobQueue();
    }
}
