#pragma once
// Names of Vulkan result codes and the one line every back-end unit logs for a failed call.

#include <vulkan/vulkan_core.h>

/// The enumerator name of a Vulkan 1.0 result code, or "Unknown error" for any other value. Pure,
/// allocates nothing, callable from any thread.
const char* GetVkResultName(VkResult code);

/// Logs "Vulkan error NAME (CODE) file: UNIT, line: LINE" through the console and carries on; the
/// caller decides what the failed result means. Any thread.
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
