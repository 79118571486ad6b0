#pragma once
// A set of heightfield layers, each owning three byte grids. Only its allocation and release
// exist: no step of the runtime chain fills one.
#include <cstdint>

namespace NavBuild
{
struct HeightfieldLayer
{
    uint8_t* heights;
    uint8_t* areas;
    uint8_t* connections;
};

struct HeightfieldLayerSet
{
    HeightfieldLayer* layers;
    int32_t layerCount;
};

/// A zero-filled record (persistent), or null.
HeightfieldLayerSet* AllocHeightfieldLayerSet();
/// Frees each layer's three grids, the layer array and the record; null is ignored.
void FreeHeightfieldLayerSet(HeightfieldLayerSet* layerSet);
} // namespace NavBuild
