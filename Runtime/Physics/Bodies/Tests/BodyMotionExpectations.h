#pragma once
// Test helper: a body's velocity, spin or position against the value worked out in the test, one
// tolerance for the three components.
#include <gtest/gtest.h>

#include "Runtime/Math/Vector3.h"

inline void ExpectMotionNear(const Vector3f& actual, const Vector3f& expected, float tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}
