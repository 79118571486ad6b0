#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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
            area += std::fabs(Cross(b - a, c - a)) * 0.5f;
        }
        return area;
    }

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
        size_t triangles;
        float area;
    };
    const Row rows[] = {
        { "no inner contour", nullptr, 2, 16.0f },
        { "opposite inner contour is a hole", kInnerSquareOpposite, 8, 12.0f },
        { "same-direction inner contour stays filled", kInnerSquareSame, 0, 16.0f },
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Tessellator tess;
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
    EXPECT_FLOAT_EQ(TessellatedArea(tess), 8.0f);
}

TEST(Tessellator, StrideSkipsTheBytesBetweenPoints)
{
    struct Padded
    {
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
        const Vector2f corners[] = { Vector2f(0, 0), Vector2f(4, 0), Vector2f(4, bad), Vector2f(0, 4) };
        Tessellator tess;
        tess.AddContour(&kOuterSquare[0].x, sizeof(Vector2f), 4);
        tess.AddContour(&corners[0].x, sizeof(Vector2f), 4);
        EXPECT_FALSE(tess.Tessellate());
        EXPECT_EQ(tess.GetTriangleCount(), 0u);
        EXPECT_TRUE(tess.GetVertices().empty());
    }
}
