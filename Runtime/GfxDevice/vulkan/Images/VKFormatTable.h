#pragma once
// One row per core Vulkan format (VK_FORMAT_UNDEFINED to VK_FORMAT_ASTC_12x12_SRGB_BLOCK, in enum
// order), indexed by the VkFormat value: the texel block geometry that sizes images and copies, the
// aspects, and the features the physical device reports. The geometry is constant from before
// main; the features are zero until the first Vulkan context fills them (QueryFormatFeatures in
// VKFormatCapabilities.h) and fixed afterwards, so any thread reads the table without a lock.
//
//     const VKFormatDesc& row = GetVulkanFormatDesc(VK_FORMAT_BC1_RGB_UNORM_BLOCK);  // 4x4, 8 bytes
#include <cstdint>

#include "Runtime/GfxDevice/vulkan/Context/VKFunctions.h"

/// Rows of the table: the core formats 0-184. Extension formats have none.
constexpr int kVulkanFormatCount = 185;

/// Aspect flags of a row.
enum VKFormatAspectFlags : uint8_t
{
    kVKFormatHasDepth = 1,
    kVKFormatHasStencil = 2,
    kVKFormatCompressed = 4,
};

struct VKFormatDesc
{
    uint8_t blockWidth;
    uint8_t blockHeight;
    /// Bytes of one texel block (of one texel for uncompressed formats).
    uint8_t blockSize;
    /// VKFormatAspectFlags.
    uint8_t aspectFlags;
    /// Linear tiling, optimal tiling and buffer features; all zero until the device fill.
    VkFormatProperties properties;
};

/// Whether the value has a row of its own.
inline bool IsVulkanTableFormat(VkFormat format)
{
    // Unsigned, so a negative value from bad data is far past the end.
    return static_cast<uint32_t>(format) < static_cast<uint32_t>(kVulkanFormatCount);
}
/// The format's row; a value without one (an extension format, bad data) reads row 0, which has
/// no block and no features, so every query about it answers "nothing". Any thread.
const VKFormatDesc& GetVulkanFormatDesc(VkFormat format);
/// The row to fill from the device; null for a value without one. Device creation only.
VKFormatDesc* GetVulkanFormatDescForFill(VkFormat format);
