/*
 * Takes a visible light from culling results to a drawn shadow-map texture, in two steps.
 * PrepareShadowMapData makes the light's record, works out cascades, size and format, builds the
 * caster queue and schedules the set-up job. RenderShadowMap later waits for that job, splits the
 * casters into render jobs and draws them once per cube face, cascade or spot pass, with the
 * light's command buffers run around the map and each pass. The record carries everything between
 * the steps, and the jobs hold references on it, so it may outlive the caller's own reference.
 */
#include "Runtime/Rendering/Shadows/ShadowMapRendering.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Math/Geometry/RectRounding.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Rendering/Camera/CameraMatrices.h"
#include "Runtime/Rendering/CommandBuffers/LightEventCommandBuffers.h"
#include "Runtime/Rendering/Core/ActiveGraphicsTier.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/Lights/ShadowCullingContext.h"
#include "Runtime/Rendering/Culling/RenderNodeQueueBuild.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Rendering/Renderers/BillboardCameraParams.h"
#include "Runtime/Rendering/Shadows/ShadowCasterDrawing.h"
#include "Runtime/Rendering/Shadows/ShadowCasterRenderJob.h"
#include "Runtime/Rendering/Shadows/ShadowMapData.h"
#include "Runtime/Rendering/Shadows/ShadowMapSetupJob.h"
#include "Runtime/Rendering/Shadows/ShadowSupport.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
// The light built-ins' places in the device's vector table.
constexpr int32_t kShadowWorldSpaceLightPos0 = 34;
// xyz the light's position, w one over its range; written for point lights.
constexpr int32_t kShadowLightPositionRange = 42;
// x is the depth bias. A directional light also sets y to 1 and puts its normal bias, in world
// units, in z.
constexpr int32_t kShadowLightShadowBias = 52;

// Light command-buffer events.
constexpr int32_t kLightEventBeforeShadowMap = 0;
constexpr int32_t kLightEventAfterShadowMap = 1;
// The two pass events run once per face, cascade or spot pass with that pass's mask, inside the
// two map events, which run once with the mask of the whole map.
constexpr int32_t kLightEventBeforeShadowMapPass = 4;
constexpr int32_t kLightEventAfterShadowMapPass = 5;

/// Clears colour, depth and stencil.
constexpr uint32_t kShadowMapClearAll = 7;
/// The pool's cube-map request flag.
constexpr uint32_t kShadowMapPoolCube = 0x1;
/// Filter modes.
constexpr int32_t kShadowMapFilterPoint = 0;
constexpr int32_t kShadowMapFilterBilinear = 1;
/// Bind flags every shadow-map pass adds to the caller's.
constexpr uint32_t kShadowMapBindFlags = 4 | 8;
/// The stereo keywords a caster job never draws with.
constexpr int32_t kStereoInstancingKeyword = 29;
constexpr int32_t kStereoMultiviewKeyword = 30;
/// Shader capability bit of devices that filter soft shadows well enough for the wider normal bias.
constexpr uint32_t kShadowSoftFilterShaderCap = 1u << 7;
/// How much farther soft cascaded shadows push receivers along their normals.
constexpr float kShadowSoftNormalBiasScale = 3.65f;
/// Job pointers that stay on the stack.
constexpr size_t kShadowJobStackCount = 2000 / sizeof(void*) - 1;

// The result is 1, 2 or 4, the counts PrepareShadowMapData has splits for: 3 gives 2, 7 gives 4,
// and zero or a negative count gives 1.
int32_t ClampCascadeCount(int32_t count)
{
    // From a file: anything but 2 or 4 (or more) is one cascade.
    if (count >= 4)
        return 4;
    return count >= 2 ? 2 : 1;
}

// `lower` must not exceed 1, as std::clamp needs ordered bounds; callers pass 0 or an earlier
// result of this function, which keeps to that.
float ClampSplit(float value, float lower)
{
    // NaN compares false with both bounds and would pass through std::clamp unchanged, then spread
    // into the split distances.
    if (std::isnan(value))
        return lower;
    return std::clamp(value, lower, 1.0f);
}

// The failing paths of PrepareShadowMapData come before the set-up job is scheduled, so the
// reference dropped there is the one Create made.
void DropRecord(ShadowMapData* data)
{
    if (data != nullptr)
        data->Release();
}

/// The caster lists of the light's culling as a culling output the node builder walks.
void MakeCasterOutput(const ShadowCullingData& casters, const CullResults& results, CullingOutput& out)
{
    for (int32_t list = 0; list < kSceneNodeListCount && list < kShadowCullingTemporaryArrayCount; ++list)
    {
        // The output borrows the culling's index arrays and copies nothing, so `casters` must keep
        // them alive for as long as the output is read.
        out.m_Visible[list].m_Indices = static_cast<int32_t*>(casters.m_TemporaryArrays[list]);
        const uint64_t available = results.m_Parameters.m_SceneNodeLists[list].m_Count;
        // A list without an array counts as empty, whatever its stored count says.
        const uint32_t count = out.m_Visible[list].m_Indices != nullptr ? casters.m_TemporaryArrayCounts[list] : 0;
        // Never more than the list the indices point into holds.
        out.m_Visible[list].m_Size = static_cast<int32_t>(std::min<uint64_t>(count, std::min<uint64_t>(available, INT32_MAX)));
        out.m_Visible[list].m_Capacity = out.m_Visible[list].m_Size;
    }
}

/// The colour format of a point light's cube: -1 when the device draws into none.
int32_t ChoosePointLightFormat(const GpuCapabilities& caps)
{
    if (!caps.supportsRenderToCubemap)
        return -1;
    // A device that asks for colour cubes gets that one format or none; it does not fall back to
    // the float formats below.
    if (caps.requestsColorPointLightShadows)
        return caps.supportsRenderTextureFormat[kRTFormatColor8888] ? kRTFormatColor8888 : -1;
    // Tried in order of preference, and the first one the device can render to wins.
    for (const int32_t format : {kRTFormatColorFloat1, kRTFormatColorFloat2, kRTFormatColorHalf1})
        if (caps.supportsRenderTextureFormat[format])
            return format;
    return -1;
}

// Keeps the write and the dirty mark together for bias changes made between passes, after the
// other light built-ins were already marked.
void SetLightShadowBias(BuiltinShaderParamValues& builtins, const Vector4f& bias)
{
    builtins.GetWritableVectorParam(kShadowLightShadowBias) = bias;
    builtins.SetDirty();
}

/// Runs a light event's command buffers for `mask`.
void RunLightEvent(ShadowMapData& data, int32_t event, int32_t mask, GlobalShaderState& context)
{
    if (data.m_Light != nullptr)
        ExecuteLightEventCommandBuffers(*data.m_Light, event, mask, context, data.m_CasterQueue);
}

/// Hands one group of caster jobs to the device, each with its own copy of the pass context.
void RunCasterJobs(GfxDevice& device, ShadowMapData& data, RenderJobContext** jobs, int32_t count,
    GlobalShaderState& context)
{
    // A null group is what RenderShadowMap passes when its jobs could not all be made: the pass
    // then keeps its cleared content.
    if (jobs == nullptr || count <= 0)
        return;
    for (int32_t j = 0; j < count; ++j)
    {
        ShadowCasterRenderJob& job = static_cast<ShadowCasterRenderJob&>(*jobs[j]);
        // The job already got a copy when it was created, but the light's command buffers have run
        // with `context` since then, so the copy is taken again just before drawing.
        job.m_PassContext.CopyFrom(context);
        job.m_PassContext.GetKeywords().Disable(kStereoInstancingKeyword);
        job.m_PassContext.GetKeywords().Disable(kStereoMultiviewKeyword);
        // The device releases the reference it is handed once the job ran.
        job.AddReference();
    }
    // The jobs own their copies of the context from here on, so the caller may go on changing
    // `context` for the next face or cascade.
    device.ExecuteRenderJobs(count, &RenderShadowCasterJob, jobs, &data, &data.m_SetupFence);
}

// A bias of 0.05 becomes 0.1 with OpenGL's clip space and stays 0.05 otherwise.
float ShadowDepthBiasScale()
{
    // A -1..1 depth range spreads the same distance over twice the values.
    return GetGpuCapabilities().usesOpenGLClipSpace ? 2.0f : 1.0f;
}
} // namespace

// `casterOutput` belongs to the caller because the returned build's jobs still read it: it must
// stay in place until ExecuteRenderNodeQueueJobs has run. The callbacks are handed the filled
// output before the renderers are prepared and the queue is built from it. A null result means
// there is no build to execute.
RenderNodeBuild* BuildShadowCasterQueue(CullResults& results, const ShadowCullingData& casters, SharedLightData& light,
    RenderNodeQueue& queue, CullingOutput& casterOutput)
{
    MakeCasterOutput(casters, results, casterOutput);
    GetCallbackRegistry().cullingOutput.Invoke(casterOutput, results.m_Parameters.m_SceneNodeLists);
    PrepareShadowCasterRenderers(casters, results, light);
    return BuildRenderNodeQueue(queue, results.m_Parameters.m_SceneNodeLists, casterOutput, results.m_LODActivityTables.data(),
        static_cast<uint32_t>(results.m_LODActivityTables.size()), 0);
}

// Returns a record with one reference, its set-up job scheduled, or null when the light has
// nothing to draw or a step fails. On failure the record is dropped here, so the caller has
// nothing to release.
ShadowMapData* PrepareShadowMapData(CullResults& results, const VisibleLight& light, const MinMaxAABB* casterBounds)
{
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    if (casterBounds == nullptr || light.m_LightData == nullptr || results.m_ShadowCullingInput == nullptr)
        return nullptr;
    // Bounds that start at +infinity and -infinity and were never grown mean that no caster was
    // found, so no record is made.
    if ((casterBounds->m_Min.x == kInfinity && casterBounds->m_Min.y == kInfinity && casterBounds->m_Min.z == kInfinity) ||
        (casterBounds->m_Max.x == -kInfinity && casterBounds->m_Max.y == -kInfinity && casterBounds->m_Max.z == -kInfinity))
        return nullptr;
    const int32_t cullingIndex = light.m_ShadowCullingIndex;
    if (cullingIndex < 0 || static_cast<size_t>(cullingIndex) >= results.m_ShadowCullingData.size())
        return nullptr;
    ShadowCullingData& casters = results.m_ShadowCullingData[static_cast<size_t>(cullingIndex)];
    // The caster arrays are filled under this fence; reading them or their counts earlier would
    // race with the culling.
    SyncFence(casters.m_Fence);

    SharedLightData& lightData = *light.m_LightData;
    const ShadowCullingContext& camera = *static_cast<const ShadowCullingContext*>(results.m_ShadowCullingInput);
    ShadowMapData* data = ShadowMapData::Create(camera, lightData, casterBounds);
    if (data == nullptr)
        return nullptr;
    data->m_Replacement = ShaderReplacement {results.m_ReplacementShader, results.m_ReplacementTagID};

    // Cascades and their splits over the shadowed range.
    const QualitySettings* qualitySettings = GetQualitySettingsForReading();
    const TierGraphicsSettings* tier = GetActiveTierSettings();
    const float nearClip = camera.m_NearClip;
    const float farClip = camera.m_ShadowDistance;
    data->m_CascadeCount = 1;
    data->m_SplitFractions[0] = 0.0f;
    // Other light types, orthographic cameras and tiers without cascades keep the single cascade
    // set above, whose one split runs from the near plane to the shadow distance.
    if (lightData.m_Type == kLightDirectional && camera.m_Orthographic == 0 && data->m_UseCascadedShadowMaps &&
        qualitySettings != nullptr)
    {
        const QualitySetting& quality = qualitySettings->GetCurrent();
        data->m_CascadeCount = ClampCascadeCount(quality.shadowCascades);
        if (data->m_CascadeCount == 2)
        {
            data->m_SplitFractions[1] = ClampSplit(quality.shadowCascade2Split, 0.0f);
        }
        else if (data->m_CascadeCount == 4)
        {
            // Each boundary at least the one before it: a file's splits out of order still rise.
            data->m_SplitFractions[1] = ClampSplit(quality.shadowCascade4Split.x, 0.0f);
            // Splits of 0.5, 0.2 and 0.7 become 0.5, 0.5 and 0.7: the second cascade ends up with
            // no depth, but the order holds.
            data->m_SplitFractions[2] = ClampSplit(quality.shadowCascade4Split.y, data->m_SplitFractions[1]);
            data->m_SplitFractions[3] = ClampSplit(quality.shadowCascade4Split.z, data->m_SplitFractions[2]);
        }
    }
    const int32_t cascades = data->m_CascadeCount;
    data->m_SplitFractions[cascades] = 1.0f;
    data->m_SplitDistances[0] = nearClip;
    data->m_SplitDistances[cascades] = farClip;
    // With a near plane of 1 and a shadow distance of 101, a fraction of 0.25 puts the boundary at
    // 1 + 0.25 * 100 = 26.
    for (int32_t i = 1; i < cascades; ++i)
        data->m_SplitDistances[i] = nearClip + data->m_SplitFractions[i] * (farClip - nearClip);
    data->m_CustomResolution = lightData.m_Shadows.m_CustomResolution;
    // Level 3 gives shift 0 and level 0 gives shift 3; the clamp keeps a level outside 0 to 3 from
    // producing a shift beyond that range.
    data->m_ResolutionShift = 3 - std::clamp(lightData.GetShadowResolution(), 0, 3);
    if (data->m_ShadowProjection == 1)
        data->CopyStableFitMatrices();
    // Slots past the cascades keep rising, just beyond the shadow distance.
    for (int32_t i = cascades + 1; i <= kShadowMapMaxCascades; ++i)
    {
        // With one cascade ending at 100 the remaining distances are 101, 102.01 and about 103.03,
        // and the fractions 1.01, 1.0201 and about 1.0303.
        data->m_SplitDistances[i] = data->m_SplitDistances[i - 1] * 1.01f;
        data->m_SplitFractions[i] = data->m_SplitFractions[i - 1] * 1.01f;
    }
    for (Vector4f& sphere : data->m_SplitSpheres)
        sphere = Vector4f(0.0f, 0.0f, 0.0f, -kInfinity);
    data->ClearWorldToShadowFrom(cascades);

    // Read by the build's jobs until this function has executed them.
    CullingOutput casterOutput;
    RenderNodeBuild* build = BuildShadowCasterQueue(results, casters, lightData, data->m_CasterQueue, casterOutput);
    if (build == nullptr)
    {
        DropRecord(data);
        return nullptr;
    }
    data->m_DepthFormat = tier != nullptr && tier->prefer32BitShadowMaps ? 2 : 1;

    // The light's screen rectangle; a stereo camera sizes for the larger eye.
    float rectWidth = light.m_ScreenRects[0][2];
    float rectHeight = light.m_ScreenRects[0][3];
    if (camera.m_Stereo != 0)
    {
        rectWidth = std::max(rectWidth, light.m_ScreenRects[1][2]);
        rectHeight = std::max(rectHeight, light.m_ScreenRects[1][3]);
    }
    // The viewport is clamped before the casts, as converting a float too large for int32_t is
    // undefined behaviour.
    const int32_t size = CalculateShadowMapSize(static_cast<int32_t>(std::clamp(camera.m_ViewportWidth, 0.0f, 65536.0f)),
        static_cast<int32_t>(std::clamp(camera.m_ViewportHeight, 0.0f, 65536.0f)), lightData.m_Type, rectWidth, rectHeight,
        data->m_ResolutionShift, data->m_CustomResolution);
    data->m_Width = size;
    data->m_Height = size;

    const GpuCapabilities& caps = GetGpuCapabilities();
    if (lightData.m_Type == kLightPoint)
    {
        const int32_t format = ChoosePointLightFormat(caps);
        if (format < 0)
        {
            // The build exists by now, and its jobs read `casterOutput` on this stack and fill the
            // record's queue, so they are executed even though the result is thrown away.
            ExecuteRenderNodeQueueJobs(build);
            DropRecord(data);
            return nullptr;
        }
        data->m_ColorFormat = format;
        data->m_IsCube = true;
    }
    else
    {
        // Two cascades need half the area: a 2048 map becomes 2048 by 1024, room for two square
        // tiles of 1024. One or four cascades keep the square.
        if (cascades == 2)
            data->m_Height = data->m_Width / 2;
        // The native shadow format needs both hardware comparison and render-target support;
        // lacking either, the map is a plain depth texture.
        data->m_ColorFormat =
            caps.hasNativeShadowCompare && caps.supportsRenderTextureFormat[kRTFormatShadowMap] ? kRTFormatShadowMap : kRTFormatDepth;
        data->m_IsCube = false;
    }
    if (!ExecuteRenderNodeQueueJobs(build))
    {
        DropRecord(data);
        return nullptr;
    }
    data->m_ReversedZ = caps.usesReversedZBuffer;
    // Comes last because the job works on the record: the fields set above must be final by now,
    // and whoever reads its results has to wait on m_SetupFence first.
    ScheduleJob(data->m_SetupFence, &ShadowMapSetupJob, data);
    return data;
}

// Returns the drawn texture, still taken from the temporary pool, or null when there is no device,
// pool, light or texture. Changes the device's light built-ins, matrices, viewport and render
// target; only the backface mode and the billboard values are put back.
RenderTexture* RenderShadowMap(ShadowMapData& data, GlobalShaderState& context, uint32_t setActiveFlags)
{
    GfxDevice* device = GetGfxDevice();
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    if (device == nullptr || pool == nullptr || data.m_Light == nullptr)
        return nullptr;
    // Every device of this system draws shadow depth in 16 bits.
    const int32_t depthFormat = 1;
    RenderTexture* texture = pool->GetTempBufferForEye(data.m_Width, data.m_Height, depthFormat, data.m_ColorFormat,
        data.m_IsCube ? kShadowMapPoolCube : 0u, 0, 1, 0);
    if (texture == nullptr)
        return nullptr;
    texture->SetName(kShadowMapTextureName);
    const GpuCapabilities& caps = GetGpuCapabilities();
    // Bilinear filtering applies to the native shadow format alone, and there when the device asks
    // for it, cascades are on or the light's shadow type is above 1. The plain depth and colour
    // formats are point sampled.
    const bool filtered = data.m_ColorFormat == kRTFormatShadowMap &&
        (caps.requestsFilteredShadowMaps || data.m_UseCascadedShadowMaps || data.m_Light->m_Shadows.m_Type > 1);
    texture->SetFilterMode(filtered ? kShadowMapFilterBilinear : kShadowMapFilterPoint);
    // The pool may hand out a texture without its device resources; when they can't be made, it
    // goes back to the pool here because the caller never sees it.
    if (!texture->IsCreated() && !texture->Create())
    {
        pool->ReleaseTempBuffer(texture);
        return nullptr;
    }

    const int32_t lightType = data.m_Light->m_Type;
    // One bit per pass the light type can have, for the events that concern the whole map.
    const int32_t wholeMask = lightType == kLightPoint   ? kShadowPassMaskPointFaces
        : lightType == kLightDirectional ? kShadowPassMaskDirectionalCascades
                                         : kShadowPassMaskSpot;
    // The position, direction, biases, caster parts, matrices and tiles read below are the set-up
    // job's results, so none of them may be touched before this wait.
    SyncFence(data.m_SetupFence);

    BuiltinShaderParamValues& builtins = device->GetBuiltinParamValues();
    const float biasScale = ShadowDepthBiasScale();
    if (lightType == kLightDirectional)
    {
        // w tells the two kinds of light apart: 0 with a direction, 1 with a position.
        builtins.GetWritableVectorParam(kShadowWorldSpaceLightPos0) = Vector4f(data.m_Direction.x, data.m_Direction.y, data.m_Direction.z, 0.0f);
    }
    else
    {
        builtins.GetWritableVectorParam(kShadowWorldSpaceLightPos0) = Vector4f(data.m_Position.x, data.m_Position.y, data.m_Position.z, 1.0f);
        if (lightType == kLightPoint)
        {
            // A range of zero or less stores 0 instead of dividing by it.
            builtins.GetWritableVectorParam(kShadowLightPositionRange) = Vector4f(data.m_Position.x, data.m_Position.y,
                data.m_Position.z, data.m_Range > 0.0f ? 1.0f / data.m_Range : 0.0f);
            // The faces of a point light share one bias, so it is set once here; spot and
            // directional lights set theirs when they draw, once their matrices are in place.
            SetLightShadowBias(builtins, Vector4f(data.m_Bias * biasScale, 0.0f, 0.0f, 0.0f));
        }
    }
    builtins.SetDirty();

    // The caster jobs: as many per group as the casters and the device allow, each group drawing
    // every caster again.
    const int32_t partCount = static_cast<int32_t>(std::min<size_t>(data.m_Parts.size(), INT32_MAX));
    // Rounds up, and gives at least one job, so a light without casters still runs one empty job
    // per group.
    const int32_t wanted = std::max((partCount + kShadowCasterPartsPerJob - 1) / kShadowCasterPartsPerJob, 1);
    // The device may allow fewer jobs than wanted; the lower bound of 1 also keeps the division by
    // `perGroup` below from dividing by zero.
    const int32_t perGroup = std::clamp(std::min(wanted, device->GetRenderJobCount(partCount)), 1, 64);
    const int32_t groups = lightType == kLightPoint ? kShadowMapCubeFaces
        : lightType == kLightDirectional            ? data.m_ProducedCascades
                                                    : 1;
    // With 8-byte pointers the stack array holds 249 jobs: six faces of 41 jobs (246) fit, six of
    // 42 (252) take the heap.
    const int32_t jobCount = perGroup * std::max(groups, 0);
    RenderJobContext* stackJobs[kShadowJobStackCount];
    RenderJobContext** jobs = stackJobs;
    if (static_cast<size_t>(jobCount) > kShadowJobStackCount)
        jobs = static_cast<RenderJobContext**>(
            AllocateMemory(sizeof(RenderJobContext*) * static_cast<size_t>(jobCount), alignof(void*), kMemTempAlloc));
    int32_t madeJobs = 0;
    if (jobs != nullptr)
    {
        const BuildSettings* build = GetBuildSettings();
        // Dynamic batching is left off while graphics jobs are on, whatever the build settings
        // say.
        const bool dynamicBatching = build != nullptr && build->IsDynamicBatchingEnabled() && !context.AreGraphicsJobsEnabled();
        const int32_t chunk = partCount / perGroup;
        const ShadowCasterPart* parts = data.m_Parts.data();
        // The second condition ends the loop once a group came out short, as the failed allocation
        // leaves `madeJobs` behind the group's start.
        for (int32_t group = 0; group < groups && madeJobs == group * perGroup; ++group)
        {
            for (int32_t j = 0; j < perGroup; ++j)
            {
                // Each job takes its own reference on the record, so the record lives until the
                // last job is gone, even if the caller releases it first.
                ShadowCasterRenderJob* job = ShadowCasterRenderJob::Create(context, group, dynamicBatching, &data);
                if (job == nullptr)
                    break;
                const int32_t first = j * chunk;
                // The last job takes the remainder: 10 parts over 3 jobs give a chunk of 3 and the
                // ranges [0, 3), [3, 6) and [6, 10).
                const int32_t end = j == perGroup - 1 ? partCount : (j + 1) * chunk;
                job->AssignParts(parts + first, parts + end);
                jobs[madeJobs++] = job;
            }
        }
        // Without memory for every job no group draws: a map missing some casters would cast
        // wrong shadows, none casts none.
        if (madeJobs != jobCount)
        {
            for (int32_t j = 0; j < madeJobs; ++j)
                jobs[j]->Release();
            madeJobs = 0;
        }
    }
    // The jobs of a group lie next to each other in the array, so group 2 with 3 jobs each starts
    // at index 6. A null result means that nothing is drawn.
    const auto groupJobs = [&](int32_t group, int32_t& count) -> RenderJobContext** {
        count = madeJobs == jobCount ? perGroup : 0;
        return count > 0 ? jobs + group * perGroup : nullptr;
    };

    // Kept so that the caller's mode can be put back after the passes.
    const bool previousBackface = device->GetUserBackfaceMode();
    device->SetUserBackfaceMode(lightType == kLightPoint);
    const uint32_t bindFlags = setActiveFlags | kShadowMapBindFlags;
    const ColorRGBAf white(1.0f, 1.0f, 1.0f, 1.0f);
    // Billboard casters turn towards the light while it draws; the camera's values come back after.
    BillboardCameraParamsScope billboards(context.GetKeywords(), builtins);

    if (lightType == kLightPoint)
    {
        for (int32_t face = 0; face < kShadowMapCubeFaces; ++face)
        {
            RenderTexture::SetActive(texture, 0, face, 0, bindFlags);
            device->Clear(kShadowMapClearAll, white, 1.0f, 0);
            // Runs once for the map, but only after the first face is bound and cleared; earlier,
            // its commands would go to the caller's target and the clear would wipe anything drawn
            // into the face.
            if (face == 0)
                RunLightEvent(data, kLightEventBeforeShadowMap, wholeMask, context);
            // A point light gives the billboards its position with an identity matrix; the other
            // types give their view matrix and a zero position.
            billboards.Set(true, Matrix4x4f::identity, data.m_Position);
            device->SetProjectionMatrix(data.m_FaceProjection[face]);
            device->SetViewMatrix(data.m_FaceView[face]);
            // Follows both matrix calls, as it has only the device to work from and would
            // otherwise see the previous face's matrices.
            UpdateDeviceCameraClipPlanes(*device);
            const int32_t mask = 1 << face;
            RunLightEvent(data, kLightEventBeforeShadowMapPass, mask, context);
            int32_t count = 0;
            RenderJobContext** group = groupJobs(face, count);
            RunCasterJobs(*device, data, group, count, context);
            RunLightEvent(data, kLightEventAfterShadowMapPass, mask, context);
            billboards.Restore();
        }
    }
    else if (lightType == kLightSpot)
    {
        RenderTexture::SetActive(texture, 0, -1, 0, bindFlags);
        device->Clear(kShadowMapClearAll, white, 1.0f, 0);
        RunLightEvent(data, kLightEventBeforeShadowMap, wholeMask, context);
        device->SetProjectionMatrix(data.m_SpotProjection);
        device->SetViewMatrix(data.m_SpotView);
        UpdateDeviceCameraClipPlanes(*device);
        billboards.Set(false, data.m_SpotView, Vector3f(0.0f, 0.0f, 0.0f));
        // On a reversed depth buffer nearer is larger: the bias pushes the other way.
        const float bias = data.m_Bias * biasScale * (data.m_ReversedZ ? -1.0f : 1.0f);
        SetLightShadowBias(builtins, Vector4f(bias, 0.0f, 0.0f, 0.0f));
        RunLightEvent(data, kLightEventBeforeShadowMapPass, kShadowPassMaskSpot, context);
        int32_t count = 0;
        RenderJobContext** group = groupJobs(0, count);
        RunCasterJobs(*device, data, group, count, context);
        RunLightEvent(data, kLightEventAfterShadowMapPass, kShadowPassMaskSpot, context);
        billboards.Restore();
    }
    else if (lightType == kLightDirectional)
    {
        RenderTexture::SetActive(texture, 0, -1, 0, bindFlags);
        device->Clear(kShadowMapClearAll, white, 1.0f, 0);
        RunLightEvent(data, kLightEventBeforeShadowMap, wholeMask, context);
        // The wider normal bias needs soft shadows on the light, the device's filter, cascades on
        // and a quality level that allows soft shadows; if one is missing, the light's own bias is
        // used.
        const bool softNormalBias = data.m_LightShadows == kLightShadowsSoft && (caps.shaderCaps & kShadowSoftFilterShaderCap) != 0 &&
            data.m_UseCascadedShadowMaps && SoftShadowsEnabled(data.m_QualityShadows, data.m_ShadowDistance);
        // Still in texels here: a normal bias of 0.4 becomes 0.4 * 3.65 = 1.46 for soft shadows,
        // and with texels of 0.1 world units the shader gets 0.146.
        const float normalBias = data.m_NormalBias * (softNormalBias ? kShadowSoftNormalBiasScale : 1.0f);
        for (int32_t row = 0; row < data.m_TilesY; ++row)
        {
            for (int32_t column = 0; column < data.m_TilesX; ++column)
            {
                // Tiles are numbered row by row: with two per row, column 0 of row 1 is cascade 2,
                // at x 0 and one tile height down the y axis.
                const int32_t cascade = row * data.m_TilesX + column;
                // Skips tiles with no cascade behind them, which keep the cleared far value. The
                // first two checks must come before the array access, as they keep the index in
                // bounds.
                if (cascade >= data.m_ProducedCascades || cascade >= kShadowMapMaxCascades || !data.m_Cascades[cascade].m_Enabled)
                    continue;
                const ShadowCascadeData& cascadeData = data.m_Cascades[cascade];
                device->SetProjectionMatrix(cascadeData.m_Projection);
                device->SetViewMatrix(cascadeData.m_View);
                UpdateDeviceCameraClipPlanes(*device);
                billboards.Set(false, cascadeData.m_View, Vector3f(0.0f, 0.0f, 0.0f));
                // Read back after SetProjectionMatrix, so it is this cascade's value in the
                // device's own convention. Element (2, 2) scales view depth to clip depth and
                // turns the bias into the same units, with its sign following the depth direction.
                const float p22 = device->GetDeviceProjectionMatrix().Get(2, 2);
                SetLightShadowBias(builtins, Vector4f(-data.m_Bias * p22, 1.0f,
                    normalBias * std::max(cascadeData.m_TexelSizeX, cascadeData.m_TexelSizeY), 0.0f));
                // The viewport confines the cascade to its tile, since all cascades share one
                // texture that was cleared once, before the loop.
                const RectInt tile {column * data.m_TileWidth, row * data.m_TileHeight, data.m_TileWidth, data.m_TileHeight};
                device->SetViewport(tile);
                // One cascade keeps its outermost texel ring cleared, so receivers past the map's
                // edge sample the far value.
                if (data.m_CascadeCount == 1)
                    device->SetScissorRect(RectInt {tile.x + 1, tile.y + 1, tile.width - 2, tile.height - 2});
                const int32_t mask = GetShadowPassMask(kLightEventDirectionalLight, cascade);
                RunLightEvent(data, kLightEventBeforeShadowMapPass, mask, context);
                int32_t count = 0;
                RenderJobContext** group = groupJobs(cascade, count);
                RunCasterJobs(*device, data, group, count, context);
                RunLightEvent(data, kLightEventAfterShadowMapPass, mask, context);
                // The after-pass event above still runs under the scissor; it is lifted here so
                // that the whole-map event and later drawing are not cut.
                if (data.m_CascadeCount == 1)
                    device->DisableScissor();
            }
        }
        billboards.Restore();
    }

    device->SetUserBackfaceMode(previousBackface);
    RunLightEvent(data, kLightEventAfterShadowMap, wholeMask, context);
    // Drops the references from Create. A job the device still has to run survives on the one
    // RunCasterJobs added.
    for (int32_t j = 0; j < madeJobs; ++j)
        jobs[j]->Release();
    if (jobs != stackJobs)
        FreeMemory(jobs, kMemTempAlloc);
    return texture;
}
