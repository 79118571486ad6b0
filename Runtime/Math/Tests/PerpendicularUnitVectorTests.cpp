/*
 * Checks fixed examples that settle which of the many perpendiculars is returned, then seeded
 * random inputs for unit length and a right angle, and finally zero input. Inputs need not be
 * normalised, but results must be.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "Runtime/Math/PerpendicularUnitVector.h"
#include "Runtime/Math/Vector3.h"

TEST(PerpendicularUnitVector, LiesInThePlaneOfTheTwoLargestAxes)
{
    struct Row
    {
        Vector3f n;
        Vector3f expected;
    };
    // (0, 0.6, 0.8) is answered in the YZ plane as (0, -z, y), while (0, -1, 0) is answered in the
    // XY plane as (-y, x, 0) = (1, 0, 0).
    const Row rows[] = {
        {Vector3f(0, 0, 1), Vector3f(0, -1, 0)},
        {Vector3f(1, 0, 0), Vector3f(0, 1, 0)},
        {Vector3f(0, 0.6f, 0.8f), Vector3f(0, -0.8f, 0.6f)},
        {Vector3f(0, -1, 0), Vector3f(1, 0, 0)},
        // Exactly 1/√2 in z is not above the threshold, so the XY plane is used.
        {Vector3f(0.70710677f, 0, 0.70710677f), Vector3f(0, 1, 0)},
        {Vector3f(0, 3, -4), Vector3f(0, 0.8f, 0.6f)},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.n.x << " " << row.n.y << " " << row.n.z);
        EXPECT_TRUE(CompareApproximately(PerpendicularUnitVector(row.n), row.expected, 1e-6f));
    }
}

TEST(PerpendicularUnitVector, IsUnitAndPerpendicularForAnyDirection)
{
    std::mt19937 random(77u);
    std::uniform_real_distribution<float> component(-100.0f, 100.0f);
    for (int i = 0; i < 3000; ++i)
    {
        const Vector3f n(component(random), component(random), component(random));
        if (Magnitude(n) < 1e-2f)
            continue;
        const Vector3f p = PerpendicularUnitVector(n);
        ASSERT_NEAR(Magnitude(p), 1.0f, 1e-6f) << i;
        // Dividing by the length of n turns the dot product into a cosine, so one tolerance suits
        // short and long inputs.
        ASSERT_NEAR(Dot(p, n) / Magnitude(n), 0.0f, 1e-6f) << i;
    }
}

TEST(PerpendicularUnitVector, ZeroInputGivesNaN)
{
    EXPECT_TRUE(std::isnan(PerpendicularUnitVector(Vector3f(0, 0, 0)).x));
}
