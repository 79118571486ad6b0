/*
 * Checks the outline geometry from the bottom up: the segment crossing test, the cost of removing
 * a vertex, the removal itself, and clipping to a rectangle. Small hand-made outlines are built by
 * a helper that fills in positions, and the tests then write normals, turn sides or costs straight
 * into the vertices to reach one branch at a time. Data flows from turn side to notch or extension
 * cost, from there to the choice of the cheapest vertex, and last to a removal that may be
 * refused. A removal cost of -1 marks a vertex that cannot go. Sizes are small enough to trace
 * each expected number by hand.
 */
#include <gtest/gtest.h>

#include <initializer_list>

#include "Runtime/Math/Polygons/Outline.h"
#include "Runtime/Math/Polygons/OutlineClipping.h"

namespace
{
// Copies positions and leaves the other vertex fields at their defaults, so a test that needs
// normals, sides or costs sets them itself. Tests that clip pass bounds explicitly.
Outline OutlineClippingTestsMake(std::initializer_list<Vector2f> points, OutlineBounds bounds = {})
{
    Outline outline;
    for (const Vector2f& point : points)
    {
        OutlineVertex vertex;
        vertex.x = point.x;
        vertex.y = point.y;
        outline.m_Vertices.push_back(vertex);
    }
    outline.m_SourceVertices = outline.m_Vertices;
    outline.m_Bounds = bounds;
    return outline;
}

// Compares order as well as content, including which vertex comes first: a rotated but otherwise
// equal outline fails. The size check comes first because the loop indexes by the expected count;
// ASSERT_EQ leaves this helper alone, so the calling test carries on after a mismatch.
void OutlineClippingTestsExpectPoints(const Outline& outline, std::initializer_list<Vector2f> expected)
{
    ASSERT_EQ(outline.m_Vertices.size(), expected.size());
    size_t i = 0;
    for (const Vector2f& point : expected)
    {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(outline.m_Vertices[i].x, point.x);
        EXPECT_FLOAT_EQ(outline.m_Vertices[i].y, point.y);
        ++i;
    }
}

// A counter-clockwise outline (y up) whose vertex 3, (2, 3), is a notch; the others are convex corners.
Outline OutlineClippingTestsNotched()
{
    return OutlineClippingTestsMake({{0, 0}, {4, 0}, {4, 4}, {2, 3}, {0, 4}});
}
} // namespace

// Touching counts as intersecting here, while segments without a single crossing point do not. In
// the row where the lines cross beyond the segments, y = x and x + y = 3 meet at (1.5, 1.5), past
// the end of both.
TEST(OutlineSegments, IntersectionCountsEndsButNeverParallelOrCollinearSegments)
{
    struct Row
    {
        const char* name;
        Vector2f p1, p2, p3, p4;
        bool expected;
    };
    const Row rows[] = {
        {"crossing diagonals", {0, 0}, {2, 2}, {0, 2}, {2, 0}, true},
        {"touching at an end", {0, 0}, {2, 0}, {1, 0}, {1, 5}, true},
        {"sharing an end point", {0, 0}, {2, 0}, {2, 0}, {3, 4}, true},
        {"apart", {0, 0}, {1, 0}, {3, -1}, {3, 1}, false},
        {"lines cross beyond the segments", {0, 0}, {1, 1}, {3, 0}, {2, 1}, false},
        {"parallel", {0, 0}, {2, 0}, {0, 1}, {2, 1}, false},
        {"collinear and overlapping", {0, 0}, {4, 0}, {1, 0}, {3, 0}, false},
        {"nearly parallel below the tolerance", {0, 0}, {1, 0}, {0, 0.5f}, {1, 0.500001f}, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(SegmentsIntersect2D(row.p1, row.p2, row.p3, row.p4), row.expected);
    }
}

// A chord between two vertices of an outline necessarily touches the edges at its ends, so those
// contacts must not count or no chord could pass. Sharing a corner excuses just the edges at that
// corner: (0, 0) to (6, 3) still meets the right edge at (4, 2).
TEST(OutlineSegments, EdgesSharingAnEndWithTheSegmentAreNotCrossings)
{
    const Outline square = OutlineClippingTestsMake({{0, 0}, {4, 0}, {4, 4}, {0, 4}});
    // Diagonal from corner to corner touches four edges at their ends only.
    EXPECT_FALSE(square.SegmentCrossesOutline(Vector2f(0, 0), Vector2f(4, 4)));
    // Along an edge: collinear, and shares both ends.
    EXPECT_FALSE(square.SegmentCrossesOutline(Vector2f(0, 0), Vector2f(4, 0)));
    // From inside to outside through the right edge.
    EXPECT_TRUE(square.SegmentCrossesOutline(Vector2f(2, 2), Vector2f(6, 2)));
    // From a corner out through the opposite edge's interior.
    EXPECT_TRUE(square.SegmentCrossesOutline(Vector2f(0, 0), Vector2f(6, 3)));
}

// In a counter-clockwise outline a notch gets turn side 1 and a convex corner -1. Cutting off a
// notch fills its triangle, so that area is the cost. Cutting off a convex corner along its chord
// would lose area, so ComputeNotchCost returns false and leaves -1.
TEST(OutlineRemovalCost, ANotchAddsItsTriangleAndAConvexCornerIsExtended)
{
    Outline outline = OutlineClippingTestsNotched();
    ASSERT_TRUE(outline.ComputeTurnSide(3));
    EXPECT_EQ(outline.m_Vertices[3].turnSide, 1);
    ASSERT_TRUE(outline.ComputeNotchCost(3));
    // Triangle (4, 4), (2, 3), (0, 4): base 4, height 1, twice its area is 4.
    EXPECT_FLOAT_EQ(outline.m_Vertices[3].removalCost, 4.0f);
    EXPECT_EQ(outline.m_Vertices[3].extensionOffset, 0.0f);

    // Vertex 1 is (4, 0) between (0, 0) and (4, 4), a convex corner.
    ASSERT_TRUE(outline.ComputeTurnSide(1));
    EXPECT_EQ(outline.m_Vertices[1].turnSide, -1);
    EXPECT_FALSE(outline.ComputeNotchCost(1));
    EXPECT_EQ(outline.m_Vertices[1].removalCost, -1.0f);

    // Wrapped positions name the same vertices.
    ASSERT_TRUE(outline.ComputeTurnSide(-2));
    // With five vertices, position -2 wraps to 5 - 2 = 3, the notch again.
    EXPECT_EQ(outline.m_Vertices[3].turnSide, 1);
}

// A vertex on its own chord spans no triangle, so the sign of the area cannot give a side and the
// direction from P to N settles it. Where P and N coincide there is no direction either, and the
// side falls back to -1.
TEST(OutlineRemovalCost, OnTheChordTheChordDirectionDecidesTheSide)
{
    struct Row
    {
        const char* name;
        Vector2f p, c, n;
        int32_t expected;
    };
    const Row rows[] = {
        {"chord falling in y", {0, 2}, {0, 1}, {0, 0}, -1},
        {"chord rising in y", {0, 0}, {0, 1}, {0, 2}, 1},
        {"horizontal chord towards -x", {2, 0}, {1, 0}, {0, 0}, 1},
        {"horizontal chord towards +x", {0, 0}, {1, 0}, {2, 0}, -1},
        {"P and N coincide", {0, 0}, {1, 1}, {0, 0}, -1},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Outline outline = OutlineClippingTestsMake({row.p, row.c, row.n});
        ASSERT_TRUE(outline.ComputeTurnSide(1));
        EXPECT_EQ(outline.m_Vertices[1].turnSide, row.expected);
        // Zero chord side is a free removal.
        EXPECT_TRUE(outline.ComputeNotchCost(1));
        // The cost is exactly 0 for both turn sides. A side of -1 therefore does not by itself
        // make ComputeNotchCost fail; a vertex on its chord can go without changing the shape.
        EXPECT_EQ(outline.m_Vertices[1].removalCost, 0.0f);
    }
    // With two vertices the previous and next neighbour are the same one, so there is no triangle
    // to measure and both calls report failure.
    Outline two = OutlineClippingTestsMake({{0, 0}, {1, 0}});
    EXPECT_FALSE(two.ComputeTurnSide(0));
    EXPECT_FALSE(two.ComputeNotchCost(0));
}

// Extension needs neighbour normals with a positive dot product that are not parallel. Two equal
// normals (0, 1) would slide the chord x = 4 along itself, and it would never reach the corner at
// x = 5. The perpendicular rows have a dot product of 0, whichever sign the zero component
// carries.
TEST(OutlineRemovalCost, ExtensionIsRefusedForParallelPerpendicularOrOpposedNeighbourNormals)
{
    struct Row
    {
        const char* name;
        Vector2f normalP, normalN;
    };
    const Row rows[] = {
        {"parallel", {0, 1}, {0, 1}},
        {"perpendicular", {1, 0}, {0, 1}},
        {"opposed", {1, 0}, {-1, 0}},
        {"minus zero", {1, 0}, {-0.0f, 1}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Five vertices, because with four ComputeExtensionCost returns without writing anything
        // and the refusal could not be seen.
        Outline outline = OutlineClippingTestsMake({{0, 0}, {4, 0}, {5, 2}, {4, 4}, {0, 4}});
        outline.m_Vertices[1].nx = row.normalP.x;
        outline.m_Vertices[1].ny = row.normalP.y;
        outline.m_Vertices[3].nx = row.normalN.x;
        outline.m_Vertices[3].ny = row.normalN.y;
        // Values left from an earlier computation. A refusal has to overwrite both, or the vertex
        // would still look removable at cost 7.
        outline.m_Vertices[2].removalCost = 7.0f;
        outline.m_Vertices[2].extensionOffset = 3.0f;
        outline.ComputeExtensionCost(2);
        EXPECT_EQ(outline.m_Vertices[2].removalCost, -1.0f);
        EXPECT_EQ(outline.m_Vertices[2].extensionOffset, 0.0f);
    }
}

namespace
{
// A right-pointing tip at (5, 2) between (4, 0) and (4, 4) whose neighbours lean outward, followed by
// `extra` vertices.
Outline OutlineClippingTestsTip(std::initializer_list<Vector2f> extra)
{
    Outline outline = OutlineClippingTestsMake({{0, 0}, {4, 0}, {5, 2}, {4, 4}, {0, 4}, {-1, 2}});
    // The extra points go into the working list alone; m_SourceVertices keeps the six points of
    // the base shape.
    for (const Vector2f& point : extra)
    {
        OutlineVertex vertex;
        vertex.x = point.x;
        vertex.y = point.y;
        outline.m_Vertices.push_back(vertex);
    }
    // Both normals have length 1, so an offset t moves a neighbour by exactly t. They lean apart
    // in y, which makes them neither parallel nor perpendicular: their dot product is 0.64 - 0.36
    // = 0.28.
    outline.m_Vertices[1].nx = 0.8f;
    outline.m_Vertices[1].ny = -0.6f;
    outline.m_Vertices[3].nx = 0.8f;
    outline.m_Vertices[3].ny = 0.6f;
    // Set by hand because ComputeTurnSide is not run on this outline; -1 is the side of a convex
    // corner.
    outline.m_Vertices[2].turnSide = -1;
    return outline;
}
} // namespace

// Removing a convex corner without losing area means moving its neighbours along their normals
// until the line between them runs through the corner. The offset is that distance, and the cost
// is twice the area gained.
TEST(OutlineRemovalCost, ExtensionPushesTheNeighboursUntilTheirEdgePassesThroughTheCorner)
{
    Outline outline = OutlineClippingTestsTip({});
    outline.ComputeExtensionCost(2);
    // The neighbours end at (5, -0.75) and (5, 4.75). Triangle (0, 0), (4, 0), (5, -0.75) gives 4
    // * 0.75 = 3, and triangle (4, 0), (5, -0.75), (5, 2) gives 2.75 * 1 = 2.75. The upper half
    // mirrors these.
    const OutlineVertex& tip = outline.m_Vertices[2];
    // The pushed neighbours (4 + 0.8 t, -0.6 t) and (4 + 0.8 t, 4 + 0.6 t) lie on x = 5 for t = 1.25.
    EXPECT_NEAR(tip.extensionOffset, 1.25f, 1e-5f);
    // Twice the areas added: 3 + 2.75 + 2.75 + 3.
    EXPECT_NEAR(tip.removalCost, 11.5f, 1e-4f);

    // Too few vertices: nothing is computed.
    Outline small = OutlineClippingTestsMake({{0, 0}, {4, 0}, {5, 2}, {4, 4}});
    // A planted value shows that the early return leaves the cost alone, unlike a refusal, which
    // sets it to -1.
    small.m_Vertices[2].removalCost = 9.0f;
    small.ComputeExtensionCost(2);
    EXPECT_EQ(small.m_Vertices[2].removalCost, 9.0f);
}

// The ranking uses the removal cost plus the cost accumulated from earlier removals, so that error
// does not pile up in one place unnoticed.
TEST(OutlineRemoval, TheCheapestRemovableVertexIsFoundFirstAmongEquals)
{
    Outline outline = OutlineClippingTestsMake({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}});
    // The sums are 3 for vertex 1 and 2 for vertices 2, 3 and 4, all exact in float, so the tie is
    // real and the lowest position wins. By removal cost alone vertex 3 would win with 0.5. Vertex
    // 0 is skipped for its negative cost.
    const float costs[] = {-1.0f, 3.0f, 1.0f, 0.5f, 2.0f};
    const float accumulated[] = {0.0f, 0.0f, 1.0f, 1.5f, 0.0f};
    for (size_t i = 0; i < 5; ++i)
    {
        outline.m_Vertices[i].removalCost = costs[i];
        outline.m_Vertices[i].accumulatedCost = accumulated[i];
    }
    EXPECT_EQ(outline.FindCheapestVertex(), 2);
    for (OutlineVertex& vertex : outline.m_Vertices)
        vertex.removalCost = -1.0f;
    EXPECT_EQ(outline.FindCheapestVertex(), -1);
}

TEST(OutlineRemoval, ASquareOfFourVerticesIsNeverReduced)
{
    Outline square = OutlineClippingTestsMake({{0, 0}, {4, 0}, {4, 4}, {0, 4}});
    // Free removal everywhere shows that the vertex count stops the reduction, not the cost.
    for (OutlineVertex& vertex : square.m_Vertices)
        vertex.removalCost = 0.0f;
    EXPECT_FALSE(square.RemoveCheapestVertex());
    EXPECT_EQ(square.GetVertexCount(), 4);
}

TEST(OutlineRemoval, ARemovalWhoseEdgeCrossesTheOutlineIsRefusedAndTheNextCheapestGoes)
{
    // Vertex 1's chord (0, 0) - (0, 10) would cut through the arm (-4, 6) -> (3, 5) -> (-4, 4) that
    // reaches into its triangle; vertex 3's chord crosses nothing.
    Outline outline =
        OutlineClippingTestsMake({{0, 0}, {10, 5}, {0, 10}, {-4, 10}, {-4, 6}, {3, 5}, {-4, 4}, {-4, 0}});
    // Clearing all costs first leaves the two vertices set up below as the candidates, which fixes
    // the order in which they are tried.
    for (OutlineVertex& vertex : outline.m_Vertices)
        vertex.removalCost = -1.0f;
    // Vertex 1 is cheapest with 0 and is tried first. Its chord x = 0 meets the arm edge (-4, 6) -
    // (3, 5) at about y = 5.43, so it is refused and vertex 3 follows within the same call.
    outline.m_Vertices[1].turnSide = 1;
    outline.m_Vertices[1].removalCost = 0.0f;
    outline.m_Vertices[3].turnSide = 1;
    outline.m_Vertices[3].removalCost = 1.0f;

    ASSERT_TRUE(outline.RemoveCheapestVertex());
    OutlineClippingTestsExpectPoints(outline, {{0, 0}, {10, 5}, {0, 10}, {-4, 6}, {3, 5}, {-4, 4}, {-4, 0}});
    // The refused vertex keeps -1, so the search does not pick it again. Removing position 3 moves
    // (-4, 6) down from 4 to 3, so positions 2 and 3 are now the neighbours of the gap, and both
    // take on the removed cost of 1.
    EXPECT_EQ(outline.m_Vertices[1].removalCost, -1.0f);
    EXPECT_EQ(outline.m_Vertices[2].accumulatedCost, 1.0f);
    EXPECT_EQ(outline.m_Vertices[3].accumulatedCost, 1.0f);
    // Seven vertices are left, so a stored position of 7 from before the removal would now index
    // past the end.
    for (int32_t position : outline.m_WorkList)
        EXPECT_TRUE(position >= 0 && position < outline.GetVertexCount()) << position;

    // With every vertex refused the removal gives up.
    outline.m_Vertices[3].removalCost = -1.0f;
    outline.m_Vertices[0].removalCost = -1.0f;
    EXPECT_FALSE(outline.RemoveCheapestVertex());
    EXPECT_EQ(outline.GetVertexCount(), 7);
}

TEST(OutlineRemoval, AnExtendedRemovalMovesBothNeighboursOutward)
{
    // The new edge passes through the removed corner itself, where it meets that corner's own edges:
    // those vanish with the corner and do not count as crossings.
    Outline outline = OutlineClippingTestsTip({});
    for (OutlineVertex& vertex : outline.m_Vertices)
        vertex.removalCost = -1.0f;
    outline.ComputeExtensionCost(2);
    // Offset and cost are copied before the removal, since position 2 holds a different vertex
    // afterwards.
    const float offset = outline.m_Vertices[2].extensionOffset;
    const float cost = outline.m_Vertices[2].removalCost;
    ASSERT_GE(cost, 0.0f);

    ASSERT_TRUE(outline.RemoveCheapestVertex());
    ASSERT_EQ(outline.GetVertexCount(), 5);
    // With an offset of 1.25 the neighbours land at (5, -0.75) and (5, 4.75). The upper one was at
    // position 3 and is now at 2.
    EXPECT_FLOAT_EQ(outline.m_Vertices[1].x, 4.0f + offset * 0.8f);
    EXPECT_FLOAT_EQ(outline.m_Vertices[1].y, -offset * 0.6f);
    EXPECT_FLOAT_EQ(outline.m_Vertices[2].x, 4.0f + offset * 0.8f);
    EXPECT_FLOAT_EQ(outline.m_Vertices[2].y, 4.0f + offset * 0.6f);
    EXPECT_EQ(outline.m_Vertices[1].accumulatedCost, cost);
    EXPECT_EQ(outline.m_Vertices[2].accumulatedCost, cost);
}

TEST(OutlineRemoval, AnExtensionWhosePushedNeighbourCrossesAnotherArmIsRefused)
{
    // The arm (6, -0.5) -> (2, -0.5) lies where the edge from (0, 0) to the pushed (5, -0.75) runs.
    Outline outline = OutlineClippingTestsTip({{-1, -2}, {6, -2}, {6, -0.5f}, {2, -0.5f}});
    for (OutlineVertex& vertex : outline.m_Vertices)
        vertex.removalCost = -1.0f;
    outline.ComputeExtensionCost(2);
    ASSERT_GE(outline.m_Vertices[2].removalCost, 0.0f);

    // The tip was the one candidate, so its refusal ends the call with false. A refusal must leave
    // no trace but the -1: had the push stayed in place, vertex 1 would now be at x = 5.
    EXPECT_FALSE(outline.RemoveCheapestVertex());
    EXPECT_EQ(outline.GetVertexCount(), 10);
    EXPECT_EQ(outline.m_Vertices[2].removalCost, -1.0f);
    EXPECT_EQ(outline.m_Vertices[1].x, 4.0f);
}

TEST(OutlineRemoval, AnExtensionWhoseTwoOuterNewEdgesCrossEachOtherIsRefused)
{
    // Removing the tip (8, 2) pushes (4, 0) up to (8, 3) and (4, 4) down to (8, 1): the new edges
    // (0, 0) - (8, 3) and (8, 1) - (0, 4) would cross, twisting the pentagon into a bow tie. The only
    // surviving edge, (0, 4) - (0, 0), touches both at their ends, so only the new edges can tell.
    Outline outline = OutlineClippingTestsMake({{0, 0}, {4, 0}, {8, 2}, {4, 4}, {0, 4}});
    for (OutlineVertex& vertex : outline.m_Vertices)
        vertex.removalCost = -1.0f;
    // Unit normals that lean towards each other, with an offset of 5: (4 + 5 * 0.8, 5 * 0.6) is
    // (8, 3), and its mirror image is (8, 1). The two outer edges then meet at (5.33, 2).
    outline.m_Vertices[1].nx = 0.8f;
    outline.m_Vertices[1].ny = 0.6f;
    outline.m_Vertices[3].nx = 0.8f;
    outline.m_Vertices[3].ny = -0.6f;
    outline.m_Vertices[2].turnSide = -1;
    outline.m_Vertices[2].removalCost = 0.0f;
    outline.m_Vertices[2].extensionOffset = 5.0f;

    EXPECT_FALSE(outline.RemoveCheapestVertex());
    EXPECT_EQ(outline.GetVertexCount(), 5);
    EXPECT_EQ(outline.m_Vertices[2].removalCost, -1.0f);
    EXPECT_EQ(outline.m_Vertices[1].y, 0.0f);
}

TEST(OutlineClipping, AnOutlineInsideItsBoundsKeepsItsVerticesAndOrder)
{
    Outline square = OutlineClippingTestsMake({{1, 1}, {3, 1}, {3, 3}, {1, 3}}, OutlineBounds{0, 0, 4, 4});
    // Planted so that the loss of the normal can be seen; clipping writes fresh vertices even when
    // no edge is cut.
    square.m_Vertices[0].nx = 1.0f;
    square.ClipToBounds();
    OutlineClippingTestsExpectPoints(square, {{1, 1}, {3, 1}, {3, 3}, {1, 3}});
    // Clipped vertices carry their positions only.
    EXPECT_EQ(square.m_Vertices[0].nx, 0.0f);
}

TEST(OutlineClipping, VerticesBeyondASideAreReplacedByPointsOnIt)
{
    Outline outline = OutlineClippingTestsMake({{0, 0}, {4.5f, 0}, {4.5f, 4}, {0, 4}}, OutlineBounds{0, 0, 4, 4});
    // Walking the edges, a pass emits a cut point where an edge changes sides and the end point of
    // an edge that ends inside. The first edge leaves at (4, 0), the third comes back at (4, 4)
    // and ends at (0, 4), and the last ends at (0, 0). The start vertex therefore moves to the end
    // of the list.
    outline.ClipAgainstSide(kClipSideRight);
    OutlineClippingTestsExpectPoints(outline, {{4, 0}, {4, 4}, {0, 4}, {0, 0}});

    // A slanted edge is cut where it meets the side.
    Outline slanted = OutlineClippingTestsMake({{0, 0}, {6, 2}, {0, 4}}, OutlineBounds{0, 0, 4, 4});
    // The edge to (6, 2) reaches x = 4 after two thirds of its length, at y = 4/3; the edge back
    // leaves x = 4 after one third, at y = 2 + 2/3.
    slanted.ClipAgainstSide(kClipSideRight);
    ASSERT_EQ(slanted.GetVertexCount(), 4);
    EXPECT_FLOAT_EQ(slanted.m_Vertices[0].x, 4.0f);
    EXPECT_NEAR(slanted.m_Vertices[0].y, 4.0f / 3.0f, 1e-6f);
    EXPECT_FLOAT_EQ(slanted.m_Vertices[1].x, 4.0f);
    EXPECT_NEAR(slanted.m_Vertices[1].y, 8.0f / 3.0f, 1e-6f);

    Outline tall = OutlineClippingTestsMake({{1, 0}, {3, 0}, {3, 6}, {1, 6}}, OutlineBounds{0, 0, 4, 4});
    tall.ClipToBounds();
    for (const OutlineVertex& vertex : tall.m_Vertices)
        EXPECT_LE(vertex.y, 4.0f);
    EXPECT_EQ(tall.GetVertexCount(), 4);
}

// Points on a side count as inside. An edge with equal x has no finite slope, so its cut with the
// top needs an answer that does not divide by the x difference. An unknown side code gives the
// point (0, 0) and counts everything as outside.
TEST(OutlineClipping, SideIntersectionsAndInsideTestsFollowTheSideCodes)
{
    const OutlineBounds bounds{0, 0, 4, 4};
    struct Row
    {
        const char* name;
        Vector2f p, q;
        int32_t side;
        Vector2f expected;
    };
    const Row rows[] = {
        {"left", {1, 1}, {-1, 3}, kClipSideLeft, {0, 2}},
        {"right", {3, 1}, {5, 3}, kClipSideRight, {4, 2}},
        {"top", {1, 3}, {3, 5}, kClipSideTop, {2, 4}},
        {"bottom", {1, 1}, {3, -1}, kClipSideBottom, {2, 0}},
        {"vertical edge through the top", {2, 3}, {2, 5}, kClipSideTop, {2, 4}},
        {"unknown side", {1, 1}, {3, 3}, 3, {0, 0}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const Vector2f point = ClipSideIntersection(row.p, row.q, row.side, bounds);
        EXPECT_FLOAT_EQ(point.x, row.expected.x);
        EXPECT_FLOAT_EQ(point.y, row.expected.y);
    }
    EXPECT_TRUE(IsInsideClipSide(Vector2f(0, 2), kClipSideLeft, bounds));
    EXPECT_FALSE(IsInsideClipSide(Vector2f(-0.1f, 2), kClipSideLeft, bounds));
    EXPECT_TRUE(IsInsideClipSide(Vector2f(2, 4), kClipSideTop, bounds));
    EXPECT_FALSE(IsInsideClipSide(Vector2f(2, 4.1f), kClipSideTop, bounds));
    EXPECT_FALSE(IsInsideClipSide(Vector2f(2, 2), 16, bounds));

    Outline outline = OutlineClippingTestsMake({{1, 1}, {3, 1}, {3, 3}}, bounds);
    // Since no vertex is inside an unknown side, the whole outline vanishes instead of passing
    // through unchanged.
    outline.ClipAgainstSide(16);
    EXPECT_EQ(outline.GetVertexCount(), 0);
}
