/*
 * Hand-builds a two-layer set through the build allocator, then counts live blocks to check that
 * one release call returns the record, the layer array and both layers' grids.
 */
#include <gtest/gtest.h>

#include "Runtime/Navigation/Building/BuildAllocator.h"
#include "Runtime/Navigation/Building/HeightfieldLayerSet.h"
#include "Runtime/Navigation/Building/Tests/FailingBuildAllocator.h"

namespace
{
using namespace NavBuild;

TEST(NavBuildHeightfieldLayerSet, ReleaseFreesEveryLayersGridsAndTheRecord)
{
    NavBuildTests::FailingBuildAllocator allocator;
    HeightfieldLayerSet* set = AllocHeightfieldLayerSet();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->layers, nullptr);
    EXPECT_EQ(set->layerCount, 0);
    set->layerCount = 2;
    set->layers = static_cast<HeightfieldLayer*>(BuildAlloc(2 * sizeof(HeightfieldLayer), kBuildAllocPersistent));
    for (int32_t i = 0; i < 2; ++i)
    {
        set->layers[i].heights = static_cast<uint8_t*>(BuildAlloc(16, kBuildAllocPersistent));
        set->layers[i].areas = static_cast<uint8_t*>(BuildAlloc(16, kBuildAllocPersistent));
        // A layer whose third grid was never made releases as well.
        set->layers[i].connections = i == 0 ? static_cast<uint8_t*>(BuildAlloc(16, kBuildAllocPersistent)) : nullptr;
    }
    // One record, one layer array, three grids for layer 0 and two for layer 1: 1 + 1 + 3 + 2 = 7.
    EXPECT_EQ(allocator.LiveBlocks(), 7);
    FreeHeightfieldLayerSet(set);
    // Null is accepted and frees nothing.
    FreeHeightfieldLayerSet(nullptr);
    EXPECT_EQ(allocator.LiveBlocks(), 0);
}
} // namespace
