#include "Runtime/Rendering/RenderLoops/ForwardObjectLighting.h"

#include <algorithm>

#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Rendering/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Rendering/Lighting/LightProbeProxyVolumeManager.h"
#include "Runtime/Rendering/Lighting/LightmapSettings.h"
#include "Runtime/Rendering/Culling/VisibleLightList.h"
#include "Runtime/Rendering/Lighting/Lightmaps/SharedLightmapData.h"
#include "Runtime/Rendering/Lighting/PerObjectLights.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Rendering/Lighting/PerObject/LightProbeNodeBinding.h"
#include "Runtime/Rendering/Lighting/PerObject/NodeLightingQueries.h"
#include "Runtime/Rendering/Lighting/PerObject/PerObjectTextureBinding.h"
#include "Runtime/Rendering/Lighting/PerObject/WorldTransformSign.h"
#include "Runtime/Rendering/Lighting/ReflectionProbes.h"
#include "Runtime/Rendering/RenderSettings/RenderSettings.h"
#include "Runtime/Rendering/Shaders/Passes/PassTypes.h"

namespace
{
bool IsMirrored(const RenderNode& node)
{
    return (node.GetTransformType() & kTransformTypeOddNegativeScale) != 0;
}

SharedLightmapData* TakeSceneLightmaps()
{
    if (LightmapSettings* settings = GetLightmapSettings())
        return settings->GetSharedLightmapData();
    // Without settings no object is lightmapped: an empty table clears the lightmap state alike.
    // One table serves every frame (it is never written), so a world without settings does not
    // allocate one per render loop. It lives as long as the process, under the general label that
    // the renderer's leak accounting leaves out.
    static SharedLightmapData* const empty = SharedLightmapData::Create(kMemDefault);
    if (empty != nullptr)
        empty->AddRef();
    return empty;
}

/// Quality "shadowmaskMode" 1: shadow masks mixed by distance.
bool IsDistanceShadowmaskMode()
{
    const QualitySettings* settings = GetQualitySettingsForReading();
    return settings != nullptr && settings->GetCurrent().shadowmaskMode == 1;
}

int32_t QualityPixelLightCount()
{
    const QualitySettings* settings = GetQualitySettingsForReading();
    return settings != nullptr ? settings->GetCurrent().pixelLightCount : 0;
}

const ForwardLightSet* const kLightsNotComputed = reinterpret_cast<const ForwardLightSet*>(alignof(ForwardLightSet));

/// The light keywords a set draws with: the main light's type and cookie, and VERTEXLIGHT_ON.
uint32_t LightKeywordClass(const ForwardLightSet* set)
{
    if (set == nullptr)
        return 0;
    uint32_t bits = set->vertexLightCount > 0 ? 1u : 0u;
    if (set->mainLight != nullptr && set->mainLight->m_LightData != nullptr)
    {
        const SharedLightData& main = *set->mainLight->m_LightData;
        bits |= (uint32_t(main.m_Type + 1) << 2) | (main.hasCookie != 0 ? 2u : 0u);
    }
    return bits;
}
/// The light keywords the eight-light arrays set: SPOT with a spot light among them, else POINT
/// with a local light.
uint32_t EightLightKeywordClass(const ForwardLightSet* set)
{
    if (set == nullptr)
        return 0;
    const int32_t count = std::min(set->vertexLightCount, kForwardEightLightCount);
    const VisibleLight* const* lights = set->GetVertexLights();
    uint32_t bits = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        if (lights[i]->m_LightData == nullptr)
            continue;
        const LightShaderRecord& record = lights[i]->m_LightData->shaderRecord;
        if (record.spotAngle > 0.0f)
            return 2;
        if (record.type != kLightDirectional)
            bits = 1;
    }
    return bits;
}
} // namespace

ForwardObjectLighting::ForwardObjectLighting(RenderBatcher& batcher, const ForwardRangeLights& lights)
    : m_Batcher(batcher)
    , m_Lightmaps(TakeSceneLightmaps())
    , m_ProbeOcclusionFromProbes(IsDistanceShadowmaskMode())
    , m_ProbeOcclusion(batcher)
    , m_Lights(lights)
    , m_MaxPixelLights(QualityPixelLightCount())
    , m_LightBindings(batcher)
{
    if (m_Lights.sets == nullptr || m_Lights.lists == nullptr || m_Lights.lights == nullptr ||
        m_Lights.nodes == nullptr || m_Lights.lists->offsets.empty())
        m_Lights = ForwardRangeLights {};
    else
        m_NodeLights.resize_initialized(m_Lights.lists->offsets.size() - 1, kLightsNotComputed);
    InitLightProbeContext(m_Probes, GetLightmapSettings(), GetRenderSettings());
    const LightProbeProxyVolumeManager* volumes = GetLightProbeProxyVolumeManager();
    m_Volumes = volumes != nullptr && volumes->IsActive() ? volumes : nullptr;
    if (const ReflectionProbes* reflections = GetReflectionProbes())
        m_Reflections = &reflections->GetSnapshot();
    InitStates();
}

ForwardObjectLighting::ForwardObjectLighting(RenderBatcher& batcher, const ForwardObjectLighting& prepared)
    : m_Batcher(batcher)
    , m_Prepared(&prepared)
    , m_Probes(prepared.m_Probes)
    , m_Lightmaps(prepared.m_Lightmaps)
    , m_Volumes(prepared.m_Volumes)
    , m_Reflections(prepared.m_Reflections)
    , m_ProbeOcclusionFromProbes(prepared.m_ProbeOcclusionFromProbes)
    , m_ProbeOcclusion(batcher)
    , m_Lights(prepared.m_Lights)
    , m_MaxPixelLights(prepared.m_MaxPixelLights)
    , m_LightBindings(batcher)
{
    InitStates();
}

void ForwardObjectLighting::InitStates()
{
    m_LightmapScaleOffset.Init(m_Batcher);
    m_LodFade.Init(m_Batcher);
    m_SH.Init(m_Batcher);
    m_ProbeVolume.Init(m_Batcher, GetDefaultLightProbeProxyVolumeRenderData());
    m_Reflection.Init(m_Batcher);
}

ForwardObjectLighting::~ForwardObjectLighting()
{
    // A render job's lighting borrows the range's lightmaps.
    if (m_Lightmaps != nullptr && m_Prepared == nullptr)
        m_Lightmaps->Release();
}

bool ForwardObjectLighting::SharesPassState(const RenderNode& first, const RenderNode& next)
{
    return first.m_RendererData.m_LightmapIndex[0] == next.m_RendererData.m_LightmapIndex[0] &&
        first.m_RendererData.m_LightmapIndex[1] == next.m_RendererData.m_LightmapIndex[1] &&
        GetLodFadeSignClass(first.m_LODFade) == GetLodFadeSignClass(next.m_LODFade) && IsMirrored(first) == IsMirrored(next);
}

bool ForwardObjectLighting::IsVertexLitPass(int32_t passType)
{
    return passType == kPassTypeVertex || passType == kPassTypeVertexLM || passType == kPassTypeVertexLMRGBM;
}

void ForwardObjectLighting::PrepareLightSet(uint32_t index, int32_t passType)
{
    if (IsVertexLitPass(passType))
        VertexLitLightsOf(index);
    else
        LightsOf(index);
}

const ForwardLightSet* ForwardObjectLighting::PreparedSet(const dynamic_array<const ForwardLightSet*>& sets, uint32_t index)
{
    // A set the range did not prepare is drawn without: the range's tables are not written here.
    return index < sets.size() && sets[index] != kLightsNotComputed ? sets[index] : nullptr;
}

const ForwardLightSet* ForwardObjectLighting::LightsOf(uint32_t index)
{
    if (m_Prepared != nullptr)
        return PreparedSet(m_Prepared->m_NodeLights, index);
    if (index >= m_NodeLights.size())
        return nullptr;
    if (m_NodeLights[index] == kLightsNotComputed)
        m_NodeLights[index] = ComputeLights(index, 0);
    return m_NodeLights[index];
}

const ForwardLightSet* ForwardObjectLighting::VertexLitLightsOf(uint32_t index)
{
    if (m_Prepared != nullptr)
        return PreparedSet(m_Prepared->m_NodeVertexLitLights, index);
    if (index >= m_NodeLights.size())
        return nullptr;
    if (m_NodeVertexLitLights.empty())
        m_NodeVertexLitLights.resize_initialized(m_NodeLights.size(), kLightsNotComputed);
    if (m_NodeVertexLitLights[index] == kLightsNotComputed)
        m_NodeVertexLitLights[index] = ComputeLights(index, kForwardLightsVertexLit);
    return m_NodeVertexLitLights[index];
}

const ForwardLightSet* ForwardObjectLighting::ComputeLights(uint32_t index, uint8_t flags)
{
    const RenderNode& node = m_Lights.nodes[index];
    const uint32_t* offsets = m_Lights.lists->offsets.data();
    const uint32_t begin = offsets[index] & kPerObjectLightsOffsetMask;
    const uint32_t end = offsets[index + 1] & kPerObjectLightsOffsetMask;
    // The set's SH holds only the lights folded into it: the object's probe or ambient SH is the SH
    // state's, to which they are added. Without probe mode every light reaches it unoccluded.
    ForwardLightSetSettings settings;
    settings.flags = flags;
    settings.maxPixelLights = m_MaxPixelLights;
    settings.probes = &m_NoAmbient;
    // A node's list may name lights of the off-screen kinds: they still light it.
    return ComputeForwardLightSet(*m_Lights.sets, m_Lights.lists->entries.data() + begin, int32_t(end - begin),
        *m_Lights.lights, node, false, 0.0f, settings);
}

bool ForwardObjectLighting::SharesLightKeywords(uint32_t first, uint32_t next, bool vertexLit)
{
    if (vertexLit)
        return EightLightKeywordClass(VertexLitLightsOf(first)) == EightLightKeywordClass(VertexLitLightsOf(next));
    return LightKeywordClass(LightsOf(first)) == LightKeywordClass(LightsOf(next));
}

void ForwardObjectLighting::ApplyObject(uint32_t index, const RenderNode& node, GlobalShaderState& context,
    int32_t passType)
{
    const bool probes = RenderNodeUsesLightProbes(node, m_Probes.m_Coefficients != nullptr, m_Volumes != nullptr);
    m_LightmapScaleOffset.Apply(node);
    // The lightmapped vertex-lit passes read the baked rectangle as a matrix.
    if (passType == kPassTypeVertexLM || passType == kPassTypeVertexLMRGBM)
        ApplyLightmapMatrix(m_Batcher, node);
    m_LodFade.Set(node.m_LODFade);
    const bool vertexLit = IsVertexLitPass(passType);
    const ForwardLightSet* lights = vertexLit ? VertexLitLightsOf(index) : LightsOf(index);
    ApplyLightProbeSH(m_SH, m_Probes, node, probes, lights != nullptr ? &lights->sh : nullptr);

    const int16_t volume = m_Volumes != nullptr ? node.m_LightProbeProxyVolumeIndex : int16_t(-1);
    if (volume != m_ProbeVolume.GetLastIndex())
    {
        m_ProbeVolume.Update(volume,
            volume != -1 ? m_Volumes->GetRenderDataAt(volume) : GetDefaultLightProbeProxyVolumeRenderData());
    }

    if (m_Reflections != nullptr)
    {
        ReflectionProbeBlendData blend;
        ResolveReflectionProbeBlend(node, *m_Reflections, m_Reflections->defaultBlendData, blend);
        m_Reflection.Update(blend);
    }
    else
        m_Reflection.UpdateCleared();

    // The shadow-mask occlusion of probes replaces the baked shadow mask of unlightmapped objects
    // only where the quality level mixes shadow masks by distance.
    const bool occlusionFromProbes = m_ProbeOcclusionFromProbes && probes &&
        node.m_RendererData.m_LightmapIndex[0] == kLightmapIndexNone;
    ApplyLightProbeOcclusion(m_ProbeOcclusion, m_Probes, node, occlusionFromProbes);

    // A vertex-lit pass lights the object with up to eight lights of its vertex-lit set in view
    // space; every slot it does not fill is black, whatever an earlier object left there.
    if (vertexLit)
    {
        if (lights != nullptr)
        {
            SetupVertexLitLights(*lights, m_LightBindings, context);
            m_NoLightsSent = false;
        }
        else
            ApplyNoLights(context);
        return;
    }
    // An "ALWAYS" pass is drawn unlit: no light reaches it, whatever an earlier object left.
    if (passType == kPassTypeAlways)
    {
        ApplyNoLights(context);
        context.GetKeywords().Disable(kKeywordVertexLightOn);
        return;
    }
    // The base pass's lights: the main light, the vertex lights and (with the SH above) the lights
    // folded into the SH; the additive passes take the per-pixel lights one by one. An object
    // without lights (or a view without any) gets no main light and no vertex lights.
    if (lights != nullptr)
    {
        if (lights->mainLight == nullptr)
            ClearLightTypeKeywords(context.GetKeywords());
        SetupVertexAndMainLights(*lights, m_LightBindings, context, ForwardLightDefaultTextures {});
        m_NoLightsSent = false;
    }
    else
    {
        m_LightBindings.SetVector(kBuiltinVecWorldSpaceLightPos0, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
        m_LightBindings.SetVector(kBuiltinVecMainLightColor0, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
        ClearLightTypeKeywords(context.GetKeywords());
        context.GetKeywords().Disable(kKeywordVertexLightOn);
    }
}

void ForwardObjectLighting::BeginRun(const RenderNode& node, GlobalShaderState& context)
{
    SetLodFadeKeywords(context, GetLodFadeSignClass(node.m_LODFade));
    if (BuiltinShaderParamValues* builtins = m_Batcher.GetBuiltinParams())
        SetWorldTransformSign(*builtins, IsMirrored(node));
}

void ForwardObjectLighting::BindLightmaps(const RenderNode& node, GlobalShaderState& context)
{
    if (m_Lightmaps != nullptr)
        ApplyPerObjectTextureBinding(*m_Lightmaps, node.m_RendererData.m_LightmapIndex, context);
}

void ForwardObjectLighting::ApplyAdditiveLight(const VisibleLight& light, float multiplier, GlobalShaderState& context)
{
    if (light.m_LightData == nullptr)
        return;
    context.GetKeywords().Disable(kKeywordVertexLightOn);
    SetupForwardAddLight(*light.m_LightData, m_LightBindings, context, ForwardLightDefaultTextures {}, multiplier);
    m_NoLightsSent = false;
}

void ForwardObjectLighting::ApplyNoLights(GlobalShaderState& context)
{
    if (m_NoLightsSent)
    {
        // What writing the empty slots again would leave on the keywords.
        ClearLightTypeKeywords(context.GetKeywords());
        return;
    }
    SetupShaderLightParams(0, nullptr, m_LightBindings, context);
    m_NoLightsSent = true;
}
