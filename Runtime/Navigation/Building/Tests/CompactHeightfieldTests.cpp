/*
 * Checks how a solid heightfield becomes a compact one: which spans are kept, how floor and
 * headroom are derived, when neighbouring spans link, and how limits and failed allocations are
 * reported. Most tests write spans column by column with AddSpans, run the step through Compact
 * and read cells, spans and links back. Spans are stored cell by cell and bottom-up, so the tests
 * can name them by plain index.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Navigation/Building/CompactHeightfield.h"
#include "Runtime/Navigation/Building/Tests/BuildTestRecords.h"
#include "Runtime/Navigation/Building/Tests/FailingBuildAllocator.h"
#include "Runtime/Navigation/Building/Tests/RecordingBuildContext.h"

namespace
{
using namespace NavBuild;
using namespace NavBuildTests;

TEST(NavBuildCompactHeightfield, AllUnwalkableSpansGiveNoCompactSpans)
{
    HeightfieldPtr heightfield = MakeHeightfield(3, 2);
    AddSpans(*heightfield, 0, 0, {{0, 2, 0}, {5, 8, 0}});
    AddSpans(*heightfield, 2, 1, {{1, 3, 0}});
    RecordingBuildContext context;
    CompactHeightfieldPtr compact = Compact(&context, *heightfield, 2, 1);
    ASSERT_NE(compact, nullptr);
    EXPECT_EQ(compact->spanTotal, 0);
    // The empty cells keep a first span of 0 as well as a count of 0. A field with nothing
    // walkable is a valid result, so no error is logged.
    for (int32_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ(compact->cells[i].count, 0u);
        EXPECT_EQ(compact->cells[i].firstSpan, 0u);
    }
    EXPECT_EQ(context.errors, 0);
    EXPECT_EQ(context.timersEnded[kBuildTimerBuildCompactHeightfield], 1);
}

TEST(NavBuildCompactHeightfield, TheHeaderAndHeadroomFollowTheSpans)
{
    HeightfieldPtr heightfield = MakeHeightfield(2, 1, 0.5f, 0.25f);
    // The middle span has area 0, so it gets no compact span, yet it still acts as the ceiling of
    // the one below it: 310 - 10 = 300, capped at 255. Cell 0 therefore keeps two spans, and cell
    // 1 starts at index 2.
    AddSpans(*heightfield, 0, 0, {{0, 10, kWalkableArea}, {310, 312, 0}, {400, 65500, 70}});
    AddSpans(*heightfield, 1, 0, {{0, 100, 66}});
    RecordingBuildContext context;
    CompactHeightfieldPtr compact = Compact(&context, *heightfield, 8, 3);
    ASSERT_NE(compact, nullptr);
    EXPECT_EQ(compact->spanTotal, 3);
    EXPECT_EQ(compact->clearance, 8);
    EXPECT_EQ(compact->stepHeight, 3);
    EXPECT_EQ(compact->borderWidth, 0);
    EXPECT_EQ(compact->regionMax, 0);
    // Raised by the walkable height, 8 voxels of 0.25.
    EXPECT_EQ(compact->boundsMax[1], 25.0f + 2.0f);
    EXPECT_EQ(compact->cells[0].firstSpan, 0u);
    EXPECT_EQ(compact->cells[0].count, 2u);
    EXPECT_EQ(compact->cells[1].firstSpan, 2u);
    EXPECT_EQ(compact->cells[1].count, 1u);
    struct Expected
    {
        uint16_t floor;
        uint32_t headroom;
        uint8_t area;
    };
    // 300 voxels up to the next (unwalkable) span: 255; the column tops: 65535 − 65500 and 255.
    const Expected expected[3] = {{10, 255, kWalkableArea}, {65500, 35, 70}, {100, 255, 66}};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(compact->spans[i].floor, expected[i].floor);
        EXPECT_EQ(compact->spans[i].headroom, expected[i].headroom);
        EXPECT_EQ(compact->spans[i].region, 0);
        EXPECT_EQ(compact->areas[i], expected[i].area);
    }
}

TEST(NavBuildCompactHeightfield, NeighboursLinkWhenTheOpenSpacesOverlapByTheHeightWithinTheClimb)
{
    // The overlap runs from the higher floor to the lower ceiling. West offers 10 to 16, so an
    // east floor of 12 leaves 16 - 12 = 4. With floor 13 the overlap of 3 would do for clearance
    // 2, but the step of 3 exceeds the climb.
    struct Row
    {
        const char* name;
        uint16_t eastFloor;
        int32_t clearance;
        int32_t climb;
        bool linked;
    };
    // The west span: floor 10 under a ceiling at 16; the east span has open space above.
    const Row rows[] = {
        {"overlap 4 = clearance 4", 12, 4, 2, true},
        {"overlap 4 < clearance 5", 12, 5, 2, false},
        {"step of exactly the climb", 12, 2, 2, true},
        {"step one more than the climb", 13, 2, 2, false},
        {"step down within the climb", 9, 2, 1, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        HeightfieldPtr heightfield = MakeHeightfield(2, 1);
        AddSpans(*heightfield, 0, 0, {{0, 10, kWalkableArea}, {16, 20, 0}});
        AddSpans(*heightfield, 1, 0, {{0, row.eastFloor, kWalkableArea}});
        RecordingBuildContext context;
        CompactHeightfieldPtr compact = Compact(&context, *heightfield, row.clearance, row.climb);
        ASSERT_NE(compact, nullptr);
        ASSERT_EQ(compact->spanTotal, 2);
        // Direction 2 leads to x + 1 and direction 0 to x - 1. A link holds the position within
        // the neighbour's column, so 0 means its lowest compact span, not "no link".
        EXPECT_EQ(GetLink(compact->spans[0], 2), row.linked ? 0 : kNotConnected);
        EXPECT_EQ(GetLink(compact->spans[1], 0), row.linked ? 0 : kNotConnected);
        // These directions leave the one-row grid, as does direction 0 from the first column, so
        // nothing can link there.
        for (int32_t d : {1, 3})
            EXPECT_EQ(GetLink(compact->spans[0], d), kNotConnected);
        EXPECT_EQ(GetLink(compact->spans[0], 0), kNotConnected);
    }
}

TEST(NavBuildCompactHeightfield, LinksReachIndex62AndDeeperLayersAreReported)
{
    // The middle column holds 70 spans with floors 1, 4, ..., 208, each with 2 voxels of headroom.
    HeightfieldPtr heightfield = MakeHeightfield(3, 1);
    for (int32_t k = 0; k < 70; ++k)
        AddSpans(*heightfield, 1, 0, {{uint16_t(3 * k), uint16_t(3 * k + 1), kWalkableArea}});
    // West: floor 187 meets layer 62 first. East: floor 199 meets layers 66 and 67 only.
    AddSpans(*heightfield, 0, 0, {{186, 187, kWalkableArea}});
    // Layer k has floor 3k + 1 and ceiling 3k + 3. For floor 199, layer 65 ends at 198, too low;
    // layers 66 and 67, with floors 199 and 202, overlap by 2 within the climb of 5; layer 68, at
    // 205, is a step of 6. Both matches lie above 62, so neither can be stored.
    AddSpans(*heightfield, 2, 0, {{198, 199, kWalkableArea}});
    RecordingBuildContext context;
    CompactHeightfieldPtr compact = Compact(&context, *heightfield, 1, 5);
    ASSERT_NE(compact, nullptr);
    ASSERT_EQ(compact->spanTotal, 72);
    const CompactSpan& west = compact->spans[compact->cells[0].firstSpan];
    const CompactSpan& east = compact->spans[compact->cells[2].firstSpan];
    EXPECT_EQ(GetLink(west, 2), 62);
    EXPECT_EQ(GetLink(east, 0), kNotConnected);
    EXPECT_EQ(GetLink(compact->spans[compact->cells[1].firstSpan + 62], 0), 0);
    // The limit concerns the index stored, not the span that stores it: layer 66 links east to
    // index 0, although the link back is missing.
    EXPECT_EQ(GetLink(compact->spans[compact->cells[1].firstSpan + 66], 2), 0);
    // Two layers were out of reach, but one message is logged, naming the deeper one, and the
    // build still succeeds.
    EXPECT_EQ(context.errors, 1);
    EXPECT_EQ(context.lastText, "rcBuildCompactHeightfield: Heightfield has too many layers 67 (max: 62)");
}

TEST(NavBuildCompactHeightfield, AColumnOfMoreThan255WalkableSpansIsRefused)
{
    for (int32_t spans : {255, 256})
    {
        SCOPED_TRACE(spans);
        HeightfieldPtr heightfield = MakeHeightfield(1, 1);
        // Each span is one voxel thick with a gap of one voxel above it, which keeps the spans
        // from merging and leaves just the clearance of 1 that the step is given.
        for (int32_t k = 0; k < spans; ++k)
            AddSpans(*heightfield, 0, 0, {{uint16_t(2 * k), uint16_t(2 * k + 1), kWalkableArea}});
        RecordingBuildContext context;
        CompactHeightfieldPtr compact(AllocCompactHeightfield());
        // Called directly rather than through Compact, because the test needs the step's own
        // result and Compact would turn a failure into null.
        const bool built = rcBuildCompactHeightfield(&context, 1, 1, *heightfield, *compact);
        EXPECT_EQ(built, spans == 255);
        if (!built)
            EXPECT_EQ(context.lastText, "rcBuildCompactHeightfield: Too many walkable spans in one column 256 (max: 255)");
        else
            EXPECT_EQ(compact->cells[0].count, 255u);
    }
}

TEST(NavBuildCompactHeightfield, EachAllocationFailsOnceWithItsMessageAndNoLeak)
{
    // The chain's allocations in order: the heightfield record, its columns, one span pool, the
    // compact record, then its cells, spans and areas.
    const char* const messages[] = {
        "",
        "",
        "InsertSpan: Out of memory 'span pool' (2048 spans).",
        "",
        "rcBuildCompactHeightfield: Out of memory 'chf.cells' (4)",
        "rcBuildCompactHeightfield: Out of memory 'chf.spans' (3)",
        "rcBuildCompactHeightfield: Out of memory 'chf.areas' (3)",
    };
    // Each round refuses one request, numbered from 0, and runs the chain again. The loop ends at
    // the first round in which nothing was left to refuse, so `refuse` then equals the number of
    // allocations the chain makes, 7.
    for (int32_t refuse = 0;; ++refuse)
    {
        SCOPED_TRACE(refuse);
        FailingBuildAllocator allocator(refuse);
        RecordingBuildContext context;
        bool built = false;
        {
            // The holders live in an inner block so that they release everything before LiveBlocks
            // is read, while the counting hooks are still installed.
            HeightfieldPtr heightfield(AllocHeightfield());
            const float boundsMin[3] = {0, 0, 0};
            const float boundsMax[3] = {2, 10, 2};
            // The && chain stops at the first failure, so a round can log one message at most. The
            // three spans go to three of the four cells, hence the sizes 4 and 3 in the messages,
            // and they share one pool.
            if (heightfield != nullptr && InitHeightfield(&context, *heightfield, 2, 2, boundsMin, boundsMax, 1.0f, 1.0f)
                && InsertSpan(&context, *heightfield, 0, 0, 0, 2, kWalkableArea, 0)
                && InsertSpan(&context, *heightfield, 1, 0, 0, 2, kWalkableArea, 0)
                && InsertSpan(&context, *heightfield, 1, 1, 0, 2, kWalkableArea, 0))
            {
                CompactHeightfieldPtr compact(AllocCompactHeightfield());
                built = compact != nullptr && rcBuildCompactHeightfield(&context, 2, 1, *heightfield, *compact);
            }
        }
        EXPECT_EQ(allocator.LiveBlocks(), 0);
        if (!allocator.Refused())
        {
            EXPECT_TRUE(built);
            EXPECT_EQ(refuse, 7);
            break;
        }
        EXPECT_FALSE(built);
        // Has to come before the table is read, which has seven entries; a failure here also
        // leaves the endless loop.
        ASSERT_LT(refuse, 7);
        EXPECT_EQ(context.lastText, messages[refuse]);
        // The entries left empty are the two records and the column array: their failure shows
        // only in the returned null or false, with nothing logged.
        EXPECT_EQ(context.errors, messages[refuse][0] != '\0' ? 1 : 0);
    }
}
} // namespace
