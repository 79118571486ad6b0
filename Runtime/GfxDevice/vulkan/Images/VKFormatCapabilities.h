#pragma once
// What the device can do with each format, and which VkFormat holds each engine format: texture
// formats (with fallback chains and component swizzles), render-texture formats, depth-buffer
// formats and graphics formats. The features come from the physical device once per process
// (QueryFormatFeatures, run by the context creation); afterwards every lookup is a read of
// constant tables, from any thread, without a lock.
//
//     const int held = FindSupportedTextureFormat(format, srgb, VK_IMAGE_TILING_OPTIMAL,
//         VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT, true);   // 0: the device cannot hold it at all
//     const VKTextureFormatMapping mapping = TextureFormatToVulkan(held, srgb);
//
// Every lookup refuses a number outside its table with VK_FORMAT_UNDEFINED (or 0, or false), the
// same answer as for a format with no support, so callers refuse both with their own message.
#include <cstdint>

#include "Runtime/GfxDevice/vulkan/Context/VKFunctions.h"

/// Engine texture formats 0-63, render-texture formats 0-31.
constexpr int kVulkanTextureFormatCount = 64;
constexpr int kVulkanRenderTextureFormatCount = 32;
/// The 10:10:10:2 render-texture format, whose VkFormat the device fill may change.
constexpr int kVulkanRenderTexture2101010 = 8;

/// Fills the features of every format row from the physical device and applies the device fixes:
/// an ARM device's B10G11R11 float format counts as blendable, and the 10:10:10:2 render-texture
/// format becomes A2B10G10R10 when only that ordering can be sampled and rendered to. The first
/// call only; later ones do nothing. The device-creating thread, before any lookup.
void QueryFormatFeatures(VkPhysicalDevice physicalDevice);
/// The same fill without the once-only guard, for tests that change what the device reports.
void FillFormatFeatures(VkPhysicalDevice physicalDevice);

struct VKBlockExtent
{
    uint32_t width;
    uint32_t height;
};
VKBlockExtent FormatBlockSize(VkFormat format);
uint32_t FormatBytesPerBlock(VkFormat format);
bool FormatHasDepth(VkFormat format);
bool FormatHasStencil(VkFormat format);
/// Both a depth and a stencil aspect.
bool FormatIsDepthStencil(VkFormat format);
/// Bytes of one level: block size x depth x blocks across x blocks down; 0 for a format without
/// a block (VK_FORMAT_UNDEFINED, values outside the table).
uint64_t FormatImageSize(VkFormat format, VkExtent3D extent);
/// The extent of mip level `mip`: width and height at least the block's, depth at least 1.
VkExtent3D MipExtent(VkExtent3D extent, VkFormat format, uint32_t mip);
/// Every bit of `features` is in the format's linear-tiling features (tiling LINEAR) or its
/// optimal-tiling features (any other tiling).
bool FormatSupports(VkFormat format, VkImageTiling tiling, VkFormatFeatureFlags features);
/// Blit source and destination features are there, and depth or stencil formats only blit to
/// themselves.
bool CanBlitBetween(VkFormat source, VkFormat destination);

struct VKTextureFormatMapping
{
    VkFormat format;
    /// All zero (identity) when the format needs no swizzle.
    VkComponentMapping swizzle;
};
/// The texture format's VkFormat in the colour space (1 sRGB, else linear) and its swizzle; the
/// format is 0 when there is no Vulkan equivalent in that colour space.
VKTextureFormatMapping TextureFormatToVulkan(int textureFormat, int colorSpace);
/// The VkFormat when the texture format needs no swizzle, else 0.
VkFormat TextureFormatToVulkanPlain(int textureFormat, int colorSpace);
/// The first texture format along the fallback chain from `textureFormat` (itself first) whose
/// VkFormat exists in the colour space, needs no swizzle unless `swizzleAllowed`, and has every
/// feature bit in the tiling; 0 when the chain ends without one.
int FindSupportedTextureFormat(int textureFormat, int colorSpace, VkImageTiling tiling,
    VkFormatFeatureFlags features, bool swizzleAllowed);
/// Render-texture format 1 is the device's default depth-stencil format; the others come from
/// the table of the colour space.
VkFormat RenderFormatToVulkan(int renderTextureFormat, int colorSpace);
/// Depth-buffer format 0 none, 1 16-bit, others the device's depth-stencil format (16-bit when
/// it is to be sampled and the device cannot sample that format).
VkFormat DepthFormatToVulkan(int depthFormat, bool sampled);
/// The smallest power of two at or above the request, from 1 to 64.
VkSampleCountFlagBits SampleCountBits(int samples);
/// Graphics format 0-145 to VkFormat; 0 when it has no Vulkan equivalent.
VkFormat GetVkFormatForGraphicsFormat(int graphicsFormat);
