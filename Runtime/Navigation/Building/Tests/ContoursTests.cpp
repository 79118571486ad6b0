/*
 * Checks how rcBuildContours turns the regions of a compact heightfield into simplified outlines.
 * Most fields are drawn as text: RegionField makes the spans and writes the region numbers, Trace
 * runs the step and hands back the set, and Corners reduces a contour to sorted positions that
 * compare as a whole. The border case runs compaction and region building on a heightfield
 * instead, so its offset comes from those steps. RecordingBuildContext keeps the error and warning
 * counts and the last message, which the capacity and allocation cases read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Navigation/Building/Contours.h"
#include "Runtime/Navigation/Building/Regions.h"
#include "Runtime/Navigation/Building/Tests/BuildTestRecords.h"
#include "Runtime/Navigation/Building/Tests/FailingBuildAllocator.h"
#include "Runtime/Navigation/Building/Tests/RecordingBuildContext.h"

namespace
{
using namespace NavBuild;
using namespace NavBuildTests;

// A compact heightfield whose regions are drawn by hand: '.' no span, '_' area 0, a digit the
// region of a walkable span. regionMax is the largest digit.
CompactHeightfieldPtr RegionField(std::initializer_list<const char*> rows)
{
    // CompactFromRows knows walkability but not regions, so the digits are first replaced by '#',
    // and the regions are written into the finished field in a second pass.
    std::vector<std::string> areas;
    for (const char* row : rows)
    {
        std::string line(row);
        for (char& c : line)
            if (c >= '0' && c <= '9')
                c = '#';
        areas.push_back(line);
    }
    // The pointers are taken after the last push_back, because a growing vector moves its strings
    // and a short string's characters move with it.
    std::vector<const char*> pointers;
    for (const std::string& line : areas)
        pointers.push_back(line.c_str());
    CompactHeightfieldPtr compact;
    // An initializer list has its length fixed at compile time, so each supported row count needs
    // a call of its own. Another count fails the test and returns null.
    switch (pointers.size())
    {
    case 1: compact = CompactFromRows({pointers[0]}); break;
    case 3: compact = CompactFromRows({pointers[0], pointers[1], pointers[2]}); break;
    case 5: compact = CompactFromRows({pointers[0], pointers[1], pointers[2], pointers[3], pointers[4]}); break;
    case 7:
        compact = CompactFromRows({pointers[0], pointers[1], pointers[2], pointers[3], pointers[4], pointers[5], pointers[6]});
        break;
    default: ADD_FAILURE() << "no field of " << pointers.size() << " rows"; return nullptr;
    }
    int32_t z = 0;
    for (const char* row : rows)
    {
        for (int32_t x = 0; row[x] != '\0'; ++x)
            if (row[x] >= '0' && row[x] <= '9')
            {
                const uint16_t region = uint16_t(row[x] - '0');
                // A drawn field has at most one span per cell, so the cell's firstSpan is the span
                // to label.
                compact->spans[compact->cells[x + z * compact->width].firstSpan].region = region;
                compact->regionMax = std::max(compact->regionMax, region);
            }
        ++z;
    }
    return compact;
}

// The success check is an EXPECT because gtest's ASSERT macros need a function returning void. The
// set comes back even when the step failed, so callers assert contourCount before they index
// contours. A maxEdge of 0 splits no edge for its length, whatever the flags.
ContourSetPtr Trace(BuildContext* context, const CompactHeightfield& compact, float maxError = 1.3f, int32_t maxEdge = 0,
    int32_t flags = kContourTessellateWallEdges)
{
    ContourSetPtr set(AllocContourSet());
    EXPECT_TRUE(rcBuildContours(context, compact, maxError, maxEdge, *set, flags));
    return set;
}

// The x, z corners of a contour's simplified vertices, sorted.
std::vector<std::pair<int32_t, int32_t>> Corners(const Contour& contour)
{
    // A vertex takes four integers: x, y, z and a word with the region across the edge. Sorting
    // makes the comparison independent of the vertex the trace started from.
    std::vector<std::pair<int32_t, int32_t>> corners;
    for (int32_t i = 0; i < contour.vertCount; ++i)
        corners.emplace_back(contour.verts[i * 4], contour.verts[i * 4 + 2]);
    std::sort(corners.begin(), corners.end());
    return corners;
}

using CornerList = std::vector<std::pair<int32_t, int32_t>>;

TEST(NavBuildContours, AnIsolatedCellAndATwoCornerOutlineGiveNoContour)
{
    RecordingBuildContext context;
    CompactHeightfieldPtr single = RegionField({"___", "_1_", "___"});
    ContourSetPtr none = Trace(&context, *single);
    EXPECT_EQ(none->contourCount, 0);

    // A lone square under a large error keeps only its lower-left and upper-right corners.
    CompactHeightfieldPtr square = RegionField({"11111", "11111", "11111", "11111", "11111"});
    // The other two corners lie 5 / √2, about 3.5 cells, from the diagonal, which is under the
    // error of 10. Two vertices enclose no area, so the contour is dropped without an error.
    ContourSetPtr dropped = Trace(&context, *square, 10.0f);
    EXPECT_EQ(dropped->contourCount, 0);
    EXPECT_EQ(context.errors, 0);
}

TEST(NavBuildContours, ALoneRegionKeepsTheCornersTheErrorBoundNeeds)
{
    RecordingBuildContext context;
    CompactHeightfieldPtr square = RegionField({"11111", "11111", "11111", "11111", "11111"});
    ContourSetPtr set = Trace(&context, *square);
    ASSERT_EQ(set->contourCount, 1);
    const Contour& contour = set->contours[0];
    // The raw outline has one vertex per cell edge: 4 sides of 5 cells give 20.
    EXPECT_EQ(contour.rvertCount, 20);
    EXPECT_EQ(Corners(contour), (CornerList{{0, 0}, {0, 5}, {5, 0}, {5, 5}}));
    EXPECT_EQ(contour.region, 1);
    EXPECT_EQ(contour.area, kWalkableArea);
    EXPECT_EQ(contour.verts[1], 10);

    // A staircase: its steps stay within 1.3 cells of the diagonal, so three corners are kept.
    CompactHeightfieldPtr stairs = RegionField({"11111", "1111_", "111__", "11___", "1____"});
    ContourSetPtr three = Trace(&context, *stairs);
    ASSERT_EQ(three->contourCount, 1);
    // The corner (5, 0) goes as well: it is 5 / √26, about 0.98 cells, from the line between (0,
    // 0) and (5, 1).
    EXPECT_EQ(Corners(three->contours[0]), (CornerList{{0, 0}, {0, 5}, {5, 1}}));
}

TEST(NavBuildContours, EdgesBetweenRegionsKeepOnlyTheirChangePoints)
{
    RecordingBuildContext context;
    CompactHeightfieldPtr field = RegionField({"111222", "111222", "111222"});
    ContourSetPtr set = Trace(&context, *field);
    ASSERT_EQ(set->contourCount, 2);
    const Contour& left = set->contours[0];
    EXPECT_EQ(left.region, 1);
    // A 3 × 3 region has 12 cell edges around it, the 3 on the shared border included.
    EXPECT_EQ(left.rvertCount, 12);
    EXPECT_EQ(Corners(left), (CornerList{{0, 0}, {0, 3}, {3, 0}, {3, 3}}));
    // The vertex that starts the shared edge names region 2 in its w.
    int32_t shared = 0;
    // The fourth integer also carries flag bits, so it is masked before the region is compared.
    // The shared edge runs straight from corner to corner, so one vertex names region 2.
    for (int32_t i = 0; i < left.vertCount; ++i)
        shared += (left.verts[i * 4 + 3] & kContourRegionMask) == 2 ? 1 : 0;
    EXPECT_EQ(shared, 1);
    EXPECT_EQ(Corners(set->contours[1]), (CornerList{{3, 0}, {3, 3}, {6, 0}, {6, 3}}));
}

TEST(NavBuildContours, LongWallEdgesSplitOnlyWithAMaximumLength)
{
    RecordingBuildContext context;
    CompactHeightfieldPtr strip = RegionField({"1111111111", "1111111111", "1111111111"});
    // Both tessellation flags are set here, which shows that the length of 0 alone turns splitting
    // off.
    ContourSetPtr whole = Trace(&context, *strip, 1.3f, 0, kContourTessellateWallEdges | kContourTessellateAreaEdges);
    ASSERT_EQ(whole->contourCount, 1);
    EXPECT_EQ(whole->contours[0].vertCount, 4);

    ContourSetPtr split = Trace(&context, *strip, 1.3f, 3, kContourTessellateWallEdges);
    ASSERT_EQ(split->contourCount, 1);
    const Contour& contour = split->contours[0];
    EXPECT_GT(contour.vertCount, 4);
    // The modulo pairs the last vertex with the first, so the closing edge is measured too.
    // Lengths are compared squared: 3 × 3 = 9, and the strip's short sides of exactly 3 are
    // allowed.
    for (int32_t i = 0; i < contour.vertCount; ++i)
    {
        const int32_t* a = contour.verts + i * 4;
        const int32_t* b = contour.verts + ((i + 1) % contour.vertCount) * 4;
        const int32_t dx = b[0] - a[0], dz = b[2] - a[2];
        EXPECT_LE(dx * dx + dz * dz, 9) << "edge " << i;
    }
}

TEST(NavBuildContours, AHoleIsJoinedIntoItsOutline)
{
    RecordingBuildContext context;
    CompactHeightfieldPtr field = RegionField({"1111111", "1111111", "11__111", "11__111", "1111111", "1111111", "1111111"});
    // The 2 × 2 hole keeps four corners because two of them lie 2 / √2, about 1.41 cells, from its
    // diagonal, just over the error of 1.3.
    ContourSetPtr set = Trace(&context, *field);
    ASSERT_EQ(set->contourCount, 2);
    const Contour& outline = set->contours[0];
    const Contour& hole = set->contours[1];
    // The outline's 4 corners and the hole's 4, the two joining vertices repeated.
    EXPECT_EQ(outline.vertCount, 4 + 4 + 2);
    // The joined hole keeps its place in the set with no simplified vertices, so contourCount
    // stays 2 and code walking the set must expect empty contours. Its raw vertices, 8 for a 2 × 2
    // square, remain.
    EXPECT_EQ(hole.vertCount, 0);
    EXPECT_EQ(hole.verts, nullptr);
    EXPECT_EQ(hole.rvertCount, 8);
    std::set<std::pair<int32_t, int32_t>> distinct;
    for (int32_t i = 0; i < outline.vertCount; ++i)
        distinct.insert({outline.verts[i * 4], outline.verts[i * 4 + 2]});
    EXPECT_EQ(distinct, (std::set<std::pair<int32_t, int32_t>>{{0, 0}, {0, 7}, {7, 0}, {7, 7}, {2, 2}, {2, 4}, {4, 2}, {4, 4}}));
    EXPECT_EQ(context.errors + context.warnings, 0) << context.lastText;
}

TEST(NavBuildContours, ABorderShiftsTheVerticesToTheTilesInnerEdges)
{
    HeightfieldPtr heightfield = MakeHeightfield(9, 9);
    for (int32_t z = 0; z < 9; ++z)
        for (int32_t x = 0; x < 9; ++x)
            AddSpans(*heightfield, x, z, {{0, 10, kWalkableArea}});
    RecordingBuildContext context;
    CompactHeightfieldPtr compact = Compact(&context, *heightfield, 2, 1);
    ASSERT_TRUE(BuildMonotoneRegionsNoMerge(&context, *compact, 2, 0));
    // The 9 × 9 grid loses 2 cells on each side, leaving 5 × 5 with bounds from 2 to 7. Vertices
    // count from the inner corner, so they run from 0 to 5 and not from 2 to 7.
    ContourSetPtr set = Trace(&context, *compact);
    EXPECT_EQ(set->width, 5);
    EXPECT_EQ(set->height, 5);
    EXPECT_EQ(set->borderWidth, 2);
    EXPECT_EQ(set->boundsMin[0], 2.0f);
    EXPECT_EQ(set->boundsMax[2], 7.0f);
    ASSERT_EQ(set->contourCount, 1);
    EXPECT_EQ(Corners(set->contours[0]), (CornerList{{0, 0}, {0, 5}, {5, 0}, {5, 5}}));
}

TEST(NavBuildContours, MoreContoursThanTheFirstCapacityDoubleItWithAWarningEach)
{
    struct Row
    {
        int32_t contours;
        int32_t warnings;
    };
    // Pieces of region 1 apart from each other, 3 × 3 cells each: capacity 8, then 16, then 32.
    const Row rows[] = {{8, 0}, {9, 1}, {17, 2}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.contours);
        // The pieces are 3 wide so that they survive simplification: their corners lie 3 / √2,
        // about 2.1 cells, from the diagonal. The '_' between them keeps them apart, so 9 pieces
        // make a row of 35 cells.
        std::string line;
        for (int32_t piece = 0; piece < row.contours; ++piece)
            line += piece == 0 ? "111" : "_111";
        RecordingBuildContext context;
        CompactHeightfieldPtr field = RegionField({line.c_str(), line.c_str(), line.c_str()});
        ContourSetPtr set = Trace(&context, *field);
        EXPECT_EQ(set->contourCount, row.contours);
        EXPECT_EQ(context.warnings, row.warnings);
        if (row.warnings == 2)
        {
            EXPECT_EQ(context.lastText, "rcBuildContours: Expanding max contours from 16 to 32.");
        }
    }
}

TEST(NavBuildContours, EachAllocationFailsOnceAndNothingLeaks)
{
    // Each round refuses one request later than the round before, and the loop ends when the build
    // finishes without reaching the refused one.
    for (int32_t skip = 0;; ++skip)
    {
        SCOPED_TRACE(skip);
        // Declared before the records so that it outlives them: they must be freed through its
        // hooks before LiveBlocks is read.
        FailingBuildAllocator allocator;
        bool built = false;
        RecordingBuildContext context;
        {
            CompactHeightfieldPtr field =
                RegionField({"1111111", "1111111", "11__111", "11__111", "1111111", "1111111", "1111111"});
            ContourSetPtr set(AllocContourSet());
            // Armed after the input and the empty set exist, so skip 0 is the first request made
            // by rcBuildContours itself.
            allocator.RefuseNext(skip);
            built = rcBuildContours(&context, *field, 1.3f, 0, *set, 1);
        }
        EXPECT_EQ(allocator.LiveBlocks(), 0);
        if (!allocator.Refused())
        {
            EXPECT_TRUE(built);
            EXPECT_GT(skip, 4);
            break;
        }
        if (built)
        {
            // Hole joining only warns: the hole stays a contour of its own.
            EXPECT_GE(context.warnings, 1);
            continue;
        }
        // The first refused request fails the build without a message; later fatal ones log one
        // error.
        EXPECT_EQ(context.errors, skip == 0 ? 0 : 1) << context.lastText;
        if (skip == 1)
        {
            // The 49 is one entry per span: 7 × 7 cells, the unwalkable ones included.
            EXPECT_EQ(context.lastText, "rcBuildContours: Out of memory 'flags' (49).");
        }
    }
}
} // namespace
