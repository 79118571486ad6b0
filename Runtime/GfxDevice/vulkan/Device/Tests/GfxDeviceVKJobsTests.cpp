#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/vulkan/Device/GfxDeviceVKJobs.h"
#include "Runtime/GfxDevice/vulkan/Memory/TransientGeometryBufferVK.h"
#include "Runtime/GfxDevice/vulkan/Device/Tests/VulkanCoreDeviceTestSupport.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKTaskExecutor.h"

namespace
{
class GfxDeviceVKJobsTest : public GraphicsJobsDeviceTest
{
};
} // namespace

TEST_F(GfxDeviceVKJobsTest, JobsThatRecordNothingReleaseTheirDevicesAndKeepTheirPlacesInItemOrder)
{
    VulkanCoreDevice& core = MakeCoreDevice(true, 8);
    constexpr int kItems = 4;
    RecordingJobItem items[kItems];
    RenderJobContext* contexts[kItems] = {&items[0], &items[1], &items[2], &items[3]};
    std::atomic<int> ran{0};
    const size_t retiredBefore = core.GetSecondaryCommandBuffers().GetRetiredCount();
    const size_t semaphoresBefore = core.GetJobCompletionSemaphores().GetRetiredCount();

    core.ExecuteRenderJobs(kItems, &NoteWhereTheJobRan, contexts, &ran, nullptr);
    core.EndAsyncJobFrame();

    EXPECT_EQ(ran.load(), kItems);
    std::set<VKCommandBuffer*> distinct;
    for (RecordingJobItem& item : items)
    {
        EXPECT_TRUE(item.wasJobDevice) << "each item runs on a job device that is its thread's device";
        EXPECT_NE(item.ranOn, &core);
        EXPECT_EQ(item.releases.load(), 1);
        EXPECT_EQ(item.m_Device, nullptr);
        EXPECT_NE(item.commandBuffer, nullptr);
        distinct.insert(item.commandBuffer);
    }
    EXPECT_EQ(distinct.size(), size_t(kItems)) << "every job records into a command buffer of its own";
    EXPECT_EQ(CountPooledJobDevices(core), 9u) << "every job device is back in the pool";

    // Retired with the batch, in submission order: the core's own work first, then the items'.
    const auto& retired = core.GetSecondaryCommandBuffers().GetRetired();
    ASSERT_EQ(retired.size(), retiredBefore + kItems + 1);
    for (int i = 0; i < kItems; ++i)
        EXPECT_EQ(retired[retiredBefore + 1 + i].object, items[i].commandBuffer) << "item " << i;
    EXPECT_EQ(core.GetJobCompletionSemaphores().GetRetiredCount(), semaphoresBefore + 1);
    EXPECT_NE(core.GetCurrentCommandBuffer(), nullptr) << "the core goes on in a fresh secondary";
}

TEST_F(GfxDeviceVKJobsTest, ABatchOfNoItemsReturnsAtOnce)
{
    VulkanCoreDevice& core = MakeCoreDevice(true, 2);
    // Real items behind the count: only the count says there is nothing to run, and no job would
    // ever post the batch's semaphore.
    RecordingJobItem items[2];
    RenderJobContext* contexts[2] = {&items[0], &items[1]};
    for (int32_t count : {0, -1})
    {
        SCOPED_TRACE(count);
        std::atomic<int> ran{0};
        VKCommandBuffer* current = core.GetCurrentCommandBuffer();
        const uint32_t fences = core.GetRenderJobFenceCount();
        core.ExecuteRenderJobs(count, &NoteWhereTheJobRan, contexts, &ran, nullptr);
        EXPECT_EQ(ran.load(), 0);
        EXPECT_EQ(core.GetRenderJobFenceCount(), fences);
        EXPECT_EQ(core.GetCurrentCommandBuffer(), current) << "nothing changed hands";
        EXPECT_EQ(core.GetJobCompletionSemaphores().GetRetiredCount(), 0u);
        EXPECT_EQ(items[0].releases.load(), 0);
    }
    core.ExecuteRenderJobs(1, &NoteWhereTheJobRan, nullptr, nullptr, nullptr);
    EXPECT_EQ(core.GetJobCompletionSemaphores().GetRetiredCount(), 0u) << "no items at all is no batch either";
}

TEST_F(GfxDeviceVKJobsTest, WithGraphicsJobsOffTheItemsRunInOrderOnTheCallingDevice)
{
    VulkanCoreDevice& core = MakeCoreDevice(false, 8);
    RecordingJobItem items[3];
    RenderJobContext* contexts[3] = {&items[0], &items[1], &items[2]};
    VKCommandBuffer* current = core.GetCurrentCommandBuffer();
    core.ExecuteRenderJobs(3, &NoteWhereTheJobRan, contexts, nullptr, nullptr);
    for (RecordingJobItem& item : items)
    {
        EXPECT_EQ(item.ranOn, &core);
        EXPECT_EQ(item.releases.load(), 1);
    }
    EXPECT_EQ(core.GetCurrentCommandBuffer(), current) << "no command buffer changes hands";
}

// With native jobs the present leaves the transient geometry's frame number alone: the jobs'
// synchronisation hands it the current fence value; without them it stays as the present set it.
TEST_F(GfxDeviceVKJobsTest, SyncGraphicsJobsGivesTheTransientGeometryTheFenceValueOnlyWithNativeJobs)
{
    constexpr uint64_t kSetByPresent = 12345;
    for (bool graphicsJobs : {true, false})
    {
        SCOPED_TRACE(graphicsJobs ? "jobs on" : "jobs off");
        VulkanCoreDevice& core = MakeCoreDevice(graphicsJobs, 2);
        auto* buffer = static_cast<TransientGeometryBufferVK*>(GetDeviceTransientGeometryBuffer(core));
        ASSERT_NE(buffer, nullptr);
        ASSERT_NE(core.GetFenceValue(), kSetByPresent);
        buffer->SetFrameNumber(kSetByPresent);
        core.EndAsyncJobFrame();
        EXPECT_EQ(buffer->GetFrameNumber(), graphicsJobs ? core.GetFenceValue() : kSetByPresent);
        DestroyCoreDevice();
    }
}

// Behind a threaded client the worker draws a frame's immediate-mode quads while the main thread
// has already begun the next frame. A chunk the worker reserved before the main thread's frame
// start must still be drawn after it, and end only when the worker itself reaches that frame
// start. Devices made for direct calls keep the main thread's frames.
TEST_F(GfxDeviceVKJobsTest, TheWorkersChunksOutliveTheMainThreadsFrameStartUntilTheWorkerReachesIt)
{
    struct ThreadingCase
    {
        int32_t mode;
        bool keptAfterMainThreadFrameStart;
    };
    const int32_t remembered = GetGfxThreadingMode();
    for (const ThreadingCase& threading : {ThreadingCase {1, true}, ThreadingCase {0, false}})
    {
        SCOPED_TRACE(threading.mode);
        SetGfxThreadingMode(threading.mode);
        VulkanCoreDevice& core = MakeCoreDevice(false, 1);
        SetGfxThreadingMode(remembered);
        TransientGeometryBuffer* buffer = GetDeviceTransientGeometryBuffer(core);
        ASSERT_NE(buffer, nullptr);
        buffer->AdvanceFrame(AdvanceMainThreadFrame());

        constexpr uint32_t kQuadStride = 12;
        TransientGeometryChunk chunk;
        ASSERT_TRUE(buffer->GetChunk(kQuadStride, 8, 0, kTransientTopologyQuads, chunk));
        // The main thread ends its frame; the worker gets to that frame start only later.
        const uint32_t ended = AdvanceMainThreadFrame();
        EXPECT_EQ(IsChunkValid(*buffer, chunk), threading.keptAfterMainThreadFrameStart);
        if (threading.keptAfterMainThreadFrameStart)
        {
            // The quad written is released (and so drawn) with its count, not dropped.
            buffer->ReleaseChunk(chunk, 4, 0);
            const TransientGeometryChunkRecord* record = buffer->GetChunkRecord(chunk, false);
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(record->m_VertexCount, 4u);
        }
        buffer->AdvanceFrame(ended);
        EXPECT_FALSE(IsChunkValid(*buffer, chunk));
        DestroyCoreDevice();
    }
}
