/*
 * Allocates and releases a layer set. A new record is zeroed, so its count is 0 and its array
 * pointer null until a caller sets them.
 */
#include "Runtime/Navigation/Building/HeightfieldLayerSet.h"

#include <cstring>

#include "Runtime/Navigation/Building/BuildAllocator.h"

namespace NavBuild
{
HeightfieldLayerSet* AllocHeightfieldLayerSet()
{
    HeightfieldLayerSet* layerSet = static_cast<HeightfieldLayerSet*>(BuildAlloc(sizeof(HeightfieldLayerSet), kBuildAllocPersistent));
    if (layerSet != nullptr)
        std::memset(layerSet, 0, sizeof(HeightfieldLayerSet));
    return layerSet;
}

void FreeHeightfieldLayerSet(HeightfieldLayerSet* layerSet)
{
    if (layerSet == nullptr)
        return;
    for (int32_t i = 0; layerSet->layers != nullptr && i < layerSet->layerCount; ++i)
    {
        // The grid pointers live inside the layer array, so the grids must go before it.
        BuildFree(layerSet->layers[i].heights);
        BuildFree(layerSet->layers[i].areas);
        BuildFree(layerSet->layers[i].connections);
    }
    BuildFree(layerSet->layers);
    BuildFree(layerSet);
}
} // namespace NavBuild
