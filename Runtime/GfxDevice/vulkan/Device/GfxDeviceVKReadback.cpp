// Read-back operations of the Vulkan core device: pixels of the current colour target into the
// caller's memory (ReadbackImage, CaptureScreenshot) and a region of it into a render texture
// (GrabIntoRenderTexture). Rectangles reaching past the target are refused for read-backs and
// clipped for grabs (VKReadbackRegion.h); a job device reads nothing back.
#include <algorithm>

#include "Runtime/GfxDevice/Formats/GraphicsFormat.h"
#include "Runtime/GfxDevice/Formats/ImageView.h"
#include "Runtime/GfxDevice/RenderPasses/PackedAttachmentTarget.h"
#include "Runtime/GfxDevice/RenderPasses/RenderSurface.h"
#include "Runtime/GfxDevice/vulkan/Device/GfxDeviceVK.h"
#include "Runtime/GfxDevice/vulkan/RenderPasses/VKAttachmentBinding.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/Context/VKContext.h"
#include "Runtime/GfxDevice/vulkan/Context/VKDeviceDescription.h"
#include "Runtime/GfxDevice/vulkan/Images/VKImage.h"
#include "Runtime/GfxDevice/vulkan/RenderPasses/VKRenderSurface.h"
#include "Runtime/GfxDevice/vulkan/Images/VKTargetReadback.h"
#include "Runtime/GfxDevice/vulkan/Context/VulkanCoreDevice.h"

namespace
{
constexpr uint32_t kSurfaceNoReadback = 0x2000;

// Everything recorded so far runs to completion, and completes in the device's fence values so
// that what it released comes back; recording goes on outside a render pass.
void WaitForRecordedWork(VulkanCoreDevice& core)
{
    core.SubmitAndCompleteRecordedWork();
    core.EnsureCommandBuffer(kVKRecordingOutsidePass);
}

// What the read-back reads is what the target is bound at: its level and its face or slice, as
// the framebuffer's attachment selected them (the whole of layer 0 of a level bound whole).
// The back buffer holds its top row first, as the present shows it; a render texture its bottom
// row, as GL does (VKRenderStateBlock.h counts the viewport's rows the same way).
bool TargetRowsTopFirst(const RenderSurface& target)
{
    return target.m_BackBuffer;
}

VKTargetLevel BoundLevel(const VKImage& image, uint32_t packedTarget)
{
    const AttachmentTarget bound = UnpackAttachmentTarget(packedTarget);
    int32_t face = bound.cubeFace;
    int32_t slice = bound.depthSlice;
    int32_t mip = bound.mipLevel;
    ClampAttachmentSelectors(image, face, slice, mip);
    VKTargetLevel level;
    level.mip = mip;
    if (image.m_Dimension == kVKImageDimensionCube)
        level.layer = std::max(face, 0);
    else if (image.m_Dimension == kVKImageDimension2DArray || image.m_Dimension == kVKImageDimensionCubeArray)
        level.layer = std::max(slice, 0);
    else if (image.m_Dimension == kVKImageDimension3D)
        level.depthSlice = std::max(slice, 0);
    return level;
}

// The back buffer holds its top row first, as the present shows it; its read-backs hand the rows
// over bottom first, as the GL device's do.
void ReverseRows(const ImageView& view, int32_t x, int32_t y, int32_t width, int32_t height)
{
    const uint64_t bytes = RowByteSizeOfFormat(width, view.format);
    const uint64_t offset = RowByteSizeOfFormat(x, view.format);
    uint8_t* const first = static_cast<uint8_t*>(view.data) + int64_t(y) * view.rowBytes + int64_t(offset);
    for (int32_t low = 0, high = height - 1; low < high; ++low, --high)
        std::swap_ranges(first + int64_t(low) * view.rowBytes, first + int64_t(low) * view.rowBytes + int64_t(bytes),
            first + int64_t(high) * view.rowBytes);
}

bool ReadbackIntoView(VulkanCoreDevice& core, const ImageView& destination, int32_t x, int32_t y, int32_t width,
    int32_t height, int32_t destinationX, int32_t destinationY)
{
    RenderSurface* target = core.GetActiveRenderColorSurface(0);
    if (target == nullptr || (target->m_Flags & kSurfaceNoReadback) != 0 || core.GetImageManager() == nullptr ||
        core.GetBufferAllocator() == nullptr)
        return false;
    VKCommandBuffer* recorder = core.EnsureCommandBuffer(kVKRecordingOutsidePass);
    if (recorder == nullptr)
        return false;
    VKImage* image = SurfaceImage(static_cast<RenderSurfaceVK&>(*target), *recorder, core.GetImageIndex());
    if (image == nullptr)
        return false;
    VKPendingReadback pending;
    VKTargetLevel level = BoundLevel(*image, core.GetActiveRenderColorTarget(0));
    level.rowsTopFirst = TargetRowsTopFirst(*target);
    if (!RecordTargetReadback(*recorder, *core.GetImageManager(), *core.GetBufferAllocator(), *image, x, y, width, height,
            GetVulkanCapabilities().readBackThroughCopy, pending, level))
        return false;
    WaitForRecordedWork(core);
    if (!FinishTargetReadback(pending, destination, destinationX, destinationY))
        return false;
    // The caller's image holds its rows bottom first.
    if (level.rowsTopFirst)
        ReverseRows(destination, destinationX, destinationY, width, height);
    return true;
}
} // namespace

bool GfxDeviceVK::ReadbackImage(int32_t left, int32_t bottom, int32_t width, int32_t height, uint8_t* outPixels,
    int32_t format)
{
    if (m_IsJobDevice || outPixels == nullptr || width <= 0 || height <= 0)
        return false;
    // The caller's pixels hold exactly the rectangle, rows tightly packed.
    const uint64_t rowBytes = RowByteSizeOfFormat(width, format);
    if (rowBytes == 0 || rowBytes > uint64_t(INT32_MAX))
        return false;
    ImageView destination;
    destination.format = format;
    destination.width = width;
    destination.height = height;
    destination.rowBytes = int32_t(rowBytes);
    destination.data = outPixels;
    return ReadbackIntoView(static_cast<VulkanCoreDevice&>(*this), destination, left, bottom, width, height, 0, 0);
}

bool GfxDeviceVK::CaptureScreenshot(int32_t left, int32_t bottom, int32_t width, int32_t height, uint8_t* outRGBA)
{
    if (m_IsJobDevice)
        return false;
    return ReadbackImage(left, bottom, width, height, outRGBA, GetGraphicsFormatDesc(kFormatR8G8B8A8_UNorm).textureFormat);
}

void GfxDeviceVK::GrabIntoRenderTexture(RenderSurface* color, RenderSurface*, int32_t x, int32_t y, int32_t width,
    int32_t height)
{
    if (color == nullptr || color->m_BackBuffer || (color->m_Flags & kSurfaceNoReadback) != 0 || m_ImageManager == nullptr)
        return;
    RenderSurface* target = GetActiveRenderColorSurface(0);
    if (target == nullptr)
        return;
    const int32_t rememberedMode = m_RecordingMode;
    VKCommandBuffer* recorder = EnsureCommandBuffer(kVKRecordingOutsidePass);
    if (recorder == nullptr)
        return;
    VKImage* source = SurfaceImage(static_cast<RenderSurfaceVK&>(*target), *recorder, m_ImageIndex);
    VKImage* destination = SurfaceImage(static_cast<RenderSurfaceVK&>(*color), *recorder, m_ImageIndex);
    // A multisampled destination draws into an own image; the grab goes to the texture it resolves into.
    if (destination != nullptr && destination->m_Samples >= VK_SAMPLE_COUNT_2_BIT)
        destination = SurfaceResolveImage(static_cast<RenderSurfaceVK&>(*color), *recorder, m_ImageIndex);
    if (source != nullptr && destination != nullptr && source != destination)
        RecordGrabIntoImage(*recorder, *m_ImageManager, *source, x, y, width, height, *destination,
            TargetRowsTopFirst(*target));
    if (m_IsJobDevice && rememberedMode == kVKRecordingInsidePass)
        EnsureCommandBuffer(kVKRecordingInsidePass);
}
