#pragma once
// Which layers the deferred paths give a stencil slot: the layers some visible light leaves unlit
// (the layer-exclusion mask) get up to four of the stencil bits 0-3, so that a light's draws can
// skip the pixels of the objects on layers it does not light. Plain values: any thread.
#include <cstddef>
#include <cstdint>

struct VisibleLight;

constexpr int32_t kLightLayerCount = 32;
/// The stencil bits 0-3 the slots use.
constexpr int32_t kLightLayerStencilSlots = 4;

struct LightLayerMap
{
    /// The layers the map was built from.
    uint32_t mask = 0;
    /// Per layer its stencil slot 0-3, or -1.
    int32_t slots[kLightLayerCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
        -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    /// How many layers the mask holds (may exceed the four slots).
    int32_t layerCount = 0;
};

/// The layers that at least one of the lights leaves unlit: the complement of the AND of every
/// non-zero culling mask.
uint32_t ComputeLightLayerExclusionMask(const VisibleLight* lights, size_t count);
/// The map of `mask`: walking the layers upwards, the first four of the mask get the slots 3, 2,
/// 1 and 0; later layers keep -1.
void BuildLightLayerMap(uint32_t mask, LightLayerMap& map);
/// The stencil bits of the mapped layers a light with `cullingMask` does not light; 0 for a light
/// of every layer (all bits set).
uint32_t LightCullingMaskToStencilBits(uint32_t cullingMask, const LightLayerMap& map);
/// The stencil bit of `layer` (0 for a layer without a slot or outside 0..31).
uint32_t LightLayerStencilBit(int32_t layer, const LightLayerMap& map);
