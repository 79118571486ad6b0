/*
 * Checks the 3x3 float matrix against hand-worked values and against its 4x4 counterpart. Expected
 * matrices are written row by row, as the constructor takes them, while storage runs column by
 * column; the first test pins that layout. Results that are exact in float are compared bit for
 * bit or with ==, while inverses are multiplied back and compared with the identity within a
 * tolerance.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

namespace
{
// memcmp tells +0 from -0, which == on floats does not, so a 0 in an expected matrix demands a
// positive zero.
bool BitwiseEqual3x3(const Matrix3x3f& a, const Matrix3x3f& b)
{
    return std::memcmp(a.m_Data, b.m_Data, sizeof(a.m_Data)) == 0;
}

// Goes through Matrix4x4f::SetTRS and keeps the upper 3x3, so these tests depend on the 4x4 code
// too. Normalizing lets callers pass rough literals: (0.1, 0.5, -0.3, 0.8) has a squared length of
// 0.99.
Matrix3x3f RotationScale(const Quaternionf& q, const Vector3f& scale)
{
    Matrix4x4f m;
    m.SetTRS(Vector3f(0, 0, 0), Normalize(q), scale);
    return Matrix3x3f(m);
}
} // namespace

TEST(Matrix3x3, ElementsAreStoredColumnMajor)
{
    // The value spells its own place: row 2, column 1 holds 21 and must sit at m_Data[2 + 3 * 1],
    // index 5.
    const Matrix3x3f m(0, 1, 2, 10, 11, 12, 20, 21, 22);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
        {
            SCOPED_TRACE(testing::Message() << "row " << row << " column " << column);
            EXPECT_EQ(m.m_Data[row + 3 * column], static_cast<float>(10 * row + column));
            EXPECT_EQ(m(row, column), m.Get(row, column));
        }
    EXPECT_EQ(m.GetColumn(1), Vector3f(1, 11, 21));
    EXPECT_EQ(m.GetRow(2), Vector3f(20, 21, 22));
}

TEST(Matrix3x3, ConstantsAreIdentityAndZero)
{
    EXPECT_TRUE(BitwiseEqual3x3(Matrix3x3f::identity, Matrix3x3f(1, 0, 0, 0, 1, 0, 0, 0, 1)));
    for (float element : Matrix3x3f::zero.m_Data)
        EXPECT_EQ(element, 0.0f);
    Matrix3x3f m(1, 2, 3, 4, 5, 6, 7, 8, 9);
    EXPECT_TRUE(BitwiseEqual3x3(m.SetIdentity(), Matrix3x3f::identity));
    EXPECT_TRUE(BitwiseEqual3x3(m.SetZero(), Matrix3x3f::zero));
}

TEST(Matrix3x3, DeterminantMatchesKnownValues)
{
    struct Row
    {
        const char* name;
        Matrix3x3f m;
        float expected;
    };
    // Small integers keep the products exact, so == is fair. The general row expands along its
    // first row as 2 * (-8 - 2) + 1 * (0 - 5) + 3 * (0 - 20) = -85.
    const Row rows[] = {
        {"identity", Matrix3x3f::identity, 1.0f},
        {"diagonal", Matrix3x3f(2, 0, 0, 0, 3, 0, 0, 0, 4), 24.0f},
        {"row swap", Matrix3x3f(0, 1, 0, 1, 0, 0, 0, 0, 1), -1.0f},
        {"general", Matrix3x3f(2, -1, 3, 0, 4, 1, 5, 2, -2), -85.0f},
        {"dependent rows", Matrix3x3f(1, 2, 3, 2, 4, 6, 7, 8, 9), 0.0f},
        {"upper triangular", Matrix3x3f(3, 5, 7, 0, 2, 9, 0, 0, -1), -6.0f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.m.GetDeterminant(), row.expected);
    }
}

TEST(Matrix3x3, InvertUndoesTheMatrixOrFailsToZero)
{
    struct Row
    {
        const char* name;
        Matrix3x3f m;
        bool succeeds;
    };
    const Row rows[] = {
        {"rotation and scale", RotationScale(Quaternionf(0.1f, 0.5f, -0.3f, 0.8f), Vector3f(2, 0.5f, -3)), true},
        {"general", Matrix3x3f(2, -1, 3, 0, 4, 1, 5, 2, -2), true},
        {"zero column", Matrix3x3f(1, 0, 3, 4, 0, 6, 7, 0, 9), false},
        {"dependent columns", Matrix3x3f(1, 2, 5, 2, 4, 1, 3, 6, 2), false},
        {"zero", Matrix3x3f::zero, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Invert works in place, so row.m keeps the original for the check. A failed call must
        // leave zeros, not the input.
        Matrix3x3f inverse = row.m;
        EXPECT_EQ(inverse.Invert(), row.succeeds);
        if (row.succeeds)
            EXPECT_TRUE((inverse * row.m).IsIdentity(1e-5f));
        else
            EXPECT_TRUE(BitwiseEqual3x3(inverse, Matrix3x3f::zero));
    }
}

TEST(Matrix3x3, InvertTransposeGivesTheNormalMatrix)
{
    const Matrix3x3f m = RotationScale(Quaternionf(0.3f, -0.2f, 0.6f, 0.7f), Vector3f(1, 2, 4));
    Matrix3x3f normalMatrix = m;
    normalMatrix.InvertTranspose();
    Matrix3x3f expected = m;
    ASSERT_TRUE(expected.Invert());
    expected.Transpose();
    EXPECT_TRUE(BitwiseEqual3x3(normalMatrix, expected));

    // A normal stays perpendicular to a surface tangent after a non-uniform scale.
    const Vector3f tangent(1, -1, 0), normal(1, 1, 0);
    // Before the transform the dot product is 1 - 1 = 0. Using m for the normal as well would give
    // 1 - 4 = -3, because the scale turns the vectors into (1, -2, 0) and (1, 2, 0) and the
    // rotation keeps dot products.
    EXPECT_NEAR(Dot(m.MultiplyVector3(tangent), normalMatrix.MultiplyVector3(normal)), 0.0f, 1e-5f);

    Matrix3x3f singular(1, 0, 3, 4, 0, 6, 7, 0, 9);
    singular.InvertTranspose();
    EXPECT_TRUE(BitwiseEqual3x3(singular, Matrix3x3f::zero));
}

TEST(Matrix3x3, ScaleMultipliesColumnsAndSetScaleIsDiagonal)
{
    Matrix3x3f m(1, 2, 3, 4, 5, 6, 7, 8, 9);
    // Column 1 is multiplied by 100, so 2, 5, 8 become 200, 500, 800. Scaling rows instead would
    // make the first row 10, 20, 30.
    m.Scale(Vector3f(10, 100, -1));
    EXPECT_TRUE(BitwiseEqual3x3(m, Matrix3x3f(10, 200, -3, 40, 500, -6, 70, 800, -9)));

    Matrix3x3f scale(9, 9, 9, 9, 9, 9, 9, 9, 9);
    scale.SetScale(Vector3f(2, 3, 4));
    EXPECT_TRUE(BitwiseEqual3x3(scale, Matrix3x3f(2, 0, 0, 0, 3, 0, 0, 0, 4)));
}

TEST(Matrix3x3, ProductsMultiplyOnTheRight)
{
    const Matrix3x3f a(1, 2, 3, 4, 5, 6, 7, 8, 9);
    // The first row of a * b is 2 * -1 = -2, 1 * 1 = 1, 3 * 2 = 6. The reverse product would start
    // with (4, 5, 6), so the order shows.
    const Matrix3x3f b(0, 1, 0, -1, 0, 0, 0, 0, 2);
    const Matrix3x3f expected(-2, 1, 6, -5, 4, 12, -8, 7, 18);
    EXPECT_TRUE(BitwiseEqual3x3(a * b, expected));

    Matrix3x3f product = a;
    product *= b;
    EXPECT_TRUE(BitwiseEqual3x3(product, expected));

    // Only the upper 3x3 of a 4x4 takes part.
    Matrix4x4f b4(0, 1, 0, 50, -1, 0, 0, 60, 0, 0, 2, 70, 8, 8, 8, 8);
    product = a;
    product *= b4;
    EXPECT_TRUE(BitwiseEqual3x3(product, expected));

    product = a;
    product *= 0.5f;
    EXPECT_TRUE(BitwiseEqual3x3(product, Matrix3x3f(0.5f, 1, 1.5f, 2, 2.5f, 3, 3.5f, 4, 4.5f)));
}

TEST(Matrix3x3, AxesBuildersPlaceVectorsInColumnsOrRows)
{
    const Vector3f x(1, 2, 3), y(4, 5, 6), z(7, 8, 9);
    Matrix3x3f m;
    m.SetAxes(x, y, z);
    EXPECT_TRUE(BitwiseEqual3x3(m, Matrix3x3f(1, 4, 7, 2, 5, 8, 3, 6, 9)));
    m.SetAxesAsRows(x, y, z);
    EXPECT_TRUE(BitwiseEqual3x3(m, Matrix3x3f(1, 2, 3, 4, 5, 6, 7, 8, 9)));
}

TEST(Matrix3x3, ConvertsToAndFromTheUpperLeftOf4x4)
{
    const Matrix4x4f m4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    const Matrix3x3f m3(m4);
    EXPECT_TRUE(BitwiseEqual3x3(m3, Matrix3x3f(1, 2, 3, 5, 6, 7, 9, 10, 11)));
    const Matrix4x4f back(m3);
    EXPECT_TRUE(CompareApproximately(back, Matrix4x4f(1, 2, 3, 0, 5, 6, 7, 0, 9, 10, 11, 0, 0, 0, 0, 1), 0.0f));
}

TEST(Matrix3x3, TransposeAndTransposedMultiplyAgree)
{
    Matrix3x3f m(1, 2, 3, 4, 5, 6, 7, 8, 9);
    const Vector3f v(0.5f, -1, 2);
    // Must be taken before Transpose changes m in place. The first component is column 0 dot v:
    // 0.5 - 4 + 14 = 10.5, exact in float.
    const Vector3f transposedProduct = m.MultiplyVector3Transpose(v);
    m.Transpose();
    EXPECT_TRUE(BitwiseEqual3x3(m, Matrix3x3f(1, 4, 7, 2, 5, 8, 3, 6, 9)));
    EXPECT_EQ(m.MultiplyVector3(v), transposedProduct);
    EXPECT_EQ(m.MultiplyPoint3(v), m.MultiplyVector3(v));
}

TEST(Matrix3x3, IsIdentityUsesTheTolerance)
{
    struct Row
    {
        const char* name;
        Matrix3x3f m;
        float tolerance;
        bool expected;
    };
    const Row rows[] = {
        {"identity", Matrix3x3f::identity, 0.0f, true},
        {"off-diagonal within", Matrix3x3f(1, 0, 9e-6f, 0, 1, 0, 0, 0, 1), 1e-5f, true},
        {"off-diagonal outside", Matrix3x3f(1, 0, 2e-5f, 0, 1, 0, 0, 0, 1), 1e-5f, false},
        {"diagonal outside", Matrix3x3f(1, 0, 0, 0, 0.9999f, 0, 0, 0, 1), 1e-5f, false},
        {"zero", Matrix3x3f::zero, 0.5f, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.m.IsIdentity(row.tolerance), row.expected);
    }
}

TEST(Matrix3x3, RandomRotationScaleInversesAreAccurate)
{
    std::mt19937 engine(555);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f), scale(0.5f, 2.0f);
    for (int i = 0; i < 2000; ++i)
    {
        Quaternionf q(unit(engine), unit(engine), unit(engine), unit(engine));
        // A quaternion near zero has no dependable direction to normalize, so the draw is dropped
        // and fewer than 2000 matrices may be checked.
        if (Magnitude(q) < 0.1f)
            continue;
        // Scales of at least 0.5 keep the inverse's elements to about 2 at most, which makes an
        // absolute tolerance workable.
        const Matrix3x3f m = RotationScale(q, Vector3f(scale(engine), scale(engine), scale(engine)));
        Matrix3x3f inverse = m;
        ASSERT_TRUE(inverse.Invert());
        ASSERT_TRUE(CompareApproximately(inverse * m, Matrix3x3f::identity, 1e-5f)) << i;
    }
}
