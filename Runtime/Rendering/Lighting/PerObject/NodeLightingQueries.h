#pragma once
// What a render loop asks of a node before it lights it: whether it takes its lighting from light
// probes (or a proxy volume), and which reflection probes it blends. Pure reads of the node and
// the camera's probe snapshot: any thread.
struct ReflectionProbeBlendData;
struct ReflectionProbeSnapshot;
struct RenderNode;

/// True for a node without a lightmap (both indices 0xFFFE or above) that uses light probes (any
/// probe usage, with `allowProbes`) or a proxy volume (a volume found for it, with `allowProxyVolume`).
bool RenderNodeUsesLightProbes(const RenderNode& node, bool allowProbes, bool allowProxyVolume);
/// The node's reflection blend: computed from `snapshot` by its sampling box, anchor probe and usage
/// when it uses reflection probes, else `defaultBlend`.
void ResolveReflectionProbeBlend(const RenderNode& node, const ReflectionProbeSnapshot& snapshot,
    const ReflectionProbeBlendData& defaultBlend, ReflectionProbeBlendData& out);
