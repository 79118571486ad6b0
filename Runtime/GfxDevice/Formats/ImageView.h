#pragma once
// A view of pixel memory in one texture format that does not own it, and the byte sizes of images
// in texture formats. The device back ends build views over staging memory to convert uploads and
// read-backs; the textures subsystem above builds them over its own pixel data. Sizes come from
// the graphics-format descriptors. Any thread.
#include <cstdint>

/// Width, height and row pitch of an image in texture format `format` at `data`.
struct ImageView
{
    int32_t format = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t rowBytes = 0;
    void* data = nullptr;

    /// The rectangle (x, y, w, h) of this view, clipped to it: the origin is clamped into the view
    /// first and the width and height are counted from there. Empty (zero size, no data) when
    /// nothing remains or the format is block-compressed.
    ImageView SubRect(int32_t x, int32_t y, int32_t w, int32_t h) const;
};

/// Bytes of one row of `width` pixels (of one row of blocks for a block-compressed format); 0 for
/// a width below 1 or a texture format without a descriptor.
uint64_t RowByteSizeOfFormat(int32_t width, int32_t textureFormat);
/// Bytes of one image; 0 for sizes that are not positive.
uint64_t ComputeImageByteSize(int32_t width, int32_t height, int32_t textureFormat);
/// Bytes of mip `mip` (width and height shifted right by it, each at least 1).
uint64_t ComputeMipLevelByteSize(int32_t width, int32_t height, int32_t textureFormat, int32_t mip);
/// Bytes before mip `mip`: the sum of the levels above it.
uint64_t ComputeMipLevelOffset(int32_t width, int32_t height, int32_t textureFormat, int32_t mip);
/// Bytes of one texel block (one pixel when uncompressed) of the texture format; 0 without one.
uint32_t TextureFormatBlockBytes(int32_t textureFormat);
