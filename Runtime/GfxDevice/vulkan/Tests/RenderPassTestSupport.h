/*
 * Replaces the surface services with callbacks that go from a RenderSurface back to the
 * TestRenderSurface around it and answer from that record's fields. A test fills in records, can
 * point their views at a TestImage, keeps a ScopedTestRenderSurfaces alive and turns the records
 * into a RenderPassSetup with FillTestSetup. The setup stores only the addresses of the surfaces,
 * so the records must outlive it and must not move. View requests are written back into the
 * record, where the test can check them.
 */
#pragma once
// Test support for render passes and framebuffers: render surfaces that the test describes
// itself (format, views, resolve target, layers) answered through the surface services, images
// made with direct Vulkan calls, and setups built from a short description.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderPassSetup.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/GfxDevice/vulkan/VKMemoryAllocator.h"
#include "Runtime/GfxDevice/vulkan/VKRenderSurfaceServices.h"

/// A render surface whose answers the test sets.
struct TestRenderSurface
{
    // Must stay the first member, since Of() turns the address of this surface into the address of
    // the whole record.
    RenderSurface surface = {};
    VkFormat format = VK_FORMAT_UNDEFINED;
    bool hasResolveTarget = false;
    uint32_t layers = 1;
    VkImageView view = VK_NULL_HANDLE;
    VkImageView resolveView = VK_NULL_HANDLE;
    uint8_t memoryless = 0;
    /// The mip, face and slice of the last view request.
    int32_t askedMip = -2;
    // Stays at -2 until Fill() writes the face of a request, as do the mip and the slice.
    int32_t askedFace = -2;
    int32_t askedSlice = -2;

    // The defaults describe a single-sampled 64 by 64 colour surface. Both views stay null until
    // the test sets them, and a depth surface needs m_ColorSurface turned off afterwards.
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
        // The old value has to be read before the next line overwrites it, because the
        // capabilities are global and the destructor puts it back.
        m_SavedResolves = GetGpuCapabilities().vk.resolvesInRenderPass;
        GetGpuCapabilities().vk.resolvesInRenderPass = true;
        SetVKRenderSurfaceServices(&kServices);
    }
    ~ScopedTestRenderSurfaces()
    {
        // The services go back to null and not to an earlier table, so two of these scopes must
        // not be nested: the end of the inner one would leave the outer one without services.
        SetVKRenderSurfaceServices(nullptr);
        GetGpuCapabilities().vk.resolvesInRenderPass = m_SavedResolves;
    }
    // A copy would restore the global state a second time, at the end of its own life.
    ScopedTestRenderSurfaces(const ScopedTestRenderSurfaces&) = delete;
    ScopedTestRenderSurfaces& operator=(const ScopedTestRenderSurfaces&) = delete;

private:
    // Valid only for a surface that sits inside a TestRenderSurface; any other address would be
    // read as a record that is not there. The const is cast away so that Fill() can note the
    // request in the record.
    static TestRenderSurface& Of(const RenderSurface& surface)
    {
        // The surface is the record's first member.
        return *reinterpret_cast<TestRenderSurface*>(const_cast<RenderSurface*>(&surface));
    }
    // Resets the whole output first, so nothing of an earlier answer stays in it, then notes what
    // was asked. Colour and resolve requests share the same three fields, so the later of the two
    // is the one a test sees.
    static void Fill(AttachmentView& out, TestRenderSurface& test, VkImageView view, int32_t face, int32_t slice, int32_t mip)
    {
        out = AttachmentView();
        out.view = view;
        out.memoryless = test.memoryless;
        test.askedFace = face;
        test.askedSlice = slice;
        test.askedMip = mip;
    }
    // The entries are positional and must keep the member order of VKRenderSurfaceServices. The
    // two that fill a view differ only in answering with view or resolveView, and the last entry
    // does nothing.
    static inline const VKRenderSurfaceServices kServices = {
        [](const RenderSurface& s) { return Of(s).format; },
        [](const RenderSurface& s) { return Of(s).hasResolveTarget; },
        [](const RenderSurface& s) { return Of(s).layers; },
        [](AttachmentView& out, const RenderSurface& s, VKCommandBuffer&, int32_t face, int32_t slice, int32_t, int32_t mip) {
            Fill(out, Of(s), Of(s).view, face, slice, mip);
        },
        [](AttachmentView& out, const RenderSurface& s, VKCommandBuffer&, int32_t face, int32_t slice, int32_t, int32_t mip) {
            Fill(out, Of(s), Of(s).resolveView, face, slice, mip);
        },
        [](const AttachmentView& view) { return view.view; },
        [](const AttachmentView&, VKCommandBuffer&) {},
    };
    bool m_SavedResolves = false;
};

/// One attachment of a described setup.
struct TestAttachment
{
    // Null describes an attachment without a surface; FillTestSetup passes the null on.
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

// Indices count positions in the attachments vector. With two attachments, the subpasses {{0}, {},
// 0} and {{1}, {0}, 0} first write attachment 0, then read it as input while writing attachment 1.
// The default of -1 names no attachment for depth.
inline void FillTestSetup(RenderPassSetup& setup, const std::vector<TestAttachment>& attachments,
    const std::vector<TestSubpass>& subpasses, int32_t depthAttachment = -1)
{
    // Both lists are emptied first, so one setup object can be filled again for the next case
    // without keeping old entries.
    setup.attachments.clear();
    setup.subPasses.clear();
    for (const TestAttachment& source : attachments)
    {
        RenderPassAttachment attachment;
        // The address inside the record is stored, not a copy, because the services find the
        // record through that address.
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

/// A 2D image with its own memory and one view of all its layers, made with direct calls.
class TestImage
{
public:
    // Uses EXPECT because ASSERT returns from the function, which a constructor does not allow. A
    // failed step is therefore reported and the constructor carries on.
    TestImage(VkPhysicalDevice physicalDevice, VkDevice device, VkFormat format, uint32_t width, uint32_t height,
        VkImageUsageFlags usage, VkSampleCountFlagBits samples = VK_SAMPLE_COUNT_1_BIT, uint32_t layers = 1)
        : m_Device(device)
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
        // The contents and layout are undefined at first, so the first use has to move the image
        // out of this layout.
        info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        EXPECT_EQ(vkCreateImage(device, &info, nullptr, &image), VK_SUCCESS);
        VkMemoryRequirements requirements = {};
        vkGetImageMemoryRequirements(device, image, &requirements);
        VkPhysicalDeviceMemoryProperties properties = {};
        vkGetPhysicalDeviceMemoryProperties(physicalDevice, &properties);
        VkMemoryAllocateInfo allocate = {};
        allocate.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
        allocate.allocationSize = requirements.size;
        // No property flags are asked for, as the image is never mapped by the host.
        allocate.memoryTypeIndex = uint32_t(FindMemoryType(properties, requirements.memoryTypeBits, 0));
        EXPECT_EQ(vkAllocateMemory(device, &allocate, nullptr, &m_Memory), VK_SUCCESS);
        EXPECT_EQ(vkBindImageMemory(device, image, m_Memory, 0), VK_SUCCESS);
        VkImageViewCreateInfo viewInfo = {};
        viewInfo.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
        viewInfo.image = image;
        // With layers = 4 this is an array view of layers 0 to 3; a single layer gets a plain 2D
        // view.
        viewInfo.viewType = layers > 1 ? VK_IMAGE_VIEW_TYPE_2D_ARRAY : VK_IMAGE_VIEW_TYPE_2D;
        viewInfo.format = format;
        // The aspect is fixed to colour, so the class serves colour formats only.
        viewInfo.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, layers};
        EXPECT_EQ(vkCreateImageView(device, &viewInfo, nullptr, &view), VK_SUCCESS);
    }
    ~TestImage()
    {
        // The view goes before the image it looks at, and the memory goes last, once no image is
        // bound to it. The GPU must have finished with the image by then, and the device must
        // still exist.
        vkDestroyImageView(m_Device, view, nullptr);
        vkDestroyImage(m_Device, image, nullptr);
        vkFreeMemory(m_Device, m_Memory, nullptr);
    }
    // Two copies would destroy the same handles twice.
    TestImage(const TestImage&) = delete;
    TestImage& operator=(const TestImage&) = delete;

    // Public for the tests to use, but owned here: the destructor destroys both handles.
    VkImage image = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;

private:
    VkDevice m_Device;
    VkDeviceMemory m_Memory = VK_NULL_HANDLE;
};
