/*
 * Cuts clipped rectangles out of image views and works out row, image and mip byte sizes. The
 * sizes build on each other: a row counts whole blocks from the format's descriptor, an image
 * multiplies that by its rows of blocks, a mip shrinks the extents first, and an offset sums the
 * mips before it. No state is kept and no pixel is read.
 */
#include "Runtime/GfxDevice/Formats/ImageView.h"

#include <algorithm>

#include "Runtime/GfxDevice/Formats/GraphicsFormat.h"

namespace
{
const GraphicsFormatDesc& TextureFormatDesc(int32_t textureFormat)
{
    return GetGraphicsFormatDesc(GetGraphicsFormatForTextureFormat(textureFormat, 0));
}
} // namespace

ImageView ImageView::SubRect(int32_t x, int32_t y, int32_t w, int32_t h) const
{
    const GraphicsFormatDesc& desc = TextureFormatDesc(format);
    // The far edges are measured from the clamped origin: a rectangle that starts left of or
    // above the view keeps its full width or height from the view's edge.
    const int32_t left = std::clamp(x, 0, std::max(width, 0));
    const int32_t top = std::clamp(y, 0, std::max(height, 0));
    // Added in 64 bits, since left + w could overflow int32_t for a large w before the minimum
    // cuts it to the view.
    const int32_t right = int32_t(std::min<int64_t>(int64_t(left) + w, width));
    const int32_t bottom = int32_t(std::min<int64_t>(int64_t(top) + h, height));
    ImageView view;
    view.format = format;
    view.rowBytes = rowBytes;
    // A negative w or h also ends here, because the far edge then falls below the near one. The
    // empty view keeps the format and pitch.
    if (data == nullptr || right <= left || bottom <= top || desc.blockSize == 0 || (desc.flags & kFormatFlagCompressed))
        return view;
    view.width = right - left;
    view.height = bottom - top;
    view.data = static_cast<uint8_t*>(data) + int64_t(top) * rowBytes + int64_t(left) * desc.blockSize;
    return view;
}

uint64_t RowByteSizeOfFormat(int32_t width, int32_t textureFormat)
{
    const GraphicsFormatDesc& desc = TextureFormatDesc(textureFormat);
    if (width < 1 || desc.blockSize == 0 || desc.blockWidth == 0)
        return 0;
    // Rounds up to whole blocks: 5 pixels with 4-wide blocks of 8 bytes give (5 + 3) / 4 = 2
    // blocks, 16 bytes.
    return uint64_t(desc.blockSize) * ((uint64_t(width) + desc.blockWidth - 1) / desc.blockWidth);
}

uint64_t ComputeImageByteSize(int32_t width, int32_t height, int32_t textureFormat)
{
    const GraphicsFormatDesc& desc = TextureFormatDesc(textureFormat);
    if (width < 1 || height < 1 || desc.blockHeight == 0)
        return 0;
    return RowByteSizeOfFormat(width, textureFormat) * ((uint64_t(height) + desc.blockHeight - 1) / desc.blockHeight);
}

uint64_t ComputeMipLevelByteSize(int32_t width, int32_t height, int32_t textureFormat, int32_t mip)
{
    // Shifting a 32-bit value by 32 or more is undefined, so 31 is the last mip.
    if (width < 1 || height < 1 || mip < 0 || mip > 31)
        return 0;
    return ComputeImageByteSize(std::max(width >> mip, 1), std::max(height >> mip, 1), textureFormat);
}

uint64_t ComputeMipLevelOffset(int32_t width, int32_t height, int32_t textureFormat, int32_t mip)
{
    uint64_t offset = 0;
    for (int32_t level = 0; level < mip && level < 32; ++level)
        offset += ComputeMipLevelByteSize(width, height, textureFormat, level);
    return offset;
}

uint32_t TextureFormatBlockBytes(int32_t textureFormat)
{
    return TextureFormatDesc(textureFormat).blockSize;
}
