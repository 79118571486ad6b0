/*
 * Fixes the conventions of the quaternion code: component order x, y, z, w, multiplication order,
 * direction of positive turns, Euler orders, interpolation and conversion to and from matrices.
 * Helpers build rotations about an axis, draw random unit quaternions from a seeded generator and
 * multiply a matrix by a vector, so that one rotation can be followed through several routes and
 * the results compared. Since q and -q are the same rotation, several tests accept either sign or
 * check that the sign of an input makes no difference. Exact comparison is kept for cases whose
 * arithmetic has no rounding or must be repeated identically.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/RotationMatrix.h"

namespace
{
constexpr float kHalfPi = 1.57079632679489661923f;
constexpr float kPi = 3.14159265358979323846f;

Quaternionf QuaternionTestsAboutAxis(const Vector3f& axis, float angle)
{
    return AxisAngleToQuaternion(axis, angle);
}

// Draws from a four-dimensional cube and keeps only points inside the unit ball, so that
// directions are evenly spread and the cube's corners are not favoured. About 31 percent of draws
// pass, so roughly three tries are needed. The lower bound avoids dividing by a tiny length.
Quaternionf QuaternionTestsRandomUnit(std::mt19937& random)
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

// Treats v as a column vector, with m indexed as (row, column). Written out here so that the
// matrix checks do not lean on a library product.
Vector3f QuaternionTestsMultiply(const Matrix3x3f& m, const Vector3f& v)
{
    return Vector3f(m(0, 0) * v.x + m(0, 1) * v.y + m(0, 2) * v.z, m(1, 0) * v.x + m(1, 1) * v.y + m(1, 2) * v.z,
                    m(2, 0) * v.x + m(2, 1) * v.y + m(2, 2) * v.z);
}

const char* QuaternionTestsOrderName(int order)
{
    // Indexed by the numeric value of RotationOrder, so the names must stay in the enum's order.
    // There is no bounds check; order must be 0 to 5.
    static const char* const kNames[] = {"XYZ", "XZY", "YZX", "YXZ", "ZXY", "ZYX"};
    return kNames[order];
}
} // namespace

TEST(Quaternion, DefaultIsTheIdentity)
{
    EXPECT_EQ(Quaternionf(), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(Quaternionf::kIdentity, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
}

TEST(Quaternion, HamiltonProductOfTheUnitAxesFollowsTheRightHandedRules)
{
    const Quaternionf i(1, 0, 0, 0), j(0, 1, 0, 0), k(0, 0, 1, 0), one(0, 0, 0, 1);
    struct Row
    {
        const char* name;
        Quaternionf a, b, expected;
    };
    // Small integers keep every product exact. In the general row w is 4*8 - 1*5 - 2*6 - 3*7 = -6
    // and x is 4*5 + 1*8 + 2*7 - 3*6 = 24.
    const Row rows[] = {
        {"i*j = k", i, j, k},       {"j*i = -k", j, i, -k},     {"j*k = i", j, k, i},
        {"k*j = -i", k, j, -i},     {"k*i = j", k, i, j},       {"i*k = -j", i, k, -j},
        {"i*i = -1", i, i, -one},   {"1*q = q", one, Quaternionf(1, 2, 3, 4), Quaternionf(1, 2, 3, 4)},
        {"general", Quaternionf(1, 2, 3, 4), Quaternionf(5, 6, 7, 8), Quaternionf(24, 48, 48, -6)},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.a * row.b, row.expected);
    }
}

TEST(Quaternion, ProductAppliesTheRightOperandFirst)
{
    const Quaternionf a = QuaternionTestsAboutAxis(Vector3f::yAxis, kHalfPi);
    const Quaternionf b = QuaternionTestsAboutAxis(Vector3f::xAxis, kHalfPi);
    const Vector3f v(0.0f, 0.0f, 1.0f);
    // b turns +Z to -Y, which a leaves alone; applied the other way round, a turns +Z to +X, which b leaves alone.
    EXPECT_TRUE(CompareApproximately(RotateVectorByQuat(a * b, v), RotateVectorByQuat(a, RotateVectorByQuat(b, v))));
    EXPECT_TRUE(CompareApproximately(RotateVectorByQuat(a * b, v), Vector3f(0.0f, -1.0f, 0.0f)));
    EXPECT_FALSE(CompareApproximately(RotateVectorByQuat(b * a, v), Vector3f(0.0f, -1.0f, 0.0f)));
}

TEST(Quaternion, PositiveRotationsTurnAxesTheWayEveryCallerRelies)
{
    struct Row
    {
        const char* name;
        Vector3f axis, from, to;
    };
    const Row rows[] = {
        {"about +Y, +Z towards +X", Vector3f::yAxis, Vector3f::zAxis, Vector3f::xAxis},
        {"about +X, +Y towards +Z", Vector3f::xAxis, Vector3f::yAxis, Vector3f::zAxis},
        {"about +Z, +X towards +Y", Vector3f::zAxis, Vector3f::xAxis, Vector3f::yAxis},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // The same quarter turn is taken by three routes: the quaternion directly, the quaternion
        // as a matrix, and the axis-angle matrix. A sign flipped in just one of them fails its own
        // check.
        const Quaternionf q = QuaternionTestsAboutAxis(row.axis, kHalfPi);
        EXPECT_TRUE(CompareApproximately(RotateVectorByQuat(q, row.from), row.to));
        EXPECT_TRUE(CompareApproximately(QuaternionTestsMultiply(QuaternionToMatrix(q), row.from), row.to));
        EXPECT_TRUE(CompareApproximately(QuaternionTestsMultiply(AxisAngleToMatrix(row.axis, kHalfPi), row.from), row.to));
    }
}

TEST(Quaternion, InverseUndoesTheRotationForUnitAndScaledQuaternions)
{
    // Lengths other than 1 matter here: for (0, 0, 0, 2) the conjugate alone would give a product
    // of w = 4, so the inverse must also divide by the squared length and return w = 0.5.
    const Quaternionf rows[] = {Quaternionf(0.1f, -0.7f, 0.3f, 0.5f), Quaternionf(0.0f, 0.0f, 0.0f, 2.0f), Quaternionf(3.0f, 1.0f, -2.0f, 0.5f)};
    for (const Quaternionf& q : rows)
    {
        SCOPED_TRACE(testing::Message() << q.x << " " << q.y << " " << q.z << " " << q.w);
        EXPECT_TRUE(CompareApproximately(q * Inverse(q), Quaternionf::kIdentity));
        EXPECT_TRUE(CompareApproximately(Inverse(q) * q, Quaternionf::kIdentity));
    }
}

TEST(Quaternion, NormalizeSafeFallsBackToTheIdentityForDegenerateInput)
{
    EXPECT_EQ(NormalizeSafe(Quaternionf(0.0f, 0.0f, 0.0f, 0.0f)), Quaternionf::kIdentity);
    // A length of 1e-6 already counts as zero, so the result is the identity and not the direction
    // of the tiny input scaled up.
    EXPECT_EQ(NormalizeSafe(Quaternionf(1e-6f, 0.0f, 0.0f, 0.0f)), Quaternionf::kIdentity);
    EXPECT_EQ(NormalizeSafe(Quaternionf(0.0f, 4.0f, 0.0f, 0.0f)), Quaternionf(0.0f, 1.0f, 0.0f, 0.0f));
}

TEST(Quaternion, EulerAnglesApplyInTheNamedOrder)
{
    const Vector3f angles(0.4f, -1.1f, 2.3f);
    const Quaternionf qx = QuaternionTestsAboutAxis(Vector3f::xAxis, angles.x);
    const Quaternionf qy = QuaternionTestsAboutAxis(Vector3f::yAxis, angles.y);
    const Quaternionf qz = QuaternionTestsAboutAxis(Vector3f::zAxis, angles.z);
    // Lets the axis numbers in the table below select a rotation: 0 is X, 1 is Y, 2 is Z. For ZXY
    // the row {2, 0, 1} turns v about Z, then X, then Y.
    const Quaternionf* axisRotation[3] = {&qx, &qy, &qz};
    // The axes of each order in the order their rotations reach the vector.
    const int applied[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}};
    const Vector3f v(0.3f, -0.8f, 0.5f);
    // The table has six rows, so a larger kRotationOrderCount would need more rows here and in the
    // other tables indexed by order.
    for (int order = 0; order < kRotationOrderCount; ++order)
    {
        SCOPED_TRACE(QuaternionTestsOrderName(order));
        Vector3f expected = v;
        for (int step = 0; step < 3; ++step)
            expected = RotateVectorByQuat(*axisRotation[applied[order][step]], expected);
        const Quaternionf q = EulerToQuaternion(angles, static_cast<RotationOrder>(order));
        EXPECT_TRUE(CompareApproximately(RotateVectorByQuat(q, v), expected));
    }
}

TEST(Quaternion, DefaultEulerOrderIsZXYAndMatchesEulerToMatrix)
{
    const Vector3f angles(0.7f, -0.2f, 1.9f);
    // Leaving out the order must select the very same calculation, hence the exact comparison.
    // EulerToMatrix takes no order argument, so the next line ties it to ZXY.
    EXPECT_EQ(EulerToQuaternion(angles), EulerToQuaternion(angles, kOrderZXY));
    EXPECT_TRUE(CompareApproximately(QuaternionToMatrix(EulerToQuaternion(angles, kOrderZXY)), EulerToMatrix(angles)));
}

TEST(Quaternion, EulerAnglesRoundTripInEveryOrderAwayFromGimbalLock)
{
    std::mt19937 random(20240611u);
    std::uniform_real_distribution<float> outer(-3.1f, 3.1f);
    // The middle angle stays short of 90 degrees (about 1.5708) and the outer ones short of 180
    // (about 3.1416). Within these limits an orientation has one set of angles, so the input
    // itself can be expected back.
    std::uniform_real_distribution<float> middle(-1.5f, 1.5f);
    // The axis applied second in each order, such as X (0) for ZXY.
    const int middleAxis[6] = {1, 2, 2, 0, 0, 1};
    for (int order = 0; order < kRotationOrderCount; ++order)
    {
        SCOPED_TRACE(QuaternionTestsOrderName(order));
        for (int i = 0; i < 1000; ++i)
        {
            Vector3f angles(outer(random), outer(random), outer(random));
            angles[middleAxis[order]] = middle(random);
            const Vector3f back = QuaternionToEuler(EulerToQuaternion(angles, static_cast<RotationOrder>(order)),
                                                    static_cast<RotationOrder>(order));
            ASSERT_TRUE(CompareApproximately(back, angles, 2e-4f))
                << angles.x << " " << angles.y << " " << angles.z << " -> " << back.x << " " << back.y << " " << back.z;
        }
    }
}

TEST(Quaternion, EulerConversionAtGimbalLockDropsTheFirstAppliedAngle)
{
    struct Row
    {
        RotationOrder order;
        Vector3f angles;
        Vector3f expected;
    };
    // At a middle angle of 90 degrees the outer two turns share an axis, so only their combination
    // survives. In the second row Y takes 0.3 - 0.2 = 0.1 and Z becomes 0; in the third Z takes
    // 0.2 - 0.3 = -0.1 and X becomes 0. The middle angle 1.57045 is the arcsine of 0.99999994, the
    // largest float below 1.
    const Row rows[] = {
        {kOrderZXY, Vector3f(kHalfPi, 0.0f, 0.0f), Vector3f(1.57045f, 0.0f, 0.0f)},
        {kOrderZXY, Vector3f(kHalfPi, 0.3f, 0.2f), Vector3f(1.57045f, 0.1f, 0.0f)},
        {kOrderXYZ, Vector3f(0.3f, kHalfPi, 0.2f), Vector3f(0.0f, 1.57045f, -0.1f)},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(QuaternionTestsOrderName(row.order));
        const Vector3f back = QuaternionToEuler(EulerToQuaternion(row.angles, row.order), row.order);
        EXPECT_TRUE(CompareApproximately(back, row.expected, 1e-5f)) << back.x << " " << back.y << " " << back.z;
    }
    // With Y and Z at zero their sines are 0 and cosines 1, so the product leaves the X rotation's
    // sine and cosine unrounded and equality can be exact.
    EXPECT_EQ(EulerToQuaternion(Vector3f(kHalfPi, 0.0f, 0.0f), kOrderZXY), Quaternionf(std::sin(kHalfPi * 0.5f), 0.0f, 0.0f, std::cos(kHalfPi * 0.5f)));
}

TEST(Quaternion, EulerRoundTripAtGimbalLockKeepsTheRotationInEveryOrder)
{
    // Axes per order: middle, first applied, last applied.
    const int axes[6][3] = {{1, 0, 2}, {2, 0, 1}, {2, 1, 0}, {0, 1, 2}, {0, 2, 1}, {1, 2, 0}};
    const float middleAngles[] = {kHalfPi, -kHalfPi};
    const Vector3f probes[] = {Vector3f::xAxis, Vector3f::yAxis, Vector3f::zAxis};
    for (int order = 0; order < kRotationOrderCount; ++order)
    {
        for (float middleAngle : middleAngles)
        {
            SCOPED_TRACE(testing::Message() << QuaternionTestsOrderName(order) << " middle " << middleAngle);
            Vector3f angles;
            angles[axes[order][0]] = middleAngle;
            angles[axes[order][1]] = 0.7f;
            angles[axes[order][2]] = -0.4f;
            const RotationOrder rotationOrder = static_cast<RotationOrder>(order);
            const Quaternionf q = EulerToQuaternion(angles, rotationOrder);
            const Vector3f back = QuaternionToEuler(q, rotationOrder);
            EXPECT_EQ(back[axes[order][1]], 0.0f);
            // The sine handed to the arcsine is formed in single precision, so next to ±90 degrees the
            // middle angle comes back short by a few 1e-4, and the rotation agrees to that order.
            EXPECT_NEAR(back[axes[order][0]], middleAngle, 1e-3f);
            // The outer angles 0.7 and -0.4 cannot come back separately, so the rotations are
            // compared instead. Agreement on all three axes settles the whole rotation.
            const Quaternionf again = EulerToQuaternion(back, rotationOrder);
            for (const Vector3f& probe : probes)
                EXPECT_TRUE(CompareApproximately(RotateVectorByQuat(again, probe), RotateVectorByQuat(q, probe), 2e-3f));
        }
    }
}

TEST(Quaternion, SlerpOfAQuaternionAndItsNegationReturnsIt)
{
    const Quaternionf rows[] = {Quaternionf::kIdentity, Quaternionf(1.0f, 0.0f, 0.0f, 0.0f), Quaternionf(0.0f, 0.6f, 0.0f, 0.8f)};
    // Times outside 0 to 1 are included: with both ends the same rotation, extrapolating must not
    // move away from it either.
    const float times[] = {-0.5f, 0.0f, 0.25f, 0.5f, 1.0f, 2.0f};
    for (const Quaternionf& a : rows)
    {
        for (float t : times)
        {
            SCOPED_TRACE(testing::Message() << "t " << t);
            // The dot product is -1 here. Without flipping one end, the usual formula would divide
            // by the sine of 180 degrees, which is zero.
            EXPECT_TRUE(CompareApproximately(Slerp(a, -a, t), a, 1e-7f));
        }
    }
    EXPECT_EQ(Slerp(Quaternionf::kIdentity, -Quaternionf::kIdentity, 0.3f), Quaternionf::kIdentity);
}

TEST(Quaternion, SlerpTakesTheShorterArcAndHitsItsEndpoints)
{
    std::mt19937 random(7u);
    for (int i = 0; i < 3000; ++i)
    {
        const Quaternionf a = QuaternionTestsRandomUnit(random);
        const Quaternionf b = QuaternionTestsRandomUnit(random);
        // When the dot product is negative the arc ends at -b, so at t = 1 the result is b's
        // rotation with the opposite sign.
        const Quaternionf shorter = Dot(a, b) < 0.0f ? -b : b;
        ASSERT_TRUE(CompareApproximately(Slerp(a, b, 0.0f), a, 2e-6f)) << i;
        ASSERT_TRUE(CompareApproximately(Slerp(a, b, 1.0f), shorter, 2e-6f)) << i;
        ASSERT_TRUE(CompareApproximately(Slerp(a, -b, 0.5f), Slerp(a, b, 0.5f), 1e-6f)) << i;
        // Halfway lies at equal angles from both ends.
        const Quaternionf mid = Slerp(a, b, 0.5f);
        ASSERT_NEAR(QuaternionAngle(a, mid), QuaternionAngle(mid, b), 2e-3f) << i;
    }
}

TEST(Quaternion, SlerpNormalisesOnlyOnTheNearlyParallelBranch)
{
    // Rotations about one axis whose dot product is cos(θ/2) on either side of 0.95.
    struct Row
    {
        float dot;
        bool normalised;
    };
    // The rows bracket the switch closely: 0.9499 still takes the spherical formula, while exactly
    // 0.95 already takes the normalised blend.
    const Row rows[] = {{0.9f, false}, {0.9499f, false}, {0.95f, true}, {0.99f, true}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "dot " << row.dot);
        // With a the identity the dot product is exactly b.w.
        const Quaternionf a = Quaternionf::kIdentity;
        // The z component completes unit length for the chosen w. For a dot of 0.9 the full turn
        // is 2 * acos(0.9), about 0.902 radians, and halfway is about 0.451.
        const Quaternionf b(0.0f, 0.0f, std::sqrt(1.0f - row.dot * row.dot), row.dot);
        const float angle = 2.0f * std::acos(row.dot);
        const Quaternionf mid = Slerp(a, b, 0.5f);
        // Holds on both branches, because at t = 0.5 the normalised straight blend also points to
        // the middle of the arc.
        EXPECT_TRUE(CompareApproximately(mid, QuaternionTestsAboutAxis(Vector3f::zAxis, angle * 0.5f), 1e-4f));
        // The exact comparison below relies on this order of operations; an equivalent form such
        // as a * 0.5 + b * 0.5 may round differently.
        const Quaternionf blend = a + (b - a) * 0.5f;
        if (row.normalised)
            EXPECT_EQ(mid, blend / Magnitude(blend));
        else
            EXPECT_NEAR(Magnitude(mid), 1.0f, 1e-6f);
    }
}

TEST(Quaternion, AngleBetweenRotationsIgnoresTheSign)
{
    struct Row
    {
        Quaternionf a, b;
        float expected;
    };
    const Quaternionf quarterY = QuaternionTestsAboutAxis(Vector3f::yAxis, kHalfPi);
    // The angle is twice the arccosine of the absolute dot product: a quarter turn has w of about
    // 0.7071, giving 90 degrees, and a half turn has w = 0, giving 180. Negating quarterY must not
    // turn 90 degrees into 270.
    const Row rows[] = {
        {Quaternionf::kIdentity, Quaternionf::kIdentity, 0.0f},
        {Quaternionf::kIdentity, quarterY, kHalfPi},
        {Quaternionf::kIdentity, -quarterY, kHalfPi},
        {Quaternionf::kIdentity, Quaternionf(1.0f, 0.0f, 0.0f, 0.0f), kPi},
        {Quaternionf(0, 0, 0, 1.0000001f), Quaternionf(0, 0, 0, 1.0000001f), 0.0f}, // dot above 1 is capped
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.expected);
        EXPECT_NEAR(QuaternionAngle(row.a, row.b), row.expected, 1e-5f);
    }
}

TEST(Quaternion, QuaternionToMatrixRoundTripsUpToSign)
{
    std::mt19937 random(12345u);
    for (int i = 0; i < 3000; ++i)
    {
        const Quaternionf q = QuaternionTestsRandomUnit(random);
        const Quaternionf back = MatrixToQuaternion(QuaternionToMatrix(q));
        // The matrix is the same for q and -q, so the original sign cannot be recovered and the
        // comparison has to accept both.
        ASSERT_TRUE(CompareRotationApproximately(back, q, 2e-6f)) << i << ": " << q.x << " " << q.y << " " << q.z << " " << q.w;
        ASSERT_TRUE(CompareRotationApproximately(MatrixToQuaternion(QuaternionToMatrix4x4(q)), q, 2e-6f)) << i;
    }
}

TEST(Quaternion, MatrixToQuaternionPicksTheLargestDiagonalWhenTheTraceIsNotPositive)
{
    struct Row
    {
        const char* name;
        float diagonal[3];
        Quaternionf expected;
    };
    // A half turn has a trace of 1 - 1 - 1 = -1 and w = 0, so w cannot serve as the divisor and
    // the largest diagonal element must lead. The identity has a trace of 3.
    const Row rows[] = {
        {"half turn about X, i = 0", {1, -1, -1}, Quaternionf(1, 0, 0, 0)},
        {"half turn about Y, i = 1", {-1, 1, -1}, Quaternionf(0, 1, 0, 0)},
        {"half turn about Z, i = 2", {-1, -1, 1}, Quaternionf(0, 0, 1, 0)},
        {"identity takes the trace branch", {1, 1, 1}, Quaternionf(0, 0, 0, 1)},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Matrix3x3f m(row.diagonal[0], 0, 0, 0, row.diagonal[1], 0, 0, 0, row.diagonal[2]);
        EXPECT_EQ(MatrixToQuaternion(m), row.expected);
    }
}

TEST(Quaternion, MatrixToQuaternionOfA4x4UsesTheUpperLeftBlockOnly)
{
    const Quaternionf q = Normalize(Quaternionf(0.2f, 0.4f, -0.1f, 0.9f));
    Matrix4x4f m = QuaternionToMatrix4x4(q);
    // These three values lie outside the upper-left 3x3 block, so the rotation read back must not
    // change.
    m(0, 3) = 5.0f;
    m(3, 0) = 7.0f;
    m(3, 3) = -2.0f;
    EXPECT_TRUE(CompareRotationApproximately(MatrixToQuaternion(m), q, 2e-6f));
}

TEST(Quaternion, QuaternionToMatrix4x4ClearsTheTranslationAndProjectionParts)
{
    const Matrix4x4f m = QuaternionToMatrix4x4(Normalize(Quaternionf(0.5f, -0.2f, 0.3f, 0.7f)));
    // These are the last row and column without the corner, whichever of the two is stored
    // contiguously. The corner, index 15, must be 1.
    const int zeroIndices[] = {3, 7, 11, 12, 13, 14};
    for (int index : zeroIndices)
        EXPECT_EQ(m.m_Data[index], 0.0f) << index;
    EXPECT_EQ(m.m_Data[15], 1.0f);
}

TEST(Quaternion, AxisAngleQuaternionAndMatrixDescribeTheSameRotation)
{
    std::mt19937 random(99u);
    std::uniform_real_distribution<float> component(-1.0f, 1.0f);
    std::uniform_real_distribution<float> angle(-6.0f, 6.0f);
    for (int i = 0; i < 2000; ++i)
    {
        Vector3f axis(component(random), component(random), component(random));
        // Short axes are skipped because they are normalised next, which would magnify their
        // rounding or divide by zero. The angles cover nearly a full turn in both directions.
        if (Magnitude(axis) < 0.1f)
            continue;
        axis = Normalize(axis);
        const float theta = angle(random);
        ASSERT_TRUE(CompareApproximately(QuaternionToMatrix(AxisAngleToQuaternion(axis, theta)), AxisAngleToMatrix(axis, theta), 2e-6f)) << i;
    }
}

TEST(Quaternion, LerpBlendsAlongTheShorterArcAndNormalises)
{
    const Quaternionf a = Quaternionf::kIdentity;
    const Quaternionf b = QuaternionTestsAboutAxis(Vector3f::xAxis, kHalfPi);
    // At t = 0.5 the normalised blend bisects the arc exactly, so it can be compared with half the
    // angle. At 0.3 its angle is not proportional to t, so only the length is checked.
    EXPECT_TRUE(CompareApproximately(Lerp(a, b, 0.5f), QuaternionTestsAboutAxis(Vector3f::xAxis, kHalfPi * 0.5f)));
    // The dot product of a and -b is about -0.707, so the blend must flip an end to give the same
    // result as with b.
    EXPECT_TRUE(CompareApproximately(Lerp(a, -b, 0.5f), Lerp(a, b, 0.5f)));
    EXPECT_NEAR(Magnitude(Lerp(a, b, 0.3f)), 1.0f, 1e-6f);
}
