/*
 * Pins down two routines that work on data laid out in lanes of four: a box overlap test against
 * four boxes at once, and the reading of one element out of a table of four-lane blocks. The
 * overlap tests share the constant boxes below, while the reading tests build their own tables.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Core/Services/QuadLaneRoutines.h"

namespace
{
// Four unit boxes (extent 1) centred at x = 0, 10, 20, 30 on the x axis.
const QuadLanes3 kQuadCentres = {{0, 10, 20, 30}, {0, 0, 0, 0}, {0, 0, 0, 0}};
const QuadLanes3 kQuadExtents = {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}};
} // namespace

TEST(AnyBoxOverlapsBoxQuad, OverlapNeedsEveryAxisWithinTheSumOfExtentsAndTouchingCounts)
{
    struct Row
    {
        const char* name;
        CentreExtentBox box;
        bool expected;
    };
    // Overlap on an axis means a centre distance of at most the summed extents. Touching on x: 32
    // - 30 = 2 = 1 + 1 passes, while 2.5 fails. On z, 3 exceeds 1 + 0.5. The NaN row demands that
    // a comparison with NaN counts as a miss, however large the extents.
    const Row rows[] = {
        {"inside the first lane", {{0.5f, 0, 0}, {0.1f, 0.1f, 0.1f}}, true},
        {"touching the last lane on x", {{32, 0, 0}, {1, 1, 1}}, true},
        {"just beyond the last lane on x", {{32.5f, 0, 0}, {1, 1, 1}}, false},
        {"between two lanes", {{5, 0, 0}, {1, 1, 1}}, false},
        {"overlapping on x and y but not z", {{10, 0, 3}, {0.5f, 0.5f, 0.5f}}, false},
        {"touching on y and z", {{20, 2, -2}, {1, 1, 1}}, true},
        {"a box spanning all lanes", {{15, 0, 0}, {20, 0, 0}}, true},
        {"a NaN centre overlaps nothing", {{std::numeric_limits<float>::quiet_NaN(), 0, 0}, {100, 100, 100}}, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(AnyBoxOverlapsBoxQuad(kQuadCentres, kQuadExtents, &row.box, 1), row.expected);
    }
}

TEST(AnyBoxOverlapsBoxQuad, AnyOverlappingBoxOfTheArraySucceedsAndAnEmptyArrayFails)
{
    // The first two boxes lie 5 from the nearest lane with extents summing to 2, so only the
    // third, a point inside the lane at x = 20, can succeed. Passing a count of 2 cuts it off.
    const CentreExtentBox boxes[] = {{{5, 0, 0}, {1, 1, 1}}, {{-5, 0, 0}, {1, 1, 1}}, {{20, 0.5f, 0}, {0, 0, 0}}};
    EXPECT_TRUE(AnyBoxOverlapsBoxQuad(kQuadCentres, kQuadExtents, boxes, 3));
    EXPECT_FALSE(AnyBoxOverlapsBoxQuad(kQuadCentres, kQuadExtents, boxes, 2));
    EXPECT_FALSE(AnyBoxOverlapsBoxQuad(kQuadCentres, kQuadExtents, boxes, 0));
    // A null array is refused even when the count claims three boxes.
    EXPECT_FALSE(AnyBoxOverlapsBoxQuad(kQuadCentres, kQuadExtents, nullptr, 3));
}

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
    // Block and lane are the index divided by four and its remainder: 6 gives block 1, lane 2, so
    // its values run 1002, 1012 up to 1072. Its flag is false because the ninth row holds zero in
    // lane 2.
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
    // One block holds indices 0 to 3, so 4 is the first one refused. The 77 set before shows that
    // a refused read leaves that value as it was.
    EXPECT_FALSE(ReadQuadBlockElement(table, 1, 4, element));
    EXPECT_FALSE(ReadQuadBlockElement(nullptr, 1, 0, element));
    EXPECT_EQ(element.values[0], 77u);
}
