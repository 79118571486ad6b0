#pragma once
// Checks shared by the math and geometry tests. The comparisons return an assertion result, so a
// failure is reported at the caller's line with both vectors printed in full precision.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

#include "Runtime/Math/Geometry/Vector3d.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

/// Non-finite inputs for the edge-case rows of the math and geometry tests.
inline const float kTestNaN = std::numeric_limits<float>::quiet_NaN();
inline constexpr float kTestInfinity = std::numeric_limits<float>::infinity();

namespace MathTestHelpersDetail
{
template<typename Component>
std::string ComponentsText(const Component* components, int count)
{
    std::ostringstream text;
    text.precision(std::numeric_limits<Component>::max_digits10);
    text << "(";
    for (int i = 0; i < count; ++i)
        text << (i == 0 ? "" : ", ") << components[i];
    text << ")";
    return text.str();
}

// Equal values pass before the difference is taken, so matching infinities count as near; NaN never does.
template<typename Component>
::testing::AssertionResult ComponentsNear(const Component* actual, const Component* expected, int count, Component tolerance)
{
    for (int i = 0; i < count; ++i)
    {
        if (!(actual[i] == expected[i] || std::fabs(actual[i] - expected[i]) <= tolerance))
        {
            return ::testing::AssertionFailure() << ComponentsText(actual, count) << " differs from the expected "
                                                 << ComponentsText(expected, count) << " by more than " << tolerance
                                                 << " in component " << i;
        }
    }
    return ::testing::AssertionSuccess();
}
} // namespace MathTestHelpersDetail

/// The vector as "(x, y, z)" with enough digits to tell neighbouring floats apart.
inline std::string VectorText(const Vector2f& v)
{
    const float components[2] = {v.x, v.y};
    return MathTestHelpersDetail::ComponentsText(components, 2);
}
/// The vector as "(x, y, z)" with enough digits to tell neighbouring floats apart.
inline std::string VectorText(const Vector3f& v)
{
    const float components[3] = {v.x, v.y, v.z};
    return MathTestHelpersDetail::ComponentsText(components, 3);
}
/// The vector as "(x, y, z, w)" with enough digits to tell neighbouring floats apart.
inline std::string VectorText(const Vector4f& v)
{
    const float components[4] = {v.x, v.y, v.z, v.w};
    return MathTestHelpersDetail::ComponentsText(components, 4);
}
/// The vector as "(x, y, z)" with enough digits to tell neighbouring doubles apart.
inline std::string VectorText(const Vector3d& v)
{
    const double components[3] = {v.x, v.y, v.z};
    return MathTestHelpersDetail::ComponentsText(components, 3);
}

/// Success when every component of `actual` is within `tolerance` of `expected` (equal infinities
/// included); use as EXPECT_TRUE(VectorsNear(actual, expected, tolerance)).
inline ::testing::AssertionResult VectorsNear(const Vector2f& actual, const Vector2f& expected, float tolerance)
{
    const float a[2] = {actual.x, actual.y};
    const float e[2] = {expected.x, expected.y};
    return MathTestHelpersDetail::ComponentsNear(a, e, 2, tolerance);
}
/// Success when every component of `actual` is within `tolerance` of `expected` (equal infinities included).
inline ::testing::AssertionResult VectorsNear(const Vector3f& actual, const Vector3f& expected, float tolerance)
{
    const float a[3] = {actual.x, actual.y, actual.z};
    const float e[3] = {expected.x, expected.y, expected.z};
    return MathTestHelpersDetail::ComponentsNear(a, e, 3, tolerance);
}
/// Success when every component of `actual` is within `tolerance` of `expected` (equal infinities included).
inline ::testing::AssertionResult VectorsNear(const Vector4f& actual, const Vector4f& expected, float tolerance)
{
    const float a[4] = {actual.x, actual.y, actual.z, actual.w};
    const float e[4] = {expected.x, expected.y, expected.z, expected.w};
    return MathTestHelpersDetail::ComponentsNear(a, e, 4, tolerance);
}
/// Success when every component of `actual` is within `tolerance` of `expected` (equal infinities included).
inline ::testing::AssertionResult VectorsNear(const Vector3d& actual, const Vector3d& expected, double tolerance)
{
    const double a[3] = {actual.x, actual.y, actual.z};
    const double e[3] = {expected.x, expected.y, expected.z};
    return MathTestHelpersDetail::ComponentsNear(a, e, 3, tolerance);
}
