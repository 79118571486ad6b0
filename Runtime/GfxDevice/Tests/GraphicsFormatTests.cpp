/*
 * Checks the graphics format catalogue through its lookup functions: descriptor contents, fallback
 * and alpha links, and the mappings from texture, render texture and depth buffer format numbers.
 * Expected values are written out for chosen formats, while two loops walk whole number ranges to
 * check links and round trips. The tests share no state, so their order does not matter. Numbers
 * outside the catalogue are expected to read as the None entry.
 */
#include "Runtime/GfxDevice/GraphicsFormat.h"

#include <gtest/gtest.h>

namespace
{
// Covers uncompressed formats, where a block is one texel wide and blockSize is the bytes of one
// texel: R32G32B32_SInt has three 4-byte channels and gives 12. Formats short of four channels
// fall back to the RGBA member of their family, except where a row says otherwise.
TEST(GraphicsFormat, TheRegularGridFollowsItsFamilies)
{
    struct Row
    {
        GraphicsFormat format;
        int blockSize;
        int colors;
        int alphas;
        GraphicsFormat fallback;
        // Points to a format with alpha: a format that has alpha names itself, and one without it
        // names its family's RGBA member.
        GraphicsFormat alpha;
        uint32_t flags;
    };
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
    // The alpha channel that an RGB format lacks is expected to read as one.
    const int32_t rgb1[4] = {kFormatComponentRed, kFormatComponentGreen, kFormatComponentBlue, kFormatComponentOne};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(rgb1[i], GetGraphicsFormatDesc(kFormatR8G8B8_UNorm).components[i]);
}

TEST(GraphicsFormat, SignedBlockFormatsFallBackToTwoComponentSNorm)
{
    // The one-channel formats also go to the two-channel R8G8_SNorm, not to an R8 format.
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
    // Each fallback stays on its own side, sRGB to sRGB and linear to linear, so taking it does
    // not change how colours are read.
    EXPECT_EQ(kFormatR8G8B8A8_SRGB, srgb.fallback);
    EXPECT_EQ(kFormatR8G8B8A8_UNorm, unorm.fallback);
    // Unlike R8G8B8A8, which names itself, DXT1 points to DXT5 for alpha, again within the same
    // colour space.
    EXPECT_EQ(kFormatRGBA_DXT5_SRGB, srgb.alphaFormat);
    EXPECT_EQ(kFormatRGBA_DXT5_UNorm, unorm.alphaFormat);
    EXPECT_STREQ("DXT1", unorm.name);
    EXPECT_EQ(8, unorm.blockSize);
    // The extended-range pair keeps the render-texture format on its second member only.
    EXPECT_EQ(kNoRenderTextureFormat, GetGraphicsFormatDesc(kFormatR10G10B10_XRSRGBPack32).renderTextureFormat);
    // Render texture format 27 maps to either member depending on the sRGB request, but of the two
    // just this one maps back to 27.
    EXPECT_EQ(27, GetGraphicsFormatDesc(kFormatR10G10B10_XRUNormPack32).renderTextureFormat);
}

TEST(GraphicsFormat, BlockDimensionsCountOnlyForCompressedFormats)
{
    // The result is the larger side of the block in texels, such as 12 for ASTC 12x12.
    // Uncompressed formats give 1.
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
        // A chain without a loop visits each format at most once, so running past
        // kGraphicsFormatCount steps means it repeats. R16G16B16A16_SFloat, for example, goes to
        // R32G32B32A32_SFloat and then None, which takes two steps.
        while (step != kFormatNone && steps <= kGraphicsFormatCount)
        {
            step = GetGraphicsFormatDesc(step).fallback;
            // An out-of-range fallback would read as the None entry on the next lookup and hide
            // the bad link, so the range is checked before going on.
            ASSERT_TRUE(IsValidGraphicsFormat(step));
            ++steps;
        }
        EXPECT_EQ(kFormatNone, step) << "the chain loops";
        const GraphicsFormatDesc& desc = GetGraphicsFormatDesc(GraphicsFormat(format));
        EXPECT_TRUE(IsValidGraphicsFormat(desc.alphaFormat));
        // None and a format naming itself are accepted as they are. A link to another format must
        // lead to one that has alpha, as R8_SRGB does with R8G8B8A8_SRGB.
        if (desc.alphaFormat != kFormatNone && desc.alphaFormat != format)
        {
            EXPECT_NE(0, GetGraphicsFormatDesc(desc.alphaFormat).alphaComponents);
        }
    }
}

TEST(GraphicsFormat, NumbersOutsideTheCatalogueReadAsNone)
{
    // -1 and kGraphicsFormatCount sit just outside the two ends of the valid range.
    for (int32_t value : {-1, kGraphicsFormatCount, 100000})
    {
        SCOPED_TRACE(value);
        EXPECT_FALSE(IsValidGraphicsFormat(GraphicsFormat(value)));
        // Compares addresses: the lookup must return the None entry itself, not an equal copy.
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
    // Format 1 is depth, so a request for sRGB still gives the default depth format.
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
        // Asked without sRGB because an sRGB result need not map back: 27 with sRGB gives
        // kFormatR10G10B10_XRSRGBPack32, whose entry names no render texture format.
        const GraphicsFormat format = GetGraphicsFormatForRenderTextureFormat(rt, false);
        EXPECT_EQ(rt, GetGraphicsFormatDesc(format).renderTextureFormat);
    }

    EXPECT_EQ(kFormatNone, GetGraphicsFormatForDepthBufferFormat(0));
    EXPECT_EQ(kFormatD16_UNorm, GetGraphicsFormatForDepthBufferFormat(1));
    EXPECT_EQ(kFormatD24_UNorm_S8_UInt, GetGraphicsFormatForDepthBufferFormat(2));
    EXPECT_EQ(kFormatNone, GetGraphicsFormatForDepthBufferFormat(3));
}
} // namespace
