// The forward loop's shadow records on a recording device with the built-in collector: which
// lights get a record (the shadow distance test is "greater than"), caster culling prepared for
// receivers grown by 0.01 unless the camera's cache holds the light, maps drawn through the
// renderer the loop is handed (flags 32) and put into the cache, a directional light's map
// collected into the screen-space texture that then stands for it (and a cached one used without
// a new collection), no collection on a tier without cascaded shadow maps, the soft flag from the
// build and the quality level, the receiver values, and every reference and texture given back.
#include "Runtime/Rendering/Shadows/Tests/ScreenSpaceShadowTestFixture.h"

#include <cmath>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParams.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Rendering/Camera/CameraRecords.h"
#include "Runtime/Rendering/Culling/Lights/ShadowCullingContext.h"
#include "Runtime/Rendering/Culling/VisibleLightList.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Rendering/RenderLoops/ForwardShadows.h"
#include "Runtime/Rendering/Shaders/ShaderKeywords.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Shadows/ShadowMapData.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"

namespace
{
constexpr int32_t kForwardShadowSunID = 7001;
constexpr int32_t kForwardShadowLampID = 7002;
constexpr int32_t kForwardShadowMapWidth = 256;
constexpr int32_t kForwardShadowMapHeight = 128;

// What the loop asked of the shadow map code.
struct ForwardShadowRendererLog
{
    std::vector<MinMaxAABB> preparedBounds;
    std::vector<uint32_t> renderFlags;
    std::vector<RenderTexture*> maps;
    const ShadowCullingContext* camera = nullptr;
    bool refusePrepare = false;
};

ShadowMapData* PrepareForwardShadowTestCulling(const VisibleLight& light, const MinMaxAABB& bounds, void* userData)
{
    auto& log = *static_cast<ForwardShadowRendererLog*>(userData);
    log.preparedBounds.push_back(bounds);
    if (log.refusePrepare)
        return nullptr;
    ShadowMapData* data = ShadowMapData::Create(*log.camera, *light.m_LightData, &bounds);
    data->m_WorldToShadow[0].SetScale(Vector3f(0.5f, 0.25f, 0.125f));
    data->m_CascadeCount = 2;
    data->m_SplitDistances[1] = 12.0f;
    return data;
}

RenderTexture* RenderForwardShadowTestMap(ShadowMapData&, GlobalShaderState&, uint32_t flags, void* userData)
{
    auto& log = *static_cast<ForwardShadowRendererLog*>(userData);
    log.renderFlags.push_back(flags);
    RenderTexture* map = GetTempRenderTexturePool()->GetTempBufferWithFlags(kForwardShadowMapWidth, kForwardShadowMapHeight, 1,
        kRTFormatShadowMap, 0, 0, 0, 1, 0);
    log.maps.push_back(map);
    return map;
}

class ForwardShadowsTest : public ScreenSpaceShadowTest
{
protected:
    void SetUp() override
    {
        ScreenSpaceShadowTest::SetUp();
        m_TempJobBytes = GetMemoryLabelLiveBytes(kMemTempJobAlloc);
        m_Build = static_cast<BuildSettings*>(CreateObjectOfType(BuildSettings::GetClassTypeRecord()));
        m_Build->SetContents(BuildSettings::Contents());
        GameManager*& slot = GetGlobalManagerTable().instances[kGlobalManagerBuildSettings];
        m_PreviousBuild = slot;
        slot = m_Build;
        SetCascadedTiers(true);

        m_SunData = SharedLightData::Create(kMemTest);
        m_SunData->m_Type = kLightDirectional;
        m_SunData->m_Shadows.m_Type = kLightShadowsSoft;
        m_SunData->m_Shadows.m_Strength = 0.75f;
        m_SunData->ownerInstanceID = kForwardShadowSunID;
        m_Sun.m_LightData = m_SunData;
        m_Sun.m_LightType = kLightDirectional;
        m_LampData = SharedLightData::Create(kMemTest);
        m_LampData->m_Type = kLightPoint;
        m_LampData->m_Range = 4.0f;
        m_LampData->m_Shadows.m_Type = kLightShadowsHard;
        m_LampData->localToWorld.SetTranslate(Vector3f(1.0f, 2.0f, 9.0f));
        m_LampData->ownerInstanceID = kForwardShadowLampID;
        m_Lamp.m_LightData = m_LampData;
        m_Lamp.m_LightType = kLightPoint;
        m_Lamp.m_Position = Vector3f(1.0f, 2.0f, 9.0f);
        m_Lamp.m_Range = 4.0f;

        m_Culling.m_ShadowDistance = 40.0f;
        m_Culling.m_ShadowSphereCenter = Vector3f(0.0f, 0.0f, 10.0f);
        m_Culling.m_ShadowSphereRadius = 25.0f;
        m_Culling.m_ShadowSphereValid = 1;
        m_Log.camera = &m_Culling;
    }
    void TearDown() override
    {
        m_Camera->GetShadowCache().Clear();
        m_SunData->Release();
        m_LampData->Release();
        GetGlobalManagerTable().instances[kGlobalManagerBuildSettings] = m_PreviousBuild;
        DestroyObjectInstance(m_Build);
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTempJobAlloc), m_TempJobBytes) << "a caster culling record was not freed";
        ScreenSpaceShadowTest::TearDown();
    }

    void SetCascadedTiers(bool cascaded)
    {
        for (int32_t tier = 0; tier < GraphicsSettings::kTierCount; ++tier)
            m_Graphics->GetTierSettings(tier).useCascadedShadowMaps = cascaded;
    }
    /// A loop's state for the test camera with the lamp as its one other light.
    void StartLoop(ForwardShadowState& state, bool withLamp)
    {
        state.m_Camera = m_Camera;
        state.m_ViewMatrix = m_Camera->GetWorldToCameraMatrix();
        state.m_ShadowCache = &m_Camera->GetShadowCache();
        state.m_Renderer = {&PrepareForwardShadowTestCulling, &RenderForwardShadowTestMap, &m_Log};
        state.m_MainShadow.m_ReceiverBounds = MinMaxAABB(Vector3f(-1.0f, -1.0f, 4.0f), Vector3f(1.0f, 1.0f, 6.0f));
        if (withLamp)
            AddForwardShadowedLight(Vector3f(0.0f, 0.0f, 8.0f), Vector3f(0.5f, 0.5f, 0.5f), m_Lamp, state.m_ViewMatrix,
                state.m_OtherShadows, 40.0f);
    }
    /// The loop's end: kept collections back, caster culling released.
    static void EndLoop(ForwardShadowState& state)
    {
        ReleaseForwardScreenSpaceShadows(state);
        ReleaseForwardShadowCulling(state);
    }
    const Vector4f& Builtin(const char* name) const
    {
        int32_t index = -1;
        FindBuiltinVectorParam(name, &index);
        return m_Device->GetBuiltinParamValues().GetVectorParam(index);
    }
    bool AnyShadowKeyword() const
    {
        for (int32_t keyword = kShadowsDepthKeyword; keyword <= kShadowsSingleCascadeKeyword; ++keyword)
            if (Keyword(keyword))
                return true;
        return false;
    }

    int64_t m_TempJobBytes = 0;
    BuildSettings* m_Build = nullptr;
    GameManager* m_PreviousBuild = nullptr;
    SharedLightData* m_SunData = nullptr;
    SharedLightData* m_LampData = nullptr;
    VisibleLight m_Sun;
    VisibleLight m_Lamp;
    ShadowCullingContext m_Culling;
    ForwardShadowRendererLog m_Log;
};

TEST_F(ForwardShadowsTest, ALightGetsARecordUnlessItsNearSideLiesBeyondTheShadowDistance)
{
    struct Case
    {
        const char* name;
        int32_t type;
        float viewDepth;
        bool recorded;
        /// An area light's area range, which it reaches instead of its range of 4.
        float areaRange = 0.0f;
    };
    // The camera looks along +z: a light 30 + 4 ahead has its near side at 26.
    const Case cases[] = {
        {"near side at the shadow distance", kLightPoint, 30.0f, true},
        {"near side just beyond it", kLightPoint, 30.01f, false},
        {"behind the camera", kLightPoint, -50.0f, true},
        {"directional, however far", kLightDirectional, 1000.0f, true},
        {"area light reaching nearer by its area range", kLightArea, 34.0f, true, 8.5f},
        {"area light whose area range stops short", kLightArea, 30.0f, false, 3.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SharedLightData* data = SharedLightData::Create(kMemTest);
        data->m_Type = c.type;
        data->m_Range = 4.0f;
        data->areaRange = c.areaRange;
        VisibleLight light;
        light.m_LightData = data;
        light.m_LightType = c.type;
        light.m_Position = Vector3f(3.0f, -1.0f, c.viewDepth);
        light.m_Range = 4.0f;
        dynamic_array<ForwardShadowedLight> lights(kMemTempAlloc);
        AddForwardShadowedLight(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(0.5f, 1.0f, 2.0f), light, m_Camera->GetWorldToCameraMatrix(),
            lights, 26.0f);
        data->Release();
        ASSERT_EQ(lights.size(), c.recorded ? 1u : 0u);
        if (!c.recorded)
            continue;
        EXPECT_EQ(lights[0].m_Light, &light);
        EXPECT_EQ(lights[0].m_ReceiverBounds.m_Min, Vector3f(0.5f, 1.0f, 1.0f));
        EXPECT_EQ(lights[0].m_ReceiverBounds.m_Max, Vector3f(1.5f, 3.0f, 5.0f));
        EXPECT_EQ(lights[0].m_ShadowTexture.textureID, 0u);
        EXPECT_EQ(lights[0].m_CasterCulling, nullptr);
    }
}

TEST_F(ForwardShadowsTest, UncachedLightsCullTheirCastersForTheirReceiversGrownByAHundredth)
{
    ForwardShadowState state;
    StartLoop(state, true);
    EXPECT_EQ(PrepareForwardShadows(state, &m_Sun, m_Culling), &m_Sun);
    ASSERT_EQ(m_Log.preparedBounds.size(), 2u);
    const MinMaxAABB& sun = m_Log.preparedBounds[0];
    EXPECT_FLOAT_EQ(sun.m_Min.x, -1.01f);
    EXPECT_FLOAT_EQ(sun.m_Min.z, 3.99f);
    EXPECT_FLOAT_EQ(sun.m_Max.y, 1.01f);
    EXPECT_FLOAT_EQ(sun.m_Max.z, 6.01f);
    EXPECT_FLOAT_EQ(m_Log.preparedBounds[1].m_Min.x, -0.51f);
    EXPECT_NE(state.m_MainShadow.m_CasterCulling, nullptr);
    EXPECT_NE(state.m_OtherShadows[0].m_CasterCulling, nullptr);
    EXPECT_EQ(state.m_MainShadow.m_CasterCulling->m_CasterBounds, &state.m_MainShadow.m_ReceiverBounds);
    EndLoop(state);
    EXPECT_EQ(state.m_MainShadow.m_CasterCulling, nullptr);

    ForwardShadowState refused;
    m_Log.refusePrepare = true;
    StartLoop(refused, false);
    EXPECT_EQ(PrepareForwardShadows(refused, &m_Sun, m_Culling), nullptr) << "no casters: the main light has no shadow";
    EndLoop(refused);
}

TEST_F(ForwardShadowsTest, APointLightsMapIsDrawnThroughTheHandedRendererAndCached)
{
    ForwardShadowState state;
    StartLoop(state, true);
    ASSERT_EQ(PrepareForwardShadows(state, nullptr, m_Culling), nullptr);
    RenderForwardShadows(state, nullptr, 0, m_Culling, GetGlobalShaderState());
    ASSERT_EQ(m_Log.renderFlags, std::vector<uint32_t>({kForwardShadowSetActiveFlags}));
    const ForwardShadowedLight& lamp = state.m_OtherShadows[0];
    EXPECT_EQ(lamp.m_ShadowRecord.m_ShadowMap, m_Log.maps[0]);
    EXPECT_EQ(lamp.m_ShadowTexture.textureID, m_Log.maps[0]->GetTextureID());
    EXPECT_EQ(lamp.m_ShadowRecord.m_CascadeCount, 2);
    EXPECT_EQ(lamp.m_ShadowRecord.m_WorldToShadow[0].Get(1, 1), 0.25f);
    EXPECT_TRUE(m_Device->primitives.empty()) << "only directional lights are collected";
    const CachedShadowMap* cached = m_Camera->GetShadowCache().Find(kForwardShadowLampID);
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(cached->m_ShadowMap, m_Log.maps[0]);
    EXPECT_FALSE(AnyShadowKeyword()) << "the objects' draws set their own";
    EXPECT_EQ(state.m_Flags & kForwardShadowsAnyLight, kForwardShadowsAnyLight);
    EndLoop(state);
}

TEST_F(ForwardShadowsTest, TheSunsMapIsCollectedOnceAndTheCachedCollectionServesTheNextLoop)
{
    ForwardShadowState first;
    StartLoop(first, false);
    ASSERT_EQ(PrepareForwardShadows(first, &m_Sun, m_Culling), &m_Sun);
    const size_t bindingsBefore = m_Device->targetSlices.size();
    RenderForwardShadows(first, &m_Sun, 0, m_Culling, GetGlobalShaderState());
    ASSERT_EQ(m_Log.maps.size(), 1u);
    // The collection's target, then the camera's again.
    EXPECT_GE(m_Device->targetSlices.size(), bindingsBefore + 2);
    EXPECT_EQ(m_Device->quadsEnded, 1);
    RenderTexture* collected = first.m_MainShadow.m_ShadowRecord.m_ShadowMap;
    ASSERT_NE(collected, nullptr);
    EXPECT_STREQ(collected->GetName(), "Screenspace ShadowMap");
    EXPECT_EQ(first.m_MainShadow.m_ShadowTexture.textureID, collected->GetTextureID());
    EXPECT_EQ(GetTempRenderTexturePool()->GetUsedCount(), 1u) << "the map went back to the pool once collected";
    const CachedShadowMap* cached = m_Camera->GetShadowCache().Find(kForwardShadowSunID);
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(cached->m_ShadowMap, collected);
    EndLoop(first);

    ForwardShadowState second;
    StartLoop(second, false);
    ASSERT_EQ(PrepareForwardShadows(second, &m_Sun, m_Culling), &m_Sun);
    EXPECT_EQ(m_Log.preparedBounds.size(), 1u) << "a cached light culls no casters";
    EXPECT_EQ(second.m_MainShadow.m_ShadowTexture.textureID, collected->GetTextureID());
    const size_t bindings = m_Device->targetSlices.size();
    RenderForwardShadows(second, &m_Sun, 0, m_Culling, GetGlobalShaderState());
    EXPECT_EQ(m_Log.maps.size(), 1u) << "nothing drawn again";
    EXPECT_EQ(m_Device->quadsEnded, 1) << "nothing collected again";
    EXPECT_EQ(m_Device->targetSlices.size(), bindings) << "the camera's target was never left, so not bound again";
    EXPECT_EQ(second.m_MainShadow.m_ShadowTexture.textureID, collected->GetTextureID());
    EndLoop(second);
}

TEST_F(ForwardShadowsTest, ASinglePassStereoCameraCachesTheMapAndCollectsForEachLoopKeepingTheCollection)
{
    m_XR.Install();
    m_XR.singlePassStereoMode = 2;
    m_Device->SetSinglePassStereo(true);
    ASSERT_TRUE(m_Camera->IsSinglePassStereo());
    const int32_t instancing = GetShaderKeywordIndex("STEREO_INSTANCING_ON");
    GetGlobalShaderState().GetKeywords().Enable(instancing);
    RenderTexture* map = nullptr;
    for (int32_t loop = 0; loop < 2; ++loop)
    {
        SCOPED_TRACE(loop);
        ForwardShadowState state;
        StartLoop(state, false);
        ASSERT_EQ(PrepareForwardShadows(state, &m_Sun, m_Culling), &m_Sun);
        RenderForwardShadows(state, &m_Sun, 0, m_Culling, GetGlobalShaderState());
        EXPECT_EQ(m_Log.maps.size(), 1u) << "drawn once, then cached";
        map = m_Log.maps[0];
        EXPECT_EQ(m_Device->quadsEnded, loop + 1) << "collected again in every loop";
        const ForwardShadowedLight& sun = state.m_MainShadow;
        ASSERT_NE(sun.m_ScreenSpaceTexture, nullptr);
        EXPECT_TRUE(sun.m_KeepsScreenSpaceTexture);
        EXPECT_EQ(sun.m_ShadowTexture.textureID, sun.m_ScreenSpaceTexture->GetTextureID());
        const CachedShadowMap* cached = m_Camera->GetShadowCache().Find(kForwardShadowSunID);
        ASSERT_NE(cached, nullptr);
        EXPECT_EQ(cached->m_ShadowMap, map) << "the eyes share the map, not a collection";
        EXPECT_NE(m_Device->GetSinglePassStereo(), 0) << "stereo back on after the collection";
        EXPECT_TRUE(GetGlobalShaderState().GetKeywords().IsEnabled(instancing));
        EndLoop(state);
        EXPECT_EQ(GetTempRenderTexturePool()->GetUsedCount(), 1u) << "only the cached map is still out";
    }
    GetGlobalShaderState().GetKeywords().Disable(instancing);
    m_Device->SetSinglePassStereo(false);
}

// A stereo camera that draws its eyes one by one: the first eye's loop draws the sun's map and
// collects it, the collection goes into the camera's cache and the map back to the pool (its
// collector keeps it for the caller); the second eye's loop samples the cached collection, which
// is still out, without drawing or collecting again; the camera's end gives the collection back.
// Nothing is left in the pool's hands and nothing is given back twice.
TEST_F(ForwardShadowsTest, AStereoCameraDrawingEyesOneByOneGivesTheSunsMapBackAndItsSecondEyeSamplesTheCachedCollection)
{
    m_XR.Install();
    ASSERT_TRUE(m_Camera->GetStereoEnabled());
    ASSERT_FALSE(m_Camera->IsSinglePassStereo());
    TempRenderTexturePool& pool = *GetTempRenderTexturePool();
    const size_t usedBefore = pool.GetUsedCount();
    LogCapture log;
    RenderTexture* collection = nullptr;
    for (int32_t eye = 0; eye < 2; ++eye)
    {
        SCOPED_TRACE(eye);
        ForwardShadowState state;
        StartLoop(state, false);
        ASSERT_EQ(PrepareForwardShadows(state, &m_Sun, m_Culling), &m_Sun);
        RenderForwardShadows(state, &m_Sun, 0, m_Culling, GetGlobalShaderState());
        EXPECT_EQ(m_Log.maps.size(), 1u) << "drawn for the first eye only";
        EXPECT_EQ(m_Device->quadsEnded, 1) << "collected for the first eye only";
        const CachedShadowMap* cached = m_Camera->GetShadowCache().Find(kForwardShadowSunID);
        ASSERT_NE(cached, nullptr);
        ASSERT_NE(cached->m_ShadowMap, nullptr);
        if (eye == 0)
            collection = cached->m_ShadowMap;
        EXPECT_NE(collection, m_Log.maps[0]);
        EXPECT_EQ(cached->m_ShadowMap, collection);
        EXPECT_EQ(state.m_MainShadow.m_ShadowTexture.textureID, collection->GetTextureID()) << "the eye samples the collection";
        EndLoop(state);
        EXPECT_EQ(pool.GetUsedCount(), usedBefore + 1) << "only the cached collection is still out";
    }
    m_Camera->GetShadowCache().Clear();
    EXPECT_EQ(pool.GetUsedCount(), usedBefore) << "the camera's end gave the collection back";
    EXPECT_FALSE(log.Contains("Attempting to release RenderTexture that were not gotten as a temp buffer"));
}

TEST_F(ForwardShadowsTest, ATierWithoutCascadedShadowMapsSamplesTheSunsMapItself)
{
    SetCascadedTiers(false);
    ForwardShadowState state;
    StartLoop(state, false);
    PrepareForwardShadows(state, &m_Sun, m_Culling);
    RenderForwardShadows(state, &m_Sun, 0, m_Culling, GetGlobalShaderState());
    EXPECT_TRUE(m_Device->primitives.empty());
    ASSERT_EQ(m_Log.maps.size(), 1u);
    EXPECT_EQ(state.m_MainShadow.m_ShadowTexture.textureID, m_Log.maps[0]->GetTextureID());
    EndLoop(state);
}

TEST_F(ForwardShadowsTest, SoftShadowsNeedTheBuildAndTheQualityLevel)
{
    struct Case
    {
        const char* name;
        bool buildSoft;
        int32_t qualityShadows;
        float distance;
        bool soft;
    };
    const Case cases[] = {
        {"all shadows", true, 2, 40.0f, true},
        {"hard shadows only", true, 1, 40.0f, false},
        {"a build without soft shadows", false, 2, 40.0f, false},
        {"no shadow distance", true, 2, 0.0f, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        BuildSettings::Contents contents;
        contents.hasSoftShadows = c.buildSoft;
        m_Build->SetContents(contents);
        m_Quality->SetShadows(c.qualityShadows);
        m_Quality->SetShadowDistance(c.distance);
        ForwardShadowState state;
        StartLoop(state, false);
        RenderForwardShadows(state, nullptr, 0, m_Culling, GetGlobalShaderState());
        EXPECT_EQ((state.m_Flags & kForwardShadowsSoftAllowed) != 0, c.soft);
        EXPECT_EQ(state.m_Flags & kForwardShadowsAnyLight, 0) << "no light";
        EXPECT_EQ(state.m_ShadowDistance, 40.0f);
        EXPECT_EQ(state.m_ShadowCullRadius, 25.0f);
        EndLoop(state);
    }
}

TEST_F(ForwardShadowsTest, AReceiverSamplesWithTheMapsMatrixFadeAndHalfTexelOffsets)
{
    ForwardShadowState state;
    StartLoop(state, false);
    RenderForwardShadows(state, nullptr, 0, m_Culling, GetGlobalShaderState());
    const float fadeCenter[4] = {Builtin("quelt_ShadowFadeCenterAndType").x, Builtin("quelt_ShadowFadeCenterAndType").y,
        Builtin("quelt_ShadowFadeCenterAndType").z, Builtin("quelt_ShadowFadeCenterAndType").w};
    EXPECT_EQ(fadeCenter[2], 10.0f);
    EXPECT_EQ(fadeCenter[3], 1.0f);

    RenderTexture* map = GetTempRenderTexturePool()->GetTempBufferWithFlags(kForwardShadowMapWidth, kForwardShadowMapHeight, 1,
        kRTFormatShadowMap, 0, 0, 0, 1, 0);
    CachedShadowMap record;
    record.m_ShadowMap = map;
    record.m_WorldToShadow[0].SetScale(Vector3f(2.0f, 3.0f, 4.0f));
    EXPECT_TRUE(SetupShadowReceiverParamsForTexture(state, *m_LampData, map, record, GetGlobalShaderState()));

    int32_t worldToShadow = -1;
    FindBuiltinMatrixParam("quelt_WorldToShadow0", &worldToShadow);
    EXPECT_EQ(m_Device->GetBuiltinParamValues().GetMatrixParam(worldToShadow).Get(2, 2), 4.0f);
    const ShaderTextureValue* bound = GetGlobalShaderState().GetGlobalSheet().FindTexture(PropertyNameToId("_ShadowMapTexture"));
    ASSERT_NE(bound, nullptr);
    EXPECT_EQ(bound->textureID, map->GetTextureID());
    EXPECT_EQ(Builtin("_LightPositionRange"), Vector4f(1.0f, 2.0f, 9.0f, 0.25f));
    float fade[4];
    CalculateShadowFadeVector(m_Camera->GetFar(), fade, m_LampData->m_Shadows.m_Strength, 40.0f, 25.0f);
    EXPECT_EQ(Builtin("_LightShadowData"), Vector4f(fade[0], fade[1], fade[2], fade[3]));
    EXPECT_EQ(Builtin("quelt_LightmapFade"), Vector4f(fade[0], fade[1], fade[2], fade[3]));
    const float x = 0.5f / kForwardShadowMapWidth, y = 0.5f / kForwardShadowMapHeight;
    EXPECT_EQ(Builtin("_ShadowOffsets0"), Vector4f(-x, -y, 0.0f, 0.0f));
    EXPECT_EQ(Builtin("_ShadowOffsets1"), Vector4f(x, -y, 0.0f, 0.0f));
    EXPECT_EQ(Builtin("_ShadowOffsets2"), Vector4f(-x, y, 0.0f, 0.0f));
    EXPECT_EQ(Builtin("_ShadowOffsets3"), Vector4f(x, y, 0.0f, 0.0f));

    // No texture: nothing set, false.
    record.m_WorldToShadow[0].SetScale(Vector3f(5.0f, 5.0f, 5.0f));
    EXPECT_FALSE(SetupShadowReceiverParamsForTexture(state, *m_LampData, nullptr, record, GetGlobalShaderState()));
    EXPECT_FALSE(SetupShadowReceiverParamsIfBound(state, *m_LampData, SheetTextureDescription {}, record, GetGlobalShaderState()));
    EXPECT_EQ(m_Device->GetBuiltinParamValues().GetMatrixParam(worldToShadow).Get(2, 2), 4.0f);
    GetTempRenderTexturePool()->ReleaseTempBuffer(map);
    EndLoop(state);
}

TEST_F(ForwardShadowsTest, TheLoopsEndGivesBackItsCollectionsAndEveryCasterCullingReference)
{
    ForwardShadowState state;
    StartLoop(state, true);
    PrepareForwardShadows(state, &m_Sun, m_Culling);
    ShadowMapData* sunCulling = state.m_MainShadow.m_CasterCulling;
    ASSERT_NE(sunCulling, nullptr);
    sunCulling->AddReference();
    // A collection kept for after the loop, as a single-pass stereo camera's is.
    RenderTexture* kept = GetTempRenderTexturePool()->GetTempBufferWithFlags(32, 32, 0, 0, 0, 0, 0, 1, 0);
    state.m_OtherShadows[0].m_ScreenSpaceTexture = kept;
    state.m_OtherShadows[0].m_KeepsScreenSpaceTexture = true;
    EndLoop(state);
    EXPECT_EQ(sunCulling->GetReferenceCount(), 1) << "the loop's reference dropped, the job's kept";
    EXPECT_EQ(state.m_OtherShadows[0].m_CasterCulling, nullptr);
    EXPECT_EQ(state.m_OtherShadows[0].m_ScreenSpaceTexture, nullptr);
    EXPECT_EQ(GetTempRenderTexturePool()->GetUsedCount(), 0u);
    sunCulling->Release();
}
} // namespace
