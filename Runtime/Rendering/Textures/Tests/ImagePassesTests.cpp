/*
 * Runs the image passes on tiny hand-made images and compares single values with results worked
 * out in advance. The cases cover colour space and RGBM rows, copying and widening compressed
 * blocks, rebuilding packed normals and decoding a region of a compressed level.
 */
#include "Runtime/Rendering/Textures/ImagePasses.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Rendering/Textures/Image.h"
#include "Runtime/Rendering/Textures/TexelAccess.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
TEST(ImagePasses, ColourSpaceRowPassesLeaveAlphaAndOtherRows)
{
    float pixels[2][4] = {{0.3f, 0.5f, 2.0f, 1.0f}, {0.7f, 0.5f, 0.5f, 0.5f}}; // alpha, red, green, blue
    const ImageView image = MakeImageView(1, 2, 16, kTexFormatARGBFloat, pixels);
    const ImageRowSlice slices[] = {{&image, 0, 1}};
    ConvertRowsGammaToLinear(slices, 0);
    EXPECT_FLOAT_EQ(0.21404114f, pixels[0][1]);
    // Values above 1 follow a plain 2.2 power, while 0.5 above follows the sRGB curve.
    EXPECT_FLOAT_EQ(std::pow(2.0f, 2.2f), pixels[0][2]);
    EXPECT_EQ(1.0f, pixels[0][3]);
    EXPECT_EQ(0.3f, pixels[0][0]);
    EXPECT_EQ(0.5f, pixels[1][1]); // outside the slice
    ConvertRowsLinearToGamma(slices, 0);
    EXPECT_NEAR(0.5f, pixels[0][1], 1e-5f);
    EXPECT_EQ(0.0f, LinearToGammaValue(-1.0f));

    float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const ImageView one = MakeImageView(1, 1, 16, kTexFormatARGBFloat, black);
    const ImageRowSlice rgbm[] = {{&one, 0, 1}};
    EncodeRowsRGBM(rgbm, 0);
    // Alpha comes first in this format, so black keeps a multiplier of 7/255 instead of 0.
    EXPECT_FLOAT_EQ(7.0f / 255.0f, black[0]);
    EXPECT_EQ(0.0f, black[1]);
}

TEST(ImagePasses, BlockRowsAndDXT1Widening)
{
    // A 6x6 DXT5 image (2 x 2 blocks) into 8x8: rows of 32 bytes, nothing left to clear.
    std::vector<uint8_t> source(64);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = uint8_t(i + 1);
    std::vector<uint8_t> destination(64, 0xEE);
    CopyBlockRowsInto(kTexFormatDXT5, source.data(), 6, 6, destination.data(), 8, 8, true);
    EXPECT_EQ(source, destination);
    // Into 12x12 with clear rest: the rest of each row and the row below are zeroed.
    std::vector<uint8_t> wide(3 * 3 * 16, 0xEE);
    CopyBlockRowsInto(kTexFormatDXT5, source.data(), 6, 6, wide.data(), 12, 12, true);
    // The second destination row starts at 3 * 16 = 48 and receives source byte 32, whose value is
    // 33. Byte 32 of the destination is the third block of the first row, which has no source.
    EXPECT_EQ(33, wide[48]);
    EXPECT_EQ(0, wide[32]);
    EXPECT_EQ(0, wide[wide.size() - 1]);

    const uint8_t dxt1[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint8_t dxt5[2 * 16] = {};
    ExpandDXT1ToDXT5(dxt1, 3, 3, dxt5, 8);
    // The alpha half of the DXT5 block is filled with 0xFF and the 8 DXT1 bytes follow unchanged.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(0xFF, dxt5[i]);
    EXPECT_EQ(1, dxt5[8]);
    EXPECT_EQ(8, dxt5[15]);
    EXPECT_EQ(0, dxt5[16]); // the second destination block is not written
}

TEST(ImagePasses, PackedNormalsGetTheirZ)
{
    uint8_t pixel[4] = {9, 128, 9, 128};
    ExpandPackedNormals(pixel, 1);
    // The 9s in bytes 0 and 2 are ignored. With x and y just above 0, z falls just short of 1 and
    // is stored as 254.
    EXPECT_EQ((std::vector<uint8_t>{128, 128, 254, 255}), std::vector<uint8_t>(pixel, pixel + 4));
    uint8_t outside[4] = {0, 255, 0, 255}; // x = y = 1: nothing left for z
    ExpandPackedNormals(outside, 1);
    EXPECT_EQ(0, outside[2]);
}

TEST(ImagePasses, CompressedRegionsStartAtTheBlockOfTheirOrigin)
{
    std::vector<uint8_t> level(4 * 8, 0);
    const uint8_t white[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    // Texel (5, 6) lies in block (1, 1), the fourth 8-byte block, which starts at byte 24.
    std::copy(white, white + 8, level.begin() + 24);
    std::vector<uint8_t> region(size_t(CompressedRegionBytes(kTexFormatDXT1, 5, 6, 2, 2)));
    EXPECT_EQ(4u * 4u * 4u, region.size());
    int32_t regionWidth = 0;
    ASSERT_TRUE(DecodeCompressedRegion(level.data(), 8, 8, kTexFormatDXT1, 5, 6, 2, 2, region.data(), regionWidth));
    // Whole blocks are decoded, so the row width is 4 although 2 texels were asked for.
    EXPECT_EQ(4, regionWidth);
    EXPECT_EQ(255, region[0]);
    // BC6H decodes to 16 bytes a texel instead of 4.
    EXPECT_EQ(16u * 4u * 4u, CompressedRegionBytes(kTexFormatBC6H, 5, 6, 2, 2));
}
} // namespace
