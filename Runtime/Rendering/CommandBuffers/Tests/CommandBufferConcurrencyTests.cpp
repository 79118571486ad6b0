// Command buffers on the threaded device: each frame the main thread records a new buffer, adds it
// to an event list, executes the event (its plug-in events, data events and custom blits run on
// the device's worker thread) and removes and releases the oldest buffer, while the worker still
// replays what earlier buffers sent. Every callback must arrive once, in order, on the worker,
// with its arguments. The temporaries the buffers take, bind and release come and go through the
// client while the worker still replays binds and clears of the same pooled surfaces.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/GfxDevice/threaded/TestSupport/Tests/ClientOverTracingDevice.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Rendering/CommandBuffers/CommandBufferPluginBlitRecord.h"
#include "Runtime/Rendering/CommandBuffers/RenderEventCommandBuffers.h"
#include "Runtime/Rendering/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/RenderTextures/Tests/RenderTextureTestFixture.h"

namespace
{
struct ConcurrencyHeardCall
{
    char kind;
    int32_t id;
    uint32_t value;
    std::thread::id thread;
};

std::mutex s_ConcurrencyHeardLock;
std::vector<ConcurrencyHeardCall> s_ConcurrencyHeard;

void ConcurrencyHear(char kind, int32_t id, uint32_t value)
{
    const std::lock_guard<std::mutex> lock(s_ConcurrencyHeardLock);
    s_ConcurrencyHeard.push_back({kind, id, value, std::this_thread::get_id()});
}

void ConcurrencyHearEvent(int32_t eventID)
{
    ConcurrencyHear('e', eventID, 0);
}

void ConcurrencyHearData(int32_t eventID, void* data)
{
    uint32_t value = 0;
    if (data != nullptr)
        std::memcpy(&value, data, sizeof(value));
    ConcurrencyHear('d', eventID, value);
}

void ConcurrencyHearBlit(int32_t, void* record)
{
    CommandBufferPluginBlitRecord copy {};
    if (record != nullptr)
        std::memcpy(&copy, record, sizeof(copy));
    ConcurrencyHear('b', 0, copy.command);
}

// The data events' payloads: alive for the whole test, as plug-in data must be.
const uint32_t kConcurrencyDataValues[4] = {0xA1u, 0xB2u, 0xC3u, 0xD4u};

class CommandBufferConcurrency : public RenderTextureTest
{
protected:
    void TearDown() override
    {
        {
            const std::lock_guard<std::mutex> lock(s_ConcurrencyHeardLock);
            s_ConcurrencyHeard.clear();
        }
        RenderTextureTest::TearDown();
    }
};
} // namespace

TEST_F(CommandBufferConcurrency, BuffersRecordedAndReleasedOnTheMainThreadRunTheirPluginCallsOnTheWorkerInOrder)
{
    constexpr int32_t kFrames = 200;
    constexpr size_t kBuffersKept = 3;
    const std::thread::id mainThread = std::this_thread::get_id();
    const int32_t tempName = PropertyNameToId("_ConcurrencyTemp");
    const int32_t globalName = PropertyNameToId("_ConcurrencyFrame");
    ClientOverTracingDevice client(kRecordingGfxDeviceThreadedFlag);
    {
        RenderEventCommandBuffers lists(kMemRenderer, RenderEventCommandBuffers::kCameraEventCount);
        std::deque<RenderingCommandBuffer*> attached;
        std::vector<ConcurrencyHeardCall> expected;
        for (int32_t frame = 0; frame < kFrames; ++frame)
        {
            RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
            buffer->SetGlobalFloat(globalName, float(frame));
            buffer->GetTemporaryRTByArgs(tempName, 16 + frame % 4, 16, 0, 0, 0, 0, 1, false, 0);
            RenderTargetIdentifier temporary;
            temporary.nameID = tempName;
            buffer->SetRenderTarget_Single(temporary, 0, -1, 0);
            buffer->ClearRenderTarget(1, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 0, 1.0f);
            buffer->IssuePluginEventInternal(&ConcurrencyHearEvent, frame);
            buffer->IssuePluginEventAndDataInternal(&ConcurrencyHearData, frame,
                const_cast<uint32_t*>(&kConcurrencyDataValues[frame % 4]));
            buffer->IssuePluginCustomBlitInternal(&ConcurrencyHearBlit, uint32_t(frame), RenderTargetIdentifier(),
                RenderTargetIdentifier(), 0, 0);
            buffer->ReleaseTemporaryRT(tempName);
            ASSERT_TRUE(lists.AddCommandBuffer(20, buffer, -1));
            buffer->Release(); // the list holds it from now on
            attached.push_back(buffer);

            RenderNodeQueue queue;
            lists.ExecuteForEvent(20, -1, GetGlobalShaderState(), queue);
            queue.Cleanup();
            lists.CleanupAll();
            // What each attached buffer sends, in list order.
            const int32_t first = frame - static_cast<int32_t>(attached.size()) + 1;
            for (int32_t sent = first; sent <= frame; ++sent)
            {
                expected.push_back({'e', sent, 0, {}});
                expected.push_back({'d', sent, kConcurrencyDataValues[sent % 4], {}});
                expected.push_back({'b', 0, uint32_t(sent), {}});
            }
            // The oldest goes while the worker may still replay its calls.
            if (attached.size() == kBuffersKept)
            {
                EXPECT_TRUE(lists.RemoveCommandBuffer(20, attached.front()));
                attached.pop_front();
            }
        }
        lists.RemoveAll();
        GetTempRenderTexturePool()->DestroyAll();
        client.Finish();

        const std::lock_guard<std::mutex> lock(s_ConcurrencyHeardLock);
        ASSERT_EQ(s_ConcurrencyHeard.size(), expected.size());
        for (size_t index = 0; index < expected.size(); ++index)
        {
            SCOPED_TRACE(index);
            EXPECT_EQ(s_ConcurrencyHeard[index].kind, expected[index].kind);
            EXPECT_EQ(s_ConcurrencyHeard[index].id, expected[index].id);
            EXPECT_EQ(s_ConcurrencyHeard[index].value, expected[index].value);
            EXPECT_NE(s_ConcurrencyHeard[index].thread, mainThread);
        }
    }
}
