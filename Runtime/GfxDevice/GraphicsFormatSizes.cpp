/*
 * Computes byte sizes and mip counts of texel images from the block size and extent in each
 * format's descriptor. Partly filled blocks count whole, and a size that is zero or negative, or a
 * format without blocks, gives 0 bytes.
 */
#include "Runtime/GfxDevice/GraphicsFormatSizes.h"

#include <bit>

namespace
{
size_t BlocksCovering(int32_t texels, uint8_t blockExtent)
{
    // Widening before the addition keeps a width near the int range from overflowing. Rounds up: 5
    // texels in blocks of 4 give (5 + 3) / 4 = 2.
    return (size_t(texels) + blockExtent - 1) / blockExtent;
}
} // namespace

size_t RowByteSizeOfFormat(int32_t width, GraphicsFormat format)
{
    const GraphicsFormatDesc& desc = GetGraphicsFormatDesc(format);
    if (width <= 0 || desc.blockWidth == 0)
        return 0;
    return BlocksCovering(width, desc.blockWidth) * desc.blockSize;
}

size_t ComputeLevelSize(int32_t width, int32_t height, GraphicsFormat format)
{
    const GraphicsFormatDesc& desc = GetGraphicsFormatDesc(format);
    if (width <= 0 || height <= 0 || desc.blockWidth == 0 || desc.blockHeight == 0)
        return 0;
    return BlocksCovering(width, desc.blockWidth) * BlocksCovering(height, desc.blockHeight) * desc.blockSize;
}

size_t ComputeImageSize(int32_t width, int32_t height, int32_t depth, GraphicsFormat format)
{
    if (depth <= 0)
        return 0;
    return size_t(depth) * ComputeLevelSize(width, height, format);
}

int32_t CountMipLevels(int32_t width, int32_t height, int32_t depth)
{
    int32_t largest = width > height ? width : height;
    largest = largest > depth ? largest : depth;
    if (largest <= 1)
        return 1;
    // One level per halving down to 1: a largest side of 5 has bit width 3, for levels of 5, 2 and
    // 1.
    return int32_t(std::bit_width(uint32_t(largest)));
}
