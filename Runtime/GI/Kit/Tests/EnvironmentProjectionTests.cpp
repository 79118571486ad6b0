#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/GI/Kit/EnvironmentProjection.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"

namespace
{
constexpr double kEnvironmentTestPi = 3.14159265358979323846;
constexpr int kEnvironmentTestFaceSize = Enlighten::kEnvironmentResolution;

// The orthonormal real basis in the kit's order, from its normalisation constants.
void BasisForTest(double x, double y, double z, double out[9])
{
    const double c0 = std::sqrt(1.0 / (4.0 * kEnvironmentTestPi)), c1 = std::sqrt(3.0 / (4.0 * kEnvironmentTestPi));
    const double c2 = std::sqrt(15.0 / (4.0 * kEnvironmentTestPi)), c6 = std::sqrt(5.0 / (16.0 * kEnvironmentTestPi));
    const double c8 = std::sqrt(15.0 / (16.0 * kEnvironmentTestPi));
    const double values[9] = {c0, c1 * y, c1 * z, c1 * x, c2 * x * y, c2 * y * z, c6 * (3.0 * z * z - 1.0), c2 * x * z,
        c8 * (x * x - y * y)};
    for (int i = 0; i < 9; ++i)
        out[i] = values[i];
}

// The integral of the basis over the directions of the cube face looking along +axis or -axis,
// by a fine midpoint rule on the face plane (solid angle dA / r^3). A face covers the same
// directions whichever way it is turned in its plane, so this needs only its axis.
void FaceIntegralForTest(int axis, double sign, double out[9])
{
    const int grid = 256;
    const double step = 2.0 / grid;
    for (int i = 0; i < 9; ++i)
        out[i] = 0.0;
    for (int b = 0; b < grid; ++b)
        for (int a = 0; a < grid; ++a)
        {
            const double s = -1.0 + (a + 0.5) * step, t = -1.0 + (b + 0.5) * step;
            const double r = std::sqrt(1.0 + s * s + t * t);
            double d[3];
            d[axis] = sign;
            d[(axis + 1) % 3] = s;
            d[(axis + 2) % 3] = t;
            double basis[9];
            BasisForTest(d[0] / r, d[1] / r, d[2] / r, basis);
            for (int i = 0; i < 9; ++i)
                out[i] += basis[i] * step * step / (r * r * r);
        }
}

std::vector<float> CubeForTest(float r, float g, float b)
{
    std::vector<float> cube(Enlighten::EnvironmentCubeFloatCount(kEnvironmentTestFaceSize));
    for (size_t i = 0; i < cube.size(); i += 4)
    {
        cube[i] = r;
        cube[i + 1] = g;
        cube[i + 2] = b;
        cube[i + 3] = 1.0f;
    }
    return cube;
}
} // namespace

TEST(EnvironmentProjection, AUniformSkyGivesOnlyTheConstantTermAndAnOpenClusterItsRadiance)
{
    const std::vector<float> cube = CubeForTest(1.0f, 2.0f, 0.5f);
    SphericalHarmonicsL2 sh;
    ASSERT_TRUE(Enlighten::ProjectEnvironmentToSH(cube.data(), kEnvironmentTestFaceSize, sh));
    const double radiance[3] = {1.0, 2.0, 0.5};
    for (int c = 0; c < 3; ++c)
    {
        EXPECT_NEAR(sh.GetChannel(c)[0], radiance[c] * std::sqrt(4.0 * kEnvironmentTestPi), 1e-5 * radiance[c]);
        for (int i = 1; i < 9; ++i)
            EXPECT_NEAR(sh.GetChannel(c)[i], 0.0, 1e-5) << c << " " << i;
        // A cluster with an open view of the sky, weights A_l / pi * Y_i(n) for any normal n.
        double weights[9];
        BasisForTest(0.6, 0.0, 0.8, weights);
        const double bands[9] = {1.0, 2.0 / 3.0, 2.0 / 3.0, 2.0 / 3.0, 0.25, 0.25, 0.25, 0.25, 0.25};
        double irradiance = 0.0;
        for (int i = 0; i < 9; ++i)
            irradiance += bands[i] * weights[i] * sh.GetChannel(c)[i];
        EXPECT_NEAR(irradiance, radiance[c], 1e-5 * radiance[c]);
    }
}

TEST(EnvironmentProjection, OneBrightFaceProjectsAsItsDirectionsIntegrated)
{
    const struct
    {
        int axis;
        double sign;
    } faces[6] = {{0, 1.0}, {0, -1.0}, {1, 1.0}, {1, -1.0}, {2, 1.0}, {2, -1.0}};
    for (int f = 0; f < 6; ++f)
    {
        std::vector<float> cube = CubeForTest(0.0f, 0.0f, 0.0f);
        for (int texel = 0; texel < kEnvironmentTestFaceSize * kEnvironmentTestFaceSize; ++texel)
        {
            float* value = &cube[(size_t(f) * kEnvironmentTestFaceSize * kEnvironmentTestFaceSize + texel) * 4];
            value[0] = 3.0f;
            value[1] = 1.0f;
        }
        SphericalHarmonicsL2 sh;
        ASSERT_TRUE(Enlighten::ProjectEnvironmentToSH(cube.data(), kEnvironmentTestFaceSize, sh));
        double expected[9];
        FaceIntegralForTest(faces[f].axis, faces[f].sign, expected);
        // The layer samples each of its 8 x 8 texels at its centre: within half a percent.
        for (int i = 0; i < 9; ++i)
        {
            const double tolerance = 5e-3 * std::fabs(expected[i]) + 1e-4;
            EXPECT_NEAR(sh.GetChannel(0)[i], 3.0 * expected[i], 3.0 * tolerance) << "face " << f << " term " << i;
            EXPECT_NEAR(sh.GetChannel(1)[i], expected[i], tolerance) << "face " << f << " term " << i;
            EXPECT_EQ(sh.GetChannel(2)[i], 0.0f) << "face " << f << " term " << i;
        }
        // Evaluated back, the bright face's direction is the brightest of the six.
        double reconstructed[6];
        for (int g = 0; g < 6; ++g)
        {
            double d[3] = {0.0, 0.0, 0.0};
            d[faces[g].axis] = faces[g].sign;
            double basis[9];
            BasisForTest(d[0], d[1], d[2], basis);
            reconstructed[g] = 0.0;
            for (int i = 0; i < 9; ++i)
                reconstructed[g] += basis[i] * sh.GetChannel(1)[i];
        }
        for (int g = 0; g < 6; ++g)
        {
            if (g == f)
                continue;
            EXPECT_GT(reconstructed[f], reconstructed[g] + 0.1) << "face " << f << " against " << g;
        }
    }
}

TEST(EnvironmentProjection, BadTexelsCountAsBlackAndBadCubesAreRefused)
{
    const std::vector<float> clean = CubeForTest(0.25f, 0.5f, 1.0f);
    std::vector<float> dirty = clean;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> cleanWithBlacks = clean;
    const size_t bad[] = {0, 5 * 4 + 1, 130 * 4 + 2, 383 * 4};
    const float values[] = {nan, inf, -7.0f, -inf};
    for (int i = 0; i < 4; ++i)
    {
        dirty[bad[i]] = values[i];
        cleanWithBlacks[bad[i]] = 0.0f;
    }
    // Alpha is not read.
    for (size_t i = 3; i < dirty.size(); i += 4)
        dirty[i] = nan;
    SphericalHarmonicsL2 fromDirty, fromClean;
    ASSERT_TRUE(Enlighten::ProjectEnvironmentToSH(dirty.data(), kEnvironmentTestFaceSize, fromDirty));
    ASSERT_TRUE(Enlighten::ProjectEnvironmentToSH(cleanWithBlacks.data(), kEnvironmentTestFaceSize, fromClean));
    for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
        EXPECT_EQ(fromDirty.m_Coefficients[i], fromClean.m_Coefficients[i]) << i;

    SphericalHarmonicsL2 untouched;
    for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
        untouched.m_Coefficients[i] = 42.0f;
    EXPECT_FALSE(Enlighten::ProjectEnvironmentToSH(nullptr, kEnvironmentTestFaceSize, untouched));
    EXPECT_FALSE(Enlighten::ProjectEnvironmentToSH(clean.data(), 0, untouched));
    EXPECT_FALSE(Enlighten::ProjectEnvironmentToSH(clean.data(), -8, untouched));
    EXPECT_FALSE(Enlighten::ProjectEnvironmentToSH(clean.data(), Enlighten::kMaxEnvironmentResolution + 1, untouched));
    for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
        EXPECT_EQ(untouched.m_Coefficients[i], 42.0f);
}
