/*
 * Checks the state and default behaviour of a graphics device through TracingGfxDevice, which
 * records calls by slot number so that tests can also see which device functions ran. Most tests
 * build a device on the stack, change something and read it back through the getters. The
 * capabilities are shared by all devices, so a test that changes them restores the old value. The
 * last tests start the job system around each case and check that render jobs are waited for,
 * ordered and released. Their contexts and shared counters live on the test's stack, so the jobs
 * must be finished before the test returns.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Geometry/GfxBuffer.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderNodes/RenderJobContext.h"
#include "Runtime/GfxDevice/RenderPasses/RenderSurface.h"
#include "Runtime/GfxDevice/TestSupport/Tests/TracingGfxDevice.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"

namespace
{
TEST(GfxDeviceStateTest, AFreshDeviceHasTheResetValues)
{
    TracingGfxDevice device;
    const GfxDeviceTransformContext& context = device.GetTransformContext();
    EXPECT_FALSE(device.IsInsideFrame());
    EXPECT_EQ(device.GetActiveCubeFace(), -1);
    EXPECT_EQ(device.GetActiveMipLevel(), 0);
    EXPECT_EQ(device.GetActiveDepthSlice(), 0);
    EXPECT_EQ(device.GetSinglePassStereo(), 0);
    EXPECT_EQ(device.GetStereoRenderingMode(), 0);
    // The device's own eye starts at 3, while the eye kept by its stereo support, checked at the
    // end, starts at 2. The two are separate values.
    EXPECT_EQ(device.GetActiveEye(), 3);
    EXPECT_FALSE(device.GetInvertProjectionMatrix());
    EXPECT_FALSE(device.GetUserBackfaceMode());
    EXPECT_EQ(device.GetForcedCullMode(), -1);
    EXPECT_EQ(context.m_GlobalDepthBias, 0.0f);
    EXPECT_EQ(context.m_GlobalSlopeDepthBias, 0.0f);
    EXPECT_TRUE(device.IsStateDirty());
    EXPECT_EQ(device.GetGlobalStencilRefBits(), 0);
    EXPECT_EQ(device.GetCurrentSubPass(), -1);
    EXPECT_EQ(device.GetTransientGeometryBufferIfCreated(), nullptr);
    // The list is circular with its head as the end mark, so it is empty when the head's next
    // pointer leads back to the head.
    EXPECT_EQ(device.GetBufferList().m_Next, &device.GetBufferList()) << "no buffers";
    EXPECT_EQ(device.GetRenderer(), kGfxRendererOpenGLCore);
    // Position 5 is one of the eight light positions, whose x starts at 1 where other vectors
    // start at zero.
    EXPECT_EQ(context.m_BuiltinParams.GetVectorParam(kShaderVecLightPosition0 + 5).x, 1.0f);
    EXPECT_EQ(context.m_BuiltinParams.GetMatrixParam(kShaderMatProj)[0], 0.0f);
    EXPECT_EQ(device.GetStereoSupport().GetActiveEye(), 2);
}

TEST(GfxDeviceStateTest, AFreshBuiltInValueBlockHasItsDefaults)
{
    const BuiltinShaderParamValues values;
    // The block starts clean even though some of its defaults are not zero.
    EXPECT_FALSE(values.IsDirty());
    for (int index = 0; index < kBuiltinVectorParamCount; ++index)
    {
        const Vector4f& vector = values.GetVectorParam(index);
        // The light positions are eight consecutive entries, and the last one is
        // kShaderVecLightPosition0 + 7.
        const bool lightPosition = index >= kShaderVecLightPosition0 && index < kShaderVecLightPosition0 + 8;
        EXPECT_EQ(vector.x, lightPosition ? 1.0f : 0.0f) << index;
        EXPECT_EQ(vector.y, 0.0f) << index;
        EXPECT_EQ(vector.z, 0.0f) << index;
        EXPECT_EQ(vector.w, 0.0f) << index;
    }
    for (int index = 0; index < kBuiltinMatrixParamCount; ++index)
    {
        for (int element = 0; element < 16; ++element)
            EXPECT_EQ(values.GetMatrixParam(index)[element], 0.0f) << index;
    }
    for (int index = 0; index < kBuiltinTexParamCount; ++index)
    {
        const BuiltinTexParam& texture = values.GetTexParam(index);
        EXPECT_EQ(texture.m_TextureID, 0u);
        EXPECT_EQ(texture.m_Dimension, 0);
        EXPECT_EQ(texture.m_Reserved[0], 1);
        EXPECT_EQ(texture.m_Reserved[1], 0);
        EXPECT_EQ(texture.m_Reserved[2], -1);
    }
}

TEST(GfxDeviceStateTest, TheFramebufferInputNamesAreInternedOncePerDevice)
{
    TracingGfxDevice device;
    TracingGfxDevice other;
    for (int32_t index = 0; index < 8; ++index)
    {
        // Starting from -1 lets the check below show that interning wrote an id.
        int32_t expected = -1;
        const std::string name = "_QueltFBInput" + std::to_string(index);
        InternPropertyName(expected, name.c_str());
        EXPECT_NE(expected, -1);
        EXPECT_EQ(device.GetFramebufferInputName(index), expected) << name;
        // The id depends on the name and not on the device, so a second device must report the
        // same one.
        EXPECT_EQ(other.GetFramebufferInputName(index), expected) << name;
        // Comparing with all earlier indices proves the eight ids pairwise different, so a table
        // filled with one id would fail.
        for (int32_t earlier = 0; earlier < index; ++earlier)
            EXPECT_NE(device.GetFramebufferInputName(earlier), expected);
    }
    // Valid indices are 0 to 7. The first index past either end gives -1 instead of reading
    // outside the table.
    EXPECT_EQ(device.GetFramebufferInputName(8), -1);
    EXPECT_EQ(device.GetFramebufferInputName(-1), -1);
}

TEST(GfxDeviceStateTest, InitStateReturnsAChangedDeviceToTheResetValues)
{
    TracingGfxDevice device;
    device.SetStereoActiveEye(1);
    device.SetUserBackfaceMode(true);
    device.SetGlobalDepthBias(2.0f, 3.0f);
    device.SetGlobalStencilRefBits(0x40);
    device.SetInvertProjectionMatrix(true);
    // This comes after the setters, because a setter such as SetGlobalDepthBias marks the state
    // dirty itself. Cleared here, the flag can be set again only by InitState.
    device.SetStateDirty(false);
    device.InitState();
    EXPECT_EQ(device.GetActiveEye(), 3);
    EXPECT_FALSE(device.GetInvertProjectionMatrix());
    EXPECT_EQ(device.GetTransformContext().m_GlobalDepthBias, 0.0f);
    EXPECT_EQ(device.GetGlobalStencilRefBits(), 0);
    EXPECT_TRUE(device.IsStateDirty());
}

TEST(GfxDeviceStateTest, DepthBiasIsStoredAndDirtiesTheState)
{
    TracingGfxDevice device;
    // A fresh device is already dirty, so the flag is cleared first to show that the setter raises
    // it.
    device.SetStateDirty(false);
    device.SetGlobalDepthBias(1.5f, -2.0f);
    float bias = 0.0f;
    float slope = 0.0f;
    device.GetGlobalDepthBias(bias, slope);
    EXPECT_EQ(bias, 1.5f);
    EXPECT_EQ(slope, -2.0f);
    EXPECT_TRUE(device.IsStateDirty());
}

struct DefaultBufferStep
{
    uint32_t vertexCount;
    uint32_t expectedElements;
    // When true, the call must return the pointer of the step before. When false, the address is
    // not compared and the new size shows the replacement.
    bool sameBufferAsBefore;
};

TEST(GfxDeviceStateTest, DefaultVertexBuffersGrowToPowersOfTwoAndAreReusedWhileLargeEnough)
{
    TracingGfxDevice device;
    // 100 vertices round up to 128 elements, and 120 and 128 still fit. 200 needs 256, and a
    // request for 1 keeps the 256 because a buffer does not shrink.
    const DefaultBufferStep steps[] = {
        {100, 128, false},
        {120, 128, true},
        {128, 128, true},
        {200, 256, false},
        {1, 256, true},
    };
    GfxBuffer* previous = nullptr;
    for (const DefaultBufferStep& step : steps)
    {
        uint32_t stride = 0;
        GfxBuffer* buffer = device.GetDefaultVertexBuffer(kDefaultVertexBufferNormalTangent, step.vertexCount, stride);
        ASSERT_NE(buffer, nullptr) << step.vertexCount;
        // A normal of three floats and a tangent of four make seven floats, or 28 bytes per
        // vertex.
        EXPECT_EQ(stride, 28u);
        EXPECT_EQ(buffer->m_Desc.m_Size, step.expectedElements * 28) << step.vertexCount;
        if (step.sameBufferAsBefore)
        {
            EXPECT_EQ(buffer, previous) << step.vertexCount;
        }
        previous = buffer;
    }
    EXPECT_EQ(device.GetLiveBufferCount(), 1) << "a replaced buffer is deleted";
    // The five requests led to two creations, at 128 and at 256 elements, and to one deletion,
    // when the larger buffer replaced the smaller.
    EXPECT_EQ(device.GetTrace().CountCalls(67), 2);
    EXPECT_EQ(device.GetTrace().CountCalls(71), 1);
    // The remaining default buffer belongs to the device and goes with the shared resources, so
    // the caller must not delete it.
    device.ReleaseSharedResources();
    EXPECT_EQ(device.GetLiveBufferCount(), 0);
}

TEST(GfxDeviceStateTest, DefaultVertexBuffersHoldTheDefaultElementsOfTheirKind)
{
    struct Row
    {
        int32_t kind;
        bool swapRedBlue;
        uint32_t stride;
        // Room for the largest element, 28 bytes. For the 8-byte kinds just the first two words
        // are compared.
        uint32_t words[7];
    };
    // The normal is (0, 0, -1) and the tangent (1, 0, 0, -1).
    const float normalTangent[7] = {0.0f, 0.0f, -1.0f, 1.0f, 0.0f, 0.0f, -1.0f};
    Row rows[] = {
        {kDefaultVertexBufferWhiteColor, false, 8, {0xFFFFFFFFu, 0}},
        {kDefaultVertexBufferColorOrder, false, 8, {0x00FF0000u, 0x000000FFu}},
        {kDefaultVertexBufferColorOrder, true, 8, {0x000000FFu, 0x00FF0000u}},
        {kDefaultVertexBufferNormalTangent, false, 28, {}},
    };
    // The floats are copied as bit patterns, so that one byte comparison serves the colour kinds
    // and this one.
    std::memcpy(rows[3].words, normalTangent, sizeof(normalTangent));
    for (const Row& row : rows)
    {
        GpuCapabilities& caps = GetGpuCapabilities();
        // The flag is shared by all devices. It is restored straight after the buffer is made,
        // before the first assertion that could leave the test early.
        const bool previousSwap = caps.swapRedBlueInColors;
        caps.swapRedBlueInColors = row.swapRedBlue;
        // Each row gets a new device, since an existing default buffer would be reused and still
        // hold the colours of the previous row's flag.
        TracingGfxDevice device;
        uint32_t stride = 0;
        GfxBuffer* buffer = device.GetDefaultVertexBuffer(row.kind, 0, stride);
        caps.swapRedBlueInColors = previousSwap;
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(stride, row.stride);
        EXPECT_EQ(buffer->m_Desc.m_Size, row.stride) << "a count of 0 counts as 1";
        const GfxBufferDesc& desc = buffer->m_Desc;
        EXPECT_EQ(desc.m_Target, 1u);
        EXPECT_EQ(desc.m_Mode, 0u);
        EXPECT_EQ(desc.m_Usage, 1u);
        EXPECT_EQ(desc.m_Stride, 0u);
        EXPECT_EQ(desc.m_Flags, 0u);
        uint32_t words[7] = {};
        // The contents are read through the write pointer. This relies on the tracing device
        // handing out memory that still holds what the buffer was created with.
        void* contents = device.BeginBufferWrite(buffer, 0, row.stride);
        ASSERT_NE(contents, nullptr);
        std::memcpy(words, contents, row.stride);
        EXPECT_EQ(std::memcmp(words, row.words, row.stride), 0) << "kind " << row.kind;
    }
}

TEST(GfxDeviceStateTest, ADefaultVertexBufferOfAnUnknownKindIsRefused)
{
    TracingGfxDevice device;
    // Starting from 99 shows that a refusal sets the stride to 0 and does not leave the caller's
    // value.
    uint32_t stride = 99;
    EXPECT_EQ(device.GetDefaultVertexBuffer(3, 10, stride), nullptr);
    EXPECT_EQ(device.GetDefaultVertexBuffer(-1, 10, stride), nullptr);
    EXPECT_EQ(stride, 0u);
    // The kind is valid here, but the count rounds up to 2147483648 elements of 8 bytes, about 17
    // billion bytes, which a 32-bit size cannot hold.
    EXPECT_EQ(device.GetDefaultVertexBuffer(kDefaultVertexBufferWhiteColor, 0x7FFFFFFFu, stride), nullptr)
        << "no byte size to hold it";
    EXPECT_EQ(device.GetLiveBufferCount(), 0);
}

TEST(GfxDeviceStateTest, TheBufferListLinksEveryLiveBufferOnce)
{
    TracingGfxDevice device;
    GfxBufferDesc desc;
    desc.m_Size = 16;
    GfxBuffer* first = device.CreateBuffer(desc, nullptr, 0);
    GfxBuffer* second = device.CreateBuffer(desc, nullptr, 0);
    // The buffer is already linked from its creation. Registering it again must move its node and
    // not link it twice, which would damage the list.
    device.RegisterBuffer(first);
    auto listed = [&] {
        std::vector<const GfxBufferListNode*> nodes;
        // The walk ends when it comes back to the head, which is not a buffer itself. A list that
        // no longer closed would not end here.
        for (const GfxBufferListNode* node = device.GetBufferList().m_Next; node != &device.GetBufferList();
             node = node->m_Next)
            nodes.push_back(node);
        return nodes;
    };
    EXPECT_EQ(listed(), (std::vector<const GfxBufferListNode*>{first, second})) << "registering again moves it first";
    device.UnregisterBuffer(second);
    // A second removal of the same buffer must do nothing and leave the other node linked.
    device.UnregisterBuffer(second);
    EXPECT_EQ(listed(), (std::vector<const GfxBufferListNode*>{first}));
    device.DeleteBuffer(first);
    // This buffer is no longer in the list, so deletion has to cope with a node that was unlinked
    // before.
    device.DeleteBuffer(second);
    EXPECT_TRUE(listed().empty());
}

TEST(GfxDeviceStateTest, ScreenParametersKeepNegativeBytesPerPixelAndRecomputeTheScreenBytes)
{
    GfxDeviceStats stats;
    EXPECT_EQ(stats.GetScreenBytes(), 0xC000);
    // The last three arguments are bytes per pixel, added up: 4 + 3 + 1 = 8, so 100 by 50 pixels
    // take 40000 bytes.
    stats.SetScreenParams(100, 50, 4, 3, 1);
    EXPECT_EQ(stats.GetScreenBytes(), 100 * 50 * 8);
    // The negative first and third values keep the 4 and the 1 from the call before, while the 2
    // replaces the 3. That makes 7 bytes for each of 100 pixels, or 700.
    stats.SetScreenParams(10, 10, -1, 2, -5);
    EXPECT_EQ(stats.GetScreenBytes(), 10 * 10 * (4 + 2 + 1));
}

TEST(GfxDeviceStateTest, FrameStatisticsAreSavedRestoredAndReset)
{
    TracingGfxDevice device;
    device.IncrementSetPassCalls();
    device.IncrementSetPassCalls();
    // The saved copy holds a count of 2. The reset brings the live count to 0, and restoring must
    // bring back the 2.
    device.SaveFrameStats();
    device.ResetFrameStats();
    EXPECT_EQ(device.GetFrameStats().GetCounters().m_SetPassCalls, 0);
    device.RestoreFrameStats();
    EXPECT_EQ(device.GetFrameStats().GetCounters().m_SetPassCalls, 2);
    device.BeginFrameStats();
    EXPECT_TRUE(device.GetFrameStats().IsTiming());
    device.EndFrameStats();
    EXPECT_FALSE(device.GetFrameStats().IsTiming());
    // Zero is accepted, because so short a frame may take less time than the clock can show.
    EXPECT_GE(device.GetFrameStats().GetFrameTime(), 0.0f);
}

TEST(GfxDeviceStateTest, DefaultsOfADeviceThatOverridesOnlyWhatItMust)
{
    TracingGfxDevice device;
    GfxCallTrace& trace = device.GetTrace();

    // Drops whatever was recorded so far, so that the counts below belong to the next call alone.
    trace.Clear();
    device.IssuePluginEventAndData([](int32_t) {}, 7);
    EXPECT_EQ(trace.CountCalls(2), 2) << "both brackets invalidate the state\n" << trace.Format();

    trace.Clear();
    device.PresentFrameWithBlit(-1);
    EXPECT_TRUE(trace.WasCalled(146)) << "presentation with a blit falls back to plain presentation";

    device.SetViewport(RectInt{1, 2, 3, 4});
    EXPECT_EQ(device.GetViewportForReadback(), (RectInt{1, 2, 3, 4}));

    EXPECT_EQ(device.GetRendererLevel(), 0);
    EXPECT_EQ(device.GetDefaultRTFormat(), 0);
    EXPECT_EQ(device.GetDefaultHDRRTFormat(), 2);
    EXPECT_TRUE(device.HandleInvalidState());
    EXPECT_TRUE(device.CanAdvanceFrame());
    EXPECT_FALSE(device.HasPendingRenderJobs());
    // A device without sparse textures of its own answers with a tile of 1 by 1 and not 0, so
    // dividing by the tile size stays possible.
    SparseTextureInfo tile = device.CreateSparseTexture(11, 256, 256, 4, 1);
    EXPECT_EQ(tile.tileWidth, 1);
    EXPECT_EQ(tile.tileHeight, 1);
    // An arbitrary non-null pointer that is never dereferenced; the update must replace it.
    void* handle = reinterpret_cast<void*>(0x10);
    int buffer = 0;
    // The handle becomes the caller's own pointer and no copy is made. Releasing it must therefore
    // just clear it, since the memory here is a local variable.
    device.UpdateExternalBufferRef(handle, &buffer, sizeof(buffer));
    EXPECT_EQ(handle, &buffer);
    device.ReleaseExternalBufferRef(handle);
    EXPECT_EQ(handle, nullptr);
}

TEST(GfxDeviceStateTest, ACustomBlitReachesThePluginAsEventSixWithItsParameters)
{
    TracingGfxDevice device;
    // The plugin callback is a plain function pointer, so its lambda can capture nothing and
    // writes to statics instead.
    static int s_Event = -1;
    static void* s_Data = nullptr;
    int parameters = 0;
    device.IssuePluginCustomBlit([](int32_t eventId, void* data) { s_Event = eventId, s_Data = data; }, &parameters);
    EXPECT_EQ(s_Event, 6);
    EXPECT_EQ(s_Data, &parameters);
}

TEST(GfxDeviceStateTest, RenderTextureSizesUpToTheMaximumPass)
{
    TracingGfxDevice device;
    GpuCapabilities& caps = GetGpuCapabilities();
    const int32_t previous = caps.maxRenderTextureSize;
    caps.maxRenderTextureSize = 4096;
    // The limit itself is allowed. The next two calls exceed it by one in a single dimension,
    // which shows that width and height are both checked.
    EXPECT_TRUE(device.CheckRenderTextureSize(4096, 4096));
    EXPECT_FALSE(device.CheckRenderTextureSize(4097, 16));
    EXPECT_FALSE(device.CheckRenderTextureSize(16, 4097));
    caps.maxRenderTextureSize = previous;
}

TEST(GfxDeviceStateTest, IdentifiersAreNeverReusedAndTextureIdsSkipTheFirstTen)
{
    TracingGfxDevice device;
    const TextureID first = device.CreateTextureID();
    const TextureID second = device.CreateTextureID();
    // This is a lower bound, so it holds however many ids were handed out before. What is exact is
    // that the next id is one higher.
    EXPECT_GE(first, 11u);
    EXPECT_EQ(second, first + 1);
    const ComputeBufferID buffer = device.CreateComputeBufferID();
    EXPECT_GE(buffer, 1u);
    EXPECT_EQ(device.CreateComputeBufferID(), buffer + 1);
}

TEST(GfxDeviceStateTest, SurfacesCarryTheirDescriptionAndAFailedPlatformCreationIsFlagged)
{
    class FailingDepthDevice : public TracingGfxDevice
    {
    public:
        // Makes the platform step fail for depth surfaces alone, so the colour surface below shows
        // the successful case on the same device.
        bool CreateDepthSurfacePlatform(RenderSurface*, int32_t) override { return false; }
    };
    FailingDepthDevice device;
    RenderSurface* color = device.CreateRenderColorSurface(12, 64, 32, 4, 1, 2, 0, kRenderSurfaceMemoryless);
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(color->m_TextureID, 12u);
    EXPECT_EQ(color->m_Width, 64);
    EXPECT_EQ(color->m_Height, 32);
    EXPECT_EQ(color->m_Samples, 4);
    EXPECT_EQ(color->m_Dimension, 2);
    EXPECT_TRUE(color->m_ColorSurface);
    EXPECT_EQ(color->m_Flags & kRenderSurfaceCreationFailed, 0u);
    EXPECT_EQ(color->m_LoadAction, 0) << "memoryless without device support keeps the actions";
    EXPECT_EQ(color->m_StoreAction, 0);
    // The failure does not give a null pointer: the caller still gets a surface to destroy and has
    // to look at the flag.
    RenderSurface* depth = device.CreateRenderDepthSurface(13, 64, 32, 1, 2, 1, 0);
    ASSERT_NE(depth, nullptr);
    EXPECT_FALSE(depth->m_ColorSurface);
    EXPECT_NE(depth->m_Flags & kRenderSurfaceCreationFailed, 0u);

    // DestroyRenderSurface takes the pointer by reference and sets it to null when it destroys the
    // surface. An unchanged handle therefore shows the refusal, and the flag must be cleared again
    // before the surface can be freed.
    depth->m_BackBuffer = true;
    RenderSurface* handle = depth;
    device.DestroyRenderSurface(handle);
    EXPECT_EQ(handle, depth) << "a back-buffer surface is never destroyed";
    depth->m_BackBuffer = false;
    device.DestroyRenderSurface(handle);
    EXPECT_EQ(handle, nullptr);
    device.DestroyRenderSurface(color);
    EXPECT_EQ(color, nullptr);
    // Three destructions were asked for and two reached the platform; the refused one stopped
    // before it.
    EXPECT_EQ(device.GetTrace().CountCalls(120), 2);
}

TEST(GfxDeviceStateTest, ThreadableDevicesRefuseToSetShadersOnTheMainThread)
{
    TracingGfxDevice device;
    LogCapture capture;
    // The refusal reads none of its arguments.
    alignas(16) unsigned char programs[64] = {};
    device.SetShadersMainThread(*reinterpret_cast<const ShaderStagePrograms*>(programs), nullptr, nullptr);
    EXPECT_EQ(capture.CountContaining(
                  "Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead"),
        1u);
    EXPECT_FALSE(device.GetTrace().WasCalled(252)) << "nothing is bound";
}
} // namespace

namespace
{
// Job threads run the render jobs: the suite runs on the ThreadSanitizer build.
class GfxDeviceRenderJobConcurrency : public ::testing::Test
{
protected:
    void SetUp() override { InitializeJobSystem(); }
    void TearDown() override
    {
        // The threads are stopped before the cleanup, so that none of them is still using what the
        // cleanup takes down.
        StopJobSystemThreads();
        CleanupJobSystem();
    }
};

void SlowCountingRenderJob(void* userData)
{
    // The delay makes it likely that jobs are still running when the caller gets to its wait. A
    // missing wait would then show as a count that is too low.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    static_cast<std::atomic<int>*>(userData)->fetch_add(1);
}

TEST_F(GfxDeviceRenderJobConcurrency, EndingTheJobFrameWaitsForEveryScheduledRenderJob)
{
    TracingGfxDevice device;
    std::atomic<int> finished{0};
    // More jobs than the first fence array holds, so it grows while jobs run.
    const int jobCount = 9;
    for (int job = 0; job < jobCount; ++job)
        ScheduleRenderJob(device, &SlowCountingRenderJob, &finished);
    // One fence is kept per scheduled job until the frame ends, whether or not the job has
    // finished.
    EXPECT_EQ(device.GetRenderJobFenceCount(), static_cast<uint32_t>(jobCount));
    device.EndAsyncJobFrame();
    // With nine jobs of at least 5 ms each, the full count means that the call waited for the last
    // of them.
    EXPECT_EQ(finished.load(), jobCount);
    EXPECT_EQ(device.GetRenderJobFenceCount(), 0u);
    EXPECT_FALSE(device.GetTrace().WasCalled(143)) << "graphics jobs are off";
    // With no fences left, ending the frame again must return at once.
    device.EndAsyncJobFrame();
}

// Writes down what each step saw, so the order of device, job and release shows.
struct CountingRenderJobContext : RenderJobContext
{
    // Must be set before the context is handed over, because Release writes through it without a
    // check.
    std::vector<std::string>* log = nullptr;
    const char* name = "";
    int releases = 0;
    void Release() override
    {
        ++releases;
        log->push_back(std::string("release ") + name);
    }
};

struct RenderJobRun
{
    std::vector<std::string> log;
    GfxDevice* expectedDevice = nullptr;
    // The count of jobs behind the fence, or null to skip that check.
    const std::atomic<int>* earlierJobs = nullptr;
};

// Runs on behalf of one context and notes in its entry whatever was wrong. The log has no lock, so
// this relies on the contexts being run one after another.
void RecordingRenderJob(RenderJobContext* context, void* userData)
{
    RenderJobRun& run = *static_cast<RenderJobRun*>(userData);
    CountingRenderJobContext& counting = *static_cast<CountingRenderJobContext*>(context);
    std::string entry = std::string("job ") + counting.name;
    if (context->m_Device != run.expectedDevice)
        entry += " on another device";
    // The slow job raises the count from 0 to 1 as its last step, so any other value means this
    // job started before the fence was done.
    if (run.earlierJobs != nullptr && run.earlierJobs->load() != 1)
        entry += " before the fence";
    run.log.push_back(entry);
}

TEST_F(GfxDeviceRenderJobConcurrency, ExecutingRenderJobsRunsEachContextOnThisDeviceAndReleasesItAfterItsJob)
{
    TracingGfxDevice device;
    RenderJobRun run;
    run.expectedDevice = &device;
    CountingRenderJobContext contexts[3];
    const char* names[3] = {"a", "b", "c"};
    RenderJobContext* list[3];
    for (int index = 0; index < 3; ++index)
    {
        contexts[index].log = &run.log;
        contexts[index].name = names[index];
        list[index] = &contexts[index];
    }
    // A slow job behind the fence: no render job may start before it is done.
    std::atomic<int> earlier{0};
    run.earlierJobs = &earlier;
    JobFence fence;
    ScheduleJob(fence, &SlowCountingRenderJob, &earlier);

    device.ExecuteRenderJobs(3, &RecordingRenderJob, list, &run, &fence);

    // A context is released right after its own job and before the next one starts, not together
    // with the others at the end.
    const std::vector<std::string> expected = {"job a", "release a", "job b", "release b", "job c", "release c"};
    EXPECT_EQ(run.log, expected);
    for (const CountingRenderJobContext& context : contexts)
    {
        EXPECT_EQ(context.releases, 1);
        // The test did not fill in the device; ExecuteRenderJobs did so before running the job.
        EXPECT_EQ(context.m_Device, &device);
    }
    EXPECT_FALSE(fence.IsEmpty()) << "the fence is waited for, not cleared";
    // The fence still belongs to the caller, who syncs it here before it goes out of scope.
    SyncFence(fence);
}
} // namespace
