// Texture operations of the Vulkan devices: bindings, sampler parameters, the upload family by
// dimension, deletion, mips and copies. Uploads, copies and deletion belong to the core device (a
// job device leaves them out); texture data comes from asset files, so every size is checked
// before a byte is read.
#include <algorithm>
#include <utility>

#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/GfxDevice/Textures/GfxTextureSamplerSettings.h"
#include "Runtime/GfxDevice/Programs/GpuProgramValueStream.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormat.h"
#include "Runtime/GfxDevice/Formats/ImageView.h"
#include "Runtime/GfxDevice/vulkan/Device/GfxDeviceVK.h"
#include "Runtime/GfxDevice/vulkan/Context/VKContext.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/Images/VKFormatCapabilities.h"
#include "Runtime/GfxDevice/vulkan/Images/VKImage.h"
#include "Runtime/GfxDevice/vulkan/Images/VKImageManager.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKReleaseQueue.h"
#include "Runtime/GfxDevice/vulkan/RenderPasses/VKRenderPassSwitcher.h"
#include "Runtime/GfxDevice/vulkan/Pipelines/VKRenderStateBlock.h"
#include "Runtime/GfxDevice/vulkan/RenderPasses/VKRenderSurface.h"
#include "Runtime/GfxDevice/vulkan/Images/VKTexture.h"
#include "Runtime/GfxDevice/vulkan/Images/VKTextureTable.h"
#include "Runtime/GfxDevice/vulkan/Context/VulkanCoreDevice.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

namespace
{
// What one upload of the family hands to the texture: the layers and extent by dimension.
struct VKUploadShape
{
    const char* operation;
    int32_t dimension;
    int32_t layers;
    VkExtent3D extent;
    int32_t mips;
    bool sRGBAllowed;
};

// Bytes of one layer's mip chain (3D levels hold their depth slices); 0 when it cannot be sized.
uint64_t LayerBytesOfShape(const VKUploadShape& shape, int32_t textureFormat)
{
    uint64_t bytes = 0;
    for (int32_t mip = 0; mip < shape.mips; ++mip)
    {
        const uint64_t level = ComputeMipLevelByteSize(int32_t(shape.extent.width), int32_t(shape.extent.height), textureFormat, mip);
        if (level == 0)
            return 0;
        bytes += level * std::max<uint64_t>(shape.extent.depth >> mip, 1);
    }
    return bytes;
}

SamplerDescription DescribeSamplerSettings(const GfxTextureSamplerSettings& settings)
{
    SamplerDescription description;
    description.filterMode = std::clamp(settings.filterMode, 0, 2);
    // Without mips a trilinear filter has nothing to blend between.
    if (settings.hasMipmaps == 0 && description.filterMode == kVKSamplerFilterTrilinear)
        description.filterMode = kVKSamplerFilterBilinear;
    description.wrapU = std::clamp(settings.wrapU, 0, 3);
    description.wrapV = std::clamp(settings.wrapV, 0, 3);
    description.wrapW = std::clamp(settings.wrapW, 0, 3);
    description.anisotropy = std::max(settings.anisoLevel, 1);
    description.mipBias = settings.mipBias;
    description.depthCompareMode = std::clamp(settings.shadowSamplingMode, 0, 2);
    return description;
}

VKImage* ExistingImage(TextureID id)
{
    TextureVK* texture = FindTexture<TextureVK>(id);
    return texture != nullptr ? texture->PeekImage() : nullptr;
}
// The arguments of one upload of the family.
struct VKUploadShapeArgs
{
    const char* operation;
    int32_t dimension;
    int32_t layers;
    int32_t width;
    int32_t height;
    int32_t depth;
    int32_t format;
    int32_t mips;
};

void UploadTextureShape(GfxDeviceVK& device, TextureID id, const uint8_t* data, size_t dataSize, size_t layerStride,
    const VKUploadShapeArgs& args)
{
    VulkanCoreDevice* core = GetVulkanCoreDevice();
    if (device.IsJobDevice() || core == nullptr || device.GetImageManager() == nullptr)
        return;
    const VKUploadShape shape = {args.operation, args.dimension, args.layers,
        {uint32_t(std::max(args.width, 0)), uint32_t(std::max(args.height, 0)), uint32_t(std::max(args.depth, 1))},
        std::max(args.mips, 1), args.dimension != kVKImageDimension3D};
    const GraphicsFormat format = GraphicsFormat(args.format);
    const int32_t textureFormat = GetGraphicsFormatDesc(format).textureFormat;
    const uint64_t layerBytes = textureFormat != 0 && args.width > 0 && args.height > 0 && args.layers > 0
        ? LayerBytesOfShape(shape, textureFormat)
        : 0;
    const uint64_t stride = layerStride != 0 ? layerStride : layerBytes;
    if (data == nullptr || layerBytes == 0 || stride < layerBytes ||
        uint64_t(dataSize) < stride * uint64_t(args.layers - 1) + layerBytes)
    {
        PrintConsole("Vulkan: %s of texture %u refused: %dx%dx%d in format %d does not fit %zu bytes of data\n",
            args.operation, id, args.width, args.height, args.layers, args.format, dataSize);
        return;
    }
    TextureVK* texture = GetOrCreateTexture<TextureVK>(id, *device.GetImageManager());
    if (texture == nullptr)
        return;
    const bool existing = texture->PeekImage() != nullptr;
    VKCommandBuffer* current = device.EnsureCommandBuffer(kVKRecordingOutsidePass);
    MutexAutoLock lock(core->GetResourceMutex());
    const int32_t sRGB = shape.sRGBAllowed && HasGraphicsFormatFlags(format, kFormatFlagSRGB) ? 1 : 0;
    // A texture seen for the first time is filled before the frame's draws run.
    VKCommandBuffer* recorder = existing ? current : core->GetUploadCommandBuffer();
    if (recorder == nullptr)
        recorder = current;
    if (recorder == nullptr)
        return;
    const VKTextureSourceData source = {data, stride, uint32_t(args.layers)};
    texture->CreateFromData(*recorder, shape.dimension, source, shape.extent, textureFormat, sRGB, shape.mips);
    device.InvalidateBoundDescriptorSets();
}
} // namespace

void GfxDeviceVK::SetTextures(int32_t, int32_t count, const GfxTextureBinding* textures)
{
    if (m_RenderState == nullptr || textures == nullptr || count <= 0)
        return;
    if (!m_IsJobDevice)
        BeginRenderPassRecording();
    for (int32_t i = 0; i < count; ++i)
    {
        const VKTextureBindingEntry entry = {uint32_t(textures[i].textureIndex), textures[i].texture};
        m_RenderState->SetTextures(1, &entry);
    }
}

void GfxDeviceVK::SetTextureParams(TextureID id, int32_t, const GfxTextureSamplerSettings& settings)
{
    if (m_IsJobDevice || m_ImageManager == nullptr)
        return;
    if (TextureVK* texture = GetOrCreateTexture<TextureVK>(id, *m_ImageManager))
    {
        texture->SetSamplerState(DescribeSamplerSettings(settings));
        texture->UpdateSampler();
    }
}

void GfxDeviceVK::UploadTexture2D(TextureID texture, int32_t dimension, const uint8_t* data, size_t dataSize, int32_t width,
    int32_t height, int32_t format, int32_t mipCount, uint32_t, int32_t)
{
    (void)dimension;
    UploadTextureShape(*this, texture, data, dataSize, 0, {"UploadTexture2D", kVKImageDimension2D, 1, width, height, 1, format, mipCount});
}

void GfxDeviceVK::UploadTextureCube(TextureID texture, const uint8_t* data, size_t dataSize, size_t faceSize, int32_t width,
    int32_t format, int32_t mipCount, uint32_t)
{
    UploadTextureShape(*this, texture, data, dataSize, faceSize, {"UploadTextureCube", kVKImageDimensionCube, 6, width, width, 1, format, mipCount});
}

void GfxDeviceVK::UploadTexture3D(TextureID texture, const uint8_t* data, size_t dataSize, int32_t width, int32_t height,
    int32_t depth, int32_t format, int32_t mipCount, uint32_t)
{
    if (depth <= 0)
        return;
    UploadTextureShape(*this, texture, data, dataSize, 0, {"UploadTexture3D", kVKImageDimension3D, 1, width, height, depth, format, mipCount});
}

void GfxDeviceVK::UploadTexture2DArray(TextureID texture, const uint8_t* data, size_t sliceSize, int32_t width, int32_t height,
    int32_t sliceCount, int32_t format, int32_t mipCount, uint32_t)
{
    if (sliceCount <= 0 || sliceSize == 0)
        return;
    const size_t dataSize = sliceSize * size_t(sliceCount);
    UploadTextureShape(*this, texture, data, dataSize, sliceSize,
        {"UploadTexture2DArray", kVKImageDimension2DArray, sliceCount, width, height, 1, format, mipCount});
}

void GfxDeviceVK::UploadTextureCubeArray(TextureID texture, const uint8_t* data, size_t faceSize, int32_t width,
    int32_t cubemapCount, int32_t format, int32_t mipCount, uint32_t)
{
    if (cubemapCount <= 0 || cubemapCount > (1 << 20) || faceSize == 0)
        return;
    const size_t dataSize = faceSize * size_t(6 * cubemapCount);
    UploadTextureShape(*this, texture, data, dataSize, faceSize,
        {"UploadTextureCubeArray", kVKImageDimensionCubeArray, 6 * cubemapCount, width, width, 1, format, mipCount});
}

void GfxDeviceVK::UploadTextureSubData2D(TextureID id, const uint8_t* data, size_t dataSize, int32_t mipLevel, int32_t x,
    int32_t y, int32_t width, int32_t height, int32_t format)
{
    VulkanCoreDevice* core = GetVulkanCoreDevice();
    TextureVK* texture = FindTexture<TextureVK>(id);
    if (m_IsJobDevice || core == nullptr || texture == nullptr || texture->PeekImage() == nullptr || data == nullptr ||
        width <= 0 || height <= 0 || x < 0 || y < 0 || mipLevel < 0)
        return;
    // The region's bytes are in the image's own format, rows tightly packed.
    const VkFormat held = texture->PeekImage()->m_Format;
    (void)format;
    const uint64_t needed = FormatImageSize(held, {uint32_t(width), uint32_t(height), 1});
    if (needed == 0 || uint64_t(dataSize) < needed)
    {
        PrintConsole("Vulkan: UploadTextureSubData2D of texture %u refused: %dx%d does not fit %zu bytes of data\n", id, width,
            height, dataSize);
        return;
    }
    EnsureCommandBuffer(kVKRecordingOutsidePass);
    if (m_CurrentCommandBuffer == nullptr)
        return;
    MutexAutoLock lock(core->GetResourceMutex());
    const VKTextureSourceData source = {data, needed, 1};
    texture->UpdateSubData(*m_CurrentCommandBuffer, source, mipLevel, {x, y}, {uint32_t(width), uint32_t(height), 1});
    InvalidateBoundDescriptorSets();
}

void GfxDeviceVK::DeleteTexture(TextureID texture)
{
    if (m_IsJobDevice)
        return;
    // A random-write slot still naming the texture would bind the freed record at the next draw.
    if (m_RenderState != nullptr)
        m_RenderState->ForgetRandomWriteTarget(FindTexture<TextureVK>(texture));
    RemoveTexture<TextureVK>(texture);
    InvalidateBoundDescriptorSets();
}

void GfxDeviceVK::GenerateMips(RenderSurface* surface)
{
    if (m_IsJobDevice || surface == nullptr)
        return;
    VKCommandBuffer* recorder = m_CurrentCommandBuffer;
    if (recorder == nullptr)
        recorder = EnsureCommandBuffer(kVKRecordingOutsidePass);
    if (recorder == nullptr)
        return;
    VKImage* image = SurfaceImage(static_cast<RenderSurfaceVK&>(*surface), *recorder, m_ImageIndex);
    if (image == nullptr || image->m_MipCount < 2)
        return;
    if (m_RecordingMode == kVKRecordingInsidePass && m_RenderPassSwitcher != nullptr)
    {
        // A render pass is open: the chain is made when it ends (each image once).
        m_RenderPassSwitcher->AddMipTarget(*recorder, image);
        return;
    }
    recorder = EnsureCommandBuffer(kVKRecordingOutsidePass);
    if (recorder != nullptr)
        image->GenerateMips(*recorder, -1);
}

void GfxDeviceVK::CopyTexture(TextureID source, TextureID destination)
{
    if (m_IsJobDevice)
        return;
    VKImage* from = ExistingImage(source);
    VKImage* to = ExistingImage(destination);
    if (from == nullptr || to == nullptr || from == to)
        return;
    VKCommandBuffer* recorder = EnsureCommandBuffer(kVKRecordingOutsidePass);
    if (recorder == nullptr)
        return;
    ::SetFenceValue(from, recorder->GetFenceValue());
    ::SetFenceValue(to, recorder->GetFenceValue());
    VKImage::CopyAllConverting(*recorder, *from, *to);
    InvalidateBoundDescriptorSets();
}

void GfxDeviceVK::CopyTexture(TextureID source, int32_t sourceElement, int32_t sourceMip, int32_t sourceMipCount, TextureID destination,
    int32_t destinationElement, int32_t destinationMip, int32_t destinationMipCount)
{
    VKImage* from = ExistingImage(source);
    if (m_IsJobDevice || from == nullptr || sourceMip < 0 || sourceMip >= from->m_MipCount)
        return;
    const VkExtent3D extent = from->GetMipExtent(sourceMip);
    CopyTexture(source, sourceElement, sourceMip, sourceMipCount, 0, 0, int32_t(extent.width), int32_t(extent.height), destination,
        destinationElement, destinationMip, destinationMipCount, 0, 0);
}

// One mip of one element is copied; the sides' mip counts do not change what. The region is
// named in the source level's texels, the image copies name theirs in mip-0 texels.
void GfxDeviceVK::CopyTexture(TextureID source, int32_t sourceElement, int32_t sourceMip, int32_t, int32_t sourceX, int32_t sourceY,
    int32_t width, int32_t height, TextureID destination, int32_t destinationElement, int32_t destinationMip, int32_t,
    int32_t destinationX, int32_t destinationY)
{
    if (m_IsJobDevice)
        return;
    VKImage* from = ExistingImage(source);
    VKImage* to = ExistingImage(destination);
    // The image operations refuse regions outside either image themselves; these would wrap.
    if (from == nullptr || to == nullptr || width <= 0 || height <= 0 || sourceX < 0 || sourceY < 0 || destinationX < 0 ||
        destinationY < 0 || sourceElement < 0 || destinationElement < 0 || sourceMip < 0 || sourceMip >= from->m_MipCount)
        return;
    // Shifted back down by the source mip this is the width and height again, exactly. A box wider
    // than the level is refused here, before the shift could wrap it into one that fits.
    const VkExtent3D level = from->GetMipExtent(sourceMip);
    if (uint32_t(width) > level.width || uint32_t(height) > level.height)
        return;
    const VkExtent3D extent = {uint32_t(width) << sourceMip, uint32_t(height) << sourceMip, 1};
    VKCommandBuffer* recorder = EnsureCommandBuffer(kVKRecordingOutsidePass);
    if (recorder == nullptr)
        return;
    ::SetFenceValue(from, recorder->GetFenceValue());
    ::SetFenceValue(to, recorder->GetFenceValue());
    // The element of a volume is a depth slice, which Vulkan names by its z, not as a layer.
    int32_t sourceLayer = sourceElement;
    int32_t destinationLayer = destinationElement;
    int32_t sourceZ = 0;
    int32_t destinationZ = 0;
    // A copy between a volume and a 2D image needs the extension that lets the two types meet.
    if (from->m_ImageType != to->m_ImageType && !VKContext::IsDeviceExtensionEnabled(VK_KHR_MAINTENANCE_1_EXTENSION_NAME))
        return;
    if (from->m_ImageType == VK_IMAGE_TYPE_3D)
        std::swap(sourceLayer, sourceZ);
    if (to->m_ImageType == VK_IMAGE_TYPE_3D)
        std::swap(destinationLayer, destinationZ);
    VKImage::CopyRegionConverting(*recorder, *from, sourceLayer, sourceMip, {sourceX, sourceY, sourceZ}, extent, *to,
        destinationLayer, destinationMip, {destinationX, destinationY, destinationZ});
}

void GfxDeviceVK::SetTextureName(TextureID, const char*) {}

void GfxDeviceVK::SetRenderSurfaceName(RenderSurface*, const char*) {}

intptr_t GfxDeviceVK::GetNativeTexturePointer(TextureID texture)
{
    VKImage* image = ExistingImage(texture);
    return image != nullptr ? reinterpret_cast<intptr_t>(image->m_Image) : 0;
}
