// Sampling the scene's light probes for render nodes and proxy volumes: the context views the
// current probe set, the walk finds the cell, and the cell's probes are blended with its weights
// (an outer cell blends the three probes of its hull face).
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/Rendering/Lighting/LightProbes.h"
#include "Runtime/Rendering/Lighting/Lights/Light.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Rendering/Lighting/LightmapSettings.h"
#include "Runtime/Rendering/RenderSettings/RenderSettings.h"

// Reads baked spherical harmonics and occlusion out of a light probe set, either at one probe or
// blended at a position. The context has to be set up first, because the readers take their arrays
// and counts from it. InterpolateLightProbes then turns a position into a sample, a cell index
// with four weights, and the blending functions expect that sample together with the context it
// was made from. Null settings are accepted and lead to a null probe set or a null ambient probe.
// Missing data is not an error: harmonics read as zero and occlusion as 1, which means unoccluded.
void InitLightProbeContext(LightProbeContext& context, const LightmapSettings* lightmaps, const RenderSettings* settings)
{
    const LightProbes* probes = lightmaps != nullptr ? lightmaps->GetLightProbes() : nullptr;
    InitLightProbeContextFor(context, probes, settings != nullptr ? &settings->GetAmbientProbeInUse() : nullptr);
}

// The hint is a by-value copy, so the caller's own variable does not change; a caller that wants
// the next walk to start near this cell has to keep the returned index.
int32_t InterpolateLightProbes(const LightProbeContext& context, const Vector3f& position, int32_t hint,
    LightProbeSample& out)
{
    out = LightProbeSample();
    // With no cells there is nothing to walk. The sample was reset above, so the caller gets
    // default values and not those of an earlier call.
    if (context.m_TetrahedronCount == 0)
        return out.m_TetrahedronIndex;
    Vector4f weights(0.0f, 0.0f, 0.0f, 0.0f);
    float t = 0.0f;
    FindLightProbeTetrahedron(context, position, hint, weights, t);
    out.m_Weights[0] = weights.x;
    out.m_Weights[1] = weights.y;
    out.m_Weights[2] = weights.z;
    out.m_Weights[3] = weights.w;
    out.m_OuterWeight = t;
    out.m_TetrahedronIndex = hint;
    return hint;
}

// Fills all 27 floats even for an unknown probe, so callers may pass an uninitialised array, as
// the blend below does.
void GetProbeSH(const LightProbeContext& context, int32_t probeIndex, float out[27])
{
    const bool known = context.m_Coefficients != nullptr && probeIndex >= 0 && probeIndex < context.m_ProbeCount;
    const float* coefficients = known ? context.m_Coefficients[probeIndex].m_Coefficients : nullptr;
    for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
        out[i] = known ? coefficients[i] : 0.0f;
}

// Sums weight times coefficient over the cell's probes. The index is only range-checked, so a
// sample taken from another probe set could pass the test and blend unrelated probes.
void GetInterpolatedLightProbeSH(const LightProbeContext& context, const LightProbeSample& sample, float out[27])
{
    for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
        out[i] = 0.0f;
    const int32_t index = sample.m_TetrahedronIndex;
    if (index < 0 || index >= context.m_TetrahedronCount || context.m_Coefficients == nullptr)
        return;
    const Tetrahedron& cell = context.m_Tetrahedra[index];
    for (int k = 0; k < 4; ++k)
    {
        // An outer cell names three probes; its fourth index is negative.
        const int32_t probe = cell.indices[k];
        // Skipping the negative marker loses nothing in an outer cell, since
        // SolveLightProbeOuterCell puts the whole blend in x, y and z.
        if (probe < 0 || probe >= context.m_ProbeCount)
            continue;
        float coefficients[SphericalHarmonicsL2::kCoefficientCount];
        GetProbeSH(context, probe, coefficients);
        const float weight = sample.m_Weights[k];
        for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
            out[i] += coefficients[i] * weight;
    }
}

float GetProbeLightOcclusion(const LightProbeContext& context, int32_t probeIndex, int32_t lightIndex)
{
    if (lightIndex < 0 || context.m_Occlusion == nullptr || probeIndex < 0 || probeIndex >= context.m_ProbeCount)
        return 1.0f;
    // A probe no slot of which names the light is unoccluded by it.
    const LightProbeOcclusion& record = context.m_Occlusion[probeIndex];
    for (int slot = 0; slot < 4; ++slot)
    {
        if (record.m_ProbeOcclusionLightIndex[slot] == lightIndex)
            return record.m_Occlusion[slot];
    }
    return 1.0f;
}

void GetProbeOcclusionMask(const LightProbeContext& context, int32_t probeIndex, float out[4])
{
    if (context.m_Occlusion == nullptr || probeIndex < 0 || probeIndex >= context.m_ProbeCount)
    {
        for (int c = 0; c < 4; ++c)
            out[c] = 1.0f;
        return;
    }
    for (int c = 0; c < 4; ++c)
        out[c] = 0.0f;
    const LightProbeOcclusion& record = context.m_Occlusion[probeIndex];
    for (int slot = 0; slot < 4; ++slot)
    {
        // Channels come from files: one past the four names none.
        const int32_t channel = record.m_OcclusionMaskChannel[slot];
        // Adds instead of assigning, so two slots on one channel combine: 0.25 and 0.5 both on
        // channel 2 give 0.75.
        if (channel >= 0 && channel < 4)
            out[channel] += record.m_Occlusion[slot];
    }
}

void GetInterpolatedProbeOcclusion(const LightProbeContext& context, const LightProbeSample& sample, float out[4])
{
    const int32_t index = sample.m_TetrahedronIndex;
    if (index < 0 || index >= context.m_TetrahedronCount || context.m_Occlusion == nullptr)
    {
        for (int c = 0; c < 4; ++c)
            out[c] = 1.0f;
        return;
    }
    const Tetrahedron& cell = context.m_Tetrahedra[index];
    float sum[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    bool touched[4] = {false, false, false, false};
    for (int k = 0; k < 4; ++k)
    {
        const int32_t probe = cell.indices[k];
        if (probe < 0 || probe >= context.m_ProbeCount)
            continue;
        const LightProbeOcclusion& record = context.m_Occlusion[probe];
        for (int slot = 0; slot < 4; ++slot)
        {
            // Channels come from files: one past the four names none.
            const int32_t channel = record.m_OcclusionMaskChannel[slot];
            if (channel < 0 || channel > 3)
                continue;
            sum[channel] += record.m_Occlusion[slot] * sample.m_Weights[k];
            touched[channel] = true;
        }
    }
    for (int c = 0; c < 4; ++c)
    {
        if (touched[c])
            out[c] = sum[c];
    }
}

// Blends the occlusion of one light. A probe with no slot for the light still contributes 1 times
// its weight: with four weights of 0.25 and a single probe recording 0.2, the result is 0.05 +
// 0.75 = 0.8.
float GetInterpolatedLightOcclusion(const LightProbeContext& context, const LightProbeSample& sample, int32_t lightIndex)
{
    const int32_t index = sample.m_TetrahedronIndex;
    if (lightIndex < 0 || index < 0 || index >= context.m_TetrahedronCount || context.m_Occlusion == nullptr)
        return 1.0f;
    const Tetrahedron& cell = context.m_Tetrahedra[index];
    float occlusion = 0.0f;
    for (int k = 0; k < 4; ++k)
    {
        const int32_t probe = cell.indices[k];
        if (probe < 0 || probe >= context.m_ProbeCount)
            continue;
        occlusion += GetProbeLightOcclusion(context, probe, lightIndex) * sample.m_Weights[k];
    }
    return occlusion;
}

namespace
{
// A null light maps to -1, which both integer overloads answer with 1, so the Light overloads need
// no null test of their own.
int32_t GetLightProbeOcclusionIndex(const Light* light)
{
    return light != nullptr ? light->GetLightData().m_BakingOutput.probeOcclusionLightIndex : -1;
}
} // namespace

float GetProbeLightOcclusion(const LightProbeContext& context, int32_t probeIndex, const Light* light)
{
    return GetProbeLightOcclusion(context, probeIndex, GetLightProbeOcclusionIndex(light));
}

float GetInterpolatedLightOcclusion(const LightProbeContext& context, const LightProbeSample& sample, const Light* light)
{
    return GetInterpolatedLightOcclusion(context, sample, GetLightProbeOcclusionIndex(light));
}
