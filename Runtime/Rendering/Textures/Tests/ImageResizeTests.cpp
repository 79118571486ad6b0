/*
 * Checks the float image resampler in two ways. For the filters that stb_image_resize also offers,
 * both resize the same generated images and must agree closely. The non-negative Mitchell kernel
 * has no counterpart there, so it is tested through its own properties: no negative weight, an
 * integral of 1 and no undershoot at a hard edge.
 */
#include "Runtime/Rendering/Textures/ImageResize.h"

#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>
#include <stb_image_resize.h>

namespace
{
struct Size
{
    int sourceWidth, sourceHeight, destinationWidth, destinationHeight;
};

// The fixed seed gives the same image on each run, so a failure can be repeated.
std::vector<float> TestImage(int width, int height, int channels, uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    std::vector<float> pixels(size_t(width) * size_t(height) * size_t(channels));
    for (float& p : pixels)
        p = value(random);
    // A hard edge too, where the kernels' lobes show.
    for (int y = 0; y < height; ++y)
        for (int x = width / 2; x < width; ++x)
            pixels[(size_t(y) * size_t(width) + size_t(x)) * size_t(channels)] = 4.0f;
    return pixels;
}

TEST(ImageResize, TheOwnResamplerMatchesTheLibraryOnTheFiltersBothOffer)
{
    // Covers shrinking, growing, shrinking one axis while growing the other, and reducing to a
    // single pixel.
    const Size sizes[] = {{64, 64, 32, 32}, {17, 9, 5, 3}, {8, 8, 20, 13}, {30, 7, 11, 21}, {3, 3, 1, 1}};
    struct Filters
    {
        ResampleKernel ours;
        stbir_filter theirs;
    };
    const Filters filters[] = {{kResampleMitchell, STBIR_FILTER_MITCHELL}, {kResampleCubicBSpline, STBIR_FILTER_CUBICBSPLINE}};
    for (const Size& size : sizes)
        for (const Filters& filter : filters)
            for (bool sRGB : {false, true})
            {
                SCOPED_TRACE(testing::Message() << size.sourceWidth << "x" << size.sourceHeight << " to "
                                                << size.destinationWidth << "x" << size.destinationHeight << " filter "
                                                << filter.ours << (sRGB ? " sRGB" : " linear"));
                const int channels = 4;
                const std::vector<float> source = TestImage(size.sourceWidth, size.sourceHeight, channels, 77);
                std::vector<float> ours(size_t(size.destinationWidth) * size_t(size.destinationHeight) * channels);
                std::vector<float> theirs(ours.size());
                // Row strides are in bytes, 4 for each float; the library call below passes 0 for
                // tightly packed rows. Channel 3 is alpha in both calls.
                ResampleFloatImage(source.data(), size.sourceWidth, size.sourceHeight, size.sourceWidth * channels * 4,
                    ours.data(), size.destinationWidth, size.destinationHeight, size.destinationWidth * channels * 4,
                    channels, 3, filter.ours, filter.ours, sRGB);
                // The premultiplied flag stops the library from weighting colours by alpha, and
                // clamped edges set how it reads beyond the border. Both affect the result, so
                // changing either breaks the comparison.
                ASSERT_TRUE(stbir_resize(source.data(), size.sourceWidth, size.sourceHeight, 0, theirs.data(),
                    size.destinationWidth, size.destinationHeight, 0, STBIR_TYPE_FLOAT, channels, 3,
                    STBIR_FLAG_ALPHA_PREMULTIPLIED, STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP, filter.theirs, filter.theirs,
                    sRGB ? STBIR_COLORSPACE_SRGB : STBIR_COLORSPACE_LINEAR, nullptr));
                float worst = 0.0f;
                for (size_t i = 0; i < ours.size(); ++i)
                    worst = std::max(worst, std::fabs(ours[i] - theirs[i]));
                EXPECT_LT(worst, 1e-4f);
            }
}

TEST(ImageResize, TheNonNegativeMitchellKernelNeverWeighsBelowZero)
{
    float integral = 0.0f;
    // Samples from -4 to 4 in steps of 0.001, well past the kernel's edge at 2, so the sum of k /
    // 1000 approximates the whole integral.
    for (int i = -4000; i <= 4000; ++i)
    {
        const float t = float(i) / 1000.0f;
        const float k = EvaluateResampleKernel(kResampleNonNegativeMitchell, t);
        EXPECT_GE(k, 0.0f) << t;
        integral += k / 1000.0f;
    }
    EXPECT_NEAR(1.0f, integral, 1e-3f);
    // At 1.5 the standard kernel is about -0.035.
    EXPECT_LT(EvaluateResampleKernel(kResampleMitchell, 1.5f), 0.0f); // the standard kernel dips below zero
    EXPECT_EQ(0.0f, EvaluateResampleKernel(kResampleNonNegativeMitchell, 2.0f));

    // Shrinking a non-negative image with it gives no negative value, where Mitchell would overshoot.
    std::vector<float> source(16 * 1, 0.0f);
    for (int x = 8; x < 16; ++x)
        source[size_t(x)] = 100.0f;
    std::vector<float> out(5);
    // One channel of 16 floats gives a 64-byte row, and the 5 output floats take 20. The alpha
    // index of -1 means there is no alpha channel.
    ResampleFloatImage(source.data(), 16, 1, 64, out.data(), 5, 1, 20, 1, -1, kResampleNonNegativeMitchell,
        kResampleCubicBSpline, false);
    for (float v : out)
        EXPECT_GE(v, 0.0f);
    // The same step from 0 to 100 goes through the standard kernel to show that this input does
    // provoke undershoot; otherwise the check above could pass on harmless data.
    ResampleFloatImage(source.data(), 16, 1, 64, out.data(), 5, 1, 20, 1, -1, kResampleMitchell, kResampleCubicBSpline, false);
    // Starting at 0 means that only a truly negative output can satisfy the last expectation.
    float lowest = 0.0f;
    for (float v : out)
        lowest = std::min(lowest, v);
    EXPECT_LT(lowest, 0.0f);
}
} // namespace
