/*
 * Drives the recording graphics client's resource calls and checks what reaches the tracing device
 * behind it, with flags 0 (commands are replayed at once) and with the threaded flag (a worker
 * replays them from a queue). A test makes its calls through ClientOverTracingDevice, calls Finish
 * so that the queue has been replayed, and then reads the call trace or what a capturing device
 * subclass has stored. Client-side answers, such as cleared handles and active targets, are
 * checked before Finish because they must not depend on the replay. The capturing devices write
 * into vectors owned by the test, which are therefore declared ahead of the fixture and outlive
 * it.
 */
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/GfxDevice/Programs/ComputeKernelRecords.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceStates.h"
#include "Runtime/GfxDevice/RenderPasses/RenderPassSetup.h"
#include "Runtime/GfxDevice/threaded/Client/ClientResourceRecords.h"
#include "Runtime/GfxDevice/threaded/TestSupport/Tests/ClientOverTracingDevice.h"
#include "Runtime/Math/Color.h"

namespace
{
// These numbers are compared with TracedGfxCall::slot, so they must follow the tracing device's
// numbering. A stale number still compiles; it just matches no call, or a different one.
constexpr int32_t kSlotSetInvertProjection = 9;
constexpr int32_t kSlotCreateDepthState = 14;
constexpr int32_t kSlotBeginBufferWrite = 69;
constexpr int32_t kSlotEndBufferWrite = 70;
constexpr int32_t kSlotAllocRenderSurface = 112;
constexpr int32_t kSlotDeallocRenderSurface = 113;
constexpr int32_t kSlotDestroyComputeProgram = 213;
constexpr int32_t kSlotDestroyConstantBuffers = 216;
constexpr int32_t kSlotSetRenderTargets = 247;
// Matched as a substring of the captured log. If the message is reworded, the check for one report
// fails, but the check for no report would go on passing without testing anything.
constexpr const char* kDimensionError = "Dimensions of color surface does not match dimensions of depth surface";

// One way of running the client. The name goes into SCOPED_TRACE, so a failure inside a loop over
// both modes tells which of them broke.
struct ResourceClientMode
{
    const char* name;
    uint32_t flags;
};
constexpr ResourceClientMode kResourceModes[] = {{"unthreaded", 0}, {"threaded", kRecordingGfxDeviceThreadedFlag}};

// Writes the size straight into the client's record, which records no command. The caller must
// give the surface back with DeallocRenderSurface.
RenderSurface* MakeSurface(RecordingGfxDevice& client, bool color, int32_t width, int32_t height)
{
    RenderSurface* surface = client.AllocRenderSurface(color);
    surface->m_Width = width;
    surface->m_Height = height;
    return surface;
}

// A null colour gives a colour count of 0, so Targets(nullptr, nullptr) describes a set-up with
// nothing bound at all.
RenderTargetSetup Targets(RenderSurface* color, RenderSurface* depth)
{
    RenderTargetSetup setup;
    setup.color[0] = color;
    setup.colorCount = color != nullptr ? 1 : 0;
    setup.depth = depth;
    return setup;
}

// Reads the state from the client's own record, so it may be used only on surfaces that a client
// allocated, not on those of the real device.
int32_t ContentOf(const RenderSurface* surface)
{
    return AsClientSurface(surface)->m_ContentState;
}

TEST(RecordingGfxDeviceResourcesTest, SurfaceRecordsAreFortyEightBytesWithDefaults)
{
    ClientOverTracingDevice fixture(0);
    RecordingGfxDevice& client = fixture.Client();
    EXPECT_EQ(client.GetRenderSurfaceSize(true), 48u);
    EXPECT_EQ(client.GetRenderSurfaceSize(false), 48u);
    RenderSurface* color = client.AllocRenderSurface(true);
    EXPECT_EQ(color->m_Samples, 1);
    EXPECT_EQ(color->m_Dimension, 2);
    EXPECT_TRUE(color->m_ColorSurface);
    EXPECT_NE(AsClientSurface(color)->m_RealSurface, nullptr) << "an immediate client makes the real surface at once";
    client.DeallocRenderSurface(color);
}

// The size check only reports: 256x256 colour with 128x128 depth logs one error, and both surfaces
// still become the active targets.
TEST(RecordingGfxDeviceResourcesTest, MismatchedColorAndDepthSizesAreReportedOnceAndBoundAnyway)
{
    ClientOverTracingDevice fixture(0);
    RecordingGfxDevice& client = fixture.Client();
    RenderSurface* color = MakeSurface(client, true, 256, 256);
    RenderSurface* depth = MakeSurface(client, false, 128, 128);
    {
        LogCapture capture;
        client.SetRenderTargets(Targets(color, depth));
        EXPECT_EQ(capture.CountContaining(kDimensionError), 1u);
        EXPECT_EQ(client.GetActiveRenderColorSurface(0), color);
        EXPECT_EQ(client.GetActiveRenderDepthSurface(), depth);
        EXPECT_EQ(client.GetCurrentTargetWidth(), 256);
        EXPECT_FALSE(client.IsRenderingToBackBuffer());
    }
    {
        // A new capture, so that the message from the first bind is not counted again here.
        LogCapture capture;
        client.SetRenderTargets(Targets(client.GetBackBufferColorSurface(), depth));
        EXPECT_EQ(capture.CountContaining(kDimensionError), 0u) << "the back buffer is not compared";
        EXPECT_TRUE(client.IsRenderingToBackBuffer());
    }
    // Unbinds both surfaces before they are freed, so the client is not left with freed records as
    // its active targets. With no target the width answers 0.
    client.SetRenderTargets(Targets(nullptr, nullptr));
    EXPECT_EQ(client.GetCurrentTargetWidth(), 0);
    client.DeallocRenderSurface(color);
    client.DeallocRenderSurface(depth);
}

// Follows the content state through a timed frame: a colour clear gives Cleared, a draw gives
// Drawn, and losing the binding turns Cleared into Stored. A surface that was bound but not
// written stays at NoContent when the next one replaces it.
TEST(RecordingGfxDeviceResourcesTest, WrittenSurfacesThatLoseTheirBindingAreStoredWhileTheFrameIsTimed)
{
    ClientOverTracingDevice fixture(0);
    RecordingGfxDevice& client = fixture.Client();
    RenderSurface* cleared = MakeSurface(client, true, 8, 8);
    RenderSurface* untouched = MakeSurface(client, true, 8, 8);
    RenderSurface* next = MakeSurface(client, true, 8, 8);

    client.SetRenderTargets(Targets(cleared, nullptr));
    // The first argument selects what is cleared: 1 is the colour, and the 2 used further down is
    // the depth.
    client.Clear(1, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    EXPECT_EQ(ContentOf(cleared), kClientSurfaceNoContent) << "only timed frames keep content states";

    client.BeginFrameStats();
    client.Clear(2, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    EXPECT_EQ(ContentOf(cleared), kClientSurfaceNoContent) << "a depth clear leaves the colour surfaces";
    client.Clear(1, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    EXPECT_EQ(ContentOf(cleared), kClientSurfaceCleared);
    // Nothing is done to the cleared surface here. Replacing it as the bound target is what moves
    // it to Stored.
    client.SetRenderTargets(Targets(untouched, nullptr));
    EXPECT_EQ(ContentOf(cleared), kClientSurfaceStored);
    client.SetRenderTargets(Targets(next, nullptr));
    EXPECT_EQ(ContentOf(untouched), kClientSurfaceNoContent) << "nothing was written into it";
    // Called directly in place of a real draw; it is this hook that marks the bound colour surface
    // as drawn.
    client.BeforeDrawCall();
    EXPECT_EQ(ContentOf(next), kClientSurfaceDrawn);
    // Discarding works on a surface that is still bound: it takes back the Drawn state and also
    // leaves a load action saying that the old contents are not needed.
    client.DiscardContents(next);
    EXPECT_EQ(ContentOf(next), kClientSurfaceNoContent);
    EXPECT_EQ(next->m_LoadAction, kRenderLoadActionDontCare);
    // A null surface has to be accepted and ignored.
    client.DiscardContents(nullptr);
    client.EndFrameStats();

    for (RenderSurface* surface : {cleared, untouched, next})
        client.DeallocRenderSurface(surface);
}

// The client's record is freed by the caller while the commands naming it may still be queued, so
// the release must be replayed after both binds.
TEST(RecordingGfxDeviceResourcesConcurrency, ASurfaceMadeUsedAndFreedInOneFrameReplaysInOrder)
{
    ClientOverTracingDevice fixture(kRecordingGfxDeviceThreadedFlag);
    RecordingGfxDevice& client = fixture.Client();
    RenderSurface* color = MakeSurface(client, true, 64, 64);
    EXPECT_EQ(AsClientSurface(color)->m_RealSurface, nullptr) << "the worker makes it";
    EXPECT_TRUE(client.CreateColorSurfacePlatform(color, 0));
    client.SetRenderTargets(Targets(color, nullptr));
    client.Clear(1, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    // Moves the binding to the back buffer before the surface is released. This is the second of
    // the two SetRenderTargets calls expected below.
    client.SetRenderTargets(Targets(client.GetBackBufferColorSurface(), nullptr));
    client.DeallocRenderSurface(color);
    // The trace may be read only after this, because until then the worker can still be adding
    // calls to it.
    fixture.Finish();

    const std::vector<TracedGfxCall>& calls = fixture.Trace().GetCalls();
    std::vector<int32_t> order;
    for (const TracedGfxCall& call : calls)
        if (call.slot == kSlotAllocRenderSurface || call.slot == kSlotSetRenderTargets || call.slot == kSlotDeallocRenderSurface)
            order.push_back(call.slot);
    // Allocate, bind the surface, bind the back buffer, release. The clear and the platform
    // creation are left out by the filter above.
    const std::vector<int32_t> expected = {kSlotAllocRenderSurface, kSlotSetRenderTargets, kSlotSetRenderTargets, kSlotDeallocRenderSurface};
    // std::search wants the four calls side by side in the filtered list. Slots 247, 112, 247,
    // 247, 113 pass because the extra bind comes first, while 112, 247, 247, 247, 113 would fail.
    ASSERT_GE(order.size(), expected.size());
    // The back-buffer set-up of the device may come first; the surface's own calls keep their order.
    EXPECT_TRUE(std::search(order.begin(), order.end(), expected.begin(), expected.end()) != order.end());
}

// A real device whose worker parks in a plug-in event until the test opens the gate, and which
// keeps the surface head a temporary's release was replayed with.
std::atomic<bool> s_HeadGateOpen {false};
// Not atomic: the test resets it before the fixture exists and reads it after Finish, so the
// worker's write falls between the two.
RenderSurface s_HeadSeenOnRelease {};

class HeadKeepingTracingDevice : public TracingGfxDevice
{
public:
    // Holds the replaying thread here by polling the gate every millisecond, so commands queued
    // behind this event stay unplayed until the test allows them.
    void IssuePluginEvent(int32_t eventId) override
    {
        TracingGfxDevice::IssuePluginEvent(eventId);
        // The wait ends after 20 seconds even with the gate closed, so a test that never opens it
        // fails instead of hanging the worker.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!s_HeadGateOpen.load() && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Copies the whole head by value. A kept pointer would show later changes to the surface,
    // which is just what the test has to tell apart.
    void OnTempColorSurfaceReleased(RenderSurface* surface, int32_t flag) override
    {
        TracingGfxDevice::OnTempColorSurfaceReleased(surface, flag);
        if (surface != nullptr)
            s_HeadSeenOnRelease = *surface;
    }
};

// The main thread goes on spending a surface's pending actions (binding it as a target) while the
// worker has yet to replay an earlier command on it: the replay must see the head as it was queued.
TEST(RecordingGfxDeviceResourcesConcurrency, ASurfaceCommandReplaysTheHeadItWasQueuedWith)
{
    // Both globals outlive a single run, so they are reset here. A gate left open by an earlier
    // run would let the worker pass and the test would no longer force the order it is about.
    s_HeadGateOpen = false;
    s_HeadSeenOnRelease = RenderSurface {};
    ClientOverTracingDevice fixture(kRecordingGfxDeviceThreadedFlag, new HeadKeepingTracingDevice);
    RecordingGfxDevice& client = fixture.Client();
    RenderSurface* color = MakeSurface(client, true, 64, 32);
    EXPECT_TRUE(client.CreateColorSurfacePlatform(color, 0));
    client.IssuePluginEvent(1); // the worker waits here
    // Set after the gate event was queued, so the worker cannot have reached the release command
    // when the actions change again below.
    color->m_LoadAction = kRenderLoadActionDontCare;
    color->m_StoreAction = kRenderStoreActionDontCare;
    client.OnTempColorSurfaceReleased(color, 1);
    // Overwrites the live record while the release is still waiting. A replay that read the record
    // instead of the queued copy would hand 0 for both actions to the real device.
    color->m_LoadAction = color->m_StoreAction = 0; // what the next bind leaves
    // Has to come after the overwrite, or the worker could replay the release while the record
    // still holds the old values, and the test would prove nothing.
    s_HeadGateOpen = true;
    client.DeallocRenderSurface(color);
    fixture.Finish();

    EXPECT_EQ(s_HeadSeenOnRelease.m_LoadAction, kRenderLoadActionDontCare);
    EXPECT_EQ(s_HeadSeenOnRelease.m_StoreAction, kRenderStoreActionDontCare);
    EXPECT_EQ(s_HeadSeenOnRelease.m_Width, 64);
    EXPECT_EQ(s_HeadSeenOnRelease.m_Height, 32);
}

// Descriptions with equal fields must share one object, in both modes, and the real device must be
// asked once for each distinct description.
TEST(RecordingGfxDeviceResourcesConcurrency, EqualStateDescriptionsGiveOneObjectMadeOnce)
{
    for (const ResourceClientMode& mode : kResourceModes)
    {
        SCOPED_TRACE(mode.name);
        ClientOverTracingDevice fixture(mode.flags);
        RecordingGfxDevice& client = fixture.Client();
        GfxDepthState state;
        state.depthFunction = 4;
        GfxDepthState same;
        // Padding bytes of the caller's description never reach the key.
        std::memset(static_cast<void*>(&same), 0x5A, sizeof(same));
        // The pattern filled the fields as well, so both are written again. depthWrite gets true,
        // the value the first description has by default, which leaves the two equal field by
        // field though not byte by byte.
        same.depthWrite = true;
        same.depthFunction = 4;
        const DeviceDepthState* first = client.CreateDepthState(state);
        EXPECT_EQ(client.CreateDepthState(same), first);
        EXPECT_EQ(first->sourceState.depthFunction, 4);
        // One changed field makes a new description, which needs an object of its own. It is made
        // from the caller's own struct, so changing that struct must not alter the first object.
        state.depthWrite = false;
        EXPECT_NE(client.CreateDepthState(state), first);
        client.SetDepthState(first);
        fixture.Finish();
        // Three create calls with two distinct descriptions give two calls on the real device.
        EXPECT_EQ(fixture.Trace().CountCalls(kSlotCreateDepthState), 2);
    }
}

// The reference alone travels as its own command: the real device gets it between the state
// calls around it, and the stencil object it was last given is never sent again.
TEST(RecordingGfxDeviceResourcesConcurrency, AStencilReferenceAloneReplaysInOrderWithTheStateCalls)
{
    constexpr int32_t kSlotSetDepthState = 19;
    constexpr int32_t kSlotSetStencilState = 20;
    constexpr int32_t kSlotSetStencilRef = 253;
    for (const ResourceClientMode& mode : kResourceModes)
    {
        SCOPED_TRACE(mode.name);
        ClientOverTracingDevice fixture(mode.flags);
        RecordingGfxDevice& client = fixture.Client();
        GfxStencilState stencil;
        stencil.stencilEnable = true;
        const DeviceStencilState* stencilState = client.CreateStencilState(stencil);
        const DeviceDepthState* depthState = client.CreateDepthState(GfxDepthState());
        // The reference goes through three values: 3 travels with the stencil state, then 7 and -2
        // travel alone. The negative one shows that the sign survives the queue.
        client.SetStencilState(stencilState, 3);
        client.SetStencilRef(7);
        client.SetDepthState(depthState);
        client.SetStencilRef(-2);
        fixture.Finish();
        // Each kept call becomes its name with its arguments, for example SetStencilRef(7), so one
        // comparison covers the order and the values.
        std::vector<std::string> calls;
        for (const TracedGfxCall& call : fixture.Trace().GetCalls())
        {
            if (call.slot == kSlotSetStencilRef || call.slot == kSlotSetDepthState || call.slot == kSlotSetStencilState)
                calls.push_back(std::string(call.name) + "(" + call.arguments + ")");
        }
        const std::vector<std::string> expected = {
            "SetStencilState(set, 3)", "SetStencilRef(7)", "SetDepthState(set)", "SetStencilRef(-2)"};
        // The whole filtered list must be equal, so a stencil state sent a second time along with
        // a new reference would fail here.
        EXPECT_EQ(calls, expected);
    }
}

// Of the three calls one reaches the real device: false is already the starting value, the first
// true is a change, and the second true repeats it.
TEST(RecordingGfxDeviceResourcesConcurrency, AnUnchangedProjectionFlipRecordsNothing)
{
    for (const ResourceClientMode& mode : kResourceModes)
    {
        SCOPED_TRACE(mode.name);
        ClientOverTracingDevice fixture(mode.flags);
        RecordingGfxDevice& client = fixture.Client();
        client.SetInvertProjectionMatrix(false);
        EXPECT_FALSE(client.GetInvertProjectionMatrix());
        client.SetInvertProjectionMatrix(true);
        EXPECT_TRUE(client.GetInvertProjectionMatrix()) << "the client's getter answers at once";
        client.SetInvertProjectionMatrix(true);
        fixture.Finish();
        EXPECT_EQ(fixture.Trace().CountCalls(kSlotSetInvertProjection), 1);
    }
}

TEST(RecordingGfxDeviceResourcesConcurrency, DestroyingAComputeProgramClearsTheHandleOnce)
{
    for (const ResourceClientMode& mode : kResourceModes)
    {
        SCOPED_TRACE(mode.name);
        ClientOverTracingDevice fixture(mode.flags);
        RecordingGfxDevice& client = fixture.Client();
        const uint8_t code[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        ComputeProgramHandle program = client.CreateComputeProgram(code, sizeof(code));
        // Stops here on a zero handle, because the checks below would otherwise pass without any
        // program having been made.
        ASSERT_NE(program, 0u);
        // The handle is cleared in the caller's variable at once, without waiting for the replay.
        // That zero is what makes the second destroy harmless.
        client.DestroyComputeProgram(program);
        EXPECT_EQ(program, 0u);
        client.DestroyComputeProgram(program);
        // A dispatch with the cleared handle has to be tolerated too; it must not upset the
        // commands that Finish replays.
        client.DispatchComputeProgram(program, 1, 1, 1);
        fixture.Finish();
        EXPECT_EQ(fixture.Trace().CountCalls(kSlotDestroyComputeProgram), 1);
    }
}

TEST(RecordingGfxDeviceResourcesConcurrency, SixteenConstantBuffersAreMadeAndDestroyedInOneCall)
{
    for (const ResourceClientMode& mode : kResourceModes)
    {
        SCOPED_TRACE(mode.name);
        ClientOverTracingDevice fixture(mode.flags);
        RecordingGfxDevice& client = fixture.Client();
        uint32_t sizes[16];
        ConstantBufferHandle buffers[16] = {};
        // Sizes run from 16 to 256 in steps of 16. As they all differ, a handle paired with the
        // wrong size shows up in the check of the client records.
        for (uint32_t i = 0; i < 16; ++i)
            sizes[i] = 16 * (i + 1);
        client.CreateComputeConstantBuffers(16, sizes, buffers);
        for (uint32_t i = 0; i < 16; ++i)
        {
            ASSERT_NE(buffers[i], 0u);
            EXPECT_EQ(AsClientConstantBuffer(buffers[i])->m_Size, sizes[i]);
        }
        client.DestroyComputeConstantBuffers(16, buffers);
        // Checked before Finish: clearing the handles is the client's work and does not wait for
        // the worker.
        for (ConstantBufferHandle buffer : buffers)
            EXPECT_EQ(buffer, 0u);
        fixture.Finish();
        const TracedGfxCall* destroy = fixture.Trace().FindLastCall(kSlotDestroyConstantBuffers);
        ASSERT_NE(destroy, nullptr);
        // The traced arguments start with the count. One call for all buffers begins with "16,",
        // while sixteen separate calls would leave a last one beginning with "1,".
        EXPECT_EQ(destroy->arguments.substr(0, 3), "16,");
    }
}

// Keeps the bytes of the last buffer write the real device was given.
class BufferWriteCaptureDevice : public TracingGfxDevice
{
public:
    // The vector stays the test's property and must outlive the device, since writes are added to
    // it during the replay.
    BufferWriteCaptureDevice(GfxCallTrace* trace, std::vector<uint8_t>* written) : TracingGfxDevice(kGfxRendererOpenGLCore, trace), m_Written(written) {}

    void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) override
    {
        // The tracing device's write pointer is the buffer's own memory at the write's offset.
        TracingGfxDevice::EndBufferWrite(buffer, bytesWritten);
        // Keeps the number of bytes written, not their contents. It is narrowed to 8 bits, so only
        // counts up to 255 are kept exactly; the test writes 8.
        m_Written->push_back(uint8_t(bytesWritten));
    }

private:
    std::vector<uint8_t>* m_Written;
};

// Covers a write from begin to end on a buffer of 16 bytes: the whole-buffer form, a write that
// ends without bytes, refused ranges, and one real write of the second half.
TEST(RecordingGfxDeviceResourcesConcurrency, BufferWritesAreCheckedAndRecordedOnlyWithBytes)
{
    std::vector<uint8_t> written;
    ClientOverTracingDevice fixture(kRecordingGfxDeviceThreadedFlag, new BufferWriteCaptureDevice(nullptr, &written));
    RecordingGfxDevice& client = fixture.Client();
    GfxBufferDesc desc;
    desc.m_Size = 16;
    GfxBuffer* buffer = client.CreateBuffer(desc, nullptr, 0);
    // Refers to the client's own record of the buffer, so it must not be used after DeleteBuffer.
    ClientGfxBuffer& record = *AsClientBuffer(buffer);

    void* whole = client.BeginBufferWrite(buffer, 0, 0);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(record.m_PendingSize, 16u) << "offset and size 0 mean the whole buffer";
    client.EndBufferWrite(buffer, 0);
    EXPECT_EQ(record.m_StagingBlock, nullptr) << "a write of no bytes still frees its block";

    {
        LogCapture capture;
        // Offset 16 is the end of the buffer, so even one byte would reach 17 and is refused.
        EXPECT_EQ(client.BeginBufferWrite(buffer, 16, 1), nullptr);
        // The largest offset plus 2 wraps round to 1, so a check that only compared offset + size
        // with 16 would let this through. It must be refused like the one above.
        EXPECT_EQ(client.BeginBufferWrite(buffer, ~size_t(0), 2), nullptr);
        EXPECT_EQ(capture.CountContaining("Illegal offset/size in BeginBufferWrite()"), 2u);
    }
    // 8 + 8 is exactly 16, the last range that is still allowed.
    uint8_t* part = static_cast<uint8_t*>(client.BeginBufferWrite(buffer, 8, 8));
    ASSERT_NE(part, nullptr);
    std::memset(part, 0x42, 8);
    client.EndBufferWrite(buffer, 8);
    // Deleted while the write may still be queued, so the real buffer has to last until that write
    // has been replayed.
    client.DeleteBuffer(buffer);
    fixture.Finish();
    EXPECT_EQ(written, std::vector<uint8_t> {8}) << "only the write with bytes reaches the real device";
}

// Keeps the bytes an array upload carried.
class ArrayUploadCaptureDevice : public TracingGfxDevice
{
public:
    explicit ArrayUploadCaptureDevice(std::vector<uint8_t>* uploaded) : TracingGfxDevice(kGfxRendererOpenGLCore, nullptr), m_Uploaded(uploaded) {}

    void UploadTexture2DArray(TextureID texture, const uint8_t* data, size_t sliceSize, int32_t width, int32_t height, int32_t sliceCount,
        int32_t format, int32_t mipCount, uint32_t uploadFlags) override
    {
        TracingGfxDevice::UploadTexture2DArray(texture, data, sliceSize, width, height, sliceCount, format, mipCount, uploadFlags);
        // Takes a copy during the call, because the pointer is not relied on afterwards. With 1024
        // bytes in each of 4 slices that is 4096 bytes.
        m_Uploaded->assign(data, data + sliceSize * size_t(sliceCount));
    }

private:
    std::vector<uint8_t>* m_Uploaded;
};

TEST(RecordingGfxDeviceResourcesConcurrency, AnArrayUploadCarriesEverySlice)
{
    std::vector<uint8_t> uploaded;
    std::vector<uint8_t> pixels(4096);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i * 7);
    {
        ClientOverTracingDevice fixture(kRecordingGfxDeviceThreadedFlag, new ArrayUploadCaptureDevice(&uploaded));
        // Four slices of 1024 bytes use up the 4096 source bytes exactly, so a client that carried
        // only one slice would be caught by the size check.
        fixture.Client().UploadTexture2DArray(5, pixels.data(), 1024, 16, 16, 4, 0, 1, 0);
        // Copied, not referenced: the caller may reuse its memory at once.
        std::fill(pixels.begin(), pixels.end(), 0);
        fixture.Finish();
    }
    ASSERT_EQ(uploaded.size(), 4096u);
    // 4095 * 7 is 28665, which narrows to 249. Being non-zero, the last byte of the last slice
    // also shows that the copy was taken before the caller cleared its memory.
    EXPECT_EQ(uploaded[4095], uint8_t(4095 * 7));
    EXPECT_EQ(uploaded[1024], uint8_t(1024 * 7));
}

// Keeps the texture and byte count of every array upload the real device was given.
class ArrayUploadCountDevice : public TracingGfxDevice
{
public:
    explicit ArrayUploadCountDevice(std::vector<std::pair<TextureID, size_t>>* uploads)
        : TracingGfxDevice(kGfxRendererOpenGLCore, nullptr), m_Uploads(uploads)
    {
    }

    // Stores only the texture and the byte count and never reads the data, so it can be called for
    // an upload that carries nothing. A count below 1 is kept as 0 bytes.
    void UploadTexture2DArray(TextureID texture, const uint8_t* data, size_t sliceSize, int32_t width, int32_t height, int32_t sliceCount,
        int32_t format, int32_t mipCount, uint32_t uploadFlags) override
    {
        m_Uploads->emplace_back(texture, sliceSize * size_t(sliceCount > 0 ? sliceCount : 0));
    }
    void UploadTextureCubeArray(TextureID texture, const uint8_t* data, size_t faceSize, int32_t width, int32_t cubemapCount,
        int32_t format, int32_t mipCount, uint32_t uploadFlags) override
    {
        // A cubemap has six faces, so the bytes are the face size times 6 times the number of
        // cubemaps.
        m_Uploads->emplace_back(texture, faceSize * 6 * size_t(cubemapCount > 0 ? cubemapCount : 0));
    }

private:
    std::vector<std::pair<TextureID, size_t>>* m_Uploads;
};

TEST(RecordingGfxDeviceResourcesConcurrency, AnArrayUploadWithANegativeCountCarriesNoBytesAndKeepsTheStreamWhole)
{
    // The record must not announce more bytes than travel, or the worker's reader stops there and
    // every later command is lost.
    std::vector<std::pair<TextureID, size_t>> uploads;
    std::vector<uint8_t> pixels(4096, 0x5A);
    {
        ClientOverTracingDevice fixture(kRecordingGfxDeviceThreadedFlag, new ArrayUploadCountDevice(&uploads));
        // The counts -1 and -3 must arrive as calls with 0 bytes rather than be turned into huge
        // unsigned sizes.
        fixture.Client().UploadTexture2DArray(1, pixels.data(), 1024, 16, 16, -1, 0, 1, 0);
        fixture.Client().UploadTextureCubeArray(2, pixels.data(), 128, 8, -3, 0, 1, 0);
        // An ordinary upload behind the two odd ones. It arrives with 1024 * 4 = 4096 bytes only
        // if the reader is still in step with the stream.
        fixture.Client().UploadTexture2DArray(3, pixels.data(), 1024, 16, 16, 4, 0, 1, 0);
        fixture.Finish();
    }
    const std::vector<std::pair<TextureID, size_t>> expected {{1, 0}, {2, 0}, {3, 4096}};
    EXPECT_EQ(uploads, expected);
}

// Keeps the kernel resources the real device was given, and the thread that gave them.
class ComputeResourcesCaptureDevice : public TracingGfxDevice
{
public:
    // The two vectors run in parallel: entry i of the second tells on which thread update i was
    // made.
    ComputeResourcesCaptureDevice(std::vector<ComputeKernelResources>* updates, std::vector<bool>* onMainThread)
        : TracingGfxDevice(kGfxRendererOpenGLCore, nullptr), m_Updates(updates), m_OnMainThread(onMainThread)
    {
    }

    void UpdateComputeResources(const ComputeKernelResources& resources) override
    {
        TracingGfxDevice::UpdateComputeResources(resources);
        // Copies the whole struct, so the test can compare it after the fixture, and anything the
        // replay used, is gone.
        m_Updates->push_back(resources);
        m_OnMainThread->push_back(CurrentThread::IsMainThread());
    }

private:
    std::vector<ComputeKernelResources>* m_Updates;
    std::vector<bool>* m_OnMainThread;
};

TEST(RecordingGfxDeviceResourcesConcurrency, KernelResourcesReachTheRealDeviceWithEveryListFromTheQueue)
{
    // Every field distinct, and the last entry of every list full, so that a dropped or shifted
    // field shows.
    ComputeKernelResources resources;
    constexpr int32_t kMax = ComputeKernelResources::kMaxEntries;
    // The four counts are not all alike: 2, 3, the maximum and 2. The full input buffer list tests
    // the upper limit, the others lists that are only partly used.
    resources.m_TextureCount = 2;
    resources.m_BuiltinSamplerCount = 3;
    resources.m_InBufferCount = kMax;
    resources.m_OutCount = 2;
    for (int32_t i = 0; i < kMax; ++i)
    {
        resources.m_TextureIDs[i] = TextureID(100 + i);
        resources.m_TextureDimensions[i] = 2 + i;
        resources.m_TextureBindPoints[i] = 10 + i;
        // The upper half holds i + 1 and the lower half i, so entry 2 is 0x30002. A lost half or a
        // neighbour's value can be recognised.
        resources.m_BuiltinSamplerSlots[i] = uint32_t(0x10000 * (i + 1) + i);
        resources.m_InBufferIDs[i] = ComputeBufferID(200 + i);
        resources.m_InBufferBindPoints[i] = 20 + i;
        resources.m_InBufferCounters[i] = {30 + i, 40 + i};
        // Bit 26 marks the input flags and bit 27 the output flags, with the index in the low
        // bits, so the two lists cannot be swapped unnoticed.
        resources.m_InBufferAccessFlags[i] = uint32_t(1u << 26) | uint32_t(i);
        resources.m_OutBufferIDs[i] = ComputeBufferID(300 + i);
        resources.m_OutTextureIDs[i] = TextureID(400 + i);
        resources.m_OutTextureDimensions[i] = 5 + i;
        resources.m_OutBindPoints[i] = uint32_t(50 + i);
        resources.m_OutCounters[i] = {60 + i, 70 + i};
        resources.m_OutAccessFlags[i] = uint32_t(1u << 27) | uint32_t(i);
    }
    for (const ResourceClientMode& mode : kResourceModes)
    {
        SCOPED_TRACE(mode.name);
        std::vector<ComputeKernelResources> updates;
        std::vector<bool> onMainThread;
        {
            ClientOverTracingDevice fixture(mode.flags, new ComputeResourcesCaptureDevice(&updates, &onMainThread));
            fixture.Client().UpdateComputeResources(resources);
            fixture.Finish();
        }
        // Must stop the test on failure, since the first update is read right below.
        ASSERT_EQ(updates.size(), 1u);
        const ComputeKernelResources& got = updates[0];
        EXPECT_EQ(got.m_TextureCount, 2);
        EXPECT_EQ(got.m_BuiltinSamplerCount, 3);
        EXPECT_EQ(got.m_InBufferCount, kMax);
        EXPECT_EQ(got.m_OutCount, 2);
        // Only entries below a list's count are compared. The source is filled past the counts,
        // but nothing is asked about what arrives there.
        for (int32_t i = 0; i < 2; ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(got.m_TextureIDs[i], resources.m_TextureIDs[i]);
            EXPECT_EQ(got.m_TextureDimensions[i], resources.m_TextureDimensions[i]);
            EXPECT_EQ(got.m_TextureBindPoints[i], resources.m_TextureBindPoints[i]);
            EXPECT_EQ(got.m_OutBufferIDs[i], resources.m_OutBufferIDs[i]);
            EXPECT_EQ(got.m_OutTextureIDs[i], resources.m_OutTextureIDs[i]);
            EXPECT_EQ(got.m_OutTextureDimensions[i], resources.m_OutTextureDimensions[i]);
            EXPECT_EQ(got.m_OutBindPoints[i], resources.m_OutBindPoints[i]);
            EXPECT_EQ(got.m_OutCounters[i].m_BindPoint, resources.m_OutCounters[i].m_BindPoint);
            EXPECT_EQ(got.m_OutCounters[i].m_Offset, resources.m_OutCounters[i].m_Offset);
            EXPECT_EQ(got.m_OutAccessFlags[i], resources.m_OutAccessFlags[i]);
        }
        // With a count of 3, index 2 is the last sampler slot in use, the one a short copy would
        // lose first.
        EXPECT_EQ(got.m_BuiltinSamplerSlots[2], resources.m_BuiltinSamplerSlots[2]);
        for (int32_t i = 0; i < kMax; ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(got.m_InBufferIDs[i], resources.m_InBufferIDs[i]);
            EXPECT_EQ(got.m_InBufferBindPoints[i], resources.m_InBufferBindPoints[i]);
            EXPECT_EQ(got.m_InBufferCounters[i].m_BindPoint, resources.m_InBufferCounters[i].m_BindPoint);
            EXPECT_EQ(got.m_InBufferCounters[i].m_Offset, resources.m_InBufferCounters[i].m_Offset);
            EXPECT_EQ(got.m_InBufferAccessFlags[i], resources.m_InBufferAccessFlags[i]);
        }
        // Through the queue, in order with the calls around it: on the worker when there is one.
        EXPECT_EQ(onMainThread[0], mode.flags == 0);
    }
}

// Source and destination are the same object here, so a copy that reset the destination before
// reading the source would lose the bound surface.
TEST(RecordingGfxDeviceResourcesTest, CopyingTheClientsOwnContextChangesNothing)
{
    ClientOverTracingDevice fixture(0);
    RecordingGfxDevice& client = fixture.Client();
    RenderSurface* color = MakeSurface(client, true, 4, 4);
    client.SetRenderTargets(Targets(color, nullptr));
    client.CopyContextDataFrom(client);
    EXPECT_EQ(client.GetActiveRenderColorSurface(0), color);
    EXPECT_EQ(client.GetActiveRenderColorSurfaceCount(), 1);
    client.DeallocRenderSurface(color);
}

// Built without the fixture and given no real device, so the level has to be answered without
// asking one. Deleting a client in this state must work as well.
TEST(RecordingGfxDeviceResourcesTest, AClientWithoutARealDeviceAnswersRendererLevelZero)
{
    RecordingGfxDevice* client = new RecordingGfxDevice(kMemGfxDevice, 0, kRecordingGfxDeviceMainQueueSize);
    EXPECT_EQ(client->GetRendererLevel(), 0);
    delete client;
}
} // namespace
