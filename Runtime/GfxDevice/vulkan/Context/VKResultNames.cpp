/*
 * Turns Vulkan result codes into names and reports failed calls. ReportVkError looks the name up,
 * prints one console line and then calls the installed hook, if there is one. The hook is the one
 * piece of state kept here and is read afresh for each report.
 */
#include "Runtime/GfxDevice/vulkan/Context/VKResultNames.h"

#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Core/Services/SeamSlot.h"

namespace
{
constinit SeamSlot<VulkanErrorHook> g_VulkanErrorSlot;
} // namespace

void SetVulkanErrorHook(VulkanErrorHook hook)
{
    g_VulkanErrorSlot.Set(hook);
}

const char* GetVkResultName(VkResult code)
{
    // Spelled out rather than taken from the headers' enumerators: a newer header adds codes that
    // must still read "Unknown error".
    switch (static_cast<int>(code))
    {
        case 0: return "VK_SUCCESS";
        case 1: return "VK_NOT_READY";
        case 2: return "VK_TIMEOUT";
        case 3: return "VK_EVENT_SET";
        case 4: return "VK_EVENT_RESET";
        case 5: return "VK_INCOMPLETE";
        case -1: return "VK_ERROR_OUT_OF_HOST_MEMORY";
        case -2: return "VK_ERROR_OUT_OF_DEVICE_MEMORY";
        case -3: return "VK_ERROR_INITIALIZATION_FAILED";
        case -4: return "VK_ERROR_DEVICE_LOST";
        case -5: return "VK_ERROR_MEMORY_MAP_FAILED";
        case -6: return "VK_ERROR_LAYER_NOT_PRESENT";
        case -7: return "VK_ERROR_EXTENSION_NOT_PRESENT";
        case -8: return "VK_ERROR_FEATURE_NOT_PRESENT";
        case -9: return "VK_ERROR_INCOMPATIBLE_DRIVER";
        case -10: return "VK_ERROR_TOO_MANY_OBJECTS";
        case -11: return "VK_ERROR_FORMAT_NOT_SUPPORTED";
        case -1000000000: return "VK_ERROR_SURFACE_LOST_KHR";
        case -1000000001: return "VK_ERROR_NATIVE_WINDOW_IN_USE_KHR";
        // A success code, as its positive value shows, yet it differs from VK_SUCCESS, so
        // CheckVkResult reports it too.
        case 1000001003: return "VK_SUBOPTIMAL_KHR";
        case -1000001004: return "VK_ERROR_OUT_OF_DATE_KHR";
        case -1000003001: return "VK_ERROR_INCOMPATIBLE_DISPLAY_KHR";
        case -1000011001: return "VK_ERROR_VALIDATION_FAILED_EXT";
        case -1000012000: return "VK_ERROR_INVALID_SHADER_NV";
        default: return "Unknown error";
    }
}

// The code goes out as name and number, so a value without a name can still be told apart: -4
// prints as VK_ERROR_DEVICE_LOST (-4), 7 as Unknown error (7).
void ReportVkError(VkResult code, const char* unitPath, int callSite)
{
    PrintConsole("Vulkan error %s (%d) file: %s, line: %d\n", GetVkResultName(code), static_cast<int>(code),
        unitPath, callSite);
    // Copied once, so the pointer tested is the pointer called.
    if (const VulkanErrorHook hook = g_VulkanErrorSlot.Get())
        hook("Vulkan error", "", callSite);
}
