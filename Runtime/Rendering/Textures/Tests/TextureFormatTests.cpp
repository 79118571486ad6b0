/*
 * Pins down the answers of the texture format helpers: byte sizes, names, validity, alpha variants
 * and the yes-or-no questions about formats and render formats. Each test calls the helpers with
 * named constants or raw numbers and compares the result with a literal, so a changed table entry
 * shows up as a single failed expectation. No test sets up a device or keeps state, so they can
 * run in any order. Several expectations record answers that a reader might not guess, and code
 * that relies on the helpers has to allow for them.
 */
#include "Runtime/Rendering/Textures/TextureFormat.h"

#include <gtest/gtest.h>

namespace
{
TEST(TextureFormat, ImageByteSizesFollowEachFamilysRule)
{
    struct Case
    {
        int32_t width, height, format;
        uint64_t bytes;
    };
    // Sizes worked by hand: a 5x5 DXT5 image rounds up to 2x2 blocks of 16 bytes, 64 in all, and
    // 10x10 in 8x8 ASTC blocks comes to the same. A 1x1 PVRTC image is charged for its smallest
    // size, 8x8 at 4 bits or 16x8 at 2 bits, both 32 bytes. ETC1 at 6x6 is 36 pixels at 4 bits, 18
    // bytes, where whole blocks would give 32.
    const Case cases[] = {
        {1, 1, kTexFormatDXT1, 8},
        {5, 5, kTexFormatDXT5, 64},
        {1, 1, kTexFormatPVRTC4RGB, 32},
        {1, 1, kTexFormatPVRTC2RGB, 32},
        // ETC and EAC are clamped to their smallest image but not made up to whole blocks.
        {6, 6, kTexFormatETC1RGB, 18},
        {1, 1, kTexFormatETC2RGBA, 16},
        {10, 10, kTexFormatASTC8x8RGBA, 64},
        {3, 2, kTexFormatYUV422, 12},
        // Crunched data takes its size from its payload.
        {4, 4, kTexFormatCrunchedDXT1, 0},
        {3, 2, kTexFormatRGB24, 18},
        {7, 3, kTexFormatARGB1555, 42},
        {4, 4, kTexFormatNone, 0},
        // 64-bit counts: 16384 x 16384 RGBAFloat is 4 GiB.
        {16384, 16384, kTexFormatRGBAFloat, 16384ull * 16384ull * 16ull},
    };
    for (const Case& c : cases)
    {
        // All rows share one expectation, so the trace is what tells which size and format failed.
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " format " << c.format);
        EXPECT_EQ(c.bytes, ImageByteSizeOfFormat(c.width, c.height, c.format));
    }
}

TEST(TextureFormat, PixelSizesAndRowsOfMemoryAndBlockFormats)
{
    EXPECT_EQ(4, BytesPerPixelOfFormat(kTexFormatABGR32));
    EXPECT_EQ(1, BytesPerPixelOfFormat(kTexFormatLuminance8));
    EXPECT_EQ(2, BytesPerPixelOfFormat(kTexFormatARGB1555));
    EXPECT_EQ(0, BytesPerPixelOfFormat(kTexFormatBC7));
    // Zero means that the format has no per-pixel row size, not that the row is empty.
    EXPECT_EQ(0, RowByteSizeOfTextureFormat(16, kTexFormatDXT1));
    EXPECT_EQ(48, RowByteSizeOfTextureFormat(4, kTexFormatRGBFloat));
}

TEST(TextureFormat, NamesFamiliesAndValidity)
{
    EXPECT_STREQ("Unsupported", GetTextureFormatName(kTexFormatR8)); // valid, yet unnamed
    EXPECT_STREQ("Unsupported", GetTextureFormatName(kTexFormatABGR32));
    EXPECT_STREQ("Unsupported", GetTextureFormatName(-3));
    EXPECT_STREQ("RGB + 1-bit Alpha Compressed ETC2 4 bits", GetTextureFormatName(kTexFormatETC2RGBPunchThrough));
    EXPECT_STREQ("ETC1 (3DS)", GetTextureFormatFamilyName(kTexFormatETC1RGBA3DS));
    // 40 is rejected as a format further down, yet it still gets the "Uncompressed" family, so a
    // family name is no proof that a number is valid.
    EXPECT_STREQ("Uncompressed", GetTextureFormatFamilyName(40));
    EXPECT_STREQ("Uncompressed", GetTextureFormatFamilyName(5000));
    EXPECT_STREQ("sRGB", GetColorSpaceName(1));
    EXPECT_STREQ("Unsupported", GetColorSpaceName(2));
    EXPECT_TRUE(IsValidTextureFormat(kTexFormatR8));
    EXPECT_TRUE(IsValidTextureFormat(kTexFormatEACR));
    for (int32_t invalid : {0, 37, 40, 64, -1, 1000, 1002})
        EXPECT_FALSE(IsValidTextureFormat(invalid)) << invalid;
}

TEST(TextureFormat, PropertiesGranularityAndAlphaVariants)
{
    EXPECT_EQ(kTexFormatARGB4444, FormatWithAlpha(kTexFormatETC1RGB)); // not an ETC format
    EXPECT_EQ(kTexFormatDXT5, FormatWithAlpha(kTexFormatDXT1));
    EXPECT_EQ(kTexFormatARGB32, FormatWithAlpha(kTexFormatBGR24));
    // A format with no alpha counterpart comes back unchanged, so the result does not always have
    // alpha.
    EXPECT_EQ(kTexFormatBC4, FormatWithAlpha(kTexFormatBC4));
    EXPECT_EQ(4, FormatBlockDimension(kTexFormatCrunchedDXT5));
    // Block dimension 1 does not mean uncompressed: ASTC and PVRTC report it too. For PVRTC the
    // layout shows in the granularity instead, 16 wide by 8 high at 2 bits.
    EXPECT_EQ(1, FormatBlockDimension(kTexFormatASTC4x4RGB));
    EXPECT_EQ(1, FormatBlockDimension(kTexFormatPVRTC4RGB));
    EXPECT_EQ(16, FormatSizeGranularity(kTexFormatPVRTC2RGBA));
    EXPECT_EQ(8, FormatSizeGranularityHeight(kTexFormatPVRTC2RGBA));
    EXPECT_EQ(1, FormatSizeGranularity(kTexFormatCrunchedDXT1));
    // RGB9E5 is high range without counting as float, so the two questions cannot stand in for
    // each other.
    EXPECT_TRUE(FormatIsHighRange(kTexFormatRGB9E5));
    EXPECT_FALSE(FormatIsFloat(kTexFormatRGB9E5));
    EXPECT_TRUE(FormatIsFloat(kTexFormatRGBFloat));
    EXPECT_TRUE(FormatIsHalf(kTexFormatRGHalf));
    EXPECT_FALSE(FormatHasAlpha(kTexFormatBC6H));
    EXPECT_TRUE(FormatHasAlpha(kTexFormatAlpha16));
}

TEST(TextureFormat, ReadPixelsOfAlpha8DependsOnTheRenderer)
{
    // Only the renderer number differs between this call and the next, so the answer for Alpha8
    // cannot be cached by format alone.
    EXPECT_FALSE(FormatSupportsReadPixels(kTexFormatAlpha8, 17));
    EXPECT_TRUE(FormatSupportsReadPixels(kTexFormatAlpha8, 11));
    EXPECT_TRUE(FormatSupportsReadPixels(kTexFormatRGBAHalf, 21));
    EXPECT_FALSE(FormatSupportsReadPixels(kTexFormatBGRA32, 17));
}

TEST(TextureFormat, RenderTextureFormatTests)
{
    EXPECT_TRUE(RenderFormatIsDepth(kRTFormatShadowMap));
    EXPECT_FALSE(RenderFormatIsDepth(kRTFormatColor8888));
    EXPECT_TRUE(RenderFormatIsFloat(kRTFormatColorFloat111110));
    EXPECT_FALSE(RenderFormatIsFloat32(kRTFormatColorHalf1));
    EXPECT_TRUE(RenderFormatIsFloat32(kRTFormatColorFloat2));
    EXPECT_TRUE(RenderFormatIsHalf(kRTFormatColorHalf2));
    EXPECT_FALSE(RenderFormatIsHalf(kRTFormatColorFloat1));
}
} // namespace
