/*
 * Checks the YCbCr to RGBA converter against expected pixels computed independently of it. Each
 * conversion test builds a Picture, hands its planes to a converter, and runs Convert into a
 * buffer prefilled with 0xAB, so that bytes the converter leaves alone can be told from bytes it
 * wrote. The expected values come from a hand-worked table, from ReferencePixel, or from libyuv
 * within a tolerance. Several tests repeat the same input on different SIMD and scalar paths and
 * require identical bytes. The remaining cases cover size limits and inputs that must be refused.
 */
#include <gtest/gtest.h>

#include <libyuv/convert_argb.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "Runtime/Video/Decoding/YCbCrToRGBAConverter.h"

namespace
{
// A 4:2:0 picture with planes of exactly the picture's size (so any over-read reaches past the
// vector under the address sanitizer) and an alpha plane.
struct Picture
{
    // Chroma sizes round up, so an odd last column or row still has a sample: 17 x 9 luma gets 9 x
    // 5 chroma. The alpha plane always has the luma plane's size.
    Picture(int32_t w, int32_t h) : width(w), height(h), chromaWidth((w + 1) / 2), chromaHeight((h + 1) / 2)
    {
        y.resize(static_cast<size_t>(width) * height);
        alpha.resize(y.size());
        cb.resize(static_cast<size_t>(chromaWidth) * chromaHeight);
        cr.resize(cb.size());
    }

    // Draws the planes in the order Y, Cb, Cr, alpha from the caller's generator. Changing the
    // order or adding a plane changes the data of every later picture drawn from that generator.
    void Fill(std::mt19937& random)
    {
        std::uniform_int_distribution<int> byte(0, 255);
        for (auto* plane : {&y, &cb, &cr, &alpha})
            for (uint8_t& value : *plane)
                value = static_cast<uint8_t>(byte(random));
    }

    // The planes are tightly packed, so each stride equals the plane's own width. Alpha is not
    // passed here; a test that wants it calls the converter's alpha setters afterwards.
    void SetPlanes(YCbCrToRGBAConverter& converter) const
    {
        converter.SetPlanes(y.data(), width, cb.data(), chromaWidth, cr.data(), chromaWidth, width, height);
    }

    int32_t width;
    int32_t height;
    int32_t chromaWidth;
    int32_t chromaHeight;
    std::vector<uint8_t> y, cb, cr, alpha;
};

// The conversion formulas evaluated directly, in wide integers with explicit clamping.
void ReferencePixel(int yValue, int cb, int cr, uint8_t out[3])
{
    // Clamping has to come before the narrowing cast: a result of 528 must become 255, whereas the
    // cast alone would wrap it to 16.
    const auto clamp = [](long long value) { return static_cast<uint8_t>(std::clamp<long long>(value, 0, 255)); };
    // All coefficients are scaled by 64, and the shift below removes that scale after the terms
    // are summed. Shifting each term on its own would truncate more than once and give different
    // results.
    const long long luma = 74LL * (yValue - 16);
    // Division rounding towards minus infinity is the arithmetic shift of the formulas.
    const auto shift = [](long long value) { return value >= 0 ? value / 64 : -((-value + 63) / 64); };
    // For a sum of -16 the shift gives -(79 / 64) = -1, where plain division would give 0. Both
    // clamp to 0, so the output bytes agree either way.
    out[0] = clamp(shift(luma + 102LL * (cr - 128)));
    out[1] = clamp(shift(luma - 25LL * (cb - 128) - 52LL * (cr - 128)));
    out[2] = clamp(shift(luma + 127LL * (cb - 128)));
}

// Returns the whole buffer, padding included, so that callers can inspect bytes outside the
// converted area. The padding is counted in bytes per row, not in pixels.
std::vector<uint8_t> Convert(const YCbCrToRGBAConverter& converter, int32_t width, int32_t height,
    YCbCrToRGBAConverter::Path path, int32_t padding = 0)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(4 * width + padding) * height, 0xAB);
    VideoImage image;
    image.width = width;
    image.height = height;
    image.rowStride = 4 * width + padding;
    image.data = pixels.data();
    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
    // returning void. After a failure the caller still receives the buffer and goes on comparing
    // it.
    EXPECT_TRUE(converter.Convert(image, path));
    return pixels;
}
}

TEST(YCbCrToRGBAConverterTests, KnownColoursOnEveryPath)
{
    struct Case
    {
        uint8_t y, cb, cr;
        uint8_t r, g, b;
    };
    // Each row can be worked by hand. For Y, Cb and Cr all 0, luma is 74 * -16 = -1184 and green
    // is -1184 + 3200 + 6656 = 8672, which shifts to 135; red and blue are negative and clamp to
    // 0.
    const Case cases[] = {
        {16, 128, 128, 0, 0, 0},
        {235, 128, 128, 253, 253, 253},  // 16206 >> 6, not 255
        {255, 255, 128, 255, 226, 255},  // blue saturates (past 16 bits in the SIMD sum)
        {255, 255, 255, 255, 123, 255},
        {0, 0, 0, 0, 135, 0},
        {81, 90, 240, 253, 0, 0},  // green and blue shift to -1 and clamp to 0
    };
    for (const Case& c : cases)
    {
        // The casts make the message print numbers; a uint8_t would be streamed as a character.
        SCOPED_TRACE(testing::Message() << "Y " << int(c.y) << " Cb " << int(c.cb) << " Cr " << int(c.cr));
        // 16 × 2 is two whole SIMD groups; 3 × 2 is scalar only.
        for (int32_t width : {16, 3})
        {
            Picture picture(width, 2);
            std::fill(picture.y.begin(), picture.y.end(), c.y);
            std::fill(picture.cb.begin(), picture.cb.end(), c.cb);
            std::fill(picture.cr.begin(), picture.cr.end(), c.cr);
            YCbCrToRGBAConverter converter;
            picture.SetPlanes(converter);
            for (auto path : {YCbCrToRGBAConverter::kFastest, YCbCrToRGBAConverter::kScalarOnly, YCbCrToRGBAConverter::kWithoutAVX2})
            {
                const std::vector<uint8_t> pixels = Convert(converter, width, 2, path);
                for (int32_t i = 0; i < width * 2; ++i)
                {
                    // Comparing int vectors checks four channels at once and prints them as
                    // numbers. The extra parentheses keep the commas inside the braces from
                    // splitting the macro's arguments. Alpha must be 255 because no alpha source
                    // was set.
                    ASSERT_EQ((std::vector<int>{c.r, c.g, c.b, 255}),
                        (std::vector<int>{pixels[4 * i], pixels[4 * i + 1], pixels[4 * i + 2], pixels[4 * i + 3]}))
                        << "pixel " << i << " width " << width << " path " << path;
                }
            }
        }
    }
}

TEST(YCbCrToRGBAConverterTests, EveryWidthAndAlphaLayoutMatchesTheFormulasOnEveryPath)
{
    enum Layout
    {
        kOpaque,
        kOwnPlane,
        kBeside,
    };
    // The fixed seed gives the same pictures on each run, so a failure can be reproduced.
    std::mt19937 random(20270102);
    // Widths that end in each mix of sixteen-wide groups, eight-wide groups and single pixels.
    for (int32_t width : {1, 2, 7, 8, 9, 15, 16, 17, 24, 25, 31, 32, 33, 40, 47, 48})
    {
        for (int32_t height : {1, 2, 3, 5})
        {
            for (Layout layout : {kOpaque, kOwnPlane, kBeside})
            {
                SCOPED_TRACE(testing::Message() << width << " x " << height << " layout " << layout);
                // Alpha beside the picture doubles the planes' width.
                const int32_t planeWidth = layout == kBeside ? 2 * width : width;
                Picture picture(planeWidth, height);
                picture.Fill(random);
                YCbCrToRGBAConverter converter;
                picture.SetPlanes(converter);
                if (layout == kOwnPlane)
                    converter.SetAlphaPlane(picture.alpha.data(), planeWidth, planeWidth, height);
                else if (layout == kBeside)
                    converter.SetAlphaBesidePicture();
                // The colour width must come out as the requested width in all three layouts,
                // including the one where the planes are twice as wide.
                ASSERT_EQ(width, converter.GetColourWidth());

                // Twelve bytes of padding make the row stride differ from the pixel width, so code
                // that confuses the two fails from the second row on.
                const std::vector<uint8_t> fast = Convert(converter, width, height, YCbCrToRGBAConverter::kFastest, 12);
                const std::vector<uint8_t> scalar = Convert(converter, width, height, YCbCrToRGBAConverter::kScalarOnly, 12);
                const std::vector<uint8_t> narrow = Convert(converter, width, height, YCbCrToRGBAConverter::kWithoutAVX2, 12);
                // These comparisons cover the padding too. That is why the checks against the
                // formulas and the padding below need to look only at the fast result.
                ASSERT_EQ(scalar, fast) << "the SIMD and scalar paths differ";
                ASSERT_EQ(scalar, narrow) << "the eight-wide SIMD and scalar paths differ";
                for (int32_t row = 0; row < height; ++row)
                {
                    for (int32_t x = 0; x < width; ++x)
                    {
                        // One chroma sample serves a 2 x 2 block of pixels: row 3, column 5 reads
                        // chroma row 1, column 2.
                        const size_t chroma = static_cast<size_t>(row / 2) * picture.chromaWidth + x / 2;
                        const size_t luma = static_cast<size_t>(row) * planeWidth + x;
                        uint8_t expected[4] = {};
                        ReferencePixel(picture.y[luma], picture.cb[chroma], picture.cr[chroma], expected);
                        // Alpha beside the picture is the raw luma byte one colour width to the
                        // right. It is expected unchanged, without the offset and scale that
                        // colour luma goes through.
                        expected[3] = layout == kOpaque ? 255 : (layout == kOwnPlane ? picture.alpha[luma] : picture.y[luma + width]);
                        // With width 3 a row takes 4 * 3 + 12 = 24 bytes, so pixel 2 of row 1
                        // starts at byte 32.
                        const uint8_t* actual = &fast[static_cast<size_t>(row) * (4 * width + 12) + 4 * x];
                        ASSERT_EQ((std::vector<int>(expected, expected + 4)), (std::vector<int>(actual, actual + 4)))
                            << "pixel " << x << ", " << row;
                    }
                    // The padding after each row stays untouched.
                    for (int32_t pad = 0; pad < 12; ++pad)
                        ASSERT_EQ(0xAB, fast[static_cast<size_t>(row) * (4 * width + 12) + 4 * width + pad]);
                }
            }
        }
    }
}

TEST(YCbCrToRGBAConverterTests, ConvertsWithinTheSmallerOfImageAndPicture)
{
    std::mt19937 random(7);
    struct Case
    {
        const char* name;
        int32_t pictureWidth, pictureHeight;
        int32_t imageWidth, imageHeight;
        bool alphaBeside;
        int32_t convertedWidth, convertedHeight;
    };
    // The converted size is the smaller of picture and image on each axis, after halving the
    // picture's width for split alpha. A 30-wide split picture offers 15 colour columns, so a
    // 20-wide image is filled only up to column 15.
    const Case cases[] = {
        {"picture smaller than the image", 24, 10, 40, 16, false, 24, 10},
        {"picture larger than the image", 40, 16, 24, 10, false, 24, 10},
        {"odd picture in a larger image", 17, 9, 32, 12, false, 17, 9},
        {"split alpha narrower than twice the image", 30, 8, 20, 8, true, 15, 8},
        {"split alpha of the image's width", 40, 8, 20, 8, true, 20, 8},
        {"split alpha wider than the image", 40, 8, 12, 6, true, 12, 6},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Picture picture(c.pictureWidth, c.pictureHeight);
        picture.Fill(random);
        YCbCrToRGBAConverter converter;
        picture.SetPlanes(converter);
        if (c.alphaBeside)
            converter.SetAlphaBesidePicture();
        const std::vector<uint8_t> pixels = Convert(converter, c.imageWidth, c.imageHeight, YCbCrToRGBAConverter::kFastest);
        const std::vector<uint8_t> scalar = Convert(converter, c.imageWidth, c.imageHeight, YCbCrToRGBAConverter::kScalarOnly);
        EXPECT_EQ(scalar, pixels);
        for (int32_t row = 0; row < c.imageHeight; ++row)
        {
            for (int32_t x = 0; x < c.imageWidth; ++x)
            {
                const uint8_t* pixel = &pixels[4 * (static_cast<size_t>(row) * c.imageWidth + x)];
                const bool converted = x < c.convertedWidth && row < c.convertedHeight;
                if (!converted)
                {
                    // All four bytes must still hold the fill value; even alpha may not be written
                    // outside the converted area.
                    ASSERT_EQ((std::vector<int>{0xAB, 0xAB, 0xAB, 0xAB}), (std::vector<int>(pixel, pixel + 4)))
                        << "pixel " << x << ", " << row << " lies outside the picture";
                    continue;
                }
                // Source rows advance by the picture's width while the output index above uses the
                // image's width, and the two differ in every case here.
                const size_t luma = static_cast<size_t>(row) * c.pictureWidth + x;
                const size_t chroma = static_cast<size_t>(row / 2) * picture.chromaWidth + x / 2;
                uint8_t expected[3] = {};
                ReferencePixel(picture.y[luma], picture.cb[chroma], picture.cr[chroma], expected);
                ASSERT_EQ((std::vector<int>(expected, expected + 3)), (std::vector<int>(pixel, pixel + 3)));
                if (c.alphaBeside)
                {
                    ASSERT_EQ(picture.y[luma + c.pictureWidth / 2], pixel[3]);
                }
            }
        }
    }
}

TEST(YCbCrToRGBAConverterTests, AnAlphaPlaneSmallerThanThePictureBoundsTheConversion)
{
    std::mt19937 random(11);
    Picture picture(24, 12);
    picture.Fill(random);
    // The value 77 differs from the fill value 0xAB, so the alpha byte alone shows whether a pixel
    // was converted.
    const std::vector<uint8_t> alpha(16 * 6, 77);  // a separate alpha stream at a smaller size
    YCbCrToRGBAConverter converter;
    picture.SetPlanes(converter);
    converter.SetAlphaPlane(alpha.data(), 16, 16, 6);
    const std::vector<uint8_t> pixels = Convert(converter, 24, 12, YCbCrToRGBAConverter::kFastest);
    for (int32_t row = 0; row < 12; ++row)
        for (int32_t x = 0; x < 24; ++x)
        {
            const uint8_t a = pixels[4 * (static_cast<size_t>(row) * 24 + x) + 3];
            ASSERT_EQ(x < 16 && row < 6 ? 77 : 0xAB, a) << "pixel " << x << ", " << row;
        }
}

TEST(YCbCrToRGBAConverterTests, NothingToConvertAnswersFalse)
{
    Picture picture(8, 8);
    uint8_t pixels[4 * 8 * 8] = {};
    VideoImage image{8, 8, 32, pixels};
    YCbCrToRGBAConverter empty;
    EXPECT_FALSE(empty.Convert(image));
    YCbCrToRGBAConverter converter;
    // With valid planes set, the refusals that follow can come only from the image passed in.
    picture.SetPlanes(converter);
    VideoImage noData{8, 8, 32, nullptr};
    EXPECT_FALSE(converter.Convert(noData));
    VideoImage zeroWidth{0, 8, 32, pixels};
    EXPECT_FALSE(converter.Convert(zeroWidth));
    // Eight pixels need 32 bytes, and a stride of 16 holds only four.
    VideoImage shortRows{8, 8, 16, pixels};
    EXPECT_FALSE(converter.Convert(shortRows)) << "rows narrower than the pixels they hold";
    // Split alpha over a one-sample-wide picture leaves no colour column.
    Picture narrow(1, 4);
    YCbCrToRGBAConverter beside;
    narrow.SetPlanes(beside);
    beside.SetAlphaBesidePicture();
    EXPECT_FALSE(beside.Convert(image));
}

// The formulas truncate instead of rounding and take 127 for blue's 2.018 × 64: over every
// (Y, Cb, Cr) they stay within 3 of libyuv's BT.601 conversion, and above 2 for about 1.5 % of them.
TEST(YCbCrToRGBAConverterTests, AgreesWithLibyuvWithinThreePerChannel)
{
    std::mt19937 random(1000);
    int maxDifference = 0;
    for (int frame = 0; frame < 1000; ++frame)
    {
        // Widths run from 8 to 36 and heights from 2 to 8. As 29 and 7 share no factor, the 1000
        // frames reach all 203 combinations.
        const int32_t width = 8 + frame % 29;
        const int32_t height = 2 + frame % 7;
        Picture picture(width, height);
        picture.Fill(random);
        YCbCrToRGBAConverter converter;
        picture.SetPlanes(converter);
        const std::vector<uint8_t> ours = Convert(converter, width, height, YCbCrToRGBAConverter::kFastest);
        std::vector<uint8_t> theirs(ours.size());
        // libyuv names formats by the little-endian word, so its ABGR is R, G, B, A in memory, the
        // same byte order as the converter's output.
        ASSERT_EQ(0, libyuv::I420ToABGR(picture.y.data(), width, picture.cb.data(), picture.chromaWidth, picture.cr.data(),
                         picture.chromaWidth, theirs.data(), 4 * width, width, height));
        for (size_t i = 0; i < ours.size(); ++i)
            maxDifference = std::max(maxDifference, std::abs(int(ours[i]) - int(theirs[i])));
    }
    EXPECT_LE(maxDifference, 3);
}
