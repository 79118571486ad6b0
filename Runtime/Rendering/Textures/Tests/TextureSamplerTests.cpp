// Sampler settings as the device receives them, and the base class's setters and process-wide
// filtering settings, on the recording device.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Rendering/Textures/TextureReloadHooks.h"
#include "Runtime/Rendering/Textures/GLTextureSettings.h"
#include "Runtime/Rendering/Textures/GLTextureSettingsTransfer.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Rendering/Textures/Tests/TextureTestFixtures.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"

using TextureSampler = TextureTestBase;

TEST_F(TextureSampler, EffectiveAnisotropyFollowsFilterModeAndLimits)
{
    struct Row
    {
        int32_t filter, aniso, minimum, maximum, sent;
    };
    // Each row gives the filter, the level asked for, the two limits and the level the device must
    // receive. A request for 4 under a minimum of 9 goes out as 9, 32 under a maximum of 16 goes
    // out as 16, and 12 with both limits at 1 goes out as 1.
    const Row rows[] = {
        {1, 0, 1, 16, 1},  // level 0 is no anisotropy
        {0, 4, 1, 16, 1},  // point filtering never filters anisotropically
        {1, 4, 9, 16, 9},  // forced minimum
        {1, 32, 1, 16, 16},  // global maximum
        {2, 12, 1, 1, 1},  // anisotropic filtering off
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "filter " << row.filter << " aniso " << row.aniso);
        SetAnisoLimits(row.minimum, row.maximum);
        GLTextureSettings settings;
        settings.m_FilterMode = row.filter;
        settings.m_Aniso = row.aniso;
        // The first three arguments are the texture id, the dimension (2 for 2D, 3 for a volume)
        // and whether there are mipmaps. The last marks a size that is not a power of two.
        settings.Apply(5, 2, true, 0, 2, false);
        EXPECT_EQ(LastSampler().anisoLevel, row.sent);
    }
    // The last row leaves both limits at 1, so the range is widened again for whatever runs next.
    SetAnisoLimits(1, 16);
}

TEST_F(TextureSampler, OutOfRangeAnisotropyLimitsAreReportedAndKept)
{
    LogCapture capture;
    SetAnisoLimits(0, 17);
    int32_t minimum = 0, maximum = 0;
    GetAnisoLimits(minimum, maximum);
    EXPECT_EQ(minimum, 0);
    EXPECT_EQ(maximum, 17);
    // The whole list is compared, which fixes the order as well as the text: the minimum is
    // reported before the maximum, and nothing else is logged.
    EXPECT_EQ(capture.Messages(), (std::vector<std::string> {"gUserMinAniso < 1", "gUserMaxAniso > 16"}));
    SetAnisoLimits(1, 16);
}

TEST_F(TextureSampler, NonPowerOfTwo2DTexturesClampOnARestrictedDeviceWhileVolumesKeepRepeating)
{
    UseCaps(GpuCapabilitiesPreset::kRestrictedNonPowerOfTwo);
    GLTextureSettings settings;
    // The record holds repeat (0) on every axis, so the clamp (1) seen below comes from the
    // device's limits and not from the settings.
    settings.Apply(5, 2, false, 0, 2, true);
    EXPECT_EQ(LastSampler().wrapU, 1);
    EXPECT_EQ(LastSampler().wrapV, 1);
    EXPECT_EQ(LastSampler().wrapW, 1);
    settings.Apply(5, 3, false, 0, 2, true);
    EXPECT_EQ(LastSampler().wrapU, 0);
    EXPECT_EQ(LastSampler().wrapW, 0);
    // The same record and arguments give repeat again once the capabilities change, so the
    // decision is made at each Apply and not stored.
    UseCaps(GpuCapabilitiesPreset::kLlvmpipeLike);
    settings.Apply(5, 2, false, 0, 2, true);
    EXPECT_EQ(LastSampler().wrapU, 0);
}

TEST_F(TextureSampler, MirrorOnceWithoutDeviceSupportWarnsOnceAndMirrors)
{
    UseCaps(GpuCapabilitiesPreset::kRestrictedNonPowerOfTwo);
    GLTextureSettings settings;
    settings.m_WrapU = 3;
    // V stays on repeat between two mirror-once axes, to show that the replacement is made for
    // each axis by itself.
    settings.m_WrapV = 0;
    settings.m_WrapW = 3;
    ConsoleCapture console;
    settings.Apply(5, 2, false, 0, 2, false);
    // The second identical call is there to provoke a repeated warning, which the size limit below
    // would catch.
    settings.Apply(5, 2, false, 0, 2, false);
    EXPECT_EQ(LastSampler().wrapU, 2);
    EXPECT_EQ(LastSampler().wrapV, 0);
    EXPECT_EQ(LastSampler().wrapW, 2);
    const std::string warning =
        "WARNING: Using mirror once wrap mode which is not supported by the platform. Using mirror wrap mode instead.\n";
    // Once per process: an earlier test may have printed it already.
    EXPECT_LE(console.Text().size(), warning.size());
    // The text is either empty or exactly one warning, depending on which tests ran earlier in the
    // process.
    if (!console.Text().empty())
    {
        EXPECT_EQ(console.Text(), warning);
    }
    // Only the values sent are replaced by mirror (2); the record still holds mirror once (3).
    EXPECT_EQ(settings.m_WrapU, 3);
}

TEST_F(TextureSampler, TrilinearWithoutMipsIsSentBilinearAndTheRecordKeepsIt)
{
    GLTextureSettings settings;
    settings.m_FilterMode = 2;
    settings.m_Aniso = 4;
    settings.m_MipBias = -0.5f;
    settings.Apply(9, 2, false, 1, 2, false);
    const GfxTextureSamplerSettings& sent = LastSampler();
    EXPECT_EQ(m_Device.samplers.back().texture, 9u);
    EXPECT_EQ(sent.filterMode, 1);
    EXPECT_EQ(sent.anisoLevel, 4);
    EXPECT_EQ(sent.mipBias, -0.5f);
    EXPECT_EQ(sent.hasMipmaps, 0);
    // The fourth argument of Apply arrives in this field.
    EXPECT_EQ(sent.reserved, 1);
    EXPECT_EQ(settings.m_FilterMode, 2);
    // With mipmaps the same record goes out as trilinear, which works only because the earlier
    // call did not write its bilinear fallback back.
    settings.Apply(9, 2, true, 0, 2, false);
    EXPECT_EQ(LastSampler().filterMode, 2);
}

TEST_F(TextureSampler, HalfTexturesOnADeviceThatCannotFilterThemAreSampledPoint)
{
    Caps().hasHalfFloatFiltering = false;
    Texture2D* texture = MakeTexture2D();
    ASSERT_TRUE(texture->CreatePixelStorage(4, 4, 17, 0, 1, -1, 0));
    // The filter was never set, so the bilinear default (1) is lowered to point (0) on account of
    // the half format and the missing capability.
    texture->PushSamplerSettings();
    EXPECT_EQ(LastSampler().filterMode, 0);

    GLTextureSettings render;
    // Unlike Apply, this fallback writes to the record itself, so the original filter mode is
    // lost.
    render.ApplyRenderFormatFilterFallback(2);  // ColorHalf4
    EXPECT_EQ(render.m_FilterMode, 0);
    Caps().hasDepthFiltering = false;
    GLTextureSettings depth;
    depth.ApplyRenderFormatFilterFallback(1);
    EXPECT_EQ(depth.m_FilterMode, 0);
    GLTextureSettings color;
    // Format 0 is neither half nor depth, so it keeps bilinear even with both capabilities
    // switched off.
    color.ApplyRenderFormatFilterFallback(0);
    EXPECT_EQ(color.m_FilterMode, 1);
}

TEST_F(TextureSampler, ConsistencyClampsModesButNotAnisotropyOrBias)
{
    GLTextureSettings settings;
    settings.m_FilterMode = 7;
    settings.m_WrapU = -1;
    settings.m_WrapV = 9;
    settings.m_Aniso = 99;
    settings.m_MipBias = 100.0f;
    // Modes are pulled to the nearest end of their range, 0 to 2 for the filter and 0 to 3 for
    // wrapping: 7 becomes 2, -1 becomes 0 and 9 becomes 3. An anisotropy of 99 may stay, since the
    // limits are applied when the settings are sent.
    settings.CheckConsistency();
    EXPECT_EQ(settings.m_FilterMode, 2);
    EXPECT_EQ(settings.m_WrapU, 0);
    EXPECT_EQ(settings.m_WrapV, 3);
    EXPECT_EQ(settings.m_Aniso, 99);
    EXPECT_EQ(settings.m_MipBias, 100.0f);
}

namespace
{
// Writes the older layout, with a single m_WrapMode where the current record has three axes. It
// gives the current record's type name so that its stored data can be read as an older version of
// that type.
struct VersionOneSettings
{
    // The wrap mode is 1 because the current default is 0: an axis the conversion missed would
    // still read 0.
    int32_t m_FilterMode = 0, m_Aniso = 3;
    float m_MipBias = 0.25f;
    int32_t m_WrapMode = 1;
    static const char* GetTypeString() { return "GLTextureSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(m_FilterMode, "m_FilterMode");
        transfer.Transfer(m_Aniso, "m_Aniso");
        transfer.Transfer(m_MipBias, "m_MipBias");
        transfer.Transfer(m_WrapMode, "m_WrapMode");
    }
};
} // namespace

TEST_F(TextureSampler, VersionOneDataSpreadsItsOneWrapModeOverTheThreeAxes)
{
    VersionOneSettings old;
    StoredObject stored = StoreObject(old);
    GLTextureSettings settings;
    ReadTypeChecked(stored.tree, stored.bytes, settings);
    EXPECT_EQ(settings.m_WrapU, 1);
    EXPECT_EQ(settings.m_WrapV, 1);
    EXPECT_EQ(settings.m_WrapW, 1);
    EXPECT_EQ(settings.m_Aniso, 3);
    EXPECT_EQ(settings.m_MipBias, 0.25f);
    // The current form round-trips its six fields.
    GLTextureSettings current;
    // V and W get different values, so a round trip that swapped or merged the axes would fail.
    current.m_WrapV = 2;
    current.m_WrapW = 3;
    StoredObject written = StoreObject(current);
    GLTextureSettings read;
    ReadTypeChecked(written.tree, written.bytes, read);
    EXPECT_EQ(read.m_WrapV, 2);
    EXPECT_EQ(read.m_WrapW, 3);
}

using TextureBase = TextureTestBase;

TEST_F(TextureBase, SettersReapplyOnlyWhenTheValueChangesAndNaNBiasAlways)
{
    Texture2D* texture = MakeTexture2D();
    ASSERT_TRUE(texture->CreatePixelStorage(8, 8, 4, 0, 1, -1, 0));
    // Creating the storage may already have sent settings, so the counts below are taken relative
    // to this point.
    const size_t start = m_Device.samplers.size();
    texture->SetFilterMode(1);  // already bilinear
    texture->SetAnisoLevel(1);
    texture->SetMipMapBias(0.0f);
    EXPECT_EQ(m_Device.samplers.size(), start);
    // NaN never compares equal, not even to itself, so a check for a changed value passes on each
    // call and two calls give two sends.
    texture->SetMipMapBias(NAN);
    texture->SetMipMapBias(NAN);
    EXPECT_EQ(m_Device.samplers.size(), start + 2);
    EXPECT_TRUE(std::isnan(LastSampler().mipBias));
    texture->SetWrapModeU(1);
    EXPECT_EQ(m_Device.samplers.size(), start + 3);
    // U already clamps, V and W do not: the three-axis setter still applies.
    texture->SetWrapMode(1);
    EXPECT_EQ(m_Device.samplers.size(), start + 4);
    // All three axes now hold 1, so this repeat sends nothing.
    texture->SetWrapMode(1);
    EXPECT_EQ(m_Device.samplers.size(), start + 4);
    EXPECT_EQ(LastSampler().wrapW, 1);
}

TEST_F(TextureBase, MasterLimitSetToItsOwnValueReloadsNothingAndAChangeReuploads)
{
    Texture2D* texture = MakeTexture2D();
    ASSERT_TRUE(texture->CreatePixelStorage(64, 64, 4, kTexCreateMipMaps, 1, -1, 0));
    // The first upload must happen before the baseline is taken, or it would be counted as a
    // reload.
    texture->Apply(false, false);
    const size_t uploads = m_Device.uploads.size();
    Texture::SetMasterTextureLimit(0, true);
    EXPECT_EQ(m_Device.uploads.size(), uploads);
    // A limit of 1 drops the largest level. A 64x64 texture has seven levels (64, 32, 16, 8, 4, 2,
    // 1), so the new upload starts at 32 and carries six.
    Texture::SetMasterTextureLimit(1, true);
    ASSERT_EQ(m_Device.uploads.size(), uploads + 1);
    EXPECT_EQ(m_Device.uploads.back().width, 32);
    EXPECT_EQ(m_Device.uploads.back().mipCount, 6);
    EXPECT_EQ(Texture::GetMasterTextureLimit(), 1);
}

TEST_F(TextureBase, AnisotropicModesSetTheLimitsAndReapplyEveryTexture)
{
    Texture2D* texture = MakeTexture2D();
    ASSERT_TRUE(texture->CreatePixelStorage(8, 8, 4, 0, 1, -1, 0));
    // Level 2 lies below both forced minimums used here (9 and 4) and above the 1 sent when
    // filtering is off, so each mode change leaves a visible mark.
    texture->SetAnisoLevel(2);
    // The mode is process-wide and a mode set again changes nothing: start from a known one, as
    // suites that load quality settings before this leave theirs behind.
    Texture::SetAnisotropicFilteringMode(0, false);
    // No setter of the texture is called from here on; the new levels reach the device because a
    // mode change resends the settings of live textures.
    Texture::SetAnisotropicFilteringMode(2, false);
    EXPECT_EQ(LastSampler().anisoLevel, 9);
    Texture::SetAnisotropicFilteringMode(0, false);
    EXPECT_EQ(LastSampler().anisoLevel, 1);
    // These limits are set while filtering is off, and show only when mode 2 comes back: level 2
    // is then raised to 4 instead of 9.
    Texture::SetGlobalAnisotropicFilteringLimits(4, 8);
    Texture::SetAnisotropicFilteringMode(2, false);
    EXPECT_EQ(LastSampler().anisoLevel, 4);
    const size_t applied = m_Device.samplers.size();
    Texture::SetGlobalAnisotropicFilteringLimits(4, 8);
    EXPECT_EQ(m_Device.samplers.size(), applied);
    // -1 asks for the built-in limits, 9 and 16. Mode 2 is still active, so the texture is resent
    // at 9 straight away.
    Texture::SetGlobalAnisotropicFilteringLimits(-1, -1);
    int32_t minimum = 0, maximum = 0;
    Texture::GetGlobalAnisotropicFilteringLimits(minimum, maximum);
    EXPECT_EQ(minimum, 9);
    EXPECT_EQ(maximum, 16);
    EXPECT_EQ(LastSampler().anisoLevel, 9);
}

TEST_F(TextureBase, ADestroyedTexturesIdResolvesToNullAndLeavesNoGlobalProperty)
{
    Texture2D* texture = MakeTexture2D();
    ASSERT_TRUE(texture->CreatePixelStorage(4, 4, 4, 0, 1, -1, 0));
    texture->Apply(false, false);
    // The id has to be read while the texture is alive, since it is looked up again after the
    // object is gone.
    const TextureID id = texture->GetTextureID();
    EXPECT_EQ(Texture::LookupByTextureID(id), texture);
    ShaderParameterSheet& sheet = GetGlobalShaderState().GetGlobalSheet();
    sheet.SetTextureProperty(901, id, 2);
    // The fixture has to let go of the texture before it is destroyed by hand, or it would be left
    // holding a dead pointer.
    Forget(texture);
    DestroyObjectInstance(texture);
    EXPECT_EQ(Texture::LookupByTextureID(id), nullptr);
    // The property entry survives the texture, but its id is reset to 0, so code that finds the
    // entry must still be ready for an empty texture.
    ASSERT_NE(sheet.FindTexture(901), nullptr);
    EXPECT_EQ(sheet.FindTexture(901)->textureID, 0u);
    EXPECT_EQ(Texture::LookupByTextureID(987654u), nullptr);
}

TEST_F(TextureBase, StreamedDataWithoutAQueuedUploadReportsAndUploadsNothing)
{
    Texture2D* texture = MakeTexture2D();
    // A path alone marks the pixels as streamed. No storage was created and no upload queued, so
    // loading has nothing to send and must say so.
    texture->GetStreamDataForWrite().path.assign("nowhere.resS");
    LogCapture capture;
    texture->ApplyLoadedState(0);
    EXPECT_TRUE(capture.Contains("No texture data available. Please mark the texture readable or don't instantiate it."));
    EXPECT_TRUE(m_Device.uploads.empty());
}

namespace
{
// A procedural texture as its module would register it (class 186): it counts what the texture
// reloads ask of it, which must be nothing, since its module reloads it itself.
class TestProceduralTexture : public Texture
{
    QUELT_DECLARE_OBJECT_CLASS(TestProceduralTexture, Texture)

public:
    TestProceduralTexture(MemLabelIdentifier label, ObjectCreationMode mode) : Texture(label, mode) {}
    int32_t GetWidth() const override { return 4; }
    int32_t GetHeight() const override { return 4; }
    int32_t GetDimension() const override { return kTexDim2D; }
    // Both overrides count instead of touching a device, so a reload that wrongly reached this
    // texture would leave a count above zero.
    void ReleaseDeviceTexture(bool) override { ++releases; }
    void UploadPixelsToDevice() override { ++uploads; }
    int releases = 0;
    int uploads = 0;
};

// The hooks are lambdas without captures, so their counters have to live at namespace scope and be
// zeroed by the test that uses them.
int g_ProceduralReloads = 0;
int g_SpriteRefreshes = 0;
const TextureReloadHooks kCountingReloadHooks {[](bool) { ++g_ProceduralReloads; }, [] { ++g_SpriteRefreshes; }};
} // namespace

QUELT_IMPLEMENT_CATALOGUE_CLASS(TestProceduralTexture, 186)

TEST_F(TextureBase, ReloadsLeaveProceduralTexturesToTheirModuleAndThenRefreshSprites)
{
    // The hooks are handed over by address, so the object must outlive its registration, which
    // ends on the last line of this test.
    SetTextureReloadHooks(&kCountingReloadHooks);
    g_ProceduralReloads = g_SpriteRefreshes = 0;
    auto* procedural = static_cast<TestProceduralTexture*>(CreateObjectOfType(TestProceduralTexture::GetClassTypeRecord()));
    ASSERT_NE(procedural, nullptr);
    m_Objects.push_back(procedural);
    Texture2D* texture = MakeTexture2D();
    ASSERT_TRUE(texture->CreatePixelStorage(8, 8, 4, 0, 1, -1, 0));
    texture->Apply(false, false);
    const size_t uploads = m_Device.uploads.size();

    // Changing the limit is the first of two reloads. Each adds one upload, from the Texture2D
    // alone, although the procedural texture is alive as well.
    Texture::SetMasterTextureLimit(1, true);
    EXPECT_EQ(m_Device.uploads.size(), uploads + 1);
    Texture::ReloadAllTextures(true, true, false);
    EXPECT_EQ(m_Device.uploads.size(), uploads + 2);
    EXPECT_EQ(procedural->releases, 0);
    EXPECT_EQ(procedural->uploads, 0);
    // Unload and load, twice.
    EXPECT_EQ(g_ProceduralReloads, 4);
    // Sprites are refreshed once per reload, while the procedural hook runs twice, for unload and
    // for load: two reloads give 2 and 4.
    EXPECT_EQ(g_SpriteRefreshes, 2);
    // Without this, reloads in later tests would keep running the counting hooks.
    SetTextureReloadHooks(nullptr);
}
