// The breakpoint table built from a gradient: times, packed colours, inverse intervals and the
// padding, in blend and fixed mode.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Gradient/Gradient.h"
#include "Runtime/Math/Gradient/OptimizedGradient.h"
#include "Runtime/Math/Gradient/Tests/GradientTestHelpers.h"

namespace
{
constexpr float kUnit = 1.0f / 65535.0f;

struct OptimizedCase
{
    const char* name;
    Gradient gradient;
    std::vector<float> times;
    // r, g, b, a bytes per breakpoint.
    std::vector<ColorRGBA32> colors;
};

// Colour keys red at 0, blue at 0.5, green at 1; alpha 1 at 0, 0 at 0.25, 1 at 1.
Gradient ThreeColourTwoFadeGradient(int32_t mode)
{
    return MakeTestGradient({{kGradientRed, 0.0f}, {kGradientBlue, 0.5f}, {kGradientGreen, 1.0f}},
        {{1, 0.0f}, {0, 0.25f}, {1, 1.0f}}, mode);
}

// Eight colour keys and eight alpha keys at sixteen distinct times.
Gradient SixteenTimesGradient()
{
    std::vector<GradientColorKey> colors;
    std::vector<GradientAlphaKey> alphas;
    for (int i = 0; i < 8; ++i)
    {
        colors.push_back({ColorRGBAf(i / 7.0f, 0, 0, 1), i / 8.0f});
        alphas.push_back({1.0f, i / 8.0f + 1.0f / 16.0f});
    }
    return MakeTestGradient(colors, alphas, kGradientModeBlend);
}

std::vector<OptimizedCase> MakeOptimizedCases()
{
    const ColorRGBA32 white(255, 255, 255, 255);
    std::vector<OptimizedCase> cases;
    cases.push_back({"blend", ThreeColourTwoFadeGradient(kGradientModeBlend),
        {0.0f, 16384 * kUnit, 32768 * kUnit, 1.0f, 1.0f},
        {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(128, 0, 128, 0), ColorRGBA32(0, 0, 255, 85), ColorRGBA32(0, 255, 0, 255),
            ColorRGBA32(0, 255, 0, 255)}});
    // Each breakpoint one stored unit before its key: the colour held up to that key.
    cases.push_back({"fixed", ThreeColourTwoFadeGradient(kGradientModeFixed),
        {-kUnit, 16383 * kUnit, 32767 * kUnit, 65534 * kUnit, 1.0f},
        {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 0, 255, 0), ColorRGBA32(0, 0, 255, 255), ColorRGBA32(0, 255, 0, 255),
            ColorRGBA32(0, 255, 0, 255)}});
    // The default's four key times are two distinct ones.
    cases.push_back({"default", Gradient(), {0.0f, 1.0f, 1.0f}, {white, white, white}});
    // Sixteen distinct times: the last is overwritten by 1 instead of appending.
    std::vector<float> sixteen;
    for (int i = 0; i < 16; ++i)
        sixteen.push_back(float(Gradient::QuantizeTime(i / 16.0f)) * kUnit);
    sixteen.back() = 1.0f;
    std::vector<ColorRGBA32> sixteenColors;
    const Gradient sixteenGradient = SixteenTimesGradient();
    for (float time : sixteen)
    {
        const ColorRGBAf c = sixteenGradient.Evaluate(time);
        sixteenColors.push_back(ColorRGBA32(uint8_t(c.r * 255 + 0.5f), 0, 0, 255));
    }
    cases.push_back({"sixteen times", sixteenGradient, sixteen, sixteenColors});
    // Values outside [0, 1] pack clamped.
    Gradient bright = MakeTestGradient({{ColorRGBAf(2, -1, 0.5f, 1), 0.0f}, {ColorRGBAf(2, -1, 0.5f, 1), 1.0f}},
        {{3, 0}, {3, 1}}, kGradientModeBlend);
    cases.push_back({"clamped channels", bright, {0.0f, 1.0f, 1.0f},
        {ColorRGBA32(255, 0, 128, 255), ColorRGBA32(255, 0, 128, 255), ColorRGBA32(255, 0, 128, 255)}});
    return cases;
}
} // namespace

TEST(OptimizedGradient, BreakpointsColoursAndIntervalsFollowTheKeys)
{
    for (const OptimizedCase& c : MakeOptimizedCases())
    {
        SCOPED_TRACE(c.name);
        OptimizedGradient table;
        c.gradient.InitializeOptimized(table);
        ASSERT_EQ(table.count, int32_t(c.times.size()));
        for (size_t k = 0; k < c.times.size(); ++k)
        {
            SCOPED_TRACE(k);
            EXPECT_NEAR(table.times[k], c.times[k], 1e-6f);
            EXPECT_EQ(table.colors[k], c.colors[k].ToPacked());
        }
        // Padding to the next multiple of four holds 1.
        const int padded = (table.count + 3) & ~3;
        for (int k = table.count; k < padded; ++k)
            EXPECT_EQ(table.times[k], 1.0f) << k;
        // Every interval up to the padding's end has its inverse; a zero-length one is infinite.
        for (int l = 1; l < padded; ++l)
        {
            SCOPED_TRACE(l);
            const float length = table.times[l] - table.times[l - 1];
            if (length == 0.0f)
                EXPECT_TRUE(std::isinf(table.inverseIntervals[l]));
            else
                EXPECT_NEAR(table.inverseIntervals[l] * length, 1.0f, 1e-5f);
        }
    }
}

TEST(OptimizedGradient, TimesAscendEvenWhenKeyListsInterleave)
{
    // Alpha keys before, between and after the colour keys, with one time shared by both lists.
    const Gradient gradient = MakeTestGradient({{kGradientRed, 0.25f}, {kGradientBlue, 0.75f}},
        {{1, 0.0f}, {0.5f, 0.75f}, {0, 0.875f}}, kGradientModeBlend);
    OptimizedGradient table;
    gradient.InitializeOptimized(table);
    ASSERT_EQ(table.count, 5);
    const float expected[5] = {0.0f, 16384 * kUnit, 49151 * kUnit, 57343 * kUnit, 1.0f};
    for (int k = 0; k < 5; ++k)
        EXPECT_NEAR(table.times[k], expected[k], 1e-6f) << k;
    // Before the first colour key its colour holds; the alpha blends from the first alpha key.
    EXPECT_EQ(table.colors[0], ColorRGBA32(255, 0, 0, 255).ToPacked());
    EXPECT_EQ(table.colors[3], ColorRGBA32(0, 0, 255, 0).ToPacked());
}

TEST(OptimizedGradient, KeyCountsBeyondTheSlotsNeverOverrunTheTable)
{
    Gradient gradient = SixteenTimesGradient();
    gradient.m_NumColorKeys = 255;
    gradient.m_NumAlphaKeys = 255;
    OptimizedGradient table;
    gradient.InitializeOptimized(table);
    // As many breakpoints as the eight slots of each list give.
    EXPECT_EQ(table.count, 16);
    EXPECT_EQ(table.times[15], 1.0f);
}
