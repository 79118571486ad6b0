/*
 * Checks that ExtractRotation recovers the rotation from a matrix that also holds scale or
 * stretch. Each test builds its matrix as a known rotation times a 3x3 stretch, plus a translation
 * that must not matter, and compares the extracted quaternion with the known one. The zero matrix
 * has no rotation to recover, so there only the length is checked.
 */
#include <gtest/gtest.h>

#include <random>

#include "Runtime/Math/ExtractRotation.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"

namespace
{
// Keeps only points inside the unit ball, so directions are spread evenly rather than crowding the
// cube's corners. About 31% of draws pass, some three tries per result. Very short ones are
// dropped because dividing by a tiny length magnifies rounding error.
Quaternionf ExtractRotationTestsRandomUnit(std::mt19937& random)
{
    std::uniform_real_distribution<float> component(-1.0f, 1.0f);
    for (;;)
    {
        Quaternionf q(component(random), component(random), component(random), component(random));
        float length = Magnitude(q);
        if (length > 0.1f && length <= 1.0f)
            return q / length;
    }
}

// rotation·s with s given row by row (only the upper-left 3x3 is filled; the rest is a translation and 1).
Matrix4x4f ExtractRotationTestsCompose(const Quaternionf& rotation, const float s[3][3])
{
    const Matrix4x4f r = QuaternionToMatrix4x4(rotation);
    // Copying the rotation supplies the bottom row and corner; the loop replaces only the 3x3
    // part.
    Matrix4x4f m = r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m(i, j) = r(i, 0) * s[0][j] + r(i, 1) * s[1][j] + r(i, 2) * s[2][j];
    m(0, 3) = 10.0f;
    m(1, 3) = -4.0f;
    m(2, 3) = 2.5f;
    return m;
}
} // namespace

TEST(ExtractRotation, RemovesScaleIncludingANegativeAxis)
{
    struct Row
    {
        const char* name;
        float scale[3];
    };
    // The negative row has determinant -3, a reflection that no quaternion can hold. The flipped
    // axis has the smallest magnitude there, so the original rotation is still the nearest one.
    const Row rows[] = {
        {"unit", {1, 1, 1}},
        {"uniform", {3, 3, 3}},
        {"non-uniform", {2, 0.5f, 7}},
        {"one negative axis", {2, -1, 1.5f}},
        {"tiny and large", {1e-3f, 1, 1e3f}},
    };
    const Quaternionf rotation = Normalize(Quaternionf(0.3f, -0.5f, 0.2f, 0.7f));
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const float s[3][3] = {{row.scale[0], 0, 0}, {0, row.scale[1], 0}, {0, 0, row.scale[2]}};
        EXPECT_TRUE(CompareRotationApproximately(ExtractRotation(ExtractRotationTestsCompose(rotation, s)), rotation, 1e-5f));
    }
}

// With a symmetric positive definite stretch the split into rotation times stretch is unique, so
// there is exactly one right answer to compare with.
TEST(ExtractRotation, RemovesAnySymmetricPositiveDefiniteStretch)
{
    std::mt19937 random(31337u);
    std::uniform_real_distribution<float> entry(-1.0f, 1.0f);
    for (int i = 0; i < 2000; ++i)
    {
        const Quaternionf rotation = ExtractRotationTestsRandomUnit(random);
        // S = BᵀB + I/2 is symmetric positive definite with eigenvalues of moderate spread.
        float b[3][3];
        for (auto& rowValues : b)
            for (float& value : rowValues)
                value = entry(random);
        float s[3][3];
        // The added half keeps every eigenvalue at 0.5 or more, and entries within 1 keep them at
        // 9.5 or less, so no matrix comes near singular.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                s[r][c] = b[0][r] * b[0][c] + b[1][r] * b[1][c] + b[2][r] * b[2][c] + (r == c ? 0.5f : 0.0f);
        const Quaternionf extracted = ExtractRotation(ExtractRotationTestsCompose(rotation, s));
        ASSERT_TRUE(CompareRotationApproximately(extracted, rotation, 1e-4f))
            << i << ": " << extracted.x << " " << extracted.y << " " << extracted.z << " " << extracted.w;
        ASSERT_NEAR(Magnitude(extracted), 1.0f, 1e-6f);
    }
}

TEST(ExtractRotation, PureRotationsComeBackUnchanged)
{
    std::mt19937 random(5u);
    const float unit[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int i = 0; i < 2000; ++i)
    {
        const Quaternionf rotation = ExtractRotationTestsRandomUnit(random);
        ASSERT_TRUE(CompareRotationApproximately(ExtractRotation(ExtractRotationTestsCompose(rotation, unit)), rotation, 1e-5f)) << i;
    }
}

TEST(ExtractRotation, ZeroMatrixGivesAFiniteRotation)
{
    const float zero[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    const Quaternionf q = ExtractRotation(ExtractRotationTestsCompose(Quaternionf::kIdentity, zero));
    // A NaN in the quaternion also fails this comparison, which is how the result is shown to be
    // finite.
    EXPECT_NEAR(Magnitude(q), 1.0f, 1e-6f);
}
