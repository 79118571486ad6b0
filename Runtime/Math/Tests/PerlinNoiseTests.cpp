/*
 * Pins the two-argument noise function to exact behaviour: zeros on the integer lattice, three
 * stored samples, mirror symmetry, a period of 256 and bounded output. Most comparisons are exact,
 * so a change to the last bit of a result can fail here. The tests share no state and can run in
 * any order.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Math/PerlinNoise.h"

TEST(PerlinNoise, IsExactlyZeroAtLatticePoints)
{
    struct Row
    {
        float x;
        float y;
    };
    const Row rows[] = {{0.0f, 0.0f}, {3.0f, 7.0f}, {-5.0f, 2.0f}, {255.0f, 256.0f}, {1000.0f, -1000.0f}, {16777216.0f, 3.0f}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.x << ", " << row.y);
        EXPECT_EQ(PerlinNoise(row.x, row.y), 0.0f);
    }
}

TEST(PerlinNoise, GivesTheReferenceValuesBetweenLatticePoints)
{
    struct Row
    {
        float x;
        float y;
        float expected;
    };
    // All three expected values are exact binary fractions, the last being 26475/262144, so a
    // float holds them without rounding.
    const Row rows[] = {
        {1.5f, 2.5f, 0.125f},
        {0.5f, 0.5f, -0.25f},
        {2.25f, 0.75f, 0.100994110107421875f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.x << ", " << row.y);
        EXPECT_EQ(PerlinNoise(row.x, row.y), row.expected);
    }
}

TEST(PerlinNoise, IsMirroredAboutBothAxes)
{
    for (float x = -20.0f; x <= 20.0f; x += 0.37f)
    {
        for (float y = -20.0f; y <= 20.0f; y += 0.53f)
        {
            const float value = PerlinNoise(x, y);
            ASSERT_EQ(PerlinNoise(-x, -y), value) << x << ", " << y;
            ASSERT_EQ(PerlinNoise(-x, y), value) << x << ", " << y;
            ASSERT_EQ(PerlinNoise(x, -y), value) << x << ", " << y;
        }
    }
}

TEST(PerlinNoise, RepeatsEvery256Units)
{
    // Steps of 0.25 stay exact after 256 is added, as in 0.25 + 256 = 256.25, so both calls see
    // the same fraction.
    for (float x = 0.0f; x < 4.0f; x += 0.25f)
        EXPECT_EQ(PerlinNoise(x + 256.0f, 1.75f), PerlinNoise(x, 1.75f)) << x;
}

TEST(PerlinNoise, StaysNearTheUnitRange)
{
    for (float x = 0.0f; x < 30.0f; x += 0.11f)
    {
        for (float y = 0.0f; y < 30.0f; y += 0.13f)
        {
            const float value = PerlinNoise(x, y);
            ASSERT_GE(value, -1.0f) << x << ", " << y;
            ASSERT_LE(value, 1.0f) << x << ", " << y;
        }
    }
}

TEST(PerlinNoise, InputsBeyondTheIntegerRangeSaturateInsteadOfWrapping)
{
    struct Row
    {
        float x;
        float y;
    };
    // 3.0e9 exceeds the largest 32-bit signed integer, 2147483647, and -1.0e20 is beyond 64 bits
    // too. Only a finite result is required, not a particular value.
    const Row rows[] = {
        {3.0e9f, 0.5f},
        {0.5f, -1.0e20f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.x << ", " << row.y);
        EXPECT_TRUE(std::isfinite(PerlinNoise(row.x, row.y)));
    }
}
