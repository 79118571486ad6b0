/*
 * Extends VulkanBufferTest, whose allocator, release queue and command buffer the code here
 * borrows, into a fixture for whole render passes. A test makes surfaces, fills a setup, drives
 * m_Switcher, and then copies an image into a mapped buffer. Commands are only recorded until
 * RunAndWait, so RecordRead must come before the run and Pixels after it, while ReadNow does all
 * three steps. Surfaces and readback buffers belong to the fixture, and ReleaseAll gives them up
 * before the caches and the image manager they rely on.
 */
#pragma once
// Test support for render-pass switching and the Vulkan render surfaces: a device with both
// caches, an image manager that tells the framebuffer cache of dying views, the texture-id table,
// the surfaces' services installed, a draw state whose viewport the switcher reads, and the
// render-pass resolve capability on. Surfaces made through MakeColorSurface and MakeDepthSurface
// are destroyed before the images and caches. Pixels are read back with the test's own copy.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderPasses/RenderPassSetup.h"
#include "Runtime/GfxDevice/Textures/TextureIdMap.h"
#include "Runtime/GfxDevice/vulkan/RenderPasses/FramebufferCache.h"
#include "Runtime/GfxDevice/vulkan/RenderPasses/RenderPassCache.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/VulkanBufferTestSupport.h"
#include "Runtime/GfxDevice/vulkan/Pipelines/VKDrawState.h"
#include "Runtime/GfxDevice/vulkan/Images/VKFormatCapabilities.h"
#include "Runtime/GfxDevice/vulkan/Images/VKImage.h"
#include "Runtime/GfxDevice/vulkan/Images/VKImageManager.h"
#include "Runtime/GfxDevice/vulkan/RenderPasses/VKRenderPassSwitcher.h"
#include "Runtime/GfxDevice/vulkan/RenderPasses/VKRenderSurface.h"
#include "Runtime/GfxDevice/vulkan/RenderPasses/VKRenderSurfaceServices.h"

/// Render-texture format 0 (RGBA8) and the device's depth-stencil depth-buffer format.
constexpr int32_t kTestColorFormat = 0;
constexpr int32_t kTestDepthFormat = 2;

class RenderSurfaceDeviceTest : public VulkanBufferTest
{
protected:
    void SetUp() override
    {
        VulkanBufferTest::SetUp();
        // An ASSERT that fails in the base only returns from the base, so the check here stops the
        // rest of SetUp from using a device that may not exist.
        if (HasFatalFailure())
            return;
        // The capabilities are global to the process, so the old value is kept for ReleaseAll to
        // put back; otherwise the setting would leak into later tests.
        m_SavedResolves = GetGpuCapabilities().vk.resolvesInRenderPass;
        GetGpuCapabilities().vk.resolvesInRenderPass = true;
        CreateTextureIdMap();
        InstallVKRenderSurfaceServices();
        // Both caches come before the objects built on them: the image manager is handed the
        // framebuffer cache's address, and the switcher is given both caches.
        m_RenderPasses = std::make_unique<RenderPassCache>(Device());
        m_Framebuffers = std::make_unique<FramebufferCache>(Device());
        m_Images = std::make_unique<VKImageManager>(Context().physicalDevice, Device(), *m_Allocator, m_Framebuffers.get(), *m_Queue);
        m_Switcher = std::make_unique<RenderPassSwitcher>(m_DrawState, *m_Framebuffers, *m_RenderPasses, false);
    }
    // m_Switcher is still null when SetUp returned early, hence the checks before the pass is
    // finished.
    void TearDown() override
    {
        // A pass a test left open ends before the command buffer does.
        if (m_Switcher != nullptr && m_CommandBuffer != nullptr)
            m_Switcher->Finish(*m_CommandBuffer, false, -1, 0, true);
        VulkanBufferTest::TearDown();
    }
    void ReleaseAll() override
    {
        // The switcher was built on the draw state and both caches, so it is the first to go.
        m_Switcher.reset();
        for (std::unique_ptr<RenderSurfaceVK>& surface : m_Surfaces)
            DestroySurface(*surface);
        m_Surfaces.clear();
        // m_Readbacks holds plain pointers, so clearing the vector alone would leak the buffers;
        // each one has to be destroyed by hand first.
        for (VKBufferResource* buffer : m_Readbacks)
            VKReleasable::Destroy(buffer);
        m_Readbacks.clear();
        // Flushing after the surfaces and buffers are given up lets whatever they queued be
        // released while the caches and the image manager still exist.
        if (m_Queue != nullptr)
            m_Queue->FlushAll();
        m_Framebuffers.reset();
        m_RenderPasses.reset();
        m_Images.reset();
        SetVKRenderSurfaceServices(nullptr);
        DestroyTextureIdMap();
        GetGpuCapabilities().vk.resolvesInRenderPass = m_SavedResolves;
    }

    // Fills in the description only and makes no images, so a test can still change the dimension
    // or depth before it calls CreateColorSurface. The fixture owns the surface, and the returned
    // pointer stays good when m_Surfaces grows, because the vector moves the unique_ptr and not
    // the surface.
    RenderSurfaceVK* NewSurface(uint32_t textureId, int32_t width, int32_t height, int32_t samples, uint32_t flags, bool color)
    {
        m_Surfaces.push_back(std::make_unique<RenderSurfaceVK>());
        RenderSurfaceVK* surface = m_Surfaces.back().get();
        surface->m_TextureID = textureId;
        surface->m_Width = width;
        surface->m_Height = height;
        surface->m_VolumeDepth = 1;
        surface->m_Samples = samples;
        surface->m_Flags = flags;
        surface->m_ColorSurface = color;
        return surface;
    }
    RenderSurfaceVK* MakeColorSurface(uint32_t textureId, int32_t width, int32_t height, int32_t samples = 1, uint32_t flags = 0)
    {
        RenderSurfaceVK* surface = NewSurface(textureId, width, height, samples, flags, true);
        // EXPECT is used because ASSERT needs a function that returns void. After a failure the
        // caller still gets a non-null surface, perhaps without images, so tests check its texture
        // before using it.
        EXPECT_TRUE(CreateColorSurface(*surface, *m_CommandBuffer, *m_Images, kTestColorFormat));
        return surface;
    }
    RenderSurfaceVK* MakeDepthSurface(uint32_t textureId, int32_t width, int32_t height, int32_t samples = 1, uint32_t flags = 0)
    {
        RenderSurfaceVK* surface = NewSurface(textureId, width, height, samples, flags, false);
        EXPECT_TRUE(CreateDepthSurface(*surface, *m_CommandBuffer, *m_Images, kTestDepthFormat));
        return surface;
    }

    /// One colour attachment (and a depth attachment when given) in one subpass.
    static void FillSetup(RenderPassSetup& setup, RenderSurfaceVK* color, RenderSurfaceVK* depth = nullptr,
        int32_t colorStore = kRenderStoreActionStore, uint32_t target = 0)
    {
        // Starting from a fresh setup keeps attachments of an earlier call from staying in the
        // list, which would shift the indices used below.
        setup = RenderPassSetup();
        RenderPassAttachment attachment;
        attachment.surface = color;
        attachment.storeAction = colorStore;
        attachment.target = target;
        setup.attachments.push_back(attachment);
        setup.subPasses.resize_initialized(1);
        // Subpasses name attachments by their index in setup.attachments; the colour attachment
        // was pushed first, so it is 0.
        setup.subPasses[0].colorAttachments.push_back(0);
        if (depth != nullptr)
        {
            RenderPassAttachment depthAttachment;
            depthAttachment.surface = depth;
            setup.attachments.push_back(depthAttachment);
            // The depth attachment is pushed second, so its index is 1. Without a depth surface
            // the field keeps its default.
            setup.depthAttachment = 1;
        }
    }

    void SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) { m_DrawState.viewport = {x, y, width, height}; }

    /// Records a copy of one mip of layer 0 into a host-visible buffer; Pixels reads it once run.
    VKBufferResource* RecordRead(VKImage& image, int32_t mip = 0)
    {
        const VkExtent3D extent = image.GetMipExtent(mip);
        // The buffer holds exactly one mip: a 32x32 RGBA8 level takes 32 * 32 * 4 = 4096 bytes.
        const uint64_t size = FormatImageSize(image.m_Format, extent);
        // Host-coherent memory lets Pixels read the mapping without invalidating it first.
        VKBufferResource* buffer = m_Allocator->CreateBuffer(size, VK_BUFFER_USAGE_TRANSFER_DST_BIT,
            VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
        EXPECT_NE(buffer, nullptr);
        if (buffer == nullptr)
            return nullptr;
        // From here ReleaseAll destroys the buffer, so callers must not.
        m_Readbacks.push_back(buffer);
        // Zero row length and image height mean tightly packed rows, which is the layout Texel
        // computes its offsets for.
        VkBufferImageCopy region = {};
        // Only the colour aspect is copied, so this cannot read a depth image.
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, uint32_t(mip), 0, 1};
        region.imageExtent = extent;
        // The copy needs the image in the transfer source layout, and the scope lasts until the
        // function returns. A copy is not allowed inside a render pass, so a test finishes its
        // pass before it records a read.
        VKImage::ScopedImageLayout scope(*m_CommandBuffer, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
        m_CommandBuffer->CopyImageToBuffer(image.m_Image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffer->GetBuffer(), 1, &region);
        // Waiting for the queue does not by itself make transfer writes visible to the host; this
        // barrier does.
        VkBufferMemoryBarrier hostRead = {};
        hostRead.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER;
        hostRead.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        hostRead.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
        hostRead.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        hostRead.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        hostRead.buffer = buffer->GetBuffer();
        hostRead.size = VK_WHOLE_SIZE;
        m_CommandBuffer->BufferBarrier(VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 1, &hostRead);
        return buffer;
    }
    static std::vector<uint8_t> Pixels(const VKBufferResource* buffer)
    {
        // A failed RecordRead turns into an empty vector here, and Texel returns an empty texel
        // for that, so the test fails on a comparison and does not crash.
        if (buffer == nullptr)
            return {};
        const uint8_t* bytes = static_cast<const uint8_t*>(buffer->GetMapped());
        return std::vector<uint8_t>(bytes, bytes + buffer->GetSize());
    }
    /// Reads one mip of layer 0 now (runs the command buffer).
    std::vector<uint8_t> ReadNow(VKImage& image, int32_t mip = 0)
    {
        VKBufferResource* buffer = RecordRead(image, mip);
        // This submits everything recorded so far, not just the copy.
        RunAndWait();
        return Pixels(buffer);
    }
    /// The RGBA8 texel at (x, y) of a level `width` texels wide.
    static std::vector<uint8_t> Texel(const std::vector<uint8_t>& pixels, uint32_t width, uint32_t x, uint32_t y)
    {
        // Four bytes per texel: (5, 5) in a level 32 wide starts at (5 * 32 + 5) * 4 = 660. Only
        // the end of the data is checked, so an x past the width would read from the next row.
        const size_t at = (size_t(y) * width + x) * 4;
        if (at + 4 > pixels.size())
            return {};
        return std::vector<uint8_t>(pixels.begin() + ptrdiff_t(at), pixels.begin() + ptrdiff_t(at + 4));
    }

    VKDrawState m_DrawState;
    std::unique_ptr<RenderPassCache> m_RenderPasses;
    std::unique_ptr<FramebufferCache> m_Framebuffers;
    std::unique_ptr<VKImageManager> m_Images;
    std::unique_ptr<RenderPassSwitcher> m_Switcher;
    std::vector<std::unique_ptr<RenderSurfaceVK>> m_Surfaces;
    std::vector<VKBufferResource*> m_Readbacks;
    bool m_SavedResolves = false;
};
