/*
 * Keeps a small table that pairs each remembered eye surface with its current image, and answers
 * an XR device's requests from it. An image pointer coming in from outside is used only after it
 * matches a table entry, and lookup and use share one hold of the mutex. Remember and Forget
 * maintain the table and announce the change once the lock is released. The request functions are
 * reached through a table of function pointers that is installed or withdrawn as a whole.
 */
#include "Runtime/GfxDevice/vulkan/RenderPasses/VKEyeTextureHandOff.h"

#include <cstdint>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/GfxDevice/Services/VulkanEyeTextureServices.h"
#include "Runtime/GfxDevice/vulkan/Context/VKContext.h"
#include "Runtime/GfxDevice/vulkan/Context/VulkanCoreDevice.h"
#include "Runtime/GfxDevice/vulkan/Images/VKImage.h"
#include "Runtime/GfxDevice/vulkan/RenderPasses/VKRenderSurface.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKCommandBuffer.h"

namespace
{
// Two eyes of a few sets: more surfaces than that are not eye textures of one device.
constexpr int32_t kEyeSurfaceSlots = 16;

struct EyeSurface
{
    // Key of the entry; null marks the slot as free.
    const RenderSurfaceVK* surface = nullptr;
    VKImage* image = nullptr;
};

Mutex s_EyeSurfacesMutex;
EyeSurface s_EyeSurfaces[kEyeSurfaceSlots];

// The live image of an eye surface, or null; under the mutex.
VKImage* FindEyeImage(const void* engineImage)
{
    if (engineImage == nullptr)
        return nullptr;
    // The caller's pointer is compared as an address and not dereferenced, so a stale one just
    // fails to match.
    for (const EyeSurface& entry : s_EyeSurfaces)
        if (entry.image == engineImage)
            return entry.image;
    return nullptr;
}

// The handles are filled in even when the result is false because device or queue is null, so the
// result has to be checked before they are used.
bool GetQueueHandles(VulkanQueueHandles& handles)
{
    VulkanCoreDevice* core = GetVulkanCoreDevice();
    if (core == nullptr)
        return false;
    const VKContext& context = core->GetContext();
    handles.instance = context.instance;
    handles.physicalDevice = context.physicalDevice;
    handles.device = context.device;
    handles.queue = context.graphicsQueue;
    handles.queueFamilyIndex = context.queueFamilyIndex;
    return context.device != VK_NULL_HANDLE && context.graphicsQueue != VK_NULL_HANDLE;
}

bool DescribeEyeImage(const void* engineImage, VulkanEyeImageDescription& description)
{
    MutexAutoLock lock(s_EyeSurfacesMutex);
    const VKImage* image = FindEyeImage(engineImage);
    if (image == nullptr)
        return false;
    description.image = reinterpret_cast<uint64_t>(image->m_Image);
    description.width = image->m_Extent.width;
    description.height = image->m_Extent.height;
    description.samples = static_cast<uint32_t>(image->m_Samples);
    description.layout = static_cast<int32_t>(image->m_Layout);
    description.accessMask = image->m_AccessMask;
    return true;
}

uint32_t RecordEyeImageBarrier(const void* engineImage, uint32_t sourceAccess, int32_t oldLayout, int32_t newLayout,
    uint32_t destinationAccess, uint32_t sourceStages, uint32_t destinationStages)
{
    VulkanCoreDevice* core = GetVulkanCoreDevice();
    // Held until the fence value is set, so ForgetVulkanEyeSurface cannot drop the entry between
    // the lookup and the last use of the image.
    MutexAutoLock lock(s_EyeSurfacesMutex);
    VKImage* image = FindEyeImage(engineImage);
    // Vulkan does not allow a transition into the undefined layout. The result 0 tells the caller
    // that no barrier was recorded.
    if (core == nullptr || image == nullptr || newLayout == VK_IMAGE_LAYOUT_UNDEFINED)
        return 0;
    // A layout change may not be recorded inside a render pass.
    VKCommandBuffer* recorder = core->EnsureCommandBuffer(kVKRecordingOutsidePass);
    if (recorder == nullptr)
        return 0;
    VkImageMemoryBarrier barrier = {};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    barrier.srcAccessMask = sourceAccess;
    barrier.dstAccessMask = destinationAccess;
    barrier.oldLayout = static_cast<VkImageLayout>(oldLayout);
    barrier.newLayout = static_cast<VkImageLayout>(newLayout);
    // Both families ignored means a plain layout and access change without a queue ownership
    // transfer.
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image->m_Image;
    barrier.subresourceRange = {image->m_AspectMask, 0, uint32_t(image->m_MipCount), 0, uint32_t(image->m_LayerCount)};
    recorder->ImageBarrier(sourceStages, destinationStages, 1, &barrier);
    // The barrier uses the image: released before it ran, the image would be destroyed under it.
    SetFenceValue(image, recorder->GetFenceValue());
    return destinationAccess;
}

// The runtime's own submissions go to the queue the executor submits to: everything recorded is
// submitted and completed first, and the driving thread records nothing more until the unlock,
// so the submission thread has nothing to submit meanwhile.
void LockQueue()
{
    if (VulkanCoreDevice* core = GetVulkanCoreDevice())
        core->SubmitAndCompleteRecordedWork();
}

void UnlockQueue()
{
    if (VulkanCoreDevice* core = GetVulkanCoreDevice())
        core->EnsureCommandBuffer(kVKRecordingOutsidePass);
}

// Filled by position, so the order must follow the fields of VulkanEyeHandOffServices. Static
// storage keeps the installed pointer valid.
constexpr VulkanEyeHandOffServices kHandOff = {&GetQueueHandles, &DescribeEyeImage, &RecordEyeImageBarrier, &LockQueue,
    &UnlockQueue};
} // namespace

void RememberVulkanEyeSurface(RenderSurfaceVK& surface, VKImage* image)
{
    {
        MutexAutoLock lock(s_EyeSurfacesMutex);
        EyeSurface* free = nullptr;
        EyeSurface* known = nullptr;
        for (EyeSurface& entry : s_EyeSurfaces)
        {
            if (entry.surface == &surface)
                known = &entry;
            else if (entry.surface == nullptr && free == nullptr)
                free = &entry;
        }
        // A surface already listed wins over a free slot: if it sits in slot 2 while slot 0 is
        // free, slot 2 gets the new image and no second entry appears.
        EyeSurface* slot = known != nullptr ? known : free;
        // With all 16 slots taken the surface is neither stored nor announced.
        if (slot == nullptr)
            return;
        slot->surface = &surface;
        slot->image = image;
    }
    // Outside the lock, so that a listener may call straight back into the services, which take
    // the same mutex.
    NotifyVulkanEyeSurfaceMade(&surface, image);
}

void ForgetVulkanEyeSurface(RenderSurfaceVK& surface)
{
    bool known = false;
    {
        MutexAutoLock lock(s_EyeSurfacesMutex);
        for (EyeSurface& entry : s_EyeSurfaces)
            if (entry.surface == &surface)
            {
                entry = EyeSurface();
                known = true;
            }
    }
    // Surfaces that were not in the table, such as one turned away when it was full, are not
    // reported as destroyed.
    if (known)
        NotifyVulkanEyeSurfaceDestroyed(&surface);
}

void InstallVulkanEyeHandOffServices(bool install)
{
    SetVulkanEyeHandOffServices(install ? &kHandOff : nullptr);
}
