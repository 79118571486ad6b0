/*
 * Schedules render jobs on a threaded client and checks what the worker replays from the devices
 * the jobs recorded on. A job reaches its device through its context, and the trace of the real
 * device below shows the result. After scheduling, a test ends the job frame, destroys the job
 * devices and finishes the fixture, and only then reads the trace. The contexts live on the test's
 * stack, so they have to outlast the jobs.
 */
#include <atomic>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/RenderNodes/RenderJobContext.h"
#include "Runtime/GfxDevice/TestSupport/Tests/GraphicsJobsSetting.h"
#include "Runtime/GfxDevice/threaded/Client/ClientDeviceList.h"
#include "Runtime/GfxDevice/threaded/TestSupport/Tests/ClientOverTracingDevice.h"
#include "Runtime/Math/Matrix4x4.h"

namespace
{
// Slot numbers as the trace reports them; the counts below are looked up by these.
constexpr int32_t kSlotSetInvertProjectionForJobs = 9;
constexpr int32_t kSlotSetSRGBWriteForJobs = 22;
constexpr int32_t kSlotSetUserBackfaceModeForJobs = 24;
constexpr int32_t kSlotSetForceCullModeForJobs = 25;
constexpr int32_t kSlotSetWorldMatrixForJobs = 29;
constexpr int32_t kSlotSetGlobalDepthBiasForJobs = 180;
constexpr int32_t kSlotCaptureScreenshotForJobs = 168;

// Graphics jobs on, as the player settings say while the test runs.
class RenderJobsConcurrency : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(m_GraphicsJobs.GetSettings(), nullptr);
        // The shader state copies the setting when it is made.
        DestroyGlobalShaderState();
        // The first access after the destroy makes the state again, now with graphics jobs on.
        // Without this check the tests could pass or fail for a client that runs no jobs.
        ASSERT_TRUE(GetGlobalShaderState().AreGraphicsJobsEnabled());
    }
    // Drops the state that copied the test's setting, so that a later user makes a new one from
    // the setting of its own time.
    void TearDown() override { DestroyGlobalShaderState(); }

    GraphicsJobsSetting m_GraphicsJobs;
};

struct CountingJobContext final : RenderJobContext
{
    // Just counts, since the contexts are not on the heap. The counter is atomic because a release
    // may come from a job's thread.
    void Release() override { released.fetch_add(1); }
    float translation = 0.0f;
    std::atomic<int> released{0};
};

void TranslateJob(RenderJobContext* context, void*)
{
    Matrix4x4f matrix;
    matrix.SetIdentity();
    // Element 12 is the x translation. Each job gets its own number there, which later tells the
    // traced matrices apart.
    matrix[12] = static_cast<CountingJobContext*>(context)->translation;
    context->m_Device->SetWorldMatrix(matrix);
}

TEST_F(RenderJobsConcurrency, JobsRecordedOnJobThreadsReplayInTheOrderTheyWereScheduled)
{
    CountingJobContext contexts[3];
    RenderJobContext* list[3] = {&contexts[0], &contexts[1], &contexts[2]};
    // The jobs carry 1, 2 and 3 in scheduling order, whatever order their threads finish in.
    for (int i = 0; i < 3; ++i)
        contexts[i].translation = float(i + 1);
    GfxCallTrace* trace = nullptr;
    ClientOverTracingDevice fixture(kRecordingGfxDeviceThreadedFlag);
    trace = &fixture.Trace();
    RecordingGfxDevice& client = fixture.Client();
    client.ExecuteRenderJobs(3, TranslateJob, list, nullptr, nullptr);
    client.EndAsyncJobFrame();
    for (const CountingJobContext& context : contexts)
        EXPECT_EQ(context.released.load(), 1);
    // The job devices go only once the worker has replayed their queues.
    client.FinishRendering();
    DestroyClientDevices(client);
    fixture.Finish();

    std::vector<std::string> worlds;
    for (const TracedGfxCall& call : trace->GetCalls())
        if (call.slot == kSlotSetWorldMatrixForJobs)
            worlds.push_back(call.arguments);
    ASSERT_EQ(worlds.size(), 3u);
    // The trace prints the matrix with elements 12 to 15 last, so the first job's text ends in its
    // translation 1 followed by 0 0 1.
    EXPECT_NE(worlds[0].find(" 1 0 0 1}"), std::string::npos) << worlds[0];
    EXPECT_NE(worlds[1].find(" 2 0 0 1}"), std::string::npos) << worlds[1];
    EXPECT_NE(worlds[2].find(" 3 0 0 1}"), std::string::npos) << worlds[2];
}

TEST_F(RenderJobsConcurrency, NoJobsStillGiveTheRenderStateAJobMayChangeAgain)
{
    ClientOverTracingDevice fixture(kRecordingGfxDeviceThreadedFlag);
    RecordingGfxDevice& client = fixture.Client();
    // With a count of 0 the list may be null. The call still sends five state settings to the real
    // device, each expected exactly once.
    client.ExecuteRenderJobs(0, TranslateJob, nullptr, nullptr, nullptr);
    fixture.Finish();
    for (int32_t slot : {kSlotSetInvertProjectionForJobs, kSlotSetUserBackfaceModeForJobs, kSlotSetForceCullModeForJobs,
             kSlotSetGlobalDepthBiasForJobs, kSlotSetSRGBWriteForJobs})
        EXPECT_EQ(fixture.Trace().CountCalls(slot), 1) << slot;
}

// The jobs add to this from their own threads, hence the atomic. It is global because the job
// function gets no other place for the result.
std::atomic<int> g_RefusedScreenshots{0};

void ScreenshotJob(RenderJobContext* context, void*)
{
    uint32_t pixels[2] = {};
    // A refusal has to return false and also leave the buffer alone, so the pixel must still be
    // zero for it to count.
    if (!context->m_Device->CaptureScreenshot(0, 0, 2, 1, reinterpret_cast<uint8_t*>(pixels)) && pixels[0] == 0)
        g_RefusedScreenshots.fetch_add(1);
    // This would also wait for the worker. The test can go on only if the job device returns from
    // it.
    context->m_Device->FinishRendering();
}

TEST_F(RenderJobsConcurrency, AJobDeviceRefusesCallsThatWaitForTheWorker)
{
    // Reset here because the counter keeps its value when the test is repeated in one process.
    g_RefusedScreenshots = 0;
    CountingJobContext contexts[2];
    RenderJobContext* list[2] = {&contexts[0], &contexts[1]};
    ClientOverTracingDevice fixture(kRecordingGfxDeviceThreadedFlag);
    RecordingGfxDevice& client = fixture.Client();
    client.ExecuteRenderJobs(2, ScreenshotJob, list, nullptr, nullptr);
    client.EndAsyncJobFrame();
    DestroyClientDevices(client);
    fixture.Finish();
    EXPECT_EQ(g_RefusedScreenshots.load(), 2);
    // Queued in a job, the worker would have answered into a frame long gone.
    EXPECT_EQ(fixture.Trace().CountCalls(kSlotCaptureScreenshotForJobs), 0);
}

TEST_F(RenderJobsConcurrency, DestroyingTheJobDevicesFirstReplaysTheQueuesTheyRecorded)
{
    CountingJobContext contexts[3];
    RenderJobContext* list[3] = {&contexts[0], &contexts[1], &contexts[2]};
    ClientOverTracingDevice fixture(kRecordingGfxDeviceThreadedFlag);
    RecordingGfxDevice& client = fixture.Client();
    client.ExecuteRenderJobs(3, TranslateJob, list, nullptr, nullptr);
    client.EndAsyncJobFrame();
    // No wait here: the job queues must outlive the worker's reading of them.
    DestroyClientDevices(client);
    fixture.Finish();
    // One matrix for each of the three jobs. A queue dropped together with its device would make
    // the count smaller.
    EXPECT_EQ(fixture.Trace().CountCalls(kSlotSetWorldMatrixForJobs), 3);
}
} // namespace
