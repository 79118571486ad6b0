/*
 * Converts images on the CPU by one of three routes: a raw copy when the formats match, a DXT1
 * decode into 8-bit RGBA, or a pixel-by-pixel conversion that passes through four floats. The
 * public functions check the format pair, work out the row pitches and hand over to ConvertRows,
 * which picks the route. ConvertsRows repeats that choice without touching pixels, so the two must
 * change together. There is no mutable state.
 */
#include "Runtime/GfxDevice/Formats/BuiltinImageConversion.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/GfxDevice/Formats/GraphicsFormatSizes.h"
#include "Runtime/GfxDevice/Formats/ImageView.h"
#include "Runtime/Math/HalfFloat.h"

namespace
{
constexpr int32_t kTextureFormatRGBA32 = 4;
constexpr int32_t kTextureFormatDXT1 = 10;

// The pixel layouts the per-pixel converter reads and writes; 8-bit RGBA and BGRA of either
// colour space share theirs.
enum class PixelLayout
{
    // Stands for block formats too, so the per-pixel path refuses them.
    kNone,
    kRGBA8,
    kBGRA8,
    kRGBAHalf,
    kRGBAFloat,
};

PixelLayout LayoutOf(GraphicsFormat format)
{
    switch (format)
    {
    case kFormatR8G8B8A8_UNorm:
    case kFormatR8G8B8A8_SRGB:
        return PixelLayout::kRGBA8;
    case kFormatB8G8R8A8_UNorm:
    case kFormatB8G8R8A8_SRGB:
        return PixelLayout::kBGRA8;
    case kFormatR16G16B16A16_SFloat:
        return PixelLayout::kRGBAHalf;
    case kFormatR32G32B32A32_SFloat:
        return PixelLayout::kRGBAFloat;
    default:
        return PixelLayout::kNone;
    }
}

// Gives 4 for kNone as well, so callers must rule that layout out first.
size_t PixelBytes(PixelLayout layout)
{
    return layout == PixelLayout::kRGBAHalf ? 8 : layout == PixelLayout::kRGBAFloat ? 16 : 4;
}

bool IsDXT1(GraphicsFormat format)
{
    return format == kFormatRGBA_DXT1_UNorm || format == kFormatRGBA_DXT1_SRGB;
}

uint8_t ToUnorm8(float value)
{
    // Written as a negated comparison so that NaN also ends here as 0 instead of reaching lround.
    if (!(value > 0.0f))
        return 0;
    if (value >= 1.0f)
        return 255;
    // Rounds to nearest rather than truncating: 0.5 gives 127.5 and is stored as 128.
    return static_cast<uint8_t>(std::lround(value * 255.0f));
}

// Fills rgba in red, green, blue, alpha order whatever the layout's byte order. 8-bit values are
// only scaled to 0..1; no sRGB curve is applied. The default case is the 16-byte float layout, as
// ConvertRows has already turned kNone away.
void ReadPixel(PixelLayout layout, const uint8_t* pixel, float rgba[4])
{
    switch (layout)
    {
    case PixelLayout::kRGBA8:
        for (int c = 0; c < 4; ++c)
            rgba[c] = pixel[c] / 255.0f;
        break;
    case PixelLayout::kBGRA8:
        rgba[0] = pixel[2] / 255.0f;
        rgba[1] = pixel[1] / 255.0f;
        rgba[2] = pixel[0] / 255.0f;
        rgba[3] = pixel[3] / 255.0f;
        break;
    case PixelLayout::kRGBAHalf:
        for (int c = 0; c < 4; ++c)
        {
            uint16_t half;
            // Copied bytewise because a row pitch need not keep pixels aligned for a 16-bit read.
            std::memcpy(&half, pixel + 2 * c, 2);
            rgba[c] = HalfToFloat(half);
        }
        break;
    default:
        std::memcpy(rgba, pixel, 16);
        break;
    }
}

// The inverse of ReadPixel. The 8-bit layouts clamp to 0..1, while half and float keep values
// outside that range, so high-range data is cut only when it goes to 8 bits.
void WritePixel(PixelLayout layout, const float rgba[4], uint8_t* pixel)
{
    switch (layout)
    {
    case PixelLayout::kRGBA8:
        for (int c = 0; c < 4; ++c)
            pixel[c] = ToUnorm8(rgba[c]);
        break;
    case PixelLayout::kBGRA8:
        pixel[0] = ToUnorm8(rgba[2]);
        pixel[1] = ToUnorm8(rgba[1]);
        pixel[2] = ToUnorm8(rgba[0]);
        pixel[3] = ToUnorm8(rgba[3]);
        break;
    case PixelLayout::kRGBAHalf:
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

// 5- and 6-bit channels widen by repeating their top bits, so 0 and full scale stay exact.
void ExpandRGB565(uint16_t color, uint8_t* rgb)
{
    const uint32_t r = (color >> 11) & 0x1F;
    const uint32_t g = (color >> 5) & 0x3F;
    const uint32_t b = color & 0x1F;
    rgb[0] = uint8_t((r << 3) | (r >> 2));
    rgb[1] = uint8_t((g << 2) | (g >> 4));
    rgb[2] = uint8_t((b << 3) | (b >> 2));
}

// Texel coordinates count in size_t: a width or height near the int range has block rows and
// columns whose first texel is past it. Blocks over the image's edge keep only the texels inside.
void DecodeDXT1Rows(const uint8_t* source, size_t sourcePitch, uint8_t* destination, size_t destinationPitch, size_t width,
    size_t height)
{
    // Rounds up to whole blocks: a width of 5 gives 2 blocks, and the second one contributes a
    // single visible column.
    const size_t blocksWide = (width + 3) / 4;
    const size_t blocksHigh = (height + 3) / 4;
    uint8_t texels[16 * 4];
    for (size_t by = 0; by < blocksHigh; ++by)
    {
        for (size_t bx = 0; bx < blocksWide; ++bx)
        {
            // sourcePitch spans a row of blocks, not a row of texels, and a DXT1 block takes 8
            // bytes. On the output side a block is 4 texels of 4 bytes, hence the step of 16.
            DecodeDXT1Block(source + by * sourcePitch + bx * 8, texels);
            const size_t visible = std::min<size_t>(width - bx * 4, 4);
            for (size_t y = 0; y < 4 && by * 4 + y < height; ++y)
                std::memcpy(destination + (by * 4 + y) * destinationPitch + bx * 16, texels + y * 16, visible * 4);
        }
    }
}

// The one converter behind every member: width x height texels from one image into another, each
// addressed by its row pitch (a row of blocks for a block format). The pitches have been checked
// to hold a row.
bool ConvertRows(GraphicsFormat sourceFormat, const uint8_t* source, size_t sourcePitch, GraphicsFormat destinationFormat,
    uint8_t* destination, size_t destinationPitch, int32_t width, int32_t height)
{
    // The raw copy works in rows of blocks, so it also serves compressed formats: a height of 5
    // with blocks 4 high copies 2 rows.
    if (sourceFormat == destinationFormat)
    {
        const GraphicsFormatDesc& desc = GetGraphicsFormatDesc(sourceFormat);
        const size_t rowBytes = ComputeLevelSize(width, 1, sourceFormat);
        if (!IsValidGraphicsFormat(sourceFormat) || rowBytes == 0 || desc.blockHeight == 0)
            return false;
        const size_t rows = (size_t(height) + desc.blockHeight - 1) / desc.blockHeight;
        for (size_t row = 0; row < rows; ++row)
            std::memmove(destination + row * destinationPitch, source + row * sourcePitch, rowBytes);
        return true;
    }
    const PixelLayout to = LayoutOf(destinationFormat);
    // DXT1 goes into the RGBA order alone. With a BGRA destination it falls through and is refused
    // below, since LayoutOf knows no block formats.
    if (IsDXT1(sourceFormat) && to == PixelLayout::kRGBA8)
    {
        DecodeDXT1Rows(source, sourcePitch, destination, destinationPitch, size_t(width), size_t(height));
        return true;
    }
    const PixelLayout from = LayoutOf(sourceFormat);
    if (from == PixelLayout::kNone || to == PixelLayout::kNone)
        return false;
    const size_t fromBytes = PixelBytes(from);
    const size_t toBytes = PixelBytes(to);
    for (size_t y = 0; y < size_t(height); ++y)
    {
        const uint8_t* sourceLine = source + y * sourcePitch;
        uint8_t* destinationLine = destination + y * destinationPitch;
        for (size_t x = 0; x < size_t(width); ++x)
        {
            float rgba[4];
            ReadPixel(from, sourceLine + x * fromBytes, rgba);
            WritePixel(to, rgba, destinationLine + x * toBytes);
        }
    }
    return true;
}

// Whether a pair converts at all, before any pitch is trusted.
bool ConvertsRows(GraphicsFormat sourceFormat, GraphicsFormat destinationFormat)
{
    // Must accept the same pairs as the branches of ConvertRows.
    if (sourceFormat == destinationFormat)
        return IsValidGraphicsFormat(sourceFormat);
    const PixelLayout to = LayoutOf(destinationFormat);
    return (IsDXT1(sourceFormat) && to == PixelLayout::kRGBA8) || (LayoutOf(sourceFormat) != PixelLayout::kNone && to != PixelLayout::kNone);
}
} // namespace

// Initialised by position, so the order has to follow the members of ImageConversionServices.
const ImageConversionServices kBuiltinImageConversionServices = {
    &ConvertImageFormatBuiltin,
    &BlitImageBasicFormats,
    &CanDecodeCompressedBlocksBuiltin,
    &DecodeCompressedBlocksBuiltin,
};

void DecodeDXT1Block(const uint8_t* block, uint8_t* rgba)
{
    // The words are put together byte by byte in little-endian order, so neither the host's byte
    // order nor the block's alignment matters.
    const uint16_t color0 = uint16_t(block[0] | (block[1] << 8));
    const uint16_t color1 = uint16_t(block[2] | (block[3] << 8));
    const uint32_t indices = uint32_t(block[4]) | (uint32_t(block[5]) << 8) | (uint32_t(block[6]) << 16) | (uint32_t(block[7]) << 24);
    uint8_t palette[4][4];
    ExpandRGB565(color0, palette[0]);
    ExpandRGB565(color1, palette[1]);
    palette[0][3] = palette[1][3] = 255;
    for (int c = 0; c < 3; ++c)
    {
        const uint32_t a = palette[0][c];
        const uint32_t b = palette[1][c];
        // The order of the two raw 565 values selects the mode. With channel values 255 and 0 the
        // four-colour mode yields 170 and 85 in between; the other mode yields 127 and black.
        if (color0 > color1)
        {
            palette[2][c] = uint8_t((2 * a + b) / 3);
            palette[3][c] = uint8_t((a + 2 * b) / 3);
        }
        else
        {
            // Three colours and black.
            palette[2][c] = uint8_t((a + b) / 2);
            palette[3][c] = 0;
        }
    }
    // The engine's DXT1 formats carry no alpha: the three-colour mode's fourth entry is black.
    palette[2][3] = palette[3][3] = 255;
    // Two bits per texel, the first texel in the lowest bits: texel 5, second row and second
    // column, uses bits 10 and 11.
    for (int texel = 0; texel < 16; ++texel)
        std::memcpy(rgba + texel * 4, palette[(indices >> (2 * texel)) & 3], 4);
}

bool ConvertImageFormatBuiltin(GraphicsFormat sourceFormat, const void* source, GraphicsFormat destinationFormat,
    void* destination, int32_t width, int32_t height, int32_t depth)
{
    // Tested before the pair, so an empty image succeeds even for formats that do not convert.
    if (width <= 0 || height <= 0 || depth <= 0)
        return true;
    if (!ConvertsRows(sourceFormat, destinationFormat))
        return false;
    // Rows and slices are taken as tightly packed on both sides, each slice following the previous
    // one directly.
    const size_t sourcePitch = ComputeLevelSize(width, 1, sourceFormat);
    const size_t destinationPitch = ComputeLevelSize(width, 1, destinationFormat);
    const size_t sourceSlice = ComputeLevelSize(width, height, sourceFormat);
    const size_t destinationSlice = ComputeLevelSize(width, height, destinationFormat);
    for (int32_t slice = 0; slice < depth; ++slice)
        if (!ConvertRows(sourceFormat, static_cast<const uint8_t*>(source) + size_t(slice) * sourceSlice, sourcePitch,
                destinationFormat, static_cast<uint8_t*>(destination) + size_t(slice) * destinationSlice, destinationPitch, width, height))
            return false;
    return true;
}

bool BlitImageBasicFormats(const ImageView& destination, const ImageView& source)
{
    if (destination.data == nullptr || source.data == nullptr)
        return false;
    // Copies the common top-left part when the sizes differ; texels of a larger destination
    // outside it stay untouched.
    const int32_t width = std::min(destination.width, source.width);
    const int32_t height = std::min(destination.height, source.height);
    if (width <= 0 || height <= 0)
        return true;
    // Colour space 0 on both sides: views carry a texture format without a colour space, and the
    // bytes are taken as they are.
    const GraphicsFormat from = GetGraphicsFormatForTextureFormat(source.format, 0);
    const GraphicsFormat to = GetGraphicsFormatForTextureFormat(destination.format, 0);
    const uint64_t sourceRow = RowByteSizeOfFormat(width, source.format);
    const uint64_t destinationRow = RowByteSizeOfFormat(width, destination.format);
    // A negative pitch is raised to 0 first, so it fails the comparison instead of turning into a
    // huge unsigned number.
    if (sourceRow == 0 || destinationRow == 0 || sourceRow > uint64_t(std::max(source.rowBytes, 0)) ||
        destinationRow > uint64_t(std::max(destination.rowBytes, 0)) || !ConvertsRows(from, to))
        return false;
    return ConvertRows(from, static_cast<const uint8_t*>(source.data), size_t(source.rowBytes), to,
        static_cast<uint8_t*>(destination.data), size_t(destination.rowBytes), width, height);
}

bool CanDecodeCompressedBlocksBuiltin(int32_t sourceFormat, int32_t destinationFormat)
{
    return sourceFormat == kTextureFormatDXT1 && destinationFormat == kTextureFormatRGBA32;
}

bool DecodeCompressedBlocksBuiltin(int32_t sourceFormat, int32_t destinationFormat, int32_t width, int32_t height,
    const void* source, int32_t destinationWidth, int32_t destinationHeight, void* destination)
{
    if (!CanDecodeCompressedBlocksBuiltin(sourceFormat, destinationFormat) || source == nullptr || destination == nullptr)
        return false;
    const int32_t visibleWidth = std::min(width, destinationWidth);
    const int32_t visibleHeight = std::min(height, destinationHeight);
    if (visibleWidth <= 0 || visibleHeight <= 0)
        return true;
    // The source pitch comes from the level's full width, not the visible part. A level 64 wide
    // decoded into 10 columns reads 3 blocks of each row but still steps over all 16.
    return ConvertRows(kFormatRGBA_DXT1_UNorm, static_cast<const uint8_t*>(source),
        ComputeLevelSize(width, 1, kFormatRGBA_DXT1_UNorm), kFormatR8G8B8A8_UNorm, static_cast<uint8_t*>(destination),
        size_t(destinationWidth) * 4, visibleWidth, visibleHeight);
}
