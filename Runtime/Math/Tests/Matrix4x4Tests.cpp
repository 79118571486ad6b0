/*
 * Checks the 4x4 float matrix: layout, inverses, determinants, products, transform builders,
 * projections and batch point transforms. Inputs are either small tables of named cases or draws
 * from MatrixRandom, whose fixed seeds make a run repeatable. Results are held to one of two
 * standards: bit for bit where two code paths must round alike or the arithmetic is exact, and a
 * tolerance where rounding is expected. Several tests pass the same object as input and output;
 * there the reference result is computed first, because the call destroys its input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

namespace
{
// The fourth value is the bottom-right element, so an affine scale needs d = 1.
Matrix4x4f Diagonal(float a, float b, float c, float d)
{
    return Matrix4x4f(a, 0, 0, 0, 0, b, 0, 0, 0, 0, c, 0, 0, 0, 0, d);
}

// Compares bits, not values: +0 and -0 differ, and a NaN equals a NaN with the same bits. An
// expected 0 therefore stands for a positive zero.
bool BitwiseEqual(const Matrix4x4f& a, const Matrix4x4f& b)
{
    return std::memcmp(a.m_Data, b.m_Data, sizeof(a.m_Data)) == 0;
}

// Accepts -0 as zero, unlike BitwiseEqual, and rejects NaN because NaN != 0 is true.
bool IsAllZero(const Matrix4x4f& m)
{
    for (float element : m.m_Data)
        if (element != 0.0f)
            return false;
    return true;
}

// The product written out in plain scalar code, summed in the order the four-lane product uses.
Matrix4x4f ScalarProduct(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f result;
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
        {
            float sum = a.Get(row, 0) * b.Get(0, column);
            // Float addition is not associative, so the terms must be added as ((0 + 1) + 2) + 3
            // to match bit for bit. Fusing a multiply and an add on just one side would also break
            // the match.
            sum = sum + a.Get(row, 1) * b.Get(1, column);
            sum = sum + a.Get(row, 2) * b.Get(2, column);
            sum = sum + a.Get(row, 3) * b.Get(3, column);
            result.Get(row, column) = sum;
        }
    return result;
}

// Fixed-seed source of test values.
class MatrixRandom
{
public:
    explicit MatrixRandom(uint32_t seed) : m_Engine(seed) {}
    // The distribution is built anew for each call, so the engine is the only state carried from
    // one draw to the next. The result lies in [low, high), and low must not exceed high.
    float Range(float low, float high) { return std::uniform_real_distribution<float>(low, high)(m_Engine); }
    // The three draws are constructor arguments, whose order of evaluation C++ leaves open. Tests
    // may rely on the range but not on which draw becomes x.
    Vector3f Vector(float low, float high) { return Vector3f(Range(low, high), Range(low, high), Range(low, high)); }
    // Draws again while the quaternion is shorter than 0.1, since one near zero has no dependable
    // direction to normalize. The number of draws used can therefore vary from call to call.
    Quaternionf Rotation()
    {
        Quaternionf q(Range(-1, 1), Range(-1, 1), Range(-1, 1), Range(-1, 1));
        while (Magnitude(q) < 0.1f)
            q = Quaternionf(Range(-1, 1), Range(-1, 1), Range(-1, 1), Range(-1, 1));
        return Normalize(q);
    }
    // Fills all 16 elements, the last row included, so the result is in general not affine and
    // nothing ensures that it can be inverted.
    Matrix4x4f Any(float low, float high)
    {
        Matrix4x4f m;
        for (float& element : m.m_Data)
            element = Range(low, high);
        return m;
    }
    // A transform whose scale stays within [0.5, 2] on each axis: its inverse is well conditioned.
    Matrix4x4f WellConditionedTRS()
    {
        Vector3f scale = Vector(0.5f, 2.0f);
        // About a quarter of the transforms are mirrored on x, which gives them a negative
        // determinant.
        if (Range(0, 1) < 0.25f)
            scale.x = -scale.x;
        Matrix4x4f m;
        m.SetTRS(Vector(-10, 10), Rotation(), scale);
        return m;
    }

private:
    // Shared by all the draws of one object: adding or removing a draw in a test changes the
    // values that follow it.
    std::mt19937 m_Engine;
};
} // namespace

TEST(Matrix4x4, ElementsAreStoredColumnMajor)
{
    // The value spells its own place: row 2, column 3 holds 23 and must sit at m_Data[2 + 4 * 3],
    // index 14.
    const Matrix4x4f m(0, 1, 2, 3, 10, 11, 12, 13, 20, 21, 22, 23, 30, 31, 32, 33);
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
        {
            SCOPED_TRACE(testing::Message() << "row " << row << " column " << column);
            const float expected = static_cast<float>(10 * row + column);
            EXPECT_EQ(m.m_Data[row + 4 * column], expected);
            EXPECT_EQ(m.Get(row, column), expected);
            EXPECT_EQ(m(row, column), expected);
        }
    EXPECT_EQ(m.GetColumn(3), Vector4f(3, 13, 23, 33));
    EXPECT_EQ(m.GetRow(1), Vector4f(10, 11, 12, 13));
    EXPECT_EQ(m.GetPosition(), Vector3f(3, 13, 23));
    EXPECT_EQ(m.GetAxis(2), Vector3f(2, 12, 22));

    Matrix4x4f written = Matrix4x4f::identity;
    // The order matters because the writes overlap: SetColumn puts 8 into row 3, column 1, and
    // SetRow then replaces it with -2.
    written.SetColumn(1, Vector4f(5, 6, 7, 8));
    written.SetRow(3, Vector4f(-1, -2, -3, -4));
    written.Set(0, 3, 9.0f);
    EXPECT_TRUE(BitwiseEqual(written, Matrix4x4f(1, 5, 0, 9, 0, 6, 0, 0, 0, 7, 1, 0, -1, -2, -3, -4)));
}

TEST(Matrix4x4, StoredFieldsAreNamedRowByRow)
{
    struct Row
    {
        int field;
        const char* name;
        int elementIndex;
    };
    // Fields are numbered along rows while elements are stored along columns. Field 6 is row 1,
    // column 2, named e12, and its element index is 1 + 4 * 2 = 9.
    const Row rows[] = {
        {0, "e00", 0}, {1, "e01", 4}, {3, "e03", 12}, {4, "e10", 1}, {6, "e12", 9}, {11, "e23", 14}, {15, "e33", 15},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_STREQ(GetMatrix4x4fFieldName(row.field), row.name);
        EXPECT_EQ(GetMatrix4x4fFieldElementIndex(row.field), row.elementIndex);
    }
    std::set<int> indices;
    for (int field = 0; field < kMatrix4x4fFieldCount; ++field)
    {
        const std::string name = GetMatrix4x4fFieldName(field);
        // The digits name the element's row and column.
        EXPECT_EQ(GetMatrix4x4fFieldElementIndex(field), (name[1] - '0') + 4 * (name[2] - '0')) << name;
        indices.insert(GetMatrix4x4fFieldElementIndex(field));
    }
    // Sixteen distinct indices mean that no two fields share an element and none is left out.
    EXPECT_EQ(indices.size(), 16u);
    // Both ends just outside the valid range 0 to 15 must give a null name.
    EXPECT_EQ(GetMatrix4x4fFieldName(-1), nullptr);
    EXPECT_EQ(GetMatrix4x4fFieldName(16), nullptr);
}

TEST(Matrix4x4, InvertFailsOnlyOnAnExactlyZeroPivot)
{
    struct Row
    {
        const char* name;
        Matrix4x4f m;
        bool succeeds;
    };
    // The tiny diagonal has a determinant of about 1e-26 and must still invert here, though
    // InvertAffine refuses the same matrix in a later test. The last row has zeros along its whole
    // diagonal, so elimination cannot start without exchanging rows.
    const Row rows[] = {
        {"column 1 all zero", Matrix4x4f(1, 0, 2, 3, 4, 0, 5, 6, 7, 0, 8, 9, 1, 0, 1, 2), false},
        {"column 1 twice column 0", Matrix4x4f(1, 2, 0, 1, 2, 4, 1, 0, 3, 6, 0, 2, 0, 0, 1, 1), false},
        {"all zero", Diagonal(0, 0, 0, 0), false},
        {"zero last pivot", Diagonal(1, 2, 3, 0), false},
        {"tiny diagonal with translation", Matrix4x4f(1e-9f, 0, 0, 5, 0, 1e-9f, 0, -3, 0, 0, 1e-8f, 2, 0, 0, 0, 1), true},
        {"nearly singular", Diagonal(1, 1, 1e-30f, 1), true},
        {"needs every row swap", Matrix4x4f(0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0), true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Starts as the identity so that a failing Invert that left its output untouched would be
        // caught by the all-zero check.
        Matrix4x4f inverse = Matrix4x4f::identity;
        EXPECT_EQ(row.m.Invert(inverse), row.succeeds);
        if (!row.succeeds)
        {
            EXPECT_TRUE(IsAllZero(inverse));
            continue;
        }
        // Scale-aware check: M^-1 * M is the identity.
        EXPECT_TRUE((inverse * row.m).IsIdentity(1e-5f));
    }
}

TEST(Matrix4x4, InvertOfIdentityIsExactlyIdentity)
{
    Matrix4x4f inverse;
    ASSERT_TRUE(Matrix4x4f::identity.Invert(inverse));
    // The bit comparison also demands that the off-diagonal zeros come out positive; a -0 left by
    // elimination would fail here.
    EXPECT_TRUE(BitwiseEqual(inverse, Matrix4x4f::identity));
}

TEST(Matrix4x4, InvertNearlySingularGivesLargeValuesNotFailure)
{
    Matrix4x4f inverse;
    ASSERT_TRUE(Diagonal(1, 1, 1e-30f, 1).Invert(inverse));
    // The element is 1 / 1e-30. It still fits a float, whose largest value is about 3.4e38.
    EXPECT_FLOAT_EQ(inverse.Get(2, 2), 1e30f);
}

TEST(Matrix4x4, InvertMayWriteIntoItsInput)
{
    MatrixRandom random(7);
    for (int i = 0; i < 50; ++i)
    {
        Matrix4x4f m = random.Any(-5, 5);
        Matrix4x4f separate;
        // The separate result has to come first, because the next call overwrites m. If a draw
        // were singular, both calls would have to report failure and write the same zeros.
        const bool separateResult = m.Invert(separate);
        const bool inPlaceResult = m.Invert(m);
        EXPECT_EQ(separateResult, inPlaceResult);
        EXPECT_TRUE(BitwiseEqual(separate, m));
    }
}

TEST(Matrix4x4, InverseTimesMatrixIsIdentityForWellConditionedMatrices)
{
    MatrixRandom random(20240611);
    for (int i = 0; i < 4000; ++i)
    {
        SCOPED_TRACE(i);
        // Odd rows chain two transforms, which adds shear.
        const Matrix4x4f m = i % 2 == 0 ? random.WellConditionedTRS() : random.WellConditionedTRS() * random.WellConditionedTRS();
        Matrix4x4f inverse;
        ASSERT_TRUE(m.Invert(inverse));
        // In exact arithmetic one product being the identity implies the other, but rounding
        // errors differ between the two sides, so both are checked.
        ASSERT_TRUE(CompareApproximately(inverse * m, Matrix4x4f::identity, 1e-4f));
        ASSERT_TRUE(CompareApproximately(m * inverse, Matrix4x4f::identity, 1e-4f));

        Matrix4x4f affineInverse;
        // Products of affine transforms keep the last row (0, 0, 0, 1), so the affine inverse
        // applies to odd rows too and must agree with the general one.
        ASSERT_TRUE(m.InvertAffine(affineInverse));
        ASSERT_TRUE(CompareApproximately(affineInverse, inverse, 1e-4f));
    }
}

TEST(Matrix4x4, InverseOfGeneralMatricesUndoesThem)
{
    // Full 4x4 matrices with a projective row: the general inverse, not the affine one, applies.
    MatrixRandom random(99);
    int tested = 0;
    while (tested < 2000)
    {
        Matrix4x4f m = random.Any(-1, 1);
        for (int k = 0; k < 4; ++k)
            m.Get(k, k) += 3.0f; // diagonally dominant: well conditioned
        Matrix4x4f inverse;
        // A failed ASSERT leaves the test, so the loop cannot spin on a matrix that does not
        // invert; otherwise tested rises by one per pass.
        ASSERT_TRUE(m.Invert(inverse));
        ASSERT_TRUE(CompareApproximately(inverse * m, Matrix4x4f::identity, 1e-5f));
        ++tested;
    }
}

TEST(Matrix4x4, InvertAffineRefusesATinyDeterminant)
{
    struct Row
    {
        const char* name;
        Matrix4x4f m;
        bool succeeds;
    };
    // The two diagonal rows bracket the bound on the squared determinant: 1e-5 * 1e-4 * 1e-4 =
    // 1e-13 squares to 1e-26 and is refused, while 1e-12 squares to 1e-24 and passes. Squaring
    // drops the sign, so the mirrored row with determinant -24 is judged by size alone.
    const Row rows[] = {
        {"det^2 about 1e-52", Matrix4x4f(1e-9f, 0, 0, 5, 0, 1e-9f, 0, -3, 0, 0, 1e-8f, 2, 0, 0, 0, 1), false},
        {"det^2 1e-26 below the bound", Diagonal(1e-5f, 1e-4f, 1e-4f, 1), false},
        {"det^2 1e-24 above the bound", Diagonal(1e-4f, 1e-4f, 1e-4f, 1), true},
        {"singular rotation part", Matrix4x4f(1, 2, 0, 1, 2, 4, 0, 1, 0, 0, 1, 1, 0, 0, 0, 1), false},
        {"negative determinant", Matrix4x4f(-2, 0, 0, 1, 0, 3, 0, 2, 0, 0, 4, 3, 0, 0, 0, 1), true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Non-zero at the start, so that a refusal must be seen to write zeros.
        Matrix4x4f inverse = Matrix4x4f::identity;
        EXPECT_EQ(row.m.InvertAffine(inverse), row.succeeds);
        if (row.succeeds)
        {
            EXPECT_TRUE((inverse * row.m).IsIdentity(1e-5f));
            // Compared exactly: the last row of an affine inverse has to be (0, 0, 0, 1) without
            // rounding error.
            EXPECT_EQ(inverse.GetRow(3), Vector4f(0, 0, 0, 1));
        }
        else
            EXPECT_TRUE(IsAllZero(inverse));
    }

    // The general inverse of the first matrix still succeeds: only the affine one has a bound.
    Matrix4x4f inverse;
    EXPECT_TRUE(rows[0].m.Invert(inverse));
    EXPECT_FLOAT_EQ(inverse.Get(0, 0), 1e9f);
    // The inverse translation is minus the translation over the scale: -2 / 1e-8 = -2e8.
    EXPECT_FLOAT_EQ(inverse.Get(2, 3), -2e8f);
}

TEST(Matrix4x4, InvertAffineMayWriteIntoItsInput)
{
    Matrix4x4f m;
    m.SetTRS(Vector3f(1, 2, 3), Normalize(Quaternionf(0.1f, 0.2f, 0.3f, 0.9f)), Vector3f(2, 3, 4));
    Matrix4x4f separate;
    // Must run before the in-place call, which replaces the matrix both results are computed from.
    ASSERT_TRUE(m.InvertAffine(separate));
    ASSERT_TRUE(m.InvertAffine(m));
    EXPECT_TRUE(BitwiseEqual(separate, m));
}

TEST(Matrix4x4, DeterminantMatchesKnownValues)
{
    struct Row
    {
        const char* name;
        Matrix4x4f m;
        float expected;
    };
    // In the cancelling row 10001 * 9999 = 99999999 and 10000 * 10000 = 100000000. Floats near 1e8
    // are 8 apart, so in single precision both products would round to the same number and the
    // result would be 0 instead of -1.
    const Row rows[] = {
        {"identity", Matrix4x4f::identity, 1.0f},
        {"diagonal", Diagonal(2, 3, 4, 5), 120.0f},
        {"one row swap", Matrix4x4f(0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1), -1.0f},
        {"upper triangular", Matrix4x4f(2, 7, -3, 9, 0, -1, 5, 4, 0, 0, 3, 8, 0, 0, 0, 0.5f), -3.0f},
        {"two equal rows", Matrix4x4f(1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 9, 1, 2, 3), 0.0f},
        // Each term is about 1e8, the sum small: double evaluation keeps it exact.
        {"cancelling terms", Matrix4x4f(10001, 10000, 0, 0, 10000, 9999, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1), -1.0f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.m.GetDeterminant(), row.expected);
    }
}

TEST(Matrix4x4, DeterminantOfAffineMatrixIsThatOfItsUpper3x3)
{
    MatrixRandom random(3);
    for (int i = 0; i < 200; ++i)
    {
        const Matrix4x4f m = random.WellConditionedTRS();
        // Expanding along the last row (0, 0, 0, 1) leaves just the upper 3x3 determinant. The
        // tolerance is relative because the determinant is the product of the scales and ranges in
        // size from about 0.125 to 8.
        EXPECT_NEAR(m.GetDeterminant(), Matrix3x3f(m).GetDeterminant(), 1e-4f * std::fabs(m.GetDeterminant()));
    }
}

TEST(Matrix4x4, ProductEqualsThePlainScalarProductBitForBit)
{
    MatrixRandom random(12345);
    for (int i = 0; i < 5000; ++i)
    {
        const Matrix4x4f a = random.Any(-100, 100);
        const Matrix4x4f b = random.Any(-100, 100);
        Matrix4x4f out;
        // The operands have arbitrary last rows, so a shortcut that assumes affine input would
        // fail here.
        MultiplyMatrices4x4(a, b, out);
        ASSERT_TRUE(BitwiseEqual(out, ScalarProduct(a, b))) << i;
    }
}

TEST(Matrix4x4, ProductWithIdentityReturnsTheMatrix)
{
    MatrixRandom random(5);
    const Matrix4x4f a = random.Any(-10, 10);
    Matrix4x4f out;
    MultiplyMatrices4x4(a, Matrix4x4f::identity, out);
    // Exact because each element is itself times 1 plus zero terms, and adding a zero of either
    // sign leaves a non-zero float unchanged.
    EXPECT_TRUE(BitwiseEqual(out, a));
    MultiplyMatrices4x4(Matrix4x4f::identity, a, out);
    EXPECT_TRUE(BitwiseEqual(out, a));
}

TEST(Matrix4x4, ProductMayWriteIntoEitherInput)
{
    MatrixRandom random(6);
    const Matrix4x4f a = random.Any(-10, 10);
    const Matrix4x4f b = random.Any(-10, 10);
    const Matrix4x4f expected = ScalarProduct(a, b);

    // Writing into the left operand is risky because each column of the result needs all of a's
    // columns: storing the first result column early would spoil the remaining three.
    Matrix4x4f intoA = a;
    MultiplyMatrices4x4(intoA, b, intoA);
    EXPECT_TRUE(BitwiseEqual(intoA, expected));

    Matrix4x4f intoB = b;
    // Here the right operand is overwritten; a result column may replace b's column only once that
    // column has been fully read.
    MultiplyMatrices4x4(a, intoB, intoB);
    EXPECT_TRUE(BitwiseEqual(intoB, expected));

    Matrix4x4f inPlace = a;
    inPlace.MultiplyInPlace(b);
    EXPECT_TRUE(BitwiseEqual(inPlace, expected));

    Matrix4x4f squared = a;
    // Both operands and the output are one object, so neither input may be read again after the
    // first store.
    MultiplyMatrices4x4(squared, squared, squared);
    EXPECT_TRUE(BitwiseEqual(squared, ScalarProduct(a, a)));
}

TEST(Matrix4x4, ProductAppliesTheRightOperandFirst)
{
    Matrix4x4f translate, scale;
    translate.SetTranslate(Vector3f(10, 0, 0));
    scale.SetScale(Vector3f(2, 2, 2));
    // Scale then translate: (1, 0, 0) -> (2, 0, 0) -> (12, 0, 0).
    EXPECT_EQ((translate * scale).MultiplyPoint3(Vector3f(1, 0, 0)), Vector3f(12, 0, 0));
    // Translate then scale: (1, 0, 0) -> (11, 0, 0) -> (22, 0, 0).
    EXPECT_EQ((scale * translate).MultiplyPoint3(Vector3f(1, 0, 0)), Vector3f(22, 0, 0));
}

TEST(Matrix4x4, MultiplyAffineMatchesTheFullProductOnAffineMatrices)
{
    MatrixRandom random(8);
    for (int i = 0; i < 500; ++i)
    {
        const Matrix4x4f a = random.WellConditionedTRS();
        const Matrix4x4f b = random.WellConditionedTRS();
        Matrix4x4f out;
        a.MultiplyAffine(b, out);
        // Zero tolerance: with last rows of (0, 0, 0, 1) the terms that MultiplyAffine can skip
        // are products with 0, so leaving them out must not change a value.
        ASSERT_TRUE(CompareApproximately(out, a * b, 0.0f)) << i;
    }

    // The last rows are ignored and replaced by (0, 0, 0, 1).
    Matrix4x4f projective = random.Any(-1, 1);
    Matrix4x4f out;
    projective.MultiplyAffine(projective, out);
    EXPECT_EQ(out.GetRow(3), Vector4f(0, 0, 0, 1));
    // out was filled from the unchanged matrix above, so it serves as the reference for this call,
    // where both inputs and the output coincide.
    projective.MultiplyAffine(projective, projective);
    EXPECT_TRUE(BitwiseEqual(out, projective));
}

TEST(Matrix4x4, ScaleAndTranslateEqualProductsWithScaleAndTranslationMatrices)
{
    MatrixRandom random(9);
    for (int i = 0; i < 200; ++i)
    {
        const Matrix4x4f m = random.Any(-10, 10);
        const Vector3f v = random.Vector(-5, 5);
        Matrix4x4f factor;

        Matrix4x4f scaled = m;
        scaled.Scale(v);
        // Each element of the product is one multiplication plus zero terms, so Scale can match it
        // exactly.
        EXPECT_TRUE(CompareApproximately(scaled, m * factor.SetScale(v), 0.0f));

        Matrix4x4f translated = m;
        translated.Translate(v);
        // factor still holds the scale from above, so SetTranslate must rewrite the whole matrix,
        // diagonal included. Translate must also add its four terms so that they round as in the
        // product.
        EXPECT_TRUE(CompareApproximately(translated, m * factor.SetTranslate(v), 0.0f));
    }
}

TEST(Matrix4x4, TRSAppliesScaleThenRotationThenTranslation)
{
    MatrixRandom random(10);
    for (int i = 0; i < 200; ++i)
    {
        const Vector3f position = random.Vector(-10, 10);
        const Quaternionf rotation = random.Rotation();
        // Scales may be negative or close to zero, so trs is not inverted in this test; the
        // inverse check below uses the scale-free tr.
        const Vector3f scale = random.Vector(-2, 2);
        const Vector3f point = random.Vector(-3, 3);

        Matrix4x4f trs;
        trs.SetTRS(position, rotation, scale);
        // The expected point is built without a matrix: scale, then rotate by the quaternion, then
        // add the position. Another order would give a different point as soon as the scale is
        // non-uniform.
        const Vector3f expected = RotateVectorByQuat(rotation, Scale(point, scale)) + position;
        EXPECT_TRUE(CompareApproximately(trs.MultiplyPoint3(point), expected, 1e-4f));
        EXPECT_TRUE(trs.IsValidTRS());

        Matrix4x4f tr;
        tr.SetTR(position, rotation);
        EXPECT_TRUE(CompareApproximately(tr.MultiplyPoint3(point), RotateVectorByQuat(rotation, point) + position, 1e-4f));

        Matrix4x4f trInverse;
        // Takes the position and rotation of the forward transform, not their inverses, and has to
        // build the matrix that undoes it.
        trInverse.SetTRInverse(position, rotation);
        EXPECT_TRUE(CompareApproximately(trInverse * tr, Matrix4x4f::identity, 1e-5f));
    }
}

TEST(Matrix4x4, AxesBuildersPlaceVectorsInColumnsOrRows)
{
    const Vector3f x(1, 2, 3), y(4, 5, 6), z(7, 8, 9), position(-1, -2, -3);
    Matrix4x4f m;
    m.SetAxesAndPosition(position, x, y, z);
    EXPECT_TRUE(BitwiseEqual(m, Matrix4x4f(1, 4, 7, -1, 2, 5, 8, -2, 3, 6, 9, -3, 0, 0, 0, 1)));
    // Follows SetAxesAndPosition on the same matrix, so the old position (-1, -2, -3) must be
    // cleared to zeros.
    m.SetAxes(x, y, z);
    EXPECT_TRUE(BitwiseEqual(m, Matrix4x4f(1, 4, 7, 0, 2, 5, 8, 0, 3, 6, 9, 0, 0, 0, 0, 1)));
    m.SetAxesAsRows(x, y, z);
    EXPECT_TRUE(BitwiseEqual(m, Matrix4x4f(1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 0, 0, 0, 1)));

    // For an orthonormal basis the rows form undo the columns form.
    Matrix4x4f rotation;
    rotation.SetTR(Vector3f(0, 0, 0), Normalize(Quaternionf(0.3f, -0.2f, 0.5f, 0.7f)));
    Matrix4x4f rows;
    // Placing the columns of a rotation as rows transposes it, and the transpose of a rotation is
    // its inverse.
    rows.SetAxesAsRows(rotation.GetAxis(0), rotation.GetAxis(1), rotation.GetAxis(2));
    EXPECT_TRUE(CompareApproximately(rows * rotation, Matrix4x4f::identity, 1e-6f));
}

TEST(Matrix4x4, FromToRotationTurnsFromOntoTo)
{
    // Both vectors are made unit length first, as a rotation cannot change length. Their dot
    // product is about 0.23, so the pair is neither nearly parallel nor nearly opposite.
    const Vector3f from = Normalize(Vector3f(1, 2, 3));
    const Vector3f to = Normalize(Vector3f(-2, 0.5f, 1));
    Matrix4x4f m;
    m.SetFromToRotation(from, to);
    EXPECT_TRUE(CompareApproximately(m.MultiplyVector3(from), to, 1e-6f));
    EXPECT_EQ(m.GetPosition(), Vector3f(0, 0, 0));
    EXPECT_EQ(m.GetRow(3), Vector4f(0, 0, 0, 1));
}

TEST(Matrix4x4, TransposeSwapsRowsAndColumns)
{
    Matrix4x4f m(0, 1, 2, 3, 10, 11, 12, 13, 20, 21, 22, 23, 30, 31, 32, 33);
    m.Transpose();
    EXPECT_TRUE(BitwiseEqual(m, Matrix4x4f(0, 10, 20, 30, 1, 11, 21, 31, 2, 12, 22, 32, 3, 13, 23, 33)));
}

TEST(Matrix4x4, IsValidTRSTestsTheLastRowExactly)
{
    struct Row
    {
        const char* name;
        Matrix4x4f m;
        bool valid;
    };
    // Elements 3, 7, 11 and 15 form the last row. The first three must be exactly 0 and the fourth
    // exactly 1 or -1; even 1e-30 is refused. The other rows are not examined, as the arbitrary
    // values of the second case show.
    const Row rows[] = {
        {"identity", Matrix4x4f::identity, true},
        {"last row (0, 0, 0, -1)", Matrix4x4f(5, 6, 7, 8, 1, 2, 3, 4, 9, 9, 9, 9, 0, 0, 0, -1), true},
        {"element 15 is 0.999999", Diagonal(1, 1, 1, 0.999999f), false},
        {"element 3 is tiny", Matrix4x4f(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1e-30f, 0, 0, 1), false},
        {"element 11 is set", Matrix4x4f(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -1, 1), false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.m.IsValidTRS(), row.valid);
    }
}

TEST(Matrix4x4, IsIdentityAndCompareApproximatelyUseTheTolerance)
{
    Matrix4x4f nearIdentity = Matrix4x4f::identity;
    // The changes to nearIdentity add up. An error of 9e-6 passes the default tolerance and fails
    // 1e-6; the 2e-5 set on the diagonal below fails the default and passes 3e-5.
    nearIdentity.Set(2, 1, 9e-6f);
    EXPECT_TRUE(nearIdentity.IsIdentity());
    EXPECT_FALSE(nearIdentity.IsIdentity(1e-6f));
    nearIdentity.Set(3, 3, 1.00002f);
    EXPECT_FALSE(nearIdentity.IsIdentity());
    EXPECT_TRUE(CompareApproximately(nearIdentity, Matrix4x4f::identity, 3e-5f));
    EXPECT_FALSE(CompareApproximately(nearIdentity, Matrix4x4f::identity));

    Matrix4x4f withNaN = Matrix4x4f::identity;
    // Comparisons with NaN are false, so a matrix that holds one must not be near anything, itself
    // included.
    withNaN.Set(0, 3, std::nanf(""));
    EXPECT_FALSE(withNaN.IsIdentity());
    EXPECT_FALSE(CompareApproximately(withNaN, withNaN));
}

TEST(Matrix4x4, ScaleKindClassifiesColumnLengths)
{
    struct Row
    {
        const char* name;
        Matrix4x4f m;
        TransformScaleKind expected;
    };
    // After rotation the columns have unit length just to within rounding, so these cases need the
    // tolerance. The translation (4, 5, 6) must not be counted.
    Matrix4x4f rotated;
    rotated.SetTRS(Vector3f(4, 5, 6), Normalize(Quaternionf(0.2f, 0.4f, -0.1f, 0.8f)), Vector3f(1, 1, 1));
    Matrix4x4f rotatedUniform;
    rotatedUniform.SetTRS(Vector3f(4, 5, 6), Normalize(Quaternionf(0.2f, 0.4f, -0.1f, 0.8f)), Vector3f(3, 3, 3));
    // Mirrored axes count as unit because lengths carry no sign. In the last case 2.0001^2 / 2^2
    // is about 1.0001, which misses 1 by ten times the tolerance.
    const Row rows[] = {
        {"columns of length 1", Matrix4x4f::identity, kTransformScaleUnit},
        {"rotation with translation", rotated, kTransformScaleUnit},
        {"all columns of length 2", Diagonal(2, 2, 2, 1), kTransformScaleUniform},
        {"rotation scaled by 3", rotatedUniform, kTransformScaleUniform},
        {"mirrored unit axes", Diagonal(-1, 1, -1, 1), kTransformScaleUnit},
        {"lengths 1, 1, 2", Diagonal(1, 1, 2, 1), kTransformScaleNonUniform},
        {"a zero column", Diagonal(1, 0, 1, 1), kTransformScaleNonUniform},
        // 1.000004^2 lies inside 1 + 1e-5, 1.000007^2 outside: the squared lengths are compared.
        {"lengths 1.000004", Diagonal(1.000004f, 1.000004f, 1.000004f, 1), kTransformScaleUnit},
        {"lengths 1.000007", Diagonal(1.000007f, 1.000007f, 1.000007f, 1), kTransformScaleUniform},
        {"ratio just inside the tolerance", Diagonal(2, 2.00001f, 2, 1), kTransformScaleUniform},
        {"ratio just outside the tolerance", Diagonal(2, 2.0001f, 2, 1), kTransformScaleNonUniform},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ComputeTransformScaleKind(row.m, 1e-5f), row.expected);
    }
}

TEST(Matrix4x4, LossyScaleCarriesTheDeterminantSignOnX)
{
    struct Row
    {
        const char* name;
        Matrix4x4f m;
        Vector3f expected;
    };
    // Column lengths lose the signs and the determinant tells just whether their number is odd. So
    // diag(2, 3, -4), determinant -24, comes back with the minus on x, and diag(-2, -3, 4),
    // determinant +24, comes back all positive.
    const Row rows[] = {
        {"diag(-2, 3, 4)", Diagonal(-2, 3, 4, 1), Vector3f(-2, 3, 4)},
        {"diag(-2, -3, 4)", Diagonal(-2, -3, 4, 1), Vector3f(2, 3, 4)},
        {"diag(2, 3, -4)", Diagonal(2, 3, -4, 1), Vector3f(-2, 3, 4)},
        {"translation ignored", Matrix4x4f(2, 0, 0, 7, 0, 3, 0, 8, 0, 0, 4, 9, 0, 0, 0, 1), Vector3f(2, 3, 4)},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Exact equality works because each column has a single non-zero element, such as sqrt(2 *
        // 2) = 2.
        EXPECT_EQ(row.m.GetLossyScale(), row.expected);
    }

    Matrix4x4f trs;
    trs.SetTRS(Vector3f(1, 2, 3), Normalize(Quaternionf(0.1f, 0.7f, 0.2f, 0.6f)), Vector3f(1.5f, 2.5f, 0.5f));
    EXPECT_TRUE(CompareApproximately(trs.GetLossyScale(), Vector3f(1.5f, 2.5f, 0.5f), 1e-5f));
}

TEST(Matrix4x4, ProjectionsMapNearAndFarPlanesToClipDepth)
{
    struct Row
    {
        const char* name;
        Matrix4x4f m;
        float zNear;
        float zFar;
    };
    Matrix4x4f perspective, cotan, ortho, frustum;
    perspective.SetPerspective(60, 1.5f, 0.3f, 1000);
    cotan.SetPerspectiveCotan(2.0f, 0.5f, 50);
    ortho.SetOrtho(-2, 3, -1, 4, 0.5f, 50);
    frustum.SetFrustum(-1, 2, -0.5f, 1.5f, 0.2f, 100);
    const Row rows[] = {
        {"perspective", perspective, 0.3f, 1000},
        {"perspective from cotangent", cotan, 0.5f, 50},
        {"orthographic", ortho, 0.5f, 50},
        {"frustum", frustum, 0.2f, 100},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // The camera looks along -Z.
        for (float depth : {row.zNear, row.zFar})
        {
            // This is the matrix times the point (0, 0, -depth, 1): x and y are 0, so columns 0
            // and 1 drop out. After the divide by w the near plane must land on -1 and the far
            // plane on 1.
            const Vector4f clip = row.m.GetColumn(2) * -depth + row.m.GetColumn(3);
            EXPECT_NEAR(clip.z / clip.w, depth == row.zNear ? -1.0f : 1.0f, 1e-4f) << depth;
        }
    }
}

TEST(Matrix4x4, PerspectiveHasTheCotangentOfTheHalfAngle)
{
    Matrix4x4f m;
    // Half of 90 degrees is 45, whose cotangent is 1; dividing by the aspect of 2 gives 0.5 for x.
    // At the near plane z is 11/9 - 20/9 = -1 and w is 1, so the depth is -1.
    m.SetPerspective(90, 2.0f, 1, 10);
    EXPECT_NEAR(m.Get(1, 1), 1.0f, 1e-6f);
    EXPECT_NEAR(m.Get(0, 0), 0.5f, 1e-6f);
    EXPECT_EQ(m.Get(3, 2), -1.0f);
    EXPECT_EQ(m.Get(3, 3), 0.0f);
    EXPECT_EQ(m.Get(2, 2), (10.0f + 1.0f) / (1.0f - 10.0f));
    EXPECT_EQ(m.Get(2, 3), 2.0f * 1.0f * 10.0f / (1.0f - 10.0f));
    // Together with the six elements checked above these ten indices cover the whole matrix.
    for (int index : {1, 2, 3, 4, 6, 7, 8, 9, 12, 13})
        EXPECT_EQ(m.m_Data[index], 0.0f) << index;
}

TEST(Matrix4x4, DecomposeProjectionReturnsTheProjectionPlanes)
{
    struct Row
    {
        const char* name;
        Matrix4x4f m;
        FrustumExtents expected;
        float tolerance;
    };
    Matrix4x4f perspective, ortho, frustum;
    perspective.SetPerspective(60, 1.5f, 0.3f, 1000);
    ortho.SetOrtho(-2, 3, -1, 4, 0.5f, 50);
    frustum.SetFrustum(-1, 2, -0.5f, 1.5f, 0.2f, 100);
    // For the perspective row, top is 0.3 * tan(30 degrees) = 0.1732 and right is 1.5 times that,
    // 0.2598. m22 is about -1.0006, so m22 + 1 is about -0.0006, and a rounding error of 6e-8 in
    // it moves a far plane of 1000 by about 0.1.
    const Row rows[] = {
        // The far plane comes back as about 1000.13: single-precision error of m22 + 1.
        {"perspective", perspective, {-0.2598076f, 0.2598076f, -0.1732051f, 0.1732051f, 0.3f, 1000.13f}, 0.02f},
        {"frustum", frustum, {-1, 2, -0.5f, 1.5f, 0.2f, 100}, 0.01f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const FrustumExtents extents = DecomposeProjection(row.m);
        EXPECT_NEAR(extents.left, row.expected.left, 1e-5f);
        EXPECT_NEAR(extents.right, row.expected.right, 1e-5f);
        EXPECT_NEAR(extents.bottom, row.expected.bottom, 1e-5f);
        EXPECT_NEAR(extents.top, row.expected.top, 1e-5f);
        EXPECT_NEAR(extents.near, row.expected.near, 1e-6f);
        EXPECT_NEAR(extents.far, row.expected.far, row.tolerance);
    }

    // The orthographic planes come back to within float error: m23 + 1 cancels, so the near
    // plane is off by a few ulps of 1 (0.500001), and -1 - m13 with m13 = -0.6f cannot give -1
    // exactly. Everything else in the row is exact.
    const FrustumExtents extents = DecomposeProjection(ortho);
    // With m00 = 0.4 and m03 = -0.2, the x that maps to -1 is (-1 + 0.2) / 0.4 = -2.
    EXPECT_EQ(extents.left, -2.0f);
    EXPECT_EQ(extents.right, 3.0f);
    EXPECT_NEAR(extents.bottom, -1.0f, 1e-6f);
    EXPECT_EQ(extents.top, 4.0f);
    EXPECT_NEAR(extents.near, 0.5f, 2e-6f);
    EXPECT_NEAR(extents.far, 50.0f, 1e-4f);
}

TEST(Matrix4x4, AdjustDepthRangeRebuildsAFrustumForTheNewNearPlane)
{
    Matrix4x4f m, expected;
    m.SetFrustum(-1, 2, -0.5f, 1.5f, 0.2f, 100);
    // The first argument is the near plane the matrix was built with. The window grows by 0.4 /
    // 0.2 = 2, from (-1, 2, -0.5, 1.5) to (-2, 4, -1, 3), which keeps the viewing angles.
    m.AdjustDepthRange(0.2f, 0.4f, 200);
    expected.SetFrustum(-2, 4, -1, 3, 0.4f, 200);
    EXPECT_TRUE(CompareApproximately(m, expected, 1e-5f));
    const FrustumExtents extents = DecomposeProjection(m);
    EXPECT_NEAR(extents.left, -2.0f, 1e-5f);
    EXPECT_NEAR(extents.right, 4.0f, 1e-5f);
    EXPECT_NEAR(extents.bottom, -1.0f, 1e-5f);
    EXPECT_NEAR(extents.top, 3.0f, 1e-5f);
    EXPECT_NEAR(extents.near, 0.4f, 1e-5f);
    EXPECT_NEAR(extents.far, 200.0f, 0.05f);
}

TEST(Matrix4x4, AdjustDepthRangeOfAnOrthographicMatrixChangesOnlyDepth)
{
    Matrix4x4f m, expected;
    m.SetOrtho(-2, 3, -1, 4, 0.5f, 50);
    const Matrix4x4f before = m;
    // In an orthographic projection the window does not depend on the near plane, so it must not
    // be scaled by 1 / 0.5 as a frustum's would be.
    m.AdjustDepthRange(0.5f, 1, 20);
    expected.SetOrtho(-2, 3, -1, 4, 1, 20);
    EXPECT_TRUE(BitwiseEqual(m, expected));
    EXPECT_EQ(m.GetRow(0), before.GetRow(0));
    EXPECT_EQ(m.GetRow(1), before.GetRow(1));
    EXPECT_EQ(m.GetRow(3), before.GetRow(3));
}

TEST(Matrix4x4, PointAndVectorTransformsUseTranslationOnlyForPoints)
{
    Matrix4x4f m(2, 0, 0, 10, 0, 3, 0, 20, 0, 0, 4, 30, 1, 1, 1, 1); // the last row is ignored
    // Each component is scale plus translation: 2 + 10, 3 + 20, 4 + 30. Dividing by the w of the
    // last row, which would be 4, would give (3, 5.75, 8.5) instead.
    EXPECT_EQ(m.MultiplyPoint3(Vector3f(1, 1, 1)), Vector3f(12, 23, 34));
    EXPECT_EQ(m.MultiplyVector3(Vector3f(1, 1, 1)), Vector3f(2, 3, 4));
}

TEST(Matrix4x4, BatchTransformsEqualSinglePointTransformsBitForBit)
{
    MatrixRandom random(4242);
    const Matrix4x4f m = random.Any(-10, 10);
    // Every remainder of the four-point blocks, and a long run.
    for (size_t count : {size_t(0), size_t(1), size_t(2), size_t(3), size_t(4), size_t(5), size_t(7), size_t(8), size_t(9), size_t(1001)})
    {
        SCOPED_TRACE(count);
        // One extra slot per array holds the sentinel behind the last output, and it keeps the
        // arrays non-empty when count is 0.
        std::vector<Vector3f> in(count + 1), out3x4(count + 1), out3x3(count + 1);
        for (Vector3f& point : in)
            point = random.Vector(-1000, 1000);
        const Vector3f sentinel(-7, -7, -7);
        out3x4[count] = sentinel;
        out3x3[count] = sentinel;
        TransformPoints3x4(m, in.data(), out3x4.data(), count);
        TransformPoints3x3(m, in.data(), out3x3.data(), count);
        for (size_t i = 0; i < count; ++i)
        {
            // The single-point methods are the reference, so points handled in blocks and points
            // left over must both round exactly as these do.
            const Vector3f point = m.MultiplyPoint3(in[i]);
            const Vector3f vector = m.MultiplyVector3(in[i]);
            ASSERT_EQ(std::memcmp(&out3x4[i], &point, sizeof(Vector3f)), 0) << i;
            ASSERT_EQ(std::memcmp(&out3x3[i], &vector, sizeof(Vector3f)), 0) << i;
        }
        // An unchanged sentinel shows that no block store ran past the requested count.
        EXPECT_EQ(out3x4[count], sentinel);
        EXPECT_EQ(out3x3[count], sentinel);
    }
}

TEST(Matrix4x4, BatchTransformsMayWorkInPlace)
{
    MatrixRandom random(77);
    const Matrix4x4f m = random.Any(-3, 3);
    // Thirteen points make three blocks of four and one left over, so both paths run in place.
    std::vector<Vector3f> points(13);
    for (Vector3f& point : points)
        point = random.Vector(-10, 10);
    std::vector<Vector3f> expected(points.size());
    TransformPoints3x4(m, points.data(), expected.data(), points.size());
    // A store that reached beyond its own block would overwrite points not yet read and so change
    // later results.
    TransformPoints3x4(m, points.data(), points.data(), points.size());
    EXPECT_EQ(std::memcmp(points.data(), expected.data(), points.size() * sizeof(Vector3f)), 0);
}

TEST(Matrix4x4, StridedBatchTransformsTouchOnlyThePositions)
{
    // Interleaved vertices: position, then a normal that must stay as it is; output into a
    // differently strided array.
    struct Vertex
    {
        Vector3f position;
        Vector3f normal;
        float uv[2];
    };
    struct Output
    {
        float before;
        Vector3f position;
    };
    MatrixRandom random(31);
    const Matrix4x4f m = random.Any(-2, 2);
    for (bool withTranslation : {false, true})
    {
        SCOPED_TRACE(withTranslation ? "3x4" : "3x3");
        std::vector<Vertex> vertices(11);
        std::vector<Output> outputs(vertices.size());
        for (Vertex& vertex : vertices)
            vertex = Vertex{random.Vector(-5, 5), random.Vector(-1, 1), {0.25f, 0.75f}};
        for (Output& output : outputs)
            output = Output{-1.0f, Vector3f(0, 0, 0)};
        // Keeps the input both for computing the expected positions and for proving that the call
        // did not write to its source.
        const std::vector<Vertex> original = vertices;
        // The strides are byte distances from one position to the next, and the pointers start at
        // the first position rather than at the start of the struct.
        if (withTranslation)
            TransformPoints3x4(m, &vertices[0].position, sizeof(Vertex), &outputs[0].position, sizeof(Output), vertices.size());
        else
            TransformPoints3x3(m, &vertices[0].position, sizeof(Vertex), &outputs[0].position, sizeof(Output), vertices.size());
        for (size_t i = 0; i < vertices.size(); ++i)
        {
            const Vector3f expected = withTranslation ? m.MultiplyPoint3(original[i].position) : m.MultiplyVector3(original[i].position);
            EXPECT_EQ(outputs[i].position, expected) << i;
            // The before field of the next element directly follows a position, so a store wider
            // than three floats would overwrite its -1.
            EXPECT_EQ(outputs[i].before, -1.0f) << i;
            EXPECT_EQ(std::memcmp(&vertices[i], &original[i], sizeof(Vertex)), 0) << i;
        }
    }
}

TEST(Matrix4x4, FromMatrix3x3FillsTheRestWithIdentity)
{
    Matrix4x4f m = Diagonal(9, 9, 9, 9);
    // Diagonal leaves zeros off the diagonal, so the loop sets all 16 elements to 9; any that
    // FromMatrix3x3 fails to write then stands out.
    for (float& element : m.m_Data)
        element = 9.0f;
    m.FromMatrix3x3(Matrix3x3f(1, 2, 3, 4, 5, 6, 7, 8, 9));
    EXPECT_TRUE(BitwiseEqual(m, Matrix4x4f(1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 0, 0, 0, 1)));
}

TEST(Matrix4x4, CopyIntoItselfLeavesTheMatrixUnchanged)
{
    MatrixRandom random(1);
    Matrix4x4f m = random.Any(-1, 1);
    const Matrix4x4f before = m;
    // Source and destination are the same object here, and the copy must still keep every bit.
    CopyMatrix4x4(m, m);
    EXPECT_TRUE(BitwiseEqual(m, before));
    Matrix4x4f other = Matrix4x4f::identity;
    CopyMatrix4x4(other, m);
    EXPECT_TRUE(BitwiseEqual(other, before));
}
