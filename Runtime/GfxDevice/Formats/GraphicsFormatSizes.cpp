#include "Runtime/GfxDevice/Formats/GraphicsFormatSizes.h"

#include <bit>
#include <cstdint>

namespace
{
size_t BlocksCovering(int32_t texels, uint8_t blockExtent)
{
    return (size_t(texels) + blockExtent - 1) / blockExtent;
}

// Sizes from asset data can name more bytes than a size_t counts: those answer SIZE_MAX, which
// no buffer holds, so that a size check refuses them instead of seeing a wrapped small size.
size_t SaturatingProduct(size_t a, size_t b)
{
    size_t product = 0;
    return __builtin_mul_overflow(a, b, &product) ? SIZE_MAX : product;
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
    return SaturatingProduct(SaturatingProduct(BlocksCovering(width, desc.blockWidth), BlocksCovering(height, desc.blockHeight)), desc.blockSize);
}

size_t ComputeImageSize(int32_t width, int32_t height, int32_t depth, GraphicsFormat format)
{
    if (depth <= 0)
        return 0;
    return SaturatingProduct(size_t(depth), ComputeLevelSize(width, height, format));
}

int32_t CountMipLevels(int32_t width, int32_t height, int32_t depth)
{
    int32_t largest = width > height ? width : height;
    largest = largest > depth ? largest : depth;
    if (largest <= 1)
        return 1;
    return int32_t(std::bit_width(uint32_t(largest)));
}
