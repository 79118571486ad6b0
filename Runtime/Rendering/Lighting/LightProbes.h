#pragma once
// The light-probe and proxy-volume queries the render-node flattening makes. The scene holds no
// light probes and no proxy volumes yet: the context records that, interpolation answers
// tetrahedron -1 with zero weights and no renderer finds a volume. Any thread once built.
#include <cstdint>

class LightmapSettings;
class RenderSettings;
struct LightProbeSample;
struct Vector3f;

/// What one building job shares for sampling light probes.
struct LightProbeContext
{
    /// Tetrahedra of the scene's probe set; 0 without light probes.
    int32_t m_TetrahedronCount = 0;
};

/// Fills the context from the scene's lightmap and render settings (either may be null).
void InitLightProbeContext(LightProbeContext& context, const LightmapSettings* lightmaps, const RenderSettings* settings);
/// Interpolates the probes at `position`, searching from tetrahedron `hint`; the sample's
/// tetrahedron index is -1 without light probes. Returns that index (the renderer's next hint).
int32_t InterpolateLightProbes(const LightProbeContext& context, const Vector3f& position, int32_t hint,
    LightProbeSample& out);
/// The proxy-volume index of a renderer with light-probe usage `usage`, its GameObject and its
/// volume override (instance IDs, 0 for none); -1 when none applies.
int32_t FindLightProbeProxyVolumeIndex(uint32_t usage, int32_t gameObjectInstanceID, int32_t volumeOverrideInstanceID);
