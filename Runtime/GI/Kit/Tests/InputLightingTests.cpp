#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/GI/Kit/Data/ClusterMaterialBuffers.h"
#include "Runtime/GI/Kit/Data/InputWorkspace.h"
#include "Runtime/GI/Kit/Data/PrecomputedVisibility.h"
#include "Runtime/GI/Kit/Data/RadSystemCore.h"
#include "Runtime/GI/Kit/InputLighting.h"
#include "Runtime/GI/Kit/RadiositySolver.h"
#include "Runtime/GI/Kit/Tests/CountingGeoAllocator.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"

namespace
{
constexpr double kLightingTestPi = 3.14159265358979323846;

// A set of cluster quads with the solution and visibility records the direct light is written to,
// over a counting kit allocator of its own.
struct LitClusters
{
    void Add(const Enlighten::InputCluster& cluster) { m_Clusters.push_back(cluster); }

    /// A floor quad (normal +Y) of half size 0.25 centred at (x, 0, z).
    void AddFloor(float x, float z = 0.0f) { Add({{x, 0.0f, z}, {0, 1, 0}, 0.25f, {0.25f, 0, 0}, {0, 0, 0.25f}}); }

    /// Lays out the workspace and a zeroed solution once every cluster is added.
    void Finish()
    {
        m_Workspace = {uint32_t(m_Clusters.size()), 1, 1, m_Clusters.data(), nullptr};
        m_Core.m_ClusterCount = uint32_t(m_Clusters.size());
        m_Solution = Enlighten::CreateRadiositySolution(&m_Core);
        ASSERT_NE(m_Solution, nullptr);
        m_Samples.resize(m_Clusters.size());
        for (Enlighten::ClusterVisibilitySamples& samples : m_Samples)
            samples = {};
        m_Visibility.m_ClusterCount = uint32_t(m_Clusters.size());
        m_Visibility.m_Clusters = m_Samples.data();
    }
    ~LitClusters()
    {
        Enlighten::ReleaseRadiositySolution(m_Solution);
        EXPECT_EQ(m_Allocator.GetLiveBlockCount(), 0u);
    }

    bool Light(const std::vector<Enlighten::InputLight>& lights, std::vector<const Enlighten::InputWorkspace*> occluders = {})
    {
        if (m_Solution == nullptr)
            return false;
        if (occluders.empty())
            occluders.push_back(&m_Workspace);
        return Enlighten::ComputeDirectLight(m_Workspace, &m_Visibility, lights.data(), uint32_t(lights.size()),
            occluders.data(), uint32_t(occluders.size()), *m_Solution);
    }

    float Direct(uint32_t k, int c = 0) const { return m_Solution->m_Direct[k][c]; }

    CountingGeoAllocator m_Allocator;
    std::vector<Enlighten::InputCluster> m_Clusters;
    std::vector<Enlighten::ClusterVisibilitySamples> m_Samples;
    Enlighten::InputWorkspace m_Workspace;
    Enlighten::RadSystemCore m_Core;
    Enlighten::PrecomputedVisibility m_Visibility;
    Enlighten::RadiositySolution* m_Solution = nullptr;
};

// The engine's quadratic falloff 1 / (1 + 25 s^2) at the table's 13 normalised distances i / 12.
std::vector<float> QuadraticFalloffTable()
{
    std::vector<float> table(Enlighten::InputLightFalloffTable::kTableSize, 0.0f);
    for (int i = 0; i <= 12; ++i)
    {
        const double s = i / 12.0;
        table[2 + i] = float(1.0 / (1.0 + 25.0 * s * s));
    }
    table[15] = 1.0f;
    return table;
}

// The table read by hand: linear between the samples at i / 12, nothing from the range on.
double FalloffForTest(const std::vector<float>& table, double s)
{
    if (s >= 1.0)
        return 0.0;
    const int i = int(s * 12.0);
    const double fraction = s * 12.0 - i;
    return table[2 + i] * (1.0 - fraction) + table[2 + i + 1] * fraction;
}

Enlighten::InputLight PointLight(float x, float y, float z, float range, const float* table, float colour = 1.0f)
{
    Enlighten::InputLight light;
    light.m_Type = Enlighten::kInputLightPoint;
    light.m_Position[0] = x;
    light.m_Position[1] = y;
    light.m_Position[2] = z;
    light.m_Colour[0] = light.m_Colour[1] = light.m_Colour[2] = colour;
    light.m_Range = range;
    light.m_FalloffTable = table;
    return light;
}

// A directional light of intensity 1 whose rays come down at `degrees` from the vertical, from +X.
Enlighten::InputLight SlantedSun(double degrees)
{
    Enlighten::InputLight light;
    light.m_Type = Enlighten::kInputLightDirectional;
    const double a = degrees * kLightingTestPi / 180.0;
    light.m_Direction[0] = float(-std::sin(a));
    light.m_Direction[1] = float(-std::cos(a));
    light.m_Direction[2] = 0.0f;
    light.m_Colour[0] = light.m_Colour[1] = light.m_Colour[2] = 1.0f;
    return light;
}
} // namespace

TEST(InputLighting, TheFalloffTableIsReadLinearlyBetweenItsSamplesUpToTheRange)
{
    const std::vector<float> table = QuadraticFalloffTable();
    const struct
    {
        float distance;
        double expected;
    } cases[] = {
        {0.0f, 1.0},
        {1.0f / 12.0f, table[3]},
        {0.5f / 12.0f, 0.5 * (table[2] + table[3])},
        {0.7f, FalloffForTest(table, 0.7)},
        {11.5f / 12.0f, 0.5 * (table[13] + table[14])},
        {1.0f, 0.0},
        {3.0f, 0.0},
        {-0.1f, 0.0},
        {std::numeric_limits<float>::quiet_NaN(), 0.0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(Enlighten::SampleLightFalloff(table.data(), c.distance), c.expected, 1e-6) << c.distance;
    EXPECT_EQ(Enlighten::SampleLightFalloff(nullptr, 0.5f), 0.0f);

    const Enlighten::InputLightFalloffTable plain;
    EXPECT_EQ(Enlighten::SampleLightFalloff(plain.m_Values, 0.99f), 1.0f);
    for (int i = 2; i <= 14; ++i)
        EXPECT_FLOAT_EQ(Enlighten::InputLightFalloffTable::g_TableSampleIndices[i], float(i - 2) / 12.0f);
}

TEST(InputLighting, APointLightGivesAFloorClusterItsCosineTimesTheTablesFalloff)
{
    const std::vector<float> table = QuadraticFalloffTable();
    const struct
    {
        const char* name;
        float x, y, range;
    } cases[] = {
        {"straight above", 0.0f, 2.0f, 10.0f},
        {"off to the side", 1.5f, 2.0f, 10.0f},
        {"between two samples", 3.0f, 1.0f, 5.0f},
        {"grazing", 4.0f, 0.1f, 8.0f},
        {"just beyond the range", 3.0f, 4.0f, 4.99f},
        {"below the floor", 0.5f, -1.0f, 10.0f},
    };
    for (const auto& c : cases)
    {
        LitClusters scene;
        scene.AddFloor(0.0f);
        scene.Finish();
        ASSERT_TRUE(scene.Light({PointLight(c.x, c.y, 0.0f, c.range, table.data(), 2.0f)})) << c.name;
        const double distance = std::sqrt(double(c.x) * c.x + double(c.y) * c.y);
        const double cosine = std::max(0.0, c.y / distance);
        const double expected = 2.0 * cosine * FalloffForTest(table, distance / c.range);
        EXPECT_NEAR(scene.Direct(0), expected, 1e-5 + 1e-5 * expected) << c.name;
    }
}

TEST(InputLighting, ASpotConeIsFullInsideItsInnerAngleEmptyFromItsOuterEdgeAndLinearInCosineBetween)
{
    const std::vector<float> table = QuadraticFalloffTable();
    const double outer = 60.0 * kLightingTestPi / 180.0;
    const double inner = 2.0 * std::atan(0.71875 * std::tan(0.5 * outer));
    const double cosOuter = std::cos(0.5 * outer), cosInner = std::cos(0.5 * inner);
    const double height = 2.0;
    const struct
    {
        const char* name;
        double cosAngle;
        double cone;
    } cases[] = {
        {"on the axis", 1.0, 1.0},
        {"at the inner edge", cosInner, 1.0},
        {"halfway", 0.5 * (cosInner + cosOuter), 0.5},
        {"a quarter in", 0.75 * cosOuter + 0.25 * cosInner, 0.25},
        {"at the outer edge", cosOuter, 0.0},
        {"outside", std::cos(0.5 * outer + 0.05), 0.0},
    };
    for (const auto& c : cases)
    {
        const double x = height * std::tan(std::acos(c.cosAngle));
        LitClusters scene;
        scene.AddFloor(float(x));
        scene.Finish();
        Enlighten::InputLight spot = PointLight(0.0f, float(height), 0.0f, 10.0f, table.data());
        spot.m_Type = Enlighten::kInputLightSpot;
        spot.m_Direction[0] = 0.0f;
        spot.m_Direction[1] = -3.0f; // not unit on purpose
        spot.m_Direction[2] = 0.0f;
        spot.m_OuterAngle = float(outer);
        spot.m_InnerAngle = float(inner);
        ASSERT_TRUE(scene.Light({spot})) << c.name;
        const double distance = height / c.cosAngle;
        const double expected = c.cosAngle * FalloffForTest(table, distance / 10.0) * c.cone;
        EXPECT_NEAR(scene.Direct(0), expected, 2e-4) << c.name;
    }
}

TEST(InputLighting, AWallShadowsTheFloorBehindItForTheSunAndForAPointLight)
{
    // Floor clusters along X; a wall 2 high at x = 0 (another system's cluster) and the sun at 60
    // degrees from the vertical coming from +X: its shadow reaches 2 tan 60 = 3.46 behind the wall.
    LitClusters wallSystem;
    wallSystem.Add({{0.0f, 1.0f, 0.0f}, {1, 0, 0}, 20.0f, {0, 1, 0}, {0, 0, 5}});
    wallSystem.Finish();
    LitClusters floor;
    const float xs[] = {2.0f, -1.0f, -2.5f, -3.45f, -5.0f};
    for (float x : xs)
        floor.AddFloor(x);
    floor.Finish();
    // The fourth cluster straddles the shadow's edge: two of its four samples lie in the shadow.
    floor.m_Samples[3] = {4, {{-3.0f, 0.0f, 0.0f}, {-3.2f, 0.0f, 0.1f}, {-3.7f, 0.0f, 0.0f}, {-3.9f, 0.0f, -0.1f}}};

    const double lit = std::cos(60.0 * kLightingTestPi / 180.0);
    ASSERT_TRUE(floor.Light({SlantedSun(60.0)}, {&floor.m_Workspace, &wallSystem.m_Workspace}));
    const double expected[] = {lit, 0.0, 0.0, 0.5 * lit, lit};
    for (uint32_t k = 0; k < 5; ++k)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(floor.Direct(k, c), expected[k], 1e-5) << "cluster at " << xs[k];

    // Among many systems far away the wall still shadows, also past the systems whose bounds a
    // call keeps (the first 256).
    LitClusters farSystem;
    farSystem.Add({{100.0f, 1.0f, 100.0f}, {0, 1, 0}, 1.0f, {0.5f, 0, 0}, {0, 0, 0.5f}});
    farSystem.Finish();
    for (size_t farCount : {size_t(3), size_t(300)})
    {
        std::vector<const Enlighten::InputWorkspace*> many(farCount, &farSystem.m_Workspace);
        many.insert(many.begin(), &floor.m_Workspace);
        many.push_back(&wallSystem.m_Workspace);
        ASSERT_TRUE(floor.Light({SlantedSun(60.0)}, many));
        for (uint32_t k = 0; k < 5; ++k)
            EXPECT_NEAR(floor.Direct(k), expected[k], 1e-5) << farCount << " systems; cluster at " << xs[k];
    }

    // Without the wall's system among the occluders nothing is shadowed.
    ASSERT_TRUE(floor.Light({SlantedSun(60.0)}, {&floor.m_Workspace}));
    for (uint32_t k = 0; k < 5; ++k)
        EXPECT_NEAR(floor.Direct(k), lit, 1e-5) << "cluster at " << xs[k];

    // A point light at (3, 1, 0) in front of the wall: the wall hides it from x < 0 but a light
    // behind the receiving floor itself is not blocked by the floor's own quad.
    const Enlighten::InputLightFalloffTable plain;
    ASSERT_TRUE(floor.Light({PointLight(3.0f, 1.0f, 0.0f, 50.0f, plain.m_Values)},
        {&floor.m_Workspace, &wallSystem.m_Workspace}));
    EXPECT_NEAR(floor.Direct(0), 1.0 / std::sqrt(2.0), 1e-5);
    for (uint32_t k = 1; k < 5; ++k)
        EXPECT_EQ(floor.Direct(k), 0.0f) << "cluster at " << xs[k];

    // Samples a little under their own quad are not shadowed by it, but by a neighbour's they are.
    LitClusters layered;
    layered.AddFloor(0.0f);
    layered.Add({{0.0f, 0.5f, 0.0f}, {0, 1, 0}, 0.25f, {0.25f, 0, 0}, {0, 0, 0.25f}});
    layered.Finish();
    layered.m_Samples[0] = {1, {{0.0f, -0.01f, 0.0f}}};
    layered.m_Samples[1] = {1, {{0.0f, 0.49f, 0.0f}}};
    ASSERT_TRUE(layered.Light({PointLight(0.0f, 2.0f, 0.0f, 50.0f, plain.m_Values)}));
    EXPECT_EQ(layered.Direct(0), 0.0f);
    EXPECT_NEAR(layered.Direct(1), 1.0f, 1e-5f);
}

TEST(InputLighting, DirectLightFeedsTheSolveThroughTheAlbedo)
{
    // A floor of albedo 0.5 under a sun of intensity 1 at 60 degrees from its normal.
    LitClusters scene;
    scene.AddFloor(0.0f);
    scene.Finish();
    ASSERT_TRUE(scene.Light({SlantedSun(60.0)}));
    std::vector<Enlighten::FormFactorRange> ranges(1, {0, 0});
    std::vector<Enlighten::ClusterEnvironmentWeights> environment(1, Enlighten::ClusterEnvironmentWeights{});
    scene.m_Core.m_Ranges = ranges.data();
    scene.m_Core.m_Environment = environment.data();
    alignas(16) unsigned char albedoMemory[64] = {};
    alignas(16) unsigned char emissionMemory[64] = {};
    ASSERT_LE(Enlighten::CalcAlbedoBufferSize(&scene.m_Workspace), sizeof(albedoMemory));
    ASSERT_LE(Enlighten::CalcEmissiveBufferSize(&scene.m_Workspace), sizeof(emissionMemory));
    Enlighten::AlbedoBuffer* albedo = Enlighten::CreateAlbedoBuffer(&scene.m_Workspace, albedoMemory);
    Enlighten::EmissiveBuffer* emission = Enlighten::CreateEmissiveBuffer(&scene.m_Workspace, emissionMemory);
    ASSERT_NE(albedo, nullptr);
    ASSERT_NE(emission, nullptr);
    for (int c = 0; c < 3; ++c)
        albedo->m_Colours[0][c] = 0.5f;
    SphericalHarmonicsL2 sky;
    sky.SetZero();
    ASSERT_TRUE(Enlighten::SolveRadiosity(scene.m_Core, *albedo, *emission, sky, {}, *scene.m_Solution));
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(scene.m_Solution->m_Radiosity[0][c], 0.25f, 1e-6f);
}

TEST(InputLighting, UntrustedLightsAndClustersLightNothingAndMismatchedRecordsAreRefused)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Enlighten::InputLightFalloffTable plain;
    std::vector<float> badTable(plain.m_Values, plain.m_Values + Enlighten::InputLightFalloffTable::kTableSize);
    for (int i = 2; i <= 14; ++i)
        badTable[i] = i % 2 ? nan : -1.0f;

    LitClusters scene;
    scene.AddFloor(0.0f);
    scene.AddFloor(1.0f);
    scene.Add({{nan, 0, 0}, {0, 1, 0}, 0.25f, {0.25f, 0, 0}, {0, 0, 0.25f}});
    scene.Add({{2.0f, 0, 0}, {0, 0, 0}, 0.25f, {0.25f, 0, 0}, {0, 0, 0.25f}});
    scene.Finish();

    // One good light among bad ones: only it counts, and only the sound clusters receive it.
    Enlighten::InputLight good = PointLight(0.0f, 1.0f, 0.0f, 100.0f, plain.m_Values);
    std::vector<Enlighten::InputLight> lights(7, good);
    lights[1].m_Colour[1] = nan;
    lights[1].m_Colour[0] = lights[1].m_Colour[2] = 0.0f;
    lights[2].m_Position[0] = inf;
    lights[3].m_FalloffTable = nullptr;
    lights[4].m_FalloffTable = badTable.data();
    lights[5].m_Range = nan;
    lights[6].m_Type = 7;
    lights[1].m_Colour[0] = -5.0f;
    const uint64_t allocations = scene.m_Allocator.GetAllocationCount();
    ASSERT_TRUE(scene.Light(lights));
    EXPECT_EQ(scene.m_Allocator.GetAllocationCount(), allocations);
    for (int c = 0; c < 3; ++c)
    {
        EXPECT_NEAR(scene.Direct(0, c), 1.0f, 1e-5f);
        EXPECT_NEAR(scene.Direct(1, c), 1.0 / std::sqrt(2.0), 1e-5f);
        EXPECT_EQ(scene.Direct(2, c), 0.0f);
        EXPECT_EQ(scene.Direct(3, c), 0.0f);
    }

    // A visibility record or solution of another size: refused, the direct light untouched.
    Enlighten::PrecomputedVisibility shorter = scene.m_Visibility;
    shorter.m_ClusterCount = 3;
    const Enlighten::InputWorkspace* occluders[] = {&scene.m_Workspace};
    EXPECT_FALSE(Enlighten::ComputeDirectLight(scene.m_Workspace, &shorter, nullptr, 0, occluders, 1, *scene.m_Solution));
    Enlighten::InputWorkspace fewer = scene.m_Workspace;
    fewer.m_ClusterCount = 2;
    EXPECT_FALSE(Enlighten::ComputeDirectLight(fewer, nullptr, nullptr, 0, occluders, 1, *scene.m_Solution));
    EXPECT_NEAR(scene.Direct(0), 1.0f, 1e-5f);

    // No lights clears the direct light.
    ASSERT_TRUE(Enlighten::ComputeDirectLight(scene.m_Workspace, nullptr, nullptr, 0, nullptr, 0, *scene.m_Solution));
    EXPECT_EQ(scene.Direct(0), 0.0f);
}
