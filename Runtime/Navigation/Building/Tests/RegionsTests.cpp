/*
 * Runs the region builders on small hand-made heightfields and compares the region ids, maxima,
 * border widths and log output with worked expectations. Fields are drawn as text rows or built
 * span by span, sent through the monotone sweep or through the distance field and watershed, and
 * read back as text or by span index. A recording context collects the errors and finished timers
 * that the tests check. The merge step is also called directly on a local id array. One test
 * repeats whole builds, refusing one allocation after another, to check the messages, the release
 * of blocks and the untouched spans.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Navigation/Building/IntArray.h"
#include "Runtime/Navigation/Building/Regions.h"
#include "Runtime/Navigation/Building/Tests/BuildTestRecords.h"
#include "Runtime/Navigation/Building/Tests/FailingBuildAllocator.h"
#include "Runtime/Navigation/Building/Tests/RecordingBuildContext.h"

namespace
{
using namespace NavBuild;
using namespace NavBuildTests;

// The region of each cell's single span: '.' no span, '_' region 0, '1'-'9' ordinary ids, 'a'-'d'
// the four border strips.
std::string RegionRows(const CompactHeightfield& compact)
{
    // Only the first span of a cell is read, so a second layer would not show here; the tests that
    // stack spans look them up by index instead. Rows follow rising z and each ends in a newline,
    // ready to compare with a literal.
    std::string text;
    for (int32_t z = 0; z < compact.height; ++z)
    {
        for (int32_t x = 0; x < compact.width; ++x)
        {
            const CompactCell& cell = compact.cells[x + z * compact.width];
            if (cell.count == 0)
            {
                text += '.';
                continue;
            }
            // The flag is tested before the digits because a flagged id is not an ordinary number.
            // Its low four bits pick the letter: 1 gives 'a' and 4 gives 'd'. Ids from 10 up share
            // '+', so this text can tell at most nine ordinary regions apart.
            const uint16_t region = compact.spans[cell.firstSpan].region;
            if (region == 0)
                text += '_';
            else if ((region & kRegionBorderFlag) != 0)
                text += char('a' + (region & 0xF) - 1);
            else
                text += region < 10 ? char('0' + region) : '+';
        }
        text += '\n';
    }
    return text;
}

// Selects the path taken in Partition. The tests trace it as an int, so a failure reports 0 for
// the sweep and 1 for the watershed.
enum class Partitioner
{
    Monotone,
    Watershed,
};

// Gives both builders one signature so that a single test body can cover them. The monotone path
// runs without a distance field.
bool Partition(Partitioner partitioner, BuildContext* context, CompactHeightfield& compact, int32_t borderSize,
    int32_t minRegionArea, int32_t mergeRegionArea)
{
    if (partitioner == Partitioner::Monotone)
        return rcBuildRegionsMonotone(context, compact, borderSize, minRegionArea, mergeRegionArea);
    // The order matters: rcBuildRegions refuses a heightfield with spans but no distance field.
    // The && also stops after a failed first step, so that step's message stays the last one
    // logged.
    return rcBuildDistanceField(context, compact) && rcBuildRegions(context, compact, borderSize, minRegionArea, mergeRegionArea);
}

TEST(NavBuildRegions, MonotoneSweepsSplitAtObstaclesAndBordersPaintTheStrips)
{
    struct Row
    {
        const char* name;
        // The list's backing array lives as long as the row that it initializes, so the loop below
        // can still read it.
        std::initializer_list<const char*> field;
        int32_t border;
        // The island of four cells shows that the limit itself is kept: at 5 it disappears, at 4
        // it stays. Touching a border strip keeps it even at 5.
        int32_t minRegionArea;
        const char* regions;
        // Highest ordinary id after the build. Border strips do not count, so a grid painted
        // wholly by them expects 0.
        uint16_t regionMax;
        // The field starts at 7. A border of 0 leaves that 7 alone, while 1 and 10 are stored as
        // given, even though 10 exceeds the 4 by 3 grid.
        int32_t borderWidth;
    };
    // In the split row, the runs of two and three cells both touch region 1, yet neither continues
    // it: they become 2 and 3, and the full row joining them becomes 4. In the oversized border,
    // the whole grid shows 'd', the strip painted over the others.
    const Row rows[] = {
        {"no border: ids from 1, borderWidth untouched", {"####", "####", "####"}, 0, 0, "1111\n1111\n1111\n", 1, 7},
        {"a border of 1: the z strips overwrite the corners", {"#####", "#####", "#####", "#####"}, 1, 0,
            "ccccc\na111b\na111b\nddddd\n", 1, 1},
        {"a border larger than the grid paints it all", {"####", "####", "####"}, 10, 0, "dddd\ndddd\ndddd\n", 0, 10},
        {"a row split by an obstacle starts new regions, and so does the row joining them again",
            {"######", "##_###", "######"}, 0, 0, "111111\n22_333\n444444\n", 4, 7},
        {"an island below the minimum area touching only unwalkable space disappears",
            {"#####", "_____", "_##__", "_##__", "_____"}, 0, 5, "11111\n_____\n_____\n_____\n_____\n", 1, 7},
        {"the same island kept at a lower minimum", {"#####", "_____", "_##__", "_##__", "_____"}, 0, 4,
            "11111\n_____\n_22__\n_22__\n_____\n", 2, 7},
        {"an island touching a border strip stays", {"######", "#____#", "##___#", "##___#", "#____#", "######"}, 1, 5,
            "cccccc\na____b\na1___b\na1___b\na____b\ndddddd\n", 1, 1},
        {"the island away from the strip goes", {"######", "#____#", "#_#__#", "#_#__#", "#____#", "######"}, 1, 5,
            "cccccc\na____b\na____b\na____b\na____b\ndddddd\n", 0, 1},
        // The sweep gives rows 1, 2 (either side of B) and 3-4 regions of their own; merging stops
        // where the result would wrap around B (rows 3-4 touch the rest on both of its sides).
        {"merge area 0: regions touching only regions and strips merge, never around another area",
            {"########", "########", "###B####", "########", "########", "########"}, 1, 0,
            "cccccccc\na111111b\na112111b\na333333b\na333333b\ndddddddd\n", 3, 1},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        CompactHeightfieldPtr compact = CompactFromRows(row.field);
        ASSERT_NE(compact, nullptr);
        // A value that no row passes as its border, so an untouched field can be told from one
        // that was written.
        compact->borderWidth = 7;
        RecordingBuildContext context;
        ASSERT_TRUE(BuildMonotoneRegionsNoMerge(&context, *compact, row.border, row.minRegionArea));
        EXPECT_EQ(RegionRows(*compact), row.regions);
        EXPECT_EQ(compact->regionMax, row.regionMax);
        EXPECT_EQ(compact->borderWidth, row.borderWidth);
        EXPECT_EQ(context.errors, 0) << context.lastText;
        // Exactly one stop of the timer is expected, which a successful path that skipped or
        // repeated the stop would break.
        EXPECT_EQ(context.timersEnded[kBuildTimerBuildRegions], 1);
    }
}

// A flat floor of 400 linked spans has nothing to divide it, so both builders must end with id 1
// on every span, whatever pieces they make on the way.
TEST(NavBuildRegions, ASquareFloorIsOneRegionForBothPartitioners)
{
    for (Partitioner partitioner : {Partitioner::Monotone, Partitioner::Watershed})
    {
        SCOPED_TRACE(int(partitioner));
        HeightfieldPtr heightfield = MakeHeightfield(20, 20);
        for (int32_t z = 0; z < 20; ++z)
            for (int32_t x = 0; x < 20; ++x)
                AddSpans(*heightfield, x, z, {{0, 10, kWalkableArea}});
        RecordingBuildContext context;
        CompactHeightfieldPtr compact = Compact(&context, *heightfield, 2, 1);
        ASSERT_TRUE(Partition(partitioner, &context, *compact, 0, 8, 20));
        EXPECT_EQ(compact->regionMax, 1);
        for (int32_t i = 0; i < compact->spanTotal; ++i)
            ASSERT_EQ(compact->spans[i].region, 1) << i;
        EXPECT_EQ(context.errors, 0) << context.lastText;
    }
}

// Both builders must keep layers apart that share cells, even with a merge area of 1000, far above
// the 36 floor spans and 12 bridge spans.
TEST(NavBuildRegions, ABridgeOverAFloorIsASecondRegion)
{
    for (Partitioner partitioner : {Partitioner::Monotone, Partitioner::Watershed})
    {
        SCOPED_TRACE(int(partitioner));
        HeightfieldPtr heightfield = MakeHeightfield(6, 6);
        for (int32_t z = 0; z < 6; ++z)
            for (int32_t x = 0; x < 6; ++x)
            {
                AddSpans(*heightfield, x, z, {{0, 10, kWalkableArea}});
                // The bridge covers two full rows. Its top at 40 lies 30 above the floor's top at
                // 10, and the gap from 10 to 35 leaves the floor beneath it open.
                if (z == 2 || z == 3)
                    AddSpans(*heightfield, x, z, {{35, 40, kWalkableArea}});
            }
        RecordingBuildContext context;
        CompactHeightfieldPtr compact = Compact(&context, *heightfield, 2, 1);
        ASSERT_TRUE(Partition(partitioner, &context, *compact, 0, 0, 1000));
        EXPECT_EQ(compact->regionMax, 2);
        // Cell (3, 2) lies under the bridge and holds two spans, the floor first and the bridge
        // directly after it.
        const CompactCell& underBridge = compact->cells[3 + 2 * 6];
        ASSERT_EQ(underBridge.count, 2u);
        const uint16_t floor = compact->spans[underBridge.firstSpan].region;
        const uint16_t bridge = compact->spans[underBridge.firstSpan + 1].region;
        EXPECT_NE(floor, bridge);
        // Cell 0 is a corner outside the bridge. Sharing its id with the span under the bridge
        // shows that the floor runs through as one region.
        EXPECT_EQ(compact->spans[compact->cells[0].firstSpan].region, floor);
        EXPECT_EQ(context.errors, 0) << context.lastText;
    }
}

// Uses one context for three builds, so the timer count at the end covers the thin strip, the
// square and the repeated square.
TEST(NavBuildRegions, TheDistanceFieldCountsChamferStepsAndSmoothsThem)
{
    // With only two rows, every span lacks a neighbour on one side and counts as an edge, so the
    // whole field is 0.
    CompactHeightfieldPtr thin = CompactFromRows({"#####", "#####"});
    RecordingBuildContext context;
    ASSERT_TRUE(rcBuildDistanceField(&context, *thin));
    EXPECT_EQ(thin->distanceMax, 0);
    for (int32_t i = 0; i < thin->spanTotal; ++i)
        EXPECT_EQ(thin->dist[i], 0);

    CompactHeightfieldPtr square = CompactFromRows({"#####", "#####", "#####", "#####", "#####"});
    ASSERT_TRUE(rcBuildDistanceField(&context, *square));
    // Raw distances 0, 2, 4 from the edge in; the centre's 4 averages with eight 2s to 2.
    EXPECT_EQ(square->distanceMax, 4);
    // The sum 4 + 8 * 2 = 20 over nine spans gives 2 in whole numbers. The maximum stays at 4, so
    // it describes the raw distances and can exceed what dist holds after smoothing.
    EXPECT_EQ(square->dist[square->cells[2 + 2 * 5].firstSpan], 2);
    EXPECT_EQ(square->dist[square->cells[1 + 1 * 5].firstSpan], 2);
    // A second run replaces the first field.
    ASSERT_TRUE(rcBuildDistanceField(&context, *square));
    EXPECT_EQ(context.timersEnded[kBuildTimerBuildDistanceField], 3);
}

// Two layers in column 0 (floors 10 and 30) and one (floor 10) in columns 1 and 2; the spans'
// ids are given in span order.
struct MergeCase
{
    const char* name;
    // Adds the floor at 30 in column 0, which makes four spans instead of three. Without it, the
    // fourth entry of ids and expected is a filler that no loop reads.
    bool upperSpan;
    uint16_t ids[4];
    // Compared with region sizes during merging: 1000 exceeds every region here, while 0 leaves
    // the two neighbouring regions apart.
    int32_t mergeRegionArea;
    uint16_t expected[4];
    uint16_t regionMax;
    // Ids of regions that own more than one span of a column; they are reported as well as kept
    // from merging.
    std::vector<int32_t> overlaps;
};

// Calls the merge step alone, with ids chosen by hand. In the stacked case, columns 1 and 2 hold
// regions 1 and 2 side by side, which would merge like the first case, but column 0 has one above
// the other and that forbids it.
TEST(NavBuildRegions, RegionsStackedInAColumnOrOverlappingThemselvesNeverMerge)
{
    const MergeCase cases[] = {
        {"neighbours of one area merge", false, {1, 1, 2, 0}, 1000, {1, 1, 1, 0}, 1, {}},
        {"one stacked over the other: floors, never merged", true, {1, 2, 1, 2}, 1000, {1, 2, 1, 2}, 2, {}},
        {"two spans of region 1 in one column: overlapping, never merged", true, {1, 1, 1, 2}, 1000, {1, 1, 1, 2}, 2, {1}},
        {"merge area 0 keeps regions touching the outside apart", false, {1, 1, 2, 0}, 0, {1, 1, 2, 0}, 2, {}},
        {"renumbered in order of first index", false, {3, 3, 7, 0}, 0, {1, 1, 2, 0}, 2, {}},
    };
    for (const MergeCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        HeightfieldPtr heightfield = MakeHeightfield(3, 1);
        AddSpans(*heightfield, 0, 0, {{0, 10, kWalkableArea}});
        if (test.upperSpan)
            AddSpans(*heightfield, 0, 0, {{25, 30, kWalkableArea}});
        AddSpans(*heightfield, 1, 0, {{0, 10, kWalkableArea}});
        AddSpans(*heightfield, 2, 0, {{0, 10, kWalkableArea}});
        RecordingBuildContext context;
        CompactHeightfieldPtr compact = Compact(&context, *heightfield, 2, 1);
        const int32_t spans = compact->spanTotal;
        // Column 0's spans come first; with the upper span the spans are (0, lower), (0, upper), 1, 2.
        uint16_t regions[4] = {};
        // Goes in as the highest id in use and comes back as the highest id after renumbering. Ids
        // 3, 3, 7 pass in 7 and return 2, because 3 becomes 1 and 7 becomes 2.
        uint16_t largest = 0;
        for (int32_t i = 0; i < spans; ++i)
        {
            regions[i] = test.ids[i];
            largest = std::max(largest, regions[i]);
        }
        IntArray overlaps;
        // The ids are changed in the local array; the heightfield supplies the cells and links
        // that decide which regions touch or overlap.
        ASSERT_TRUE(mergeAndFilterRegions(&context, 0, test.mergeRegionArea, largest, *compact, regions, overlaps));
        for (int32_t i = 0; i < spans; ++i)
            EXPECT_EQ(regions[i], test.expected[i]) << "span " << i;
        EXPECT_EQ(largest, test.regionMax);
        ASSERT_EQ(overlaps.Size(), int32_t(test.overlaps.size()));
        for (int32_t i = 0; i < overlaps.Size(); ++i)
            EXPECT_EQ(overlaps[i], test.overlaps[size_t(i)]);
    }
}

// Covers each allocation of a build in turn: whichever one is refused, the build must return
// false, log one error, release its blocks and leave the spans' regions at 0.
TEST(NavBuildRegions, EachAllocationFailsOnceWithAnErrorAndTheRegionsUnchanged)
{
    struct Row
    {
        Partitioner partitioner;
        // A prefix of the expected message. "rcBuild" is short on purpose of matching both
        // watershed steps, rcBuildDistanceField and rcBuildRegions.
        const char* function;
        const char* firstMessage;
    };
    const Row rows[] = {
        {Partitioner::Monotone, "rcBuildRegionsMonotone", "rcBuildRegionsMonotone: Out of memory 'src' (36)."},
        {Partitioner::Watershed, "rcBuild", "rcBuildDistanceField: Out of memory 'src' (36)."},
    };
    for (const Row& row : rows)
    {
        // The number of allocations is not fixed here. Each round lets skip blocks through and
        // refuses the next one; the loop ends with the first round in which the build finishes
        // before reaching a refusal.
        for (int32_t skip = 0;; ++skip)
        {
            SCOPED_TRACE(testing::Message() << row.function << " refusing block " << skip);
            FailingBuildAllocator allocator;
            bool built = false;
            {
                CompactHeightfieldPtr compact = CompactFromRows({"######", "######", "##_###", "######", "######", "######"});
                // Armed after the heightfield exists, so the count starts with the builder's own
                // blocks.
                allocator.RefuseNext(skip);
                RecordingBuildContext context;
                built = Partition(row.partitioner, &context, *compact, 1, 2, 0);
                if (allocator.Refused())
                {
                    EXPECT_FALSE(built);
                    EXPECT_EQ(context.errors, 1);
                    if (skip == 0)
                    {
                        EXPECT_EQ(context.lastText, row.firstMessage);
                    }
                    // rfind with position 0 can match only at the start, so this is a prefix test.
                    // The merge step logs under its own name, hence the second alternative.
                    const bool named = context.lastText.rfind(row.function, 0) == 0
                        || context.lastText.rfind("mergeAndFilterRegions: Out of memory", 0) == 0;
                    EXPECT_TRUE(named) << context.lastText;
                    EXPECT_NE(context.lastText.find("Out of memory"), std::string::npos) << context.lastText;
                    for (int32_t i = 0; i < compact->spanTotal; ++i)
                        ASSERT_EQ(compact->spans[i].region, 0);
                }
            }
            // The heightfield's scope has closed by now, so a block still alive would be one that
            // the build failed to release.
            EXPECT_EQ(allocator.LiveBlocks(), 0);
            if (!allocator.Refused())
            {
                EXPECT_TRUE(built);
                // At least blocks 0, 1 and 2 must have been refused in earlier rounds; otherwise
                // the loop would have tested almost nothing.
                EXPECT_GT(skip, 2);
                break;
            }
        }
    }
}
} // namespace

namespace
{
// Tests both sides of the id limit with a width of 256: 255 rows give 256 * 255 / 2 = 32640
// regions, which fit, and 256 rows give 32768, more than the 32766 allowed.
TEST(NavBuildRegions, MoreRegionsThanOrdinaryIdsFailInsteadOfReachingTheBorderFlag)
{
    struct Row
    {
        int32_t rows;
        bool built;
        uint16_t regionMax;
    };
    // A checkerboard of single spans: every walkable cell is a region of its own.
    const Row rows[] = {{255, true, 256 * 255 / 2}, {256, false, 0}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.rows);
        HeightfieldPtr heightfield = MakeHeightfield(256, row.rows);
        for (int32_t z = 0; z < row.rows; ++z)
            for (int32_t x = 0; x < 256; ++x)
                if ((x + z) % 2 == 0)
                    AddSpans(*heightfield, x, z, {{0, 10, kWalkableArea}});
        RecordingBuildContext context;
        CompactHeightfieldPtr compact = Compact(&context, *heightfield, 2, 1);
        EXPECT_EQ(BuildMonotoneRegionsNoMerge(&context, *compact, 0, 0), row.built);
        if (row.built)
        {
            EXPECT_EQ(compact->regionMax, row.regionMax);
        }
        else
        {
            EXPECT_EQ(context.lastText, "rcBuildRegionsMonotone: Too many regions (max: 32766).");
        }
    }
}
} // namespace
