#pragma once
// A node's light-probe lighting as a loop sends it: the SH coefficients and the shadow-mask
// occlusion of the probe the node is fixed to (renderer flag 0x20, its probe index in the hint) or
// of its interpolation sample, through the loop's SH state and probe-occlusion setter, which skip
// what did not change. A node that does not use probes gets the ambient probe and no occlusion.
// One loop (or render job) and its thread; the context must outlive the loop.
#include <cstdint>

class LightProbeSHState;
class ProbeOcclusionSetter;
class SphericalHarmonicsL2;
struct LightProbeContext;
struct RenderNode;

/// The node's probe SH: its fixed probe's, else its interpolation sample's.
void GetNodeLightProbeSH(const LightProbeContext& context, const RenderNode& node, SphericalHarmonicsL2& out);
/// The node's occlusion of the light of probe-occlusion index `lightIndex` (1 for -1), from its
/// fixed probe or its sample.
float GetNodeLightOcclusion(const LightProbeContext& context, const RenderNode& node, int32_t lightIndex);

/// Sends the node's SH (with `useProbes`) or the context's ambient probe (without), plus `lights`
/// (the lights folded into the node's SH) when given, when it differs from the last SH sent.
void ApplyLightProbeSH(LightProbeSHState& state, const LightProbeContext& context, const RenderNode& node, bool useProbes,
    const SphericalHarmonicsL2* lights = nullptr);
/// Sends (1, 1, 1, 1), or with `useProbes` the node's probe occlusion mask.
void ApplyLightProbeOcclusion(ProbeOcclusionSetter& setter, const LightProbeContext& context, const RenderNode& node,
    bool useProbes);
