/*
 * Checks that a plane stores a normal and a distance with dot(normal, point) + distance as the
 * signed distance, and that NormalizeUnsafe divides both by the normal's length.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Math/Vector3.h"

TEST(Plane, NormalizingScalesNormalAndDistanceTogether)
{
    // The normal (0, 3, 4) has length 5, so the distance 10 has to become 2.
    Plane plane(0.0f, 3.0f, 4.0f, 10.0f);
    plane.NormalizeUnsafe();
    EXPECT_FLOAT_EQ(plane.m_Normal.x, 0.0f);
    EXPECT_FLOAT_EQ(plane.m_Normal.y, 0.6f);
    EXPECT_FLOAT_EQ(plane.m_Normal.z, 0.8f);
    EXPECT_FLOAT_EQ(plane.m_Distance, 2.0f);
    // The plane itself does not move: (0, -1.2, -1.6) lay on it before and still does.
    EXPECT_NEAR(plane.GetDistanceToPoint(Vector3f(0.0f, -1.2f, -1.6f)), 0.0f, 1e-6f);
}

TEST(Plane, SignedDistanceIsPositiveOnTheInside)
{
    // The stored distance is the negated offset along the normal: height 7 gives 7 - 2 = 5.
    const Plane floor(Vector3f(0.0f, 1.0f, 0.0f), -2.0f); // y >= 2 is inside
    struct Row
    {
        const char* name;
        Vector3f point;
        float distance;
    };
    const Row rows[] = {
        {"above", {5.0f, 7.0f, -1.0f}, 5.0f},
        {"on", {-3.0f, 2.0f, 9.0f}, 0.0f},
        {"below", {0.0f, -1.0f, 0.0f}, -3.0f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(floor.GetDistanceToPoint(row.point), row.distance);
    }
}

// There is no zero check: callers must rule out a zero normal first.
TEST(Plane, NormalizingAZeroNormalGivesNonFiniteValues)
{
    Plane plane(0.0f, 0.0f, 0.0f, 1.0f);
    plane.NormalizeUnsafe();
    EXPECT_FALSE(std::isfinite(plane.m_Normal.x));
    EXPECT_FALSE(std::isfinite(plane.m_Distance));
}
