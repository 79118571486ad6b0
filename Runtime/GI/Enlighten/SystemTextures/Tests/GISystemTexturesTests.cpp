// The GI system textures on the recording device: every kind's name, format, colour space,
// lightmap format, clamping and filtering, the zeroed pixels uploaded once, the irradiance kind
// following the RGB9e5 capability together with its kit format code, refused pixel storage giving
// no texture at all, and the kit wrappers over the pixel memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GI/Enlighten/SystemTextures/GISystemTextures.h"
#include "Runtime/GI/Kit/GeoMemory.h"
#include "Runtime/GfxDevice/Formats/ImageView.h"
#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Rendering/Textures/Tests/TextureTestFixtures.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
// Each test starts with RGB9e5 supported, so the irradiance kind is built in that format unless
// the test clears the capability itself.
class GISystemTextureTest : public TextureTestBase
{
protected:
    void SetUp() override
    {
        TextureTestBase::SetUp();
        // Written after the base SetUp, so nothing done there can overwrite it.
        Caps().supportsTextureFormat[kTexFormatRGB9E5] = true;
    }
    /// The texture, destroyed with the test.
    Texture2D* Build(int32_t width, int32_t height, int32_t kind)
    {
        // A null result is handed back but not registered, so a test can assert on it while
        // m_Objects receives only real textures.
        Texture2D* texture = BuildSystemTexture(width, height, kind);
        if (texture != nullptr)
            m_Objects.push_back(texture);
        return texture;
    }
};

/// Counts the kit's blocks, so a wrapper's Release is seen to free both objects.
class CountingKitAllocator final : public Geo::MemoryAllocator
{
public:
    // std::aligned_alloc expects a size that is a multiple of the alignment, so the size is
    // rounded up: 40 bytes at alignment 16 become (40 + 15) / 16 * 16 = 48.
    void* Allocate(size_t size, size_t alignment, const char*, int32_t, const char*) override
    {
        ++m_Live;
        return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    }
    void Free(void* pointer, const char*, int32_t, const char*) override
    {
        // Freeing null is allowed and must not lower the count, since no block was handed out for
        // it.
        if (pointer == nullptr)
            return;
        --m_Live;
        std::free(pointer);
    }
    // Reallocation is refused: the caller gets null and its old block stays allocated and counted.
    void* Reallocate(void*, size_t, size_t, const char*, int32_t, const char*) override { return nullptr; }
    // Only the live count is real. The other statistics are fixed at zero, so a test cannot draw
    // anything from them.
    uint64_t GetAllocatedBytes() const override { return 0; }
    uint64_t GetLiveBlockCount() const override { return uint64_t(m_Live); }
    uint64_t GetPeakAllocatedBytes() const override { return 0; }
    uint64_t GetAllocationCount() const override { return 0; }
    uint64_t GetFreeCount() const override { return 0; }

    // Signed, so one free too many shows as -1 when the tests read the field directly.
    int64_t m_Live = 0;
};

// An empty vector passes too, so this proves nothing about how much data there is.
bool AllZero(const std::vector<uint8_t>& bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}
} // namespace

// Builds one texture per handled kind and compares all its settings with a table row, so a changed
// setting fails under that row's name.
TEST_F(GISystemTextureTest, EachKindHasItsNameFormatColourSpaceAndFiltering)
{
    struct Row
    {
        int32_t kind;
        const char* name;
        int32_t format;
        int32_t colorSpace;
        int32_t lightmapFormat;
        int32_t filter;
    };
    // The rows follow the enum's order. kGITextureUnhandled is left out because building it logs a
    // report, which the empty-log check would reject. Filter 1 belongs to irradiance,
    // directionality and the two baked lightmap kinds; the views for debug drawing have 0.
    const Row rows[] = {
        {kGITextureCharting, "Quelt GI (16x8) Charting", kTexFormatRGBA32, 1, 0, 0},
        {kGITextureAlbedo, "Quelt GI (16x8) Albedo", kTexFormatRGBA32, 1, 0, 0},
        {kGITextureEmissive, "Quelt GI (16x8) Emissive fp16", kTexFormatRGBAHalf, 0, 0, 0},
        {kGITextureIrradiance, "Quelt GI (16x8) Irradiance RGB9e5", kTexFormatRGB9E5, 0, 0, 1},
        {kGITextureDirectionality, "Quelt GI (16x8) Directionality RGBM", kTexFormatRGBA32, 0, 2, 1},
        {kGITextureBaked, "Quelt GI (16x8) Baked", kTexFormatRGBA32, 1, 2, 1},
        {kGITextureBakedDirectional, "Quelt GI (16x8) Baked Dir", kTexFormatRGBA32, 1, 0, 1},
        {kGITextureInputWorkspace, "Quelt GI (16x8) Input Workspace", kTexFormatRGBA32, 1, 0, 0},
        {kGITextureBakedAlbedo, "Quelt GI (16x8) Baked Albedo", kTexFormatARGB32, 1, 0, 0},
        {kGITextureBakedEmissive, "Quelt GI (16x8) Baked Emissive fp16", kTexFormatRGBAHalf, 0, 0, 0},
        {kGITextureBakedCharting, "Quelt GI (16x8) Baked Charting", kTexFormatRGBA32, 1, 0, 0},
        {kGITextureBakedTexelValidity, "Quelt GI (16x8) Baked Texel Validity", kTexFormatRGBA32, 1, 0, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // The device's upload list keeps growing from row to row, so the check is made against the
        // count before this build.
        const size_t uploadsBefore = m_Device.uploads.size();
        // Made anew for each row and before the build, so a message is charged to the kind that
        // caused it.
        LogCapture log;
        // The sides differ, so swapped width and height would show in the name as (8x16).
        Texture2D* texture = Build(16, 8, row.kind);
        ASSERT_NE(texture, nullptr);
        EXPECT_TRUE(log.Empty());
        EXPECT_EQ(std::string(texture->GetName()), row.name);
        EXPECT_EQ(texture->GetTextureFormat(), row.format);
        EXPECT_EQ(texture->GetStoredColorSpace(), row.colorSpace);
        EXPECT_EQ(texture->GetLightmapFormat(), row.lightmapFormat);
        EXPECT_EQ(texture->GetSettings().m_FilterMode, row.filter);
        // 1 is clamp, expected on all three axes.
        EXPECT_EQ(texture->GetSettings().m_WrapU, 1);
        EXPECT_EQ(texture->GetSettings().m_WrapV, 1);
        EXPECT_EQ(texture->GetSettings().m_WrapW, 1);
        EXPECT_EQ(texture->GetHideFlags(), 61u);
        EXPECT_FALSE(texture->HasMipMap());
        // The zeroed pixels reach the device once, at creation.
        ASSERT_EQ(m_Device.uploads.size(), uploadsBefore + 1);
        // The count check above guarantees that back() is this row's upload and not one left by
        // the row before.
        EXPECT_TRUE(AllZero(m_Device.uploads.back().bytes));
        // The CPU copy is checked as well as the upload, because this is the memory the kit later
        // writes into.
        const SharedPixelData& pixels = *texture->GetPixelData();
        EXPECT_TRUE(AllZero(std::vector<uint8_t>(pixels.GetBytes(), pixels.GetBytes() + pixels.GetByteSize())));
    }
}

// Format, lightmap format and kit code have to change together. If the code disagreed with the
// pixel layout, the kit would encode its lighting for a format the texture does not have.
TEST_F(GISystemTextureTest, IrradianceFollowsTheRGB9e5CapabilityWithItsKitFormatCode)
{
    struct Row
    {
        bool rgb9e5;
        const char* name;
        int32_t format;
        int32_t lightmapFormat;
        int32_t kitFormat;
    };
    const Row rows[] = {
        {true, "Quelt GI (64x64) Irradiance RGB9e5", kTexFormatRGB9E5, 0, kGIKitFormatRGB9E5},
        {false, "Quelt GI (64x64) Irradiance RGBM", kTexFormatRGBA32, 2, kGIKitFormatRGBM},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Set before Build, because the format is chosen when the texture is made.
        Caps().supportsTextureFormat[kTexFormatRGB9E5] = row.rgb9e5;
        Texture2D* texture = Build(64, 64, kGITextureIrradiance);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(std::string(texture->GetName()), row.name);
        EXPECT_EQ(texture->GetTextureFormat(), row.format);
        EXPECT_EQ(texture->GetLightmapFormat(), row.lightmapFormat);

        QueltGPUTexture* output = CreateQueltGPUTextureFor(*texture, kGIOutputIrradiance);
        ASSERT_NE(output, nullptr);
        const QueltGPUTextureUpdater& updater = *output->GetUpdater();
        EXPECT_EQ(updater.GetKitFormat(), row.kitFormat);
        EXPECT_TRUE(updater.HasKitFormat(row.kitFormat));
        // Both formats take four bytes per texel, so the two rows expect the same pitch, 64 * 4 =
        // 256 bytes.
        EXPECT_EQ(updater.GetRowPitch(), 64 * 4);
        EXPECT_EQ(updater.GetPixels(), texture->GetPixelData()->GetBytes()) << "the kit writes the texture's own pixels";
        EXPECT_EQ(updater.GetOutputIndex(), kGIOutputIrradiance);
        // The description handed to the kit must repeat the updater's pointer, pitch and size,
        // since the kit writes through it and not through the texture.
        const Enlighten::SolutionOutputTexture kitOutput = updater.GetSolutionOutputTexture();
        EXPECT_EQ(kitOutput.m_Pixels, updater.GetPixels());
        EXPECT_EQ(kitOutput.m_RowBytes, 256u);
        EXPECT_EQ(kitOutput.m_Width, 64u);
        EXPECT_EQ(kitOutput.m_Height, 64u);
        // Frees the wrapper and its updater only. The pixels still belong to the texture, which
        // the fixture destroys later.
        output->Release();
    }
    // The directionality output is RGBM whatever the device takes, and a wrapper keeps the colour
    // space that was active when it was made.
    Caps().supportsTextureFormat[kTexFormatRGB9E5] = true;
    Texture2D* directionality = Build(32, 32, kGITextureDirectionality);
    QueltGPUTexture* output = CreateQueltGPUTextureFor(*directionality, kGIOutputDirectionality);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->GetUpdater()->GetKitFormat(), kGIKitFormatRGBM);
    EXPECT_EQ(output->GetUpdater()->GetOutputIndex(), kGIOutputDirectionality);
    EXPECT_EQ(output->GetUpdater()->GetColorSpace(), -1) << "no player settings in this runner";
    // Changes the active colour space after the first wrapper was made; that wrapper must keep -1
    // while the next one picks up 1.
    SetActiveColorSpaceHook([] { return 1; });
    EXPECT_EQ(output->GetUpdater()->GetColorSpace(), -1) << "not refreshed";
    QueltGPUTexture* linear = CreateQueltGPUTextureFor(*directionality, kGIOutputDirectionality);
    // Removed before the assertion that follows, because a failing ASSERT leaves the test at once
    // and the hook would stay set for whatever runs next.
    SetActiveColorSpaceHook(nullptr);
    ASSERT_NE(linear, nullptr);
    EXPECT_EQ(linear->GetUpdater()->GetColorSpace(), 1);
    // Two wrappers over one texture are released separately; neither owns the pixels, so the order
    // does not matter.
    linear->Release();
    output->Release();
}

TEST_F(GISystemTextureTest, UnhandledKindsAreReportedAndBuiltWithTheFallback)
{
    // The enum's own marker, the first value past the last enumerator (12) and a negative value:
    // the factory must cope with numbers that are not in the enum at all.
    for (int32_t kind : {int32_t(kGITextureUnhandled), 13, -1})
    {
        SCOPED_TRACE(kind);
        LogCapture log;
        Texture2D* texture = Build(8, 8, kind);
        ASSERT_NE(texture, nullptr);
        EXPECT_TRUE(log.Contains("Explicitly handle all the GI texture types in BuildSystemTexture."));
        // The fallback adds no suffix, so the name ends after the size.
        EXPECT_EQ(std::string(texture->GetName()), "Quelt GI (8x8)");
        EXPECT_EQ(texture->GetTextureFormat(), kTexFormatRGBA32);
        EXPECT_EQ(texture->GetStoredColorSpace(), 1);
        // The fallback has filter 1, unlike charting, which shares its RGBA32 format and colour
        // space but has filter 0.
        EXPECT_EQ(texture->GetSettings().m_FilterMode, 1);
    }
}

// Covers a width and a height out of range on two different kinds. The caller must get null, the
// reason must be in the log and the device must not have been touched.
TEST_F(GISystemTextureTest, RefusedPixelStorageGivesNoTexture)
{
    // A texture without pixels would point the kit's writes at nothing.
    struct Row
    {
        const char* name;
        int32_t width, height;
        bool rgb9e5Supported;
        int32_t kind;
        const char* message;
    };
    const Row rows[] = {
        {"too wide", 20000, 4, true, kGITextureIrradiance, "Texture has out of range width / height"},
        {"negative height", 4, -1, true, kGITextureAlbedo, "Texture has out of range width / height"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Caps().supportsTextureFormat[kTexFormatRGB9E5] = row.rgb9e5Supported;
        const size_t uploadsBefore = m_Device.uploads.size();
        LogCapture log;
        // Called directly and not through Build, since the expected result is null and there is
        // nothing to hand to the fixture.
        EXPECT_EQ(BuildSystemTexture(row.width, row.height, row.kind), nullptr);
        EXPECT_TRUE(log.Contains(row.message));
        EXPECT_EQ(m_Device.uploads.size(), uploadsBefore) << "nothing uploaded";
    }
}

// Needs no device or texture: the updater is given a plain array, so the block count shows only
// the kit wrappers.
TEST(GIOutputWrappers, ReleaseFreesTheUpdaterWithTheWrapperAndAMissingUpdaterGivesNoWrapper)
{
    CountingKitAllocator counting;
    // Installed before the first wrapper is made, so both blocks are counted and go back to the
    // allocator they came from.
    Geo::MemoryAllocator* previous = Geo::SetMemoryAllocator(&counting);
    // Two by two texels of four bytes, hence the pitch of 8. The array is on the stack, so Release
    // must leave the pixels alone.
    uint32_t pixels[4] = {};
    QueltGPUTextureUpdater* updater = CreateQueltGPUTextureUpdater(kGIKitFormatRGBM, 8, pixels, 2, 2, 1, 0);
    ASSERT_NE(updater, nullptr);
    EXPECT_EQ(updater->GetColorSpace(), 1);
    EXPECT_EQ(updater->GetPendingUploadCount(), 0);
    EXPECT_EQ(updater->IsCpuWritable(), 1);
    // The wrapper takes over the updater, which must not be released separately from here on. The
    // two live blocks are the updater and the wrapper.
    QueltGPUTexture* texture = CreateQueltGPUTexture(updater);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(counting.m_Live, 2);
    texture->Release();
    EXPECT_EQ(counting.m_Live, 0) << "the wrapper and its updater are both freed";
    // A null updater, such as a failed creation returns, is passed on as null without leaving a
    // block allocated.
    EXPECT_EQ(CreateQueltGPUTexture(nullptr), nullptr);
    EXPECT_EQ(counting.m_Live, 0);
    Geo::SetMemoryAllocator(previous);
}
