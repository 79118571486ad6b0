/*
 * Checks how small alpha images become outlines. The trace tests fill the grids with BuildGrids
 * and call TraceNextOutline until it returns false; a trace starts at the first set corner in row
 * order, and its region is then erased by flipping corners, which turns a hole into a set region
 * for a later call. The build tests run Build, which adds offset, vertex reduction and the choice
 * of holes on top of tracing. Bounds and automatic reduction are tested on outlines filled by
 * hand. Areas are in pixels: a block of w x h pixels has (w + 1) x (h + 1) corners and encloses w
 * * h.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Math/Polygons/OutlineBuilder.h"
#include "Runtime/Math/Polygons/Tests/OutlineTestImages.h"

namespace
{
// Shoelace area of a vertex list (positive when it runs counter-clockwise with y up).
float OutlineBuilderTestsShoelace(const OutlineVertexList& vertices)
{
    // Each edge adds half the cross product of its ends, so reversing the list flips the sign;
    // that is how the tests tell a hole's direction from an outer outline's. An empty list gives
    // 0, since the loop and its modulo never run.
    float area = 0.0f;
    for (size_t i = 0; i < vertices.size(); ++i)
    {
        const OutlineVertex& a = vertices[i];
        // The modulo closes the outline: the last vertex pairs with the first.
        const OutlineVertex& b = vertices[(i + 1) % vertices.size()];
        area += (a.x * b.y - b.x * a.y) * 0.5f;
    }
    return area;
}

// One trace of a prepared builder.
struct OutlineBuilderTestsTrace
{
    OutlineVertexList vertices;
    int32_t sign = 0;
    float area = 0.0f;
};

// Every trace the image gives, in order, as TraceNextOutline hands them out.
std::vector<OutlineBuilderTestsTrace> OutlineBuilderTestsTraceAll(const OutlineTestImage& image, uint32_t dilation = 0)
{
    OutlineBuilder builder;
    builder.BuildGrids(image.Data(), image.width, image.height, 0, dilation);
    std::vector<OutlineBuilderTestsTrace> traces;
    // One trace object is handed in again on every round and copied out, so the vertex count
    // expected of a second trace holds only if the call replaces the list instead of appending to
    // it.
    OutlineBuilderTestsTrace trace;
    while (builder.TraceNextOutline(trace.vertices, trace.sign, trace.area))
        traces.push_back(trace);
    // Traces too small to be returned must be erased as well: a lone pixel yields no trace at all,
    // yet its four corners may not stay behind.
    EXPECT_EQ(builder.GetTraceGrid().CountSet(), 0u) << "tracing must leave the trace grid empty";
    return traces;
}

bool OutlineBuilderTestsHasVertex(const OutlineVertexList& vertices, float x, float y)
{
    // Exact comparison is fine for traced vertices, which sit on whole corner coordinates that a
    // float holds exactly.
    for (const OutlineVertex& vertex : vertices)
    {
        if (vertex.x == x && vertex.y == y)
            return true;
    }
    return false;
}
} // namespace

TEST(OutlineBuilderTrace, TheExampleShapesTraceWithTheirAreasAndCorners)
{
    struct Row
    {
        const char* name;
        OutlineTestImage image;
        size_t vertexCount;
        float area;
    };
    // The walk steps to any of the eight neighbours. On the L it goes from (2, 1) straight to (3,
    // 2), so of the 16 boundary corners 15 remain, and the skipped triangle adds half a pixel: 12
    // + 0.5 = 12.5. The bar has 5 x 2 corners, all of them on the boundary, and so 10 vertices
    // around an area of 4.
    const Row rows[] = {
        {"a 2 x 2 block: its eight boundary corners", MakeOutlineTestImage({"....", ".##.", ".##.", "...."}), 8, 4.0f},
        {"an L of 12 pixels cuts its inner corner diagonally",
         MakeOutlineTestImage({"##..", "##..", "####", "####"}), 15, 12.5f},
        {"a block touching every image edge", MakeOutlineTestImage({"###", "###"}), 10, 6.0f},
        {"a one-pixel-wide bar of four pixels", MakeOutlineTestImage({"......", ".####.", "......"}), 10, 4.0f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const std::vector<OutlineBuilderTestsTrace> traces = OutlineBuilderTestsTraceAll(row.image);
        ASSERT_EQ(traces.size(), 1u);
        EXPECT_EQ(traces[0].sign, kOutlineSignOuter);
        EXPECT_EQ(traces[0].vertices.size(), row.vertexCount);
        EXPECT_FLOAT_EQ(traces[0].area, row.area);
        // For an outer outline the reported area equals the signed one, so the vertices run in the
        // positive direction.
        EXPECT_FLOAT_EQ(OutlineBuilderTestsShoelace(traces[0].vertices), row.area);
        for (const OutlineVertex& vertex : traces[0].vertices)
        {
            // A trace gives positions only; nx and removalCost are still zero when it is handed
            // out.
            EXPECT_EQ(vertex.nx, 0.0f);
            EXPECT_EQ(vertex.removalCost, 0.0f);
        }
    }
}

TEST(OutlineBuilderTrace, TheLWalkSkipsTheInnerCorner)
{
    const std::vector<OutlineBuilderTestsTrace> traces =
        OutlineBuilderTestsTraceAll(MakeOutlineTestImage({"##..", "##..", "####", "####"}));
    ASSERT_EQ(traces.size(), 1u);
    // (2, 2) is a set corner, but the diagonal step between the two vertices checked next passes
    // it by.
    EXPECT_FALSE(OutlineBuilderTestsHasVertex(traces[0].vertices, 2.0f, 2.0f));
    EXPECT_TRUE(OutlineBuilderTestsHasVertex(traces[0].vertices, 2.0f, 1.0f));
    EXPECT_TRUE(OutlineBuilderTestsHasVertex(traces[0].vertices, 3.0f, 2.0f));
    // The walk starts at the first set corner in row order.
    EXPECT_EQ(traces[0].vertices[0].x, 0.0f);
    EXPECT_EQ(traces[0].vertices[0].y, 0.0f);
}

TEST(OutlineBuilderTrace, TracesBelowFourSquarePixelsAreDropped)
{
    struct Row
    {
        const char* name;
        OutlineTestImage image;
        uint32_t dilation;
        size_t traceCount;
        float area;
    };
    // The limit applies to the area inside the walk, not to the number of pixels. The two diagonal
    // pixels give a hexagon, a 2 x 2 square less two cut corners: 4 - 2 * 0.5 = 3. The plus is a 3
    // x 3 square less four cut corners: 9 - 4 * 0.5 = 7. An area of exactly 4 is kept, as the 2 x
    // 2 block of the previous table shows.
    const Row rows[] = {
        {"a single pixel encloses area 1", MakeOutlineTestImage({"...", ".#.", "..."}), 0, 0, 0.0f},
        {"a 3-pixel bar encloses area 3", MakeOutlineTestImage({"###"}), 0, 0, 0.0f},
        {"two diagonal pixels", MakeOutlineTestImage({"#.", ".#"}), 0, 0, 0.0f},
        {"a single pixel grown by dilation 1 is a plus of area 7", MakeOutlineTestImage({".....", ".....", "..#..", ".....", "....."}),
         1, 1, 7.0f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const std::vector<OutlineBuilderTestsTrace> traces = OutlineBuilderTestsTraceAll(row.image, row.dilation);
        ASSERT_EQ(traces.size(), row.traceCount);
        // Rows that expect no trace have no element 0 to look at.
        if (row.traceCount != 0)
        {
            EXPECT_FLOAT_EQ(traces[0].area, row.area);
        }
    }
}

TEST(OutlineBuilderTrace, AHoleIsTracedAfterItsRegionAndRunsTheOtherWay)
{
    // The hole covers pixels 4 ... 7, so the corners that no opaque pixel touches are 5 ... 7 each
    // way: 9 of the 13 x 13 = 169. A square hole of n pixels a side thus leaves (n - 1) * (n - 1)
    // corners, whose boundary encloses (n - 2) * (n - 2).
    const OutlineTestImage image = MakeOutlineTestImageWithHole(12, 12, 4, 4, 4);
    OutlineBuilder builder;
    builder.BuildGrids(image.Data(), image.width, image.height, 0, 0);
    OutlineBuilderTestsTrace outer;
    ASSERT_TRUE(builder.TraceNextOutline(outer.vertices, outer.sign, outer.area));
    EXPECT_EQ(outer.sign, kOutlineSignOuter);
    EXPECT_EQ(outer.vertices.size(), 48u);
    EXPECT_FLOAT_EQ(outer.area, 144.0f);
    EXPECT_FLOAT_EQ(OutlineBuilderTestsShoelace(outer.vertices), 144.0f);

    // Erasing the outer region by parity leaves exactly the corners strictly inside the hole set.
    const CornerGrid& traceGrid = builder.GetTraceGrid();
    // The erase flips all 169 corners inside the outer boundary: the 160 that were set go out and
    // the 9 that were clear come on. From here on the hole is an ordinary set region that the next
    // call can find.
    EXPECT_EQ(traceGrid.CountSet(), 9u);
    for (int32_t y = 5; y <= 7; ++y)
    {
        for (int32_t x = 5; x <= 7; ++x)
            EXPECT_TRUE(traceGrid.Get(x, y)) << "(" << x << ", " << y << ")";
    }

    OutlineBuilderTestsTrace hole;
    ASSERT_TRUE(builder.TraceNextOutline(hole.vertices, hole.sign, hole.area));
    EXPECT_EQ(hole.sign, kOutlineSignHole);
    EXPECT_EQ(hole.vertices.size(), 8u);
    // The area is reported without a sign; direction shows only in the shoelace sum below and in
    // the sign value.
    EXPECT_FLOAT_EQ(hole.area, 4.0f);
    EXPECT_FLOAT_EQ(OutlineBuilderTestsShoelace(hole.vertices), -4.0f);
    for (const OutlineVertex& vertex : hole.vertices)
    {
        EXPECT_GE(vertex.x, 5.0f);
        EXPECT_LE(vertex.x, 7.0f);
        EXPECT_GE(vertex.y, 5.0f);
        EXPECT_LE(vertex.y, 7.0f);
    }

    OutlineBuilderTestsTrace none;
    EXPECT_FALSE(builder.TraceNextOutline(none.vertices, none.sign, none.area));
    EXPECT_TRUE(none.vertices.empty());
    EXPECT_EQ(traceGrid.CountSet(), 0u);
}

TEST(OutlineBuilderTrace, AHoleOfThreePixelsOrLessLeavesNoHoleTrace)
{
    // Sizes 1, 2 and 3 leave 0, 1 and 4 corners, which enclose at most 1 and so fall under the
    // limit of 4. Those corners must still be erased, which the helper checks.
    for (int32_t holeSize = 1; holeSize <= 3; ++holeSize)
    {
        SCOPED_TRACE(testing::Message() << "hole of " << holeSize << " x " << holeSize);
        const std::vector<OutlineBuilderTestsTrace> traces =
            OutlineBuilderTestsTraceAll(MakeOutlineTestImageWithHole(12, 12, 4, 4, holeSize));
        ASSERT_EQ(traces.size(), 1u);
        EXPECT_EQ(traces[0].sign, kOutlineSignOuter);
    }
}

TEST(OutlineBuilderTrace, SeparateRegionsAndAnIslandInAHoleAreAllTraced)
{
    const OutlineTestImage image = MakeOutlineTestImage({
        "###########.....",
        "###########..##.",
        "##.......##..##.",
        "##.......##.....",
        "##..###..##.....",
        "##..###..##.....",
        "##..###..##.....",
        "##.......##.....",
        "##.......##.....",
        "###########.....",
        "###########.....",
    });
    const std::vector<OutlineBuilderTestsTrace> traces = OutlineBuilderTestsTraceAll(image);
    // Every level of nesting flips the corners once more. Erasing the frame clears the island and
    // sets the hole around it; erasing the hole then sets the island again. The hole is 7 pixels
    // wide and encloses 5 * 5 = 25, the island's 3 pixels enclose 3 * 3 = 9.
    ASSERT_EQ(traces.size(), 4u);
    // Found in the row order of their first corner: the frame, the small block, the hole, the island.
    EXPECT_EQ(traces[0].sign, kOutlineSignOuter);
    EXPECT_FLOAT_EQ(traces[0].area, 121.0f);
    EXPECT_EQ(traces[1].sign, kOutlineSignOuter);
    EXPECT_FLOAT_EQ(traces[1].area, 4.0f);
    EXPECT_EQ(traces[2].sign, kOutlineSignHole);
    EXPECT_FLOAT_EQ(traces[2].area, 25.0f);
    EXPECT_EQ(traces[3].sign, kOutlineSignOuter);
    EXPECT_FLOAT_EQ(traces[3].area, 9.0f);
    EXPECT_GT(OutlineBuilderTestsShoelace(traces[3].vertices), 0.0f);
    EXPECT_LT(OutlineBuilderTestsShoelace(traces[2].vertices), 0.0f);
}

TEST(OutlineBuilderTrace, NextBoundaryPointNeedsTwoDistinctPointsAndASetNeighbour)
{
    const OutlineTestImage image = MakeOutlineTestImage({"##", "##"});
    OutlineBuilder builder;
    builder.BuildGrids(image.Data(), image.width, image.height, 0, 0);
    // Starts at a value the call cannot leave by chance, so the (-1, -1) below must have been
    // written by the failing call.
    Vector2f next(5, 5);
    // Two equal points give no direction of arrival, and the sweep has nowhere to start.
    EXPECT_FALSE(builder.NextBoundaryPoint(Vector2f(1, 1), Vector2f(1, 1), next));
    EXPECT_EQ(next, Vector2f(-1, -1));
    // Coming from the west of (0, 0), the sweep turns through -y (outside) to the east neighbour.
    ASSERT_TRUE(builder.NextBoundaryPoint(Vector2f(-1, 0), Vector2f(0, 0), next));
    EXPECT_EQ(next, Vector2f(1, 0));
    // Coming from the east of (1, 0), the sweep starts just past east, at the south-east neighbour.
    ASSERT_TRUE(builder.NextBoundaryPoint(Vector2f(2, 0), Vector2f(1, 0), next));
    EXPECT_EQ(next, Vector2f(2, 1));

    OutlineBuilder empty;
    // Without grids no neighbour is set. The result of the previous call, (2, 1), must not survive
    // the failure.
    EXPECT_FALSE(empty.NextBoundaryPoint(Vector2f(-1, 0), Vector2f(0, 0), next));
    EXPECT_EQ(next, Vector2f(-1, -1));
}

TEST(OutlineBuilderTrace, ErasingAnEmptyListDoesNothing)
{
    const OutlineTestImage image = MakeOutlineTestImage({"##", "##"});
    OutlineBuilder builder;
    builder.BuildGrids(image.Data(), image.width, image.height, 0, 0);
    EXPECT_FALSE(builder.EraseOutline(OutlineVertexList()));
    // All 3 x 3 corners of the 2 x 2 block are still set.
    EXPECT_EQ(builder.GetTraceGrid().CountSet(), 9u);
}

namespace
{
// Outlines found by Build on `image` with the given options (threshold 0, offset 1, dilation 0, mode 1).
OutlineBuilder OutlineBuilderTestsBuild(const OutlineTestImage& image, bool keepHoles, float reduction)
{
    OutlineBuilder builder;
    // A reduction below zero asks for the automatic one, which also sets a minimum size for holes.
    builder.Build(image.Data(), image.width, image.height, 0, keepHoles, reduction, 1.0f, 0, 1);
    return builder;
}
} // namespace

TEST(OutlineBuilderBuild, HolesAreKeptOnlyWhenAskedAndLargeEnoughForAutomaticReduction)
{
    struct Row
    {
        const char* name;
        // Left column and also top row of the square hole.
        int32_t holeX;
        int32_t holeSize;
        bool keepHoles;
        float reduction;
        size_t outlineCount;
    };
    const Row rows[] = {
        {"holes kept", 4, 4, true, 0.5f, 2},
        {"holes not wanted", 4, 4, false, 0.5f, 1},
        {"automatic reduction drops a hole below a quarter of the image", 4, 4, true, -1.0f, 1},
        // Corners 3 ... 9 inside an 8-pixel hole enclose 36, exactly a quarter of 144: kept.
        {"automatic reduction keeps a hole of a quarter of the image", 2, 8, true, -1.0f, 2},
        {"a large hole is still dropped when not wanted", 2, 8, false, -1.0f, 1},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const OutlineBuilder builder = OutlineBuilderTestsBuild(
            MakeOutlineTestImageWithHole(12, 12, row.holeX, row.holeX, row.holeSize), row.keepHoles, row.reduction);
        ASSERT_EQ(builder.GetOutlineCount(), row.outlineCount);
        EXPECT_EQ(builder.GetOutline(0).m_Sign, kOutlineSignOuter);
        EXPECT_FLOAT_EQ(builder.GetOutline(0).m_Area, 144.0f);
        if (row.outlineCount == 2)
        {
            EXPECT_EQ(builder.GetOutline(1).m_Sign, kOutlineSignHole);
            // A hole's trace runs through the corners strictly inside it, one unit in from each
            // side: a hole of 8 pixels gives 6 * 6 = 36, one of 4 gives 2 * 2 = 4.
            const float side = static_cast<float>(row.holeSize - 2);
            EXPECT_FLOAT_EQ(builder.GetOutline(1).m_Area, side * side);
        }
        // Holds for the rows without a hole outline too: a hole that is not kept is still traced
        // out of the grid.
        EXPECT_EQ(builder.GetTraceGrid().CountSet(), 0u);
    }
}

TEST(OutlineBuilderBuild, SourceVerticesAreTheSimplifiedOutlinePushedOutward)
{
    const OutlineTestImage image = MakeOutlineTestImage({"......", ".####.", ".####.", ".####.", "......"});
    const OutlineBuilder builder = OutlineBuilderTestsBuild(image, true, 0.0f);
    ASSERT_EQ(builder.GetOutlineCount(), 1u);
    const Outline& outline = builder.GetOutline(0);
    // Width and height are those of the image, not of the 4 x 3 block in it. The area is that of
    // the traced rectangle, 4 * 3 = 12, before the offset enlarges it.
    EXPECT_EQ(outline.m_Width, 6);
    EXPECT_EQ(outline.m_Height, 5);
    EXPECT_FLOAT_EQ(outline.m_Area, 12.0f);
    // The traced rectangle (1, 1) - (5, 4) keeps its four corners, each moved one unit along the
    // diagonal outward normal; the kept order starts after the first traced corner (1, 1).
    const float d = std::sqrt(0.5f);
    // A unit step along a diagonal moves each axis by about 0.7071, so the corner (5, 1) goes to
    // about (5.7071, 0.2929).
    const Vector2f expected[] = {Vector2f(5 + d, 1 - d), Vector2f(5 + d, 4 + d), Vector2f(1 - d, 4 + d), Vector2f(1 - d, 1 - d)};
    ASSERT_EQ(outline.m_SourceVertices.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(outline.m_SourceVertices[i].x, expected[i].x, 1e-6f) << "vertex " << i;
        EXPECT_NEAR(outline.m_SourceVertices[i].y, expected[i].y, 1e-6f) << "vertex " << i;
    }
    // The pushed corners stay inside the 6 x 5 image, so the bounds keep their fractions and no
    // clamping shows here.
    EXPECT_NEAR(outline.m_Bounds.xMin, 1 - d, 1e-6f);
    EXPECT_NEAR(outline.m_Bounds.yMax, 4 + d, 1e-6f);
    // The working vertices end snapped to whole units.
    for (const OutlineVertex& vertex : outline.m_Vertices)
    {
        // Comparing with floor only asks for a whole number; it does not say which way the
        // snapping rounds. The fractions live on in m_SourceVertices.
        EXPECT_EQ(vertex.x, std::floor(vertex.x));
        EXPECT_EQ(vertex.y, std::floor(vertex.y));
    }
}

TEST(OutlineBuilderBuild, TheReferenceGridKeepsTheCornersWhileTheTraceGridEndsEmpty)
{
    const OutlineTestImage image = MakeOutlineTestImageWithHole(12, 12, 4, 4, 4);
    const OutlineBuilder builder = OutlineBuilderTestsBuild(image, true, 0.0f);
    CornerGrid fresh(kMemDefault);
    BuildCornerGrid(fresh, image.Data(), image.width, image.height, 0, 0);
    // 169 corners less the 9 inside the hole: tracing erases its own grid and must leave these 160
    // alone.
    EXPECT_EQ(builder.GetReferenceGrid().CountSet(), fresh.CountSet());
    // The reference grid holds no spare storage: 169 bits take exactly 6 words.
    EXPECT_EQ(builder.GetReferenceGrid().GetWordCapacity(), builder.GetReferenceGrid().GetWordCount());
    EXPECT_EQ(builder.GetTraceGrid().CountSet(), 0u);
}

TEST(OutlineBuilderBuild, ImagesWithNothingOpaqueGiveNoOutlines)
{
    struct Row
    {
        const char* name;
        OutlineTestImage image;
        uint8_t threshold;
    };
    const Row rows[] = {
        {"all transparent", MakeOutlineTestImage({"....", "...."}), 0},
        {"alpha equal to the threshold", MakeOutlineTestImage({"oooo", "oooo", "oooo"}), 100},
        {"no pixels at all", OutlineTestImage(), 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        OutlineBuilder builder;
        builder.Build(row.image.Data(), row.image.width, row.image.height, row.threshold, true, -1.0f, 1.0f, 0, 1);
        EXPECT_EQ(builder.GetOutlineCount(), 0u);
    }
    OutlineBuilder builder;
    // The same picture one threshold lower gives an outline, so it is the alpha comparison, not
    // the shape or its size, that empties the second row.
    const OutlineTestImage image = MakeOutlineTestImage({"oooo", "oooo", "oooo"});
    builder.Build(image.Data(), image.width, image.height, 99, true, -1.0f, 1.0f, 0, 1);
    EXPECT_EQ(builder.GetOutlineCount(), 1u);
}

TEST(OutlineBuilderBuild, MissingPixelsAndUnusableSizesGiveNoOutlines)
{
    struct Row
    {
        const char* name;
        bool withPixels;
        int32_t width;
        int32_t height;
    };
    // The sizes must be refused before they are used. The image has only 16 pixels, so the
    // INT32_MAX row may not read by its width, and INT32_MAX + 1 corner columns do not fit an
    // int32_t. Without pixels, a grid of about 2^60 corners must not be requested either.
    const Row rows[] = {
        {"no pixels for a huge image", false, 1 << 30, 1 << 30},
        {"no pixels for a small image", false, 4, 4},
        {"negative width", true, -4, 4},
        {"negative height", true, 4, -4},
        {"a corner grid that would not fit its sizes", true, INT32_MAX, 1},
    };
    const OutlineTestImage image = MakeOutlineTestImage({"####", "####", "####", "####"});
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        OutlineBuilder builder;
        builder.Build(row.withPixels ? image.Data() : nullptr, row.width, row.height, 0, true, -1.0f, 1.0f, 3, 1);
        EXPECT_EQ(builder.GetOutlineCount(), 0u);
        EXPECT_EQ(builder.GetTraceGrid().FindFirstSet(), -1);
    }
}

TEST(OutlineBuilderBuild, NonFiniteOffsetsAreRefusedBeforeTracing)
{
    // An L of three single pixels on the left above a full row: with a non-finite offset every
    // coordinate became non-finite and the subdivision found no farthest vertex.
    struct Row
    {
        const char* name;
        float offset;
        int32_t reductionMode;
    };
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    const float kInfinity = std::numeric_limits<float>::infinity();
    const Row rows[] = {
        {"NaN, subdivision", kNaN, 0},
        {"NaN, vertex removal", kNaN, 1},
        {"infinity, subdivision", kInfinity, 0},
        {"minus infinity, subdivision", -kInfinity, 2},
    };
    const OutlineTestImage image = MakeOutlineTestImage({"#...", "#...", "#...", "####"});
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        OutlineBuilder builder;
        const OutlineTestImage square = MakeOutlineTestImage({"##", "##"});
        // A valid build first leaves one outline, so the count of 0 below shows that a refused
        // build also discards the earlier result.
        builder.Build(square.Data(), square.width, square.height, 0, true, 0.0f, 1.0f, 0, 1);
        ASSERT_EQ(builder.GetOutlineCount(), 1u);
        // Created after the valid build, so the message it finds can only come from the refused
        // one.
        LogCapture capture;
        builder.Build(image.Data(), image.width, image.height, 0, true, 0.0f, row.offset, 0, row.reductionMode);
        EXPECT_EQ(builder.GetOutlineCount(), 0u);
        EXPECT_TRUE(capture.Contains("offset"));
    }
}

TEST(OutlineBuilderBuild, ABuildReplacesTheOutlinesOfAnEarlierOne)
{
    OutlineBuilder builder;
    // The gap has to be two pixels wide. It leaves corner column 3 clear between columns 2 and 4;
    // with a gap of one pixel, columns 2 and 3 would be neighbours and the walk would join both
    // blocks into one outline.
    const OutlineTestImage twoBlocks = MakeOutlineTestImage({"##..##", "##..##"});
    builder.Build(twoBlocks.Data(), twoBlocks.width, twoBlocks.height, 0, true, 0.0f, 1.0f, 0, 1);
    EXPECT_EQ(builder.GetOutlineCount(), 2u);
    const OutlineTestImage oneBlock = MakeOutlineTestImage({"##", "##"});
    builder.Build(oneBlock.Data(), oneBlock.width, oneBlock.height, 0, true, 0.0f, 1.0f, 0, 1);
    EXPECT_EQ(builder.GetOutlineCount(), 1u);
}

TEST(OutlineBuilderBuild, AutomaticReductionWeighsTheAreaAgainstTheVertices)
{
    struct Row
    {
        const char* name;
        float area;
        float factor;
        float expected;
    };
    // One outer outline of 12 vertices (10) and one hole (2): a sum of 12.
    const Row rows[] = {
        {"no area keeps everything", 0.0f, 0.5f, 1.0f},
        {"area * factor of 3 against 12", 6.0f, 0.5f, 0.75f},
        {"area * factor beyond the sum clamps to 0", 100.0f, 0.5f, 0.0f},
        {"a negative area clamps to 1", -100.0f, 0.5f, 1.0f},
    };
    OutlineBuilder builder;
    Outline outer;
    outer.m_Sign = kOutlineSignOuter;
    outer.m_Vertices.resize(12);
    Outline hole;
    hole.m_Sign = kOutlineSignHole;
    // The large count shows that a hole's vertices are not added up one by one: the sum stays at
    // 12.
    hole.m_Vertices.resize(40);
    builder.GetOutlines().push_back(outer);
    builder.GetOutlines().push_back(hole);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_FLOAT_EQ(builder.ComputeAutomaticReduction(row.area, row.factor), row.expected);
    }
}

TEST(OutlineUpdateBounds, BoundsAreClampedToTheImage)
{
    struct Row
    {
        const char* name;
        std::initializer_list<Vector2f> points;
        OutlineBounds expected;
    };
    // Minimum and maximum are both clamped, so a shape beside the image shrinks to a point on its
    // edge, such as (10, 8). With no vertices the box comes out inverted, minimum (10, 8) and
    // maximum (0, 0); its width taken as xMax - xMin would be -10.
    const Row rows[] = {
        {"inside", {Vector2f(1, 2), Vector2f(3, 1), Vector2f(2, 4)}, {1, 1, 3, 4}},
        {"pushed past the left and the right", {Vector2f(-0.7f, 2), Vector2f(10.7f, 3), Vector2f(5, 7.5f)}, {0, 2, 10, 7.5f}},
        {"wholly left of and above the image", {Vector2f(-5, -3), Vector2f(-2, -1)}, {0, 0, 0, 0}},
        {"wholly right of and below the image", {Vector2f(12, 9), Vector2f(15, 11)}, {10, 8, 10, 8}},
        {"no vertices", {}, {10, 8, 0, 0}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Outline outline;
        for (const Vector2f& point : row.points)
        {
            OutlineVertex vertex;
            vertex.x = point.x;
            vertex.y = point.y;
            outline.m_Vertices.push_back(vertex);
        }
        // The bounds come from m_Vertices, the only list filled here.
        outline.SetSizeAndUpdateBounds(10, 8);
        EXPECT_EQ(outline.m_Width, 10);
        EXPECT_EQ(outline.m_Height, 8);
        EXPECT_EQ(outline.m_Bounds.xMin, row.expected.xMin);
        EXPECT_EQ(outline.m_Bounds.yMin, row.expected.yMin);
        EXPECT_EQ(outline.m_Bounds.xMax, row.expected.xMax);
        EXPECT_EQ(outline.m_Bounds.yMax, row.expected.yMax);
    }
}

TEST(OutlineBuilderTrace, ShapesWithPeaksValleysAndNotchesAreErasedByTheirOneTrace)
{
    struct Row
    {
        const char* name;
        OutlineTestImage image;
    };
    // A gap one pixel wide leaves no corner untouched, so the crown fills its whole 6 x 4 corner
    // grid. The gap of the U is two pixels wide and keeps corner column 3 open, which makes the
    // boundary turn down and up again within the same rows.
    const Row rows[] = {
        {"a crown of three peaks", MakeOutlineTestImage({"#.#.#", "#####", "#####"})},
        {"a hanging comb", MakeOutlineTestImage({"######", "#.##.#", "#..#.#"})},
        {"a U", MakeOutlineTestImage({"##..##", "##..##", "######"})},
        {"a W of diagonal strokes", MakeOutlineTestImage({"##...##", ".##.##.", "..###.."})},
        {"a plus", MakeOutlineTestImage({".##.", "####", "####", ".##."})},
        {"a staircase", MakeOutlineTestImage({"##...", "###..", ".###.", "..###"})},
        {"an S", MakeOutlineTestImage({"#####", "##...", "#####", "...##", "#####"})},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const std::vector<OutlineBuilderTestsTrace> traces = OutlineBuilderTestsTraceAll(row.image);
        // One trace means the erase left nothing behind that was large enough to be traced again.
        ASSERT_EQ(traces.size(), 1u);
        EXPECT_EQ(traces[0].sign, kOutlineSignOuter);
    }
}

TEST(OutlineBuilderTrace, ARowTheBoundaryOnlyTouchesIsToggledBackForRegionsBeyondIt)
{
    // The spur of the upper region touches corner row 3 and turns back; the erase span of that row runs
    // from the start column 0 across the top corners of the block below, which must survive.
    const OutlineTestImage image = MakeOutlineTestImage({
        "#####",
        "....#",
        "....#",
        "##...",
        "##...",
    });
    const std::vector<OutlineBuilderTestsTrace> traces = OutlineBuilderTestsTraceAll(image);
    // In corner row 3 the spur holds columns 4 and 5 and the block columns 0 ... 2; the clear
    // column 3 keeps them apart. If the erase took the block's top row along, the remaining 3 x 2
    // corners would enclose only 2 and the second trace would be dropped.
    ASSERT_EQ(traces.size(), 2u);
    EXPECT_EQ(traces[1].vertices.size(), 8u);
    EXPECT_FLOAT_EQ(traces[1].area, 4.0f);
}
