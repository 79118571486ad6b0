/*
 * Checks the graphics-format catalogue: descriptors, mappings from texture, render-texture and
 * depth numbers, descriptions, flag tests, byte sizes, sample counts, pixel layouts and image
 * conversion. Tables pin single formats, while loops over whole number ranges check rules that
 * each entry must keep, such as fallback chains that end. Numbers outside the catalogue are
 * expected to read as the format none. The conversion tests at the end depend on shared state, the
 * conversion services record; the last one installs a decoder there and withdraws it when done.
 */
#include "Runtime/GfxDevice/Formats/GraphicsFormat.h"

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/Services/ImageConversionServices.h"
#include "Runtime/Memory/Containers/String.h"

#include <gtest/gtest.h>

namespace
{
TEST(GraphicsFormat, TheRegularGridFollowsItsFamilies)
{
    struct Row
    {
        GraphicsFormat format;
        int blockSize;
        int colors;
        int alphas;
        GraphicsFormat fallback;
        GraphicsFormat alpha;
        uint32_t flags;
    };
    // The alpha column names a format with an alpha channel: an RGBA member names itself, while
    // the others name the RGBA member of their family. The fallback column agrees with it except
    // where the chain ends in none or steps up to wider floats.
    const Row rows[] = {
        {kFormatR8_SRGB, 1, 1, 0, kFormatR8G8B8A8_SRGB, kFormatR8G8B8A8_SRGB, kFormatFlagSRGB | kFormatFlagNormalized | kFormatFlagUnsigned},
        {kFormatR8G8B8A8_UNorm, 4, 3, 1, kFormatNone, kFormatR8G8B8A8_UNorm, kFormatFlagNormalized | kFormatFlagUnsigned},
        {kFormatR8G8B8_SNorm, 3, 3, 0, kFormatR8G8B8A8_SNorm, kFormatR8G8B8A8_SNorm, kFormatFlagNormalized | kFormatFlagSigned},
        {kFormatR16G16_UInt, 4, 2, 0, kFormatR16G16B16A16_UInt, kFormatR16G16B16A16_UInt, kFormatFlagUnsigned | kFormatFlagInteger},
        // The 32-bit integer families have no fallback at all, not even their RGBA member.
        {kFormatR32_UInt, 4, 1, 0, kFormatNone, kFormatR32G32B32A32_UInt, kFormatFlagUnsigned | kFormatFlagInteger},
        {kFormatR32G32B32_SInt, 12, 3, 0, kFormatNone, kFormatR32G32B32A32_SInt, kFormatFlagSigned | kFormatFlagInteger},
        // RGBA 16-bit float falls back to RGBA 32-bit float.
        {kFormatR16G16B16A16_SFloat, 8, 3, 1, kFormatR32G32B32A32_SFloat, kFormatR16G16B16A16_SFloat, kFormatFlagSigned | kFormatFlagFloat},
        {kFormatR32G32B32A32_SFloat, 16, 3, 1, kFormatNone, kFormatR32G32B32A32_SFloat, kFormatFlagSigned | kFormatFlagFloat},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(int(row.format));
        const GraphicsFormatDesc& desc = GetGraphicsFormatDesc(row.format);
        EXPECT_EQ(row.blockSize, desc.blockSize);
        EXPECT_EQ(1, desc.blockWidth);
        EXPECT_EQ(row.colors, desc.colorComponents);
        EXPECT_EQ(row.alphas, desc.alphaComponents);
        EXPECT_EQ(row.fallback, desc.fallback);
        EXPECT_EQ(row.alpha, desc.alphaFormat);
        EXPECT_EQ(row.flags, desc.flags);
        EXPECT_STREQ("", desc.name);
    }
    EXPECT_EQ(4, GetGraphicsFormatDesc(kFormatR8G8B8A8_UNorm).textureFormat);       // RGBA32
    EXPECT_EQ(0, GetGraphicsFormatDesc(kFormatR8G8B8A8_UNorm).renderTextureFormat); // Color8888
    EXPECT_EQ(kNoRenderTextureFormat, GetGraphicsFormatDesc(kFormatR8G8B8_UNorm).renderTextureFormat);
    // RGB8 stores no alpha, so its fourth component reads as the constant one.
    const int32_t rgb1[4] = {kFormatComponentRed, kFormatComponentGreen, kFormatComponentBlue, kFormatComponentOne};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(rgb1[i], GetGraphicsFormatDesc(kFormatR8G8B8_UNorm).components[i]);
}

TEST(GraphicsFormat, SignedBlockFormatsFallBackToTwoComponentSNorm)
{
    // BC4 and EAC R hold one channel, yet they share the two-channel fallback with BC5 and EAC RG.
    for (GraphicsFormat format : {kFormatR_BC4_SNorm, kFormatRG_BC5_SNorm, kFormatR_EAC_SNorm, kFormatRG_EAC_SNorm})
    {
        SCOPED_TRACE(int(format));
        EXPECT_EQ(kFormatR8G8_SNorm, GetGraphicsFormatDesc(format).fallback);
        EXPECT_TRUE(IsCompressedGraphicsFormat(format));
        EXPECT_TRUE(HasGraphicsFormatFlags(format, kFormatFlagSigned | kFormatFlagNormalized));
    }
}

TEST(GraphicsFormat, SRGBPairsDifferOnlyInTheirSRGBFlagAndChains)
{
    const GraphicsFormatDesc& srgb = GetGraphicsFormatDesc(kFormatRGBA_DXT1_SRGB);
    const GraphicsFormatDesc& unorm = GetGraphicsFormatDesc(kFormatRGBA_DXT1_UNorm);
    EXPECT_EQ(srgb.flags, unorm.flags | kFormatFlagSRGB);
    // Fallback and alpha format stay in the colour space of the format they start from, so an sRGB
    // texture does not turn linear on the way.
    EXPECT_EQ(kFormatR8G8B8A8_SRGB, srgb.fallback);
    EXPECT_EQ(kFormatR8G8B8A8_UNorm, unorm.fallback);
    // DXT1 counts no alpha components here, so its alpha format is DXT5 and not itself.
    EXPECT_EQ(kFormatRGBA_DXT5_SRGB, srgb.alphaFormat);
    EXPECT_EQ(kFormatRGBA_DXT5_UNorm, unorm.alphaFormat);
    EXPECT_STREQ("DXT1", unorm.name);
    EXPECT_EQ(8, unorm.blockSize);
    // The extended-range pair keeps the render-texture format on its second member only.
    EXPECT_EQ(kNoRenderTextureFormat, GetGraphicsFormatDesc(kFormatR10G10B10_XRSRGBPack32).renderTextureFormat);
    EXPECT_EQ(27, GetGraphicsFormatDesc(kFormatR10G10B10_XRUNormPack32).renderTextureFormat);
}

TEST(GraphicsFormat, BlockDimensionsCountOnlyForCompressedFormats)
{
    EXPECT_EQ(4, GetGraphicsFormatMaxBlockDimension(kFormatRGBA_DXT5_UNorm));
    EXPECT_EQ(16, GetGraphicsFormatMaxBlockDimension(kFormatRGB_PVRTC_2Bpp_UNorm));
    EXPECT_EQ(12, GetGraphicsFormatMaxBlockDimension(kFormatRGBA_ASTC12X12_SRGB));
    // The video formats have a 2x2x2 block but are not block-compressed.
    EXPECT_EQ(1, GetGraphicsFormatMaxBlockDimension(kFormatYUV422));
    EXPECT_EQ(1, GetGraphicsFormatMaxBlockDimension(kFormatR32G32B32A32_SFloat));
    EXPECT_EQ(1, GetGraphicsFormatMaxBlockDimension(GraphicsFormat(500)));
}

TEST(GraphicsFormat, EveryFallbackChainEndsAndStaysInRange)
{
    for (int format = 0; format < kGraphicsFormatCount; ++format)
    {
        SCOPED_TRACE(format);
        GraphicsFormat step = GraphicsFormat(format);
        int steps = 0;
        // A chain without a loop can visit at most kGraphicsFormatCount formats, so the step limit
        // ends a looping one, and the check after it then finds a step other than none.
        while (step != kFormatNone && steps <= kGraphicsFormatCount)
        {
            step = GetGraphicsFormatDesc(step).fallback;
            // Checked on each step because the descriptor lookup takes a number outside the
            // catalogue as none, which could hide a bad entry.
            ASSERT_TRUE(IsValidGraphicsFormat(step));
            ++steps;
        }
        EXPECT_EQ(kFormatNone, step) << "the chain loops";
        const GraphicsFormatDesc& desc = GetGraphicsFormatDesc(GraphicsFormat(format));
        EXPECT_TRUE(IsValidGraphicsFormat(desc.alphaFormat));
        // A format may name none or itself. Another format named here must really have alpha, as
        // DXT5 does for DXT1.
        if (desc.alphaFormat != kFormatNone && desc.alphaFormat != format)
        {
            EXPECT_NE(0, GetGraphicsFormatDesc(desc.alphaFormat).alphaComponents);
        }
    }
}

TEST(GraphicsFormat, NumbersOutsideTheCatalogueReadAsNone)
{
    for (int32_t value : {-1, kGraphicsFormatCount, 100000})
    {
        SCOPED_TRACE(value);
        EXPECT_FALSE(IsValidGraphicsFormat(GraphicsFormat(value)));
        // Addresses are compared: an unknown number yields the very descriptor of none, not an
        // equal copy.
        EXPECT_EQ(&GetGraphicsFormatDesc(kFormatNone), &GetGraphicsFormatDesc(GraphicsFormat(value)));
    }
    EXPECT_STREQ("None", GetGraphicsFormatDesc(kFormatNone).name);
    EXPECT_EQ(kNoRenderTextureFormat, GetGraphicsFormatDesc(kFormatNone).renderTextureFormat);
}

TEST(GraphicsFormat, TextureFormatsMapByColorSpace)
{
    struct Row
    {
        int32_t textureFormat;
        int32_t colorSpace;
        GraphicsFormat expected;
    };
    // Colour space 0 is linear and 1 is sRGB. Where a format has no sRGB variant, asking for one
    // still gives the linear format, but an unknown texture format or colour space gives none.
    const Row rows[] = {
        {4, 0, kFormatR8G8B8A8_UNorm},   // RGBA32
        {4, 1, kFormatR8G8B8A8_SRGB},
        {1, 1, kFormatA8_UNorm},         // no sRGB variant: the linear one
        {28, 1, kFormatRGBA_DXT1_SRGB},  // crunched maps like its block format
        {34, 1, kFormatRGB_ETC2_SRGB},   // ETC borrows the ETC2 sRGB format
        {54, 0, kFormatRGBA_ASTC4X4_UNorm},
        {37, 0, kFormatNone},            // unassigned
        {64, 0, kFormatNone},            // outside the table
        {-1, 0, kFormatNone},
        {4, 2, kFormatNone},             // not a colour space
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.textureFormat << "/" << row.colorSpace);
        EXPECT_EQ(row.expected, GetGraphicsFormatForTextureFormat(row.textureFormat, row.colorSpace));
    }
}

TEST(GraphicsFormat, RenderTextureAndDepthFormatsMapToTheirStorage)
{
    EXPECT_EQ(kFormatR8G8B8A8_UNorm, GetGraphicsFormatForRenderTextureFormat(0, false));
    EXPECT_EQ(kFormatR8G8B8A8_SRGB, GetGraphicsFormatForRenderTextureFormat(0, true));
    EXPECT_EQ(kFormatDefaultDepth, GetGraphicsFormatForRenderTextureFormat(1, true));
    EXPECT_EQ(kFormatR10G10B10_XRUNormPack32, GetGraphicsFormatForRenderTextureFormat(27, false));
    EXPECT_EQ(kFormatR10G10B10_XRSRGBPack32, GetGraphicsFormatForRenderTextureFormat(27, true));
    EXPECT_EQ(kFormatNone, GetGraphicsFormatForRenderTextureFormat(28, false));
    EXPECT_EQ(kFormatNone, GetGraphicsFormatForRenderTextureFormat(-3, false));
    // Every render-texture format's storage names that render-texture format back, but for the
    // pseudo formats whose storage the device chooses.
    for (int32_t rt = 0; rt < kNoRenderTextureFormat; ++rt)
    {
        SCOPED_TRACE(rt);
        // Linear only, because the sRGB member of the extended-range pair names no render-texture
        // format and would not lead back to 27.
        const GraphicsFormat format = GetGraphicsFormatForRenderTextureFormat(rt, false);
        // A number that mapped to none would give kNoRenderTextureFormat here, so this also shows
        // that each number below it has a storage format.
        EXPECT_EQ(rt, GetGraphicsFormatDesc(format).renderTextureFormat);
    }

    // 0 is no depth buffer, 1 has 16 bits, 2 has 24 bits with stencil, and 3 is past the end.
    EXPECT_EQ(kFormatNone, GetGraphicsFormatForDepthBufferFormat(0));
    EXPECT_EQ(kFormatD16_UNorm, GetGraphicsFormatForDepthBufferFormat(1));
    EXPECT_EQ(kFormatD24_UNorm_S8_UInt, GetGraphicsFormatForDepthBufferFormat(2));
    EXPECT_EQ(kFormatNone, GetGraphicsFormatForDepthBufferFormat(3));
}

TEST(GraphicsFormat, DescriptionsAreBuiltFromNameComponentsBitsAndKind)
{
    struct Row
    {
        GraphicsFormat format;
        const char* text;
    };
    // Equal channel widths are written once, as in RGBA8, and unequal ones per channel, as in
    // R5G6B5. Compressed formats give the channel letters, the block format's name and the kind;
    // DXT1 reads RGB because it counts no alpha.
    const Row rows[] = {
        {kFormatNone, "None"},
        {kFormatR8G8B8A8_UNorm, "RGBA8 UNorm"},
        {kFormatR8_SRGB, "R8 sRGB"},
        {kFormatA8_UNorm, "Alpha8 UNorm"},
        {kFormatR5G6B5_UNormPack16, "R5G6B5 UNorm"},
        {kFormatE5B9G9R9_UFloatPack32, "RGB9E5 UFloat"},
        {kFormatD24_UNorm_S8_UInt, "D24 UInt S8 UInt"},
        {kFormatRGBA_DXT1_SRGB, "RGB Compressed DXT1 sRGB"},
        {kFormatRGBA_ASTC4X4_SRGB, "RGBA Compressed ASTC4X4 sRGB"},
        {kFormatDefaultDepth, "RGBA4"},
        {kFormatB5G6R5_UNormPack16, "B5G6B5 UNorm"},
        {kFormatYUV422, "YUV"},
        {kFormatVideo, "YUV"},
        {kFormatR32G32B32A32_SFloat, "RGBA32 SFloat"},
        {kFormatR16_SNorm, "R16 SNorm"},
        {kFormatR32_UInt, "R32 UInt"},
        {kFormatR8G8_SInt, "RG8 SInt"},
        {kFormatA8R8G8B8_SRGB, "ARGB8 sRGB"},
        {kFormatB8G8R8_UNorm, "BGR8 UNorm"},
        {kFormatRGB_BC6H_UFloat, "RGB Compressed BC6H UFloat"},
    };
    for (const Row& row : rows)
        EXPECT_STREQ(row.text, GetGraphicsFormatDescription(row.format).c_str()) << int(row.format);
}

TEST(GraphicsFormat, FlagTestsAndComponentKinds)
{
    // Walks the enumerators between the two, so the formats in this range must stay unnormalised
    // ones.
    for (int f = kFormatR16_SFloat; f <= kFormatR32G32B32A32_SFloat; ++f)
        EXPECT_TRUE(IsUnnormalizedFormat(GraphicsFormat(f))) << f;
    EXPECT_FALSE(IsUnnormalizedFormat(kFormatRGBA_DXT5_SRGB));
    EXPECT_FALSE(IsUnnormalizedFormat(kFormatRGBA_BC7_SRGB));
    EXPECT_TRUE(IsUnnormalizedFormat(kFormatR8_UInt));
    EXPECT_TRUE(IsFloat32Format(kFormatR32G32B32A32_SFloat));
    EXPECT_FALSE(IsFloat32Format(kFormatR16G16B16A16_SFloat));
    EXPECT_TRUE(IsHalfFormat(kFormatR16_SFloat));
    EXPECT_FALSE(IsHalfFormat(kFormatB10G11R11_UFloatPack32)); // four bytes among three components
    EXPECT_TRUE(IsSwizzledFormat(kFormatB8G8R8A8_UNorm));
    EXPECT_TRUE(IsSwizzledFormat(kFormatA8_UNorm)); // alpha read from the first position
    // A missing alpha channel is not a reordering, and neither is a single channel in first place.
    EXPECT_FALSE(IsSwizzledFormat(kFormatR8G8B8_UNorm));
    EXPECT_FALSE(IsSwizzledFormat(kFormatR8_UNorm));
    EXPECT_TRUE(IsAlphaOnlyFormat(kFormatA16_UNorm));
    EXPECT_FALSE(HasAlphaChannel(kFormatRGBA_DXT1_UNorm));
    EXPECT_TRUE(IsUNormFormat(kFormatRGBA_DXT1_UNorm));
    EXPECT_TRUE(IsPVRTCFormat(kFormatRGBA_PVRTC_4Bpp_UNorm));
    EXPECT_FALSE(IsPVRTCFormat(kFormatRGB_ATC_UNorm));
    EXPECT_TRUE(IsETCFormat(kFormatRGB_ETC_UNorm));
    // EAC has a test of its own, so an EAC format must not pass as ETC.
    EXPECT_FALSE(IsETCFormat(kFormatR_EAC_UNorm));
    EXPECT_TRUE(IsEACFormat(kFormatRG_EAC_SNorm));
    EXPECT_EQ(4, GetComponentCount(kFormatRGBA_BC7_UNorm));
    EXPECT_FALSE(HasTextureFormat(kFormatR16_UNorm));
    EXPECT_TRUE(HasRenderTextureFormat(kFormatR16G16_UNorm));
}

TEST(GraphicsFormat, ImageSizesUseMinimumExtentsAnd64Bits)
{
    // The PVRTC and ETC formats have a smallest extent that tiny images are raised to, which is
    // why a 1 x 1 ETC image below takes a full 8-byte block.
    EXPECT_EQ(16, GetMinimumExtent(kFormatRGB_PVRTC_2Bpp_SRGB));
    EXPECT_EQ(8, GetMinimumExtent(kFormatRGBA_PVRTC_4Bpp_UNorm));
    EXPECT_EQ(4, GetMinimumExtent(kFormatRGB_ETC_UNorm));
    EXPECT_EQ(1, GetMinimumExtent(kFormatRGBA_ASTC4X4_SRGB));
    EXPECT_EQ(1, GetMinimumExtent(kFormatR8G8B8A8_UNorm));
    struct Case
    {
        int32_t width, height;
        GraphicsFormat format;
        uint64_t bytes;
    };
    // DXT1 and ASTC round up to whole blocks: 5 x 5 in DXT1 is 2 x 2 blocks of 8 bytes. The 6 x 6
    // ETC2 case comes to 36 texels at half a byte, 18 bytes, without rounding to blocks. 16 x 8 in
    // 2-bit PVRTC is counted as 16 x 16, which gives 64.
    const Case cases[] = {
        {5, 5, kFormatRGBA_DXT1_UNorm, 32},
        {1, 1, kFormatRGB_ETC_UNorm, 8},
        {3, 3, kFormatR8G8B8A8_UNorm, 36},
        {6, 6, kFormatRGB_ETC2_UNorm, 18},
        // The 2-bit formats are at least 16 high here too.
        {16, 8, kFormatRGB_PVRTC_2Bpp_UNorm, 64},
        {10, 10, kFormatRGBA_ASTC8X8_UNorm, 64},
        {0, 4, kFormatR8G8B8A8_UNorm, 0},
        {4, -1, kFormatRGBA_DXT5_UNorm, 0},
        // Used to wrap to 0 when counted in 32 bits.
        {16384, 16384, kFormatR32G32B32A32_SFloat, 16384ull * 16384ull * 16ull},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.bytes, ComputeGraphicsImageByteSize(c.width, c.height, c.format))
            << c.width << "x" << c.height << " " << int(c.format);
    EXPECT_EQ(3u * 36u, ComputeGraphicsImageByteSize3D(3, 3, 3, kFormatR8G8B8A8_UNorm));
    EXPECT_EQ(16, RowByteSizeOfGraphicsFormat(8, kFormatRGBA_DXT1_UNorm));
    // An RGB8 cube of three levels counts four bytes per pixel: (64 + 16 + 4) x 6.
    EXPECT_EQ(504u, ComputeGraphicsTextureByteSize(4, 4, 1, kFormatR8G8B8_UNorm, 3, 1, true));
    // The level count is limited by the size.
    EXPECT_EQ(8u + 8u + 8u, ComputeGraphicsTextureByteSize(4, 4, 1, kFormatRGBA_DXT1_UNorm, 20, 1, false));
    EXPECT_EQ(64u * 2u + 16u * 1u, ComputeGraphicsTextureByteSize(4, 4, 2, kFormatR8G8B8A8_UNorm, 2, 1, false)); // depth halves too
}

TEST(GraphicsFormat, SampleCountHelpers)
{
    // The argument is an index, not a sample count: index 2 stands for 4 samples and index 3 for
    // 8. SampleCountToIndex goes the other way.
    EXPECT_EQ(kFormatUsageRenderMSAA4, GetSampleCountUsage(2).usage);
    EXPECT_EQ(8, GetSampleCountUsage(3).samples);
    EXPECT_EQ(1, SampleCountToIndex(2));
    EXPECT_EQ(3, SampleCountToIndex(8));
    EXPECT_EQ(0, SampleCountToIndex(3));
    const uint32_t upTo4 = GetFormatUsageBit(kFormatUsageRender) | GetFormatUsageBit(kFormatUsageRenderMSAA2) |
        GetFormatUsageBit(kFormatUsageRenderMSAA4);
    const uint32_t all = upTo4 | GetFormatUsageBit(kFormatUsageRenderMSAA8);
    // A count is usable only when both masks have its bit. 8 is missing from the first, so the
    // next lower count, 4, is taken.
    EXPECT_EQ(4, ClampSampleCount(8, upTo4, all));
    EXPECT_EQ(4, ClampSampleCount(7, all, all)); // largest power of two not above the request
    EXPECT_EQ(8, ClampSampleCount(16, all, all));
    EXPECT_EQ(2, ClampSampleCount(2, all, upTo4));
    // The first mask has only the 8-sample bit and the second stops at 4, so the result drops to
    // 1; a request of 0 gives 1 as well.
    EXPECT_EQ(1, ClampSampleCount(4, GetFormatUsageBit(kFormatUsageRenderMSAA8), upTo4)); // nothing shared
    EXPECT_EQ(1, ClampSampleCount(0, all, all));
}

TEST(GraphicsFormat, PixelLayoutsOfTextureFormats)
{
    const PixelFormatLayout& rgba32 = GetPixelFormatLayout(4);
    // Alpha16, DXT5, RGB9E5 and Luminance8 have no layout of their own.
    for (int32_t format : {9, 12, 22, 1001})
    {
        const PixelFormatLayout& layout = GetPixelFormatLayout(format);
        EXPECT_EQ(4, layout.bytesPerPixel) << format;
        EXPECT_EQ(rgba32.red.mask, layout.red.mask) << format;
        EXPECT_EQ(rgba32.blue.mask, layout.blue.mask) << format;
        EXPECT_EQ(rgba32.alpha.mask, layout.alpha.mask) << format;
    }
    EXPECT_EQ(0xFF000000u, rgba32.alpha.mask);
    const PixelFormatLayout& rgb565 = GetPixelFormatLayout(7);
    EXPECT_EQ(1, rgb565.isInteger);
    // Red takes the top five bits, 0x1F << 11 = 0xF800, and green the six below, 0x3F << 5 =
    // 0x07E0.
    EXPECT_EQ(0xF800u, rgb565.red.mask);
    EXPECT_EQ(0x07E0u, rgb565.green.mask);
    EXPECT_EQ(0u, rgb565.alpha.bits);
    const PixelFormatLayout& argb1555 = GetPixelFormatLayout(1002);
    // Alpha is bit 15 alone, and red's five bits begin at bit 10, right below it.
    EXPECT_EQ(0x8000u, argb1555.alpha.mask);
    EXPECT_EQ(10u, argb1555.red.shift);
    const PixelFormatLayout& rgbaHalf = GetPixelFormatLayout(17);
    EXPECT_EQ(1, rgbaHalf.isHalf);
    // In this layout shift is the channel's position, not a bit distance, and mask is one bit at
    // that position: alpha is channel 3, so 1 << 3 = 8.
    EXPECT_EQ(3u, rgbaHalf.alpha.shift);
    EXPECT_EQ(8u, rgbaHalf.alpha.mask);
    const PixelFormatLayout& argbFloat = GetPixelFormatLayout(6);
    EXPECT_EQ(1, argbFloat.isFloat);
    EXPECT_EQ(0u, argbFloat.alpha.shift);
    EXPECT_EQ(3u, argbFloat.blue.shift);
    EXPECT_EQ(0xFF00u, GetPixelFormatLayout(62).red.mask); // RG16: red in the high byte
    EXPECT_EQ(0xFF000000u, GetPixelFormatLayout(1000).red.mask);
    for (int32_t format : {1, 2, 3, 4, 5, 6, 7, 8, 13, 14, 15, 16, 17, 18, 19, 20, 23, 62, 63, 1000, 1002})
        EXPECT_EQ(0u, GetPixelFormatLayout(format).luminance.mask) << format;
}

TEST(GraphicsFormat, ConvertImagesKeepsBlockDecodesInsideTheDestinationAndConvertsEveryImage)
{
    // A white DXT1 block: both colours 0xFFFF, every index 0.
    const uint8_t white[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    // Sizes that do not fill their blocks, where writing a whole decoded block would run past the
    // image: 1 x 1 needs 4 bytes, a decoded block has 64.
    for (auto [w, h] : {std::pair{2, 3}, std::pair{1, 1}, std::pair{5, 2}})
    {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        const int blocks = ((w + 3) / 4) * ((h + 3) / 4);
        std::vector<uint8_t> source;
        // Two images, each with its own whole blocks: 5 x 2 takes 2 blocks per image, so the
        // second image starts 16 bytes into the source.
        for (int b = 0; b < blocks * 2; ++b)
            source.insert(source.end(), white, white + 8);
        const size_t imageBytes = size_t(w) * size_t(h) * 4;
        // 64 spare bytes, one decoded block, catch output past the second image.
        std::vector<uint8_t> destination(imageBytes * 2 + 64, 0xAB);
        ASSERT_TRUE(ConvertGraphicsFormatImagesPacked(kFormatRGBA_DXT1_UNorm, source.data(), kFormatR8G8B8A8_UNorm,
            destination.data(), w, h, 2));
        for (size_t i = 0; i < imageBytes * 2; ++i)
            ASSERT_EQ(0xFF, destination[i]) << i; // both images decoded
        for (size_t i = imageBytes * 2; i < destination.size(); ++i)
            ASSERT_EQ(0xAB, destination[i]) << i; // nothing past them
    }

    // Uncompressed: every image is converted, RGBA to BGRA.
    const uint8_t rgba[2][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    uint8_t bgra[2][4] = {};
    // Red and blue change places within each pixel, and the second image is read and written 4
    // bytes after the first.
    ASSERT_TRUE(ConvertGraphicsFormatImagesPacked(kFormatR8G8B8A8_UNorm, rgba, kFormatB8G8R8A8_UNorm, bgra, 1, 1, 2));
    EXPECT_EQ(3, bgra[0][0]);
    EXPECT_EQ(7, bgra[1][0]);
    EXPECT_EQ(8, bgra[1][3]);
}

// A decoder that, as the textures subsystem's does, writes whole 4x4 blocks of 0x11 bytes into
// rows of the given length, whatever the level's height.
bool WholeBlockDecoder(int32_t, int32_t, int32_t width, int32_t height, const void*, int32_t rowPixels, int32_t, void* destination)
{
    const int32_t across = (width + 3) / 4, down = (height + 3) / 4;
    // Covers rows in multiples of four: a 2 x 3 level gets 4 rows of 16 bytes. Rows start
    // rowPixels * 4 bytes apart, so a caller must pass a row length and a buffer large enough for
    // whole blocks.
    for (int32_t y = 0; y < down * 4; ++y)
        std::memset(static_cast<uint8_t*>(destination) + size_t(y) * size_t(rowPixels) * 4, 0x11, size_t(across) * 16);
    return true;
}

// Says yes to each pair, so that DXT5, which has no built-in decoder, is reported as decodable
// once the decoder above is installed.
bool DecodesAll(int32_t, int32_t)
{
    return true;
}

TEST(GraphicsFormat, ConvertImagesDecodesWholeBlocksAside)
{
    // Starts from the current record so that only the two decoder entries change and the blit
    // stays in place.
    ImageConversionServices services = GetImageConversionServices();
    services.decodeCompressedBlocksToRGBA = &WholeBlockDecoder;
    services.canDecodeCompressedBlocksToRGBA = &DecodesAll;
    SetImageConversionServices(&services);
    for (auto [w, h] : {std::pair{1, 1}, std::pair{2, 3}, std::pair{6, 5}})
    {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        const size_t bytes = size_t(w) * size_t(h) * 4;
        // Guard area of 256 bytes. The 6 x 5 level needs 120 bytes, but its four blocks decode to
        // 8 x 8 pixels, which is also 256 bytes.
        std::vector<uint8_t> destination(bytes + 256, 0xAB);
        std::vector<uint8_t> source(size_t((w + 3) / 4) * size_t((h + 3) / 4) * 16, 0);
        // Only w * h pixels of the destination belong to the level, so whole blocks have to be
        // decoded into a separate buffer first and the level's own part copied out.
        EXPECT_TRUE(ConvertGraphicsFormatImagesPacked(kFormatRGBA_DXT5_UNorm, source.data(), kFormatR8G8B8A8_UNorm,
            destination.data(), w, h, 1));
        for (size_t i = 0; i < bytes; ++i)
            ASSERT_EQ(0x11, destination[i]) << i;
        for (size_t i = bytes; i < destination.size(); ++i)
            ASSERT_EQ(0xAB, destination[i]) << i; // the block rows past the level stay outside
    }
    // Brings back the built-in converters, which other tests in the same process expect.
    SetImageConversionServices(nullptr);
}
} // namespace
