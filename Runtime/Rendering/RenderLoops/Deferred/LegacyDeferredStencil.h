#pragma once
// What the legacy deferred path writes into and tests against the 8-bit stencil buffer of the
// camera's depth target: the base pass tags each drawn object (bit 7 drawn, bit 6 neither
// lightmapped nor probe-lit, bit 5 beyond the shadow distance, bits 0-3 the slot of a layer some
// light leaves unlit), then each light draws once or twice over the tags its bake type lights,
// after a volume test for a small real-time spot or point light sets bit 4 inside its shape (the
// light's pass clears it again). The layers' slots come from the light-layer map
// (LightLayerMap.h). Main thread, on the camera's render.
#include <cstddef>
#include <cstdint>

class GfxDevice;
struct VisibleLight;

constexpr uint8_t kLegacyStencilDrawn = 128;
constexpr uint8_t kLegacyStencilNoBakedLighting = 64;
constexpr uint8_t kLegacyStencilBeyondShadowDistance = 32;
/// The base pass never writes the light-volume bit.
constexpr uint8_t kLegacyStencilBaseWriteMask = 0xEF;
/// The value the base pass writes for one object: drawn, no baked lighting unless lightmapped or
/// probe-lit, beyond the shadow distance, its layer's slot bit, and the device's reserved bits.
uint8_t LegacyBaseStencilReference(bool lightmappedOrProbeLit, bool beyondShadowDistance, uint8_t layerBits,
    uint8_t reservedBits);
/// Sets the base pass's stencil state on `device`: write mask 0xEF, both faces always replacing.
void SetLegacyBaseStencilState(GfxDevice& device, uint8_t reference);

/// One draw of a light over the tagged pixels: the stencil reference and read mask it compares.
struct LegacyLightPass
{
    uint8_t reference = 0;
    uint8_t readMask = 0;
};
/// A light's draws by bake type: real-time once over every drawn object; mixed first over objects
/// without baked lighting, then over baked-lit ones within the shadow distance; baked once.
struct LegacyLightPassPlan
{
    int32_t count = 0;
    LegacyLightPass passes[2];
};
LegacyLightPassPlan MakeLegacyLightPassPlan(int32_t bakeType);

/// How one light is drawn, from its culling record.
struct LegacyLightShape
{
    /// A screen quad: directional lights and lights crossing both the near and the far plane.
    bool asQuad = false;
    /// Bit 4 is set inside the shape first: a real-time spot or point light crossing neither plane.
    bool volumeTest = false;
    /// The camera is inside the shape: a spot or point light crossing only the near plane, drawn
    /// with its back faces where they lie behind the surface.
    bool cameraInside = false;
};
LegacyLightShape ClassifyLegacyLightShape(const VisibleLight& light);

/// The light's per-pass vectors from the path's shadow fade: the first pass takes the shadow fade
/// (fade.z, fade.w) into the shadow data, a second pass into the lightmap fade instead.
void ComputeLegacyLightPassFades(const float fade[4], float shadowStrength, int32_t passIndex, float lightmapFade[4],
    float shadowData[4]);

/// Sets the states of one light pass on `device`: the stencil tests `pass` with the light's
/// `excludedBits` read as well, so that they must be clear (the light skips the objects of the
/// layers it does not light), and after a volume test also bit 4, clearing it where it draws; cull
/// back with depth less-or-equal, or cull front with depth greater when the camera is inside.
void SetLegacyLightPassStates(GfxDevice& device, const LegacyLightPass& pass, uint8_t excludedBits,
    const LegacyLightShape& shape);
