/*
 * Works directly on pixel and block memory. The three row passes share ForEachPixel, which clips a
 * slice to its image and hands every ARGBFloat pixel to a small function that rewrites it in
 * place; jobs over disjoint slices therefore touch no common pixel. The block routines derive
 * their row sizes from the format's block size and extent, and expect block rows without padding
 * on both sides.
 */
#include "Runtime/Rendering/Textures/ImagePasses.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/GfxDevice/Formats/ImageView.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
constexpr float kLinearScale = 12.92f;
constexpr float kInverse24 = 0.41666666f;
constexpr float kInverse22 = 0.45454547f;
constexpr float kInverse22ForM = 0.45454544f;

// Rows outside the image are clipped away, and an image without data or of another format is
// skipped silently, so a pass can count on four floats at its pointer.
template<typename Pass>
void ForEachPixel(const ImageRowSlice& slice, Pass pass)
{
    const ImageView& image = *slice.image;
    if (image.data == nullptr || image.format != kTexFormatARGBFloat)
        return;
    const int32_t end = std::min(slice.endRow, image.height);
    for (int32_t y = std::max(slice.firstRow, 0); y < end; ++y)
    {
        auto* row = reinterpret_cast<float*>(static_cast<uint8_t*>(image.data) + int64_t(y) * image.rowBytes);
        for (int32_t x = 0; x < image.width; ++x)
            pass(row + 4 * int64_t(x)); // alpha, red, green, blue
    }
}

float LinearToGammaClamped(float c)
{
    return c > 1.0f ? 1.0f : LinearToGammaValue(c);
}

// Formats not listed count as 16 bytes here and as 4x4 in BlockExtent, so the result has a meaning
// only for block-compressed formats.
int64_t BlockBytes(int32_t format)
{
    switch (format)
    {
        case kTexFormatDXT1: case kTexFormatBC4: case kTexFormatETC1RGB: case kTexFormatATCRGB: case kTexFormatEACR:
        case kTexFormatEACRSigned: case kTexFormatETC2RGB: case kTexFormatETC2RGBPunchThrough:
            return 8;
        default:
            return 16;
    }
}

int64_t BlockExtent(int32_t format)
{
    switch (format)
    {
        case kTexFormatASTC5x5RGB: case kTexFormatASTC5x5RGBA: return 5;
        case kTexFormatASTC6x6RGB: case kTexFormatASTC6x6RGBA: return 6;
        case kTexFormatASTC8x8RGB: case kTexFormatASTC8x8RGBA: return 8;
        case kTexFormatASTC10x10RGB: case kTexFormatASTC10x10RGBA: return 10;
        case kTexFormatASTC12x12RGB: case kTexFormatASTC12x12RGBA: return 12;
        default: return 4;
    }
}

// Rounds up, so a partly covered block counts whole: 5 texels at extent 4 give (5 + 3) / 4 = 2
// blocks.
int64_t Blocks(int64_t texels, int64_t extent)
{
    return texels > 0 ? (texels + extent - 1) / extent : 0;
}
} // namespace

float LinearToGammaValue(float c)
{
    if (c <= 0.0f)
        return 0.0f;
    if (c <= 0.0031308f)
        return kLinearScale * c;
    if (c < 1.0f)
        return 1.055f * std::pow(c, kInverse24) - 0.055f;
    // Returned directly so that pow cannot round exact white. Above 1 the sRGB curve gives way to
    // a plain 1/2.2 power, which also passes through 1.
    if (c == 1.0f)
        return 1.0f;
    return std::pow(c, kInverse22);
}

float GammaToLinearValue(float c)
{
    if (c <= 0.04045f)
        return c / kLinearScale;
    if (c < 1.0f)
        return std::pow((c + 0.055f) / 1.055f, 2.4f);
    if (c == 1.0f)
        return 1.0f;
    return std::pow(c, 2.2f);
}

void ConvertRowsLinearToGamma(const ImageRowSlice* slices, uint32_t index)
{
    ForEachPixel(slices[index], [](float* p) {
        for (int i = 1; i < 4; ++i)
            p[i] = LinearToGammaValue(p[i]);
    });
}

void ConvertRowsGammaToLinear(const ImageRowSlice* slices, uint32_t index)
{
    ForEachPixel(slices[index], [](float* p) {
        for (int i = 1; i < 4; ++i)
            p[i] = GammaToLinearValue(p[i]);
    });
}

void EncodeRowsRGBM(const ImageRowSlice* slices, uint32_t index)
{
    ForEachPixel(slices[index], [](float* p) {
        const float r = GammaToLinearValue(p[1]), g = GammaToLinearValue(p[2]), b = GammaToLinearValue(p[3]);
        // The lower bound keeps d above zero for black pixels: 0.010022826 to the power 1/2.2 is
        // about 0.1234, times 51 is 6.29, and ceil makes M 7/255.
        const float largest = std::max({r, g, b, 0.010022826f});
        // Rounding up to a whole 1/255 keeps d from falling below the largest channel, so the
        // quotients stay within 1 apart from float error. A largest value of 1 gives M = 51/255 =
        // 0.2 and d = 1, which leaves the colour unscaled.
        const float m = std::ceil(std::pow(largest, kInverse22ForM) * 0.2f * 255.0f) / 255.0f;
        const float d = std::pow(5.0f * m, 2.2f);
        p[0] = m;
        p[1] = std::min(LinearToGammaClamped(r / d), 1.0f);
        p[2] = std::min(LinearToGammaClamped(g / d), 1.0f);
        p[3] = std::min(LinearToGammaClamped(b / d), 1.0f);
    });
}

void CopyBlockRowsInto(int32_t format, const void* source, int32_t sourceWidth, int32_t sourceHeight, void* destination,
    int32_t destinationWidth, int32_t destinationHeight, bool clearRest)
{
    const int64_t bytes = BlockBytes(format), g = BlockExtent(format);
    const int64_t sourceRow = Blocks(sourceWidth, g) * bytes;
    const int64_t destinationRow = Blocks(destinationWidth, g) * bytes;
    const int64_t sourceRows = Blocks(sourceHeight, g);
    const int64_t destinationRows = Blocks(destinationHeight, g);
    if (sourceRow > destinationRow || sourceRows > destinationRows)
        return; // the destination must be at least as large
    const auto* in = static_cast<const uint8_t*>(source);
    auto* out = static_cast<uint8_t*>(destination);
    for (int64_t row = 0; row < sourceRows; ++row)
    {
        // For a 6x6 DXT1 image going into 16x16, two rows of 2 x 8 = 16 bytes land at 32-byte
        // steps; clearRest then zeroes 16 bytes after each and the 64 bytes of the two rows below.
        std::memcpy(out + row * destinationRow, in + row * sourceRow, size_t(sourceRow));
        if (clearRest)
            std::memset(out + row * destinationRow + sourceRow, 0, size_t(destinationRow - sourceRow));
    }
    if (clearRest)
        std::memset(out + sourceRows * destinationRow, 0, size_t((destinationRows - sourceRows) * destinationRow));
}

void ExpandDXT1ToDXT5(const void* source, int32_t width, int32_t height, void* destination, int32_t destinationWidth)
{
    const int64_t across = Blocks(width, 4), down = Blocks(height, 4);
    const int64_t destinationRow = Blocks(destinationWidth, 4) * 16;
    const auto* in = static_cast<const uint8_t*>(source);
    auto* out = static_cast<uint8_t*>(destination);
    for (int64_t row = 0; row < down; ++row)
        for (int64_t block = 0; block < across; ++block)
        {
            uint8_t* target = out + row * destinationRow + block * 16;
            // Eight 0xFF bytes are the alpha endpoints 255 and 255 with every index 7, which
            // decodes to 255 when the first endpoint is not greater than the second.
            std::memset(target, 0xFF, 8);
            std::memcpy(target + 8, in + (row * across + block) * 8, 8);
        }
}

void ExpandPackedNormals(uint8_t* pixels, uint64_t count)
{
    for (uint64_t i = 0; i < count; ++i, pixels += 4)
    {
        const float x = 2.0f * pixels[3] / 255.0f - 1.0f;
        const float y = 2.0f * pixels[1] / 255.0f - 1.0f;
        const float square = 1.0f - x * x - y * y;
        const float z = square < 0.0f ? 0.0f : std::sqrt(square);
        // x has to move to red before alpha is overwritten below.
        pixels[0] = pixels[3];
        pixels[2] = uint8_t(std::min(255.0f, z * 255.0f));
        pixels[3] = 255;
    }
}

void ExpandPackedNormals(const ImageView& image)
{
    if (image.data == nullptr || image.format != kTexFormatRGBA32)
        return;
    // Going row by row leaves padding bytes alone and follows negative row bytes.
    for (int32_t y = 0; y < image.height; ++y)
        ExpandPackedNormals(static_cast<uint8_t*>(image.data) + int64_t(y) * image.rowBytes, uint64_t(image.width));
}
