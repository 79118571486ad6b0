/*
 * Checks the steps that decide which triangles and voxel spans can be walked on, along with the
 * height queries and size helpers. Small heightfields are filled by AddSpans with bottom, top and
 * area per span, one filter runs, and ColumnSpan reads the areas back. The filters change areas
 * and leave the spans in place, so a cleared span still counts as a surface for its neighbours.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Navigation/Building/HeightfieldFilters.h"
#include "Runtime/Navigation/Building/Tests/BuildTestRecords.h"
#include "Runtime/Navigation/Building/Tests/RecordingBuildContext.h"

namespace
{
using namespace NavBuild;
using namespace NavBuildTests;

TEST(NavBuildSlope, TrianglesFacingUpWithinTheSlopeAreMarkedAndTheRestLeftAlone)
{
    // A ramp rising by tan(angle) over a distance of 1 has exactly that slope, so 30° and 50° fall
    // on either side of the limit of 45°.
    const float tan30 = std::tan(30.0f / 180.0f * 3.1415927f);
    const float tan50 = std::tan(50.0f / 180.0f * 3.1415927f);
    // Five triangles: flat, a 30° ramp, a 50° ramp, degenerate, and flat facing down.
    const float vertices[] = {
        0, 0, 0, 0, 0, 1, 1, 0, 0, //
        0, 0, 0, 0, 0, 1, 1, tan30, 0, //
        0, 0, 0, 0, 0, 1, 1, tan50, 0, //
        0, 0, 0, 1, 0, 0, 2, 0, 0, //
        0, 0, 0, 1, 0, 0, 0, 0, 1, //
    };
    // No vertices are shared, so triangle i uses the vertices 3i to 3i + 2.
    const int32_t triangles[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    BuildContext context;
    // The 5 differs from both the marked value 63 and the cleared value 0, so an untouched
    // triangle can be told apart.
    uint8_t areas[5] = {5, 5, 5, 5, 5};
    MarkWalkableBySlope(&context, 45.0f, vertices, 15, triangles, 5, areas);
    const uint8_t marked[5] = {63, 63, 5, 5, 5};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(areas[i], marked[i]) << "triangle " << i;

    uint8_t cleared[5] = {5, 5, 5, 5, 5};
    ClearSteepTriangles(&context, 45.0f, vertices, 15, triangles, 5, cleared);
    // The degenerate triangle's NaN normal compares false both ways: it keeps its area.
    const uint8_t expected[5] = {5, 5, 0, 5, 0};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(cleared[i], expected[i]) << "triangle " << i;
}

TEST(NavBuildSpanFilters, ExcludedSpansBecomeUnwalkableAndCountingSeesOnlyWalkableOnes)
{
    HeightfieldPtr heightfield = MakeHeightfield(2, 1);
    AddSpans(*heightfield, 0, 0, {{0, 2, kExcludedArea}, {4, 6, kWalkableArea}});
    AddSpans(*heightfield, 1, 0, {{0, 2, 0}, {4, 6, kWalkableArea + 3}});
    BuildContext context;
    // An excluded span has a nonzero area and is counted as walkable until it is cleared: 3 before
    // and 2 after.
    EXPECT_EQ(CountWalkableSpans(&context, *heightfield), 3);
    ClearExcludedSpans(&context, *heightfield);
    EXPECT_EQ(ColumnSpan(*heightfield, 0, 0, 0).area, 0);
    EXPECT_EQ(ColumnSpan(*heightfield, 1, 0, 1).area, kWalkableArea + 3);
    EXPECT_EQ(CountWalkableSpans(&context, *heightfield), 2);
}

TEST(NavBuildSpanFilters, OnlyTheFirstUnwalkableSpanAboveAWalkableOneWithinTheClimbIsRaised)
{
    struct Row
    {
        const char* name;
        TestSpan spans[3];
        uint8_t expected[3];
    };
    // The climb is 2 and is measured between tops: 4 - 2 = 2 is raised, 5 - 2 = 3 is not. In the
    // first row the third span is also 2 higher, but the span below it was unwalkable to begin
    // with, so the area does not travel on. A raised span takes the area 66 of the one below.
    const Row rows[] = {
        {"step within the climb, a second one stacked on it", {{0, 2, 66}, {3, 4, 0}, {5, 6, 0}}, {66, 66, 0}},
        {"step of exactly the climb", {{0, 2, 66}, {3, 4, 0}, {8, 10, 70}}, {66, 66, 70}},
        {"step one voxel higher than the climb", {{0, 2, 66}, {3, 5, 0}, {8, 10, 0}}, {66, 0, 0}},
        {"unwalkable first span", {{0, 2, 0}, {3, 4, 0}, {5, 6, 0}}, {0, 0, 0}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        HeightfieldPtr heightfield = MakeHeightfield(1, 1);
        AddSpans(*heightfield, 0, 0, {row.spans[0], row.spans[1], row.spans[2]});
        RecordingBuildContext context;
        PropagateWalkableOverSteps(&context, 2, *heightfield);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(ColumnSpan(*heightfield, 0, 0, i).area, row.expected[i]) << "span " << i;
        EXPECT_EQ(context.timersEnded[kBuildTimerFilterLowObstacles], 1);
    }
}

TEST(NavBuildSpanFilters, TheGridsOutsideIsADropSoTheOuterRingLosesItsWalkableSpans)
{
    HeightfieldPtr heightfield = MakeHeightfield(5, 5);
    for (int32_t z = 0; z < 5; ++z)
        for (int32_t x = 0; x < 5; ++x)
            AddSpans(*heightfield, x, z, {{0, 10, kWalkableArea}});
    BuildContext context;
    // The inner 3 × 3 spans survive although the ring beside them is cleared, since neighbours are
    // judged by their heights and not by their areas.
    RemoveLedgeSpans(&context, 3, 2, *heightfield);
    for (int32_t z = 0; z < 5; ++z)
        for (int32_t x = 0; x < 5; ++x)
        {
            const bool ring = x == 0 || z == 0 || x == 4 || z == 4;
            EXPECT_EQ(ColumnSpan(*heightfield, x, z, 0).area, ring ? 0 : kWalkableArea) << x << ", " << z;
        }
}

TEST(NavBuildSpanFilters, LedgesAndSteepNeighbourhoodsAreRemoved)
{
    struct Row
    {
        const char* name;
        int32_t climb;
        int32_t westTop; // the centre's −x neighbour; 0 leaves that column empty
        int32_t eastTop; // the +x neighbour
        bool centreKept;
    };
    // In the third row each neighbour is within 1 of the centre's top of 10, yet they differ by 11
    // - 9 = 2 from each other, and that is more than the climb. In the last row 10 - 7 = 3 exceeds
    // the climb of 2 by itself.
    const Row rows[] = {
        {"level neighbours", 1, 10, 10, true},
        {"an empty neighbour column is a drop", 1, 0, 10, false},
        {"neighbours one below and one above span 2 > climb 1", 1, 9, 11, false},
        {"the same within climb 2", 2, 9, 11, true},
        {"a neighbour 3 below with climb 2 is a ledge", 2, 7, 10, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // With 5 × 5 cells the centre is not next to the grid's edge, which would count as a drop
        // and hide the effect of the two neighbours.
        HeightfieldPtr heightfield = MakeHeightfield(5, 5);
        for (int32_t z = 0; z < 5; ++z)
            for (int32_t x = 0; x < 5; ++x)
            {
                int32_t top = 10;
                if (z == 2 && x == 1)
                    top = row.westTop;
                if (z == 2 && x == 3)
                    top = row.eastTop;
                if (top > 0)
                    AddSpans(*heightfield, x, z, {{0, uint16_t(top), kWalkableArea}});
            }
        BuildContext context;
        RemoveLedgeSpans(&context, 3, row.climb, *heightfield);
        EXPECT_EQ(ColumnSpan(*heightfield, 2, 2, 0).area, row.centreKept ? kWalkableArea : 0);
    }
}

TEST(NavBuildSpanFilters, SpansWithoutHeadroomAreClearedWhateverTheirArea)
{
    HeightfieldPtr heightfield = MakeHeightfield(2, 1);
    // Free space above each span: 3 (cleared with height 3), 4 (kept), then the open top.
    AddSpans(*heightfield, 0, 0, {{0, 2, kWalkableArea}, {5, 6, kWalkableArea}, {10, 12, kWalkableArea}});
    AddSpans(*heightfield, 1, 0, {{0, 2, 0}, {5, 6, kExcludedArea}});
    RecordingBuildContext context;
    // The gap must be larger than the height: 5 - 2 = 3 is cleared and 10 - 6 = 4 is kept. The
    // topmost span of a column has nothing above it and keeps its area, even an excluded one.
    RemoveLowHeadroomSpans(&context, 3, *heightfield);
    EXPECT_EQ(ColumnSpan(*heightfield, 0, 0, 0).area, 0);
    EXPECT_EQ(ColumnSpan(*heightfield, 0, 0, 1).area, kWalkableArea);
    EXPECT_EQ(ColumnSpan(*heightfield, 0, 0, 2).area, kWalkableArea);
    EXPECT_EQ(ColumnSpan(*heightfield, 1, 0, 0).area, 0);
    EXPECT_EQ(ColumnSpan(*heightfield, 1, 0, 1).area, kExcludedArea);
    EXPECT_EQ(context.timersEnded[kBuildTimerFilterWalkable], 1);
}

TEST(NavBuildHeightfield, SpanQueriesUseWorldHeights)
{
    HeightfieldPtr heightfield = MakeHeightfield(2, 2, 0.5f, 0.25f);
    AddSpans(*heightfield, 1, 0, {{4, 8, kWalkableArea}, {20, 24, kWalkableArea}});
    // Column (1, 0) covers x in [0.5, 1), z in [0, 0.5); spans [1, 2] and [5, 6] in world y.
    EXPECT_TRUE(HasSpanInRange(*heightfield, 0.75f, 1.5f, 1.7f, 0.25f));
    // The range from 2 to 5 touches both spans at their ends only, and touching does not count as
    // overlap.
    EXPECT_FALSE(HasSpanInRange(*heightfield, 0.75f, 2.0f, 5.0f, 0.25f));
    EXPECT_FALSE(HasSpanInRange(*heightfield, 0.25f, 0.0f, 10.0f, 0.25f));
    // Positions outside the grid must give false without reading a column, including 1e30, which
    // does not fit into a 32-bit cell index.
    EXPECT_FALSE(HasSpanInRange(*heightfield, -0.25f, 0.0f, 10.0f, 0.25f));
    EXPECT_FALSE(HasSpanInRange(*heightfield, 1e30f, 0.0f, 10.0f, 0.25f));
    float surface = -1.0f;
    EXPECT_TRUE(FindNearestSurfaceBelow(*heightfield, 0.75f, 7.0f, 0.25f, &surface));
    EXPECT_EQ(surface, 6.0f);
    // The height 5.5 lies inside the upper span, whose top of 6 is above it, so the lower top of 2
    // is found. A surface at exactly the queried height does not count, as the query from 2.0
    // shows.
    EXPECT_TRUE(FindNearestSurfaceBelow(*heightfield, 0.75f, 5.5f, 0.25f, &surface));
    EXPECT_EQ(surface, 2.0f);
    EXPECT_FALSE(FindNearestSurfaceBelow(*heightfield, 0.75f, 2.0f, 0.25f, &surface));
}

TEST(NavBuildHeightfield, GridSizeRoundsAndBoundsCoverThePoints)
{
    const float points[] = {1, 2, 3, -1, 5, 0, 2, -4, 1};
    float low[3], high[3];
    // Each axis is taken separately, so the low corner mixes points: x = -1 is from the second and
    // y = -4 from the third.
    ComputeBounds(points, 3, low, high);
    EXPECT_EQ(low[0], -1.0f);
    EXPECT_EQ(low[1], -4.0f);
    EXPECT_EQ(high[1], 5.0f);
    EXPECT_EQ(high[2], 3.0f);
    int32_t width = 0, height = 0;
    const float boundsMin[3] = {0, 0, 0};
    const float boundsMax[3] = {10.24f, 0, 10.26f};
    // The sizes are rounded to the nearest cell and not cut off: 102.4 gives 102 and 102.6 gives
    // 103.
    ComputeGridSize(boundsMin, boundsMax, 0.1f, &width, &height);
    EXPECT_EQ(width, 102);
    EXPECT_EQ(height, 103);
}
} // namespace
