/*
 * Feeds contours to Tessellator and judges the result by covered area, triangle counts and
 * vertices rather than by an exact triangulation. Contours go in through AddContour, Tessellate
 * builds the triangles, and MergeIntoConvexPolygons then joins those into polygons with a limited
 * number of corners. The first group covers winding, crossings, stride and refused input; the
 * second covers the odd winding rule and merging. Expected areas are worked out by hand from small
 * squares, so a lost or overlapping triangle changes the sum.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Math/Polygons/Tessellator.h"

namespace
{
    // Sum of the triangles' absolute areas: what the fill covers, whatever the triangle winding.
    float TessellatedArea(const Tessellator& tess)
    {
        float area = 0.0f;
        const dynamic_array<Vector2f>& v = tess.GetVertices();
        for (size_t t = 0; t < tess.GetTriangleCount(); ++t)
        {
            const Vector2f a = v[tess.GetTriangleCorner(t, 0)];
            const Vector2f b = v[tess.GetTriangleCorner(t, 1)];
            const Vector2f c = v[tess.GetTriangleCorner(t, 2)];
            // Half the cross product of two edges is a triangle's signed area. Taking the absolute
            // value means triangles that overlap add up instead of cancelling, so double coverage
            // shows as too large an area.
            area += std::fabs(Cross(b - a, c - a)) * 0.5f;
        }
        return area;
    }

    // The outer square runs counter-clockwise with area 16. The inner squares have area 4 and the
    // same four corners, listed clockwise in the first and counter-clockwise in the second.
    const Vector2f kOuterSquare[] = { Vector2f(0, 0), Vector2f(4, 0), Vector2f(4, 4), Vector2f(0, 4) };
    const Vector2f kInnerSquareOpposite[] = { Vector2f(1, 1), Vector2f(1, 3), Vector2f(3, 3), Vector2f(3, 1) };
    const Vector2f kInnerSquareSame[] = { Vector2f(1, 1), Vector2f(3, 1), Vector2f(3, 3), Vector2f(1, 3) };
}

TEST(Tessellator, NonZeroWindingCutsOppositeContoursAsHoles)
{
    struct Row
    {
        const char* name;
        const Vector2f* inner;
        // Zero means the count is not checked, not that no triangles are expected.
        size_t triangles;
        float area;
    };
    // The hole leaves 16 - 4 = 12. A ring with 8 vertices and one hole splits into 8 + 2 - 2 = 8
    // triangles. In the last row the inner contour may or may not split the filled area, so only
    // the area is fixed.
    const Row rows[] = {
        { "no inner contour", nullptr, 2, 16.0f },
        { "opposite inner contour is a hole", kInnerSquareOpposite, 8, 12.0f },
        { "same-direction inner contour stays filled", kInnerSquareSame, 0, 16.0f },
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Tessellator tess;
        // AddContour takes the address of the first x, the distance in bytes from one point to the
        // next, and the number of points.
        tess.AddContour(&kOuterSquare[0].x, sizeof(Vector2f), 4);
        if (row.inner != nullptr)
            tess.AddContour(&row.inner[0].x, sizeof(Vector2f), 4);
        ASSERT_TRUE(tess.Tessellate());
        if (row.triangles != 0)
        {
            EXPECT_EQ(tess.GetTriangleCount(), row.triangles);
        }
        EXPECT_FLOAT_EQ(TessellatedArea(tess), row.area);
    }
}

TEST(Tessellator, CrossingContoursCreateIntersectionVertices)
{
    // A bow tie: its edges cross at (2, 2), which the tessellator adds after the four input points.
    const Vector2f bowTie[] = { Vector2f(0, 0), Vector2f(4, 4), Vector2f(4, 0), Vector2f(0, 4) };
    Tessellator tess;
    tess.AddContour(&bowTie[0].x, sizeof(Vector2f), 4);
    ASSERT_TRUE(tess.Tessellate());
    ASSERT_EQ(tess.GetVertices().size(), 5u);
    EXPECT_EQ(tess.GetVertices()[4], Vector2f(2, 2));
    EXPECT_EQ(tess.GetTriangleCount(), 2u);
    // The two lobes, left and right of (2, 2), each have base 4 and height 2, so 4 + 4 = 8. They
    // wind in opposite directions, which shows that a negative winding is filled as well.
    EXPECT_FLOAT_EQ(TessellatedArea(tess), 8.0f);
}

TEST(Tessellator, StrideSkipsTheBytesBetweenPoints)
{
    struct Padded
    {
        // The six extra floats are zero, so a reader that ignored the stride would take (0, 0) for
        // the second point instead of (2, 0) and lose the area of 2.
        float x, y, unused[6];
    };
    const Padded points[] = { { 0, 0, {} }, { 2, 0, {} }, { 0, 2, {} } };
    Tessellator tess;
    tess.AddContour(&points[0].x, sizeof(Padded), 3);
    ASSERT_TRUE(tess.Tessellate());
    EXPECT_EQ(tess.GetTriangleCount(), 1u);
    EXPECT_FLOAT_EQ(TessellatedArea(tess), 2.0f);
}

TEST(Tessellator, NothingAddedGivesNoTriangles)
{
    Tessellator tess;
    // An empty input counts as success, unlike the non-finite input in the next test.
    EXPECT_TRUE(tess.Tessellate());
    EXPECT_EQ(tess.GetTriangleCount(), 0u);
    EXPECT_TRUE(tess.GetVertices().empty());
}

TEST(Tessellator, NonFiniteCoordinatesAreRefusedWithoutTriangles)
{
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    const float kInf = std::numeric_limits<float>::infinity();
    const float rows[] = { kNaN, kInf, -kInf };
    for (float bad : rows)
    {
        SCOPED_TRACE(bad);
        // Only one coordinate of the second contour is bad. The first contour is valid by itself,
        // yet it must yield nothing either: the input is refused as a whole.
        const Vector2f corners[] = { Vector2f(0, 0), Vector2f(4, 0), Vector2f(4, bad), Vector2f(0, 4) };
        Tessellator tess;
        tess.AddContour(&kOuterSquare[0].x, sizeof(Vector2f), 4);
        tess.AddContour(&corners[0].x, sizeof(Vector2f), 4);
        EXPECT_FALSE(tess.Tessellate());
        EXPECT_EQ(tess.GetTriangleCount(), 0u);
        EXPECT_TRUE(tess.GetVertices().empty());
    }
}

namespace
{
    // Twice the signed area of a polygon given by position indices.
    double TwiceSignedArea(const dynamic_array<Vector2f>& v, const uint32_t* corners, int32_t count)
    {
        double area = 0.0;
        for (int32_t i = 0; i < count; ++i)
        {
            const Vector2f& a = v[corners[i]];
            // The modulo closes the outline by joining the last corner to the first.
            const Vector2f& b = v[corners[(i + 1) % count]];
            area += double(a.x) * b.y - double(b.x) * a.y;
        }
        return area;
    }

    // Checks every polygon of the last merge: between 3 and the limit of vertices, the unused places
    // marked, strictly convex and counter-clockwise. Answers the summed area.
    double CheckConvexPolygons(const Tessellator& tess, int32_t limit)
    {
        // The checks in this function are non-fatal because gtest's fatal ones need a function
        // returning void.
        EXPECT_EQ(tess.GetPolygonStride(), limit);
        const dynamic_array<Vector2f>& v = tess.GetVertices();
        double area = 0.0;
        for (size_t p = 0; p < tess.GetPolygonCount(); ++p)
        {
            const uint32_t* polygon = tess.GetPolygon(p);
            int32_t count = 0;
            // The first kNoIndex ends the polygon; the loop after this one then requires every
            // later place to hold the marker too, so gaps are caught.
            while (count < limit && polygon[count] != Tessellator::kNoIndex)
                ++count;
            for (int32_t i = count; i < limit; ++i)
                EXPECT_EQ(polygon[i], Tessellator::kNoIndex) << "polygon " << p;
            EXPECT_GE(count, 3) << "polygon " << p;
            for (int32_t i = 0; i < count; ++i)
            {
                const Vector2f& a = v[polygon[i]];
                const Vector2f& b = v[polygon[(i + 1) % count]];
                const Vector2f& c = v[polygon[(i + 2) % count]];
                // Cross product of the edges a to b and b to c. A left turn is positive; three
                // corners in a line give 0 and fail, so collinear corners are not accepted. For
                // (0, 0), (1, 0), (1, 1) it is 1 * 1 - 0 * 0 = 1.
                const double turn = (double(b.x) - a.x) * (double(c.y) - b.y) - (double(b.y) - a.y) * (double(c.x) - b.x);
                EXPECT_GT(turn, 0.0) << "polygon " << p << " corner " << (i + 1) % count;
            }
            area += 0.5 * TwiceSignedArea(v, polygon, count);
        }
        return area;
    }

    // Overlaps kOuterSquare in the 2 by 2 region from (2, 2) to (4, 4). The union is 16 + 16 - 4 =
    // 28, and with the overlap emptied it is 28 - 4 = 24.
    const Vector2f kOverlapSquare[] = { Vector2f(2, 2), Vector2f(6, 2), Vector2f(6, 6), Vector2f(2, 6) };
}

TEST(Tessellator, TheOddRuleEmptiesEveryRegionCoveredTwiceWhateverTheDirections)
{
    struct Row
    {
        const char* name;
        const Vector2f* second;
        TessellatorWindingRule rule;
        float area;
    };
    const Row rows[] = {
        { "same-direction inner contour, non-zero: filled", kInnerSquareSame, kTessellatorWindingNonZero, 16.0f },
        { "same-direction inner contour, odd: a hole", kInnerSquareSame, kTessellatorWindingOdd, 12.0f },
        { "opposite inner contour, odd: a hole", kInnerSquareOpposite, kTessellatorWindingOdd, 12.0f },
        { "overlapping squares, non-zero: the union", kOverlapSquare, kTessellatorWindingNonZero, 28.0f },
        { "overlapping squares, odd: the overlap empty", kOverlapSquare, kTessellatorWindingOdd, 24.0f },
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Tessellator tess(kMemTempAlloc, row.rule);
        tess.AddContour(&kOuterSquare[0].x, sizeof(Vector2f), 4);
        tess.AddContour(&row.second[0].x, sizeof(Vector2f), 4);
        ASSERT_TRUE(tess.Tessellate());
        EXPECT_FLOAT_EQ(TessellatedArea(tess), row.area);
    }
}

TEST(Tessellator, TrianglesMergeIntoConvexPolygonsWithinTheVertexLimit)
{
    // A regular 20-gon needs at least three polygons of 8, an L at least two, a square one.
    std::vector<Vector2f> twenty;
    for (int i = 0; i < 20; ++i)
        twenty.push_back(Vector2f(std::cos(i * 0.31415927f), std::sin(i * 0.31415927f)));
    // The corner at (1, 1) turns inwards, so no single convex polygon can cover the shape.
    const std::vector<Vector2f> ell = { {0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2} };
    const std::vector<Vector2f> square = { {0, 0}, {1, 0}, {1, 1}, {0, 1} };
    struct Row
    {
        const char* name;
        const std::vector<Vector2f>* contour;
        int32_t limit;
        // A lower bound set by geometry, not the exact count. A polygon of 8 corners covers 6
        // triangles, so the 18 triangles of the 20-gon need at least 18 / 6 = 3. With a limit of 3
        // nothing can merge and the bound is all 18.
        size_t leastPolygons;
    };
    const Row rows[] = {
        { "square", &square, 8, 1 },
        { "L", &ell, 8, 2 },
        { "20-gon by 8", &twenty, 8, 3 },
        { "20-gon by 3: the triangles", &twenty, 3, 18 },
        { "20-gon by 32", &twenty, 32, 1 },
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Tessellator tess(kMemTempAlloc, kTessellatorWindingOdd);
        tess.AddContour(&(*row.contour)[0].x, sizeof(Vector2f), row.contour->size());
        ASSERT_TRUE(tess.Tessellate());
        const size_t count = tess.MergeIntoConvexPolygons(row.limit);
        EXPECT_EQ(count, tess.GetPolygonCount());
        EXPECT_GE(count, row.leastPolygons);
        EXPECT_LE(count, tess.GetTriangleCount());
        // Equal areas show that merging neither dropped a triangle nor used one twice.
        EXPECT_NEAR(CheckConvexPolygons(tess, row.limit), TessellatedArea(tess), 1e-5);
        if (row.contour == &square)
        {
            EXPECT_EQ(count, 1u) << "two triangles of a square always merge";
        }
    }
}

TEST(Tessellator, MergedPolygonsComeOutTheSameForTheSameInputAndLeaveTheTrianglesAlone)
{
    // A frame with a notch, clockwise outside and the hole counter-clockwise: triangles of both turns.
    const Vector2f outer[] = { Vector2f(0, 0), Vector2f(0, 5), Vector2f(2, 5), Vector2f(2.5f, 4), Vector2f(3, 5),
        Vector2f(5, 5), Vector2f(5, 0) };
    const Vector2f hole[] = { Vector2f(1, 1), Vector2f(4, 1), Vector2f(4, 3), Vector2f(1, 3) };
    std::vector<uint32_t> first;
    // Each run builds a new tessellator, so equal output cannot come from state kept between runs.
    for (int run = 0; run < 2; ++run)
    {
        Tessellator tess(kMemTempAlloc, kTessellatorWindingOdd);
        tess.AddContour(&outer[0].x, sizeof(Vector2f), 7);
        tess.AddContour(&hole[0].x, sizeof(Vector2f), 4);
        ASSERT_TRUE(tess.Tessellate());
        // Copied before the merge, because the comparison needs the corner list as Tessellate left
        // it.
        const std::vector<uint32_t> corners(tess.GetCorners().begin(), tess.GetCorners().end());
        tess.MergeIntoConvexPolygons(8);
        EXPECT_EQ(std::vector<uint32_t>(tess.GetCorners().begin(), tess.GetCorners().end()), corners);
        // The 5 by 5 frame loses the notch, 1 * 1 / 2 = 0.5, and the hole, 3 * 2 = 6, leaving
        // 18.5.
        EXPECT_NEAR(CheckConvexPolygons(tess, 8), 25.0 - 0.5 - 6.0, 1e-5);
        // Polygons lie one after another, 8 places each, so one range starting at polygon 0 covers
        // them all, including the kNoIndex padding.
        std::vector<uint32_t> polygons(tess.GetPolygon(0), tess.GetPolygon(0) + tess.GetPolygonCount() * 8);
        if (run == 0)
            first = polygons;
        else
            EXPECT_EQ(polygons, first);
    }
}

TEST(Tessellator, AMergeOfNothingGivesNoPolygons)
{
    Tessellator tess(kMemTempAlloc, kTessellatorWindingOdd);
    ASSERT_TRUE(tess.Tessellate());
    EXPECT_EQ(tess.MergeIntoConvexPolygons(8), 0u);
    const Vector2f line[] = { Vector2f(0, 0), Vector2f(1, 1), Vector2f(2, 2) };
    tess.AddContour(&line[0].x, sizeof(Vector2f), 3);
    // The result is left unchecked on purpose of scope: this case only requires that three
    // collinear points leave the merge with no polygons.
    tess.Tessellate();
    EXPECT_EQ(tess.MergeIntoConvexPolygons(8), 0u) << "a contour without area";
}
