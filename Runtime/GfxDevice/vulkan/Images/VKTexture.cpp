#include "Runtime/GfxDevice/vulkan/Images/VKTexture.h"

#include "Runtime/GfxDevice/vulkan/Submission/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/Images/VKFormatCapabilities.h"
#include "Runtime/GfxDevice/vulkan/Images/VKImage.h"
#include "Runtime/GfxDevice/vulkan/Images/VKImageManager.h"
#include "Runtime/GfxDevice/vulkan/Images/VKSamplerCache.h"

namespace
{
constexpr uint64_t kFilterShift = 8;
constexpr uint64_t kCompareShift = 10;
constexpr uint64_t kTwoBits = 3;

int32_t KeyFilter(SamplerKey key)
{
    return int32_t((key.bits >> kFilterShift) & kTwoBits);
}

int32_t KeyCompareMode(SamplerKey key)
{
    return int32_t((key.bits >> kCompareShift) & kTwoBits);
}

SamplerKey WithFilter(SamplerKey key, int32_t filter)
{
    return {(key.bits & ~(kTwoBits << kFilterShift)) | (uint64_t(filter & kTwoBits) << kFilterShift)};
}

SamplerKey WithCompareMode(SamplerKey key, int32_t mode)
{
    return {(key.bits & ~(kTwoBits << kCompareShift)) | (uint64_t(mode & kTwoBits) << kCompareShift)};
}

// Whether a box of one mip lies inside the image and the data holds its texels; checked before a
// copy or a new image is made for the update, so a refused update changes nothing.
bool UpdateFits(const VKImage& image, const VKTextureSourceData& data, int32_t mip, VkOffset2D offset, VkExtent3D extent)
{
    if (data.data == nullptr || mip < 0 || mip >= image.m_MipCount || offset.x < 0 || offset.y < 0 || extent.width == 0 ||
        extent.height == 0 || extent.depth == 0)
        return false;
    const VkExtent3D level = image.GetMipExtent(mip);
    if (uint64_t(offset.x) + extent.width > level.width || uint64_t(offset.y) + extent.height > level.height ||
        extent.depth > level.depth)
        return false;
    return data.bytesPerLayer * data.layerCount >= FormatImageSize(image.m_Format, extent);
}

void MoveToShaderRead(VKCommandBuffer& recorder, VKImage& image)
{
    image.TransitionTo(recorder, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT,
        VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT);
}
} // namespace

TextureVK::TextureVK(VKImageManager& images) : m_Images(&images)
{
    m_Sampler = images.GetSamplerCache().GetDefaultSampler();
    m_Key = m_Sampler != nullptr ? m_Sampler->GetKey() : PackSamplerKey(SamplerDescription());
}

TextureVK::~TextureVK()
{
    ReleaseImage();
}

void TextureVK::ReplaceImage(VKImage* image)
{
    if (m_Image != nullptr)
        Release(m_Image, false);
    m_Image = image;
}

bool TextureVK::CreateColorImage(VKCommandBuffer& recorder, int32_t dimension, int32_t layers, VkExtent3D extent,
    int32_t renderTextureFormat, int32_t sRGB, int32_t mips, bool storage)
{
    m_UploadFormat = kVKTextureMadeByDevice;
    m_ShadowMode = -1;
    VkImageUsageFlags usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    if (storage)
        usage |= VK_IMAGE_USAGE_STORAGE_BIT;
    ReplaceImage(m_Images->CreateRenderColorImage(dimension, layers, extent, renderTextureFormat, sRGB, mips, usage,
        VK_SAMPLE_COUNT_1_BIT));
    if (m_Image == nullptr)
        return false;
    MoveToShaderRead(recorder, *m_Image);
    UpdateSampler();
    return true;
}

bool TextureVK::CreateDepthImage(VKCommandBuffer& recorder, int32_t dimension, int32_t layers, VkExtent3D extent,
    int32_t depthFormat, int32_t mips, int32_t shadowMode)
{
    m_UploadFormat = kVKTextureMadeByDevice;
    m_ShadowMode = shadowMode;
    m_Key = WithCompareMode(m_Key, shadowMode);
    ReplaceImage(m_Images->CreateRenderDepthImage(dimension, layers, extent, depthFormat, mips, VK_IMAGE_USAGE_SAMPLED_BIT,
        VK_SAMPLE_COUNT_1_BIT));
    if (m_Image == nullptr)
        return false;
    MoveToShaderRead(recorder, *m_Image);
    UpdateSampler();
    return true;
}

bool TextureVK::CreateFromData(VKCommandBuffer& recorder, int32_t dimension, const VKTextureSourceData& data,
    VkExtent3D extent, int32_t textureFormat, int32_t sRGB, int32_t mips)
{
    m_UploadFormat = textureFormat;
    m_UploadColorSpace = sRGB;
    m_ShadowMode = -1;
    ReplaceImage(m_Images->CreateTextureImage(recorder, dimension, data, extent, textureFormat, sRGB, mips, 0));
    if (m_Image == nullptr)
    {
        m_UploadFormat = kVKTextureMadeByDevice;
        return false;
    }
    UpdateSampler();
    return true;
}

bool TextureVK::UpdateSubData(VKCommandBuffer& recorder, const VKTextureSourceData& data, int32_t mip,
    VkOffset2D offset, VkExtent3D extent)
{
    if (m_Image == nullptr || m_UploadFormat == kVKTextureMadeByDevice || !UpdateFits(*m_Image, data, mip, offset, extent))
        return false;
    VKReleaseQueue* queue = m_Image->GetQueue();
    const bool inUse = queue != nullptr && queue->IsInUse(m_Image->GetFenceValue());
    if (inUse)
    {
        const VkExtent3D whole = m_Image->m_Extent;
        // The update's bytes are in the image's format; making the image again reads them in the
        // upload's format, so only a texture held in its own format is made again.
        const bool heldAsUploaded = TextureFormatToVulkan(m_UploadFormat, m_UploadColorSpace).format == m_Image->m_Format;
        if (heldAsUploaded && m_Image->m_MipCount == 1 && mip == 0 && offset.x == 0 && offset.y == 0 &&
            extent.width == whole.width && extent.height == whole.height && extent.depth == whole.depth &&
            m_Image->m_LayerCount == 1)
        {
            // The old image stays until the new one exists: a failed make loses nothing.
            VKImage* fresh = m_Images->CreateTextureImage(recorder, m_Image->m_Dimension, data, whole, m_UploadFormat,
                m_UploadColorSpace, 1, 0);
            if (fresh == nullptr)
                return false;
            ReplaceImage(fresh);
            UpdateSampler();
            return true;
        }
        // The frames in flight keep reading the old contents; the update goes into a copy.
        VKImage* copy = m_Images->CopyToNewImage(recorder, *m_Image, m_Image->m_Dimension, m_UploadFormat,
            m_UploadColorSpace);
        if (copy == nullptr)
            return false;
        ReplaceImage(copy);
    }
    if (!m_Images->UploadSubImage(recorder, *m_Image, data, mip, offset, extent))
    {
        // A refused upload still leaves the copy in a layout a draw can sample.
        MoveToShaderRead(recorder, *m_Image);
        return false;
    }
    MoveToShaderRead(recorder, *m_Image);
    UpdateSampler();
    return true;
}

void TextureVK::ReleaseImage()
{
    m_UploadFormat = kVKTextureMadeByDevice;
    ReplaceImage(nullptr);
}

void TextureVK::SetSamplerState(const SamplerDescription& description)
{
    m_Key = PackSamplerKey(description);
    if (m_ShadowMode >= 0)
        m_Key = WithCompareMode(m_Key, m_ShadowMode);
    UpdateSampler();
}

void TextureVK::UpdateSampler()
{
    SamplerKey wanted = m_Key;
    if (m_Image != nullptr && KeyFilter(wanted) != kVKSamplerFilterPoint && KeyCompareMode(wanted) != kVKSamplerCompareDepth &&
        !FormatSupports(m_Image->m_Format, m_Image->m_Tiling, VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT))
        wanted = WithFilter(wanted, kVKSamplerFilterPoint);
    if (m_Sampler != nullptr && m_Sampler->GetKey() == wanted)
        return;
    VKSampler* sampler = m_Images->GetSamplerCache().GetSampler(wanted);
    if (sampler != nullptr)
        m_Sampler = sampler;
}

VKImage* TextureVK::GetImage(VKCommandBuffer& recorder)
{
    SetFenceValue(m_Image, recorder.GetFenceValue());
    return m_Image;
}
