/*
 * Connects two sides through two separate slots: one table answers the queue, image and barrier
 * calls, the other hears of eye surfaces being made and destroyed. Each call fetches its table
 * from the slot and tests the function it needs, so either side may be absent or fill in only some
 * of its functions. With no function to call, queries answer false or 0 and the rest do nothing.
 */
#include "Runtime/GfxDevice/Services/VulkanEyeTextureServices.h"

#include "Runtime/Core/Services/SeamSlot.h"

namespace
{
constexpr VulkanEyeHandOffServices kNoVulkanBackEnd = {nullptr, nullptr, nullptr, nullptr, nullptr};
constexpr VREyeTextureServicesVulkan kNoVRLayer = {nullptr, nullptr};
constinit SeamSlot<const VulkanEyeHandOffServices*> g_VulkanEyeHandOff(&kNoVulkanBackEnd);
constinit SeamSlot<const VREyeTextureServicesVulkan*> g_VREyeTexturesVulkan(&kNoVRLayer);
} // namespace

void SetVulkanEyeHandOffServices(const VulkanEyeHandOffServices* services)
{
    g_VulkanEyeHandOff.Set(services);
}

void SetVREyeTextureServicesVulkan(const VREyeTextureServicesVulkan* services)
{
    g_VREyeTexturesVulkan.Set(services);
}

bool GetVulkanQueueHandles(VulkanQueueHandles& handles)
{
    const VulkanEyeHandOffServices* services = g_VulkanEyeHandOff.Get();
    // When the function is null, the caller's handles keep the values they had.
    return services->m_GetQueueHandles != nullptr && services->m_GetQueueHandles(handles);
}

bool DescribeVulkanEyeImage(const void* engineImage, VulkanEyeImageDescription& description)
{
    const VulkanEyeHandOffServices* services = g_VulkanEyeHandOff.Get();
    return engineImage != nullptr && services->m_DescribeEyeImage != nullptr &&
           services->m_DescribeEyeImage(engineImage, description);
}

uint32_t RecordVulkanEyeImageBarrier(const void* engineImage, uint32_t sourceAccess, int32_t oldLayout, int32_t newLayout,
    uint32_t destinationAccess, uint32_t sourceStages, uint32_t destinationStages)
{
    const VulkanEyeHandOffServices* services = g_VulkanEyeHandOff.Get();
    // 0 is also what the table's function answers for a refused image, so a caller can treat both
    // cases alike.
    if (engineImage == nullptr || services->m_RecordEyeImageBarrier == nullptr)
        return 0;
    return services->m_RecordEyeImageBarrier(engineImage, sourceAccess, oldLayout, newLayout, destinationAccess,
        sourceStages, destinationStages);
}

void LockVulkanQueue()
{
    // Lock and unlock each fetch the table anew, so the same table must stay installed between the
    // two.
    const VulkanEyeHandOffServices* services = g_VulkanEyeHandOff.Get();
    if (services->m_LockQueue != nullptr)
        services->m_LockQueue();
}

void UnlockVulkanQueue()
{
    const VulkanEyeHandOffServices* services = g_VulkanEyeHandOff.Get();
    if (services->m_UnlockQueue != nullptr)
        services->m_UnlockQueue();
}

void NotifyVulkanEyeSurfaceMade(RenderSurface* surface, const void* engineImage)
{
    const VREyeTextureServicesVulkan* services = g_VREyeTexturesVulkan.Get();
    // Only the surface is tested; a null engine image is passed on as it is.
    if (services->m_EyeSurfaceMade != nullptr && surface != nullptr)
        services->m_EyeSurfaceMade(surface, engineImage);
}

void NotifyVulkanEyeSurfaceDestroyed(RenderSurface* surface)
{
    const VREyeTextureServicesVulkan* services = g_VREyeTexturesVulkan.Get();
    if (services->m_EyeSurfaceDestroyed != nullptr && surface != nullptr)
        services->m_EyeSurfaceDestroyed(surface);
}
