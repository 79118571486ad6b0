// The HDR decode vectors, compared by bit pattern where shaders rely on the exact floats.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "Runtime/GfxDevice/Formats/HDRDecodeValues.h"
#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Math/Vector4.h"

namespace
{
// Pairs one input with the raw IEEE 754 bits expected for x, y, z and w. Comparing bits accepts no
// rounding difference and also tells 0 from -0, which a float comparison would not.
struct HDRDecodeRow
{
    int32_t kind;
    bool linearise;
    uint32_t bits[4];
};

constexpr uint32_t kHDRBitsZero = 0x00000000u;
constexpr uint32_t kHDRBitsOne = 0x3F800000u;
constexpr uint32_t kHDRBitsMinusOne = 0xBF800000u;
constexpr uint32_t kHDRBitsTwo = 0x40000000u;
constexpr uint32_t kHDRBitsFive = 0x40A00000u;
// This is 2 raised to the power 2.2, and the constant below it is 5 raised to 2.2; the plain 2 and
// 5 are what the same kinds give without the flag.
constexpr uint32_t kHDRBitsTwoLinear = 0x4093088Du; // 4.5947938
constexpr uint32_t kHDRBitsFiveLinear = 0x4209F915u; // 34.493244
constexpr uint32_t kHDRBitsGamma = 0x400CCCCDu; // 2.2

// Taking the array by reference to exactly four elements lets the compiler reject a shorter or
// longer one. EXPECT keeps going after a mismatch, so one run shows each wrong component.
void ExpectHDRBits(const Vector4f& value, const uint32_t (&bits)[4])
{
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(std::bit_cast<uint32_t>(value[i]), bits[i]) << "component " << i << " = " << value[i];
}
} // namespace

TEST(HDRDecodeValues, EachKindGivesItsDecodeVectorExactly)
{
    // Kinds 1 and 7 share a vector, as do 2 and 5. Kind 4 ignores the flag, while for kind 2 the
    // flag changes y as well as x. Kinds 3 and 6 and the out-of-range 9 and -1 must give the same
    // neutral (1, 1, 0, 0) as kind 0.
    const HDRDecodeRow rows[] = {
        {0, false, {kHDRBitsOne, kHDRBitsOne, kHDRBitsZero, kHDRBitsZero}},
        {0, true, {kHDRBitsOne, kHDRBitsOne, kHDRBitsZero, kHDRBitsZero}},
        {1, false, {kHDRBitsTwo, kHDRBitsOne, kHDRBitsZero, kHDRBitsZero}},
        {1, true, {kHDRBitsTwoLinear, kHDRBitsOne, kHDRBitsZero, kHDRBitsZero}},
        {7, true, {kHDRBitsTwoLinear, kHDRBitsOne, kHDRBitsZero, kHDRBitsZero}},
        {2, false, {kHDRBitsFive, kHDRBitsOne, kHDRBitsZero, kHDRBitsOne}},
        {2, true, {kHDRBitsFiveLinear, kHDRBitsGamma, kHDRBitsZero, kHDRBitsOne}},
        {5, true, {kHDRBitsFiveLinear, kHDRBitsGamma, kHDRBitsZero, kHDRBitsOne}},
        {4, false, {kHDRBitsTwo, kHDRBitsOne, kHDRBitsMinusOne, kHDRBitsZero}},
        {4, true, {kHDRBitsTwo, kHDRBitsOne, kHDRBitsMinusOne, kHDRBitsZero}},
        {3, true, {kHDRBitsOne, kHDRBitsOne, kHDRBitsZero, kHDRBitsZero}},
        {6, true, {kHDRBitsOne, kHDRBitsOne, kHDRBitsZero, kHDRBitsZero}},
        {9, false, {kHDRBitsOne, kHDRBitsOne, kHDRBitsZero, kHDRBitsZero}},
        {-1, true, {kHDRBitsOne, kHDRBitsOne, kHDRBitsZero, kHDRBitsZero}},
    };
    for (const HDRDecodeRow& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "kind " << row.kind << " linearise " << row.linearise);
        // No row expects 7, so a component that the function leaves unwritten fails the
        // comparison.
        Vector4f value(7.0f, 7.0f, 7.0f, 7.0f);
        GetHDRDecodeValues(value, row.kind, row.linearise);
        ExpectHDRBits(value, row.bits);
    }
}

TEST(HDRDecodeValues, TheIntensityFormScalesByTheIntensityAsUsed)
{
    struct Row
    {
        int32_t kind;
        bool linearise;
        int32_t colorSpace;
        float intensity;
        Vector4f expected;
        // The intensity the function returns: as given in colour space 0, passed through
        // GammaToLinearSpace in colour space 1, whatever the kind or flag.
        float used;
    };
    const float linearHalf = GammaToLinearSpace(0.5f);
    const float fiveLinear = std::bit_cast<float>(kHDRBitsFiveLinear);
    // Kind 1 with the flag converts the product, 2 x 0.5 = 1, which stays 1. Kind 2 instead
    // multiplies two values already converted, 34.493244 x 0.21404. Swapping the two orders would
    // give different results.
    const Row rows[] = {
        {0, false, 0, 0.5f, {0.5f, 1, 0, 0}, 0.5f},
        {0, true, 1, 0.5f, {linearHalf, 1, 0, 0}, linearHalf},
        // Kind 1 without the flag doubles the intensity as given, even in linear colour space.
        {1, false, 1, 0.5f, {1.0f, 1, 0, 0}, linearHalf},
        {1, true, 1, 0.5f, {GammaToLinearSpace(1.0f), 1, 0, 0}, linearHalf},
        {7, true, 1, 1.0f, {std::bit_cast<float>(kHDRBitsTwoLinear), 1, 0, 0}, 1.0f},
        {2, false, 0, 0.5f, {2.5f, 1, 0, 1}, 0.5f},
        {2, false, 1, 0.5f, {5.0f * linearHalf, 1, 0, 1}, linearHalf},
        {2, true, 1, 0.5f, {fiveLinear * linearHalf, 2.2f, 0, 1}, linearHalf},
        {5, true, 1, 1.0f, {fiveLinear, 2.2f, 0, 1}, 1.0f},
        {4, true, 1, 0.5f, {2, 1, -1, 0}, linearHalf},
        {3, false, 0, 0.5f, {1, 1, 0, 0}, 0.5f},
        {9, true, 1, 0.5f, {1, 1, 0, 0}, linearHalf},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "kind " << row.kind << " linearise " << row.linearise << " space " << row.colorSpace);
        Vector4f value;
        const float used = GetHDRDecodeValuesWithIntensity(value, row.kind, row.linearise, row.colorSpace, row.intensity);
        EXPECT_EQ(used, row.used);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(value[i], row.expected[i]) << "component " << i;
    }
    // The rows above take linearHalf from GammaToLinearSpace, so a change in that curve would move
    // both sides together. This literal pins the number itself: 34.493244 x 0.21404 is about
    // 7.3830.
    Vector4f half;
    GetHDRDecodeValuesWithIntensity(half, 2, true, 1, 0.5f);
    EXPECT_NEAR(half.x, 7.3830f, 0.0005f);
}

TEST(HDRDecodeValues, AtIntensityOneBothFormsAgreeForTheEncodedKinds)
{
    for (const int32_t kind : {1, 2, 4, 5, 7})
        for (const bool linearise : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "kind " << kind << " linearise " << linearise);
            Vector4f plain, scaled;
            GetHDRDecodeValues(plain, kind, linearise);
            // The colour space follows the flag here. An intensity of 1 stays 1 in linear space,
            // so scaling by it must not change even the last bit.
            GetHDRDecodeValuesWithIntensity(scaled, kind, linearise, linearise ? 1 : 0, 1.0f);
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(std::bit_cast<uint32_t>(scaled[i]), std::bit_cast<uint32_t>(plain[i])) << "component " << i;
        }
}
