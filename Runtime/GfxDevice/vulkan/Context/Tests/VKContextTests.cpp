/*
 * Checks how the Vulkan context is detected, created and made to fail, mostly by comparing the
 * captured console text and the global context with what the driver reports. The device tests
 * start from the fixture's live context, and several tear parts of it down and build them again.
 * Failures are provoked by replacing or injecting results into the global Vulkan function
 * pointers. Request lists belong to the process, so tests that add names take them off again, and
 * the two detection tests that need an untouched process run this same binary as a child with a
 * filter.
 */
#include <gtest/gtest.h>

#include <stdio.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Core/Logging/Tests/ScopedTestCommandLine.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/VulkanValidationFixture.h"

namespace
{
// Adds nothing to the base fixture; it gives these tests a suite name of their own, while context,
// bring-up and shutdown come from the base.
class VKContextDeviceTest : public VulkanValidationTest
{
};

// The names the "[Vulkan init] extensions: name=%s, enabled=1" lines enable, from the first
// count line on, up to the next count line.
std::set<std::string> EnabledInBlock(const std::string& log, size_t& from)
{
    std::set<std::string> enabled;
    // The search starts at the caller's position. Without a further count line the result is empty
    // and the position stays where it was.
    const size_t start = log.find("[Vulkan init] extensions: count=", from);
    if (start == std::string::npos)
        return enabled;
    const size_t end = log.find("[Vulkan init] extensions: count=", start + 1);
    std::istringstream lines(log.substr(start, end == std::string::npos ? std::string::npos : end - start));
    std::string line;
    const std::string prefix = "[Vulkan init] extensions: name=";
    while (std::getline(lines, line))
    {
        // The suffix ", enabled=1" is 11 characters long, and the size check keeps the subtraction
        // from wrapping. A line ending in "name=VK_A, enabled=1" yields VK_A; one ending in
        // enabled=0 is passed over.
        if (line.rfind(prefix, 0) == 0 && line.size() > 11 && line.compare(line.size() - 11, 11, ", enabled=1") == 0)
            enabled.insert(line.substr(prefix.size(), line.size() - prefix.size() - 11));
    }
    // Leaves the position on the next count line, or at the end of the log, so that repeated calls
    // walk the blocks in the order they were logged.
    from = end == std::string::npos ? log.size() : end;
    return enabled;
}

// The lines the validation layer prints itself when no messenger hears it.
void ExpectNoPrintedLayerMessage(const std::string& output)
{
    for (const char* prefix : {"Validation Error: ", "Validation Warning: ", "Validation Performance Warning: "})
        EXPECT_EQ(output.find(prefix), std::string::npos) << output;
}

// Runs this executable again through the shell with the given test filter and returns all it
// printed. The environment is a prefix of shell assignments and may be empty. On the early returns
// the status is not written, so callers must give it a failing value first.
std::string RunVulkanRunnerChild(const std::string& filter, const std::string& environment, int* status)
{
    char self[4096];
    // readlink writes no terminator, so one byte is held back for the one added below.
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (length <= 0)
        return "";
    self[length] = '\0';
    // The child tests carry the DISABLED_ prefix, so that a normal run skips them; the extra flag
    // lets them run here. The quotes keep a path with spaces whole, and 2>&1 brings the error
    // stream into the same pipe.
    const std::string command =
        environment + " '" + self + "' --gtest_also_run_disabled_tests --gtest_filter=" + filter + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    if (pipe == nullptr)
        return output;
    char buffer[4096];
    size_t got;
    // Reads to the end of the pipe before pclose, since a child with much output would otherwise
    // block on a full pipe or lose its reader.
    while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        output.append(buffer, got);
    *status = pclose(pipe);
    return output;
}

dynamic_array<VkExtensionProperties> OfferedExtensions(std::initializer_list<const char*> names)
{
    dynamic_array<VkExtensionProperties> list;
    for (const char* name : names)
    {
        // The zeroed structure and the copy of one byte less than the array keep the name
        // terminated, even when it is cut short.
        VkExtensionProperties properties = {};
        std::strncpy(properties.extensionName, name, sizeof(properties.extensionName) - 1);
        list.push_back(properties);
    }
    return list;
}

dynamic_array<core::string> RequestedNames(std::initializer_list<const char*> names)
{
    dynamic_array<core::string> list;
    for (const char* name : names)
        list.push_back(core::string(name));
    return list;
}

// A layer list the machine does not have, for the "-force-vulkan-layers" rule.
std::vector<std::string> g_FakeLayers;
// Follows Vulkan's two-call pattern: a null array asks for the count, a second call fills it. The
// names come from a global because the entry point's signature has no room for user data.
VKAPI_ATTR VkResult VKAPI_CALL EnumerateFakeVulkanLayers(uint32_t* count, VkLayerProperties* layers)
{
    if (layers == nullptr)
    {
        *count = static_cast<uint32_t>(g_FakeLayers.size());
        return VK_SUCCESS;
    }
    // Bounded by both the caller's capacity and the list, so neither array is overrun.
    for (uint32_t i = 0; i < *count && i < g_FakeLayers.size(); ++i)
    {
        layers[i] = {};
        std::strncpy(layers[i].layerName, g_FakeLayers[i].c_str(), sizeof(layers[i].layerName) - 1);
    }
    return VK_SUCCESS;
}

// Counts one layer, then fails the filling call after writing a name: what a failed call leaves
// behind must never be read.
VKAPI_ATTR VkResult VKAPI_CALL EnumerateVulkanLayersAndFail(uint32_t* count, VkLayerProperties* layers)
{
    if (layers == nullptr)
    {
        *count = 1;
        return VK_SUCCESS;
    }
    layers[0] = {};
    // The name is the combined layer that "-force-vulkan-layers" would pick, so code that read the
    // array after the failure would show it in the enabled layers.
    std::strncpy(layers[0].layerName, "VK_LAYER_LUNARG_standard_validation", sizeof(layers[0].layerName) - 1);
    return VK_ERROR_OUT_OF_HOST_MEMORY;
}

VKAPI_ATTR VkResult VKAPI_CALL EnumerateNoInstanceExtensions(const char*, uint32_t* count, VkExtensionProperties*)
{
    *count = 0;
    return VK_SUCCESS;
}
} // namespace

TEST_F(VKContextDeviceTest, DetectionAndCreationLogTheirBlocksAndEnableTheWindowSystemExtensions)
{
    // The fixture's context is taken down first, so that both detection and a full creation happen
    // while the console is captured.
    ShutDown();
    ConsoleCapture console;
    ASSERT_TRUE(LoadVulkanLibrary());
    {
        ScopedWatchedVulkanInstances watched;
        EXPECT_EQ(VKContext::DetectVulkan(), 2);
    }
    ASSERT_NO_FATAL_FAILURE(BringUp());
    const std::string log = console.Text();

    const size_t detection = log.find("Vulkan detection: 2\n");
    ASSERT_NE(detection, std::string::npos) << log;
    // The position is shared by the three reads below, which must stay in log order: detection's
    // instance block, creation's instance block, then the device block.
    size_t at = 0;
    // The test itself asks for the debug-utils extension; nothing else beyond the three.
    const std::set<std::string> instance = {"VK_KHR_surface", "VK_KHR_xlib_surface", "VK_KHR_display",
        VK_EXT_DEBUG_UTILS_EXTENSION_NAME};
    EXPECT_EQ(EnabledInBlock(log, at), instance) << "detection block";
    // After the first read the position is at the start of the creation block, so this proves that
    // the detection line was logged before it.
    EXPECT_LT(detection, at) << "the detection line ends the detection block";
    EXPECT_EQ(EnabledInBlock(log, at), instance) << "creation block";
    const std::set<std::string> device = EnabledInBlock(log, at);
    EXPECT_EQ(device.count("VK_KHR_swapchain"), 1u);
    EXPECT_EQ(VKContext::IsDeviceExtensionEnabled("VK_KHR_swapchain"), true);
    EXPECT_EQ(VKContext::IsInstanceExtensionEnabled("VK_KHR_xlib_surface"), true);
    EXPECT_FALSE(VKContext::IsLayerEnabled("VK_LAYER_KHRONOS_validation")) << "the environment's layer is not ours";
    EXPECT_EQ(log.find("[Vulkan init] layer enabled:"), std::string::npos) << "no option, no layer";

    // Two creations leave each of the three instance names requested once.
    for (const char* name : {"VK_KHR_surface", "VK_KHR_display", "VK_KHR_xlib_surface"})
    {
        // Detection and creation both ask for these names through a list that outlives them; a
        // count above 1 would mean that a repeated request was stored again.
        int copies = 0;
        for (const core::string& requested : GetRequestedInstanceExtensions())
            copies += std::strcmp(requested.c_str(), name) == 0;
        EXPECT_EQ(copies, 1) << name;
    }

    // The queue family is the first with graphics.
    uint32_t familyCount = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(Context().physicalDevice, &familyCount, nullptr);
    std::vector<VkQueueFamilyProperties> families(familyCount);
    vkGetPhysicalDeviceQueueFamilyProperties(Context().physicalDevice, &familyCount, families.data());
    // All bits set stands for "none found yet" and also stops the loop at the first match, so a
    // later graphics family cannot replace it.
    uint32_t firstGraphics = 0xFFFFFFFFu;
    for (uint32_t i = 0; i < familyCount && firstGraphics == 0xFFFFFFFFu; ++i)
    {
        if (families[i].queueFlags & VK_QUEUE_GRAPHICS_BIT)
            firstGraphics = i;
    }
    EXPECT_EQ(Context().queueFamilyIndex, firstGraphics);
    EXPECT_NE(Context().graphicsQueue, VK_NULL_HANDLE);
    // The same queue must serve both graphics and presentation.
    EXPECT_EQ(Context().presentQueue, Context().graphicsQueue);
}

TEST_F(VKContextDeviceTest, TheFeaturesAreTheSupportedOnesOfTheThirtyEightAndNoOther)
{
    VkPhysicalDeviceFeatures supported = {};
    vkGetPhysicalDeviceFeatures(Context().physicalDevice, &supported);
    const VkPhysicalDeviceFeatures& enabled = Context().enabledFeatures;
    // Pairs a feature's name, for failure messages, with a pointer to its member, so that one
    // table serves both the comparison and the clearing below.
    struct Copied
    {
        const char* name;
        VkBool32 VkPhysicalDeviceFeatures::*member;
    };
// Takes the text and the member from one token, so the two cannot drift apart. The comma is part
// of the macro, which is why the rows have none.
#define QUELT_TEST_COPIED(name) {#name, &VkPhysicalDeviceFeatures::name},
    const Copied copied[] = {
        QUELT_TEST_COPIED(robustBufferAccess)
        QUELT_TEST_COPIED(imageCubeArray)
        QUELT_TEST_COPIED(independentBlend)
        QUELT_TEST_COPIED(geometryShader)
        QUELT_TEST_COPIED(tessellationShader)
        QUELT_TEST_COPIED(logicOp)
        QUELT_TEST_COPIED(depthClamp)
        QUELT_TEST_COPIED(fillModeNonSolid)
        QUELT_TEST_COPIED(samplerAnisotropy)
        QUELT_TEST_COPIED(textureCompressionETC2)
        QUELT_TEST_COPIED(textureCompressionASTC_LDR)
        QUELT_TEST_COPIED(textureCompressionBC)
        QUELT_TEST_COPIED(fragmentStoresAndAtomics)
        QUELT_TEST_COPIED(shaderTessellationAndGeometryPointSize)
        QUELT_TEST_COPIED(shaderImageGatherExtended)
        QUELT_TEST_COPIED(shaderStorageImageExtendedFormats)
        QUELT_TEST_COPIED(shaderStorageImageMultisample)
        QUELT_TEST_COPIED(shaderStorageImageReadWithoutFormat)
        QUELT_TEST_COPIED(shaderStorageImageWriteWithoutFormat)
        QUELT_TEST_COPIED(shaderUniformBufferArrayDynamicIndexing)
        QUELT_TEST_COPIED(shaderSampledImageArrayDynamicIndexing)
        QUELT_TEST_COPIED(shaderStorageBufferArrayDynamicIndexing)
        QUELT_TEST_COPIED(shaderStorageImageArrayDynamicIndexing)
        QUELT_TEST_COPIED(shaderClipDistance)
        QUELT_TEST_COPIED(shaderCullDistance)
        QUELT_TEST_COPIED(shaderFloat64)
        QUELT_TEST_COPIED(shaderInt64)
        QUELT_TEST_COPIED(shaderResourceResidency)
        QUELT_TEST_COPIED(shaderResourceMinLod)
        QUELT_TEST_COPIED(sparseBinding)
        QUELT_TEST_COPIED(sparseResidencyBuffer)
        QUELT_TEST_COPIED(sparseResidencyImage2D)
        QUELT_TEST_COPIED(sparseResidencyImage3D)
        QUELT_TEST_COPIED(sparseResidency2Samples)
        QUELT_TEST_COPIED(sparseResidency4Samples)
        QUELT_TEST_COPIED(sparseResidency8Samples)
        QUELT_TEST_COPIED(sparseResidency16Samples)
        QUELT_TEST_COPIED(sparseResidencyAliased)
    };
#undef QUELT_TEST_COPIED
    // Catches a row that is added or lost by mistake. A removed row would also fail below if its
    // feature is enabled, but not on a driver without it.
    ASSERT_EQ(sizeof(copied) / sizeof(copied[0]), 38u);
    // A copy of the enabled set from which the listed features are cleared; what is still on
    // afterwards was enabled without being in the table.
    VkPhysicalDeviceFeatures others = enabled;
    for (const Copied& feature : copied)
    {
        EXPECT_EQ(enabled.*feature.member, supported.*feature.member) << feature.name;
        others.*feature.member = VK_FALSE;
    }
    // The structure consists of VkBool32 members alone, so it can be walked as an array from its
    // first member. This also covers features that are not named here.
    const VkBool32* rest = &others.robustBufferAccess;
    for (size_t i = 0; i < sizeof(VkPhysicalDeviceFeatures) / sizeof(VkBool32); ++i)
        EXPECT_EQ(rest[i], VK_FALSE) << "feature " << i << " is not one of the copied ones";
    // Never enabled, even where the driver has them.
    EXPECT_EQ(enabled.fullDrawIndexUint32, VK_FALSE);
    EXPECT_EQ(enabled.multiDrawIndirect, VK_FALSE);
    EXPECT_EQ(enabled.dualSrcBlend, VK_FALSE);
    EXPECT_EQ(enabled.wideLines, VK_FALSE);
    EXPECT_EQ(enabled.shaderInt16, VK_FALSE);
    EXPECT_EQ(enabled.inheritedQueries, VK_FALSE);
    const VkBool32* flags = &enabled.robustBufferAccess;
    const VkBool32* driver = &supported.robustBufferAccess;
    // Both sets are counted over the whole structure, while the loop checks flag by flag that
    // nothing is enabled that the driver lacks.
    int on = 0;
    int driverOn = 0;
    for (size_t i = 0; i < sizeof(VkPhysicalDeviceFeatures) / sizeof(VkBool32); ++i)
    {
        on += flags[i] != VK_FALSE;
        driverOn += driver[i] != VK_FALSE;
        EXPECT_TRUE(flags[i] == VK_FALSE || driver[i] != VK_FALSE) << "feature " << i << " enabled unsupported";
    }
    EXPECT_LE(on, 38);
    EXPECT_GT(on, 0);
    // Holds only where the driver offers at least one feature that is left off; a driver with
    // nothing beyond the table would give equal counts.
    EXPECT_LT(on, driverOn) << "lavapipe offers some of the never-enabled ones";
}

TEST_F(VKContextDeviceTest, APreferredDeviceThatIsNotEnumeratedFallsBackToTheFirst)
{
    uint32_t count = 0;
    vkEnumeratePhysicalDevices(Context().instance, &count, nullptr);
    std::vector<VkPhysicalDevice> devices(count);
    vkEnumeratePhysicalDevices(Context().instance, &count, devices.data());
    // The fixture's device is destroyed before another is made, because CreateDevice stores its
    // result in the same context and the old handle would be lost.
    vkDestroyDevice(Context().device, nullptr);
    Context().device = VK_NULL_HANDLE;
    ConsoleCapture console;
    // The value 1 is a made-up handle that matches no enumerated device. It may only be compared,
    // never handed to the driver, so passing here also needs the fallback to happen before any
    // query.
    ASSERT_TRUE(VKContext::CreateDevice(Context().instance, reinterpret_cast<VkPhysicalDevice>(uintptr_t(0x1))));
    EXPECT_EQ(Context().physicalDevice, devices[0]);
    EXPECT_NE(Context().device, VK_NULL_HANDLE);
    vkDestroyDevice(Context().device, nullptr);
    Context().device = VK_NULL_HANDLE;
    // Now a real handle, the last one enumerated. On a machine with one device this is also the
    // first, so the preference is told from the fallback only where there are several.
    ASSERT_TRUE(VKContext::CreateDevice(Context().instance, devices.back()));
    EXPECT_EQ(Context().physicalDevice, devices.back());
}

TEST_F(VKContextDeviceTest, TheFixtureHearsALeakReportedAtTheDevicesDestruction)
{
    VkFenceCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    VkFence leaked = VK_NULL_HANDLE;
    ASSERT_EQ(vkCreateFence(Device(), &info, nullptr, &leaked), VK_SUCCESS);
    // Destroying a device while its fence is still alive is what the validation layer reports, so
    // the leak is heard here and not at the fence's creation.
    vkDestroyDevice(Device(), nullptr);
    // Clears the destroyed handle, so that later teardown does not find a device to destroy a
    // second time.
    Context().device = VK_NULL_HANDLE;
    EXPECT_GE(VulkanValidationMessages::Count(), 1);
    EXPECT_NE(VulkanValidationMessages::Texts().find("VkFence"), std::string::npos) << VulkanValidationMessages::Texts();
    // The messages were wanted, so they are removed before they can count against this test or a
    // later one.
    VulkanValidationMessages::Clear();
}

TEST_F(VKContextDeviceTest, AFailedInstanceCreationIsReportedAtItsCallSiteAndDetectionAnswers0)
{
    ScopedVulkanEntry<vkCreateInstance> create;
    // With the driver's creation failing, detection and CreateInstance both have to cope with the
    // error code and no instance.
    create.Inject(VK_ERROR_INITIALIZATION_FAILED);
    ConsoleCapture console;
    EXPECT_EQ(VKContext::DetectVulkan(), 0);
    EXPECT_EQ(VKContext::CreateInstance(), VK_NULL_HANDLE);
    // One call comes from detection, which makes an instance of its own, and one from
    // CreateInstance.
    EXPECT_EQ(ScopedVulkanEntry<vkCreateInstance>::Calls(), 2);
    // The expected text includes the position of the failing call in its source, so moving that
    // call means updating the text here; the device and layer tests have the same tie.
    const std::string line =
        "Vulkan error VK_ERROR_INITIALIZATION_FAILED (-3) file: Runtime/GfxDevice/vulkan/Context/VKContext, line: 302\n";
    const std::string log = console.Text();
    const size_t first = log.find(line);
    ASSERT_NE(first, std::string::npos) << log;
    // The second search starts just past the first hit, so the error must have been logged twice,
    // once for each attempt.
    EXPECT_NE(log.find(line, first + 1), std::string::npos) << log;
    EXPECT_NE(log.find("Vulkan detection: 0\n"), std::string::npos) << log;
}

TEST_F(VKContextDeviceTest, AFailedDeviceCreationIsReportedAndEndsTheCreationWithNone)
{
    // The working device goes first, so that a null handle after the failed creation really shows
    // that none was stored.
    vkDestroyDevice(Device(), nullptr);
    Context().device = VK_NULL_HANDLE;
    ScopedVulkanEntry<vkCreateDevice> create;
    create.Inject(VK_ERROR_DEVICE_LOST);
    ConsoleCapture console;
    EXPECT_FALSE(VKContext::CreateDevice(Context().instance, VK_NULL_HANDLE));
    EXPECT_EQ(Context().device, VK_NULL_HANDLE);
    EXPECT_NE(console.Text().find("Vulkan error VK_ERROR_DEVICE_LOST (-4) file: Runtime/GfxDevice/vulkan/Context/VKContext, line: 402\n"),
        std::string::npos)
        << console.Text();
}

TEST_F(VKContextDeviceTest, AFailedFillingEnumerationOfInstanceExtensionsOrLayersLeavesNoEntries)
{
    ShutDown();
    {
        ScopedVulkanEntry<vkEnumerateInstanceExtensionProperties> extensions;
        // The case wanted is a count that succeeds followed by a fill that fails: the array
        // already has its size, but its entries mean nothing.
        extensions.Inject(VK_ERROR_OUT_OF_HOST_MEMORY, 1);
        ConsoleCapture console;
        // Losing the extension list does not stop detection, which still answers 2 with a count of
        // 0 and nothing enabled.
        EXPECT_EQ(VKContext::DetectVulkan(), 2) << console.Text();
        EXPECT_GE(ScopedVulkanEntry<vkEnumerateInstanceExtensionProperties>::Calls(), 2);
        EXPECT_NE(console.Text().find("[Vulkan init] extensions: count=0\n"), std::string::npos) << console.Text();
        EXPECT_TRUE(GetVulkanContext().enabledInstanceExtensions.empty());
    }
    {
        ScopedVulkanEntry<vkEnumerateInstanceLayerProperties> layers;
        vkEnumerateInstanceLayerProperties = &EnumerateVulkanLayersAndFail;
        ScopedVulkanEntry<vkCreateInstance> create;
        // Instance creation is made to fail as well, so this block ends without an instance and
        // only the layer list is examined.
        create.Inject(VK_ERROR_LAYER_NOT_PRESENT);
        ScopedTestCommandLine commandLine({"-force-vulkan-layers"});
        ConsoleCapture console;
        EXPECT_EQ(VKContext::CreateInstance(), VK_NULL_HANDLE);
        EXPECT_TRUE(GetVulkanContext().enabledLayers.empty());
        EXPECT_NE(console.Text().find(
                      "Vulkan error VK_ERROR_OUT_OF_HOST_MEMORY (-1) file: Runtime/GfxDevice/vulkan/Context/VKContext, line: 274\n"),
            std::string::npos)
            << console.Text();
    }
    // Starts the next creation with an empty layer list, whatever the failed one left behind.
    GetVulkanContext().enabledLayers.clear();
    ASSERT_NO_FATAL_FAILURE(BringUp());
}

TEST_F(VKContextDeviceTest, AFailedFillingEnumerationOfDevicesOrDeviceExtensionsLeavesNoEntries)
{
    vkDestroyDevice(Device(), nullptr);
    Context().device = VK_NULL_HANDLE;
    {
        ScopedVulkanEntry<vkEnumerateDeviceExtensionProperties> extensions;
        extensions.Inject(VK_ERROR_OUT_OF_HOST_MEMORY, 1);
        ConsoleCapture console;
        // The device is still created without its extension list, but swapchain support is then
        // off, as the check below shows.
        ASSERT_TRUE(VKContext::CreateDevice(Context().instance, VK_NULL_HANDLE));
        EXPECT_NE(console.Text().find("[Vulkan init] extensions: count=0\n"), std::string::npos) << console.Text();
        EXPECT_FALSE(VKContext::IsDeviceExtensionEnabled("VK_KHR_swapchain"));
    }
    // The device made in the block above is destroyed before the next attempt, so the last check
    // sees null only if nothing new was stored.
    vkDestroyDevice(Device(), nullptr);
    Context().device = VK_NULL_HANDLE;
    ScopedVulkanEntry<vkEnumeratePhysicalDevices> devices;
    // Unlike a missing extension list, a failed device enumeration is fatal, since there is then
    // no physical device to create from.
    devices.Inject(VK_ERROR_INITIALIZATION_FAILED, 1);
    EXPECT_FALSE(VKContext::CreateDevice(Context().instance, VK_NULL_HANDLE));
    EXPECT_EQ(Context().device, VK_NULL_HANDLE);
}

TEST_F(VKContextDeviceTest, ForcedLayersPickTheCombinedLayerAloneOrTheInstalledIndividualOnesInOrder)
{
    // One row holds the layers the machine claims to have, whether the option is given, and the
    // names expected in exact order.
    struct Case
    {
        std::vector<std::string> installed;
        bool option;
        std::vector<std::string> enabled;
    };
    // First row: the combined layer is taken alone, although others are installed. Second: without
    // it the known layers are enabled in a fixed order, threading before image although image is
    // installed first, and VK_LAYER_OTHER is ignored. Third: without the option even the combined
    // layer stays off.
    const Case cases[] = {
        {{"VK_LAYER_LUNARG_image", "VK_LAYER_LUNARG_standard_validation", "VK_LAYER_GOOGLE_threading"}, true,
            {"VK_LAYER_LUNARG_standard_validation"}},
        {{"VK_LAYER_LUNARG_image", "VK_LAYER_GOOGLE_unique_objects", "VK_LAYER_GOOGLE_threading", "VK_LAYER_OTHER"}, true,
            {"VK_LAYER_GOOGLE_threading", "VK_LAYER_LUNARG_image", "VK_LAYER_GOOGLE_unique_objects"}},
        {{"VK_LAYER_LUNARG_standard_validation"}, false, {}},
    };
    ScopedVulkanEntry<vkEnumerateInstanceLayerProperties> layers;
    vkEnumerateInstanceLayerProperties = &EnumerateFakeVulkanLayers;
    // The fake layers have no extensions, and the instance is never really made.
    ScopedVulkanEntry<vkEnumerateInstanceExtensionProperties> extensions;
    ScopedVulkanEntry<vkCreateInstance> create;
    // The layer list is filled before vkCreateInstance is called and is kept when that fails, so
    // the choice can be read without any real layer being installed.
    create.Inject(VK_ERROR_LAYER_NOT_PRESENT);
    for (const Case& row : cases)
    {
        g_FakeLayers = row.installed;
        std::vector<std::string> arguments;
        if (row.option)
            arguments.push_back("-force-vulkan-layers");
        // Made anew for each row, so the option of one row does not reach the next.
        ScopedTestCommandLine commandLine(arguments);
        ConsoleCapture console;
        vkEnumerateInstanceExtensionProperties = &EnumerateNoInstanceExtensions;
        EXPECT_EQ(VKContext::CreateInstance(), VK_NULL_HANDLE);
        std::vector<std::string> enabled;
        std::string lines;
        for (const char* name : GetVulkanContext().enabledLayers)
        {
            enabled.push_back(name);
            // Joins the expected log lines into one text; finding it whole below proves that the
            // lines are adjacent and in the order of the list.
            lines += std::string("[Vulkan init] layer enabled: ") + name + "\n";
        }
        EXPECT_EQ(enabled, row.enabled);
        // Compares two truths: the log has no layer line exactly when the row expects no layer.
        EXPECT_EQ(console.Text().find("[Vulkan init] layer enabled:") == std::string::npos, row.enabled.empty());
        if (!lines.empty())
        {
            EXPECT_NE(console.Text().find(lines), std::string::npos) << console.Text();
        }
    }
    // The names stay in the global context after the failed creations, so they are removed before
    // another test reads them.
    GetVulkanContext().enabledLayers.clear();
}

TEST(VKContextExtensions, TheEnabledListFollowsTheDriversOrderOnceAndLogsEachOfferedName)
{
    // Two names are offered twice, one of them requested and one not, and the requested order
    // differs from the offered one.
    const dynamic_array<VkExtensionProperties> available =
        OfferedExtensions({"VK_B", "VK_UNASKED", "VK_A", "VK_B", "VK_UNASKED"});
    const dynamic_array<core::string> requested = RequestedNames({"VK_A", "VK_MISSING", "VK_B"});
    dynamic_array<const char*> enabled;
    // An entry from earlier must be gone afterwards, so the function has to replace the list and
    // not append to it.
    enabled.push_back("stale");
    ConsoleCapture console;
    VKContext::EnableAvailableExtensions(available, requested, enabled);
    ASSERT_EQ(enabled.size(), 2u);
    EXPECT_STREQ(enabled[0], "VK_B");
    EXPECT_STREQ(enabled[1], "VK_A");
    // Compares addresses, not text: sharing the request's storage would tie the enabled name to
    // the life of the request.
    EXPECT_NE(enabled[0], requested[2].c_str()) << "a copy of the name, not the request's own string";
    // The count is 5 but only four name lines follow. The second VK_B is already enabled and is
    // passed over silently, while VK_UNASKED, which is never enabled, is logged both times.
    EXPECT_EQ(console.Text(),
        "[Vulkan init] extensions: count=5\n"
        "[Vulkan init] extensions: name=VK_B, enabled=1\n"
        "[Vulkan init] extensions: name=VK_UNASKED, enabled=0\n"
        "[Vulkan init] extensions: name=VK_A, enabled=1\n"
        "[Vulkan init] extensions: name=VK_UNASKED, enabled=0\n");
}

TEST(VKContextExtensions, TheEnabledNamesStayReadableWhenTheirRequestsMoveOrGo)
{
    // A short name lives inside its string, which moves with the list's block; a long one lives
    // in a block of its own, which goes with its request.
    const char* const names[] = {"VK_A", "VK_TEST_a_name_too_long_to_live_inside"};
    for (const char* name : names)
    {
        for (const bool withdrawn : {false, true})
        {
            SCOPED_TRACE(std::string(name) + (withdrawn ? ": request withdrawn" : ": request list grown"));
            const dynamic_array<VkExtensionProperties> available = OfferedExtensions({name});
            dynamic_array<core::string> requested = RequestedNames({name});
            dynamic_array<const char*> enabled;
            ConsoleCapture console;
            VKContext::EnableAvailableExtensions(available, requested, enabled);
            ASSERT_EQ(enabled.size(), 1u);
            if (withdrawn)
            {
                // Clearing destroys the strings, and shrinking then asks the list to give up its
                // block, so neither kind of name keeps its old storage.
                requested.clear();
                requested.shrink_to_fit();
            }
            else
            {
                const core::string* block = requested.data();
                // Grows the list until its block has a new address, which does not depend on how
                // the array chooses its capacity.
                while (requested.data() == block)
                    requested.push_back(core::string("VK_TEST_later"));
            }
            // Reads the text after its request has moved or gone, which works only if the name has
            // storage of its own.
            EXPECT_STREQ(enabled[0], name);
        }
    }
}

TEST_F(VKContextDeviceTest, TheContextsEnabledNamesSurviveRequestsThatGrowTheListsAfterItsCreation)
{
    // What the context enabled, read before and after the process's lists reallocate.
    const auto enabledNames = [this]
    {
        // The prefixes keep an instance name and a device name apart in the one set. The names are
        // copied as text, so a later change in the pointed-to memory would show.
        std::set<std::string> names;
        for (const char* name : Context().enabledInstanceExtensions)
            names.insert(std::string("instance ") + name);
        for (const char* name : Context().enabledDeviceExtensions)
            names.insert(std::string("device ") + name);
        return names;
    };
    const std::set<std::string> atCreation = enabledNames();
    ASSERT_EQ(atCreation.count("instance VK_KHR_surface"), 1u);
    ASSERT_EQ(atCreation.count("device VK_KHR_swapchain"), 1u);

    dynamic_array<core::string>& instanceRequests = GetRequestedInstanceExtensions();
    dynamic_array<core::string>& deviceRequests = GetRequestedDeviceExtensions();
    const size_t instanceBefore = instanceRequests.size();
    const size_t deviceBefore = deviceRequests.size();
    const core::string* instanceBlock = instanceRequests.data();
    const core::string* deviceBlock = deviceRequests.data();
    char name[32];
    // Goes on until both lists have moved. The number makes each name new, because a repeated name
    // is not added and the lists would then never grow.
    for (int i = 0; instanceRequests.data() == instanceBlock || deviceRequests.data() == deviceBlock; ++i)
    {
        std::snprintf(name, sizeof(name), "VK_TEST_later_%d", i);
        VKContext::AddInstanceExtension(name);
        VKContext::AddDeviceExtension(name);
    }
    // The same comparison as at creation, now that the blocks which held the original requests
    // have been replaced.
    EXPECT_EQ(enabledNames(), atCreation);
    EXPECT_TRUE(VKContext::IsInstanceExtensionEnabled("VK_KHR_surface"));
    EXPECT_TRUE(VKContext::IsInstanceExtensionEnabled("VK_KHR_display"));
    EXPECT_TRUE(VKContext::IsDeviceExtensionEnabled("VK_KHR_swapchain"));

    // The test's names go again, so that later contexts are made as usual; the context's own
    // names are not theirs to take.
    while (instanceRequests.size() > instanceBefore)
        instanceRequests.pop_back();
    while (deviceRequests.size() > deviceBefore)
        deviceRequests.pop_back();
    EXPECT_EQ(enabledNames(), atCreation);
}

TEST(VKContextExtensions, RequestsAreKeptOnceAndCompareWholeNames)
{
    // The list is the process's: the test's names (its last entries) go again at its end, so that
    // a later device, or this test run again, finds the list as it was.
    const size_t before = GetRequestedDeviceExtensions().size();
    VKContext::AddDeviceExtension("VK_TEST_requested_twice");
    VKContext::AddDeviceExtension("VK_TEST_requested_twice");
    VKContext::AddDeviceExtension("VK_TEST_requested");
    // Three requests but two names: the repeated one is kept once, and the shorter one is new
    // although it is the beginning of the other.
    EXPECT_EQ(GetRequestedDeviceExtensions().size(), before + 2);
    EXPECT_TRUE(ListContainsString(GetRequestedDeviceExtensions(), core::string("VK_TEST_requested")));
    // A mere prefix of a stored name must not match.
    EXPECT_FALSE(ListContainsString(GetRequestedDeviceExtensions(), core::string("VK_TEST_request")));
    EXPECT_FALSE(ListContainsString(dynamic_array<core::string>(), core::string("")));
    while (GetRequestedDeviceExtensions().size() > before)
        GetRequestedDeviceExtensions().pop_back();
}

TEST(VKContextSwapChain, TheEntriesLogAndForwardToTheCoreDeviceOnceOneIsInstalled)
{
    // Records what reaches it: the last width, sample count and resize width, and the number of
    // saves, so that forwarding can be told from logging.
    struct Target : VulkanSwapChainTarget
    {
        bool ResetSwapChain(const VulkanSwapChainParameters& parameters, int samples) override
        {
            width = parameters.width;
            this->samples = samples;
            return true;
        }
        void ResizeSwapChain(int w, int) override { resized = w; }
        void SavePipelineCache() override { ++saved; }
        int width = 0;
        int samples = 0;
        int resized = 0;
        int saved = 0;
    } target;
    VulkanSwapChainParameters parameters;
    parameters.width = 640;
    parameters.height = 480;
    ConsoleCapture console;
    // With no target the reset still logs its line but answers false, while the resize and the
    // save have no effect.
    EXPECT_FALSE(InitializeOrResetSwapChain(parameters)) << "no core device yet";
    ResizeSwapChain(10, 10);
    SavePipelineCache();
    SetVulkanSwapChainTarget(&target);
    EXPECT_TRUE(InitializeOrResetSwapChain(parameters, 4));
    EXPECT_TRUE(InitializeOrResetSwapChain(parameters));
    ResizeSwapChain(320, 200);
    SavePipelineCache();
    // The target lives on this test's stack, so it must be taken out before the function returns
    // or the global pointer would dangle.
    SetVulkanSwapChainTarget(nullptr);
    EXPECT_EQ(target.width, 640);
    // The second reset names no sample count and overwrites the earlier 4, so this checks the
    // default of 1.
    EXPECT_EQ(target.samples, 1);
    EXPECT_EQ(target.resized, 320);
    // Two saves were asked for, but the first came before a target was installed and is not caught
    // up later.
    EXPECT_EQ(target.saved, 1);
    // The whole text is compared: one line for each of the three resets, the refused one included,
    // and none for resizing or saving.
    EXPECT_EQ(console.Text(), "InitializeOrResetSwapChain 640x480 samples=1\nInitializeOrResetSwapChain 640x480 samples=4\n"
                              "InitializeOrResetSwapChain 640x480 samples=1\n");
}

TEST(VKContextDetection, InAProcessThatAsksForNothingElseOnlyTheThreeWindowSystemExtensionsAreEnabled)
{
    // The failing start value makes the test fail if the child could not be started. A child is
    // needed because the request lists belong to the process, where the device tests also ask for
    // the debug-utils extension.
    int status = -1;
    const std::string output = RunVulkanRunnerChild("VKContextChild.DISABLED_DetectAndCreate", "", &status);
    EXPECT_EQ(status, 0) << output;
    // An exit status of 0 could also come from a filter that matches nothing, so this line proves
    // that one test really ran and passed.
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    ExpectNoPrintedLayerMessage(output);
}

TEST(VKContextDetection, WithoutADriverDetectionAnswers0)
{
    int status = -1;
    // The variable tells the Vulkan loader which driver manifests to use. A path that does not
    // exist leaves it with no driver, and only in the child, so the other tests keep theirs.
    const std::string output = RunVulkanRunnerChild("VKContextChild.DISABLED_NoDevice",
        "VK_ICD_FILENAMES=/nonexistent/quelt_missing_icd.json", &status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    ExpectNoPrintedLayerMessage(output);
}

// Children of the tests above, each in a fresh process.
TEST(VKContextChild, DISABLED_DetectAndCreate)
{
    SetVulkanValidationEnvironment();
    ConsoleCapture console;
    ASSERT_EQ(VKContext::DetectVulkan(), 2);
    ASSERT_NE(CreateVulkanContext(), nullptr);
    const std::string log = console.Text();
    size_t at = 0;
    const std::set<std::string> three = {"VK_KHR_surface", "VK_KHR_xlib_surface", "VK_KHR_display"};
    // The first read takes the detection block and the next one the creation block, so the exact
    // three names are checked for both. Debug-utils appearing here would mean that something in
    // the process asked for it.
    EXPECT_EQ(EnabledInBlock(log, at), three) << log;
    EXPECT_EQ(EnabledInBlock(log, at), three) << log;
    EXPECT_EQ(GetVulkanContext().enabledInstanceExtensions.size(), 3u);
    DestroyVulkanContext();
}

TEST(VKContextChild, DISABLED_NoDevice)
{
    SetVulkanValidationEnvironment();
    ConsoleCapture console;
    EXPECT_EQ(VKContext::DetectVulkan(), 0);
    EXPECT_NE(console.Text().find("Vulkan detection: 0\n"), std::string::npos) << console.Text();
    // Creation must answer with null when there is no driver, and the destroy that follows must
    // cope with a context that was never completed.
    EXPECT_EQ(CreateVulkanContext(), nullptr);
    DestroyVulkanContext();
}
