// The ambient probe's integration of read-back cube faces: the face table, the sRGB decision and
// conversion, both texel formats, and the convolved coefficients against a quadrature of the
// sphere that shares nothing with the cube-face code.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Rendering/RenderSettings/AmbientProbeFromSkybox.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
constexpr int32_t kProbeTestTexels = kAmbientProbeFaceSize * kAmbientProbeFaceSize;
// Basis constant x convolution constant x 4 pi, 0.282095 x 0.2820948 x 4 pi: the constant term a
// uniform white sky gives.
constexpr float kProbeTestWhiteDC = 1.0000011f;
// What summing 24,576 texels in single precision may drift by.
constexpr float kProbeTestSumTolerance = 2e-5f;

using ProbeFaceColors = std::vector<std::array<float, 3>>;

// One face of ARGBFloat texels of one colour.
std::vector<uint8_t> UniformFloatFace(const std::array<float, 3>& rgb)
{
    std::vector<uint8_t> pixels(size_t(kProbeTestTexels) * 16);
    for (int32_t texel = 0; texel < kProbeTestTexels; ++texel)
    {
        const float values[4] = {1.0f, rgb[0], rgb[1], rgb[2]};
        std::memcpy(pixels.data() + size_t(texel) * 16, values, sizeof(values));
    }
    return pixels;
}

SphericalHarmonicsL2 ProbeOfUniformFaces(const ProbeFaceColors& faces, bool convert)
{
    SphericalHarmonicsL2 probe;
    probe.SetZero();
    for (int32_t face = 0; face < kAmbientProbeFaceCount; ++face)
        EXPECT_TRUE(AddAmbientProbeFace(face, UniformFloatFace(faces[size_t(face)]).data(), kTexFormatARGBFloat, convert, probe));
    return probe;
}

// The same projection by a latitude-longitude quadrature: radiance by the dominant axis of the
// direction (+X, -X, +Y, -Y, +Z, -Z as faces 0..5), the basis with its signs, the convolution.
SphericalHarmonicsL2 QuadratureProbe(const ProbeFaceColors& faces)
{
    const double constants[9] = {0.282095, -0.325735, 0.325735, -0.325735, 0.273137, -0.273137, 0.078848, -0.273137, 0.136569};
    double sums[27] = {};
    const int32_t rings = 720, segments = 1440;
    const double pi = 3.14159265358979323846;
    for (int32_t ring = 0; ring < rings; ++ring)
    {
        const double theta = (ring + 0.5) * pi / rings;
        const double solidAngle = std::sin(theta) * (pi / rings) * (2.0 * pi / segments);
        for (int32_t segment = 0; segment < segments; ++segment)
        {
            const double phi = (segment + 0.5) * 2.0 * pi / segments;
            const double x = std::sin(theta) * std::cos(phi), y = std::sin(theta) * std::sin(phi), z = std::cos(theta);
            const double ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z);
            const int32_t face = ax >= ay && ax >= az ? (x > 0 ? 0 : 1) : ay >= az ? (y > 0 ? 2 : 3) : (z > 0 ? 4 : 5);
            const double basis[9] = {0.282095, -0.488603 * y, 0.488603 * z, -0.488603 * x, 1.092548 * x * y,
                -1.092548 * y * z, 0.946175 * (z * z - 1.0 / 3.0), -1.092548 * x * z, 0.546274 * (x * x - y * y)};
            for (int32_t channel = 0; channel < 3; ++channel)
                for (int32_t k = 0; k < 9; ++k)
                    sums[channel * 9 + k] += faces[size_t(face)][size_t(channel)] * basis[k] * solidAngle;
        }
    }
    SphericalHarmonicsL2 probe;
    for (int32_t index = 0; index < 27; ++index)
        probe.m_Coefficients[index] = float(sums[index] * constants[index % 9]);
    return probe;
}
} // namespace

TEST(AmbientProbeFaces, TheTableLooksAlongEachAxisWithTheSixSidedPassesTwoThreeFourFiveZeroOne)
{
    const float axes[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    const int32_t passes[6] = {2, 3, 4, 5, 0, 1};
    for (int32_t face = 0; face < kAmbientProbeFaceCount; ++face)
    {
        SCOPED_TRACE(face);
        const AmbientProbeFace& entry = GetAmbientProbeFace(face);
        EXPECT_EQ(entry.sixSidedPass, passes[face]);
        // The view looks down -f: the texels around the centre look along the face's axis.
        for (int32_t axis = 0; axis < 3; ++axis)
            EXPECT_EQ(-entry.f[axis], axes[face][axis]);
        // The rows are orthonormal, so the view matrix is a rotation or a mirror, never a shear.
        const float* rows[3] = {entry.a, entry.b, entry.f};
        for (int32_t i = 0; i < 3; ++i)
            for (int32_t j = 0; j < 3; ++j)
            {
                const float dot = rows[i][0] * rows[j][0] + rows[i][1] * rows[j][1] + rows[i][2] * rows[j][2];
                EXPECT_EQ(dot, i == j ? 1.0f : 0.0f);
            }
    }
}

TEST(AmbientProbeFaces, ReadBackValuesAreConvertedForAnSRGBTextureOrTheGammaSpace)
{
    struct Case
    {
        bool sRGB;
        int32_t colorSpace;
        bool expected;
    };
    const Case cases[] = {{false, 1, false}, {true, 1, true}, {false, 0, true}, {true, 0, true}, {false, -1, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.sRGB << " " << c.colorSpace);
        EXPECT_EQ(AmbientProbeNeedsLinearConversion(c.sRGB, c.colorSpace), c.expected);
    }
}

TEST(AmbientProbeFaces, AWhiteSkyGivesTheConstantTermsAboutOneAndNothingElse)
{
    const SphericalHarmonicsL2 probe = ProbeOfUniformFaces(ProbeFaceColors(6, {1.0f, 1.0f, 1.0f}), false);
    for (int32_t index = 0; index < SphericalHarmonicsL2::kCoefficientCount; ++index)
    {
        SCOPED_TRACE(index);
        if (index % 9 == 0)
            EXPECT_NEAR(probe.m_Coefficients[index], kProbeTestWhiteDC, kProbeTestSumTolerance);
        else
            EXPECT_NEAR(probe.m_Coefficients[index], 0.0f, kProbeTestSumTolerance);
    }
}

TEST(AmbientProbeFaces, FacesOfDifferentColoursMatchAQuadratureOfTheSphere)
{
    // Each channel brighter on one side of its own axis, so every band-1 term and the band-2
    // terms of the axes differ from zero and a face put in the wrong place shows.
    const ProbeFaceColors faces = {
        {1.0f, 0.1f, 0.2f}, {0.5f, 0.1f, 0.2f}, {0.3f, 1.0f, 0.2f}, {0.3f, 0.25f, 0.2f}, {0.3f, 0.1f, 0.9f}, {0.3f, 0.1f, 0.0f}};
    const SphericalHarmonicsL2 probe = ProbeOfUniformFaces(faces, false);
    const SphericalHarmonicsL2 expected = QuadratureProbe(faces);
    for (int32_t index = 0; index < SphericalHarmonicsL2::kCoefficientCount; ++index)
    {
        SCOPED_TRACE(index);
        EXPECT_NEAR(probe.m_Coefficients[index], expected.m_Coefficients[index], 2e-3);
    }
    // The +X side is the brighter red: the x term of red is positive, as the shaders read it.
    EXPECT_GT(probe.m_Coefficients[3], 0.05f);
    EXPECT_GT(probe.m_Coefficients[9 + 1], 0.05f);
    EXPECT_GT(probe.m_Coefficients[18 + 2], 0.05f);
}

TEST(AmbientProbeFaces, ConversionKeepsExactlyOneAndRaisesValuesAboveOneToThePowerTwoPointTwo)
{
    struct Case
    {
        float value;
        float linear;
    };
    const Case cases[] = {{1.0f, 1.0f}, {2.0f, std::pow(2.0f, 2.2f)}, {0.5f, GammaToLinearSpace(0.5f)}, {0.02f, 0.02f / 12.92f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        const SphericalHarmonicsL2 converted = ProbeOfUniformFaces(ProbeFaceColors(6, {c.value, c.value, c.value}), true);
        EXPECT_NEAR(converted.m_Coefficients[0], kProbeTestWhiteDC * c.linear, kProbeTestSumTolerance * c.linear);
        if (c.value == 1.0f)
        {
            const SphericalHarmonicsL2 plain = ProbeOfUniformFaces(ProbeFaceColors(6, {1.0f, 1.0f, 1.0f}), false);
            EXPECT_EQ(converted.m_Coefficients[0], plain.m_Coefficients[0]) << "exactly 1 is not converted";
        }
    }
}

TEST(AmbientProbeFaces, EightBitFacesReadTheColourFromBytesOneToThreeOver255)
{
    // Alpha (byte 0) is not colour: a value there must not reach any channel.
    std::vector<uint8_t> pixels(size_t(kProbeTestTexels) * 4);
    for (int32_t texel = 0; texel < kProbeTestTexels; ++texel)
    {
        pixels[size_t(texel) * 4 + 0] = 200;
        pixels[size_t(texel) * 4 + 1] = 255;
        pixels[size_t(texel) * 4 + 2] = 0;
        pixels[size_t(texel) * 4 + 3] = 51;
    }
    SphericalHarmonicsL2 probe;
    probe.SetZero();
    for (int32_t face = 0; face < kAmbientProbeFaceCount; ++face)
        ASSERT_TRUE(AddAmbientProbeFace(face, pixels.data(), kTexFormatARGB32, false, probe));
    EXPECT_NEAR(probe.m_Coefficients[0], kProbeTestWhiteDC, kProbeTestSumTolerance);
    EXPECT_EQ(probe.m_Coefficients[9], 0.0f);
    EXPECT_NEAR(probe.m_Coefficients[18], kProbeTestWhiteDC * 0.2f, kProbeTestSumTolerance);
}

TEST(AmbientProbeFaces, AFaceOutsideTheTableOrOfAnotherFormatAddsNothing)
{
    const std::vector<uint8_t> white = UniformFloatFace({1.0f, 1.0f, 1.0f});
    SphericalHarmonicsL2 probe;
    probe.SetZero();
    EXPECT_FALSE(AddAmbientProbeFace(-1, white.data(), kTexFormatARGBFloat, false, probe));
    EXPECT_FALSE(AddAmbientProbeFace(6, white.data(), kTexFormatARGBFloat, false, probe));
    EXPECT_FALSE(AddAmbientProbeFace(0, white.data(), kTexFormatRGBAFloat, false, probe));
    EXPECT_FALSE(AddAmbientProbeFace(0, nullptr, kTexFormatARGBFloat, false, probe));
    for (const float coefficient : probe.m_Coefficients)
        EXPECT_EQ(coefficient, 0.0f);
}
