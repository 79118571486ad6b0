#pragma once
// What the XR layer asks of the Vulkan back end, a sibling it cannot include: instance and device
// extensions its VR runtime needs, requested before the Vulkan instance and device exist. The
// Vulkan back end installs the services when it registers its device type; until then a request
// is dropped. Main thread.

struct VulkanExtensionRequestServices
{
    void (*m_AddInstanceExtension)(const char* name);
    void (*m_AddDeviceExtension)(const char* name);
};

/// Installs the services (kept, not copied); null restores the defaults.
void SetVulkanExtensionRequestServices(const VulkanExtensionRequestServices* services);
/// Asks for the extension to be enabled on the next instance (device) that is made, if offered.
void AddRequestedVulkanInstanceExtension(const char* name);
void AddRequestedVulkanDeviceExtension(const char* name);
