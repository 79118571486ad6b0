/*
 * Checks the reference-counted arrays in which values are shared by index: Add returns the index
 * of a matching, reused or new entry, Release gives up one reference, and Compact removes unused
 * entries and reports where the others went. Expected indices depend on the calls before them, so
 * the order of calls within a test matters.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Runtime/2D/Tilemaps/TilemapRefCountedArray.h"

TEST(TilemapRefCountedArray, AddTakesTheFirstEqualEntryElseTheHighestFreeOneElseANewOne)
{
    TilemapReferenceArray array(kMemDynamicArray);
    EXPECT_EQ(array.Add(10), 0u);
    EXPECT_EQ(array.Add(20), 1u);
    EXPECT_EQ(array.Add(30), 2u);
    EXPECT_EQ(array.Add(10), 0u);
    EXPECT_EQ(array[0].m_RefCount, 2u);

    // Both entries were added once, so a single release frees each of them.
    array.Release(1);
    array.Release(2);
    EXPECT_EQ(array[2].m_RefCount, 0u);
    EXPECT_EQ(array[2].m_Data, 0);  // a freed entry is reset
    EXPECT_EQ(array.Add(40), 2u);   // the highest free index
    EXPECT_EQ(array.Add(50), 1u);
    EXPECT_EQ(array.Add(60), 3u);   // none free: appended
    // Free entries hold the null value, and an equal value takes the first of them.
    array.Release(3);
    array.Release(1);
    // Entries 1 and 3 are free and hold 0. The search for an equal value runs first and finds 1;
    // the free-entry rule alone would have given 3.
    EXPECT_EQ(array.Add(0), 1u);

    // Releasing an index outside the array, or a free entry, changes nothing.
    array.Release(99);
    array.Release(kNoTilemapEntry);
    array.Release(3);
    EXPECT_EQ(array[0].m_RefCount, 2u);
    // The count stays at 0 and does not wrap round to a huge unsigned number.
    EXPECT_EQ(array[3].m_RefCount, 0u);
}

TEST(TilemapRefCountedArray, MatricesWithinTheToleranceShareAndColoursMustMatchExactly)
{
    Matrix4x4f a = Matrix4x4f::identity;
    a.Set(1, 3, 7.0f);
    struct Row
    {
        int element;
        float delta;
        bool shared;
    };
    for (const Row row : {Row{13, 0.000005f, true}, Row{13, -0.000009f, true}, Row{0, 0.000005f, true},
             Row{13, 0.00002f, false}, Row{15, 0.001f, false}})
    {
        SCOPED_TRACE(std::to_string(row.element) + " " + std::to_string(row.delta));
        TilemapMatrixArray matrices(kMemDynamicArray);
        const uint32_t first = matrices.Add(a);
        Matrix4x4f b = a;
        b.m_Data[row.element] += row.delta;
        EXPECT_EQ(matrices.Add(b) == first, row.shared);
        // The entry holds the value added last.
        EXPECT_EQ(matrices[first].m_Data.m_Data[row.element], row.shared ? b.m_Data[row.element] : a.m_Data[row.element]);
    }
    TilemapMatrixArray matrices(kMemDynamicArray);
    Matrix4x4f invalid = a;
    invalid.m_Data[5] = std::numeric_limits<float>::quiet_NaN();
    // The same matrix added twice gets two entries, because the NaN element fails every
    // comparison, even with itself.
    EXPECT_NE(matrices.Add(invalid), matrices.Add(invalid));  // NaN is never equal

    TilemapColorArray colors(kMemDynamicArray);
    EXPECT_EQ(colors.Add(ColorRGBAf(1, 0, 0, 1)), 0u);
    EXPECT_EQ(colors.Add(ColorRGBAf(1, 0, 0, 0.99999f)), 1u);
    // A lookup that compared or hashed the raw bits would miss this match, as the two zeros differ
    // in their sign bit.
    EXPECT_EQ(colors.Add(ColorRGBAf(1, -0.0f, 0, 1)), 0u);  // -0 equals 0
}

TEST(TilemapRefCountedArray, ManyDistinctValuesKeepTheirOwnEntries)
{
    TilemapMatrixArray matrices(kMemDynamicArray);
    TilemapColorArray colors(kMemDynamicArray);
    for (int i = 0; i < 2000; ++i)
    {
        Matrix4x4f m = Matrix4x4f::identity;
        // The remainder and quotient by 50 form a different pair for every i, and the values
        // differ by whole units, far beyond the matrix tolerance.
        m.Set(0, 3, float(i % 50));
        m.Set(1, 3, float(i / 50));
        ASSERT_EQ(matrices.Add(m), uint32_t(i));
        ASSERT_EQ(colors.Add(ColorRGBAf(float(i), 0, 0, 1)), uint32_t(i));
    }
    Matrix4x4f again = Matrix4x4f::identity;
    again.Set(0, 3, 7.0f);
    again.Set(1, 3, 3.0f);
    // The pair (7, 3) was added at i = 3 * 50 + 7 = 157.
    EXPECT_EQ(matrices.Add(again), 157u);
    EXPECT_EQ(matrices[157].m_RefCount, 2u);
}

TEST(TilemapRefCountedArray, CompactKeepsTheOrderOfUsedEntriesAndMapsTheirIndices)
{
    TilemapReferenceArray array(kMemDynamicArray);
    for (int32_t value : {1, 2, 3, 4})
        array.Add(value);
    array.Release(0);
    array.Release(2);
    dynamic_array<uint32_t> remap(kMemTempAlloc);
    // The map is indexed by old position: values 2 and 4 move from 1 and 3 to 0 and 1, and a freed
    // position maps to kNoTilemapEntry.
    array.Compact(remap);
    ASSERT_EQ(array.size(), 2u);
    EXPECT_EQ(array[0].m_Data, 2);
    EXPECT_EQ(array[1].m_Data, 4);
    ASSERT_EQ(remap.size(), 4u);
    EXPECT_EQ(remap[1], 0u);
    EXPECT_EQ(remap[3], 1u);
    EXPECT_EQ(remap[0], kNoTilemapEntry);
    // The side index follows the move.
    EXPECT_EQ(array.Add(4), 1u);
    // Compacting left no free entry to reuse, so a new value is appended.
    EXPECT_EQ(array.Add(9), 2u);
}
