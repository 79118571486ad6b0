#pragma once
// The Vulkan device's texture record: its image, the sampler it is drawn with, and how the image
// is replaced when the texture is made again or updated while the GPU may still read it. Records
// live in the process-wide texture-id table (VKTextureTable.h) and are made with the device's
// image manager, which also supplies the samplers.
//
//     TextureVK* texture = GetOrCreateTexture<TextureVK>(id, imageManager);
//     texture->CreateFromData(commandBuffer, kVKImageDimension2D, pixels, {256, 256, 1}, 4, 0, 1);
//     texture->UpdateSubData(commandBuffer, patch, 0, {16, 16}, {32, 32, 1});   // copy on write when in use
//
// Recording thread of the device only.
#include <cstdint>

#include "Runtime/GfxDevice/vulkan/Context/VKFunctions.h"
#include "Runtime/GfxDevice/vulkan/Images/VKSamplerKey.h"

class VKCommandBuffer;
class VKImage;
class VKImageManager;
class VKSampler;
struct VKTextureSourceData;

/// Depth textures are sampled comparing depths (shadow maps), as raw depth, or not as depth at all;
/// the mode goes into the depth-compare bits of the sampler key.
enum VKShadowSamplingMode : int32_t
{
    kVKShadowCompareDepths = 0,
    kVKShadowRawDepth = 1,
    kVKShadowNone = 2,
};

/// Upload format of an image the device made itself (render textures): nothing to upload again.
constexpr int32_t kVKTextureMadeByDevice = -1;

class TextureVK
{
public:
    /// The default sampler and its key, no image.
    explicit TextureVK(VKImageManager& images);
    /// Releases the image (deferred).
    ~TextureVK();
    TextureVK(const TextureVK&) = delete;
    TextureVK& operator=(const TextureVK&) = delete;

    /// A render texture's colour image: sampled, a transfer destination, storage for random-write
    /// textures; left in SHADER_READ_ONLY_OPTIMAL. The old image is released first. False when the
    /// factory makes none (the texture then has no image).
    bool CreateColorImage(VKCommandBuffer& recorder, int32_t dimension, int32_t layers, VkExtent3D extent,
        int32_t renderTextureFormat, int32_t sRGB, int32_t mips, bool storage);
    /// The same for a depth image sampled in the given shadow sampling mode.
    bool CreateDepthImage(VKCommandBuffer& recorder, int32_t dimension, int32_t layers, VkExtent3D extent,
        int32_t depthFormat, int32_t mips, int32_t shadowMode);
    /// A texture image made and filled from data in an engine texture format; the format and colour
    /// space are kept for later updates.
    bool CreateFromData(VKCommandBuffer& recorder, int32_t dimension, const VKTextureSourceData& data,
        VkExtent3D extent, int32_t textureFormat, int32_t sRGB, int32_t mips);
    /// Writes a box of one mip of the first layer (data in the image's own format, tightly packed).
    /// When the GPU may still read the image, the frames that do keep it: a whole single-mip image
    /// is made again from the data, any other update goes into a copy that replaces it. False
    /// (nothing changed) without an image, for an image the device made, or when the upload is refused.
    bool UpdateSubData(VKCommandBuffer& recorder, const VKTextureSourceData& data, int32_t mip, VkOffset2D offset,
        VkExtent3D extent);
    /// Forgets the upload and releases the image (deferred).
    void ReleaseImage();

    /// Takes the sampler description (its depth-compare mode stays the shadow mode of a depth image).
    void SetSamplerState(const SamplerDescription& description);
    /// Picks the sampler of the stored key, with point filtering where the image's format cannot be
    /// filtered linearly and its samples are not depth comparisons.
    void UpdateSampler();

    /// The image stamped with the recorder's frame; null when there is none.
    VKImage* GetImage(VKCommandBuffer& recorder);
    VKImage* PeekImage() const { return m_Image; }
    VKSampler* GetSampler() const { return m_Sampler; }
    SamplerKey GetSamplerKey() const { return m_Key; }
    int32_t GetUploadFormat() const { return m_UploadFormat; }
    VKImageManager& GetImageManager() const { return *m_Images; }

private:
    void ReplaceImage(VKImage* image);

    VKImageManager* m_Images;
    VKSampler* m_Sampler;
    SamplerKey m_Key;
    VKImage* m_Image = nullptr;
    int32_t m_UploadFormat = kVKTextureMadeByDevice;
    int32_t m_UploadColorSpace = 0;
    /// kVKShadow* of a depth image; -1 for colour images (the description's mode counts).
    int32_t m_ShadowMode = -1;
};
