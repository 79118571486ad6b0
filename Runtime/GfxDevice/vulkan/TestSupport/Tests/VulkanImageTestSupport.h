#pragma once
// Test support for the image tests: the buffer fixture plus an image manager, submission through
// the task executor, reading any level of an image back, and the test's own references: images,
// staging buffers and command buffers made with direct Vulkan calls only, so the product code is
// checked against the driver rather than against itself.
#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/GfxDevice/TestSupport/Tests/ImageCompare/ImageCompare.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/VulkanBufferTestSupport.h"
#include "Runtime/GfxDevice/vulkan/Images/VKFormatCapabilities.h"
#include "Runtime/GfxDevice/vulkan/Images/VKFormatTable.h"
#include "Runtime/GfxDevice/vulkan/Images/VKImage.h"
#include "Runtime/GfxDevice/vulkan/Images/VKImageManager.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKMappedRangeFlusher.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKTaskExecutor.h"

/// Replaces the optimal-tiling features of one format for a scope: the device then looks as if it
/// lacked (or had) them, and the format choices follow.
class ScopedFormatFeatures
{
public:
    ScopedFormatFeatures(VkFormat format, VkFormatFeatureFlags optimalFeatures) : m_Row(GetVulkanFormatDescForFill(format))
    {
        m_Saved = m_Row->properties;
        m_Row->properties.optimalTilingFeatures = optimalFeatures;
    }
    ~ScopedFormatFeatures() { m_Row->properties = m_Saved; }
    ScopedFormatFeatures(const ScopedFormatFeatures&) = delete;
    ScopedFormatFeatures& operator=(const ScopedFormatFeatures&) = delete;

private:
    VKFormatDesc* m_Row;
    VkFormatProperties m_Saved;
};

/// An RGBA8 level as the image compare library holds it.
inline ComparedImage ToComparedImage(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height)
{
    ComparedImage image;
    image.width = width;
    image.height = height;
    image.rgba = rgba;
    image.rgba.resize(size_t(width) * height * 4);
    return image;
}

/// Exact equality of two RGBA8 levels, with the compare library's message on failure.
inline ::testing::AssertionResult SameRGBA8(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, uint32_t width,
    uint32_t height)
{
    if (a.size() != size_t(width) * height * 4 || b.size() != a.size())
        return ::testing::AssertionFailure() << "sizes " << a.size() << " and " << b.size();
    const ImageCompareResult result = CompareImages(ToComparedImage(a, width, height), ToComparedImage(b, width, height), {});
    if (result.status == kImagesMatch)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << result.message;
}

class VulkanImageTest : public VulkanBufferTest
{
protected:
    void SetUp() override
    {
        VulkanBufferTest::SetUp();
        if (HasFatalFailure())
            return;
        m_Flusher = std::make_unique<VKMappedRangeFlusher>(0, Device());
        m_Executor = std::make_unique<VKTaskExecutor>(Context(), 0, *m_Flusher);
        m_Executor->Start();
        m_Executor->SetCurrentCommandBuffer(m_CommandBuffer.get());
        m_Manager = std::make_unique<VKImageManager>(Context().physicalDevice, Device(), *m_Allocator, nullptr, *m_Queue);
        VkFenceCreateInfo fence = {};
        fence.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
        vkCreateFence(Device(), &fence, nullptr, &m_Fence);
        VkCommandPoolCreateInfo pool = {};
        pool.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
        pool.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
        pool.queueFamilyIndex = Context().queueFamilyIndex;
        vkCreateCommandPool(Device(), &pool, nullptr, &m_ReferencePool);
    }

    void ReleaseAll() override
    {
        vkDeviceWaitIdle(Device());
        for (VKImage* image : m_Images)
            VKReleasable::Destroy(image);
        m_Images.clear();
        for (const Raw& raw : m_Raw)
        {
            if (raw.image != VK_NULL_HANDLE)
                vkDestroyImage(Device(), raw.image, nullptr);
            if (raw.buffer != VK_NULL_HANDLE)
                vkDestroyBuffer(Device(), raw.buffer, nullptr);
            if (raw.memory != VK_NULL_HANDLE)
                vkFreeMemory(Device(), raw.memory, nullptr);
        }
        m_Raw.clear();
        if (m_ReferencePool != VK_NULL_HANDLE)
            vkDestroyCommandPool(Device(), m_ReferencePool, nullptr);
        m_ReferencePool = VK_NULL_HANDLE;
        if (m_Fence != VK_NULL_HANDLE)
            vkDestroyFence(Device(), m_Fence, nullptr);
        m_Fence = VK_NULL_HANDLE;
        if (m_Executor != nullptr)
            m_Executor->Stop();
        m_Executor.reset();
        m_Flusher.reset();
        // Images the test released itself may still wait in the queue; their memory is the manager's.
        if (m_Queue != nullptr)
            m_Queue->FlushAll();
        m_Manager.reset();
    }

    /// Keeps an image until the test ends; null passes through.
    VKImage* Keep(VKImage* image)
    {
        if (image != nullptr)
            m_Images.push_back(image);
        return image;
    }

    /// Submits the fixture's command buffer through the executor, waits for it and begins the next.
    void SubmitAndWait()
    {
        m_Executor->Submit(m_Fence);
        m_Executor->WaitUntilIdle();
        vkWaitForFences(Device(), 1, &m_Fence, VK_TRUE, UINT64_MAX);
        vkResetFences(Device(), 1, &m_Fence);
        s_Completed = m_CommandBuffer->GetFenceValue();
        m_CommandBuffer->Reset(s_Completed + 1);
        m_CommandBuffer->Begin(kVKCommandBufferPrimary, VK_NULL_HANDLE, VK_NULL_HANDLE, 0);
        m_Queue->Collect();
    }

    /// The bytes of one layer and mip, read through the image's own layout tracking.
    std::vector<uint8_t> ReadLevel(VKImage& image, int32_t layer, int32_t mip)
    {
        const VkExtent3D extent = image.GetMipExtent(mip);
        const uint64_t size = FormatImageSize(image.m_Format, extent);
        VKBufferResource* buffer = m_Allocator->CreateBuffer(size, VK_BUFFER_USAGE_TRANSFER_DST_BIT, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
        if (buffer == nullptr)
            return {};
        VkBufferImageCopy region = {};
        region.imageSubresource = {image.m_AspectMask, uint32_t(mip), uint32_t(layer), 1};
        region.imageExtent = extent;
        {
            VKImage::ScopedImageLayout scope(*m_CommandBuffer, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
            m_CommandBuffer->CopyImageToBuffer(image.m_Image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffer->GetBuffer(), 1, &region);
        }
        SetFenceValue(buffer, m_CommandBuffer->GetFenceValue());
        SubmitAndWait();
        return TakeBuffer(buffer, size);
    }

    /// Copies a host-visible buffer's first bytes out and releases it.
    std::vector<uint8_t> TakeBuffer(VKBufferResource* buffer, uint64_t size)
    {
        if (!buffer->IsCoherent())
            InvalidateMappedRange(Device(), buffer->GetAllocation(), 0, VK_WHOLE_SIZE);
        const uint8_t* bytes = static_cast<const uint8_t*>(buffer->GetMapped());
        std::vector<uint8_t> result(bytes, bytes + size);
        Release(buffer, false);
        return result;
    }

    // ---- The test's own Vulkan objects, made and used with direct calls only. ----

    struct Raw
    {
        VkImage image = VK_NULL_HANDLE;
        VkBuffer buffer = VK_NULL_HANDLE;
        VkDeviceMemory memory = VK_NULL_HANDLE;
        void* mapped = nullptr;
    };

    VkDeviceMemory BindRawMemory(const VkMemoryRequirements& requirements, uint32_t flags)
    {
        VkPhysicalDeviceMemoryProperties properties = {};
        vkGetPhysicalDeviceMemoryProperties(Context().physicalDevice, &properties);
        VkMemoryAllocateInfo allocate = {};
        allocate.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
        allocate.allocationSize = requirements.size;
        allocate.memoryTypeIndex = uint32_t(FindMemoryType(properties, requirements.memoryTypeBits, flags));
        VkDeviceMemory memory = VK_NULL_HANDLE;
        vkAllocateMemory(Device(), &allocate, nullptr, &memory);
        return memory;
    }

    /// A 2D (or array) image with the given mips, layers, samples and usage.
    VkImage MakeRawImage(VkFormat format, VkExtent3D extent, uint32_t mips, uint32_t layers, VkSampleCountFlagBits samples,
        VkImageUsageFlags usage)
    {
        VkImageCreateInfo info = {};
        info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
        info.imageType = VK_IMAGE_TYPE_2D;
        info.format = format;
        info.extent = extent;
        info.mipLevels = mips;
        info.arrayLayers = layers;
        info.samples = samples;
        info.tiling = VK_IMAGE_TILING_OPTIMAL;
        info.usage = usage;
        info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        Raw raw;
        vkCreateImage(Device(), &info, nullptr, &raw.image);
        VkMemoryRequirements requirements = {};
        vkGetImageMemoryRequirements(Device(), raw.image, &requirements);
        raw.memory = BindRawMemory(requirements, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
        vkBindImageMemory(Device(), raw.image, raw.memory, 0);
        m_Raw.push_back(raw);
        return raw.image;
    }

    /// A mapped host-visible buffer for transfers both ways.
    Raw MakeRawBuffer(VkDeviceSize size)
    {
        VkBufferCreateInfo info = {};
        info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
        info.size = size;
        info.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
        Raw raw;
        vkCreateBuffer(Device(), &info, nullptr, &raw.buffer);
        VkMemoryRequirements requirements = {};
        vkGetBufferMemoryRequirements(Device(), raw.buffer, &requirements);
        raw.memory = BindRawMemory(requirements, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
        vkBindBufferMemory(Device(), raw.buffer, raw.memory, 0);
        vkMapMemory(Device(), raw.memory, 0, VK_WHOLE_SIZE, 0, &raw.mapped);
        m_Raw.push_back(raw);
        return raw;
    }

    /// A one-time command buffer of the test's own pool; RunRaw submits it and waits.
    VkCommandBuffer BeginRaw()
    {
        VkCommandBufferAllocateInfo allocate = {};
        allocate.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
        allocate.commandPool = m_ReferencePool;
        allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        allocate.commandBufferCount = 1;
        VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
        vkAllocateCommandBuffers(Device(), &allocate, &commandBuffer);
        VkCommandBufferBeginInfo begin = {};
        begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
        begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        vkBeginCommandBuffer(commandBuffer, &begin);
        return commandBuffer;
    }

    void RunRaw(VkCommandBuffer commandBuffer)
    {
        vkEndCommandBuffer(commandBuffer);
        VkSubmitInfo submit = {};
        submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
        submit.commandBufferCount = 1;
        submit.pCommandBuffers = &commandBuffer;
        vkQueueSubmit(Context().graphicsQueue, 1, &submit, VK_NULL_HANDLE);
        vkQueueWaitIdle(Context().graphicsQueue);
        vkFreeCommandBuffers(Device(), m_ReferencePool, 1, &commandBuffer);
    }

    /// A full-strength barrier on a range of a raw image: whatever came before, whatever comes after.
    static void RawBarrier(VkCommandBuffer commandBuffer, VkImage image, VkImageLayout from, VkImageLayout to, uint32_t baseMip,
        uint32_t mips, uint32_t layers, VkImageAspectFlags aspects = VK_IMAGE_ASPECT_COLOR_BIT)
    {
        VkImageMemoryBarrier barrier = {};
        barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
        barrier.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
        barrier.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
        barrier.oldLayout = from;
        barrier.newLayout = to;
        barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.image = image;
        barrier.subresourceRange = {aspects, baseMip, mips, 0, layers};
        vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0,
            nullptr, 0, nullptr, 1, &barrier);
    }

    /// Reads one level of a raw colour image (in TRANSFER_SRC_OPTIMAL) through the test's own buffer.
    std::vector<uint8_t> ReadRawLevel(VkImage image, VkFormat format, VkExtent3D extent, uint32_t layer, uint32_t mip)
    {
        const VkExtent3D level = MipExtent(extent, format, mip);
        const uint64_t size = FormatImageSize(format, level);
        Raw buffer = MakeRawBuffer(size);
        VkCommandBuffer commandBuffer = BeginRaw();
        VkBufferImageCopy region = {};
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, mip, layer, 1};
        region.imageExtent = level;
        vkCmdCopyImageToBuffer(commandBuffer, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffer.buffer, 1, &region);
        RunRaw(commandBuffer);
        const uint8_t* bytes = static_cast<const uint8_t*>(buffer.mapped);
        return std::vector<uint8_t>(bytes, bytes + size);
    }

    std::unique_ptr<VKMappedRangeFlusher> m_Flusher;
    std::unique_ptr<VKTaskExecutor> m_Executor;
    std::unique_ptr<VKImageManager> m_Manager;
    std::vector<VKImage*> m_Images;
    std::vector<Raw> m_Raw;
    VkFence m_Fence = VK_NULL_HANDLE;
    VkCommandPool m_ReferencePool = VK_NULL_HANDLE;
};
