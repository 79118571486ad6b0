/*
 * Checks erosion and the median filter by drawing compact heightfields as text, running one filter
 * and comparing the areas drawn back as text. In the drawings '_' is a span with area 0, '.' a
 * cell without a span, and other characters are walkable areas. The last test refuses the filters'
 * working buffer and expects an error, unchanged areas and no block left behind.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Navigation/Building/Tests/BuildTestRecords.h"
#include "Runtime/Navigation/Building/Tests/FailingBuildAllocator.h"
#include "Runtime/Navigation/Building/Tests/RecordingBuildContext.h"
#include "Runtime/Navigation/Building/WalkableAreaFilters.h"

namespace
{
using namespace NavBuild;
using namespace NavBuildTests;

// A span is cleared when its distance is below twice the radius. Across a corridor of four the
// distances are 0, 2, 2, 0, all below 4 for radius 2; across five they are 0, 2, 4, 2, 0, so the
// middle stays.
TEST(NavBuildErosion, TheRadiusClearsSpansByTheirChamferDistanceToTheEdge)
{
    struct Row
    {
        const char* name;
        int32_t radius;
        std::initializer_list<const char*> field;
        const char* eroded;
    };
    // Around a missing cell, only the four straight neighbours are edges. The diagonal ones still
    // have four walkable neighbours and survive radius 1.
    const Row rows[] = {
        {"radius 0 changes nothing", 0, {"#####", "##_##", "#####"}, "#####\n##_##\n#####\n"},
        {"radius 1 clears the spans at a wall or an unwalkable neighbour", 1,
            {"#######", "#######", "###_###", "#######", "#######"},
            "_______\n_##_##_\n_#___#_\n_##_##_\n_______\n"},
        {"radius 1 keeps the inside of a missing cell's ring", 1, {"#####", "#####", "##.##", "#####", "#####"},
            "_____\n_#_#_\n__.__\n_#_#_\n_____\n"},
        {"a corridor 2r = 4 wide disappears", 2, {"####", "####", "####", "####", "####", "####", "####", "####", "####"},
            "____\n____\n____\n____\n____\n____\n____\n____\n____\n"},
        {"a corridor 2r + 1 = 5 wide keeps its middle line", 2,
            {"#####", "#####", "#####", "#####", "#####", "#####", "#####", "#####", "#####"},
            "_____\n_____\n__#__\n__#__\n__#__\n__#__\n__#__\n_____\n_____\n"},
        {"radius 128 saturates instead of wrapping to nothing", 128, {"#####", "#####", "#####", "#####", "#####"},
            "_____\n_____\n_____\n_____\n_____\n"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        CompactHeightfieldPtr compact = CompactFromRows(row.field);
        ASSERT_NE(compact, nullptr);
        RecordingBuildContext context;
        ASSERT_TRUE(erodeWalkableArea(&context, row.radius, *compact));
        EXPECT_EQ(AreaRows(*compact), row.eroded);
        EXPECT_EQ(context.timersEnded[kBuildTimerErodeArea], 1);
    }
}

// The line between A and B is no edge, because only area 0 or a missing link counts. The B spans
// beside the A column therefore stay, and just the outer ring is cleared.
TEST(NavBuildErosion, AreaValuesOtherThanWalkableErodeAlike)
{
    CompactHeightfieldPtr compact = CompactFromRows({"ABBBB", "ABBBB", "ABBBB"});
    BuildContext context;
    ASSERT_TRUE(erodeWalkableArea(&context, 1, *compact));
    EXPECT_EQ(AreaRows(*compact), "_____\n_BBB_\n_____\n");
}

// The lone C fills two of its nine votes, its own and the one of the area 0 span at its corner;
// the other seven agree, so the middle vote is theirs.
TEST(NavBuildMedianFilter, ALoneAreaTakesItsSurroundingsAndAreaZeroStays)
{
    CompactHeightfieldPtr compact = CompactFromRows({"#####", "#####", "##C##", "###_#", "#####"});
    RecordingBuildContext context;
    ASSERT_TRUE(medianFilterWalkableArea(&context, *compact));
    EXPECT_EQ(AreaRows(*compact), "#####\n#####\n#####\n###_#\n#####\n");
    EXPECT_EQ(context.timersEnded[kBuildTimerMedianArea], 1);

    // A band three cells wide keeps its area: most of each of its spans' neighbours share it.
    CompactHeightfieldPtr band = CompactFromRows({"##DDD##", "##DDD##", "##DDD##", "##DDD##"});
    ASSERT_TRUE(medianFilterWalkableArea(&context, *band));
    EXPECT_EQ(AreaRows(*band), "##DDD##\n##DDD##\n##DDD##\n##DDD##\n");
}

TEST(NavBuildAreaFilters, AFailedWorkingBufferFailsTheStepWithTheAreasUnchanged)
{
    struct Row
    {
        const char* message;
        // The lambdas capture nothing, so they convert to this plain function pointer and both
        // filters share one loop.
        bool (*run)(BuildContext*, CompactHeightfield&);
    };
    const Row rows[] = {
        {"erodeWalkableArea: Out of memory 'dist' (15).",
            [](BuildContext* c, CompactHeightfield& h) { return erodeWalkableArea(c, 1, h); }},
        {"medianFilterWalkableArea: Out of memory 'areas' (15).",
            [](BuildContext* c, CompactHeightfield& h) { return medianFilterWalkableArea(c, h); }},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.message);
        FailingBuildAllocator allocator;
        {
            CompactHeightfieldPtr compact = CompactFromRows({"#####", "##C##", "#####"});
            // Armed only after the heightfield is built, so the refused block is the filter's
            // buffer. The 15 in the messages is the span count of the 5 by 3 field.
            allocator.RefuseNext();
            RecordingBuildContext context;
            EXPECT_FALSE(row.run(&context, *compact));
            EXPECT_EQ(context.lastText, row.message);
            EXPECT_EQ(context.lastCategory, kBuildLogError);
            EXPECT_EQ(AreaRows(*compact), "#####\n##C##\n#####\n");
        }
        EXPECT_TRUE(allocator.Refused());
        // Counted after the inner scope has destroyed the heightfield, so that its own blocks do
        // not appear here.
        EXPECT_EQ(allocator.LiveBlocks(), 0);
    }
}
} // namespace
