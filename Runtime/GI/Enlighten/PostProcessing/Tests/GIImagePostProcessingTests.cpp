/*
 * Runs the albedo and emission post-processing on tiny images built in memory and compares the
 * results with values worked out by hand. The usual path for bytes is to fill a ByteImage with
 * Set, let Processed size the output from the pass count and call PostProcessGIAlbedoImage, then
 * read texels back with At. The half-float cases work on plain vectors of 16-bit values instead.
 * The tests share no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/Formats/ImageView.h"
#include "Runtime/GI/Enlighten/PostProcessing/GIChartMap.h"
#include "Runtime/GI/Enlighten/PostProcessing/GIImagePostProcessing.h"
#include "Runtime/Math/HalfFloat.h"

namespace
{
// A packed RGBA8 image of width x height, all transparent black unless set.
struct ByteImage
{
    ByteImage(int32_t w, int32_t h) : width(w), height(h), texels(size_t(w) * h * 4, 0) {}

    void Set(int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
    {
        uint8_t* texel = &texels[(size_t(y) * width + x) * 4];
        texel[0] = r, texel[1] = g, texel[2] = b, texel[3] = a;
    }
    const uint8_t* At(int32_t x, int32_t y) const { return &texels[(size_t(y) * width + x) * 4]; }
    ImageView View() { return {4, width, height, width * 4, texels.data()}; }

    int32_t width;
    int32_t height;
    std::vector<uint8_t> texels;
};

ByteImage Processed(ByteImage& source, int32_t downsample, int32_t dilation, const GIChartMap* map = nullptr)
{
    // The shift halves the size once per pass, rounding down as the downsample does: 4 x 2 with
    // one pass gives 2 x 1.
    ByteImage out(source.width >> downsample, source.height >> downsample);
    EXPECT_TRUE(PostProcessGIAlbedoImage(source.View(), downsample, dilation, out.texels.data(), map));
    return out;
}
} // namespace

TEST(GIImageDilation, AnOpaqueTexelSpreadsOneRingPerPass)
{
    ByteImage image(9, 9);
    image.Set(4, 4, 200, 100, 50, 255);
    for (int32_t passes : {1, 2})
    {
        SCOPED_TRACE(passes);
        const ByteImage out = Processed(image, 0, passes);
        for (int32_t y = 0; y < 9; ++y)
        {
            for (int32_t x = 0; x < 9; ++x)
            {
                // The larger of the two axis distances decides, because a pass looks at the
                // diagonal neighbours too: one pass fills 3 x 3 texels, two fill 5 x 5.
                const bool inside = std::abs(x - 4) <= passes && std::abs(y - 4) <= passes;
                const uint8_t* texel = out.At(x, y);
                if (!inside)
                {
                    EXPECT_EQ(texel[3], 0) << x << ", " << y;
                    continue;
                }
                // Up to the single-precision error before the integer part is taken.
                EXPECT_NEAR(texel[0], 200, 1) << x << ", " << y;
                EXPECT_NEAR(texel[1], 100, 1);
                EXPECT_NEAR(texel[2], 50, 1);
                EXPECT_NEAR(texel[3], 255, 1);
            }
        }
    }
}

TEST(GIImageDilation, ContributorsAreWeightedByTheirAlpha)
{
    ByteImage image(3, 1);
    image.Set(0, 0, 255, 0, 0, 255);
    // Alpha 255 weighs 1 and 51 weighs 0.2, so the middle gets red 255 / 1.2 = 212.5 and blue 255
    // x 0.2 / 1.2 = 42.5, both truncated. Its alpha is the plain mean, (255 + 51) / 2 = 153.
    image.Set(2, 0, 0, 0, 255, 51);
    const ByteImage out = Processed(image, 0, 1);
    const uint8_t* filled = out.At(1, 0);
    EXPECT_EQ(filled[0], 212);
    EXPECT_EQ(filled[1], 0);
    EXPECT_EQ(filled[2], 42);
    EXPECT_EQ(filled[3], 153);
}

TEST(GIImageDilation, AChartBorderStopsIt)
{
    ByteImage image(3, 1);
    image.Set(0, 0, 255, 255, 255, 255);
    GIChartMap* map = CreateGIChartMap(3, 1);
    ASSERT_NE(map, nullptr);
    // The empty middle texel is alone in chart 2 while both neighbours are in chart 1, so the
    // opaque one may not contribute.
    map->m_ChartIds[0] = 1;
    map->m_ChartIds[1] = 2;
    map->m_ChartIds[2] = 1;
    const ByteImage limited = Processed(image, 0, 1, map);
    EXPECT_EQ(limited.At(1, 0)[3], 0) << "chart 2 has no opaque texel of its own";
    // A map of another size than the image is not the image's: dilation goes on without it.
    GIChartMap* other = CreateGIChartMap(2, 1);
    other->m_ChartIds[0] = 1;
    other->m_ChartIds[1] = 2;
    const ByteImage unlimited = Processed(image, 0, 1, other);
    EXPECT_EQ(unlimited.At(1, 0)[3], 255);
    DestroyGIChartMap(map);
    DestroyGIChartMap(other);
}

TEST(GIImageDilation, HalfTexelsKeepTheirFraction)
{
    std::vector<uint16_t> texels(3 * 4, 0);
    const float colour[4] = {0.3f, 0.6f, 1.5f, 1.0f};
    for (int c = 0; c < 4; ++c)
        texels[c] = FloatToHalf(colour[c]);
    std::vector<uint16_t> out(texels.size());
    const ImageView view{17, 3, 1, 3 * 8, texels.data()};
    // Texel 1 has a single contributor with alpha 1, so the weighted mean must give back exactly
    // the same halves.
    ASSERT_TRUE(PostProcessGIEmissionImage(view, 0, 1, out.data(), nullptr));
    for (int32_t x : {1})
    {
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(out[size_t(x) * 4 + c], FloatToHalf(colour[c])) << "channel " << c;
    }
    EXPECT_EQ(HalfToFloat(out[2 * 4 + 3]), 0.0f) << "two texels away: not reached in one pass";

    // A texel whose alpha is not a number counts as filled: it is copied as it is.
    std::vector<uint16_t> nan(4, FloatToHalf(0.25f));
    nan[3] = 0x7E00;
    std::vector<uint16_t> copied(4, 0);
    ASSERT_TRUE(PostProcessGIEmissionImage(ImageView{17, 1, 1, 8, nan.data()}, 0, 1, copied.data(), nullptr));
    // The vectors hold raw 16-bit patterns, so equality works here; compared as floats, a NaN
    // would differ even from itself.
    EXPECT_EQ(copied, nan);
}

TEST(GIImageDownsample, TakesTheTruncatedMeanOfEachBlock)
{
    ByteImage image(4, 4);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            image.Set(x, y, uint8_t(x + 4 * y), uint8_t(10 * y), 255, 255);
    // The lower right block is overwritten with values summing to 7, which tells truncation (1)
    // from rounding (2).
    image.Set(2, 2, 1, 1, 1, 1);
    image.Set(3, 2, 2, 2, 2, 2);
    image.Set(2, 3, 2, 2, 2, 2);
    image.Set(3, 3, 2, 2, 2, 2);
    const ByteImage out = Processed(image, 1, 0);
    // Block (0, 0): red 0, 1, 4, 5 -> 10 / 4 = 2; green 0, 0, 10, 10 -> 5.
    EXPECT_EQ(out.At(0, 0)[0], 2);
    EXPECT_EQ(out.At(0, 0)[1], 5);
    EXPECT_EQ(out.At(1, 0)[0], (2 + 3 + 6 + 7) / 4);
    // 1, 2, 2, 2 -> 7 / 4 = 1.
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(out.At(1, 1)[c], 1);

    std::vector<uint16_t> halves(4 * 4, FloatToHalf(0.0f));
    halves[0] = FloatToHalf(1.0f), halves[4] = FloatToHalf(0.5f), halves[8] = FloatToHalf(0.25f), halves[12] = FloatToHalf(0.25f);
    // Indices 0, 4, 8 and 12 are the first channel of the four texels: (1 + 0.5 + 0.25 + 0.25) / 4
    // = 0.5, written to the start of the same buffer.
    DownsampleGIImage(halves.data(), 2, 2, 2);
    EXPECT_EQ(HalfToFloat(halves[0]), 0.5f);
}

TEST(GIImagePostProcessing, NoPassesCopyAndATransparentImageStaysTransparent)
{
    ByteImage image(4, 2);
    image.Set(1, 1, 9, 8, 7, 6);
    image.Set(3, 0, 1, 0, 0, 0);  // transparent but coloured: copied as it is
    EXPECT_EQ(Processed(image, 0, 0).texels, image.texels);

    // With no alpha anywhere the weights sum to zero, and the result must still be plain zeros,
    // however many passes run.
    ByteImage empty(4, 4);
    for (int32_t passes : {1, 3})
    {
        const ByteImage out = Processed(empty, 1, passes);
        EXPECT_EQ(out.texels, std::vector<uint8_t>(2 * 2 * 4, 0));
    }
    // More passes than the image has halvings write only the halved size: nothing here.
    ByteImage tiny(2, 1);
    // 2 x 1 halves to 1 x 0 texels, so the call succeeds without touching the guard bytes.
    tiny.Set(0, 0, 1, 2, 3, 4);
    uint8_t guard[8] = {7, 7, 7, 7, 7, 7, 7, 7};
    EXPECT_TRUE(PostProcessGIAlbedoImage(tiny.View(), 1, 0, guard, nullptr));
    EXPECT_EQ(guard[0], 7);
    // An image of the wrong texel size or too short rows is refused.
    uint8_t destination[64];
    // Four texels of 4 bytes need rows of 16 bytes and the view gives 8, so the call must return
    // false.
    EXPECT_FALSE(PostProcessGIAlbedoImage(ImageView{4, 4, 4, 8, image.texels.data()}, 0, 1, destination, nullptr));
}
