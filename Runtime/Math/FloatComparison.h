#pragma once

// Scalar helpers shared by the math value types; kept apart so each vector header stays small.
#include <cmath>

/// Default tolerance of the approximate comparisons of the math types.
inline constexpr float kDefaultCompareEpsilon = 1e-5f;

/// True when |a - b| <= epsilon. Any thread.
inline bool CompareApproximately(float a, float b, float epsilon = kDefaultCompareEpsilon)
{
    return std::fabs(a - b) <= epsilon;
}

/// Linear interpolation a + (b - a) * t, t not clamped. Any thread.
inline constexpr float LerpFloat(float a, float b, float t)
{
    return a + (b - a) * t;
}
