#pragma once
// Between the Vulkan back end and the XR layer, siblings that cannot include each other, for the
// render surfaces flagged as VR eye textures (0x400):
// - the XR layer hears of each such surface the back end makes (the engine image that holds its
//   pixels) and of each it destroys, as the GL device tells it of its eye textures' names;
// - an XR device that hands those images to its VR runtime asks the back end for the queue the
//   runtime must use, for a description of an image, for a barrier around the runtime's reads and
//   for the queue itself while the runtime submits to it.
// An engine image is the back end's own object, opaque here. The back end answers only for the
// images of eye surfaces that still exist: an image whose surface is gone is refused, so a device
// that kept one cannot reach freed memory. Thread that executes graphics commands.
#include <cstdint>

struct RenderSurface;

/// The Vulkan objects a runtime's submission names (handles as the Vulkan API types them).
struct VulkanQueueHandles
{
    void* instance = nullptr;
    void* physicalDevice = nullptr;
    void* device = nullptr;
    void* queue = nullptr;
    uint32_t queueFamilyIndex = 0;
};

/// An eye surface's engine image as the back end tracks it.
struct VulkanEyeImageDescription
{
    uint64_t image = 0; // VkImage
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t samples = 0;
    int32_t layout = 0;      // VkImageLayout the back end believes it is in
    uint32_t accessMask = 0; // VkAccessFlags that go with it
};

/// What the back end offers; installed when it registers its device type.
struct VulkanEyeHandOffServices
{
    bool (*m_GetQueueHandles)(VulkanQueueHandles& handles);
    bool (*m_DescribeEyeImage)(const void* engineImage, VulkanEyeImageDescription& description);
    /// One barrier over the whole image, recorded outside a render pass into the executing
    /// device's commands; the image's tracked layout is not changed. Answers the destination
    /// access mask, or 0 when the image is refused.
    uint32_t (*m_RecordEyeImageBarrier)(const void* engineImage, uint32_t sourceAccess, int32_t oldLayout,
        int32_t newLayout, uint32_t destinationAccess, uint32_t sourceStages, uint32_t destinationStages);
    /// Everything recorded reaches the queue and the submission thread lets go of it until the
    /// unlock: the runtime may then submit to the queue itself.
    void (*m_LockQueue)();
    void (*m_UnlockQueue)();
};

/// What the XR layer answers; installed with its device manager.
struct VREyeTextureServicesVulkan
{
    /// The back end made `surface`, whose pixels are in `engineImage`.
    void (*m_EyeSurfaceMade)(RenderSurface* surface, const void* engineImage);
    /// The back end destroys `surface`.
    void (*m_EyeSurfaceDestroyed)(RenderSurface* surface);
};

/// Install the services (kept, not copied); null restores the defaults (nothing offered, nothing
/// heard).
void SetVulkanEyeHandOffServices(const VulkanEyeHandOffServices* services);
void SetVREyeTextureServicesVulkan(const VREyeTextureServicesVulkan* services);

/// The XR layer's calls; without the back end they answer false and 0.
bool GetVulkanQueueHandles(VulkanQueueHandles& handles);
bool DescribeVulkanEyeImage(const void* engineImage, VulkanEyeImageDescription& description);
uint32_t RecordVulkanEyeImageBarrier(const void* engineImage, uint32_t sourceAccess, int32_t oldLayout, int32_t newLayout,
    uint32_t destinationAccess, uint32_t sourceStages, uint32_t destinationStages);
void LockVulkanQueue();
void UnlockVulkanQueue();

/// The back end's calls.
void NotifyVulkanEyeSurfaceMade(RenderSurface* surface, const void* engineImage);
void NotifyVulkanEyeSurfaceDestroyed(RenderSurface* surface);
