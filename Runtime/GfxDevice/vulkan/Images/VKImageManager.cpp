#include "Runtime/GfxDevice/vulkan/Images/VKImageManager.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>

#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/GfxDevice/Formats/BlitImage.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormat.h"
#include "Runtime/GfxDevice/Formats/ImageView.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKBufferAllocator.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/Context/VKContext.h"
#include "Runtime/GfxDevice/vulkan/Context/VKDeviceDescription.h"
#include "Runtime/GfxDevice/vulkan/Images/VKFormatCapabilities.h"
#include "Runtime/GfxDevice/vulkan/Images/VKImage.h"
#include "Runtime/GfxDevice/vulkan/Context/VKResultNames.h"

namespace
{
constexpr const char* kVKImageManagerUnit = "Runtime/GfxDevice/vulkan/Images/VKImageManager";
constexpr VkImageUsageFlags kTransferUsage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;

// Formats whose colour space is not theirs to choose (single channels, floats, integers, the
// formats without an sRGB variant).
bool TextureFormatIgnoresSRGB(int32_t format)
{
    return format == 1 || format == 9 || (format >= 15 && format <= 20) || format == 23 || format == 24 ||
        (format >= 41 && format <= 44);
}

// Requested formats that only a block decoder turns into pixels the device can hold.
bool TextureFormatNeedsDecoding(int32_t format)
{
    return (format >= 10 && format <= 12) || (format >= 24 && format <= 36) || (format >= 41 && format <= 59);
}

// The texture format the device holds a texture in (along the fallback chain from the requested
// one) with its VkFormat and swizzle; format 0 when the chain ends without one. An attachment is
// written through its views, which a swizzle would garble: it takes a format that needs none.
struct VKHeldTextureFormat
{
    int32_t format;
    VKTextureFormatMapping mapping;
};

VKHeldTextureFormat ChooseHeldTextureFormat(int32_t textureFormat, int32_t sRGB, VkImageUsageFlags usage)
{
    const bool swizzleAllowed = !(usage & (VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSIENT_ATTACHMENT_BIT));
    const int32_t held = FindSupportedTextureFormat(textureFormat, sRGB, VK_IMAGE_TILING_OPTIMAL,
        VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT, swizzleAllowed);
    return {held, TextureFormatToVulkan(held, sRGB)};
}

// A render target is also read as an input attachment, and copied to and from unless it is a
// transient attachment that never leaves the tile memory.
VkImageUsageFlags AttachmentImageUsage(VkImageUsageFlags usage, VkImageUsageFlags attachment)
{
    usage |= attachment | VK_IMAGE_USAGE_INPUT_ATTACHMENT_BIT;
    if (!(usage & VK_IMAGE_USAGE_TRANSIENT_ATTACHMENT_BIT))
        usage |= kTransferUsage;
    return usage;
}

void PrintUnsupportedImageFormat(int32_t format, int32_t sRGB)
{
    PrintConsole("Warning: Unsupported format %d %d, will likely crash!\n", format, sRGB);
}

uint32_t MipDimension(uint32_t size, int32_t mip)
{
    return mip < 32 ? std::max(size >> mip, 1u) : 1u;
}

// Sizes come from texture files and scripts: the device is never asked for an image its limits
// (or the image kind) rule out, since such a create-info is undefined behaviour to the driver.
bool ImageSizeFitsDevice(int32_t dimension, int32_t layerCount, VkExtent3D extent, int32_t mipCount)
{
    if (extent.width == 0 || extent.height == 0 || extent.depth == 0 || layerCount < 1 || mipCount < 1)
        return false;
    const bool volume = dimension == kVKImageDimension3D;
    const bool cube = dimension == kVKImageDimensionCube || dimension == kVKImageDimensionCubeArray;
    if ((volume && layerCount != 1) || (!volume && extent.depth != 1) ||
        (cube && (extent.width != extent.height || layerCount % 6 != 0)))
        return false;
    const uint32_t largest = std::max({extent.width, extent.height, extent.depth});
    if (uint32_t(mipCount) > std::bit_width(largest))
        return false;
    const VkPhysicalDeviceLimits* limits = GetVulkanCapabilities().limits;
    if (limits == nullptr)
        return true;
    const uint32_t maximum = volume ? limits->maxImageDimension3D : cube ? limits->maxImageDimensionCube : limits->maxImageDimension2D;
    return largest <= maximum && uint32_t(layerCount) <= limits->maxImageArrayLayers;
}

// Refuses, with its line, an image the device cannot hold.
bool ImageSizeRefused(int32_t dimension, int64_t layerCount, VkExtent3D extent, int32_t mipCount)
{
    if (layerCount <= INT32_MAX && ImageSizeFitsDevice(dimension, int32_t(layerCount), extent, mipCount))
        return false;
    PrintConsole("Image refused: %u x %u x %u, %lld layers, %d mips are more than the device holds.\n", extent.width,
        extent.height, extent.depth, static_cast<long long>(layerCount), mipCount);
    return true;
}

// One level of the staging layout: where its bytes start in the staging buffer and in the source.
struct VKUploadLevel
{
    uint64_t stagingOffset;
    uint64_t sourceOffset;
    uint32_t layer;
    int32_t mip;
    VkExtent3D extent;
};
} // namespace

VKImageManager::VKImageManager(VkPhysicalDevice physicalDevice, VkDevice device, VKBufferAllocator& buffers,
    VKFramebufferViewListener* framebufferCache, VKReleaseQueue& releaseQueue)
    : m_PhysicalDevice(physicalDevice), m_Device(device), m_ImageMemory(std::in_place, 256, 262144, 128), m_Buffers(buffers),
      m_Samplers(device, &releaseQueue), m_FramebufferCache(framebufferCache), m_ReleaseQueue(releaseQueue)
{
    vkGetPhysicalDeviceMemoryProperties(m_PhysicalDevice, &m_MemoryProperties);
}

VKImageManager::~VKImageManager()
{
    Shutdown();
}

void VKImageManager::Shutdown()
{
    {
        MutexAutoLock lock(m_StagingMutex);
        for (VKBufferResource* staging : m_KeptStaging)
            Release(staging, false);
        m_KeptStaging.clear();
        m_KeptStagingSize = 0;
    }
    m_Samplers.Shutdown();
    m_ComputeBuffers.Clear();
    m_ImageMemory.reset();
}

VKBufferResource* VKImageManager::AcquireStaging(uint64_t size)
{
    {
        MutexAutoLock lock(m_StagingMutex);
        size_t best = m_KeptStaging.size();
        for (size_t i = 0; i < m_KeptStaging.size(); ++i)
        {
            VKBufferResource* kept = m_KeptStaging[i];
            if (kept->GetSize() < size || (best < m_KeptStaging.size() && kept->GetSize() >= m_KeptStaging[best]->GetSize()))
                continue;
            if (kept->GetQueue() != nullptr && kept->GetQueue()->IsInUse(kept->GetFenceValue()))
                continue;
            best = i;
        }
        if (best < m_KeptStaging.size())
        {
            VKBufferResource* staging = m_KeptStaging[best];
            m_KeptStaging.erase(m_KeptStaging.begin() + ptrdiff_t(best));
            m_KeptStagingSize -= staging->GetSize();
            return staging;
        }
    }
    return m_Buffers.CreateBuffer(size, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
}

void VKImageManager::RecycleStaging(VKBufferResource* staging, uint64_t fenceValue)
{
    SetFenceValue(staging, fenceValue);
    {
        MutexAutoLock lock(m_StagingMutex);
        if (m_ImageMemory.has_value() && m_KeptStagingSize + staging->GetSize() <= kKeptStagingBytes)
        {
            m_KeptStaging.push_back(staging);
            m_KeptStagingSize += staging->GetSize();
            return;
        }
    }
    Release(staging, false);
}

VKImage* VKImageManager::CreateImage(int32_t dimension, int32_t layerCount, VkExtent3D extent, VkFormat format,
    int32_t mipCount, VkImageUsageFlags usage, VkSampleCountFlagBits samples, bool linearTiling, VkFormat viewFormat)
{
    if (!m_ImageMemory.has_value() || ImageSizeRefused(dimension, layerCount, extent, mipCount))
        return nullptr;
    VKImage* image = NewReleasable<VKImage>(&m_ReleaseQueue, m_FramebufferCache, &*m_ImageMemory);
    image->m_Device = m_Device;

    VkImageCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    if (dimension == kVKImageDimensionCube || dimension == kVKImageDimensionCubeArray)
        info.flags |= VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT;
    if (viewFormat != VK_FORMAT_UNDEFINED && viewFormat != format)
        info.flags |= VK_IMAGE_CREATE_MUTABLE_FORMAT_BIT;
    // A framebuffer takes no 3D view: a 3D colour target is bound one depth slice at a time
    // through 2D views, which the image must allow.
    if (dimension == kVKImageDimension3D && (usage & VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT) &&
        VKContext::IsDeviceExtensionEnabled(VK_KHR_MAINTENANCE_1_EXTENSION_NAME))
        info.flags |= VK_IMAGE_CREATE_2D_ARRAY_COMPATIBLE_BIT_KHR;
    info.imageType = dimension == kVKImageDimension3D ? VK_IMAGE_TYPE_3D : VK_IMAGE_TYPE_2D;
    info.format = format;
    info.extent = extent;
    info.mipLevels = static_cast<uint32_t>(mipCount);
    info.arrayLayers = static_cast<uint32_t>(layerCount);
    info.samples = samples;
    info.tiling = linearTiling ? VK_IMAGE_TILING_LINEAR : VK_IMAGE_TILING_OPTIMAL;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    if (QUELT_VK_CHECK(vkCreateImage(m_Device, &info, nullptr, &image->m_Image), kVKImageManagerUnit) != VK_SUCCESS)
        image->m_Image = VK_NULL_HANDLE;

    uint32_t memoryFlags = linearTiling ? (VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT)
                                        : VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    // Only a device that has lazily allocated memory can be asked for it; elsewhere a transient
    // attachment takes ordinary memory instead of none.
    if ((usage & VK_IMAGE_USAGE_TRANSIENT_ATTACHMENT_BIT) && GetVulkanCapabilities().hasLazilyAllocatedMemory)
        memoryFlags |= VK_MEMORY_PROPERTY_LAZILY_ALLOCATED_BIT;
    image->m_Memory = AllocateImageMemory(m_Device, m_MemoryProperties, *m_ImageMemory, image->m_Image, memoryFlags);
    if (image->m_Memory.memory == VK_NULL_HANDLE && (memoryFlags & VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT))
        image->m_Memory = AllocateImageMemory(m_Device, m_MemoryProperties, *m_ImageMemory, image->m_Image,
            memoryFlags & ~VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    if (image->m_Memory.memory == VK_NULL_HANDLE)
    {
        // Nothing used the image yet: it goes at once, and the caller gets no image at all.
        VKReleasable::Destroy(image);
        return nullptr;
    }

    image->m_Layout = VK_IMAGE_LAYOUT_UNDEFINED;
    image->m_AccessMask = 0;
    image->m_Usage = usage;
    image->m_Format = viewFormat != VK_FORMAT_UNDEFINED ? viewFormat : format;
    image->m_Extent = extent;
    image->m_Tiling = info.tiling;
    image->m_ImageType = info.imageType;
    image->m_CreateFlags = info.flags;
    image->m_Samples = samples;
    image->m_LayerCount = layerCount;
    image->m_MipCount = mipCount;
    image->m_Dimension = dimension;
    VkImageAspectFlags aspect = 0;
    if (FormatHasDepth(format))
        aspect |= VK_IMAGE_ASPECT_DEPTH_BIT;
    if (FormatHasStencil(format))
        aspect |= VK_IMAGE_ASPECT_STENCIL_BIT;
    image->m_AspectMask = aspect != 0 ? aspect : VkImageAspectFlags(VK_IMAGE_ASPECT_COLOR_BIT);
    return image;
}

VKImage* VKImageManager::CreateTextureImage(VKCommandBuffer& commandBuffer, int32_t dimension,
    const VKTextureSourceData& source, VkExtent3D extent, int32_t textureFormat, int32_t sRGB, int32_t mipCount,
    VkImageUsageFlags usage)
{
    if (TextureFormatIgnoresSRGB(textureFormat))
        sRGB = 0;
    if (!(usage & VK_IMAGE_USAGE_TRANSIENT_ATTACHMENT_BIT))
        usage |= kTransferUsage | VK_IMAGE_USAGE_SAMPLED_BIT;
    const VKHeldTextureFormat chosen = ChooseHeldTextureFormat(textureFormat, sRGB, usage);
    const int32_t held = chosen.format;
    const VKTextureFormatMapping& mapping = chosen.mapping;
    if (held == 0 || mapping.format == VK_FORMAT_UNDEFINED)
    {
        PrintUnsupportedImageFormat(textureFormat, sRGB);
        return nullptr;
    }

    // The layer and mip counts come from a file: checked before a staging layout is laid out for them.
    if (ImageSizeRefused(dimension, source.layerCount, extent, mipCount))
        return nullptr;
    // The staging layout: layers outermost, mips inner, each level at a multiple of the
    // least common multiple of 4 and the held format's block size.
    dynamic_array<VKUploadLevel> levels(kMemTempAlloc);
    uint64_t stagingSize = 0;
    uint64_t sourceLayerSize = 0;
    if (source.data != nullptr)
    {
        const uint64_t alignment = std::lcm<uint64_t>(4, std::max<uint32_t>(FormatBytesPerBlock(mapping.format), 1));
        levels.reserve(size_t(source.layerCount) * size_t(std::max(mipCount, 0)));
        for (uint32_t layer = 0; layer < source.layerCount; ++layer)
        {
            uint64_t sourceOffset = uint64_t(layer) * source.bytesPerLayer;
            for (int32_t mip = 0; mip < mipCount; ++mip)
            {
                const VkExtent3D level = {MipDimension(extent.width, mip), MipDimension(extent.height, mip),
                    MipDimension(extent.depth, mip)};
                stagingSize = (stagingSize + alignment - 1) / alignment * alignment;
                levels.push_back({stagingSize, sourceOffset, layer, mip, level});
                stagingSize += ComputeImageByteSize(int32_t(level.width), int32_t(level.height), held) * level.depth;
                sourceOffset += ComputeImageByteSize(int32_t(level.width), int32_t(level.height), textureFormat) * level.depth;
            }
            if (layer == 0)
                sourceLayerSize = sourceOffset;
        }
        // The source comes from a file: a layer shorter than its levels would be read past its end.
        if (sourceLayerSize == 0 || source.bytesPerLayer < sourceLayerSize)
        {
            PrintConsole("Texture upload refused: %llu bytes per layer given, %llu needed.\n",
                static_cast<unsigned long long>(source.bytesPerLayer), static_cast<unsigned long long>(sourceLayerSize));
            return nullptr;
        }
        // A block format held uncompressed needs a decoder for the pair: refused before an image is made.
        if (held != textureFormat && TextureFormatNeedsDecoding(textureFormat) && !CanDecodeCompressedBlocksToRGBA(textureFormat, held))
        {
            PrintUnsupportedImageFormat(textureFormat, sRGB);
            return nullptr;
        }
    }

    VKImage* image = CreateImage(dimension, int32_t(source.layerCount), extent, mapping.format, mipCount, usage,
        VK_SAMPLE_COUNT_1_BIT, false, VK_FORMAT_UNDEFINED);
    if (image == nullptr)
        return nullptr;
    image->CreateViews(m_Device, mapping.swizzle, mapping.format);
    if (source.data == nullptr)
        return image;

    VKBufferResource* staging = AcquireStaging(stagingSize);
    if (staging == nullptr)
    {
        // A texture without its contents would be drawn as garbage: no texture instead.
        VKReleasable::Destroy(image);
        return nullptr;
    }
    uint8_t* mapped = static_cast<uint8_t*>(staging->GetMapped());
    const uint8_t* from = static_cast<const uint8_t*>(source.data);
    dynamic_array<VkBufferImageCopy> regions(kMemTempAlloc);
    regions.reserve(levels.size());
    bool filled = true;
    for (const VKUploadLevel& level : levels)
    {
        const int32_t width = int32_t(level.extent.width);
        const int32_t height = int32_t(level.extent.height);
        const uint64_t heldSlice = ComputeImageByteSize(width, height, held);
        const uint64_t sourceSlice = ComputeImageByteSize(width, height, textureFormat);
        uint8_t* to = mapped + level.stagingOffset;
        const uint8_t* in = from + level.sourceOffset;
        if (held == textureFormat)
            std::memcpy(to, in, heldSlice * level.extent.depth);
        else if (TextureFormatNeedsDecoding(textureFormat))
        {
            // The graphics-format conversion decodes whole blocks aside and keeps the level's
            // own texels, so levels below a block and sizes off the block grid come out whole.
            const GraphicsFormat sourceFormat = GetGraphicsFormatForTextureFormat(textureFormat, sRGB);
            const GraphicsFormat heldFormat = GetGraphicsFormatForTextureFormat(held, sRGB);
            for (uint32_t z = 0; z < level.extent.depth && filled; ++z)
                filled = ConvertGraphicsFormatImages(sourceFormat, in + z * sourceSlice, heldFormat, to + z * heldSlice,
                    RowByteSizeOfGraphicsFormat(width, heldFormat), width, height, 1);
        }
        else
        {
            for (uint32_t z = 0; z < level.extent.depth && filled; ++z)
            {
                ImageView sourceView;
                sourceView.format = textureFormat;
                sourceView.width = width;
                sourceView.height = height;
                sourceView.rowBytes = int32_t(RowByteSizeOfFormat(width, textureFormat));
                sourceView.data = const_cast<uint8_t*>(in + z * sourceSlice);
                ImageView heldView;
                heldView.format = held;
                heldView.width = width;
                heldView.height = height;
                heldView.rowBytes = int32_t(RowByteSizeOfFormat(width, held));
                heldView.data = to + z * heldSlice;
                filled = BlitImage(heldView, sourceView);
            }
        }
        VkBufferImageCopy region = {};
        region.bufferOffset = level.stagingOffset;
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, uint32_t(level.mip), level.layer, 1};
        // A level smaller than a block is one block, copied by the level's own size: Vulkan
        // measures levels in texels and takes the block that ends at the level's edge.
        region.imageExtent = level.extent;
        regions.push_back(region);
    }
    if (!filled)
    {
        PrintUnsupportedImageFormat(textureFormat, sRGB);
        RecycleStaging(staging, staging->GetFenceValue());
        VKReleasable::Destroy(image);
        return nullptr;
    }
    if (!staging->IsCoherent())
        FlushMappedRange(m_Device, staging->GetAllocation(), 0, VK_WHOLE_SIZE);

    image->TransitionTo(commandBuffer, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT,
        VK_PIPELINE_STAGE_TRANSFER_BIT);
    commandBuffer.CopyBufferToImage(staging->GetBuffer(), image->m_Image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
        static_cast<uint32_t>(regions.size()), regions.data());
    // Whoever samples the texture next waits for the copy; the top of the pipe performs no read.
    image->TransitionTo(commandBuffer, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_PIPELINE_STAGE_TRANSFER_BIT,
        VK_PIPELINE_STAGE_ALL_COMMANDS_BIT);
    RecycleStaging(staging, commandBuffer.GetFenceValue());
    SetFenceValue(image, commandBuffer.GetFenceValue());
    return image;
}

VKImage* VKImageManager::CreateRenderColorImage(int32_t dimension, int32_t layerCount, VkExtent3D extent,
    int32_t renderTextureFormat, int32_t sRGB, int32_t mipCount, VkImageUsageFlags usage, VkSampleCountFlagBits samples)
{
    VkFormat viewFormat = RenderFormatToVulkan(renderTextureFormat, sRGB);
    if (viewFormat == VK_FORMAT_UNDEFINED)
    {
        PrintUnsupportedImageFormat(renderTextureFormat, sRGB);
        return nullptr;
    }
    // Storage writes cannot go to an sRGB format: such an image is made linear, and only its
    // sampling and attachment views read it as sRGB. Those views must leave storage out of their
    // usage, which a Vulkan 1.0 device can say only with the maintenance2 extension; without it
    // the image is linear throughout (valid, though sampled without the sRGB decode).
    VkFormat format = viewFormat;
    if ((usage & VK_IMAGE_USAGE_STORAGE_BIT) && sRGB == 1)
    {
        format = RenderFormatToVulkan(renderTextureFormat, 0);
        if (!VKContext::IsDeviceExtensionEnabled(VK_KHR_MAINTENANCE_2_EXTENSION_NAME))
            viewFormat = format;
    }
    usage = AttachmentImageUsage(usage, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT);
    VKImage* image = CreateImage(dimension, layerCount, extent, format, mipCount, usage, samples, false, viewFormat);
    if (image != nullptr)
        image->CreateViews(m_Device, VkComponentMapping{}, format);
    return image;
}

VKImage* VKImageManager::CreateRenderDepthImage(int32_t dimension, int32_t layerCount, VkExtent3D extent, int32_t depthFormat,
    int32_t mipCount, VkImageUsageFlags usage, VkSampleCountFlagBits samples)
{
    const VkFormat format = DepthFormatToVulkan(depthFormat, (usage & VK_IMAGE_USAGE_SAMPLED_BIT) != 0);
    if (format == VK_FORMAT_UNDEFINED)
    {
        PrintUnsupportedImageFormat(depthFormat, 0);
        return nullptr;
    }
    usage = AttachmentImageUsage(usage, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT);
    VKImage* image = CreateImage(dimension, layerCount, extent, format, mipCount, usage, samples, false, VK_FORMAT_UNDEFINED);
    if (image != nullptr)
        image->CreateViews(m_Device, VkComponentMapping{}, format);
    return image;
}

VKImage* VKImageManager::CreatePlainImage(VkFormat format, int32_t dimension, int32_t layerCount, VkExtent3D extent,
    bool linearTiling, VkImageUsageFlags usage, VkSampleCountFlagBits samples)
{
    return CreateImage(dimension, layerCount, extent, format, 1, usage, samples, linearTiling, VK_FORMAT_UNDEFINED);
}

VKImage* VKImageManager::CreateResolveImage(const VKImage& source, VkExtent3D extent, bool linearTiling)
{
    if (!FormatSupports(source.m_Format, linearTiling ? VK_IMAGE_TILING_LINEAR : VK_IMAGE_TILING_OPTIMAL,
            VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT))
        return nullptr;
    if (extent.width == 0 && extent.height == 0 && extent.depth == 0)
        extent = source.m_Extent;
    return CreateImage(source.m_Dimension, source.m_LayerCount, extent, source.m_Format, source.m_MipCount, kTransferUsage,
        VK_SAMPLE_COUNT_1_BIT, linearTiling, VK_FORMAT_UNDEFINED);
}

VKImage* VKImageManager::CreateImageLike(const VKImage& source, VkSampleCountFlagBits samples, VkImageUsageFlags usage)
{
    VKImage* image = CreateImage(kVKImageDimension2D, source.m_LayerCount, source.m_Extent, source.m_Format,
        source.m_MipCount, usage | kTransferUsage | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT, samples, false, VK_FORMAT_UNDEFINED);
    if (image != nullptr)
        image->CreateViews(m_Device, VkComponentMapping{}, source.m_Format);
    return image;
}

VKImage* VKImageManager::CopyToNewImage(VKCommandBuffer& commandBuffer, VKImage& source, int32_t dimension,
    int32_t textureFormat, int32_t sRGB)
{
    // The copy holds what the source holds: the format its creation chose along the fallback
    // chain, with that format's mapping. Texels copy only between formats of one block size.
    if (TextureFormatIgnoresSRGB(textureFormat))
        sRGB = 0;
    const VKTextureFormatMapping mapping = ChooseHeldTextureFormat(textureFormat, sRGB, source.m_Usage).mapping;
    const VKBlockExtent block = FormatBlockSize(mapping.format);
    const VKBlockExtent sourceBlock = FormatBlockSize(source.m_Format);
    if (mapping.format == VK_FORMAT_UNDEFINED || FormatBytesPerBlock(mapping.format) != FormatBytesPerBlock(source.m_Format) ||
        block.width != sourceBlock.width || block.height != sourceBlock.height)
        return nullptr;
    VKImage* image = CreateImage(dimension, source.m_LayerCount, source.m_Extent, mapping.format, source.m_MipCount,
        source.m_Usage, VK_SAMPLE_COUNT_1_BIT, false, VK_FORMAT_UNDEFINED);
    if (image == nullptr)
        return nullptr;
    image->CreateViews(m_Device, mapping.swizzle, mapping.format);
    image->TransitionTo(commandBuffer, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT,
        VK_PIPELINE_STAGE_TRANSFER_BIT);
    VKImage::CopyAll(commandBuffer, source, *image);
    return image;
}

bool VKImageManager::UploadSubImage(VKCommandBuffer& commandBuffer, VKImage& image, const VKTextureSourceData& source,
    int32_t mip, VkOffset2D offset, VkExtent3D extent)
{
    if (source.data == nullptr || mip < 0 || mip >= image.m_MipCount || offset.x < 0 || offset.y < 0)
        return false;
    const VkExtent3D level = image.GetMipExtent(mip);
    if (uint64_t(offset.x) + extent.width > level.width || uint64_t(offset.y) + extent.height > level.height ||
        extent.depth > level.depth || extent.width == 0 || extent.height == 0 || extent.depth == 0)
        return false;
    // A block format is written in whole blocks: a box starts on a block corner and covers whole
    // blocks, except where it ends at the level's edge.
    const VKBlockExtent block = FormatBlockSize(image.m_Format);
    const uint32_t levelWidth = MipDimension(image.m_Extent.width, mip);
    const uint32_t levelHeight = MipDimension(image.m_Extent.height, mip);
    if (uint32_t(offset.x) % block.width != 0 || uint32_t(offset.y) % block.height != 0 ||
        (extent.width % block.width != 0 && offset.x + extent.width < levelWidth) ||
        (extent.height % block.height != 0 && offset.y + extent.height < levelHeight))
        return false;
    const uint64_t size = source.bytesPerLayer * source.layerCount;
    if (size < FormatImageSize(image.m_Format, extent))
        return false;
    VKBufferResource* staging = AcquireStaging(size);
    if (staging == nullptr)
        return false;
    std::memcpy(staging->GetMapped(), source.data, size);
    if (!staging->IsCoherent())
        FlushMappedRange(m_Device, staging->GetAllocation(), 0, VK_WHOLE_SIZE);
    VkBufferImageCopy region = {};
    region.imageSubresource = {image.m_AspectMask, uint32_t(mip), 0, 1};
    region.imageOffset = {offset.x, offset.y, 0};
    region.imageExtent = extent;
    {
        VKImage::ScopedImageLayout scope(commandBuffer, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
        commandBuffer.CopyBufferToImage(staging->GetBuffer(), image.m_Image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
        RecycleStaging(staging, commandBuffer.GetFenceValue());
    }
    return true;
}
