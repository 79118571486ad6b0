#include "Runtime/GfxDevice/vulkan/Images/VKTargetReadback.h"

#include "Runtime/GfxDevice/Formats/BlitImage.h"
#include "Runtime/GfxDevice/Formats/ImageView.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKBufferAllocator.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/Images/VKImage.h"
#include "Runtime/GfxDevice/vulkan/Images/VKImageManager.h"
#include "Runtime/GfxDevice/vulkan/Images/VKReadbackRegion.h"

namespace
{
void ReleaseTemporaryImage(VKImage* image, const VKCommandBuffer& recorder)
{
    if (image == nullptr)
        return;
    SetFenceValue(image, recorder.GetFenceValue());
    Release(image, false);
}

// A single-sample copy of one layer of the multisampled target (all of its level 0); null when
// none can be made.
VKImage* ResolveIntoTemporary(VKCommandBuffer& recorder, VKImageManager& images, VKImage& target, int32_t layer)
{
    VKImage* resolved = images.CreateResolveImage(target, {0, 0, 0}, false);
    if (resolved == nullptr)
        return nullptr;
    VKImage::ResolveMip(recorder, target, *resolved, layer, 0);
    return resolved;
}
} // namespace

bool RecordTargetReadback(VKCommandBuffer& recorder, VKImageManager& images, VKBufferAllocator& buffers, VKImage& target,
    int32_t x, int32_t y, int32_t width, int32_t height, bool copyFirst, VKPendingReadback& out, const VKTargetLevel& level)
{
    out = VKPendingReadback();
    VKImageRegion region;
    const int32_t textureFormat = ReadbackTextureFormat(target.m_Format);
    // The rectangle is inside the bound level, whose rows the bottom-up y counts.
    const VkExtent3D levelExtent = target.GetMipExtent(level.mip);
    if (textureFormat == 0 || level.mip < 0 || level.mip >= target.m_MipCount ||
        !ReadbackRegionInTarget(x, y, width, height, int32_t(levelExtent.width), int32_t(levelExtent.height), region,
            level.rowsTopFirst))
        return false;

    SetFenceValue(&target, recorder.GetFenceValue());
    VKImage* resolved = nullptr;
    VKImage* source = &target;
    if (target.m_Samples >= VK_SAMPLE_COUNT_2_BIT)
    {
        resolved = ResolveIntoTemporary(recorder, images, target, level.layer);
        if (resolved == nullptr)
            return false;
        source = resolved;
    }
    const VkExtent3D extent = {uint32_t(region.width), uint32_t(region.height), 1};
    VkOffset3D offset = {region.x, region.y, level.depthSlice};
    int32_t layer = level.layer;
    int32_t mip = level.mip;
    VKImage* copied = nullptr;
    if (copyFirst && (region.x != 0 || region.y != 0))
    {
        copied = images.CreatePlainImage(source->m_Format, kVKImageDimension2D, 1, extent, false,
            VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT, VK_SAMPLE_COUNT_1_BIT);
        if (copied != nullptr)
        {
            // The copy names its extent in mip-0 texels.
            const VkExtent3D named = {extent.width << mip, extent.height << mip, 1};
            VKImage::CopyRegion(recorder, *source, layer, mip, offset, named, *copied, 0, 0, {0, 0, 0});
            source = copied;
            offset = {0, 0, 0};
            layer = 0;
            mip = 0;
        }
    }
    out.buffer = copied != nullptr || !copyFirst || (region.x == 0 && region.y == 0)
        ? source->ReadBack(recorder, buffers, offset, extent, layer, mip)
        : nullptr;
    ReleaseTemporaryImage(copied, recorder);
    ReleaseTemporaryImage(resolved, recorder);
    if (out.buffer == nullptr)
        return false;
    out.textureFormat = textureFormat;
    out.width = region.width;
    out.height = region.height;
    return true;
}

bool FinishTargetReadback(VKPendingReadback& pending, const ImageView& destination, int32_t destinationX,
    int32_t destinationY)
{
    VKBufferResource* buffer = pending.buffer;
    pending.buffer = nullptr;
    if (buffer == nullptr)
        return false;
    bool done = false;
    if (buffer->GetMapped() != nullptr)
    {
        if (!buffer->IsCoherent())
            InvalidateMappedRange(buffer->GetDevice(), buffer->GetAllocation(), 0, buffer->GetSize());
        ImageView read;
        read.format = pending.textureFormat;
        read.width = pending.width;
        read.height = pending.height;
        read.rowBytes = int32_t(RowByteSizeOfFormat(pending.width, pending.textureFormat));
        read.data = buffer->GetMapped();
        // Buffer rows run top-down, as the caller's image does.
        done = read.rowBytes > 0 && uint64_t(read.rowBytes) * uint64_t(read.height) <= buffer->GetSize() &&
            BlitImage(destination, read, destinationX, destinationY);
    }
    Release(buffer, false);
    return done;
}

bool RecordGrabIntoImage(VKCommandBuffer& recorder, VKImageManager& images, VKImage& target, int32_t x, int32_t y,
    int32_t width, int32_t height, VKImage& destination, bool targetRowsTopFirst)
{
    VKImageRegion region;
    if (!ClipGrabRegionToTarget(x, y, width, height, int32_t(target.m_Extent.width), int32_t(target.m_Extent.height),
            int32_t(destination.m_Extent.width), int32_t(destination.m_Extent.height), region, targetRowsTopFirst))
        return false;
    SetFenceValue(&target, recorder.GetFenceValue());
    SetFenceValue(&destination, recorder.GetFenceValue());
    const VkExtent3D extent = {uint32_t(region.width), uint32_t(region.height), 1};
    VkOffset3D offset = {region.x, region.y, 0};
    VKImage* source = &target;
    VKImage* resolved = nullptr;
    if (target.m_Samples >= VK_SAMPLE_COUNT_2_BIT)
    {
        resolved = images.CreateResolveImage(target, extent, false);
        if (resolved == nullptr)
            return false;
        VKImage::ResolveRegion(recorder, target, 0, 0, offset, extent, *resolved, 0, 0, {0, 0, 0});
        source = resolved;
        offset = {0, 0, 0};
    }
    if (targetRowsTopFirst)
    {
        // One texel to one texel, the rows turned over.
        const VkOffset3D from[2] = {offset, {offset.x + region.width, offset.y + region.height, 1}};
        const VkOffset3D to[2] = {{0, region.height, 0}, {region.width, 0, 1}};
        VKImage::BlitRegion(recorder, *source, 0, 0, from, destination, 0, 0, to);
    }
    else
        VKImage::CopyRegionConverting(recorder, *source, 0, 0, offset, extent, destination, 0, 0, {0, 0, 0});
    ReleaseTemporaryImage(resolved, recorder);
    return true;
}
