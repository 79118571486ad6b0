#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Particles/Modules/Noise/NoisePreview.h"
#include "Runtime/Particles/Modules/NoiseModule.h"
#include "Runtime/Rendering/Textures/TexelAccess.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
// The picture's field written out once more from the formulas: improved gradient noise in three
// dimensions, its derivative along the first coordinate, summed over octaves. One texel at a time.
class PreviewOracle
{
public:
    PreviewOracle()
    {
        static const int kReference[256] = {151, 160, 137, 91, 90, 15, 131, 13, 201, 95, 96, 53, 194, 233, 7, 225, 140, 36,
            103, 30, 69, 142, 8, 99, 37, 240, 21, 10, 23, 190, 6, 148, 247, 120, 234, 75, 0, 26, 197, 62, 94, 252, 219, 203,
            117, 35, 11, 32, 57, 177, 33, 88, 237, 149, 56, 87, 174, 20, 125, 136, 171, 168, 68, 175, 74, 165, 71, 134, 139,
            48, 27, 166, 77, 146, 158, 231, 83, 111, 229, 122, 60, 211, 133, 230, 220, 105, 92, 41, 55, 46, 245, 40, 244, 102,
            143, 54, 65, 25, 63, 161, 1, 216, 80, 73, 209, 76, 132, 187, 208, 89, 18, 169, 200, 196, 135, 130, 116, 188, 159,
            86, 164, 100, 109, 198, 173, 186, 3, 64, 52, 217, 226, 250, 124, 123, 5, 202, 38, 147, 118, 126, 255, 82, 85, 212,
            207, 206, 59, 227, 47, 16, 58, 17, 182, 189, 28, 42, 223, 183, 170, 213, 119, 248, 152, 2, 44, 154, 163, 70, 221,
            153, 101, 155, 167, 43, 172, 9, 129, 22, 39, 253, 19, 98, 108, 110, 79, 113, 224, 232, 178, 185, 112, 104, 218,
            246, 97, 228, 251, 34, 242, 193, 238, 210, 144, 12, 191, 179, 162, 241, 81, 51, 145, 235, 249, 14, 239, 107, 49,
            192, 214, 31, 181, 199, 106, 157, 184, 84, 204, 176, 115, 121, 50, 45, 127, 4, 150, 254, 138, 236, 205, 93, 222,
            114, 67, 29, 24, 72, 243, 141, 128, 195, 78, 66, 215, 61, 156, 180};
        for (int i = 0; i < 512; ++i)
            p[i] = kReference[i & 255];
    }

    // d/dx of the three-dimensional noise at frequency f, times f.
    double Derivative(const float c[3], float f) const
    {
        int cell[3];
        double t[3];
        for (int k = 0; k < 3; ++k)
        {
            const float u = c[k] * f;
            const float i = std::floor(u);
            t[k] = double(u - i);
            cell[k] = int(i) & 255;
        }
        const int a = p[cell[0]] + cell[1], aa = p[a] + cell[2], ab = p[a + 1] + cell[2];
        const int b = p[cell[0] + 1] + cell[1], ba = p[b] + cell[2], bb = p[b + 1] + cell[2];
        const int hashes[2][2][2] = {{{p[aa], p[aa + 1]}, {p[ab], p[ab + 1]}}, {{p[ba], p[ba + 1]}, {p[bb], p[bb + 1]}}};
        const double w[3] = {Fade(t[0]), Fade(t[1]), Fade(t[2])};
        double gradient = 0.0, difference = 0.0;
        for (int y = 0; y < 2; ++y)
            for (int z = 0; z < 2; ++z)
            {
                const double weightYZ = (y ? w[1] : 1.0 - w[1]) * (z ? w[2] : 1.0 - w[2]);
                double q[2];
                for (int x = 0; x < 2; ++x)
                {
                    const int* g = kGradients[hashes[x][y][z] & 15];
                    gradient += (x ? w[0] : 1.0 - w[0]) * weightYZ * g[0];
                    q[x] = g[0] * (t[0] - x) + g[1] * (t[1] - y) + g[2] * (t[2] - z);
                }
                difference += weightYZ * (q[1] - q[0]);
            }
        const double fadeSlope = 30.0 * t[0] * t[0] * ((t[0] - 2.0) * t[0] + 1.0);
        return double(f) * (gradient + fadeSlope * difference);
    }

    double Fractal(const float c[3], float f, int octaves, float frequencyMultiplier, float amplitudeMultiplier) const
    {
        double sum = Derivative(c, f), amplitude = 1.0, total = 1.0;
        float frequency = f;
        for (int octave = 1; octave < octaves; ++octave)
        {
            amplitude *= amplitudeMultiplier;
            frequency *= frequencyMultiplier;
            total += amplitude;
            sum += amplitude * Derivative(c, frequency);
        }
        return sum / total;
    }

private:
    static double Fade(double t) { return t * t * t * ((6.0 * t - 15.0) * t + 10.0); }
    static constexpr int kGradients[16][3] = {{1, 1, 0}, {-1, 1, 0}, {1, -1, 0}, {-1, -1, 0}, {1, 0, 1}, {-1, 0, 1}, {1, 0, -1},
        {-1, 0, -1}, {0, 1, 1}, {0, -1, 1}, {0, 1, -1}, {0, -1, -1}, {1, 1, 0}, {-1, 1, 0}, {0, -1, 1}, {0, -1, -1}};
    int p[512];
};

class NoisePreviewTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        m_TempBytes = GetMemoryManager().GetLiveBytes(kMemTempAlloc);
    }
    void TearDown() override
    {
        for (Texture2D* texture : m_Textures)
            DestroyObjectInstance(texture);
        EXPECT_EQ(GetMemoryManager().GetLiveBytes(kMemTempAlloc), m_TempBytes) << "TempAlloc left behind";
    }
    Texture2D& Texture(int32_t width, int32_t height)
    {
        auto* texture = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
        m_Textures.push_back(texture);
        EXPECT_TRUE(texture->Resize(width, height, kTexFormatRGBA32, false));
        return *texture;
    }
    static std::vector<FloatColorRGBA> Pixels(const Texture2D& texture)
    {
        std::vector<FloatColorRGBA> out(size_t(texture.GetWidth()) * size_t(texture.GetHeight()));
        EXPECT_TRUE(texture.GetPixels(0, 0, texture.GetWidth(), texture.GetHeight(), 0, out.data(), 0));
        return out;
    }
    // Three octaves in three dimensions, each third of the width with a strength of its own.
    static void Configure(NoiseModule& m)
    {
        m.quality = 2;
        m.octaves = 3;
        m.octaveMultiplier = 0.6f;
        m.octaveScale = 2.5f;
        m.frequency = 1.5f;
        m.damping = true;
        m.separateAxes = true;
        m.strength.Reset(kMinMaxCurveScalar, 0.5f);
        m.strengthY.Reset(kMinMaxCurveScalar, 1.25f);
        m.strengthZ.Reset(kMinMaxCurveScalar, -2.0f);
        m.runningValue = 0.3f;
    }

    std::vector<Texture2D*> m_Textures;
    int64_t m_TempBytes = 0;
};

TEST_F(NoisePreviewTest, EachTexelIsTheFieldsDerivativeScaledByItsThirdsStrength)
{
    NoiseModule m;
    Configure(m);
    std::vector<FloatColorRGBA> got(256 * 96);
    ASSERT_TRUE(DrawNoisePreview(m, 256, 96, got.data()));
    const PreviewOracle oracle;
    const float strengths[3] = {0.5f, 1.25f, -2.0f};
    const float inverse = 1.0f / 1.5f;
    size_t greyLevels = 0;
    float previous = -1.0f;
    for (int32_t y = 0; y < 96; ++y)
        for (int32_t x = 0; x < 256; ++x)
        {
            // Columns in groups of four take the band of the group's first column.
            const int32_t band = std::min((x & ~3) / (256 / 3), 2);
            const float c[3] = {5.0f * (float(x) / 256.0f), 5.0f * (float(y) / 96.0f), 5.0f * 0.3f};
            const double v = oracle.Fractal(c, 1.5f, 3, 2.5f, 0.6f) * strengths[band] * inverse * inverse;
            const double grey = std::clamp(0.5 * v + 0.5, 0.0, 1.0);
            const FloatColorRGBA& texel = got[size_t(y) * 256 + size_t(x)];
            ASSERT_NEAR(texel.r, grey, 2e-5) << x << ", " << y;
            ASSERT_EQ(texel.g, texel.r);
            ASSERT_EQ(texel.b, texel.r);
            ASSERT_EQ(texel.a, 1.0f);
            greyLevels += texel.r != previous;
            previous = texel.r;
        }
    EXPECT_GT(greyLevels, 10000u) << "a picture of a field, not of a constant";

    // The texture receives the same picture, level 0, and stays readable.
    Texture2D& texture = Texture(256, 96);
    m.GeneratePreviewTexture(texture);
    const std::vector<FloatColorRGBA> stored = Pixels(texture);
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_NEAR(stored[i].r, got[i].r, 0.5f / 255.0f + 1e-6f) << i;
}

// The bands run as jobs: the race detector builds this suite.
using NoisePreviewConcurrencyTest = NoisePreviewTest;

TEST_F(NoisePreviewConcurrencyTest, TheBandsGiveTheSameBytesInlineAndOnThreeWorkers)
{
    NoiseModule m;
    Configure(m);
    m.remapEnabled = true;
    m.remapY.Reset(kMinMaxCurveTwoScalars, 0.25f);
    std::vector<FloatColorRGBA> inline_(256 * 96), workers(256 * 96);
    ASSERT_TRUE(DrawNoisePreview(m, 256, 96, inline_.data()));
    CreateJobQueue("Noise Preview Test Jobs", "Noise Preview Worker", 3);
    ASSERT_TRUE(DrawNoisePreview(m, 256, 96, workers.data()));
    DestroyJobQueue();
    EXPECT_EQ(std::memcmp(inline_.data(), workers.data(), inline_.size() * sizeof(FloatColorRGBA)), 0);
    // The middle third remaps to its curve's maximum (0.25) whatever the field: grey 0.625.
    EXPECT_EQ(inline_[size_t(40) * 256 + 128].r, 0.625f);
}

TEST_F(NoisePreviewTest, WithoutStrengthOrSeparateAxesThePictureIsUniformOrOneBand)
{
    NoiseModule m;
    Configure(m);
    m.strength.Reset(kMinMaxCurveScalar, 0.0f);
    std::vector<FloatColorRGBA> pixels(48 * 12);
    m.separateAxes = false;
    ASSERT_TRUE(DrawNoisePreview(m, 48, 12, pixels.data()));
    for (const FloatColorRGBA& texel : pixels)
        ASSERT_EQ(texel.r, 0.5f) << "no strength is the grey between the extremes, in every band";
    m.remapEnabled = true;
    m.remapX.Reset(kMinMaxCurveScalar, -0.5f);
    ASSERT_TRUE(DrawNoisePreview(m, 48, 12, pixels.data()));
    for (const FloatColorRGBA& texel : pixels)
        ASSERT_EQ(texel.r, 0.25f) << "the remap's value turned to grey";
}

TEST_F(NoisePreviewTest, SizesTheBandsCannotCoverAreRefusedAndNothingIsWritten)
{
    NoiseModule m;
    Configure(m);
    struct Case
    {
        int32_t width;
        int32_t height;
    };
    for (const Case c : {Case{255, 96}, Case{256, 95}, Case{8, 6}, Case{2, 12}})
    {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        Texture2D& texture = Texture(c.width, c.height);
        const std::vector<FloatColorRGBA> before = Pixels(texture);
        LogCapture capture;
        m.GeneratePreviewTexture(texture);
        EXPECT_EQ(capture.CountContaining("Noise preview texture width must be a multiple of 4 and height a multiple of 12"), 1u);
        const std::vector<FloatColorRGBA> after = Pixels(texture);
        EXPECT_EQ(std::memcmp(before.data(), after.data(), before.size() * sizeof(FloatColorRGBA)), 0);
    }
    // An unknown quality draws nothing either.
    m.quality = 3;
    Texture2D& texture = Texture(12, 12);
    const std::vector<FloatColorRGBA> before = Pixels(texture);
    LogCapture capture;
    m.GeneratePreviewTexture(texture);
    EXPECT_EQ(capture.CountContaining("Unexpected number of dimensions passed to particle noise"), 1u);
    const std::vector<FloatColorRGBA> after = Pixels(texture);
    EXPECT_EQ(std::memcmp(before.data(), after.data(), before.size() * sizeof(FloatColorRGBA)), 0);
}
} // namespace
