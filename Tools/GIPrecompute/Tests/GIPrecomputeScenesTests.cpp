/*
 * Runs the GI precompute on small text scenes, solves the results and compares the light with
 * closed-form answers. Precompute parses a scene, writes its data into the test's folder, loads it
 * back through m_Store and queues the systems and probe sets on m_Manager. SolveUntilConverged
 * then steps the manager, whose results land in m_Irradiance and m_Probes, where the tests read
 * them. A light or a new bounce scale has to be queued before the solve that should show it. Two
 * tests solve nothing: one checks parser messages and repeatable output, the other the material
 * and emission data.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/GI/Enlighten/DataFiles/Tests/GIDataFolder.h"
#include "Runtime/GI/Enlighten/HandOver/GIEmissiveColourUpdate.h"
#include "Runtime/GI/Enlighten/ProbeSets/ProbeSetPositions.h"
#include "Runtime/GI/Enlighten/RadiosityData/RadiosityDataStore.h"
#include "Runtime/GI/Enlighten/UpdateManager/HLRTManager.h"
#include "Runtime/GI/Kit/Data/ClusterAlbedoWorkspaceMaterialData.h"
#include "Runtime/GI/Kit/Data/ClusterMaterialBuffers.h"
#include "Runtime/GI/Kit/Data/GeoRGBXTexture.h"
#include "Runtime/GI/Kit/Data/InputWorkspace.h"
#include "Runtime/GI/Kit/Data/RadProbeSetCore.h"
#include "Runtime/GI/Kit/Data/RadSystemCore.h"
#include "Runtime/GI/Kit/Tests/Rgb9e5Decoding.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/HalfFloat.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Tools/GIPrecompute/GIPrecompute.h"

namespace
{
constexpr double kPi = 3.14159265358979323846;

// In radians. Its cosine is 0.5 and its tangent about 1.732, the two values that the expected
// light and the shadow's length rest on.
constexpr double kSunAngle = 60.0 * kPi / 180.0;

// A sun of intensity 1 travelling along (-sin 60, -cos 60, 0): 60 degrees from an upward normal.
Enlighten::InputLight SunAt60Degrees()
{
    Enlighten::InputLight sun;
    sun.m_Type = Enlighten::kInputLightDirectional;
    sun.m_Direction[0] = float(-std::sin(kSunAngle));
    sun.m_Direction[1] = float(-std::cos(kSunAngle));
    sun.m_Direction[2] = 0.0f;
    sun.m_Colour[0] = sun.m_Colour[1] = sun.m_Colour[2] = 1.0f;
    return sun;
}

// E(n) / pi of a probe's L2 radiance coefficients (one channel) in direction n: each band
// convolved with the clamped cosine (pi, 2 pi / 3, pi / 4), the basis written out here.
double ProbeIrradianceOverPi(const float* c, double x, double y, double z)
{
    // The order is 1, y, z, x, xy, yz, 3z^2 - 1, xz, x^2 - y^2, and the coefficients in c must
    // follow it; (x, y, z) must have unit length. Equal radiance L from all sides gives c[0] =
    // 3.545 L and zeros elsewhere, so the sum comes out as L itself.
    const double basis[9] = {0.282094792, 0.488602512 * y, 0.488602512 * z, 0.488602512 * x, 1.092548431 * x * y,
        1.092548431 * y * z, 0.315391565 * (3 * z * z - 1), 1.092548431 * x * z, 0.546274215 * (x * x - y * y)};
    // The cosine factors already divided by pi: pi / pi = 1, (2 pi / 3) / pi = 2 / 3 and (pi / 4)
    // / pi = 0.25, for one, three and five coefficients.
    const double band[9] = {1.0, 2.0 / 3, 2.0 / 3, 2.0 / 3, 0.25, 0.25, 0.25, 0.25, 0.25};
    double sum = 0;
    for (int i = 0; i < 9; ++i)
        sum += band[i] * c[i] * basis[i];
    return sum;
}

// A scene precomputed into the test's GI folder, loaded through the radiosity data store and
// solved through the HLRT manager (unthreaded) with the default albedo images.
class GIPrecomputeScenes : public GIDataFolderTest
{
protected:
    void TearDown() override
    {
        // The manager goes first: it was handed raw pointers into the data that m_Store holds, so
        // the store may be cleared only once the manager is gone.
        ReleaseHLRTManager(m_Manager);
        m_Manager = nullptr;
        m_Store.Clear();
        GIDataFolderTest::TearDown();
    }

    // Leaves the manager with everything queued but nothing solved. It returns void because the
    // ASSERT macros leave a function with a plain return; the same holds for the other helpers
    // that use them.
    void Precompute(const std::string& text, const GIPrecomputeOptions& options,
        int32_t format = Enlighten::kIrradianceOutputRGB9E5)
    {
        // Set before any system is added, since AddSystem allocates the solution space in this
        // format and TexelIrradiance later decodes by it.
        m_Format = format;
        std::string error;
        ASSERT_TRUE(ParseGIPrecomputeScene(text, m_Scene, error)) << error;
        ASSERT_TRUE(RunGIPrecompute(m_Scene, options, m_Folder, m_Result, error)) << error;
        Enlighten::UpdateManagerProperties properties;
        properties.m_UseCommandThread = false;
        m_Manager = CreateHLRTManager(properties);
        ASSERT_NE(m_Manager, nullptr);
        // AddSystem indexes this by system number, so the outer vector gets its full size before
        // the loop.
        m_Irradiance.resize(m_Result.m_Systems.size());
        for (size_t s = 0; s < m_Result.m_Systems.size(); ++s)
            AddSystem(s);
        for (const Hash128& hash : m_Result.m_ProbeSets)
        {
            ASSERT_TRUE(m_Store.LoadProbeSet(m_Folder, hash));
            const ProbeSetData* data = m_Store.FindProbeSet(hash);
            // One L2 element for each position of the set. The manager keeps writing through
            // data(), and that pointer survives later growth of m_Probes: the outer vector then
            // moves its inner vectors, which keep their heap blocks.
            m_Probes.emplace_back(data->positions->m_Positions.size());
            Enlighten::CpuProbeSet* probeSet = m_Manager->AllocateProbeSet(
                data->core, m_Probes.back().data(), m_Probes.back().size() * sizeof(SphericalHarmonicsL2));
            ASSERT_TRUE(m_Manager->EnqueueAddProbeSet(probeSet));
        }
    }

    // Loads one system's data, fills its albedo and emission buffers, and queues it with its
    // output memory. The buffers stay in the store's RadiosityData and the manager gets pointers
    // to them.
    void AddSystem(size_t s)
    {
        const Hash128& hash = m_Result.m_Systems[s].m_Hash;
        ASSERT_TRUE(m_Store.LoadSystemInputWorkspace(m_Folder, hash));
        ASSERT_TRUE(m_Store.LoadSystemVisibility(m_Folder, hash));
        ASSERT_TRUE(m_Store.LoadSystemCore(m_Folder, hash));
        ASSERT_TRUE(m_Store.LoadSystemAlbedoWorkspace(m_Folder, hash));
        RadiosityData* data = m_Store.FindSystem(hash);
        ASSERT_NE(data, nullptr);
        Enlighten::AlbedoBuffer* albedo = data->GetAlbedoBuffer();
        Enlighten::EmissiveBuffer* emission = data->GetEmissiveBuffer();
        ASSERT_NE(albedo, nullptr);
        ASSERT_NE(emission, nullptr);
        const Geo::GeoRGBXTexture& image = *data->rgbxTexture;
        ASSERT_TRUE(Enlighten::InitialiseAlbedoBufferFromTexture(
            *data->materialData, image.GetTexels(), image.GetWidth(), image.GetHeight(), image.GetWidth() * 4, *albedo));
        // The emission image the engine would render: each cluster's texel holds its surface's
        // emission as half floats; the kit averages it into the emissive buffer.
        uint8_t* emissionImage = data->GetEmissiveTextureData();
        ASSERT_NE(emissionImage, nullptr);
        const Enlighten::ClusterAlbedoWorkspaceMaterialData& material = *data->materialData;
        for (size_t surface = 0; surface < m_Scene.m_Surfaces.size(); ++surface)
        {
            // Cluster numbers count within one system, so a surface of another system would write
            // its emission over unrelated clusters here.
            if (m_Scene.m_Surfaces[surface].m_System != s)
                continue;
            const GIPrecomputeSurfaceClusters& clusters = m_Result.m_Surfaces[surface];
            for (uint32_t k = clusters.m_FirstCluster; k < clusters.m_FirstCluster + clusters.m_ClusterCount; ++k)
                for (uint32_t r = 0; r < material.m_ClusterTexels[k].m_Count; ++r)
                {
                    // A cluster's texels are a run of m_Count entries from m_First in the shared
                    // reference list, and each entry is a texel number in the albedo-sized image.
                    const uint32_t texel = material.m_TexelReferences[material.m_ClusterTexels[k].m_First + r];
                    for (int c = 0; c < 4; ++c)
                    {
                        const uint16_t half = FloatToHalf(c < 3 ? m_Scene.m_Surfaces[surface].m_Emission[c] : 1.0f);
                        // A texel is four half floats, 8 bytes, with the colour first and 1 in the
                        // fourth. Red of texel 3 therefore starts at byte 24 and its green at byte
                        // 26. The copy goes through memcpy because the image is a plain byte
                        // array.
                        std::memcpy(emissionImage + size_t(texel) * 8 + c * 2, &half, sizeof(half));
                    }
                }
        }
        ASSERT_TRUE(Enlighten::InitialiseEmissiveBufferFromTexture(
            material, emissionImage, material.m_AlbedoWidth, material.m_AlbedoHeight, material.m_AlbedoWidth * 8, *emission));

        Enlighten::CpuSystem* system = m_Manager->AllocateSystem(data->system, data->inputWorkspace, data->visibilityData);
        ASSERT_NE(system, nullptr);
        // Queued before the two calls below, which name the system by its id and need it to be
        // there when they run.
        ASSERT_TRUE(m_Manager->EnqueueAddSystem(system));
        const uint32_t width = data->system->m_OutputWidth, height = data->system->m_OutputHeight;
        m_Irradiance[s].assign(size_t(width) * height, 0u);
        Enlighten::SolutionOutputTexture outputs[Enlighten::kSolutionOutputCount] = {};
        // Only the first output is given memory; the rest stay zeroed. Both formats used here pack
        // a texel into 32 bits, hence a row of width * 4 bytes. The vector must not be resized
        // afterwards, as the solver holds its address.
        outputs[0] = {m_Irradiance[s].data(), width * 4, width, height};
        Enlighten::SystemSolutionSpace* space =
            m_Manager->AllocateSystemSolutionSpace(data->system, outputs, m_Format);
        ASSERT_NE(space, nullptr);
        m_Manager->EnqueueSystemCall(system->GetId(), &Enlighten::CpuSystem::SetSolutionSpace, space);
        Enlighten::SystemAlbedoUpdate update;
        update.m_Albedo = albedo;
        update.m_Emission = emission;
        m_Manager->EnqueueSystemCall(system->GetId(), &Enlighten::CpuSystem::UpdateAlbedo, update);
    }

    // A system's id is the two 64-bit halves of its content hash. Callers dereference the result
    // unchecked, so s must name a system that Precompute has added.
    Enlighten::CpuSystem* System(size_t s) const
    {
        const Hash128& hash = m_Result.m_Systems[s].m_Hash;
        return m_Manager->FindSystem({hash.hashData.u64[0], hash.hashData.u64[1]});
    }

    // Updates before it asks, so that changes queued since the last solve are taken up even when
    // the systems had already converged. The limit of 200 turns a solve that never settles into a
    // failure instead of a hang.
    void SolveUntilConverged()
    {
        for (int step = 0; step < 200; ++step)
        {
            m_Manager->Update();
            bool converged = true;
            for (size_t s = 0; s < m_Result.m_Systems.size(); ++s)
                converged = converged && System(s)->IsConverged();
            if (converged)
                return;
        }
        FAIL() << "not converged after 200 solves";
    }

    // The red irradiance of a cluster's texel (every cluster has one texel of weight 1).
    /// The red irradiance of output texel `t` of system `s`.
    float TexelIrradiance(size_t s, uint32_t t) const
    {
        if (m_Format == Enlighten::kIrradianceOutputRGBM)
        {
            // RGBM of range 5: 5 * (r / 255) * (m / 255), red in the first byte, m in the last.
            const uint32_t texel = m_Irradiance[s][t];
            // For example, r = 128 and m = 51 give 5 * 0.502 * 0.2 = 0.502.
            return 5.0f * float(texel & 0xFF) / 255.0f * float(texel >> 24) / 255.0f;
        }
        float rgb[3];
        DecodeRgb9e5ForTest(m_Irradiance[s][t], rgb);
        return rgb[0];
    }

    // Scans the output texels in order and returns the first whose leading pair names the cluster,
    // which may be a border texel that repeats it. It returns a value, so it reports with
    // ADD_FAILURE, which does not return, and then yields 0.
    float ClusterIrradiance(size_t s, uint32_t cluster) const
    {
        const Enlighten::InputWorkspace& workspace = *System(s)->GetInputWorkspace();
        for (uint32_t t = 0; t < workspace.m_OutputWidth * workspace.m_OutputHeight; ++t)
            if (workspace.m_Texels[t].m_Pairs[0].m_Cluster == cluster)
                return TexelIrradiance(s, t);
        ADD_FAILURE() << "cluster " << cluster << " has no texel";
        return 0.0f;
    }

    // Takes effect at a later Update, so SolveUntilConverged has to follow. The other worker
    // properties are sent along with the values they are constructed with.
    void SetBounceScale(float scale)
    {
        Enlighten::UpdateManagerWorkerProperties properties;
        properties.m_BounceScale = scale;
        ASSERT_TRUE(m_Manager->EnqueueWorkerProperties(properties));
    }

    GIPrecomputeScene m_Scene;
    GIPrecomputeResult m_Result;
    RadiosityDataStore m_Store;
    HLRTManager* m_Manager = nullptr;
    int32_t m_Format = Enlighten::kIrradianceOutputRGB9E5;
    // One buffer for each system, one packed texel for each output texel, row after row; the
    // solver writes here directly.
    std::vector<std::vector<uint32_t>> m_Irradiance;
    // One vector for each probe set in the order of m_Result.m_ProbeSets, one element for each
    // position.
    std::vector<std::vector<SphericalHarmonicsL2>> m_Probes;
};

// The box line is a centre and half sizes, so the room spans x -1.5 to 1.5, y 0 to 2 and z -2.5 to
// 2.5, with the probe in its middle. The expected values in the tests repeat the 0.6 and 0.2 from
// this text, so both must change together.
constexpr const char* kClosedBox = R"(# a closed room 3 x 2 x 5, every wall the same
system room
albedo 0.6 0.6 0.6
emission 0.2 0.2 0.2
box 0 1 0  1.5 1 2.5
probes centre 0 1 0
)";
} // namespace

// The room is closed and uniform, so its shape drops out and one number, 0.2 / 0.4 = 0.5, holds
// for all clusters, border texels and probe directions, each within 0.01.
TEST_F(GIPrecomputeScenes, AClosedBoxLightsEveryTexelWithEmissionOverOneMinusAlbedo)
{
    GIPrecomputeOptions options;
    options.m_ClusterSize = 0.5f;
    options.m_RayCount = 1024;
    Precompute(kClosedBox, options);
    ASSERT_EQ(m_Result.m_Systems.size(), 1u);
    SolveUntilConverged();
    // B = e + rho B where every wall sees only walls: B = e / (1 - rho); a texel shows the gathered B.
    const double expected = 0.2 / (1.0 - 0.6);
    for (uint32_t k = 0; k < m_Result.m_Systems[0].m_ClusterCount; ++k)
        ASSERT_NEAR(ClusterIrradiance(0, k), expected, 0.02 * expected) << "cluster " << k;
    // Each chart's border repeats its edge clusters, so a filtered lookup at a wall's edge reads
    // the wall: the first row is the charts' bottom borders side by side, and every texel that
    // names a cluster is lit.
    const Enlighten::InputWorkspace& workspace = *System(0)->GetInputWorkspace();
    for (uint32_t x = 0; x < workspace.m_OutputWidth; ++x)
        ASSERT_NE(workspace.m_Texels[x].m_Pairs[0].m_Cluster, Enlighten::kNoCluster) << "border texel " << x;
    for (uint32_t t = 0; t < workspace.m_OutputWidth * workspace.m_OutputHeight; ++t)
    {
        // Texels between the charts name no cluster and have no expected value.
        if (workspace.m_Texels[t].m_Pairs[0].m_Cluster != Enlighten::kNoCluster)
        {
            ASSERT_NEAR(TexelIrradiance(0, t), expected, 0.02 * expected) << "texel " << t;
        }
    }
    // With the same radiance of 0.5 from all sides, E / pi is 0.5 along each of the six axes. A
    // wrong sign or order in band 1 or 2 would show as a difference between them.
    const float* red = m_Probes[0][0].GetChannel(0);
    const double axes[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const auto& n : axes)
        EXPECT_NEAR(ProbeIrradianceOverPi(red, n[0], n[1], n[2]), expected, 0.02 * expected)
            << "looking along " << n[0] << " " << n[1] << " " << n[2];

    // Half the bounce: B = e / (1 - rho / 2).
    SetBounceScale(0.5f);
    SolveUntilConverged();
    const double halved = 0.2 / (1.0 - 0.3);
    for (uint32_t k = 0; k < m_Result.m_Systems[0].m_ClusterCount; k += 7)
        EXPECT_NEAR(ClusterIrradiance(0, k), halved, 0.02 * halved) << "cluster " << k;
}

TEST_F(GIPrecomputeScenes, TheBoxInRGBMDecodesToWhatRGB9e5GivesWithinTheirQuantisation)
{
    GIPrecomputeOptions options;
    options.m_ClusterSize = 0.5f;
    options.m_RayCount = 1024;
    Precompute(kClosedBox, options, Enlighten::kIrradianceOutputRGBM);
    SolveUntilConverged();
    // The same solve in RGB9e5 is within 2 % of 0.5 (above); RGBM of range 5 rounds to steps of
    // about 5 * m / 255^2 on top of that.
    const double expected = 0.2 / (1.0 - 0.6);
    // The extra 5 / 255 * 0.5 = 0.0098 is half a step of one byte while the other stands at 255.
    // Together with the 2 % the limit is 0.0198 around 0.5.
    for (uint32_t k = 0; k < m_Result.m_Systems[0].m_ClusterCount; ++k)
        ASSERT_NEAR(ClusterIrradiance(0, k), expected, 0.02 * expected + 5.0 / 255.0 * 0.5) << "cluster " << k;
}

// The floor is black, so it bounces nothing back and each of its clusters shows the disc's direct
// contribution alone.
TEST_F(GIPrecomputeScenes, AnEmittingDiscLightsABlackFloorWithThePointToDiscFormFactor)
{
    // These repeat the disc line of the scene below, radius 0.5 at y = 2, and must be changed with
    // it.
    constexpr double kRadius = 0.5, kHeight = 2.0;
    GIPrecomputeOptions options;
    options.m_ClusterSize = 0.5f;
    options.m_RayCount = 65536;
    // The emission line comes after the rect and so applies to the disc but not to the floor. The
    // rect gives a centre and two half axes, a floor of 4 x 4, and the order z then x makes their
    // cross product point up at the disc.
    Precompute(R"(system floor
albedo 0 0 0
rect 0 0 0  0 0 2  2 0 0
emission 1 1 1
disc 0 2 0  0 -1 0  0.5
)",
        options);
    SolveUntilConverged();
    // Surfaces are numbered in the order of the text: the floor is 0, the disc 1.
    const GIPrecomputeSurfaceClusters& floor = m_Result.m_Surfaces[0];
    const Enlighten::InputWorkspace& workspace = *System(0)->GetInputWorkspace();
    int checked = 0;
    for (uint32_t k = floor.m_FirstCluster; k < floor.m_FirstCluster + floor.m_ClusterCount; ++k)
    {
        const Enlighten::InputCluster& cluster = workspace.m_Clusters[k];
        const double d0 = std::hypot(cluster.m_Centre[0], cluster.m_Centre[2]);
        if (d0 > 1.5)
            continue;
        // The closed form for a point under a parallel disc, off its axis by d, averaged over the
        // cluster's square.
        double expected = 0;
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 8; ++j)
            {
                // The cluster's axes are half axes, so the offsets run from -0.875 to 0.875 in
                // steps of 0.25 and the 8 x 8 points sit at the centres of equal cells. Each
                // carries a weight of 1 / 64.
                const double x = cluster.m_Centre[0] + cluster.m_AxisU[0] * ((i + 0.5) / 4 - 1) + cluster.m_AxisV[0] * ((j + 0.5) / 4 - 1);
                const double z = cluster.m_Centre[2] + cluster.m_AxisU[2] * ((i + 0.5) / 4 - 1) + cluster.m_AxisV[2] * ((j + 0.5) / 4 - 1);
                const double d2 = x * x + z * z, h2 = kHeight * kHeight, r2 = kRadius * kRadius;
                // On the axis d2 is 0 and this gives 0.5 * (1 - 3.75 / 4.25) = 0.0588, the same as
                // r^2 / (r^2 + h^2) = 0.25 / 4.25.
                expected += 0.5 * (1 - (h2 + d2 - r2) / std::sqrt((h2 + d2 + r2) * (h2 + d2 + r2) - 4 * r2 * d2)) / 64;
            }
        EXPECT_NEAR(ClusterIrradiance(0, k), expected, 0.03 * expected) << "cluster at " << d0 << " off the axis";
        ++checked;
    }
    // Guards against a loop that skips nearly all clusters and passes without having compared
    // anything.
    EXPECT_GE(checked, 20);
    // Right under the centre the form factor is r^2 / (r^2 + h^2), the most any point receives: the
    // brightest cluster (a corner of each of the four nearest meets the axis) lies a few percent
    // below it, as its square averages the slow fall off the axis.
    const double onAxis = kRadius * kRadius / (kRadius * kRadius + kHeight * kHeight);
    double brightest = 0;
    for (uint32_t k = floor.m_FirstCluster; k < floor.m_FirstCluster + floor.m_ClusterCount; ++k)
        brightest = std::max(brightest, double(ClusterIrradiance(0, k)));
    EXPECT_LE(brightest, onAxis * 1.01);
    EXPECT_GE(brightest, onAxis * 0.93);
}

// Checks the direct light on the ground alone, before albedo and bounces. The wall is a system of
// its own, so the shadow appears only if visibility to the sun takes in the geometry of other
// systems.
TEST_F(GIPrecomputeScenes, AWallInAnotherSystemShadowsTheSunOnTheFloor)
{
    GIPrecomputeOptions options;
    options.m_ClusterSize = 0.5f;
    options.m_RayCount = 4096;
    Precompute(R"(system ground
albedo 0.5 0.5 0.5
disc 0 0 0  0 1 0  4
system wall
albedo 0.5 0.5 0.5
rect 1 1 0  0 1 0  0 0 4
)",
        options);
    // Coming from +x, the sun makes the wall at x = 1 (2 high) shadow the floor from x = 1 - 2 tan 60 to 1.
    m_Manager->EnqueueAddLight({1, 1}, SunAt60Degrees());
    SolveUntilConverged();

    const Enlighten::RadiositySolution& ground = *System(0)->GetSolutionSpace()->m_Solution;
    const Enlighten::InputWorkspace& workspace = *System(0)->GetInputWorkspace();
    // About 1 - 3.46 = -2.46, which still lies on the floor of radius 4, so there is lit ground on
    // both sides of the shadow.
    const double shadowStart = 1.0 - 2.0 * std::tan(kSunAngle);
    int lit = 0, shadowed = 0;
    for (uint32_t k = 0; k < workspace.m_ClusterCount; ++k)
    {
        const double x = workspace.m_Clusters[k].m_Centre[0];
        const double z = workspace.m_Clusters[k].m_Centre[2];
        // The wall ends at z = -4 and 4, and the sun has no z component, so the shadow ends there
        // too. Staying within 3.5 keeps clear of those ends.
        if (std::fabs(z) > 3.5)
            continue;
        // A cluster reaches 0.25 to each side of its centre. The margin of 0.3 therefore leaves
        // out those that straddle a shadow edge and are partly lit, and the rest can be held to
        // exactly 0 or to cos 60 = 0.5.
        if (x > shadowStart + 0.3 && x < 1.0 - 0.3)
        {
            EXPECT_EQ(ground.m_Direct[k][0], 0.0f) << "cluster at x " << x << " lies in the wall's shadow";
            ++shadowed;
        }
        else if (x > 1.3 || x < shadowStart - 0.3)
        {
            EXPECT_NEAR(ground.m_Direct[k][0], std::cos(kSunAngle), 1e-4) << "cluster at x " << x << " is lit";
            ++lit;
        }
    }
    EXPECT_GT(lit, 10);
    EXPECT_GT(shadowed, 10);
}

// The floor lies flat and sees none of itself, so one bounce of the sun is all the probe receives:
// 0.25 * 16 / 17 = 0.235.
TEST_F(GIPrecomputeScenes, ASunOnADiscFloorLightsAProbeAboveItsCentre)
{
    constexpr double kRadius = 4.0;
    GIPrecomputeOptions options;
    options.m_ClusterSize = 0.5f;
    options.m_RayCount = 16384;
    Precompute(R"(system ground
albedo 0.5 0.5 0.5
disc 0 0 0  0 1 0  4
probes above 0 1 0
)",
        options);
    m_Manager->EnqueueAddLight({1, 1}, SunAt60Degrees());
    SolveUntilConverged();
    // The floor sends B = rho * I cos(theta) = 0.25; 1 m above its centre, looking down, the
    // disc fills the fraction r^2 / (r^2 + 1) of the cosine-weighted view.
    const double expected = 0.5 * 0.5 * kRadius * kRadius / (kRadius * kRadius + 1.0);
    // The direction points down at the floor, as a receiver facing it would.
    EXPECT_NEAR(ProbeIrradianceOverPi(m_Probes[0][0].GetChannel(0), 0, -1, 0), expected, 0.03 * expected);
}

// Calls the parser and the precompute directly and leaves m_Manager null, as nothing here is
// solved.
TEST_F(GIPrecomputeScenes, TheSameSeedWritesTheSameFilesAndMistakesNameTheirLine)
{
    GIPrecomputeScene scene;
    std::string error;
    const struct
    {
        const char* text;
        const char* message;
    } mistakes[] = {
        {"rect 0 0 0 1 0 0 0 0 1\n", "line 1: rect outside a system"},
        {"system a\nalbedo 2 0 0\n", "line 2: an albedo lies between 0 and 1"},
        {"system a\n\nrect 0 0 0 1 0 0 2 0 0\n", "line 3: a rect's axes are perpendicular and not empty"},
        {"system a\ndisc 0 0 0 0 1 0 -1\n", "line 2: a disc has a normal and a radius above 0"},
        {"system a\nprobes p 0 0\n", "line 2: a probe set lists positions, three numbers each"},
        {"system a\nsystem a\n", "line 2: a second system named a"},
        {"system a\nsphere 0 0 0 1\n", "line 2: unknown statement sphere"},
        {"# nothing\n", "the scene has no system"},
    };
    for (const auto& mistake : mistakes)
    {
        EXPECT_FALSE(ParseGIPrecomputeScene(mistake.text, scene, error)) << mistake.text;
        EXPECT_EQ(error, mistake.message);
    }

    ASSERT_TRUE(ParseGIPrecomputeScene(kClosedBox, scene, error)) << error;
    GIPrecomputeOptions options;
    options.m_ClusterSize = 1.0f;
    options.m_RayCount = 64;
    // Runs the precompute into the given folder and returns the form factor values read back from
    // the file. It changes the shared options through the capture. It checks with EXPECT because
    // ASSERT cannot be used where a value is returned; if the read leaves core null, the loop is
    // skipped and the list is empty.
    const auto bytesOf = [&](const core::string& folder, uint64_t seed) {
        options.m_Seed = seed;
        GIPrecomputeResult result;
        EXPECT_TRUE(RunGIPrecompute(scene, options, folder, result, error)) << error;
        Enlighten::RadSystemCore* core = nullptr;
        EXPECT_TRUE(ReadRadSystemCoreFile(core, folder, result.m_Systems[0].m_Hash));
        std::vector<float> values;
        for (uint32_t f = 0; core != nullptr && f < core->m_FormFactorCount; ++f)
            values.push_back(core->m_FormFactors[f].m_Value);
        Enlighten::ReleaseRadSystemCore(core);
        return values;
    };
    // Each run has its own folder, so a later one cannot pick up or replace the files of an
    // earlier one.
    const std::vector<float> first = bytesOf(m_Folder, 7);
    EXPECT_EQ(bytesOf((m_Root + "/again").c_str(), 7), first);
    EXPECT_NE(bytesOf((m_Root + "/other").c_str(), 8), first);
    // A cluster size of 0 has to be refused by the precompute with a false return.
    options.m_ClusterSize = 0.0f;
    GIPrecomputeResult result;
    EXPECT_FALSE(RunGIPrecompute(scene, options, m_Folder, result, error));
}

// Sixteen rays are enough because no light is compared, only which clusters belong to which
// material and what emission they hold.
TEST_F(GIPrecomputeScenes, AMaterialNamesItsSurfacesClustersAndTheirEmissionCanBeSetAsAColour)
{
    GIPrecomputeOptions options;
    options.m_ClusterSize = 1.0f;
    options.m_RayCount = 16;
    Precompute("system room\nrect 0 0 0 2 0 0 0 0 1\nmaterial panel\nemission 0.5 0.5 0.5\nrect 0 2 0 2 0 0 0 0 -1\n"
               "material wall\nrect 0 1 1 2 0 0 0 1 0\nmaterial panel\nrect 0 1 -1 2 0 0 0 -1 0\n",
        options);
    RadiosityData* data = m_Store.FindSystem(m_Result.m_Systems[0].m_Hash);
    ASSERT_NE(data, nullptr);
    const Enlighten::ClusterAlbedoWorkspaceMaterialData& material = *data->materialData;
    ASSERT_EQ(material.m_MaterialCount, 2u) << "panel and wall, each once";
    // A material's guid is the hash of its name split into two 64-bit halves, so the test can
    // rebuild it from the word in the scene.
    const Hash128 panel = GetGIPrecomputeHash("panel");
    const Geo::GeoGuid panelGuid = {panel.hashData.u64[0], panel.hashData.u64[1]};
    ASSERT_TRUE(material.m_MaterialGuids[0] == panelGuid);
    // Surface 0 has no material, 1 and 3 are the panel's, 2 the wall's.
    const uint32_t expected[4] = {Enlighten::kNoClusterMaterial, 0, 1, 0};
    for (size_t surface = 0; surface < 4; ++surface)
    {
        const GIPrecomputeSurfaceClusters& clusters = m_Result.m_Surfaces[surface];
        ASSERT_GT(clusters.m_ClusterCount, 0u);
        for (uint32_t k = clusters.m_FirstCluster; k < clusters.m_FirstCluster + clusters.m_ClusterCount; ++k)
            EXPECT_EQ(material.m_ClusterMaterials[k], expected[surface]) << "surface " << surface << " cluster " << k;
    }

    // Red is 1.0 so that it differs from the rendered 0.5 and an update that did nothing would be
    // noticed.
    ASSERT_TRUE(FastUpdateEmissiveColour(panelGuid, data, ColorRGBAf(1.0f, 0.0f, 2.0f, 1.0f)));
    const Enlighten::EmissiveBuffer& emission = *data->emissiveBuffer;
    for (size_t surface = 0; surface < 4; ++surface)
    {
        const GIPrecomputeSurfaceClusters& clusters = m_Result.m_Surfaces[surface];
        for (uint32_t k = clusters.m_FirstCluster; k < clusters.m_FirstCluster + clusters.m_ClusterCount; ++k)
        {
            // The panel takes the colour; the others keep their rendered emission (the wall's 0.5).
            const float red = surface == 1 || surface == 3 ? 1.0f : surface == 2 ? 0.5f : 0.0f;
            EXPECT_FLOAT_EQ(emission.m_Colours[k][0], red) << "surface " << surface;
        }
    }
}
