/*
 * Runs light probe proxy volumes against a recording graphics device, from single setters up to
 * whole manager frames. A volume's box gives its grid resolution, the grid gives the size of two
 * coefficient textures, and a fill samples the loaded probes at each cell and writes into the
 * texture that is not current. The direct tests set box and grid by hand and call the fill
 * themselves; the frame tests let the manager's Update do it and look at the uploads the device
 * recorded. Expected texels come from probe sets whose interpolated values are known in advance or
 * from a brute-force interpolation. The manager and both device pointers are global, so the
 * fixtures set them up before a volume is made and put them back after the objects are torn down.
 */
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Core/RendererInterface.h"
#include "Runtime/Rendering/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Rendering/Lighting/LightProbeProxyVolumeManager.h"
#include "Runtime/Rendering/Lighting/LightProbes.h"
#include "Runtime/Rendering/Lighting/LightmapSettings.h"
#include "Runtime/Rendering/Lighting/Tests/LightProbeTestGrid.h"
#include "Runtime/Rendering/Renderers/Tests/RendererTestSupport.h"
#include "Runtime/Rendering/Textures/Kinds/Texture3D.h"
#include "Runtime/Rendering/Textures/TexelAccess.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"
#include "Runtime/Rendering/Textures/Tests/TextureTestFixtures.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"

namespace
{
// Fixture that puts its own recording device in place of both the main and the executing one, and
// creates the volume manager. Volumes made by its helpers join that manager's list once they are
// enabled on an active GameObject.
class ProbeVolumeTest : public RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        Texture::InitializeClass();
        m_PreviousDevice = GetMainGfxDevice();
        m_PreviousExecuting = GetExecutingGfxDevice();
        SetGfxDevice(&m_Device);
        SetExecutingGfxDevice(&m_Device);
        UseCaps(GpuCapabilitiesPreset::kLlvmpipeLike);
        InitializeLightProbeProxyVolumeManager();
    }
    void TearDown() override
    {
        // The order matters: the base goes first, while the manager and the recording device still
        // exist, then the manager, then the devices. The global pointers must be restored before
        // m_Device dies with the fixture.
        RendererTest::TearDown();
        CleanupLightProbeProxyVolumeManager();
        SetGfxDevice(m_PreviousDevice);
        SetExecutingGfxDevice(m_PreviousExecuting);
    }
    void UseCaps(GpuCapabilitiesPreset preset)
    {
        // Starts from a fresh capability set each time, so a call also undoes single flags that a
        // test changed before.
        GpuCapabilities caps;
        MakeGpuCapabilitiesPreset(preset, caps);
        m_Device.SetCaps(caps);
    }
    /// An active GameObject with a reset, enabled volume.
    LightProbeProxyVolume* MakeVolume(const char* name = "Volume")
    {
        // Reset leaves the volume enabled with its defaults, so Activate at the end is enough to
        // get it listed; there is no separate SetEnabled call.
        GameObject* gameObject = MakeNode(name);
        LightProbeProxyVolume* volume = Make<LightProbeProxyVolume>();
        volume->Reset();
        gameObject->AppendComponent(*volume);
        gameObject->Activate();
        return volume;
    }
    /// A world-space volume over `bounds` with textures of the resolution.
    LightProbeProxyVolume* MakeFilledWorldVolume(const AABB& bounds, int32_t x, int32_t y, int32_t z)
    {
        // Sets the bounds and the grid directly instead of having UpdateBoundingBox and
        // UpdateResolution work them out. The textures are created last because their size follows
        // the grid. They hold no probe data yet: callers still have to run
        // FillCoefficientTextureFrom.
        LightProbeProxyVolume* volume = MakeVolume();
        volume->SetBoundingBoxMode(LightProbeProxyVolume::kBoundingBoxAutomaticWorld);
        volume->SetBoundsLocal(bounds);
        volume->SetTextureResolution(x, y, z);
        volume->UpdateCoefficientTextures();
        return volume;
    }

    TextureRecordingDevice m_Device;
    GfxDevice* m_PreviousDevice = nullptr;
    GfxDevice* m_PreviousExecuting = nullptr;
};

/// Texel `index` of a volume's current texture as a shader samples it: red, green, blue, alpha,
/// read through the texture format's own decoder.
std::array<float, 4> ProbeVolumeTexel(const Texture3D& texture, uint32_t index)
{
    // A texel is four floats, 16 bytes. The index counts along x first, then rows, then slices,
    // with no padding between them.
    const FloatColorRGBA c = DecodeTexelFloat(texture.GetStorage().data + size_t(index) * 16, texture.GetTextureFormat());
    return {c.r, c.g, c.b, c.a};
}

std::array<float, 4> ProbeVolumeTexel(const LightProbeProxyVolume& volume, uint32_t index)
{
    return ProbeVolumeTexel(*volume.GetCurrentTextureObject(), index);
}

/// A probe grid whose red coefficients 3, 1, 2 are the probe's x, y, z and whose constant is 1: its
/// red texel then reads back the point each cell sampled.
LightProbeTestGrid ProbeVolumePositionGrid()
{
    // Coefficients that are linear in position are reproduced exactly by interpolating between
    // probes, so a sample at (1, 2, 3) reads back 1, 2, 3. Points must stay inside the probe grid
    // for this to hold. Only the red set is filled; green and blue stay zero.
    LightProbeTestGrid grid = MakeLightProbeTestGrid(3, 3, 3, 4.0f, Vector3f(-4.0f, -4.0f, -4.0f));
    for (size_t p = 0; p < grid.positions.size(); ++p)
    {
        SphericalHarmonicsL2& sh = grid.coefficients[p];
        sh.SetZero();
        sh.m_Coefficients[0] = 1.0f;
        sh.m_Coefficients[1] = grid.positions[p].y;
        sh.m_Coefficients[2] = grid.positions[p].z;
        sh.m_Coefficients[3] = grid.positions[p].x;
    }
    return grid;
}

LightProbeContext ProbeVolumeContext(const LightProbes& probes)
{
    LightProbeContext context;
    InitLightProbeContextFor(context, &probes, nullptr);
    return context;
}
} // namespace

TEST_F(ProbeVolumeTest, DefaultsConsistencyAndSettersThatMarkDirtyOnlyOnChange)
{
    LightProbeProxyVolume* volume = MakeVolume();
    EXPECT_TRUE(volume->GetEnabled());
    EXPECT_EQ(volume->GetResolutionX(), 2u);
    EXPECT_FLOAT_EQ(volume->GetProbeDensity(), 0.25f);
    // An infinite box size marks a box that was not set yet; a custom volume later replaces it
    // with one taken from its hierarchy.
    EXPECT_TRUE(std::isinf(volume->GetBoundingBoxSize().x));
    // The texture resolution is kept apart from the resolution property: it stays 1 until
    // UpdateResolution or SetTextureResolution changes it, even though the property starts at 2.
    EXPECT_EQ(volume->GetTextureResolution()[0], 1);
    EXPECT_TRUE(volume->IsDirty());
    EXPECT_EQ(volume->GetTextureInstanceID(0), 0);

    // The flag is cleared first because a new volume starts dirty; without that the check for no
    // change could not tell anything.
    volume->ClearDirty();
    volume->SetProbeDensity(0.25f);
    volume->SetResolution(2, 2, 2);
    volume->SetBoundingBoxOrigin(Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_FALSE(volume->IsDirty()) << "setting current values changes nothing";
    volume->SetBoundingBoxOrigin(Vector3f(0.0f, 0.0f, 1.0f));
    EXPECT_TRUE(volume->IsDirty());
    volume->ClearDirty();
    volume->MarkDirty();
    EXPECT_TRUE(volume->IsDirty()) << "the script Update always marks";

    // Out-of-range values end on the nearest limit: 0 becomes 1, 40 becomes 32, and 7 is kept. The
    // density ends between 0.01 and 1 in the same way.
    volume->SetResolution(0, 40, 7);
    volume->SetProbeDensity(5.0f);
    volume->CheckConsistency();
    EXPECT_EQ(volume->GetResolutionX(), 1u);
    EXPECT_EQ(volume->GetResolutionY(), 32u);
    EXPECT_EQ(volume->GetResolutionZ(), 7u);
    EXPECT_FLOAT_EQ(volume->GetProbeDensity(), 1.0f);
    volume->SetProbeDensity(0.0001f);
    volume->CheckConsistency();
    EXPECT_FLOAT_EQ(volume->GetProbeDensity(), 0.01f);
}

TEST_F(ProbeVolumeTest, GridBoxWidensInPositionModeZeroSoOuterProbesLieOnTheFaces)
{
    LightProbeProxyVolume* volume = MakeVolume();
    volume->SetBoundsLocal(AABB(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(2.0f, 4.0f, 6.0f)));
    // In position mode 0 an extent grows by n / (n - 1) for n cells: x gives 2 * 3 / 2 = 3 and z
    // gives 6 * 2 / 1 = 12. With one cell the divisor would be 0, so y keeps its 4.
    volume->SetTextureResolution(3, 1, 2);
    AABB box = volume->GetProbeGridBox();
    EXPECT_FLOAT_EQ(box.m_Extent.x, 3.0f);
    EXPECT_FLOAT_EQ(box.m_Extent.y, 4.0f) << "resolution 1 keeps the extent";
    EXPECT_FLOAT_EQ(box.m_Extent.z, 12.0f);
    EXPECT_EQ(box.m_Center, Vector3f(1.0f, 2.0f, 3.0f));
    // Mode 1 leaves the box as it is, so the outer cell centres lie half a cell inside the faces.
    volume->SetProbePositionMode(1);
    box = volume->GetProbeGridBox();
    EXPECT_FLOAT_EQ(box.m_Extent.x, 2.0f);
    EXPECT_FLOAT_EQ(box.m_Extent.z, 6.0f);
}

TEST_F(ProbeVolumeTest, CellsSampleTheFacesAndCentreOfTheBoundsAndEachJobTakes64Cells)
{
    const LightProbeTestGrid grid = ProbeVolumePositionGrid();
    LightProbes* probes = Make<LightProbes>();
    ASSERT_TRUE(LoadLightProbeTestGrid(*probes, grid));
    const LightProbeContext context = ProbeVolumeContext(*probes);

    struct Row
    {
        int32_t positionMode;
        int32_t resolutionX;
        float expectedX[3];
    };
    // The box runs from -1 to 2 in x. Mode 0 with three cells widens the extent from 1.5 to 2.25,
    // which makes cells 1.5 wide with centres -1, 0.5 and 2, on the faces and the middle. Mode 1
    // has cells 1 wide and centres -0.5, 0.5 and 1.5. A single cell sits at the centre in both
    // modes, and its row's other two values are not read.
    const Row rows[] = {
        {0, 3, {-1.0f, 0.5f, 2.0f}},
        {1, 3, {-0.5f, 0.5f, 1.5f}},
        {0, 1, {0.5f, 0.5f, 0.5f}},
        {1, 1, {0.5f, 0.5f, 0.5f}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "mode " << row.positionMode << ", resolution " << row.resolutionX);
        LightProbeProxyVolume* volume =
            MakeFilledWorldVolume(AABB(Vector3f(0.5f, 0.0f, 0.0f), Vector3f(1.5f, 1.0f, 1.0f)), row.resolutionX, 1, 1);
        // Setting the mode after the textures were made is fine: it moves the sample points, not
        // the texture size, and has only to be in place before the fill.
        volume->SetProbePositionMode(row.positionMode);
        const ProbeVolumeFillStats stats = volume->FillCoefficientTextureFrom(context);
        EXPECT_EQ(stats.jobCount, 1);
        EXPECT_EQ(stats.lastJobCells, row.resolutionX);
        for (int32_t x = 0; x < row.resolutionX; ++x)
        {
            // With a grid of height and depth 1 the first resolutionX texels are the red block, so
            // x is the texel index as it stands. Green reads the y coordinate, 0 here, and alpha
            // reads 1 - 0.
            const std::array<float, 4> red = ProbeVolumeTexel(*volume, uint32_t(x));
            EXPECT_NEAR(red[0], row.expectedX[x], 1e-5f) << "cell " << x;
            EXPECT_NEAR(red[1], 0.0f, 1e-5f);
            EXPECT_NEAR(red[3], 1.0f, 1e-5f) << "c0 - c6";
        }
    }
}

TEST_F(ProbeVolumeTest, TextureSizeAndJobSplitFollowTheResolution)
{
    LightProbes* probes = Make<LightProbes>();
    ASSERT_TRUE(LoadLightProbeTestGrid(*probes, ProbeVolumePositionGrid()));
    const LightProbeContext context = ProbeVolumeContext(*probes);

    LightProbeProxyVolume* small = MakeFilledWorldVolume(AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)), 4, 2, 2);
    const Texture3D* texture = small->GetCurrentTextureObject();
    ASSERT_NE(texture, nullptr);
    // Each row holds four blocks side by side, red, green, blue and occlusion, so the width is 4 *
    // 4 = 16 while height and depth equal the grid's.
    EXPECT_EQ(texture->GetWidth(), 16);
    EXPECT_EQ(texture->GetHeight(), 2);
    EXPECT_EQ(texture->GetDepth(), 2);
    EXPECT_EQ(texture->GetTextureFormat(), kTexFormatARGBFloat);
    EXPECT_EQ(texture->GetHideFlags(), 61u);
    EXPECT_STREQ(texture->GetName(), kProbeVolumeTextureName);
    EXPECT_EQ(texture->GetSettings().m_FilterMode, 1);
    EXPECT_EQ(texture->GetSettings().m_WrapU, 1);
    EXPECT_EQ(texture->GetSettings().m_WrapW, 1);
    ProbeVolumeFillStats stats = small->FillCoefficientTextureFrom(context);
    // The grid has 4 * 2 * 2 = 16 cells, which fit in one job that is only partly full.
    EXPECT_EQ(stats.jobCount, 1);
    EXPECT_EQ(stats.lastJobCells, 16);

    LightProbeProxyVolume* large = MakeFilledWorldVolume(AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(3.0f, 3.0f, 3.0f)), 32, 32, 32);
    stats = large->FillCoefficientTextureFrom(context);
    // 32 * 32 * 32 = 32768 cells divide evenly into 512 jobs of 64, so the last job is full and no
    // empty one is added after it.
    EXPECT_EQ(stats.jobCount, 512);
    EXPECT_EQ(stats.lastJobCells, 64);
}

// Fills on workers: the thread sanitizer runs it too.
class ProbeVolumeFillConcurrency : public ProbeVolumeTest
{
};

TEST_F(ProbeVolumeFillConcurrency, TexelsEqualABruteForceInterpolationOnZeroAndSevenWorkers)
{
    // Probe spacing, bounds and the uneven 8 x 5 x 4 grid keep the axes different from each other,
    // so a mix-up of x, y and z in the fill changes texels. The 160 cells also give more than one
    // job: (160 + 63) / 64 = 3, the last with 32 cells.
    const LightProbeTestGrid grid = MakeLightProbeTestGrid(4, 3, 3, 2.0f, Vector3f(-3.0f, -2.0f, -2.0f));
    LightProbes* probes = Make<LightProbes>();
    ASSERT_TRUE(LoadLightProbeTestGrid(*probes, grid));
    const LightProbeContext context = ProbeVolumeContext(*probes);
    const AABB bounds(Vector3f(0.2f, 0.1f, -0.3f), Vector3f(2.5f, 1.7f, 1.6f));
    const int32_t X = 8, Y = 5, Z = 4;

    for (int32_t workers : {0, 7})
    {
        SCOPED_TRACE(testing::Message() << workers << " workers");
        if (workers != 0)
            CreateJobQueue("ProbeVolumeTest", "ProbeVolumeWorker", workers);
        LightProbeProxyVolume* volume = MakeFilledWorldVolume(bounds, X, Y, Z);
        // Mode 1 keeps the box unwidened, which is what the cell centres computed from `bounds`
        // below assume.
        volume->SetProbePositionMode(1);
        const ProbeVolumeFillStats stats = volume->FillCoefficientTextureFrom(context);
        // The queue goes away right after the fill, before the first check. The texels must be
        // complete once the fill returns, and an ASSERT that leaves the test early cannot leave
        // the workers running.
        if (workers != 0)
            DestroyJobQueue();
        EXPECT_EQ(stats.jobCount, (X * Y * Z + 63) / 64);
        for (int32_t z = 0; z < Z; ++z)
            for (int32_t y = 0; y < Y; ++y)
                for (int32_t x = 0; x < X; ++x)
                {
                    const Vector3f p = LightProbeTestVolumeCellCentre(bounds, x, y, z, X, Y, Z);
                    // Nine coefficients for each of three channels, red first, so channel c starts
                    // at 9 * c.
                    float sh[27];
                    LightProbeTestBruteForceSH(grid, p, sh);
                    // A texture row is 4 * X = 32 texels and a slice 4 * X * Y = 160. Cell (1, 2,
                    // 1) has its red texel at 1 + 64 + 160 = 225; green, blue and occlusion follow
                    // 8 texels apart at 233, 241 and 249.
                    const uint32_t b = uint32_t(x + 4 * X * y + 4 * X * Y * z);
                    for (int channel = 0; channel < 3; ++channel)
                    {
                        const std::array<float, 4> texel = ProbeVolumeTexel(*volume, b + uint32_t(channel * X));
                        const float* c = sh + channel * 9;
                        ASSERT_NEAR(texel[0], c[3], 1e-5f) << x << " " << y << " " << z;
                        ASSERT_NEAR(texel[1], c[1], 1e-5f);
                        ASSERT_NEAR(texel[2], c[2], 1e-5f);
                        // The fourth component folds the constant and coefficient 6 into one
                        // value, so neither can be read back on its own.
                        ASSERT_NEAR(texel[3], c[0] - c[6], 1e-5f);
                    }
                    float weights[4];
                    // The cell gives four probe indices and the weights to mix them with.
                    // Occlusion is blended by the same weights as the coefficients.
                    const int32_t cell = LightProbeTestBruteForceCell(grid, p, weights);
                    float occlusion = 0.0f;
                    for (int k = 0; k < 4; ++k)
                        occlusion += grid.occlusion[size_t(grid.tetrahedra[size_t(cell)].indices[k])].m_Occlusion[1] * weights[k];
                    // The fourth block holds occlusion, and its second component has to equal
                    // occlusion channel 1.
                    ASSERT_NEAR(ProbeVolumeTexel(*volume, b + uint32_t(3 * X))[1], occlusion, 1e-5f);
                }
    }
}

// Format 6 keeps its floats alpha first, and a shader reads them as red, green, blue, alpha on every
// device: the fill writes that order whatever formats the device takes.
TEST_F(ProbeVolumeTest, ATexelIsStoredInFormatSixsOrderAlphaFirst)
{
    // Each entry is the texel index at which one block of the cell is written, here side by side.
    // Texel i starts at float 4 * i, so occlusion lands at float 12.
    const uint32_t indices[4] = {0, 1, 2, 3};
    float coefficients[27] = {};
    coefficients[3] = 1.0f;  // x
    coefficients[1] = 2.0f;  // y
    coefficients[2] = 3.0f;  // z
    coefficients[0] = 4.5f;
    coefficients[6] = 0.5f;  // w = c0 - c6 = 4
    const float occlusion[4] = {5.0f, 6.0f, 7.0f, 8.0f};
    float texels[16] = {};
    WriteProbeVolumeTexels(texels, indices, coefficients, occlusion);
    // 4.5 - 0.5 = 4 goes in front and x, y, z follow as 1, 2, 3. These numbers are exact in float,
    // so the checks need no tolerance.
    EXPECT_EQ(texels[0], 4.0f);
    EXPECT_EQ(texels[1], 1.0f);
    EXPECT_EQ(texels[2], 2.0f);
    EXPECT_EQ(texels[3], 3.0f);
    // The occlusion texel is turned round in the same way: its fourth channel, 8, comes first and
    // then 5, the first.
    EXPECT_EQ(texels[12], 8.0f);
    EXPECT_EQ(texels[13], 5.0f);

    struct FormatsCase
    {
        const char* name;
        bool argbFloat;
        bool rgbaFloat;
    };
    // One of the two float formats is enough for support, and the bytes in memory must be the same
    // in each case.
    const FormatsCase cases[] = {
        {"format 6 and 20", true, true},
        {"format 20 only", false, true},
        {"format 6 only", true, false},
    };
    LightProbes* probes = Make<LightProbes>();
    ASSERT_TRUE(LoadLightProbeTestGrid(*probes, ProbeVolumePositionGrid()));
    for (const FormatsCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        GpuCapabilities caps;
        MakeGpuCapabilitiesPreset(GpuCapabilitiesPreset::kLlvmpipeLike, caps);
        caps.supportsTextureFormat[kTexFormatARGBFloat] = c.argbFloat;
        caps.supportsTextureFormat[kTexFormatRGBAFloat] = c.rgbaFloat;
        m_Device.SetCaps(caps);
        EXPECT_TRUE(IsLightProbeProxyVolumeSupported());
        // A single cell sits at the centre of its bounds, (1, 2, 3), so the position grid gives
        // those three numbers and a constant of 1.
        LightProbeProxyVolume* volume =
            MakeFilledWorldVolume(AABB(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(0.5f, 0.5f, 0.5f)), 1, 1, 1);
        volume->FillCoefficientTextureFrom(ProbeVolumeContext(*probes));
        // Reads the raw floats instead of going through ProbeVolumeTexel, because a decoder would
        // put the channels back in order and hide how they are stored.
        const float* stored = reinterpret_cast<const float*>(volume->GetCurrentTextureObject()->GetStorage().data);
        EXPECT_NEAR(stored[0], 1.0f, 1e-5f) << "alpha (c0 - c6) first";
        EXPECT_NEAR(stored[1], 1.0f, 1e-5f);
        EXPECT_NEAR(stored[2], 2.0f, 1e-5f);
        EXPECT_NEAR(stored[3], 3.0f, 1e-5f);
    }
}

TEST_F(ProbeVolumeTest, FillsAlternateTexturesAndAMissingOneIsNotWritten)
{
    LightProbes* probes = Make<LightProbes>();
    ASSERT_TRUE(LoadLightProbeTestGrid(*probes, ProbeVolumePositionGrid()));
    const LightProbeContext context = ProbeVolumeContext(*probes);
    LightProbeProxyVolume* volume = MakeFilledWorldVolume(AABB(Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.5f, 0.5f, 0.5f)), 1, 1, 1);
    ASSERT_NE(volume->GetTextureInstanceID(0), 0);
    ASSERT_NE(volume->GetTextureInstanceID(1), 0);
    EXPECT_NE(volume->GetTextureInstanceID(0), volume->GetTextureInstanceID(1));

    // A fill switches to the other slot and writes there. Starting from 0, the first fill writes
    // slot 1 and the second writes slot 0.
    EXPECT_EQ(volume->GetCurrentTexture(), 0);
    volume->FillCoefficientTextureFrom(context);
    EXPECT_EQ(volume->GetCurrentTexture(), 1);
    EXPECT_NEAR(ProbeVolumeTexel(*volume, 0)[0], 1.0f, 1e-5f);
    // Moving the box to x = 2 makes the two fills tell apart: slot 0 must read 2 while slot 1
    // keeps the 1 from the fill before.
    volume->SetBoundsLocal(AABB(Vector3f(2.0f, 0.0f, 0.0f), Vector3f(0.5f, 0.5f, 0.5f)));
    volume->FillCoefficientTextureFrom(context);
    EXPECT_EQ(volume->GetCurrentTexture(), 0);
    EXPECT_NEAR(ProbeVolumeTexel(*volume, 0)[0], 2.0f, 1e-5f);
    const Texture3D* previous = static_cast<const Texture3D*>(ResolveInstanceID(volume->GetTextureInstanceID(1)));
    EXPECT_NEAR(ProbeVolumeTexel(*previous, 0)[0], 1.0f, 1e-5f)
        << "the texture renderers read last is not written";

    // A slot whose texture lost its pixels, or has none at all, is switched to and left alone.
    Texture3D* lost = static_cast<Texture3D*>(ResolveInstanceID(volume->GetTextureInstanceID(1)));
    // Slot 0 is current, so the next fill turns to slot 1, the one that just lost its pixels. It
    // starts no job, yet the current slot still changes.
    lost->ReleasePixelData();
    EXPECT_EQ(volume->FillCoefficientTextureFrom(context).jobCount, 0);
    EXPECT_EQ(volume->GetCurrentTexture(), 1);
    // After the release both IDs are 0. A fill still goes on to the next slot, back to 0, without
    // writing anything.
    volume->ReleaseBeforeDestroy();
    EXPECT_EQ(volume->GetTextureInstanceID(0), 0);
    EXPECT_EQ(volume->GetTextureInstanceID(1), 0);
    EXPECT_EQ(volume->FillCoefficientTextureFrom(context).jobCount, 0);
    EXPECT_EQ(volume->GetCurrentTexture(), 0);
}

TEST_F(ProbeVolumeTest, RenderDataOfAVolumeWithAndWithoutItsTexture)
{
    LightProbeProxyVolume* volume = MakeVolume();
    LightProbeProxyVolumeRenderData record;
    // A value that no texture is expected to have, so the check shows that FillRenderData
    // overwrote the field for a volume without a texture.
    record.textureID = 77;
    volume->FillRenderData(record);
    const LightProbeProxyVolumeRenderData fallback = GetDefaultLightProbeProxyVolumeRenderData();
    EXPECT_EQ(record.textureID, fallback.textureID);
    EXPECT_EQ(record.texelWidth, 1.0f);
    EXPECT_TRUE(std::isinf(record.gridExtent[0]));
    EXPECT_EQ(record.localSpace, 1);

    GameObject* gameObject = volume->GetGameObjectPtr();
    gameObject->GetTransform()->SetLocalPosition(Vector3f(5.0f, 0.0f, 0.0f));
    volume->SetBoundsLocal(AABB(Vector3f(0.0f, 1.0f, 0.0f), Vector3f(2.0f, 2.0f, 2.0f)));
    volume->SetTextureResolution(2, 2, 2);
    // The textures must exist before the record can name one. They need not be filled: the record
    // takes the ID of the current slot as it is.
    volume->UpdateCoefficientTextures();
    volume->FillRenderData(record);
    EXPECT_EQ(record.textureID, int32_t(volume->GetCurrentTextureObject()->GetTextureID()));
    // Two cells in four blocks make a row of 8 texels, hence 1 / 8. The extent is the widened one:
    // 2 * 2 / 1 = 4.
    EXPECT_FLOAT_EQ(record.texelWidth, 1.0f / 8.0f);
    EXPECT_FLOAT_EQ(record.gridCenter[1], 1.0f);
    EXPECT_FLOAT_EQ(record.gridExtent[0], 4.0f);
    EXPECT_EQ(record.localSpace, 1);
    // In a local mode the matrix takes world points into the GameObject's space, so the object's
    // own position, x = 5, maps to 0.
    const Vector3f local = record.worldToVolume.MultiplyPoint3(Vector3f(5.0f, 0.0f, 0.0f));
    EXPECT_NEAR(local.x, 0.0f, 1e-6f);

    volume->SetBoundingBoxMode(LightProbeProxyVolume::kBoundingBoxCustom);
    volume->SetBoundingBoxOrigin(Vector3f(1.0f, 0.0f, 0.0f));
    volume->FillRenderData(record);
    // The custom origin is part of the matrix: the zero point moves from x = 5 to 5 + 1 = 6.
    EXPECT_NEAR(record.worldToVolume.MultiplyPoint3(Vector3f(6.0f, 0.0f, 0.0f)).x, 0.0f, 1e-6f);
    volume->SetBoundingBoxMode(LightProbeProxyVolume::kBoundingBoxAutomaticWorld);
    volume->FillRenderData(record);
    EXPECT_EQ(record.localSpace, 0);
}

TEST_F(ProbeVolumeTest, SupportNeedsADeviceKindVolumeTexturesAndAFloatFormat)
{
    EXPECT_TRUE(IsLightProbeProxyVolumeSupported()) << "OpenGL core with llvmpipe's capabilities";
    UseCaps(GpuCapabilitiesPreset::kNoVolumeTextures);
    EXPECT_FALSE(IsLightProbeProxyVolumeSupported());
    // Begins again from the preset that passed above and turns off just the two float formats, so
    // the refusal is down to them.
    GpuCapabilities caps;
    MakeGpuCapabilitiesPreset(GpuCapabilitiesPreset::kLlvmpipeLike, caps);
    caps.supportsTextureFormat[kTexFormatARGBFloat] = false;
    caps.supportsTextureFormat[kTexFormatRGBAFloat] = false;
    m_Device.SetCaps(caps);
    EXPECT_FALSE(IsLightProbeProxyVolumeSupported());

    // Of these four kinds only Vulkan is accepted. The others are refused for their kind, even
    // with volume textures and float formats on offer.
    for (GfxDeviceRenderer kind : {kGfxRendererVulkan, kGfxRendererNull, kGfxRendererOpenGLES3x, kGfxRendererOpenGLES20})
    {
        TracingGfxDevice other(kind);
        SetGfxDevice(&other);
        UseCaps(GpuCapabilitiesPreset::kLlvmpipeLike);
        EXPECT_EQ(IsLightProbeProxyVolumeSupported(), kind == kGfxRendererVulkan) << "kind " << int(kind);
        // Must happen in each pass: `other` dies at the end of the loop body and the global
        // pointer would be left dangling. The check before it is an EXPECT, so a mismatch does not
        // skip this line.
        SetGfxDevice(&m_Device);
    }
}

TEST_F(ProbeVolumeTest, ManagerListsEnabledVolumesMarksAutomaticOnesAndFindsARenderersVolume)
{
    LightProbeProxyVolumeManager* manager = GetLightProbeProxyVolumeManager();
    ASSERT_NE(manager, nullptr);
    LightProbeProxyVolume* a = MakeVolume("A");
    LightProbeProxyVolume* b = MakeVolume("B");
    LightProbeProxyVolume* c = MakeVolume("C");
    ASSERT_EQ(manager->GetVolumes().size(), 3u);
    EXPECT_EQ(c->GetIndexInManager(), 2);

    // Removal moves the last element into the gap, so order is not kept: C goes from 2 to 0 while
    // B stays at 1. The moved volume's stored index has to change with it, or later removals would
    // hit the wrong slot.
    a->SetEnabled(false);
    ASSERT_EQ(manager->GetVolumes().size(), 2u);
    EXPECT_EQ(manager->GetVolumes()[0], c) << "the last volume takes the removed one's place";
    EXPECT_EQ(c->GetIndexInManager(), 0);
    EXPECT_EQ(a->GetIndexInManager(), -1);

    // Refresh mode 1 is not automatic, so B should not hear the probe change. C keeps the default
    // mode 0 and should.
    b->SetRefreshMode(1);
    b->ClearDirty();
    c->ClearDirty();
    LightProbes* probes = Make<LightProbes>();
    probes->SetBakedProbes(nullptr, 0);
    EXPECT_TRUE(c->IsDirty()) << "automatic volumes hear probe changes";
    EXPECT_FALSE(b->IsDirty());

    const int32_t cObject = c->GetGameObjectPtr()->GetInstanceID();
    const int32_t aObject = a->GetGameObjectPtr()->GetInstanceID();
    GameObject* plain = MakeNode("Plain");
    // The arguments are the renderer's probe usage, its own GameObject and an override GameObject,
    // where 0 means none. Usage 2 is the one that asks for a volume; -1 is the answer when none is
    // found.
    EXPECT_EQ(FindLightProbeProxyVolumeIndex(2, cObject, 0), 0);
    EXPECT_EQ(FindLightProbeProxyVolumeIndex(2, plain->GetInstanceID(), cObject), 0) << "through the override";
    EXPECT_EQ(FindLightProbeProxyVolumeIndex(1, cObject, 0), -1) << "usage 1 takes no volume";
    EXPECT_EQ(FindLightProbeProxyVolumeIndex(2, aObject, 0), -1) << "a disabled volume is not listed";
    EXPECT_EQ(FindLightProbeProxyVolumeIndex(2, plain->GetInstanceID(), 0), -1);

    // An index past the end of the records gets the default record instead of reading outside the
    // array.
    EXPECT_EQ(manager->GetRenderDataAt(5).textureID, GetDefaultLightProbeProxyVolumeRenderData().textureID);

    // The engine's clean-up before the device goes takes the listed volumes' textures, not the volumes.
    c->UpdateCoefficientTextures();
    // The ID is kept from before the release, so that the lookup afterwards can show the texture
    // object itself is gone and not just forgotten by the volume.
    const int32_t texture = c->GetTextureInstanceID(0);
    ASSERT_NE(texture, 0);
    ReleaseLightProbeProxyVolumeBuffers();
    EXPECT_EQ(c->GetTextureInstanceID(0), 0);
    EXPECT_EQ(c->GetTextureInstanceID(1), 0);
    EXPECT_EQ(FindRegisteredObject(texture), nullptr);
    EXPECT_EQ(manager->GetVolumes().size(), 2u);

    // A volume destroyed while listed leaves the list with it.
    LightProbeProxyVolume* doomed = MakeVolume("Doomed");
    ASSERT_EQ(manager->GetVolumes().size(), 3u);
    DestroyNow(doomed);
    ASSERT_EQ(manager->GetVolumes().size(), 2u);
    for (const LightProbeProxyVolume* listed : manager->GetVolumes())
        EXPECT_NE(listed, doomed);
    // C is still enabled here, but its index must be taken back to -1 when the manager goes, and
    // the probe change below must no longer reach it.
    CleanupLightProbeProxyVolumeManager();
    EXPECT_EQ(GetLightProbeProxyVolumeManager(), nullptr);
    EXPECT_EQ(c->GetIndexInManager(), -1);
    c->ClearDirty();
    probes->SetBakedProbes(nullptr, 0);
    EXPECT_FALSE(c->IsDirty()) << "the list entry left with the manager";
    EXPECT_EQ(FindLightProbeProxyVolumeIndex(2, cObject, 0), -1);
    // Puts a manager back so that TearDown, which runs the clean-up again, finds one as it does
    // after the other tests.
    InitializeLightProbeProxyVolumeManager();
}

TEST_F(ProbeVolumeTest, AHierarchyWithoutProbeRenderersGetsAUnitBoxAroundItsOrigin)
{
    LightProbeProxyVolume* volume = MakeVolume();
    Transform* transform = volume->GetGameObjectPtr()->GetTransform();
    transform->SetLocalPosition(Vector3f(3.0f, 4.0f, 5.0f));
    SceneTestRenderer* renderer = AddRenderer(*volume->GetGameObjectPtr());
    renderer->SetLightProbeUsage(2);  // no bounds: it adds nothing

    // With nothing to enclose, the world box is half a unit either way from the position (3, 4,
    // 5): 2.5 to 3.5 in x. The local box has the same size around the local origin.
    MinMaxAABB world;
    volume->ComputeWorldBounds(*transform, world);
    EXPECT_EQ(world.m_Min, Vector3f(2.5f, 3.5f, 4.5f));
    EXPECT_EQ(world.m_Max, Vector3f(3.5f, 4.5f, 5.5f));
    MinMaxAABB local;
    volume->ComputeLocalBounds(transform->GetWorldToLocalMatrix(), *transform, local);
    EXPECT_EQ(local.m_Min, Vector3f(-0.5f, -0.5f, -0.5f));
    EXPECT_EQ(local.m_Max, Vector3f(0.5f, 0.5f, 0.5f));

    // A custom volume takes its box from the hierarchy once, while it is still infinite.
    volume->SetBoundingBoxMode(LightProbeProxyVolume::kBoundingBoxCustom);
    volume->CheckConsistency();
    EXPECT_EQ(volume->GetBoundingBoxSize(), Vector3f(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(volume->GetBoundingBoxOrigin(), Vector3f(0.0f, 0.0f, 0.0f));
    volume->SetBoundingBoxSize(Vector3f(7.0f, 7.0f, 7.0f));
    volume->CheckConsistency();
    EXPECT_EQ(volume->GetBoundingBoxSize(), Vector3f(7.0f, 7.0f, 7.0f));
    // The starting tetrahedron for the probe search is borrowed from a renderer on the volume's
    // own GameObject.
    EXPECT_EQ(volume->FindTetrahedronHint(), renderer->GetRendererData().m_LightProbeHint);
}

TEST_F(ProbeVolumeTest, BinaryRoundTripKeepsTheSerializedFields)
{
    LightProbeProxyVolume* volume = MakeVolume();
    // The three resolutions and the components of size and origin all differ, so two fields stored
    // in the wrong order would come back changed.
    volume->SetBoundingBoxMode(2);
    volume->SetResolution(4, 8, 16);
    volume->SetProbeDensity(0.5f);
    volume->SetBoundingBoxSize(Vector3f(1.0f, 2.0f, 3.0f));
    volume->SetBoundingBoxOrigin(Vector3f(4.0f, 5.0f, 6.0f));
    volume->SetResolutionMode(1);
    volume->SetProbePositionMode(1);
    volume->SetRefreshMode(2);
    const std::vector<uint8_t> written = WriteStoredBytes<BinaryStreamWriteTransfer>(*volume);
    LightProbeProxyVolume* read = Make<LightProbeProxyVolume>();
    ReadStoredBytes<BinaryStreamReadTransfer>(written, *read);
    EXPECT_EQ(read->GetBoundingBoxMode(), 2);
    EXPECT_EQ(read->GetResolutionZ(), 16u);
    EXPECT_FLOAT_EQ(read->GetProbeDensity(), 0.5f);
    EXPECT_EQ(read->GetBoundingBoxSize(), Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(read->GetBoundingBoxOrigin(), Vector3f(4.0f, 5.0f, 6.0f));
    EXPECT_EQ(read->GetResolutionMode(), 1);
    EXPECT_EQ(read->GetProbePositionMode(), 1);
    EXPECT_EQ(read->GetRefreshMode(), 2);
    // The byte comparison also covers what is not read back above, such as the x and y resolution.
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*read), written);
}

TEST_F(ProbeVolumeTest, RenderNodesFindTheirVolumeAndSampleTheLoadedProbes)
{
    const LightProbeTestGrid grid = MakeLightProbeTestGrid(3, 3, 3, 2.0f, Vector3f(-2.0f, -2.0f, -2.0f));
    LightProbes* probes = Make<LightProbes>();
    ASSERT_TRUE(LoadLightProbeTestGrid(*probes, grid));
    const LightProbeContext context = ProbeVolumeContext(*probes);

    // Listed first, so the volume that matters has index 1. An index left at 0 or taken from the
    // start of the list would then be noticed.
    LightProbeProxyVolume* other = MakeVolume("Other");
    LightProbeProxyVolume* volume = MakeVolume("WithRenderer");
    SceneTestRenderer* renderer = AddRenderer(*volume->GetGameObjectPtr());
    renderer->SetLightProbeUsage(2);
    RenderNode node;
    // The general renderer data is copied into the node first; the probe step then adds the volume
    // index or the blended sample to it.
    CopyRendererDataToRenderNode(*renderer, node, 0.0f);
    FillRenderNodeLightProbes(*renderer, context, node);
    EXPECT_EQ(node.m_LightProbeProxyVolumeIndex, volume->GetIndexInManager());
    EXPECT_EQ(node.m_LightProbeProxyVolumeIndex, 1);
    EXPECT_NE(other->GetIndexInManager(), 1);

    // Blending probes: the walk from the renderer's hint over the loaded set, the result kept as the next hint.
    renderer->SetLightProbeUsage(1);
    RenderNode blended;
    CopyRendererDataToRenderNode(*renderer, blended, 0.0f);
    FillRenderNodeLightProbes(*renderer, context, blended);
    const int32_t cell = blended.m_LightProbeSample.m_TetrahedronIndex;
    ASSERT_GE(cell, 0);
    // A non-negative fourth index means a full tetrahedron with four probes, not a cell on the
    // outside of the probe set.
    EXPECT_GE(grid.tetrahedra[size_t(cell)].indices[3], 0) << "the bounds centre lies inside the probes";
    // The cell is written back to the renderer, so the next search starts where this one ended.
    EXPECT_EQ(renderer->GetRendererData().m_LightProbeHint, cell);
    float sum = 0.0f;
    for (float w : blended.m_LightProbeSample.m_Weights)
        sum += w;
    EXPECT_NEAR(sum, 1.0f, 1e-5f);
}

namespace
{
/// A volume of custom box `size` (cube) centred on its GameObject, automatic resolution.
void MakeProbeVolumeCustomCube(LightProbeProxyVolume& volume, float size, float density)
{
    // The box is a size, not an extent: 10 reaches 5 units either way from the origin. The
    // resolution mode is left alone, so after Reset the grid is counted from size and density.
    volume.SetBoundingBoxMode(LightProbeProxyVolume::kBoundingBoxCustom);
    volume.SetBoundingBoxOrigin(Vector3f(0.0f, 0.0f, 0.0f));
    volume.SetBoundingBoxSize(Vector3f(size, size, size));
    volume.SetProbeDensity(density);
}

/// Probes in the lightmap settings, volumes enabled on every tier: a frame may use volumes.
class ProbeVolumeFrameTest : public ProbeVolumeTest
{
protected:
    void SetUp() override
    {
        ProbeVolumeTest::SetUp();
        FillGlobalManagerTableTypes();
        m_Grid = MakeLightProbeTestGrid(4, 4, 4, 4.0f, Vector3f(-6.0f, -6.0f, -6.0f));
        m_Probes = Make<LightProbes>();
        ASSERT_TRUE(LoadLightProbeTestGrid(*m_Probes, m_Grid));
        m_Lightmaps = Make<LightmapSettings>();
        m_Lightmaps->SetLightProbes(m_Probes);
        ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerLightmapSettings, m_Lightmaps));
        m_Graphics = Make<GraphicsSettings>();
        // The switch is set on all three tiers, so the result does not depend on which one is
        // active.
        for (int32_t tier = 0; tier < 3; ++tier)
            m_Graphics->GetTierSettings(tier).enableLPPV = true;
        ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerGraphicsSettings, m_Graphics));
    }
    void TearDown() override
    {
        // The table entries are cleared before the base tears down, so the table does not keep
        // pointing at settings objects from this test.
        SetGlobalManagerByIndex(kGlobalManagerLightmapSettings, nullptr);
        SetGlobalManagerByIndex(kGlobalManagerGraphicsSettings, nullptr);
        ProbeVolumeTest::TearDown();
    }
    LightProbeProxyVolumeManager& Manager() { return *GetLightProbeProxyVolumeManager(); }
    /// Uploads of the volume's current texture so far.
    size_t UploadsOf(const LightProbeProxyVolume& volume) const
    {
        const Texture3D* texture = volume.GetCurrentTextureObject();
        size_t count = 0;
        for (const RecordedVolumeUpload& upload : m_Device.volumeUploads)
            count += texture != nullptr && upload.texture == texture->GetTextureID() ? 1 : 0;
        return count;
    }

    LightProbeTestGrid m_Grid;
    LightProbes* m_Probes = nullptr;
    LightmapSettings* m_Lightmaps = nullptr;
    GraphicsSettings* m_Graphics = nullptr;
};
} // namespace

TEST_F(ProbeVolumeTest, AutomaticResolutionTakesTheNearerPowerOfTwoOfTheProbeCountUpTo32)
{
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct Row
    {
        float size;
        float density;
        float scale;
        int32_t expected;
    };
    // n is size times the length of the scale times density, rounded, then taken to a power of two
    // and limited to 32. Size 10 at density 0.25 is 2.5, so n = 3. For n = 50 the neighbours are
    // 32 and 64; 64 is nearer, and the limit brings it back to 32.
    const Row rows[] = {
        {10.0f, 0.25f, 1.0f, 4},                      // n = 3: 2 and 4 are as near, a tie goes up
        {10.0f, 0.3f, 1.0f, 4},                       // n = 3
        {20.0f, 0.25f, 1.0f, 4},                      // n = 5
        {24.0f, 0.25f, 1.0f, 8},                      // n = 6: between 4 and 8, a tie
        {200.0f, 0.25f, 1.0f, 32},                    // n = 50 gives 64, clamped
        {10.0f, 0.25f, 2.0f, 4},                      // the local scale doubles the size: n = 5
        {10.0f, 0.25f, -1.0f, 4},                     // a mirrored axis counts its length
        {1.0f, 0.25f, 1.0f, 1},                       // n = 0 becomes 1
        {10.0f, 5.0f, 1.0f, 8},                       // the density is at most 1: n = 10
        {10.0f, 0.001f, 1.0f, 1},                     // and at least 0.01: n = 0
        {std::numeric_limits<float>::quiet_NaN(), 0.25f, 1.0f, 1},  // a NaN box the smallest
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "size " << row.size << ", density " << row.density << ", scale " << row.scale);
        LightProbeProxyVolume* volume = MakeVolume();
        volume->GetGameObjectPtr()->GetTransform()->SetLocalScale(Vector3f(row.scale, row.scale, row.scale));
        MakeProbeVolumeCustomCube(*volume, row.size, row.density);
        // The box is brought up to date before the grid, since the grid is counted from its size.
        volume->UpdateBoundingBox();
        volume->UpdateResolution();
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_EQ(volume->GetTextureResolution()[axis], row.expected) << "axis " << axis;
    }

    LightProbeProxyVolume* volume = MakeVolume();
    volume->SetBoundingBoxMode(LightProbeProxyVolume::kBoundingBoxCustom);
    // Each axis on its own; an infinite one (in a box that is set) takes the largest grid.
    volume->SetBoundingBoxSize(Vector3f(10.0f, 200.0f, kInf));
    volume->UpdateBoundingBox();
    volume->UpdateResolution();
    EXPECT_EQ(volume->GetTextureResolution()[0], 4);
    EXPECT_EQ(volume->GetTextureResolution()[1], 32);
    EXPECT_EQ(volume->GetTextureResolution()[2], 32);
    // Resolution mode 1 takes the given numbers as they are: 3 is not rounded to a power of two,
    // and size and density play no part.
    volume->SetResolutionMode(1);
    volume->SetResolution(3, 1, 2);
    volume->UpdateResolution();
    EXPECT_EQ(volume->GetTextureResolution()[0], 3) << "the custom grid";
    EXPECT_EQ(volume->GetTextureResolution()[1], 1);
    EXPECT_EQ(volume->GetTextureResolution()[2], 2);
}

TEST_F(ProbeVolumeTest, ResolutionSettersKeepEachAxisBetween1And32)
{
    LightProbeProxyVolume* volume = MakeVolume();
    // The values are unsigned, so 0xFFFFFFFF is a huge number and goes to 32; read as -1 it would
    // have become 1.
    volume->SetResolution(0, 33, 0xFFFFFFFFu);
    EXPECT_EQ(volume->GetResolutionX(), 1u);
    EXPECT_EQ(volume->GetResolutionY(), 32u);
    EXPECT_EQ(volume->GetResolutionZ(), 32u);
    volume->SetResolution(32, 1, 5);
    EXPECT_EQ(volume->GetResolutionX(), 32u);
    EXPECT_EQ(volume->GetResolutionY(), 1u);
    EXPECT_EQ(volume->GetResolutionZ(), 5u);
    volume->ClearDirty();
    // The limit is applied before the comparison with the stored values. Compared raw, 40 and 0
    // would look like a change and cause a refill for nothing.
    volume->SetResolution(40, 0, 5);
    EXPECT_FALSE(volume->IsDirty()) << "40 and 0 are the 32 and 1 already stored";
}

TEST_F(ProbeVolumeTest, ABoxModeOutsideTheThreeIsTakenAsAutomaticLocalWhenSetAndWhenRead)
{
    LightProbeProxyVolume* volume = MakeVolume();
    for (int32_t mode : {7, -1, 3, INT32_MIN})
    {
        // Starts each pass from custom, so that automatic local afterwards is the effect of the
        // bad mode and not left over from the pass before.
        volume->SetBoundingBoxMode(LightProbeProxyVolume::kBoundingBoxCustom);
        volume->SetBoundingBoxMode(mode);
        EXPECT_EQ(volume->GetBoundingBoxMode(), LightProbeProxyVolume::kBoundingBoxAutomaticLocal) << mode;
    }

    // The stored mode is the one four-byte field that differs between a world and a custom volume.
    volume->SetBoundingBoxMode(LightProbeProxyVolume::kBoundingBoxAutomaticWorld);
    const std::vector<uint8_t> world = WriteStoredBytes<BinaryStreamWriteTransfer>(*volume);
    volume->SetBoundingBoxMode(LightProbeProxyVolume::kBoundingBoxCustom);
    std::vector<uint8_t> stored = WriteStoredBytes<BinaryStreamWriteTransfer>(*volume);
    ASSERT_EQ(world.size(), stored.size());
    // The start value is the buffer's size, which means not found. If no byte differed, the ASSERT
    // below would compare size + 4 with size + 1 and stop before the copy could write past the
    // end.
    size_t field = stored.size();
    for (size_t i = 0; i < stored.size(); ++i)
        if (stored[i] != world[i])
        {
            // Rounds down to the start of the four-byte field, for example from byte 18 to 16.
            // This relies on the stored fields being aligned to four bytes.
            field = i & ~size_t(3);
            break;
        }
    ASSERT_LT(field + 4, stored.size() + 1);
    const int32_t seven = 7;
    std::memcpy(stored.data() + field, &seven, 4);
    LightProbeProxyVolume* read = MakeVolume("Read");
    // The target begins in another mode, so ending in automatic local shows that the stored 7 was
    // read and replaced.
    read->SetBoundingBoxMode(LightProbeProxyVolume::kBoundingBoxCustom);
    ReadStoredBytes<BinaryStreamReadTransfer>(stored, *read);
    EXPECT_EQ(read->GetBoundingBoxMode(), LightProbeProxyVolume::kBoundingBoxAutomaticLocal);

    // A stored 7 then places the box as automatic local does: around the local origin.
    read->GetGameObjectPtr()->GetTransform()->SetLocalPosition(Vector3f(3.0f, 0.0f, 0.0f));
    read->UpdateBoundingBox();
    EXPECT_EQ(read->GetBoundsLocal().m_Center, Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(read->GetBoundsLocal().m_Extent, Vector3f(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(read->GetBoundsGlobal().m_Center, Vector3f(3.0f, 0.0f, 0.0f));
    // The refresh mode still reads 0, so the patched 7 did not land in that field.
    EXPECT_EQ(read->GetRefreshMode(), 0);
}

TEST_F(ProbeVolumeTest, EachBoxModePlacesTheLocalBoxAndItsWorldBounds)
{
    LightProbeProxyVolume* volume = MakeVolume();
    Transform* transform = volume->GetGameObjectPtr()->GetTransform();
    transform->SetLocalPosition(Vector3f(5.0f, 0.0f, 0.0f));
    transform->SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
    struct Row
    {
        int32_t mode;
        Vector3f localCentre, localExtent, worldCentre, worldExtent;
    };
    // The object is at x = 5 with scale 2. A local extent of 0.5 becomes 1 in the world, and the
    // custom origin 1 becomes 5 + 1 * 2 = 7. In automatic world mode the scale is not applied, as
    // the box is in world units already.
    const Row rows[] = {
        // Without probe renderers: the unit box about the local origin, scaled into the world.
        {LightProbeProxyVolume::kBoundingBoxAutomaticLocal, {0, 0, 0}, {0.5f, 0.5f, 0.5f}, {5, 0, 0}, {1, 1, 1}},
        // The unit box about the world position, already in world space.
        {LightProbeProxyVolume::kBoundingBoxAutomaticWorld, {5, 0, 0}, {0.5f, 0.5f, 0.5f}, {5, 0, 0}, {0.5f, 0.5f, 0.5f}},
        // Half the custom size about the local origin; the custom origin moves it in the world.
        {LightProbeProxyVolume::kBoundingBoxCustom, {0, 0, 0}, {1, 2, 3}, {7, 0, 0}, {2, 4, 6}},
    };
    // Origin and size are set for all three rows, so the two automatic modes also have to show
    // that they ignore them.
    volume->SetBoundingBoxOrigin(Vector3f(1.0f, 0.0f, 0.0f));
    volume->SetBoundingBoxSize(Vector3f(2.0f, 4.0f, 6.0f));
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "mode " << row.mode);
        volume->SetBoundingBoxMode(row.mode);
        volume->UpdateBoundingBox();
        EXPECT_EQ(volume->GetBoundsLocal().m_Center, row.localCentre);
        EXPECT_EQ(volume->GetBoundsLocal().m_Extent, row.localExtent);
        EXPECT_EQ(volume->GetBoundsGlobal().m_Center, row.worldCentre);
        EXPECT_EQ(volume->GetBoundsGlobal().m_Extent, row.worldExtent);
    }

    // A fresh custom volume takes its box from the hierarchy at its first update.
    LightProbeProxyVolume* fresh = MakeVolume("Fresh");
    // No size was given, so it is still infinite when the update runs. The update sets it to 1,
    // and the local extent is half of that.
    fresh->SetBoundingBoxMode(LightProbeProxyVolume::kBoundingBoxCustom);
    fresh->UpdateBoundingBox();
    EXPECT_EQ(fresh->GetBoundingBoxSize(), Vector3f(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(fresh->GetBoundsLocal().m_Extent, Vector3f(0.5f, 0.5f, 0.5f));
}

TEST_F(ProbeVolumeTest, AutomaticRefreshFollowsBoxAndGridChangesAndAClampedGridStaysPut)
{
    LightProbeProxyVolume* volume = MakeVolume();
    // 200 * 0.25 = 50 cells would round to 64 and is limited to 32. The stored grid has to be
    // compared with the limited number, or the volume would look changed on every frame.
    MakeProbeVolumeCustomCube(*volume, 200.0f, 0.25f);
    volume->UpdateBoundingBox();
    volume->UpdateResolution();
    EXPECT_TRUE(volume->IsDirty());
    EXPECT_EQ(volume->GetTextureResolution()[0], 32);

    volume->ClearDirty();
    volume->UpdateBoundingBox();
    volume->UpdateResolution();
    EXPECT_FALSE(volume->IsDirty()) << "the next frame of the same clamped grid refills nothing";

    // A custom box does not change in local space when its object moves; the volume becomes dirty
    // because the world bounds are different.
    volume->GetGameObjectPtr()->GetTransform()->SetLocalPosition(Vector3f(0.0f, 1.0f, 0.0f));
    volume->UpdateBoundingBox();
    volume->UpdateResolution();
    EXPECT_TRUE(volume->IsDirty()) << "the world box moved";

    volume->ClearDirty();
    volume->SetBoundingBoxSize(Vector3f(10.0f, 10.0f, 10.0f));
    // The setter and the box update can each mark the volume. Clearing after both leaves the grid
    // change, 10 * 0.25 rounded to 3 and then up to 4, as the only thing that can mark it again.
    volume->ClearDirty();
    volume->UpdateBoundingBox();
    volume->ClearDirty();
    volume->UpdateResolution();
    EXPECT_TRUE(volume->IsDirty()) << "the grid went from 32 to 4";

    // On request only: neither a move nor a new grid marks the volume.
    volume->SetRefreshMode(2);
    volume->ClearDirty();
    volume->GetGameObjectPtr()->GetTransform()->SetLocalPosition(Vector3f(0.0f, 2.0f, 0.0f));
    volume->SetBoundingBoxSize(Vector3f(20.0f, 20.0f, 20.0f));
    // The size setter marks the volume in any refresh mode, so the flag is cleared once more; what
    // follows shows the two updates alone.
    volume->ClearDirty();
    volume->UpdateBoundingBox();
    volume->UpdateResolution();
    EXPECT_FALSE(volume->IsDirty());
    EXPECT_EQ(volume->GetTextureResolution()[0], 4);
}

TEST_F(ProbeVolumeFrameTest, AFrameUsesVolumesOnlyWithProbesADeviceThatRunsThemAndTheTiersSwitch)
{
    struct Row
    {
        const char* name;
        bool probes;
        bool supported;
        bool tier;
    };
    // The first row has all three conditions and each of the others takes away exactly one, so
    // each condition is shown to be needed by itself.
    const Row rows[] = {
        {"all on", true, true, true},
        {"no probe data", false, true, true},
        {"no volume textures", true, false, true},
        {"the tier's enableLPPV off", true, true, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const bool used = row.probes && row.supported && row.tier;
        m_Lightmaps->SetLightProbes(row.probes ? m_Probes : nullptr);
        UseCaps(row.supported ? GpuCapabilitiesPreset::kLlvmpipeLike : GpuCapabilitiesPreset::kNoVolumeTextures);
        for (int32_t tier = 0; tier < 3; ++tier)
            m_Graphics->GetTierSettings(tier).enableLPPV = row.tier;

        LightProbeProxyVolume* volume = MakeVolume(row.name);
        MakeProbeVolumeCustomCube(*volume, 10.0f, 0.25f);
        // The device keeps adding uploads over all the rows, so the count from before the frame is
        // the base for the comparison.
        const size_t uploads = m_Device.volumeUploads.size();
        Manager().Update();
        EXPECT_EQ(Manager().IsActive(), used);
        EXPECT_EQ(Manager().GetRenderData().size(), Manager().GetVolumes().size()) << "records are published either way";
        const int32_t gameObject = volume->GetGameObjectPtr()->GetInstanceID();
        const int32_t index = volume->GetIndexInManager();
        // The volume is in the manager's list in each row, yet the lookup answers -1 while the
        // frame is not active, so renderers do not pick up a volume without data.
        EXPECT_EQ(FindLightProbeProxyVolumeIndex(2, gameObject, 0), used ? index : -1);
        EXPECT_EQ(volume->IsDirty(), !used) << "a frame that fills nothing leaves the volume to be filled";
        EXPECT_EQ(m_Device.volumeUploads.size(), uploads + (used ? 1u : 0u));
        const LightProbeProxyVolumeRenderData record = Manager().GetRenderDataAt(index);
        if (used)
            EXPECT_EQ(record.textureID, int32_t(volume->GetCurrentTextureObject()->GetTextureID()));
        else
            EXPECT_EQ(record.textureID, GetDefaultLightProbeProxyVolumeRenderData().textureID);
        // Takes the volume off the list, so the next row again has just its own volume and one
        // expected upload.
        volume->SetEnabled(false);
    }
}

TEST_F(ProbeVolumeFrameTest, ATenUnitVolumeIsFilledAtFourCubedAndUploadedWithItsReadableCopy)
{
    LightProbeProxyVolume* volume = MakeVolume();
    MakeProbeVolumeCustomCube(*volume, 10.0f, 0.25f);
    // The culling scene's update runs the volumes' frame.
    UpdateCullingSceneAndLights();
    ASSERT_TRUE(Manager().IsActive());
    const Texture3D* texture = volume->GetCurrentTextureObject();
    ASSERT_NE(texture, nullptr);
    // 10 * 0.25 rounds to 3 and goes up to 4 cells per axis, and four blocks of 4 make the width
    // 16.
    EXPECT_EQ(texture->GetWidth(), 16);
    EXPECT_EQ(texture->GetHeight(), 4);
    EXPECT_EQ(texture->GetDepth(), 4);
    ASSERT_EQ(m_Device.volumeUploads.size(), 1u);
    const RecordedVolumeUpload& upload = m_Device.volumeUploads.back();
    EXPECT_EQ(upload.texture, texture->GetTextureID());
    EXPECT_EQ(upload.width, 16);
    EXPECT_EQ(upload.height, 4);
    EXPECT_EQ(upload.depth, 4);
    EXPECT_EQ(upload.mipCount, 1);
    ASSERT_NE(texture->GetStorage().data, nullptr) << "the readable copy stays";
    // Makes sure that the recorded bytes reach as far as the memcmp below reads: 16 * 4 * 4 texels
    // of 16 bytes, 4096 in all.
    ASSERT_GE(upload.bytes.size(), size_t(16 * 4 * 4 * 16));
    EXPECT_EQ(std::memcmp(upload.bytes.data(), texture->GetStorage().data, 16 * 4 * 4 * 16), 0);

    // Each cell's red texel and occlusion against a brute-force interpolation at its centre.
    const AABB grid = volume->GetProbeGridBox();
    for (int32_t z = 0; z < 4; ++z)
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 4; ++x)
            {
                const Vector3f p = LightProbeTestVolumeCellCentre(grid, x, y, z, 4, 4, 4);
                float sh[27];
                LightProbeTestBruteForceSH(m_Grid, p, sh);
                // Rows are 16 texels and slices 16 * 4 = 64, so cell (3, 1, 2) is at 3 + 16 + 128
                // = 147. Its blue texel is two blocks of 4 further on, at 155.
                const uint32_t b = uint32_t(x + 16 * y + 64 * z);
                const std::array<float, 4> red = ProbeVolumeTexel(*volume, b);
                ASSERT_NEAR(red[0], sh[3], 1e-5f) << x << " " << y << " " << z;
                ASSERT_NEAR(red[1], sh[1], 1e-5f);
                ASSERT_NEAR(red[2], sh[2], 1e-5f);
                ASSERT_NEAR(red[3], sh[0] - sh[6], 1e-5f);
                const std::array<float, 4> blue = ProbeVolumeTexel(*volume, b + 8);
                // Blue is the third set of nine coefficients, starting at 18, so its x coefficient
                // is number 21.
                ASSERT_NEAR(blue[0], sh[18 + 3], 1e-5f);
            }
    const LightProbeProxyVolumeRenderData record = Manager().GetRenderDataAt(0);
    EXPECT_FLOAT_EQ(record.texelWidth, 1.0f / 16.0f);
    // 5 * 4 / 3 is about 6.67. The cells are then about 3.33 wide and the outer centres fall on
    // 6.67 - 1.67 = 5, the faces of the custom box.
    EXPECT_FLOAT_EQ(record.gridExtent[0], 5.0f * 4.0f / 3.0f) << "probes on the cell corners widen the box";
    EXPECT_EQ(record.localSpace, 1);
}

TEST_F(ProbeVolumeFrameTest, RefillsFollowTheRefreshModeAndANewGridRemakesBothTextures)
{
    LightProbeProxyVolume* volume = MakeVolume();
    MakeProbeVolumeCustomCube(*volume, 10.0f, 0.25f);
    Manager().Update();
    const int32_t first = volume->GetCurrentTexture();
    const size_t uploads = m_Device.volumeUploads.size();
    Manager().Update();
    EXPECT_EQ(volume->GetCurrentTexture(), first) << "automatic refresh: nothing changed, nothing filled";
    EXPECT_EQ(m_Device.volumeUploads.size(), uploads);
    volume->MarkDirty();
    Manager().Update();
    EXPECT_NE(volume->GetCurrentTexture(), first) << "the script Update refills into the other texture";
    EXPECT_EQ(m_Device.volumeUploads.size(), uploads + 1);

    volume->SetRefreshMode(1);
    // Two frames in a row switch the texture although nothing marks the volume in between, so mode
    // 1 does not depend on the dirty flag.
    for (int frame = 0; frame < 2; ++frame)
    {
        const int32_t before = volume->GetCurrentTexture();
        Manager().Update();
        EXPECT_NE(volume->GetCurrentTexture(), before) << "every frame, frame " << frame;
    }

    volume->SetRefreshMode(2);
    // One frame after the mode change settles any request still pending, so the slot read next is
    // a steady one to compare with.
    Manager().Update();
    const int32_t requested = volume->GetCurrentTexture();
    volume->GetGameObjectPtr()->GetTransform()->SetLocalPosition(Vector3f(1.0f, 0.0f, 0.0f));
    FlagAutomaticVolumesDirty();
    Manager().Update();
    EXPECT_EQ(volume->GetCurrentTexture(), requested) << "on request only: a move and a probe change fill nothing";

    // The IDs are kept from before the change, because the volume will hold new ones afterwards
    // and the old objects can only be looked up by these.
    const int32_t oldTextures[2] = {volume->GetTextureInstanceID(0), volume->GetTextureInstanceID(1)};
    volume->SetResolutionMode(1);
    volume->SetResolution(8, 8, 8);
    Manager().Update();
    for (int32_t slot = 0; slot < 2; ++slot)
    {
        const Texture3D* texture = static_cast<const Texture3D*>(FindRegisteredObject(volume->GetTextureInstanceID(slot)));
        ASSERT_NE(texture, nullptr) << "slot " << slot;
        // Eight cells in four blocks give 32. Both slots are checked, since the next fill turns to
        // the other texture and must find it in the same size.
        EXPECT_EQ(texture->GetWidth(), 32);
        EXPECT_EQ(texture->GetDepth(), 8);
        EXPECT_EQ(FindRegisteredObject(oldTextures[slot]), nullptr) << "the 4 x 4 x 4 texture is gone";
    }
}

TEST_F(ProbeVolumeFrameTest, AFrameWithoutVolumesHasNoRecordsAndMissingEntriesReadTheDefault)
{
    LightProbeProxyVolume* volume = MakeVolume();
    MakeProbeVolumeCustomCube(*volume, 10.0f, 0.25f);
    Manager().Update();
    ASSERT_TRUE(Manager().IsActive());
    volume->SetEnabled(false);
    Manager().Update();
    EXPECT_FALSE(Manager().IsActive());
    EXPECT_TRUE(Manager().GetRenderData().empty()) << "the removed volume's record is not read again";

    // With the record array empty, -1 for no volume, 0 for the first and 3 for one further on are
    // all out of range and must give the same default.
    for (int32_t index : {-1, 0, 3})
    {
        SCOPED_TRACE(index);
        const LightProbeProxyVolumeRenderData record = GetLightProbeProxyVolumeRenderData(Manager().GetRenderData(), index);
        EXPECT_EQ(record.textureID, GetDefaultLightProbeProxyVolumeRenderData().textureID);
        EXPECT_EQ(record.texelWidth, 1.0f);
        for (int axis = 0; axis < 3; ++axis)
        {
            EXPECT_EQ(record.gridCenter[axis], 0.0f);
            // The sign is checked too, as isinf alone would accept a negative extent.
            EXPECT_TRUE(std::isinf(record.gridExtent[axis]) && record.gridExtent[axis] > 0.0f);
        }
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(record.worldToVolume.m_Data[i], Matrix4x4f::identity.m_Data[i]) << "element " << i;
        EXPECT_EQ(record.localSpace, 1);
    }
}

// The frame's fills run on workers: the thread sanitizer runs it too.
class ProbeVolumeFrameConcurrency : public ProbeVolumeFrameTest
{
};

TEST_F(ProbeVolumeFrameConcurrency, AFrameUploadsTheSameTexelsOnZeroAndSevenWorkers)
{
    // One list per run, kept until both are done so the two can be compared byte for byte.
    std::vector<std::vector<uint8_t>> uploads[2];
    for (int32_t run = 0; run < 2; ++run)
    {
        const int32_t workers = run == 0 ? 0 : 7;
        SCOPED_TRACE(testing::Message() << workers << " workers");
        if (workers != 0)
            CreateJobQueue("ProbeVolumeFrameTest", "ProbeVolumeFrameWorker", workers);
        // A 32 x 8 x 4 grid (16 jobs) and a 4 x 4 x 4 one (a single job) in one frame.
        LightProbeProxyVolume* large = MakeVolume("Large");
        large->SetBoundingBoxMode(LightProbeProxyVolume::kBoundingBoxCustom);
        large->SetBoundingBoxSize(Vector3f(11.0f, 11.0f, 11.0f));
        large->SetResolutionMode(1);
        // 32 * 8 * 4 = 1024 cells make 16 jobs and the small grid's 64 cells make one, so the
        // frame has to wait for fills of very different length.
        large->SetResolution(32, 8, 4);
        LightProbeProxyVolume* small = MakeVolume("Small");
        MakeProbeVolumeCustomCube(*small, 10.0f, 0.25f);
        // Drops the uploads of the run before, so the two expected below belong to this frame.
        m_Device.volumeUploads.clear();
        Manager().Update();
        // The queue is destroyed before the ASSERT, which could otherwise leave the test with the
        // workers still running.
        if (workers != 0)
            DestroyJobQueue();
        ASSERT_EQ(m_Device.volumeUploads.size(), 2u);
        for (const RecordedVolumeUpload& upload : m_Device.volumeUploads)
            uploads[run].push_back(upload.bytes);
        // Both leave the list, so the second run again has only its own two volumes and the
        // uploads pair up by position.
        large->SetEnabled(false);
        small->SetEnabled(false);
    }
    ASSERT_EQ(uploads[0].size(), uploads[1].size());
    for (size_t i = 0; i < uploads[0].size(); ++i)
        EXPECT_TRUE(uploads[0][i] == uploads[1][i]) << "volume " << i;
    // The first upload is the large volume's: 32 cells in four blocks make 128 texels per row, and
    // 128 * 8 * 4 texels of 16 bytes are 65536 bytes.
    EXPECT_EQ(uploads[0][0].size(), size_t(128 * 8 * 4 * 16));
}
