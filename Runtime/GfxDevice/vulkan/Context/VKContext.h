#pragma once
// The process-wide Vulkan objects that exist once: the instance, the chosen physical device, the
// logical device with its one queue (queue 0 of the first graphics family), and what was enabled
// for them. Creation, detection and the extension requests run on the thread that creates the
// graphics device (the main thread at start-up); afterwards the handles are only read, from any
// thread.
//
//     if (VKContext::DetectVulkan() == 2)          // renderer choice at start-up
//         VKContext* context = CreateVulkanContext(); // the device's creation
//     ...
//     DestroyVulkanContext();
#include <cstdint>

#include "Runtime/GfxDevice/vulkan/Context/VKFunctions.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"

/// Instance and device extensions asked for by the XR layer and the context itself, each once.
/// The enabled lists keep copies of their names: a request may come or go while a context lives.
dynamic_array<core::string>& GetRequestedInstanceExtensions();
dynamic_array<core::string>& GetRequestedDeviceExtensions();

struct VKContext
{
    VkInstance instance = VK_NULL_HANDLE;
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    VkQueue graphicsQueue = VK_NULL_HANDLE;
    /// Always the same handle as graphicsQueue.
    VkQueue presentQueue = VK_NULL_HANDLE;
    /// 0xFFFFFFFF when the device has no graphics family.
    uint32_t queueFamilyIndex = 0;
    dynamic_array<const char*> enabledLayers;
    dynamic_array<const char*> enabledInstanceExtensions;
    dynamic_array<const char*> enabledDeviceExtensions;
    VkPhysicalDeviceFeatures enabledFeatures = {};

    VKContext();

    /// 2 when an instance can be made and has at least one physical device, else 0; the
    /// throw-away instance is destroyed again. Logs "Vulkan detection: %d\n".
    static int DetectVulkan();
    /// Enables the layers ("-force-vulkan-layers") and requested instance extensions the driver
    /// offers and creates the instance; null on failure (reported).
    static VkInstance CreateInstance();
    /// Picks the physical device (preferred when it is enumerated, else the first) and the first
    /// graphics family, enables the features and device extensions and creates device and queue.
    /// False when there is no physical device, no graphics family or creation failed.
    static bool CreateDevice(VkInstance instance, VkPhysicalDevice preferred);
    /// Fills `enabled` with the requested names the driver offers, in the driver's order, and
    /// logs one line per distinct offered name. The entries point at kept copies of the names,
    /// valid until the process's cleanup whatever becomes of `requested`.
    static void EnableAvailableExtensions(const dynamic_array<VkExtensionProperties>& available,
        const dynamic_array<core::string>& requested, dynamic_array<const char*>& enabled);
    /// Append the name unless an equal one is requested already (the XR layer's interface; the
    /// tests add the debug-utils extension through it).
    static void AddInstanceExtension(const char* name);
    static void AddDeviceExtension(const char* name);
    static bool IsDeviceExtensionEnabled(const char* name);
    static bool IsInstanceExtensionEnabled(const char* name);
    static bool IsLayerEnabled(const char* name);
};

/// The one context record (all zero before the first creation).
VKContext& GetVulkanContext();
/// Loads the library and creates instance, device and queue; null when any of it fails.
VKContext* CreateVulkanContext();
/// Destroys the device, then the instance, and clears both handles.
void DestroyVulkanContext();

/// Appends the instance extensions of a layer (null: the implementation's own) to the list.
void AppendInstanceExtensions(const char* layerName, dynamic_array<VkExtensionProperties>& list);
/// Whether the list holds a string of the same length and bytes.
bool ListContainsString(const dynamic_array<core::string>& list, const core::string& text);

/// What the current Vulkan core device does with the swap-chain entry points. The core device
/// installs its own; until then the entries do nothing and answer false.
struct VulkanSwapChainParameters
{
    void* window = nullptr;
    int firstWidth = 0;
    int firstHeight = 0;
    int width = 0;
    int height = 0;
    int refreshRate = 0;
    bool fullscreen = false;
    bool secondFlag = false;
    int display = 0;
    int passThrough[3] = {};
    /// 0: no vertical sync (the swap chain prefers IMMEDIATE).
    int vSyncCount = 1;
};
class VulkanSwapChainTarget
{
public:
    virtual ~VulkanSwapChainTarget() = default;
    virtual bool ResetSwapChain(const VulkanSwapChainParameters& parameters, int samples) = 0;
    virtual void ResizeSwapChain(int width, int height) = 0;
    virtual void SavePipelineCache() = 0;
};
/// Installs the current core device's target; null removes it.
void SetVulkanSwapChainTarget(VulkanSwapChainTarget* target);

/// Logs "InitializeOrResetSwapChain %dx%d samples=%d\n" and forwards to the current core device.
bool InitializeOrResetSwapChain(const VulkanSwapChainParameters& parameters);
bool InitializeOrResetSwapChain(const VulkanSwapChainParameters& parameters, int samples);
void ResizeSwapChain(int width, int height);
void SavePipelineCache();
