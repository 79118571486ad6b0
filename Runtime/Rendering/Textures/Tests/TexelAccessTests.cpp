/*
 * Checks the texel-level image code from the bottom up: coordinate wrapping first, then coding of
 * one texel, runs of texels, bilinear samples, and whole rectangles with their error messages.
 * Tests often use one layer as the reference for the next, so a run must equal its single texels
 * and a sample must equal a mix of four separately read ones. Where the results should be the same
 * to the last bit they are compared with memcmp, not with a tolerance. A LogCapture has to exist
 * before the call whose message it is to record. The fixture prepares the half-float tables before
 * each test.
 */
#include "Runtime/Rendering/Textures/TexelAccess.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Math/HalfFloat.h"
#include "Runtime/Rendering/Textures/Image.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
class TexelAccess : public testing::Test
{
protected:
    // GoogleTest makes a fresh fixture and calls this before each test, so a test that codes half
    // formats does not depend on another having run first.
    void SetUp() override { InitHalfConversionTables(); }
};

// The table checks the wrapping function alone, then two SetTexel calls check that the image
// access goes through the same rules.
TEST_F(TexelAccess, WrappingRepeatsOrClamps)
{
    struct Case
    {
        // The coordinate is 64 bits wide while the size is 32, so a position computed past the
        // 32-bit range can still be passed in.
        int64_t c;
        int32_t n;
        bool clamp;
        int32_t expected;
    };
    // Repeat has to give a result in 0 to n - 1 for negative input as well: -9 on 4 is -3 * 4 + 3,
    // so 3, where the C++ remainder alone would give -1. A size of 0 yields 0 in both modes, so no
    // division by zero may happen.
    const Case cases[] = {{-1, 4, false, 3}, {-1, 4, true, 0}, {4, 4, false, 0}, {4, 4, true, 3}, {-9, 4, false, 3},
        {9, 4, false, 1}, {2, 0, false, 0}, {2, 0, true, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, WrapTexelCoordinate(c.c, c.n, c.clamp)) << c.c << " on " << c.n << (c.clamp ? " clamp" : " repeat");

    uint8_t row[4] = {};
    const ImageView view = MakeImageView(4, 1, 4, kTexFormatAlpha8, row);
    // Repeat sends x = -1 to the last texel, which becomes 255. The next call clamps the same x to
    // texel 0 and writes 0.5 * 255 = 127.5, rounded to 128. The two bytes between stay 0.
    SetTexel(view, -1, 0, false, false, {0, 0, 0, 1});
    SetTexel(view, -1, 0, true, true, {0, 0, 0, 0.5f});
    EXPECT_EQ((std::vector<uint8_t>{128, 0, 0, 255}), std::vector<uint8_t>(row, row + 4));
}

TEST_F(TexelAccess, QuantisingClampsOutOfRangeValuesAndNaN)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    uint8_t texel[4] = {};
    // NaN has no order, so a plain pair of comparisons could let it through to the integer
    // conversion, which is undefined for it. The expected result is 0 for NaN, for negative zero
    // and for minus infinity, and 255 for plus infinity.
    EncodeTexelFloat(texel, {nan, -0.0f, -inf, inf}, kTexFormatRGBA32);
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 255}), std::vector<uint8_t>(texel, texel + 4));
    // Values just outside 0 to 1 clamp to the ends. The last two scale to about 0.5 and 1.5 and
    // must give 1 and 2, so halves go up; rounding halves to even would give 0 for the first.
    EncodeTexelFloat(texel, {-1e-30f, 1.0f + 1e-6f, 0.5f / 255.0f, 1.5f / 255.0f}, kTexFormatRGBA32);
    EXPECT_EQ((std::vector<uint8_t>{0, 255, 1, 2}), std::vector<uint8_t>(texel, texel + 4));
    uint16_t word = 0;
    // The same rules hold for packed 4-bit channels. Only green is at its maximum, 15, and it sits
    // in bits 8 to 11, hence 0x0F00.
    EncodeTexelFloat(&word, {nan, inf, -inf, nan}, kTexFormatRGBA4444);
    EXPECT_EQ(0x0F00, word);
}

// The single-texel functions are the reference here: a run function may take a faster path per
// format, but must give the same bits and touch the same bytes.
TEST_F(TexelAccess, RunsOfTexelsCodeAsSingleTexelsDoAlongRowsAndDownColumns)
{
    const int32_t formats[] = {kTexFormatAlpha8, kTexFormatARGB4444, kTexFormatRGB24, kTexFormatRGBA32, kTexFormatARGB32,
        kTexFormatRGB565, kTexFormatBGR24, kTexFormatRGBA4444, kTexFormatBGRA32, kTexFormatRHalf, kTexFormatRGBAHalf,
        kTexFormatRGBAFloat, kTexFormatRGB9E5, kTexFormatABGR32, kTexFormatLuminance8, kTexFormatARGB1555};
    constexpr int64_t kCount = 7;
    for (const int32_t format : formats)
    {
        SCOPED_TRACE(format);
        const int64_t bpp = BytesPerPixelOfFormat(format);
        // A stride equal to the texel size is a packed row. The wider one leaves 5 bytes between
        // texels, as when stepping down a column, and also puts texels at odd addresses.
        for (const int64_t stride : {bpp, bpp + 5})
        {
            std::vector<uint8_t> bytes(size_t(stride * kCount));
            // Since 37 is odd, the pattern goes through all 256 byte values before it repeats: 11,
            // 48, 85 and so on.
            for (size_t i = 0; i < bytes.size(); ++i)
                bytes[i] = uint8_t(i * 37 + 11);
            FloatColorRGBA colors[kCount];
            DecodeTexelsFloat(bytes.data(), kCount, stride, format, colors);
            for (int64_t i = 0; i < kCount; ++i)
            {
                const FloatColorRGBA one = DecodeTexelFloat(bytes.data() + i * stride, format);
                // Comparing bits also works for NaN, which the pattern may produce in the float
                // and half formats and which is never equal to itself. It tells 0 from -0 too.
                EXPECT_EQ(0, std::memcmp(&one, &colors[i], sizeof(one))) << i;
                // The colours are changed so that encoding has to write something new. Green can
                // pass 1 here, which brings in the clamping of the formats limited to 0 to 1.
                colors[i] = {colors[i].r * 0.7f, colors[i].g + 0.1f, 1.0f - colors[i].b, colors[i].a * 0.3f};
            }
            // Both buffers start from the same bytes and are compared whole, so a run that writes
            // into the gaps between texels fails as well.
            std::vector<uint8_t> runs = bytes;
            std::vector<uint8_t> singles = bytes;
            EncodeTexelsFloat(runs.data(), kCount, stride, colors, format);
            for (int64_t i = 0; i < kCount; ++i)
                EncodeTexelFloat(singles.data() + i * stride, colors[i], format);
            EXPECT_EQ(singles, runs);
        }
    }
}

TEST_F(TexelAccess, BilinearSamplesMixTheFourWrappedTexelsForEveryFormat)
{
    // Against the four texels read one by one, wrapped by repeat or clamp: positions inside,
    // across each edge, far outside, and NaN.
    const int32_t formats[] = {kTexFormatAlpha8, kTexFormatRGB24, kTexFormatRGBA32, kTexFormatARGB32, kTexFormatRGB565,
        kTexFormatRGBA4444, kTexFormatBGRA32, kTexFormatRHalf, kTexFormatRGBAHalf, kTexFormatRGBAFloat, kTexFormatRGB9E5,
        kTexFormatLuminance8};
    const float positions[][2] = {{0.3f, 0.6f}, {0.99f, 0.01f}, {-0.2f, 1.3f}, {1e9f, -1e9f},
        {std::numeric_limits<float>::quiet_NaN(), 0.5f}, {0.0f, 0.0f}, {1.0f, 1.0f}};
    constexpr int32_t kWidth = 5, kHeight = 3;
    for (const int32_t format : formats)
    {
        SCOPED_TRACE(format);
        std::vector<uint8_t> level(size_t(kWidth * kHeight * BytesPerPixelOfFormat(format)));
        for (size_t i = 0; i < level.size(); ++i)
            level[i] = uint8_t(i * 53 + 19);
        for (const bool clamp : {false, true})
        {
            for (const auto& uv : positions)
            {
                // Texel i starts at i / size, with no half-texel shift: u = 0.99 on 5 columns is
                // 4.95, which mixes column 4 with its right neighbour at weight 0.95.
                const float fx = uv[0] * kWidth, fy = uv[1] * kHeight;
                // Taking the floor, not truncating, keeps the fraction in 0 to 1 for negative
                // positions: -0.25 gives 0.75.
                const float tx = fx - std::floor(fx), ty = fy - std::floor(fy);
                // Brings a floored position into a range where the conversion to int32_t is
                // defined. 1e9 * 5 is already beyond that type, and NaN has no integer value, so
                // it becomes 0.
                const auto index = [&](float f, int32_t size) {
                    if (std::isnan(f))
                        return 0;
                    // The limits lie one step outside the image on purpose. A position far to the
                    // left becomes -1, so its pair -1 and 0 both clamp to texel 0; a limit of 0
                    // would pair texels 0 and 1 and mix in a wrong one.
                    if (clamp)
                        return int32_t(std::clamp(f, -1.0f, float(size)));
                    // fmod keeps the sign, so -4 on 3 rows gives -1, which GetImageTexel then
                    // wraps to 2. For an infinite value fmod would return NaN, so that case gives
                    // 0.
                    return std::isfinite(f) ? int32_t(std::fmod(f, float(size))) : 0;
                };
                const int32_t x0 = index(std::floor(fx), kWidth), y0 = index(std::floor(fy), kHeight);
                FloatColorRGBA c[4];
                // Bit 0 of i selects the column and bit 1 the row, so c holds the upper-index row
                // after the lower one, each from left to right.
                for (int i = 0; i < 4; ++i)
                    c[i] = GetImageTexel(level.data(), kWidth, kHeight, format, clamp, clamp, x0 + (i & 1), y0 + (i >> 1));
                // Mixes along each row first and then between the rows. The order of the
                // operations matters, because another grouping could round differently and the
                // result is compared bit by bit.
                const auto mix = [&](float FloatColorRGBA::* ch) {
                    return (c[0].*ch * (1 - tx) + c[1].*ch * tx) * (1 - ty) + (c[2].*ch * (1 - tx) + c[3].*ch * tx) * ty;
                };
                const FloatColorRGBA expected = {mix(&FloatColorRGBA::r), mix(&FloatColorRGBA::g), mix(&FloatColorRGBA::b),
                    mix(&FloatColorRGBA::a)};
                const FloatColorRGBA sampled = SampleImageBilinear(level.data(), kWidth, kHeight, format, clamp, clamp, uv[0], uv[1]);
                EXPECT_EQ(0, std::memcmp(&expected, &sampled, sizeof(expected))) << uv[0] << ", " << uv[1] << (clamp ? " clamp" : " repeat");
            }
        }
    }
    // A format without a decoding reports once per texel of the footprint.
    LogCapture capture;
    // With a 1 x 1 image and clamping, all four reads fall on the same texel, yet four messages
    // are expected: each read reports for itself.
    uint8_t texel[16] = {};
    SampleImageBilinear(texel, 1, 1, kTexFormatYUV422, true, true, 0.5f, 0.5f);
    EXPECT_EQ(capture.Messages().size(), 4u);
}

TEST_F(TexelAccess, EncodingAndDecodingPerFormat)
{
    uint8_t texel[16] = {};
    EncodeTexelFloat(texel, {0.5f, 0.5f, 0.5f, 0.5f}, kTexFormatRGBA32);
    EXPECT_EQ((std::vector<uint8_t>{128, 128, 128, 128}), std::vector<uint8_t>(texel, texel + 4));
    uint16_t word = 0;
    // Alpha has a single bit here, the top one, and 0.5 rounds up to set it.
    EncodeTexelFloat(&word, {0.5f, 0.5f, 0.5f, 0.5f}, kTexFormatARGB1555);
    EXPECT_EQ(0x8000, word & 0x8000);

    // Round trips that return what was written.
    const FloatColorRGBA color = {0.25f, -3.0f, 1e5f, 0.75f};
    // Float channels are stored without clamping, so -3 and 1e5 have to come back exactly.
    EncodeTexelFloat(texel, color, kTexFormatARGBFloat);
    const FloatColorRGBA back = DecodeTexelFloat(texel, kTexFormatARGBFloat);
    EXPECT_EQ(color.r, back.r);
    EXPECT_EQ(color.g, back.g);
    EXPECT_EQ(color.b, back.b);
    EXPECT_EQ(color.a, back.a);
    // The three channels share one exponent, chosen by the largest. For 2.0 the step is 1/128, so
    // 2.0 is 256 steps and 0.5 is 64, both exact. Alpha is not compared, as the format stores
    // none.
    EncodeTexelFloat(texel, {2.0f, 0.5f, 0.0f, 1.0f}, kTexFormatRGB9E5);
    const FloatColorRGBA shared = DecodeTexelFloat(texel, kTexFormatRGB9E5);
    EXPECT_EQ(2.0f, shared.r);
    EXPECT_EQ(0.5f, shared.g);
    EXPECT_EQ(0.0f, shared.b);

    // Missing channels read as 1; Alpha8 as white.
    const float r = 0.125f;
    EXPECT_EQ(1.0f, DecodeTexelFloat(&r, kTexFormatRFloat).g);
    // 51 / 255 is 0.2. The same byte is then read as luminance, where it must appear in the colour
    // channels with an opaque alpha.
    const uint8_t alpha = 51;
    const FloatColorRGBA a8 = DecodeTexelFloat(&alpha, kTexFormatAlpha8);
    EXPECT_EQ(1.0f, a8.r);
    EXPECT_FLOAT_EQ(0.2f, a8.a);
    const ByteColorRGBA lum = DecodeTexel32(&alpha, kTexFormatLuminance8);
    EXPECT_EQ(51, lum.g);
    EXPECT_EQ(255, lum.a);
    // The fields are red 1, green 2 and blue 1. Widening repeats the top bits below the value: 1
    // << 3 | 1 >> 2 is 8 for the 5-bit channels, and 2 << 2 | 2 >> 4 is 8 for the 6-bit one.
    const uint16_t rgb565 = 0x0841;
    const ByteColorRGBA widened = DecodeTexel32(&rgb565, kTexFormatRGB565);
    EXPECT_EQ(8, widened.r);
    EXPECT_EQ(8, widened.g);
    EXPECT_EQ(8, widened.b);

    LogCapture capture;
    EXPECT_FALSE(EncodeTexelFloat(texel, color, kTexFormatDXT1));
    EXPECT_TRUE(capture.Contains("Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats"));
    // A refused read still returns a colour, white, so the log is the only sign of failure; a
    // refused write returns false. The two messages list different formats.
    const FloatColorRGBA refused = DecodeTexelFloat(texel, kTexFormatYUV422);
    EXPECT_EQ(1.0f, refused.r);
    EXPECT_TRUE(capture.Contains("Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, RGB24, Alpha8, RGBAFloat, RGBAHalf or one of supported compressed formats."));
}

TEST_F(TexelAccess, BilinearSamplingAtTexelCornersAndBetween)
{
    // 2x2 RGBA32 with red 0, 100, 200, 40.
    const uint8_t pixels[16] = {0, 0, 0, 255, 100, 0, 0, 255, 200, 0, 0, 255, 40, 0, 0, 255};
    // 0.5 * 2 is exactly 1, so the fraction is 0 and the neighbours that wrap to column 0 and row
    // 0 carry no weight.
    const FloatColorRGBA corner = SampleImageBilinear(pixels, 2, 2, kTexFormatRGBA32, false, false, 0.5f, 0.5f);
    EXPECT_FLOAT_EQ(40.0f / 255.0f, corner.r); // texel (1, 1)
    // 0.25 * 2 is 0.5 on both axes, so each texel weighs a quarter: 340 / 4 = 85.
    const FloatColorRGBA middle = SampleImageBilinear(pixels, 2, 2, kTexFormatRGBA32, false, false, 0.25f, 0.25f);
    EXPECT_FLOAT_EQ((0 + 100 + 200 + 40) / 4.0f / 255.0f, middle.r);
    // At u = 1 in repeat mode the second column wraps to column 0.
    const FloatColorRGBA wrapped = SampleImageBilinear(pixels, 2, 2, kTexFormatRGBA32, false, false, 1.0f, 0.0f);
    EXPECT_FLOAT_EQ(0.0f, wrapped.r);
}

TEST_F(TexelAccess, RectangleChecksAndMessages)
{
    uint8_t pixels[4 * 4 * 4] = {};
    std::vector<FloatColorRGBA> colors(16, FloatColorRGBA{1, 1, 1, 1});
    // One row type serves both tables. The count is the length of the colour array and matters for
    // writes only; the read rows leave it 0.
    struct Case
    {
        int32_t format, x, y, w, h;
        int64_t count;
        const char* message;
    };
    // Each row should be refused with its message. 65536 * 65536 is 2^32, which is 0 in 32 bits
    // and would pass as smaller than 16. BGRA32 is refused for writing although the message for
    // reads lists it.
    const Case writes[] = {
        {kTexFormatDXT5, 0, 0, 1, 1, 16, "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats"},
        {kTexFormatRGBA32, 0, 0, 0, 1, 16, "Width and height must be positive"},
        {kTexFormatRGBA32, 0, 0, 4, 4, 15, "Array size must be at least width*height"},
        {kTexFormatRGBA32, 0, 0, 65536, 65536, 16, "Array size must be at least width*height"},
        {kTexFormatRGBA32, -1, 0, 1, 1, 16, "Texture rectangle is out of bounds"},
        // 32-bit sums would wrap below the size and pass: they are compared in 64 bits.
        {kTexFormatRGBA32, INT32_MAX - 1, 0, 4, 1, 16, "Texture rectangle is out of bounds"},
        {kTexFormatRGBA32, 0, INT32_MAX, 1, 2, 16, "Texture rectangle is out of bounds"},
        {kTexFormatBGRA32, 0, 0, 1, 1, 16, "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats"},
    };
    for (const Case& c : writes)
    {
        SCOPED_TRACE(c.message);
        LogCapture capture;
        EXPECT_FALSE(SetImageRectangle(pixels, 4, 4, c.format, c.x, c.y, c.w, c.h, c.count, colors.data()));
        EXPECT_TRUE(capture.Contains(c.message));
        // A refusal has to come before the first byte is written. The assertion stops the test,
        // since later rows rely on the buffer still being zero.
        for (uint8_t b : pixels)
            ASSERT_EQ(0, b);
    }
    // The two colours are exactly width * height, the least that is accepted. They fill texels (1,
    // 2) and (2, 2); the checks look at the first of them and at (3, 2), just past the end.
    EXPECT_TRUE(SetImageRectangle(pixels, 4, 4, kTexFormatRGBA32, 1, 2, 2, 1, 2, colors.data()));
    EXPECT_EQ(255, pixels[(2 * 4 + 1) * 4]);
    EXPECT_EQ(0, pixels[(2 * 4 + 3) * 4]);

    // Reads also print the failing comparison. The sum 2147483647 + 2 must appear unwrapped: in 32
    // bits it would be negative and pass as less than 4. With both coordinates negative, the
    // expected text names y.
    const Case reads[] = {
        {kTexFormatRGBA32, 2, 2, 4, 4, 0, "Texture rectangle is out of bounds (2 + 4 > 4)"},
        {kTexFormatRGBA32, -3, -5, 1, 1, 0, "Texture rectangle is out of bounds (-5 < 0)"},
        {kTexFormatRGBA32, 1, 0, 4, 1, 0, "Texture rectangle is out of bounds (1 + 4 > 4)"},
        {kTexFormatRGBA32, INT32_MAX, 0, 2, 1, 0, "Texture rectangle is out of bounds (2147483647 + 2 > 4)"},
        {kTexFormatRGBA32, 0, 0, 1, -1, 0, "Width and height must be positive"},
        {kTexFormatETC1RGB, 0, 0, 1, 1, 0, "Cannot access pixel data of compressed texture formats which cannot be partially decompressed (such as Crunch)."},
        {kTexFormatRGHalf, 0, 0, 1, 1, 0, "Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, RGB24, Alpha8, RGBAFloat, RGBAHalf or one of supported compressed formats."},
    };
    for (const Case& c : reads)
    {
        SCOPED_TRACE(c.message);
        LogCapture capture;
        FloatColorRGBA out[16];
        EXPECT_FALSE(GetImageRectangle(pixels, 4, 4, c.format, c.x, c.y, c.w, c.h, out));
        EXPECT_TRUE(capture.Contains(c.message));
    }
}

TEST_F(TexelAccess, CompressedTexelsDecodeOnlyTheirBlocks)
{
    // An 8x8 DXT1 level of four blocks: only block (1, 1) is white.
    std::vector<uint8_t> level(4 * 8, 0);
    // Both end colours are 0xFFFF and every index is 0, which selects the first one. Blocks are
    // stored row by row, so (1, 1) is number 3, at byte 24; the zeroed blocks decode to black.
    const uint8_t white[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    std::memcpy(level.data() + 3 * 8, white, 8);
    // Dividing by the block side of 4 puts (5, 6) in block (1, 1), while (3, 6) below lies in
    // block (0, 1).
    const FloatColorRGBA texel = GetImageTexel(level.data(), 8, 8, kTexFormatDXT1, false, false, 5, 6);
    EXPECT_EQ(1.0f, texel.r);
    EXPECT_EQ(0.0f, GetImageTexel(level.data(), 8, 8, kTexFormatDXT1, false, false, 3, 6).r);
    ByteColorRGBA rectangle[4];
    // This 2 x 2 rectangle takes one texel from each of the four blocks, so each has to be cut and
    // placed separately.
    ASSERT_TRUE(GetImageRectangle32(level.data(), 8, 8, kTexFormatDXT1, 3, 3, 2, 2, rectangle));
    EXPECT_EQ(0, rectangle[0].r);   // (3, 3)
    EXPECT_EQ(255, rectangle[3].r); // (4, 4)
    EXPECT_EQ(255, rectangle[3].a);
}
} // namespace
