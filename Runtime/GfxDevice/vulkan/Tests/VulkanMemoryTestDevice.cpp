/*
 * Sets up a small Vulkan device for tests, records one-time command buffers on it and tears it
 * down again. Create builds the instance, messenger, device, queue and command pool in that order,
 * and the recording methods need all of them. Validation messages go to counters at file level, so
 * they are shared by every object of the class and start again from zero at each Create.
 */
#include "Runtime/GfxDevice/vulkan/Tests/VulkanMemoryTestDevice.h"

#include <cstdlib>
#include <cstring>
#include <vector>
#include <sys/stat.h>

namespace
{
int g_MemoryTestMessages = 0;
std::string g_MemoryTestTexts;

// Returning VK_FALSE lets the Vulkan call that raised the message carry on, so a test sees the
// failure through the message count and not through an aborted call.
VKAPI_ATTR VkBool32 VKAPI_CALL MemoryTestMessenger(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
    VkDebugUtilsMessageTypeFlagsEXT, const VkDebugUtilsMessengerCallbackDataEXT* data, void*)
{
    // Message data or text may be null; a placeholder keeps strstr and the string append from
    // reading a null pointer.
    const char* text = data != nullptr && data->pMessage != nullptr ? data->pMessage : "(no text)";
    // The loader's notice that the environment added the layer is the fixture's own doing.
    if (std::strstr(text, "env var 'VK_INSTANCE_LAYERS'") != nullptr)
        return VK_FALSE;
    if (severity & (VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT))
    {
        ++g_MemoryTestMessages;
        g_MemoryTestTexts += text;
        g_MemoryTestTexts += "\n";
    }
    return VK_FALSE;
}
} // namespace

int VulkanMemoryTestDevice::GetMessageCount()
{
    return g_MemoryTestMessages;
}

const std::string& VulkanMemoryTestDevice::GetMessages()
{
    return g_MemoryTestTexts;
}

// Each failing step stores its reason and returns at once. Handles made before that stay set, and
// Destroy, which the destructor also calls, releases them.
bool VulkanMemoryTestDevice::Create()
{
    g_MemoryTestMessages = 0;
    g_MemoryTestTexts.clear();
    const std::string home = std::string(std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "/tmp") + "/quelt-vulkan-memory-tests";
    mkdir(home.c_str(), 0700);
    // These are set before the loader and layer start, so that they see the scratch folder. The
    // change lasts for the rest of the process, as nothing here puts the old values back.
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CACHE_HOME", home.c_str(), 1);
    // The layer is requested through the environment, which the loader reads during
    // vkCreateInstance; that is why the create info below names no layers.
    setenv("VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation", 1);
    if (!LoadVulkanLibrary())
    {
        m_Error = "no Vulkan loader";
        return false;
    }
    VkDebugUtilsMessengerCreateInfoEXT messengerInfo = {};
    messengerInfo.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT;
    messengerInfo.messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
    messengerInfo.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
        VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
    messengerInfo.pfnUserCallback = &MemoryTestMessenger;
    VkApplicationInfo application = {};
    application.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    application.apiVersion = VK_API_VERSION_1_0;
    const char* extensions[] = {VK_EXT_DEBUG_UTILS_EXTENSION_NAME};
    VkInstanceCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    // Chaining the messenger info covers vkCreateInstance and vkDestroyInstance themselves, when
    // the separate messenger does not exist yet or is already gone.
    info.pNext = &messengerInfo;
    info.pApplicationInfo = &application;
    info.enabledExtensionCount = 1;
    info.ppEnabledExtensionNames = extensions;
    const VkResult created = vkCreateInstance(&info, nullptr, &instance);
    // Removed whether or not creation succeeded, so that instances made later in this process do
    // not get the layer by accident.
    unsetenv("VK_INSTANCE_LAYERS");
    if (created != VK_SUCCESS)
    {
        m_Error = "vkCreateInstance failed";
        return false;
    }
    LoadVulkanDeviceFunctions(instance);
    // This is an extension function, so its address is asked from the instance. If it is null,
    // setup continues without the separate messenger.
    auto createMessenger = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
        vkGetInstanceProcAddr(instance, "vkCreateDebugUtilsMessengerEXT"));
    if (createMessenger != nullptr)
        createMessenger(instance, &messengerInfo, nullptr, &m_Messenger);
    uint32_t count = 0;
    vkEnumeratePhysicalDevices(instance, &count, nullptr);
    if (count == 0)
    {
        m_Error = "no physical device";
        return false;
    }
    std::vector<VkPhysicalDevice> devices(count);
    vkEnumeratePhysicalDevices(instance, &count, devices.data());
    physicalDevice = devices[0];
    vkGetPhysicalDeviceProperties(physicalDevice, &properties);
    vkGetPhysicalDeviceMemoryProperties(physicalDevice, &memoryProperties);
    uint32_t familyCount = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(physicalDevice, &familyCount, nullptr);
    std::vector<VkQueueFamilyProperties> families(familyCount);
    vkGetPhysicalDeviceQueueFamilyProperties(physicalDevice, &familyCount, families.data());
    // The first family with graphics support wins; the queue and the command pool below must both
    // use this same index.
    for (uint32_t i = 0; i < familyCount; ++i)
        if (families[i].queueFlags & VK_QUEUE_GRAPHICS_BIT)
        {
            queueFamily = i;
            break;
        }
    const float priority = 1.0f;
    VkDeviceQueueCreateInfo queueInfo = {};
    queueInfo.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
    queueInfo.queueFamilyIndex = queueFamily;
    queueInfo.queueCount = 1;
    queueInfo.pQueuePriorities = &priority;
    // No device extensions or optional features are requested, so tests on this device are limited
    // to core Vulkan 1.0 behaviour.
    VkDeviceCreateInfo deviceInfo = {};
    deviceInfo.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    deviceInfo.queueCreateInfoCount = 1;
    deviceInfo.pQueueCreateInfos = &queueInfo;
    if (vkCreateDevice(physicalDevice, &deviceInfo, nullptr, &device) != VK_SUCCESS)
    {
        m_Error = "vkCreateDevice failed";
        return false;
    }
    vkGetDeviceQueue(device, queueFamily, 0, &queue);
    VkCommandPoolCreateInfo poolInfo = {};
    poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    // Lets a command buffer from this pool be reset on its own instead of only with the whole
    // pool.
    poolInfo.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    poolInfo.queueFamilyIndex = queueFamily;
    vkCreateCommandPool(device, &poolInfo, nullptr, &m_Pool);
    return true;
}

// Handles are checked before use and nulled at the end, so the destructor can run this again after
// an explicit call, and it also copes with a Create that stopped halfway.
void VulkanMemoryTestDevice::Destroy()
{
    if (device != VK_NULL_HANDLE)
    {
        // The pool and device may not be destroyed while submitted work is still running.
        vkDeviceWaitIdle(device);
        vkDestroyCommandPool(device, m_Pool, nullptr);
        vkDestroyDevice(device, nullptr);
    }
    if (instance != VK_NULL_HANDLE)
    {
        // The messenger belongs to the instance and has to go first; its destroy function is
        // looked up while the instance still exists.
        auto destroyMessenger = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(instance, "vkDestroyDebugUtilsMessengerEXT"));
        if (destroyMessenger != nullptr && m_Messenger != VK_NULL_HANDLE)
            destroyMessenger(instance, m_Messenger, nullptr);
        vkDestroyInstance(instance, nullptr);
    }
    m_Pool = VK_NULL_HANDLE;
    m_Messenger = VK_NULL_HANDLE;
    device = VK_NULL_HANDLE;
    instance = VK_NULL_HANDLE;
}

// Returns a buffer already in the recording state. Hand it to SubmitAndWait, which ends and frees
// it; the handle must not be used after that.
VkCommandBuffer VulkanMemoryTestDevice::BeginOneTime()
{
    VkCommandBufferAllocateInfo allocate = {};
    allocate.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    allocate.commandPool = m_Pool;
    allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocate.commandBufferCount = 1;
    VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
    vkAllocateCommandBuffers(device, &allocate, &commandBuffer);
    VkCommandBufferBeginInfo begin = {};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(commandBuffer, &begin);
    return commandBuffer;
}

void VulkanMemoryTestDevice::SubmitAndWait(VkCommandBuffer commandBuffer)
{
    vkEndCommandBuffer(commandBuffer);
    VkSubmitInfo submit = {};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &commandBuffer;
    vkQueueSubmit(queue, 1, &submit, VK_NULL_HANDLE);
    // No fence is passed to the submit, so waiting for the whole queue is what guarantees the
    // buffer is no longer pending when it is freed.
    vkQueueWaitIdle(queue);
    vkFreeCommandBuffers(device, m_Pool, 1, &commandBuffer);
}
