/*
 * Passes requests for Vulkan extension names on to the installed table, and drops a request when
 * the table has no function for it or the name is null.
 */
#include "Runtime/GfxDevice/Services/VulkanExtensionRequestServices.h"

#include "Runtime/Core/Services/SeamSlot.h"

namespace
{
// Both fields are null, so a request made while this default is in place is lost; it is not stored
// for a table installed later.
constexpr VulkanExtensionRequestServices kNoVulkanExtensionRequests = {nullptr, nullptr};
constinit SeamSlot<const VulkanExtensionRequestServices*> g_VulkanExtensionRequestServices(&kNoVulkanExtensionRequests);
} // namespace

void SetVulkanExtensionRequestServices(const VulkanExtensionRequestServices* services)
{
    g_VulkanExtensionRequestServices.Set(services);
}

void AddRequestedVulkanInstanceExtension(const char* name)
{
    const VulkanExtensionRequestServices* services = g_VulkanExtensionRequestServices.Get();
    if (services->m_AddInstanceExtension != nullptr && name != nullptr)
        services->m_AddInstanceExtension(name);
}

void AddRequestedVulkanDeviceExtension(const char* name)
{
    const VulkanExtensionRequestServices* services = g_VulkanExtensionRequestServices.Get();
    if (services->m_AddDeviceExtension != nullptr && name != nullptr)
        services->m_AddDeviceExtension(name);
}
