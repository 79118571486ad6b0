/*
 * Tests the radiosity solver from material input to packed output. Small scenes are given form
 * factors, materials and sky light, solved once or until converged, and compared with closed
 * formulas, with an independent linear solver or with a second scene. A solution keeps its state
 * between solves, so repeated calls go on from the last radiosity, and the writers for irradiance,
 * directionality and probes then read that state. Other tests cover bad numbers in memory and in a
 * stream, mismatched sizes, and allocation during a solve. Solutions are created for one scene's
 * core and released at the end of the test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GI/Kit/Data/InputWorkspace.h"
#include "Runtime/GI/Kit/Data/KitStreamIO.h"
#include "Runtime/GI/Kit/Data/RadProbeSetCore.h"
#include "Runtime/GI/Kit/Data/RadSystemCore.h"
#include "Runtime/GI/Kit/Data/Tests/MemoryGeoStream.h"
#include "Runtime/GI/Kit/GeoMemory.h"
#include "Runtime/GI/Kit/RadiositySolver.h"
#include "Runtime/GI/Kit/Tests/CountingGeoAllocator.h"
#include "Runtime/GI/Kit/Tests/KitSolverScene.h"
#include "Runtime/GI/Kit/Tests/Rgb9e5Decoding.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"

namespace
{
// A closed box of six walls of different areas: wall k sees every other wall in proportion to
// its area, so each wall's form factors sum to 1 and no light leaves the box.
std::vector<std::vector<float>> ClosedBoxFormFactors()
{
    const float areas[6] = {6.0f, 6.0f, 15.0f, 15.0f, 10.0f, 10.0f};
    std::vector<std::vector<float>> matrix(6, std::vector<float>(6, 0.0f));
    for (int k = 0; k < 6; ++k)
    {
        // The areas add up to 62. Wall 0 therefore divides by the 56 of the others and sees wall 2
        // with 15/56, about 0.27. Its own entry stays 0, since a flat wall does not see itself.
        float others = 0.0f;
        for (int j = 0; j < 6; ++j)
            others += j == k ? 0.0f : areas[j];
        for (int j = 0; j < 6; ++j)
            matrix[k][j] = j == k ? 0.0f : areas[j] / others;
    }
    return matrix;
}

// Solves until the system reports converged; the number of solves it took (limit + 1: never).
int SolveUntilConverged(KitSolverScene& scene, const Enlighten::RadiositySolveSettings& settings,
    Enlighten::RadiositySolution& solution, int limit = 200)
{
    for (int solves = 1; solves <= limit; ++solves)
    {
        // A failed solve is recorded without leaving the function: the ASSERT macros return
        // without a value, which a function returning int does not allow. Each call continues from
        // the radiosity the previous one left in the solution.
        EXPECT_TRUE(Enlighten::SolveRadiosity(
            scene.m_Core, *scene.m_Albedo, *scene.m_Emission, scene.m_EnvironmentSH, settings, solution));
        if (solution.m_Converged)
            return solves;
    }
    return limit + 1;
}

// x = A^-1 b by Gaussian elimination with partial pivoting.
std::vector<double> SolveLinearForTest(std::vector<std::vector<double>> a, std::vector<double> b)
{
    // Both arguments are taken by value, so the elimination can overwrite them and leave the
    // caller's copies alone. The matrix must be invertible, or a pivot of 0 would be divided by.
    const size_t n = b.size();
    for (size_t col = 0; col < n; ++col)
    {
        // The row with the largest entry in this column moves up, which avoids dividing by zero or
        // by a needlessly small number. The right-hand side swaps along with it to keep the
        // equations intact.
        size_t pivot = col;
        for (size_t r = col + 1; r < n; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col]))
                pivot = r;
        std::swap(a[col], a[pivot]);
        std::swap(b[col], b[pivot]);
        for (size_t r = col + 1; r < n; ++r)
        {
            const double factor = a[r][col] / a[col][col];
            for (size_t c = col; c < n; ++c)
                a[r][c] -= factor * a[col][c];
            b[r] -= factor * b[col];
        }
    }
    std::vector<double> x(n);
    // Solves from the last unknown back to the first, since row i needs the values after it. The
    // decrement sits in the condition because an unsigned index can never drop below 0 to end the
    // loop.
    for (size_t i = n; i-- > 0;)
    {
        double sum = b[i];
        for (size_t c = i + 1; c < n; ++c)
            sum -= a[i][c] * x[c];
        x[i] = sum / a[i][i];
    }
    return x;
}
} // namespace

// With rows that sum to 1 and equal materials, all walls share one radiosity B = 0.2 + 0.6 B,
// which gives 0.2 / 0.4 = 0.5. The inner scope destroys the scene before the live blocks are
// counted.
TEST(RadiositySolver, AClosedBoxConvergesToEmissionOverOneMinusAlbedoInEveryTexel)
{
    CountingGeoAllocator allocator;
    {
        KitSolverScene scene(6);
        scene.SetFormFactors(ClosedBoxFormFactors());
        for (uint32_t k = 0; k < 6; ++k)
            scene.SetMaterial(k, 0.6f, 0.2f);
        Enlighten::RadiositySolution* solution = Enlighten::CreateRadiositySolution(&scene.m_Core);
        ASSERT_NE(solution, nullptr);
        const Enlighten::RadiositySolveSettings settings;

        ASSERT_TRUE(Enlighten::SolveRadiosity(
            scene.m_Core, *scene.m_Albedo, *scene.m_Emission, scene.m_EnvironmentSH, settings, *solution));
        EXPECT_FALSE(solution->m_Converged) << "light still grows after the first solve from black";
        EXPECT_EQ(solution->m_LastBounceCount, 4);
        // Four bounces from black: 0.2 * (1 + 0.6 + 0.36 + 0.216).
        EXPECT_NEAR(solution->m_Radiosity[0][0], 0.2f * 2.176f, 1e-5f);

        // Goes on from the four bounces already done, at 0.4352, and climbs towards 0.5 by a
        // factor of 0.6 in the remaining gap per bounce.
        EXPECT_LE(SolveUntilConverged(scene, settings, *solution), 200);
        // The fill value cannot pass for a decoded 0.5, so a texel that was never written fails
        // the test.
        std::vector<uint32_t> output(6, 0xDEADBEEFu);
        ASSERT_TRUE(Enlighten::WriteIrradianceRGB9E5(
            scene.m_Workspace, scene.m_Core, *solution, settings, output.data(), output.size()));
        for (uint32_t k = 0; k < 6; ++k)
        {
            SCOPED_TRACE(k);
            // Converged means that a solve changed little, not that the limit was reached, so a
            // gap of 2 percent is allowed.
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(solution->m_Radiosity[k][c], 0.5f, 0.5f * 0.02f);
            float rgb[3];
            DecodeRgb9e5ForTest(output[k], rgb);
            // A wall surrounded by walls of radiosity 0.5, with factors that sum to 1, also
            // receives 0.5. The irradiance therefore equals the radiosity here, with no further
            // factor such as pi between them.
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(rgb[c], 0.5f, 0.5f * 0.02f);
        }
        Enlighten::ReleaseRadiositySolution(solution);
    }
    EXPECT_EQ(allocator.GetLiveBlockCount(), 0u);
}

TEST(RadiositySolver, HalvingTheBounceScaleHalvesTheEffectiveAlbedo)
{
    CountingGeoAllocator allocator;
    KitSolverScene scene(6);
    scene.SetFormFactors(ClosedBoxFormFactors());
    for (uint32_t k = 0; k < 6; ++k)
        scene.SetMaterial(k, 0.6f, 0.2f);
    Enlighten::RadiositySolution* solution = Enlighten::CreateRadiositySolution(&scene.m_Core);
    ASSERT_NE(solution, nullptr);
    Enlighten::RadiositySolveSettings settings;
    // The scale applies to the reflected part alone: B = 0.2 + 0.5 * 0.6 * B gives 0.2 / 0.7,
    // about 0.286. Scaling the emission as well would halve that.
    settings.m_BounceScale = 0.5f;
    EXPECT_LE(SolveUntilConverged(scene, settings, *solution), 200);
    for (uint32_t k = 0; k < 6; ++k)
        EXPECT_NEAR(solution->m_Radiosity[k][1], 0.2f / (1.0f - 0.3f), 0.2f / 0.7f * 0.02f);
    Enlighten::ReleaseRadiositySolution(solution);
}

TEST(RadiositySolver, AConvergedSystemReportsConvergedAndStopsAfterOneBounce)
{
    CountingGeoAllocator allocator;
    KitSolverScene scene(6);
    scene.SetFormFactors(ClosedBoxFormFactors());
    for (uint32_t k = 0; k < 6; ++k)
        scene.SetMaterial(k, 0.6f, 0.2f);
    Enlighten::RadiositySolution* solution = Enlighten::CreateRadiositySolution(&scene.m_Core);
    ASSERT_NE(solution, nullptr);
    const Enlighten::RadiositySolveSettings settings;
    // The solve count must lie above 1, because the first solve starts from black, and within the
    // limit, because limit + 1 stands for never.
    const int solves = SolveUntilConverged(scene, settings, *solution);
    ASSERT_LE(solves, 200);
    EXPECT_GT(solves, 1);
    EXPECT_LT(solution->m_LastChange, 1e-3f);

    // With nothing changed, the solver needs one bounce to see that the light is steady and then
    // stops, where the first solve from black took four. This keeps an idle system cheap.
    ASSERT_TRUE(Enlighten::SolveRadiosity(
        scene.m_Core, *scene.m_Albedo, *scene.m_Emission, scene.m_EnvironmentSH, settings, *solution));
    EXPECT_TRUE(solution->m_Converged);
    EXPECT_EQ(solution->m_LastBounceCount, 1);

    // A change of material wakes it up again.
    scene.SetMaterial(2, 0.6f, 1.0f);
    ASSERT_TRUE(Enlighten::SolveRadiosity(
        scene.m_Core, *scene.m_Albedo, *scene.m_Emission, scene.m_EnvironmentSH, settings, *solution));
    EXPECT_FALSE(solution->m_Converged);
    Enlighten::ReleaseRadiositySolution(solution);
}

TEST(RadiositySolver, AnOpenSystemWithEnvironmentAndDirectLightMatchesTheLinearSolution)
{
    CountingGeoAllocator allocator;
    KitSolverScene scene(3);
    // The rows sum to 0.5, 0.65 and 0.6, so part of each cluster's view is left open. The matrix
    // is not symmetric, which makes a swap of receiver and source show up in the result.
    const std::vector<std::vector<float>> matrix = {{0.0f, 0.3f, 0.2f}, {0.25f, 0.0f, 0.4f}, {0.1f, 0.5f, 0.0f}};
    scene.SetFormFactors(matrix);
    // Albedo, emission and direct light differ by cluster and channel, so a mix-up of either index
    // cannot cancel out.
    const float albedo[3][3] = {{0.8f, 0.5f, 0.2f}, {0.3f, 0.9f, 0.6f}, {0.7f, 0.7f, 0.1f}};
    const float emission[3][3] = {{0.1f, 0.0f, 0.3f}, {0.0f, 0.0f, 0.0f}, {0.5f, 0.2f, 0.0f}};
    const float direct[3][3] = {{0.0f, 0.4f, 0.0f}, {1.0f, 0.5f, 0.2f}, {0.0f, 0.0f, 0.0f}};
    for (uint32_t k = 0; k < 3; ++k)
    {
        for (int c = 0; c < 3; ++c)
        {
            scene.m_Albedo->m_Colours[k][c] = albedo[k][c];
            scene.m_Emission->m_Colours[k][c] = emission[k][c];
        }
        for (int i = 0; i < 9; ++i)
            scene.m_Environment[k].m_Weights[i] = 0.0f;
        // Only coefficients 0 and 2 carry weight. For cluster 1 and channel 2 the sky light is 0.4
        // * 1.0 + 0.1 * 0.3 = 0.43.
        scene.m_Environment[k].m_Weights[0] = 0.2f * float(k + 1);
        scene.m_Environment[k].m_Weights[2] = 0.1f;
    }
    for (int c = 0; c < 3; ++c)
    {
        scene.m_EnvironmentSH.GetChannel(c)[0] = 0.5f + 0.25f * float(c);
        scene.m_EnvironmentSH.GetChannel(c)[2] = 0.3f;
    }
    // The second texel's light also comes from cluster 2, each at half the weight.
    scene.m_Texels[1].m_Pairs[1] = {2, 0.5f};
    scene.m_Texels[1].m_Pairs[0].m_Weight = 0.5f;

    Enlighten::RadiositySolution* solution = Enlighten::CreateRadiositySolution(&scene.m_Core);
    ASSERT_NE(solution, nullptr);
    // Direct light is set by hand on the solution, after it is created and before the first solve.
    // It has to survive all the solves that follow, as nothing sets it again.
    for (uint32_t k = 0; k < 3; ++k)
        for (int c = 0; c < 3; ++c)
            solution->m_Direct[k][c] = direct[k][c];
    Enlighten::RadiositySolveSettings settings;
    // The two scales act at different stages: the bounce scale shapes the radiosity during the
    // solve, while the indirect scale multiplies only the written irradiance. The expected values
    // below apply them in the same places.
    settings.m_BounceScale = 0.9f;
    settings.m_IndirectScale = 1.5f;
    ASSERT_LE(SolveUntilConverged(scene, settings, *solution), 200);
    std::vector<uint32_t> output(3);
    ASSERT_TRUE(Enlighten::WriteIrradianceRGB9E5(
        scene.m_Workspace, scene.m_Core, *solution, settings, output.data(), output.size()));

    // (I - rho s F) B = e + rho s (D + S), per channel.
    double expectedIrradiance[3][3];
    for (int c = 0; c < 3; ++c)
    {
        std::vector<std::vector<double>> a(3, std::vector<double>(3));
        std::vector<double> b(3);
        double environmentLight[3];
        for (int k = 0; k < 3; ++k)
        {
            environmentLight[k] = 0.2 * (k + 1) * (0.5 + 0.25 * c) + 0.1 * 0.3;
            // For cluster 0 and channel 0, rs is 0.8 * 0.9 = 0.72. That gives a[0][1] = -0.72 *
            // 0.3 = -0.216 and b[0] = 0.1 + 0.72 * 0.13 = 0.1936.
            const double rs = double(albedo[k][c]) * 0.9;
            for (int j = 0; j < 3; ++j)
                a[k][j] = (k == j ? 1.0 : 0.0) - rs * matrix[k][j];
            b[k] = emission[k][c] + rs * (direct[k][c] + environmentLight[k]);
        }
        const std::vector<double> radiosity = SolveLinearForTest(a, b);
        double incoming[3];
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_NEAR(solution->m_Radiosity[k][c], radiosity[k], radiosity[k] * 0.005 + 1e-6) << k << " " << c;
            // The written irradiance holds sky light and light gathered from other clusters.
            // Direct light is left out of it: it counts only through what the clusters reflect, as
            // part of b above.
            incoming[k] = environmentLight[k];
            for (int j = 0; j < 3; ++j)
                incoming[k] += matrix[k][j] * radiosity[j];
        }
        expectedIrradiance[0][c] = 1.5 * incoming[0];
        // Texel 1 blends the irradiance of clusters 1 and 2 after each has been gathered, matching
        // the two half-weight pairs set up earlier.
        expectedIrradiance[1][c] = 1.5 * (0.5 * incoming[1] + 0.5 * incoming[2]);
        expectedIrradiance[2][c] = 1.5 * incoming[2];
    }
    for (int t = 0; t < 3; ++t)
    {
        float rgb[3];
        DecodeRgb9e5ForTest(output[t], rgb);
        // RGB9E5 stores one exponent for all three channels, chosen by the largest. A dim channel
        // beside a bright one is therefore as coarse as the bright one, and the tolerance has to
        // follow the largest value.
        const float largest = float(std::max({expectedIrradiance[t][0], expectedIrradiance[t][1], expectedIrradiance[t][2]}));
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(rgb[c], expectedIrradiance[t][c], Rgb9e5Step(largest) + expectedIrradiance[t][c] * 0.005)
                << t << " " << c;
    }
    Enlighten::ReleaseRadiositySolution(solution);
}

TEST(RadiositySolver, RGBMAndRGB9e5OutputsDecodeToTheSameIrradianceWithinTheirQuantisation)
{
    CountingGeoAllocator allocator;
    // The values cover black, dim light, a brightness just under the range of 5, one between the
    // two ranges and one above both.
    const float texels[][3] = {{0.0f, 0.0f, 0.0f}, {0.01f, 0.02f, 0.005f}, {0.3f, 0.1f, 0.2f}, {1.0f, 1.0f, 1.0f},
        {2.5f, 0.5f, 4.0f}, {4.99f, 3.0f, 0.1f}, {7.0f, 3.5f, 1.4f}, {40.0f, 0.0f, 20.0f}};
    const uint32_t count = uint32_t(sizeof(texels) / sizeof(texels[0]));
    KitSolverScene scene(count);
    scene.SetFormFactors(std::vector<std::vector<float>>(count, std::vector<float>(count, 0.0f)));
    Enlighten::RadiositySolution* solution = Enlighten::CreateRadiositySolution(&scene.m_Core);
    ASSERT_NE(solution, nullptr);
    // Each texel's irradiance split between the environment and the gathered light it sums.
    for (uint32_t k = 0; k < count; ++k)
        for (int c = 0; c < 3; ++c)
        {
            // The solution is filled in directly and no solve runs, so the test isolates the
            // writers. They have to add the two parts up again to reach the texel's value.
            solution->m_Environment[k][c] = 0.25f * texels[k][c];
            solution->m_Gathered[k][c] = texels[k][c] - solution->m_Environment[k][c];
        }
    std::vector<uint32_t> shared(count);
    ASSERT_TRUE(Enlighten::WriteIrradianceRGB9E5(scene.m_Workspace, scene.m_Core, *solution, {}, shared.data(), count));
    // The texel (7, 3.5, 1.4) shows the difference between the ranges: at 5 it is scaled by 5/7 to
    // (5, 2.5, 1), and at 8 it stays as it is.
    for (int range : {5, 8})
    {
        std::vector<ColorRGBA32> rgbm(count);
        ASSERT_TRUE(Enlighten::WriteIrradianceRGBM(scene.m_Workspace, scene.m_Core, *solution, {}, range, rgbm.data(), count));
        for (uint32_t t = 0; t < count; ++t)
        {
            SCOPED_TRACE(testing::Message() << "range " << range << " texel " << t);
            const float largest = std::max({texels[t][0], texels[t][1], texels[t][2]});
            // Brighter than the range: the hue kept at the range's brightness.
            const float scale = largest > float(range) ? float(range) / largest : 1.0f;
            const float multiplier = float(rgbm[t].a) / 255.0f;
            // The multiplier is the brightest channel over the range rounded up to 1/255 (and at
            // least 6/255, so black and dim texels keep some precision); each channel is then
            // rounded to half a 1/255 step of the multiplier.
            EXPECT_LE(multiplier, std::max(largest * scale / float(range), 6.0f / 255.0f) + 1.0f / 255.0f + 1e-6f);
            // At range 5 with a full multiplier, half a step is 0.5 / 255 * 5, about 0.0098.
            // Dimmer texels have a smaller multiplier and therefore a finer step.
            const float rgbmStep = 0.5f / 255.0f * multiplier * float(range) + 1e-6f;
            float shared9e5[3];
            DecodeRgb9e5ForTest(shared[t], shared9e5);
            for (int c = 0; c < 3; ++c)
            {
                // The comparisons act as 0 or 1 and pick the one byte that belongs to channel c.
                const float decoded = float(rgbm[t].r * (c == 0) + rgbm[t].g * (c == 1) + rgbm[t].b * (c == 2)) /
                                      255.0f * multiplier * float(range);
                EXPECT_NEAR(decoded, texels[t][c] * scale, rgbmStep) << c;
                // Black has an exact encoding, so it is given no tolerance at all.
                const float sharedStep = largest > 0.0f ? Rgb9e5Step(largest) : 0.0f;
                // Compared with the unscaled value: RGB9E5 is not bound by the RGBM range and
                // keeps even the 40 as it is.
                EXPECT_NEAR(shared9e5[c], texels[t][c], sharedStep) << c;
                // Above the range RGBM holds a darkened colour while RGB9E5 holds the full one, so
                // the two agree only where nothing was scaled. Their rounding errors may then add
                // up.
                if (scale == 1.0f)
                {
                    EXPECT_NEAR(decoded, shared9e5[c], rgbmStep + sharedStep) << c;
                }
            }
        }
    }
    Enlighten::ReleaseRadiositySolution(solution);
}

TEST(RadiositySolver, DirectionalityIsTheLuminanceWeightedMeanDirectionOfTheGatheredAndSkyLight)
{
    CountingGeoAllocator allocator;
    // Cluster 0 at the origin facing +Y gathers half of cluster 1's red light from (3, 4, 0) and a
    // blue sky along its normal; cluster 2 sees only cluster 1; cluster 1 receives nothing. Texel 3
    // holds clusters 0 and 2 half and half.
    KitSolverScene scene(4);
    // The normal has length 2 on purpose for the check: the expected sky vector below uses a unit
    // direction, so the length of a normal must not weigh in.
    scene.m_Clusters[0] = {{0, 0, 0}, {0, 2, 0}, 1.0f, {0.5f, 0, 0}, {0, 0, 0.5f}};
    scene.m_Clusters[1] = {{3, 4, 0}, {0, -1, 0}, 1.0f, {0.5f, 0, 0}, {0, 0, 0.5f}};
    scene.m_Clusters[2] = {{3, 4, -5}, {0, 0, 1}, 1.0f, {0.5f, 0, 0}, {0, 0.5f, 0}};
    scene.m_Texels[3].m_Pairs[0] = {0, 0.5f};
    scene.m_Texels[3].m_Pairs[1] = {2, 0.5f};
    scene.SetFormFactors({{0, 0.5f, 0, 0}, {0, 0, 0, 0}, {0, 0.25f, 0, 0}, {0, 0, 0, 0}});
    // Cluster 1 gathers no light, so its radiosity is its emission of 1 whatever its albedo.
    // Clusters 0 and 2 may reflect, but no row of the matrix gathers from them.
    scene.m_Emission->m_Colours[1][0] = 1.0f;
    scene.m_Environment[0].m_Weights[0] = 1.0f;
    scene.m_EnvironmentSH.GetChannel(2)[0] = 0.4f;
    Enlighten::RadiositySolution* solution = Enlighten::CreateRadiositySolution(&scene.m_Core);
    ASSERT_NE(solution, nullptr);
    ASSERT_TRUE(Enlighten::SolveRadiosity(
        scene.m_Core, *scene.m_Albedo, *scene.m_Emission, scene.m_EnvironmentSH, {}, *solution));
    std::vector<ColorRGBA32> output(4);
    ASSERT_TRUE(Enlighten::WriteDirectionality(scene.m_Workspace, scene.m_Core, *solution, output.data(), 4));

    // These are the Rec. 709 luminance weights. They make red light count about three times as
    // much as the same amount of blue in the mean direction.
    const double red = 0.2126, blue = 0.0722;
    const double fromSource0 = 0.5 * red, fromSky0 = 0.4 * blue;
    // The source lies at (3, 4, 0), a distance of 5, hence the direction (0.6, 0.8, 0). With
    // 0.1063 from the source and 0.0289 from the sky, the mean is about (0.472, 0.843, 0), with a
    // length of 0.966.
    const double vector0[3] = {fromSource0 * 0.6, fromSource0 * 0.8 + fromSky0, 0.0};
    const double fromSource2 = 0.25 * red;
    const double vector2[3] = {0.0, 0.0, fromSource2};
    // Texel 1 keeps these zeros. An empty direction packs to 128 in each colour byte and 0 in
    // alpha, with no division by its zero luminance.
    double expected[4][3] = {};
    for (int i = 0; i < 3; ++i)
    {
        expected[0][i] = vector0[i] / (fromSource0 + fromSky0);
        expected[2][i] = vector2[i] / fromSource2;
        // The weighted vectors and the luminances are blended first and divided afterwards.
        // Averaging the two finished directions would give the dimmer cluster too much say.
        expected[3][i] = (0.5 * vector0[i] + 0.5 * vector2[i]) / (0.5 * (fromSource0 + fromSky0) + 0.5 * fromSource2);
    }
    const auto toByte = [](double v) { return int(std::floor(v * 255.0 + 0.5)); };
    for (int t = 0; t < 4; ++t)
    {
        SCOPED_TRACE(t);
        // Alpha holds the length of the mean vector: 1 when all light comes from one direction,
        // less when directions disagree. For texel 0 it is 0.966, which becomes 246.
        const double length = std::sqrt(
            expected[t][0] * expected[t][0] + expected[t][1] * expected[t][1] + expected[t][2] * expected[t][2]);
        EXPECT_NEAR(output[t].r, toByte(expected[t][0] * 0.5 + 0.5), 1);
        EXPECT_NEAR(output[t].g, toByte(expected[t][1] * 0.5 + 0.5), 1);
        EXPECT_NEAR(output[t].b, toByte(expected[t][2] * 0.5 + 0.5), 1);
        EXPECT_NEAR(output[t].a, toByte(length), 1);
    }
    EXPECT_EQ(output[2].a, 255) << "light from one direction";
    EXPECT_EQ(output[1].a, 0) << "no light";

    std::vector<ColorRGBA32> untouched(4, ColorRGBA32(1, 2, 3, 4));
    // Room for three texels where four are needed: the call is refused before it writes even those
    // that would fit.
    EXPECT_FALSE(Enlighten::WriteDirectionality(scene.m_Workspace, scene.m_Core, *solution, untouched.data(), 3));
    for (const ColorRGBA32& texel : untouched)
        EXPECT_TRUE(texel.r == 1 && texel.g == 2 && texel.b == 3 && texel.a == 4);
    Enlighten::ReleaseRadiositySolution(solution);
}

TEST(RadiositySolver, ProbeCoefficientsSumTheirClustersRadiosityAndTheirViewOfTheEnvironment)
{
    CountingGeoAllocator allocator;
    KitSolverScene scene(6);
    scene.SetFormFactors(ClosedBoxFormFactors());
    for (uint32_t k = 0; k < 6; ++k)
        scene.SetMaterial(k, 0.6f, 0.2f);
    // One wall glows green on top, so radiosity differs per cluster and channel.
    scene.m_Emission->m_Colours[3][1] = 0.8f;
    scene.m_EnvironmentSH.SetZero();
    for (int c = 0; c < 3; ++c)
        scene.m_EnvironmentSH.GetChannel(c)[0] = 1.0f + float(c);
    // A negative coefficient is valid in spherical harmonics and must not be clamped. Probe 1
    // expects 0.4 * -0.5 = -0.2 from it.
    scene.m_EnvironmentSH.GetChannel(0)[4] = -0.5f;
    Enlighten::RadiositySolution* solution = Enlighten::CreateRadiositySolution(&scene.m_Core);
    ASSERT_NE(solution, nullptr);
    ASSERT_LE(SolveUntilConverged(scene, {}, *solution), 200);

    std::vector<Geo::GeoGuid> systems = {{1, 2}, {3, 4}};
    // Each range is a first entry and a count: probe 0 owns entries 0 and 1, probe 1 owns entries
    // 2 and 3. Both entries of probe 1 are unusable, so only its sky light remains.
    std::vector<Enlighten::FormFactorRange> ranges = {{0, 2}, {2, 2}};
    std::vector<Enlighten::ProbeClusterEntry> entries(4);
    entries[0] = {0, 1, {0.5f, 0.1f, 0, 0, -0.2f, 0, 0, 0, 0}};
    entries[1] = {0, 3, {0.25f, 0, 0.3f, 0, 0, 0, 0, 0, 0.05f}};
    entries[2] = {1, 0, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f}}; // system not loaded
    entries[3] = {0, 6, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f}}; // no cluster 6
    std::vector<Enlighten::ClusterEnvironmentWeights> environment(2);
    for (int i = 0; i < 9; ++i)
    {
        environment[0].m_Weights[i] = 0.0f;
        environment[1].m_Weights[i] = 0.1f * float(i);
    }
    environment[0].m_Weights[0] = 0.25f;
    Enlighten::RadProbeSetCore probes;
    probes.m_ProbeCount = 2;
    probes.m_SystemCount = 2;
    probes.m_EntryCount = 4;
    // The probe set points into the vectors above, which therefore have to outlive it and must not
    // grow from here on.
    probes.m_Systems = systems.data();
    probes.m_ProbeEntries = ranges.data();
    probes.m_Entries = entries.data();
    probes.m_Environment = environment.data();

    // Solutions are matched to systems by index, and null marks a system that is not loaded. Its
    // entries are skipped and the solve still succeeds.
    const Enlighten::RadiositySolution* solutions[2] = {solution, nullptr};
    SphericalHarmonicsL2 output[2];
    // Two probes do not fit an output of one, so this call is refused.
    EXPECT_FALSE(Enlighten::SolveProbeSet(probes, solutions, 2, scene.m_EnvironmentSH, output, 1));
    ASSERT_TRUE(Enlighten::SolveProbeSet(probes, solutions, 2, scene.m_EnvironmentSH, output, 2));
    for (int c = 0; c < 3; ++c)
    {
        for (int i = 0; i < 9; ++i)
        {
            const float environmentCoefficient = scene.m_EnvironmentSH.GetChannel(c)[i];
            const float first = entries[0].m_Weights[i] * solution->m_Radiosity[1][c] +
                                entries[1].m_Weights[i] * solution->m_Radiosity[3][c] +
                                environment[0].m_Weights[i] * environmentCoefficient;
            EXPECT_NEAR(output[0].GetChannel(c)[i], first, 1e-5f) << c << " " << i;
            EXPECT_NEAR(output[1].GetChannel(c)[i], environment[1].m_Weights[i] * environmentCoefficient, 1e-6f)
                << c << " " << i;
        }
    }
    // Confirms that wall 3 really differs between channels; otherwise a mix-up of red and green in
    // the sums above could go unseen.
    EXPECT_GT(solution->m_Radiosity[3][1], solution->m_Radiosity[3][0]);
    Enlighten::ReleaseRadiositySolution(solution);
}

TEST(RadiositySolver, NonFiniteValuesBuiltInMemoryAreClampedToZeroAndNeverReachAnOutput)
{
    CountingGeoAllocator allocator;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The same open system twice: clean, and with every bad value where the clean one has 0.
    KitSolverScene clean(3);
    KitSolverScene dirty(3);
    const std::vector<std::vector<float>> matrix = {{0.0f, 0.4f, 0.0f}, {0.3f, 0.0f, 0.3f}, {0.0f, 0.5f, 0.0f}};
    clean.SetFormFactors(matrix);
    dirty.SetFormFactors(matrix);
    // In cluster 2's row these stand for a factor to itself, which is 0 in the clean matrix, and
    // for a second factor to cluster 1 beside the good 0.5. Each has to count as 0 and leave the
    // good one in force.
    dirty.m_FormFactors.push_back({2, nan});
    dirty.m_FormFactors.push_back({1, inf});
    // Cluster 2's range is the last one, so the bad factors join it.
    dirty.m_Ranges[2].m_Count += 2;
    dirty.m_Core.m_FormFactorCount += 2;
    // Appending may move the vector's storage, so the core's pointer is refreshed after the last
    // push. The range count and the total count have to grow by the same two entries.
    dirty.m_Core.m_FormFactors = dirty.m_FormFactors.data();
    for (KitSolverScene* scene : {&clean, &dirty})
    {
        for (uint32_t k = 0; k < 3; ++k)
            scene->SetMaterial(k, 0.5f, 0.25f * float(k));
        for (auto& weights : scene->m_Environment)
            for (float& w : weights.m_Weights)
                w = 0.0f;
        scene->m_Environment[1].m_Weights[0] = 0.5f;
        for (int c = 0; c < 3; ++c)
            scene->m_EnvironmentSH.GetChannel(c)[0] = 1.0f;
    }
    dirty.m_Albedo->m_Colours[0][0] = nan;   // counts as 0
    clean.m_Albedo->m_Colours[0][0] = 0.0f;
    dirty.m_Albedo->m_Colours[1][1] = inf;   // non-finite: 0, not the clamp's 1
    clean.m_Albedo->m_Colours[1][1] = 0.0f;
    dirty.m_Emission->m_Colours[2][2] = inf;
    clean.m_Emission->m_Colours[2][2] = 0.0f;
    dirty.m_Emission->m_Colours[1][0] = -4.0f;
    clean.m_Emission->m_Colours[1][0] = 0.0f;
    dirty.m_Environment[2].m_Weights[3] = nan;
    // Weight 5 is 0 in every cluster, yet infinity times 0 is NaN. The bad coefficient therefore
    // has to be dropped before the multiplication, not after it.
    dirty.m_EnvironmentSH.GetChannel(1)[5] = inf;
    // Bad weights in the texel pairs do not touch the solve; they come into play when the
    // irradiance is written.
    dirty.m_Texels[0].m_Pairs[1] = {1, nan};
    dirty.m_Texels[2].m_Pairs[1] = {0, inf};

    Enlighten::RadiositySolution* cleanSolution = Enlighten::CreateRadiositySolution(&clean.m_Core);
    Enlighten::RadiositySolution* dirtySolution = Enlighten::CreateRadiositySolution(&dirty.m_Core);
    ASSERT_NE(cleanSolution, nullptr);
    ASSERT_NE(dirtySolution, nullptr);
    dirtySolution->m_Direct[1][2] = nan;
    dirtySolution->m_Direct[0][1] = -inf;
    // Several solves, because a bad value that slipped into the stored radiosity would spread to
    // the other clusters only in later bounces.
    for (int solve = 0; solve < 3; ++solve)
    {
        ASSERT_TRUE(Enlighten::SolveRadiosity(clean.m_Core, *clean.m_Albedo, *clean.m_Emission, clean.m_EnvironmentSH,
            {}, *cleanSolution));
        ASSERT_TRUE(Enlighten::SolveRadiosity(dirty.m_Core, *dirty.m_Albedo, *dirty.m_Emission, dirty.m_EnvironmentSH,
            {}, *dirtySolution));
    }
    std::vector<uint32_t> cleanOutput(3), dirtyOutput(3);
    Enlighten::RadiositySolveSettings badScales;
    badScales.m_IndirectScale = nan;
    ASSERT_TRUE(Enlighten::WriteIrradianceRGB9E5(
        clean.m_Workspace, clean.m_Core, *cleanSolution, {}, cleanOutput.data(), cleanOutput.size()));
    ASSERT_TRUE(Enlighten::WriteIrradianceRGB9E5(
        dirty.m_Workspace, dirty.m_Core, *dirtySolution, {}, dirtyOutput.data(), dirtyOutput.size()));
    for (uint32_t k = 0; k < 3; ++k)
    {
        for (int c = 0; c < 3; ++c)
        {
            EXPECT_TRUE(std::isfinite(dirtySolution->m_Radiosity[k][c]));
            EXPECT_FLOAT_EQ(dirtySolution->m_Radiosity[k][c], cleanSolution->m_Radiosity[k][c]) << k << " " << c;
        }
        EXPECT_EQ(dirtyOutput[k], cleanOutput[k]) << k;
        EXPECT_NE(cleanOutput[k], 0u) << "every texel gets some light, so the comparison means something";
    }
    // The same solution is written again with only the scale changed, so the zeros must come from
    // the scale.
    ASSERT_TRUE(Enlighten::WriteIrradianceRGB9E5(
        dirty.m_Workspace, dirty.m_Core, *dirtySolution, badScales, dirtyOutput.data(), dirtyOutput.size()));
    for (uint32_t packed : dirtyOutput)
        EXPECT_EQ(packed, 0u) << "a NaN indirect scale counts as 0";
    Enlighten::ReleaseRadiositySolution(cleanSolution);
    Enlighten::ReleaseRadiositySolution(dirtySolution);
}

TEST(RadiositySolver, NonFiniteValuesInAFileAreRefusedByItsReader)
{
    CountingGeoAllocator allocator;
    {
        KitSolverScene scene(3);
        scene.SetFormFactors({{0.0f, 0.4f, 0.0f}, {0.3f, 0.0f, 0.3f}, {0.0f, 0.5f, 0.0f}});
        for (auto& weights : scene.m_Environment)
            for (float& w : weights.m_Weights)
                w = 0.0f;
        // A row points at one value inside the scene, so a single loop can spoil form factors and
        // environment weights alike.
        struct Row
        {
            const char* name;
            float* value;
            float bad;
        };
        const Row rows[] = {
            {"a NaN form factor", &scene.m_FormFactors[1].m_Value, std::numeric_limits<float>::quiet_NaN()},
            {"an infinite form factor", &scene.m_FormFactors[2].m_Value, std::numeric_limits<float>::infinity()},
            {"an infinite environment weight", &scene.m_Environment[2].m_Weights[4], -std::numeric_limits<float>::infinity()},
        };
        {
            // The unspoiled system has to survive the round trip first. Otherwise a null result in
            // the loop below could come from the setup and not from the bad value.
            MemoryGeoStream written;
            ASSERT_TRUE(Enlighten::WriteRadSystemCore(written, scene.m_Core));
            MemoryGeoStream stream(written.Bytes());
            Enlighten::RadSystemCore* core = Enlighten::ReadRadSystemCore(&stream);
            EXPECT_NE(core, nullptr) << "the clean system reads back";
            Enlighten::ReleaseRadSystemCore(core);
        }
        for (const Row& row : rows)
        {
            SCOPED_TRACE(row.name);
            // The good value is put back as soon as the stream is written, so that each row tests
            // a single bad value.
            const float good = *row.value;
            *row.value = row.bad;
            // Writing succeeds even with the bad value in place: the check belongs to the reader.
            MemoryGeoStream written;
            ASSERT_TRUE(Enlighten::WriteRadSystemCore(written, scene.m_Core));
            *row.value = good;
            MemoryGeoStream stream(written.Bytes());
            // A new capture for each row, so that every refusal has to log its own message.
            LogCapture log;
            EXPECT_EQ(Enlighten::ReadRadSystemCore(&stream), nullptr);
            EXPECT_TRUE(log.Contains("ReadRadSystemCore failed : corrupt data"));
        }
    }
    // Also covers the refused reads: the reader returned null, so nobody else could release what
    // it had allocated by then.
    EXPECT_EQ(allocator.GetLiveBlockCount(), 0u);
}

TEST(RadiositySolver, MismatchedBuffersOrOutputsAreRefusedAndChangeNothing)
{
    CountingGeoAllocator allocator;
    KitSolverScene scene(3);
    // Four clusters against three, so each buffer borrowed from this scene has the wrong size.
    KitSolverScene other(4);
    scene.SetFormFactors({{0.0f, 0.4f, 0.0f}, {0.3f, 0.0f, 0.3f}, {0.0f, 0.5f, 0.0f}});
    for (uint32_t k = 0; k < 3; ++k)
        scene.SetMaterial(k, 0.5f, 1.0f);
    Enlighten::RadiositySolution* solution = Enlighten::CreateRadiositySolution(&scene.m_Core);
    ASSERT_NE(solution, nullptr);
    EXPECT_FALSE(Enlighten::SolveRadiosity(
        scene.m_Core, *other.m_Albedo, *scene.m_Emission, scene.m_EnvironmentSH, {}, *solution));
    EXPECT_FALSE(Enlighten::SolveRadiosity(
        scene.m_Core, *scene.m_Albedo, *other.m_Emission, scene.m_EnvironmentSH, {}, *solution));
    // The materials emit 1.0, so a solve that had started in spite of the mismatch would have left
    // radiosity or a bounce count behind.
    EXPECT_EQ(solution->m_Radiosity[0][0], 0.0f);
    EXPECT_EQ(solution->m_LastBounceCount, 0);

    // A valid solve comes first, so the refusals below are due to the arguments and not to an
    // unsolved solution.
    ASSERT_TRUE(Enlighten::SolveRadiosity(
        scene.m_Core, *scene.m_Albedo, *scene.m_Emission, scene.m_EnvironmentSH, {}, *solution));
    std::vector<uint32_t> output(3, 0xDEADBEEFu);
    EXPECT_FALSE(Enlighten::WriteIrradianceRGB9E5(scene.m_Workspace, scene.m_Core, *solution, {}, output.data(), 2));
    EXPECT_FALSE(Enlighten::WriteIrradianceRGB9E5(other.m_Workspace, scene.m_Core, *solution, {}, output.data(), 3));
    for (uint32_t packed : output)
        EXPECT_EQ(packed, 0xDEADBEEFu);
    std::vector<ColorRGBA32> rgbm(3, ColorRGBA32(1, 2, 3, 4));
    EXPECT_FALSE(Enlighten::WriteIrradianceRGBM(scene.m_Workspace, scene.m_Core, *solution, {}, 5, rgbm.data(), 2));
    EXPECT_FALSE(Enlighten::WriteIrradianceRGBM(other.m_Workspace, scene.m_Core, *solution, {}, 5, rgbm.data(), 3));
    // The brightness is divided by the range, so a range of 0 has no meaning and is refused.
    EXPECT_FALSE(Enlighten::WriteIrradianceRGBM(scene.m_Workspace, scene.m_Core, *solution, {}, 0, rgbm.data(), 3));
    for (const ColorRGBA32& texel : rgbm)
        EXPECT_TRUE(texel.r == 1 && texel.g == 2 && texel.b == 3 && texel.a == 4);
    Enlighten::ReleaseRadiositySolution(solution);
}

TEST(RadiositySolver, ASolveAllocatesNothing)
{
    CountingGeoAllocator allocator;
    KitSolverScene scene(6);
    scene.SetFormFactors(ClosedBoxFormFactors());
    for (uint32_t k = 0; k < 6; ++k)
        scene.SetMaterial(k, 0.6f, 0.2f);
    Enlighten::RadiositySolution* solution = Enlighten::CreateRadiositySolution(&scene.m_Core);
    ASSERT_NE(solution, nullptr);
    // Read after the solution is created, so that its own allocations are not counted. The output
    // vectors below are made inside the counted stretch, so the test holds only while the count
    // leaves standard containers out.
    const uint64_t allocations = allocator.GetAllocationCount();
    std::vector<uint32_t> output(6);
    ASSERT_TRUE(Enlighten::SolveRadiosity(
        scene.m_Core, *scene.m_Albedo, *scene.m_Emission, scene.m_EnvironmentSH, {}, *solution));
    ASSERT_TRUE(Enlighten::WriteIrradianceRGB9E5(scene.m_Workspace, scene.m_Core, *solution, {}, output.data(), 6));
    std::vector<ColorRGBA32> rgbm(6), directionality(6);
    ASSERT_TRUE(Enlighten::WriteIrradianceRGBM(scene.m_Workspace, scene.m_Core, *solution, {}, 5, rgbm.data(), 6));
    ASSERT_TRUE(Enlighten::WriteDirectionality(scene.m_Workspace, scene.m_Core, *solution, directionality.data(), 6));
    EXPECT_EQ(allocator.GetAllocationCount(), allocations);
    Enlighten::ReleaseRadiositySolution(solution);
}
