#pragma once
// The window's Vulkan surface and swap chain. Wraps the swap-chain images as VKImages, acquires
// the next image, presents, and rebuilds itself when the surface is out of date. When the size
// the player renders at differs from the surface's current size it renders into intermediate
// images of the requested size and blits each onto its swap-chain image (linear) before the
// present. The window is an X11 window; the surface an Xlib surface made from the X11 display
// and window the platform reports for it (SetVulkanNativeWindowQuery).
//
//     VKSwapChain swapChain(context, framebufferCache, releaseQueue);
//     swapChain.Reset(description, &commandBuffer);   // false: no surface, format or swap chain
//     swapChain.AcquireNextImage(semaphore, imageIndex, &commandBuffer);
//     VKImage* image = swapChain.GetPresentImage(commandBuffer, imageIndex);
//     swapChain.Present(renderFinished, imageIndex);  // the submission thread
//
// Acquire runs on the device's thread, present on the submission thread; both hold the swap
// chain's mutex around the Vulkan call, so a rebuild during acquire never overlaps a present.
#include <cstdint>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/GfxDevice/vulkan/Context/VKFunctions.h"
#include "Runtime/GfxDevice/vulkan/RenderPasses/VKRenderSurface.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

class VKCommandBuffer;
class VKFramebufferViewListener;
class VKImage;
class VKImageManager;
class VKReleaseQueue;
struct VKContext;

/// What the swap chain is made for.
struct VKSwapChainDescription
{
    /// The platform window (the SDL window).
    void* window = nullptr;
    /// The size the player renders at.
    int32_t width = 0;
    int32_t height = 0;
    /// 0: no vertical sync.
    int32_t vSyncCount = 1;
    /// Requested back-buffer samples (the device's; the swap chain's images have one).
    int32_t samples = 1;
    bool fullscreen = false;
};

/// The X11 display and window of a platform window; false when the window has none (another
/// window system, or a window the offscreen video driver made).
using VulkanNativeWindowQuery = bool (*)(void* window, void** outDisplay, unsigned long* outWindow);
/// Installed by the program (the platform layer answers it); null leaves no way to make a surface.
void SetVulkanNativeWindowQuery(VulkanNativeWindowQuery query);

/// The surface-format rule: in linear colour space the first 8-bit sRGB format (15, 22, 29, 36,
/// 43, 50, 57), else the first format that is none of those; the index into `formats`, or -1
/// when none fits.
int32_t ChooseSwapChainSurfaceFormat(const VkSurfaceFormatKHR* formats, uint32_t count, bool linearColorSpace);
/// The first of IMMEDIATE, FIFO_RELAXED (both only without vertical sync or for an XR present),
/// MAILBOX, FIFO that the surface supports; FIFO when none is.
VkPresentModeKHR ChooseSwapChainPresentMode(const VkPresentModeKHR* modes, uint32_t count, bool noVerticalSync);
/// The larger of the surface's minimum and the smaller of 3 and its maximum (0: no maximum).
uint32_t ChooseSwapChainImageCount(const VkSurfaceCapabilitiesKHR& capabilities);

class VKSwapChain final : public VKBackBufferImages
{
public:
    VKSwapChain(VKContext& context, VKFramebufferViewListener* framebufferCache, VKReleaseQueue* releaseQueue);
    ~VKSwapChain();
    VKSwapChain(const VKSwapChain&) = delete;
    VKSwapChain& operator=(const VKSwapChain&) = delete;

    /// The image manager makes the intermediate images; set before the first Reset.
    void SetImageManager(VKImageManager* imageManager) { m_ImageManager = imageManager; }
    /// Destroys an existing swap chain, keeps the description and creates a new one. With a
    /// command buffer the new images are cleared to 0, 0, 0, 0.
    bool Reset(const VKSwapChainDescription& description, VKCommandBuffer* commandBuffer);
    bool Create(VKCommandBuffer* commandBuffer);
    void Destroy();

    /// Acquires with the semaphore (no timeout); on VK_ERROR_OUT_OF_DATE_KHR the device is
    /// waited for, the swap chain rebuilt and the acquire tried once more.
    VkResult AcquireNextImage(VkSemaphore semaphore, int32_t& outImageIndex, VKCommandBuffer* commandBuffer);
    /// vkQueuePresentKHR waiting on the semaphore; any result other than success is reported.
    void Present(VkSemaphore waitSemaphore, int32_t imageIndex);
    /// The swap-chain image of the index, after blitting the intermediate image onto it.
    VKImage* GetPresentImage(VKCommandBuffer& commandBuffer, int32_t imageIndex);
    /// The image the back buffer renders into: the intermediate image when those are used, else
    /// the swap-chain image. Null for an index out of range.
    VKImage* GetBackBufferImage(int32_t imageIndex) const override;
    VkFormat GetBackBufferFormat() const override { return m_Format; }
    VkExtent2D GetBackBufferExtent() const override { return m_Extent; }
    VKImage* GetSwapChainImage(int32_t imageIndex) const;

    VkExtent2D GetExtent() const { return m_Extent; }
    const VKSwapChainDescription& GetDescription() const { return m_Description; }
    bool HasSurface() const { return m_Surface != VK_NULL_HANDLE; }
    bool HasSwapChain() const { return m_SwapChain != VK_NULL_HANDLE; }
    bool UsesIntermediateImages() const { return m_UseIntermediate; }
    VkFormat GetFormat() const { return m_Format; }
    VkPresentModeKHR GetPresentMode() const { return m_PresentMode; }
    /// Images the driver made; at least the requested count (a driver may make more, Mesa's X11
    /// presentation does for MAILBOX).
    uint32_t GetImageCount() const { return uint32_t(m_Images.size()); }
    /// The minimum image count the swap chain was created with (the image-count rule).
    uint32_t GetRequestedImageCount() const { return m_RequestedImageCount; }
    VkSwapchainKHR GetHandle() const { return m_SwapChain; }
    /// Rebuilds after an out-of-date acquire, for tests and statistics.
    uint32_t GetRebuildCount() const { return m_RebuildCount; }

    /// What the task executor calls to present (VKTaskExecutor::PresentFunction).
    static void PresentThroughExecutor(VKSwapChain* swapChain, VkSemaphore waitSemaphore, int32_t imageIndex);

private:
    bool CreateSurface();
    void ClearImages(VKCommandBuffer& commandBuffer);

    VkExtent2D m_Extent = {0, 0};
    Mutex m_Mutex;
    VkSwapchainKHR m_SwapChain = VK_NULL_HANDLE;
    VkSurfaceKHR m_Surface = VK_NULL_HANDLE;
    dynamic_array<VKImage*> m_Images;
    dynamic_array<VKImage*> m_IntermediateImages;
    VkFormat m_Format = VK_FORMAT_UNDEFINED;
    VkPresentModeKHR m_PresentMode = VK_PRESENT_MODE_FIFO_KHR;
    VkDevice m_Device;
    VkQueue m_Queue;
    VkInstance m_Instance;
    VkPhysicalDevice m_PhysicalDevice;
    VKFramebufferViewListener* m_FramebufferCache;
    VKReleaseQueue* m_ReleaseQueue;
    VKImageManager* m_ImageManager = nullptr;
    VKSwapChainDescription m_Description;
    bool m_UseIntermediate = false;
    uint32_t m_RebuildCount = 0;
    uint32_t m_RequestedImageCount = 0;
};
