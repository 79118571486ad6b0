/*
 * Checks ProximityGrid, which sorts item rectangles into square cells and answers which ids lie in
 * the cells of a query rectangle. Init fixes the room, Clear starts a round with a cell size, and
 * AddItem stores one entry for each cell an item covers. QueryItems then lists ids from the centre
 * cell outwards, in the order SpiralIndex defines, so a short buffer keeps the nearest.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Navigation/Crowd/ProximityGrid.h"

TEST(ProximityGridTest, BucketsAreHalfThePowerOfTwoAtLeastFour)
{
    struct Row
    {
        int items;
        int buckets;
    };
    // 17 items round up to 32, half of which is 16 buckets; 100 round up to 128 and give 64. Small
    // counts, even 0, end at the minimum of 4.
    const Row rows[] = {{0, 4}, {3, 4}, {16, 8}, {17, 16}, {64, 32}, {100, 64}};
    for (const Row& row : rows)
    {
        ProximityGrid grid;
        ASSERT_TRUE(grid.Init(row.items));
        EXPECT_EQ(grid.BucketCount(), row.buckets) << row.items;
    }
}

TEST(ProximityGridTest, CellsOfNonFiniteAndFarCoordinatesAreClampedTo16Bits)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Row
    {
        float coordinate;
        int16_t cell;
    };
    // Cells round down, so -0.5 belongs to cell -1 and not to 0. Converting a float outside the
    // integer's range is undefined in C++, so the clamp has to come first; a NaN ends at the lower
    // bound.
    const Row rows[] = {{0.5f, 0}, {-0.5f, -1}, {3.0f, 3}, {1e9f, 32767}, {-1e9f, -32768}, {inf, 32767},
        {-inf, -32768}, {nan, -32768}};
    for (const Row& row : rows)
        EXPECT_EQ(ProximityGrid::CellOf(row.coordinate, 1.0f), row.cell) << row.coordinate;
}

TEST(ProximityGridTest, AFullGridSkipsTheRemainingCells)
{
    ProximityGrid grid;
    ASSERT_TRUE(grid.Init(5));
    grid.Clear(1.0f, 1.0f);
    // Columns 0 to 2 and rows 0 to 2 are nine entries for one item. Capacity counts entries, not
    // items, so the first item uses it up and the second is not stored at all.
    grid.AddItem(1, 0.0f, 0.0f, 2.5f, 2.5f); // 9 cells, 5 fit
    EXPECT_EQ(grid.ItemCount(), 5);
    grid.AddItem(2, 0.0f, 0.0f, 0.5f, 0.5f);
    EXPECT_EQ(grid.ItemCount(), 5);
    CrowdHandle ids[4];
    EXPECT_EQ(grid.QueryItems(0.2f, 0.2f, 0.3f, 0.3f, ids, 4), 1);
    EXPECT_EQ(ids[0], 1u);
}

TEST(ProximityGridTest, QueriesAnswerEachIdOnceNearestCellsFirst)
{
    ProximityGrid grid;
    ASSERT_TRUE(grid.Init(64));
    grid.Clear(1.0f, 1.0f);
    grid.AddItem(10, 4.2f, 4.2f, 4.8f, 4.8f); // far corner
    grid.AddItem(20, 2.2f, 2.2f, 2.8f, 2.8f); // the centre cell
    grid.AddItem(30, 3.2f, 2.2f, 3.8f, 2.8f); // one step +x
    // Covers cells (0, 2), (1, 2) and (2, 2). The query meets the id three times but must report
    // it once, at its nearest cell.
    grid.AddItem(40, 0.1f, 2.1f, 2.9f, 2.9f); // three cells, one id
    CrowdHandle ids[8];
    // The query covers cells 0 to 4 both ways, so its centre is cell (2, 2), which ids 20 and 40
    // share.
    const int count = grid.QueryItems(0.0f, 0.0f, 4.9f, 4.9f, ids, 8);
    ASSERT_EQ(count, 4);
    EXPECT_EQ(ids[0], 40u) << "the centre cell's chain holds the later item first";
    EXPECT_EQ(ids[1], 20u);
    EXPECT_EQ(ids[2], 30u);
    EXPECT_EQ(ids[3], 10u);
    EXPECT_EQ(grid.QueryItems(0.0f, 0.0f, 4.9f, 4.9f, ids, 2), 2) << "the cut drops the farthest";
    EXPECT_EQ(grid.QueryItems(10.0f, 10.0f, 12.0f, 12.0f, ids, 8), 0) << "outside the cells used";
}

TEST(ProximityGridTest, SpiralPlacesRunRingByRing)
{
    // The walk of the cells around the centre, in order.
    const int walk[][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {2, -1},
        {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {-1, 2}, {-2, 2}, {-2, 1}, {-2, 0}, {-2, -1}, {-2, -2}, {-1, -2},
        {0, -2}, {1, -2}, {2, -2}};
    for (int i = 0; i < int(sizeof(walk) / sizeof(walk[0])); ++i)
        EXPECT_EQ(ProximityGrid::SpiralIndex(walk[i][0], walk[i][1]), i) << walk[i][0] << ", " << walk[i][1];
}

TEST(ProximityGridTest, AVastRectangleAnswersWhatTheSpiralWould)
{
    // Two items 30000 cells apart make the used cells span the 16-bit range; a query over all of
    // it walks the items, nearest the centre first, and a small one still walks cells.
    ProximityGrid grid;
    ASSERT_TRUE(grid.Init(64));
    grid.Clear(1.0f, 1.0f);
    grid.AddItem(1, -30000.5f, 0.5f, -30000.5f, 0.5f);
    grid.AddItem(2, 30000.5f, 0.5f, 30000.5f, 0.5f);
    grid.AddItem(3, 1.5f, 0.5f, 1.5f, 0.5f);
    grid.AddItem(4, 0.5f, 1.5f, 1.5f, 1.5f);
    CrowdHandle ids[8];
    ASSERT_EQ(grid.QueryItems(-1e9f, -1e9f, 1e9f, 1e9f, ids, 8), 4);
    // Counted from cell (0, 0), id 3 lies at (1, 0), place 1 of the spiral, while the two cells of
    // id 4, (0, 1) and (1, 1), come at places 3 and 2. Both ways of walking must give this order.
    EXPECT_EQ(ids[0], 3u);
    EXPECT_EQ(ids[1], 4u);
    EXPECT_EQ(ids[2], 2u) << "(30000, 0) comes round before (-30000, 0)";
    EXPECT_EQ(ids[3], 1u);
    EXPECT_EQ(grid.QueryItems(-1e9f, -1e9f, 1e9f, 1e9f, ids, 1), 1);
    EXPECT_EQ(ids[0], 3u);
    ASSERT_EQ(grid.QueryItems(-0.5f, -0.5f, 2.5f, 2.5f, ids, 8), 2);
    EXPECT_EQ(ids[0], 3u);
    EXPECT_EQ(ids[1], 4u);
}
