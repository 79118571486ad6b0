/*
 * Copies or converts the overlapping area of one image into another, and hands the decoding of
 * compressed blocks to a replaceable service. BlitImage and DecodeCompressedBlocksToRGBA look up a
 * table of function pointers on each call; it starts with the basic blit and no decoder. The basic
 * blit moves whole rows when the formats match, and otherwise takes each pixel through four
 * floats. The overload with a position clips both images to their overlap first and then goes the
 * same way. An empty overlap counts as success, while false reports missing data, a missing
 * service or an image the blit refuses.
 */
#include "Runtime/GfxDevice/BlitImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Services/SeamSlot.h"
#include "Runtime/GfxDevice/ImageView.h"
#include "Runtime/Math/HalfFloat.h"

namespace
{
// The values are compared with ImageView's format field, so they must stay equal to the format
// numbers used there.
enum BasicBlitFormat : int32_t
{
    kBasicBlitRGBA32 = 4,
    kBasicBlitBGRA32 = 14,
    kBasicBlitRGBAHalf = 17,
    kBasicBlitRGBAFloat = 20,
};

// Must be passed before the pixel functions are called, because their default case treats any
// other format as four floats. A new format needs a case in both of them as well as an entry here.
bool IsBasicBlitFormat(int32_t format)
{
    return format == kBasicBlitRGBA32 || format == kBasicBlitBGRA32 || format == kBasicBlitRGBAHalf ||
        format == kBasicBlitRGBAFloat;
}

float BasicBlitHalfToFloat(uint16_t half)
{
    const uint32_t sign = uint32_t(half & 0x8000u) << 16;
    const uint32_t exponent = (half >> 10) & 0x1Fu;
    const uint32_t mantissa = half & 0x3FFu;
    // A normal half only needs its exponent moved from bias 15 to bias 127, hence the 112: 0x3C00
    // has exponent 15, becomes 127 and gives 1.0. Exponent 31 maps to 255 with the mantissa kept,
    // so infinities and NaNs survive.
    uint32_t bits;
    if (exponent == 0x1F)
        bits = sign | 0x7F800000u | (mantissa << 13);
    else if (exponent != 0)
        bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
    else if (mantissa == 0)
        bits = sign;
    else
    {
        // A subnormal half is a normal float: shift the mantissa up to its leading one.
        uint32_t shifted = mantissa;
        // 113 is the float exponent of the smallest normal half, and each shift lowers it by one.
        // For 0x0200 one shift gives 112, which is 2 to the power -15. The loop ends because the
        // mantissa is not zero here.
        uint32_t e = 113;
        while (!(shifted & 0x400u))
        {
            shifted <<= 1;
            --e;
        }
        bits = sign | (e << 23) | ((shifted & 0x3FFu) << 13);
    }
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

uint8_t BasicBlitToUnorm8(float value)
{
    // Written as a negated test so that NaN also becomes 0 and never reaches lround.
    if (!(value > 0.0f))
        return 0;
    if (value >= 1.0f)
        return 255;
    // Rounds to the nearest step, with halves going up: 0.5 gives 127.5 and so 128.
    return static_cast<uint8_t>(std::lround(value * 255.0f));
}

void ReadBasicPixel(int32_t format, const uint8_t* pixel, float rgba[4])
{
    switch (format)
    {
    case kBasicBlitRGBA32:
        for (int c = 0; c < 4; ++c)
            rgba[c] = pixel[c] / 255.0f;
        break;
    case kBasicBlitBGRA32:
        // Blue is stored first in this format, so bytes 0 and 2 change places on the way to RGBA
        // order.
        rgba[0] = pixel[2] / 255.0f;
        rgba[1] = pixel[1] / 255.0f;
        rgba[2] = pixel[0] / 255.0f;
        rgba[3] = pixel[3] / 255.0f;
        break;
    case kBasicBlitRGBAHalf:
        for (int c = 0; c < 4; ++c)
        {
            uint16_t half;
            // Copied with memcpy because the pixel's address need not be aligned for a 16-bit
            // read.
            std::memcpy(&half, pixel + 2 * c, 2);
            rgba[c] = BasicBlitHalfToFloat(half);
        }
        break;
    default:
        std::memcpy(rgba, pixel, 16);
        break;
    }
}

// The 8-bit formats clamp to the range 0 to 1, so a float of 2.0 is stored as 255. The float
// format keeps such values unchanged.
void WriteBasicPixel(int32_t format, const float rgba[4], uint8_t* pixel)
{
    switch (format)
    {
    case kBasicBlitRGBA32:
        for (int c = 0; c < 4; ++c)
            pixel[c] = BasicBlitToUnorm8(rgba[c]);
        break;
    case kBasicBlitBGRA32:
        pixel[0] = BasicBlitToUnorm8(rgba[2]);
        pixel[1] = BasicBlitToUnorm8(rgba[1]);
        pixel[2] = BasicBlitToUnorm8(rgba[0]);
        pixel[3] = BasicBlitToUnorm8(rgba[3]);
        break;
    case kBasicBlitRGBAHalf:
        for (int c = 0; c < 4; ++c)
        {
            const uint16_t half = FloatToHalf(rgba[c]);
            std::memcpy(pixel + 2 * c, &half, 2);
        }
        break;
    default:
        std::memcpy(pixel, rgba, 16);
        break;
    }
}

const ImageConversionServices kBasicImageConversion = {&BlitImageBasicFormats, nullptr};
// Initialized at compile time, so a blit made from another file's static initializer already finds
// the basic table.
constinit SeamSlot<const ImageConversionServices*> g_ImageConversionServices{&kBasicImageConversion};
} // namespace

// The checks all come before the first write, so a false result leaves the destination untouched.
bool BlitImageBasicFormats(const ImageView& destination, const ImageView& source)
{
    if (destination.data == nullptr || source.data == nullptr)
        return false;
    const int32_t width = std::min(destination.width, source.width);
    const int32_t height = std::min(destination.height, source.height);
    if (width <= 0 || height <= 0)
        return true;
    const uint64_t sourceRow = RowByteSizeOfFormat(width, source.format);
    const uint64_t destinationRow = RowByteSizeOfFormat(width, destination.format);
    // A negative rowBytes counts as 0 and is refused here. Only the overlap's width has to fit:
    // 100 pixels of 4 bytes need a rowBytes of at least 400 on that side.
    if (sourceRow == 0 || destinationRow == 0 || sourceRow > uint64_t(std::max(source.rowBytes, 0)) ||
        destinationRow > uint64_t(std::max(destination.rowBytes, 0)))
        return false;
    const uint8_t* from = static_cast<const uint8_t*>(source.data);
    uint8_t* to = static_cast<uint8_t*>(destination.data);
    if (source.format == destination.format)
    {
        // Only the overlap's bytes are moved, so padding and pixels to the right of it keep their
        // values. memmove allows the two rows to overlap.
        for (int32_t y = 0; y < height; ++y)
            std::memmove(to + int64_t(y) * destination.rowBytes, from + int64_t(y) * source.rowBytes, sourceRow);
        return true;
    }
    if (!IsBasicBlitFormat(source.format) || !IsBasicBlitFormat(destination.format))
        return false;
    const uint32_t sourcePixel = TextureFormatBlockBytes(source.format);
    const uint32_t destinationPixel = TextureFormatBlockBytes(destination.format);
    for (int32_t y = 0; y < height; ++y)
    {
        // The row offset is computed in 64 bits, since 40,000 rows of 65,536 bytes already exceed
        // a 32-bit int.
        const uint8_t* sourceLine = from + int64_t(y) * source.rowBytes;
        uint8_t* destinationLine = to + int64_t(y) * destination.rowBytes;
        for (int32_t x = 0; x < width; ++x)
        {
            float rgba[4];
            ReadBasicPixel(source.format, sourceLine + size_t(x) * sourcePixel, rgba);
            WriteBasicPixel(destination.format, rgba, destinationLine + size_t(x) * destinationPixel);
        }
    }
    return true;
}

// Only the pointer is handed over, so the table must stay alive while it is installed. It must not
// be null when a blit or decode runs, because the getter dereferences it.
void SetImageConversionServices(const ImageConversionServices* services)
{
    g_ImageConversionServices.Set(services);
}

const ImageConversionServices& GetImageConversionServices()
{
    return *g_ImageConversionServices.Get();
}

bool BlitImage(const ImageView& destination, const ImageView& source)
{
    const ImageConversionServices& services = GetImageConversionServices();
    return services.blitImage != nullptr && services.blitImage(destination, source);
}

bool BlitImage(const ImageView& destination, const ImageView& source, int32_t x, int32_t y)
{
    if (x == 0 && y == 0)
        return BlitImage(destination, source);
    if (destination.data == nullptr || source.data == nullptr)
        return false;
    // The source's part that lands inside the destination, and where it lands.
    const int64_t skipX = x < 0 ? -int64_t(x) : 0;
    // The offsets are widened before they are negated, as the lowest 32-bit value has no positive
    // counterpart. For a source 10 wide, a destination 8 wide and x = -3, the skip is 3 and the
    // width 7, so columns 3 to 9 land on 0 to 6. With x = 5 the width is 3.
    const int64_t skipY = y < 0 ? -int64_t(y) : 0;
    const int64_t width = std::min<int64_t>(source.width - skipX, int64_t(destination.width) - std::max(x, 0));
    const int64_t height = std::min<int64_t>(source.height - skipY, int64_t(destination.height) - std::max(y, 0));
    if (width <= 0 || height <= 0)
        return true;
    // The casts lose nothing: a positive width and height mean that the skips lie inside the
    // source.
    const ImageView from = source.SubRect(int32_t(skipX), int32_t(skipY), int32_t(width), int32_t(height));
    const ImageView to = destination.SubRect(std::max(x, 0), std::max(y, 0), int32_t(width), int32_t(height));
    return from.data != nullptr && to.data != nullptr && BlitImage(to, from);
}

bool DecodeCompressedBlocksToRGBA(int32_t sourceFormat, int32_t destinationFormat, int32_t width, int32_t height,
    const void* source, int32_t destinationWidth, int32_t destinationHeight, void* destination)
{
    const ImageConversionServices& services = GetImageConversionServices();
    // Returns false while the installed table has no decoder, as with the basic one; otherwise the
    // arguments go through unchanged.
    return services.decodeCompressedBlocksToRGBA != nullptr &&
        services.decodeCompressedBlocksToRGBA(sourceFormat, destinationFormat, width, height, source, destinationWidth,
            destinationHeight, destination);
}
