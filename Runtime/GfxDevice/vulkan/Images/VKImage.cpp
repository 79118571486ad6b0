/*
 * Manages the views, layout tracking, clears, mip generation, copies, blits, resolves and
 * read-back of a Vulkan image. An image carries one tracked layout and one access mask for all its
 * mips and layers. A transfer records a barrier out of that layout, then its command, then a
 * barrier back, so the tracked state holds again once the operation ends. Region operations check
 * slices, mips and boxes first and record nothing when one lies outside. The views built by
 * CreateViews sit in a flat array whose order GetSubViewIndex computes, so the two must change
 * together. The recorder's fence value is stamped on the images a transfer touches.
 */
#include "Runtime/GfxDevice/vulkan/Images/VKImage.h"

#include <algorithm>
#include <optional>

#include "Runtime/GfxDevice/vulkan/Memory/VKBufferAllocator.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/Images/VKFormatCapabilities.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKResourceEvents.h"
#include "Runtime/GfxDevice/vulkan/Context/VKResultNames.h"

namespace
{
constexpr const char* kVKImageUnit = "Runtime/GfxDevice/vulkan/Images/VKImage";
constexpr VkImageUsageFlags kAttachmentUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
// Whatever touched the image before a transfer, and whatever touches it after, may be any
// command: graphics, compute or another transfer. Narrower masks would break the chain of
// dependencies between two transfers on the same image (a transfer is no graphics stage), and
// the layout's access mask must be one the stages can perform.
constexpr VkPipelineStageFlags kVKImageAnyStage = VK_PIPELINE_STAGE_ALL_COMMANDS_BIT;

// Vulkan forbids both layouts as the new layout of a barrier, so an image tracked in one of them
// can be moved out of it but never back. Scopes that find one adopt the transfer layout as the
// tracked one instead.
bool IsUntrackableLayout(VkImageLayout layout)
{
    return layout == VK_IMAGE_LAYOUT_UNDEFINED || layout == VK_IMAGE_LAYOUT_PREINITIALIZED;
}

// Fills a barrier without recording it, so that GenerateMips can hand two of them to a single
// call. It reads only the image handle: the tracked layout and access mask are the caller's to
// pass in and to update.
VkImageMemoryBarrier MakeVKImageBarrier(const VKImage& image, VkAccessFlags sourceAccess, VkAccessFlags destinationAccess,
    VkImageLayout oldLayout, VkImageLayout newLayout, const VkImageSubresourceRange& range)
{
    VkImageMemoryBarrier barrier = {};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    barrier.srcAccessMask = sourceAccess;
    barrier.dstAccessMask = destinationAccess;
    barrier.oldLayout = oldLayout;
    barrier.newLayout = newLayout;
    // Both families ignored means no queue ownership transfer, only a layout change and a memory
    // dependency.
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image.m_Image;
    barrier.subresourceRange = range;
    return barrier;
}

void RecordVKImageBarrier(VKCommandBuffer& recorder, const VKImage& image, VkAccessFlags sourceAccess,
    VkAccessFlags destinationAccess, VkImageLayout oldLayout, VkImageLayout newLayout, VkPipelineStageFlags sourceStages,
    VkPipelineStageFlags destinationStages, const VkImageSubresourceRange& range)
{
    const VkImageMemoryBarrier barrier = MakeVKImageBarrier(image, sourceAccess, destinationAccess, oldLayout, newLayout, range);
    recorder.ImageBarrier(sourceStages, destinationStages, 1, &barrier);
}

// Every mip and every layer: a barrier that left layers out would leave them in the old layout.
VkImageSubresourceRange WholeVKImageRange(const VKImage& image)
{
    return {image.m_AspectMask, 0, static_cast<uint32_t>(image.m_MipCount), 0, static_cast<uint32_t>(image.m_LayerCount)};
}

// The exclusive far corner of a box, as blit offsets want it: offset (4, 4, 0) with extent 8 x 8 x
// 1 gives (12, 12, 1). The depth of a 2D box must be 1, so its far z is 1 and not 0.
VkOffset3D VKImageOffsetPlus(VkOffset3D offset, VkExtent3D extent)
{
    return {offset.x + static_cast<int32_t>(extent.width), offset.y + static_cast<int32_t>(extent.height),
        offset.z + static_cast<int32_t>(extent.depth)};
}

// A whole-image copy covers the mips both images have: a region naming a mip the destination
// lacks would write outside it.
int32_t CommonVKImageMips(const VKImage& source, const VKImage& destination)
{
    // The floor of 0 matters to the callers, which cast the result to size_t for a reserve: a
    // negative count would turn into a huge one. Five source mips and three destination mips give
    // 3.
    return std::max(std::min(source.m_MipCount, destination.m_MipCount), 0);
}

// Ties the image to the command buffer that uses it, through that buffer's fence value. An
// operation that records its own barriers has to call this itself; ScopedImageLayout and
// TransitionTo do it for their users.
void StampVKImage(VKImage& image, const VKCommandBuffer& recorder)
{
    SetFenceValue(&image, recorder.GetFenceValue());
}

// Layer ranges are half open and count only within the same mip. Layers 0-2 (base 0, count 3)
// against base 2, count 1 overlap, as 0 < 3 and 2 < 3; against base 3 they do not, as 3 < 3 fails.
bool VKImageLayersOverlap(const VkImageSubresourceLayers& a, const VkImageSubresourceLayers& b)
{
    return a.mipLevel == b.mipLevel && a.baseArrayLayer < b.baseArrayLayer + b.layerCount &&
        b.baseArrayLayer < a.baseArrayLayer + a.layerCount;
}

// The aspects come from the image and not from the layers: a barrier on a combined depth-stencil
// image has to name both aspects unless separate layouts are enabled.
VkImageSubresourceRange VKImageRangeOf(const VKImage& image, const VkImageSubresourceLayers& layers)
{
    return {image.m_AspectMask, layers.mipLevel, 1, layers.baseArrayLayer, layers.layerCount};
}

// The layouts of a two-image transfer: the destination goes in after the source and comes back
// before it. A transfer inside one image cannot take a scope per side, since each would start
// from the tracked layout and the second would name a layout the image is no longer in: the read
// and the written subresources move to their transfer layouts separately, or, when they overlap
// (or the image has no layout to go back to), the whole image is held in GENERAL.
class VKImagePairScope
{
public:
    /// Whole images: every mip and layer of each side.
    VKImagePairScope(VKCommandBuffer& recorder, VKImage& source, VKImage& destination)
        : VKImagePairScope(recorder, source, nullptr, destination, nullptr)
    {
    }
    // Null layers stand for the whole image, which always counts as overlapping when both sides
    // are the same image. The layer pointers are read only here, so they need not outlive the
    // constructor.
    VKImagePairScope(VKCommandBuffer& recorder, VKImage& source, const VkImageSubresourceLayers* sourceLayers,
        VKImage& destination, const VkImageSubresourceLayers* destinationLayers)
        : m_Recorder(recorder), m_Image(source)
    {
        if (&source != &destination)
        {
            m_SourceScope.emplace(recorder, source, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
            m_DestinationScope.emplace(recorder, destination, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
            return;
        }
        // The two-image branch gets its stamps from the two scopes; from here on the barriers are
        // recorded directly, so the image is stamped by hand.
        StampVKImage(source, recorder);
        // Splitting needs two disjoint ranges and a real layout to return to. Copying mip 0 to mip
        // 1 of one image splits; copying between two boxes of the same mip and layer cannot,
        // because one subresource has one layout at a time.
        if (sourceLayers != nullptr && destinationLayers != nullptr && !VKImageLayersOverlap(*sourceLayers, *destinationLayers) &&
            !IsUntrackableLayout(source.m_Layout))
        {
            m_Kind = kSplit;
            m_SourceRange = VKImageRangeOf(source, *sourceLayers);
            m_DestinationRange = VKImageRangeOf(source, *destinationLayers);
            // Both barriers start from the tracked layout, which is right only because the ranges
            // are disjoint. The subresources outside them are never moved and stay in the tracked
            // layout.
            RecordVKImageBarrier(recorder, source, source.m_AccessMask, VK_ACCESS_TRANSFER_READ_BIT, source.m_Layout,
                VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, kVKImageAnyStage, VK_PIPELINE_STAGE_TRANSFER_BIT, m_SourceRange);
            RecordVKImageBarrier(recorder, source, source.m_AccessMask, VK_ACCESS_TRANSFER_WRITE_BIT, source.m_Layout,
                VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, kVKImageAnyStage, VK_PIPELINE_STAGE_TRANSFER_BIT, m_DestinationRange);
            return;
        }
        m_Kind = kGeneral;
        // GENERAL is valid as source and destination of a transfer alike, and the combined mask
        // covers the same memory being read and written by one command.
        RecordVKImageBarrier(recorder, source, source.m_AccessMask, kTransferAccess, source.m_Layout, VK_IMAGE_LAYOUT_GENERAL,
            kVKImageAnyStage, VK_PIPELINE_STAGE_TRANSFER_BIT, WholeVKImageRange(source));
    }
    // Closes the scope after the transfer has been recorded. The tracked layout must not have
    // changed in between, since it is the layout returned to here.
    ~VKImagePairScope()
    {
        const VkAccessFlags back = VKImage::AccessMaskForLayout(m_Image.m_Layout);
        switch (m_Kind)
        {
        case kTwoImages:
            m_DestinationScope.reset();
            m_SourceScope.reset();
            break;
        case kSplit:
            // The write access as source makes the copied texels available to whatever uses the
            // image next. Each range leaves the layout the constructor gave it, so the old layouts
            // here must match the ones there.
            RecordVKImageBarrier(m_Recorder, m_Image, VK_ACCESS_TRANSFER_WRITE_BIT, back, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                m_Image.m_Layout, VK_PIPELINE_STAGE_TRANSFER_BIT, kVKImageAnyStage, m_DestinationRange);
            RecordVKImageBarrier(m_Recorder, m_Image, VK_ACCESS_TRANSFER_READ_BIT, back, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                m_Image.m_Layout, VK_PIPELINE_STAGE_TRANSFER_BIT, kVKImageAnyStage, m_SourceRange);
            break;
        case kGeneral:
            // With no layout to go back to, the image stays in GENERAL and the tracking is changed
            // to say so. The next barrier then starts from GENERAL and keeps the contents, where
            // starting from UNDEFINED would let the driver discard them.
            if (IsUntrackableLayout(m_Image.m_Layout))
            {
                m_Image.m_Layout = VK_IMAGE_LAYOUT_GENERAL;
                m_Image.m_AccessMask = kTransferAccess;
                break;
            }
            RecordVKImageBarrier(m_Recorder, m_Image, kTransferAccess, back, VK_IMAGE_LAYOUT_GENERAL, m_Image.m_Layout,
                VK_PIPELINE_STAGE_TRANSFER_BIT, kVKImageAnyStage, WholeVKImageRange(m_Image));
            break;
        }
    }
    // A copy would record the closing barriers a second time, naming an old layout the image has
    // already left.
    VKImagePairScope(const VKImagePairScope&) = delete;
    VKImagePairScope& operator=(const VKImagePairScope&) = delete;

    // The transfer command must name the layout that is in force when it runs, and that depends on
    // the case the constructor chose. Callers therefore ask the scope rather than write a
    // constant.
    VkImageLayout SourceLayout() const { return m_Kind == kGeneral ? VK_IMAGE_LAYOUT_GENERAL : VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL; }
    VkImageLayout DestinationLayout() const
    {
        return m_Kind == kGeneral ? VK_IMAGE_LAYOUT_GENERAL : VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    }

private:
    enum Kind
    {
        // Each side is held by its own ScopedImageLayout.
        kTwoImages,
        // One image, with the read and the written subresources in separate transfer layouts.
        kSplit,
        // One image, held whole in GENERAL.
        kGeneral,
    };
    static constexpr VkAccessFlags kTransferAccess = VK_ACCESS_TRANSFER_READ_BIT | VK_ACCESS_TRANSFER_WRITE_BIT;
    VKCommandBuffer& m_Recorder;
    // The source image. In the one-image cases it is the destination as well, and its tracked
    // layout is the one the destructor restores.
    VKImage& m_Image;
    Kind m_Kind = kTwoImages;
    // The two ranges are set for kSplit only; the destructor must name exactly the subresources
    // the constructor moved.
    VkImageSubresourceRange m_SourceRange = {};
    VkImageSubresourceRange m_DestinationRange = {};
    // Optional, because constructing a ScopedImageLayout already records a barrier: in the
    // one-image cases neither may come into being.
    std::optional<VKImage::ScopedImageLayout> m_SourceScope;
    std::optional<VKImage::ScopedImageLayout> m_DestinationScope;
};

// A negative slice selects all layers of its image. The extent serves both sides, as a copy cannot
// scale; the offsets are in texels of the mip each side names.
VkImageCopy MakeVKImageCopy(const VKImage& source, int32_t sourceSlice, int32_t sourceMip, VkOffset3D sourceOffset,
    VkExtent3D extent, const VKImage& destination, int32_t destinationSlice, int32_t destinationMip,
    VkOffset3D destinationOffset)
{
    VkImageCopy region = {};
    region.srcSubresource = source.SubresourceLayers(sourceSlice, sourceMip);
    region.srcOffset = sourceOffset;
    region.dstSubresource = destination.SubresourceLayers(destinationSlice, destinationMip);
    region.dstOffset = destinationOffset;
    region.extent = extent;
    return region;
}

// Slices, mips and boxes of the region operations come from scripts (a copy's element and mip):
// a region outside an image would have the driver read or write past it.
bool VKImageLevelInside(const VKImage& image, int32_t slice, int32_t mip)
{
    // A negative slice passes on purpose: it means all layers, as in SubresourceLayers. The mip
    // has no such meaning and must name a real level. The mip check also has to come before
    // GetMipExtent, which clamps a bad mip instead of refusing it.
    return mip >= 0 && mip < image.m_MipCount && slice < image.m_LayerCount;
}

bool VKImageBoxInside(const VKImage& image, int32_t slice, int32_t mip, VkOffset3D offset, VkExtent3D extent)
{
    if (!VKImageLevelInside(image, slice, mip))
        return false;
    const VkExtent3D level = image.GetMipExtent(mip);
    auto axisInside = [](int32_t start, uint32_t size, uint32_t levelSize) {
        // The sum is taken in 64 bits so that a large start cannot wrap: 2147483647 + 1 stays
        // 2147483648 and fails. A box may end exactly on the edge, as start 4 with size 4 does in
        // a level of 8; an empty box fails.
        return start >= 0 && size > 0 && int64_t(start) + size <= levelSize;
    };
    return axisInside(offset.x, extent.width, level.width) && axisInside(offset.y, extent.height, level.height) &&
        axisInside(offset.z, extent.depth, level.depth);
}

// A blit box may run either way on each axis (a flip), but not past the level nor empty.
bool VKImageCornersInside(const VKImage& image, int32_t slice, int32_t mip, const VkOffset3D corners[2])
{
    if (!VKImageLevelInside(image, slice, mip))
        return false;
    const VkExtent3D level = image.GetMipExtent(mip);
    auto axisInside = [](int32_t a, int32_t b, uint32_t size) {
        // Corners 8 and 0 in a level of 8 pass as a mirrored axis (smallest 0, largest 8), while 3
        // and 3 fail as empty. The comparison is made in 64 bits to keep signed and unsigned
        // values from mixing.
        return std::min(a, b) >= 0 && std::max(a, b) <= int64_t(size) && a != b;
    };
    return axisInside(corners[0].x, corners[1].x, level.width) && axisInside(corners[0].y, corners[1].y, level.height) &&
        axisInside(corners[0].z, corners[1].z, level.depth);
}

// A whole-image copy writes each source level into the same level of the destination: both have
// as many layers, and the destination's levels are no smaller.
bool VKImageHoldsWhole(const VKImage& source, const VKImage& destination)
{
    // Comparing mip 0 is enough for every level: the lower ones are the same sizes shifted right
    // and floored at 1, which keeps "no larger" true all the way down.
    return source.m_LayerCount == destination.m_LayerCount && source.m_Extent.width <= destination.m_Extent.width &&
        source.m_Extent.height <= destination.m_Extent.height && source.m_Extent.depth <= destination.m_Extent.depth;
}

// A region's extent named in mip-0 texels, shifted to the source mip: at least a block of a
// block format, except where that block would overhang the level's edge, where it ends.
VkExtent3D ShiftedVKImageExtent(const VKImage& source, int32_t mip, VkOffset3D offset, VkExtent3D extent)
{
    // Shifting a 32-bit value by 32 or more is undefined in C++, and this runs before the mip has
    // been checked, so the shift is clamped here.
    const uint32_t shift = static_cast<uint32_t>(std::clamp(mip, 0, 31));
    const VKBlockExtent block = FormatBlockSize(source.m_Format);
    const VkExtent3D level = source.GetMipExtent(mip);
    auto axis = [](uint32_t size, uint32_t blockSize, int32_t start, uint32_t levelSize) {
        const uint32_t shifted = size;
        // A size of at least one block is returned as it is, neither rounded nor cut to the level;
        // the box check that follows in the callers decides whether it fits.
        if (shifted >= blockSize)
            return shifted;
        // The room left from the start to the level's edge. A start outside the level has none, so
        // the size is left alone and the box check refuses it.
        const uint32_t room = start >= 0 && uint32_t(start) < levelSize ? levelSize - uint32_t(start) : shifted;
        return std::max(shifted, std::min(blockSize, room));
    };
    // Take a 4 x 4 block format, an image 16 wide and a box 4 wide at offset 0. At mip 2 the level
    // is 4 wide: 4 >> 2 = 1 grows to min(4, 4) = 4. At mip 3 the level is 2 wide: the size floors
    // at 1 and grows to min(4, 2) = 2. Depth is only shifted, since no block size is applied to
    // it.
    return {axis(std::max(extent.width >> shift, 1u), block.width, offset.x, level.width),
        axis(std::max(extent.height >> shift, 1u), block.height, offset.y, level.height), std::max(extent.depth >> shift, 1u)};
}

// Both sides of a two-image region name as many layers.
bool VKImageRegionsInside(const VKImage& source, int32_t sourceSlice, int32_t sourceMip, VkOffset3D sourceOffset,
    VkExtent3D extent, const VKImage& destination, int32_t destinationSlice, int32_t destinationMip, VkOffset3D destinationOffset)
{
    // The layer count does not depend on the mip, so 0 will do there. Slice -1 of a six-layer
    // image against slice 2 of another gives 6 and 1 and is refused, while -1 against a
    // single-layer image passes if the source has one layer too.
    return source.SubresourceLayers(sourceSlice, 0).layerCount == destination.SubresourceLayers(destinationSlice, 0).layerCount &&
        VKImageBoxInside(source, sourceSlice, sourceMip, sourceOffset, extent) &&
        VKImageBoxInside(destination, destinationSlice, destinationMip, destinationOffset, extent);
}
} // namespace

// Creates no Vulkan object. The cache and the allocator are kept as plain pointers, and the
// destructor accepts null for either.
VKImage::VKImage(VKReleaseQueue* queue, VKFramebufferViewListener* framebufferCache, VKMemoryAllocator* memoryAllocator)
    : VKReleasable(queue), m_SubViews(kMemGfxDevice), m_FramebufferCache(framebufferCache), m_MemoryAllocator(memoryAllocator)
{
}

// Tears down in order of dependence: the views refer to the image and the image is bound to the
// memory, so views go first, then the image, then its allocation.
VKImage::~VKImage()
{
    DestroyView(m_MainView, true);
    DestroyView(m_StorageView, false);
    DestroyView(m_DepthOnlyView, false);
    // The array can hold null entries, from slices a level does not have or from views that failed
    // to create; DestroyView skips them.
    for (VkImageView& view : m_SubViews)
        DestroyView(view, true);
    m_SubViews.clear();
    m_SubViews.shrink_to_fit();
    if (m_Image != VK_NULL_HANDLE)
    {
        // Sent while the handle is still valid: once destroyed, the driver may give the same value
        // to a new image, and a listener could not tell the two apart.
        GetResourceEventRegistry().SendImageDestroyed(m_Image);
        vkDestroyImage(m_Device, m_Image, nullptr);
        m_Image = VK_NULL_HANDLE;
    }
    // Handled apart from the image, so that either can be present without the other.
    if (m_Memory.memory != VK_NULL_HANDLE && m_MemoryAllocator != nullptr)
        m_MemoryAllocator->Free(m_Device, m_Memory);
    m_Memory = VKMemoryAllocation{};
}

// Takes the handle by reference and nulls it, so a second call does nothing. The flag is set for
// the main view and the sub-views, the ones GetView hands out for attachment use.
void VKImage::DestroyView(VkImageView& view, bool tellFramebufferCache)
{
    if (view == VK_NULL_HANDLE)
        return;
    GetResourceEventRegistry().SendImageViewDestroyed(view);
    // Framebuffers name the view, so they are dropped before it is destroyed.
    if (tellFramebufferCache && IsAttachment() && m_FramebufferCache != nullptr)
        m_FramebufferCache->RemoveFramebuffersUsing(view);
    vkDestroyImageView(m_Device, view, nullptr);
    view = VK_NULL_HANDLE;
}

bool VKImage::IsAttachment() const
{
    return (m_Usage & kAttachmentUsage) != 0;
}

// Whether the slices of this volume can be bound one by one as 2D render targets. Vulkan allows 2D
// views of a 3D image only with the array-compatible flag, and the views are needed only when the
// image is an attachment.
bool VKImage::HasSliceViews() const
{
    return m_ImageType == VK_IMAGE_TYPE_3D && (m_CreateFlags & VK_IMAGE_CREATE_2D_ARRAY_COMPATIBLE_BIT_KHR) != 0 &&
        IsAttachment();
}

// What counts as a layer for views: a slice-viewed volume has a single array layer but as many
// view layers as its depth at mip 0. Barriers and copies keep using m_LayerCount.
uint32_t VKImage::ViewLayerCount() const
{
    return HasSliceViews() ? m_Extent.depth : static_cast<uint32_t>(m_LayerCount);
}

// A slice-viewed 3D image always has its per-mip array views: its main view is 3D, which no
// framebuffer takes, so binding all slices needs one even with a single mip.
uint32_t VKImage::SubViewEntries() const
{
    // A volume of depth 4 with one mip gets 1 + 4 = 5 entries here, where SubViewCount(4, 1) would
    // give 4 and leave out the view of all slices.
    const uint32_t mips = static_cast<uint32_t>(m_MipCount);
    if (HasSliceViews())
        return mips + ViewLayerCount() * mips;
    return SubViewCount(ViewLayerCount(), mips, m_Usage);
}

// The accesses that may follow a move into the layout, and so the source mask of the next move out
// of it. A layout not listed gives 0, which suits UNDEFINED: there are no earlier accesses to wait
// for.
VkAccessFlags VKImage::AccessMaskForLayout(VkImageLayout layout)
{
    switch (layout)
    {
    case VK_IMAGE_LAYOUT_GENERAL:
        return VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT | VK_ACCESS_COLOR_ATTACHMENT_READ_BIT |
            VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_TRANSFER_READ_BIT | VK_ACCESS_TRANSFER_WRITE_BIT;
    case VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL:
        return VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    case VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL:
        return VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    case VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL:
        return VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT;
    case VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL:
        return VK_ACCESS_SHADER_READ_BIT;
    case VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL:
        return VK_ACCESS_TRANSFER_READ_BIT;
    case VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL:
        return VK_ACCESS_TRANSFER_WRITE_BIT;
    case VK_IMAGE_LAYOUT_PRESENT_SRC_KHR:
        return VK_ACCESS_MEMORY_READ_BIT;
    default:
        return 0;
    }
}

// A dimension without a case of its own is viewed as plain 2D; CreateViews widens that to an array
// when the image has several layers.
VkImageViewType VKImage::ViewTypeForDimension(int32_t dimension)
{
    switch (dimension)
    {
    case kVKImageDimension3D:
        return VK_IMAGE_VIEW_TYPE_3D;
    case kVKImageDimensionCube:
        return VK_IMAGE_VIEW_TYPE_CUBE;
    case kVKImageDimension2DArray:
        return VK_IMAGE_VIEW_TYPE_2D_ARRAY;
    case kVKImageDimensionCubeArray:
        return VK_IMAGE_VIEW_TYPE_CUBE_ARRAY;
    default:
        return VK_IMAGE_VIEW_TYPE_2D;
    }
}

// Counts the views beside the main one: one per layer and mip, plus one per mip over all layers
// when there are several of both. Six layers with 3 mips make 3 + 18 = 21; one layer with 3 mips
// makes 3; a single subresource needs none, since the main view already is it.
uint32_t VKImage::SubViewCount(uint32_t layerCount, uint32_t mipCount, VkImageUsageFlags usage)
{
    if (!(usage & kAttachmentUsage) || (mipCount <= 1 && layerCount <= 1))
        return 0;
    const uint32_t perMip = mipCount > 1 && layerCount > 1 ? mipCount : 0;
    return perMip + layerCount * mipCount;
}

// Returns null when creation fails. The array slot is still filled by CreateViews in that case, so
// the later indices stay right.
VkImageView VKImage::CreateView(VkImageViewType type, VkFormat format, const VkComponentMapping& mapping,
    VkImageAspectFlags aspect, uint32_t baseMip, uint32_t mipCount, uint32_t baseLayer, uint32_t layerCount) const
{
    VkImageViewCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    info.image = m_Image;
    info.viewType = type;
    info.format = format;
    info.components = mapping;
    info.subresourceRange = {aspect, baseMip, mipCount, baseLayer, layerCount};
    // A storage image read through a format that cannot be stored to (the sRGB views of a linear
    // storage image) must leave storage out of the view's usage.
    VkImageViewUsageCreateInfo viewUsage = {};
    // viewUsage is declared outside this block because info.pNext points at it and it must live
    // until vkCreateImageView has returned.
    if ((m_Usage & VK_IMAGE_USAGE_STORAGE_BIT) && !FormatSupports(format, m_Tiling, VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT))
    {
        viewUsage.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_USAGE_CREATE_INFO;
        viewUsage.usage = m_Usage & ~VkImageUsageFlags(VK_IMAGE_USAGE_STORAGE_BIT);
        info.pNext = &viewUsage;
    }
    VkImageView view = VK_NULL_HANDLE;
    if (QUELT_VK_CHECK(vkCreateImageView(m_Device, &info, nullptr, &view), kVKImageUnit) != VK_SUCCESS)
        return VK_NULL_HANDLE;
    return view;
}

// The image handle, format, aspects, usage, dimension, extent and counts must be set before this
// runs, as all the views are derived from them. The device is kept for the destruction of the
// views.
void VKImage::CreateViews(VkDevice device, const VkComponentMapping& mapping, VkFormat storageFormat)
{
    m_Device = device;
    const uint32_t mips = static_cast<uint32_t>(m_MipCount);
    const uint32_t layers = static_cast<uint32_t>(m_LayerCount);
    // A 2D image of several layers (the layered back buffer) is seen whole as an array.
    VkImageViewType type = ViewTypeForDimension(m_Dimension);
    if (type == VK_IMAGE_VIEW_TYPE_2D && layers > 1)
        type = VK_IMAGE_VIEW_TYPE_2D_ARRAY;
    m_MainView = CreateView(type, m_Format, mapping, m_AspectMask, 0, mips, 0, layers);
    // The storage view has a format of its own, since the image's format may be one that shaders
    // cannot store to, such as an sRGB format.
    if (m_Usage & VK_IMAGE_USAGE_STORAGE_BIT)
        m_StorageView = CreateView(type, storageFormat, mapping, m_AspectMask, 0, mips, 0, layers);
    // A shader may sample only one aspect of a combined format, so these get a view of depth alone
    // beside the main view, which covers both aspects for use as an attachment.
    if (m_Format == VK_FORMAT_D16_UNORM_S8_UINT || m_Format == VK_FORMAT_D24_UNORM_S8_UINT ||
        m_Format == VK_FORMAT_D32_SFLOAT_S8_UINT)
        m_DepthOnlyView = CreateView(type, m_Format, mapping, VK_IMAGE_ASPECT_DEPTH_BIT, 0, mips, 0, layers);

    const uint32_t count = SubViewEntries();
    if (count == 0)
        return;
    m_SubViews.clear();
    m_SubViews.reserve(count);
    if (HasSliceViews())
    {
        // The views of a 3D image's slices count them as array layers; a level has fewer slices
        // than the one above it, and a slice past a level's depth has no view there.
        const uint32_t slices = ViewLayerCount();
        // Depth 8 gives 8, 4, 2, 1 slices for mips 0 to 3.
        auto levelSlices = [&](uint32_t mip) { return std::max(slices >> mip, 1u); };
        // The per-mip views of all slices come first, which is why GetSubViewIndex adds m_MipCount
        // to the index of a single slice.
        for (uint32_t mip = 0; mip < mips; ++mip)
            m_SubViews.push_back(
                CreateView(VK_IMAGE_VIEW_TYPE_2D_ARRAY, m_Format, mapping, m_AspectMask, mip, 1, 0, levelSlices(mip)));
        // A slice missing from a smaller level still takes a slot, holding null. Without it the
        // index formula, which counts a full set of mips per slice, would point at the wrong view
        // from there on.
        for (uint32_t slice = 0; slice < slices; ++slice)
            for (uint32_t mip = 0; mip < mips; ++mip)
                m_SubViews.push_back(slice < levelSlices(mip)
                        ? CreateView(VK_IMAGE_VIEW_TYPE_2D, m_Format, mapping, m_AspectMask, mip, 1, slice, 1)
                        : VK_NULL_HANDLE);
        return;
    }
    // The same condition as in SubViewCount and GetSubViewIndex; the three must agree or every
    // index shifts.
    if (mips > 1 && layers > 1)
        for (uint32_t mip = 0; mip < mips; ++mip)
            m_SubViews.push_back(CreateView(type, m_Format, mapping, m_AspectMask, mip, 1, 0, layers));
    // A 3D image that is not 2D-array compatible has one layer, the whole volume: its per-mip
    // views stay 3D.
    const VkImageViewType single = m_Dimension == kVKImageDimension3D ? VK_IMAGE_VIEW_TYPE_3D : VK_IMAGE_VIEW_TYPE_2D;
    // Mips run fastest, so a layer's views lie next to each other: index = layer * mips + mip,
    // after the per-mip block if there is one.
    for (uint32_t layer = 0; layer < layers; ++layer)
        for (uint32_t mip = 0; mip < mips; ++mip)
            m_SubViews.push_back(CreateView(single, m_Format, mapping, m_AspectMask, mip, 1, layer, 1));
}

// Turns a face or slice and a mip into a position in m_SubViews, or -1 when no sub-view fits,
// which GetView answers with the main view. Which of face and slice counts depends on the
// dimension; a plain 2D image ignores both and uses layer 0.
int32_t VKImage::GetSubViewIndex(int32_t face, int32_t slice, int32_t mip) const
{
    if (SubViewEntries() == 0)
        return -1;
    int32_t layer = 0;
    if (m_Dimension == kVKImageDimensionCube)
        layer = face;
    else if (m_Dimension == kVKImageDimension3D || m_Dimension == kVKImageDimension2DArray ||
        m_Dimension == kVKImageDimensionCubeArray)
        layer = slice;
    // Indices from outside (a script's slice or mip) that the image does not have.
    const int32_t layers = static_cast<int32_t>(ViewLayerCount());
    // Layer -1 is let through as "all layers"; anything lower, or past the last layer, is refused.
    if (mip < 0 || mip >= m_MipCount || layer < -1 || layer >= layers)
        return -1;
    // With 6 layers and 3 mips, slice 2 at mip 1 is 3 + 2 * 3 + 1 = 10, and slice -1 at mip 1 is
    // entry 1, the view of all layers of that mip.
    if ((m_MipCount > 1 && layers > 1) || HasSliceViews())
        return layer < 0 ? mip : m_MipCount + layer * m_MipCount + mip;
    // No per-mip block exists here, so "all layers" has no entry of its own and falls back to the
    // main view. With one layer and 3 mips, mip 2 is entry 2; with 6 layers and one mip, layer 4
    // is entry 4.
    return layer < 0 ? -1 : layer * m_MipCount + mip;
}

VkImageView VKImage::GetView(int32_t kind, int32_t face, int32_t slice, int32_t mip) const
{
    // Formats without a separate depth view fall back to the main view, so a caller need not know
    // the format. The storage view has no such fallback and is null for an image without storage
    // usage.
    if (kind == kVKImageViewDepthOnly)
        return m_DepthOnlyView != VK_NULL_HANDLE ? m_DepthOnlyView : m_MainView;
    if (kind == kVKImageViewStorage)
        return m_StorageView;
    const int32_t index = GetSubViewIndex(face, slice, mip);
    // The size check covers an image whose sub-views have not been created yet, for which the
    // index is computed all the same.
    if (index < 0 || static_cast<size_t>(index) >= m_SubViews.size())
        return m_MainView;
    // Can be null: a slice past the depth of a smaller mip has an entry but no view.
    return m_SubViews[index];
}

// Records the move of the whole image and returns the access mask of the new layout. It leaves the
// tracked layout and mask alone, so a caller whose move is to last must store both, as
// TransitionTo does.
VkAccessFlags VKImage::RecordBarrier(VKCommandBuffer& recorder, const VKImage& image, VkAccessFlags sourceAccess,
    VkImageLayout oldLayout, VkImageLayout newLayout, VkPipelineStageFlags sourceStages, VkPipelineStageFlags destinationStages)
{
    const VkAccessFlags destinationAccess = AccessMaskForLayout(newLayout);
    RecordVKImageBarrier(recorder, image, sourceAccess, destinationAccess, oldLayout, newLayout, sourceStages,
        destinationStages, WholeVKImageRange(image));
    return destinationAccess;
}

// The same for one layer and one mip. The tracked layout is a single value for the whole image and
// is not changed here, so the caller has to account for the part that now differs from it.
VkAccessFlags VKImage::RecordBarrierRange(VKCommandBuffer& recorder, const VKImage& image, VkAccessFlags sourceAccess,
    VkImageLayout oldLayout, VkImageLayout newLayout, VkPipelineStageFlags sourceStages,
    VkPipelineStageFlags destinationStages, int32_t face, int32_t slice, int32_t mip)
{
    VkImageSubresourceRange range = WholeVKImageRange(image);
    // A mip outside the image, such as -1, keeps the range at all mips. Face 3 of a cube at mip -1
    // thus moves every mip of layer 3.
    if (mip >= 0 && mip < image.m_MipCount)
    {
        range.baseMipLevel = static_cast<uint32_t>(mip);
        range.levelCount = 1;
    }
    int32_t layer = 0;
    if (image.m_Dimension == kVKImageDimensionCube)
        layer = face;
    else if (image.m_Dimension == kVKImageDimension3D || image.m_Dimension == kVKImageDimension2DArray ||
        image.m_Dimension == kVKImageDimensionCubeArray)
        layer = slice;
    // A layer the image does not have keeps the whole range rather than naming one outside it.
    if (layer >= 0 && layer < image.m_LayerCount)
    {
        range.baseArrayLayer = static_cast<uint32_t>(layer);
        range.layerCount = 1;
    }
    const VkAccessFlags destinationAccess = AccessMaskForLayout(newLayout);
    RecordVKImageBarrier(recorder, image, sourceAccess, destinationAccess, oldLayout, newLayout, sourceStages,
        destinationStages, range);
    return destinationAccess;
}

// The lasting move: the tracked state follows the image. The barrier is recorded before m_Layout
// is overwritten, since it needs the old value as its starting point.
void VKImage::TransitionTo(VKCommandBuffer& recorder, VkImageLayout newLayout, VkPipelineStageFlags sourceStages,
    VkPipelineStageFlags destinationStages)
{
    m_AccessMask = RecordBarrier(recorder, *this, m_AccessMask, m_Layout, newLayout, sourceStages, destinationStages);
    m_Layout = newLayout;
    StampVKImage(*this, recorder);
}

// Moves the image for a transfer without touching the tracked layout, which serves as the note of
// where to return. A second scope on the same image inside this one would start from a layout the
// image is no longer in.
VKImage::ScopedImageLayout::ScopedImageLayout(VKCommandBuffer& recorder, VKImage& image, VkImageLayout layout)
    : m_Recorder(recorder), m_Image(image), m_Layout(layout)
{
    m_Access = RecordBarrier(recorder, image, image.m_AccessMask, image.m_Layout, layout, kVKImageAnyStage,
        VK_PIPELINE_STAGE_TRANSFER_BIT);
    StampVKImage(image, recorder);
}

VKImage::ScopedImageLayout::~ScopedImageLayout()
{
    // No barrier may lead back to such a layout, so the image stays where the scope put it and the
    // tracking takes over the scope's layout and access.
    if (IsUntrackableLayout(m_Image.m_Layout))
    {
        m_Image.m_Layout = m_Layout;
        m_Image.m_AccessMask = m_Access;
        return;
    }
    RecordBarrier(m_Recorder, m_Image, m_Access, m_Layout, m_Image.m_Layout, VK_PIPELINE_STAGE_TRANSFER_BIT, kVKImageAnyStage);
}

// A negative slice selects all layers, and a negative mip becomes 0. Upper limits are not applied
// here, so region callers check the slice and mip before they record anything with the result.
VkImageSubresourceLayers VKImage::SubresourceLayers(int32_t slice, int32_t mip) const
{
    VkImageSubresourceLayers layers = {};
    layers.aspectMask = m_AspectMask;
    layers.mipLevel = static_cast<uint32_t>(std::max(mip, 0));
    layers.baseArrayLayer = slice < 0 ? 0 : static_cast<uint32_t>(slice);
    layers.layerCount = slice < 0 ? static_cast<uint32_t>(m_LayerCount) : 1;
    return layers;
}

VkExtent3D VKImage::GetMipExtent(int32_t mip) const
{
    // Vulkan measures a level in texels, also for block formats: the last blocks of a level end
    // at its edge, so a 2 x 2 level of 4 x 4 blocks is copied as 2 x 2. A block-sized extent
    // there would reach past the level.
    const uint32_t shift = static_cast<uint32_t>(std::clamp(mip, 0, 31));
    // A width of 10 gives 5, 2, 1 and then stays 1: the floor keeps the short axis of a long image
    // from reaching 0 while the other still shrinks.
    return {std::max(m_Extent.width >> shift, 1u), std::max(m_Extent.height >> shift, 1u), std::max(m_Extent.depth >> shift, 1u)};
}

void VKImage::ClearColor(VKCommandBuffer& recorder, const VkClearColorValue& color)
{
    // Declared before the clear so that its closing barrier, recorded at the end of the function,
    // comes after it.
    ScopedImageLayout scope(recorder, *this, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    const VkImageSubresourceRange range = WholeVKImageRange(*this);
    recorder.ClearColorImage(m_Image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, color, 1, &range);
}

// Clears the aspects the image has. The stencil comes first in the parameters but second in the
// Vulkan struct.
void VKImage::ClearDepthStencil(VKCommandBuffer& recorder, uint32_t stencil, float depth)
{
    ScopedImageLayout scope(recorder, *this, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    const VkImageSubresourceRange range = WholeVKImageRange(*this);
    const VkClearDepthStencilValue value = {depth, stencil};
    recorder.ClearDepthStencilImage(m_Image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, value, 1, &range);
}

// Fills mips 1 and up from mip 0 by halving blits. A negative slice does all layers; a single
// slice blits only that layer, while the barriers still cover all of them so that the whole image
// ends in one layout.
void VKImage::GenerateMips(VKCommandBuffer& recorder, int32_t slice)
{
    if (m_MipCount < 2 || slice >= m_LayerCount)
        return;
    // Each level is written in TRANSFER_DST and then read in TRANSFER_SRC by the blit of the
    // level below it: the general layout would serve both, but the driver copies slower in it.
    const VkImageSubresourceRange whole = WholeVKImageRange(*this);
    // The tracked layout is not updated, as ScopedImageLayout does it: the barriers at the end
    // lead back to it.
    RecordVKImageBarrier(recorder, *this, m_AccessMask, VK_ACCESS_TRANSFER_WRITE_BIT, m_Layout,
        VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, kVKImageAnyStage, VK_PIPELINE_STAGE_TRANSFER_BIT, whole);
    StampVKImage(*this, recorder);
    auto levelCorner = [&](int32_t level) { return VKImageOffsetPlus({0, 0, 0}, GetMipExtent(level)); };
    auto levelRange = [&](int32_t first, int32_t count) {
        VkImageSubresourceRange range = whole;
        range.baseMipLevel = static_cast<uint32_t>(first);
        range.levelCount = static_cast<uint32_t>(count);
        return range;
    };
    for (int32_t level = 1; level < m_MipCount; ++level)
    {
        // With 4 mips, the pass for level 2 turns mip 1 from destination to source and then blits
        // mip 1 into mip 2. The barrier also makes the blit wait for the previous one, which wrote
        // mip 1.
        RecordVKImageBarrier(recorder, *this, VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_TRANSFER_READ_BIT,
            VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_PIPELINE_STAGE_TRANSFER_BIT,
            VK_PIPELINE_STAGE_TRANSFER_BIT, levelRange(level - 1, 1));
        // The near corners stay (0, 0, 0) from the initializer, so each blit covers its full
        // levels.
        VkImageBlit blit = {};
        blit.srcSubresource = SubresourceLayers(slice, level - 1);
        blit.srcOffsets[1] = levelCorner(level - 1);
        blit.dstSubresource = SubresourceLayers(slice, level);
        blit.dstOffsets[1] = levelCorner(level);
        recorder.BlitImage(m_Image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, m_Image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1,
            &blit, VK_FILTER_LINEAR);
    }
    // Now every level but the last is a blit source and the last one a destination.
    const int32_t last = m_MipCount - 1;
    VkImageLayout back = m_Layout;
    if (IsUntrackableLayout(m_Layout))
    {
        // With no former layout to return to, the image ends in TRANSFER_SRC. This must be settled
        // before the barriers below, which take their new layout from it.
        m_Layout = back = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
        m_AccessMask = VK_ACCESS_TRANSFER_READ_BIT;
    }
    // Two barriers because the levels are in two layouts: for 4 mips, 0-2 as source and 3 as
    // destination. The first has no source access because those levels were only read since the
    // loop's barriers made their writes available; the last level's write has yet to be made
    // available.
    const VkImageMemoryBarrier barriers[2] = {
        MakeVKImageBarrier(*this, 0, AccessMaskForLayout(back), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, back, levelRange(0, last)),
        MakeVKImageBarrier(*this, VK_ACCESS_TRANSFER_WRITE_BIT, AccessMaskForLayout(back), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
            back, levelRange(last, 1)),
    };
    recorder.ImageBarrier(VK_PIPELINE_STAGE_TRANSFER_BIT, kVKImageAnyStage, 2, barriers);
}

// The extent is named in texels of mip 0, but the offsets in texels of the mips they belong to. A
// region that does not fit is dropped without a command.
void VKImage::CopyRegion(VKCommandBuffer& recorder, VKImage& source, int32_t sourceSlice, int32_t sourceMip,
    VkOffset3D sourceOffset, VkExtent3D extent, VKImage& destination, int32_t destinationSlice, int32_t destinationMip,
    VkOffset3D destinationOffset)
{
    const VkExtent3D shifted = ShiftedVKImageExtent(source, sourceMip, sourceOffset, extent);
    // The check takes the shifted extent, the one that is really copied; the extent as passed
    // could look too large for a small mip.
    if (!VKImageRegionsInside(source, sourceSlice, sourceMip, sourceOffset, shifted, destination, destinationSlice,
            destinationMip, destinationOffset))
        return;
    const VkImageCopy region = MakeVKImageCopy(source, sourceSlice, sourceMip, sourceOffset, shifted, destination,
        destinationSlice, destinationMip, destinationOffset);
    VKImagePairScope scope(recorder, source, &region.srcSubresource, destination, &region.dstSubresource);
    recorder.CopyImage(source.m_Image, scope.SourceLayout(), destination.m_Image, scope.DestinationLayout(), 1, &region);
}

// Does nothing unless the layer counts match and the source fits. A larger destination keeps its
// remaining texels and mips.
void VKImage::CopyAll(VKCommandBuffer& recorder, VKImage& source, VKImage& destination)
{
    if (!VKImageHoldsWhole(source, destination))
        return;
    dynamic_array<VkImageCopy> regions(kMemTempAlloc);
    const int32_t mips = CommonVKImageMips(source, destination);
    regions.reserve(static_cast<size_t>(mips));
    // Slice -1 puts all layers into one region, so there is one region per mip.
    for (int32_t mip = 0; mip < mips; ++mip)
        regions.push_back(MakeVKImageCopy(source, -1, mip, {0, 0, 0}, source.GetMipExtent(mip), destination, -1, mip, {0, 0, 0}));
    VKImagePairScope scope(recorder, source, destination);
    recorder.CopyImage(source.m_Image, scope.SourceLayout(), destination.m_Image, scope.DestinationLayout(), static_cast<uint32_t>(regions.size()), regions.data());
}

// Equal formats take the plain copy, which moves the bits; different ones need a blit, which
// converts the values. A pair that cannot be blitted is left alone.
void VKImage::CopyAllConverting(VKCommandBuffer& recorder, VKImage& source, VKImage& destination)
{
    if (source.m_Format == destination.m_Format)
    {
        CopyAll(recorder, source, destination);
        return;
    }
    if (!CanBlitBetween(source.m_Format, destination.m_Format) || !VKImageHoldsWhole(source, destination))
        return;
    dynamic_array<VkImageBlit> regions(kMemTempAlloc);
    const int32_t mips = CommonVKImageMips(source, destination);
    regions.reserve(static_cast<size_t>(mips));
    for (int32_t mip = 0; mip < mips; ++mip)
    {
        VkImageBlit blit = {};
        blit.srcSubresource = source.SubresourceLayers(-1, mip);
        blit.srcOffsets[1] = VKImageOffsetPlus({0, 0, 0}, source.GetMipExtent(mip));
        blit.dstSubresource = destination.SubresourceLayers(-1, mip);
        // The same far corner on both sides keeps the blit at scale 1, so a larger destination is
        // written only in its near corner.
        blit.dstOffsets[1] = blit.srcOffsets[1];
        regions.push_back(blit);
    }
    VKImagePairScope scope(recorder, source, destination);
    // At scale 1 each texel maps onto one texel, so nearest filtering converts it without blending
    // in its neighbours.
    recorder.BlitImage(source.m_Image, scope.SourceLayout(), destination.m_Image, scope.DestinationLayout(), static_cast<uint32_t>(regions.size()), regions.data(), VK_FILTER_NEAREST);
}

void VKImage::CopyRegionConverting(VKCommandBuffer& recorder, VKImage& source, int32_t sourceSlice, int32_t sourceMip,
    VkOffset3D sourceOffset, VkExtent3D extent, VKImage& destination, int32_t destinationSlice, int32_t destinationMip,
    VkOffset3D destinationOffset)
{
    if (source.m_Format == destination.m_Format)
    {
        // Passes the extent unshifted, because CopyRegion shifts it itself. Handing over the
        // shifted one would apply the mip twice: 64 at mip 1 would become 32 and then 16.
        CopyRegion(recorder, source, sourceSlice, sourceMip, sourceOffset, extent, destination, destinationSlice,
            destinationMip, destinationOffset);
        return;
    }
    // The extent is named in mip-0 texels as the copy's is: which of the two runs depends on the
    // formats alone, and a caller cannot know in which unit to name its box otherwise.
    const VkExtent3D shifted = ShiftedVKImageExtent(source, sourceMip, sourceOffset, extent);
    if (!CanBlitBetween(source.m_Format, destination.m_Format) ||
        !VKImageRegionsInside(source, sourceSlice, sourceMip, sourceOffset, shifted, destination, destinationSlice,
            destinationMip, destinationOffset))
        return;
    VkImageBlit blit = {};
    blit.srcSubresource = source.SubresourceLayers(sourceSlice, sourceMip);
    blit.srcOffsets[0] = sourceOffset;
    blit.srcOffsets[1] = VKImageOffsetPlus(sourceOffset, shifted);
    blit.dstSubresource = destination.SubresourceLayers(destinationSlice, destinationMip);
    blit.dstOffsets[0] = destinationOffset;
    blit.dstOffsets[1] = VKImageOffsetPlus(destinationOffset, shifted);
    VKImagePairScope scope(recorder, source, &blit.srcSubresource, destination, &blit.dstSubresource);
    recorder.BlitImage(source.m_Image, scope.SourceLayout(), destination.m_Image, scope.DestinationLayout(), 1, &blit, VK_FILTER_NEAREST);
}

// The only two-image operation here that can scale or flip, as each side has a box of its own. The
// corners are texels of the mip they go with and are not shifted, unlike the extent of CopyRegion.
void VKImage::BlitRegion(VKCommandBuffer& recorder, VKImage& source, int32_t sourceSlice, int32_t sourceMip,
    const VkOffset3D sourceBox[2], VKImage& destination, int32_t destinationSlice, int32_t destinationMip,
    const VkOffset3D destinationBox[2])
{
    if (source.SubresourceLayers(sourceSlice, 0).layerCount != destination.SubresourceLayers(destinationSlice, 0).layerCount ||
        !VKImageCornersInside(source, sourceSlice, sourceMip, sourceBox) ||
        !VKImageCornersInside(destination, destinationSlice, destinationMip, destinationBox))
        return;
    VkImageBlit blit = {};
    blit.srcSubresource = source.SubresourceLayers(sourceSlice, sourceMip);
    blit.srcOffsets[0] = sourceBox[0];
    blit.srcOffsets[1] = sourceBox[1];
    blit.dstSubresource = destination.SubresourceLayers(destinationSlice, destinationMip);
    blit.dstOffsets[0] = destinationBox[0];
    blit.dstOffsets[1] = destinationBox[1];
    VKImagePairScope scope(recorder, source, &blit.srcSubresource, destination, &blit.dstSubresource);
    // Linear filtering, as the boxes may differ in size.
    recorder.BlitImage(source.m_Image, scope.SourceLayout(), destination.m_Image, scope.DestinationLayout(), 1, &blit, VK_FILTER_LINEAR);
}

// Resolves one whole mip at the same slice and mip on both sides. The check uses the source's
// level size, so the destination's level may be larger but not smaller.
void VKImage::ResolveMip(VKCommandBuffer& recorder, VKImage& source, VKImage& destination, int32_t slice, int32_t mip)
{
    if (!VKImageRegionsInside(source, slice, mip, {0, 0, 0}, source.GetMipExtent(mip), destination, slice, mip, {0, 0, 0}))
        return;
    VkImageResolve region = {};
    region.srcSubresource = source.SubresourceLayers(slice, mip);
    // The same subresource can be named for both, since the check has shown that the destination
    // has this mip and slice and as many layers.
    region.dstSubresource = region.srcSubresource;
    region.extent = source.GetMipExtent(mip);
    VKImagePairScope scope(recorder, source, &region.srcSubresource, destination, &region.dstSubresource);
    recorder.ResolveImage(source.m_Image, scope.SourceLayout(), destination.m_Image, scope.DestinationLayout(), 1, &region);
}

// Takes the extent in texels of the source mip as it stands, without the shift that CopyRegion
// applies.
void VKImage::ResolveRegion(VKCommandBuffer& recorder, VKImage& source, int32_t sourceSlice, int32_t sourceMip,
    VkOffset3D sourceOffset, VkExtent3D extent, VKImage& destination, int32_t destinationSlice, int32_t destinationMip,
    VkOffset3D destinationOffset)
{
    if (!VKImageRegionsInside(source, sourceSlice, sourceMip, sourceOffset, extent, destination, destinationSlice,
            destinationMip, destinationOffset))
        return;
    VkImageResolve region = {};
    region.srcSubresource = source.SubresourceLayers(sourceSlice, sourceMip);
    region.srcOffset = sourceOffset;
    region.dstSubresource = destination.SubresourceLayers(destinationSlice, destinationMip);
    region.dstOffset = destinationOffset;
    region.extent = extent;
    VKImagePairScope scope(recorder, source, &region.srcSubresource, destination, &region.dstSubresource);
    recorder.ResolveImage(source.m_Image, scope.SourceLayout(), destination.m_Image, scope.DestinationLayout(), 1, &region);
}

// Records a copy of one layer's box into a new host-visible buffer and returns that buffer, or
// null when the box does not fit or the buffer cannot be created. The texels are there only once
// the GPU has executed the recorder's commands, so the caller must wait before reading.
VKBufferResource* VKImage::ReadBack(VKCommandBuffer& recorder, VKBufferAllocator& buffers, VkOffset3D offset, VkExtent3D extent,
    int32_t layer, int32_t mip)
{
    // The level check accepts a negative layer as "all layers", so it is refused here first: the
    // buffer is sized for a single layer.
    if (layer < 0 || !VKImageBoxInside(*this, layer, mip, offset, extent))
        return nullptr;
    VKBufferResource* staging = buffers.CreateBuffer(FormatImageSize(m_Format, extent), VK_BUFFER_USAGE_TRANSFER_DST_BIT,
        VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
    if (staging == nullptr)
        return nullptr;
    // The buffer row length and image height stay 0, which in Vulkan means tightly packed rows.
    VkBufferImageCopy region = {};
    // One aspect per copy: a combined depth-stencil image reads back its depth.
    region.imageSubresource = {m_AspectMask & VK_IMAGE_ASPECT_DEPTH_BIT ? VkImageAspectFlags(VK_IMAGE_ASPECT_DEPTH_BIT) : m_AspectMask,
        uint32_t(mip), uint32_t(layer), 1};
    region.imageOffset = offset;
    region.imageExtent = extent;
    {
        // The inner block ends the scope right after the copy, so the barrier back is recorded
        // there.
        ScopedImageLayout scope(recorder, *this, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
        recorder.CopyImageToBuffer(m_Image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, staging->GetBuffer(), 1, &region);
    }
    // The buffer is stamped too, since the command buffer writes to it; the image got its stamp
    // from the scope.
    SetFenceValue(staging, recorder.GetFenceValue());
    return staging;
}
