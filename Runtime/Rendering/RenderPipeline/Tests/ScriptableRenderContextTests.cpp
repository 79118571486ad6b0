// The render context as its sink takes the scripts' commands and as its executor plays them back:
// every kind keeps its data and its place, Submit runs the list once and empties it, command
// buffers get their references back, unknown kinds and foreign culling results are refused with
// their messages, shadow records share their casters by light and results, and explicit render
// passes reach the device only when their attachments fit, on a GL core and a Vulkan device alike.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/LogOnce.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RenderPasses/RenderPassSetup.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/GfxDevice/RenderPasses/RenderSurface.h"
#include "Runtime/GfxDevice/TestSupport/Tests/GpuCapabilitiesPresets.h"
#include "Runtime/GfxDevice/TestSupport/Tests/TracingGfxDevice.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/CommandBuffers/RenderPassAttachment.h"
#include "Runtime/Rendering/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Rendering/RenderPipeline/ScriptableRenderContext.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderSurfaceRegistry.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"

namespace
{
using ContextAttachment = Experimental::Rendering::RenderPassAttachment;

/// The tracing device, keeping the sub-passes' colour attachment positions of every pass begun.
class ContextPassDevice : public TracingGfxDevice
{
public:
    explicit ContextPassDevice(GfxDeviceRenderer renderer) : TracingGfxDevice(renderer) {}
    // Notes the pass before handing it to the tracing device. `begins` grows by one element for
    // each pass, while `surfaces` is cleared first and so describes the latest pass alone.
    void BeginRenderPass(int32_t width, int32_t height, int32_t samples, const RenderPassAttachment* attachments, int32_t attachmentCount,
        int32_t depthAttachmentIndex, const RenderSubPass* subPasses, int32_t subPassCount) override
    {
        // An allocation count a test listens to ends where the device's own copies begin.
        SetAllocationCountHook(nullptr);
        // One inner list for each sub-pass, holding positions in the pass's attachments. The lists
        // are copied, so they can be read after the caller's description is gone.
        std::vector<std::vector<int32_t>> colors;
        for (int32_t i = 0; i < subPassCount; ++i)
            colors.emplace_back(subPasses[i].colorAttachments.begin(), subPasses[i].colorAttachments.end());
        begins.push_back(colors);
        surfaces.clear();
        for (int32_t i = 0; i < attachmentCount; ++i)
            surfaces.push_back(attachments[i].surface);
        TracingGfxDevice::BeginRenderPass(width, height, samples, attachments, attachmentCount, depthAttachmentIndex, subPasses,
            subPassCount);
    }
    // Indexed by pass, then sub-pass, then colour slot.
    std::vector<std::vector<std::vector<int32_t>>> begins;
    /// The attachments' surfaces of the last pass begun, in the description's order.
    std::vector<RenderSurface*> surfaces;
};

// Records commands the way scripts do, through AddCommand with a data block and its size, and owns
// the command buffers and attachments the commands refer to. A test registers its own device; the
// one before it is put back at the end.
class ScriptableRenderContextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Attachments and cameras are registered object types, so the classes must be known before
        // a test creates one.
        EnsureAllClassesRegistered();
        m_Previous = GetGfxDevice();
        // Some errors are reported once and then kept quiet. Forgetting them here and in TearDown
        // lets a test see its message whatever ran before it.
        ClearReportedMessages();
    }
    void TearDown() override
    {
        // A test that registers a local device has already destroyed it when TearDown runs, so the
        // registry is pointed back before any object is destroyed.
        SetGfxDevice(m_Previous);
        for (ContextAttachment* attachment : m_Attachments)
            DestroyObjectInstance(attachment);
        ClearReportedMessages();
    }
    RenderingCommandBuffer* MakeBuffer()
    {
        // The fixture holds the reference that creation gave, through a unique_ptr that calls
        // Release. The tests read the count right after this as their baseline, so what a context
        // adds or gives back shows as a difference from it.
        RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
        m_Buffers.emplace_back(buffer);
        return buffer;
    }
    /// An attachment whose target is `surface` (kind -2), or kind `kind` with name `name`.
    ContextAttachment* MakeAttachment(RenderSurface* surface, int32_t kind = -2, int32_t name = -1)
    {
        ContextAttachment* attachment = ContextAttachment::CreateAttachment();
        // TearDown destroys what is in this list. A test that destroys an attachment itself must
        // take it out first.
        m_Attachments.push_back(attachment);
        ScriptRenderTargetBytes bytes;
        // The target is handed over as raw bytes: the kind at 0, the name at 4, the surface
        // pointer at 16. These offsets must match the layout SetLoadStoreTargetBytes reads. The
        // bytes hold the surface's address, so the caller's surface has to outlive the Submit that
        // uses it.
        std::memcpy(reinterpret_cast<uint8_t*>(&bytes), &kind, 4);
        std::memcpy(reinterpret_cast<uint8_t*>(&bytes) + 4, &name, 4);
        std::memcpy(reinterpret_cast<uint8_t*>(&bytes) + 16, &surface, sizeof(surface));
        attachment->SetLoadStoreTargetBytes(bytes);
        attachment->SetLoadAction(kRenderLoadActionClear);
        attachment->SetStoreAction(kRenderStoreActionStore);
        return attachment;
    }
    static RenderSurface MakeSurface(bool color, int32_t width, int32_t height)
    {
        // Zeroed first, so a field not set below has a known value. The caller gets a copy and
        // must keep it in a variable whose address can go to MakeAttachment.
        RenderSurface surface = {};
        surface.m_TextureID = 7;
        surface.m_Width = width;
        surface.m_Height = height;
        surface.m_Samples = 1;
        surface.m_Dimension = 2;
        surface.m_ColorSurface = color;
        return surface;
    }
    static void BeginPass(ScriptableRenderContext& context, int32_t width, int32_t height, std::vector<ContextAttachment*> colors,
        ContextAttachment* depth = nullptr)
    {
        RenderPassBeginData data{};
        data.width = width;
        data.height = height;
        data.samples = 1;
        // The depth slot is counted whether or not a depth is given: two colours without a depth
        // make 3.
        data.attachmentCount = static_cast<uint8_t>(colors.size() + 1);
        data.depth = depth;
        for (size_t i = 0; i < colors.size(); ++i)
            data.colors[i] = colors[i];
        context.AddCommand(kRenderContextBeginRenderPass, &data, sizeof(data));
    }
    static void SubPass(ScriptableRenderContext& context, std::vector<ContextAttachment*> colors)
    {
        // Value-initialised, so the colour slots past colorCount are null and whatever else the
        // record holds is zero.
        RenderSubPassData data{};
        data.colorCount = static_cast<uint8_t>(colors.size());
        for (size_t i = 0; i < colors.size(); ++i)
            data.colors[i] = colors[i];
        context.AddCommand(kRenderContextBeginSubPass, &data, sizeof(data));
    }
    static void EndPass(ScriptableRenderContext& context)
    {
        // The one byte of this record is 1, and the recording test reads it back from the
        // command's data.
        const RenderPassEndData data{1};
        context.AddCommand(kRenderContextEndRenderPass, &data, sizeof(data));
    }
    static void Execute(ScriptableRenderContext& context, RenderingCommandBuffer* buffer)
    {
        // Recording takes a reference of the context's own, which the Submit that runs the command
        // gives back.
        const RenderContextExecuteCommandBufferData data{buffer};
        context.AddCommand(kRenderContextExecuteCommandBuffer, &data, sizeof(data));
    }

    struct BufferRelease
    {
        // Release and not delete, because a context may still hold references to the buffer.
        void operator()(RenderingCommandBuffer* buffer) const { buffer->Release(); }
    };
    std::vector<std::unique_ptr<RenderingCommandBuffer, BufferRelease>> m_Buffers;
    std::vector<ContextAttachment*> m_Attachments;
    GfxDevice* m_Previous = nullptr;
};

// Fills in the two fields that decide whether neighbouring shadow records belong together and
// leaves the rest zero.
DrawShadowsCommand ShadowRecord(CullResults* results, int32_t light)
{
    DrawShadowsCommand record{};
    record.cullResults = results;
    record.lightIndex = light;
    return record;
}
} // namespace

TEST_F(ScriptableRenderContextTest, EveryRecordingKeepsItsPlaceItsKindAndItsData)
{
    RenderingCommandBuffer* buffer = MakeBuffer();
    const int32_t references = buffer->GetRefCount();
    {
        // The context lives in this inner scope and is destroyed without a Submit, so the last
        // check can see the buffer's count return to its baseline.
        auto context = std::make_unique<ScriptableRenderContext>();
        RenderContextDrawRenderersData plain{};
        plain.settings[0] = 11;
        context->AddCommand(kRenderContextDrawRenderers, &plain, sizeof(plain));
        RenderContextDrawRenderersWithStateData withState{};
        // The first and last byte of the block are marked, so a copy cut short at either end would
        // be noticed.
        withState.stateBlock[0] = 22;
        withState.stateBlock[kRenderStateBlockSize - 1] = 23;
        context->AddCommand(kRenderContextDrawRenderersWithState, &withState, sizeof(withState));
        // Each entry gets a tag and a state byte of its own, so a mixed-up order or a single entry
        // copied three times would show.
        TaggedRenderStateOverride map[3] = {};
        for (int32_t i = 0; i < 3; ++i)
        {
            map[i].tag = 100 + i;
            map[i].state[5] = uint8_t(i);
        }
        RenderContextDrawRenderersWithStateMapData withMap{};
        withMap.stateMappings = map;
        withMap.stateMappingCount = 3;
        context->AddCommand(kRenderContextDrawRenderersWithStateMap, &withMap, sizeof(withMap));
        RenderContextDrawShadowsData shadows{};
        // The light index takes four bytes at offset 8 of the raw settings; the recorded shadow
        // command is expected to show it as lightIndex 4.
        const int32_t light = 4;
        std::memcpy(shadows.settings + 8, &light, 4);
        context->AddCommand(kRenderContextDrawShadows, &shadows, sizeof(shadows));
        Execute(*context, buffer);
        const RenderContextCameraData noCamera{nullptr};
        context->AddCommand(kRenderContextSetupCameraProperties, &noCamera, sizeof(noCamera));
        context->AddCommand(kRenderContextDrawSkybox, &noCamera, sizeof(noCamera));
        EndPass(*context);

        // Data of another size than the code's is refused before anything is read.
        {
            LogCapture capture;
            // The first call gives 10 bytes for a kind that takes 304. The second gives a 304-byte
            // draw record to a kind that takes 88, so too much data is refused like too little.
            // Neither leaves a command, as the count below shows.
            context->AddCommand(kRenderContextDrawRenderers, &plain, 10);
            context->AddCommand(kRenderContextBeginRenderPass, &plain, sizeof(plain));
            EXPECT_EQ(capture.CountContaining("where 304 were expected was refused"), 1u);
            EXPECT_EQ(capture.CountContaining("where 88 were expected was refused"), 1u);
        }

        const auto& commands = context->GetCommands();
        // The three ways to draw renderers share kind 0 and differ in their overrides. The record
        // index counts within the list of that kind, so the draws have 0, 1, 2 and the shadows
        // start again at 0. A command with -1 has no such record and carries its data behind its
        // own pointer.
        const std::vector<uint32_t> kinds = {0, 0, 0, 1, 2, 3, 4, 7};
        const std::vector<int32_t> records = {0, 1, 2, 0, -1, -1, -1, -1};
        ASSERT_EQ(commands.size(), kinds.size());
        for (size_t i = 0; i < kinds.size(); ++i)
        {
            EXPECT_EQ(commands[i].kind, kinds[i]) << i;
            EXPECT_EQ(commands[i].recordIndex, records[i]) << i;
        }
        const auto& draws = context->GetDrawRenderersCommands();
        ASSERT_EQ(draws.size(), 3u);
        EXPECT_EQ(draws[0].settings[0], 11);
        // A plain draw has no override list. A single state block becomes a list of one entry with
        // tag 0, so both override forms are read in the same way.
        EXPECT_EQ(draws[0].overrides, nullptr);
        ASSERT_NE(draws[1].overrides, nullptr);
        ASSERT_EQ(draws[1].overrides->size(), 1u);
        EXPECT_EQ((*draws[1].overrides)[0].tag, 0);
        EXPECT_EQ((*draws[1].overrides)[0].state[0], 22);
        EXPECT_EQ((*draws[1].overrides)[0].state[kRenderStateBlockSize - 1], 23);
        ASSERT_NE(draws[2].overrides, nullptr);
        ASSERT_EQ(draws[2].overrides->size(), 3u);
        for (int32_t i = 0; i < 3; ++i)
        {
            EXPECT_EQ((*draws[2].overrides)[size_t(i)].tag, 100 + i);
            EXPECT_EQ((*draws[2].overrides)[size_t(i)].state[5], i);
        }
        ASSERT_EQ(context->GetDrawShadowsCommands().size(), 1u);
        EXPECT_EQ(context->GetDrawShadowsCommands()[0].lightIndex, 4);
        // The command's data holds the buffer pointer itself, so it is read back through one more
        // level.
        EXPECT_EQ(*static_cast<RenderingCommandBuffer**>(commands[4].data), buffer);
        EXPECT_EQ(buffer->GetRefCount(), references + 1) << "a recorded buffer lives until the Submit that runs it";
        EXPECT_EQ(*static_cast<const int32_t*>(commands[5].data), 0) << "no camera is instance ID 0";
        EXPECT_EQ(*static_cast<const uint8_t*>(commands[7].data), 1);
    }
    EXPECT_EQ(buffer->GetRefCount(), references) << "a context that never submitted gives its buffers back when it goes";
}

TEST_F(ScriptableRenderContextTest, AnEmptySubmitSetsTheSRGBWriteModeAndNothingElse)
{
    TracingGfxDevice device;
    SetGfxDevice(&device);
    auto context = std::make_unique<ScriptableRenderContext>();
    // Cleared after the context is made, so what its constructor may have asked of the device does
    // not count.
    device.GetTrace().Clear();
    context->Submit();
    // The colour space of this runner is gamma: no sRGB conversion of writes.
    EXPECT_EQ(device.GetTrace().ArgumentsOf(22), std::vector<std::string>{"false"}) << device.GetTrace().Format();
    // Together with the check above: one call in all, and it is the sRGB one.
    EXPECT_EQ(device.GetTrace().GetCalls().size(), 1u) << device.GetTrace().Format();
}

TEST_F(ScriptableRenderContextTest, SubmitRunsTheListOnceAndLeavesItEmpty)
{
    TracingGfxDevice device;
    SetGfxDevice(&device);
    RenderingCommandBuffer* buffer = MakeBuffer();
    const int32_t references = buffer->GetRefCount();
    auto context = std::make_unique<ScriptableRenderContext>();
    // The same buffer is recorded twice and holds one reference for each recording, not one for
    // the context.
    Execute(*context, buffer);
    Execute(*context, buffer);
    EXPECT_EQ(buffer->GetRefCount(), references + 2);
    LogCapture capture;
    context->Submit();
    EXPECT_EQ(buffer->GetRefCount(), references) << "each execution gives its reference back";
    EXPECT_TRUE(context->GetCommands().empty());
    // A capacity of zero shows that the list's storage was let go, not just its elements.
    EXPECT_EQ(context->GetCommands().capacity(), 0u);
    EXPECT_EQ(context->GetPageCount(), 1u) << "a fresh page for the next recording";
    // Nothing is left to run here. Were the old commands still in the list, the buffer would be
    // released a second time and its count would fall below the baseline.
    context->Submit();
    EXPECT_EQ(buffer->GetRefCount(), references);
    // The streamed text is evaluated only when the check fails, which is when there is a first
    // message to read.
    EXPECT_TRUE(capture.Empty()) << capture.Messages()[0];

    // Recording again after a Submit works the same.
    Execute(*context, buffer);
    EXPECT_EQ(buffer->GetRefCount(), references + 1);
    context->Submit();
    EXPECT_EQ(buffer->GetRefCount(), references);
}

TEST_F(ScriptableRenderContextTest, AnUnknownKindIsReportedOnceAndTheCommandsAfterItStillRun)
{
    TracingGfxDevice device;
    SetGfxDevice(&device);
    RenderingCommandBuffer* buffer = MakeBuffer();
    const int32_t references = buffer->GetRefCount();
    auto context = std::make_unique<ScriptableRenderContext>();
    // Puts a kind straight into the list that AddCommand offers no name for, with no record and no
    // data. It goes in twice because one message is expected for both.
    context->AppendCommandForTesting(8, -1, nullptr);
    context->AppendCommandForTesting(8, -1, nullptr);
    Execute(*context, buffer);
    LogCapture capture;
    context->Submit();
    EXPECT_EQ(capture.CountContaining("Unknown RenderLoop command: 8"), 1u);
    // The buffer's reference is given back when its command runs, so the count serves as proof
    // that playback got past the unknown kinds.
    EXPECT_EQ(buffer->GetRefCount(), references) << "the buffer after the unknown kinds ran";
}

TEST_F(ScriptableRenderContextTest, ACameraDestroyedAfterRecordingIsSkipped)
{
    TracingGfxDevice device;
    SetGfxDevice(&device);
    Camera* camera = static_cast<Camera*>(CreateObjectOfType(Camera::GetClassTypeRecord()));
    ASSERT_NE(camera, nullptr);
    auto context = std::make_unique<ScriptableRenderContext>();
    const RenderContextCameraData data{camera};
    context->AddCommand(kRenderContextSetupCameraProperties, &data, sizeof(data));
    context->AddCommand(kRenderContextDrawSkybox, &data, sizeof(data));
    // The recording keeps the camera's instance ID and not its pointer. At Submit the ID of a
    // destroyed camera finds no object, and both commands are passed over without a message.
    EXPECT_EQ(*static_cast<const int32_t*>(context->GetCommands()[0].data), camera->GetInstanceID());
    // Must come between the recording and the Submit: that is the gap the test is about.
    DestroyObjectInstance(camera);
    LogCapture capture;
    context->Submit();
    EXPECT_TRUE(capture.Empty()) << capture.Messages()[0];
    EXPECT_TRUE(context->GetCommands().empty());
}

TEST_F(ScriptableRenderContextTest, CullingResultsTheContextDidNotMakeDrawNothing)
{
    TracingGfxDevice device;
    SetGfxDevice(&device);
    RenderingCommandBuffer* buffer = MakeBuffer();
    const int32_t references = buffer->GetRefCount();
    auto context = std::make_unique<ScriptableRenderContext>();
    // A pointer a script forged (or kept from an earlier frame's context): never read.
    CullResults* forged = reinterpret_cast<CullResults*>(uintptr_t(0x1000));
    RenderContextDrawShadowsData shadows{};
    // The two kinds keep the culling results pointer in different places: the shadow settings at
    // their very start, the draw settings at the named offset.
    std::memcpy(shadows.settings, &forged, sizeof(forged));
    context->AddCommand(kRenderContextDrawShadows, &shadows, sizeof(shadows));
    RenderContextDrawRenderersData draw{};
    std::memcpy(draw.settings + kDrawRendererSettingsCullResultsOffset, &forged, sizeof(forged));
    context->AddCommand(kRenderContextDrawRenderers, &draw, sizeof(draw));
    // Recorded last, so its reference can only come back if the two refused commands did not stop
    // the playback.
    Execute(*context, buffer);
    EXPECT_FALSE(context->OwnsCullResults(forged));
    LogCapture capture;
    context->Submit();
    EXPECT_EQ(capture.CountContaining("A valid CullResults must be assigned to DrawShadows"), 1u);
    EXPECT_EQ(capture.CountContaining("A valid CullResults must be assigned to DrawRenderers"), 1u);
    EXPECT_EQ(buffer->GetRefCount(), references) << "the commands after them still ran";
}

TEST_F(ScriptableRenderContextTest, ShadowRecordsShareTheirCastersByLightAndResults)
{
    // Made-up addresses will do, because the grouping just compares the pointers and does not look
    // behind them.
    CullResults* first = reinterpret_cast<CullResults*>(uintptr_t(0x1000));
    CullResults* second = reinterpret_cast<CullResults*>(uintptr_t(0x2000));
    struct Case
    {
        const char* name;
        std::vector<DrawShadowsCommand> records;
        // One mask for each record: the bit of its place within its run, so a 1 marks the start of
        // a run.
        std::vector<uint32_t> masks;
    };
    // Only neighbours are joined. In A, B, A the last record has the light and results of the
    // first, yet it starts a run of its own. The same light index in other results is another
    // light, so that pair is two runs of one.
    std::vector<Case> cases = {
        {"A, A (other commands between them do not count)", {ShadowRecord(first, 0), ShadowRecord(first, 0)}, {1, 2}},
        {"A, B, A", {ShadowRecord(first, 0), ShadowRecord(first, 1), ShadowRecord(first, 0)}, {1, 1, 1}},
        {"one index in two cameras' results", {ShadowRecord(first, 0), ShadowRecord(second, 0)}, {1, 1}},
        {"four cascades", {ShadowRecord(first, 2), ShadowRecord(first, 2), ShadowRecord(first, 2), ShadowRecord(first, 2)}, {1, 2, 4, 8}},
    };
    // A run's splits have to fit a 32-bit mask, so it ends at 32 records. Records 0 to 31 get the
    // bits 0 to 31, and for i = 32 the remainder is 0, which gives mask 1 again.
    Case long_run{"33 splits: the 33rd starts a run", {}, {}};
    for (uint32_t i = 0; i < 33; ++i)
    {
        long_run.records.push_back(ShadowRecord(first, 0));
        long_run.masks.push_back(1u << (i % 32));
    }
    cases.push_back(long_run);
    for (const Case& test : cases)
    {
        dynamic_array<ScriptableShadowRun> runs(kMemTempAlloc);
        GroupScriptableShadowRuns(test.records.data(), test.records.size(), runs);
        // Spreads the runs back out to one mask a record: a run of four gives 1, 2, 4, 8.
        // Comparing the whole list also checks that the counts add up to the number of records.
        std::vector<uint32_t> masks;
        for (const ScriptableShadowRun& run : runs)
            for (uint32_t i = 0; i < run.count; ++i)
                masks.push_back(1u << i);
        EXPECT_EQ(masks, test.masks) << test.name;
    }
}

/// The render-pass rules on a GL core device and on a Vulkan one.
class ScriptableRenderPassTest : public ScriptableRenderContextTest, public ::testing::WithParamInterface<GfxDeviceRenderer>
{
protected:
    void SetUp() override
    {
        // The base class goes first, so the device it remembers is the one from before this test
        // and not m_Device.
        ScriptableRenderContextTest::SetUp();
        m_Device = std::make_unique<ContextPassDevice>(GetParam());
        SetGfxDevice(m_Device.get());
    }
    void TearDown() override
    {
        // The registry lets go of the device before it is destroyed; the base TearDown then puts
        // the earlier one back and destroys the attachments.
        SetGfxDevice(nullptr);
        m_Device.reset();
        ScriptableRenderContextTest::TearDown();
    }
    std::unique_ptr<ContextPassDevice> m_Device;
};

TEST_P(ScriptableRenderPassTest, APassThatFitsBeginsWithItsSubPassesPositions)
{
    RenderSurface colorA = MakeSurface(true, 640, 480);
    RenderSurface colorB = MakeSurface(true, 640, 480);
    ContextAttachment* a = MakeAttachment(&colorA);
    ContextAttachment* b = MakeAttachment(&colorB);
    auto context = std::make_unique<ScriptableRenderContext>();
    // The order here fixes the positions: a is 0 and b is 1. The sub-pass with b alone must
    // therefore reach the device as {1} and the one with both as {0, 1}.
    BeginPass(*context, 640, 480, {a, b});
    SubPass(*context, {b});
    SubPass(*context, {a, b});
    EndPass(*context);
    LogCapture capture;
    context->Submit();
    EXPECT_TRUE(capture.Empty()) << capture.Messages()[0];
    ASSERT_EQ(m_Device->begins.size(), 1u);
    EXPECT_EQ(m_Device->begins[0], (std::vector<std::vector<int32_t>>{{1}, {0, 1}}));
    // The tracing device gives -1 as its current sub-pass when no pass is open.
    EXPECT_EQ(m_Device->GetCurrentSubPass(), -1) << "the pass ended";
    EXPECT_FALSE(context->IsRenderPassActive());
}

TEST_P(ScriptableRenderPassTest, EachMistakeIsReportedWithItsText)
{
    RenderSurface small = MakeSurface(true, 256, 256);
    RenderSurface fits = MakeSurface(true, 640, 480);
    // `messages` is compared whole, so the order counts and an extra message fails the case.
    // `begins` tells whether the pass got as far as the test device. `record` runs inside the
    // loop, so each case makes its attachments just before it uses them; the surfaces it captures
    // by reference live until the test ends.
    struct Case
    {
        const char* name;
        std::vector<std::string> messages;
        bool begins;
        std::function<void(ScriptableRenderContext&)> record;
    };
    const std::vector<Case> cases = {
        {"size mismatch",
            {"RenderPass: Attachment dimensions or sample count do not match RenderPass specifications (256 x 256 1AA) vs (640 x 480 1AA)."},
            false,
            [&](ScriptableRenderContext& context) {
                BeginPass(context, 640, 480, {MakeAttachment(&small)});
                // The last attachment in the list is the one made on the line above.
                SubPass(context, {m_Attachments.back()});
                EndPass(context);
            }},
        {"unsupported target kind",
            {"Attempting to render to an unsupported RenderTargetIdentifier type 7", "RenderPass: Unable to find attachment surface"}, false,
            [&](ScriptableRenderContext& context) {
                BeginPass(context, 640, 480, {MakeAttachment(nullptr, 7)});
                EndPass(context);
            }},
        {"temporary name without a texture", {"Could not find temp RT for name 77", "RenderPass: Unable to find attachment surface"}, false,
            [&](ScriptableRenderContext& context) {
                // Kind -3 looks its target up by name among the temporary textures. None was made
                // here, so the lookup fails first and then the attachment is left without a
                // surface, which gives the two messages in that order.
                BeginPass(context, 640, 480, {MakeAttachment(nullptr, -3, 77)});
                EndPass(context);
            }},
        {"sub-pass attachment not in the pass", {"Attempting to start a subpass with color attachment not bound to the RenderPass!"}, true,
            [&](ScriptableRenderContext& context) {
                ContextAttachment* bound = MakeAttachment(&fits);
                // Both attachments point at the same surface, and the sub-pass is still refused:
                // what has to match is the attachment object, not its target. The pass itself fits
                // and does begin.
                ContextAttachment* stranger = MakeAttachment(&fits);
                BeginPass(context, 640, 480, {bound});
                SubPass(context, {stranger});
                EndPass(context);
            }},
        {"a command before the first sub-pass", {"RenderPass: No subpass started."}, true,
            [&](ScriptableRenderContext& context) {
                ContextAttachment* bound = MakeAttachment(&fits);
                BeginPass(context, 640, 480, {bound});
                const RenderContextCameraData noCamera{nullptr};
                // Recorded after the pass begins but before any sub-pass. The pass still reaches
                // the device, thanks to the sub-pass that follows.
                context.AddCommand(kRenderContextDrawSkybox, &noCamera, sizeof(noCamera));
                SubPass(context, {bound});
                EndPass(context);
            }},
        {"an attachment destroyed after recording", {"RenderPass: Unable to find attachment surface"}, false,
            [&](ScriptableRenderContext& context) {
                ContextAttachment* gone = MakeAttachment(&fits);
                BeginPass(context, 640, 480, {gone});
                SubPass(context, {gone});
                EndPass(context);
                // Taken off the fixture's list before it is destroyed, or TearDown would destroy
                // it a second time. Both happen after the recording, so the commands refer to an
                // attachment that is gone by the Submit.
                m_Attachments.pop_back();
                DestroyObjectInstance(gone);
            }},
        {"a pass without sub-passes reaches the device, and so does its end",
            {"BeginRenderPass: No subpasses specified", "EndRenderPass: Not inside a renderpass"}, false,
            [&](ScriptableRenderContext& context) {
                // The context passes this one on, and the two messages are the device layer's. It
                // turns the begin away before the overridden BeginRenderPass is called, which is
                // why no begin is noted, and the end then finds no pass open.
                BeginPass(context, 640, 480, {MakeAttachment(&fits)});
                EndPass(context);
            }},
    };
    for (const Case& test : cases)
    {
        // One device serves all the cases, so the passes noted for the last one are dropped.
        m_Device->begins.clear();
        auto context = std::make_unique<ScriptableRenderContext>();
        test.record(*context);
        LogCapture capture;
        context->Submit();
        EXPECT_EQ(capture.Messages(), test.messages) << test.name;
        EXPECT_EQ(m_Device->begins.size(), test.begins ? 1u : 0u) << test.name;
        // Holds for the failed cases too: a pass that was refused must not leave the context
        // believing it is inside one.
        EXPECT_FALSE(context->IsRenderPassActive()) << test.name;
    }
}

TEST_P(ScriptableRenderPassTest, ASecondBeginWithoutAnEndIsReportedAtTheFirst)
{
    RenderSurface fits = MakeSurface(true, 640, 480);
    ContextAttachment* a = MakeAttachment(&fits);
    auto context = std::make_unique<ScriptableRenderContext>();
    BeginPass(*context, 640, 480, {a});
    SubPass(*context, {a});
    // The first pass is still open here, with a sub-pass running. The test looks for that one
    // message and leaves open what else may be logged.
    BeginPass(*context, 640, 480, {a});
    SubPass(*context, {a});
    EndPass(*context);
    LogCapture capture;
    context->Submit();
    EXPECT_EQ(capture.CountContaining("Attempting to start a new RenderPass without disposing the previously active one first!"), 1u);
}

TEST_P(ScriptableRenderPassTest, APassLeftOpenAtTheLastSubmitEndsWithItsContext)
{
    RenderSurface fits = MakeSurface(true, 640, 480);
    ContextAttachment* a = MakeAttachment(&fits);
    {
        // The scope ends the context while its pass is open. The device is at sub-pass 0 after the
        // Submit and must be back at -1 once the context is gone, so the context's end closes the
        // pass.
        auto context = std::make_unique<ScriptableRenderContext>();
        BeginPass(*context, 640, 480, {a});
        SubPass(*context, {a});
        context->Submit();
        EXPECT_TRUE(context->IsRenderPassActive()) << "a pass may span Submits";
        EXPECT_EQ(m_Device->GetCurrentSubPass(), 0);
    }
    EXPECT_EQ(m_Device->GetCurrentSubPass(), -1);
}

/// The render surface registry and the temporary render-texture pool for one test.
struct ContextTexturePool
{
    ContextTexturePool()
    {
        // The registry is made first and destroyed last, so it is there for as long as the pool
        // and its textures are. The destructor empties the pool before destroying it.
        CreateRenderSurfaceRegistry();
        CreateTempRenderTexturePool();
    }
    ~ContextTexturePool()
    {
        GetTempRenderTexturePool()->DestroyAll();
        DestroyTempRenderTexturePool();
        DestroyRenderSurfaceRegistry();
    }
};

TEST_P(ScriptableRenderPassTest, OnlyTheGLDevicesDrawTheBackBufferDepthOfAMixedPassIntoATexture)
{
    GpuCapabilities caps;
    MakeGpuCapabilitiesPreset(GetParam() == kGfxRendererVulkan ? GpuCapabilitiesPreset::kLavapipeLike : GpuCapabilitiesPreset::kLlvmpipeLike,
        caps);
    // The preset follows the test's renderer, so the device's capabilities fit the API it stands
    // for.
    m_Device->SetCaps(caps);
    // Declared ahead of the context, so the pool is still there when the context gives its
    // substitute texture back.
    ContextTexturePool pool;
    RenderSurface backBufferDepth = MakeSurface(false, 64, 32);
    // Marked as the back buffer and without a texture of its own, while the colour is a texture.
    // That mix is what makes the GL case need a substitute depth of the same size.
    backBufferDepth.m_BackBuffer = true;
    backBufferDepth.m_TextureID = 0;
    RenderSurface textureColor = MakeSurface(true, 64, 32);
    ContextAttachment* depth = MakeAttachment(&backBufferDepth);
    depth->SetFormat(1);
    ContextAttachment* color = MakeAttachment(&textureColor);
    {
        auto context = std::make_unique<ScriptableRenderContext>();
        BeginPass(*context, 64, 32, {color}, depth);
        SubPass(*context, {color});
        EndPass(*context);
        LogCapture capture;
        context->Submit();
        EXPECT_TRUE(capture.Empty()) << capture.Messages()[0];
    }
    // The depth comes first in the pass's attachments and the colour second. The colour must be
    // the test's own surface on both devices.
    ASSERT_EQ(m_Device->surfaces.size(), 2u);
    EXPECT_EQ(m_Device->surfaces[1], &textureColor);
    if (GetParam() == kGfxRendererOpenGLCore)
    {
        // The pointers are compared but not followed: by now the substitute belongs to the pool
        // again.
        EXPECT_NE(m_Device->surfaces[0], &backBufferDepth) << "a texture's depth stands in for the back buffer's";
        EXPECT_EQ(GetTempRenderTexturePool()->GetCreatedCount(), 1);
    }
    else
    {
        EXPECT_EQ(m_Device->surfaces[0], &backBufferDepth);
        EXPECT_EQ(GetTempRenderTexturePool()->GetCreatedCount(), 0);
    }
    // Checked for both devices: on GL a texture was taken and returned, on Vulkan none was ever
    // taken.
    EXPECT_EQ(GetTempRenderTexturePool()->GetUsedCount(), 0u) << "the substitute went back to the pool with the pass";
}

// Runs each TEST_P of the suite once for each renderer, the one further down included, as gtest
// expands them at start-up. The lambda gives the names, for which gtest takes letters and digits.
INSTANTIATE_TEST_SUITE_P(Devices, ScriptableRenderPassTest, ::testing::Values(kGfxRendererOpenGLCore, kGfxRendererVulkan),
    [](const ::testing::TestParamInfo<GfxDeviceRenderer>& info) { return info.param == kGfxRendererVulkan ? "Vulkan" : "GLCore"; });

namespace
{
/// The sizes, in sub-passes, of the allocations under "DynamicArray" that could hold sub-passes,
/// until the device begins the pass.
struct SubPassListAllocations
{
    // A fixed static array, because the hook is a plain function with no object to write to, and a
    // list that grew inside it could allocate and call the hook again.
    static constexpr size_t kMax = 64;
    static inline size_t sizes[kMax];
    static inline size_t count = 0;
    // Keeps sizes that are a whole number of sub-passes and stores that number, so room for four
    // is noted as 4. Once the array is full, further ones are ignored.
    static void Hear(size_t size, MemLabelIdentifier label)
    {
        if (label == kMemDynamicArray && size >= sizeof(RenderSubPass) && size % sizeof(RenderSubPass) == 0 && count < kMax)
            sizes[count++] = size / sizeof(RenderSubPass);
    }
};
} // namespace

// A pass's description makes room for four sub-passes at once: up to four, its sub-pass list is
// allocated once; a fifth grows it (without the room it grew from one: 1, 2, 4).
TEST_P(ScriptableRenderPassTest, ThePassDescriptionHasRoomForFourSubPassesAtOnce)
{
    RenderSurface color = MakeSurface(true, 64, 64);
    ContextAttachment* a = MakeAttachment(&color);
    struct Case
    {
        int32_t subPasses;
        std::vector<size_t> lists;
    };
    // `lists` holds the capacities in the order they were allocated. Up to four sub-passes the
    // first allocation is enough; the fifth doubles it, which gives 4 and then 8.
    const Case cases[] = {{1, {4}}, {3, {4}}, {4, {4}}, {5, {4, 8}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.subPasses);
        m_Device->begins.clear();
        auto context = std::make_unique<ScriptableRenderContext>();
        BeginPass(*context, 64, 64, {a});
        for (int32_t i = 0; i < c.subPasses; ++i)
            SubPass(*context, {a});
        EndPass(*context);
        // The hook goes in after the recording, so just the allocations of the Submit are heard.
        // ContextPassDevice takes it out again when the pass begins, which makes reaching that
        // call part of the measurement.
        SubPassListAllocations::count = 0;
        SetAllocationCountHook(&SubPassListAllocations::Hear);
        context->Submit();
        ASSERT_EQ(m_Device->begins.size(), 1u);
        EXPECT_EQ(m_Device->begins[0].size(), size_t(c.subPasses));
        // The last is the device layer's checked copy of the description, sized to fit.
        std::vector<size_t> lists(SubPassListAllocations::sizes, SubPassListAllocations::sizes + SubPassListAllocations::count);
        ASSERT_FALSE(lists.empty());
        // With five sub-passes the list heard is 4, 8, 5. The final 5 is the exact-sized copy, and
        // taking it off leaves the growth of the context's own list to compare.
        EXPECT_EQ(lists.back(), size_t(c.subPasses));
        lists.pop_back();
        EXPECT_EQ(lists, c.lists);
    }
}
