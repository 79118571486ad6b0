/*
 * Chooses a node's probe data from one of two sources, the fixed probe named by its hint or its
 * interpolation sample, and passes it on for the loop. SH, single-light occlusion and the
 * occlusion mask share one flag test, so they agree on the source. The SH is summed in the state's
 * scratch before the state compares it, while the mask goes straight to the setter.
 */
#include "Runtime/Rendering/Lighting/PerObject/LightProbeNodeBinding.h"

#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Rendering/Lighting/LightProbes.h"
#include "Runtime/Rendering/Lighting/PerObject/LightProbeSHState.h"
#include "Runtime/Rendering/RenderLoops/RenderBatcher.h"

namespace
{
bool UsesFixedLightProbe(const RenderNode& node)
{
    return (node.m_RendererData.m_FlagsA & kRendererFixedLightProbeIndex) != 0;
}
} // namespace

void GetNodeLightProbeSH(const LightProbeContext& context, const RenderNode& node, SphericalHarmonicsL2& out)
{
    if (UsesFixedLightProbe(node))
        GetProbeSH(context, node.m_RendererData.m_LightProbeHint, out.m_Coefficients);
    else
        GetInterpolatedLightProbeSH(context, node.m_LightProbeSample, out.m_Coefficients);
}

float GetNodeLightOcclusion(const LightProbeContext& context, const RenderNode& node, int32_t lightIndex)
{
    if (UsesFixedLightProbe(node))
        return GetProbeLightOcclusion(context, node.m_RendererData.m_LightProbeHint, lightIndex);
    return GetInterpolatedLightOcclusion(context, node.m_LightProbeSample, lightIndex);
}

void ApplyLightProbeSH(LightProbeSHState& state, const LightProbeContext& context, const RenderNode& node, bool useProbes,
    const SphericalHarmonicsL2* lights)
{
    // Most objects are lit by the ambient probe alone: it is compared where it is, not copied first.
    if (!useProbes && lights == nullptr)
    {
        state.Update(context.m_AmbientProbe);
        return;
    }
    // The scratch may still hold the last node's sum, so a base is put in first and the lights are
    // added after it. Summing into the last sent value instead would spoil Update's comparison.
    SphericalHarmonicsL2& sh = state.GetScratch();
    if (!useProbes)
        sh = context.m_AmbientProbe;
    else
        GetNodeLightProbeSH(context, node, sh);
    if (lights != nullptr)
        sh += *lights;
    state.Update(sh);
}

void ApplyLightProbeOcclusion(ProbeOcclusionSetter& setter, const LightProbeContext& context, const RenderNode& node,
    bool useProbes)
{
    // Ones are sent even for a node without probes, since skipping the call would leave the
    // previous node's mask in effect.
    float occlusion[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    if (useProbes)
    {
        if (UsesFixedLightProbe(node))
            GetProbeOcclusionMask(context, node.m_RendererData.m_LightProbeHint, occlusion);
        else
            GetInterpolatedProbeOcclusion(context, node.m_LightProbeSample, occlusion);
    }
    setter.Set(Vector4f(occlusion[0], occlusion[1], occlusion[2], occlusion[3]));
}
