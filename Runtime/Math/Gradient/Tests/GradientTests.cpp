// Gradient key editing and evaluation: sorting and quantising keys, blend and fixed evaluation, the
// single-key forms, and key counts out of range.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Gradient/Gradient.h"
#include "Runtime/Math/Gradient/Tests/GradientTestHelpers.h"

// Drives Gradient by writing keys through its setters or straight into its public arrays, then
// reading back the slots, the 16-bit times and the result of Evaluate. Colour and alpha keys share
// m_Keys, rgb belonging to one list and a to the other, while each list has its own times and
// count. That is why several tests edit one list and then check that the other kept its values.
// Each test builds its own gradients, so the tests do not depend on their order.
TEST(Gradient, DefaultIsOpaqueWhiteWithTwoKeysAtTheEnds)
{
    const Gradient gradient;
    EXPECT_EQ(gradient.m_NumColorKeys, 2);
    EXPECT_EQ(gradient.m_NumAlphaKeys, 2);
    EXPECT_EQ(gradient.m_Mode, kGradientModeBlend);
    EXPECT_EQ(gradient.m_ColorTimes[0], 0);
    EXPECT_EQ(gradient.m_ColorTimes[1], 65535);
    EXPECT_EQ(gradient.m_AlphaTimes[0], 0);
    EXPECT_EQ(gradient.m_AlphaTimes[1], 65535);
    for (int i = 2; i < Gradient::kMaxKeys; ++i)
    {
        EXPECT_EQ(gradient.m_Keys[i], ColorRGBAf(0, 0, 0, 0));
        EXPECT_EQ(gradient.m_ColorTimes[i], 0);
        EXPECT_EQ(gradient.m_AlphaTimes[i], 0);
    }
    EXPECT_TRUE(GradientColorNear(gradient.Evaluate(0.3f), ColorRGBAf(1, 1, 1, 1)));
}

// Times are clamped to [0, 1], scaled by 65535 and rounded by adding 0.5 and truncating. Code that
// compares stored times must therefore expect the nearest step, not the float that was passed in.
TEST(Gradient, KeyTimesAreQuantisedToSixteenBits)
{
    struct Case
    {
        float time;
        uint16_t stored;
    };
    // The halfway case is exact: 0.5 * 65535 + 0.5 = 32768. NaN needs a defined result of its own,
    // because converting a NaN to an integer is undefined in C++.
    const Case cases[] = {
        {0.25f, 16384},  // 0.25 * 65535 + 0.5 = 16384.25
        {0.0f, 0},
        {1.0f, 65535},
        {0.5f, 32768},
        {-2.0f, 0},      // clamped
        {7.0f, 65535},   // clamped
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.time);
        EXPECT_EQ(Gradient::QuantizeTime(c.time), c.stored);
    }
    // The stored time reads back as its fraction of 65535.
    Gradient gradient;
    const GradientColorKey keys[2] = {{kGradientRed, 0.25f}, {kGradientBlue, 1.0f}};
    gradient.SetColorKeys(keys, 2);
    // Sized for the largest possible key count, since GetColorKeys is given no buffer length.
    GradientColorKey back[Gradient::kMaxKeys];
    ASSERT_EQ(gradient.GetColorKeys(back), 2);
    // A time does not survive the round trip unchanged: 0.25 is stored as 16384 and comes back as
    // about 0.2500038.
    EXPECT_EQ(back[0].time, 16384.0f / 65535.0f);
    EXPECT_NEAR(back[0].time, 0.250004f, 1e-6f);
    EXPECT_EQ(back[1].color, kGradientBlue);
}

TEST(Gradient, SetColorKeysSortsStablyKeepsEightAndExpandsASingleKey)
{
    struct Case
    {
        const char* name;
        std::vector<GradientColorKey> keys;
        // Expected keys afterwards: colour red channel as a tag, and stored time.
        std::vector<std::pair<float, uint16_t>> expected;
    };
    // The tag travels in the red channel, so a key can be recognised after sorting. Tags run up to
    // 9, which also relies on the setter storing colours above 1 unclamped.
    auto tagged = [](float tag, float time) { return GradientColorKey{ColorRGBAf(tag, 0, 0, 1), time}; };
    // Expected times follow the rounding rule, so they are not all multiples of 8192: 0.625 *
    // 65535 + 0.5 = 40959.875 is stored as 40959. The ninth key has time 0, so it would show up
    // near the front if sorting ran before the cut to eight.
    const Case cases[] = {
        // One key becomes a constant over [0, 1]; its time is dropped.
        {"one key", {tagged(1, 0.7f)}, {{1, 0}, {1, 65535}}},
        {"sorted", {tagged(1, 0.0f), tagged(2, 1.0f)}, {{1, 0}, {2, 65535}}},
        {"reversed", {tagged(3, 1.0f), tagged(2, 0.5f), tagged(1, 0.0f)}, {{1, 0}, {2, 32768}, {3, 65535}}},
        // Equal times keep their input order.
        {"equal times", {tagged(1, 0.5f), tagged(2, 0.125f), tagged(3, 0.5f), tagged(4, 0.5f)},
            {{2, 8192}, {1, 32768}, {3, 32768}, {4, 32768}}},
        // Nine keys: the ninth is ignored, the first eight sorted.
        {"nine keys",
            {tagged(8, 0.875f), tagged(7, 0.75f), tagged(6, 0.625f), tagged(5, 0.5f), tagged(4, 0.375f), tagged(3, 0.25f),
                tagged(2, 0.125f), tagged(1, 0.0f), tagged(9, 0.0f)},
            {{1, 0}, {2, 8192}, {3, 16384}, {4, 24576}, {5, 32768}, {6, 40959}, {7, 49151}, {8, 57343}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Gradient gradient;
        gradient.SetColorKeys(c.keys.data(), int(c.keys.size()));
        // A wrong count ends the test here, before the loop compares slots that do not belong to
        // the list.
        ASSERT_EQ(gradient.m_NumColorKeys, c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(gradient.m_Keys[i].r, c.expected[i].first);
            EXPECT_EQ(gradient.m_ColorTimes[i], c.expected[i].second);
        }
        // The alpha keys are untouched: the default's alpha 1 stays in both slots.
        EXPECT_EQ(gradient.m_Keys[0].a, 1.0f);
        EXPECT_EQ(gradient.m_Keys[1].a, 1.0f);
        EXPECT_EQ(gradient.m_NumAlphaKeys, 2);
    }
}

TEST(Gradient, SetAlphaKeysLeavesTheColoursAndExpandsNoKeys)
{
    Gradient gradient;
    const GradientColorKey colors[2] = {{kGradientRed, 0.0f}, {kGradientBlue, 1.0f}};
    gradient.SetColorKeys(colors, 2);
    // Given out of time order: sorted by time the alphas become 0.25, 0.75, 0.5.
    const GradientAlphaKey alphas[3] = {{0.5f, 1.0f}, {0.25f, 0.0f}, {0.75f, 0.5f}};
    gradient.SetAlphaKeys(alphas, 3);
    ASSERT_EQ(gradient.m_NumAlphaKeys, 3);
    EXPECT_EQ(gradient.m_Keys[0].a, 0.25f);
    EXPECT_EQ(gradient.m_Keys[1].a, 0.75f);
    EXPECT_EQ(gradient.m_Keys[2].a, 0.5f);
    // Red and blue are still in slots 0 and 1, so sorting the alpha keys moved only the a channel
    // and not whole colours.
    EXPECT_EQ(gradient.m_Keys[0].r, 1.0f);
    EXPECT_EQ(gradient.m_Keys[1].b, 1.0f);

    // No keys: slot 0's alpha becomes a constant.
    gradient.SetAlphaKeys(nullptr, 0);
    // Slot 0 still holds 0.25 from the sorted list above, and it is copied over the 0.75 in slot
    // 1.
    EXPECT_EQ(gradient.m_NumAlphaKeys, 2);
    EXPECT_EQ(gradient.m_AlphaTimes[0], 0);
    EXPECT_EQ(gradient.m_AlphaTimes[1], 65535);
    EXPECT_EQ(gradient.m_Keys[1].a, 0.25f);
    // A negative count is no keys as well.
    gradient.SetColorKeys(colors, -4);
    // The pointer is valid but the count rules: slot 1 turns from blue to the red of slot 0, which
    // is why its r becomes 1.
    EXPECT_EQ(gradient.m_NumColorKeys, 2);
    EXPECT_EQ(gradient.m_Keys[1].r, 1.0f);
}

TEST(Gradient, EvaluatesBlendAndFixedModes)
{
    // Time 0.25 is a quarter of the way from red to blue, giving 0.75 red and 0.25 blue.
    const Gradient redToBlue = MakeTestGradient({{kGradientRed, 0.0f}, {kGradientBlue, 1.0f}}, {{1, 0}, {1, 1}}, kGradientModeBlend);
    const Gradient threeFixed = MakeTestGradient({{kGradientRed, 0.0f}, {kGradientBlue, 0.5f}, {kGradientGreen, 1.0f}},
        {{1, 0}, {1, 1}}, kGradientModeFixed);
    // Both colour keys are red, so only alpha varies. Its last key at 0.5 leaves half the range
    // beyond it: at 0.25 alpha is 1 - 0.25 / 0.5 = 0.5, and at 0.9 it stays 0.
    const Gradient fadingOut = MakeTestGradient({{kGradientRed, 0.0f}, {kGradientRed, 1.0f}}, {{1, 0}, {0, 0.5f}}, kGradientModeBlend);
    Gradient anyNonZeroMode = threeFixed;
    // Evaluation treats every mode but blend's zero as fixed, so this copy must give the same blue
    // at 0.3 as threeFixed.
    anyNonZeroMode.m_Mode = 7;
    struct Case
    {
        const char* name;
        // A reference, so the gradients above must outlive the case table.
        const Gradient& gradient;
        float time;
        ColorRGBAf expected;
    };
    const Case cases[] = {
        {"blend middle", redToBlue, 0.5f, ColorRGBAf(0.5f, 0, 0.5f, 1)},
        {"blend before the range", redToBlue, -3.0f, kGradientRed},
        {"blend after the range", redToBlue, 7.0f, kGradientBlue},
        {"blend quarter", redToBlue, 0.25f, ColorRGBAf(0.75f, 0, 0.25f, 1)},
        // A key's colour holds over the interval that ends at its time.
        {"fixed inside the second interval", threeFixed, 0.3f, kGradientBlue},
        {"fixed at a key", threeFixed, 0.5f, kGradientBlue},
        {"fixed just after a key", threeFixed, 0.51f, kGradientGreen},
        {"fixed at zero", threeFixed, 0.0f, kGradientRed},
        {"any non-zero mode holds", anyNonZeroMode, 0.3f, kGradientBlue},
        // Alpha keys blend on their own times; after the last alpha key its value holds.
        {"alpha between keys", fadingOut, 0.25f, ColorRGBAf(1, 0, 0, 0.5f)},
        {"alpha after its last key", fadingOut, 0.9f, ColorRGBAf(1, 0, 0, 0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The tolerance absorbs the 16-bit times: a key at 0.5 really sits at 32768 / 65535, about
        // 0.5000076.
        EXPECT_TRUE(GradientColorNear(c.gradient.Evaluate(c.time), c.expected, 1e-4f));
    }
}

// A list with one key has no interval to evaluate and counts as white, or alpha 1, until it is
// expanded to two keys. The two lists fall back separately.
TEST(Gradient, SingleKeysEvaluateWhiteUntilExpanded)
{
    Gradient gradient;
    gradient.SetConstantColor(ColorRGBAf(0.2f, 0.4f, 0.6f, 0.8f));
    EXPECT_EQ(gradient.m_NumColorKeys, 1);
    EXPECT_EQ(gradient.m_NumAlphaKeys, 1);
    EXPECT_TRUE(GradientColorNear(gradient.Evaluate(0.5f), ColorRGBAf(1, 1, 1, 1)));

    gradient.ExpandSingleColorKey();
    // Only the colour list has two keys now, so the rgb comes through while alpha still reads 1
    // instead of the stored 0.8.
    EXPECT_TRUE(GradientColorNear(gradient.Evaluate(0.5f), ColorRGBAf(0.2f, 0.4f, 0.6f, 1)));
    gradient.ExpandSingleAlphaKey();
    EXPECT_TRUE(GradientColorNear(gradient.Evaluate(0.9f), ColorRGBAf(0.2f, 0.4f, 0.6f, 0.8f)));
    EXPECT_EQ(gradient.m_ColorTimes[1], 65535);
    EXPECT_EQ(gradient.m_AlphaTimes[1], 65535);

    // Expanding a gradient that already has two keys changes nothing.
    const Gradient before = gradient;
    // Makes slot 1 differ from slot 0, so a second expansion would be noticed: it would copy 0.2
    // back over the 0.9.
    gradient.m_Keys[1].r = 0.9f;
    gradient.ExpandSingleColorKey();
    EXPECT_EQ(gradient.m_Keys[1].r, 0.9f);
    EXPECT_EQ(gradient.m_NumColorKeys, before.m_NumColorKeys);
}

TEST(Gradient, SwapExchangesOnlyItsOwnChannels)
{
    Gradient gradient = MakeTestGradient({{kGradientRed, 0.0f}, {kGradientBlue, 1.0f}}, {{0.25f, 0}, {0.75f, 1}}, kGradientModeBlend);
    // Moves rgb and the colour time but leaves alpha 0.25 in slot 0. The swap does not sort, so
    // the colour times now descend.
    gradient.SwapColorKeys(0, 1);
    EXPECT_EQ(gradient.m_Keys[0], ColorRGBAf(0, 0, 1, 0.25f));
    EXPECT_EQ(gradient.m_ColorTimes[0], 65535);
    gradient.SwapAlphaKeys(0, 1);
    EXPECT_EQ(gradient.m_Keys[0], ColorRGBAf(0, 0, 1, 0.75f));
    EXPECT_EQ(gradient.m_AlphaTimes[0], 65535);
    EXPECT_EQ(gradient.m_ColorTimes[0], 65535);
}

TEST(Gradient, KeyCountsBeyondTheSlotsAreClampedAndNeverReadPast)
{
    Gradient gradient = MakeTestGradient({{kGradientRed, 0.0f}, {kGradientBlue, 1.0f}}, {{1, 0}, {1, 1}}, kGradientModeBlend);
    // The spare slots hold green at the end time, keeping both lists in ascending order. At 0.5
    // the surrounding keys are still slots 0 and 1, so the expected colour stays half red, half
    // blue.
    for (int i = 2; i < Gradient::kMaxKeys; ++i)
    {
        gradient.m_Keys[i] = kGradientGreen;
        gradient.m_ColorTimes[i] = 65535;
        gradient.m_AlphaTimes[i] = 65535;
    }
    // Written directly because the setters limit the count themselves; 9 is the first alpha count
    // past the slots.
    gradient.m_NumColorKeys = 200;
    gradient.m_NumAlphaKeys = 9;
    // Evaluation stays inside the eight slots even before the counts are clamped.
    EXPECT_TRUE(GradientColorNear(gradient.Evaluate(0.5f), ColorRGBAf(0.5f, 0, 0.5f, 1)));
    gradient.ClampKeyCounts();
    EXPECT_EQ(gradient.m_NumColorKeys, 8);
    EXPECT_EQ(gradient.m_NumAlphaKeys, 8);
    // Exactly eight entries, so this call relies on the count having been clamped first.
    GradientColorKey colors[Gradient::kMaxKeys];
    EXPECT_EQ(gradient.GetColorKeys(colors), 8);
    // Counts inside the range are left alone.
    gradient.m_NumColorKeys = 3;
    gradient.ClampKeyCounts();
    EXPECT_EQ(gradient.m_NumColorKeys, 3);
}
