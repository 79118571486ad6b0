/*
 * Checks the Vulkan format table and the lookups built on it: block sizes, mip extents, mappings
 * from texture, render and depth format numbers to VkFormat, fallback chains and blit support. The
 * first tests read constant rows and need no device. The VKFormatFeaturesTest cases blank the
 * feature flags of the shared table, grant the few bits they need and restore the rest afterwards.
 * The last cases run on a real device, replace two Vulkan entry points and fill the table again.
 * Table and capabilities are process-wide state, so a test that changes them has to put them back
 * or later tests read its values.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/VulkanValidationFixture.h"
#include "Runtime/GfxDevice/vulkan/Context/VKDeviceDescription.h"
#include "Runtime/GfxDevice/vulkan/Images/VKFormatCapabilities.h"
#include "Runtime/GfxDevice/vulkan/Images/VKFormatTable.h"

namespace
{
// Compares the enumerators as written, so IDENTITY and an explicit R in the red slot count as
// different although both sample the same. Expected mappings must use the spelling the table uses.
bool SameMapping(const VkComponentMapping& a, const VkComponentMapping& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

// Every row's features are saved, cleared for the test to set the few it needs, and put back, so
// a test decides exactly which formats the "device" supports.
class VKFormatFeaturesTest : public ::testing::Test
{
protected:
    // Rows are pushed in order of format value, so the index into m_Saved is the format value
    // itself; TearDown relies on that. GoogleTest builds a new fixture object for each test, so
    // the vector starts empty.
    void SetUp() override
    {
        for (int value = 0; value < kVulkanFormatCount; ++value)
        {
            VKFormatDesc* row = GetVulkanFormatDescForFill(static_cast<VkFormat>(value));
            m_Saved.push_back(row->properties);
            row->properties = {};
        }
        // The default depth format lives in the shared capabilities, not in the table, and needs
        // its own copy because the depth test overwrites it.
        m_SavedDepthStencil = GetVulkanCapabilities().defaultDepthStencilFormat;
    }
    void TearDown() override
    {
        for (int value = 0; value < kVulkanFormatCount; ++value)
            GetVulkanFormatDescForFill(static_cast<VkFormat>(value))->properties = m_Saved[value];
        GetVulkanCapabilities().defaultDepthStencilFormat = m_SavedDepthStencil;
    }
    // Replaces both tiling masks instead of adding to them: a second call for the same format
    // drops what the first one gave, and leaving out the last argument clears the linear features.
    // The format must have a row, since the pointer is used unchecked.
    static void Give(VkFormat format, VkFormatFeatureFlags optimal, VkFormatFeatureFlags linear = 0)
    {
        VKFormatDesc* row = GetVulkanFormatDescForFill(format);
        row->properties.optimalTilingFeatures = optimal;
        row->properties.linearTilingFeatures = linear;
    }

private:
    std::vector<VkFormatProperties> m_Saved;
    VkFormat m_SavedDepthStencil = VK_FORMAT_UNDEFINED;
};
} // namespace

TEST(VKFormatTable, BlockGeometrySizesLevelsAndAspects)
{
    struct Case
    {
        VkFormat format;
        uint32_t width, height;
        uint64_t bytes;
        bool depth, stencil;
    };
    // Expected bytes are whole blocks times bytes per block. ASTC 10x8 at 100 x 100 takes 10 x 13
    // = 130 blocks of 16 bytes, which is 2080; BC1 at 5 x 5 takes 2 x 2 blocks of 8 bytes, which
    // is 32. Combined depth-stencil formats count both parts: D32 with S8 is 5 bytes a texel, so 2
    // texels give 10.
    const Case cases[] = {
        {VK_FORMAT_UNDEFINED, 16, 16, 0, false, false},
        {VK_FORMAT_R4G4_UNORM_PACK8, 3, 2, 6, false, false},
        {VK_FORMAT_B8G8R8_SRGB, 5, 1, 15, false, false},
        {VK_FORMAT_R16G16B16_SFLOAT, 2, 2, 24, false, false},
        {VK_FORMAT_R64G64B64A64_SFLOAT, 1, 1, 32, false, false},
        {VK_FORMAT_E5B9G9R9_UFLOAT_PACK32, 2, 1, 8, false, false},
        {VK_FORMAT_D16_UNORM, 4, 4, 32, true, false},
        {VK_FORMAT_S8_UINT, 4, 4, 16, false, true},
        {VK_FORMAT_D16_UNORM_S8_UINT, 1, 1, 3, true, true},
        {VK_FORMAT_D32_SFLOAT_S8_UINT, 2, 1, 10, true, true},
        // Partial blocks count whole.
        {VK_FORMAT_BC1_RGB_UNORM_BLOCK, 5, 5, 32, false, false},
        {VK_FORMAT_BC4_UNORM_BLOCK, 5, 5, 32, false, false},
        {VK_FORMAT_BC5_UNORM_BLOCK, 5, 5, 64, false, false},
        {VK_FORMAT_ETC2_R8G8B8A1_SRGB_BLOCK, 8, 4, 16, false, false},
        {VK_FORMAT_EAC_R11G11_SNORM_BLOCK, 4, 4, 16, false, false},
        {VK_FORMAT_ASTC_10x8_UNORM_BLOCK, 100, 100, 2080, false, false},
        {VK_FORMAT_ASTC_12x12_SRGB_BLOCK, 13, 12, 32, false, false},
        // An extension format has no row: no size, no aspects.
        {VK_FORMAT_G8B8G8R8_422_UNORM, 4, 4, 0, false, false},
        // A value no table knows, still inside the enumeration's range.
        {static_cast<VkFormat>(0x7FFFFF00), 4, 4, 0, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.format));
        EXPECT_EQ(FormatImageSize(c.format, {c.width, c.height, 1}), c.bytes);
        EXPECT_EQ(FormatHasDepth(c.format), c.depth);
        EXPECT_EQ(FormatHasStencil(c.format), c.stencil);
        // The combined query needs both aspects at once: D16 alone and S8 alone must both answer
        // false.
        EXPECT_EQ(FormatIsDepthStencil(c.format), c.depth && c.stencil);
    }
    // 4 x 4 x 3 texels of 4 bytes are 192.
    EXPECT_EQ(FormatImageSize(VK_FORMAT_R8G8B8A8_UNORM, {4, 4, 3}), 192u) << "depth multiplies";
    const VKBlockExtent astc = FormatBlockSize(VK_FORMAT_ASTC_6x5_SRGB_BLOCK);
    EXPECT_EQ(astc.width, 6u);
    EXPECT_EQ(astc.height, 5u);
    EXPECT_EQ(FormatBytesPerBlock(VK_FORMAT_BC7_SRGB_BLOCK), 16u);
    EXPECT_TRUE(GetVulkanFormatDesc(VK_FORMAT_BC7_SRGB_BLOCK).aspectFlags & kVKFormatCompressed);
    // The count itself is the first value past the table and gives a null pointer, not a row.
    // Loops over the rows have to stop below it.
    EXPECT_EQ(GetVulkanFormatDescForFill(static_cast<VkFormat>(kVulkanFormatCount)), nullptr);
}

TEST(VKFormatTable, MipExtentsStopAtTheBlockAndAtOneDeep)
{
    struct Case
    {
        VkExtent3D extent;
        VkFormat format;
        uint32_t mip;
        VkExtent3D expected;
    };
    // Each axis is shifted by the mip and then raised to its minimum: the block size for width and
    // height, 1 for depth. 64 x 32 x 8 at mip 4 gives 4, 2 and 0, so depth becomes 1. BC1 16 >> 3
    // is 2 and is raised to 4; ASTC 100 >> 4 is 6 and is raised to 10 x 8. Mip 40 exceeds the
    // width of a 32-bit integer, where a bare shift is undefined in C++, and must still give 1.
    const Case cases[] = {
        {{64, 32, 8}, VK_FORMAT_R8G8B8A8_UNORM, 0, {64, 32, 8}},
        {{64, 32, 8}, VK_FORMAT_R8G8B8A8_UNORM, 4, {4, 2, 1}},
        {{64, 32, 8}, VK_FORMAT_R8G8B8A8_UNORM, 6, {1, 1, 1}},
        {{16, 16, 1}, VK_FORMAT_BC1_RGB_UNORM_BLOCK, 3, {4, 4, 1}},
        {{100, 100, 1}, VK_FORMAT_ASTC_10x8_UNORM_BLOCK, 4, {10, 8, 1}},
        {{4096, 4096, 1}, VK_FORMAT_R8G8B8A8_UNORM, 40, {1, 1, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mip);
        const VkExtent3D mip = MipExtent(c.extent, c.format, c.mip);
        EXPECT_EQ(mip.width, c.expected.width);
        EXPECT_EQ(mip.height, c.expected.height);
        EXPECT_EQ(mip.depth, c.expected.depth);
    }
}

TEST(VKFormatCapabilities, TextureFormatsMapToTheirColumnAndSwizzle)
{
    const VkComponentMapping identity = {};
    // For texels stored as alpha, red, green, blue: the shader's red comes from the second stored
    // channel, and its alpha from the first.
    const VkComponentMapping gbar = {VK_COMPONENT_SWIZZLE_G, VK_COMPONENT_SWIZZLE_B, VK_COMPONENT_SWIZZLE_A,
        VK_COMPONENT_SWIZZLE_R};
    // A one-channel format standing in for alpha: colour reads as zero and alpha takes the single
    // stored channel.
    const VkComponentMapping alphaOnly = {VK_COMPONENT_SWIZZLE_ZERO, VK_COMPONENT_SWIZZLE_ZERO,
        VK_COMPONENT_SWIZZLE_ZERO, VK_COMPONENT_SWIZZLE_R};
    struct Case
    {
        int textureFormat;
        int colorSpace;
        VkFormat format;
        VkComponentMapping swizzle;
        VkFormat plain;
    };
    // The second number picks the column, 0 for linear and 1 for sRGB. The last column is the
    // answer for callers that cannot apply a swizzle: rows 5 and 1 have a format but need a
    // mapping, so the plain lookup gives UNDEFINED for them. Numbers such as -1 and 64 lie outside
    // the table and must give UNDEFINED, not read past it.
    const Case cases[] = {
        {4, 1, VK_FORMAT_R8G8B8A8_SRGB, identity, VK_FORMAT_R8G8B8A8_SRGB},
        {4, 0, VK_FORMAT_R8G8B8A8_UNORM, identity, VK_FORMAT_R8G8B8A8_UNORM},
        {5, 0, VK_FORMAT_R8G8B8A8_UNORM, gbar, VK_FORMAT_UNDEFINED},
        {1, 0, VK_FORMAT_R8_UNORM, alphaOnly, VK_FORMAT_UNDEFINED},
        // No sRGB variant: nothing, and no swizzle on nothing.
        {15, 1, VK_FORMAT_UNDEFINED, identity, VK_FORMAT_UNDEFINED},
        {1, 1, VK_FORMAT_UNDEFINED, identity, VK_FORMAT_UNDEFINED},
        {10, 1, VK_FORMAT_BC1_RGB_SRGB_BLOCK, identity, VK_FORMAT_BC1_RGB_SRGB_BLOCK},
        {59, 0, VK_FORMAT_ASTC_12x12_UNORM_BLOCK, identity, VK_FORMAT_ASTC_12x12_UNORM_BLOCK},
        {21, 0, VK_FORMAT_UNDEFINED, identity, VK_FORMAT_UNDEFINED},
        {-1, 0, VK_FORMAT_UNDEFINED, identity, VK_FORMAT_UNDEFINED},
        {64, 0, VK_FORMAT_UNDEFINED, identity, VK_FORMAT_UNDEFINED},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.textureFormat << " in colour space " << c.colorSpace);
        const VKTextureFormatMapping mapping = TextureFormatToVulkan(c.textureFormat, c.colorSpace);
        EXPECT_EQ(mapping.format, c.format);
        EXPECT_TRUE(SameMapping(mapping.swizzle, c.swizzle));
        EXPECT_EQ(TextureFormatToVulkanPlain(c.textureFormat, c.colorSpace), c.plain);
    }
}

// The alpha-first formats store alpha, red, green, blue; a shader sampling them through the
// image view's mapping sees red, green, blue, alpha.
TEST(VKFormatCapabilities, AlphaFirstTexelsSampleAsRedGreenBlueAlpha)
{
    // Each stored value is the number of the channel it belongs to: 1 for red up to 4 for alpha,
    // with alpha first in memory. After the mapping, channel n must therefore read n + 1.
    const float stored[4] = {4.0f, 1.0f, 2.0f, 3.0f};
    for (const int textureFormat : {5, 6})
    {
        SCOPED_TRACE(textureFormat);
        const VKTextureFormatMapping mapping = TextureFormatToVulkan(textureFormat, 0);
        const VkComponentSwizzle sources[4] = {mapping.swizzle.r, mapping.swizzle.g, mapping.swizzle.b, mapping.swizzle.a};
        for (int channel = 0; channel < 4; ++channel)
        {
            const VkComponentSwizzle source = sources[channel];
            // IDENTITY means the channel's own position. Otherwise R, G, B and A are consecutive
            // enumerators, so subtracting R gives an index from 0 to 3, while ZERO and ONE sort
            // before R and come out negative.
            const int from = source == VK_COMPONENT_SWIZZLE_IDENTITY ? channel : int(source) - int(VK_COMPONENT_SWIZZLE_R);
            // Has to stop the test, because the next line uses the value as an array index.
            ASSERT_TRUE(from >= 0 && from < 4) << "channel " << channel << " reads a constant";
            EXPECT_EQ(stored[from], float(channel + 1)) << "channel " << channel;
        }
    }
}

TEST(VKFormatCapabilities, GraphicsFormatsRenderTexturesAndSampleCounts)
{
    // A number without a Vulkan counterpart and a number outside the table give the same answer,
    // UNDEFINED, so callers have one value to check.
    const struct
    {
        int graphicsFormat;
        VkFormat format;
    } graphics[] = {{0, VK_FORMAT_UNDEFINED}, {4, VK_FORMAT_R8G8B8A8_SRGB}, {8, VK_FORMAT_R8G8B8A8_UNORM},
        {78, VK_FORMAT_UNDEFINED}, {89, VK_FORMAT_D32_SFLOAT_S8_UINT}, {92, VK_FORMAT_S8_UINT}, {144, VK_FORMAT_X8_D24_UNORM_PACK32},
        {145, VK_FORMAT_UNDEFINED}, {146, VK_FORMAT_UNDEFINED}, {-1, VK_FORMAT_UNDEFINED}};
    for (const auto& c : graphics)
        EXPECT_EQ(GetVkFormatForGraphicsFormat(c.graphicsFormat), c.format) << c.graphicsFormat;

    // This test has no fixture to restore the capabilities, so it saves the default here and
    // writes it back below. The checks in between are EXPECTs, which do not return early, so the
    // restore is reached.
    const VkFormat savedDepth = GetVulkanCapabilities().defaultDepthStencilFormat;
    GetVulkanCapabilities().defaultDepthStencilFormat = VK_FORMAT_D32_SFLOAT_S8_UINT;
    // Render format 1 resolves to the current default depth-stencil format in either colour space.
    // Format 25 has no sRGB variant and keeps its linear format in colour space 1, where the
    // texture lookup above answers UNDEFINED instead.
    const struct
    {
        int renderTextureFormat;
        int colorSpace;
        VkFormat format;
    } render[] = {{0, 0, VK_FORMAT_R8G8B8A8_UNORM}, {0, 1, VK_FORMAT_R8G8B8A8_SRGB}, {20, 0, VK_FORMAT_B8G8R8A8_UNORM},
        {20, 1, VK_FORMAT_B8G8R8A8_SRGB}, {1, 0, VK_FORMAT_D32_SFLOAT_S8_UINT}, {1, 1, VK_FORMAT_D32_SFLOAT_S8_UINT},
        {3, 1, VK_FORMAT_D16_UNORM}, {25, 1, VK_FORMAT_R8G8_UNORM}, {26, 0, VK_FORMAT_UNDEFINED},
        {32, 0, VK_FORMAT_UNDEFINED}, {-1, 0, VK_FORMAT_UNDEFINED}};
    for (const auto& c : render)
        EXPECT_EQ(RenderFormatToVulkan(c.renderTextureFormat, c.colorSpace), c.format) << c.renderTextureFormat;
    GetVulkanCapabilities().defaultDepthStencilFormat = savedDepth;

    // Counts are rounded up to the next power of two and held between 1 and 64: 3 becomes 4, 5
    // becomes 8, 9 becomes 16, and 65 or 1 << 30 stay at 64. Zero and negative counts mean one
    // sample.
    const struct
    {
        int samples;
        VkSampleCountFlagBits bits;
    } samples[] = {{-3, VK_SAMPLE_COUNT_1_BIT}, {0, VK_SAMPLE_COUNT_1_BIT}, {1, VK_SAMPLE_COUNT_1_BIT},
        {2, VK_SAMPLE_COUNT_2_BIT}, {3, VK_SAMPLE_COUNT_4_BIT}, {5, VK_SAMPLE_COUNT_8_BIT}, {8, VK_SAMPLE_COUNT_8_BIT},
        {9, VK_SAMPLE_COUNT_16_BIT}, {64, VK_SAMPLE_COUNT_64_BIT}, {65, VK_SAMPLE_COUNT_64_BIT},
        {1 << 30, VK_SAMPLE_COUNT_64_BIT}};
    for (const auto& c : samples)
        EXPECT_EQ(SampleCountBits(c.samples), c.bits) << c.samples;
}

TEST_F(VKFormatFeaturesTest, FallbackChainsEndAtTheFirstSupportedRowOrAtNothing)
{
    const VkFormatFeatureFlags sampled = VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT;
    const VkImageTiling optimal = VK_IMAGE_TILING_OPTIMAL;
    // 18 (R32 float) -> 15 (R16 float) -> 16 (R16G16 float) -> 17 (RGBA16 float).
    EXPECT_EQ(FindSupportedTextureFormat(18, 0, optimal, sampled, true), 0) << "no support anywhere";
    // Support is handed out from the end of the chain towards its start, so each further Give
    // makes the same lookup stop one row earlier: first 17, then 16, and at last 18 itself.
    Give(VK_FORMAT_R16G16B16A16_SFLOAT, sampled);
    EXPECT_EQ(FindSupportedTextureFormat(18, 0, optimal, sampled, true), 17);
    EXPECT_EQ(FindSupportedTextureFormat(9, 0, optimal, sampled, true), 17) << "9 -> 18 -> 15 -> 16 -> 17";
    Give(VK_FORMAT_R16G16_SFLOAT, sampled);
    EXPECT_EQ(FindSupportedTextureFormat(18, 0, optimal, sampled, true), 16);
    Give(VK_FORMAT_R16_SFLOAT, sampled);
    EXPECT_EQ(FindSupportedTextureFormat(63, 0, optimal, sampled, true), 15);
    Give(VK_FORMAT_R32_SFLOAT, sampled);
    EXPECT_EQ(FindSupportedTextureFormat(18, 0, optimal, sampled, true), 18) << "the start row is tried first";

    // Every requested bit must be there, in the requested tiling.
    EXPECT_EQ(FindSupportedTextureFormat(17, 0, optimal, sampled | VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT, true), 0);
    // The linear mask of this row is still empty, so support in optimal tiling must not answer for
    // a linear request.
    EXPECT_EQ(FindSupportedTextureFormat(17, 0, VK_IMAGE_TILING_LINEAR, sampled, true), 0);
    // Moves the support to the other tiling: the optimal mask of this row is now 0.
    Give(VK_FORMAT_R16G16B16A16_SFLOAT, 0, sampled);
    EXPECT_EQ(FindSupportedTextureFormat(17, 0, VK_IMAGE_TILING_LINEAR, sampled, true), 17);

    // No sRGB variant along the chain: nothing, not the last row tried.
    EXPECT_EQ(FindSupportedTextureFormat(15, 1, optimal, sampled, true), 0);

    // A swizzled row is passed over when swizzles are not allowed; compressed rows end at 4.
    Give(VK_FORMAT_R8G8B8A8_UNORM, sampled);
    Give(VK_FORMAT_R8G8B8A8_SRGB, sampled);
    EXPECT_EQ(FindSupportedTextureFormat(5, 0, optimal, sampled, true), 5);
    // Rows 5 and 4 share one Vulkan format and differ in the swizzle, so the refusal comes from
    // the mapping alone and the chain moves on to 4.
    EXPECT_EQ(FindSupportedTextureFormat(5, 0, optimal, sampled, false), 4);
    EXPECT_EQ(FindSupportedTextureFormat(10, 1, optimal, sampled, false), 4);
    Give(VK_FORMAT_BC1_RGB_SRGB_BLOCK, sampled);
    EXPECT_EQ(FindSupportedTextureFormat(10, 1, optimal, sampled, false), 10);
    EXPECT_EQ(FindSupportedTextureFormat(10, 0, optimal, sampled, false), 4) << "only the sRGB variant is there";

    // Row 0 and numbers outside the table have no format at all.
    EXPECT_EQ(FindSupportedTextureFormat(0, 0, optimal, 0, true), 0);
    // An empty feature mask rules out no row, so the 0 here comes from the number having no row
    // and not from lacking support.
    EXPECT_EQ(FindSupportedTextureFormat(64, 0, optimal, 0, true), 0);
    EXPECT_EQ(FindSupportedTextureFormat(-7, 0, optimal, 0, true), 0);
}

TEST_F(VKFormatFeaturesTest, DepthFormatsFallBackToSixteenBitsWhenTheDefaultCannotBeSampled)
{
    // Depth format 0 means none, 1 asks for sixteen bits and 2 for the device's default; the flag
    // says whether the image will be sampled. The fixture has cleared D16's features and D16 is
    // still returned, so the fallback does not look at them.
    GetVulkanCapabilities().defaultDepthStencilFormat = VK_FORMAT_D24_UNORM_S8_UINT;
    Give(VK_FORMAT_D24_UNORM_S8_UINT, VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT);
    EXPECT_EQ(DepthFormatToVulkan(0, false), VK_FORMAT_UNDEFINED);
    EXPECT_EQ(DepthFormatToVulkan(0, true), VK_FORMAT_UNDEFINED);
    EXPECT_EQ(DepthFormatToVulkan(1, false), VK_FORMAT_D16_UNORM);
    EXPECT_EQ(DepthFormatToVulkan(2, false), VK_FORMAT_D24_UNORM_S8_UINT);
    EXPECT_EQ(DepthFormatToVulkan(2, true), VK_FORMAT_D16_UNORM);
    // Give replaces the mask, so the attachment bit has to be repeated alongside the new sampled
    // bit.
    Give(VK_FORMAT_D24_UNORM_S8_UINT, VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT);
    EXPECT_EQ(DepthFormatToVulkan(2, true), VK_FORMAT_D24_UNORM_S8_UINT);
}

TEST_F(VKFormatFeaturesTest, BlitsNeedBothFeaturesAndDepthOnlyBlitsToItself)
{
    // The first argument of CanBlitBetween is the source and the second the destination. RGBA8
    // gets the source bit alone, so the same pair works one way and fails the other.
    const VkFormatFeatureFlags both = VK_FORMAT_FEATURE_BLIT_SRC_BIT | VK_FORMAT_FEATURE_BLIT_DST_BIT;
    Give(VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_FEATURE_BLIT_SRC_BIT);
    Give(VK_FORMAT_B8G8R8A8_UNORM, both);
    Give(VK_FORMAT_D32_SFLOAT, both);
    Give(VK_FORMAT_D16_UNORM, both);
    EXPECT_TRUE(CanBlitBetween(VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_B8G8R8A8_UNORM));
    EXPECT_FALSE(CanBlitBetween(VK_FORMAT_B8G8R8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM)) << "no blit destination";
    EXPECT_TRUE(CanBlitBetween(VK_FORMAT_D32_SFLOAT, VK_FORMAT_D32_SFLOAT));
    // Both formats have both blit bits, so it is the mismatch of the depth formats that refuses
    // this pair.
    EXPECT_FALSE(CanBlitBetween(VK_FORMAT_D32_SFLOAT, VK_FORMAT_D16_UNORM));
    EXPECT_FALSE(CanBlitBetween(VK_FORMAT_B8G8R8A8_UNORM, VK_FORMAT_D32_SFLOAT));
    EXPECT_FALSE(CanBlitBetween(VK_FORMAT_UNDEFINED, VK_FORMAT_B8G8R8A8_UNORM));
}

namespace
{
// The replacement entry points below are plain functions and cannot capture anything, so the test
// passes its values through these globals and must set them before each fill.
uint32_t g_FakeVendorID = 0;
VkFormatFeatureFlags g_FakeA2R10G10B10Optimal = 0;

// Calls the real entry point first and then overwrites the vendor, so the other properties stay
// those of the device.
VKAPI_ATTR void VKAPI_CALL PropertiesOfAnotherVendor(VkPhysicalDevice device, VkPhysicalDeviceProperties* properties)
{
    ScopedVulkanEntry<vkGetPhysicalDeviceProperties>::Original()(device, properties);
    properties->vendorID = g_FakeVendorID;
}

VKAPI_ATTR void VKAPI_CALL FormatsWithFakeA2R10G10B10(VkPhysicalDevice device, VkFormat format, VkFormatProperties* properties)
{
    ScopedVulkanEntry<vkGetPhysicalDeviceFormatProperties>::Original()(device, format, properties);
    if (format == VK_FORMAT_A2R10G10B10_UNORM_PACK32)
        properties->optimalTilingFeatures = g_FakeA2R10G10B10Optimal;
    // Takes the blend bit away whatever the device reports, so if the filled row has it, the fill
    // itself must have added it.
    if (format == VK_FORMAT_B10G11R11_UFLOAT_PACK32)
        properties->optimalTilingFeatures &= ~VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BLEND_BIT;
}

class VKFormatDeviceFillTest : public VulkanValidationTest
{
protected:
    // The fill the context made is what every later test reads; put it back from the real device.
    void TearDown() override
    {
        // Needs the context's physical device, so it runs before the base class tears down. The
        // replaced entry points are locals of the test body and have gone out of scope by now.
        FillFormatFeatures(Context().physicalDevice);
        VulkanValidationTest::TearDown();
    }
};
} // namespace

TEST_F(VKFormatDeviceFillTest, TheContextFillsTheDevicesFeaturesOnce)
{
    // Queried past the table for comparison: the row must hold the driver's answer unchanged for a
    // format that gets no device fix.
    VkFormatProperties direct = {};
    vkGetPhysicalDeviceFormatProperties(Context().physicalDevice, VK_FORMAT_R8G8B8A8_UNORM, &direct);
    const VkFormatProperties& filled = GetVulkanFormatDesc(VK_FORMAT_R8G8B8A8_UNORM).properties;
    EXPECT_EQ(filled.optimalTilingFeatures, direct.optimalTilingFeatures);
    EXPECT_EQ(filled.linearTilingFeatures, direct.linearTilingFeatures);
    EXPECT_EQ(filled.bufferFeatures, direct.bufferFeatures);
    EXPECT_NE(filled.optimalTilingFeatures & VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT, 0u);
    const VkFormatProperties& undefined = GetVulkanFormatDesc(VK_FORMAT_UNDEFINED).properties;
    EXPECT_EQ(undefined.optimalTilingFeatures | undefined.linearTilingFeatures | undefined.bufferFeatures, 0u);

    // A second context does not fill again.
    GetVulkanFormatDescForFill(VK_FORMAT_R8G8B8A8_UNORM)->properties = {};
    // QueryFormatFeatures does nothing once the table has been filled, so the row cleared above
    // stays empty and the check below fails to find support. FillFormatFeatures, by contrast,
    // queries on each call.
    QueryFormatFeatures(Context().physicalDevice);
    EXPECT_FALSE(FormatSupports(VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_TILING_OPTIMAL, VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT));
}

TEST_F(VKFormatDeviceFillTest, TheTwoDeviceFixesFollowWhatTheDeviceReports)
{
    // These guards come before the assignments, because the replacements reach the driver through
    // Original().
    ScopedVulkanEntry<vkGetPhysicalDeviceProperties> properties;
    ScopedVulkanEntry<vkGetPhysicalDeviceFormatProperties> formats;
    vkGetPhysicalDeviceProperties = &PropertiesOfAnotherVendor;
    vkGetPhysicalDeviceFormatProperties = &FormatsWithFakeA2R10G10B10;
    const VkFormatFeatureFlags sampleAndRender = VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT | VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT;
    // A2B10G10R10 is what the 2101010 render format falls back to, so the cases mean something
    // only if the device can sample and render it.
    ASSERT_TRUE(FormatSupports(VK_FORMAT_A2B10G10R10_UNORM_PACK32, VK_IMAGE_TILING_OPTIMAL, sampleAndRender))
        << "lavapipe samples and renders A2B10G10R10";
    const VkFormatFeatureFlags blend = VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BLEND_BIT;

    struct Case
    {
        uint32_t vendor;
        VkFormatFeatureFlags a2r10g10b10;
        bool blendable;
        VkFormat format2101010;
    };
    // Two independent fixes are crossed here. Vendor 0x13B5 gets blending on B10G11R11 although
    // the query denied it, and 0x10DE does not. A2R10G10B10 is chosen only when it can be both
    // sampled and rendered; either bit alone, or none, selects A2B10G10R10.
    const Case cases[] = {
        {0x13B5, sampleAndRender, true, VK_FORMAT_A2R10G10B10_UNORM_PACK32},
        {0x10DE, sampleAndRender, false, VK_FORMAT_A2R10G10B10_UNORM_PACK32},
        {0x10DE, VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT, false, VK_FORMAT_A2B10G10R10_UNORM_PACK32},
        {0x13B5, VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT, true, VK_FORMAT_A2B10G10R10_UNORM_PACK32},
        {0x10DE, 0, false, VK_FORMAT_A2B10G10R10_UNORM_PACK32},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << std::hex << c.vendor << " " << c.a2r10g10b10);
        g_FakeVendorID = c.vendor;
        g_FakeA2R10G10B10Optimal = c.a2r10g10b10;
        // Filled directly for each case, since the once-only query would keep the first case's
        // result.
        FillFormatFeatures(Context().physicalDevice);
        EXPECT_EQ(FormatSupports(VK_FORMAT_B10G11R11_UFLOAT_PACK32, VK_IMAGE_TILING_OPTIMAL, blend), c.blendable);
        EXPECT_EQ(RenderFormatToVulkan(kVulkanRenderTexture2101010, 0), c.format2101010);
        // The format has no sRGB variant, so colour space 1 gives the same answer as 0.
        EXPECT_EQ(RenderFormatToVulkan(kVulkanRenderTexture2101010, 1), c.format2101010);
    }
}
