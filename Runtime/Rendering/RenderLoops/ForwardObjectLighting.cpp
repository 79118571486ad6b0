#include "Runtime/Rendering/RenderLoops/ForwardObjectLighting.h"

#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Rendering/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Rendering/Lighting/LightProbeProxyVolumeManager.h"
#include "Runtime/Rendering/Lighting/LightmapSettings.h"
#include "Runtime/Rendering/Lighting/Lightmaps/SharedLightmapData.h"
#include "Runtime/Rendering/Lighting/PerObject/LightProbeNodeBinding.h"
#include "Runtime/Rendering/Lighting/PerObject/NodeLightingQueries.h"
#include "Runtime/Rendering/Lighting/PerObject/PerObjectTextureBinding.h"
#include "Runtime/Rendering/Lighting/PerObject/WorldTransformSign.h"
#include "Runtime/Rendering/Lighting/ReflectionProbes.h"
#include "Runtime/Rendering/RenderSettings/RenderSettings.h"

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
    return SharedLightmapData::Create(kMemRenderer);
}

/// Quality "shadowmaskMode" 1: shadow masks mixed by distance.
bool IsDistanceShadowmaskMode()
{
    const QualitySettings* settings = GetQualitySettingsForReading();
    return settings != nullptr && settings->GetCurrent().shadowmaskMode == 1;
}
} // namespace

ForwardObjectLighting::ForwardObjectLighting(RenderBatcher& batcher)
    : m_Batcher(batcher)
    , m_Lightmaps(TakeSceneLightmaps())
    , m_ProbeOcclusionFromProbes(IsDistanceShadowmaskMode())
    , m_ProbeOcclusion(batcher)
{
    InitLightProbeContext(m_Probes, GetLightmapSettings(), GetRenderSettings());
    const LightProbeProxyVolumeManager* volumes = GetLightProbeProxyVolumeManager();
    m_Volumes = volumes != nullptr && volumes->IsActive() ? volumes : nullptr;
    if (const ReflectionProbes* reflections = GetReflectionProbes())
        m_Reflections = &reflections->GetSnapshot();
    m_LightmapScaleOffset.Init(batcher);
    m_LodFade.Init(batcher);
    m_SH.Init(batcher);
    m_ProbeVolume.Init(batcher, GetDefaultLightProbeProxyVolumeRenderData());
    m_Reflection.Init(batcher);
}

ForwardObjectLighting::~ForwardObjectLighting()
{
    if (m_Lightmaps != nullptr)
        m_Lightmaps->Release();
}

bool ForwardObjectLighting::SharesPassState(const RenderNode& first, const RenderNode& next)
{
    return first.m_RendererData.m_LightmapIndex[0] == next.m_RendererData.m_LightmapIndex[0] &&
        first.m_RendererData.m_LightmapIndex[1] == next.m_RendererData.m_LightmapIndex[1] &&
        GetLodFadeSignClass(first.m_LODFade) == GetLodFadeSignClass(next.m_LODFade) && IsMirrored(first) == IsMirrored(next);
}

void ForwardObjectLighting::ApplyObject(const RenderNode& node)
{
    const bool probes = RenderNodeUsesLightProbes(node, m_Probes.m_Coefficients != nullptr, m_Volumes != nullptr);
    m_LightmapScaleOffset.Apply(node);
    m_LodFade.Set(node.m_LODFade);
    ApplyLightProbeSH(m_SH, m_Probes, node, probes);

    const int16_t volume = m_Volumes != nullptr ? node.m_LightProbeProxyVolumeIndex : int16_t(-1);
    if (volume != m_ProbeVolume.GetLastIndex())
    {
        m_ProbeVolume.Update(volume,
            volume != -1 ? m_Volumes->GetRenderDataAt(volume) : GetDefaultLightProbeProxyVolumeRenderData());
    }

    ReflectionProbeBlendData blend;
    if (m_Reflections != nullptr)
        ResolveReflectionProbeBlend(node, *m_Reflections, m_Reflections->defaultBlendData, blend);
    else
        ClearReflectionProbeBlendData(blend);
    m_Reflection.Update(blend);

    // The shadow-mask occlusion of probes replaces the baked shadow mask of unlightmapped objects
    // only where the quality level mixes shadow masks by distance.
    const bool occlusionFromProbes = m_ProbeOcclusionFromProbes && probes &&
        node.m_RendererData.m_LightmapIndex[0] == kLightmapIndexNone;
    ApplyLightProbeOcclusion(m_ProbeOcclusion, m_Probes, node, occlusionFromProbes);

    // Per-object lights: the object's light set goes here, after its probe values.
}

void ForwardObjectLighting::BeginRun(const RenderNode& node, GlobalShaderState& context)
{
    SetLodFadeKeywords(context, GetLodFadeSignClass(node.m_LODFade));
    if (BuiltinShaderParamValues* builtins = m_Batcher.GetBuiltinParams())
        SetWorldTransformSign(*builtins, IsMirrored(node));
}

void ForwardObjectLighting::BindLightmaps(const RenderNode& node, GlobalShaderState& context)
{
    // Per-object lights: the vertex and main lights of the object's light set go here, before its
    // lightmaps.
    if (m_Lightmaps != nullptr)
        ApplyPerObjectTextureBinding(*m_Lightmaps, node.m_RendererData.m_LightmapIndex, context);
}
