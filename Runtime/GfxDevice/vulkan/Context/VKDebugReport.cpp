/*
 * Prints validation-layer messages to the console and filters out chosen message codes. Creation
 * looks up the extension's entry point on the instance and registers DebugReportCallback; from
 * then on the layers call it directly, and it consults the filter before it picks a prefix and
 * prints. A callback has to be destroyed before its instance is. The functions share nothing but
 * the constant tables of codes.
 */
#include "Runtime/GfxDevice/vulkan/Context/VKDebugReport.h"

#include "Runtime/Core/Logging/PrintConsole.h"

namespace
{
// Message codes that the layers raise over and over for states the device means to be in.
constexpr int32_t kDebugReportAlwaysDropped[] = {2, 6, 11, 15, 16, 2341};
// Dropped as warnings only: the same code as an error is worth reading.
constexpr int32_t kDebugReportDroppedAsWarning[] = {51, 53};

// The tests run from most to least severe and the first hit wins, so flags with both the error and
// the warning bit give "ERROR: ".
const char* DebugReportPrefix(VkDebugReportFlagsEXT flags)
{
    if (flags & VK_DEBUG_REPORT_ERROR_BIT_EXT)
        return "ERROR: ";
    if (flags & VK_DEBUG_REPORT_WARNING_BIT_EXT)
        return "WARNING: ";
    if (flags & VK_DEBUG_REPORT_PERFORMANCE_WARNING_BIT_EXT)
        return "PERFORMANCE WARNING: ";
    if (flags & VK_DEBUG_REPORT_INFORMATION_BIT_EXT)
        return "INFO: ";
    if (flags & VK_DEBUG_REPORT_DEBUG_BIT_EXT)
        return "DEBUG: ";
    return "";
}

// Code 51 raised as a warning is dropped; raised with the error bit alone it matches neither table
// and is printed.
bool IsDroppedDebugReport(VkDebugReportFlagsEXT flags, int32_t messageCode)
{
    for (int32_t code : kDebugReportAlwaysDropped)
    {
        if (messageCode == code)
            return true;
    }
    if (flags & VK_DEBUG_REPORT_WARNING_BIT_EXT)
    {
        for (int32_t code : kDebugReportDroppedAsWarning)
        {
            if (messageCode == code)
                return true;
        }
    }
    return false;
}
} // namespace

VKAPI_ATTR VkBool32 VKAPI_CALL DebugReportCallback(VkDebugReportFlagsEXT flags, VkDebugReportObjectTypeEXT, uint64_t, size_t,
    int32_t messageCode, const char* layerPrefix, const char* message, void*)
{
    if (IsDroppedDebugReport(flags, messageCode))
        return VK_FALSE;
    // The %s conversions need real strings, so a null prefix or message is replaced before
    // formatting.
    PrintConsole("VULKAN DEBUG: %s [%s, %d]: %s\n", DebugReportPrefix(flags), layerPrefix != nullptr ? layerPrefix : "",
        messageCode, message != nullptr ? message : "");
    return VK_FALSE;
}

VkDebugReportCallbackEXT CreateDebugReportCallback(VkInstance instance)
{
    auto create = reinterpret_cast<PFN_vkCreateDebugReportCallbackEXT>(
        instance != VK_NULL_HANDLE ? vkGetInstanceProcAddr(instance, "vkCreateDebugReportCallbackEXT") : nullptr);
    if (create == nullptr)
    {
        PrintConsole("vkCreateDebugReportCallbackEXT not available!\n");
        return VK_NULL_HANDLE;
    }
    VkDebugReportCallbackCreateInfoEXT info = {};
    info.sType = VK_STRUCTURE_TYPE_DEBUG_REPORT_CALLBACK_CREATE_INFO_EXT;
    // The layers deliver only the kinds named here, so the other prefixes show up only if their
    // bits are added.
    info.flags = VK_DEBUG_REPORT_ERROR_BIT_EXT | VK_DEBUG_REPORT_WARNING_BIT_EXT;
    info.pfnCallback = &DebugReportCallback;
    info.pUserData = nullptr;
    // A failed creation leaves the handle null, which destroying accepts.
    VkDebugReportCallbackEXT callback = VK_NULL_HANDLE;
    create(instance, &info, nullptr, &callback);
    return callback;
}

void DestroyDebugReportCallback(VkInstance instance, VkDebugReportCallbackEXT callback)
{
    if (callback == VK_NULL_HANDLE)
        return;
    auto destroy = reinterpret_cast<PFN_vkDestroyDebugReportCallbackEXT>(
        vkGetInstanceProcAddr(instance, "vkDestroyDebugReportCallbackEXT"));
    // The allocator is null because creation passed null too; Vulkan wants the two to match.
    if (destroy != nullptr)
        destroy(instance, callback, nullptr);
}
