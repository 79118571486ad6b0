/*
 * Checks the byte arithmetic that tints particle colours and the gradient lookups used with it,
 * from single colours up to whole passes. Form writes lookup tables by hand, so the stepped and
 * interpolated four-lane lookups are tested apart from the code that builds tables from keys. The
 * block tests go from keys through BuildOptimizedGradients to UpdateColorsFromGradient and set its
 * bytes beside those of EvaluateParticleColor, whose rounding differs. The last test holds
 * MultiplyGradientColors8 to the bytes of the four-lane pass.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Math/Gradient/Gradient.h"
#include "Runtime/Math/Gradient/OptimizedGradient.h"
#include "Runtime/Particles/Curves/ParticleColorBlocks.h"

namespace
{
ColorRGBA32 Gray(uint8_t v)
{
    return ColorRGBA32(v, v, v, 255);
}

// A table written by hand: times, colours, inverse widths, padded with 1 to a multiple of 4.
OptimizedGradient Form(std::initializer_list<float> times, std::initializer_list<ColorRGBA32> colors)
{
    // Times and colours are parallel lists of equal length. Inverse width k belongs to the segment
    // from breakpoint k - 1 to breakpoint k, so index 0 is not written here.
    OptimizedGradient form;
    int n = 0;
    for (float t : times)
        form.times[n++] = t;
    form.count = n;
    // The count is already fixed, so the padding is not part of it. Three times are padded to (3 +
    // 3) / 4 * 4 = 4 entries, four stay four, and one gets three more.
    for (int k = n; k < (n + 3) / 4 * 4; ++k)
        form.times[k] = 1.0f;
    n = 0;
    for (ColorRGBA32 c : colors)
        form.colors[n++] = c.ToPacked();
    // Two equal times give 1 / 0, an infinite inverse width, which the checks on zero-width
    // segments rely on.
    for (int k = 1; k < OptimizedGradient::kMaxBreakpoints; ++k)
        form.inverseIntervals[k] = 1.0f / (form.times[k] - form.times[k - 1]);
    return form;
}

TEST(ParticleColorBlocksTest, ProductAndScaleOfEightBitColours)
{
    // The product is c·m/255 rounded to nearest for every pair; the scale within one of it.
    for (uint32_t c = 0; c < 256; ++c)
        for (uint32_t m = 0; m < 256; ++m)
        {
            const ColorRGBA32 p = MultiplyColorBytes(ColorRGBA32(uint8_t(c), 0, 0, 255), ColorRGBA32(uint8_t(m), 0, 255, 255));
            ASSERT_EQ(p.r, uint8_t(std::floor(double(c) * m / 255.0 + 0.5))) << c << " " << m;
            ASSERT_EQ(p.a, 255);
            const ColorRGBA32 s = ScaleColorBytes(ColorRGBA32(uint8_t(c), 0, 0, 0), ColorRGBA32(uint8_t(m), 0, 0, 0));
            // Adding 1 to m makes 255 the neutral factor: c * 256 >> 8 is c again, whereas c * 255
            // >> 8 would fall one short for any c above 0.
            ASSERT_EQ(s.r, uint8_t((c * (m + 1)) >> 8));
            ASSERT_LE(std::abs(int(s.r) - int(p.r)), 1);
        }
    // The two roundings can part in either direction. For 10 and 200 the product is 2000 / 255 =
    // 7.84, so 8, and the scale 2010 >> 8 = 7. For 138 and 12 they are 1656 / 255 = 6.49, so 6,
    // and 1794 >> 8 = 7.
    const struct
    {
        uint8_t c, m, product, scale;
    } rows[] = {{10, 200, 8, 7}, {138, 12, 6, 7}, {128, 128, 64, 64}, {255, 77, 77, 77}, {77, 255, 77, 77}, {200, 0, 0, 0}};
    for (const auto& row : rows)
    {
        EXPECT_EQ(MultiplyColorBytes(Gray(row.c), Gray(row.m)).r, row.product) << int(row.c) << " " << int(row.m);
        EXPECT_EQ(ScaleColorBytes(Gray(row.c), Gray(row.m)).r, row.scale) << int(row.c) << " " << int(row.m);
    }
    // The lerp's step is divided by 256: a full factor falls one short of 255, a step of 1 is reached.
    EXPECT_EQ(LerpColorBytesByFactor(Gray(0), Gray(255), 255).r, 254);
    // 255 / 256 of a step of 1 is 0.996 and still arrives at 1, so the fraction is not simply cut
    // off.
    EXPECT_EQ(LerpColorBytesByFactor(Gray(0), Gray(1), 255).r, 1);
    EXPECT_EQ(LerpColorBytesByFactor(Gray(200), Gray(10), 128).r, 105);
}

TEST(ParticleColorBlocksTest, SteppedLookupTakesTheFirstBreakpointItsTimeIsBelow)
{
    const ColorRGBA32 a(10, 0, 0, 255), b(0, 20, 0, 255), c(0, 0, 30, 255);
    const OptimizedGradient form = Form({0.25f, 0.75f, 1.0f}, {a, b, c});
    const float t[4] = {0.1f, 0.25f, 0.3f, 0.75f};
    ColorRGBA32 out[4];
    EvaluateStepped4(form, t, out);
    EXPECT_EQ(out[0], a);
    EXPECT_EQ(out[1], b) << "a time exactly on a breakpoint takes the next one";
    EXPECT_EQ(out[2], b);
    EXPECT_EQ(out[3], c);
    // 1.0 equals the last breakpoint and is below none, yet the last colour holds; a group has to
    // lie beyond it to turn white.
    const float end[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    EvaluateStepped4(form, end, out);
    EXPECT_EQ(out[0], c);
    const float past[4] = {2.0f, 2.0f, 2.0f, 2.0f};
    EvaluateStepped4(form, past, out);
    EXPECT_EQ(out[0], ColorRGBA32(255, 255, 255, 255)) << "every time above every breakpoint";
    OptimizedGradient empty;
    EvaluateStepped4(empty, t, out);
    EXPECT_EQ(out[2], ColorRGBA32(255, 255, 255, 255));
}

TEST(ParticleColorBlocksTest, InterpolatedLookupOfBlackToWhite)
{
    const OptimizedGradient form = Form({0.0f, 1.0f, 1.0f}, {Gray(0), Gray(255), Gray(255)});
    // This infinity is the precondition for the last lane: time 1 lies at the start of the segment
    // from 1 to 1, and (1 - 1) times infinity is NaN.
    ASSERT_TRUE(std::isinf(form.inverseIntervals[2])) << "the zero-width last segment";
    const float t[4] = {0.5f, 0.999f, 0.0f, 1.0f};
    ColorRGBA32 out[4];
    EvaluateInterpolated4(form, t, out);
    // The byte steps end below the exact lerp: 0.5 * 255 = 127.5 gives 127, and 0.999 * 255 =
    // 254.7 gives 253.
    EXPECT_EQ(out[0], Gray(127));
    EXPECT_EQ(out[1], Gray(253));
    EXPECT_EQ(out[2], Gray(0));
    EXPECT_EQ(out[3], Gray(255)) << "a NaN factor between equal colours gives that colour";
    // A time exactly on an inner breakpoint gets factor 0 in the next segment: exactly its colour.
    const OptimizedGradient three = Form({0.0f, 0.5f, 1.0f, 1.0f}, {Gray(0), Gray(100), Gray(255), Gray(255)});
    const float on[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    EvaluateInterpolated4(three, on, out);
    EXPECT_EQ(out[0], Gray(100));
    OptimizedGradient one = Form({0.0f}, {Gray(3)});
    EvaluateInterpolated4(one, t, out);
    EXPECT_EQ(out[0], Gray(255)) << "fewer than two breakpoints";
}

TEST(ParticleColorBlocksTest, BlockPassAndCurrentColourOfAGradient)
{
    // Black to white in blend mode: the table's 8-bit samples give one less than the keys do.
    MinMaxGradient gradient;
    gradient.Reset(kMinMaxGradientGradient);
    const GradientColorKey colors[2] = {{ColorRGBAf{0, 0, 0, 1}, 0.0f}, {ColorRGBAf{1, 1, 1, 1}, 1.0f}};
    const GradientAlphaKey alphas[2] = {{1.0f, 0.0f}, {1.0f, 1.0f}};
    gradient.GetMaxGradient()->SetKeys(colors, 2, alphas, 2);
    OptimizedGradient forms[2];
    gradient.BuildOptimizedGradients(forms[0], forms[1]);
    // Eight entries although five particles are asked for: the second group starts at 4 and its
    // callback reads up to times[7].
    const float times[8] = {0.25f, 0.5f, 0.999f, 0.0f, 1.0f, 0.25f, 0.25f, 0.25f};
    const uint32_t seeds[8] = {};
    ColorRGBA32 buffer[8];
    for (ColorRGBA32& c : buffer)
        c = Gray(255);
    UpdateColorsFromGradient(5, seeds, buffer, gradient, forms, [&](size_t first, float t[4]) {
        for (int lane = 0; lane < 4; ++lane)
            t[lane] = times[first + lane];
    }, 1u);
    EXPECT_EQ(buffer[0], Gray(63));
    EXPECT_EQ(buffer[1], Gray(127));
    EXPECT_EQ(buffer[2], Gray(253));
    EXPECT_EQ(buffer[3], Gray(0));
    EXPECT_EQ(buffer[4], Gray(255));
    EXPECT_EQ(buffer[5], Gray(63)) << "a count of 5 runs two groups: the padding is written too";
    // EvaluateParticleColor rounds to nearest: 0.25 * 255 = 63.75 gives 64, where the block pass
    // gave 63. Scaling white by it keeps the value, as 255 * 65 >> 8 = 64.
    const struct
    {
        float t;
        uint8_t value;
    } current[] = {{0.25f, 64}, {0.5f, 128}, {0.999f, 255}};
    for (const auto& row : current)
        EXPECT_EQ(ScaleColorBytes(Gray(255), EvaluateParticleColor(gradient, row.t, 0.0f)), Gray(row.value)) << row.t;

    // An empty system writes nothing.
    ColorRGBA32 untouched[4] = {Gray(9), Gray(9), Gray(9), Gray(9)};
    UpdateColorsFromGradient(0, seeds, untouched, gradient, forms, [&](size_t, float t[4]) { t[0] = t[1] = t[2] = t[3] = 0.5f; }, 1u);
    EXPECT_EQ(untouched[0], Gray(9));
}

TEST(ParticleColorBlocksTest, FixedGradientOnAKeyAndTheColourModes)
{
    // Fixed mode: the table's times lie 1/65535 before the keys, so a time on a key shows the next
    // key's colour in the block pass and that key's own in the current colour.
    MinMaxGradient gradient;
    gradient.Reset(kMinMaxGradientGradient);
    const GradientColorKey colors[3] = {{ColorRGBAf{1, 0, 0, 1}, 0.0f}, {ColorRGBAf{0, 1, 0, 1}, 0.5f}, {ColorRGBAf{0, 0, 1, 1}, 1.0f}};
    const GradientAlphaKey alphas[1] = {{1.0f, 0.0f}};
    gradient.GetMaxGradient()->SetKeys(colors, 3, alphas, 1);
    gradient.GetMaxGradient()->m_Mode = 1;
    OptimizedGradient forms[2];
    gradient.BuildOptimizedGradients(forms[0], forms[1]);
    const uint32_t seeds[4] = {};
    ColorRGBA32 buffer[4] = {Gray(255), Gray(255), Gray(255), Gray(255)};
    // 0, 0.5 and 1 lie on keys, 0.25 between two of them. Between keys the fixed mode shows the
    // key ahead, so 0.25 gives the green of the key at 0.5.
    const float times[4] = {0.0f, 0.5f, 0.25f, 1.0f};
    UpdateColorsFromGradient(4, seeds, buffer, gradient, forms, [&](size_t, float t[4]) {
        for (int lane = 0; lane < 4; ++lane)
            t[lane] = times[lane];
    }, 1u);
    EXPECT_EQ(buffer[0], ColorRGBA32(0, 255, 0, 255));
    EXPECT_EQ(buffer[1], ColorRGBA32(0, 0, 255, 255));
    EXPECT_EQ(buffer[2], ColorRGBA32(0, 255, 0, 255));
    EXPECT_EQ(EvaluateParticleColor(gradient, 0.0f, 0.0f), ColorRGBA32(255, 0, 0, 255));
    EXPECT_EQ(EvaluateParticleColor(gradient, 0.5f, 0.0f), ColorRGBA32(0, 255, 0, 255));

    // Two colours at r = 1: 254, not 255, in the colour channels; out-of-range channels clamp.
    MinMaxGradient two;
    two.Reset(kMinMaxGradientTwoColors);
    two.SetMinColor(ColorRGBAf(0, 0, 0, 1));
    two.SetMaxColor(ColorRGBAf(1, 1, 1, 1));
    // The colour channels fall one short as with a full factor in LerpColorBytesByFactor; alpha
    // stays 255 because both ends have it and the step is 0.
    EXPECT_EQ(EvaluateParticleColor(two, 0.3f, 1.0f), ColorRGBA32(254, 254, 254, 255));
    MinMaxGradient constant;
    constant.Reset(kMinMaxGradientColor);
    constant.SetMaxColor(ColorRGBAf(1.5f, -0.5f, 0.5f, 1.0f));
    // 1.5 is cut to 1 and -0.5 to 0, while 0.5 * 255 = 127.5 rounds up to 128. Neither the time
    // 0.3 nor the random 0.2 plays a part.
    EXPECT_EQ(EvaluateParticleColor(constant, 0.3f, 0.2f), ColorRGBA32(255, 0, 128, 255));

    // The default gradient leaves the buffer unchanged in the block pass and the current colour.
    MinMaxGradient white;
    white.Reset(kMinMaxGradientGradient);
    white.BuildOptimizedGradients(forms[0], forms[1]);
    ColorRGBA32 kept[4] = {ColorRGBA32(1, 2, 3, 4), ColorRGBA32(250, 128, 7, 0), Gray(0), Gray(200)};
    const ColorRGBA32 copy[4] = {kept[0], kept[1], kept[2], kept[3]};
    UpdateColorsFromGradient(4, seeds, kept, white, forms, [&](size_t, float t[4]) {
        for (int lane = 0; lane < 4; ++lane)
            t[lane] = 0.3f * float(lane);
    }, 1u);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(kept[i], copy[i]) << i;
        EXPECT_EQ(ScaleColorBytes(copy[i], EvaluateParticleColor(white, 0.7f, 0.1f)), copy[i]) << i;
    }
}
// The eight-lane pass must give every byte the four-lane pass gives, on the times that take its
// special ways: a group wholly past the last breakpoint (white) beside one that is not, NaN and
// infinite times, times on breakpoints and past 1, a zero-width segment, a single breakpoint; both
// table modes; a count that leaves a last group for the four-lane pass; the source split mid-way.
TEST(ParticleColorBlocksTest, EightLanesGiveTheFourLanePassesBytes)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Ages (× 0.01 gives the time).
    const std::vector<float> ages = {10, 40, 55, 99.9f, 150, 160, 170, 180, 150, nan, 200, inf, 0, 40, 100, -5, nan, nan, nan, nan,
        20, 70, nan, 45, -inf, 101, 39.999f, 40.001f, 60, 60, 60, 60, 30, 0.5f, 85, 12, 150, 150, 150, 150, 77};
    const struct
    {
        const char* name;
        OptimizedGradient form;
    } tables[] = {
        {"three breakpoints", Form({0.0f, 0.4f, 1.0f}, {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 255, 0, 128), ColorRGBA32(0, 0, 255, 20)})},
        {"a zero-width segment", Form({0.0f, 0.6f, 0.6f, 0.9f}, {Gray(10), Gray(200), Gray(200), ColorRGBA32(5, 6, 7, 8)})},
        {"a last breakpoint before 1", Form({0.2f, 0.5f}, {Gray(0), Gray(255)})},
        {"one breakpoint", Form({0.3f}, {Gray(77)})},
    };
    const size_t count = ages.size();
    const size_t slots = (count + 3) / 4 * 4;
    std::vector<float> padded(ages);
    // The 41 ages take 44 slots in whole groups of four. This array and the stored colours go on
    // for eight entries more, which leaves room for an eight-lane read at the end.
    padded.resize(slots + 8, 150.0f);
    std::vector<ColorRGBA32> stored(slots + 8);
    for (size_t i = 0; i < stored.size(); ++i)
        stored[i] = ColorRGBA32(uint8_t(i * 37), uint8_t(255 - i), uint8_t(i * 11), uint8_t(200 + i));
    MinMaxGradient gradient;
    gradient.Reset(kMinMaxGradientGradient);
    const uint32_t seeds[64] = {};
    // The three source ends matter: 0 takes nothing from the source, 12 cuts the eight-lane group
    // 8 to 15 in half, and slots - 4 = 40 covers exactly the particles the eight-lane pass does.
    for (const auto& table : tables)
        for (int32_t mode : {kGradientModeBlend, kGradientModeFixed})
            for (size_t sourceEnd : {size_t(0), size_t(12), slots - 4})
            {
                SCOPED_TRACE(std::string(table.name) + (mode == kGradientModeBlend ? ", blend" : ", fixed") + ", source to " +
                    std::to_string(sourceEnd));
                // The tables are written by hand, so the mode can change without building them
                // again. The four-lane pass gets it through the gradient, the eight-lane pass as
                // an argument, and the two must agree.
                gradient.GetMaxGradient()->m_Mode = mode;
                const OptimizedGradient forms[2] = {table.form, table.form};
                std::vector<ColorRGBA32> four(stored.begin(), stored.begin() + slots);
                std::vector<ColorRGBA32> eight(four);
                // These slots get a colour that differs from the stored one, so a pass that
                // multiplied the buffer here instead of the source would show as a mismatch.
                for (size_t i = 0; i < sourceEnd; ++i)
                    four[i] = eight[i] = Gray(1);
                UpdateColorsFromGradient(count, seeds, four.data(), gradient, forms, [&](size_t first, float t[4]) {
                    for (int lane = 0; lane < 4; ++lane)
                        t[lane] = padded[first + lane] * 0.01f;
                }, 1u, stored.data(), sourceEnd);
                const size_t done = MultiplyGradientColors8(table.form, mode == kGradientModeBlend, padded.data(), 0.01f, count,
                    stored.data(), sourceEnd, eight.data());
                if (done == 0)
                    GTEST_SKIP() << "no AVX2 on this processor: the four-lane pass is the only one";
                // A remainder of five to seven still fills two groups of four and counts as one
                // more eight. With 41 the remainder is 1, so 40 are done and particle 40 is left
                // to the four-lane pass.
                EXPECT_EQ(done, count / 8 * 8 + (count % 8 > 4 ? 8 : 0));
                for (size_t i = 0; i < done; ++i)
                    EXPECT_EQ(eight[i], four[i]) << "particle " << i << " at age " << padded[i];
            }
}
} // namespace
