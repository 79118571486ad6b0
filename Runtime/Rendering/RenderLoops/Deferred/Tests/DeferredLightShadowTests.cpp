// The deferred light pass's shadows on a recording device with the built-in collector: no shadow
// (and every shadow keyword off) for an unshadowed light or with the quality level's shadows off;
// a point or spot light's map prepared for the G-buffer receivers, drawn once, sampled through the
// cube or the first shadow matrix and left in the camera's cache for the forward items, or given
// back after the draws when there is no cache; a directional light's map collected into the
// screen-space shadow that stands for it; hard shadows only at quality level 1.
#include "Runtime/Rendering/Shadows/Tests/ScreenSpaceShadowTestFixture.h"

#include <memory>
#include <vector>

#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParams.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Camera/CameraRecords.h"
#include "Runtime/Rendering/Culling/Lights/ShadowCullingContext.h"
#include "Runtime/Rendering/Culling/VisibleLightList.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Rendering/RenderLoops/Deferred/DeferredLightPass.h"
#include "Runtime/Rendering/RenderLoops/ForwardShadows.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Shadows/ShadowMapData.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"

namespace
{
// The IDs become the lights' owner IDs, under which the camera's cache files their maps, so they
// must differ from one another.
constexpr int32_t kDeferredShadowLampID = 7101;
constexpr int32_t kDeferredShadowSpotID = 7102;
constexpr int32_t kDeferredShadowSunID = 7103;
constexpr int32_t kDeferredShadowMapWidth = 128;
constexpr int32_t kDeferredShadowMapHeight = 64;

// What the light pass asked of the shadow map code.
struct DeferredShadowRendererLog
{
    // One entry is added per caster culling and one per map drawn, so the sizes of the two lists
    // show whether a later call reused the cached map or did the work again.
    std::vector<MinMaxAABB> preparedBounds;
    std::vector<RenderTexture*> maps;
    // Not a record but an input: the prepare callback receives only its user data, and needs the
    // culling context to create a shadow record.
    const ShadowCullingContext* camera = nullptr;
};

// Stands in for the caster culling. The record it creates passes to the code that called it;
// TearDown compares the temporary job memory to see that it was freed.
ShadowMapData* PrepareDeferredShadowTestCulling(const VisibleLight& light, const MinMaxAABB& bounds, void* userData)
{
    auto& log = *static_cast<DeferredShadowRendererLog*>(userData);
    log.preparedBounds.push_back(bounds);
    ShadowMapData* data = ShadowMapData::Create(*log.camera, *light.m_LightData, &bounds);
    // Three different scales, none of them 1, so that a test reading one element can tell this
    // matrix from an identity and one axis from another.
    data->m_WorldToShadow[0].SetScale(Vector3f(0.5f, 0.25f, 0.125f));
    return data;
}

RenderTexture* RenderDeferredShadowTestMap(ShadowMapData&, GlobalShaderState&, uint32_t, void* userData)
{
    auto& log = *static_cast<DeferredShadowRendererLog*>(userData);
    // The map comes from the shared temporary pool, so the pool's used count shows whether it was
    // given back.
    RenderTexture* map = GetTempRenderTexturePool()->GetTempBufferWithFlags(kDeferredShadowMapWidth, kDeferredShadowMapHeight, 1,
        kRTFormatShadowMap, 0, 0, 0, 1, 0);
    log.maps.push_back(map);
    return map;
}

class DeferredLightShadowTest : public ScreenSpaceShadowTest
{
protected:
    void SetUp() override
    {
        ScreenSpaceShadowTest::SetUp();
        // The level to return to, taken after the base set-up so that its allocations do not
        // count.
        m_TempJobBytes = GetMemoryLabelLiveBytes(kMemTempJobAlloc);
        // Switched on in all tiers, so the outcome does not depend on which one is active.
        for (int32_t tier = 0; tier < GraphicsSettings::kTierCount; ++tier)
            m_Graphics->GetTierSettings(tier).useCascadedShadowMaps = true;
        // The light and its data pointer are held by reference, so the loop below fills in the
        // fixture's own members.
        const struct
        {
            VisibleLight& light;
            SharedLightData*& data;
            int32_t type;
            int32_t id;
        } lights[] = {{m_Lamp, m_LampData, kLightPoint, kDeferredShadowLampID}, {m_Spot, m_SpotData, kLightSpot, kDeferredShadowSpotID},
            {m_Sun, m_SunData, kLightDirectional, kDeferredShadowSunID}};
        for (const auto& entry : lights)
        {
            // The fixture owns this reference and gives it up in TearDown; the light merely points
            // at the data.
            entry.data = SharedLightData::Create(kMemTest);
            entry.data->m_Type = entry.type;
            entry.data->m_Range = 4.0f;
            entry.data->m_Shadows.m_Type = kLightShadowsHard;
            entry.data->m_Shadows.m_Strength = 0.75f;
            // The position is kept in two places, in the data's matrix and in the light itself,
            // and both must say the same.
            entry.data->localToWorld.SetTranslate(Vector3f(1.0f, 2.0f, 9.0f));
            entry.data->ownerInstanceID = entry.id;
            entry.light.m_LightData = entry.data;
            entry.light.m_LightType = entry.type;
            entry.light.m_Position = Vector3f(1.0f, 2.0f, 9.0f);
            entry.light.m_Range = 4.0f;
        }
        // The distance of 40 and the radius of 25 are given again to the shadow state below;
        // change them together.
        m_Culling.m_ShadowDistance = 40.0f;
        m_Culling.m_ShadowSphereCenter = Vector3f(0.0f, 0.0f, 10.0f);
        m_Culling.m_ShadowSphereRadius = 25.0f;
        m_Culling.m_ShadowSphereValid = 1;
        m_Log.camera = &m_Culling;

        m_State = std::make_unique<ForwardShadowState>();
        m_State->m_Camera = m_Camera;
        m_State->m_ViewMatrix = m_Camera->GetWorldToCameraMatrix();
        // With a cache the maps stay for later users; a test that sets this to null makes the
        // caller responsible for the map instead.
        m_State->m_ShadowCache = &m_Camera->GetShadowCache();
        m_State->m_ShadowDistance = 40.0f;
        m_State->m_ShadowCullRadius = 25.0f;
        m_State->m_Renderer = {&PrepareDeferredShadowTestCulling, &RenderDeferredShadowTestMap, &m_Log};
        m_Pass.device = GetGfxDevice();
        m_Pass.context = &GetGlobalShaderState();
        m_Pass.camera = m_Camera;
        m_Pass.shadows = m_State.get();
        m_Pass.qualityShadows = 2;
        // The box around the G-buffer's receivers, from which the expected caster bounds are
        // worked out.
        m_Pass.receiverBounds = MinMaxAABB(Vector3f(-1.0f, -1.0f, 4.0f), Vector3f(1.0f, 1.0f, 6.0f));
    }
    void TearDown() override
    {
        // The cached maps, the screen-space collections and the culling records go first, while
        // m_State still exists to name them. Only then can the memory check tell a leaked record
        // from one still in use.
        m_Camera->GetShadowCache().Clear();
        ReleaseForwardScreenSpaceShadows(*m_State);
        ReleaseForwardShadowCulling(*m_State);
        m_State.reset();
        for (SharedLightData* data : {m_LampData, m_SpotData, m_SunData})
            data->Release();
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTempJobAlloc), m_TempJobBytes) << "a caster culling record was not freed";
        ScreenSpaceShadowTest::TearDown();
    }

    bool Keyword(int32_t keyword) const { return GetGlobalShaderState().GetKeywords().IsEnabled(keyword); }
    const Vector4f& Vector(const char* name) const
    {
        int32_t index = -1;
        FindBuiltinVectorParam(name, &index);
        return GetGfxDevice()->GetBuiltinParamValues().GetVectorParam(index);
    }
    // Gives an empty ID when nothing is bound, so a missing binding shows up as a failed
    // comparison and not as a null access.
    TextureID BoundShadowTexture() const
    {
        const ShaderTextureValue* bound = GetGlobalShaderState().GetGlobalSheet().FindTexture(PropertyNameToId("_ShadowMapTexture"));
        return bound != nullptr ? bound->textureID : TextureID();
    }

    VisibleLight m_Lamp, m_Spot, m_Sun;
    SharedLightData* m_LampData = nullptr;
    SharedLightData* m_SpotData = nullptr;
    SharedLightData* m_SunData = nullptr;
    ShadowCullingContext m_Culling;
    DeferredShadowRendererLog m_Log;
    std::unique_ptr<ForwardShadowState> m_State;
    DeferredLightPassContext m_Pass;
    size_t m_TempJobBytes = 0;
};
} // namespace

// Three separate reasons for no shadow must end alike: the function returns false, reports no
// drawing, hands over no map and has not even started the caster culling.
TEST_F(DeferredLightShadowTest, AnUnshadowedLightOrShadowsSwitchedOffDrawWithEveryShadowKeywordOff)
{
    const struct
    {
        const char* name;
        int32_t qualityShadows;
        int32_t lightShadows;
        bool withState;
    } rows[] = {
        {"the quality level's shadows off", 0, kLightShadowsHard, true},
        {"a light without shadows", 2, kLightShadowsNone, true},
        {"a frame that renders no shadows", 2, kLightShadowsHard, false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        m_Pass.qualityShadows = row.qualityShadows;
        m_Pass.shadows = row.withState ? m_State.get() : nullptr;
        m_LampData->m_Shadows.m_Type = row.lightShadows;
        // Switched on beforehand, as a light before this one would leave it, so the check below
        // proves that set-up turns it off and does not just leave it alone.
        GetGlobalShaderState().GetKeywords().Enable(kShadowsCubeKeyword);
        // Starts as true so that the function has to write false itself.
        bool drew = true;
        RenderTexture* release = nullptr;
        EXPECT_FALSE(SetupDeferredLightShadow(m_Pass, m_Lamp, drew, release));
        EXPECT_FALSE(drew);
        EXPECT_EQ(release, nullptr);
        EXPECT_FALSE(Keyword(kShadowsCubeKeyword));
        EXPECT_TRUE(m_Log.preparedBounds.empty());
    }
}

TEST_F(DeferredLightShadowTest, APointLightsMapIsDrawnOnceForTheGBufferReceiversAndKeptForTheForwardItems)
{
    bool drew = false;
    RenderTexture* release = nullptr;
    ASSERT_TRUE(SetupDeferredLightShadow(m_Pass, m_Lamp, drew, release));
    // Drawing a map binds another render target; this result tells the caller to bind the lighting
    // target again before drawing the light.
    EXPECT_TRUE(drew) << "the lighting target is bound again";
    EXPECT_EQ(release, nullptr) << "the cache keeps the map";
    ASSERT_EQ(m_Log.preparedBounds.size(), 1u);
    // The receivers grown by 0.01, as the forward loop grows its own.
    const MinMaxAABB& bounds = m_Log.preparedBounds[0];
    EXPECT_FLOAT_EQ(bounds.m_Min.x, -1.01f);
    EXPECT_FLOAT_EQ(bounds.m_Min.z, 3.99f);
    EXPECT_FLOAT_EQ(bounds.m_Max.y, 1.01f);
    EXPECT_FLOAT_EQ(bounds.m_Max.z, 6.01f);
    ASSERT_EQ(m_Log.maps.size(), 1u);
    const CachedShadowMap* cached = m_Camera->GetShadowCache().Find(kDeferredShadowLampID);
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(cached->m_ShadowMap, m_Log.maps[0]);
    EXPECT_TRUE(Keyword(kShadowsCubeKeyword));
    EXPECT_FALSE(Keyword(kShadowsDepthKeyword));
    EXPECT_FALSE(Keyword(kShadowsScreenKeyword));
    // The light's position, then one over its range: 1 / 4 = 0.25.
    EXPECT_EQ(Vector("_LightPositionRange"), Vector4f(1.0f, 2.0f, 9.0f, 0.25f));
    EXPECT_EQ(BoundShadowTexture(), m_Log.maps[0]->GetTextureID());

    // The next camera pass over the same light takes the cached map and draws nothing.
    GetGlobalShaderState().GetKeywords().Disable(kShadowsCubeKeyword);
    ASSERT_TRUE(SetupDeferredLightShadow(m_Pass, m_Lamp, drew, release));
    // Nothing was drawn this time, so the lighting target is still bound; the unchanged list sizes
    // below confirm it.
    EXPECT_FALSE(drew);
    EXPECT_EQ(m_Log.maps.size(), 1u);
    EXPECT_EQ(m_Log.preparedBounds.size(), 1u);
    EXPECT_TRUE(Keyword(kShadowsCubeKeyword));
}

TEST_F(DeferredLightShadowTest, WithoutACacheTheMapGoesBackOnceTheLightIsDrawn)
{
    // With nowhere to keep the map, set-up has to hand it over through `release`.
    m_State->m_ShadowCache = nullptr;
    bool drew = false;
    RenderTexture* release = nullptr;
    ASSERT_TRUE(SetupDeferredLightShadow(m_Pass, m_Spot, drew, release));
    ASSERT_EQ(m_Log.maps.size(), 1u);
    EXPECT_EQ(release, m_Log.maps[0]);
    // Plays the caller's part, which comes after the light's draws, since they still sample the
    // map. A count of 0 then shows that no other buffer was left out.
    GetTempRenderTexturePool()->ReleaseTempBuffer(release);
    EXPECT_EQ(GetTempRenderTexturePool()->GetUsedCount(), 0u);
}

TEST_F(DeferredLightShadowTest, ASpotLightSamplesItsDepthMapThroughTheFirstShadowMatrix)
{
    bool drew = false;
    RenderTexture* release = nullptr;
    ASSERT_TRUE(SetupDeferredLightShadow(m_Pass, m_Spot, drew, release));
    EXPECT_TRUE(Keyword(kShadowsDepthKeyword));
    EXPECT_FALSE(Keyword(kShadowsCubeKeyword));
    int32_t worldToShadow = -1;
    FindBuiltinMatrixParam("quelt_WorldToShadow0", &worldToShadow);
    // The third scale the prepare callback wrote, which shows that the record's first matrix
    // reached the device.
    EXPECT_EQ(GetGfxDevice()->GetBuiltinParamValues().GetMatrixParam(worldToShadow).Get(2, 2), 0.125f);
    EXPECT_EQ(BoundShadowTexture(), m_Log.maps[0]->GetTextureID());
}

TEST_F(DeferredLightShadowTest, ADirectionalLightSamplesItsScreenSpaceCollectionHardOnlyAtQualityOne)
{
    const struct
    {
        const char* name;
        int32_t qualityShadows;
        bool soft;
    } rows[] = {
        {"quality 2: soft as the light is", 2, true},
        {"quality 1: hard only", 1, false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Without this the second row would find the first one's entry in the cache, draw no map
        // and fail the checks on `drew` and the map count.
        m_Camera->GetShadowCache().Clear();
        m_Log.maps.clear();
        // The light asks for soft shadows in both rows, so only the quality level can make the
        // difference.
        m_SunData->m_Shadows.m_Type = kLightShadowsSoft;
        m_Pass.qualityShadows = row.qualityShadows;
        m_Pass.softShadowsAllowed = true;
        bool drew = false;
        RenderTexture* release = nullptr;
        ASSERT_TRUE(SetupDeferredLightShadow(m_Pass, m_Sun, drew, release));
        EXPECT_TRUE(drew);
        EXPECT_TRUE(Keyword(kShadowsScreenKeyword));
        EXPECT_FALSE(Keyword(kShadowsDepthKeyword));
        EXPECT_EQ(Keyword(kShadowsSoftKeyword), row.soft);
        ASSERT_EQ(m_Log.maps.size(), 1u);
        const CachedShadowMap* cached = m_Camera->GetShadowCache().Find(kDeferredShadowSunID);
        ASSERT_NE(cached, nullptr);
        ASSERT_NE(cached->m_ShadowMap, nullptr);
        EXPECT_NE(cached->m_ShadowMap, m_Log.maps[0]) << "the collection stands for the map";
        EXPECT_EQ(BoundShadowTexture(), cached->m_ShadowMap->GetTextureID());
        // The one buffer still out is the collection held by the cache. The sun's own map is
        // needed only until it has been collected.
        EXPECT_EQ(GetTempRenderTexturePool()->GetUsedCount(), 1u) << "the map went back once collected";
    }
}

// A single-pass stereo camera collects its sun again for every pass and keeps the collection in
// the light's record; the pass goes on to its next light with the same state, and the collection
// of the light before must go back to the pool then, not be dropped with its record.
TEST_F(DeferredLightShadowTest, ASinglePassStereoCollectionGoesBackWhenTheNextLightIsSetUp)
{
    m_XR.Install();
    m_XR.singlePassStereoMode = 2;
    GetGfxDevice()->SetSinglePassStereo(true);
    // Without single-pass stereo the collection would go to the cache, as in the test before, and
    // the case meant here would not arise.
    ASSERT_TRUE(m_Camera->IsSinglePassStereo());
    TempRenderTexturePool& pool = *GetTempRenderTexturePool();
    // The lamp in between forces the sun's first collection to be given back, and the second sun
    // takes its map from the cache but collects it anew.
    for (const VisibleLight* light : {&m_Sun, &m_Lamp, &m_Sun})
    {
        bool drew = false;
        RenderTexture* release = nullptr;
        ASSERT_TRUE(SetupDeferredLightShadow(m_Pass, *light, drew, release));
        EXPECT_EQ(release, nullptr);
    }
    // The light pass's end gives back the last light's collection.
    ReleaseForwardScreenSpaceShadows(*m_State);
    GetGfxDevice()->SetSinglePassStereo(false);
    ASSERT_EQ(m_Log.maps.size(), 2u) << "the sun's and the lamp's maps, each drawn once and cached";
    // Two maps are cached, the sun's and the lamp's; a collection that was dropped with its record
    // would raise the count to 3.
    EXPECT_EQ(pool.GetUsedCount(), 2u) << "only the cached maps are still out";
}
