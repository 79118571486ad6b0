/*
 * Creates and destroys the one Vulkan context of the process and answers which layers and
 * extensions it enabled. Callers first add the extension names they want; CreateVulkanContext then
 * loads the library, makes the instance and makes the device, and each step matches the requests
 * against what the driver reports. Choices and handles are kept in a single shared context that
 * the static methods write directly. The swap chain and pipeline cache calls at the end only pass
 * on to a registered target.
 */
#include "Runtime/GfxDevice/vulkan/VKContext.h"

#include <cstring>
#include <set>
#include <string>

#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Core/Services/SeamSlot.h"
#include "Runtime/GfxDevice/vulkan/VKResultNames.h"
#include "Runtime/Memory/Startup/CommandLine.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"

namespace
{
const char kContextUnit[] = "Runtime/GfxDevice/vulkan/VKContext";

// Call-site numbers of the error line; each names one call.
constexpr int kLayerEnumerationSite = 274;
constexpr int kCreateDeviceSite = 402;

// The static VKContext methods and the free functions work on this object, so a second creation
// overwrites the lists and handles of the first.
VKContext g_Context;

// Kept as pointers so the lists can be made on first request, even before the registered
// initialisation has run. The enabled extension lists borrow their text from these strings.
dynamic_array<core::string>* g_RequestedInstanceExtensions = nullptr;
dynamic_array<core::string>* g_RequestedDeviceExtensions = nullptr;

// The null checks make repeated calls harmless to existing requests: the getters call this each
// time, and names already added are kept.
void CreateRequestedExtensionLists(void*)
{
    if (g_RequestedInstanceExtensions == nullptr)
        g_RequestedInstanceExtensions = new dynamic_array<core::string>(kMemGfxDevice);
    if (g_RequestedDeviceExtensions == nullptr)
        g_RequestedDeviceExtensions = new dynamic_array<core::string>(kMemGfxDevice);
}

// The pointers are cleared so that a later getter call starts a new, empty list. Extension names
// enabled from the old lists must not be read any more, since their text is freed here.
void DestroyRequestedExtensionLists(void*)
{
    delete g_RequestedInstanceExtensions;
    g_RequestedInstanceExtensions = nullptr;
    delete g_RequestedDeviceExtensions;
    g_RequestedDeviceExtensions = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_RequestedExtensionLists(&CreateRequestedExtensionLists,
    &DestroyRequestedExtensionLists, 0);

// With constinit the slot holds null before any dynamic initialiser runs, so other static objects
// can already use it. The target is not owned: nothing here deletes it.
constinit SeamSlot<VulkanSwapChainTarget*> g_SwapChainTarget{nullptr};

// The validation layers "-force-vulkan-layers" turns on when the combined one is not installed.
const char* const kIndividualLayers[] = {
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

// Adding the same name again changes nothing, so CreateInstance and CreateDevice can add their
// fixed names on every run without growing the list.
void AppendRequestedName(dynamic_array<core::string>& list, const char* name)
{
    const core::string text(name, kMemGfxDevice);
    if (!ListContainsString(list, text))
        list.push_back(text);
}

// Compares text and not pointers, because the enabled names and the caller's name normally live in
// different memory.
bool ListHoldsName(const dynamic_array<const char*>& list, const char* name)
{
    for (const char* entry : list)
    {
        if (std::strcmp(entry, name) == 0)
            return true;
    }
    return false;
}

// Rebuilds the enabled layer list from scratch. Without the command line switch it stays empty,
// though the installed layers are still enumerated and a failure of the second call reported.
void EnableLayers()
{
    g_Context.enabledLayers.clear();
    uint32_t count = 0;
    vkEnumerateInstanceLayerProperties(&count, nullptr);
    dynamic_array<VkLayerProperties> layers(kMemTempAlloc);
    layers.resize_uninitialized(count);
    if (count > 0)
    {
        const VkResult listed = vkEnumerateInstanceLayerProperties(&count, layers.data());
        CheckVkResult(listed, kContextUnit, kLayerEnumerationSite);
        // The second call writes back how many entries it filled; cutting the array to that count
        // keeps uninitialised entries out of the loop below.
        layers.resize_uninitialized(count);
    }
    if (!HasARGV("force-vulkan-layers"))
        return;
    std::set<std::string> installed;
    for (const VkLayerProperties& layer : layers)
        installed.insert(layer.layerName);
    // What gets stored is the pointer to the constant name, not to the enumerated copy: the layer
    // array is temporary, while the enabled list is read again when the device is created.
    if (installed.count(kStandardValidationLayer) != 0)
        g_Context.enabledLayers.push_back(kStandardValidationLayer);
    else
    {
        // Layers that are not installed are skipped, because naming a missing layer makes
        // vkCreateInstance fail.
        for (const char* name : kIndividualLayers)
        {
            if (installed.count(name) != 0)
                g_Context.enabledLayers.push_back(name);
        }
    }
    for (const char* name : g_Context.enabledLayers)
        PrintConsole("[Vulkan init] layer enabled: %s\n", name);
}

// The physical devices of the instance; empty when there are none.
dynamic_array<VkPhysicalDevice> EnumeratePhysicalDevices(VkInstance instance)
{
    dynamic_array<VkPhysicalDevice> devices(kMemTempAlloc);
    uint32_t count = 0;
    vkEnumeratePhysicalDevices(instance, &count, nullptr);
    devices.resize_uninitialized(count);
    if (count > 0)
    {
        vkEnumeratePhysicalDevices(instance, &count, devices.data());
        // The device count can shrink between the two calls, so the array is trimmed to the
        // handles really written.
        devices.resize_uninitialized(count);
    }
    return devices;
}

// The 38 features copied from what the device supports; every other feature stays off.
VkPhysicalDeviceFeatures ChooseFeatures(const VkPhysicalDeviceFeatures& supported)
{
    VkPhysicalDeviceFeatures enabled = {};
// Copying each flag from the supported set means a feature the device lacks is never requested;
// asking for one would make vkCreateDevice fail.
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

// Makes the lists if needed, so the reference can be taken at any time. It becomes invalid once
// DestroyRequestedExtensionLists has run.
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
    return g_Context;
}

// The sizes are compared first, so memcmp stays inside both strings and a prefix does not match:
// "VK_KHR" is not found in a list holding only "VK_KHR_surface".
bool ListContainsString(const dynamic_array<core::string>& list, const core::string& text)
{
    for (const core::string& entry : list)
    {
        if (entry.size() == text.size() && std::memcmp(entry.c_str(), text.c_str(), text.size()) == 0)
            return true;
    }
    return false;
}

// Adds behind the existing entries, so one list can collect several sources. A null layer name
// asks for the extensions of the Vulkan implementation itself instead of those of a named layer.
void AppendInstanceExtensions(const char* layerName, dynamic_array<VkExtensionProperties>& list)
{
    uint32_t count = 0;
    vkEnumerateInstanceExtensionProperties(layerName, &count, nullptr);
    if (count == 0)
        return;
    const size_t start = list.size();
    if (list.capacity() < start + count)
        list.reserve(start + count);
    list.resize_uninitialized(start + count);
    vkEnumerateInstanceExtensionProperties(layerName, &count, list.data() + start);
    // Trims to what was written: with 10 entries before and 3 announced the list grows to 13, and
    // if only 2 arrive it ends at 12.
    list.resize_uninitialized(start + count);
}

// Enables the intersection of both lists, in the driver's order. A requested name the driver lacks
// is dropped without an error, so callers check afterwards whether it was enabled. With A, B and C
// available and B and D requested, only B is enabled.
void VKContext::EnableAvailableExtensions(const dynamic_array<VkExtensionProperties>& available,
    const dynamic_array<core::string>& requested, dynamic_array<const char*>& enabled)
{
    enabled.clear();
    PrintConsole("[Vulkan init] extensions: count=%d\n", static_cast<int>(available.size()));
    for (const VkExtensionProperties& extension : available)
    {
        // A name the driver reported twice is enabled and logged once.
        if (ListHoldsName(enabled, extension.extensionName))
            continue;
        bool appended = false;
        for (const core::string& name : requested)
        {
            if (std::strcmp(name.c_str(), extension.extensionName) == 0)
            {
                // Stores the requested string's own pointer, since the available list is
                // temporary. The requested string must therefore stay alive and unmoved for as
                // long as the enabled list is used.
                enabled.push_back(name.c_str());
                appended = true;
            }
        }
        PrintConsole("[Vulkan init] extensions: name=%s, enabled=%d\n", extension.extensionName, appended ? 1 : 0);
    }
}

// Takes effect at the next CreateInstance; an instance that already exists is not changed.
void VKContext::AddInstanceExtension(const char* name)
{
    AppendRequestedName(GetRequestedInstanceExtensions(), name);
}

// Has to be called before CreateDevice, which matches the requests against the chosen physical
// device.
void VKContext::AddDeviceExtension(const char* name)
{
    AppendRequestedName(GetRequestedDeviceExtensions(), name);
}

// False for each name until CreateDevice has filled the list. The list is filled before
// vkCreateDevice runs, so true alone does not prove that a device exists.
bool VKContext::IsDeviceExtensionEnabled(const char* name)
{
    return ListHoldsName(g_Context.enabledDeviceExtensions, name);
}

bool VKContext::IsInstanceExtensionEnabled(const char* name)
{
    return ListHoldsName(g_Context.enabledInstanceExtensions, name);
}

bool VKContext::IsLayerEnabled(const char* name)
{
    return ListHoldsName(g_Context.enabledLayers, name);
}

// Returns the instance without storing it, so the caller owns it and must destroy it. The enabled
// layer and extension lists of the shared context are replaced all the same.
VkInstance VKContext::CreateInstance()
{
    VkApplicationInfo application = {};
    application.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    application.pApplicationName = "Quelt";
    application.applicationVersion = 1;
    application.pEngineName = "Quelt";
    application.engineVersion = 1;
    application.apiVersion = VK_MAKE_VERSION(1, 0, 0);

    // Layers are chosen first because each enabled layer can offer extensions of its own, which
    // are added to the available list below.
    EnableLayers();

    dynamic_array<VkExtensionProperties> available(kMemTempAlloc);
    AppendInstanceExtensions(nullptr, available);
    for (const char* layer : g_Context.enabledLayers)
        AppendInstanceExtensions(layer, available);

    // These are requests like those of other callers: on a system without one of them, the
    // instance is still created and the name is left out.
    AddInstanceExtension("VK_KHR_surface");
    AddInstanceExtension("VK_KHR_display");
    AddInstanceExtension("VK_KHR_xlib_surface");
    EnableAvailableExtensions(available, GetRequestedInstanceExtensions(), g_Context.enabledInstanceExtensions);

    VkInstanceCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    info.pApplicationInfo = &application;
    info.enabledLayerCount = static_cast<uint32_t>(g_Context.enabledLayers.size());
    info.ppEnabledLayerNames = g_Context.enabledLayers.empty() ? nullptr : g_Context.enabledLayers.data();
    info.enabledExtensionCount = static_cast<uint32_t>(g_Context.enabledInstanceExtensions.size());
    info.ppEnabledExtensionNames =
        g_Context.enabledInstanceExtensions.empty() ? nullptr : g_Context.enabledInstanceExtensions.data();
    // Starts as null so that a failed creation cannot hand back an undefined handle.
    VkInstance instance = VK_NULL_HANDLE;
    const VkResult created = vkCreateInstance(&info, nullptr, &instance);
    // The report names the line of this check as its call site; logs and tests match the
    // number, so the check keeps its line.
    if (created != VK_SUCCESS)
    {
        CheckVkResult(created, kContextUnit, __LINE__);
        return VK_NULL_HANDLE;
    }
    return instance;
}

// Picks a physical device and its graphics queue family, then makes the logical device. It returns
// false when there is no physical device, no graphics family or when vkCreateDevice fails; the
// choices made up to that point remain in the shared context.
bool VKContext::CreateDevice(VkInstance instance, VkPhysicalDevice preferred)
{
    const dynamic_array<VkPhysicalDevice> devices = EnumeratePhysicalDevices(instance);
    if (devices.empty())
        return false;
    // The first device is the default. A preferred one replaces it only if this instance lists it,
    // so an unknown handle falls back to the first device.
    g_Context.physicalDevice = devices[0];
    for (VkPhysicalDevice device : devices)
    {
        if (preferred != VK_NULL_HANDLE && device == preferred)
            g_Context.physicalDevice = device;
    }

    uint32_t familyCount = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(g_Context.physicalDevice, &familyCount, nullptr);
    dynamic_array<VkQueueFamilyProperties> families(kMemTempAlloc);
    families.resize_uninitialized(familyCount);
    if (familyCount > 0)
        vkGetPhysicalDeviceQueueFamilyProperties(g_Context.physicalDevice, &familyCount, families.data());
    // This value marks that no family was found. The loop takes the lowest matching index: if
    // families 1 and 2 both support graphics, 1 is used.
    g_Context.queueFamilyIndex = 0xFFFFFFFFu;
    for (uint32_t i = 0; i < familyCount; ++i)
    {
        if (families[i].queueFlags & VK_QUEUE_GRAPHICS_BIT)
        {
            g_Context.queueFamilyIndex = i;
            break;
        }
    }

    VkPhysicalDeviceFeatures supported = {};
    vkGetPhysicalDeviceFeatures(g_Context.physicalDevice, &supported);
    // Kept in the context because the create info points at it, and so that it records which
    // features were requested for the device.
    g_Context.enabledFeatures = ChooseFeatures(supported);

    uint32_t extensionCount = 0;
    vkEnumerateDeviceExtensionProperties(g_Context.physicalDevice, nullptr, &extensionCount, nullptr);
    dynamic_array<VkExtensionProperties> available(kMemTempAlloc);
    available.resize_uninitialized(extensionCount);
    if (extensionCount > 0)
    {
        vkEnumerateDeviceExtensionProperties(g_Context.physicalDevice, nullptr, &extensionCount, available.data());
        // The count may be lower after the second call; trimming keeps unfilled entries from being
        // compared as names.
        available.resize_uninitialized(extensionCount);
    }
    AddDeviceExtension("VK_KHR_swapchain");
    AddDeviceExtension("VK_KHR_sampler_mirror_clamp_to_edge");
    EnableAvailableExtensions(available, GetRequestedDeviceExtensions(), g_Context.enabledDeviceExtensions);

    // Without a graphics family there is no queue to ask for: the index must never reach the driver.
    if (g_Context.queueFamilyIndex == 0xFFFFFFFFu)
        return false;

    // Priorities only rank queues of the same device against each other, so the value has no
    // effect with a single queue. The variable must live until vkCreateDevice returns, because the
    // queue info holds its address.
    const float priority = 0.0f;
    VkDeviceQueueCreateInfo queueInfo = {};
    queueInfo.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
    queueInfo.queueFamilyIndex = g_Context.queueFamilyIndex;
    queueInfo.queueCount = 1;
    queueInfo.pQueuePriorities = &priority;

    VkDeviceCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    info.queueCreateInfoCount = 1;
    info.pQueueCreateInfos = &queueInfo;
    // Newer Vulkan implementations ignore device layers, while older ones expect the same list the
    // instance was given.
    info.enabledLayerCount = static_cast<uint32_t>(g_Context.enabledLayers.size());
    info.ppEnabledLayerNames = g_Context.enabledLayers.empty() ? nullptr : g_Context.enabledLayers.data();
    info.enabledExtensionCount = static_cast<uint32_t>(g_Context.enabledDeviceExtensions.size());
    info.ppEnabledExtensionNames =
        g_Context.enabledDeviceExtensions.empty() ? nullptr : g_Context.enabledDeviceExtensions.data();
    info.pEnabledFeatures = &g_Context.enabledFeatures;
    g_Context.device = VK_NULL_HANDLE;
    const VkResult created = vkCreateDevice(g_Context.physicalDevice, &info, nullptr, &g_Context.device);
    if (created != VK_SUCCESS)
    {
        CheckVkResult(created, kContextUnit, kCreateDeviceSite);
        // Keeps the handle null after a failure, so DestroyVulkanContext does not try to destroy a
        // device that was never made.
        g_Context.device = VK_NULL_HANDLE;
        return false;
    }
    vkGetDeviceQueue(g_Context.device, g_Context.queueFamilyIndex, 0, &g_Context.graphicsQueue);
    // Both members name the same queue, so submitting and presenting from different threads must
    // be synchronised as uses of one queue.
    g_Context.presentQueue = g_Context.graphicsQueue;
    return true;
}

// Null means that the library, instance or device step failed. If only the device step fails, the
// instance stays in the shared context, where DestroyVulkanContext can release it.
VKContext* CreateVulkanContext()
{
    if (!LoadVulkanLibrary())
        return nullptr;
    // No XR module is built: the XR layer's renderer preparation answers null, so no physical
    // device is preferred and nothing else is requested (AddInstanceExtension/AddDeviceExtension
    // stay its interface).
    const VkPhysicalDevice preferred = VK_NULL_HANDLE;
    g_Context.instance = VKContext::CreateInstance();
    if (g_Context.instance == VK_NULL_HANDLE)
        return nullptr;
    // Needs the instance handle, so it comes after CreateInstance, and it runs before the device
    // is made.
    LoadVulkanDeviceFunctions(g_Context.instance);
    if (!VKContext::CreateDevice(g_Context.instance, preferred))
        return nullptr;
    // The format table of the images code is filled here once it exists; the description's
    // stand-in lookups need nothing filled.
    return &g_Context;
}

// The device goes first, since Vulkan requires an instance's children to be destroyed before it.
// There is no wait for running work here, so the caller must have finished with the device.
// Calling it twice does nothing more, as the handles are nulled.
void DestroyVulkanContext()
{
    if (g_Context.device != VK_NULL_HANDLE)
        vkDestroyDevice(g_Context.device, nullptr);
    g_Context.device = VK_NULL_HANDLE;
    // Queues belong to the device and have no destroy call of their own; clearing the handles is
    // all that is needed.
    g_Context.graphicsQueue = VK_NULL_HANDLE;
    g_Context.presentQueue = VK_NULL_HANDLE;
    if (g_Context.instance != VK_NULL_HANDLE && vkDestroyInstance != nullptr)
        vkDestroyInstance(g_Context.instance, nullptr);
    g_Context.instance = VK_NULL_HANDLE;
}

// Answers 2 when an instance can be made and lists at least one physical device, and 0 in every
// other case. The trial instance is destroyed again and no logical device is made, but
// CreateInstance still replaces the shared layer and instance extension lists.
int VKContext::DetectVulkan()
{
    int result = 0;
    if (LoadVulkanLibrary())
    {
        const VkInstance instance = CreateInstance();
        if (instance != VK_NULL_HANDLE)
        {
            uint32_t count = 0;
            // A null array asks for the number of devices only, which is enough here.
            if (vkEnumeratePhysicalDevices(instance, &count, nullptr) == VK_SUCCESS && count >= 1)
                result = 2;
            vkDestroyInstance(instance, nullptr);
        }
    }
    PrintConsole("Vulkan detection: %d\n", result);
    return result;
}

// The caller keeps ownership and must keep the target alive while it is set. With null set, the
// forwarding functions below have nothing to call.
void SetVulkanSwapChainTarget(VulkanSwapChainTarget* target)
{
    g_SwapChainTarget.Set(target);
}

// Shorthand for one sample per pixel; the result is that of the longer form.
bool InitializeOrResetSwapChain(const VulkanSwapChainParameters& parameters)
{
    return InitializeOrResetSwapChain(parameters, 1);
}

// False means either that no target is set or that the target's own reset failed. The log line is
// written first, so the request shows up in both cases.
bool InitializeOrResetSwapChain(const VulkanSwapChainParameters& parameters, int samples)
{
    PrintConsole("InitializeOrResetSwapChain %dx%d samples=%d\n", parameters.width, parameters.height, samples);
    VulkanSwapChainTarget* target = g_SwapChainTarget.Get();
    return target != nullptr && target->ResetSwapChain(parameters, samples);
}

// Without a target the new size is dropped and not remembered. The slot is read once into a local,
// so the null check and the call use the same pointer.
void ResizeSwapChain(int width, int height)
{
    if (VulkanSwapChainTarget* target = g_SwapChainTarget.Get())
        target->ResizeSwapChain(width, height);
}

// Does nothing when no target is set, and the caller gets no sign of whether anything was saved.
void SavePipelineCache()
{
    if (VulkanSwapChainTarget* target = g_SwapChainTarget.Get())
        target->SavePipelineCache();
}
