/*
 * Answers format questions by combining fixed tables from engine format numbers to VkFormat with
 * the features a physical device reports. The fill must run before the lookups: it writes the
 * features into the shared format rows and picks the 10:10:10:2 render-texture format. Feature
 * checks, blit checks and the fallback search then read those rows, while size and aspect queries
 * need only their fixed geometry. Depth lookups also depend on the default depth-stencil format
 * held in the device capabilities.
 */
#include "Runtime/GfxDevice/vulkan/Images/VKFormatCapabilities.h"

#include <algorithm>

#include "Runtime/GfxDevice/vulkan/Context/VKDeviceDescription.h"
#include "Runtime/GfxDevice/vulkan/Images/VKFormatTable.h"

namespace
{
constexpr uint32_t kFormatVendorARM = 0x13B5;
constexpr int kNoSwizzle = -1;
constexpr int kRenderTextureDepthFormat = 1;
constexpr int kDepthBufferNone = 0;
constexpr int kDepthBuffer16 = 1;

// How one engine texture format is stored. A VkFormat of 0 in either colour space means there is
// no equivalent there, and the search moves on to the fallback.
struct TextureFormatRow
{
    VkFormat linear;
    VkFormat srgb;
    /// The texture format to try next; 0 ends the chain.
    int fallback;
    // Index into kSwizzles, or kNoSwizzle when the channels are already in place.
    int swizzle;
};

// Lets the tables hold plain enum numbers, which do not convert to VkFormat by themselves in C++.
constexpr VkFormat F(int value)
{
    return static_cast<VkFormat>(value);
}

// Indexed by the engine's texture format number.
constexpr TextureFormatRow kTextureFormatRows[kVulkanTextureFormatCount] = {
    {F(0), F(0), 4, kNoSwizzle},       {F(9), F(0), 4, 5},               {F(2), F(0), 4, 1},
    {F(23), F(29), 4, 4},              {F(37), F(43), 0, kNoSwizzle},    {F(37), F(43), 4, 1},
    {F(109), F(0), 20, 1},             {F(4), F(0), 4, kNoSwizzle},      {F(37), F(0), 4, 2},
    {F(70), F(0), 18, 0},              {F(131), F(132), 4, kNoSwizzle},  {F(135), F(136), 4, kNoSwizzle},
    {F(137), F(138), 4, kNoSwizzle},   {F(2), F(0), 4, kNoSwizzle},      {F(37), F(43), 4, 3},
    {F(76), F(0), 16, kNoSwizzle},     {F(83), F(0), 17, kNoSwizzle},    {F(97), F(0), 0, kNoSwizzle},
    {F(100), F(0), 15, kNoSwizzle},    {F(103), F(0), 16, kNoSwizzle},   {F(109), F(0), 17, kNoSwizzle},
    {F(0), F(0), 0, kNoSwizzle},       {F(123), F(0), 0, kNoSwizzle},    {F(106), F(0), 20, kNoSwizzle},
    {F(143), F(0), 16, kNoSwizzle},    {F(145), F(146), 4, kNoSwizzle},  {F(139), F(0), 4, kNoSwizzle},
    {F(141), F(0), 4, kNoSwizzle},     {F(0), F(0), 4, kNoSwizzle},      {F(0), F(0), 4, kNoSwizzle},
    {F(0), F(0), 4, kNoSwizzle},       {F(0), F(0), 4, kNoSwizzle},      {F(0), F(0), 4, kNoSwizzle},
    {F(0), F(0), 4, kNoSwizzle},       {F(147), F(148), 4, kNoSwizzle},  {F(0), F(0), 4, kNoSwizzle},
    {F(0), F(0), 4, kNoSwizzle},       {F(0), F(0), 0, kNoSwizzle},      {F(0), F(0), 0, kNoSwizzle},
    {F(0), F(0), 0, kNoSwizzle},       {F(0), F(0), 0, kNoSwizzle},      {F(153), F(0), 15, kNoSwizzle},
    {F(154), F(0), 15, kNoSwizzle},    {F(155), F(0), 16, kNoSwizzle},   {F(156), F(0), 16, kNoSwizzle},
    {F(147), F(148), 4, kNoSwizzle},   {F(149), F(150), 4, kNoSwizzle},  {F(151), F(152), 4, kNoSwizzle},
    {F(157), F(158), 4, kNoSwizzle},   {F(161), F(162), 4, kNoSwizzle},  {F(165), F(166), 4, kNoSwizzle},
    {F(171), F(172), 4, kNoSwizzle},   {F(179), F(180), 4, kNoSwizzle},  {F(183), F(184), 4, kNoSwizzle},
    {F(157), F(158), 4, kNoSwizzle},   {F(161), F(162), 4, kNoSwizzle},  {F(165), F(166), 4, kNoSwizzle},
    {F(171), F(172), 4, kNoSwizzle},   {F(179), F(180), 4, kNoSwizzle},  {F(183), F(184), 4, kNoSwizzle},
    {F(0), F(0), 4, kNoSwizzle},       {F(0), F(0), 4, kNoSwizzle},      {F(16), F(0), 16, kNoSwizzle},
    {F(9), F(0), 15, kNoSwizzle},
};

constexpr VkComponentSwizzle kR = VK_COMPONENT_SWIZZLE_R;
constexpr VkComponentSwizzle kG = VK_COMPONENT_SWIZZLE_G;
constexpr VkComponentSwizzle kB = VK_COMPONENT_SWIZZLE_B;
constexpr VkComponentSwizzle kA = VK_COMPONENT_SWIZZLE_A;
constexpr VkComponentSwizzle kOne = VK_COMPONENT_SWIZZLE_ONE;
constexpr VkComponentSwizzle kZero = VK_COMPONENT_SWIZZLE_ZERO;
// ARGBFloat's floats are alpha first like ARGB32's bytes, so both read through mapping 1 and a
// shader sees red, green, blue, alpha.
constexpr VkComponentMapping kSwizzles[] = {
    {kR, kR, kR, kR}, {kG, kB, kA, kR}, {kB, kG, kR, kOne}, {kB, kG, kR, kA},
    {kR, kG, kB, kOne}, {kZero, kZero, kZero, kR},
};

// Indexed by render-texture format; equal but at 0 (four 8-bit channels) and 20 (BGRA). Entry 8
// is set again by every fill.
constinit VkFormat g_RenderTextureFormats[2][kVulkanRenderTextureFormatCount] = {
    {F(37), F(129), F(97), F(124), F(4), F(2), F(8), F(0), F(58), F(0), F(91), F(109), F(103), F(83), F(100), F(76),
        F(9), F(108), F(102), F(99), F(44), F(0), F(122), F(77), F(95), F(16)},
    {F(43), F(129), F(97), F(124), F(4), F(2), F(8), F(0), F(58), F(0), F(91), F(109), F(103), F(83), F(100), F(76),
        F(9), F(108), F(102), F(99), F(50), F(0), F(122), F(77), F(95), F(16)},
};

// Indexed by graphics format. Several numbers may share one VkFormat, so the table cannot be
// inverted.
constexpr VkFormat kGraphicsFormats[] = {
    F(0), F(15), F(22), F(29), F(43), F(9), F(16), F(23), F(37), F(10), F(17), F(24), F(38), F(13), F(20), F(27),
    F(41), F(14), F(21), F(28), F(42), F(70), F(77), F(84), F(91), F(71), F(78), F(85), F(92), F(74), F(81), F(88),
    F(95), F(75), F(82), F(89), F(96), F(98), F(101), F(104), F(107), F(99), F(102), F(105), F(108), F(76), F(83),
    F(90), F(97), F(100), F(103), F(106), F(109), F(4), F(8), F(2), F(58), F(62), F(63), F(123), F(122), F(9), F(70),
    F(36), F(50), F(30), F(44), F(31), F(45), F(34), F(48), F(35), F(49), F(5), F(7), F(3), F(58), F(62), F(0), F(0),
    F(0), F(0), F(0), F(0), F(43), F(37), F(109), F(124), F(125), F(130), F(126), F(130), F(127), F(132), F(131),
    F(136), F(135), F(138), F(137), F(139), F(140), F(141), F(142), F(143), F(144), F(146), F(145), F(0), F(0), F(0),
    F(0), F(0), F(0), F(0), F(0), F(0), F(0), F(147), F(148), F(147), F(150), F(149), F(152), F(151), F(153), F(154),
    F(155), F(156), F(158), F(157), F(162), F(161), F(166), F(165), F(172), F(171), F(180), F(179), F(184), F(183),
    F(0), F(37), F(97), F(129), F(125), F(0),
};
// The array takes its length from its initializers, so a dropped or doubled entry would shift all
// that follow; the count catches that at compile time.
static_assert(sizeof(kGraphicsFormats) / sizeof(kGraphicsFormats[0]) == 146, "one VkFormat per graphics format");

bool g_FormatFeaturesQueried = false;

bool IsTextureFormatIndex(int textureFormat)
{
    return textureFormat >= 0 && textureFormat < kVulkanTextureFormatCount;
}

// Only colour space 1 selects sRGB. A format without an sRGB form gives VK_FORMAT_UNDEFINED there
// rather than its linear form: texture format 7 is VkFormat 4 in linear and 0 in sRGB.
VkFormat TextureRowFormat(const TextureFormatRow& row, int colorSpace)
{
    return colorSpace == 1 ? row.srgb : row.linear;
}

VkFormatFeatureFlags OptimalFeatures(VkFormat format)
{
    return GetVulkanFormatDesc(format).properties.optimalTilingFeatures;
}
} // namespace

void QueryFormatFeatures(VkPhysicalDevice physicalDevice)
{
    // The guard ignores which device is passed, so a later call with another physical device keeps
    // the first one's features.
    if (g_FormatFeaturesQueried)
        return;
    g_FormatFeaturesQueried = true;
    FillFormatFeatures(physicalDevice);
}

void FillFormatFeatures(VkPhysicalDevice physicalDevice)
{
    // Starts at 1 so that row 0 keeps no features. Lookups of values outside the table land on
    // that row and must find nothing supported.
    for (int value = 1; value < kVulkanFormatCount; ++value)
    {
        VKFormatDesc* row = GetVulkanFormatDescForFill(F(value));
        // Drops what an earlier fill left, including the blend bit added below for one vendor.
        row->properties = {};
        vkGetPhysicalDeviceFormatProperties(physicalDevice, F(value), &row->properties);
    }

    // This has to follow the loop, which would otherwise overwrite the added blend bit with the
    // driver's own answer.
    VkPhysicalDeviceProperties properties = {};
    vkGetPhysicalDeviceProperties(physicalDevice, &properties);
    // These drivers leave the blend bit off a format their hardware blends.
    if (properties.vendorID == kFormatVendorARM)
        GetVulkanFormatDescForFill(VK_FORMAT_B10G11R11_UFLOAT_PACK32)->properties.optimalTilingFeatures |=
            VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BLEND_BIT;

    const VkFormatFeatureFlags sampleAndRender = VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT | VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT;
    // Reads the features just stored by the loop. A2R10G10B10 stays the choice when both orderings
    // work and also when neither does; the other is taken only if it alone has both bits.
    const bool useABGR = (OptimalFeatures(VK_FORMAT_A2R10G10B10_UNORM_PACK32) & sampleAndRender) != sampleAndRender &&
        (OptimalFeatures(VK_FORMAT_A2B10G10R10_UNORM_PACK32) & sampleAndRender) == sampleAndRender;
    const VkFormat format2101010 = useABGR ? VK_FORMAT_A2B10G10R10_UNORM_PACK32 : VK_FORMAT_A2R10G10B10_UNORM_PACK32;
    // Both colour spaces get the same format. Writing it on every fill, and not just when the
    // ordering changes, lets a second fill go back to A2R10G10B10.
    g_RenderTextureFormats[0][kVulkanRenderTexture2101010] = format2101010;
    g_RenderTextureFormats[1][kVulkanRenderTexture2101010] = format2101010;
}

// The extent is in texels, 1 x 1 for uncompressed formats. An unknown format gives 0 x 0, so check
// before dividing by it.
VKBlockExtent FormatBlockSize(VkFormat format)
{
    const VKFormatDesc& row = GetVulkanFormatDesc(format);
    return {row.blockWidth, row.blockHeight};
}

// For compressed formats this covers a whole block, not a texel: BC1 gives 8 bytes for 4 x 4
// texels.
uint32_t FormatBytesPerBlock(VkFormat format)
{
    return GetVulkanFormatDesc(format).blockSize;
}

bool FormatHasDepth(VkFormat format)
{
    return (GetVulkanFormatDesc(format).aspectFlags & kVKFormatHasDepth) != 0;
}

bool FormatHasStencil(VkFormat format)
{
    return (GetVulkanFormatDesc(format).aspectFlags & kVKFormatHasStencil) != 0;
}

bool FormatIsDepthStencil(VkFormat format)
{
    return FormatHasDepth(format) && FormatHasStencil(format);
}

// Partly filled blocks count in full. A 10 x 6 x 1 BC1 level is (10 + 3) / 4 = 3 blocks across and
// (6 + 3) / 4 = 2 down, so 8 * 1 * 3 * 2 = 48 bytes.
uint64_t FormatImageSize(VkFormat format, VkExtent3D extent)
{
    const VKFormatDesc& row = GetVulkanFormatDesc(format);
    // Unknown formats have a zero block, which would be a division by zero below.
    if (row.blockWidth == 0 || row.blockHeight == 0)
        return 0;
    // Widening before the addition keeps the rounding from wrapping for extents near the 32-bit
    // limit.
    const uint64_t across = (uint64_t(extent.width) + row.blockWidth - 1) / row.blockWidth;
    const uint64_t down = (uint64_t(extent.height) + row.blockHeight - 1) / row.blockHeight;
    return uint64_t(row.blockSize) * extent.depth * across * down;
}

// Sizes are held at one block but not rounded to whole blocks. A 20 x 20 BC1 image is 10 x 10 at
// level 1, and at level 3 the shifted size of 2 is raised to 4. FormatImageSize does the rounding
// when bytes are counted.
VkExtent3D MipExtent(VkExtent3D extent, VkFormat format, uint32_t mip)
{
    const VKFormatDesc& row = GetVulkanFormatDesc(format);
    // A shift past the width of the value is undefined; every level from 32 on is the smallest.
    const uint32_t shift = std::min<uint32_t>(mip, 31);
    return {std::max<uint32_t>(extent.width >> shift, row.blockWidth),
        std::max<uint32_t>(extent.height >> shift, row.blockHeight), std::max<uint32_t>(extent.depth >> shift, 1)};
}

bool FormatSupports(VkFormat format, VkImageTiling tiling, VkFormatFeatureFlags features)
{
    const VkFormatProperties& properties = GetVulkanFormatDesc(format).properties;
    const VkFormatFeatureFlags present =
        tiling == VK_IMAGE_TILING_LINEAR ? properties.linearTilingFeatures : properties.optimalTilingFeatures;
    // All requested bits must be present, not just one. An empty request is therefore met by every
    // format, even an unknown one.
    return (present & features) == features;
}

// The check has a direction: the source needs the blit-source bit and the destination the
// blit-destination bit, so swapping the arguments can change the answer.
bool CanBlitBetween(VkFormat source, VkFormat destination)
{
    if ((OptimalFeatures(source) & VK_FORMAT_FEATURE_BLIT_SRC_BIT) == 0 ||
        (OptimalFeatures(destination) & VK_FORMAT_FEATURE_BLIT_DST_BIT) == 0)
        return false;
    const uint8_t aspects = kVKFormatHasDepth | kVKFormatHasStencil;
    // The two flag sets are joined, so a depth or stencil aspect on either side is enough to
    // demand equal formats. The mask leaves out the compressed flag, which does not restrict blits
    // here.
    const bool depthOrStencil = ((GetVulkanFormatDesc(source).aspectFlags | GetVulkanFormatDesc(destination).aspectFlags) & aspects) != 0;
    return !depthOrStencil || source == destination;
}

VKTextureFormatMapping TextureFormatToVulkan(int textureFormat, int colorSpace)
{
    VKTextureFormatMapping mapping = {};
    if (!IsTextureFormatIndex(textureFormat))
        return mapping;
    const TextureFormatRow& row = kTextureFormatRows[textureFormat];
    mapping.format = TextureRowFormat(row, colorSpace);
    // The swizzle is set only along with a real format, so a failed lookup stays all zero. Texture
    // format 5 in linear gives VkFormat 37 with mapping 1, which reads red from the stored green
    // channel because alpha is stored first.
    if (mapping.format != VK_FORMAT_UNDEFINED && row.swizzle != kNoSwizzle)
        mapping.swizzle = kSwizzles[row.swizzle];
    return mapping;
}

// Format 5 is refused here although it has a VkFormat, because its channels would come out in the
// wrong places without the mapping.
VkFormat TextureFormatToVulkanPlain(int textureFormat, int colorSpace)
{
    if (!IsTextureFormatIndex(textureFormat) || kTextureFormatRows[textureFormat].swizzle != kNoSwizzle)
        return VK_FORMAT_UNDEFINED;
    return TextureRowFormat(kTextureFormatRows[textureFormat], colorSpace);
}

// Returns an engine format number, not a VkFormat, and the caller has to convert its data to that
// format if it differs from the one asked for. Format 6 in linear without swizzles is passed over
// for its mapping, then 20 is tried, then 17, whose fallback of 0 ends the search.
int FindSupportedTextureFormat(int textureFormat, int colorSpace, VkImageTiling tiling,
    VkFormatFeatureFlags features, bool swizzleAllowed)
{
    // The chains are acyclic; the step bound keeps any table fault from turning into a hang.
    for (int step = 0; step < kVulkanTextureFormatCount && IsTextureFormatIndex(textureFormat) && textureFormat != 0; ++step)
    {
        const TextureFormatRow& row = kTextureFormatRows[textureFormat];
        const VkFormat format = TextureRowFormat(row, colorSpace);
        if (format != VK_FORMAT_UNDEFINED && (swizzleAllowed || row.swizzle == kNoSwizzle) &&
            FormatSupports(format, tiling, features))
            return textureFormat;
        textureFormat = row.fallback;
    }
    return 0;
}

VkFormat RenderFormatToVulkan(int renderTextureFormat, int colorSpace)
{
    // Tested before the table, because the depth format depends on the device and the table's
    // entry 1 is never returned.
    if (renderTextureFormat == kRenderTextureDepthFormat)
        return GetVulkanCapabilities().defaultDepthStencilFormat;
    if (renderTextureFormat < 0 || renderTextureFormat >= kVulkanRenderTextureFormatCount)
        return VK_FORMAT_UNDEFINED;
    // The last initializer is for format 25, so 26 to 31 pass the range check and still give
    // VK_FORMAT_UNDEFINED.
    return g_RenderTextureFormats[colorSpace == 1 ? 1 : 0][renderTextureFormat];
}

VkFormat DepthFormatToVulkan(int depthFormat, bool sampled)
{
    if (depthFormat == kDepthBufferNone)
        return VK_FORMAT_UNDEFINED;
    const VkFormat depthStencil = GetVulkanCapabilities().defaultDepthStencilFormat;
    // The device's format is checked only when the buffer will be sampled. A depth number other
    // than 0 and 1, even a negative one, counts as a request for that format.
    if (depthFormat == kDepthBuffer16 ||
        (sampled && !FormatSupports(depthStencil, VK_IMAGE_TILING_OPTIMAL, VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT)))
        return VK_FORMAT_D16_UNORM;
    return depthStencil;
}

VkSampleCountFlagBits SampleCountBits(int samples)
{
    uint32_t bits = 1;
    // Three samples give 4, zero or less gives 1, and 100 stops at 64. The 64-bit comparison keeps
    // the request signed; compared as unsigned, -1 would be huge and climb to 64.
    while (bits < 64 && static_cast<int64_t>(bits) < samples)
        bits <<= 1;
    return static_cast<VkSampleCountFlagBits>(bits);
}

VkFormat GetVkFormatForGraphicsFormat(int graphicsFormat)
{
    if (graphicsFormat < 0 || graphicsFormat >= static_cast<int>(sizeof(kGraphicsFormats) / sizeof(kGraphicsFormats[0])))
        return VK_FORMAT_UNDEFINED;
    return kGraphicsFormats[graphicsFormat];
}
