/*
 * Checks what LogVulkanPhysicalDevice prints and what it leaves in GpuCapabilities and in the
 * shared record that GetVulkanCapabilities returns. Some tests read the device's own values and
 * compare them with the result. Others point a global Vulkan entry at a function that calls the
 * real one and then changes part of its answer, as told by the g_Fake variables, which are set
 * anew before each description. Expected formats and features are those of lavapipe. The last test
 * forces single facts through overrides and checks that they go away again.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/VulkanValidationFixture.h"

namespace
{
class VKDeviceDescriptionTest : public VulkanValidationTest
{
};

// Declared apart from the definition because GCC does not take an attribute in this place on a
// definition. It has the compiler check the arguments from the second on against the format, which
// is the first.
std::string PrintedText(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string PrintedText(const char* format, ...)
{
    // Longer output would be cut to 511 characters and the terminator. The longest line printed
    // here carries a device name, which Vulkan limits to 256 bytes, so it fits.
    char buffer[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(buffer, sizeof(buffer), format, arguments);
    va_end(arguments);
    return buffer;
}

// Answers properties with another vendor and API version, for the vendor rules.
uint32_t g_FakeVendor = 0;
uint32_t g_FakeApiVersion = 0;
// Has the signature of vkGetPhysicalDeviceProperties, so that its address can be stored in that
// global pointer. The driver is reached through Original(), since the global name leads back here
// while the replacement is in place and the call would never end. Name, limits and device id stay
// the driver's.
VKAPI_ATTR void VKAPI_CALL PropertiesOfAnotherVulkanVendor(VkPhysicalDevice device, VkPhysicalDeviceProperties* properties)
{
    ScopedVulkanEntry<vkGetPhysicalDeviceProperties>::Original()(device, properties);
    properties->vendorID = g_FakeVendor;
    properties->apiVersion = g_FakeApiVersion;
}
// Answers the driver's format properties, except for the two depth-stencil candidates: D24S8
// attaches in the given tilings only, and D32S8 not at all when `g_FakeD32Unsupported` is set.
VkFormatFeatureFlags g_FakeD24Linear = 0;
VkFormatFeatureFlags g_FakeD24Optimal = 0;
bool g_FakeD32Unsupported = false;
VKAPI_ATTR void VKAPI_CALL FormatPropertiesWithFakeDepthStencil(VkPhysicalDevice device, VkFormat format,
    VkFormatProperties* properties)
{
    ScopedVulkanEntry<vkGetPhysicalDeviceFormatProperties>::Original()(device, format, properties);
    if (format == VK_FORMAT_D24_UNORM_S8_UINT)
    {
        // Both tilings are overwritten whole, so D24S8 attaches just where the current row says,
        // whatever the driver supports. The buffer features stay the driver's.
        properties->linearTilingFeatures = g_FakeD24Linear;
        properties->optimalTilingFeatures = g_FakeD24Optimal;
    }
    // Clearing the whole answer leaves no feature bit in either tiling, so D32S8 cannot be picked
    // as a fallback.
    if (format == VK_FORMAT_D32_SFLOAT_S8_UINT && g_FakeD32Unsupported)
        *properties = {};
}
} // namespace

TEST_F(VKDeviceDescriptionTest, TheFirstAttachableDepthStencilCandidateIsTheDefaultAndOnlyItsOptimalTilingGivesTheMask)
{
    VkFormatProperties d32 = {};
    // Asked before the entry is replaced, so this is the driver's own answer. The rows below that
    // leave D32S8 alone build on it.
    vkGetPhysicalDeviceFormatProperties(Context().physicalDevice, VK_FORMAT_D32_SFLOAT_S8_UINT, &d32);
    ASSERT_TRUE(d32.optimalTilingFeatures & VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT) << "lavapipe attaches D32S8";
    uint32_t d32Mask = 0;
    VkImageFormatProperties d32Image = {};
    ASSERT_EQ(vkGetPhysicalDeviceImageFormatProperties(Context().physicalDevice, VK_FORMAT_D32_SFLOAT_S8_UINT,
                  VK_IMAGE_TYPE_2D, VK_IMAGE_TILING_OPTIMAL, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT, 0, &d32Image),
        VK_SUCCESS);
    d32Mask = VulkanSampleCountsToMask(d32Image.sampleCounts);
    ASSERT_NE(d32Mask, 0u) << "a D32S8 mask would show where the linear-only D24S8 lets the loop go on";
    const VkFormatFeatureFlags attach = VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT;
    struct Case
    {
        const char* name;
        VkFormatFeatureFlags d24Linear;
        VkFormatFeatureFlags d24Optimal;
        bool d32Unsupported;
        VkFormat expected;
        // The format whose optimal-tiling sample counts give the expected depth mask;
        // VK_FORMAT_UNDEFINED stands for an expected mask of 0.
        VkFormat maskFrom;
    };
    // In the first row D24S8 attaches in linear tiling only: it becomes the default, yet the mask
    // stays 0. Had the search gone on to D32S8, that format's mask, shown above not to be 0, would
    // turn up and fail the row.
    const Case cases[] = {
        {"D24S8 in linear tiling only: D32S8 is never examined", attach, 0, false, VK_FORMAT_D24_UNORM_S8_UINT,
            VK_FORMAT_UNDEFINED},
        {"D24S8 in optimal tiling", 0, attach, false, VK_FORMAT_D24_UNORM_S8_UINT, VK_FORMAT_D24_UNORM_S8_UINT},
        {"no D24S8: D32S8", 0, 0, false, VK_FORMAT_D32_SFLOAT_S8_UINT, VK_FORMAT_D32_SFLOAT_S8_UINT},
        {"neither", 0, 0, true, VK_FORMAT_UNDEFINED, VK_FORMAT_UNDEFINED},
    };
    // Made before the pointer is changed, as the replacement calls the driver through this class's
    // Original().
    ScopedVulkanEntry<vkGetPhysicalDeviceFormatProperties> formats;
    vkGetPhysicalDeviceFormatProperties = &FormatPropertiesWithFakeDepthStencil;
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        g_FakeD24Linear = row.d24Linear;
        g_FakeD24Optimal = row.d24Optimal;
        g_FakeD32Unsupported = row.d32Unsupported;
        uint32_t mask = 0;
        VkImageFormatProperties image = {};
        // This entry is not replaced, so the driver itself answers. If it refuses D24S8 as an
        // attachment image, the expected mask stays 0 even in the row where the faked features let
        // D24S8 attach.
        if (row.maskFrom != VK_FORMAT_UNDEFINED &&
            vkGetPhysicalDeviceImageFormatProperties(Context().physicalDevice, row.maskFrom, VK_IMAGE_TYPE_2D,
                VK_IMAGE_TILING_OPTIMAL, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT, 0, &image) == VK_SUCCESS)
            mask = VulkanSampleCountsToMask(image.sampleCounts);
        // The caps are new for each row, but the record behind GetVulkanCapabilities is shared.
        // The last row therefore also shows that the D32S8 format and mask of the row before do
        // not linger.
        GpuCapabilities caps;
        ConsoleCapture console;
        LogVulkanPhysicalDevice(caps, Context());
        const VKCapabilities& vk = GetVulkanCapabilities();
        EXPECT_EQ(vk.defaultDepthStencilFormat, row.expected);
        EXPECT_EQ(vk.depthSampleMask, mask);
        // The same in each row: the mask for rendering without depth does not depend on which
        // candidate was found.
        EXPECT_EQ(vk.noDepthSampleMask, 0xFFFFFFFFu);
        // The message is expected exactly when no candidate attaches, so a needless one fails the
        // row as well.
        const bool missing = row.expected == VK_FORMAT_UNDEFINED;
        EXPECT_EQ(console.Text().find("Can't find any supported Vulkan depth-stencil format\n") != std::string::npos, missing)
            << console.Text();
    }
}

TEST_F(VKDeviceDescriptionTest, TheFiveLinesAndTheVersionCarryTheDevicesOwnProperties)
{
    VkPhysicalDeviceProperties properties = {};
    vkGetPhysicalDeviceProperties(Context().physicalDevice, &properties);
    VkPhysicalDeviceMemoryProperties memory = {};
    vkGetPhysicalDeviceMemoryProperties(Context().physicalDevice, &memory);

    GpuCapabilities caps;
    ConsoleCapture console;
    LogVulkanPhysicalDevice(caps, Context());
    const std::string log = console.Text();

    // Vulkan packs a version with the major number from bit 22 up, the minor in the 10 bits from
    // bit 12 and the patch in the lowest 12. 0x401000 is thus 1.1.0.
    const uint32_t major = properties.apiVersion >> 22;
    const uint32_t minor = (properties.apiVersion >> 12) & 0x3FF;
    const uint32_t patch = properties.apiVersion & 0xFFF;
    const std::string driver = PrintedText("0x%08x", properties.driverVersion);
    const char* known = GetVulkanVendorName(properties.vendorID);
    // A vendor without a known name is shown by its id in hexadecimal without a prefix: 0xABCD
    // becomes "Unknown (ID=abcd)".
    const std::string vendor = known != nullptr ? std::string(known) : PrintedText("Unknown (ID=%x)", properties.vendorID);
    const std::string lines = PrintedText("Vulkan API version %u.%u.%u\n", major, minor, patch) +
        PrintedText("Vulkan vendor=[%s] id=[%x]\n", vendor.c_str(), properties.vendorID) +
        PrintedText("Vulkan renderer=[%s] id=[%x]\n", properties.deviceName, properties.deviceID) +
        PrintedText("Vulkan device type %d\n", static_cast<int>(properties.deviceType)) +
        PrintedText("Vulkan driverversion=[%s] uint=[%u]\n", driver.c_str(), properties.driverVersion);
    // Position 0 is asked for, not just any match: the five lines must open the log, in this order
    // and with nothing between them. Other lines may follow.
    EXPECT_EQ(log.find(lines), 0u) << log;

    EXPECT_EQ(std::string(caps.fixedVersionString.c_str()),
        PrintedText("Vulkan %u.%u.%u [%s]", major, minor, patch, driver.c_str()));
    EXPECT_EQ(std::string(caps.rendererString.c_str()), properties.deviceName);
    EXPECT_EQ(std::string(caps.vendorString.c_str()), vendor);
    // The caps hold ids as signed numbers, so the device's unsigned ones are converted before the
    // comparison.
    EXPECT_EQ(caps.vendorID, static_cast<int32_t>(properties.vendorID));
    EXPECT_EQ(caps.rendererID, static_cast<int32_t>(properties.deviceID));
    EXPECT_TRUE(caps.extraInfoString.empty());

    // Only device-local heaps count, in units of 1048576 bytes: a heap of 2147483648 bytes adds
    // 2048. The sum is kept in double and narrowed once at the end, and EXPECT_FLOAT_EQ allows for
    // small differences in rounding.
    double megabytes = 0.0;
    for (uint32_t i = 0; i < memory.memoryHeapCount; ++i)
    {
        if (memory.memoryHeaps[i].flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT)
            megabytes += static_cast<double>(memory.memoryHeaps[i].size) / 1048576.0;
    }
    EXPECT_FLOAT_EQ(caps.videoMemoryMB, static_cast<float>(megabytes));
    EXPECT_GT(caps.videoMemoryMB, 0.0f);

    EXPECT_EQ(caps.maxTextureSize, static_cast<int32_t>(properties.limits.maxImageDimension2D));
    EXPECT_EQ(caps.maxCubemapSize, static_cast<int32_t>(properties.limits.maxImageDimensionCube));
    EXPECT_EQ(caps.maxTextureArraySlices, static_cast<int32_t>(properties.limits.maxImageArrayLayers));
    // The number of colour targets is capped at 8: a device with 4 attachments gives 4, one with
    // 16 gives 8.
    EXPECT_EQ(caps.maxMRTs, static_cast<int32_t>(std::min<uint32_t>(properties.limits.maxColorAttachments, 8)));
    // Properties and limits are reached through pointers in the shared record, so what they point
    // at must still be there after LogVulkanPhysicalDevice has returned.
    EXPECT_EQ(GetVulkanCapabilities().properties->deviceID, properties.deviceID);
    EXPECT_EQ(GetVulkanCapabilities().limits->nonCoherentAtomSize, properties.limits.nonCoherentAtomSize);
}

TEST_F(VKDeviceDescriptionTest, LavapipeHasOneCoherentHeapAndTheFourFormatsAndADepthFormat)
{
    GpuCapabilities caps;
    ConsoleCapture console;
    LogVulkanPhysicalDevice(caps, Context());
    const VKCapabilities& vk = GetVulkanCapabilities();
    EXPECT_FALSE(vk.hasSeparateDeviceMemory);
    EXPECT_FALSE(vk.recreateCommandPools);
    EXPECT_TRUE(vk.recordIntoSecondaryCommandBuffers);
    EXPECT_NE(vk.defaultDepthStencilFormat, VK_FORMAT_UNDEFINED);
    EXPECT_EQ(console.Text().find("Can't find any supported Vulkan depth-stencil format"), std::string::npos);
    // The indexes in this test are the engine's own format numbers, not VkFormat values.
    for (const int texture : {4, 14, 17, 20})
        EXPECT_TRUE(caps.supportsTextureFormat[texture]) << texture;
    EXPECT_TRUE(caps.supportsTextureFormat[1]) << "a swizzled format is sampled all the same";
    EXPECT_FALSE(caps.supportsTextureFormat[21]) << "formats without a Vulkan equivalent are unsupported";
    for (const int renderTexture : {0, 1, 2, 3, 7, 9, 11})
        EXPECT_TRUE(caps.supportsRenderTextureFormat[renderTexture]) << renderTexture;
    EXPECT_TRUE(caps.hasNativeDepthTexture) << "the depth format renders, so cameras can make depth textures";
    EXPECT_TRUE(caps.hasShadowMaps && caps.hasNativeShadowCompare)
        << "the shadow-map format renders, so lights get shadow maps sampled with a comparison";
    EXPECT_EQ(vk.defaultHDRRenderTextureFormat, 11) << "RGBA32F filters and blends on lavapipe";
    // The line names the format twice: 11 is the engine's render-texture format and 109 the
    // VkFormat value of R32G32B32A32_SFLOAT.
    EXPECT_NE(console.Text().find("Vulkan: default RenderTexture HDR format: 11 (109)\n"), std::string::npos);
    EXPECT_EQ(vk.renderTextureSampleMask[7], vk.renderTextureSampleMask[0]);
    EXPECT_EQ(vk.renderTextureSampleMask[9], vk.renderTextureSampleMask[11]);
    // In these masks bit n stands for n samples, so one sample is bit 1, or 0x2.
    EXPECT_TRUE(vk.renderTextureSampleMask[0] & 0x2) << "one sample";
    EXPECT_TRUE(IsFormatSampleSupported(caps, kFormatR8G8B8A8_UNorm, kFormatQueryExact));
    EXPECT_TRUE(IsFormatUsageSupported(caps, kFormatR32G32B32A32_SFloat, kFormatUsageRender, kFormatQueryExact));
    EXPECT_EQ(vk.vertexFormatSupport[0], 0xF) << "float vertex inputs with 1 to 4 components";
    // Byte colours and half texture coordinates are read as they are, so meshes keep them.
    EXPECT_EQ(caps.vertexFormatDimensionMasks[2] & 0x8u, 0x8u);
    // Masking before the comparison asks only for the named bits, so support for further sizes
    // does not fail the test. The next line compares the whole mask and allows neither more nor
    // less.
    EXPECT_EQ(caps.vertexFormatDimensionMasks[1] & 0xAu, 0xAu);
    EXPECT_EQ(caps.vertexFormatDimensionMasks[0], 0xFu);
    EXPECT_EQ(caps.shaderCaps & 0xCFF7u, 0xCFF7u);
    for (const uint32_t groups : caps.maxComputeWorkGroupCount)
        EXPECT_GE(groups, 65535u) << "the least every Vulkan device dispatches";
    EXPECT_TRUE(caps.usesReversedZBuffer);
    EXPECT_EQ(caps.copyTextureSupport, 31);
    // Passes blending per target, with min/max or with logic operations are kept when the
    // pipelines can draw them.
    EXPECT_TRUE(vk.independentBlend && vk.logicOp) << "lavapipe has both features";
    EXPECT_TRUE(caps.hasSeparateBlending);
    EXPECT_TRUE(caps.hasBlendMinMax);
    EXPECT_TRUE(caps.hasBlendLogicOps);
    EXPECT_FALSE(caps.hasAdvancedBlend);
}

// A Vulkan flag has the value of its sample count, while the engine's mask sets the bit with that
// number. One sample becomes 1 << 1 = 0x2 and four become 1 << 4 = 0x10, together 0x12; 8 and 16
// give 0x100 + 0x10000 = 0x10100.
TEST(VKDeviceDescription, SampleCountsBecomeTheEngineMask)
{
    EXPECT_EQ(VulkanSampleCountsToMask(VK_SAMPLE_COUNT_1_BIT), 0x2u);
    EXPECT_EQ(VulkanSampleCountsToMask(VK_SAMPLE_COUNT_1_BIT | VK_SAMPLE_COUNT_4_BIT), 0x12u);
    EXPECT_EQ(VulkanSampleCountsToMask(VK_SAMPLE_COUNT_8_BIT | VK_SAMPLE_COUNT_16_BIT), 0x10100u);
    // Bits 32 and 64 do not exist in a 32-bit mask, so those counts are dropped and only the two
    // samples remain, as 1 << 2 = 0x4.
    EXPECT_EQ(VulkanSampleCountsToMask(VK_SAMPLE_COUNT_2_BIT | VK_SAMPLE_COUNT_32_BIT | VK_SAMPLE_COUNT_64_BIT), 0x4u);
}

TEST_F(VKDeviceDescriptionTest, VendorsSetTheirNamesAndQuirks)
{
    struct Case
    {
        uint32_t vendor;
        uint32_t apiVersion;
        const char* name;
        bool recreatePools;
        bool readBackThroughCopy;
        int pushConstantMode;
        bool tileBased;
    };
    // The two Qualcomm rows stand on either side of a version limit: 0x40001E is 1.0.30, where
    // command pools are recreated, and 0x40001F is 1.0.31, where they are not. NVIDIA is known
    // under two ids, and the last row takes the path for an unknown vendor.
    const Case cases[] = {
        {0x5143, 0x40001E, "Qualcomm", true, true, 0, true},
        {0x5143, 0x40001F, "Qualcomm", false, true, 0, true},
        {0x13B5, 0x401000, "ARM", false, false, 1, true},
        {0x10DE, 0x401000, "NVIDIA", false, false, 2, false},
        {0x4144564E, 0x401000, "NVIDIA", false, false, 2, false},
        {0x104A, 0x401000, "Imagination Technologies", false, false, 0, true},
        {0xABCD, 0x401000, "Unknown (ID=abcd)", false, false, 0, false},
    };
    ScopedVulkanEntry<vkGetPhysicalDeviceProperties> properties;
    vkGetPhysicalDeviceProperties = &PropertiesOfAnotherVulkanVendor;
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        // Both values are set before the description, which reads them through the replaced entry.
        g_FakeVendor = row.vendor;
        g_FakeApiVersion = row.apiVersion;
        GpuCapabilities caps;
        ConsoleCapture console;
        LogVulkanPhysicalDevice(caps, Context());
        const VKCapabilities& vk = GetVulkanCapabilities();
        EXPECT_EQ(std::string(caps.vendorString.c_str()), row.name);
        EXPECT_EQ(vk.recreateCommandPools, row.recreatePools);
        EXPECT_EQ(vk.readBackThroughCopy, row.readBackThroughCopy);
        EXPECT_EQ(vk.pushConstantMode, row.pushConstantMode);
        EXPECT_EQ(vk.tileBasedVendor, row.tileBased);
        // Only the ARM id expects 100. As an NVIDIA row follows it, the 0 expected there also
        // shows that the value is reset in the shared record.
        EXPECT_EQ(vk.vendorFloat, row.vendor == 0x13B5 ? 100.0f : 0.0f);
    }
}

// The three facts forced here are ones the device itself answers with false, as the checks after
// the block show, so a true can only come from the overrides.
TEST_F(VKDeviceDescriptionTest, OverridesForceTheFactsUntilTakenAway)
{
    GpuCapabilities caps;
    ConsoleCapture console;
    {
        VKCapabilityOverrides overrides;
        overrides.separateDeviceMemory = 1;
        overrides.nonCoherentMemory = 1;
        overrides.recreateCommandPools = 1;
        // Puts the overrides in force for the rest of the block; they are withdrawn at its closing
        // brace.
        ScopedVulkanCapabilityOverrides scoped(overrides);
        EXPECT_TRUE(GetVulkanCapabilities().hasSeparateDeviceMemory) << "applied at once";
        // A description fills the shared record from the device again, so the overrides must be
        // applied once more afterwards or they would be lost here.
        LogVulkanPhysicalDevice(caps, Context());
        EXPECT_TRUE(GetVulkanCapabilities().hasSeparateDeviceMemory) << "and after every description";
        EXPECT_TRUE(GetVulkanCapabilities().forceNonCoherentMemory);
        EXPECT_TRUE(GetVulkanCapabilities().recreateCommandPools);
    }
    // Taken away, the device's own values are back without a new description.
    EXPECT_FALSE(GetVulkanCapabilities().hasSeparateDeviceMemory);
    EXPECT_FALSE(GetVulkanCapabilities().forceNonCoherentMemory);
    EXPECT_FALSE(GetVulkanCapabilities().recreateCommandPools);
    // A new description after the withdrawal must not bring the forced values back.
    LogVulkanPhysicalDevice(caps, Context());
    EXPECT_FALSE(GetVulkanCapabilities().hasSeparateDeviceMemory);
    EXPECT_FALSE(GetVulkanCapabilities().forceNonCoherentMemory);
}
