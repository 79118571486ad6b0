/*
 * Checks what LogVulkanPhysicalDevice prints and what it leaves in a GpuCapabilities and in the
 * global GetVulkanCapabilities(). The expected values come from the device's own properties, from
 * what lavapipe is known to offer, or from invented vendors fed in through a replaced
 * vkGetPhysicalDeviceProperties. A description rewrites the global capabilities, and overrides are
 * laid over them while their scope lives.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/GfxDevice/vulkan/Tests/VulkanValidationFixture.h"

namespace
{
class VKDeviceDescriptionTest : public VulkanValidationTest
{
};

// The attribute lets the compiler check the arguments against the format. It sits on a separate
// declaration because GCC does not accept it in this place on a definition.
std::string PrintedText(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string PrintedText(const char* format, ...)
{
    // Longer text is cut at 511 characters and still terminated, so the expected log is put
    // together from one call per line.
    char buffer[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(buffer, sizeof(buffer), format, arguments);
    va_end(arguments);
    return buffer;
}

// Answers properties with another vendor and API version, for the vendor rules.
uint32_t g_FakeVendor = 0;
// Kept in globals because the replaced entry has Vulkan's fixed signature, with no room for data
// of the test.
uint32_t g_FakeApiVersion = 0;
VKAPI_ATTR void VKAPI_CALL PropertiesOfAnotherVulkanVendor(VkPhysicalDevice device, VkPhysicalDeviceProperties* properties)
{
    // The real entry fills the whole structure first, then two fields are overwritten. Calling
    // vkGetPhysicalDeviceProperties by name here would come straight back to this function.
    ScopedVulkanEntry<vkGetPhysicalDeviceProperties>::Original()(device, properties);
    properties->vendorID = g_FakeVendor;
    properties->apiVersion = g_FakeApiVersion;
}
} // namespace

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

    // The version packs major from bit 22, minor in the ten bits from bit 12 and patch in the low
    // twelve: 0x401000 is 1.1.0.
    const uint32_t major = properties.apiVersion >> 22;
    const uint32_t minor = (properties.apiVersion >> 12) & 0x3FF;
    const uint32_t patch = properties.apiVersion & 0xFFF;
    const std::string driver = PrintedText("0x%08x", properties.driverVersion);
    const char* known = GetVulkanVendorName(properties.vendorID);
    // A vendor without a known name is shown by its id in hex without a prefix, such as "Unknown
    // (ID=abcd)" for 0xABCD.
    const std::string vendor = known[0] != '\0' ? std::string(known) : PrintedText("Unknown (ID=%x)", properties.vendorID);
    const std::string lines = PrintedText("Vulkan API version %u.%u.%u\n", major, minor, patch) +
        PrintedText("Vulkan vendor=[%s] id=[%x]\n", vendor.c_str(), properties.vendorID) +
        PrintedText("Vulkan renderer=[%s] id=[%x]\n", properties.deviceName, properties.deviceID) +
        PrintedText("Vulkan device type %d\n", static_cast<int>(properties.deviceType)) +
        PrintedText("Vulkan driverversion=[%s] uint=[%u]\n", driver.c_str(), properties.driverVersion);
    // Position 0 means the log must begin with these five lines, in this order and with nothing
    // between them; more text may follow.
    EXPECT_EQ(log.find(lines), 0u) << log;

    EXPECT_EQ(std::string(caps.fixedVersionString.c_str()),
        PrintedText("Vulkan %u.%u.%u [%s]", major, minor, patch, driver.c_str()));
    EXPECT_EQ(std::string(caps.rendererString.c_str()), properties.deviceName);
    EXPECT_EQ(std::string(caps.vendorString.c_str()), vendor);
    EXPECT_EQ(caps.vendorID, static_cast<int32_t>(properties.vendorID));
    EXPECT_EQ(caps.rendererID, static_cast<int32_t>(properties.deviceID));
    EXPECT_TRUE(caps.extraInfoString.empty());

    // Adds up the device-local heaps only, in units of 1048576 bytes: one such heap of 8 GiB gives
    // 8192.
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
    // Capped at eight, so a device that reports 16 colour attachments still gives 8.
    EXPECT_EQ(caps.maxMRTs, static_cast<int32_t>(std::min<uint32_t>(properties.limits.maxColorAttachments, 8)));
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
    // The line about a missing depth-stencil format must not appear, which agrees with the default
    // format found above.
    EXPECT_EQ(console.Text().find("Can't find any supported Vulkan depth-stencil format"), std::string::npos);
    for (const int texture : {4, 14, 17, 20})
        EXPECT_TRUE(caps.supportsTextureFormat[texture]) << texture;
    EXPECT_FALSE(caps.supportsTextureFormat[1]) << "unmapped formats are unsupported";
    for (const int renderTexture : {0, 1, 2, 3, 7, 9, 11})
        EXPECT_TRUE(caps.supportsRenderTextureFormat[renderTexture]) << renderTexture;
    EXPECT_EQ(vk.defaultHDRRenderTextureFormat, 11) << "RGBA32F filters and blends on lavapipe";
    EXPECT_NE(console.Text().find("Vulkan: default RenderTexture HDR format: 11 (109)\n"), std::string::npos);
    EXPECT_EQ(vk.renderTextureSampleMask[7], vk.renderTextureSampleMask[0]);
    EXPECT_EQ(vk.renderTextureSampleMask[9], vk.renderTextureSampleMask[11]);
    // Bit n of the mask stands for n samples, so one sample is bit 1, the value 0x2.
    EXPECT_TRUE(vk.renderTextureSampleMask[0] & 0x2) << "one sample";
    EXPECT_TRUE(IsFormatSampleSupported(caps, kFormatR8G8B8A8_UNorm, kFormatQueryExact));
    EXPECT_TRUE(IsFormatUsageSupported(caps, kFormatR32G32B32A32_SFloat, kFormatUsageRender, kFormatQueryExact));
    EXPECT_EQ(vk.vertexFormatSupport[0], 0xF) << "float vertex inputs with 1 to 4 components";
    // Only the bits of 0xCFF7 have to be set; the mask leaves the other bits free to be either.
    EXPECT_EQ(caps.shaderCaps & 0xCFF7u, 0xCFF7u);
    EXPECT_TRUE(caps.usesReversedZBuffer);
    EXPECT_EQ(caps.copyTextureSupport, 31);
}

TEST(VKDeviceDescription, SampleCountsBecomeTheEngineMask)
{
    // Each count n becomes bit n: 1 and 4 samples give 0x2 | 0x10 = 0x12, and 8 and 16 give 0x100
    // | 0x10000 = 0x10100. Counts 32 and 64 have no bit in a 32-bit mask, so only the 0x4 of two
    // samples is left in the last case.
    EXPECT_EQ(VulkanSampleCountsToMask(VK_SAMPLE_COUNT_1_BIT), 0x2u);
    EXPECT_EQ(VulkanSampleCountsToMask(VK_SAMPLE_COUNT_1_BIT | VK_SAMPLE_COUNT_4_BIT), 0x12u);
    EXPECT_EQ(VulkanSampleCountsToMask(VK_SAMPLE_COUNT_8_BIT | VK_SAMPLE_COUNT_16_BIT), 0x10100u);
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
    // The two Qualcomm rows sit on either side of a version limit: 0x40001E is 1.0.30 and still
    // recreates its pools, 0x40001F is 1.0.31 and does not. NVIDIA is listed under two ids that
    // must give the same answers, and the last row shows what an unknown vendor gets.
    const Case cases[] = {
        {0x5143, 0x40001E, "Qualcomm", true, true, 0, true},
        {0x5143, 0x40001F, "Qualcomm", false, true, 0, true},
        {0x13B5, 0x401000, "ARM", false, false, 1, true},
        {0x10DE, 0x401000, "NVIDIA", false, false, 2, false},
        {0x4144564E, 0x401000, "NVIDIA", false, false, 2, false},
        {0x104A, 0x401000, "Imagination Technologies", false, false, 0, true},
        {0xABCD, 0x401000, "Unknown (ID=abcd)", false, false, 0, false},
    };
    // Has to exist before the entry is replaced on the next line, because the replacement calls on
    // to the Original() it provides.
    ScopedVulkanEntry<vkGetPhysicalDeviceProperties> properties;
    vkGetPhysicalDeviceProperties = &PropertiesOfAnotherVulkanVendor;
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        // Both values must be set before the device is described, as the replaced entry reads them
        // during that call.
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
        // Only the 0x13B5 row expects a value other than zero.
        EXPECT_EQ(vk.vendorFloat, row.vendor == 0x13B5 ? 100.0f : 0.0f);
    }
}

TEST_F(VKDeviceDescriptionTest, OverridesForceTheFactsUntilTakenAway)
{
    GpuCapabilities caps;
    ConsoleCapture console;
    {
        // The three facts are forced on against what the device reports; on lavapipe separate
        // memory and recreated pools are otherwise false.
        VKCapabilityOverrides overrides;
        overrides.separateDeviceMemory = 1;
        overrides.nonCoherentMemory = 1;
        overrides.recreateCommandPools = 1;
        ScopedVulkanCapabilityOverrides scoped(overrides);
        EXPECT_TRUE(GetVulkanCapabilities().hasSeparateDeviceMemory) << "applied at once";
        LogVulkanPhysicalDevice(caps, Context());
        EXPECT_TRUE(GetVulkanCapabilities().hasSeparateDeviceMemory) << "and after every description";
        EXPECT_TRUE(GetVulkanCapabilities().forceNonCoherentMemory);
        EXPECT_TRUE(GetVulkanCapabilities().recreateCommandPools);
    }
    // Describing the device again after the scope has ended must bring back its own answers, which
    // shows that the overrides do not outlive the scope.
    LogVulkanPhysicalDevice(caps, Context());
    EXPECT_FALSE(GetVulkanCapabilities().hasSeparateDeviceMemory);
    EXPECT_FALSE(GetVulkanCapabilities().forceNonCoherentMemory);
}
