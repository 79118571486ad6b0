#pragma once
// Single texels and rectangles of one image level given as raw memory (data, width, height,
// texture format; rows width x bytes per pixel apart): encoding a float colour into a texel,
// decoding a texel, repeat and clamp wrapping, bilinear sampling, and the checked rectangle reads
// and writes whose refusals scripts see as messages. Block-compressed levels of the decodable
// formats are read by decoding only the blocks asked for; they cannot be written. Any thread.
#include <cstdint>

struct FloatColorRGBA
{
    float r, g, b, a;
};

struct ByteColorRGBA
{
    uint8_t r, g, b, a;
};

struct ImageView;

/// Wraps c onto an axis of n texels: clamp, or repeat when `clamp` is false.
int32_t WrapTexelCoordinate(int64_t c, int32_t n, bool clamp);

/// Writes one texel; false (with the writer message) for a format without an encoding.
bool EncodeTexelFloat(void* texel, const FloatColorRGBA& color, int32_t format);
/// Reads one texel; (1, 1, 1, 1) and the reader message for a format without a decoding.
FloatColorRGBA DecodeTexelFloat(const void* texel, int32_t format);
ByteColorRGBA DecodeTexel32(const void* texel, int32_t format);
/// The same for `count` texels `strideBytes` apart (along a row or down a column), the format's
/// coding chosen once.
void DecodeTexelsFloat(const void* texels, int64_t count, int64_t strideBytes, int32_t format, FloatColorRGBA* colors);
void EncodeTexelsFloat(void* texels, int64_t count, int64_t strideBytes, const FloatColorRGBA* colors, int32_t format);

/// Wraps x and y, then writes the texel.
void SetTexel(const ImageView& view, int32_t x, int32_t y, bool clampU, bool clampV, const FloatColorRGBA& color);
FloatColorRGBA GetImageTexel(const void* data, int32_t width, int32_t height, int32_t format, bool clampU, bool clampV,
    int32_t x, int32_t y);
FloatColorRGBA SampleImageBilinear(const void* data, int32_t width, int32_t height, int32_t format, bool clampU,
    bool clampV, float u, float v);

/// Writes w x h colours (row order) at (x, y); false with the message of the first failed check.
/// Positions and sizes are compared in 64 bits, so no large value wraps past a check.
bool SetImageRectangle(void* data, int32_t width, int32_t height, int32_t format, int32_t x, int32_t y, int32_t w,
    int32_t h, int64_t colorCount, const FloatColorRGBA* colors);
bool GetImageRectangle(const void* data, int32_t width, int32_t height, int32_t format, int32_t x, int32_t y, int32_t w,
    int32_t h, FloatColorRGBA* destination);
bool GetImageRectangle32(const void* data, int32_t width, int32_t height, int32_t format, int32_t x, int32_t y,
    int32_t w, int32_t h, ByteColorRGBA* destination);

/// Decodes the blocks of a DXT, BC4-BC7 level that cover the rectangle into `region` (RGBA32, or
/// RGBAFloat for BC6H), whose first pixel is the top-left texel of the block holding (x, y); its
/// width in pixels is returned in regionWidth. False for other formats or a rectangle outside.
bool DecodeCompressedRegion(const void* data, int32_t width, int32_t height, int32_t format, int32_t x, int32_t y,
    int32_t w, int32_t h, void* region, int32_t& regionWidth);
/// Bytes DecodeCompressedRegion needs for that rectangle.
uint64_t CompressedRegionBytes(int32_t format, int32_t x, int32_t y, int32_t w, int32_t h);
