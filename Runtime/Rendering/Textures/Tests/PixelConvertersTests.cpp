/*
 * Converts and scales single rows of pixels between integer, float and half formats and compares
 * the output with worked values or stored hashes. A PixelRowConverter is set up for a pair of
 * formats first and converts afterwards; setup returns false for a pair it cannot serve. Scalers
 * are plain functions looked up by format, null when there is none, and take their rows, 16.16
 * start and step, and weights in a BlitRowArgs. The hashes pin whole rows whose inputs come from
 * fixed formulas, so changing a formula changes the expected values too.
 */
#include "Runtime/Rendering/Textures/PixelConverters.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Math/HalfFloat.h"
#include "Runtime/Memory/Hashing/CityHash.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
class PixelConverters : public testing::Test
{
protected:
    // Runs before each test body, so the tables are set up even when a filter runs one test alone.
    void SetUp() override { InitHalfConversionTables(); }

    // Converts one pixel of `source` bytes between two integer formats.
    static std::vector<uint8_t> Convert(int32_t from, int32_t to, std::vector<uint8_t> source)
    {
        PixelRowConverter converter;
        // An ASSERT macro returns without a value and would not compile in a function that returns
        // a vector, so a failed setup is recorded here and the helper goes on.
        EXPECT_TRUE(converter.Init(from, to));
        std::vector<uint8_t> out(size_t(BytesPerPixelOfFormat(to)), 0xEE);
        converter.Convert(out.data(), source.data(), 1);
        return out;
    }

    static uint16_t Word(const std::vector<uint8_t>& bytes) { return uint16_t(bytes[0] | bytes[1] << 8); }
};

TEST_F(PixelConverters, IntegerChannelsWidenByRepeatingAndNarrowByTruncating)
{
    struct Case
    {
        int32_t from, to;
        std::vector<uint8_t> source, expected;
    };
    // Packed words are listed low byte first, so {0x41, 0x08} is 0x0841. Widening shifts a field
    // up and repeats its top bits below: 5-bit 31 becomes 248 + 7 = 255, and 1 becomes 8.
    // Narrowing drops the low bits: 0x1F becomes nibble 1, where rounding would give 2.
    const Case cases[] = {
        {kTexFormatARGB32, kTexFormatRGB565, {255, 255, 255, 255}, {0xFF, 0xFF}},
        {kTexFormatRGB565, kTexFormatARGB32, {0xFF, 0xFF}, {255, 255, 255, 255}},
        // 0x0841: 1, 2, 1 in the fields.
        {kTexFormatRGB565, kTexFormatARGB32, {0x41, 0x08}, {255, 8, 8, 8}},
        {kTexFormatRGB565, kTexFormatRGB24, {0x41, 0x08}, {8, 8, 8}},
        // ARGB1555 alpha takes the top bit only.
        {kTexFormatARGB32, kTexFormatARGB1555, {127, 0, 0, 0}, {0x00, 0x00}},
        {kTexFormatARGB32, kTexFormatARGB1555, {128, 0, 0, 0}, {0x00, 0x80}},
        {kTexFormatARGB1555, kTexFormatARGB32, {0x00, 0x80}, {255, 0, 0, 0}},
        {kTexFormatARGB1555, kTexFormatRGBA32, {0x1F, 0x00}, {0, 0, 255, 0}},
        {kTexFormatARGB4444, kTexFormatARGB32, {0xF0, 0xF0}, {255, 0, 255, 0}},
        {kTexFormatARGB4444, kTexFormatRGB565, {0xF0, 0xF0}, {0xE0, 0x07}}, // R 0, G 63, B 0
        // Two stages through ARGB32.
        {kTexFormatRGB24, kTexFormatAlpha8, {10, 20, 30}, {255}},
        {kTexFormatAlpha8, kTexFormatRGB24, {200}, {0, 0, 0}},
        {kTexFormatAlpha8, kTexFormatRGB565, {200}, {0, 0}},
        {kTexFormatRGBA4444, kTexFormatBGRA32, {0x21, 0x43}, {0x22, 0x33, 0x44, 0x11}},
        {kTexFormatBGR24, kTexFormatABGR32, {1, 2, 3}, {255, 1, 2, 3}},
        {kTexFormatRGBA32, kTexFormatARGB4444, {0x1F, 0x2F, 0x3F, 0x4F}, {0x23, 0x41}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        EXPECT_EQ(c.expected, Convert(c.from, c.to, c.source));
    }
}

TEST_F(PixelConverters, FormatsWithoutConvertersRefuseTheConverter)
{
    PixelRowConverter converter;
    for (int32_t format : {kTexFormatYUV422, kTexFormatRGB9E5, kTexFormatRG16, kTexFormatR8})
    {
        // The format is tried as source and as destination, since a missing converter on either
        // side must refuse the pair.
        EXPECT_FALSE(converter.Init(format, kTexFormatARGB32)) << format;
        EXPECT_FALSE(converter.Init(kTexFormatARGB32, format)) << format;
    }
    EXPECT_EQ(nullptr, GetBlitRowFunction(kTexFormatARGB1555, kTexFormatARGB1555, 2));
    EXPECT_EQ(nullptr, GetBlitRowFunction(kTexFormatRGB24, kTexFormatRGB24, 0));
    EXPECT_NE(nullptr, GetBlitRowFunction(kTexFormatRGB24, kTexFormatARGB32, 0));
    // Null from this lookup does not mean that the pair is unsupported: the cases above convert
    // RGB24 to Alpha8 through Init. Float scalers come from GetFloatBilinearScaler instead.
    EXPECT_EQ(nullptr, GetBlitRowFunction(kTexFormatRGB24, kTexFormatAlpha8, 0)); // runs in two stages
    EXPECT_EQ(nullptr, GetBlitRowFunction(kTexFormatRGBAFloat, kTexFormatRGBAFloat, 1));
}

TEST_F(PixelConverters, TheBridgeToARGB32ClampsRoundsAndFillsMissingChannels)
{
    struct Case
    {
        float value;
        uint8_t expected;
    };
    // Values clamp to 0..1, NaN becomes 0, and the product with 255 is rounded: 0.5 gives 127.5
    // and so 128, and 0.498 gives 126.99 and so 127, where truncation would give 127 and 126.
    const Case cases[] = {{1.5f, 255}, {-0.2f, 0}, {std::numeric_limits<float>::quiet_NaN(), 0}, {0.5f, 128}, {0.498f, 127}};
    for (const Case& c : cases)
    {
        PixelRowConverter converter;
        ASSERT_TRUE(converter.InitFromFloat(kTexFormatRFloat, kTexFormatARGB32));
        uint8_t argb[4] = {};
        converter.Convert(argb, &c.value, 1);
        EXPECT_EQ(c.expected, argb[1]) << c.value;
        EXPECT_EQ(255, argb[0]); // missing A
        EXPECT_EQ(255, argb[2]); // missing G
        EXPECT_EQ(255, argb[3]); // missing B
    }
    PixelRowConverter toFloat;
    ASSERT_TRUE(toFloat.InitToFloat(kTexFormatARGB32, kTexFormatRGBAFloat));
    // The bytes are in A, R, G, B order, so the 255 at index 1 becomes rgba[0] and the 0 at index
    // 0 becomes rgba[3].
    const uint8_t argb[4] = {0, 255, 0, 255};
    float rgba[4] = {};
    toFloat.Convert(rgba, argb, 1);
    EXPECT_EQ(1.0f, rgba[0]);
    EXPECT_EQ(0.0f, rgba[1]);
    EXPECT_EQ(0.0f, rgba[3]);
    // Two stages: RGB565 white reaches RGBAHalf as ones.
    PixelRowConverter twoStage;
    // Full 5-bit and 6-bit fields widen to 255, which maps to exactly 1.0, and the alpha that
    // RGB565 lacks is filled as opaque. All four halves are therefore 0x3C00.
    ASSERT_TRUE(twoStage.InitToFloat(kTexFormatRGB565, kTexFormatRGBAHalf));
    const uint16_t white = 0xFFFF;
    uint16_t halves[4] = {};
    twoStage.Convert(halves, &white, 1);
    for (uint16_t h : halves)
        EXPECT_EQ(0x3C00, h);
}

TEST_F(PixelConverters, FloatToHalfRoundsToNearestWithTiesAwayFromZero)
{
    struct Case
    {
        float value;
        uint16_t half;
    };
    // Halves near 1 are 2^-10 apart, so 1 + 2^-11 is a tie; rounding to even would give 0x3C00
    // instead. The largest finite half is 65504 and 65520 lies midway to 65536, so it becomes
    // infinity while 65519 does not. The smallest denormal is 2^-24: half of it rounds up to 1, a
    // quarter to 0.
    const Case cases[] = {
        {1.0f, 0x3C00},
        {1.0f + std::ldexp(1.0f, -11), 0x3C01}, // a tie
        {65519.0f, 0x7BFF},
        {65520.0f, 0x7C00},
        {std::ldexp(1.0f, -25), 0x0001},
        {std::ldexp(1.0f, -26), 0x0000},
        {-0.0f, 0x8000},
        {std::numeric_limits<float>::infinity(), 0x7C00},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.half, FloatToHalf(c.value)) << c.value;
    const uint16_t nan = FloatToHalf(std::numeric_limits<float>::quiet_NaN());
    // A NaN needs all exponent bits set and a non-zero mantissa, as a zero mantissa would mean
    // infinity. The exact mantissa bits are left open.
    EXPECT_EQ(0x7C00, nan & 0x7C00);
    EXPECT_NE(0, nan & 0x03FF);

    EXPECT_EQ(std::ldexp(1.0f, -24), HalfToFloat(0x0001));
    EXPECT_EQ(std::numeric_limits<float>::infinity(), HalfToFloat(0x7C00));
    EXPECT_EQ(-std::numeric_limits<float>::infinity(), HalfToFloat(0xFC00));
    // Negative zero compares equal to zero, so only the sign bit can tell them apart.
    EXPECT_TRUE(std::signbit(HalfToFloat(0x8000)));
    EXPECT_TRUE(std::isnan(HalfToFloat(0x7E00)));
}

TEST_F(PixelConverters, FloatFormatsFillMissingChannelsWithOne)
{
    const float r = 0.25f;
    uint16_t rgbaHalf[4] = {};
    GetFloatRowConverter(kTexFormatRFloat, kTexFormatRGBAHalf)(rgbaHalf, &r, 1);
    EXPECT_EQ(FloatToHalf(0.25f), rgbaHalf[0]);
    EXPECT_EQ(0x3C00, rgbaHalf[1]);
    EXPECT_EQ(0x3C00, rgbaHalf[3]);
    // Channels move by name, not by position: R and G land at indices 1 and 2 of ARGB, and the
    // missing A and B become 1.
    const uint16_t rg[2] = {FloatToHalf(0.5f), FloatToHalf(2.0f)};
    float argb[4] = {};
    GetFloatRowConverter(kTexFormatRGHalf, kTexFormatARGBFloat)(argb, rg, 1);
    EXPECT_EQ(1.0f, argb[0]);
    EXPECT_EQ(0.5f, argb[1]);
    EXPECT_EQ(2.0f, argb[2]);
    EXPECT_EQ(1.0f, argb[3]);
    // Equal formats have no converter function, so a caller must check for null before calling the
    // result.
    EXPECT_EQ(nullptr, GetFloatRowConverter(kTexFormatRHalf, kTexFormatRHalf));
}

uint64_t RowFingerprint(const std::vector<uint8_t>& row)
{
    return CityHash64(row.data(), row.size());
}

TEST_F(PixelConverters, LongRowsIntoHalfFormatsKeepTheirBytes)
{
    // 150 pixels: more than two of the chunks the half stores go in, and a tail. The inputs hold
    // ties, values that become half denormals, overflows and NaNs among ordinary values; the
    // fingerprints were taken when every component went through FloatToHalf one at a time.
    constexpr int kPixels = 150;
    std::vector<float> floats(size_t(kPixels) * 4 * 2); // two rows of four channels
    uint32_t state = 99;
    for (size_t i = 0; i < floats.size(); ++i)
    {
        state = state * 1664525u + 1013904223u;
        const float specials[] = {1.0f + std::ldexp(1.0f, -11), std::ldexp(1.0f, -20), 70000.0f,
            std::numeric_limits<float>::quiet_NaN(), -0.0f};
        // Every seventh value, from index 3 on, is a special one, and the five specials take
        // turns. Since 7 shares no factor with 4, they reach all four channels. The others use the
        // top 24 bits, which a float holds exactly, and range from -0.75 to just under 2.25.
        floats[i] = i % 7 == 3 ? specials[(i / 7) % 5] : (float(state >> 8) / 16777216.0f - 0.25f) * 3.0f;
    }
    std::vector<uint8_t> bytes(size_t(kPixels) * 4);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 37 + 11);

    struct RowCase
    {
        int32_t source, destination;
        uint64_t fingerprint;
    };
    const RowCase cases[] = {
        {kTexFormatRFloat, kTexFormatRGBAHalf, 0x84251cc44bbf854dull},    // missing channels as 1
        {kTexFormatARGBFloat, kTexFormatRGBAHalf, 0x660d0ae0dcd01217ull}, // reordered
        {kTexFormatRGBAFloat, kTexFormatRGHalf, 0xb58ac8dbe1eb3e17ull},   // narrowed
        {kTexFormatRGBFloat, kTexFormatRHalf, 0xa7c12d8343fcbcddull},
        {kTexFormatARGB32, kTexFormatRGBAHalf, 0xfcf685a284213a2aull},    // bytes through the bridge
        {kTexFormatRGBA32, kTexFormatRGHalf, 0xd0bca6da6853125eull},
    };
    for (const RowCase& row : cases)
    {
        SCOPED_TRACE(testing::Message() << "format " << row.source << " to " << row.destination);
        std::vector<uint8_t> out(size_t(kPixels) * size_t(BytesPerPixelOfFormat(row.destination)), 0xEE);
        PixelRowConverter converter;
        // Float sources have a direct row function, while integer sources need the setup that
        // leads to a float format. The same flag later picks the matching input buffer.
        const bool fromFloat = GetFloatBlitIndex(row.source) >= 0;
        if (fromFloat)
            converter.InitSingle(GetFloatRowConverter(row.source, row.destination));
        else
            ASSERT_TRUE(converter.InitToFloat(row.source, row.destination));
        converter.Convert(out.data(), fromFloat ? static_cast<const void*>(floats.data()) : bytes.data(), kPixels);
        EXPECT_EQ(row.fingerprint, RowFingerprint(out));
    }

    // The half bilinear scaler, shrinking 150 pixels of two RGBAHalf rows to 97.
    std::vector<uint16_t> halves(floats.size());
    // The count is in components, not pixels: 150 pixels x 4 channels x 2 rows = 1200.
    FloatsToHalves(floats.data(), halves.data(), halves.size());
    std::vector<uint8_t> scaled(size_t(97) * 8, 0xEE);
    // The second row starts 600 halves in. The step is 9830400 / 97 = 101344, about 1.55 pixels,
    // so the last output sits at 12000 + 96 x 101344, pixel 148.6, and its right neighbour 149 is
    // still inside the row.
    BlitRowArgs args{scaled.data(), halves.data(), halves.data() + kPixels * 4, 97, 12000, (150u << 16) / 97u, {0}, 150};
    // A weight strictly between 0 and 1 makes both rows count in the result.
    args.verticalWeight.real = 0.375f;
    GetFloatBilinearScaler(kTexFormatRGBAHalf)(args);
    EXPECT_EQ(0xe034edb78e4b8f54ull, RowFingerprint(scaled));
}

TEST_F(PixelConverters, ScalersFollowTheFixedPointGrid)
{
    // Point: width 2 to 4, step 32768 from 16384 reads 0, 0, 1, 1.
    const uint8_t two[2] = {10, 20};
    uint8_t four[4] = {};
    // The fields are the output, two source rows, the output pixel count, the start and step in
    // 16.16, the vertical weight and the source width. Passing one row twice with weight 0 leaves
    // only the horizontal step to test.
    BlitRowArgs args{four, two, two, 4, 16384, 32768, {0}, 2};
    GetBlitRowFunction(kTexFormatAlpha8, kTexFormatAlpha8, 1)(args);
    EXPECT_EQ((std::vector<uint8_t>{10, 10, 20, 20}), std::vector<uint8_t>(four, four + 4));

    // Bilinear 8-bit, (0, 255) to four pixels with step 21845: 0, 84, 169, 254.
    const uint8_t ramp[2] = {0, 255};
    // Three steps of 21845 reach 65535, one short of pixel 1, so the last weight is 255 of 256 and
    // the result is 254, not 255.
    args = BlitRowArgs{four, ramp, ramp, 4, 0, 21845, {0}, 2};
    GetBlitRowFunction(kTexFormatAlpha8, kTexFormatAlpha8, 2)(args);
    EXPECT_EQ((std::vector<uint8_t>{0, 84, 169, 254}), std::vector<uint8_t>(four, four + 4));

    // Weight 128 between 0 and 255 truncates to 127.
    uint8_t one = 0;
    args = BlitRowArgs{&one, ramp, ramp, 1, 32768, 0, {0}, 2};
    GetBlitRowFunction(kTexFormatAlpha8, kTexFormatAlpha8, 2)(args);
    EXPECT_EQ(127, one);

    // A last pixel with no fraction is the left value; the neighbour past the row is not read.
    const uint16_t row565[1] = {0xF81F};
    uint16_t out565 = 0;
    args = BlitRowArgs{&out565, row565, row565, 1, 0, 0, {0}, 1};
    GetBlitRowFunction(kTexFormatRGB565, kTexFormatRGB565, 2)(args);
    EXPECT_EQ(0xF81F, out565);

    const float floats[2] = {1.0f, 3.0f};
    float outFloat[2] = {};
    // The positions are 0.5 and 1.5: (1 + 3) / 2 = 2, then half of 3 and half of nothing = 1.5.
    // Unlike the 8-bit rows, the float row does not repeat its last pixel.
    args = BlitRowArgs{outFloat, floats, floats, 2, 32768, 65536, {0}, 2};
    args.verticalWeight.real = 0.0f;
    GetFloatBilinearScaler(kTexFormatRFloat)(args);
    EXPECT_EQ(2.0f, outFloat[0]);
    EXPECT_EQ(1.5f, outFloat[1]); // the neighbour past the row counts as zero
}

TEST_F(PixelConverters, MaskedFillsAndSwaps)
{
    uint8_t rgb[6] = {1, 2, 3, 4, 5, 6};
    // Set mask bits keep the old pixel and clear bits take the new value, so only the middle byte
    // of each 3-byte pixel becomes 0xAA.
    FillRowMasked(rgb, 2, 0x00AA00, 0xFF00FF, 3);
    EXPECT_EQ((std::vector<uint8_t>{1, 0xAA, 3, 4, 0xAA, 6}), std::vector<uint8_t>(rgb, rgb + 6));
    uint16_t a[2] = {1, 2};
    uint16_t b[2] = {3, 4};
    SwapRows(a, b, 2, 2);
    EXPECT_EQ(3, a[0]);
    EXPECT_EQ(2, b[1]);
}
} // namespace
