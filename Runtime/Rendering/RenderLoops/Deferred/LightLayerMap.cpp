/*
 * Finds the layers that some light skips, hands them stencil slots, and turns a culling mask or an
 * object's layer into the matching bits, so both sides must use the same map.
 */
#include "Runtime/Rendering/RenderLoops/Deferred/LightLayerMap.h"

#include "Runtime/Rendering/Culling/VisibleLightList.h"

uint32_t ComputeLightLayerExclusionMask(const VisibleLight* lights, size_t count)
{
    uint32_t lit = ~0u;
    for (size_t i = 0; i < count; ++i)
    {
        // A zero mask lights nothing; ANDing it in would mark all 32 layers as excluded and use up
        // the slots.
        if (lights[i].m_CullingMask != 0)
            lit &= lights[i].m_CullingMask;
    }
    return ~lit;
}

void BuildLightLayerMap(uint32_t mask, LightLayerMap& map)
{
    map = LightLayerMap {};
    map.mask = mask;
    int32_t nextSlot = kLightLayerStencilSlots - 1;
    for (int32_t layer = 0; layer < kLightLayerCount; ++layer)
    {
        if ((mask & (1u << layer)) == 0)
            continue;
        ++map.layerCount;
        // With layers 2 and 8 in the mask, they get slots 3 and 2.
        if (nextSlot >= 0)
            map.slots[layer] = nextSlot--;
    }
}

uint32_t LightCullingMaskToStencilBits(uint32_t cullingMask, const LightLayerMap& map)
{
    if (cullingMask == ~0u)
        return 0;
    uint32_t bits = 0;
    for (int32_t layer = 0; layer < kLightLayerCount; ++layer)
    {
        if ((cullingMask & (1u << layer)) == 0 && map.slots[layer] >= 0)
            bits |= 1u << map.slots[layer];
    }
    return bits;
}

uint32_t LightLayerStencilBit(int32_t layer, const LightLayerMap& map)
{
    if (layer < 0 || layer >= kLightLayerCount || map.slots[layer] < 0)
        return 0;
    return 1u << map.slots[layer];
}
