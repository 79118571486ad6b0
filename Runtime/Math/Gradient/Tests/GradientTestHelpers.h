#pragma once
// Shared by the gradient tests: colours, a tolerant colour comparison and a gradient built from key lists.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Gradient/Gradient.h"

inline const ColorRGBAf kGradientRed(1, 0, 0, 1);
inline const ColorRGBAf kGradientGreen(0, 1, 0, 1);
inline const ColorRGBAf kGradientBlue(0, 0, 1, 1);

/// All four channels within `tolerance` (equal infinities pass, NaN never does).
inline ::testing::AssertionResult GradientColorNear(const ColorRGBAf& actual, const ColorRGBAf& expected, float tolerance = 1e-5f)
{
    const float a[4] = {actual.r, actual.g, actual.b, actual.a};
    const float e[4] = {expected.r, expected.g, expected.b, expected.a};
    for (int i = 0; i < 4; ++i)
    {
        if (!(a[i] == e[i] || (a[i] - e[i] <= tolerance && e[i] - a[i] <= tolerance)))
            return ::testing::AssertionFailure() << "(" << a[0] << ", " << a[1] << ", " << a[2] << ", " << a[3] << ") is not ("
                                                 << e[0] << ", " << e[1] << ", " << e[2] << ", " << e[3] << ")";
    }
    return ::testing::AssertionSuccess();
}

/// A gradient with these keys (through SetKeys) and mode.
inline Gradient MakeTestGradient(std::vector<GradientColorKey> colors, std::vector<GradientAlphaKey> alphas, int32_t mode)
{
    Gradient gradient;
    gradient.SetKeys(colors.data(), int(colors.size()), alphas.data(), int(alphas.size()));
    gradient.m_Mode = mode;
    return gradient;
}
