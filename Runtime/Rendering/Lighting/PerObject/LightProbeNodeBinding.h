#pragma once
// A node's light-probe lighting as a loop sends it: the SH coefficients and the shadow-mask
// occlusion of the probe the node is fixed to (renderer flag 0x20, its probe index in the hint) or
// of its interpolation sample, through the loop's SH state and probe-occlusion setter, which skip
// what did not change. A node that does not use probes gets the ambient probe and no occlusion.
// One loop (or render job) and its thread; the context must outlive the loop.
class LightProbeSHState;
class ProbeOcclusionSetter;
struct LightProbeContext;
struct RenderNode;

/// Sends the node's SH (with `useProbes`) or the context's ambient probe (without) when it differs
/// from the last SH sent.
void ApplyLightProbeSH(LightProbeSHState& state, const LightProbeContext& context, const RenderNode& node, bool useProbes);
/// Sends (1, 1, 1, 1), or with `useProbes` the node's probe occlusion mask.
void ApplyLightProbeOcclusion(ProbeOcclusionSetter& setter, const LightProbeContext& context, const RenderNode& node,
    bool useProbes);
