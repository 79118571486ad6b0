#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

#include "Runtime/Math/Polygons/Outline.h"

namespace
{
Outline OutlineSimplificationTestsMake(std::initializer_list<Vector2f> points)
{
    Outline outline;
    for (const Vector2f& point : points)
    {
        OutlineVertex vertex;
        vertex.x = point.x;
        vertex.y = point.y;
        outline.m_Vertices.push_back(vertex);
    }
    return outline;
}

void OutlineSimplificationTestsExpectPositions(const Outline& outline, std::initializer_list<Vector2f> expected,
                                               float tolerance = 0.0f)
{
    ASSERT_EQ(outline.m_Vertices.size(), expected.size());
    size_t i = 0;
    for (const Vector2f& point : expected)
    {
        EXPECT_NEAR(outline.m_Vertices[i].x, point.x, tolerance) << "vertex " << i;
        EXPECT_NEAR(outline.m_Vertices[i].y, point.y, tolerance) << "vertex " << i;
        ++i;
    }
}

// The traced boundary of the 3 x 2 pixel block at the origin: one vertex per corner, counter-clockwise.
Outline OutlineSimplificationTestsTracedRectangle()
{
    return OutlineSimplificationTestsMake({Vector2f(0, 0), Vector2f(1, 0), Vector2f(2, 0), Vector2f(3, 0), Vector2f(3, 1),
                                           Vector2f(3, 2), Vector2f(2, 2), Vector2f(1, 2), Vector2f(0, 2), Vector2f(0, 1)});
}
} // namespace

TEST(OutlineSimplification, ATracedRectangleKeepsOnlyItsFourCorners)
{
    Outline outline = OutlineSimplificationTestsTracedRectangle();
    ASSERT_TRUE(outline.SimplifyAndOffset(0.0f));
    // The three corners after vertex 0, then vertex 0.
    OutlineSimplificationTestsExpectPositions(outline, {Vector2f(3, 0), Vector2f(3, 2), Vector2f(0, 2), Vector2f(0, 0)});
}

TEST(OutlineSimplification, TheOffsetMovesEveryVertexAlongItsOutwardNormal)
{
    Outline outline = OutlineSimplificationTestsTracedRectangle();
    ASSERT_TRUE(outline.SimplifyAndOffset(1.0f));
    const float d = std::sqrt(0.5f);
    OutlineSimplificationTestsExpectPositions(
        outline, {Vector2f(3 + d, -d), Vector2f(3 + d, 2 + d), Vector2f(-d, 2 + d), Vector2f(-d, -d)}, 1e-6f);
    // The normals stay with the vertices, computed before anything moved.
    EXPECT_NEAR(outline.m_Vertices[0].nx, d, 1e-6f);
    EXPECT_NEAR(outline.m_Vertices[0].ny, -d, 1e-6f);
}

TEST(OutlineSimplification, AStaircaseOfStraightAndDiagonalStepsBecomesOneEdge)
{
    // Steps alternate +x and (+1, +1): two neighbouring directions form one run, and no step strays more
    // than half a pixel from the chord (0, 0) - (6, 3).
    Outline outline = OutlineSimplificationTestsMake({Vector2f(0, 0), Vector2f(1, 0), Vector2f(2, 1), Vector2f(3, 1),
                                                      Vector2f(4, 2), Vector2f(5, 2), Vector2f(6, 3), Vector2f(0, 3)});
    ASSERT_TRUE(outline.SimplifyAndOffset(0.0f));
    OutlineSimplificationTestsExpectPositions(outline, {Vector2f(6, 3), Vector2f(0, 3), Vector2f(0, 0)});
}

TEST(OutlineSimplification, AThirdDirectionEndsARunEvenNextToTheRunDirection)
{
    // +x, (+1, +1), +x, then (+1, -1): the last step is next to +x but would make three directions in
    // one run, so the run ends at (3, 1), which is kept as a corner.
    Outline outline = OutlineSimplificationTestsMake({Vector2f(0, 0), Vector2f(1, 0), Vector2f(2, 1), Vector2f(3, 1),
                                                      Vector2f(4, 0), Vector2f(4, 4), Vector2f(0, 4)});
    ASSERT_TRUE(outline.SimplifyAndOffset(0.0f));
    OutlineSimplificationTestsExpectPositions(outline, {Vector2f(3, 1), Vector2f(4, 0), Vector2f(4, 4), Vector2f(0, 4),
                                                        Vector2f(0, 0)});
}

TEST(OutlineSimplification, AVertexFarFromItsChordSplitsTheStretch)
{
    Outline outline = OutlineSimplificationTestsMake({Vector2f(0, 0), Vector2f(4, 0), Vector2f(4, 4), Vector2f(0, 4)});
    OutlinePositionList kept;
    // From vertex 1 round to vertex 0: vertices 2 and 3 lie equally far off the chord (4, 0) - (0, 0);
    // the first is split off, then vertex 3 from the rest.
    outline.SimplifySpan(kept, 1, 0);
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0], 2);
    EXPECT_EQ(kept[1], 3);
    EXPECT_EQ(kept[2], 0);
}

TEST(OutlineSimplification, SimplifySpanWrapsItsPositions)
{
    struct Row
    {
        const char* name;
        int32_t from;
        int32_t to;
        std::initializer_list<int32_t> expected;
    };
    const Row rows[] = {
        {"neighbours keep the end", 1, 2, {2}},
        {"the last and the first are neighbours", 3, 0, {0}},
        {"a span onto itself keeps its vertex", 2, 2, {2}},
        {"negative positions count from the end", -1, -4, {0}},
        {"positions past the end wrap", 5, 6, {2}},
        {"a straight stretch keeps only its end", 0, 2, {2}},
    };
    // A square with a midpoint on its first side: 0 - 1 - 2 are collinear.
    const Outline outline = OutlineSimplificationTestsMake({Vector2f(0, 0), Vector2f(2, 0), Vector2f(4, 0), Vector2f(4, 4)});
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        OutlinePositionList kept;
        kept.push_back(99);
        outline.SimplifySpan(kept, row.from, row.to);
        ASSERT_EQ(kept.size(), row.expected.size() + 1);
        EXPECT_EQ(kept[0], 99);
        size_t i = 1;
        for (int32_t position : row.expected)
            EXPECT_EQ(kept[i++], position);
    }
}

TEST(OutlineSimplification, OutlinesOfTwoVerticesOrFewerAreLeftAlone)
{
    for (size_t count = 0; count <= 2; ++count)
    {
        SCOPED_TRACE(testing::Message() << count << " vertices");
        Outline outline = OutlineSimplificationTestsMake({Vector2f(0, 0), Vector2f(5, 5)});
        outline.m_Vertices.resize(count);
        EXPECT_FALSE(outline.SimplifyAndOffset(1.0f));
        EXPECT_FALSE(outline.ComputeVertexNormal(0));
        EXPECT_EQ(outline.m_Vertices.size(), count);
        if (count == 2)
            OutlineSimplificationTestsExpectPositions(outline, {Vector2f(0, 0), Vector2f(5, 5)});
    }
}

TEST(OutlineSimplification, AThreeVertexOutlineIsProcessed)
{
    Outline outline = OutlineSimplificationTestsMake({Vector2f(0, 0), Vector2f(4, 0), Vector2f(0, 4)});
    EXPECT_TRUE(outline.SimplifyAndOffset(1.0f));
    ASSERT_EQ(outline.m_Vertices.size(), 3u);
    // Vertex 0, now last, moved outward past the origin.
    EXPECT_LT(outline.m_Vertices.back().x, 0.0f);
    EXPECT_LT(outline.m_Vertices.back().y, 0.0f);
}

TEST(OutlineSimplification, VertexNormalsFollowTheEdgesThatHaveALength)
{
    const float d = std::sqrt(0.5f);
    struct Row
    {
        const char* name;
        std::initializer_list<Vector2f> points;
        int32_t position;
        Vector2f expected;
    };
    const Row rows[] = {
        {"a convex corner points away from the opaque left side", {Vector2f(0, 0), Vector2f(4, 0), Vector2f(4, 4), Vector2f(0, 4)},
         0, Vector2f(-d, -d)},
        {"a straight run points straight out", {Vector2f(0, 0), Vector2f(2, 0), Vector2f(4, 0), Vector2f(4, 4)}, 1, Vector2f(0, -1)},
        {"a coincident neighbour leaves the other edge alone", {Vector2f(0, 0), Vector2f(0, 0), Vector2f(3, 0), Vector2f(3, 3)},
         1, Vector2f(0, -1)},
        {"a spike whose edge normals cancel gets none", {Vector2f(0, 0), Vector2f(2, 0), Vector2f(0, 0), Vector2f(0, 2)}, 1,
         Vector2f(0, 0)},
        {"position -1 is the last vertex", {Vector2f(0, 0), Vector2f(4, 0), Vector2f(4, 4), Vector2f(0, 4)}, -1, Vector2f(-d, d)},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Outline outline = OutlineSimplificationTestsMake(row.points);
        ASSERT_TRUE(outline.ComputeVertexNormal(row.position));
        const OutlineVertex& vertex = outline.VertexAt(row.position);
        EXPECT_NEAR(vertex.nx, row.expected.x, 1e-6f);
        EXPECT_NEAR(vertex.ny, row.expected.y, 1e-6f);
    }
}

TEST(OutlineSimplification, ASpikeVertexDoesNotMove)
{
    // Out to (6, 0) and straight back: the tip's edge normals cancel. The tip survives simplification
    // as a corner of the direction runs.
    Outline outline = OutlineSimplificationTestsMake({Vector2f(0, 0), Vector2f(4, 0), Vector2f(6, 0), Vector2f(4, 0),
                                                      Vector2f(4, 4), Vector2f(0, 4)});
    ASSERT_TRUE(outline.SimplifyAndOffset(1.0f));
    bool foundTip = false;
    for (const OutlineVertex& vertex : outline.m_Vertices)
    {
        if (vertex.x == 6.0f && vertex.y == 0.0f)
        {
            foundTip = true;
            EXPECT_EQ(vertex.nx, 0.0f);
            EXPECT_EQ(vertex.ny, 0.0f);
        }
    }
    EXPECT_TRUE(foundTip);
}

TEST(OutlineSimplification, TheFirstOfEquallyFarVerticesIsSplitOffFirst)
{
    // (4, 3) and (5, 3) lie equally far off the chord (0, 0) - (10, 0). Splitting at (4, 3) leaves (5, 3)
    // within tolerance of (4, 3) - (10, 0); splitting at (5, 3) first would have kept both.
    const Outline outline = OutlineSimplificationTestsMake({Vector2f(0, 0), Vector2f(4, 3), Vector2f(5, 3), Vector2f(10, 0),
                                                            Vector2f(10, -5)});
    OutlinePositionList kept;
    outline.SimplifySpan(kept, 0, 3);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0], 1);
    EXPECT_EQ(kept[1], 3);
}
