/*
 * Builds the X11 surface, the swap chain and the image wrappers for one window, and runs acquire
 * and present on them. Reset stores the description and calls Destroy, then Create; an out-of-date
 * acquire takes the same path with the stored description. AcquireNextImage yields the index that
 * GetBackBufferImage, GetPresentImage and Present then take, and -1 stands for no image. Reset,
 * AcquireNextImage and Present lock m_Mutex, while Create and Destroy leave the locking to their
 * caller. A failed Create leaves no swap chain, and acquire and present then return early until a
 * Reset succeeds.
 */
#include "Runtime/GfxDevice/vulkan/Context/VKSwapChain.h"

#include <algorithm>
#include <cstdint>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Services/SeamSlot.h"
#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/Context/VKContext.h"
#include "Runtime/GfxDevice/vulkan/Images/VKImage.h"
#include "Runtime/GfxDevice/vulkan/Images/VKImageManager.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKReleaseQueue.h"
#include "Runtime/GfxDevice/vulkan/Context/VKResultNames.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
constinit SeamSlot<VulkanNativeWindowQuery> s_NativeWindowQuery{nullptr};

// Failures are reported with this unit and the line of the call.
constexpr const char* kSwapChainUnit = "Runtime/GfxDevice/vulkan/Context/VKSwapChain";

constexpr VkImageUsageFlags kSwapChainUsage =
    VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_INPUT_ATTACHMENT_BIT;
// The source bit is needed on the intermediate images, which GetPresentImage blits from.
constexpr VkImageUsageFlags kSwapChainImageUsage = kSwapChainUsage | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;

bool IsEightBitSRGB(VkFormat format)
{
    switch (format)
    {
        case VK_FORMAT_R8_SRGB:
        case VK_FORMAT_R8G8_SRGB:
        case VK_FORMAT_R8G8B8_SRGB:
        case VK_FORMAT_B8G8R8_SRGB:
        case VK_FORMAT_R8G8B8A8_SRGB:
        case VK_FORMAT_B8G8R8A8_SRGB:
        case VK_FORMAT_A8B8G8R8_SRGB_PACK32:
            return true;
        default:
            return false;
    }
}

bool LinearColorSpaceActive()
{
    return GetActiveColorSpace() == 1;
}
} // namespace

void SetVulkanNativeWindowQuery(VulkanNativeWindowQuery query)
{
    s_NativeWindowQuery.Set(query);
}

// Takes the first match in the order given and weighs nothing else. With B8G8R8A8_UNORM at 0 and
// B8G8R8A8_SRGB at 1, linear gives 1 and the other colour space gives 0; with the UNORM entry
// alone, linear gives -1.
int32_t ChooseSwapChainSurfaceFormat(const VkSurfaceFormatKHR* formats, uint32_t count, bool linearColorSpace)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        if (IsEightBitSRGB(formats[i].format) == linearColorSpace)
            return int32_t(i);
    }
    return -1;
}

// The outer loop walks the preference list, so its order wins over the driver's. For a surface
// offering FIFO, MAILBOX and IMMEDIATE the result is MAILBOX with sync and IMMEDIATE without.
VkPresentModeKHR ChooseSwapChainPresentMode(const VkPresentModeKHR* modes, uint32_t count, bool noVerticalSync)
{
    const VkPresentModeKHR withoutSync[] = {VK_PRESENT_MODE_IMMEDIATE_KHR, VK_PRESENT_MODE_FIFO_RELAXED_KHR,
        VK_PRESENT_MODE_MAILBOX_KHR, VK_PRESENT_MODE_FIFO_KHR};
    const VkPresentModeKHR withSync[] = {VK_PRESENT_MODE_MAILBOX_KHR, VK_PRESENT_MODE_FIFO_KHR};
    const VkPresentModeKHR* preferred = noVerticalSync ? withoutSync : withSync;
    const uint32_t preferredCount = noVerticalSync ? 4 : 2;
    for (uint32_t p = 0; p < preferredCount; ++p)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            if (modes[i] == preferred[p])
                return preferred[p];
        }
    }
    // Reached with an empty list too; Vulkan requires every surface to support FIFO.
    return VK_PRESENT_MODE_FIFO_KHR;
}

// The surface's minimum wins over the target of three. Minimum 2 without a maximum gives 3,
// minimum 2 and maximum 2 give 2, minimum 4 and maximum 8 give 4.
uint32_t ChooseSwapChainImageCount(const VkSurfaceCapabilitiesKHR& capabilities)
{
    const uint32_t maximum = capabilities.maxImageCount == 0 ? 3u : std::min(3u, capabilities.maxImageCount);
    return std::max(capabilities.minImageCount, maximum);
}

// Copies the handles out of the context and creates nothing on the device; that waits for Reset.
// The graphics queue presents when the context has no present queue. The cache and release queue
// are kept as plain pointers and handed to every swap-chain image wrapper, so they must outlive
// this object.
VKSwapChain::VKSwapChain(VKContext& context, VKFramebufferViewListener* framebufferCache, VKReleaseQueue* releaseQueue)
    : m_Images(kMemGfxDevice), m_IntermediateImages(kMemGfxDevice), m_Device(context.device),
      m_Queue(context.presentQueue != VK_NULL_HANDLE ? context.presentQueue : context.graphicsQueue),
      m_Instance(context.instance), m_PhysicalDevice(context.physicalDevice),
      m_FramebufferCache(framebufferCache), m_ReleaseQueue(releaseQueue)
{
}

VKSwapChain::~VKSwapChain()
{
    Destroy();
}

bool VKSwapChain::Reset(const VKSwapChainDescription& description, VKCommandBuffer* commandBuffer)
{
    // A present on the submission thread never sees the swap chain half made.
    MutexAutoLock lock(m_Mutex);
    // No wait for the device happens here, unlike in the rebuild during acquire, so the GPU must
    // be done with the old images before Reset is called.
    Destroy();
    m_Description = description;
    return Create(commandBuffer);
}

bool VKSwapChain::CreateSurface()
{
    const VulkanNativeWindowQuery query = s_NativeWindowQuery.Get();
    void* display = nullptr;
    unsigned long window = 0;
    if (query == nullptr || m_Description.window == nullptr || !query(m_Description.window, &display, &window)
        || display == nullptr || window == 0)
    {
        ReportFixedPlace("Vulkan: the window has no X11 display and window, no surface can be made for it.",
            kLogModeError, kSwapChainUnit, __LINE__);
        return false;
    }
    VkXlibSurfaceCreateInfoKHR info = {};
    info.sType = VK_STRUCTURE_TYPE_XLIB_SURFACE_CREATE_INFO_KHR;
    info.dpy = static_cast<Display*>(display);
    info.window = window;
    if (vkCreateXlibSurfaceKHR == nullptr)
    {
        ReportFixedPlace("Vulkan: the driver offers no Xlib surfaces.", kLogModeError, kSwapChainUnit, __LINE__);
        return false;
    }
    const VkResult result = vkCreateXlibSurfaceKHR(m_Instance, &info, nullptr, &m_Surface);
    if (result != VK_SUCCESS)
    {
        ReportVkError(result, kSwapChainUnit, __LINE__);
        m_Surface = VK_NULL_HANDLE;
        return false;
    }
    return true;
}

// Expects Destroy to have run, as it overwrites the handles and appends to the image lists. A
// return of false can leave the surface in place; the next Destroy frees it.
bool VKSwapChain::Create(VKCommandBuffer* commandBuffer)
{
    if (!CreateSurface())
        return false;

    VkSurfaceCapabilitiesKHR capabilities = {};
    VkResult result = vkGetPhysicalDeviceSurfaceCapabilitiesKHR(m_PhysicalDevice, m_Surface, &capabilities);
    if (result != VK_SUCCESS)
    {
        ReportVkError(result, kSwapChainUnit, __LINE__);
        return false;
    }
    const VkExtent2D current = capabilities.currentExtent;
    // A window of 1920x1080 with a requested 1280x720 gives intermediate images of 1280x720 and
    // swap-chain images of 1920x1080. A requested width or height of 0 or less turns intermediates
    // off, and m_Extent becomes the surface's size.
    m_UseIntermediate = !(uint32_t(m_Description.width) == current.width && uint32_t(m_Description.height) == current.height)
        && m_Description.width > 0 && m_Description.height > 0;
    m_Extent = m_UseIntermediate ? VkExtent2D{uint32_t(m_Description.width), uint32_t(m_Description.height)} : current;

    uint32_t formatCount = 0;
    vkGetPhysicalDeviceSurfaceFormatsKHR(m_PhysicalDevice, m_Surface, &formatCount, nullptr);
    dynamic_array<VkSurfaceFormatKHR> formats(kMemTempAlloc);
    formats.resize_uninitialized(formatCount);
    if (formatCount > 0)
        vkGetPhysicalDeviceSurfaceFormatsKHR(m_PhysicalDevice, m_Surface, &formatCount, formats.data());
    const bool linear = LinearColorSpaceActive();
    const int32_t chosen = ChooseSwapChainSurfaceFormat(formats.data(), formatCount, linear);
    if (chosen < 0)
    {
        ReportFixedPlace(formatCount == 0 ? "Vulkan: the surface reports no formats, no swap chain can be made."
                                          : "Vulkan: the surface offers no format for the active colour space, no swap chain can be made.",
            kLogModeError, kSwapChainUnit, __LINE__);
        return false;
    }
    const VkSurfaceFormatKHR surfaceFormat = formats[size_t(chosen)];
    m_Format = surfaceFormat.format;

    uint32_t modeCount = 0;
    vkGetPhysicalDeviceSurfacePresentModesKHR(m_PhysicalDevice, m_Surface, &modeCount, nullptr);
    dynamic_array<VkPresentModeKHR> modes(kMemTempAlloc);
    modes.resize_uninitialized(modeCount);
    if (modeCount > 0)
        vkGetPhysicalDeviceSurfacePresentModesKHR(m_PhysicalDevice, m_Surface, &modeCount, modes.data());
    // No XR module is built in, so its present flag never asks for the unsynchronised modes.
    m_PresentMode = ChooseSwapChainPresentMode(modes.data(), modeCount, m_Description.vSyncCount == 0);

    vkGetPhysicalDeviceSurfaceCapabilitiesKHR(m_PhysicalDevice, m_Surface, &capabilities);
    VkSwapchainCreateInfoKHR info = {};
    info.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
    info.surface = m_Surface;
    info.minImageCount = ChooseSwapChainImageCount(capabilities);
    m_RequestedImageCount = info.minImageCount;
    // Format and colour space come from the same entry, because Vulkan accepts them only as a pair
    // the surface reported.
    info.imageFormat = surfaceFormat.format;
    info.imageColorSpace = surfaceFormat.colorSpace;
    info.imageExtent = current;
    info.imageArrayLayers = 1;
    info.imageUsage = kSwapChainUsage;
    // A surface need not support copying out of its images, so the bit is requested only where it
    // is offered; an unsupported usage bit would make the creation invalid.
    if ((capabilities.supportedUsageFlags & VK_IMAGE_USAGE_TRANSFER_SRC_BIT) != 0)
        info.imageUsage |= VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.preTransform = (capabilities.supportedTransforms & VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR) != 0
        ? VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR
        : capabilities.currentTransform;
    info.compositeAlpha = (capabilities.supportedCompositeAlpha & VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR) != 0
        ? VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR
        : VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR;
    info.presentMode = m_PresentMode;
    info.clipped = VK_TRUE;
    info.oldSwapchain = VK_NULL_HANDLE;
    result = vkCreateSwapchainKHR(m_Device, &info, nullptr, &m_SwapChain);
    if (result != VK_SUCCESS)
    {
        ReportVkError(result, kSwapChainUnit, __LINE__);
        m_SwapChain = VK_NULL_HANDLE;
        return false;
    }

    uint32_t imageCount = 0;
    vkGetSwapchainImagesKHR(m_Device, m_SwapChain, &imageCount, nullptr);
    dynamic_array<VkImage> handles(kMemTempAlloc);
    handles.resize_uninitialized(imageCount);
    if (imageCount > 0)
        vkGetSwapchainImagesKHR(m_Device, m_SwapChain, &imageCount, handles.data());
    for (uint32_t i = 0; i < imageCount; ++i)
    {
        // Built by placement new in a block from kMemGfxDevice, which is why Destroy calls the
        // destructor by hand and frees the block under the same label.
        void* block = AllocateMemory(sizeof(VKImage), 16, kMemGfxDevice);
        VKImage* image = new (block) VKImage(m_ReleaseQueue, m_FramebufferCache, nullptr);
        image->m_Device = m_Device;
        image->m_Image = handles[i];
        image->m_Format = m_Format;
        image->m_Extent = {current.width, current.height, 1};
        image->m_MipCount = 1;
        image->m_LayerCount = 1;
        image->m_Samples = VK_SAMPLE_COUNT_1_BIT;
        image->m_ImageType = VK_IMAGE_TYPE_2D;
        image->m_Tiling = VK_IMAGE_TILING_OPTIMAL;
        image->m_AspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
        image->m_Usage = kSwapChainImageUsage;
        image->m_Layout = VK_IMAGE_LAYOUT_UNDEFINED;
        image->m_Dimension = kVKImageDimension2D;
        image->CreateViews(m_Device, VkComponentMapping{}, VK_FORMAT_UNDEFINED);
        m_Images.push_back(image);
    }

    // One intermediate per swap-chain image, so one index serves both lists. Without an image
    // manager the list stays empty.
    if (m_UseIntermediate && m_ImageManager != nullptr)
    {
        for (uint32_t i = 0; i < imageCount; ++i)
        {
            VKImage* image = m_ImageManager->CreateImage(kVKImageDimension2D, 1, {m_Extent.width, m_Extent.height, 1},
                m_Format, 1, kSwapChainImageUsage, VK_SAMPLE_COUNT_1_BIT, false, VK_FORMAT_UNDEFINED);
            if (image != nullptr)
                image->CreateViews(m_Device, VkComponentMapping{}, VK_FORMAT_UNDEFINED);
            // A null is stored as well, to keep later indices in step; GetBackBufferImage and
            // GetPresentImage then use the swap-chain image for that slot.
            m_IntermediateImages.push_back(image);
        }
    }

    if (commandBuffer != nullptr)
        ClearImages(*commandBuffer);
    return true;
}

// Works on the swap-chain images, not the intermediate ones. Each image goes to GENERAL, a layout
// Vulkan allows for clears, and ends in COLOR_ATTACHMENT_OPTIMAL, ready for rendering.
void VKSwapChain::ClearImages(VKCommandBuffer& commandBuffer)
{
    const VkClearColorValue black = {};
    for (VKImage* image : m_Images)
    {
        image->TransitionTo(commandBuffer, VK_IMAGE_LAYOUT_GENERAL, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
            VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT);
        VkImageSubresourceRange range = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        commandBuffer.ClearColorImage(image->m_Image, VK_IMAGE_LAYOUT_GENERAL, black, 1, &range);
        image->TransitionTo(commandBuffer, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
            VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT);
    }
}

// Goes from dependent to owner: views first, then the swap chain with its images, then the
// surface, which Vulkan requires to outlast its swap chain. Handles and lists are emptied, so a
// second call finds nothing to free. m_Format, m_Extent and m_UseIntermediate keep their last
// values until the next Create.
void VKSwapChain::Destroy()
{
    for (VKImage* image : m_Images)
    {
        // The image belongs to the swap chain; the wrapper only destroys its views.
        image->m_Image = VK_NULL_HANDLE;
        image->~VKImage();
        FreeMemory(image, kMemGfxDevice);
    }
    m_Images.clear();
    for (VKImage* image : m_IntermediateImages)
    {
        if (image != nullptr)
            Release(image, false);
    }
    m_IntermediateImages.clear();
    if (m_SwapChain != VK_NULL_HANDLE)
        vkDestroySwapchainKHR(m_Device, m_SwapChain, nullptr);
    m_SwapChain = VK_NULL_HANDLE;
    if (m_Surface != VK_NULL_HANDLE)
        vkDestroySurfaceKHR(m_Instance, m_Surface, nullptr);
    m_Surface = VK_NULL_HANDLE;
}

VkResult VKSwapChain::AcquireNextImage(VkSemaphore semaphore, int32_t& outImageIndex, VKCommandBuffer* commandBuffer)
{
    MutexAutoLock lock(m_Mutex);
    // Without a swap chain no rebuild is tried; after a failed rebuild the caller gets this result
    // until a Reset succeeds.
    if (m_SwapChain == VK_NULL_HANDLE)
    {
        outImageIndex = -1;
        return VK_ERROR_OUT_OF_DATE_KHR;
    }
    uint32_t index = 0;
    VkResult result = vkAcquireNextImageKHR(m_Device, m_SwapChain, UINT64_MAX, semaphore, VK_NULL_HANDLE, &index);
    if (result == VK_ERROR_OUT_OF_DATE_KHR)
    {
        // The GPU may still be using the old images and views, so the device must go idle before
        // they are destroyed.
        vkDeviceWaitIdle(m_Device);
        Destroy();
        // Success is read from m_SwapChain below instead of the return value. Since Create asks
        // for the surface's size again, a resized window can switch intermediates on or off here.
        Create(commandBuffer);
        ++m_RebuildCount;
        // An out-of-date acquire leaves the semaphore unsignalled, so the retry can use it again.
        // The second result is final, even if it is out of date once more.
        result = m_SwapChain != VK_NULL_HANDLE
            ? vkAcquireNextImageKHR(m_Device, m_SwapChain, UINT64_MAX, semaphore, VK_NULL_HANDLE, &index)
            : VK_ERROR_OUT_OF_DATE_KHR;
        if (result < 0)
            ReportVkError(result, kSwapChainUnit, __LINE__);
    }
    else if (result < 0)
        ReportVkError(result, kSwapChainUnit, __LINE__);
    // Negative codes are errors. VK_SUBOPTIMAL_KHR (1000001003) is positive and keeps its index,
    // whereas VK_ERROR_OUT_OF_DATE_KHR (-1000001004) gives -1.
    outImageIndex = result >= 0 ? int32_t(index) : -1;
    return result;
}

void VKSwapChain::Present(VkSemaphore waitSemaphore, int32_t imageIndex)
{
    MutexAutoLock lock(m_Mutex);
    if (m_SwapChain == VK_NULL_HANDLE || imageIndex < 0)
        return;
    const uint32_t index = uint32_t(imageIndex);
    VkPresentInfoKHR info = {};
    info.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
    info.waitSemaphoreCount = waitSemaphore != VK_NULL_HANDLE ? 1 : 0;
    info.pWaitSemaphores = &waitSemaphore;
    info.swapchainCount = 1;
    info.pSwapchains = &m_SwapChain;
    info.pImageIndices = &index;
    const VkResult result = vkQueuePresentKHR(m_Queue, &info);
    // VK_SUBOPTIMAL_KHR is logged here as well, though the image was presented. An out-of-date
    // result is just logged; the rebuild is left to AcquireNextImage.
    if (result != VK_SUCCESS)
        ReportVkError(result, kSwapChainUnit, __LINE__);
}

void VKSwapChain::PresentThroughExecutor(VKSwapChain* swapChain, VkSemaphore waitSemaphore, int32_t imageIndex)
{
    if (swapChain != nullptr)
        swapChain->Present(waitSemaphore, imageIndex);
}

VKImage* VKSwapChain::GetSwapChainImage(int32_t imageIndex) const
{
    // The sign is tested before the cast, which would turn -1 into a huge index.
    if (imageIndex < 0 || size_t(imageIndex) >= m_Images.size())
        return nullptr;
    return m_Images[size_t(imageIndex)];
}

VKImage* VKSwapChain::GetBackBufferImage(int32_t imageIndex) const
{
    if (imageIndex < 0 || size_t(imageIndex) >= m_Images.size())
        return nullptr;
    if (m_UseIntermediate && size_t(imageIndex) < m_IntermediateImages.size() && m_IntermediateImages[size_t(imageIndex)] != nullptr)
        return m_IntermediateImages[size_t(imageIndex)];
    return m_Images[size_t(imageIndex)];
}

VKImage* VKSwapChain::GetPresentImage(VKCommandBuffer& commandBuffer, int32_t imageIndex)
{
    VKImage* image = GetSwapChainImage(imageIndex);
    if (image == nullptr || !m_UseIntermediate)
        return image;
    VKImage* intermediate = size_t(imageIndex) < m_IntermediateImages.size() ? m_IntermediateImages[size_t(imageIndex)] : nullptr;
    if (intermediate == nullptr)
        return image;
    image->TransitionTo(commandBuffer, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT,
        VK_PIPELINE_STAGE_TRANSFER_BIT);
    // The boxes span both images whole, so the blit also scales: 1280x720 onto 1920x1080 stretches
    // by 1.5 each way. Depth runs from 0 to 1, as 2D images need.
    const VkOffset3D sourceBox[2] = {{0, 0, 0},
        {int32_t(intermediate->m_Extent.width), int32_t(intermediate->m_Extent.height), 1}};
    const VkOffset3D destinationBox[2] = {{0, 0, 0}, {int32_t(image->m_Extent.width), int32_t(image->m_Extent.height), 1}};
    VKImage::BlitRegion(commandBuffer, *intermediate, 0, 0, sourceBox, *image, 0, 0, destinationBox);
    return image;
}
