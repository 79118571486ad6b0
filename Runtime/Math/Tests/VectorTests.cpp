/*
 * Checks the basic vector operations and the rectangle type on small inputs whose results can be
 * worked out by hand. Most comparisons are exact, since the chosen numbers and their results are
 * representable as floats.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

TEST(Vector, CrossProductIsRightHanded)
{
    struct Row
    {
        Vector3f a, b, expected;
    };
    // The last row works out as (2 * 6 - 3 * 5, 3 * 4 - 1 * 6, 1 * 5 - 2 * 4) = (-3, 6, -3).
    // Swapping the operands flips the sign, as the fourth row shows.
    const Row rows[] = {
        {Vector3f::xAxis, Vector3f::yAxis, Vector3f::zAxis},
        {Vector3f::yAxis, Vector3f::zAxis, Vector3f::xAxis},
        {Vector3f::zAxis, Vector3f::xAxis, Vector3f::yAxis},
        {Vector3f::yAxis, Vector3f::xAxis, -Vector3f::zAxis},
        {Vector3f(1, 2, 3), Vector3f(4, 5, 6), Vector3f(-3, 6, -3)},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.expected.x << " " << row.expected.y << " " << row.expected.z);
        EXPECT_EQ(Cross(row.a, row.b), row.expected);
    }
    // In two dimensions the result is a single number, a.x * b.y - a.y * b.x.
    EXPECT_EQ(Cross(Vector2f(1, 0), Vector2f(0, 1)), 1.0f);
}

TEST(Vector, IndexingReachesEveryComponentInOrder)
{
    Vector4f v(1, 2, 3, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(v[i], static_cast<float>(i + 1));
    Vector3f u(5, 6, 7);
    // Indexing a non-const vector gives access to the component itself, so the assignment changes
    // u.
    u[2] = 9;
    EXPECT_EQ(u, Vector3f(5, 6, 9));
    Vector2f w(1, 2);
    w[0] = 3;
    EXPECT_EQ(w, Vector2f(3, 2));
}

TEST(Vector, CompareApproximatelyIncludesTheToleranceAndRejectsNaN)
{
    struct Row
    {
        const char* name;
        Vector4f a, b;
        float tolerance;
        bool expected;
    };
    // One component outside the tolerance is enough to fail. NaN fails even against itself,
    // because no comparison with a NaN difference is true.
    const Row rows[] = {
        {"equal", Vector4f(1, 2, 3, 4), Vector4f(1, 2, 3, 4), 0.0f, true},
        {"difference equal to the tolerance", Vector4f(0, 0, 0, 0), Vector4f(0, 0, 0, 0.5f), 0.5f, true},
        {"last component off", Vector4f(0, 0, 0, 0), Vector4f(0, 0, 0, 0.6f), 0.5f, false},
        {"first component off", Vector4f(1, 0, 0, 0), Vector4f(0, 0, 0, 0), 0.5f, false},
        {"NaN", Vector4f(NAN, 0, 0, 0), Vector4f(NAN, 0, 0, 0), 1.0f, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CompareApproximately(row.a, row.b, row.tolerance), row.expected);
    }
    // Without a third argument the tolerance lies between these two differences: 1e-5 still passes
    // and 2e-5 does not.
    EXPECT_TRUE(CompareApproximately(Vector3f(0, 0, 0), Vector3f(0, 1e-5f, 0)));
    EXPECT_FALSE(CompareApproximately(Vector3f(0, 0, 0), Vector3f(0, 2e-5f, 0)));
}

TEST(Vector, ComponentWiseHelpers)
{
    const Vector3f a(1, -5, 3);
    const Vector3f b(-2, 4, 3);
    EXPECT_EQ(Min(a, b), Vector3f(-2, -5, 3));
    EXPECT_EQ(Max(a, b), Vector3f(1, 4, 3));
    EXPECT_EQ(Abs(a), Vector3f(1, 5, 3));
    EXPECT_EQ(Scale(a, b), Vector3f(-2, -20, 9));
    EXPECT_EQ(Lerp(a, b, 0.5f), Vector3f(-0.5f, -0.5f, 3));
    // The factor is not clamped, so 1.5 continues past the end point to (3, 6).
    EXPECT_EQ(Lerp(Vector2f(0, 0), Vector2f(2, 4), 1.5f), Vector2f(3, 6));
    EXPECT_EQ(Magnitude(Vector3f(2, 3, 6)), 7.0f);
    EXPECT_EQ(SqrMagnitude(Vector4f(1, 1, 1, 1)), 4.0f);
    EXPECT_EQ(Normalize(Vector2f(0, -3)), Vector2f(0, -1));
    // A vector of length 1e-6 is too short to normalise, so the second argument comes back
    // instead.
    EXPECT_EQ(NormalizeSafe(Vector3f(0, 0, 1e-6f), Vector3f(1, 0, 0)), Vector3f(1, 0, 0));
    EXPECT_EQ(NormalizeSafe(Vector3f(0, 0, 2)), Vector3f(0, 0, 1));
}

TEST(Rect, EdgesCentreAndContainment)
{
    // The arguments are x, y, width and height, so the far edges are 1 + 4 = 5 and 2 + 6 = 8.
    Rectf r(1, 2, 4, 6);
    EXPECT_EQ(r.GetXMax(), 5.0f);
    EXPECT_EQ(r.GetYMax(), 8.0f);
    EXPECT_EQ(r.GetCenter(), Vector2f(3, 5));
    struct Row
    {
        Vector2f p;
        bool inside;
    };
    // The minimum edges belong to the rectangle and the maximum edges do not, so rectangles that
    // share an edge never both contain a point on it.
    const Row rows[] = {{Vector2f(1, 2), true}, {Vector2f(4.9f, 7.9f), true}, {Vector2f(5, 5), false}, {Vector2f(3, 8), false}, {Vector2f(0.9f, 3), false}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.p.x << " " << row.p.y);
        EXPECT_EQ(r.Contains(row.p), row.inside);
    }
    // The corners are turned into a position and a size: 1 - (-1) = 2 wide and 3 - (-1) = 4 high.
    r.SetMinMax(Vector2f(-1, -1), Vector2f(1, 3));
    EXPECT_EQ(r, Rectf(-1, -1, 2, 4));
    // A zero width alone makes a rectangle empty, whatever its height.
    EXPECT_TRUE(Rectf(0, 0, 0, 1).IsEmpty());
    EXPECT_FALSE(r.IsEmpty());
}
