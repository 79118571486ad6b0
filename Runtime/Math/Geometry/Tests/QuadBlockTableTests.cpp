/*
 * Checks reading one element out of a table that stores four elements side by side per block, one
 * lane each.
 */
#include <gtest/gtest.h>

#include "Runtime/Math/Geometry/QuadBlockTable.h"

TEST(ReadQuadBlockElement, CopiesTheElementsLaneOfItsBlockAndFlagsANonZeroNinthRow)
{
    // Value of row r, lane l in block b: 1000 b + 10 r + l; the ninth row is zero in lane 2 only.
    QuadBlock table[2];
    for (uint32_t b = 0; b < 2; ++b)
        for (uint32_t r = 0; r < 9; ++r)
            for (uint32_t l = 0; l < 4; ++l)
                table[b].rows[r][l] = r == 8 && l == 2 ? 0 : 1000 * b + 10 * r + l;

    struct Row
    {
        size_t index;
        uint32_t block;
        uint32_t lane;
        bool flag;
    };
    // An index splits into block index / 4 and lane index % 4. Index 6 is block 1, lane 2, so row
    // 3 must read 1000 + 30 + 2 = 1032.
    const Row rows[] = {{0, 0, 0, true}, {2, 0, 2, false}, {3, 0, 3, true}, {4, 1, 0, true}, {6, 1, 2, false},
        {7, 1, 3, true}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.index);
        QuadBlockElement element = {};
        ASSERT_TRUE(ReadQuadBlockElement(table, 2, row.index, element));
        for (uint32_t r = 0; r < 8; ++r)
            EXPECT_EQ(element.values[r], 1000 * row.block + 10 * r + row.lane) << "row " << r;
        EXPECT_EQ(element.flag, row.flag);
    }
}

TEST(ReadQuadBlockElement, AnIndexBeyondTheTableIsRefusedAndLeavesTheRecordAlone)
{
    QuadBlock table[1] = {};
    QuadBlockElement element = {};
    element.values[0] = 77;
    // The size counts blocks, not elements: one block holds indices 0 to 3, so 4 is the first
    // refused. A null table is refused even for index 0.
    EXPECT_FALSE(ReadQuadBlockElement(table, 1, 4, element));
    EXPECT_FALSE(ReadQuadBlockElement(nullptr, 1, 0, element));
    EXPECT_EQ(element.values[0], 77u);
}
