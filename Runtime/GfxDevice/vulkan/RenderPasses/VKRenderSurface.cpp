/*
 * Makes, looks up and tears down the images behind Vulkan render surfaces. A surface can hold an
 * image of its own in a small heap cell, a texture record found by id, or a swap chain; queries
 * about the image drawn into try the own image first, then the back buffer, then the texture. The
 * create functions drop the previous own image, then derive size, layers, mips and usage from the
 * base fields, so those fields must be set before the call. Replaced images go through Release
 * with their fence value stamped beforehand. The service table lets render-pass code ask the same
 * queries through a plain RenderSurface.
 */
#include "Runtime/GfxDevice/vulkan/RenderPasses/VKRenderSurface.h"

#include <algorithm>
#include <bit>

#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/RenderPasses/VKAttachmentBinding.h"
#include "Runtime/GfxDevice/vulkan/RenderPasses/VKEyeTextureHandOff.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/Images/VKFormatCapabilities.h"
#include "Runtime/GfxDevice/vulkan/Images/VKImage.h"
#include "Runtime/GfxDevice/vulkan/Images/VKImageManager.h"
#include "Runtime/GfxDevice/vulkan/RenderPasses/VKRenderSurfaceServices.h"
#include "Runtime/GfxDevice/vulkan/Images/VKTextureTable.h"
#include "Runtime/GfxDevice/vulkan/Images/VKTexture.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
// Render-texture formats 1 and 3 are depth formats: a colour surface of them holds nothing.
constexpr int32_t kRenderTextureDepth = 1;
constexpr int32_t kRenderTextureShadowMap = 3;

// A missing cell and a cell holding null both read as no own image; SetBackBufferSamples leaves
// the second state behind.
VKImage* OwnImage(const RenderSurfaceVK& surface)
{
    return surface.ownImage != nullptr ? *surface.ownImage : nullptr;
}

// Takes over the image and makes the cell on first use. Storing the image that is already there
// releases nothing, so the surface never gives up an image it is about to keep.
void SetOwnImage(RenderSurfaceVK& surface, VKImage* image)
{
    if (surface.ownImage == nullptr)
    {
        // Storing null in a surface without a cell needs no allocation, since OwnImage already
        // answers null for it.
        if (image == nullptr)
            return;
        void* cell = AllocateMemoryForLabel(sizeof(VKImage*), alignof(VKImage*), kMemGfxDevice, __FILE__, __LINE__);
        surface.ownImage = static_cast<VKImage**>(cell);
        *surface.ownImage = nullptr;
    }
    // A surface made again replaces its image; frames in flight may still draw into the old one.
    if (*surface.ownImage != nullptr && *surface.ownImage != image)
        Release(*surface.ownImage, false);
    *surface.ownImage = image;
}

// Gives up both the image and its cell. Nulling the pointer makes a second call do nothing, which
// matters because the create functions and DestroySurface call this on surfaces in either state.
void ReleaseOwnImage(RenderSurfaceVK& surface)
{
    if (surface.ownImage == nullptr)
        return;
    if (*surface.ownImage != nullptr)
        Release(*surface.ownImage, false);
    FreeMemory(surface.ownImage, kMemGfxDevice);
    surface.ownImage = nullptr;
}

// Uses PeekImage, which takes no recorder, so the queries for format, layers, mips and extent can
// run without a command buffer. SurfaceImage uses GetImage with the recorder instead, because
// there the image is about to be drawn into.
VKImage* TextureImage(const RenderSurfaceVK& surface)
{
    return surface.texture != nullptr ? surface.texture->PeekImage() : nullptr;
}

bool IsMemoryless(const RenderSurfaceVK& surface)
{
    return (surface.m_Flags & kVKSurfaceMemoryless) != 0;
}

// Counts the levels down to 1x1 as the bit width of the largest side: 256x64 gives 9 levels, and
// 300x20 gives 9 as well. Depth counts only for a volume, because array layers do not shrink from
// level to level. The literal 1 keeps the result at one level or more for zero or negative sizes.
int32_t FullMipChain(int32_t width, int32_t height, int32_t depth, int32_t dimension)
{
    uint32_t largest = uint32_t(std::max({width, height, dimension == kVKImageDimension3D ? depth : 1, 1}));
    return int32_t(std::bit_width(largest));
}

// The memoryless flag is only a request: without device support the image gets ordinary memory.
// The create functions therefore test the image's transient usage bit, not the flag, when they
// decide whether to clear it.
VkImageUsageFlags TransientUsage(const RenderSurfaceVK& surface)
{
    return IsMemoryless(surface) && GetGpuCapabilities().supportsMemorylessRenderBuffers ? VK_IMAGE_USAGE_TRANSIENT_ATTACHMENT_BIT
                                                                                         : 0;
}

// Drops the surface's texture record and id: a memoryless surface has nothing to sample.
void DropTexture(RenderSurfaceVK& surface)
{
    RemoveTexture<TextureVK>(surface.m_TextureID);
    surface.texture = nullptr;
}

// Stamps the image with the recorder's fence value because the transition just recorded already
// uses it. Storing it comes last and releases any other image still in the cell.
void OwnImageReady(RenderSurfaceVK& surface, VKCommandBuffer& recorder, VKImage* image, VkImageLayout layout)
{
    image->TransitionTo(recorder, layout, VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT, VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT);
    SetFenceValue(image, recorder.GetFenceValue());
    SetOwnImage(surface, image);
}

// The cast is unchecked, so the table below works only on surfaces that really are RenderSurfaceVK
// records.
const RenderSurfaceVK& Of(const RenderSurface& surface)
{
    return static_cast<const RenderSurfaceVK&>(surface);
}

// For a back buffer the swap chain alone is enough, since no image index is known here.
// SurfaceResolveImage can still return null later if the index is out of range.
bool HasResolveTarget(const RenderSurfaceVK& surface)
{
    if (surface.m_BackBuffer)
        return surface.swapChain != nullptr;
    return TextureImage(surface) != nullptr;
}

// The entries are matched to the fields of VKRenderSurfaceServices by position. The attachment and
// resolve entries have the same signature, so swapping them would compile and bind the wrong
// images.
const VKRenderSurfaceServices kSurfaceServices = {
    [](const RenderSurface& surface) { return SurfaceFormat(Of(surface)); },
    [](const RenderSurface& surface) { return HasResolveTarget(Of(surface)); },
    [](const RenderSurface& surface, int32_t mip) { return SurfaceLayerCount(Of(surface), mip); },
    [](AttachmentView& view, const RenderSurface& surface, VKCommandBuffer& recorder, int32_t face, int32_t slice,
        int32_t imageIndex, int32_t mip) { MakeAttachmentBinding(view, Of(surface), recorder, face, slice, imageIndex, mip); },
    [](AttachmentView& view, const RenderSurface& surface, VKCommandBuffer& recorder, int32_t face, int32_t slice,
        int32_t imageIndex, int32_t mip) { MakeResolveBinding(view, Of(surface), recorder, face, slice, imageIndex, mip); },
    [](const AttachmentView& view) { return BindingView(view); },
    [](const AttachmentView& view, VKCommandBuffer& recorder) {
        // The service receives a const view, so RestoreAfterPass works on a copy and its changes
        // to the record are dropped. AttachmentView::Release empties the caller's record itself.
        AttachmentView copy = view;
        RestoreAfterPass(copy, recorder);
    },
};
} // namespace

RenderSurfaceVK::RenderSurfaceVK() : RenderSurface()
{
    m_Samples = 1;
    m_Dimension = kVKImageDimension2D;
}

// A depth of 4 gives a volume 1 layer and depth 4, a 2D array 4 layers and depth 1, and a cube
// array 24 layers and depth 1. Zero or negative depths count as 1, so neither output is ever zero.
void SurfaceLayersAndDepth(int32_t dimension, int32_t depth, int32_t& layers, int32_t& imageDepth)
{
    depth = std::max(depth, 1);
    layers = 1;
    imageDepth = 1;
    switch (dimension)
    {
        case kVKImageDimension3D: imageDepth = depth; break;
        case kVKImageDimensionCube: layers = 6; break;
        case kVKImageDimension2DArray: layers = depth; break;
        case kVKImageDimensionCubeArray: layers = 6 * depth; break;
        default: break;
    }
}

// Sample count and memoryless flag choose the images. A plain surface with a texture id draws
// straight into the texture's image; a multisampled one draws into its own image and keeps the
// texture to resolve into, even when memoryless. A memoryless surface with one sample has only its
// own image, and so does a surface without a texture id.
bool CreateColorSurface(RenderSurfaceVK& surface, VKCommandBuffer& recorder, VKImageManager& images,
    int32_t renderTextureFormat)
{
    // Made again (new samples or flags), the surface keeps nothing of its old own image.
    ReleaseOwnImage(surface);
    // Having nothing to make counts as success. The old own image is already gone by now, so a
    // surface that changed to no storage does not keep it.
    if (renderTextureFormat == kRenderTextureDepth || renderTextureFormat == kRenderTextureShadowMap ||
        (surface.m_Flags & kVKSurfaceNoStorage) != 0)
        return true;
    int32_t layers = 1;
    int32_t depth = 1;
    SurfaceLayersAndDepth(surface.m_Dimension, surface.m_VolumeDepth, layers, depth);
    // Vulkan requires image extents of at least 1, so a surface of size 0x0 becomes a 1x1 image.
    const VkExtent3D extent = {uint32_t(std::max(surface.m_Width, 1)), uint32_t(std::max(surface.m_Height, 1)), uint32_t(depth)};
    // Random write wins over sRGB, because Vulkan devices commonly do not offer storage usage for
    // sRGB formats. Flags 0x04 give sRGB 1, while 0x14 gives 0 and a storage image.
    const int32_t sRGB = (surface.m_Flags & kVKSurfaceSRGB) != 0 && (surface.m_Flags & kVKSurfaceRandomWrite) == 0 ? 1 : 0;
    const bool storage = (surface.m_Flags & kVKSurfaceRandomWrite) != 0;
    const int32_t mips = (surface.m_Flags & kVKSurfaceMipmapped) != 0
        ? FullMipChain(surface.m_Width, surface.m_Height, surface.m_VolumeDepth, surface.m_Dimension)
        : 1;
    const bool memoryless = IsMemoryless(surface);
    const bool multisampled = surface.m_Samples > 1;
    VKImage* textureImage = nullptr;
    VKImage* own = nullptr;
    // The one case that skips the texture despite an id is memoryless with a single sample:
    // nothing would be resolved into it.
    if (surface.m_TextureID != 0 && (!memoryless || multisampled))
    {
        surface.texture = GetOrCreateTexture<TextureVK>(surface.m_TextureID, images);
        if (surface.texture != nullptr &&
            surface.texture->CreateColorImage(recorder, surface.m_Dimension, layers, extent, renderTextureFormat, sRGB, mips, storage))
            textureImage = surface.texture->PeekImage();
    }
    // Must come before the check below. A texture record left from an earlier create would still
    // offer its image, and no own image would be made.
    if (memoryless && !multisampled)
        DropTexture(surface);
    // Asks the surface rather than the local pointer, which also covers a surface without a
    // texture id.
    if (multisampled || TextureImage(surface) == nullptr)
    {
        VkImageUsageFlags usage = TransientUsage(surface) | (storage ? VK_IMAGE_USAGE_STORAGE_BIT : 0);
        // A multisampled image has one level; the texture it resolves into holds the chain.
        own = images.CreateRenderColorImage(surface.m_Dimension, layers, extent, renderTextureFormat, sRGB,
            multisampled ? 1 : mips, usage, SampleCountBits(surface.m_Samples));
        if (own == nullptr)
            return false;
        OwnImageReady(surface, recorder, own, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    }
    // The texture a multisampled surface resolves into is cleared too: sampled before its first
    // resolve it reads black, not whatever the memory held. A transient image has no memory to
    // clear; its first pass clears or discards it.
    if (textureImage != nullptr)
        textureImage->ClearColor(recorder, VkClearColorValue {});
    if (own != nullptr && (own->m_Usage & VK_IMAGE_USAGE_TRANSIENT_ATTACHMENT_BIT) == 0)
        own->ClearColor(recorder, VkClearColorValue {});
    // An eye texture's pixels are where the texture is sampled from: a multisampled eye's resolve.
    if ((surface.m_Flags & kVKSurfaceEyeTexture) != 0 && (textureImage != nullptr || own != nullptr))
        RememberVulkanEyeSurface(surface, textureImage != nullptr ? textureImage : own);
    return textureImage != nullptr || own != nullptr;
}

// A texture image is enough for one sample; other surfaces go on to an own image. Unlike the
// colour path, memoryless drops the texture even with several samples, so such a depth surface has
// no resolve target.
bool CreateDepthSurface(RenderSurfaceVK& surface, VKCommandBuffer& recorder, VKImageManager& images, int32_t depthFormat)
{
    ReleaseOwnImage(surface);
    if ((surface.m_Flags & kVKSurfaceNoStorage) != 0)
        return true;
    // A volume's colour target is bound one depth slice at a time, and a framebuffer takes no
    // view of a 3D depth image: its depth buffer is one 2D image of a slice's size.
    const int32_t dimension = surface.m_Dimension == kVKImageDimension3D ? kVKImageDimension2D : surface.m_Dimension;
    int32_t layers = 1;
    int32_t depth = 1;
    // With the dimension already changed to 2D, a volume 16 slices deep gets 1 layer and depth 1
    // here.
    SurfaceLayersAndDepth(dimension, surface.m_VolumeDepth, layers, depth);
    const VkExtent3D extent = {uint32_t(std::max(surface.m_Width, 1)), uint32_t(std::max(surface.m_Height, 1)), uint32_t(depth)};
    const bool memoryless = IsMemoryless(surface);
    const bool multisampled = surface.m_Samples > 1;
    if (surface.m_TextureID != 0 && !memoryless)
    {
        surface.texture = GetOrCreateTexture<TextureVK>(surface.m_TextureID, images);
        const int32_t shadowMode = (surface.m_Flags & kVKSurfaceShadowMap) != 0 ? kVKShadowCompareDepths : kVKShadowRawDepth;
        if (surface.texture != nullptr &&
            surface.texture->CreateDepthImage(recorder, dimension, layers, extent, depthFormat, 1, shadowMode))
        {
            surface.texture->PeekImage()->ClearDepthStencil(recorder, 0, 0.0f);
            // A multisampled depth surface still draws into an image of its own sample count.
            if (!multisampled)
                return true;
        }
    }
    if (memoryless)
        DropTexture(surface);
    // Reached by multisampled and memoryless surfaces, and by those that got no texture image
    // above.
    VKImage* own = images.CreateRenderDepthImage(dimension, layers, extent, depthFormat, 1, TransientUsage(surface),
        SampleCountBits(surface.m_Samples));
    if (own == nullptr)
        return false;
    OwnImageReady(surface, recorder, own, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL);
    if ((own->m_Usage & VK_IMAGE_USAGE_TRANSIENT_ATTACHMENT_BIT) == 0)
        own->ClearDepthStencil(recorder, 0, 0.0f);
    return true;
}

// Dimension, flags and volume depth carry over from the old surface; only size and samples are
// replaced. With format 0 the surface keeps the new size and samples but has no image, and that
// counts as success.
bool RecreateDepthSurface(RenderSurfaceVK& surface, VKCommandBuffer& recorder, VKImageManager& images, int32_t width,
    int32_t height, int32_t depthFormat, int32_t samples)
{
    DestroySurface(surface);
    surface.m_Width = width;
    surface.m_Height = height;
    surface.m_Samples = std::max(samples, 1);
    if (depthFormat == 0)
        return true;
    return CreateDepthSurface(surface, recorder, images, depthFormat);
}

// The previous own image goes first, so that when the count drops to 1 SurfaceImage falls through
// to the swap chain's image.
void SetBackBufferSamples(RenderSurfaceVK& surface, VKCommandBuffer& recorder, VKImageManager& images, int32_t imageIndex,
    int32_t samples)
{
    if (VKImage* previous = OwnImage(surface))
    {
        // Only the image is given up and the cell stays for reuse. It has to be emptied, or
        // SetOwnImage would release the same image again.
        Release(previous, false);
        *surface.ownImage = nullptr;
    }
    surface.m_Samples = std::max(samples, 1);
    VKImage* backBuffer = surface.swapChain != nullptr ? surface.swapChain->GetBackBufferImage(imageIndex) : nullptr;
    if (surface.m_Samples > 1 && backBuffer != nullptr)
    {
        VKImage* own = images.CreateImageLike(*backBuffer, SampleCountBits(surface.m_Samples), 0);
        if (own != nullptr)
        {
            SetFenceValue(own, recorder.GetFenceValue());
            SetOwnImage(surface, own);
        }
    }
    // The own image moves into its layout when it is bound; the back-buffer image is drawn or
    // resolved into straight away.
    if (backBuffer != nullptr)
        backBuffer->TransitionTo(recorder, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT,
            VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT);
}

// The swap chain is borrowed: DestroySurface just clears the pointer, and the interface's
// protected destructor prevents deleting through it.
void MakeBackBufferColor(RenderSurfaceVK& surface, VKBackBufferImages* swapChain)
{
    surface.m_BackBuffer = true;
    surface.m_ColorSurface = true;
    surface.swapChain = swapChain;
}

// Sets no swap chain, so on a fresh record the queries find an image only after CreateDepthSurface
// has made an own one.
void MakeBackBufferDepth(RenderSurfaceVK& surface)
{
    surface.m_BackBuffer = true;
    surface.m_ColorSurface = false;
}

// The eye entry is forgotten while the surface still holds its images. The record itself and its
// base fields stay, which is what lets RecreateDepthSurface build on it again.
void DestroySurface(RenderSurfaceVK& surface)
{
    if ((surface.m_Flags & kVKSurfaceEyeTexture) != 0)
        ForgetVulkanEyeSurface(surface);
    // Removing the id destroys the record, whose image goes to the release queue.
    DropTexture(surface);
    ReleaseOwnImage(surface);
    surface.swapChain = nullptr;
}

// The own image must be tried first: on a multisampled surface the swap chain or texture behind it
// is the resolve target, not the image drawn into. The index matters only for a back buffer
// without an own image.
VKImage* SurfaceImage(const RenderSurfaceVK& surface, VKCommandBuffer& recorder, int32_t imageIndex)
{
    if (VKImage* own = OwnImage(surface))
    {
        SetFenceValue(own, recorder.GetFenceValue());
        return own;
    }
    if (surface.m_BackBuffer)
        return surface.swapChain != nullptr ? surface.swapChain->GetBackBufferImage(imageIndex) : nullptr;
    return surface.texture != nullptr ? surface.texture->GetImage(recorder) : nullptr;
}

// Leaves the own image out on purpose of the lookup, since that is the multisampled source of the
// resolve.
VKImage* SurfaceResolveImage(const RenderSurfaceVK& surface, VKCommandBuffer& recorder, int32_t imageIndex)
{
    if (surface.m_Samples < 2)
        return nullptr;
    if (surface.m_BackBuffer)
        return surface.swapChain != nullptr ? surface.swapChain->GetBackBufferImage(imageIndex) : nullptr;
    return surface.texture != nullptr ? surface.texture->GetImage(recorder) : nullptr;
}

// False on a device that does not resolve inside render passes, even where SurfaceResolveImage
// would return an image.
bool SurfaceNeedsResolve(const RenderSurfaceVK& surface)
{
    return surface.m_Samples >= 2 && GetGpuCapabilities().vk.resolvesInRenderPass && HasResolveTarget(surface);
}

VkFormat SurfaceFormat(const RenderSurfaceVK& surface)
{
    if (const VKImage* own = OwnImage(surface))
        return own->m_Format;
    if (surface.m_BackBuffer)
        return surface.swapChain != nullptr ? surface.swapChain->GetBackBufferFormat() : VK_FORMAT_UNDEFINED;
    const VKImage* image = TextureImage(surface);
    return image != nullptr ? image->m_Format : VK_FORMAT_UNDEFINED;
}

// Vulkan halves a volume's depth at each level, so 16 slices at level 0 are 4 at level 2. Array
// and cube images have the same layer count at every level.
uint32_t SurfaceLayerCount(const RenderSurfaceVK& surface, int32_t mip)
{
    const VKImage* image = OwnImage(surface);
    if (image == nullptr && surface.m_BackBuffer)
        return 1;
    if (image == nullptr)
        image = TextureImage(surface);
    if (image == nullptr)
        return 1;
    // The layers of a volume's level are its depth slices there.
    if (image->HasSliceViews())
        return image->GetMipExtent(mip).depth;
    return uint32_t(image->m_LayerCount);
}

// Describes the image drawn into: a multisampled surface reports 1 level even if the texture it
// resolves into has a full chain.
uint32_t SurfaceMipCount(const RenderSurfaceVK& surface)
{
    if (const VKImage* own = OwnImage(surface))
        return uint32_t(own->m_MipCount);
    if (surface.m_BackBuffer)
        return 1;
    const VKImage* image = TextureImage(surface);
    return image != nullptr ? uint32_t(image->m_MipCount) : 1;
}

// Gives the size of level 0. A zero extent means there is no image, so check for it before
// dividing by it or creating a framebuffer from it.
VkExtent3D SurfaceExtent(const RenderSurfaceVK& surface)
{
    if (const VKImage* own = OwnImage(surface))
        return own->m_Extent;
    if (surface.m_BackBuffer)
    {
        if (surface.swapChain == nullptr)
            return {0, 0, 0};
        const VkExtent2D extent = surface.swapChain->GetBackBufferExtent();
        return {extent.width, extent.height, 1};
    }
    const VKImage* image = TextureImage(surface);
    return image != nullptr ? image->m_Extent : VkExtent3D {0, 0, 0};
}

// Only the table's address is handed over, which is enough because the table has static storage.
void InstallVKRenderSurfaceServices()
{
    SetVKRenderSurfaceServices(&kSurfaceServices);
}
