// The recording client: its mirrors, the recording rule, CPU fences, the present throttle and
// the hand-over of the real device. Single-thread cases read the commands a client without a
// worker leaves in its queue; the *Concurrency cases run a worker thread behind the client.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Core/Threads/BlockingRingBuffer.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/GfxDevice/Geometry/VertexDeclarationCache.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Services/MeshDrawServices.h"
#include "Runtime/GfxDevice/threaded/Commands/GfxCommandFormat.h"
#include "Runtime/GfxDevice/threaded/Commands/GfxCommandId.h"
#include "Runtime/GfxDevice/threaded/Worker/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/Recording/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/threaded/TestSupport/Tests/ClientOverTracingDevice.h"
#include "Runtime/GfxDevice/threaded/TestSupport/Tests/ClientTestDevices.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

namespace
{
using Ids = std::vector<int32_t>;

constexpr RectInt kSomeRect = {1, 2, 30, 40};

TEST(RecordingGfxDevice, GettersAnswerFromTheMirrorsWithoutReachingTheRealDevice)
{
    QueueOnlyClient client;
    client.GetReal().GetTrace().Clear();
    EXPECT_FALSE(client->IsScissorEnabled()) << "no scissor call yet";
    client->SetViewport(kSomeRect);
    client->SetScissorRect({5, 6, 7, 8});
    client->SetWireframe(true);
    client->SetSRGBWrite(true);
    client->DisableScissor();

    const RectInt viewport = client->GetViewport();
    EXPECT_EQ(viewport.x, 1);
    EXPECT_EQ(viewport.height, 40);
    // Disabling keeps the rectangle; only the enabled flag drops to 0.
    EXPECT_FALSE(client->IsScissorEnabled());
    EXPECT_EQ(client->GetScissorRect().width, 7);
    EXPECT_TRUE(client->GetWireframe());
    EXPECT_TRUE(client->GetSRGBWrite());
    EXPECT_EQ(client->GetRenderSurfaceSize(true), 48u);
    EXPECT_EQ(client.GetReal().GetTrace().GetCalls().size(), 0u) << client.GetReal().GetTrace().Format();
    EXPECT_EQ(client.TakeCommandIds(), (Ids{kGfxCommandSetViewport, kGfxCommandSetScissorRect, kGfxCommandSetWireframe,
                                          kGfxCommandSetSRGBWrite, kGfxCommandDisableScissor}));
}

TEST(RecordingGfxDevice, StateSettersStayUnpublishedUntilAPublishingOperation)
{
    QueueOnlyClient client;
    client->SetViewport(kSomeRect);
    client->SetOddNegativeScale(true);
    EXPECT_FALSE(client->GetMainQueue()->HasData());
    client->Flush();
    EXPECT_EQ(client.TakePublishedCommandIds(), (Ids{kGfxCommandSetViewport, kGfxCommandSetOddNegativeScale, kGfxCommandFlush}));
}

TEST(RecordingGfxDevice, RepeatedOrPointlessCallsRecordNothing)
{
    QueueOnlyClient client;
    client->SetStereoRenderingMode(2);
    client->SetStereoRenderingMode(2);
    client->EndFrame();
    client->BeginFrame();
    client->EndFrame();
    client->EndFrame();
    EXPECT_EQ(client.TakeCommandIds(), (Ids{kGfxCommandSetStereoRenderingMode, kGfxCommandBeginFrame, kGfxCommandEndFrame}));
}

TEST(RecordingGfxDevice, ASecondPresentWithoutBeginFrameAsksForNoSecondSignal)
{
    QueueOnlyClient client;
    BlockingRingBuffer& queue = *client->GetMainQueue();
    client->PresentFrame();
    client->PresentFrameWithBlit(3);
    EXPECT_TRUE(client->IsPresentPending());
    EXPECT_EQ(client->GetPresentCount(), 2);

    GfxCommandReader reader(queue);
    for (const auto& [signal, blitPass, number] : {std::tuple{1, -1, 1}, std::tuple{0, 3, 2}})
    {
        ASSERT_EQ(reader.ReadCommandId(), kGfxCommandPresentFrame);
        GfxPresentFramePayload payload;
        ASSERT_TRUE(ReadGfxPayload(reader, payload, GetGfxDroppingSink()));
        EXPECT_EQ(payload.present.U8(0), signal);
        EXPECT_EQ(payload.present.I32(4), blitPass);
        EXPECT_EQ(payload.present.U32(8), uint32_t(number));
    }
    reader.Release();
}

TEST(RecordingGfxDevice, FenceIdsStartAtOneAndSkipZeroWhenTheyWrap)
{
    QueueOnlyClient client;
    EXPECT_EQ(client->GetNextCPUFence(), 1u);
    EXPECT_EQ(client->InsertCPUFence(), 1u);
    EXPECT_EQ(client->GetNextCPUFence(), 2u);
    client->SetLastCPUFenceForTesting(UINT32_MAX - 1);
    EXPECT_EQ(client->InsertCPUFence(), UINT32_MAX);
    EXPECT_EQ(client->GetNextCPUFence(), 1u);
    EXPECT_EQ(client->InsertCPUFence(), 1u);
    EXPECT_EQ(client.TakePublishedCommandIds(), (Ids(3, kGfxCommandInsertCPUFence)));
}

TEST(RecordingGfxDevice, AFenceNeverIssuedIsReportedAndNotWaitedFor)
{
    QueueOnlyClient client;
    const uint32_t fence = client->InsertCPUFence();
    LogCapture log;
    client->WaitOnCPUFence(fence + 1);
    EXPECT_TRUE(log.Contains("CPU fence is invalid or very old!"));
    // Across the wrap an id issued before the largest one still counts as issued.
    client->SetLastCPUFenceForTesting(2);
    LogCapture wrapped;
    client->WaitOnCPUFence(UINT32_MAX);
    EXPECT_FALSE(wrapped.Contains("CPU fence is invalid or very old!"));
}

// A mesh layout keeps a declaration for the cache (and generation) that made it. Without a cache
// of its own a client would be asked through a stand-in of a new generation at every draw, so a
// layout never kept anything: every draw built its element list and rewrote the layout's entry
// under its writer lock, and render jobs drawing one mesh on several job devices spun on it.
TEST(RecordingGfxDevice, EveryClientAnswersFromTheOneSharedDeclarationCache)
{
    QueueOnlyClient main;
    QueueOnlyClient job;
    VertexDeclarationCache* cache = main.Get().GetVertexDeclarationCache();
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(job.Get().GetVertexDeclarationCache(), cache);
    const uint64_t generation = cache->GetGeneration();
    VertexChannelLayout layout{};
    layout.channels[0].dimension = 3;
    VertexDeclaration* declaration = main.Get().GetVertexDeclaration(layout);
    ASSERT_NE(declaration, nullptr);
    EXPECT_EQ(cache->GetVertexDeclaration(layout), declaration);
    EXPECT_EQ(job.Get().GetVertexDeclaration(layout), declaration);
    EXPECT_EQ(cache->GetGeneration(), generation);
}

TEST(RecordingGfxDevice, AnImmediateClientForwardsAtOnceAndHasNoFences)
{
    ScopedTestClient client(0);
    ASSERT_NE(client.Get(), nullptr);
    EXPECT_EQ(client->GetMainQueue(), nullptr);
    EXPECT_EQ(GetGfxThreadingMode(), 2);
    client.GetReal().GetTrace().Clear();
    client->SetViewport(kSomeRect);
    EXPECT_EQ(client.GetReal().GetTrace().CountCalls(49), 1);
    EXPECT_EQ(client->GetNextCPUFence(), 0u);
    EXPECT_EQ(client->InsertCPUFence(), 0u);
    LogCapture log;
    client->WaitOnCPUFence(7);
    EXPECT_FALSE(log.Contains("CPU fence"));
    // Ownership brackets do nothing without a worker.
    client->AcquireThreadOwnership();
    EXPECT_EQ(client->GetOwnershipCount(), 0);
    EXPECT_EQ(client.GetReal().GetTrace().CountCalls(157), 0);
}

// ---------------------------------------------------------------------------------------------
// With a worker thread

// A tracing device whose presents wait until the test opens the gate.
class SlowPresentDevice : public TracingGfxDevice
{
public:
    SlowPresentDevice() : TracingGfxDevice(kGfxRendererOpenGLCore) {}

    void PresentFrame() override
    {
        s_PresentStarted.Signal();
        while (!s_PresentMayEnd.load(std::memory_order_acquire))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        TracingGfxDevice::PresentFrame();
    }

    static TracingGfxDevice* Make() { return new SlowPresentDevice(); }

    static inline Semaphore s_PresentStarted{0};
    static inline std::atomic<bool> s_PresentMayEnd{false};
};

// An XR device that paces the frames itself.
class PacingVRDevice : public VRDeviceInterface
{
public:
    bool IsModulePresent() const override { return true; }
    bool PacesFramesItself() const override { return true; }
};

// Waits until `done` is set or a second passes; true when it was set.
bool BecomesTrue(const std::atomic<bool>& done)
{
    for (int i = 0; i < 1000 && !done.load(std::memory_order_acquire); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done.load(std::memory_order_acquire);
}

TEST(RecordingGfxDeviceConcurrency, BeginFrameWaitsForThePendingPresentUnlessTheXRDevicePacesFrames)
{
    SlowPresentDevice::s_PresentMayEnd = false;
    ScopedTestClient client(kRecordingGfxDeviceThreadedFlag, &SlowPresentDevice::Make);
    ASSERT_NE(client.Get(), nullptr);
    client->BeginFrame();
    client->EndFrame();
    client->PresentFrame();
    SlowPresentDevice::s_PresentStarted.WaitForSignal();

    std::atomic<bool> begun{false};
    std::thread mainLoop([&] {
        client->BeginFrame();
        begun = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(begun.load()) << "BeginFrame ran ahead of a present still executing";
    SlowPresentDevice::s_PresentMayEnd = true;
    EXPECT_TRUE(BecomesTrue(begun));
    mainLoop.join();
    EXPECT_FALSE(client->IsPresentPending());

    // With a device that paces frames itself the next frame starts at once.
    SlowPresentDevice::s_PresentMayEnd = false;
    PacingVRDevice pacing;
    SetVRDeviceInterface(&pacing);
    client->EndFrame();
    client->PresentFrame();
    SlowPresentDevice::s_PresentStarted.WaitForSignal();
    client->BeginFrame();
    EXPECT_TRUE(client->IsPresentPending());
    SetVRDeviceInterface(nullptr);
    SlowPresentDevice::s_PresentMayEnd = true;
    client->EndFrame();
    client->FinishRendering();
    EXPECT_EQ(client.GetReal().GetTrace().CountCalls(146), 2);
}

TEST(RecordingGfxDeviceConcurrency, NestedOwnershipHandsTheRealDeviceOverOnce)
{
    ScopedTestClient client(kRecordingGfxDeviceThreadedFlag);
    ASSERT_NE(client.Get(), nullptr);
    client->FinishRendering();
    const int acquiredBefore = client.GetReal().GetTrace().CountCalls(157);
    EXPECT_FALSE(IsGfxExecutionThread());

    client->AcquireThreadOwnership();
    client->AcquireThreadOwnership();
    EXPECT_TRUE(IsGfxExecutionThread());
    EXPECT_FALSE(client->IsSerializing());
    EXPECT_EQ(client.GetReal().GetTrace().CountCalls(157), acquiredBefore + 1);
    // While the main thread owns it, calls go straight to the real device.
    client->SetViewport(kSomeRect);
    EXPECT_EQ(client.GetReal().GetTrace().CountCalls(49), 1);

    client->ReleaseThreadOwnership();
    EXPECT_TRUE(IsGfxExecutionThread()) << "the first release of two keeps the device";
    client->ReleaseThreadOwnership();
    EXPECT_FALSE(IsGfxExecutionThread());
    EXPECT_TRUE(client->IsSerializing());
    EXPECT_EQ(client.GetReal().GetTrace().CountCalls(157), acquiredBefore + 2) << "acquired once more by the worker";
    // The creating thread gave the device up before the worker first took it: every acquire has
    // its release once the worker holds the device again.
    EXPECT_EQ(client.GetReal().GetTrace().CountCalls(158), client.GetReal().GetTrace().CountCalls(157));
}

TEST(RecordingGfxDeviceConcurrency, AFenceWaitReturnsOnceTheWorkerPassedIt)
{
    ScopedTestClient client(kRecordingGfxDeviceThreadedFlag, &SlowPresentDevice::Make);
    ASSERT_NE(client.Get(), nullptr);
    SlowPresentDevice::s_PresentMayEnd = false;
    client->PresentFrame();
    const uint32_t fence = client->InsertCPUFence();
    SlowPresentDevice::s_PresentStarted.WaitForSignal();

    std::atomic<bool> passed{false};
    std::thread waiter([&] {
        client->WaitOnCPUFence(fence);
        passed = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(passed.load()) << "the fence follows a present still executing";
    SlowPresentDevice::s_PresentMayEnd = true;
    EXPECT_TRUE(BecomesTrue(passed));
    waiter.join();
    EXPECT_GE(client->GetWorker()->GetFenceCounter(), fence);
}

TEST(RecordingGfxDeviceConcurrency, SynchronousOperationsAnswerWithTheWorkersResults)
{
    ScopedTestClient client(kRecordingGfxDeviceThreadedFlag);
    ASSERT_NE(client.Get(), nullptr);
    uint32_t pixels[6] = {};
    EXPECT_TRUE(client->CaptureScreenshot(0, 0, 3, 2, reinterpret_cast<uint8_t*>(pixels)));
    for (const uint32_t pixel : pixels)
        EXPECT_EQ(pixel, kTracingPixelPattern);
    EXPECT_FALSE(client->CaptureScreenshot(0, 0, 3, 2, nullptr));
    uint32_t readback[2] = {};
    EXPECT_TRUE(client->ReadbackImage(0, 0, 2, 1, reinterpret_cast<uint8_t*>(readback), 4));
    EXPECT_EQ(readback[1], kTracingPixelPattern);
    // Each answer came from the worker thread, on the real device.
    EXPECT_EQ(client.GetReal().GetTrace().CountCalls(168), 2);
    EXPECT_EQ(client.GetReal().GetTrace().CountCalls(169), 1);
}

GfxCallTrace g_OutlivingTrace;

TracingGfxDevice* MakeDeviceWithOutlivingTrace()
{
    return new TracingGfxDevice(kGfxRendererOpenGLCore, &g_OutlivingTrace);
}

TEST(RecordingGfxDeviceConcurrency, DestroyingTheClientRunsEverythingQueuedBeforeTheQuit)
{
    g_OutlivingTrace.Clear();
    ScopedTestClient client(kRecordingGfxDeviceThreadedFlag, &MakeDeviceWithOutlivingTrace);
    ASSERT_NE(client.Get(), nullptr);
    // Unpublished state setters too: the quit command publishes them.
    for (int i = 0; i < 100; ++i)
        client->SetViewport({i, 0, 1, 1});
    client.Destroy();
    EXPECT_EQ(g_OutlivingTrace.CountCalls(49), 100);
    ASSERT_FALSE(g_OutlivingTrace.GetCalls().empty());
    EXPECT_EQ(g_OutlivingTrace.GetCalls().back().slot, 1) << "the real device is destroyed last";
    EXPECT_EQ(GetExecutingGfxDevice(), nullptr);
}
} // namespace

TEST(RecordingGfxDeviceConcurrency, NamesAsLongAsTheQueueAllowsArriveAndALongerOneIsDroppedWithAnError)
{
    // A 16 KiB queue: 3,000-byte names leave the lap unfinished every few commands, well before
    // the worker's periodic release; a 9,000-byte name could never pass through the ring.
    ClientOverTracingDevice fixture(kRecordingGfxDeviceThreadedFlag, nullptr, 16384);
    RecordingGfxDevice& client = fixture.Client();
    const std::string longName(2999, 'n');
    for (uint32_t texture = 1; texture <= 8; ++texture)
        client.SetTextureName(TextureID(texture), longName.c_str());
    LogCapture log;
    const std::string tooLong(9000, 't');
    client.SetTextureName(TextureID(9), tooLong.c_str());
    EXPECT_TRUE(log.Contains("SetTextureName: 9016 bytes of arguments do not fit in the graphics command queue; the call is dropped"));
    client.SetTextureName(TextureID(10), "after");
    client.FinishRendering();
    fixture.Finish();
    std::vector<std::string> named;
    for (const TracedGfxCall& call : fixture.Trace().GetCalls())
        if (call.slot == 182)
            named.push_back(call.arguments.substr(0, call.arguments.find(',')));
    EXPECT_EQ((std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "10"}), named);
}

namespace
{
// What the real device behind the client was handed in its sprite runs: each run's length and
// shape stride, and per sprite its colour and the x translation of the matrix it points at, read
// while the call lasts.
struct RecordedSpriteRun
{
    uint32_t count = 0;
    uint32_t stride = 0;
    std::vector<uint32_t> colors;
    std::vector<float> translations;
};

class SpriteRunKeepingDevice : public TracingGfxDevice
{
public:
    explicit SpriteRunKeepingDevice(std::vector<RecordedSpriteRun>* runs) : TracingGfxDevice(kGfxRendererOpenGLCore, nullptr), m_Runs(runs) {}

    void DynamicBatchSpriteRun(const BatchSpriteShape& shape, const DynamicBatchSprite* sprites, uint32_t count) override
    {
        RecordedSpriteRun run;
        run.count = count;
        run.stride = shape.m_OutputStride;
        for (uint32_t i = 0; i < count; ++i)
        {
            run.colors.push_back(sprites[i].m_Color);
            run.translations.push_back(sprites[i].m_WorldMatrix != nullptr ? sprites[i].m_WorldMatrix->Get(0, 3) : -1.0f);
        }
        m_Runs->push_back(run);
    }

private:
    std::vector<RecordedSpriteRun>* m_Runs;
};
} // namespace

// A threaded client records a run with copies of its matrices, in pieces the worker's fixed
// arrays hold: the real device gets every sprite in order, each reading its own matrix after the
// caller's matrices are gone; unthreaded, the run goes through whole.
TEST(RecordingGfxDeviceConcurrency, ASpriteRunReachesTheRealDeviceWithEachSpritesOwnMatrix)
{
    constexpr uint32_t kSprites = 70;
    for (const uint32_t flags : {0u, uint32_t(kRecordingGfxDeviceThreadedFlag)})
    {
        SCOPED_TRACE(flags);
        std::vector<RecordedSpriteRun> runs;
        {
            ClientOverTracingDevice fixture(flags, new SpriteRunKeepingDevice(&runs));
            {
                std::vector<Matrix4x4f> matrices(kSprites);
                std::vector<DynamicBatchSprite> sprites(kSprites);
                for (uint32_t i = 0; i < kSprites; ++i)
                {
                    matrices[i].SetTranslate(Vector3f(float(i), 0.0f, 0.0f));
                    sprites[i].m_WorldMatrix = i == 5 ? nullptr : &matrices[i];
                    sprites[i].m_Color = 0x01000000u + i;
                }
                BatchSpriteShape shape;
                shape.m_OutputStride = 24;
                fixture.Client().DynamicBatchSpriteRun(shape, sprites.data(), kSprites);
                std::fill(matrices.begin(), matrices.end(), Matrix4x4f());
            }
            fixture.Finish();
        }
        std::vector<uint32_t> counts;
        std::vector<uint32_t> colors;
        std::vector<float> translations;
        for (const RecordedSpriteRun& run : runs)
        {
            counts.push_back(run.count);
            EXPECT_EQ(run.stride, 24u);
            colors.insert(colors.end(), run.colors.begin(), run.colors.end());
            translations.insert(translations.end(), run.translations.begin(), run.translations.end());
        }
        const std::vector<uint32_t> expectedCounts =
            flags == 0 ? std::vector<uint32_t> {kSprites} : std::vector<uint32_t> {kRecordedSpriteRunLength, 6};
        EXPECT_EQ(counts, expectedCounts);
        ASSERT_EQ(colors.size(), kSprites);
        for (uint32_t i = 0; i < kSprites; ++i)
        {
            EXPECT_EQ(colors[i], 0x01000000u + i) << i;
            EXPECT_EQ(translations[i], i == 5 ? -1.0f : float(i)) << "a sprite without a matrix stays without one";
        }
    }
}
