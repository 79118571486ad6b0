/*
 * Answers from a node's own data whether it is lit by probes and which reflection blend it gets,
 * without changing the node or keeping state.
 */
#include "Runtime/Rendering/Lighting/PerObject/NodeLightingQueries.h"

#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/Rendering/Lighting/Probes/ReflectionProbeBlending.h"

namespace
{
// Lightmap indices from here up mean "no baked lightmap" (0xFFFE: real-time only, 0xFFFF: none).
constexpr uint16_t kNodeLightingNoBakedLightmap = 0xFFFE;
} // namespace

bool RenderNodeUsesLightProbes(const RenderNode& node, bool allowProbes, bool allowProxyVolume)
{
    const RendererData& data = node.m_RendererData;
    // Either index can rule probes out: (0xFFFF, 4) returns here, while (0xFFFE, 0xFFFF) goes on.
    if (data.m_LightmapIndex[0] < kNodeLightingNoBakedLightmap || data.m_LightmapIndex[1] < kNodeLightingNoBakedLightmap)
        return false;
    // A proxy-volume node passes this test too, so with allowProbes it counts as probe-lit even
    // when its volume index is -1. The volume test decides the result only when allowProbes is
    // false.
    const bool probes = data.GetLightProbeUsage() != kLightProbeUsageOff && allowProbes;
    const bool volume = data.GetLightProbeUsage() == kLightProbeUsageProxyVolume && node.m_LightProbeProxyVolumeIndex >= 0 &&
        allowProxyVolume;
    return probes || volume;
}

void ResolveReflectionProbeBlend(const RenderNode& node, const ReflectionProbeSnapshot& snapshot,
    const ReflectionProbeBlendData& defaultBlend, ReflectionProbeBlendData& out)
{
    const uint32_t usage = node.m_RendererData.GetReflectionProbeUsage();
    if (usage == 0)
    {
        out = defaultBlend;
        return;
    }
    out = snapshot.ComputeBlendData(node.m_ProbeSamplingBounds, node.m_ReflectionProbeIndices[0],
        node.m_ReflectionProbeIndices[1], int32_t(usage));
}
