// Shadow map rendering on the tracing device: which lights get a record, the map's size, cascades,
// splits and formats, and what drawing the map does in what order: the texture, the light events
// and their masks, the per-pass shadow bias, the viewports and scissors of the cascade atlas.
#include "Runtime/Rendering/Shadows/Tests/ShadowCasterTestFixture.h"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>
#include <vector>
#include <new>

#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Rendering/CommandBuffers/LightEventCommandBuffers.h"
#include "Runtime/Rendering/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Rendering/Core/RendererInterface.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/CullingNode.h"
#include "Runtime/Rendering/Materials/MaterialSharedState.h"
#include "Runtime/Rendering/Renderers/BillboardCameraParams.h"
#include "Runtime/Rendering/Shadows/ShadowCasterDrawing.h"
#include "Runtime/Rendering/Shadows/ShadowCasterRenderJob.h"
#include "Runtime/Rendering/Shadows/ShadowMapRendering.h"
#include "Runtime/Rendering/Shadows/ShadowMapSetupJob.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
// Recorded calls are told apart by these slot numbers, so they must agree with the numbering the
// tracing device uses. With a stale number, a count would silently be that of another call.
constexpr int32_t kSlotClear = 8;
constexpr int32_t kSlotSetViewportTraced = 49;
constexpr int32_t kSlotSetScissorRect = 52;
constexpr int32_t kSlotDisableScissor = 53;

/// What light events ran, with the trace length at the time.
struct ShadowEventHeard
{
    int32_t id;
    size_t traceLength;
};
// Kept in a function-local static so that the event callback, a plain function, can reach it. The
// list outlives each test and has to be cleared between runs.
std::vector<ShadowEventHeard>& ShadowEventsHeard()
{
    static std::vector<ShadowEventHeard> heard;
    return heard;
}
// Borrowed from the fixture, which owns the device. It is set only between SetUp and TearDown, and
// HearShadowEvent dereferences it without a check.
TracingGfxDevice* g_ShadowEventDevice = nullptr;

void HearShadowEvent(int32_t id)
{
    // The length of the trace is the number of device calls made before this event, so it serves
    // as an end index into the calls: those below it came before the event.
    ShadowEventsHeard().push_back(ShadowEventHeard {id, g_ShadowEventDevice->GetTrace().GetCalls().size()});
}

// Starts each test with cascades enabled, shadow quality 2, a shadow distance of 40 and resolution
// level 3; tests change single settings from there.
class ShadowMapRenderingTest : public ShadowCasterTest
{
protected:
    void SetUp() override
    {
        ShadowCasterTest::SetUp();
        g_ShadowEventDevice = m_Device.get();
        ShadowEventsHeard().clear();
        // Every tier is set, so the result does not depend on which tier is the active one.
        for (int32_t tier = 0; tier < GraphicsSettings::kTierCount; ++tier)
            m_Graphics->GetTierSettings(tier).useCascadedShadowMaps = true;
        m_Quality->SetShadows(2);
        m_Quality->SetShadowDistance(40.0f);
        m_Quality->SetShadowResolution(3);
    }
    void TearDown() override
    {
        // Undone in reverse: the list and the borrowed pointer are reset before the base fixture
        // is taken down.
        ShadowEventsHeard().clear();
        g_ShadowEventDevice = nullptr;
        ShadowCasterTest::TearDown();
    }

    // The state that RenderShadowMap draws under. One context serves all the maps a test renders,
    // so anything a rendering left in it would carry over into the next.
    GlobalShaderState m_Context{GlobalShaderState::WorkingCopy()};
};
} // namespace

TEST_F(ShadowMapRenderingTest, ALightWhoseCasterBoundsAreEmptyOrWhichSeesNoCasterGetsNoRecord)
{
    // A default-constructed box is the empty one. The two refusals are tried one at a time: first
    // an empty box, then a proper box with no casters.
    m_Bounds = MinMaxAABB();
    EXPECT_EQ(Prepare(), nullptr) << "the empty box";
    m_Bounds = MinMaxAABB(Vector3f(-1, -1, -1), Vector3f(1, 1, 1));
    EXPECT_EQ(Prepare(0), nullptr) << "no caster node";
    // The counter-check: the same box with two casters does get a record, so the refusals above
    // have no other cause.
    ASSERT_NE(Prepare(2), nullptr);
    EXPECT_EQ(m_Data->m_CasterQueue.GetNodeCount(), 2u);
    EXPECT_EQ(m_Data->m_Parts.size(), 2u) << "the set-up job ran";
    TearDownResults();
}

TEST_F(ShadowMapRenderingTest, CascadeCountsDecideTheAtlasAndTheSplitsBeyondThemRiseByOnePercent)
{
    struct Row
    {
        int32_t qualityCascades;
        bool orthographic;
        bool tierCascades;
        int32_t cascades;
        int32_t width;
        int32_t height;
        int32_t tilesX;
        int32_t tilesY;
    };
    // A single cascade fills the whole map. Two or four use tiles of 4096 / 2 = 2048 texels a
    // side, so two need only one row and half the height. The last two rows ask for four cascades
    // and still get one.
    const Row rows[] = {
        {1, false, true, 1, 4096, 4096, 1, 1},
        {2, false, true, 2, 4096, 2048, 2, 1}, // two tiles side by side
        {4, false, true, 4, 4096, 4096, 2, 2},
        {4, true, true, 1, 4096, 4096, 1, 1},  // an orthographic camera
        {4, false, false, 1, 4096, 4096, 1, 1}, // the tier has cascades off
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.qualityCascades << (row.orthographic ? " ortho" : "") << (row.tierCascades ? "" : " tier off"));
        m_Quality->SetShadowCascades(row.qualityCascades);
        // Written for each row, since the last row switches cascades off and the others need them
        // on.
        for (int32_t tier = 0; tier < GraphicsSettings::kTierCount; ++tier)
            m_Graphics->GetTierSettings(tier).useCascadedShadowMaps = row.tierCascades;
        m_Camera.m_Orthographic = row.orthographic ? 1 : 0;
        ASSERT_NE(Prepare(), nullptr);
        EXPECT_EQ(m_Data->m_CascadeCount, row.cascades);
        EXPECT_EQ(m_Data->m_Width, row.width);
        EXPECT_EQ(m_Data->m_Height, row.height);
        EXPECT_EQ(m_Data->m_TilesX, row.tilesX);
        EXPECT_EQ(m_Data->m_TilesY, row.tilesY);
        EXPECT_EQ(m_Data->m_ColorFormat, kRTFormatShadowMap);
        // Cascade i lies between split i and split i + 1, so n cascades have n + 1 borders: index
        // 0 is the near plane and index n the shadow distance of 40.
        EXPECT_EQ(m_Data->m_SplitDistances[0], m_Camera.m_NearClip);
        EXPECT_EQ(m_Data->m_SplitDistances[row.cascades], 40.0f);
        EXPECT_EQ(m_Data->m_SplitFractions[row.cascades], 1.0f);
        // The unused borders keep rising instead of repeating the end. With one cascade, index 1
        // holds 40, index 2 holds 40.4 and index 3 holds 40.804; the fractions go 1, 1.01, 1.0201.
        // The loop includes kShadowMapMaxCascades itself, because there is one more border than
        // there are cascades.
        for (int32_t i = row.cascades + 1; i <= kShadowMapMaxCascades; ++i)
        {
            EXPECT_FLOAT_EQ(m_Data->m_SplitDistances[i], m_Data->m_SplitDistances[i - 1] * 1.01f) << i;
            EXPECT_FLOAT_EQ(m_Data->m_SplitFractions[i], m_Data->m_SplitFractions[i - 1] * 1.01f) << i;
        }
        for (int32_t i = 1; i < row.cascades; ++i)
            EXPECT_GT(m_Data->m_SplitDistances[i], m_Data->m_SplitDistances[i - 1]);
    }
    m_Camera.m_Orthographic = 0;
    TearDownResults();
}

TEST_F(ShadowMapRenderingTest, MapSizesFollowTheLightsScreenAreaResolutionAndTheDevicesMemory)
{
    // One light and device, with the side of the square map expected for them. The rectangle is
    // given as a fraction of the view, and a custom resolution of 0 leaves the size to the level.
    struct Row
    {
        const char* what;
        int32_t lightType;
        float rectWidth;
        float rectHeight;
        int32_t level;
        int32_t custom;
        bool smallMemory;
        int32_t size;
    };
    // The view is 1920 x 1080: a spot light covering 300 x 200 pixels is 0.15625 x 0.185185.
    const Row rows[] = {
        {"spot 300 x 200 at the top level", kLightSpot, 300.0f / 1920.0f, 200.0f / 1080.0f, 3, 0, false, 1024},
        {"one level lower", kLightSpot, 300.0f / 1920.0f, 200.0f / 1080.0f, 2, 0, false, 512},
        {"a large spot light below 480 MB", kLightSpot, 1.0f, 1.0f, 3, 0, true, 1024},
        {"custom 300 at the top level", kLightSpot, 1.0f, 1.0f, 3, 300, false, 512},
        {"custom 300 at the lowest level", kLightSpot, 1.0f, 1.0f, 0, 300, false, 512},
        {"custom 300 on a point light", kLightPoint, 1.0f, 1.0f, 1, 300, false, 512},
        {"a tiny spot light", kLightSpot, 0.001f, 0.001f, 0, 0, false, 16},
        {"a tiny point light", kLightPoint, 0.001f, 0.001f, 0, 0, false, 16},
        {"a directional light at the lowest level", kLightDirectional, 1.0f, 1.0f, 0, 0, false, 1024},
        {"a directional light at the top level", kLightDirectional, 1.0f, 1.0f, 3, 0, false, 4096},
        {"an area light", kLightArea, 1.0f, 1.0f, 3, 0, false, 128},
    };
    // With one cascade a directional map is square, so a single expected size does for width and
    // height. Two cascades would give 4096 x 2048.
    m_Quality->SetShadowCascades(1);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        // Built anew for each row, so the small memory of one row does not reach the next.
        GpuCapabilities caps;
        MakeGpuCapabilitiesPreset(row.smallMemory ? GpuCapabilitiesPreset::kGraphicsMemoryBelow480MB : GpuCapabilitiesPreset::kLlvmpipeLike, caps);
        // The preset replaces the whole capability set, so the program type of the fixture's
        // shaders has to be entered again before the device takes it.
        caps.supportedGpuProgramTypes[0] = kShaderFixtureGLSLProgramType;
        caps.supportedGpuProgramTypeCount = 1;
        m_Device->SetCaps(caps);
        m_Light->m_Type = row.lightType;
        m_Light->m_Shadows.m_Resolution = row.level;
        m_Light->m_Shadows.m_CustomResolution = row.custom;
        ASSERT_NE(Prepare(2, row.rectWidth, row.rectHeight), nullptr);
        EXPECT_EQ(m_Data->m_Width, row.size);
        EXPECT_EQ(m_Data->m_Height, row.size);
        EXPECT_EQ(m_Data->m_IsCube, row.lightType == kLightPoint);
    }
    TearDownResults();
}

namespace
{
/// A buffer whose execution tells the test `id`; the light keeps its own reference.
void AddShadowEventBuffer(SharedLightData*& light, int32_t event, int32_t mask, int32_t id)
{
    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
    // The id is the only thing that tells the buffers apart once they run; HearShadowEvent
    // receives it when the buffer is executed.
    buffer->IssuePluginEventInternal(&HearShadowEvent, id);
    AddLightCommandBuffer(light, event, buffer, mask);
    buffer->Release();
}

// Keeps the order in which the events ran, so comparing the result checks order and repetition as
// well as presence.
std::vector<int32_t> HeardIDs()
{
    std::vector<int32_t> ids;
    for (const ShadowEventHeard& heard : ShadowEventsHeard())
        ids.push_back(heard.id);
    return ids;
}
} // namespace

TEST_F(ShadowMapRenderingTest, APointLightDrawsSixFacesAndRunsItsMapBuffersOnceTheFirstFaceIsActiveAndCleared)
{
    m_Light->m_Type = kLightPoint;
    m_Light->m_Range = 10.0f;
    m_Light->m_Shadows.m_Bias = 0.05f;
    PlaceShadowTestLight(*m_Light, Vector3f(0.0f, 1.0f, 5.0f), Vector3f(0.0f, 0.0f, 1.0f));
    // A mask of -1 has every bit set, so this buffer matches any kind of shadow pass.
    AddShadowEventBuffer(m_Light, 0, -1, 100);                  // before the map
    // Each face has a bit of its own, and 1 << 2 matches only face 2. The id 42 is thus expected
    // once, not six times.
    AddShadowEventBuffer(m_Light, 4, 1 << 2, 42);              // before face 2
    AddShadowEventBuffer(m_Light, 5, kShadowPassMaskSpot, 99); // a spot bit: never
    // The mask covers the faces, yet 101 is expected once: this event belongs to the map as a
    // whole and comes after the last face.
    AddShadowEventBuffer(m_Light, 1, kShadowPassMaskPointFaces, 101);
    // The buffers were added once, before the loop, so both rounds must hear the same ids; the
    // list is emptied each time.
    for (const bool reversed : {false, true})
    {
        SCOPED_TRACE(reversed);
        ShadowEventsHeard().clear();
        ShadowCasterTestDraws().clear();
        ASSERT_NE(Prepare(), nullptr);
        // Overrides the flag in the record alone, leaving the device's capabilities as they are:
        // drawing has to go by the record.
        m_Data->m_ReversedZ = reversed;
        // Cleared after Prepare, so the counts below cover only the drawing of the map.
        m_Device->GetTrace().Clear();
        // The map comes from the pool of temporary textures, and the caller has to hand it back
        // when done.
        RenderTexture* map = RenderShadowMap(*m_Data, m_Context, 0);
        ASSERT_NE(map, nullptr);
        EXPECT_STREQ(map->GetName(), "Shadowmap");
        EXPECT_EQ(map->GetDimension(), kTexDimCube);
        // One clear for each of the six faces.
        EXPECT_EQ(m_Device->GetTrace().CountCalls(kSlotClear), 6);
        EXPECT_EQ(HeardIDs(), (std::vector<int32_t> {100, 42, 101}));
        // The map's buffers run after the first face was cleared, and before anything is drawn.
        const std::vector<TracedGfxCall>& calls = m_Device->GetTrace().GetCalls();
        ASSERT_FALSE(ShadowEventsHeard().empty());
        // The first event heard is id 100, the buffer meant for the time before the map. Its trace
        // length marks where in the call list it ran.
        const size_t before = ShadowEventsHeard().front().traceLength;
        size_t clears = 0;
        // Counts the clears among the calls made before that event. Exactly one means that the
        // first face had been cleared and the second had not.
        for (size_t i = 0; i < before && i < calls.size(); ++i)
            clears += calls[i].slot == kSlotClear ? 1 : 0;
        EXPECT_EQ(clears, 1u);
        // Each caster is drawn into the faces whose side planes it lies within; the bias is the
        // light's, doubled for -1..1 depth, whatever the depth direction.
        ASSERT_FALSE(ShadowCasterTestDraws().empty());
        for (const ShadowCasterTestDraw& draw : ShadowCasterTestDraws())
            EXPECT_FLOAT_EQ(draw.shadowBias.x, 0.1f);
        GetTempRenderTexturePool()->ReleaseTempBuffer(map);
    }
    TearDownResults();
}

TEST_F(ShadowMapRenderingTest, ASpotLightsDepthBiasChangesSignOnAReversedDepthBuffer)
{
    m_Light->m_Type = kLightSpot;
    m_Light->m_Range = 20.0f;
    m_Light->m_Shadows.m_Bias = 0.05f;
    PlaceShadowTestLight(*m_Light, Vector3f(0.0f, 6.0f, 0.0f), Normalize(Vector3f(0.0f, -1.0f, 1.0f)));
    // The four buffers share the spot mask and differ in event: 0 and 1 enclose the whole map, 4
    // and 5 the single pass within it. Hence the ids are expected in the order 1, 4, 5, 2, where 2
    // belongs to event 1.
    AddShadowEventBuffer(m_Light, 0, kShadowPassMaskSpot, 1);
    AddShadowEventBuffer(m_Light, 4, kShadowPassMaskSpot, 4);
    AddShadowEventBuffer(m_Light, 5, kShadowPassMaskSpot, 5);
    AddShadowEventBuffer(m_Light, 1, kShadowPassMaskSpot, 2);
    for (const bool reversed : {false, true})
    {
        SCOPED_TRACE(reversed);
        ShadowEventsHeard().clear();
        ShadowCasterTestDraws().clear();
        ASSERT_NE(Prepare(), nullptr);
        m_Data->m_ReversedZ = reversed;
        RenderTexture* map = RenderShadowMap(*m_Data, m_Context, 0);
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(HeardIDs(), (std::vector<int32_t> {1, 4, 5, 2}));
        // A spot light has a single pass, so a caster is not drawn again for further faces or
        // cascades.
        ASSERT_EQ(ShadowCasterTestDraws().size(), 2u);
        // The light's 0.05 is doubled to 0.1. On a reversed buffer depth falls with distance from
        // the light, so pushing a caster away from the light takes a negative offset. For a point
        // light the sign stays the same in both directions.
        for (const ShadowCasterTestDraw& draw : ShadowCasterTestDraws())
            EXPECT_FLOAT_EQ(draw.shadowBias.x, reversed ? -0.1f : 0.1f);
        GetTempRenderTexturePool()->ReleaseTempBuffer(map);
    }
    TearDownResults();
}

TEST_F(ShadowMapRenderingTest, CascadesDrawIntoTheirTilesWithTheSoftNormalBiasFactorOnlyWhenEveryConditionHolds)
{
    struct Row
    {
        const char* what;
        int32_t lightShadows;
        int32_t qualityShadows;
        float qualityDistance;
        bool shaderBit;
        bool tierCascades;
        float factor;
    };
    // The first row meets every condition and expects the factor 3.65; each further row breaks
    // exactly one and expects 1. A row that broke two would not show which of them mattered.
    const Row rows[] = {
        {"every condition", 2, 2, 40.0f, true, true, 3.65f},
        {"a hard light", 1, 2, 40.0f, true, true, 1.0f},
        {"a level with hard shadows only", 2, 1, 40.0f, true, true, 1.0f},
        {"a level with shadow distance 0", 2, 2, 0.0f, true, true, 1.0f},
        {"a device without the filter bit", 2, 2, 40.0f, false, true, 1.0f},
        {"a tier without cascades", 2, 2, 40.0f, true, false, 1.0f},
    };
    m_Light->m_Shadows.m_Bias = 0.05f;
    m_Light->m_Shadows.m_NormalBias = 0.4f;
    m_Quality->SetShadowCascades(4);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        m_Light->m_Shadows.m_Type = row.lightShadows;
        m_Quality->SetShadows(row.qualityShadows);
        // This is the quality level's distance only. Even with 0 here the test expects Prepare to
        // give a record, so what the row examines is the factor and not whether there is a shadow.
        m_Quality->SetShadowDistance(row.qualityDistance);
        for (int32_t tier = 0; tier < GraphicsSettings::kTierCount; ++tier)
            m_Graphics->GetTierSettings(tier).useCascadedShadowMaps = row.tierCascades;
        GpuCapabilities caps = GetGpuCapabilities();
        // Starts from the current capabilities, which are those the previous row left, so the bit
        // has to be written both ways: the row after the one that clears it needs it set again.
        // The other bits are kept.
        caps.shaderCaps = row.shaderBit ? (caps.shaderCaps | 0x80u) : (caps.shaderCaps & ~0x80u);
        m_Device->SetCaps(caps);
        ShadowCasterTestDraws().clear();
        ASSERT_NE(Prepare(), nullptr);
        m_Device->GetTrace().Clear();
        RenderTexture* map = RenderShadowMap(*m_Data, m_Context, 0);
        ASSERT_NE(map, nullptr);
        // Read from the record because the row without tier cascades gets one cascade although the
        // quality level asks for four.
        const int32_t cascades = m_Data->m_CascadeCount;
        ASSERT_FALSE(ShadowCasterTestDraws().empty());
        for (const ShadowCasterTestDraw& draw : ShadowCasterTestDraws())
        {
            EXPECT_EQ(draw.shadowBias.y, 1.0f);
            EXPECT_GT(draw.shadowBias.x, 0.0f) << "the bias times the projection's negative depth scale";
            // A recorded draw does not say which cascade it belongs to, so its bias may match that
            // of any cascade of the map.
            bool matched = false;
            for (int32_t i = 0; i < cascades; ++i)
            {
                const ShadowCascadeData& cascade = m_Data->m_Cascades[i];
                // The normal bias counts in texels, taking the longer side of a texel: 0.4 x 3.65
                // = 1.46 texels with the factor and 0.4 without. The tolerance is relative,
                // because texel sizes differ from cascade to cascade.
                const float expected = 0.4f * row.factor * std::max(cascade.m_TexelSizeX, cascade.m_TexelSizeY);
                matched = matched || std::fabs(draw.shadowBias.z - expected) <= expected * 1e-5f;
            }
            EXPECT_TRUE(matched) << draw.shadowBias.z;
        }
        // One viewport per drawn cascade, tile by tile; a single cascade keeps a texel ring.
        const auto rectText = [](int32_t x, int32_t y, int32_t w, int32_t h) {
            return "{" + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " + std::to_string(h) + "}";
        };
        std::vector<std::string> expectedViewports;
        // Tiles fill row by row: in a 2 x 2 atlas cascade 1 is at column 1, row 0 and cascade 2 at
        // column 0, row 1. A cascade that is not enabled gets no viewport, but its tile stays
        // empty and the later ones do not move up.
        for (int32_t i = 0; i < cascades; ++i)
            if (m_Data->m_Cascades[i].m_Enabled)
                expectedViewports.push_back(rectText((i % m_Data->m_TilesX) * m_Data->m_TileWidth,
                    (i / m_Data->m_TilesX) * m_Data->m_TileHeight, m_Data->m_TileWidth, m_Data->m_TileHeight));
        ASSERT_FALSE(expectedViewports.empty());
        std::vector<std::string> viewports = m_Device->GetTrace().ArgumentsOf(kSlotSetViewportTraced);
        // Binding the map as the target sets its whole viewport first.
        ASSERT_FALSE(viewports.empty());
        EXPECT_EQ(viewports.front(), rectText(0, 0, m_Data->m_Width, m_Data->m_Height));
        // With the viewport of the binding removed, what remains must match the cascades one to
        // one and in order.
        viewports.erase(viewports.begin());
        EXPECT_EQ(viewports, expectedViewports);
        if (cascades == 1)
        {
            // The scissor leaves out one texel on each side, hence the start at 1 and the size
            // less 2: a tile of 4096 is drawn from texel 1 to 4094. The outermost ring is left as
            // the clear made it.
            EXPECT_EQ(m_Device->GetTrace().ArgumentsOf(kSlotSetScissorRect),
                (std::vector<std::string> {rectText(1, 1, m_Data->m_TileWidth - 2, m_Data->m_TileHeight - 2)}));
            // The scissor has to be switched off again, or it would go on cutting whatever is
            // drawn next.
            EXPECT_TRUE(m_Device->GetTrace().WasCalled(kSlotDisableScissor));
        }
        else
        {
            EXPECT_FALSE(m_Device->GetTrace().WasCalled(kSlotSetScissorRect));
        }
        GetTempRenderTexturePool()->ReleaseTempBuffer(map);
    }
    TearDownResults();
}

TEST_F(ShadowMapRenderingTest, FormatsFollowTheDeviceAndAPointLightWithoutACubeFormatCastsNoShadow)
{
    // One light type on one device, and the colour format its record should choose.
    struct Row
    {
        const char* what;
        int32_t lightType;
        GpuCapabilitiesPreset preset;
        bool colorPointShadows;
        bool withoutFloat1;
        int32_t format; // -1: no record
    };
    // Spot and directional lights fall back from the native shadow map format to plain depth. A
    // point light prefers one float channel, takes two where one is not supported, and takes 8-bit
    // colour when the device asks for it. Without cube render textures it has nothing to fall back
    // to.
    const Row rows[] = {
        {"a spot light with native shadow maps", kLightSpot, GpuCapabilitiesPreset::kLlvmpipeLike, false, false, kRTFormatShadowMap},
        {"a spot light without them draws depth", kLightSpot, GpuCapabilitiesPreset::kNoNativeShadowMaps, false, false, kRTFormatDepth},
        {"a directional light without them", kLightDirectional, GpuCapabilitiesPreset::kNoNativeShadowMaps, false, false, kRTFormatDepth},
        {"a point light: one float channel", kLightPoint, GpuCapabilitiesPreset::kLlvmpipeLike, false, false, kRTFormatColorFloat1},
        {"a point light on a device without it", kLightPoint, GpuCapabilitiesPreset::kLlvmpipeLike, false, true, kRTFormatColorFloat2},
        {"a point light asked to draw 8-bit colour", kLightPoint, GpuCapabilitiesPreset::kLlvmpipeLike, true, false, kRTFormatColor8888},
        {"a point light without cube render textures", kLightPoint, GpuCapabilitiesPreset::kNoCubeRenderTexture, false, false, -1},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        // Fresh capabilities for each row, so a format switched off for one row is available again
        // in the next.
        GpuCapabilities caps;
        MakeGpuCapabilitiesPreset(row.preset, caps);
        caps.supportedGpuProgramTypes[0] = kShaderFixtureGLSLProgramType;
        caps.supportedGpuProgramTypeCount = 1;
        caps.requestsColorPointLightShadows = row.colorPointShadows;
        if (row.withoutFloat1)
            caps.supportsRenderTextureFormat[kRTFormatColorFloat1] = false;
        m_Device->SetCaps(caps);
        m_Light->m_Type = row.lightType;
        ShadowMapData* data = Prepare();
        // A row without a record must leave here, since the checks below read through the pointer.
        if (row.format < 0)
        {
            EXPECT_EQ(data, nullptr);
            continue;
        }
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->m_ColorFormat, row.format);
        EXPECT_EQ(data->m_DepthFormat, 1) << "16-bit depth unless the tier prefers 32-bit shadow maps";
    }
    // The tier's preference is recorded; the devices of this system still draw 16-bit depth.
    for (int32_t tier = 0; tier < GraphicsSettings::kTierCount; ++tier)
        m_Graphics->GetTierSettings(tier).prefer32BitShadowMaps = true;
    // The device still has the capabilities of the last row, without cube render textures. A spot
    // light does not need them, so it gets its record.
    m_Light->m_Type = kLightSpot;
    ASSERT_NE(Prepare(), nullptr);
    EXPECT_EQ(m_Data->m_DepthFormat, 2);
    m_Device->GetTrace().Clear();
    RenderTexture* map = RenderShadowMap(*m_Data, m_Context, 0);
    ASSERT_NE(map, nullptr);
    // The record holds the wish, 2, while the texture made from it has depth format 1, so the two
    // must not be taken for the same value.
    EXPECT_EQ(map->GetDepthFormat(), 1);
    GetTempRenderTexturePool()->ReleaseTempBuffer(map);

    // A directional light on a tiny view still gets 32 texels.
    m_Light->m_Type = kLightDirectional;
    // At 4 x 3 pixels the view is far too small to justify a map by itself, which leaves only the
    // lower limit. For a directional light that is 32, twice the 16 of the tiny spot and point
    // lights.
    m_Camera.m_ViewportWidth = 4.0f;
    m_Camera.m_ViewportHeight = 3.0f;
    ASSERT_NE(Prepare(), nullptr);
    EXPECT_EQ(m_Data->m_Width, 32);
    TearDownResults();
}

namespace
{
/// A device that allows a chosen number of render jobs and notes, per call, the jobs' groups and
/// part counts before running them in order.
class ShadowJobSplitDevice : public TracingGfxDevice
{
public:
    ShadowJobSplitDevice() : TracingGfxDevice(kGfxRendererOpenGLCore) {}
    // Ignores the number asked for and answers with the test's limit, so the splitting can be
    // checked without regard to the machine's cores.
    int32_t GetRenderJobCount(int32_t) override { return m_AllowedJobs; }
    // Takes its notes before passing the call on: once the base class has run the jobs, their
    // references and contents can no longer be relied on.
    void ExecuteRenderJobs(int32_t count, RenderJobFunction* function, RenderJobContext** contexts, void* userData,
        JobFence* fence) override
    {
        std::vector<std::pair<int32_t, size_t>> call;
        for (int32_t i = 0; i < count; ++i)
        {
            // The cast is unchecked and holds only as long as shadow caster jobs are the only
            // render jobs given to this device.
            const auto& job = static_cast<const ShadowCasterRenderJob&>(*contexts[i]);
            call.emplace_back(job.m_GroupIndex, job.m_Parts.size());
            m_References.push_back(job.GetReferenceCount());
            m_FacesCameraPosition.push_back(job.m_PassContext.GetKeywords().IsEnabled(GetBillboardFaceCameraPositionKeyword()));
        }
        m_Calls.push_back(call);
        // Noted once per call and not per job, because these parameters live on the device and all
        // jobs of a call share them.
        m_BillboardCameraParams.push_back(GetBuiltinParamValues().GetVectorParam(kBuiltinVecBillboardCameraParams));
        TracingGfxDevice::ExecuteRenderJobs(count, function, contexts, userData, fence);
    }

    int32_t m_AllowedJobs = 1;
    // One entry per call; within it, one pair per job of group index and number of parts.
    std::vector<std::vector<std::pair<int32_t, size_t>>> m_Calls;
    // The reference count of each job as it was handed over, in one flat list across all calls.
    std::vector<int32_t> m_References;
    /// Per job, whether its pass context has "BILLBOARD_FACE_CAMERA_POS" on; per call, the
    /// billboard camera parameters the device holds.
    std::vector<bool> m_FacesCameraPosition;
    std::vector<Vector4f> m_BillboardCameraParams;
};

class ShadowJobSplitTest : public ShadowMapRenderingTest
{
protected:
    // Replaces the fixture's device with the recording one. The cast in Device() relies on this
    // and would be invalid with any other device.
    std::unique_ptr<TracingGfxDevice> MakeDevice() override { return std::make_unique<ShadowJobSplitDevice>(); }
    ShadowJobSplitDevice& Device() { return static_cast<ShadowJobSplitDevice&>(*m_Device); }
};
} // namespace

TEST_F(ShadowJobSplitTest, EachGroupDrawsEveryPartSplitIntoAJobPer128PartsAsFarAsTheDeviceAllows)
{
    struct Row
    {
        int32_t lightType;
        int32_t parts;
        int32_t allowed;
        // In job order, so the list also tells which job gets the remainder.
        std::vector<size_t> split; // the caster counts of one group's jobs
        size_t groups;
    };
    // The job count is the smaller of the limit and the parts divided by 128, rounded up; each job
    // then gets an equal whole share. 301 parts in 3 jobs give 100 each, and the last takes 101.
    // 128 is not an upper bound for a job: with only two jobs allowed, 300 parts are split 150 and
    // 150.
    const Row rows[] = {
        {kLightSpot, 300, 8, {100, 100, 100}, 1},  // ceil(300 / 128) = 3 jobs
        {kLightSpot, 300, 2, {150, 150}, 1},       // the device allows two
        {kLightSpot, 301, 3, {100, 100, 101}, 1},  // the last job takes the rest
        {kLightSpot, 100, 8, {100}, 1},            // a small scene: one job
        {kLightPoint, 200, 8, {100, 100}, 6},      // one group per face
    };
    m_Quality->SetShadowCascades(1);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.lightType << " " << row.parts << " parts, " << row.allowed << " jobs");
        m_Light->m_Type = row.lightType;
        m_Light->m_Range = 100.0f;
        PlaceShadowTestLight(*m_Light, Vector3f(0.0f, 6.0f, 0.0f), Normalize(Vector3f(0.0f, -1.0f, 0.4f)));
        Device().m_AllowedJobs = row.allowed;
        // The device lasts for the whole test, so its notes have to be emptied for each row.
        Device().m_Calls.clear();
        Device().m_References.clear();
        ASSERT_NE(Prepare(row.parts), nullptr);
        ASSERT_EQ(m_Data->m_Parts.size(), size_t(row.parts));
        RenderTexture* map = RenderShadowMap(*m_Data, m_Context, 0);
        ASSERT_NE(map, nullptr);
        ASSERT_EQ(Device().m_Calls.size(), row.groups) << "one hand-over per face, pass or cascade";
        for (size_t group = 0; group < row.groups; ++group)
        {
            std::vector<size_t> split;
            for (const auto& [groupIndex, parts] : Device().m_Calls[group])
            {
                // All jobs of a call carry the same group index, and it equals the position of the
                // call: the groups are handed over in order, starting at 0.
                EXPECT_EQ(groupIndex, int32_t(group));
                split.push_back(parts);
            }
            EXPECT_EQ(split, row.split) << group;
        }
        // Of the two references one is the renderer's and the other the device's, so neither side
        // can free a job the other still uses.
        for (const int32_t references : Device().m_References)
            EXPECT_EQ(references, 2) << "the device is handed a reference of its own";
        GetTempRenderTexturePool()->ReleaseTempBuffer(map);
    }
    TearDownResults();
}

TEST_F(ShadowJobSplitTest, CastersFaceTheLightAsBillboardsAndTheCamerasBillboardValuesComeBackAfterwards)
{
    struct Row
    {
        int32_t lightType;
        bool facesPosition; // towards the light's position, which the parameters carry
    };
    // Only the point light is expected to turn its billboards towards a position; for the other
    // two the parameters hold zero.
    const Row rows[] = {{kLightPoint, true}, {kLightSpot, false}, {kLightDirectional, false}};
    m_Quality->SetShadowCascades(2);
    // Three different non-zero coordinates, so swapped components or parameters left at zero
    // cannot pass. All three light types get this position, so the zeros of the spot and
    // directional lights are not just the light's own place.
    const Vector3f position(1.0f, 6.0f, -2.0f);
    // Unlike both the light's position and zero, so values left over from the camera would be
    // noticed during drawing, and values left over from the light afterwards.
    const Vector4f cameraValues(7.0f, 8.0f, 9.0f, 0.5f);
    const int32_t keyword = GetBillboardFaceCameraPositionKeyword();
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.lightType);
        m_Light->m_Type = row.lightType;
        m_Light->m_Range = 100.0f;
        PlaceShadowTestLight(*m_Light, position, Normalize(Vector3f(0.0f, -1.0f, 0.4f)));
        Device().m_FacesCameraPosition.clear();
        Device().m_BillboardCameraParams.clear();
        BuiltinShaderParamValues& builtins = m_Device->GetBuiltinParamValues();
        builtins.GetWritableVectorParam(kBuiltinVecBillboardCameraParams) = cameraValues;
        // Switched on in the caller's context for every row. For spot and directional lights the
        // jobs must therefore have it off in their own copies, while the caller's stays on.
        m_Context.GetKeywords().Enable(keyword);
        ASSERT_NE(Prepare(), nullptr);
        RenderTexture* map = RenderShadowMap(*m_Data, m_Context, 0);
        ASSERT_NE(map, nullptr);
        // The loops below would pass without checking anything if no call had been recorded.
        ASSERT_FALSE(Device().m_BillboardCameraParams.empty());
        for (const bool faces : Device().m_FacesCameraPosition)
            EXPECT_EQ(faces, row.facesPosition);
        for (const Vector4f& values : Device().m_BillboardCameraParams)
        {
            const Vector3f expected = row.facesPosition ? position : Vector3f(0.0f, 0.0f, 0.0f);
            EXPECT_FLOAT_EQ(values.x, expected.x);
            EXPECT_FLOAT_EQ(values.y, expected.y);
            EXPECT_FLOAT_EQ(values.z, expected.z);
        }
        // Read once the map is finished: the first and last components must again be those set
        // before the drawing.
        const Vector4f after = builtins.GetVectorParam(kBuiltinVecBillboardCameraParams);
        EXPECT_EQ(after.x, cameraValues.x);
        EXPECT_EQ(after.w, cameraValues.w);
        EXPECT_TRUE(m_Context.GetKeywords().IsEnabled(keyword));
        GetTempRenderTexturePool()->ReleaseTempBuffer(map);
    }
    TearDownResults();
}
