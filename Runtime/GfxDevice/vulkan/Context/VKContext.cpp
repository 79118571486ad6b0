/*
 * Brings up and tears down one process-wide Vulkan instance, device and queue, and hands
 * swap-chain calls on to whichever target is installed. Extension names are first gathered in
 * request lists, then matched against what the driver reports, and only the matches reach the
 * create calls. Creation runs in a fixed order: library, instance, device functions, device,
 * format query. Each stage uses what the one before left behind, and a failure ends the run with
 * null. Detection goes through the same instance creation, so it too rewrites the shared layer and
 * instance extension lists.
 */
#include "Runtime/GfxDevice/vulkan/Context/VKContext.h"

#include "Runtime/GfxDevice/vulkan/Images/VKFormatCapabilities.h"

#include <cstring>
#include <functional>
#include <set>
#include <string>

#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Core/Plugins/DynamicLibrary.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Core/Services/SeamSlot.h"
#include "Runtime/GfxDevice/vulkan/Context/VKResultNames.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Player/Startup/GfxRenderer.h"
#include "Runtime/Memory/Startup/CommandLine.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"

namespace
{
const char kContextUnit[] = "Runtime/GfxDevice/vulkan/Context/VKContext";

// Call-site numbers of the error line; each names one call.
constexpr int kLayerEnumerationSite = 274;
constexpr int kCreateInstanceSite = 302;
constexpr int kCreateDeviceSite = 402;

// The static methods of VKContext write to this object directly, so there is a single set of lists
// and handles however they are called.
VKContext g_VulkanContext;

// The entries a filling enumeration call wrote: all it counted on success or VK_INCOMPLETE, none
// when it failed (the array then holds nothing the driver wrote).
uint32_t EnumeratedCount(VkResult result, uint32_t count)
{
    // The filling call overwrites the count with what it wrote. With room for 8 entries and 5
    // written, VK_SUCCESS gives 5. VK_INCOMPLETE means the array was too small for everything, yet
    // the entries in it are valid. Any other result gives 0.
    return result == VK_SUCCESS || result == VK_INCOMPLETE ? count : 0;
}

dynamic_array<core::string>* g_RequestedInstanceExtensions = nullptr;
dynamic_array<core::string>* g_RequestedDeviceExtensions = nullptr;

// The strings the enabled extension lists point at, each distinct name once. A request list
// relocates its strings when it grows (a short name lives inside its string) and a withdrawn
// request frees its own, so the enabled lists, read for as long as the context lives, never point
// into the requests: a set's strings stay where they are until the set goes.
using EnabledExtensionNames = std::set<core::string, std::less<core::string>, stl_allocator<core::string, kMemGfxDevice>>;
EnabledExtensionNames* g_EnabledExtensionNames = nullptr;

// Serves both as the start-up callback and as on-demand creation from the getters. Each object is
// made only while its pointer is null, so names requested before the callback runs survive it.
void CreateRequestedExtensionLists(void*)
{
    if (g_RequestedInstanceExtensions == nullptr)
        g_RequestedInstanceExtensions = new dynamic_array<core::string>(kMemGfxDevice);
    if (g_RequestedDeviceExtensions == nullptr)
        g_RequestedDeviceExtensions = new dynamic_array<core::string>(kMemGfxDevice);
    if (g_EnabledExtensionNames == nullptr)
        g_EnabledExtensionNames = new EnabledExtensionNames();
}

// Nulling each pointer after its delete lets a later getter call build fresh lists instead of
// reading freed ones. The layer list needs no clearing here, because its entries point at
// constants of this file and not at the kept names.
void DestroyRequestedExtensionLists(void*)
{
    delete g_RequestedInstanceExtensions;
    g_RequestedInstanceExtensions = nullptr;
    delete g_RequestedDeviceExtensions;
    g_RequestedDeviceExtensions = nullptr;
    // The context's lists point at these names: they go with them.
    g_VulkanContext.enabledInstanceExtensions.clear();
    g_VulkanContext.enabledDeviceExtensions.clear();
    // Goes after both enabled lists are emptied; the other order would leave them holding pointers
    // into freed strings for a moment.
    delete g_EnabledExtensionNames;
    g_EnabledExtensionNames = nullptr;
}

// The kept copy of a requested name, there until the process's cleanup.
const char* KeptExtensionName(const core::string& name)
{
    CreateRequestedExtensionLists(nullptr);
    // emplace yields the element whether it was inserted now or was there before, so asking twice
    // for one name gives the same pointer and the set does not grow with repeated creations.
    return g_EnabledExtensionNames->emplace(name.c_str(), name.size(), kMemGfxDevice).first->c_str();
}

RegisterRuntimeInitializeAndCleanup s_RequestedExtensionLists(&CreateRequestedExtensionLists,
    &DestroyRequestedExtensionLists, 0);

// Constant initialization makes the slot null before any static constructor runs, so an early
// swap-chain call finds no target rather than an unset value.
constinit SeamSlot<VulkanSwapChainTarget*> g_VulkanSwapChainTarget{nullptr};

// The validation layers "-force-vulkan-layers" turns on when the combined one is not installed.
const char* const kIndividualValidationLayers[] = {
    "VK_LAYER_GOOGLE_threading",
    "VK_LAYER_LUNARG_parameter_validation",
    "VK_LAYER_LUNARG_object_tracker",
    "VK_LAYER_LUNARG_core_validation",
    "VK_LAYER_LUNARG_device_limits",
    "VK_LAYER_LUNARG_image",
    "VK_LAYER_LUNARG_swapchain",
    "VK_LAYER_GOOGLE_unique_objects",
};
const char kStandardValidationLayer[] = "VK_LAYER_LUNARG_standard_validation";

// A repeated request changes nothing. CreateInstance relies on this: it adds its own names on
// every call, so detection followed by real creation still leaves "VK_KHR_surface" in the list
// once.
void AppendRequestedExtensionName(dynamic_array<core::string>& list, const char* name)
{
    const core::string text(name, kMemGfxDevice);
    if (!ListContainsString(list, text))
        list.push_back(text);
}

// Compares characters, not addresses: a caller's literal and the kept copy of the same name are
// different pointers. An empty list answers false.
bool EnabledListHoldsName(const dynamic_array<const char*>& list, const char* name)
{
    for (const char* entry : list)
    {
        if (std::strcmp(entry, name) == 0)
            return true;
    }
    return false;
}

// Rebuilds the layer list from scratch, since it runs again for every instance made. The installed
// layers are listed, and a failed listing reported, even when the command-line switch is absent;
// the list then stays empty.
void EnableRequestedVulkanLayers()
{
    g_VulkanContext.enabledLayers.clear();
    uint32_t count = 0;
    vkEnumerateInstanceLayerProperties(&count, nullptr);
    dynamic_array<VkLayerProperties> layers(kMemTempAlloc);
    layers.resize_uninitialized(count);
    if (count > 0)
    {
        const VkResult listed = vkEnumerateInstanceLayerProperties(&count, layers.data());
        CheckVkResult(listed, kContextUnit, kLayerEnumerationSite);
        // Cuts the array to the entries really written, so the loop below never reads
        // uninitialized properties after a failed or shortened listing.
        layers.resize_uninitialized(EnumeratedCount(listed, count));
    }
    if (!HasARGV("force-vulkan-layers"))
        return;
    std::set<std::string> installed;
    for (const VkLayerProperties& layer : layers)
        installed.insert(layer.layerName);
    // The combined layer is used alone when installed. The address of the constant is stored, not
    // layer.layerName, because the properties array is gone at return while the list is read again
    // when the device is created.
    if (installed.count(kStandardValidationLayer) != 0)
        g_VulkanContext.enabledLayers.push_back(kStandardValidationLayer);
    else
    {
        // Layers keep the order of the table, and those not installed are skipped: with only the
        // first and last present, the list becomes "VK_LAYER_GOOGLE_threading",
        // "VK_LAYER_GOOGLE_unique_objects". Asking Vulkan for an absent layer would make instance
        // creation fail.
        for (const char* name : kIndividualValidationLayers)
        {
            if (installed.count(name) != 0)
                g_VulkanContext.enabledLayers.push_back(name);
        }
    }
    for (const char* name : g_VulkanContext.enabledLayers)
        PrintConsole("[Vulkan init] layer enabled: %s\n", name);
}

// The physical devices of the instance; empty when there are none.
dynamic_array<VkPhysicalDevice> ListPhysicalDevices(VkInstance instance)
{
    dynamic_array<VkPhysicalDevice> devices(kMemTempAlloc);
    uint32_t count = 0;
    vkEnumeratePhysicalDevices(instance, &count, nullptr);
    devices.resize_uninitialized(count);
    if (count > 0)
    {
        const VkResult listed = vkEnumeratePhysicalDevices(instance, &count, devices.data());
        // A failed listing shrinks this to empty, so the caller treats it the same as an instance
        // without devices.
        devices.resize_uninitialized(EnumeratedCount(listed, count));
    }
    return devices;
}

// The 38 features copied from what the device supports; every other feature stays off.
VkPhysicalDeviceFeatures ChooseEnabledDeviceFeatures(const VkPhysicalDeviceFeatures& supported)
{
    // Starts with everything off. Values are copied rather than set to true because vkCreateDevice
    // refuses a feature the device lacks. A feature not named below, such as multiViewport, stays
    // off even on a device that supports it; code needing one must add it here.
    VkPhysicalDeviceFeatures enabled = {};
#define QUELT_VK_COPY_FEATURE(name) enabled.name = supported.name;
    QUELT_VK_COPY_FEATURE(robustBufferAccess)
    QUELT_VK_COPY_FEATURE(imageCubeArray)
    QUELT_VK_COPY_FEATURE(independentBlend)
    QUELT_VK_COPY_FEATURE(geometryShader)
    QUELT_VK_COPY_FEATURE(tessellationShader)
    QUELT_VK_COPY_FEATURE(logicOp)
    QUELT_VK_COPY_FEATURE(depthClamp)
    QUELT_VK_COPY_FEATURE(fillModeNonSolid)
    QUELT_VK_COPY_FEATURE(samplerAnisotropy)
    QUELT_VK_COPY_FEATURE(textureCompressionETC2)
    QUELT_VK_COPY_FEATURE(textureCompressionASTC_LDR)
    QUELT_VK_COPY_FEATURE(textureCompressionBC)
    QUELT_VK_COPY_FEATURE(fragmentStoresAndAtomics)
    QUELT_VK_COPY_FEATURE(shaderTessellationAndGeometryPointSize)
    QUELT_VK_COPY_FEATURE(shaderImageGatherExtended)
    QUELT_VK_COPY_FEATURE(shaderStorageImageExtendedFormats)
    QUELT_VK_COPY_FEATURE(shaderStorageImageMultisample)
    QUELT_VK_COPY_FEATURE(shaderStorageImageReadWithoutFormat)
    QUELT_VK_COPY_FEATURE(shaderStorageImageWriteWithoutFormat)
    QUELT_VK_COPY_FEATURE(shaderUniformBufferArrayDynamicIndexing)
    QUELT_VK_COPY_FEATURE(shaderSampledImageArrayDynamicIndexing)
    QUELT_VK_COPY_FEATURE(shaderStorageBufferArrayDynamicIndexing)
    QUELT_VK_COPY_FEATURE(shaderStorageImageArrayDynamicIndexing)
    QUELT_VK_COPY_FEATURE(shaderClipDistance)
    QUELT_VK_COPY_FEATURE(shaderCullDistance)
    QUELT_VK_COPY_FEATURE(shaderFloat64)
    QUELT_VK_COPY_FEATURE(shaderInt64)
    QUELT_VK_COPY_FEATURE(shaderResourceResidency)
    QUELT_VK_COPY_FEATURE(shaderResourceMinLod)
    QUELT_VK_COPY_FEATURE(sparseBinding)
    QUELT_VK_COPY_FEATURE(sparseResidencyBuffer)
    QUELT_VK_COPY_FEATURE(sparseResidencyImage2D)
    QUELT_VK_COPY_FEATURE(sparseResidencyImage3D)
    QUELT_VK_COPY_FEATURE(sparseResidency2Samples)
    QUELT_VK_COPY_FEATURE(sparseResidency4Samples)
    QUELT_VK_COPY_FEATURE(sparseResidency8Samples)
    QUELT_VK_COPY_FEATURE(sparseResidency16Samples)
    QUELT_VK_COPY_FEATURE(sparseResidencyAliased)
#undef QUELT_VK_COPY_FEATURE
    return enabled;
}
} // namespace

// Creates the lists if needed, so it may be called before the start-up callback has run. The
// reference is valid until the cleanup callback deletes the list.
dynamic_array<core::string>& GetRequestedInstanceExtensions()
{
    CreateRequestedExtensionLists(nullptr);
    return *g_RequestedInstanceExtensions;
}

dynamic_array<core::string>& GetRequestedDeviceExtensions()
{
    CreateRequestedExtensionLists(nullptr);
    return *g_RequestedDeviceExtensions;
}

VKContext::VKContext()
    : enabledLayers(kMemGfxDevice), enabledInstanceExtensions(kMemGfxDevice), enabledDeviceExtensions(kMemGfxDevice)
{
}

VKContext& GetVulkanContext()
{
    return g_VulkanContext;
}

// Sizes are compared first, so memcmp reads only as many bytes as both strings have: "abc" against
// "abcd" is rejected without looking at the bytes.
bool ListContainsString(const dynamic_array<core::string>& list, const core::string& text)
{
    for (const core::string& entry : list)
    {
        if (entry.size() == text.size() && std::memcmp(entry.c_str(), text.c_str(), text.size()) == 0)
            return true;
    }
    return false;
}

void AppendInstanceExtensions(const char* layerName, dynamic_array<VkExtensionProperties>& list)
{
    uint32_t count = 0;
    vkEnumerateInstanceExtensionProperties(layerName, &count, nullptr);
    if (count == 0)
        return;
    // New entries go behind the existing ones. With 10 in the list and 3 reported, the list grows
    // to 13 and the driver writes from index 10; if it wrote only 2, the list ends at 12, and if
    // it failed, back at 10.
    const size_t start = list.size();
    if (list.capacity() < start + count)
        list.reserve(start + count);
    list.resize_uninitialized(start + count);
    // data() has to be read after the resize, since growing the list may move its storage.
    const VkResult listed = vkEnumerateInstanceExtensionProperties(layerName, &count, list.data() + start);
    list.resize_uninitialized(start + EnumeratedCount(listed, count));
}

// Walks the offered names and looks each up among the requests. A requested name the driver lacks
// is simply left out and no error is returned, so code depending on an extension has to ask
// whether it was enabled.
void VKContext::EnableAvailableExtensions(const dynamic_array<VkExtensionProperties>& available,
    const dynamic_array<core::string>& requested, dynamic_array<const char*>& enabled)
{
    enabled.clear();
    PrintConsole("[Vulkan init] extensions: count=%d\n", static_cast<int>(available.size()));
    for (const VkExtensionProperties& extension : available)
    {
        // A name the driver reported twice is enabled and logged once.
        if (EnabledListHoldsName(enabled, extension.extensionName))
            continue;
        bool appended = false;
        // The loop does not stop at a match, so it counts on `requested` holding each name once; a
        // duplicate there would be enabled twice. Adding through AppendRequestedExtensionName
        // keeps that rule.
        for (const core::string& name : requested)
        {
            if (std::strcmp(name.c_str(), extension.extensionName) == 0)
            {
                enabled.push_back(KeptExtensionName(name));
                appended = true;
            }
        }
        PrintConsole("[Vulkan init] extensions: name=%s, enabled=%d\n", extension.extensionName, appended ? 1 : 0);
    }
}

// Takes effect at the next CreateInstance; an instance that already exists does not change.
void VKContext::AddInstanceExtension(const char* name)
{
    AppendRequestedExtensionName(GetRequestedInstanceExtensions(), name);
}

// Must come before the extension matching in CreateDevice to have an effect on that device.
void VKContext::AddDeviceExtension(const char* name)
{
    AppendRequestedExtensionName(GetRequestedDeviceExtensions(), name);
}

// Answers from the list the latest CreateDevice filled, so before the first one it is false for
// any name, requested or not.
bool VKContext::IsDeviceExtensionEnabled(const char* name)
{
    return EnabledListHoldsName(g_VulkanContext.enabledDeviceExtensions, name);
}

// DetectVulkan refills this list as well, so the answer reflects the latest instance attempt,
// including a throw-away one.
bool VKContext::IsInstanceExtensionEnabled(const char* name)
{
    return EnabledListHoldsName(g_VulkanContext.enabledInstanceExtensions, name);
}

bool VKContext::IsLayerEnabled(const char* name)
{
    return EnabledListHoldsName(g_VulkanContext.enabledLayers, name);
}

// Returns the handle without storing it: CreateVulkanContext keeps it in the context, DetectVulkan
// destroys it. The layer and extension lists, however, are written to the shared context in both
// cases.
VkInstance VKContext::CreateInstance()
{
    VkApplicationInfo application = {};
    application.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    application.pApplicationName = "Quelt";
    application.applicationVersion = 1;
    application.pEngineName = "Quelt";
    application.engineVersion = 1;
    application.apiVersion = VK_MAKE_VERSION(1, 0, 0);

    // Layers are settled first because the extension listing below also asks each enabled layer
    // for the extensions it adds.
    EnableRequestedVulkanLayers();

    dynamic_array<VkExtensionProperties> available(kMemTempAlloc);
    AppendInstanceExtensions(nullptr, available);
    for (const char* layer : g_VulkanContext.enabledLayers)
        AppendInstanceExtensions(layer, available);

    // The XR device's runtime asks for its instance and device extensions now, while both can
    // still be enabled.
    GetVRDeviceInterface().GetGraphicsExtensions(kGfxRendererVulkan);
    AddInstanceExtension("VK_KHR_surface");
    AddInstanceExtension("VK_KHR_display");
    AddInstanceExtension("VK_KHR_xlib_surface");
    // Has to follow every request above, since the matching happens once per instance. A surface
    // extension the driver does not offer drops out here instead of making vkCreateInstance fail.
    EnableAvailableExtensions(available, GetRequestedInstanceExtensions(), g_VulkanContext.enabledInstanceExtensions);

    VkInstanceCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    info.pApplicationInfo = &application;
    info.enabledLayerCount = static_cast<uint32_t>(g_VulkanContext.enabledLayers.size());
    // An empty list is passed as a null pointer with a count of 0, so the result does not depend
    // on what data() gives for a list without storage.
    info.ppEnabledLayerNames = g_VulkanContext.enabledLayers.empty() ? nullptr : g_VulkanContext.enabledLayers.data();
    info.enabledExtensionCount = static_cast<uint32_t>(g_VulkanContext.enabledInstanceExtensions.size());
    info.ppEnabledExtensionNames =
        g_VulkanContext.enabledInstanceExtensions.empty() ? nullptr : g_VulkanContext.enabledInstanceExtensions.data();
    VkInstance instance = VK_NULL_HANDLE;
    const VkResult created = vkCreateInstance(&info, nullptr, &instance);
    if (created != VK_SUCCESS)
    {
        CheckVkResult(created, kContextUnit, kCreateInstanceSite);
        return VK_NULL_HANDLE;
    }
#if defined(__SANITIZE_ADDRESS__)
    // The loader unloads the driver and the layers with the last instance, before the leak check
    // at exit, which could then not tell their own allocations (suppressed by library name) from
    // the engine's. With an instance they are loaded: they stay.
    KeepGraphicsDriverLibrariesLoaded();
#endif
    return instance;
}

// Works in stages that each fill the context: physical device, queue family, features, extensions,
// then device and queue. A false return can therefore leave the earlier fields set, while `device`
// is usable only after true.
bool VKContext::CreateDevice(VkInstance instance, VkPhysicalDevice preferred)
{
    const dynamic_array<VkPhysicalDevice> devices = ListPhysicalDevices(instance);
    if (devices.empty())
        return false;
    // The first device is the default and the loop replaces it only on a match. With devices A and
    // B, preferring B picks B; preferring null or an unlisted handle picks A.
    g_VulkanContext.physicalDevice = devices[0];
    for (VkPhysicalDevice device : devices)
    {
        if (preferred != VK_NULL_HANDLE && device == preferred)
            g_VulkanContext.physicalDevice = device;
    }

    uint32_t familyCount = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(g_VulkanContext.physicalDevice, &familyCount, nullptr);
    dynamic_array<VkQueueFamilyProperties> families(kMemTempAlloc);
    families.resize_uninitialized(familyCount);
    if (familyCount > 0)
        vkGetPhysicalDeviceQueueFamilyProperties(g_VulkanContext.physicalDevice, &familyCount, families.data());
    // The marker stays when the loop finds nothing, and is tested before any queue is requested.
    // With families of compute only, graphics with compute, and graphics only, the loop stops at
    // index 1.
    g_VulkanContext.queueFamilyIndex = 0xFFFFFFFFu;
    for (uint32_t i = 0; i < familyCount; ++i)
    {
        if (families[i].queueFlags & VK_QUEUE_GRAPHICS_BIT)
        {
            g_VulkanContext.queueFamilyIndex = i;
            break;
        }
    }

    VkPhysicalDeviceFeatures supported = {};
    vkGetPhysicalDeviceFeatures(g_VulkanContext.physicalDevice, &supported);
    // Kept in the context because the create info below points at it, and so that later code can
    // see which features were really turned on.
    g_VulkanContext.enabledFeatures = ChooseEnabledDeviceFeatures(supported);

    uint32_t extensionCount = 0;
    vkEnumerateDeviceExtensionProperties(g_VulkanContext.physicalDevice, nullptr, &extensionCount, nullptr);
    dynamic_array<VkExtensionProperties> available(kMemTempAlloc);
    available.resize_uninitialized(extensionCount);
    if (extensionCount > 0)
    {
        const VkResult listed =
            vkEnumerateDeviceExtensionProperties(g_VulkanContext.physicalDevice, nullptr, &extensionCount, available.data());
        available.resize_uninitialized(EnumeratedCount(listed, extensionCount));
    }
    AddDeviceExtension("VK_KHR_swapchain");
    AddDeviceExtension("VK_KHR_sampler_mirror_clamp_to_edge");
    // A Vulkan 1.0 device makes a 3D image whose slices a framebuffer can take (2D views of one
    // depth slice) only with this extension: without it a 3D render texture binds no slice.
    AddDeviceExtension(VK_KHR_MAINTENANCE_1_EXTENSION_NAME);
    // Matches against the device's own extensions, not the instance's. A missing one, even
    // "VK_KHR_swapchain", does not stop creation; it is just absent from the enabled list.
    EnableAvailableExtensions(available, GetRequestedDeviceExtensions(), g_VulkanContext.enabledDeviceExtensions);

    // Without a graphics family there is no queue to ask for: the index must never reach the driver.
    if (g_VulkanContext.queueFamilyIndex == 0xFFFFFFFFu)
        return false;

    // A local is enough, as the driver reads the array during vkCreateDevice. Its length must
    // equal queueCount, so asking for more queues means supplying more priorities.
    const float priority = 0.0f;
    VkDeviceQueueCreateInfo queueInfo = {};
    queueInfo.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
    queueInfo.queueFamilyIndex = g_VulkanContext.queueFamilyIndex;
    queueInfo.queueCount = 1;
    queueInfo.pQueuePriorities = &priority;

    VkDeviceCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    info.queueCreateInfoCount = 1;
    info.pQueueCreateInfos = &queueInfo;
    // Vulkan has deprecated device-level layers and newer implementations ignore them; older ones
    // get the same list the instance was made with.
    info.enabledLayerCount = static_cast<uint32_t>(g_VulkanContext.enabledLayers.size());
    info.ppEnabledLayerNames = g_VulkanContext.enabledLayers.empty() ? nullptr : g_VulkanContext.enabledLayers.data();
    info.enabledExtensionCount = static_cast<uint32_t>(g_VulkanContext.enabledDeviceExtensions.size());
    info.ppEnabledExtensionNames =
        g_VulkanContext.enabledDeviceExtensions.empty() ? nullptr : g_VulkanContext.enabledDeviceExtensions.data();
    info.pEnabledFeatures = &g_VulkanContext.enabledFeatures;
    g_VulkanContext.device = VK_NULL_HANDLE;
    const VkResult created = vkCreateDevice(g_VulkanContext.physicalDevice, &info, nullptr, &g_VulkanContext.device);
    if (created != VK_SUCCESS)
    {
        CheckVkResult(created, kContextUnit, kCreateDeviceSite);
        // A null handle tells DestroyVulkanContext that there is no device to destroy.
        g_VulkanContext.device = VK_NULL_HANDLE;
        return false;
    }
    // Index 0 is the only valid one, because a single queue was requested from the family. The
    // queue belongs to the device and is never destroyed separately.
    vkGetDeviceQueue(g_VulkanContext.device, g_VulkanContext.queueFamilyIndex, 0, &g_VulkanContext.graphicsQueue);
    g_VulkanContext.presentQueue = g_VulkanContext.graphicsQueue;
    return true;
}

// When device creation fails, the instance remains in the context, and DestroyVulkanContext is
// what releases it.
VKContext* CreateVulkanContext()
{
    if (!LoadVulkanLibrary())
        return nullptr;
    // No XR module is built: the XR layer's renderer preparation answers null, so no physical
    // device is preferred and nothing else is requested (AddInstanceExtension/AddDeviceExtension
    // stay its interface).
    const VkPhysicalDevice preferred = VK_NULL_HANDLE;
    g_VulkanContext.instance = VKContext::CreateInstance();
    if (g_VulkanContext.instance == VK_NULL_HANDLE)
        return nullptr;
    // Takes the instance, so it cannot run before creation, and it comes before CreateDevice so
    // the functions are loaded by the time a device is made.
    LoadVulkanDeviceFunctions(g_VulkanContext.instance);
    if (!VKContext::CreateDevice(g_VulkanContext.instance, preferred))
        return nullptr;
    // Once per process: a later context finds the features already there.
    QueryFormatFeatures(g_VulkanContext.physicalDevice);
    return &g_VulkanContext;
}

// The entry points are pointers, hence the tests for null: the call does nothing harmful when the
// library was never loaded or the context is already gone. Vulkan requires everything made from
// the device to be destroyed before it, and the device before its instance.
void DestroyVulkanContext()
{
    if (g_VulkanContext.device != VK_NULL_HANDLE && vkDestroyDevice != nullptr)
        vkDestroyDevice(g_VulkanContext.device, nullptr);
    g_VulkanContext.device = VK_NULL_HANDLE;
    g_VulkanContext.graphicsQueue = VK_NULL_HANDLE;
    g_VulkanContext.presentQueue = VK_NULL_HANDLE;
    if (g_VulkanContext.instance != VK_NULL_HANDLE && vkDestroyInstance != nullptr)
        vkDestroyInstance(g_VulkanContext.instance, nullptr);
    g_VulkanContext.instance = VK_NULL_HANDLE;
}

int VKContext::DetectVulkan()
{
    int result = 0;
    if (LoadVulkanLibrary())
    {
        // The handle stays local, so a context instance that already exists keeps its place in
        // g_VulkanContext.
        const VkInstance instance = CreateInstance();
        if (instance != VK_NULL_HANDLE)
        {
            uint32_t count = 0;
            // Passing no array asks only for the number of devices. An instance that works but
            // lists none leaves the result at 0.
            if (vkEnumeratePhysicalDevices(instance, &count, nullptr) == VK_SUCCESS && count >= 1)
                result = 2;
            vkDestroyInstance(instance, nullptr);
        }
    }
    PrintConsole("Vulkan detection: %d\n", result);
    return result;
}

// The slot holds a plain pointer, so a target must be removed with null, or replaced, before it is
// destroyed.
void SetVulkanSwapChainTarget(VulkanSwapChainTarget* target)
{
    g_VulkanSwapChainTarget.Set(target);
}

// Uses one sample per pixel, meaning no multisampling.
bool InitializeOrResetSwapChain(const VulkanSwapChainParameters& parameters)
{
    return InitializeOrResetSwapChain(parameters, 1);
}

bool InitializeOrResetSwapChain(const VulkanSwapChainParameters& parameters, int samples)
{
    PrintConsole("InitializeOrResetSwapChain %dx%d samples=%d\n", parameters.width, parameters.height, samples);
    VulkanSwapChainTarget* target = g_VulkanSwapChainTarget.Get();
    // False covers two cases the caller cannot tell apart: no target installed, or a target whose
    // reset failed.
    return target != nullptr && target->ResetSwapChain(parameters, samples);
}

// Without a target the new size is dropped, not remembered; a target installed later has to get
// its size through InitializeOrResetSwapChain or another resize.
void ResizeSwapChain(int width, int height)
{
    if (VulkanSwapChainTarget* target = g_VulkanSwapChainTarget.Get())
        target->ResizeSwapChain(width, height);
}

// Does nothing without a target, so the cache can only be saved while the core device's target is
// still installed.
void SavePipelineCache()
{
    if (VulkanSwapChainTarget* target = g_VulkanSwapChainTarget.Get())
        target->SavePipelineCache();
}
