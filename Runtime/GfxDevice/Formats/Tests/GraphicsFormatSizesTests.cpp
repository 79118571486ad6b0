/*
 * Checks byte sizes and mip counts from tables of extents, formats and expected results. Row,
 * level and image sizes are compared together per case, so the table also shows where an empty
 * extent takes effect: a bad height leaves the row size intact, and a bad depth leaves both the
 * row and the level.
 */
#include "Runtime/GfxDevice/Formats/GraphicsFormatSizes.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace
{
TEST(GraphicsFormatSizes, SizesCountWholeBlocksAndNothingForEmptySizes)
{
    struct SizeCase
    {
        const char* name;
        GraphicsFormat format;
        int32_t width;
        int32_t height;
        int32_t depth;
        size_t row;
        size_t level;
        size_t image;
    };
    // DXT5 at 5 x 9 x 3 covers 2 x 3 blocks of 16 bytes: 32 per row, 96 per level, 288 for three
    // slices. A product too large for size_t comes out as SIZE_MAX, as when 2^34 bytes per level
    // meet 2^30 slices.
    const SizeCase cases[] = {
        {"RGBA8", kFormatR8G8B8A8_UNorm, 5, 3, 2, 20, 60, 120},
        {"RGB8 rows are not padded", kFormatR8G8B8_UNorm, 3, 1, 1, 9, 9, 9},
        {"RGBA16F", kFormatR16G16B16A16_SFloat, 4, 4, 1, 32, 128, 128},
        {"DXT1 of whole blocks", kFormatRGBA_DXT1_UNorm, 8, 8, 1, 16, 32, 32},
        {"DXT1 below one block takes one", kFormatRGBA_DXT1_UNorm, 1, 2, 1, 8, 8, 8},
        {"DXT5 partly covering blocks", kFormatRGBA_DXT5_UNorm, 5, 9, 3, 32, 96, 288},
        {"ASTC 12x12", kFormatRGBA_ASTC12X12_UNorm, 13, 12, 1, 32, 32, 32},
        {"zero width", kFormatR8G8B8A8_UNorm, 0, 4, 1, 0, 0, 0},
        {"negative height", kFormatR8G8B8A8_UNorm, 4, -1, 1, 16, 0, 0},
        {"zero depth", kFormatR8G8B8A8_UNorm, 4, 4, 0, 16, 64, 0},
        {"format none", kFormatNone, 4, 4, 1, 0, 0, 0},
        {"a format past the table reads as none", GraphicsFormat(400), 4, 4, 1, 0, 0, 0},
        // 2^30 x 2^30 texels of 16 bytes are 2^64 bytes: no size_t holds them, none wraps to 0.
        {"a level past the size range", kFormatR32G32B32A32_SFloat, 1 << 30, 1 << 30, 1, size_t(1) << 34, SIZE_MAX, SIZE_MAX},
        {"an image past the size range", kFormatR8G8B8A8_UNorm, 1 << 16, 1 << 16, 1 << 30, size_t(1) << 18, size_t(1) << 34, SIZE_MAX},
    };
    for (const SizeCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.row, RowByteSizeOfFormat(c.width, c.format));
        EXPECT_EQ(c.level, ComputeLevelSize(c.width, c.height, c.format));
        EXPECT_EQ(c.image, ComputeImageSize(c.width, c.height, c.depth, c.format));
    }
}

TEST(GraphicsFormatSizes, MipLevelCountFollowsTheLargestExtent)
{
    struct MipCase
    {
        int32_t width, height, depth, levels;
    };
    // The largest extent is halved, rounding down, until it reaches 1: 12, 6, 3, 1 are 4 levels.
    // Extents of zero still count one.
    const MipCase cases[] = {
        {1, 1, 1, 1}, {0, 0, 0, 1}, {2, 1, 1, 2}, {4, 4, 4, 3}, {12, 12, 12, 4}, {1024, 1, 1, 11}, {1, 1000, 1, 10}, {3, 5, 129, 8},
    };
    for (const MipCase& c : cases)
        EXPECT_EQ(c.levels, CountMipLevels(c.width, c.height, c.depth)) << c.width << "x" << c.height << "x" << c.depth;
}
} // namespace
