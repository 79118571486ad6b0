// A camera's scene drawn on the legacy deferred path: every object with a sub-shader for the path
// is drawn into the normals texture with its stencil tag, then into the camera's target in the
// final pass; the others are drawn forward after it. Lights draw into the light buffer between
// the two passes with the stencil tests of their bake types, and without a lighting material the
// final pass reads the built-in white texture as its light buffer. A camera that asks for
// depth-normals gets them combined after the final pass. The lights read the depth buffer's copy,
// or on an OpenGL ES 2 device the base pass's objects drawn again into a depth texture.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraDepthTextures.h"
#include "Runtime/Rendering/Camera/CameraStackRenderState.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/RenderLoops/Tests/RenderPathTestFixture.h"
#include "Runtime/Rendering/Shaders/ScriptMapper.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"

using LegacyDeferredLightingTest = RenderPathTest;

namespace
{
/// The path on a device of `Renderer`, in a camera stack that holds its depth textures.
template <GfxDeviceRenderer Renderer>
class LegacyDeferredDepthTest : public RenderPathTest
{
protected:
    std::unique_ptr<TracingGfxDevice> MakeDevice() override { return std::make_unique<PathRecordingDevice>(Renderer); }

    /// Two base-pass objects (n0, n1) and a forward one (n2) under a light: with `basePassDepth`
    /// the two are drawn again into "Deferred BasePassDepth" before the light, and the lights'
    /// "_CameraDepthTexture" is that texture; without it nothing draws there and the lights read
    /// the copy "Deferred Depth".
    void ExpectTheDepthTheLightsRead(bool basePassDepth)
    {
        GpuCapabilities caps = GetGpuCapabilities();
        caps.hasNativeDepthTexture = true;
        m_Device->SetCaps(caps);
        SetBuiltinShader(kBuiltinShaderLegacyDeferredLighting, &LoadShader(kShaderFixtureTwoPass));
        AddNode(5.0f, *m_Prepass);
        AddNode(6.0f, *m_Prepass);
        AddNode(4.0f, *m_Forward);
        AddLight(kLightDirectional, 0, ~0u);
        CameraStackRenderState stack;
        stack.Init();
        GetRenderManager()->SetCurrentStackState(&stack);

        Render();

        std::vector<int32_t> depthDraws;
        bool beforeLights = true;
        for (const PathDraw& draw : PathDraws())
        {
            beforeLights = beforeLights && draw.target != "Light Buffer";
            if (draw.target == "Deferred BasePassDepth")
            {
                EXPECT_TRUE(beforeLights) << "the lights read it";
                depthDraws.push_back(draw.node);
            }
        }
        RenderTexture* own = stack.GetBuiltinTexture(kBuiltinTextureDeferredBasePassDepth);
        RenderTexture* copy = stack.GetBuiltinTexture(kBuiltinTextureDeferredDepth);
        EXPECT_EQ(depthDraws, basePassDepth ? (std::vector<int32_t> {0, 1}) : std::vector<int32_t> {})
            << "the base pass's objects in its order, the forward one not";
        EXPECT_EQ(own != nullptr, basePassDepth);
        EXPECT_EQ(copy != nullptr, !basePassDepth) << "one depth texture or the other";
        RenderTexture* read = basePassDepth ? own : copy;
        const ShaderTextureValue* published =
            GetGlobalShaderState().GetGlobalSheet().FindTexture(PropertyNameToId("_CameraDepthTexture"));
        ASSERT_NE(read, nullptr);
        ASSERT_NE(published, nullptr);
        EXPECT_EQ(published->textureID, read->GetTextureID());
        GetRenderManager()->SetCurrentStackState(nullptr);
        RenderTexture::SetActive(nullptr);
        stack.ReleaseTemporaryTextures();
    }
};
using LegacyDeferredLightingCoreTest = LegacyDeferredDepthTest<kGfxRendererOpenGLCore>;
using LegacyDeferredLightingES2Test = LegacyDeferredDepthTest<kGfxRendererOpenGLES20>;

/// A clear as the device saw it: its flags, how many draws came before it and the depth surface
/// bound with it.
struct PathClear
{
    uint32_t flags;
    size_t drawsBefore;
    const RenderSurface* depth;
};

class ClearRecordingPathDevice : public PathRecordingDevice
{
public:
    void Clear(uint32_t flags, const ColorRGBAf& color, float depth, uint32_t stencil) override
    {
        clears.push_back({flags, PathDraws().size(), GetDepth()});
        PathRecordingDevice::Clear(flags, color, depth, stencil);
    }
    std::vector<PathClear> clears;
};

class LegacyDeferredStencilClearTest : public RenderPathTest
{
protected:
    std::unique_ptr<TracingGfxDevice> MakeDevice() override { return std::make_unique<ClearRecordingPathDevice>(); }
    void SetUp() override
    {
        RenderPathTest::SetUp();
        // The tracing device knows no target size: its clears go to the device whatever the viewport.
        GpuCapabilities caps = GetGpuCapabilities();
        caps.clearsHonourViewport = true;
        m_Device->SetCaps(caps);
    }
    ClearRecordingPathDevice& Device() { return static_cast<ClearRecordingPathDevice&>(*m_Device); }
};
} // namespace

TEST_F(LegacyDeferredLightingTest, TheBasePassTagsEachObjectAndTheFinalPassDrawsItAgainBeforeTheForwardObjects)
{
    AddNode(5.0f, *m_Prepass);                                          // n0: no baked lighting
    AddNode(6.0f, *m_Prepass).m_RendererData.m_LightmapIndex[0] = 3;    // n1: lightmapped
    AddNode(30.0f, *m_Prepass);                                         // n2: beyond the shadow distance
    AddNode(7.0f, *m_Prepass).m_Layer = 5;                              // n3: on a layer a light leaves out
    AddNode(4.0f, *m_Forward);                                          // n4: no sub-shader for the path
    AddLight(kLightDirectional, 0, ~(1u << 5));
    // The device's reserved bits go into every tag.
    GetGfxDevice()->SetGlobalStencilRefBits(0x02);

    Render();

    const std::map<int32_t, int32_t> expectedTags = {{0, 128 | 64 | 2}, {1, 128 | 2}, {2, 128 | 64 | 32 | 2}, {3, 128 | 64 | 8 | 2}};
    std::map<int32_t, int32_t> tags;
    for (const PathDraw& draw : DrawsInto("Deferred NormalsSpec"))
        tags[draw.node] = draw.stencilRef;
    EXPECT_EQ(tags, expectedTags);

    // The back buffer gets the final pass of the four, then the forward object.
    std::vector<int32_t> onTarget;
    for (const PathDraw& draw : DrawsInto(""))
        onTarget.push_back(draw.node);
    ASSERT_EQ(onTarget.size(), 5u);
    std::vector<int32_t> final(onTarget.begin(), onTarget.begin() + 4);
    std::sort(final.begin(), final.end());
    EXPECT_EQ(final, (std::vector<int32_t> {0, 1, 2, 3}));
    EXPECT_EQ(onTarget[4], 4);
    // The base pass came first, and the path's textures went back to the pool.
    ASSERT_FALSE(PathDraws().empty());
    EXPECT_EQ(PathDraws().front().target, "Deferred NormalsSpec");
    EXPECT_EQ(GetTempRenderTexturePool()->GetUsedCount(), 0u);
}

TEST_F(LegacyDeferredLightingTest, WithoutALightingMaterialTheFinalPassReadsWhiteForLDRAndBlackForHDR)
{
    AddNode(5.0f, *m_Prepass);
    AddLight(kLightDirectional, 0, ~0u);
    const int32_t lightBuffer = PropertyNameToId("_LightBuffer");
    for (bool hdr : {false, true})
    {
        SCOPED_TRACE(hdr);
        PathDraws().clear();
        m_Camera->SetHDR(hdr);
        Render();
        const ShaderTextureValue* texture = GetGlobalShaderState().GetGlobalSheet().FindTexture(lightBuffer);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->textureID, hdr ? GetBuiltinBlackTextureID() : GetBuiltinWhiteTexture()->GetTextureID());
        EXPECT_TRUE(DrawsInto("Light Buffer").empty());
    }
}

TEST_F(LegacyDeferredLightingTest, LightsDrawIntoTheLightBufferBetweenThePassesWithTheStencilTestsOfTheirBakeTypes)
{
    SetBuiltinShader(kBuiltinShaderLegacyDeferredLighting, &LoadShader(kShaderFixtureTwoPass));
    AddNode(5.0f, *m_Prepass);
    AddLight(kLightDirectional, 0, ~0u);
    AddLight(kLightDirectional, 1, ~(1u << 2));

    Render();

    // The real-time light once over every drawn object; the mixed one over the unbaked objects,
    // then over the baked ones within the shadow distance, each reading its excluded layer's bit,
    // which must be clear.
    const std::vector<PathDraw> lights = DrawsInto("Light Buffer");
    ASSERT_EQ(lights.size(), 3u);
    EXPECT_EQ(lights[0].stencilRef, 128);
    EXPECT_EQ(lights[0].readMask, 0x80);
    EXPECT_EQ(lights[1].stencilRef, 192);
    EXPECT_EQ(lights[1].readMask, 0xC0 | 8);
    EXPECT_EQ(lights[2].stencilRef, 128);
    EXPECT_EQ(lights[2].readMask, 0xE0 | 8);
    for (const PathDraw& draw : lights)
        EXPECT_EQ(draw.node, -1) << "directional lights draw as quads";

    // Base pass, lights, final pass.
    std::vector<std::string> targets;
    for (const PathDraw& draw : PathDraws())
    {
        if (targets.empty() || targets.back() != draw.target)
            targets.push_back(draw.target);
    }
    EXPECT_EQ(targets, (std::vector<std::string> {"Deferred NormalsSpec", "Light Buffer", ""}));
    const ShaderTextureValue* texture = GetGlobalShaderState().GetGlobalSheet().FindTexture(PropertyNameToId("_LightBuffer"));
    ASSERT_NE(texture, nullptr);
    EXPECT_NE(texture->textureID, GetBuiltinWhiteTexture()->GetTextureID());
}

TEST_F(LegacyDeferredLightingTest, TheMainLightDrawsAfterTheOtherLights)
{
    SetBuiltinShader(kBuiltinShaderLegacyDeferredLighting, &LoadShader(kShaderFixtureTwoPass));
    AddNode(5.0f, *m_Prepass);
    AddLight(kLightDirectional, 1, ~0u);  // the main light: mixed, two passes
    AddLight(kLightDirectional, 0, ~0u);
    Scene().m_VisibleLights.m_Flag = 1;

    Render();

    std::vector<int32_t> references;
    for (const PathDraw& draw : DrawsInto("Light Buffer"))
        references.push_back(draw.stencilRef);
    EXPECT_EQ(references, (std::vector<int32_t> {128, 192, 128}));
}

TEST_F(LegacyDeferredLightingTest, AnEmptySceneStillDrawsItsLightsAndWithoutLightsTheFinalPassReadsAFakeBuffer)
{
    SetBuiltinShader(kBuiltinShaderLegacyDeferredLighting, &LoadShader(kShaderFixtureTwoPass));
    AddLight(kLightDirectional, 0, ~0u);
    Render();
    EXPECT_EQ(DrawsInto("Light Buffer").size(), 1u) << "no object, but the light still draws";

    // No light: a small buffer of no light stands in, neither the white nor the black texture.
    Scene().m_VisibleLights.m_Lights[0].m_LightData->Release();
    Scene().m_VisibleLights.m_Lights.clear();
    const int32_t lightBuffer = PropertyNameToId("_LightBuffer");
    for (bool hdr : {false, true})
    {
        SCOPED_TRACE(hdr);
        PathDraws().clear();
        m_Camera->SetHDR(hdr);
        Render();
        EXPECT_TRUE(DrawsInto("Light Buffer").empty());
        const ShaderTextureValue* texture = GetGlobalShaderState().GetGlobalSheet().FindTexture(lightBuffer);
        ASSERT_NE(texture, nullptr);
        EXPECT_NE(texture->textureID, GetBuiltinWhiteTexture()->GetTextureID());
        EXPECT_NE(texture->textureID, GetBuiltinBlackTextureID());
    }
}

namespace
{
struct LegacyEventRecord
{
    std::vector<int32_t>* events;
    int32_t event;
};

void RecordLegacyEvent(Camera&, void* userData)
{
    const LegacyEventRecord& record = *static_cast<const LegacyEventRecord*>(userData);
    record.events->push_back(record.event);
}
} // namespace

TEST_F(LegacyDeferredLightingTest, TheCameraEventsRunAroundTheBaseLightAndFinalPassesThenTheForwardOnes)
{
    AddNode(5.0f, *m_Prepass);
    AddLight(kLightDirectional, 0, ~0u);
    std::vector<int32_t> events;
    std::vector<LegacyEventRecord> records;
    for (int32_t event = 4; event <= 11; ++event)
        records.push_back({&events, event});
    for (LegacyEventRecord& record : records)
        m_Camera->AddRenderEventCallback(&RecordLegacyEvent, &record, record.event);

    // Without a lighting material the light pass and its events are left out.
    Render();
    EXPECT_EQ(events, (std::vector<int32_t> {4, 5, 8, 9, 10, 11}));

    events.clear();
    SetBuiltinShader(kBuiltinShaderLegacyDeferredLighting, &LoadShader(kShaderFixtureTwoPass));
    Render();
    EXPECT_EQ(events, (std::vector<int32_t> {4, 5, 6, 7, 8, 9, 10, 11}));
    for (LegacyEventRecord& record : records)
        m_Camera->RemoveRenderEventCallback(&RecordLegacyEvent, &record, record.event);
}

TEST_F(LegacyDeferredLightingTest, ACameraAskingForDepthNormalsGetsThemCombinedAfterTheFinalPassThenDrawsForwardIntoItsTarget)
{
    AddNode(5.0f, *m_Prepass);
    AddNode(4.0f, *m_Forward);
    AddLight(kLightDirectional, 0, ~0u);
    SetBuiltinShader(kBuiltinShaderLegacyDeferredLighting, &LoadShader(kShaderFixtureTwoPass));
    m_Mapper->GetShaders().Add(LoadShader(kShaderFixtureColor).GetInstanceID(), core::string("Hidden/Internal-CombineDepthNormals"));
    // The depth-normals texture is the camera stack's.
    CameraStackRenderState stack;
    stack.Init();
    GetRenderManager()->SetCurrentStackState(&stack);
    const int32_t published = PropertyNameToId("_CameraDepthNormalsTexture");
    for (const int32_t mode : {0, Camera::kDepthTextureDepthNormals})
    {
        SCOPED_TRACE(mode);
        PathDraws().clear();
        m_Camera->SetDepthTextureMode(mode);
        Render();
        RenderTexture* depthNormals = stack.GetBuiltinTexture(kBuiltinTextureCameraDepthNormals);
        EXPECT_EQ(depthNormals != nullptr, mode != 0);
        const ShaderTextureValue* global = GetGlobalShaderState().GetGlobalSheet().FindTexture(published);
        EXPECT_EQ(global != nullptr && depthNormals != nullptr && global->textureID == depthNormals->GetTextureID(), mode != 0);
        // The forward object still draws last, into the target of the final pass.
        const std::vector<PathDraw>& draws = PathDraws();
        const auto finalPass = std::find_if(draws.rbegin(), draws.rend(), [](const PathDraw& draw) { return draw.node == 0; });
        EXPECT_TRUE(!draws.empty() && draws.back().node == 1 && finalPass != draws.rend() && draws.back().target == finalPass->target);
    }
    GetRenderManager()->SetCurrentStackState(nullptr);
    RenderTexture::SetActive(nullptr);
    stack.ReleaseTemporaryTextures();
    DestroyObjectInstance(ForgetDepthNormalsCombineMaterial());
}

TEST_F(LegacyDeferredLightingTest, ForwardObjectsDrawTheirDepthBeforeTheLightsWhenTheCameraAsksForDepthOrTheMainLightCastsShadows)
{
    SetBuiltinShader(kBuiltinShaderLegacyDeferredLighting, &LoadShader(kShaderFixtureTwoPass));
    AddNode(5.0f, *m_Prepass);                                                                  // n0
    AddNode(4.0f, *m_Forward);                                                                  // n1: receives shadows
    AddNode(6.0f, *m_Forward).m_RendererData.m_FlagsA &= uint8_t(~kRendererReceiveShadows);   // n2: does not
    AddLight(kLightDirectional, 0, ~0u);
    Scene().m_VisibleLights.m_Flag = 1;
    struct Case
    {
        int32_t depthMode;
        int32_t mainShadows;
        std::vector<int32_t> drawnBeforeLights;
    };
    const Case cases[] = {
        {0, 0, {}},
        // Asked for depth: every forward object, in the depth texture the lights and scripts read.
        {Camera::kDepthTextureDepth, 0, {1, 2}},
        // For the main light's screen-space shadow: the receivers only.
        {0, 1, {1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "depth mode " << c.depthMode << ", main shadows " << c.mainShadows);
        PathDraws().clear();
        m_Camera->SetDepthTextureMode(c.depthMode);
        Scene().m_VisibleLights.m_Lights[0].m_LightData->m_Shadows.m_Type = c.mainShadows;
        Render();
        const std::vector<PathDraw>& draws = PathDraws();
        const auto firstLight = std::find_if(draws.begin(), draws.end(), [](const PathDraw& draw) { return draw.node == -1; });
        ASSERT_NE(firstLight, draws.end());
        std::vector<int32_t> beforeLights;
        for (auto draw = draws.begin(); draw != firstLight; ++draw)
            if (draw->node != 0)
                beforeLights.push_back(draw->node);
        std::sort(beforeLights.begin(), beforeLights.end());
        EXPECT_EQ(beforeLights, c.drawnBeforeLights);
        // Each still draws forward at the end, after the final pass.
        ASSERT_GE(draws.size(), 2u);
        std::vector<int32_t> last = {draws[draws.size() - 2].node, draws.back().node};
        std::sort(last.begin(), last.end());
        EXPECT_EQ(last, (std::vector<int32_t> {1, 2}));
    }
}

TEST_F(LegacyDeferredLightingCoreTest, TheLightsReadACopyOfTheDepthBuffer)
{
    ExpectTheDepthTheLightsRead(false);
}

TEST_F(LegacyDeferredLightingES2Test, TheLightsReadTheBasePassObjectsDrawnAgainIntoADepthTexture)
{
    ExpectTheDepthTheLightsRead(true);
}

TEST_F(LegacyDeferredStencilClearTest, AfterTheLightsTheStencilOfTheCameraTargetIsClearedOnlyWhenTheCameraAsks)
{
    SetBuiltinShader(kBuiltinShaderLegacyDeferredLighting, &LoadShader(kShaderFixtureTwoPass));
    AddNode(5.0f, *m_Prepass);  // n0
    AddNode(4.0f, *m_Forward);  // n1
    const struct
    {
        const char* name;
        bool light;
        bool clearAfterLighting;
    } rows[] = {
        {"asked, after a light", true, true},
        {"asked, without a light: over the stand-in light buffer", false, true},
        {"not asked: the forward objects see the tags", true, false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        for (VisibleLight& light : Scene().m_VisibleLights.m_Lights)
            light.m_LightData->Release();
        Scene().m_VisibleLights.m_Lights.clear();
        if (row.light)
            AddLight(kLightDirectional, 0, ~0u);
        m_Camera->SetClearStencilAfterLightingPass(row.clearAfterLighting);
        PathDraws().clear();
        Device().clears.clear();

        Render();

        const std::vector<PathDraw> draws = PathDraws();
        const auto base = std::find_if(draws.begin(), draws.end(), [](const PathDraw& d) { return d.target == "Deferred NormalsSpec"; });
        ASSERT_NE(base, draws.end());
        const size_t firstBase = size_t(base - draws.begin());
        size_t afterLights = firstBase + 1;
        for (size_t i = 0; i < draws.size(); ++i)
            if (draws[i].target == "Light Buffer")
                afterLights = i + 1;
        std::vector<PathClear> stencilClears;
        for (const PathClear& clear : Device().clears)
            if ((clear.flags & 4u) != 0 && clear.drawsBefore > firstBase)
                stencilClears.push_back(clear);
        if (!row.clearAfterLighting)
        {
            EXPECT_TRUE(stencilClears.empty());
            continue;
        }
        ASSERT_EQ(stencilClears.size(), 1u);
        EXPECT_EQ(stencilClears[0].flags, 4u) << "the stencil alone";
        EXPECT_EQ(stencilClears[0].depth, base->depth) << "the depth buffer the base pass tagged";
        EXPECT_GE(stencilClears[0].drawsBefore, afterLights) << "after the lights";
        ASSERT_LT(stencilClears[0].drawsBefore, draws.size());
        EXPECT_EQ(draws[stencilClears[0].drawsBefore].node, 0) << "before the final pass";
    }
}

TEST_F(LegacyDeferredStencilClearTest, ACameraThatClearsNothingKeepsTheDepthAndStencilItsBasePassDrawsOver)
{
    AddNode(5.0f, *m_Prepass);
    const struct
    {
        uint32_t clearFlags;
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
        PathDraws().clear();
        Device().clears.clear();

        Render();

        const std::vector<PathDraw> draws = PathDraws();
        ASSERT_FALSE(draws.empty());
        ASSERT_EQ(draws.front().target, "Deferred NormalsSpec");
        std::vector<uint32_t> clears;
        for (const PathClear& clear : Device().clears)
            if (clear.drawsBefore == 0 && clear.depth == draws.front().depth)
                clears.push_back(clear.flags);
        EXPECT_EQ(clears, row.clearsOverTheTagsDepth) << "the base pass's clear over the depth it tags";
    }
}
