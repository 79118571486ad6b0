/*
 * Checks how triangles become height spans in a grid's columns: cutting at cell and grid edges,
 * clamping heights, merging spans that touch, and taking span records from pools. Most tests start
 * from SmallGrid, rasterize or insert, and read the columns back, either all at once through
 * AllSpans or one at a time through ColumnSpanCount and ColumnSpan. The tests that count or refuse
 * allocations rely on a grid taking its record and columns first and a span pool only when a span
 * is inserted.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Navigation/Building/Rasterization.h"
#include "Runtime/Navigation/Building/Tests/BuildTestRecords.h"
#include "Runtime/Navigation/Building/Tests/FailingBuildAllocator.h"
#include "Runtime/Navigation/Building/Tests/RecordingBuildContext.h"

namespace
{
using namespace NavBuild;
using namespace NavBuildTests;

// A 4 × 4 grid of unit cells from the origin, 10 voxels of 1 tall.
HeightfieldPtr SmallGrid()
{
    HeightfieldPtr heightfield(AllocHeightfield());
    const float boundsMin[3] = {0, 0, 0};
    const float boundsMax[3] = {4, 10, 4};
    // One unit per cell and per voxel means that a point at x = 1.5, y = 2.3 falls in cell 1,
    // voxel 2, so expected spans can be read off the corners.
    InitHeightfield(nullptr, *heightfield, 4, 4, boundsMin, boundsMax, 1.0f, 1.0f);
    return heightfield;
}

struct SpanAt
{
    int32_t x, z;
    uint16_t bottom, top;
};

// Every span of the grid, column by column.
std::vector<SpanAt> AllSpans(const Heightfield& heightfield)
{
    std::vector<SpanAt> spans;
    // Rows that expect several spans must list them in this order: z outermost, then x, then along
    // the column's list.
    for (int32_t z = 0; z < heightfield.height; ++z)
        for (int32_t x = 0; x < heightfield.width; ++x)
            for (const HeightfieldSpan* s = heightfield.columns[x + z * heightfield.width]; s != nullptr; s = s->next)
                spans.push_back({x, z, s->bottom, s->top});
    return spans;
}

TEST(NavBuildRasterization, TrianglesAreCutAtTheGridAndTheirHeightsClampedToIt)
{
    struct Row
    {
        const char* name;
        float corners[9];
        std::vector<SpanAt> expected;
    };
    // A span runs from the lowest height rounded down to the highest rounded up and is at least 1
    // tall: 2.3 to 2.4 gives [2, 3], while a flat 3 becomes [3, 4]. The cut at x = 0 leaves a
    // piece reaching to x = 1.5, which covers cells 0 and 1.
    const Row rows[] = {
        {"wholly outside in x", {5, 1, 1, 6, 1, 1, 5, 1, 2}, {}},
        {"crossing the minimum x edge: cut there", {-2, 1, 0.2f, 1.5f, 1, 0.2f, -2, 1, 0.8f}, {{0, 0, 1, 2}, {1, 0, 1, 2}}},
        {"crossing the minimum z edge", {0.2f, 1, -3, 0.8f, 1, -3, 0.2f, 1, 1.5f}, {{0, 0, 1, 2}, {0, 1, 1, 2}}},
        {"beyond the maximum x: only the last column", {3.5f, 1, 0.2f, 10, 1, 0.2f, 3.5f, 1, 0.8f}, {{3, 0, 1, 2}}},
        {"above the top", {1.2f, 11, 1.2f, 1.8f, 11, 1.2f, 1.2f, 11, 1.8f}, {}},
        {"below the bottom", {1.2f, -1, 1.2f, 1.8f, -1, 1.2f, 1.2f, -1, 1.8f}, {}},
        {"reaching past both: cut to [0, 10]", {1.1f, -5, 1.1f, 1.9f, 15, 1.1f, 1.1f, 15, 1.9f}, {{1, 1, 0, 10}}},
        {"thinner than a voxel: height 1", {1.2f, 2.3f, 1.2f, 1.8f, 2.4f, 1.2f, 1.2f, 2.3f, 1.8f}, {{1, 1, 2, 3}}},
        {"on a voxel boundary: height 1", {1.2f, 3, 1.2f, 1.8f, 3, 1.2f, 1.2f, 3, 1.8f}, {{1, 1, 3, 4}}},
        {"NaN corner", {1.2f, 3, 1.2f, 1.8f, 3, 1.2f, 1.2f, 3, __builtin_nanf("")}, {}},
        // The box test compares the first corner first: NaN in a later one would pass it.
        {"NaN height in the second corner", {1.2f, 3, 1.2f, 1.8f, __builtin_nanf(""), 1.2f, 1.2f, 3, 1.8f}, {}},
        {"NaN height in the third corner", {1.2f, 3, 1.2f, 1.8f, 3, 1.2f, 1.2f, __builtin_nanf(""), 1.8f}, {}},
        {"NaN x in the second corner", {1.2f, 3, 1.2f, __builtin_nanf(""), 3, 1.2f, 1.2f, 3, 1.8f}, {}},
        {"an infinite height", {1.2f, 3, 1.2f, 1.8f, __builtin_inff(), 1.2f, 1.2f, 3, 1.8f}, {}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        HeightfieldPtr heightfield = SmallGrid();
        RecordingBuildContext context;
        // A triangle dropped for lying outside or for a NaN or infinite corner still returns true;
        // it just adds no spans.
        ASSERT_TRUE(RasterizeTriangle(&context, row.corners, row.corners + 3, row.corners + 6, kWalkableArea, *heightfield, 1));
        const std::vector<SpanAt> spans = AllSpans(*heightfield);
        ASSERT_EQ(spans.size(), row.expected.size());
        for (size_t i = 0; i < spans.size(); ++i)
        {
            EXPECT_EQ(spans[i].x, row.expected[i].x) << i;
            EXPECT_EQ(spans[i].z, row.expected[i].z) << i;
            EXPECT_EQ(spans[i].bottom, row.expected[i].bottom) << i;
            EXPECT_EQ(spans[i].top, row.expected[i].top) << i;
        }
        // Holds for the dropped triangles too: each call begins the timer once and ends it once.
        EXPECT_EQ(context.timersBegun[kBuildTimerRasterizeTriangles], 1);
        EXPECT_EQ(context.timersEnded[kBuildTimerRasterizeTriangles], 1);
    }
}

TEST(NavBuildRasterization, ASlopedTriangleCoversEachCellWithItsHeightRange)
{
    // A ramp rising 1 voxel per cell along x over the whole grid (and beyond it).
    const float corners[9] = {0, 0, 0, 0, 0, 8, 8, 8, 0};
    HeightfieldPtr heightfield = SmallGrid();
    BuildContext context;
    // The corners give a plane where height equals x, with the long edge along x + z = 8. The grid
    // meets that edge only at its far corner (4, 4), so every cell is fully covered.
    ASSERT_TRUE(RasterizeTriangle(&context, corners, corners + 3, corners + 6, kWalkableArea, *heightfield, 1));
    for (int32_t z = 0; z < 4; ++z)
        for (int32_t x = 0; x < 4; ++x)
        {
            ASSERT_EQ(ColumnSpanCount(*heightfield, x, z), 1);
            // Cell 2 reaches from x = 2 to x = 3 and so from height 2 to 3; the triangle's full
            // range of 0 to 8 must not leak into it.
            EXPECT_EQ(ColumnSpan(*heightfield, x, z, 0).bottom, x) << x << ", " << z;
            EXPECT_EQ(ColumnSpan(*heightfield, x, z, 0).top, x + 1) << x << ", " << z;
        }
}

TEST(NavBuildRasterization, TouchingSpansMergeAndTheAreaThresholdDecidesTheArea)
{
    struct Row
    {
        const char* name;
        TestSpan existing;
        TestSpan added;
        int32_t threshold;
        TestSpan merged;
    };
    // The threshold compares the old span's top with the merged top, not with the added span's
    // own. Added [0, 2] under [2, 4] merges to top 4, a difference of 0, so the larger area 10
    // wins. Old top 4 against merged top 6 differs by 2, beyond a threshold of 1, so the added
    // area 5 stays.
    const Row rows[] = {
        {"touching from above", {2, 4, 10}, {4, 6, 5}, 0, {2, 6, 5}},
        {"touching from below, the old top pools", {2, 4, 10}, {0, 2, 5}, 0, {0, 4, 10}},
        {"tops within the threshold: larger area", {2, 4, 10}, {3, 5, 5}, 1, {2, 5, 10}},
        {"tops beyond the threshold: the new area stays", {2, 4, 10}, {3, 6, 5}, 1, {2, 6, 5}},
        {"inside the old span: its top, larger area", {2, 8, 10}, {3, 5, 20}, 0, {2, 8, 20}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        HeightfieldPtr heightfield = SmallGrid();
        BuildContext context;
        ASSERT_TRUE(InsertSpan(&context, *heightfield, 1, 2, row.existing.bottom, row.existing.top, row.existing.area, 0));
        ASSERT_TRUE(InsertSpan(&context, *heightfield, 1, 2, row.added.bottom, row.added.top, row.added.area, row.threshold));
        ASSERT_EQ(ColumnSpanCount(*heightfield, 1, 2), 1);
        const HeightfieldSpan& span = ColumnSpan(*heightfield, 1, 2, 0);
        EXPECT_EQ(span.bottom, row.merged.bottom);
        EXPECT_EQ(span.top, row.merged.top);
        EXPECT_EQ(span.area, row.merged.area);
    }
}

TEST(NavBuildRasterization, ASpanBridgingTwoKeepsTheColumnSortedAndRecyclesTheRecords)
{
    HeightfieldPtr heightfield = SmallGrid();
    BuildContext context;
    AddSpans(*heightfield, 0, 0, {{0, 1, 1}, {3, 4, 2}, {6, 7, 3}, {9, 10, 4}});
    // [4, 6] touches [3, 4] at 4 and [6, 7] at 6, so all three become [3, 7]. Four spans less the
    // two swallowed plus the joined one leaves 3.
    ASSERT_TRUE(InsertSpan(&context, *heightfield, 0, 0, 4, 6, 9, 0));
    ASSERT_EQ(ColumnSpanCount(*heightfield, 0, 0), 3);
    EXPECT_EQ(ColumnSpan(*heightfield, 0, 0, 0).top, 1);
    EXPECT_EQ(ColumnSpan(*heightfield, 0, 0, 1).bottom, 3);
    EXPECT_EQ(ColumnSpan(*heightfield, 0, 0, 1).top, 7);
    EXPECT_EQ(ColumnSpan(*heightfield, 0, 0, 2).bottom, 9);
    // The two swallowed records are taken again before the pool's next one.
    const HeightfieldSpan* recycled = heightfield->freeSpans;
    // The list head was read beforehand, since this insertion takes it off the list.
    ASSERT_TRUE(InsertSpan(&context, *heightfield, 2, 2, 0, 1, 1, 0));
    EXPECT_EQ(heightfield->columns[2 + 2 * 4], recycled);
    // Column x = 4 lies outside a grid 4 wide, and a span whose bottom equals its top has no
    // height; both are refused rather than adjusted.
    EXPECT_FALSE(InsertSpan(&context, *heightfield, 4, 0, 0, 1, 1, 0));
    EXPECT_FALSE(InsertSpan(&context, *heightfield, 0, 0, 5, 5, 1, 0));
}

TEST(NavBuildRasterization, The2048thSpanOfAPoolAllocatesTheNextPool)
{
    FailingBuildAllocator counting;
    {
        HeightfieldPtr heightfield = MakeHeightfield(64, 64);
        // These are the record and its columns; no pool is requested until the first span needs
        // one.
        ASSERT_EQ(counting.Requests(), 2);
        BuildContext context;
        // Each i has a column of its own, so nothing merges and no record is given back: 2047
        // insertions use 2047 records.
        for (int32_t i = 0; i < 2047; ++i)
            ASSERT_TRUE(InsertSpan(&context, *heightfield, i % 64, i / 64, 0, 1, 1, 0));
        EXPECT_EQ(counting.Requests(), 3);
        EXPECT_EQ(heightfield->pools->next, nullptr);
        // Index 2047 is column (63, 31). The second pool is requested while the 2048th span is
        // being inserted, not at the 2049th.
        ASSERT_TRUE(InsertSpan(&context, *heightfield, 2047 % 64, 2047 / 64, 0, 1, 1, 0));
        EXPECT_EQ(counting.Requests(), 4);
        ASSERT_NE(heightfield->pools->next, nullptr);
    }
    EXPECT_EQ(counting.LiveBlocks(), 0);
}

TEST(NavBuildRasterization, EveryEntryPointGivesTheSameSpansAndSkipsBadIndices)
{
    // Two triangles forming a quad over the grid at height 2.5, plus one naming a missing vertex.
    const float vertices[] = {0, 2.5f, 0, 0, 2.5f, 4, 4, 2.5f, 4, 4, 2.5f, 0};
    // The third triangle names vertex 9 of only 4. The indexed entry points skip it and still
    // succeed.
    const int32_t triangles[] = {0, 1, 2, 0, 2, 3, 0, 2, 9};
    const uint16_t triangles16[] = {0, 1, 2, 0, 2, 3, 0, 2, 9};
    const uint8_t areas[] = {kWalkableArea, kWalkableArea, 70};
    float list[18];
    // Only the first six indices are expanded: the third triangle would read past the vertices,
    // and a plain list has no indices to check.
    for (int32_t i = 0; i < 6; ++i)
        for (int axis = 0; axis < 3; ++axis)
            list[i * 3 + axis] = vertices[triangles[i] * 3 + axis];

    BuildContext context;
    HeightfieldPtr indexed = SmallGrid(), indexed16 = SmallGrid(), plain = SmallGrid();
    ASSERT_TRUE(RasterizeIndexedTriangles(&context, vertices, 4, triangles, areas, 3, *indexed, 1));
    ASSERT_TRUE(RasterizeIndexedTriangles16(&context, vertices, 4, triangles16, areas, 3, *indexed16, 1));
    ASSERT_TRUE(RasterizeTriangleList(&context, list, areas, 2, *plain, 1));
    for (int32_t z = 0; z < 4; ++z)
        for (int32_t x = 0; x < 4; ++x)
            for (const Heightfield* heightfield : {indexed.get(), indexed16.get(), plain.get()})
            {
                // Cells along the shared diagonal get a span from both triangles; the equal spans
                // merge, so one remains. Height 2.5 rounds down to 2 and up to 3.
                ASSERT_EQ(ColumnSpanCount(*heightfield, x, z), 1);
                const HeightfieldSpan& span = ColumnSpan(*heightfield, x, z, 0);
                EXPECT_EQ(span.bottom, 2);
                EXPECT_EQ(span.top, 3);
                EXPECT_EQ(span.area, kWalkableArea);
            }
}

TEST(NavBuildRasterization, ASpanPoolThatCannotBeAllocatedFailsTheStepWithItsMessage)
{
    const float vertices[] = {0, 1, 0, 0, 1, 4, 4, 1, 4};
    const int32_t triangles[] = {0, 1, 2};
    const uint16_t triangles16[] = {0, 1, 2};
    const uint8_t areas[] = {kWalkableArea};
    struct Row
    {
        const char* message;
        // One signature serves all four entry points: lambdas without captures convert to plain
        // function pointers, and each passes on just the arguments it needs.
        bool (*rasterize)(BuildContext*, const float*, const int32_t*, const uint16_t*, const uint8_t*, Heightfield&);
    };
    const Row rows[] = {
        {"RasterizeTriangle: Out of memory 'span pool' (2048 spans).",
            [](BuildContext* c, const float* v, const int32_t*, const uint16_t*, const uint8_t* a, Heightfield& h)
            { return RasterizeTriangle(c, v, v + 3, v + 6, a[0], h, 1); }},
        {"RasterizeIndexedTriangles: Out of memory 'span pool' (2048 spans).",
            [](BuildContext* c, const float* v, const int32_t* t, const uint16_t*, const uint8_t* a, Heightfield& h)
            { return RasterizeIndexedTriangles(c, v, 3, t, a, 1, h, 1); }},
        {"RasterizeIndexedTriangles16: Out of memory 'span pool' (2048 spans).",
            [](BuildContext* c, const float* v, const int32_t*, const uint16_t* t, const uint8_t* a, Heightfield& h)
            { return RasterizeIndexedTriangles16(c, v, 3, t, a, 1, h, 1); }},
        {"RasterizeTriangleList: Out of memory 'span pool' (2048 spans).",
            [](BuildContext* c, const float* v, const int32_t*, const uint16_t*, const uint8_t* a, Heightfield& h)
            { return RasterizeTriangleList(c, v, a, 1, h, 1); }},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.message);
        // The record and its columns are blocks 0 and 1; the first span pool is block 2.
        FailingBuildAllocator allocator(2);
        {
            HeightfieldPtr heightfield = SmallGrid();
            RecordingBuildContext context;
            EXPECT_FALSE(row.rasterize(&context, vertices, triangles, triangles16, areas, *heightfield));
            EXPECT_EQ(context.lastText, row.message);
            EXPECT_EQ(context.lastCategory, kBuildLogError);
            // On this failure path the entry point returns without ending its timer.
            EXPECT_EQ(context.timersEnded[kBuildTimerRasterizeTriangles], 0);
            EXPECT_TRUE(AllSpans(*heightfield).empty());
        }
        EXPECT_TRUE(allocator.Refused());
        EXPECT_EQ(allocator.LiveBlocks(), 0);
    }
}
} // namespace
