/*
 * Gets the shadow maps for the lights whose receivers a forward list collected, and publishes them
 * to the shaders. Control runs in a fixed order: lights are recorded with their receivers' bounds,
 * each record is looked up in the shadow cache or gets a caster culling, then its map is copied
 * from the cache or drawn, and directional maps may be collected into a screen-space texture. The
 * records in ForwardShadowState carry the results between these steps. While the list is drawn,
 * the receiver set-up functions write one light's map and values into the global shader state. The
 * two release functions end the cycle, giving back the kept collections and the cullings.
 */
#include "Runtime/Rendering/RenderLoops/ForwardShadows.h"

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Core/ActiveGraphicsTier.h"
#include "Runtime/Rendering/Core/DeviceMatrices.h"
#include "Runtime/Rendering/Culling/Lights/ShadowCullingContext.h"
#include "Runtime/Rendering/Culling/VisibleLightList.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Rendering/Shaders/ShaderKeywords.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Shadows/ScreenSpaceShadowMap.h"
#include "Runtime/Rendering/Shadows/ShadowMapData.h"
#include "Runtime/Rendering/Shadows/ShadowSupport.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"
#include "Runtime/Rendering/Textures/TextureSheetProperties.h"

namespace
{
// Receivers grow by this on every side before their casters are culled, so that a receiver
// lying on a box face still gets its shadow.
constexpr float kReceiverBoundsMargin = 0.01f;
constexpr uint32_t kSetupRenderFlagTargets = 4;

// Where each shadow value sits among the device's built-in parameters. SetupShadowReceiverParams
// indexes with these unchecked, so a built-in renamed elsewhere must be renamed in the lookup
// below too.
struct ForwardShadowBuiltins
{
    int32_t worldToShadow0 = -1;
    int32_t lightPositionRange = -1;
    int32_t lightmapFade = -1;
    int32_t lightShadowData = -1;
    int32_t shadowOffsets[4] = {-1, -1, -1, -1};
    int32_t fadeCenterAndType = -1;
    int32_t shadowMapTexture = -1;
};

const ForwardShadowBuiltins& GetForwardShadowBuiltins()
{
    // A function-local static: the names are looked up on the first call only, and later calls
    // return the same indices.
    static const ForwardShadowBuiltins builtins = [] {
        ForwardShadowBuiltins found;
        FindBuiltinMatrixParam("quelt_WorldToShadow0", &found.worldToShadow0);
        FindBuiltinVectorParam("_LightPositionRange", &found.lightPositionRange);
        FindBuiltinVectorParam("quelt_LightmapFade", &found.lightmapFade);
        FindBuiltinVectorParam("_LightShadowData", &found.lightShadowData);
        const char* const offsets[4] = {"_ShadowOffsets0", "_ShadowOffsets1", "_ShadowOffsets2", "_ShadowOffsets3"};
        for (int32_t i = 0; i < 4; ++i)
            FindBuiltinVectorParam(offsets[i], &found.shadowOffsets[i]);
        FindBuiltinVectorParam("quelt_ShadowFadeCenterAndType", &found.fadeCenterAndType);
        // Not a built-in of the device: a plain global texture property.
        found.shadowMapTexture = PropertyNameToId("_ShadowMapTexture");
        return found;
    }();
    return builtins;
}

// A null texture yields a default description instead of being dereferenced. Users of a
// description take a textureID of 0 to mean that no texture is there.
SheetTextureDescription DescribeShadowTexture(const Texture* texture)
{
    return texture != nullptr ? DescribeTextureForSheet(*texture, false) : SheetTextureDescription {};
}

// The light's key in the shadow cache. Find and Insert must both use it, or a stored map would not
// be found again. A light without shared data gets key 0.
int32_t LightInstanceID(const VisibleLight& light)
{
    return light.m_LightData != nullptr ? light.m_LightData->ownerInstanceID : 0;
}

// The cached record of the light, or its caster culling prepared for its receivers.
void FindOrPrepareShadow(ForwardShadowState& state, ForwardShadowedLight& record, bool copyWorldToShadow)
{
    // A state without a cache is treated as a miss, so the light gets its own caster culling.
    const CachedShadowMap* cached =
        state.m_ShadowCache != nullptr ? state.m_ShadowCache->Find(LightInstanceID(*record.m_Light)) : nullptr;
    // This points at the cache's own entry. RenderForwardLightShadow copies from it later, so the
    // entry has to stay in place until then, also while lights drawn earlier are inserted.
    record.m_CachedShadow = cached;
    if (cached == nullptr)
    {
        // The bounds are widened in place, so a record must come through here once per frame. A
        // flat floor from y 0 to 0 becomes -0.01 to 0.01 and has a volume to cull against.
        const Vector3f margin(kReceiverBoundsMargin, kReceiverBoundsMargin, kReceiverBoundsMargin);
        record.m_ReceiverBounds.m_Min = record.m_ReceiverBounds.m_Min - margin;
        record.m_ReceiverBounds.m_Max = record.m_ReceiverBounds.m_Max + margin;
        // The record holds the returned culling until ReleaseForwardShadowCulling. If it stays
        // null, the light has nothing to draw and the later steps pass over it.
        if (state.m_Renderer.prepare != nullptr)
            record.m_CasterCulling = state.m_Renderer.prepare(*record.m_Light, record.m_ReceiverBounds, state.m_Renderer.userData);
        return;
    }
    record.m_ShadowTexture = DescribeShadowTexture(cached->m_ShadowMap);
    // Asked for by the lights other than the main one. The main light's matrices arrive with the
    // copy of the whole cached record in RenderForwardLightShadow.
    if (copyWorldToShadow)
        for (int32_t cascade = 0; cascade < 4; ++cascade)
            record.m_ShadowRecord.m_WorldToShadow[cascade] = cached->m_WorldToShadow[cascade];
}

// Copies by value what sampling needs, so the record stays usable after the culling it came from
// is released. Every cascade slot is copied; m_CascadeCount tells how many of them count.
void CopyShadowData(const ShadowMapData& data, RenderTexture* map, CachedShadowMap& out)
{
    out.m_ShadowMap = map;
    for (int32_t cascade = 0; cascade < kShadowMapMaxCascades; ++cascade)
    {
        out.m_WorldToShadow[cascade] = data.m_WorldToShadow[cascade];
        out.m_SplitSpheres[cascade] = data.m_SplitSpheres[cascade];
    }
    // There is one distance more than there are cascades, hence the <=: with a maximum of 4,
    // entries 0 to 4 are copied.
    for (int32_t split = 0; split <= kShadowMapMaxCascades; ++split)
        out.m_SplitDistances[split] = data.m_SplitDistances[split];
    out.m_CascadeCount = data.m_CascadeCount;
}

// A single-pass stereo camera's map is drawn with its mono matrices; the device's are put back.
RenderTexture* RenderRecordShadowMap(ForwardShadowState& state, ShadowMapData& culling, GlobalShaderState& context)
{
    // Without a renderer the light ends up with a null map, which is neither collected nor put in
    // the cache.
    if (state.m_Renderer.render == nullptr)
        return nullptr;
    GfxDevice* device = GetGfxDevice();
    // The device check is part of the flag, so the save and the restore need none of their own and
    // run either both or not at all.
    const bool singlePass = state.m_Camera != nullptr && state.m_Camera->IsSinglePassStereo() && device != nullptr;
    SavedDeviceMatrices saved;
    if (singlePass)
    {
        SaveDeviceMatrices(saved, *device);
        device->SetViewMatrix(state.m_Camera->GetWorldToCameraMatrix());
        device->SetProjectionMatrix(state.m_Camera->GetProjectionMatrix());
    }
    RenderTexture* map = state.m_Renderer.render(culling, context, kForwardShadowSetActiveFlags, state.m_Renderer.userData);
    if (singlePass)
        RestoreDeviceMatrices(saved);
    return map;
}

// Mode 2 gives the instancing keyword and 3 the multiview one; 1 and every other value fall
// through to the single-pass keyword.
int32_t StereoModeKeyword(int32_t mode)
{
    static const int32_t instancing = GetShaderKeywordIndex("STEREO_INSTANCING_ON");
    static const int32_t multiview = GetShaderKeywordIndex("STEREO_MULTIVIEW_ON");
    static const int32_t singlePass = GetShaderKeywordIndex("QUELT_SINGLE_PASS_STEREO");
    return mode == 2 ? instancing : mode == 3 ? multiview : singlePass;
}

void ReleaseRecordCulling(ForwardShadowedLight& record)
{
    if (record.m_CasterCulling != nullptr)
        record.m_CasterCulling->Release();
    // Clearing the pointer makes a second release harmless and keeps RenderForwardLightShadow from
    // drawing with a released culling.
    record.m_CasterCulling = nullptr;
}

void ReleaseRecordScreenSpaceTexture(ForwardShadowedLight& record)
{
    // Only a collection the record was told to keep goes back to the pool. For other lights the
    // collected texture sits in the shadow record's map slot and is not released here.
    if (record.m_KeepsScreenSpaceTexture && record.m_ScreenSpaceTexture != nullptr)
    {
        if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
            pool->ReleaseTempBuffer(record.m_ScreenSpaceTexture);
    }
    record.m_ScreenSpaceTexture = nullptr;
    record.m_KeepsScreenSpaceTexture = false;
}
} // namespace

// Appends one record per call without looking for an earlier one of the same light; the caller has
// to grow an existing record itself. The record stores the light's address, so the light must
// outlive the list. Directional lights skip the distance test.
void AddForwardShadowedLight(const Vector3f& center, const Vector3f& extents, const VisibleLight& light,
    const Matrix4x4f& viewMatrix, dynamic_array<ForwardShadowedLight>& lights, float shadowDistance)
{
    if (light.m_LightType != kLightDirectional)
    {
        // Strictly beyond: a light whose near side lies at the shadow distance still shadows. An
        // area light reaches as far as its area range, not its range.
        const float range =
            light.m_LightType == kLightArea && light.m_LightData != nullptr ? light.m_LightData->areaRange : light.m_Range;
        // View space looks down negative z, hence the minus. A light at view z -60 with range 10
        // has its near side at 50: it is recorded for a shadow distance of 50 and dropped for 49.
        const float nearest = -viewMatrix.MultiplyPoint3(light.m_Position).z - range;
        if (nearest > shadowDistance)
            return;
    }
    ForwardShadowedLight* record = lights.emplace_back();
    if (record == nullptr)
        return;
    record->m_Light = &light;
    // Centre and half sizes become corners: centre 5 with extent 2 gives 3 to 7.
    record->m_ReceiverBounds = MinMaxAABB(center - extents, center + extents);
}

// Returns the main light only when it has a cached map or a caster culling, else null. The
// receivers' bounds must be complete before this call, because the caster culling starts from
// them.
const VisibleLight* PrepareForwardShadows(ForwardShadowState& state, const VisibleLight* mainLight,
    const ShadowCullingContext& culling)
{
    (void)culling;
    const VisibleLight* result = nullptr;
    if (mainLight != nullptr)
    {
        // Set first, since FindOrPrepareShadow reads the light from the record.
        state.m_MainShadow.m_Light = mainLight;
        FindOrPrepareShadow(state, state.m_MainShadow, false);
        if (state.m_MainShadow.m_CachedShadow != nullptr || state.m_MainShadow.m_CasterCulling != nullptr)
            result = mainLight;
    }
    // The main light may also have a record in this list. It is skipped because m_MainShadow
    // already stands for it, and a second culling would be wasted.
    for (ForwardShadowedLight& record : state.m_OtherShadows)
        if (record.m_Light != mainLight)
            FindOrPrepareShadow(state, record, true);
    return result;
}

void RenderForwardShadows(ForwardShadowState& state, const VisibleLight* mainLight, uint32_t setupFlags,
    const ShadowCullingContext& culling, GlobalShaderState& context)
{
    // Starts without shadow keywords left over from earlier draws; each light then sets its own.
    ClearShadowKeywords(context);
    const BuildSettings* build = GetBuildSettingsForReading();
    const QualitySettings* quality = GetQualitySettings();
    // Soft shadows need the build, the quality level and SoftShadowsEnabled to agree. A missing
    // settings object counts as a no, which leaves hard shadows.
    const bool buildAllowsSoft = build != nullptr && build->HasShadows() && build->HasSoftShadows();
    const bool softAllowed = buildAllowsSoft && quality != nullptr && quality->GetCurrent().shadows == 2
        && SoftShadowsEnabled(quality->GetCurrent().shadows, quality->GetCurrent().shadowDistance);
    // Rewrites just these two bits and keeps the rest of the flags. The any-light bit says that
    // lights were collected, not that one of them has a map.
    state.m_Flags = uint8_t((state.m_Flags & ~(kForwardShadowsSoftAllowed | kForwardShadowsAnyLight))
        | (softAllowed ? kForwardShadowsSoftAllowed : 0)
        | (mainLight != nullptr || !state.m_OtherShadows.empty() ? kForwardShadowsAnyLight : 0));

    // One fade sphere serves all lights of the camera, so it is written once, ahead of the
    // per-light loops.
    float sphere[4];
    culling.GetShadowSphere(sphere, state.m_ShadowDistance, state.m_ShadowCullRadius);
    if (GfxDevice* device = GetGfxDevice())
    {
        BuiltinShaderParamValues& values = device->GetBuiltinParamValues();
        values.GetWritableVectorParam(GetForwardShadowBuiltins().fadeCenterAndType) =
            Vector4f(sphere[0], sphere[1], sphere[2], sphere[3]);
        values.SetDirty();
    }

    // The |= evaluates its right side even when drew is already true. Rewriting it as drew ||
    // RenderForwardLightShadow(...) would skip every light after the first one drawn.
    bool drew = false;
    if (mainLight != nullptr
        && (state.m_MainShadow.m_CachedShadow != nullptr || state.m_MainShadow.m_CasterCulling != nullptr))
        drew |= RenderForwardLightShadow(state, state.m_MainShadow, softAllowed, context);
    for (ForwardShadowedLight& record : state.m_OtherShadows)
        if (record.m_Light != mainLight && (record.m_CachedShadow != nullptr || record.m_CasterCulling != nullptr))
            drew |= RenderForwardLightShadow(state, record, softAllowed, context);

    if ((state.m_Flags & kForwardShadowsAnyLight) != 0)
    {
        // Only a map or a collection drawn now left the camera's target and matrices: a loop whose
        // shadows all came from the cache, or whose lights had no casters, keeps the camera's set-up
        // and spends no second one on it.
        if (drew && state.m_Camera != nullptr)
            state.m_Camera->SetupViewProjectionForRendering(context, setupFlags | kSetupRenderFlagTargets);
        // The last light's keywords must not leak into the draws that follow.
        ClearShadowKeywords(context);
    }
}

// Fills the record's shadow data and texture, and returns whether it drew anything that may have
// moved the device off the camera's target. A map comes from the cache or the caster culling; a
// directional one is then collected into screen space if the tier uses cascaded shadow maps.
bool RenderForwardLightShadow(ForwardShadowState& state, ForwardShadowedLight& record, bool softAllowed,
    GlobalShaderState& context)
{
    const VisibleLight& light = *record.m_Light;
    SharedLightData* data = light.m_LightData;
    const int32_t shadowType = data != nullptr ? data->m_Shadows.m_Type : kLightShadowsNone;
    // A light without shared data counts as casting no shadows. The keywords are set before the
    // map is drawn, so that the caster passes see them.
    SetLightShadowKeywords(context, light.m_LightType, shadowType, state.m_ShadowProjection, false, softAllowed);
    if (GfxDevice* device = GetGfxDevice())
        device->SetViewMatrix(state.m_ViewMatrix);

    const bool cached = record.m_CachedShadow != nullptr;
    bool drew = false;
    // A copy, so replacing the map further down changes this record and leaves the cache's entry
    // alone.
    if (cached)
        record.m_ShadowRecord = *record.m_CachedShadow;
    else if (record.m_CasterCulling != nullptr)
    {
        // Set even if the renderer returns no map, since the attempt may already have changed
        // targets and matrices.
        drew = true;
        RenderTexture* map = RenderRecordShadowMap(state, *record.m_CasterCulling, context);
        CopyShadowData(*record.m_CasterCulling, map, record.m_ShadowRecord);
    }
    record.m_ShadowTexture = DescribeShadowTexture(record.m_ShadowRecord.m_ShadowMap);
    // Forgotten here without a release, so ReleaseForwardScreenSpaceShadows has to run before a
    // record is rendered a second time.
    record.m_ScreenSpaceTexture = nullptr;
    record.m_KeepsScreenSpaceTexture = false;

    const TierGraphicsSettings* tier = GetActiveTierSettings();
    const bool singlePass = state.m_Camera != nullptr && state.m_Camera->IsSinglePassStereo();
    if (light.m_LightType == kLightDirectional && record.m_ShadowRecord.m_ShadowMap != nullptr && tier != nullptr
        && tier->useCascadedShadowMaps && data != nullptr)
    {
        // A cached directional shadow already holds the collected texture of this camera.
        if (!singlePass && cached)
            return false;
        SetLightShadowKeywords(context, kLightDirectional, shadowType, state.m_ShadowProjection, false, softAllowed);
        // Remembered because the record's map is replaced by the collection below, while the
        // original may still have to go back to the pool.
        RenderTexture* map = record.m_ShadowRecord.m_ShadowMap;
        RenderTexture* collected = CollectForwardScreenSpaceShadow(state, record, *data, context);
        drew = true;
        record.m_ShadowTexture = DescribeShadowTexture(collected);
        if (singlePass)
        {
            // Each eye's collection is its own: the map stays cached, the collection goes after the loop.
            record.m_ScreenSpaceTexture = collected;
            record.m_KeepsScreenSpaceTexture = collected != nullptr;
            if (cached)
                return drew;
        }
        else
        {
            // The collected texture takes the map's place, in the camera's cache too: the eyes of a
            // camera that draws them one by one sample it, never the map. A mono camera's collector
            // gave the map back to the pool; a stereo camera's keeps it for its caller (and without
            // a camera none ran), and nothing holds it but this record: it goes back now, once.
            record.m_ShadowRecord.m_ShadowMap = collected;
            const bool collectorKeptMap = state.m_Camera == nullptr || state.m_Camera->GetStereoEnabled();
            // The comparison with collected matters if the collector hands back its input:
            // releasing it would return a texture the record still samples.
            if (collectorKeptMap && map != nullptr && map != collected)
                if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
                    pool->ReleaseTempBuffer(map);
            if (cached)
                return drew;
        }
    }
    else
    {
        ClearShadowKeywords(context);
        if (cached)
            return false;
    }
    // Reached by newly drawn lights only. What gets stored differs: the collected texture for a
    // directional light drawn eye by eye or in mono, the plain map for single-pass stereo and for
    // lights without a collection. A null map is not stored, so the next lookup misses and tries
    // again.
    if (record.m_ShadowRecord.m_ShadowMap != nullptr && state.m_ShadowCache != nullptr)
        state.m_ShadowCache->Insert(record.m_ShadowRecord, LightInstanceID(light));
    return drew;
}

// Needs the record's map, matrices and texture description filled in, and returns null without a
// camera. The caller decides who keeps the result.
RenderTexture* CollectForwardScreenSpaceShadow(ForwardShadowState& state, ForwardShadowedLight& record,
    SharedLightData& light, GlobalShaderState& context)
{
    if (state.m_Camera == nullptr)
        return nullptr;
    Camera& camera = *state.m_Camera;
    // Drawing the map left its own matrices behind, so the camera's come back before the
    // collection. The full set-up with targets follows once, after all lights.
    camera.SetupViewProjectionForRendering(context, 0);
    GfxDevice* device = GetGfxDevice();
    const bool stereo = device != nullptr && device->GetSinglePassStereo() != 0;
    const int32_t stereoKeyword = stereo ? StereoModeKeyword(GetVRDeviceInterface().GetSinglePassStereoMode()) : -1;
    // Single-pass stereo is off only while the receiver values are written. The flag and the same
    // keyword are put back before the collection is drawn, so nothing in between may return early.
    if (stereo)
    {
        device->SetSinglePassStereo(false);
        context.GetKeywords().Disable(stereoKeyword);
    }
    const CachedShadowMap& shadow = record.m_ShadowRecord;
    if (record.m_ShadowTexture.textureID != 0)
        SetupShadowReceiverParams(state, light, record.m_ShadowTexture, shadow, context);
    SetCascadedShadowParameters(shadow.m_WorldToShadow, shadow.m_CascadeCount, shadow.m_SplitDistances, shadow.m_SplitSpheres,
        context);
    if (stereo)
    {
        device->SetSinglePassStereo(true);
        context.GetKeywords().Enable(stereoKeyword);
    }
    return RenderScreenSpaceShadowMap(camera, light, shadow.m_ShadowMap, light.m_Shadows.m_Type, state.m_ShadowProjection,
        context, kForwardShadowSetActiveFlags);
}

// Makes one light's shadow current for the next draws, overwriting the previous light's values. It
// returns true even without a device, where only the global texture has been set.
bool SetupShadowReceiverParams(const ForwardShadowState& state, const SharedLightData& light,
    const SheetTextureDescription& shadowTexture, const CachedShadowMap& shadowRecord, GlobalShaderState& context)
{
    const ForwardShadowBuiltins& builtins = GetForwardShadowBuiltins();
    context.GetGlobalSheet().SetTextureFromDescription(TexturePropertyNames(builtins.shadowMapTexture), &shadowTexture);
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return true;
    BuiltinShaderParamValues& values = device->GetBuiltinParamValues();
    // Only the first matrix goes here; a cascaded light's full set is passed through
    // SetCascadedShadowParameters.
    values.GetWritableMatrixParam(builtins.worldToShadow0) = shadowRecord.m_WorldToShadow[0];
    if (light.m_Type == kLightPoint)
    {
        const Vector3f position = light.localToWorld.GetPosition();
        // The w component holds the inverse range: a range of 10 gives 0.1, and a range of 0 gives
        // 0 instead of a division by zero.
        values.GetWritableVectorParam(builtins.lightPositionRange) =
            Vector4f(position.x, position.y, position.z, light.m_Range != 0.0f ? 1.0f / light.m_Range : 0.0f);
    }
    float fade[4];
    // Without a camera the shadow distance stands in for the far plane.
    const float farClip = state.m_Camera != nullptr ? state.m_Camera->GetFar() : state.m_ShadowDistance;
    CalculateShadowFadeVector(farClip, fade, light.m_Shadows.m_Strength, state.m_ShadowDistance, state.m_ShadowCullRadius);
    values.GetWritableVectorParam(builtins.lightmapFade) = Vector4f(fade[0], fade[1], fade[2], fade[3]);
    values.GetWritableVectorParam(builtins.lightShadowData) = Vector4f(fade[0], fade[1], fade[2], fade[3]);
    // Half a texel towards each of four corners. A 2048 by 1024 map gives x = 0.000244 and y =
    // 0.000488; a description without a size gives zero offsets, so all four samples coincide.
    const float width = shadowTexture.texelSize[2], height = shadowTexture.texelSize[3];
    const float x = width != 0.0f ? 0.5f / width : 0.0f, y = height != 0.0f ? 0.5f / height : 0.0f;
    const Vector4f offsets[4] = {Vector4f(-x, -y, 0.0f, 0.0f), Vector4f(x, -y, 0.0f, 0.0f), Vector4f(-x, y, 0.0f, 0.0f),
        Vector4f(x, y, 0.0f, 0.0f)};
    for (int32_t i = 0; i < 4; ++i)
        values.GetWritableVectorParam(builtins.shadowOffsets[i]) = offsets[i];
    values.SetDirty();
    return true;
}

// On false nothing was written, so the values of the light set up before are still in place and
// the caller must not sample with them.
bool SetupShadowReceiverParamsForTexture(const ForwardShadowState& state, const SharedLightData& light,
    const Texture* texture, const CachedShadowMap& shadowRecord, GlobalShaderState& context)
{
    if (texture == nullptr)
        return false;
    return SetupShadowReceiverParams(state, light, DescribeShadowTexture(texture), shadowRecord, context);
}

// The same contract for a description already at hand, with textureID 0 in the role of the null
// texture.
bool SetupShadowReceiverParamsIfBound(const ForwardShadowState& state, const SharedLightData& light,
    const SheetTextureDescription& shadowTexture, const CachedShadowMap& shadowRecord, GlobalShaderState& context)
{
    if (shadowTexture.textureID == 0)
        return false;
    return SetupShadowReceiverParams(state, light, shadowTexture, shadowRecord, context);
}

// Call this after the last draw that samples the collections, since the pool may hand the textures
// out again. Calling it twice does no harm.
void ReleaseForwardScreenSpaceShadows(ForwardShadowState& state)
{
    ReleaseRecordScreenSpaceTexture(state.m_MainShadow);
    for (ForwardShadowedLight& record : state.m_OtherShadows)
        ReleaseRecordScreenSpaceTexture(record);
}

// Also covers cullings that were prepared but not drawn. It may run once RenderForwardShadows is
// done, because the records hold copies by then; any earlier and the maps could not be drawn.
void ReleaseForwardShadowCulling(ForwardShadowState& state)
{
    ReleaseRecordCulling(state.m_MainShadow);
    for (ForwardShadowedLight& record : state.m_OtherShadows)
        ReleaseRecordCulling(record);
}
