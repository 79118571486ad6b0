/*
 * Checks the functions that build rotations from Euler angles, an axis and angle, a forward and up
 * pair, or two directions. Most tests apply the result to a vector and compare where it lands,
 * using a multiplication written out here so that the check does not lean on the library's own
 * operators. The refusal tests fill the output with a marker value first, which shows whether a
 * failing call wrote to it. Angles are in radians.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/RotationMatrix.h"

namespace
{
// Treats v as a column vector and m(row, column) as the element order, so column i of the matrix
// is the image of axis i.
Vector3f RotationMatrixTestsMultiply(const Matrix3x3f& m, const Vector3f& v)
{
    return Vector3f(m(0, 0) * v.x + m(0, 1) * v.y + m(0, 2) * v.z, m(1, 0) * v.x + m(1, 1) * v.y + m(1, 2) * v.z,
                    m(2, 0) * v.x + m(2, 1) * v.y + m(2, 2) * v.z);
}

// Draws points in the cube and keeps those inside the unit ball, which makes the directions
// uniform; normalising every cube point would favour the corners. The lower bound of 0.1 keeps the
// division away from very short vectors.
Vector3f RotationMatrixTestsRandomDirection(std::mt19937& random)
{
    std::uniform_real_distribution<float> component(-1.0f, 1.0f);
    for (;;)
    {
        Vector3f v(component(random), component(random), component(random));
        float length = Magnitude(v);
        if (length > 0.1f && length <= 1.0f)
            return v / length;
    }
}

Matrix3x3f RotationMatrixTestsFilled(float value)
{
    return Matrix3x3f(value, value, value, value, value, value, value, value, value);
}

// Tolerance 0 makes this an exact comparison, so a rotation by a very small angle does not pass as
// the identity.
bool RotationMatrixTestsIsIdentity(const Matrix3x3f& m)
{
    return CompareApproximately(m, Matrix3x3f(1, 0, 0, 0, 1, 0, 0, 0, 1), 0.0f);
}
} // namespace

TEST(RotationMatrix, EulerToMatrixRotatesZThenXThenY)
{
    const Vector3f angles(0.3f, -0.9f, 1.2f);
    const Matrix3x3f rx = AxisAngleToMatrix(Vector3f::xAxis, angles.x);
    const Matrix3x3f ry = AxisAngleToMatrix(Vector3f::yAxis, angles.y);
    const Matrix3x3f rz = AxisAngleToMatrix(Vector3f::zAxis, angles.z);
    const Vector3f v(0.2f, 0.5f, -0.7f);
    // The innermost product acts first: z, then x, then y. All three angles are non-zero and
    // different, so another order would land elsewhere.
    const Vector3f expected = RotationMatrixTestsMultiply(ry, RotationMatrixTestsMultiply(rx, RotationMatrixTestsMultiply(rz, v)));
    EXPECT_TRUE(CompareApproximately(RotationMatrixTestsMultiply(EulerToMatrix(angles), v), expected));
}

TEST(RotationMatrix, AxisAngleUsesTheAxisAsGiven)
{
    // A non-unit axis is not normalised: the diagonal grows with its squared length.
    const Matrix3x3f m = AxisAngleToMatrix(Vector3f(0.0f, 0.0f, 2.0f), 3.14159265f);
    // The diagonal element is axis.z squared times (1 - cos) plus cos. At a half turn cos is -1,
    // so it is 4 * 2 - 1 = 7, where a unit axis would give 1.
    EXPECT_NEAR(m(2, 2), 4.0f * 2.0f - 1.0f, 1e-5f);
    EXPECT_NEAR(m(0, 0), -1.0f, 1e-6f);
}

TEST(RotationMatrix, LookRotationMapsZToForwardAndKeepsUpInThePlane)
{
    struct Row
    {
        Vector3f forward, up;
    };
    const Row rows[] = {
        {Vector3f(0, 0, 1), Vector3f(0, 1, 0)},
        {Vector3f(1, 0, 0), Vector3f(0, 1, 0)},
        {Vector3f(0, 0, -5), Vector3f(0, 1, 0)},
        {Vector3f(1, 2, 3), Vector3f(0, 1, 0)},
        {Vector3f(0, 1, 0), Vector3f(0, 0, 1)},
        {Vector3f(-2, 0.5f, 1), Vector3f(0.3f, 1, -0.2f)},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.forward.x << " " << row.forward.y << " " << row.forward.z);
        Matrix3x3f m;
        // The assertion ends the test on failure, so the checks below run only on a matrix from a
        // successful call.
        ASSERT_TRUE(LookRotationToMatrix(row.forward, row.up, m));
        const Vector3f forward = Normalize(row.forward);
        EXPECT_TRUE(CompareApproximately(RotationMatrixTestsMultiply(m, Vector3f::zAxis), forward));
        // The image of y has to be perpendicular to forward and on the same side as up. Together
        // with the image of x being perpendicular to up, this puts y in the plane of forward and
        // up even when up is tilted. The determinant of +1 rules out a mirrored basis.
        const Vector3f y = RotationMatrixTestsMultiply(m, Vector3f::yAxis);
        EXPECT_NEAR(Dot(y, forward), 0.0f, 1e-6f);
        EXPECT_GT(Dot(y, row.up), 0.0f);
        EXPECT_NEAR(Dot(RotationMatrixTestsMultiply(m, Vector3f::xAxis), row.up), 0.0f, 1e-5f);
        EXPECT_NEAR(m.GetDeterminant(), 1.0f, 1e-5f);

        Quaternionf q;
        ASSERT_TRUE(LookRotationToQuaternion(row.forward, row.up, q));
        EXPECT_TRUE(CompareApproximately(RotateVectorByQuat(q, Vector3f::zAxis), forward));
    }
}

// The two variants fail differently: the matrix version returns false and writes the identity,
// while the quaternion version returns false and leaves its output alone. A caller that ignores
// the result therefore gets the identity from one and its old value from the other.
TEST(RotationMatrix, LookRotationRefusesZeroForwardAndUpParallelToForward)
{
    struct Row
    {
        const char* name;
        Vector3f forward, up;
    };
    // A forward of length 5e-6 already counts as zero. In the last three rows the cross product of
    // up and forward is zero, so no sideways axis exists.
    const Row rows[] = {
        {"zero forward", Vector3f(0, 0, 0), Vector3f(0, 1, 0)},
        {"tiny forward", Vector3f(0, 0, 5e-6f), Vector3f(0, 1, 0)},
        {"up along forward", Vector3f(0, 3, 0), Vector3f(0, 1, 0)},
        {"up against forward", Vector3f(0, 0, 1), Vector3f(0, 0, -2)},
        {"zero up", Vector3f(1, 0, 0), Vector3f(0, 0, 0)},
    };
    const Quaternionf untouched(0.1f, 0.2f, 0.3f, 0.4f);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Matrix3x3f m = RotationMatrixTestsFilled(7.0f);
        EXPECT_FALSE(LookRotationToMatrix(row.forward, row.up, m));
        EXPECT_TRUE(RotationMatrixTestsIsIdentity(m));
        Quaternionf q = untouched;
        EXPECT_FALSE(LookRotationToQuaternion(row.forward, row.up, q));
        EXPECT_EQ(q, untouched);
    }
}

TEST(RotationMatrix, LookRotationWithNonFiniteInputLeavesTheOutputUntouched)
{
    struct Row
    {
        const char* name;
        Vector3f forward, up;
    };
    const float infinity = INFINITY;
    // In the first row the cross product has two components of size 3e38, which still fit in a
    // float, but their squared length of about 1.8e77 does not.
    const Row rows[] = {
        {"up overflows the cross product", Vector3f(1, 0, 0), Vector3f(0, 3e38f, 3e38f)},
        {"infinite up", Vector3f(1, 0, 0), Vector3f(0, infinity, 0)},
        {"NaN up", Vector3f(1, 0, 0), Vector3f(NAN, 1, 0)},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Matrix3x3f m = RotationMatrixTestsFilled(7.0f);
        EXPECT_FALSE(LookRotationToMatrix(row.forward, row.up, m));
        // Unlike a zero or parallel input, a non-finite one does not even write the identity: the
        // 7s are still there.
        EXPECT_TRUE(CompareApproximately(m, RotationMatrixTestsFilled(7.0f), 0.0f));
    }
}

TEST(RotationMatrix, FromToRotationOfOppositeVectorsIsAHalfTurnAboutAPerpendicularAxis)
{
    struct Row
    {
        const char* name;
        Vector3f from, to;
        Quaternionf expected;
    };
    // Components are in x, y, z, w order, so (1, 0, 0, 0) has w = 0 and is a half turn about X.
    // The cross product of opposite vectors is zero and cannot supply the axis, so a perpendicular
    // one has to be chosen.
    const Row rows[] = {
        {"+Z to -Z turns about X", Vector3f(0, 0, 1), Vector3f(0, 0, -1), Quaternionf(1, 0, 0, 0)},
        {"+X to -X turns about Y", Vector3f(1, 0, 0), Vector3f(-1, 0, 0), Quaternionf(0, 1, 0, 0)},
        {"lengths do not matter", Vector3f(0, 0, 4), Vector3f(0, 0, -0.5f), Quaternionf(1, 0, 0, 0)},
        {"zero from gives the identity", Vector3f(0, 0, 0), Vector3f(0, 1, 0), Quaternionf::kIdentity},
        {"zero to gives the identity", Vector3f(1, 0, 0), Vector3f(0, 0, 0), Quaternionf::kIdentity},
        {"equal directions give the identity", Vector3f(0, 2, 0), Vector3f(0, 1, 0), Quaternionf::kIdentity},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(FromToRotation(row.from, row.to), row.expected);
    }
}

TEST(RotationMatrix, FromToRotationOfOppositeDiagonalVectorsTurnsFromOntoTo)
{
    // The last direction is almost along X: its cross product with X has a length of only 1e-4,
    // which makes a perpendicular axis built that way sensitive to rounding.
    const Vector3f directions[] = {Normalize(Vector3f(1, 1, 1)), Normalize(Vector3f(0, -3, 1)), Normalize(Vector3f(1, 1e-4f, 0))};
    for (const Vector3f& from : directions)
    {
        SCOPED_TRACE(testing::Message() << from.x << " " << from.y << " " << from.z);
        const Matrix3x3f m = FromToRotationMatrix(from, -from);
        EXPECT_TRUE(CompareApproximately(RotationMatrixTestsMultiply(m, from), -from));
        EXPECT_NEAR(m.GetDeterminant(), 1.0f, 1e-5f);
    }
}

TEST(RotationMatrix, FromToRotationTurnsFromOntoTo)
{
    std::mt19937 random(4242u);
    for (int i = 0; i < 3000; ++i)
    {
        const Vector3f from = RotationMatrixTestsRandomDirection(random);
        const Vector3f to = RotationMatrixTestsRandomDirection(random);
        // The scale factors 3 and 0.5 must not change the turn. The normalized variant further
        // down gets the unit vectors themselves and has to give the same rotation. The dot product
        // is clamped for acos because rounding can push it just past 1, where acos returns NaN.
        const Quaternionf q = FromToRotation(from * 3.0f, to * 0.5f);
        ASSERT_TRUE(CompareApproximately(RotateVectorByQuat(q, from), to, 2e-5f)) << i;
        // The shortest turn: its axis is perpendicular to both.
        ASSERT_NEAR(QuaternionAngle(q, Quaternionf::kIdentity), std::acos(std::fmin(1.0f, std::fmax(-1.0f, Dot(from, to)))), 2e-3f) << i;
        ASSERT_TRUE(CompareRotationApproximately(FromToRotationNormalized(from, to), q, 1e-6f)) << i;
    }
}

TEST(RotationMatrix, FromToRotationOfNearlyEqualUnitVectorsIsTheIdentity)
{
    const Vector3f from(0.0f, 0.0f, 1.0f);
    // At an angle of 1e-4 the cosine is about 1 - 5e-9, which rounds to 1 in float. At 3e-3 it is
    // about 1 - 4.5e-6, which a float can tell from 1, so a real rotation is expected.
    const Vector3f to = Normalize(Vector3f(0.0f, 1e-4f, 1.0f));
    EXPECT_TRUE(RotationMatrixTestsIsIdentity(FromToRotationMatrix(from, to)));
    const Vector3f farther = Normalize(Vector3f(0.0f, 3e-3f, 1.0f));
    EXPECT_FALSE(RotationMatrixTestsIsIdentity(FromToRotationMatrix(from, farther)));
}
