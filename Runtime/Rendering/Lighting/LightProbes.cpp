#include "Runtime/Rendering/Lighting/LightProbes.h"

#include "Runtime/GfxDevice/RenderNode.h"

void InitLightProbeContext(LightProbeContext& context, const LightmapSettings*, const RenderSettings*)
{
    // The lightmap settings hold no probe set yet.
    context = LightProbeContext();
}

int32_t InterpolateLightProbes(const LightProbeContext&, const Vector3f&, int32_t, LightProbeSample& out)
{
    out = LightProbeSample();
    return out.m_TetrahedronIndex;
}

int32_t FindLightProbeProxyVolumeIndex(uint32_t, int32_t, int32_t)
{
    return -1;
}
