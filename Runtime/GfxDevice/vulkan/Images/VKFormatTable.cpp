/*
 * Holds one row per core VkFormat with its block size, bytes per block and aspects, expanded at
 * compile time from a short list of runs. The geometry is fixed from then on, while each row's
 * device properties start empty and are written later through the pointer accessor. Readers use
 * the reference accessor, which sends values outside the table to the empty row 0, so they need no
 * check of their own. Both accessors reach the same global rows, so a write must not overlap with
 * reads on other threads.
 */
#include "Runtime/GfxDevice/vulkan/Images/VKFormatTable.h"

namespace
{
// A run of consecutive enum values with the same geometry; first and last both belong to it.
struct VKFormatRange
{
    int first;
    int last;
    uint8_t blockWidth;
    uint8_t blockHeight;
    // Bytes per block, which is bytes per texel where the block is 1 x 1.
    uint8_t blockSize;
    uint8_t aspectFlags;
};

// The core formats in enum order, as runs of equal geometry.
constexpr VKFormatRange kVulkanFormatRanges[] = {
    {VK_FORMAT_R4G4_UNORM_PACK8, VK_FORMAT_R4G4_UNORM_PACK8, 1, 1, 1, 0},
    {VK_FORMAT_R4G4B4A4_UNORM_PACK16, VK_FORMAT_A1R5G5B5_UNORM_PACK16, 1, 1, 2, 0},
    {VK_FORMAT_R8_UNORM, VK_FORMAT_R8_SRGB, 1, 1, 1, 0},
    {VK_FORMAT_R8G8_UNORM, VK_FORMAT_R8G8_SRGB, 1, 1, 2, 0},
    {VK_FORMAT_R8G8B8_UNORM, VK_FORMAT_B8G8R8_SRGB, 1, 1, 3, 0},
    {VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_A2B10G10R10_SINT_PACK32, 1, 1, 4, 0},
    {VK_FORMAT_R16_UNORM, VK_FORMAT_R16_SFLOAT, 1, 1, 2, 0},
    {VK_FORMAT_R16G16_UNORM, VK_FORMAT_R16G16_SFLOAT, 1, 1, 4, 0},
    {VK_FORMAT_R16G16B16_UNORM, VK_FORMAT_R16G16B16_SFLOAT, 1, 1, 6, 0},
    {VK_FORMAT_R16G16B16A16_UNORM, VK_FORMAT_R16G16B16A16_SFLOAT, 1, 1, 8, 0},
    {VK_FORMAT_R32_UINT, VK_FORMAT_R32_SFLOAT, 1, 1, 4, 0},
    {VK_FORMAT_R32G32_UINT, VK_FORMAT_R32G32_SFLOAT, 1, 1, 8, 0},
    {VK_FORMAT_R32G32B32_UINT, VK_FORMAT_R32G32B32_SFLOAT, 1, 1, 12, 0},
    {VK_FORMAT_R32G32B32A32_UINT, VK_FORMAT_R32G32B32A32_SFLOAT, 1, 1, 16, 0},
    {VK_FORMAT_R64_UINT, VK_FORMAT_R64_SFLOAT, 1, 1, 8, 0},
    {VK_FORMAT_R64G64_UINT, VK_FORMAT_R64G64_SFLOAT, 1, 1, 16, 0},
    {VK_FORMAT_R64G64B64_UINT, VK_FORMAT_R64G64B64_SFLOAT, 1, 1, 24, 0},
    {VK_FORMAT_R64G64B64A64_UINT, VK_FORMAT_R64G64B64A64_SFLOAT, 1, 1, 32, 0},
    {VK_FORMAT_B10G11R11_UFLOAT_PACK32, VK_FORMAT_E5B9G9R9_UFLOAT_PACK32, 1, 1, 4, 0},
    {VK_FORMAT_D16_UNORM, VK_FORMAT_D16_UNORM, 1, 1, 2, kVKFormatHasDepth},
    {VK_FORMAT_X8_D24_UNORM_PACK32, VK_FORMAT_D32_SFLOAT, 1, 1, 4, kVKFormatHasDepth},
    {VK_FORMAT_S8_UINT, VK_FORMAT_S8_UINT, 1, 1, 1, kVKFormatHasStencil},
    {VK_FORMAT_D16_UNORM_S8_UINT, VK_FORMAT_D16_UNORM_S8_UINT, 1, 1, 3, kVKFormatHasDepth | kVKFormatHasStencil},
    {VK_FORMAT_D24_UNORM_S8_UINT, VK_FORMAT_D24_UNORM_S8_UINT, 1, 1, 4, kVKFormatHasDepth | kVKFormatHasStencil},
    {VK_FORMAT_D32_SFLOAT_S8_UINT, VK_FORMAT_D32_SFLOAT_S8_UINT, 1, 1, 5, kVKFormatHasDepth | kVKFormatHasStencil},
    {VK_FORMAT_BC1_RGB_UNORM_BLOCK, VK_FORMAT_BC1_RGBA_SRGB_BLOCK, 4, 4, 8, kVKFormatCompressed},
    {VK_FORMAT_BC2_UNORM_BLOCK, VK_FORMAT_BC3_SRGB_BLOCK, 4, 4, 16, kVKFormatCompressed},
    {VK_FORMAT_BC4_UNORM_BLOCK, VK_FORMAT_BC4_SNORM_BLOCK, 4, 4, 8, kVKFormatCompressed},
    {VK_FORMAT_BC5_UNORM_BLOCK, VK_FORMAT_BC7_SRGB_BLOCK, 4, 4, 16, kVKFormatCompressed},
    {VK_FORMAT_ETC2_R8G8B8_UNORM_BLOCK, VK_FORMAT_ETC2_R8G8B8A1_SRGB_BLOCK, 4, 4, 8, kVKFormatCompressed},
    {VK_FORMAT_ETC2_R8G8B8A8_UNORM_BLOCK, VK_FORMAT_ETC2_R8G8B8A8_SRGB_BLOCK, 4, 4, 16, kVKFormatCompressed},
    {VK_FORMAT_EAC_R11_UNORM_BLOCK, VK_FORMAT_EAC_R11_SNORM_BLOCK, 4, 4, 8, kVKFormatCompressed},
    {VK_FORMAT_EAC_R11G11_UNORM_BLOCK, VK_FORMAT_EAC_R11G11_SNORM_BLOCK, 4, 4, 16, kVKFormatCompressed},
    {VK_FORMAT_ASTC_4x4_UNORM_BLOCK, VK_FORMAT_ASTC_4x4_SRGB_BLOCK, 4, 4, 16, kVKFormatCompressed},
    {VK_FORMAT_ASTC_5x4_UNORM_BLOCK, VK_FORMAT_ASTC_5x4_SRGB_BLOCK, 5, 4, 16, kVKFormatCompressed},
    {VK_FORMAT_ASTC_5x5_UNORM_BLOCK, VK_FORMAT_ASTC_5x5_SRGB_BLOCK, 5, 5, 16, kVKFormatCompressed},
    {VK_FORMAT_ASTC_6x5_UNORM_BLOCK, VK_FORMAT_ASTC_6x5_SRGB_BLOCK, 6, 5, 16, kVKFormatCompressed},
    {VK_FORMAT_ASTC_6x6_UNORM_BLOCK, VK_FORMAT_ASTC_6x6_SRGB_BLOCK, 6, 6, 16, kVKFormatCompressed},
    {VK_FORMAT_ASTC_8x5_UNORM_BLOCK, VK_FORMAT_ASTC_8x5_SRGB_BLOCK, 8, 5, 16, kVKFormatCompressed},
    {VK_FORMAT_ASTC_8x6_UNORM_BLOCK, VK_FORMAT_ASTC_8x6_SRGB_BLOCK, 8, 6, 16, kVKFormatCompressed},
    {VK_FORMAT_ASTC_8x8_UNORM_BLOCK, VK_FORMAT_ASTC_8x8_SRGB_BLOCK, 8, 8, 16, kVKFormatCompressed},
    {VK_FORMAT_ASTC_10x5_UNORM_BLOCK, VK_FORMAT_ASTC_10x5_SRGB_BLOCK, 10, 5, 16, kVKFormatCompressed},
    {VK_FORMAT_ASTC_10x6_UNORM_BLOCK, VK_FORMAT_ASTC_10x6_SRGB_BLOCK, 10, 6, 16, kVKFormatCompressed},
    {VK_FORMAT_ASTC_10x8_UNORM_BLOCK, VK_FORMAT_ASTC_10x8_SRGB_BLOCK, 10, 8, 16, kVKFormatCompressed},
    {VK_FORMAT_ASTC_10x10_UNORM_BLOCK, VK_FORMAT_ASTC_10x10_SRGB_BLOCK, 10, 10, 16, kVKFormatCompressed},
    {VK_FORMAT_ASTC_12x10_UNORM_BLOCK, VK_FORMAT_ASTC_12x10_SRGB_BLOCK, 12, 10, 16, kVKFormatCompressed},
    {VK_FORMAT_ASTC_12x12_UNORM_BLOCK, VK_FORMAT_ASTC_12x12_SRGB_BLOCK, 12, 12, 16, kVKFormatCompressed},
};

// Wraps the array in a struct because a C++ function cannot return a bare array.
struct VKFormatRows
{
    VKFormatDesc rows[kVulkanFormatCount];
};

// Being consteval, this runs only in the compiler, where reaching a throw is a compile error. A
// bad edit of the runs therefore stops the build and never shows up at run time.
consteval VKFormatRows BuildVulkanFormatRows()
{
    // Zeroes every row. Row 0, VK_FORMAT_UNDEFINED, is in no run and stays that way: no block, no
    // aspects, no features.
    VKFormatRows table = {};
    // The enum value the next run has to start with. The BC2 to BC3 run covers 135 to 138, for
    // example, so the BC4 run must begin at 139.
    int next = 1;
    for (const VKFormatRange& range : kVulkanFormatRanges)
    {
        // Runs follow each other without a gap, so every core format gets exactly one row.
        if (range.first != next || range.last < range.first)
            throw "format runs out of enum order";
        // The trailing empty braces are the device properties, which are unknown until the
        // features are filled.
        for (int format = range.first; format <= range.last; ++format)
            table.rows[format] = {range.blockWidth, range.blockHeight, range.blockSize, range.aspectFlags, {}};
        next = range.last + 1;
    }
    // The loop proves only that there are no gaps or overlaps. This catches a missing run at the
    // end, which would leave the last rows zeroed.
    if (next != kVulkanFormatCount)
        throw "format runs do not end at the last core format";
    return table;
}

// Set up at compile time, so the geometry can be read even while other globals are being
// constructed. It is constinit and not constexpr because the fill writes to it later.
constinit VKFormatRows g_VulkanFormatRows = BuildVulkanFormatRows();
} // namespace

// The reference points into the shared table, so it stays valid for the whole run and shows
// whatever a later fill writes. Extension formats have enum values far above the core range and
// get row 0.
const VKFormatDesc& GetVulkanFormatDesc(VkFormat format)
{
    return g_VulkanFormatRows.rows[IsVulkanTableFormat(format) ? format : VK_FORMAT_UNDEFINED];
}

// Gives null outside the table instead of row 0, so that a write can never reach the row that
// stands for unknown formats.
VKFormatDesc* GetVulkanFormatDescForFill(VkFormat format)
{
    return IsVulkanTableFormat(format) ? &g_VulkanFormatRows.rows[format] : nullptr;
}
