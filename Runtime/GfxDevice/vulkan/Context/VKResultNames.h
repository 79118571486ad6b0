#pragma once
// Names of Vulkan result codes and the one line every back-end unit logs for a failed call.

#include <vulkan/vulkan_core.h>

/// The enumerator name of a Vulkan 1.0 result code, or "Unknown error" for any other value. Pure,
/// allocates nothing, callable from any thread.
const char* GetVkResultName(VkResult code);

/// Sees every failed Vulkan call after its console line: the text "Vulkan error", an empty detail
/// text and the call-site number. Called on the failing thread.
using VulkanErrorHook = void (*)(const char* text, const char* detail, int callSite);
/// Installs the hook; null removes it (the default: nothing is called).
void SetVulkanErrorHook(VulkanErrorHook hook);

/// Logs "Vulkan error NAME (CODE) file: UNIT, line: LINE" through the console, passes the failure
/// to the error hook and carries on; the caller decides what the failed result means. Any thread.
void ReportVkError(VkResult code, const char* unitPath, int callSite);

/// Reports a result other than VK_SUCCESS at the calling line of the given unit and passes the
/// result on.
#define QUELT_VK_CHECK(call, unitPath) CheckVkResult((call), (unitPath), __LINE__)

inline VkResult CheckVkResult(VkResult code, const char* unitPath, int callSite)
{
    if (code != VK_SUCCESS)
        ReportVkError(code, unitPath, callSite);
    return code;
}
