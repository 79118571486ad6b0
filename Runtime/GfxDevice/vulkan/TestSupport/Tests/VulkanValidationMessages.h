#pragma once
// The validation layer's messages for every driver-backed test and for the scene harness (which
// has no test framework): the environment that turns the layer on with synchronisation
// validation, the counting messenger, and the messenger chained into every instance created in a
// scope so that creation and destruction (the leak reports) are heard too.
//
//     SetVulkanValidationEnvironment();
//     { ScopedWatchedVulkanInstances watched; CreateVulkanContext(); }
//     ... VulkanValidationMessages::Count(), VulkanValidationMessages::Texts()
//
// Messages may arrive on any thread (the submission thread's calls included).
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>

#include "Runtime/GfxDevice/vulkan/Context/VKFunctions.h"
#include "Tests/ScratchFolderRemoval.h"

/// Counts the layer's warnings and errors; the loader's informational lines are not counted.
class VulkanValidationMessages
{
public:
    static int Count() { return s_Count.load(); }
    static std::string Texts()
    {
        std::lock_guard<std::mutex> lock(s_TextsMutex);
        return s_Texts;
    }
    static void Clear()
    {
        std::lock_guard<std::mutex> lock(s_TextsMutex);
        s_Count = 0;
        s_Texts.clear();
    }
    static VkDebugUtilsMessengerCreateInfoEXT MessengerInfo()
    {
        VkDebugUtilsMessengerCreateInfoEXT info = {};
        info.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT;
        info.messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
        info.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
            VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
        info.pfnUserCallback = &Callback;
        return info;
    }

private:
    static VKAPI_ATTR VkBool32 VKAPI_CALL Callback(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
        VkDebugUtilsMessageTypeFlagsEXT, const VkDebugUtilsMessengerCallbackDataEXT* data, void*)
    {
        const char* text = data != nullptr && data->pMessage != nullptr ? data->pMessage : "(no text)";
        // The loader's notice that the environment added the layer is the fixture's own doing.
        if (std::strstr(text, "env var 'VK_INSTANCE_LAYERS' defined and adding layers") != nullptr)
            return VK_FALSE;
        if (severity & (VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT))
        {
            std::lock_guard<std::mutex> lock(s_TextsMutex);
            ++s_Count;
            s_Texts += text;
            s_Texts += "\n";
        }
        return VK_FALSE;
    }
    static inline std::atomic<int> s_Count = 0;
    static inline std::mutex s_TextsMutex;
    static inline std::string s_Texts;
};

/// Sets the environment every driver-backed test runs in; restores nothing (the runner's own
/// environment has none of these).
inline void SetVulkanValidationEnvironment()
{
    static char scratch[] = "/tmp/quelt-vulkan-XXXXXX";
    static bool made = false;
    if (!made)
    {
        made = true;
        if (mkdtemp(scratch) == nullptr)
            scratch[0] = '\0';
        std::filesystem::create_directories(std::string(scratch) + "/cache");
        // Every runner that draws makes one; it goes when the program exits, quickly (test
        // runners) or normally (benchmarks and the scene harness).
        static constexpr void (*removeScratch)() = [] { RemoveFolderTreeNow(scratch); };
        std::atexit(removeScratch);
        std::at_quick_exit(removeScratch);
    }
    setenv("VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation", 1);
    // Layout and barrier faults are reported as hazards only with synchronisation validation on.
    setenv("VK_LAYER_ENABLES", "VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT", 1);
    setenv("HOME", scratch, 1);
    setenv("XDG_CACHE_HOME", (std::string(scratch) + "/cache").c_str(), 1);
}

/// vkCreateInstance with the messenger chained in, so creation and destruction of the instance
/// (the layer's leak reports) are watched too. Installed while the fixture's context is made.
inline VkResult VKAPI_CALL CreateWatchedVulkanInstance(const VkInstanceCreateInfo* info,
    const VkAllocationCallbacks* allocator, VkInstance* instance);
inline PFN_vkCreateInstance g_UnwatchedCreateInstance = nullptr;
inline VkDebugUtilsMessengerCreateInfoEXT g_WatchedInstanceMessenger = {};
inline VkResult VKAPI_CALL CreateWatchedVulkanInstance(const VkInstanceCreateInfo* info,
    const VkAllocationCallbacks* allocator, VkInstance* instance)
{
    VkInstanceCreateInfo chained = *info;
    g_WatchedInstanceMessenger = VulkanValidationMessages::MessengerInfo();
    g_WatchedInstanceMessenger.pNext = info->pNext;
    chained.pNext = &g_WatchedInstanceMessenger;
    return g_UnwatchedCreateInstance(&chained, allocator, instance);
}

/// Chains the messenger into every instance created while the object lives.
class ScopedWatchedVulkanInstances
{
public:
    ScopedWatchedVulkanInstances()
    {
        g_UnwatchedCreateInstance = vkCreateInstance;
        vkCreateInstance = &CreateWatchedVulkanInstance;
    }
    ~ScopedWatchedVulkanInstances() { vkCreateInstance = g_UnwatchedCreateInstance; }
    ScopedWatchedVulkanInstances(const ScopedWatchedVulkanInstances&) = delete;
    ScopedWatchedVulkanInstances& operator=(const ScopedWatchedVulkanInstances&) = delete;
};
