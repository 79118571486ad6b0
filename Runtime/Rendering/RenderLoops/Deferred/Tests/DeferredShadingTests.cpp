// The deferred shading path on the tracing device: its way out when it cannot draw (without its
// shader nothing is drawn or handed back, without its G-buffer every item goes to the forward loop
// with one warning) and the order of the camera events it runs.
#include "Runtime/Rendering/RenderLoops/Deferred/Tests/DeferredShadingTestFixture.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Rendering/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"

namespace
{
/// How the trace writes the red of event `event`'s clear.
std::string FormatRed(int32_t event)
{
    // The division is done in float, as for the red given to the event's buffer, and "%g" then
    // drops trailing digits: event 4 gives "0.04", event 22 "0.22".
    char text[32];
    std::snprintf(text, sizeof(text), "%g", double(float(event) / 100.0f));
    return text;
}
} // namespace

// Run answers true although the path drew nothing, so callers can't read success as "something was
// drawn". The forward list stays empty too: the items are not handed back.
TEST_F(DeferredShadingTest, WithoutAShaderOfTwoPassesNothingIsDrawnOrHandedBack)
{
    // The order matters: InstallDeferredShader puts settings in place that stay until TearDown, so
    // the case without a shader has to come first.
    for (const bool withOnePass : {false, true})
    {
        SCOPED_TRACE(withOnePass ? "a shader of one pass" : "no shader");
        if (withOnePass)
            InstallDeferredShader(kShaderFixtureColor);
        LogCapture log;
        // Cleared after the shader is loaded, so that the trace holds only what Run itself asks of
        // the device.
        m_Device->GetTrace().Clear();
        dynamic_array<RenderObjectData> forward(kMemTempAlloc);
        DeferredShadingOutputs outputs;
        EXPECT_TRUE(Run(forward, outputs));
        EXPECT_TRUE(forward.empty());
        EXPECT_EQ(outputs.baseTexture, nullptr);
        EXPECT_EQ(outputs.depthNormals, nullptr);
        EXPECT_FALSE(outputs.baseIsDepthCopy);
        EXPECT_TRUE(m_Device->GetTrace().GetCalls().empty()) << m_Device->GetTrace().Format();
    }
}

// Here the items are handed back instead of dropped. Two frames run against one fixture, because
// both the single warning and the restored stencil flag can only be judged across a repeat.
TEST_F(DeferredShadingTest, WithoutItsGBufferTheCameraDrawsEveryItemForwardAndWarnsOnce)
{
    InstallDeferredShader(kShaderFixtureTwoPass);
    // The path's kept shading material passes to the caller, who destroys it as TearDown does, so
    // the frames below start without one.
    DestroyObjectInstance(ForgetDeferredShadingMaterial());
    // No camera stack renders: none of the G-buffer's textures can be had.
    LogCapture log;
    // The log capture lives outside this loop, so its count covers both frames; a warning per
    // frame would make it 2.
    for (int32_t frame = 0; frame < 2; ++frame)
    {
        SCOPED_TRACE(frame);
        dynamic_array<RenderObjectData> forward(kMemTempAlloc);
        DeferredShadingOutputs outputs;
        EXPECT_TRUE(Run(forward, outputs));
        // An assertion that stops the test, because the loop below indexes m_Items by the forward
        // list's size.
        ASSERT_EQ(forward.size(), m_Items.size());
        // The fixture gives nodes 0, 1, 2 the material keys 3, 2, 1, so a list left sorted by
        // rising material key would come out as 2, 1, 0 and fail here.
        for (size_t i = 0; i < forward.size(); ++i)
            EXPECT_EQ(forward[i].nodeIndex, m_Items[i].nodeIndex) << "in the caller's order";
        EXPECT_EQ(outputs.baseTexture, nullptr);
        // m_Context belongs to the fixture and is passed to both frames, so a flag left off by the
        // early way out would leak into the next frame, and in use into the forward loop.
        EXPECT_TRUE(m_Context.GetApplyPassStencil()) << "the passes' own stencil states apply again";
    }
    EXPECT_EQ(log.CountContaining("could not create its G-buffer"), 1u);
}

// Each command buffer marks its event with a clear of its own colour, and the order of those
// clears in the device's trace is the order in which the events ran. The expected list falls into
// pairs: 4 and 5 around the G-buffer, 21 and 22 around the reflections, 6 and 7 around the lights,
// 8 and 9 around the final pass.
TEST_F(DeferredShadingTest, TheCameraEventsRunAroundTheGBufferTheReflectionsTheLightsAndTheFinalPassInOrder)
{
    InstallDeferredShader(kShaderFixtureTwoPass);
    // InstallDeferredShader switches the reflections off, so they are switched on again here, with
    // the shading's own shader standing in for theirs. The settings object exists only once that
    // call has been made.
    BuiltinShaderSettings& reflections = m_Settings->GetBuiltinShaderSettings(kBuiltinShaderDeferredReflections);
    reflections.mode = BuiltinShaderSettings::kModeDefault;
    reflections.shader.m_InstanceID = m_Settings->GetBuiltinShaderSettings(kBuiltinShaderDeferredShading).shader.m_InstanceID;
    BeginCameraStack();
    // The tracing device knows no target size: its clears go to the device whatever the viewport.
    GpuCapabilities caps = GetGpuCapabilities();
    caps.clearsHonourViewport = true;
    m_Device->SetCaps(caps);
    // Each event's buffer clears to its own red, which the device's clears then show in order.
    const int32_t events[] = {9, 8, 7, 6, 22, 21, 5, 4};
    std::vector<RenderingCommandBuffer*> buffers;
    // The buffers are added in exactly the reverse of the expected order, so the order of adding
    // can't produce the right answer. Sorting by number can't either, as 21 and 22 belong before
    // 6.
    for (const int32_t event : events)
    {
        RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
        // Flag 1 clears colour alone. Event 9 reaches the trace as "1, {0.09 0 0 1}, 1, 0": flags,
        // colour, depth, stencil.
        buffer->ClearRenderTarget(1, ColorRGBAf(float(event) / 100.0f, 0.0f, 0.0f, 1.0f), 0, 1.0f);
        ASSERT_TRUE(m_Camera->AddCommandBuffer(event, buffer));
        buffers.push_back(buffer);
    }
    m_Device->GetTrace().Clear();
    dynamic_array<RenderObjectData> forward(kMemTempAlloc);
    DeferredShadingOutputs outputs;

    EXPECT_TRUE(Run(forward, outputs));

    // The traced calls numbered 8 are the device's clears, listed in call order with their
    // arguments as text.
    const std::vector<std::string> clears = m_Device->GetTrace().ArgumentsOf(8);
    ASSERT_FALSE(clears.empty());
    // 7 is colour (1), depth (2) and stencil (4) together. As the very first clear it also comes
    // before the clear of event 4's buffer.
    EXPECT_EQ(clears.front(), "7, {0 0 0 0}, 1, 0") << "the G-buffer's colours, depth and stencil first";
    std::vector<std::string> order;
    // Clears that match no event, such as the G-buffer's own, are passed over. The reds all
    // differ, so one clear adds at most one entry, while an event that ran twice would show up
    // twice.
    for (const std::string& clear : clears)
        for (const int32_t event : events)
            if (clear == "1, {" + FormatRed(event) + " 0 0 1}, 1, 0")
                order.push_back(std::to_string(event));
    EXPECT_EQ(order, (std::vector<std::string> {"4", "5", "21", "22", "6", "7", "8", "9"})) << m_Device->GetTrace().Format();
    EXPECT_NE(outputs.baseTexture, nullptr) << "the first G-buffer target";
    EXPECT_TRUE(forward.empty());
    EXPECT_TRUE(m_Context.GetApplyPassStencil());
    // The buffers come off the camera before the test gives up the references it got from Create,
    // so the camera doesn't list a buffer that has been let go.
    m_Camera->RemoveAllCommandBuffers();
    for (RenderingCommandBuffer* buffer : buffers)
        buffer->Release();
}

// The three nodes differ in one property each, so every bit of the tag can be traced to its cause.
// The device records a reference only for states with write mask 0xEF, which leave bit 4 alone;
// the light passes use that bit for marking.
TEST_F(DeferredShadingTest, EachGBufferObjectWritesWhatKindOfObjectItIsIntoTheStencil)
{
    GpuCapabilities caps = GetGpuCapabilities();
    caps.hasDeferredRenderLoop = true;
    caps.clearsHonourViewport = true;
    m_Device->SetCaps(caps);
    Shader& lit = LoadShader(kShaderFixtureSampleLit);
    InstallDeferredShader(kShaderFixtureTwoPass);
    BeginCameraStack();
    Material& material = MakeMaterial(&lit);
    // Node 0 plain on layer 0; node 1 lightmapped on layer 4, which the light leaves unlit; node 2
    // beyond the shadow distance.
    const int32_t layers[] = {0, 4, 0};
    for (uint32_t i = 0; i < 3; ++i)
    {
        GiveNodeMaterial(i, material, layers[i]);
        m_Items[i].shader = &lit;
        m_Items[i].subShaderIndex = -1;
        // With the shadow distance of 10 set below, a depth of 50 puts node 2 beyond it and a
        // depth of 2 keeps the others within.
        m_Items[i].cameraDepth = i == 2 ? 50.0f : 2.0f;
        // The sorting keys rise with the node number, matching the node order of the expected
        // references, while the fixture's material keys fall.
        m_Items[i].sortingKey = i;
    }
    m_CullingOutput->m_RenderNodeQueue.GetNode(1).m_RendererData.m_LightmapIndex[0] = 3;
    m_Data->m_ShadowCullingParameters.m_ShadowDistance = 10.0f;
    VisibleLight light;
    // All layers but layer 4. Only node 1 is on that layer, so only its tag carries the bit of a
    // layer left out.
    light.m_CullingMask = ~0u & ~(1u << 4);
    m_Lights.m_Lights.push_back(light);
    // The device's reserved bits go into every value.
    m_Device->SetGlobalStencilRefBits(0x01);

    dynamic_array<RenderObjectData> forward(kMemTempAlloc);
    DeferredShadingOutputs outputs;
    EXPECT_TRUE(Run(forward, outputs));

    EXPECT_TRUE(forward.empty());
    // Each tag has 128 and the device's reserved 1. 64 marks an object that is not lightmapped, 8
    // the layer the light leaves out, and 32 an object beyond the shadow distance. The values are
    // 193, 137 and 225.
    const std::vector<int32_t> expected = {128 | 64 | 1, 128 | 8 | 1, 128 | 64 | 32 | 1};
    EXPECT_EQ(static_cast<GBufferStencilDevice&>(*m_Device).m_GBufferReferences, expected);
    m_Lights.m_Lights.clear();
}

// The stencil events are searched for three positions: the first tag, the end of the last quad,
// and any stencil clear from the first tag on. A directional light is used because it draws as a
// quad, which the device records.
TEST_F(DeferredShadingTest, AfterTheLightsTheStencilOfTheGBuffersDepthIsClearedOnlyWhenTheCameraAsks)
{
    GpuCapabilities caps = GetGpuCapabilities();
    caps.hasDeferredRenderLoop = true;
    caps.clearsHonourViewport = true;
    m_Device->SetCaps(caps);
    Shader& lit = LoadShader(kShaderFixtureSampleLit);
    InstallDeferredShader(kShaderFixtureTwoPass);
    BeginCameraStack();
    Material& material = MakeMaterial(&lit);
    for (uint32_t i = 0; i < 3; ++i)
    {
        GiveNodeMaterial(i, material, 0);
        m_Items[i].shader = &lit;
        m_Items[i].subShaderIndex = -1;
    }
    // The test owns this reference. The visible light only points at the data, so the list is
    // emptied before the release at the end.
    SharedLightData* data = SharedLightData::Create(kMemTest);
    data->m_Type = kLightDirectional;
    VisibleLight light;
    light.m_LightData = data;
    light.m_LightType = kLightDirectional;
    light.m_CullingMask = ~0u;
    light.m_OnScreen = 1;
    m_Lights.m_Lights.push_back(light);
    using Event = GBufferStencilDevice::StencilEvent;
    for (const bool clearAfterLighting : {true, false})
    {
        SCOPED_TRACE(clearAfterLighting ? "asked" : "not asked: the forward objects see the tags");
        m_Camera->SetClearStencilAfterLightingPass(clearAfterLighting);
        GBufferStencilDevice& device = static_cast<GBufferStencilDevice&>(*m_Device);
        device.m_StencilEvents.clear();
        dynamic_array<RenderObjectData> forward(kMemTempAlloc);
        DeferredShadingOutputs outputs;

        EXPECT_TRUE(Run(forward, outputs));

        const std::vector<Event>& events = device.m_StencilEvents;
        // firstTag equal to the size means "none seen yet", and afterQuads is one past the last
        // quad, or 0 without any. With tags at 1 to 3 and quads at 4 and 5 they end as 1 and 6, so
        // a clear at 6 counts as after the quads.
        size_t firstTag = events.size(), afterQuads = 0;
        for (size_t i = 0; i < events.size(); ++i)
        {
            if (events[i].kind == Event::kTag && firstTag == events.size())
                firstTag = i;
            if (events[i].kind == Event::kQuad)
                afterQuads = i + 1;
        }
        ASSERT_LT(firstTag, events.size()) << "the G-buffer tagged its objects";
        ASSERT_GT(afterQuads, firstTag) << "the light drew after them";
        std::vector<size_t> stencilClears;
        // The search starts at the first tag because the G-buffer's own clear before it has flags
        // 7, which include the stencil's 4 and would be counted too.
        for (size_t i = firstTag; i < events.size(); ++i)
            if (events[i].kind == Event::kClear && (events[i].clearFlags & 4u) != 0)
                stencilClears.push_back(i);
        if (!clearAfterLighting)
        {
            EXPECT_TRUE(stencilClears.empty());
            continue;
        }
        ASSERT_EQ(stencilClears.size(), 1u);
        const Event& clear = events[stencilClears[0]];
        // Compared as a whole, not by bit: an added 1 or 2 would also wipe the lit colours or the
        // depth that forward objects still need.
        EXPECT_EQ(clear.clearFlags, 4u) << "the stencil alone";
        EXPECT_EQ(clear.depth, events[firstTag].depth) << "the depth buffer the G-buffer tagged";
        EXPECT_GE(stencilClears[0], afterQuads) << "after the light and the final pass";
    }
    m_Lights.m_Lights.clear();
    data->Release();
}

// The G-buffer's colours are cleared for every camera, but depth and stencil only when the camera
// clears something. Otherwise what was drawn before into the same depth buffer would stop hiding
// the new objects.
TEST_F(DeferredShadingTest, ACameraThatClearsNothingKeepsTheDepthAndStencilItsGBufferDrawsOver)
{
    GpuCapabilities caps = GetGpuCapabilities();
    caps.hasDeferredRenderLoop = true;
    caps.clearsHonourViewport = true;
    m_Device->SetCaps(caps);
    Shader& lit = LoadShader(kShaderFixtureSampleLit);
    InstallDeferredShader(kShaderFixtureTwoPass);
    BeginCameraStack();
    Material& material = MakeMaterial(&lit);
    for (uint32_t i = 0; i < 3; ++i)
    {
        GiveNodeMaterial(i, material, 0);
        m_Items[i].shader = &lit;
        m_Items[i].subShaderIndex = -1;
    }
    using Event = GBufferStencilDevice::StencilEvent;
    const struct
    {
        uint32_t clearFlags;
        // The full list of clear flags expected on that depth surface before the first tag, so an
        // extra clear fails as well as a missing one. 7 without depth (2) and stencil (4) leaves
        // 1.
        std::vector<uint32_t> clearsOverTheTagsDepth;
    } rows[] = {
        {Camera::kClearSkybox, {7}},
        {Camera::kClearDepthOnly, {7}},
        {Camera::kClearNothing, {1}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.clearFlags);
        m_Camera->SetClearFlags(row.clearFlags);
        GBufferStencilDevice& device = static_cast<GBufferStencilDevice&>(*m_Device);
        device.m_StencilEvents.clear();
        dynamic_array<RenderObjectData> forward(kMemTempAlloc);
        DeferredShadingOutputs outputs;

        EXPECT_TRUE(Run(forward, outputs));

        const std::vector<Event>& events = device.m_StencilEvents;
        const auto firstTag = std::find_if(events.begin(), events.end(), [](const Event& e) { return e.kind == Event::kTag; });
        // Stops the test when nothing was tagged, since firstTag is dereferenced below.
        ASSERT_NE(firstTag, events.end());
        std::vector<uint32_t> clears;
        // Clears made while another depth surface was bound don't count, as they can't touch the
        // depth the objects are tagged in.
        for (auto event = events.begin(); event != firstTag; ++event)
            if (event->kind == Event::kClear && event->depth == firstTag->depth)
                clears.push_back(event->clearFlags);
        EXPECT_EQ(clears, row.clearsOverTheTagsDepth) << "the G-buffer's clear over the depth it tags";
    }
}
