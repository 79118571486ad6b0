/*
 * Checks the kit's allocation layer at two levels: an allocator object called directly, and the
 * Geo functions that forward to whichever allocator is installed. The installed allocator is
 * shared state, so the tests that change it go through a scope object that restores the previous
 * one and leaves the next test unaffected.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "Runtime/GI/Kit/GeoMemory.h"

namespace
{
// Installs an allocator for one test and puts the previous one back.
class ScopedGeoAllocator
{
public:
    // SetMemoryAllocator hands back the allocator it replaces, so saving and installing are one
    // call and nested scopes unwind in reverse.
    explicit ScopedGeoAllocator(Geo::MemoryAllocator* allocator) : m_Previous(Geo::SetMemoryAllocator(allocator)) {}
    ~ScopedGeoAllocator() { Geo::SetMemoryAllocator(m_Previous); }

private:
    Geo::MemoryAllocator* m_Previous;
};
} // namespace

TEST(GeoAnsiAllocator, AlignsFromEightBytesOnAndKeepsNoStatistics)
{
    Geo::AnsiAllocator allocator;
    for (size_t alignment : {size_t(0), size_t(4), size_t(8), size_t(16), size_t(64), size_t(4096)})
    {
        SCOPED_TRACE(alignment);
        void* block = allocator.Allocate(100, alignment, __FILE__, __LINE__, "test");
        ASSERT_NE(block, nullptr);
        if (alignment >= 8)
        {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u);
        }
        std::memset(block, 0xAB, 100);
        block = allocator.Reallocate(block, 1000, alignment, __FILE__, __LINE__, "test");
        ASSERT_NE(block, nullptr);
        // Byte 99 is the last one the old block held, so the grown block must carry over the
        // content up to its end.
        EXPECT_EQ(static_cast<uint8_t*>(block)[99], 0xAB);
        allocator.Free(block, __FILE__, __LINE__, "test");
    }
    EXPECT_EQ(allocator.GetAllocatedBytes(), 0u);
    EXPECT_EQ(allocator.GetLiveBlockCount(), 0u);
    EXPECT_EQ(allocator.GetPeakAllocatedBytes(), 0u);
    EXPECT_EQ(allocator.GetAllocationCount(), 0u);
    EXPECT_EQ(allocator.GetFreeCount(), 0u);
    // A request no heap can serve comes back null.
    EXPECT_EQ(allocator.Allocate(SIZE_MAX / 2, 16, __FILE__, __LINE__, "huge"), nullptr);
}

TEST(GeoMemory, WithoutAnInstalledAllocatorEveryRequestFails)
{
    ScopedGeoAllocator none(nullptr);
    EXPECT_EQ(Geo::GeoAlignedMalloc(16, 16, __FILE__, __LINE__, "test"), nullptr);
    EXPECT_EQ(Geo::GeoNew<int>("test", 5), nullptr);
    Geo::GeoFree(nullptr, __FILE__, __LINE__, "test");
}

TEST(GeoMemory, GoesThroughTheInstalledAllocator)
{
    Geo::AnsiAllocator allocator;
    // Declared after the allocator, so it is uninstalled before the allocator itself is destroyed.
    ScopedGeoAllocator installed(&allocator);
    EXPECT_EQ(Geo::GetMemoryAllocator(), &allocator);
    int* value = Geo::GeoNew<int>("value", 42);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(*value, 42);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(value) % 16, 0u);
    Geo::GeoDelete(value, "value");
}
