/*
 * Table-driven checks of the colour helpers: parsing colour strings, colour from temperature, the
 * active colour space hook, scaling a packed channel, premultiplying by alpha, and the RGBM and
 * RGB9E5 encodings. The tables list inputs beside hand-worked results, and a loop feeds each row
 * to the function under a SCOPED_TRACE that identifies the failing row. Packed and byte results
 * are compared exactly, while computed float colours mostly get a tolerance. The colour space test
 * alone changes state that outlives it, so it has to put the hook back.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Math/ColorUtilities.h"

namespace
{
// What a rejected string must leave in the output: opaque white, not the caller's previous colour.
constexpr ColorRGBA32 kParseWhite(255, 255, 255, 255);
} // namespace

// Hex forms take 3, 4, 6 or 8 digits after '#'. In the short forms each digit is doubled: the last
// 8 of "#F008" becomes 0x88 = 136. Without alpha digits the colour is opaque. Names match in any
// letter case but must match whole, so a leading or trailing space rejects them.
TEST(ParseHtmlColorString, AcceptsHexFormsAndNamesAndRejectsEverythingElseLeavingWhite)
{
    struct Row
    {
        const char* text;
        // Needed for the rows with an embedded zero byte: built from the pointer alone,
        // "red\0blue" would end after "red" and be accepted as a name.
        size_t length;  // 0: up to the terminator
        bool accepted;
        ColorRGBA32 expected;
    };
    const Row rows[] = {
        {"#F00", 0, true, {255, 0, 0, 255}},
        {"#ff0000", 0, true, {255, 0, 0, 255}},
        {"#F008", 0, true, {255, 0, 0, 136}},
        {"#1234", 0, true, {0x11, 0x22, 0x33, 0x44}},
        {"#12345678", 0, true, {0x12, 0x34, 0x56, 0x78}},
        {"#aBcDeF", 0, true, {0xAB, 0xCD, 0xEF, 255}},
        {"#00000000", 0, true, {0, 0, 0, 0}},
        {"RED", 0, true, {255, 0, 0, 255}},
        {"Red", 0, true, {255, 0, 0, 255}},
        {"grey", 0, true, {128, 128, 128, 255}},
        {"darkblue", 0, true, {0, 0, 160, 255}},
        {"LightBlue", 0, true, {173, 216, 230, 255}},
        {"aqua", 0, true, {0, 255, 255, 255}},
        {"magenta", 0, true, {255, 0, 255, 255}},
        {"black", 0, true, {0, 0, 0, 255}},
        {"gray", 0, false, kParseWhite},
        {"#GG0000", 0, false, kParseWhite},
        {"#", 0, false, kParseWhite},
        {"#12", 0, false, kParseWhite},
        {"#12345", 0, false, kParseWhite},
        {"#1234567", 0, false, kParseWhite},
        {"#123456789", 0, false, kParseWhite},
        {"#1234567890", 0, false, kParseWhite},
        {"#12 456", 0, false, kParseWhite},
        {"#-12", 0, false, kParseWhite},
        {"", 0, false, kParseWhite},
        {" red", 0, false, kParseWhite},
        {"red ", 0, false, kParseWhite},
        {"F00", 0, false, kParseWhite},
        {"red\0blue", 8, false, kParseWhite},   // a zero byte inside a name
        {"#F0\0", 4, false, kParseWhite},       // a zero byte among the digits
    };
    for (const Row& row : rows)
    {
        const core::string text = row.length != 0 ? core::string(row.text, row.length) : core::string(row.text);
        SCOPED_TRACE(row.text);
        // Starts at a colour that no row expects, so a parse that returns without writing its
        // output fails, whether it accepts or rejects.
        ColorRGBA32 out(1, 2, 3, 4);
        EXPECT_EQ(ParseHtmlColorString(text, out), row.accepted);
        EXPECT_EQ(out, row.expected);
    }
}

// Temperatures are held to 1000..40000 K, so 500 gives the result of 1000 and 50000 that of 40000.
// NaN lands on the low end.
TEST(CorrelatedColorTemperatureToRGB, FollowsTheBlackBodyFitsAndClampsTheRange)
{
    struct Row
    {
        float kelvin;
        ColorRGBAf expected;
    };
    const Row rows[] = {
        {6500.0f, {1.0f, 0.943f, 0.983f, 1.0f}},
        {10000.0f, {0.603f, 0.710f, 1.0f, 1.0f}},
        {1000.0f, {1.0f, 0.0416f, 0.0033f, 1.0f}},
        {500.0f, {1.0f, 0.0416f, 0.0033f, 1.0f}},
        {40000.0f, {0.329f, 0.503f, 1.0f, 1.0f}},
        {50000.0f, {0.329f, 0.503f, 1.0f, 1.0f}},
        // At the white point red and green take the hot fits, blue the cool one.
        {6570.0f, {1.0f, 0.9517f, 0.9983f, 1.0f}},
        {6571.0f, {1.0f, 0.9516f, 1.0f, 1.0f}},
        {std::nanf(""), {1.0f, 0.0416f, 0.0033f, 1.0f}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.kelvin);
        const ColorRGBAf c = CorrelatedColorTemperatureToRGB(row.kelvin);
        // The expected values are rounded to three or four decimals; 5e-4 is the largest error
        // that rounding to three can introduce.
        EXPECT_NEAR(c.r, row.expected.r, 5e-4f);
        EXPECT_NEAR(c.g, row.expected.g, 5e-4f);
        EXPECT_NEAR(c.b, row.expected.b, 5e-4f);
        EXPECT_EQ(c.a, 1.0f);
    }
    // Compares the two results with each other instead of with rounded numbers, so a clamp that
    // lands slightly off the end of the range shows up.
    EXPECT_EQ(CorrelatedColorTemperatureToRGB(500.0f), CorrelatedColorTemperatureToRGB(1000.0f));
    EXPECT_EQ(CorrelatedColorTemperatureToRGB(50000.0f), CorrelatedColorTemperatureToRGB(40000.0f));
}

TEST(CorrelatedColorTemperatureToRGB, TheLargestChannelIsAlwaysOne)
{
    // Multiples of 250 of this size are exact in a float, so the steps gather no error and the
    // loop does reach 40000, after 157 samples.
    for (float kelvin = 1000.0f; kelvin <= 40000.0f; kelvin += 250.0f)
    {
        const ColorRGBAf c = CorrelatedColorTemperatureToRGB(kelvin);
        EXPECT_EQ(std::fmax(c.r, std::fmax(c.g, c.b)), 1.0f) << kelvin;
    }
}

namespace
{
int ColorSpaceTestLinear()
{
    return 1;
}
int ColorSpaceTestNoSettings()
{
    return -1;
}
} // namespace

// Covers the three states in turn: no hook, a hook that itself answers -1, and a hook whose answer
// 1 is passed through.
TEST(GetActiveColorSpace, AnswersMinusOneUntilThePlayerSettingsExist)
{
    SetActiveColorSpaceHook(nullptr);
    EXPECT_EQ(GetActiveColorSpace(), -1);
    SetActiveColorSpaceHook(&ColorSpaceTestNoSettings);
    EXPECT_EQ(GetActiveColorSpace(), -1);
    SetActiveColorSpaceHook(&ColorSpaceTestLinear);
    EXPECT_EQ(GetActiveColorSpace(), 1);
    // The hook stays set after the test ends, so it is cleared here to keep later tests from
    // seeing the linear answer.
    SetActiveColorSpaceHook(nullptr);
}

// The factor is twice an alpha, so 510 stands for one. Green 0x40 with factor 256: 64 * 256 / 510
// = 32.1, truncated to 0x20 and put back at bits 8 to 15. The other channels come back as zero,
// which lets callers combine separately scaled channels. Above 510 the result can pass 255 and is
// pinned: 200 * 1020 / 510 = 400 gives 0xFF.
TEST(ScalePackedChannel, ScalesOneChannelInPlaceTruncatingAndSaturating)
{
    struct Row
    {
        const char* name;
        uint32_t color;
        uint32_t factor;
        uint32_t mask;
        uint32_t shift;
        uint32_t expected;
    };
    const Row rows[] = {
        {"green by alpha 128", 0x80FF4020u, 256u, 0x0000FF00u, 8u, 0x00002000u},
        {"blue by alpha 128", 0x80FF4020u, 256u, 0x00FF0000u, 16u, 0x00800000u},
        {"red by alpha 128", 0x80FF4020u, 256u, 0x000000FFu, 0u, 0x00000010u},
        {"full alpha keeps the channel", 0xFF123456u, 510u, 0x0000FF00u, 8u, 0x00003400u},
        {"zero alpha clears it", 0x00FFFFFFu, 0u, 0x00FF0000u, 16u, 0u},
        {"truncates", 0x00000001u, 509u, 0x000000FFu, 0u, 0u},
        {"saturates at 255", 0x000000C8u, 1020u, 0x000000FFu, 0u, 0x000000FFu},
        {"alpha channel itself", 0x80000000u, 256u, 0xFF000000u, 24u, 0x40000000u},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ScalePackedChannel(row.color, row.factor, row.mask, row.shift), row.expected);
    }
}

// Each colour channel becomes channel/255 * alpha/255 * scale, with no upper clamp: full red at
// scale 2 gives 2.0. With alpha 51, a fifth, scale 5 brings white back to 1. The alpha result is 1
// even when the input alpha is 0.
TEST(PremultipliedColorFromRGBA32, ScalesByAlphaAndGivesAlphaOne)
{
    struct Row
    {
        ColorRGBA32 color;
        int scale;
        ColorRGBAf expected;
    };
    const Row rows[] = {
        {{255, 128, 0, 255}, 1, {1.0f, 128.0f / 255.0f, 0.0f, 1.0f}},
        {{255, 255, 255, 0}, 1, {0.0f, 0.0f, 0.0f, 1.0f}},
        {{255, 51, 0, 255}, 2, {2.0f, 0.4f, 0.0f, 1.0f}},
        {{255, 255, 255, 51}, 5, {1.0f, 1.0f, 1.0f, 1.0f}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.scale);
        const ColorRGBAf c = PremultipliedColorFromRGBA32(row.color, row.scale);
        EXPECT_FLOAT_EQ(c.r, row.expected.r);
        EXPECT_FLOAT_EQ(c.g, row.expected.g);
        EXPECT_FLOAT_EQ(c.b, row.expected.b);
        EXPECT_EQ(c.a, 1.0f);
    }
}

// The multiplier byte is the largest channel over the range, rounded up. For the reference colour
// 1/8 * 255 = 31.9 becomes 32, which stands for 32/255 * 8 = 1.0039. The channels are divided by
// that: 255/1.0039 gives 254, and 0.25 gives 63.5, rounded to 64. Rounding the multiplier down
// instead would push the largest channel past 255. Black still gets multiplier 6, not 0.
TEST(EncodeRGBM, PacksTheColourAndItsMultiplierIntoFourBytes)
{
    struct Row
    {
        const char* name;
        ColorRGBAf color;
        int range;
        ColorRGBA32 expected;
    };
    const Row rows[] = {
        {"reference colour", {1.0f, 0.5f, 0.25f, 1.0f}, 8, {254, 127, 64, 32}},
        {"black uses the smallest multiplier", {0.0f, 0.0f, 0.0f, 1.0f}, 8, {0, 0, 0, 6}},
        {"full range", {8.0f, 0.0f, 0.0f, 1.0f}, 8, {255, 0, 0, 255}},
        {"beyond the range saturates", {16.0f, 16.0f, 16.0f, 1.0f}, 8, {255, 255, 255, 255}},
        {"negative channels give zero", {-1.0f, 1.0f, 0.0f, 1.0f}, 1, {0, 255, 0, 255}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const ColorRGBA32 encoded = EncodeRGBM(row.color, row.range);
        EXPECT_EQ(encoded, row.expected);
    }
    // The multiplier is the highest byte of the packed word.
    EXPECT_EQ(EncodeRGBM(ColorRGBAf(1.0f, 0.5f, 0.25f), 8).ToPacked(), 0x20407FFEu);
}

// Red sits in bits 0 to 8, green in 9 to 17, blue in 18 to 26 and the exponent in 27 to 31. A
// channel decodes as mantissa * 2^(exponent - 24), so 256 at exponent 16 is 1 and 511 at exponent
// 31 is 65408.
TEST(EncodeRGB9E5, SharesOneExponentAmongTheThreeMantissas)
{
    struct Row
    {
        const char* name;
        float r, g, b;
        uint32_t expected;
    };
    // For 0.99999 the exponent is first 15, and 0.99999 * 512 rounds to 512, one more than nine
    // bits hold; the encoding must then move to 256 at exponent 16. At exponent 16 a step is
    // 1/256, so 3/512 is one and a half steps and rounds to 2.
    const Row rows[] = {
        {"black is all zero bits", 0.0f, 0.0f, 0.0f, 0x00000000u},
        {"one is mantissa 256 at exponent 16", 1.0f, 0.0f, 0.0f, 0x80000100u},
        {"smaller channels share the largest one's exponent", 1.0f, 0.5f, 0.25f, 0x81010100u},
        {"a mantissa that rounds to 512 moves to the next exponent", 0.99999f, 0.0f, 0.0f, 0x80000100u},
        {"values beyond the largest saturate", 1e9f, 0.0f, 0.0f, 0xF80001FFu},
        {"the smallest exponent keeps tiny values", 0x1p-20f, 0.0f, 0.0f, 0x00000010u},
        {"negative channels and NaN give zero", -4.0f, std::nanf(""), 0.0f, 0x00000000u},
        {"negative zero and negative infinity give zero", -0.0f, -INFINITY, -1e-30f, 0x00000000u},
        {"white is three mantissas of 256 at exponent 16", 1.0f, 1.0f, 1.0f, 0x84020100u},
        {"halving channels at exponent 15", 0.5f, 0.25f, 0.125f, 0x79010100u},
        {"0.99999 rounds up to the encoding of 1", 0.99999f, 0.99999f, 0.99999f, 0x84020100u},
        {"the largest value is mantissa 511 at exponent 31", 65408.0f, 0.0f, 0.0f, 0xF80001FFu},
        {"just past the largest value clamps", 65409.0f, 0.0f, 0.0f, 0xF80001FFu},
        {"infinity clamps to the largest value", INFINITY, 0.0f, 0.0f, 0xF80001FFu},
        {"each channel clamps on its own", INFINITY, 65408.0f, 1e38f, 0xFFFFFFFFu},
        // 0x40FFFFFF: a logarithm in float precision rounds this to 3, its bits say 2.
        {"just below a power of two rounds into the next exponent", 7.9999995f, 0.0f, 0.0f, 0x98000100u},
        {"a channel below half a step of the largest is lost", 1.0f, 0x1p-10f, 0.0f, 0x80000100u},
        {"a channel at one and a half steps rounds up", 1.0f, 3 * 0x1p-9f, 0.0f, 0x80000500u},
        {"a denormal maximum takes the smallest exponent", 0x1p-149f, 0.0f, 0.0f, 0x00000000u},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(EncodeRGB9E5(row.r, row.g, row.b), row.expected);
    }
}

TEST(ClampRGB9E5Component, KeepsValuesInsideTheRangeAndPinsTheRest)
{
    struct Row
    {
        float value;
        float expected;
    };
    // 65407.996 is the float just below the limit, and must pass through unchanged.
    const Row rows[] = {
        {0.0f, 0.0f},
        {-0.0f, 0.0f},
        {-1.0f, 0.0f},
        {std::nanf(""), 0.0f},
        {-INFINITY, 0.0f},
        {0x1p-149f, 0x1p-149f},
        {0.5f, 0.5f},
        {65407.996f, 65407.996f},
        {65408.0f, 65408.0f},
        {65409.0f, 65408.0f},
        {INFINITY, 65408.0f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.value);
        const float clamped = ClampRGB9E5Component(row.value);
        EXPECT_EQ(clamped, row.expected);
        // Negative zero compares equal to zero, so the check above cannot tell them apart; only
        // the sign bit does.
        EXPECT_FALSE(std::signbit(clamped)) << "never a negative zero";
    }
}
