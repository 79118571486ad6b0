// Storing a script's value in an input: the components per kit type, the clamp and round rules of
// every input type, enumerations, textures and strings, and what counts as a change.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "Runtime/Procedural/Inputs/SubstanceInput.h"

namespace
{
// Sets just the numeric part of a value; components not given are 0.
SubstanceValue Value(float x, float y = 0.0f, float z = 0.0f, float w = 0.0f)
{
    SubstanceValue value;
    value.scalar[0] = x;
    value.scalar[1] = y;
    value.scalar[2] = z;
    value.scalar[3] = w;
    return value;
}
}

TEST(SubstanceInput, ComponentsFollowTheKitType)
{
    // Types 0 to 3 have 1 to 4 components, type 4 has one, and types 8 to 10 have 2 to 4. The
    // remaining types in the table hold no numbers and give 0, as does a type below the range.
    const uint32_t expected[12] = {1, 2, 3, 4, 1, 0, 0, 0, 2, 3, 4, 0};
    for (int32_t type = 0; type < 12; ++type)
        EXPECT_EQ(GetSubstanceInputComponents(type), expected[type]) << type;
    EXPECT_EQ(GetSubstanceInputComponents(-1), 0u);
}

TEST(SubstanceInput, NumbersAreClampedAndRoundedByTheirType)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* what;
        int32_t internalType;
        bool clamp;
        float minimum, maximum;
        SubstanceValue in;
        float out[4];
    };
    // Integers are expected as if 0.5 were added and the fraction dropped: 2.5 gives 3, -2.7 gives
    // -2 and -0.4 gives 0. Bounds lose their fraction too, so 1.9 and 5.9 act as 1 and 5, turning
    // 0 into 1 and 9 into 5. The saturated maximum reads 2147483648 because a float can't hold
    // 2147483647.
    const Case cases[] = {
        {"float clamped below and above", 1, true, 0.0f, 1.0f, Value(-0.5f, 1.5f, 9, 9), {0.0f, 1.0f, 0, 0}},
        {"float4 in range untouched", 3, true, 0.0f, 1.0f, Value(0.25f, 0.5f, 0.75f, 1.0f), {0.25f, 0.5f, 0.75f, 1.0f}},
        {"float without the range flag", 0, false, 0.0f, 1.0f, Value(7.5f), {7.5f, 0, 0, 0}},
        {"float NaN stays NaN", 0, true, 0.0f, 1.0f, Value(nan), {nan, 0, 0, 0}},
        {"integer rounds half up toward zero", 4, false, 0.0f, 0.0f, Value(2.5f), {3, 0, 0, 0}},
        {"integer negative rounding", 8, false, 0.0f, 0.0f, Value(-2.7f, -0.4f), {-2, 0, 0, 0}},
        {"integer clamped by truncated bounds", 9, true, 1.9f, 5.9f, Value(0.0f, 9.0f, 3.2f), {1, 5, 3, 0}},
        // The default range: the bounds saturate instead of being undefined conversions.
        {"integer with the default range", 10, true, -FLT_MAX, FLT_MAX, Value(1e30f, -1e30f, nan, 4.4f),
            {2147483648.0f, -2147483648.0f, 0, 4}},
        {"integer NaN rounds to 0", 4, false, 0.0f, 0.0f, Value(nan), {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SubstanceInput input;
        input.internalType = c.internalType;
        input.flags = c.clamp ? uint32_t(kSubstanceInputClamp) : 0u;
        input.minimum = c.minimum;
        input.maximum = c.maximum;
        // Start from values every case changes.
        for (float& s : input.value.scalar)
            s = 123.0f;
        EXPECT_TRUE(StoreSubstanceInputValue(input, c.in));
        const uint32_t n = GetSubstanceInputComponents(c.internalType);
        for (uint32_t k = 0; k < n; ++k)
        {
            // NaN never equals itself, so an expected NaN needs its own check.
            if (std::isnan(c.out[k]))
                EXPECT_TRUE(std::isnan(input.value.scalar[k])) << k;
            else
                EXPECT_EQ(input.value.scalar[k], c.out[k]) << k;
        }
        // The starting 123 must survive here: a store may write no more components than the type
        // has.
        for (uint32_t k = n; k < 4; ++k)
            EXPECT_EQ(input.value.scalar[k], 123.0f) << "component past the type's " << k;
    }
}

TEST(SubstanceInput, AnEnumerationKeepsAListedChoiceOrFallsBackToItsFirst)
{
    SubstanceInput input;
    input.type = kSubstanceInputTypeEnum;
    input.internalType = 4;
    // The range would clamp the choice if enumerations were clamped.
    input.flags = kSubstanceInputClamp;
    input.minimum = 0.0f;
    input.maximum = 1.0f;
    for (int32_t v : {10, 20, 30})
    {
        SubstanceEnumItem item;
        item.value = v;
        input.enumValues.push_back(item);
    }
    // The choice is matched by its whole part, 20, but stored as given, 20.9. The range up to 1
    // leaves it alone.
    EXPECT_TRUE(StoreSubstanceInputValue(input, Value(20.9f)));
    EXPECT_EQ(input.value.scalar[0], 20.9f);
    // 25 isn't listed, so the first choice, 10, is stored. The 11 below falls back to 10 as well,
    // which is already there, and so counts as no change.
    EXPECT_TRUE(StoreSubstanceInputValue(input, Value(25.0f)));
    EXPECT_EQ(input.value.scalar[0], 10.0f);
    EXPECT_FALSE(StoreSubstanceInputValue(input, Value(11.0f)));
}

TEST(SubstanceInput, OnlyADifferentValueIsAChangeExceptForTextures)
{
    SubstanceInput number;
    number.internalType = 1;
    EXPECT_TRUE(StoreSubstanceInputValue(number, Value(1, 2)));
    // Type 1 has two components, so the differing third and fourth are ignored and the value
    // counts as the same.
    EXPECT_FALSE(StoreSubstanceInputValue(number, Value(1, 2, 5, 5)));

    SubstanceInput texture;
    texture.type = kSubstanceInputTypeTexture;
    texture.internalType = kSubstanceInternalImage;
    SubstanceValue t;
    t.texture = 42;
    EXPECT_TRUE(StoreSubstanceInputValue(texture, t));
    // Storing the same texture ID again still reports a change, unlike numbers and strings.
    EXPECT_TRUE(StoreSubstanceInputValue(texture, t));
    EXPECT_EQ(texture.value.texture, 42);

    SubstanceInput text;
    text.type = kSubstanceInputTypeString;
    text.internalType = 6;
    SubstanceValue s;
    s.stringvalue.assign("wood");
    EXPECT_TRUE(StoreSubstanceInputValue(text, s));
    EXPECT_FALSE(StoreSubstanceInputValue(text, s));
    // The length is given so that the zero byte becomes part of the string. The text looks the
    // same up to that byte, so a comparison that stopped there would miss the change.
    s.stringvalue.assign("wood\0", 5);
    EXPECT_TRUE(StoreSubstanceInputValue(text, s));
    EXPECT_EQ(text.value.stringvalue.size(), 5u);

    // An image input whose `type` was left at its default takes no number, so storing one reports
    // no change.
    SubstanceInput image;
    image.internalType = kSubstanceInternalImage;
    EXPECT_FALSE(StoreSubstanceInputValue(image, Value(1)));
}

TEST(SubstanceInput, LookupFindsANameBeforeALabel)
{
    dynamic_array<SubstanceInput> inputs(kMemSubstance);
    // The label match comes first in the array and the name match second. A single pass testing
    // both on each input would return the wrong one, so names have to be tried on all inputs
    // before labels.
    inputs.resize_initialized(2);
    inputs[0].name.assign("a");
    inputs[0].label.assign("Roughness");
    inputs[1].name.assign("Roughness");
    EXPECT_EQ(FindSubstanceInput(inputs, "Roughness"), &inputs[1]);
    EXPECT_EQ(FindSubstanceInput(inputs, "a"), &inputs[0]);
    inputs[1].name.assign("b");
    EXPECT_EQ(FindSubstanceInput(inputs, "Roughness"), &inputs[0]);
    EXPECT_EQ(FindSubstanceInput(inputs, "none"), nullptr);
}
