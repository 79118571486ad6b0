#pragma once
// The one place where the Vulkan core device makes VKImages: textures with their initial data,
// colour and depth render targets, plain images for read-backs, resolve targets, multisampled
// copies of an image and copy-on-write copies, and sub-region uploads into existing images.
// Uploads go through a staging buffer and the command buffer the caller passes. Image memory comes
// from the manager's own pooled allocator; an image that gets no memory is destroyed, never handed
// out without it. The manager also holds the device's sampler cache and compute-buffer table.
//
//     VKTextureSourceData pixels = {data, bytesPerLayer, 1};
//     VKImage* texture = manager.CreateTextureImage(uploads, kVKImageDimension2D, pixels, {256, 256, 1},
//         4 /* RGBA32 */, 0, 9, 0);   // null: unsupported format, no memory, bad data
//
// Creation may run on any recording thread (the allocators lock themselves); uploads record into
// the caller's command buffer on the thread that owns it.
#include <cstdint>
#include <optional>
#include <vector>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKComputeBufferTable.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKMemoryAllocator.h"
#include "Runtime/GfxDevice/vulkan/Images/VKSamplerCache.h"

class VKBufferAllocator;
class VKBufferResource;
class VKCommandBuffer;
class VKFramebufferViewListener;
class VKImage;
class VKReleaseQueue;

/// Pixel data of every layer: `layerCount` blocks of `bytesPerLayer` bytes, each holding the
/// layer's mips from the largest. Null data means no initial contents.
struct VKTextureSourceData
{
    const void* data = nullptr;
    uint64_t bytesPerLayer = 0;
    uint32_t layerCount = 1;
};

class VKImageManager
{
public:
    VKImageManager(VkPhysicalDevice physicalDevice, VkDevice device, VKBufferAllocator& buffers,
        VKFramebufferViewListener* framebufferCache, VKReleaseQueue& releaseQueue);
    ~VKImageManager();
    VKImageManager(const VKImageManager&) = delete;
    VKImageManager& operator=(const VKImageManager&) = delete;

    /// Every creator's core: the VkImage with bound memory and the fields filled, no views. A view
    /// format other than the format (VK_FORMAT_UNDEFINED for none) makes a mutable-format image.
    VKImage* CreateImage(int32_t dimension, int32_t layerCount, VkExtent3D extent, VkFormat format, int32_t mipCount,
        VkImageUsageFlags usage, VkSampleCountFlagBits samples, bool linearTiling, VkFormat viewFormat);
    /// A sampled texture in the format the device holds for `textureFormat` (along its fallback
    /// chain), filled from the source data converted where the held format differs.
    VKImage* CreateTextureImage(VKCommandBuffer& commandBuffer, int32_t dimension, const VKTextureSourceData& source,
        VkExtent3D extent, int32_t textureFormat, int32_t sRGB, int32_t mipCount, VkImageUsageFlags usage);
    VKImage* CreateRenderColorImage(int32_t dimension, int32_t layerCount, VkExtent3D extent, int32_t renderTextureFormat,
        int32_t sRGB, int32_t mipCount, VkImageUsageFlags usage, VkSampleCountFlagBits samples);
    VKImage* CreateRenderDepthImage(int32_t dimension, int32_t layerCount, VkExtent3D extent, int32_t depthFormat,
        int32_t mipCount, VkImageUsageFlags usage, VkSampleCountFlagBits samples);
    /// One mip, no views: the device's read-back images.
    VKImage* CreatePlainImage(VkFormat format, int32_t dimension, int32_t layerCount, VkExtent3D extent, bool linearTiling,
        VkImageUsageFlags usage, VkSampleCountFlagBits samples);
    /// A single-sample image to resolve a multisampled source into; an all-zero extent takes the
    /// source's. Null when the source's format cannot be a colour attachment in that tiling.
    VKImage* CreateResolveImage(const VKImage& source, VkExtent3D extent, bool linearTiling);
    /// A 2D image with the source's layers, extent, format and mips and another sample count.
    VKImage* CreateImageLike(const VKImage& source, VkSampleCountFlagBits samples, VkImageUsageFlags usage);
    /// A new image with the source's contents, left in TRANSFER_DST_OPTIMAL for the upload that follows.
    VKImage* CopyToNewImage(VKCommandBuffer& commandBuffer, VKImage& source, int32_t dimension, int32_t textureFormat,
        int32_t sRGB);
    /// Copies pixel data (in the image's own format, tightly packed) into a box of one mip of the
    /// first layer. False, with nothing recorded, when the box is outside the mip, the data is too
    /// short or no staging buffer can be made.
    bool UploadSubImage(VKCommandBuffer& commandBuffer, VKImage& image, const VKTextureSourceData& source, int32_t mip,
        VkOffset2D offset, VkExtent3D extent);
    /// Releases every sampler, empties the compute-buffer table and destroys the image memory
    /// pools; every image must have been destroyed before. Runs once.
    void Shutdown();

    VKSamplerCache& GetSamplerCache() { return m_Samplers; }
    VKComputeBufferTable& GetComputeBuffers() { return m_ComputeBuffers; }

    VkDevice GetDevice() const { return m_Device; }
    const VkPhysicalDeviceMemoryProperties& GetMemoryProperties() const { return m_MemoryProperties; }

    /// Bytes of staging buffers kept for the uploads that follow once the GPU has read them.
    static constexpr uint64_t kKeptStagingBytes = 16ull << 20;

private:
    VKBufferResource* AcquireStaging(uint64_t size);
    /// Stamps the buffer with the fence value of the upload that reads it and keeps it for a
    /// later upload, or releases it when keeping it would exceed kKeptStagingBytes.
    void RecycleStaging(VKBufferResource* staging, uint64_t fenceValue);

    VkPhysicalDevice m_PhysicalDevice;
    VkPhysicalDeviceMemoryProperties m_MemoryProperties = {};
    VkDevice m_Device;
    std::optional<VKPooledMemoryAllocator> m_ImageMemory;
    VKBufferAllocator& m_Buffers;
    VKSamplerCache m_Samplers;
    VKFramebufferViewListener* m_FramebufferCache;
    VKReleaseQueue& m_ReleaseQueue;
    VKComputeBufferTable m_ComputeBuffers;
    // A fresh staging buffer per upload is fresh driver memory the copy first has to fault in:
    // uploads reuse the kept ones whose fence has completed.
    Mutex m_StagingMutex;
    std::vector<VKBufferResource*> m_KeptStaging;
    uint64_t m_KeptStagingSize = 0;
};
