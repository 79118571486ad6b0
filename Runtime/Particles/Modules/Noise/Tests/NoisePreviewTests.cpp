/*
 * Checks the noise preview against a second implementation of the field written as plain scalar
 * code. PreviewOracle computes one derivative at a time, OracleGreys turns those into the expected
 * greys of a whole picture, and the tests compare them with what DrawNoisePreview and
 * GeneratePreviewTexture produce. Further tests cover equality with and without workers, uniform
 * pictures and refused sizes. The fixture owns the textures and checks after each test that no
 * temporary memory is left allocated.
 */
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
// The picture's field written out once more from the formulas, in single precision and in the
// formulas' own order of operations, one texel at a time: gradient noise in one, two or three
// dimensions, its derivative along the first coordinate, summed over octaves.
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
        // The table is stored twice in a row so that chained lookups need no wrap: an entry of at
        // most 255 plus a cell of at most 255 plus 1 gives 511, the last index.
        for (int i = 0; i < 512; ++i)
            p[i] = kReference[i & 255];
        // The diagonals divided by their length, the square root of the squared length.
        const float diagonal = 1.0f / std::sqrt(2.0f);
        const float g2[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {diagonal, diagonal}, {-diagonal, diagonal}, {diagonal, -diagonal},
            {-diagonal, -diagonal}};
        std::memcpy(gradients2D, g2, sizeof(g2));
    }

    // Any count other than 1 or 2 takes the three-dimensional path.
    float Derivative(int dimensions, const float c[3], float f) const
    {
        return dimensions == 1 ? Derivative1D(c, f) : (dimensions == 2 ? Derivative2D(c, f) : Derivative3D(c, f));
    }

    // Weighted mean over the octaves. With three octaves, multiplier 0.6, scale 2.5 and f = 1.5,
    // the weights are 1, 0.6 and 0.36, the total is 1.96 and the frequencies are 1.5, 3.75 and
    // 9.375. For one octave the loop does not run and the base sample is divided by 1.
    float Fractal(int dimensions, const float c[3], float f, int octaves, float frequencyMultiplier, float amplitudeMultiplier) const
    {
        float sum = Derivative(dimensions, c, f), amplitude = 1.0f, total = 1.0f, frequency = f;
        for (int octave = 2; octave <= octaves; ++octave)
        {
            amplitude = amplitude * amplitudeMultiplier;
            frequency = frequency * frequencyMultiplier;
            total = total + amplitude;
            sum = sum + amplitude * Derivative(dimensions, c, frequency);
        }
        return sum / total;
    }

private:
    struct Axis
    {
        int cell;
        float fraction;
    };
    // Splits a coordinate into its lattice cell and the position inside it. Rounding down keeps
    // the fraction in 0 to 1 for negative input as well: -0.25 gives cell 255 and fraction 0.75.
    static Axis Lattice(float coordinate, float f)
    {
        const float u = coordinate * f;
        const float i = std::floor(u);
        return Axis{int(i) & 255, u - i};
    }
    // Blend weight 6t^5 - 15t^4 + 10t^3, which runs from 0 through 0.5 at the middle to 1.
    static float Fade(float t) { return t * t * t * ((6.0f * t - 15.0f) * t + 10.0f); }
    // The derivative of Fade, 30t²(t - 1)². It is 0 at both ends, so neighbouring cells join
    // without a jump in the field's derivative, and 1.875 in the middle.
    static float FadeSlope(float t) { return 30.0f * (t * t) * ((t - 2.0f) * t + 1.0f); }

    float Derivative1D(const float c[3], float f) const
    {
        const Axis x = Lattice(c[0], f);
        const float g0 = kGradients1D[p[x.cell] & 1], g1 = kGradients1D[p[x.cell + 1] & 1];
        const float q0 = g0 * x.fraction, q1 = g1 * (x.fraction - 1.0f);
        // Product rule on q0 + Fade × (q1 - q0): the blended gradients plus the slope of the
        // weight times the difference of the corner values. With g0 = 1, g1 = -1 and a fraction of
        // 0.5, both corner values are 0.5 and the result is 1 - 1 + 0 = 0, the top of a bump.
        const float d = g0 + Fade(x.fraction) * (g1 - g0) + FadeSlope(x.fraction) * (q1 - q0);
        // The factor f is the chain rule for coordinate × f; the 2 is the scale of the
        // one-dimensional noise.
        return 2.0f * f * d;
    }

    float Derivative2D(const float c[3], float f) const
    {
        const Axis x = Lattice(c[0], f), y = Lattice(c[1], f);
        // The x cell is hashed first and y added to it, so the coordinates are not
        // interchangeable.
        const int a = p[x.cell] + y.cell, b = p[x.cell + 1] + y.cell;
        const float* g00 = gradients2D[p[a] & 7];
        const float* g10 = gradients2D[p[b] & 7];
        const float* g01 = gradients2D[p[a + 1] & 7];
        const float* g11 = gradients2D[p[b + 1] & 7];
        const float phi = x.fraction, psi = y.fraction;
        // Each corner's value is its gradient dotted with the offset from that corner, hence the -
        // 1 on the far sides.
        const float q00 = g00[0] * phi + g00[1] * psi;
        const float q10 = g10[0] * (phi - 1.0f) + g10[1] * psi;
        const float q01 = g01[0] * phi + g01[1] * (psi - 1.0f);
        const float q11 = g11[0] * (phi - 1.0f) + g11[1] * (psi - 1.0f);
        const float fa = Fade(phi), fb = Fade(psi);
        // Coefficient of the product of both weights in the bilinear blend. The value's slope in
        // the first weight is therefore (q10 - q00) + fb × k.
        const float k = q00 - q10 - q01 + q11;
        const float d0 = g00[0] + fa * (g10[0] - g00[0]) + fb * (g01[0] - g00[0]) + fa * fb * (g00[0] - g10[0] - g01[0] + g11[0]) +
                         FadeSlope(phi) * ((q10 - q00) + fb * k);
        return 1.4142135f * f * d0;
    }

    // The two-dimensional rule with the third weight: the value v000 + a(v100 - v000) + b(v010 -
    // v000) + c(v001 - v000) + k_ab ab + k_ac ac + k_bc bc + k_abc abc, each k the alternating sum
    // of its face's or the cube's corners from corner 000 (the first coordinate's digit counting
    // fastest), and the derivative along the first coordinate the same blend of the gradients' x
    // plus F'(phi) times the value's slope in a. Each term is its coefficient times its weights,
    // left to right.
    float Derivative3D(const float c[3], float f) const
    {
        const Axis x = Lattice(c[0], f), y = Lattice(c[1], f), z = Lattice(c[2], f);
        const int a = p[x.cell] + y.cell, aa = p[a] + z.cell, ab = p[a + 1] + z.cell;
        const int b = p[x.cell + 1] + y.cell, ba = p[b] + z.cell, bb = p[b + 1] + z.cell;
        // Indexed by the corner's x, y and z digit, the same order as q and gx below.
        const int hashes[2][2][2] = {{{p[aa], p[aa + 1]}, {p[ab], p[ab + 1]}}, {{p[ba], p[ba + 1]}, {p[bb], p[bb + 1]}}};
        const float t[3] = {x.fraction, y.fraction, z.fraction};
        float q[2][2][2], gx[2][2][2];
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j)
                for (int k = 0; k < 2; ++k)
                {
                    // The low four bits select one of 16 rows; the two-dimensional version uses
                    // three bits for 8 rows and the one-dimensional one a single bit for 2.
                    const float* g = kGradients3D[hashes[i][j][k] & 15];
                    q[i][j][k] = g[0] * (t[0] - float(i)) + g[1] * (t[1] - float(j)) + g[2] * (t[2] - float(k));
                    gx[i][j][k] = g[0];
                }
        const float wa = Fade(t[0]), wb = Fade(t[1]), wc = Fade(t[2]);
        // These lambdas take either the gradients' x parts or the corner values, so the same
        // coefficients serve the blend and the slope.
        const auto faceAB = [](const float v[2][2][2]) { return v[0][0][0] - v[1][0][0] - v[0][1][0] + v[1][1][0]; };
        const auto faceAC = [](const float v[2][2][2]) { return v[0][0][0] - v[1][0][0] - v[0][0][1] + v[1][0][1]; };
        const auto faceBC = [](const float v[2][2][2]) { return v[0][0][0] - v[0][1][0] - v[0][0][1] + v[0][1][1]; };
        const auto cube = [](const float v[2][2][2]) {
            return -v[0][0][0] + v[1][0][0] + v[0][1][0] - v[1][1][0] + v[0][0][1] - v[1][0][1] - v[0][1][1] + v[1][1][1];
        };
        // Float addition is not associative, and the test compares the greys without tolerance.
        // Regrouping the terms can change the last bit and make texels differ.
        const float blend = gx[0][0][0] + wa * (gx[1][0][0] - gx[0][0][0]) + wb * (gx[0][1][0] - gx[0][0][0]) +
                            wc * (gx[0][0][1] - gx[0][0][0]) + faceAB(gx) * wa * wb + faceAC(gx) * wa * wc + faceBC(gx) * wb * wc +
                            cube(gx) * wa * wb * wc;
        // The value differentiated by the first weight: terms without that weight, such as the y-z
        // face, drop out.
        const float slope = (q[1][0][0] - q[0][0][0]) + faceAB(q) * wb + faceAC(q) * wc + cube(q) * wb * wc;
        // Here f is the whole scale, without the extra constants of the lower dimensions.
        return f * (blend + FadeSlope(t[0]) * slope);
    }

    static constexpr float kGradients1D[2] = {1.0f, -1.0f};
    static constexpr float kGradients3D[16][3] = {{1, 1, 0}, {-1, 1, 0}, {1, -1, 0}, {-1, -1, 0}, {1, 0, 1}, {-1, 0, 1}, {1, 0, -1},
        {-1, 0, -1}, {0, 1, 1}, {0, -1, 1}, {0, 1, -1}, {0, -1, -1}, {1, 1, 0}, {-1, 1, 0}, {0, -1, 1}, {0, -1, -1}};
    int p[512];
    float gradients2D[8][2];
};

class NoisePreviewTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        // Later compared with the count after the test, so memory that was already live does not
        // matter.
        m_TempBytes = GetMemoryManager().GetLiveBytes(kMemTempAlloc);
    }
    void TearDown() override
    {
        // Textures go first, so that the memory check sees the state after their destruction.
        for (Texture2D* texture : m_Textures)
            DestroyObjectInstance(texture);
        EXPECT_EQ(GetMemoryManager().GetLiveBytes(kMemTempAlloc), m_TempBytes) << "TempAlloc left behind";
    }
    Texture2D& Texture(int32_t width, int32_t height)
    {
        auto* texture = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
        // Stored before the resize is checked, so TearDown destroys the texture even when that
        // check fails.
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
        // The quality is the number of dimensions minus one, so this draws in three dimensions.
        m.quality = 2;
        m.octaves = 3;
        m.octaveMultiplier = 0.6f;
        m.octaveScale = 2.5f;
        m.frequency = 1.5f;
        m.damping = true;
        m.separateAxes = true;
        // Three clearly different strengths, one of them negative, so that a third drawn with the
        // wrong axis shows up at once.
        m.strength.Reset(kMinMaxCurveScalar, 0.5f);
        m.strengthY.Reset(kMinMaxCurveScalar, 1.25f);
        m.strengthZ.Reset(kMinMaxCurveScalar, -2.0f);
        m.runningValue = 0.3f;
    }

    std::vector<Texture2D*> m_Textures;
    int64_t m_TempBytes = 0;
};

// The picture of `m` (no remap) as the oracle draws it, texel for texel.
std::vector<float> OracleGreys(const NoiseModule& m, int32_t width, int32_t height)
{
    // Takes the same settings as the drawing code but reads the strengths as plain scalars, so it
    // holds for constant curves without a remap.
    const PreviewOracle oracle;
    const int dimensions = m.quality + 1;
    const float f = std::max(m.frequency, 0.000001f);
    const float inverse = 1.0f / f;
    const float damp = m.damping ? inverse : 1.0f;
    const float strengths[3] = {m.strength.GetScalar(), m.strengthY.GetScalar(), m.strengthZ.GetScalar()};
    const float s = m.runningValue;
    std::vector<float> greys;
    // With 256 columns a third is 85. Groups of four move the borders to columns 88 and 172: the
    // group starting at 84 still takes the first strength, the one at 168 still the second.
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
        {
            // Columns in groups of four take the band of the group's first column.
            const int32_t band = m.separateAxes ? std::min((x & ~3) / (width / 3), 2) : 0;
            // The picture spans 5 units of the field in each direction, and row and column 0 lie
            // at its origin.
            const float u = float(x) / float(width), w = float(y) / float(height);
            // Coordinates beyond the dimension count stay 0. The scroll goes to the last one in
            // use, so in three dimensions it picks the slice: 0.3 gives a depth of 1.5.
            float c[3] = {};
            if (dimensions == 1)
                c[0] = 5.0f * (u + s);
            else if (dimensions == 2)
                c[0] = 5.0f * u, c[1] = 5.0f * (w + s);
            else
                c[0] = 5.0f * u, c[1] = 5.0f * w, c[2] = 5.0f * s;
            // One division by the frequency normalises the derivative, and damping adds a second.
            // At f = 1.5 a strength of 0.5 becomes about 0.222.
            const float k = strengths[band] * inverse * damp;
            const float v = oracle.Fractal(dimensions, c, f, m.octaves, m.octaveScale, m.octaveMultiplier) * k;
            // A value of 0 is mid-grey, while -1 and 1 reach black and white and anything beyond
            // is cut off.
            greys.push_back(std::clamp(0.5f * v + 0.5f, 0.0f, 1.0f));
        }
    return greys;
}

TEST_F(NoisePreviewTest, EachTexelIsTheFieldsDerivativeScaledByItsThirdsStrength)
{
    // Three octaves in three dimensions, the picture, then the lower qualities and a
    // single octave over the same settings.
    struct Case
    {
        int32_t quality;
        int32_t octaves;
    };
    // The three-octave, three-dimensional case also feeds the texture check at the end of the
    // loop; the others skip it.
    for (const Case c : {Case{2, 3}, Case{2, 1}, Case{1, 3}, Case{0, 3}})
    {
        SCOPED_TRACE(testing::Message() << "quality " << c.quality << ", " << c.octaves << " octaves");
        NoiseModule m;
        Configure(m);
        m.quality = c.quality;
        m.octaves = c.octaves;
        std::vector<FloatColorRGBA> got(256 * 96);
        ASSERT_TRUE(DrawNoisePreview(m, 256, 96, got.data()));
        const std::vector<float> expected = OracleGreys(m, 256, 96);
        size_t greyLevels = 0, differing = 0;
        float previous = -1.0f, largest = 0.0f;
        for (size_t i = 0; i < got.size(); ++i)
        {
            const FloatColorRGBA& texel = got[i];
            // Exact comparison on purpose: the oracle follows the formulas' order of operations,
            // so a single differing bit counts.
            if (texel.r != expected[i])
            {
                largest = std::max(largest, std::fabs(texel.r - expected[i]));
                // Counts all differing texels but prints the first four, which keeps a broken
                // picture from flooding the log.
                if (++differing <= 4)
                    ADD_FAILURE() << "texel " << i % 256 << ", " << i / 256 << ": " << texel.r << ", expected " << expected[i];
            }
            ASSERT_EQ(texel.g, texel.r);
            ASSERT_EQ(texel.b, texel.r);
            ASSERT_EQ(texel.a, 1.0f);
            // Adds one whenever a texel differs from the one before it, so this counts changes
            // along the rows rather than distinct greys. It guards against both sides agreeing on
            // a flat picture.
            greyLevels += texel.r != previous;
            previous = texel.r;
        }
        EXPECT_EQ(differing, 0u) << "largest difference " << largest;
        EXPECT_GT(greyLevels, c.quality == 0 ? 200u : 10000u) << "a picture of a field, not of a constant";
        if (c.quality != 2 || c.octaves != 3)
            continue;
        // The texture receives the same picture, level 0, and stays readable.
        Texture2D& texture = Texture(256, 96);
        m.GeneratePreviewTexture(texture);
        const std::vector<FloatColorRGBA> stored = Pixels(texture);
        // The texture keeps 8 bits per channel, so rounding may move a value by half a step of
        // 1/255; the rest allows for float error.
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_NEAR(stored[i].r, got[i].r, 0.5f / 255.0f + 1e-6f) << i;
    }
}

// The bands run as jobs: the race detector builds this suite.
using NoisePreviewConcurrencyTest = NoisePreviewTest;

// Draws the same settings first without a job queue and then with three workers. The pixels hold
// nothing but the drawn values, so any difference in bytes comes from how the bands were run.
TEST_F(NoisePreviewConcurrencyTest, TheBandsGiveTheSameBytesInlineAndOnThreeWorkers)
{
    NoiseModule m;
    Configure(m);
    m.remapEnabled = true;
    // Column 128 of 256 lies in the middle third, which uses this curve. The remapped value is not
    // scaled by that third's strength of 1.25: the grey is 0.5 + 0.5 × 0.25 = 0.625.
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

// Uses 48 by 12 texels, a single band in height. Configure leaves strengths of 1.25 and -2 on the
// other two axes, so a uniform picture also proves that they are ignored once separate axes are
// off.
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
    // Even at strength 0 the remap decides the grey, because it is applied after the strength: 0.5
    // + 0.5 × -0.5 = 0.25.
    m.remapX.Reset(kMinMaxCurveScalar, -0.5f);
    ASSERT_TRUE(DrawNoisePreview(m, 48, 12, pixels.data()));
    for (const FloatColorRGBA& texel : pixels)
        ASSERT_EQ(texel.r, 0.25f) << "the remap's value turned to grey";
}

// Goes through GeneratePreviewTexture, which has to report a bad size once and leave the texture
// as it was.
TEST_F(NoisePreviewTest, SizesTheBandsCannotCoverAreRefusedAndNothingIsWritten)
{
    NoiseModule m;
    Configure(m);
    struct Case
    {
        int32_t width;
        int32_t height;
    };
    // Each case breaks one rule alone: 255 and 2 are not multiples of 4, 95 and 6 not of 12.
    for (const Case c : {Case{255, 96}, Case{256, 95}, Case{8, 6}, Case{2, 12}})
    {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        Texture2D& texture = Texture(c.width, c.height);
        // Read before the call, so the test needs no assumption about what a new texture contains.
        const std::vector<FloatColorRGBA> before = Pixels(texture);
        LogCapture capture;
        m.GeneratePreviewTexture(texture);
        EXPECT_EQ(capture.CountContaining("Noise preview texture width must be a multiple of 4 and height a multiple of 12"), 1u);
        const std::vector<FloatColorRGBA> after = Pixels(texture);
        EXPECT_EQ(std::memcmp(before.data(), after.data(), before.size() * sizeof(FloatColorRGBA)), 0);
    }
    // An unknown quality draws nothing either.
    m.quality = 3;
    // 12 by 12 is a valid size, so the refusal here can come from the quality alone.
    Texture2D& texture = Texture(12, 12);
    const std::vector<FloatColorRGBA> before = Pixels(texture);
    LogCapture capture;
    m.GeneratePreviewTexture(texture);
    EXPECT_EQ(capture.CountContaining("Unexpected number of dimensions passed to particle noise"), 1u);
    const std::vector<FloatColorRGBA> after = Pixels(texture);
    EXPECT_EQ(std::memcmp(before.data(), after.data(), before.size() * sizeof(FloatColorRGBA)), 0);
}
} // namespace
