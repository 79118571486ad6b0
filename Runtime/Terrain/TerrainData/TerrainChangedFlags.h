#pragma once
// The change bits a terrain asset hands to the terrains that use it, and as the integer of
// "OnTerrainChanged" to every component of their GameObjects.
#include <cstdint>

enum TerrainChangedFlags : int32_t
{
    kTerrainHeightsChanged = 1,
    kTerrainTreeInstancesChanged = 2,
    kTerrainHeightsChangedLodDeferred = 4,
    kTerrainEverythingChanged = 8,
    kTerrainDetailLayersChanged = 16,
    kTerrainDataWillBeDestroyed = 256,
};
