/*
 * Decides whether shadows can be drawn, chooses a light's shadow keywords and map size, and passes
 * cascade values and visible casters on to the device and the renderer types. The functions keep
 * no state of their own: they read the global capabilities and quality settings and write to the
 * context they are given or to the device's built-ins. A map size runs through the pixel count,
 * power of two and shift helpers before GetShadowMapMaxSize limits it. The two keyword setters
 * rewrite keywords 5 to 9 but not the single-cascade one, which SetCascadedShadowParameters sets
 * from the cascade count, so a cascaded pass needs both calls.
 */
#include "Runtime/Rendering/Shadows/ShadowSupport.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/Services/RenderingSupportServices.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Rendering/Core/RendererInterface.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/ShadowCullingData.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
// The cascade built-ins' places in the device's tables.
constexpr int32_t kLightSplitsNearVector = 53;
constexpr int32_t kLightSplitsFarVector = 54;
// The first of four neighbouring slots, 55 to 58, indexed by sphere number; the radii follow at
// 59, so a fifth sphere would overwrite them.
constexpr int32_t kShadowSplitSpheres0Vector = 55;
constexpr int32_t kShadowSplitSqRadiiVector = 59;
constexpr int32_t kShadowCascadeScalesVector = 60;
// Cascades 1 to 3 take matrix slots 7 to 9, so the slot is this value plus the cascade number
// minus 1.
constexpr int32_t kWorldToShadow1Matrix = 7;

/// Where sizes stop growing: far past any shadow map, and a power of two that int32 still holds.
constexpr int64_t kShadowLargestPixelCount = int64_t(1) << 30;

/// The smallest power of two not below `value`; 0 stays 0. Values are at most 2^30 here.
int32_t ShadowNextPowerOfTwo(int64_t value)
{
    if (value <= 0)
        return 0;
    // Doubles from 1 until the value is reached: 1000 gives 1024, while 1024 stays 1024. With the
    // input capped at 2^30 the result still fits the cast to int32.
    int64_t power = 1;
    while (power < value)
        power <<= 1;
    return static_cast<int32_t>(power);
}

/// `value` truncated to a pixel count; a value that is not a number or below 0 gives 0, and
/// counts are capped where no shadow map could reach (custom resolutions come from files).
int64_t ShadowPixelCount(float value)
{
    // Written as a negated comparison because every comparison with NaN is false; `value <= 0`
    // would let NaN through to the cast.
    if (!(value > 0.0f))
        return 0;
    // The cap comes before the cast, since converting a float that int64 cannot hold is undefined.
    // Infinity therefore ends as 2^30.
    return static_cast<int64_t>(std::min(value, static_cast<float>(kShadowLargestPixelCount)));
}

int32_t ShadowShifted(int32_t size, int32_t shift)
{
    // A shift by a negative count or by the full width of the type is undefined, so a negative
    // shift counts as 0 and a large one stops at 30.
    return size >> std::clamp(shift, 0, 30);
}

void SetKeyword(GlobalShaderState& context, int32_t keyword, bool enabled)
{
    if (enabled)
        context.GetKeywords().Enable(keyword);
    else
        context.GetKeywords().Disable(keyword);
}

/// The first three elements of a matrix's first column: the world-to-shadow scale of a cascade.
float CascadeScale(const Matrix4x4f& matrix)
{
    const float x = matrix.Get(0, 0);
    const float y = matrix.Get(1, 0);
    const float z = matrix.Get(2, 0);
    return std::sqrt(x * x + y * y + z * z);
}
} // namespace

bool DeviceSupportsShadows()
{
    const GpuCapabilities& caps = GetGpuCapabilities();
    // One of the two formats is enough: a device without the native shadow map format can still
    // draw its maps into a depth texture.
    const bool canDraw = caps.supportsRenderTextureFormat[kRTFormatShadowMap] ||
        caps.supportsRenderTextureFormat[kRTFormatDepth];
    return caps.hasShadowMaps && caps.hasNativeDepthTexture && canDraw;
}

bool ShadowsEnabled(bool checkDistance)
{
    if (!SupportsShadows())
        return false;
    const QualitySettings* settings = GetQualitySettings();
    if (settings == nullptr)
        return false;
    const QualitySetting& quality = settings->GetCurrent();
    if (quality.shadows == 0)
        return false;
    // The distance matters only to callers that ask for it; without `checkDistance` a level with a
    // shadow distance of 0 still counts as enabled.
    return !checkDistance || quality.shadowDistance > 0.0f;
}

bool SoftShadowsEnabled(int32_t qualityShadows, float shadowDistance)
{
    return !GetGpuCapabilities().rulesOutSoftShadows && qualityShadows > 1 && shadowDistance > 0.0f;
}

void SetShadowKeywords(GlobalShaderState& context, int32_t shadowType, int32_t cascadeSelector, bool screenSpace,
    bool softAllowed)
{
    // Every keyword is switched on or off explicitly, so nothing set for the previous light
    // survives into this one.
    SetKeyword(context, kShadowsSoftKeyword, shadowType == kLightShadowsSoft && softAllowed);
    SetKeyword(context, kShadowsSplitSpheresKeyword,
        shadowType != kLightShadowsNone && cascadeSelector == kShadowCascadeSelectorSplitSpheres);
    SetKeyword(context, kShadowsScreenKeyword, screenSpace);
    SetKeyword(context, kShadowsDepthKeyword, !screenSpace);
    // This variant is not told the light's type, so it cannot choose cube sampling and clears a
    // cube keyword left by an earlier point light.
    SetKeyword(context, kShadowsCubeKeyword, false);
}

void SetLightShadowKeywords(GlobalShaderState& context, int32_t lightType, int32_t shadowType,
    int32_t cascadeSelector, bool screenSpace, bool softAllowed)
{
    SetKeyword(context, kShadowsSoftKeyword, shadowType == kLightShadowsSoft && softAllowed);
    SetKeyword(context, kShadowsSplitSpheresKeyword, shadowType != kLightShadowsNone &&
        cascadeSelector == kShadowCascadeSelectorSplitSpheres && lightType == kLightDirectional);
    // Screen space takes precedence over the light's type, as the shader then samples the
    // collected texture instead of the cube map. Exactly one of the screen, cube and depth
    // keywords ends up enabled.
    const bool cube = !screenSpace && lightType == kLightPoint;
    SetKeyword(context, kShadowsScreenKeyword, screenSpace);
    SetKeyword(context, kShadowsCubeKeyword, cube);
    SetKeyword(context, kShadowsDepthKeyword, !screenSpace && !cube);
}

void ClearShadowKeywords(GlobalShaderState& context)
{
    // Relies on the six indices being consecutive, from depth (5) to single cascade (10).
    for (int32_t keyword = kShadowsDepthKeyword; keyword <= kShadowsSingleCascadeKeyword; ++keyword)
        context.GetKeywords().Disable(keyword);
}

void SetCascadedShadowParameters(const Matrix4x4f worldToShadow[4], int32_t cascadeCount, const float splitDistances[5],
    const Vector4f splitSpheres[4], GlobalShaderState& context)
{
    if (GfxDevice* device = GetGfxDevice())
    {
        BuiltinShaderParamValues& values = device->GetBuiltinParamValues();
        values.SetDirty();
        for (int32_t cascade = 1; cascade < 4; ++cascade)
            values.GetWritableMatrixParam(kWorldToShadow1Matrix + cascade - 1) = worldToShadow[cascade];
        // The near and far vectors are the same five distances shifted by one, so each cascade
        // ends where the next begins: 0, 5, 15, 30, 60 gives near (0, 5, 15, 30) and far (5, 15,
        // 30, 60).
        values.GetWritableVectorParam(kLightSplitsNearVector) =
            Vector4f(splitDistances[0], splitDistances[1], splitDistances[2], splitDistances[3]);
        values.GetWritableVectorParam(kLightSplitsFarVector) =
            Vector4f(splitDistances[1], splitDistances[2], splitDistances[3], splitDistances[4]);
        for (int32_t sphere = 0; sphere < 4; ++sphere)
            values.GetWritableVectorParam(kShadowSplitSpheres0Vector + sphere) = splitSpheres[sphere];
        // Each sphere's w is copied as it stands, so the caller must already have put the squared
        // radius there.
        values.GetWritableVectorParam(kShadowSplitSqRadiiVector) =
            Vector4f(splitSpheres[0].w, splitSpheres[1].w, splitSpheres[2].w, splitSpheres[3].w);
        // The bias keeps an all-zero matrix of a cascade that does not exist from dividing by 0.
        constexpr float kScaleBias = 1e-6f;
        // Each entry is cascade 0's scale divided by the cascade's own: 0.1 against 0.05 gives
        // about 2 for a cascade covering twice the width. An all-zero matrix gives a large but
        // finite number.
        const float first = CascadeScale(worldToShadow[0]) + kScaleBias;
        values.GetWritableVectorParam(kShadowCascadeScalesVector) = Vector4f(1.0f,
            first / (CascadeScale(worldToShadow[1]) + kScaleBias), first / (CascadeScale(worldToShadow[2]) + kScaleBias),
            first / (CascadeScale(worldToShadow[3]) + kScaleBias));
    }
    // Outside the device block, so the keyword follows the cascade count even when the thread has
    // no device.
    SetKeyword(context, kShadowsSingleCascadeKeyword, cascadeCount < 2);
}

int32_t GetShadowMapMaxSize(int32_t lightType, int32_t customResolution, int32_t resolutionShift)
{
    const GpuCapabilities& caps = GetGpuCapabilities();
    const bool bigMemory = caps.videoMemoryMB >= kShadowMapBigMemoryMB;
    switch (lightType)
    {
    case kLightDirectional:
    {
        const int32_t limit = std::min(caps.maxRenderTextureSize, kShadowMapAbsoluteMaxSize);
        if (customResolution > 0)
            return limit;
        // The condition groups as (bigMemory || resolutionShift == 0), so an unshifted map may
        // reach 4096 even on a device with little memory.
        return std::min(limit, bigMemory || resolutionShift == 0 ? 4096 : 2048);
    }
    case kLightSpot:
    {
        const int32_t limit = std::min(caps.maxRenderTextureSize, kShadowMapAbsoluteMaxSize);
        if (customResolution > 0)
            return limit;
        return std::min(limit, bigMemory ? 2048 : 1024);
    }
    case kLightPoint:
    {
        // A point light's map is a cube map, whose face size has a device limit of its own.
        const int32_t limit = std::min(caps.maxCubemapSize, kShadowMapAbsoluteMaxSize);
        if (customResolution > 0)
            return limit;
        return std::min(limit, bigMemory ? 1024 : 512);
    }
    default:
        return kShadowMapAbsoluteMaxSize;
    }
}

int32_t CalculateShadowMapSize(int32_t viewWidth, int32_t viewHeight, int32_t lightType, float rectWidth,
    float rectHeight, int32_t resolutionShift, int32_t customResolution)
{
    if (lightType != kLightDirectional && lightType != kLightSpot && lightType != kLightPoint)
        return 128;
    int32_t size = 0;
    if (customResolution > 0)
    {
        // A custom resolution is rounded up but not shifted, so the quality level's shift does not
        // shrink it: 1000 gives 1024 at any shift.
        size = ShadowNextPowerOfTwo(std::min<int64_t>(customResolution, kShadowLargestPixelCount));
    }
    else if (lightType == kLightDirectional)
    {
        const int64_t longer = ShadowPixelCount(static_cast<float>(std::max(viewWidth, viewHeight)));
        // For a 1920 x 1080 view, 3.8 * 1920 = 7296 rounds up to 8192, and a shift of 1 halves
        // that to 4096. The product goes through the pixel count again because the factor can lift
        // it past the cap.
        size = ShadowShifted(ShadowNextPowerOfTwo(ShadowPixelCount(3.8f * static_cast<float>(longer))), resolutionShift);
    }
    else
    {
        // The larger covered side decides. A light over 0.5 x 0.25 of a 1920 x 1080 view covers
        // 960 x 270 pixels, so a spot light gets 1920 rounded up to 2048 and a point light 1024,
        // before the shift.
        const float covered = std::max(rectWidth * static_cast<float>(viewWidth), rectHeight * static_cast<float>(viewHeight));
        const float factor = lightType == kLightSpot ? 2.0f : 1.0f;
        size = ShadowShifted(ShadowNextPowerOfTwo(ShadowPixelCount(factor * covered)), resolutionShift);
    }
    const int32_t smallest = lightType == kLightDirectional ? 32 : 16;
    // Also catches a size of 0, which an empty rectangle or a large shift produces.
    if (size < smallest)
        return smallest;
    return std::min(size, GetShadowMapMaxSize(lightType, customResolution, resolutionShift));
}

void PrepareShadowCasterRenderers(const ShadowCullingData& casters, const CullResults& results,
    const SharedLightData& light)
{
    constexpr int32_t kTypeCount = CallbackRegistry::kShadowCasterCullingListCount;
    CallbackRegistry& callbacks = GetCallbackRegistry();
    // The types with callbacks are found first, so that without any the casters are not walked and
    // no list is filled.
    bool typeHasCallbacks[kTypeCount];
    bool anyType = false;
    for (int32_t type = 0; type < kTypeCount; ++type)
    {
        typeHasCallbacks[type] = callbacks.shadowCasterCulling[type].GetCount() > 0;
        anyType = anyType || typeHasCallbacks[type];
    }
    if (!anyType)
        return;
    // Each list is given the temporary allocator explicitly, so the initialisers must match the
    // number of types; an element without one would not get that allocator.
    dynamic_array<RendererInterface*> byType[kTypeCount] = {
        dynamic_array<RendererInterface*>(kMemTempAlloc), dynamic_array<RendererInterface*>(kMemTempAlloc),
        dynamic_array<RendererInterface*>(kMemTempAlloc), dynamic_array<RendererInterface*>(kMemTempAlloc),
        dynamic_array<RendererInterface*>(kMemTempAlloc), dynamic_array<RendererInterface*>(kMemTempAlloc),
        dynamic_array<RendererInterface*>(kMemTempAlloc), dynamic_array<RendererInterface*>(kMemTempAlloc),
        dynamic_array<RendererInterface*>(kMemTempAlloc), dynamic_array<RendererInterface*>(kMemTempAlloc),
        dynamic_array<RendererInterface*>(kMemTempAlloc), dynamic_array<RendererInterface*>(kMemTempAlloc)};
    for (int32_t list = 0; list < kShadowCullingTemporaryArrayCount; ++list)
    {
        // Index array `list` refers to the scene node list of the same number, so the two must be
        // walked together.
        const int32_t* indices = static_cast<const int32_t*>(casters.m_TemporaryArrays[list]);
        const SceneNodeList& nodes = results.m_Parameters.m_SceneNodeLists[list];
        if (indices == nullptr || nodes.m_Nodes == nullptr)
            continue;
        for (uint32_t i = 0; i < casters.m_TemporaryArrayCounts[list]; ++i)
        {
            // An index the node list no longer covers is a caster that left the scene.
            const int32_t index = indices[i];
            if (index < 0 || static_cast<uint64_t>(index) >= nodes.m_Count)
                continue;
            RendererInterface* renderer = nodes.m_Nodes[index].m_Renderer;
            if (renderer == nullptr)
                continue;
            const uint32_t type = renderer->GetRendererType();
            if (type < static_cast<uint32_t>(kTypeCount) && typeHasCallbacks[type])
                byType[type].push_back(renderer);
        }
    }
    // Callbacks run only after all lists are sorted by type, so each gets its type's casters in
    // one call. A type whose list stayed empty is not called.
    for (int32_t type = 0; type < kTypeCount; ++type)
    {
        if (!byType[type].empty())
            callbacks.shadowCasterCulling[type].Invoke(byType[type].data(), static_cast<int32_t>(byType[type].size()),
                &results.m_Parameters, light.worldToLocal);
    }
}
