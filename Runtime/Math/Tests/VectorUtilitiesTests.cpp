/*
 * Checks the vector helpers mostly by table: a row holds inputs and the expected result, and the
 * loop puts the row's name in the failure trace before comparing. Functions that edit their
 * arguments get copies, because the rows are const. Comparisons are exact where the chosen numbers
 * allow it and approximate where rotations or square roots round. One test instead draws seeded
 * random triples and checks the properties of an orthonormal set, and the last one probes a
 * tolerance boundary with direct calls.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "Runtime/Math/Tests/MathTestHelpers.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/VectorUtilities.h"

namespace
{
constexpr float kVectorTestsPi = 3.14159265358979323846f;

// C++ leaves the evaluation order of the three draws open, so one seed may assign them to
// different components on another compiler.
Vector3f VectorTestsRandom(std::mt19937& random, float range)
{
    std::uniform_real_distribution<float> component(-range, range);
    return Vector3f(component(random), component(random), component(random));
}
} // namespace

TEST(VectorUtilities, MoveTowardsStepsByTheDeltaAndStopsAtTheTarget)
{
    struct Row
    {
        const char* name;
        Vector3f current, target;
        float delta;
        Vector3f expected;
    };
    // The last row takes the rarest path: the distance 1e-6 exceeds the step 1e-7, so the target
    // is not reached, yet it is below the 1e-5 epsilon, so current comes back unchanged.
    const Row rows[] = {
        {"step towards", Vector3f(0, 0, 0), Vector3f(10, 0, 0), 3.0f, Vector3f(3, 0, 0)},
        {"arrives", Vector3f(0, 0, 0), Vector3f(1, 0, 0), 3.0f, Vector3f(1, 0, 0)},
        {"negative delta moves away", Vector3f(0, 0, 0), Vector3f(10, 0, 0), -3.0f, Vector3f(-3, 0, 0)},
        {"exact distance arrives", Vector3f(1, 1, 1), Vector3f(1, 1, 4), 3.0f, Vector3f(1, 1, 4)},
        {"zero delta at the target", Vector3f(2, 2, 2), Vector3f(2, 2, 2), 0.0f, Vector3f(2, 2, 2)},
        {"too close to move but not there", Vector3f(0, 0, 0), Vector3f(1e-6f, 0, 0), 1e-7f, Vector3f(0, 0, 0)},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Exact equality works because the moving rows lie along one axis, where delta / distance
        // is exactly 1: (10, 0, 0) / 10 * 3 gives 3.
        EXPECT_EQ(MoveTowards(row.current, row.target, row.delta), row.expected);
    }
}

TEST(VectorUtilities, RotateTowardsTurnsByAtMostTheAngleAndAdjustsTheLength)
{
    struct Row
    {
        const char* name;
        Vector3f current, target;
        float radians, magnitude;
        Vector3f expected;
    };
    // The first row grows the length from 1 to 1.5 and turns 45 degrees, so both components are
    // 1.5 * 0.70711 = 1.06066. In the opposite row the turn is about +Y, the perpendicular of +X,
    // which carries +X to -Z, and the allowed growth of 10 is cut to the 2 that is missing.
    const Row rows[] = {
        {"quarter of the way round", Vector3f(1, 0, 0), Vector3f(0, 2, 0), kVectorTestsPi / 4, 0.5f, Vector3f(1.06066f, 1.06066f, 0)},
        {"opposite turns about the perpendicular", Vector3f(1, 0, 0), Vector3f(-3, 0, 0), kVectorTestsPi / 2, 10.0f, Vector3f(0, 0, -3)},
        {"same direction only moves", Vector3f(1, 0, 0), Vector3f(5, 0, 0), 0.1f, 1.0f, Vector3f(2, 0, 0)},
        {"angle capped at the target", Vector3f(2, 0, 0), Vector3f(0, 2, 0), 3.0f, 0.0f, Vector3f(0, 2, 0)},
        {"turns and shrinks towards a shorter target", Vector3f(4, 0, 0), Vector3f(0, 1, 0), kVectorTestsPi / 2, 1.0f, Vector3f(0, 3, 0)},
        {"zero current moves linearly", Vector3f(0, 0, 0), Vector3f(0, 3, 0), 1.0f, 1.0f, Vector3f(0, 1, 0)},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const Vector3f result = RotateTowards(row.current, row.target, row.radians, row.magnitude);
        EXPECT_TRUE(CompareApproximately(result, row.expected)) << VectorText(result);
    }
}

TEST(VectorUtilities, SlerpVector3InterpolatesDirectionAndLength)
{
    struct Row
    {
        const char* name;
        Vector3f a, b;
        float t;
        Vector3f expected;
    };
    // Halfway, the length is 2 at 45 degrees, giving 1.41421 twice. At t = 1.5 the length is 3 *
    // 1.5 - 1 * 0.5 = 4 and the angle 135 degrees, which gives (-2.82843, 2.82843, 0).
    const Row rows[] = {
        {"halfway", Vector3f(1, 0, 0), Vector3f(0, 3, 0), 0.5f, Vector3f(1.41421f, 1.41421f, 0)},
        {"extrapolated", Vector3f(1, 0, 0), Vector3f(0, 3, 0), 1.5f, Vector3f(-2.82843f, 2.82843f, 0)},
        {"opposite", Vector3f(1, 0, 0), Vector3f(-1, 0, 0), 0.5f, Vector3f(0, 0, -1)},
        {"from zero is linear", Vector3f(0, 0, 0), Vector3f(0, 3, 0), 0.5f, Vector3f(0, 1.5f, 0)},
        {"parallel is linear", Vector3f(1, 0, 0), Vector3f(3, 0, 0), 0.25f, Vector3f(1.5f, 0, 0)},
        {"start", Vector3f(0, 0, 2), Vector3f(0, 5, 0), 0.0f, Vector3f(0, 0, 2)},
        {"end", Vector3f(0, 0, 2), Vector3f(0, 5, 0), 1.0f, Vector3f(0, 5, 0)},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const Vector3f result = SlerpVector3(row.a, row.b, row.t);
        EXPECT_TRUE(CompareApproximately(result, row.expected)) << VectorText(result);
    }
}

TEST(VectorUtilities, OrthoNormalizeMakesAUnitPerpendicularPair)
{
    struct Row
    {
        const char* name;
        Vector3f u, v;
        Vector3f expectedU, expectedV;
    };
    // In the general row v loses its part along u, (5, 4, 0) - 5 * (1, 0, 0) = (0, 4, 0), and is
    // then scaled to unit length. The other two rows leave nothing of v, so they pin down which
    // perpendicular is chosen for +Z and +X.
    const Row rows[] = {
        {"parallel v is replaced", Vector3f(0, 0, 3), Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, -1, 0)},
        {"zero u becomes X", Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)},
        {"general", Vector3f(2, 0, 0), Vector3f(5, 4, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Vector3f u = row.u;
        Vector3f v = row.v;
        OrthoNormalize(u, v);
        EXPECT_TRUE(CompareApproximately(u, row.expectedU)) << VectorText(u);
        EXPECT_TRUE(CompareApproximately(v, row.expectedV)) << VectorText(v);
    }
}

TEST(VectorUtilities, OrthoNormalize3GivesAnOrthonormalSet)
{
    // The fixed seed makes a failing iteration, whose index each assertion prints, repeatable.
    std::mt19937 random(2718u);
    for (int i = 0; i < 2000; ++i)
    {
        Vector3f u = VectorTestsRandom(random, 10.0f);
        Vector3f v = VectorTestsRandom(random, 10.0f);
        Vector3f w = VectorTestsRandom(random, 10.0f);
        // Nearly dependent inputs lose precision in any Gram-Schmidt; those have their own table below.
        const Vector3f normal = Cross(u, v);
        // Both tests are relative to the lengths: the first skips u and v within about 5.7 degrees
        // of one line (sine 0.1), the second skips w within about 5.7 degrees of their plane.
        // Skipped triples still count towards the 2000.
        if (Magnitude(normal) < 0.1f * Magnitude(u) * Magnitude(v) ||
            std::fabs(Dot(normal, w)) < 0.1f * Magnitude(normal) * Magnitude(w))
            continue;
        // OrthoNormalize3 overwrites u, so the direction it must keep is saved first.
        const Vector3f originalU = u;
        OrthoNormalize3(u, v, w);
        ASSERT_TRUE(CompareApproximately(u, Normalize(originalU))) << i;
        ASSERT_NEAR(Magnitude(v), 1.0f, 1e-5f) << i;
        ASSERT_NEAR(Magnitude(w), 1.0f, 1e-5f) << i;
        ASSERT_NEAR(Dot(u, v), 0.0f, 1e-4f) << i;
        ASSERT_NEAR(Dot(u, w), 0.0f, 1e-4f) << i;
        ASSERT_NEAR(Dot(v, w), 0.0f, 1e-4f) << i;
    }
}

TEST(VectorUtilities, OrthoNormalize3ReplacesDegenerateVectors)
{
    struct Row
    {
        const char* name;
        Vector3f u, v, w;
        Vector3f expectedU, expectedV, expectedW;
    };
    // When nothing of w is left, it becomes u x v: (0, 0, 1) x (0, -1, 0) = (1, 0, 0) in the
    // second row. The last row shows that a usable w is not flipped to make the set right-handed.
    const Row rows[] = {
        {"w in the plane becomes u x v", Vector3f(1, 0, 0), Vector3f(0, 2, 0), Vector3f(3, 4, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)},
        {"zero v is the perpendicular of u", Vector3f(0, 0, 2), Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(0, -1, 0), Vector3f(1, 0, 0)},
        {"all zero", Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)},
        {"w keeps its side", Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, -3), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, -1)},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Vector3f u = row.u, v = row.v, w = row.w;
        OrthoNormalize3(u, v, w);
        EXPECT_TRUE(CompareApproximately(u, row.expectedU)) << VectorText(u);
        EXPECT_TRUE(CompareApproximately(v, row.expectedV)) << VectorText(v);
        EXPECT_TRUE(CompareApproximately(w, row.expectedW)) << VectorText(w);
    }
}

TEST(VectorUtilities, NormalizeRobustHandlesTinyHugeAndAxisVectors)
{
    struct Row
    {
        const char* name;
        Vector3f v;
        Vector3f expected;
        float expectedInverseLength;
    };
    // The huge row would overflow if squared directly, since 1e40 does not fit in a float. For (0,
    // 3, -4) the ratio is 3 / 4 = 0.75, the scale 1 / sqrt(1.5625) = 0.8, and the inverse length
    // 0.8 / 4 = 0.2.
    const Row rows[] = {
        {"below the tolerance", Vector3f(1e-6f, 2e-6f, 0), Vector3f(0, 1, 0), 0.0f},
        {"negative axis", Vector3f(-2, 0, 0), Vector3f(-1, 0, 0), 0.5f},
        {"huge", Vector3f(1e20f, 1e20f, 1e20f), Vector3f(0.57735f, 0.57735f, 0.57735f), 0.57735027f / 1e20f},
        {"z largest and negative", Vector3f(0, 3, -4), Vector3f(0, 0.6f, -0.8f), 0.2f},
        {"small components dropped", Vector3f(5e-6f, 2, 0), Vector3f(0, 1, 0), 0.5f},
        {"ties", Vector3f(-7, 7, 7), Vector3f(-0.57735f, 0.57735f, 0.57735f), 0.57735027f / 7.0f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // No row expects -1, so an output that was never written fails the check.
        float inverseLength = -1.0f;
        const Vector3f result = NormalizeRobust(row.v, inverseLength, 1e-5f);
        EXPECT_TRUE(CompareApproximately(result, row.expected)) << VectorText(result);
        // The tolerance is relative because the inverse lengths run down to about 6e-21. For the
        // fallback row it is zero, so the result must be exactly 0.
        EXPECT_NEAR(inverseLength, row.expectedInverseLength, std::fabs(row.expectedInverseLength) * 1e-5f);
        // The short overload uses the same 1e-5 tolerance, so the results must match bit for bit
        // in value.
        EXPECT_EQ(NormalizeRobust(row.v), result);
    }
}

TEST(VectorUtilities, NormalizeRobustToleranceIsInclusive)
{
    float inverseLength = -1.0f;
    // A component equal to the tolerance is dropped, which leaves nothing and gives the +Y
    // fallback; with 0.4 the same vector is kept and yields 1 / 0.5 = 2.
    EXPECT_EQ(NormalizeRobust(Vector3f(0.5f, 0, 0), inverseLength, 0.5f), Vector3f(0, 1, 0));
    EXPECT_EQ(inverseLength, 0.0f);
    EXPECT_EQ(NormalizeRobust(Vector3f(0.5f, 0, 0), inverseLength, 0.4f), Vector3f(1, 0, 0));
    EXPECT_EQ(inverseLength, 2.0f);
}
