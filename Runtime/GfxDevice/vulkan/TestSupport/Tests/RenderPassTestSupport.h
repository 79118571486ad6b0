#pragma once
// Test support for render passes and framebuffers: render surfaces that the test describes
// itself (format, views, resolve target, layers) or takes from the images it names, answered
// through the surface services; images made as the image manager makes them; and setups built
// from a short description.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "Runtime/GfxDevice/TestSupport/Tests/ImageCompare/ImageCompare.h"

#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderPasses/RenderPassSetup.h"
#include "Runtime/GfxDevice/RenderPasses/RenderSurface.h"
#include "Runtime/GfxDevice/vulkan/RenderPasses/FramebufferCache.h"
#include "Runtime/GfxDevice/vulkan/RenderPasses/RenderPassCache.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/VulkanBufferTestSupport.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKBufferAllocator.h"
#include "Runtime/GfxDevice/vulkan/Context/VKContext.h"
#include "Runtime/GfxDevice/vulkan/Images/VKFormatCapabilities.h"
#include "Runtime/GfxDevice/vulkan/Images/VKImage.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKMemoryAllocator.h"
#include "Runtime/GfxDevice/vulkan/RenderPasses/VKRenderSurfaceServices.h"
#include "Runtime/GfxDevice/vulkan/Context/VKResultNames.h"

/// A render surface whose answers the test sets, or that renders into an image (and resolves
/// into another) whose format, layers and views it answers.
struct TestRenderSurface
{
    RenderSurface surface = {};
    VKImage* image = nullptr;
    VKImage* resolveImage = nullptr;
    VkFormat format = VK_FORMAT_UNDEFINED;
    bool hasResolveTarget = false;
    uint32_t layers = 1;
    VkImageView view = VK_NULL_HANDLE;
    VkImageView resolveView = VK_NULL_HANDLE;
    uint8_t memoryless = 0;
    /// The mip, face and slice of the last view request.
    int32_t askedMip = -2;
    int32_t askedFace = -2;
    int32_t askedSlice = -2;

    TestRenderSurface(VkFormat surfaceFormat = VK_FORMAT_R8G8B8A8_UNORM, int32_t samples = 1, int32_t width = 64,
        int32_t height = 64)
        : format(surfaceFormat)
    {
        surface.m_Width = width;
        surface.m_Height = height;
        surface.m_VolumeDepth = 1;
        surface.m_Samples = samples;
        surface.m_Dimension = 2;
        surface.m_ColorSurface = true;
    }
};

/// Installs surface services over the TestRenderSurface records (found by their surface's
/// address) and turns on the render-pass resolve capability for its lifetime.
class ScopedTestRenderSurfaces
{
public:
    ScopedTestRenderSurfaces()
    {
        m_SavedResolves = GetGpuCapabilities().vk.resolvesInRenderPass;
        GetGpuCapabilities().vk.resolvesInRenderPass = true;
        SetVKRenderSurfaceServices(&kServices);
    }
    ~ScopedTestRenderSurfaces()
    {
        SetVKRenderSurfaceServices(nullptr);
        GetGpuCapabilities().vk.resolvesInRenderPass = m_SavedResolves;
    }
    ScopedTestRenderSurfaces(const ScopedTestRenderSurfaces&) = delete;
    ScopedTestRenderSurfaces& operator=(const ScopedTestRenderSurfaces&) = delete;

private:
    static TestRenderSurface& Of(const RenderSurface& surface)
    {
        // The surface is the record's first member.
        return *reinterpret_cast<TestRenderSurface*>(const_cast<RenderSurface*>(&surface));
    }
    static void Fill(AttachmentView& out, TestRenderSurface& test, VKImage* image, VkImageView view, int32_t face,
        int32_t slice, int32_t mip)
    {
        out = AttachmentView();
        out.view = image != nullptr ? image->GetView(kVKImageViewSampleOrAttachment, face, slice, mip) : view;
        out.memoryless = test.memoryless;
        // The concurrency tests ask for views of one surface from several threads at once.
        std::atomic_ref<int32_t>(test.askedFace).store(face, std::memory_order_relaxed);
        std::atomic_ref<int32_t>(test.askedSlice).store(slice, std::memory_order_relaxed);
        std::atomic_ref<int32_t>(test.askedMip).store(mip, std::memory_order_relaxed);
    }
    static inline const VKRenderSurfaceServices kServices = {
        [](const RenderSurface& s) { return Of(s).image != nullptr ? Of(s).image->m_Format : Of(s).format; },
        [](const RenderSurface& s) { return Of(s).hasResolveTarget || Of(s).resolveImage != nullptr; },
        [](const RenderSurface& s, int32_t) { return Of(s).image != nullptr ? uint32_t(Of(s).image->m_LayerCount) : Of(s).layers; },
        [](AttachmentView& out, const RenderSurface& s, VKCommandBuffer&, int32_t face, int32_t slice, int32_t, int32_t mip) {
            Fill(out, Of(s), Of(s).image, Of(s).view, face, slice, mip);
        },
        [](AttachmentView& out, const RenderSurface& s, VKCommandBuffer&, int32_t face, int32_t slice, int32_t, int32_t mip) {
            Fill(out, Of(s), Of(s).resolveImage, Of(s).resolveView, face, slice, mip);
        },
        [](const AttachmentView& view) { return view.view; },
        [](const AttachmentView&, VKCommandBuffer&) {},
    };
    bool m_SavedResolves = false;
};

/// One attachment of a described setup.
struct TestAttachment
{
    TestRenderSurface* surface = nullptr;
    int32_t loadAction = kRenderLoadActionLoad;
    int32_t storeAction = kRenderStoreActionStore;
    uint32_t target = 0;
};

/// A setup of the attachments and subpasses {colour indices, input indices, read-only depth}.
struct TestSubpass
{
    std::vector<int32_t> colors;
    std::vector<int32_t> inputs;
    uint8_t readOnlyDepth = 0;
};

inline void FillTestSetup(RenderPassSetup& setup, const std::vector<TestAttachment>& attachments,
    const std::vector<TestSubpass>& subpasses, int32_t depthAttachment = -1)
{
    setup.attachments.clear();
    setup.subPasses.clear();
    for (const TestAttachment& source : attachments)
    {
        RenderPassAttachment attachment;
        attachment.surface = source.surface != nullptr ? &source.surface->surface : nullptr;
        attachment.loadAction = source.loadAction;
        attachment.storeAction = source.storeAction;
        attachment.target = source.target;
        setup.attachments.push_back(attachment);
    }
    setup.subPasses.resize_initialized(subpasses.size());
    for (size_t i = 0; i < subpasses.size(); ++i)
    {
        for (int32_t index : subpasses[i].colors)
            setup.subPasses[i].colorAttachments.push_back(index);
        for (int32_t index : subpasses[i].inputs)
            setup.subPasses[i].inputAttachments.push_back(index);
        setup.subPasses[i].readOnlyDepth = subpasses[i].readOnlyDepth;
    }
    setup.depthAttachment = depthAttachment;
}

/// A 2D (or 2D-array) image made as the image manager makes one: its own memory from the
/// default allocator and its views. Destroy it with VKReleasable::Destroy.
inline VKImage* MakeTestImage(const VKContext& context, VKFramebufferViewListener* framebufferCache, VkFormat format,
    uint32_t width, uint32_t height, VkImageUsageFlags usage, VkSampleCountFlagBits samples = VK_SAMPLE_COUNT_1_BIT,
    uint32_t layers = 1)
{
    VkImageCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = format;
    info.extent = {width, height, 1};
    info.mipLevels = 1;
    info.arrayLayers = layers;
    info.samples = samples;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = usage;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    VKImage* image = NewReleasable<VKImage>(nullptr, framebufferCache, &GetDefaultMemoryAllocator());
    image->m_Device = context.device;
    EXPECT_EQ(vkCreateImage(context.device, &info, nullptr, &image->m_Image), VK_SUCCESS);
    VkPhysicalDeviceMemoryProperties properties = {};
    vkGetPhysicalDeviceMemoryProperties(context.physicalDevice, &properties);
    image->m_Memory = AllocateImageMemory(context.device, properties, GetDefaultMemoryAllocator(), image->m_Image, 0);
    EXPECT_NE(image->m_Memory.memory, VK_NULL_HANDLE);
    image->m_AspectMask = FormatHasDepth(format) ? VkImageAspectFlags(VK_IMAGE_ASPECT_DEPTH_BIT) : VkImageAspectFlags(VK_IMAGE_ASPECT_COLOR_BIT);
    if (FormatHasStencil(format))
        image->m_AspectMask |= VK_IMAGE_ASPECT_STENCIL_BIT;
    image->m_Usage = usage;
    image->m_Format = format;
    image->m_Extent = info.extent;
    image->m_Samples = samples;
    image->m_LayerCount = int32_t(layers);
    image->m_Dimension = layers > 1 ? kVKImageDimension2DArray : kVKImageDimension2D;
    image->CreateViews(context.device, VkComponentMapping {}, VK_FORMAT_UNDEFINED);
    return image;
}

/// A device with both caches, test surfaces and a mode-0 command buffer; images made through
/// MakeImage are destroyed before the caches.
class RenderPassDeviceTest : public VulkanBufferTest
{
protected:
    void SetUp() override
    {
        VulkanBufferTest::SetUp();
        if (HasFatalFailure())
            return;
        m_RenderPasses = std::make_unique<RenderPassCache>(Device());
        m_Framebuffers = std::make_unique<FramebufferCache>(Device());
    }
    void ReleaseAll() override
    {
        if (m_CommandBuffer != nullptr)
            RunAndWait();
        for (VKImage* image : m_Images)
            VKReleasable::Destroy(image);
        m_Images.clear();
        for (VKBufferResource* buffer : m_Staging)
            VKReleasable::Destroy(buffer);
        m_Staging.clear();
        m_Framebuffers.reset();
        m_RenderPasses.reset();
    }

    VKImage* MakeImage(VkFormat format, uint32_t width, uint32_t height, VkImageUsageFlags usage,
        VkSampleCountFlagBits samples = VK_SAMPLE_COUNT_1_BIT, uint32_t layers = 1)
    {
        m_Images.push_back(MakeTestImage(Context(), m_Framebuffers.get(), format, width, height, usage, samples, layers));
        return m_Images.back();
    }
    /// Destroys one of the images made here now (its views leave the framebuffer cache).
    void DestroyImage(VKImage* image)
    {
        std::erase(m_Images, image);
        VKReleasable::Destroy(image);
    }

    /// One barrier over the whole image; the destination access is the new layout's.
    void Barrier(const VKImage& image, VkImageLayout oldLayout, VkImageLayout newLayout,
        VkPipelineStageFlags sourceStages, VkAccessFlags sourceAccess, VkPipelineStageFlags destinationStages)
    {
        VKImage::RecordBarrier(*m_CommandBuffer, image, sourceAccess, oldLayout, newLayout, sourceStages, destinationStages);
    }
    /// Moves a colour image from where the last colour-attachment write left it to a transfer
    /// source, copies layer 0 into a host-visible buffer, runs and returns the RGBA8 pixels.
    ComparedImage ReadPixels(const VKImage& image, uint32_t width, uint32_t height, VkImageLayout layout,
        VkPipelineStageFlags writeStages, VkAccessFlags writeAccess)
    {
        Barrier(image, layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, writeStages, writeAccess, VK_PIPELINE_STAGE_TRANSFER_BIT);
        VKBufferResource* staging = m_Allocator->CreateBuffer(VkDeviceSize(width) * height * 4,
            VK_BUFFER_USAGE_TRANSFER_DST_BIT, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
        EXPECT_NE(staging, nullptr);
        ComparedImage pixels;
        if (staging == nullptr)
            return pixels;
        m_Staging.push_back(staging);
        VkBufferImageCopy region = {};
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        region.imageExtent = {width, height, 1};
        m_CommandBuffer->CopyImageToBuffer(image.m_Image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, staging->GetBuffer(), 1, &region);
        VkBufferMemoryBarrier hostRead = {};
        hostRead.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER;
        hostRead.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        hostRead.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
        hostRead.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        hostRead.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        hostRead.buffer = staging->GetBuffer();
        hostRead.size = VK_WHOLE_SIZE;
        m_CommandBuffer->BufferBarrier(VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 1, &hostRead);
        RunAndWait();
        pixels.width = width;
        pixels.height = height;
        const uint8_t* mapped = static_cast<const uint8_t*>(staging->GetAllocation().mapped);
        EXPECT_NE(mapped, nullptr);
        if (mapped != nullptr)
            pixels.rgba.assign(mapped, mapped + size_t(width) * height * 4);
        return pixels;
    }

    ScopedTestRenderSurfaces m_Surfaces;
    std::unique_ptr<RenderPassCache> m_RenderPasses;
    std::unique_ptr<FramebufferCache> m_Framebuffers;
    std::vector<VKImage*> m_Images;
    std::vector<VKBufferResource*> m_Staging;
};

/// Counts the failed Vulkan calls reported while it lives.
class ScopedVulkanErrorCount
{
public:
    ScopedVulkanErrorCount()
    {
        s_Count = 0;
        SetVulkanErrorHook([](const char*, const char*, int) { ++s_Count; });
    }
    ~ScopedVulkanErrorCount() { SetVulkanErrorHook(nullptr); }
    ScopedVulkanErrorCount(const ScopedVulkanErrorCount&) = delete;
    ScopedVulkanErrorCount& operator=(const ScopedVulkanErrorCount&) = delete;
    int Count() const { return s_Count; }

private:
    static inline int s_Count = 0;
};
