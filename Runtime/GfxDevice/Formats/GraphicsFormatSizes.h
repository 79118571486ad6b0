#pragma once
// Byte sizes of rows, two-dimensional images and whole images of a graphics format, and the mip
// chain length of a size. Block formats count whole blocks: an image narrower or lower than one
// block still takes one. The textures subsystem and the devices size their uploads with these.
// Constant functions, any thread.
#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/Formats/GraphicsFormat.h" // GraphicsFormat

/// Bytes of one row of `width` texels (of one row of blocks for a block format); 0 for a width
/// that is not positive or a format without a size.
size_t RowByteSizeOfFormat(int32_t width, GraphicsFormat format);
/// Bytes of one two-dimensional image; 0 when width or height is not positive, SIZE_MAX when
/// the count does not fit a size_t.
size_t ComputeLevelSize(int32_t width, int32_t height, GraphicsFormat format);
/// `depth` images of ComputeLevelSize; 0 when depth is not positive, SIZE_MAX past a size_t.
size_t ComputeImageSize(int32_t width, int32_t height, int32_t depth, GraphicsFormat format);
/// 1 + floor(log2(largest of the three)); 1 when none is above 1.
int32_t CountMipLevels(int32_t width, int32_t height, int32_t depth);
