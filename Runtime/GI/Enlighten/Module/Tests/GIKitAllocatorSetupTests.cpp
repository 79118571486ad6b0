/*
 * Checks that the allocator made at start-up is the one the kit uses and that a block can be taken
 * and given back. Nothing is installed here, so the module's start must have run before.
 */
#include <gtest/gtest.h>

#include "Runtime/GI/Enlighten/Module/GIKitAllocatorSetup.h"
#include "Runtime/GI/Kit/GeoMemory.h"

TEST(GIKitAllocatorSetup, TheCHeapAllocatorIsInstalledAtStartUp)
{
    Geo::MemoryAllocator* allocator = GetGIKitStartupAllocator();
    ASSERT_NE(allocator, nullptr);
    EXPECT_EQ(Geo::GetMemoryAllocator(), allocator);
    void* block = Geo::GeoAlignedMalloc(64, 16, __FILE__, __LINE__, "test");
    ASSERT_NE(block, nullptr);
    Geo::GeoFree(block, __FILE__, __LINE__, "test");
    // Its statistics all answer 0: the C heap keeps none for it.
    EXPECT_EQ(allocator->GetLiveBlockCount(), 0u);
    EXPECT_EQ(allocator->GetAllocatedBytes(), 0u);
}
