/*
 * Converts texel images through a replaceable hook, which starts out as the built-in converter.
 * ConvertImageFormat calls the hook and, when it refuses a pair, zero-fills the destination and
 * logs an error. The built-in converter copies equal formats and decodes DXT1 slice by slice and
 * block by block into RGBA8. The hook slot is the only state the functions share.
 */
#include "Runtime/GfxDevice/ImageFormatConversion.h"

#include <cstring>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Services/SeamSlot.h"
#include "Runtime/GfxDevice/GraphicsFormatSizes.h"
#include "Runtime/Memory/Text/FormatString.h"

namespace
{
constinit SeamSlot<ConvertImageFormatHook> gConvertImageFormatHook {&ConvertImageFormatBuiltin};

bool IsDXT1(GraphicsFormat format)
{
    return format == kFormatRGBA_DXT1_UNorm || format == kFormatRGBA_DXT1_SRGB;
}

bool IsRGBA8(GraphicsFormat format)
{
    return format == kFormatR8G8B8A8_UNorm || format == kFormatR8G8B8A8_SRGB;
}

// 5- and 6-bit channels widen by repeating their top bits, so 0 and full scale stay exact.
void ExpandRGB565(uint16_t color, uint8_t* rgb)
{
    // Example: red 16 widens to (16 << 3) | (16 >> 2) = 132, and green 32 to (32 << 2) | (32 >> 4)
    // = 130.
    const uint32_t r = (color >> 11) & 0x1F;
    const uint32_t g = (color >> 5) & 0x3F;
    const uint32_t b = color & 0x1F;
    rgb[0] = uint8_t((r << 3) | (r >> 2));
    rgb[1] = uint8_t((g << 2) | (g >> 4));
    rgb[2] = uint8_t((b << 3) | (b >> 2));
}

// Texel coordinates count in size_t: a width or height near the int range has block rows and
// columns whose first texel is past it.
void DecodeDXT1Image(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height)
{
    const size_t w = size_t(width), h = size_t(height);
    const size_t blocksWide = (w + 3) / 4;
    const size_t blocksHigh = (h + 3) / 4;
    uint8_t texels[16 * 4];
    for (size_t by = 0; by < blocksHigh; ++by)
    {
        for (size_t bx = 0; bx < blocksWide; ++bx)
        {
            DecodeDXT1Block(source, texels);
            // The source advances a whole block even when the image's edge cuts it, because the
            // blocks are stored complete.
            source += 8;
            // Blocks over the image's edge keep only the texels inside it.
            const size_t visible = w - bx * 4 < 4 ? w - bx * 4 : 4;
            // With w = 6 the second block copies 2 texels per row, starting at column 4. Rows at
            // or below h are dropped, so nothing is written past the tightly packed destination.
            for (size_t y = 0; y < 4 && by * 4 + y < h; ++y)
                std::memcpy(destination + ((by * 4 + y) * w + bx * 4) * 4, texels + y * 16, visible * 4);
        }
    }
}
} // namespace

void SetConvertImageFormatHook(ConvertImageFormatHook hook)
{
    gConvertImageFormatHook.Set(hook);
}

void DecodeDXT1Block(const uint8_t* block, uint8_t* rgba)
{
    // The block is little-endian; putting it together from bytes gives the same values on every
    // host and needs no alignment.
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
        // The order of the two packed colours selects the mode, so the 16-bit values are compared,
        // not the widened ones. For channel values 255 and 0 the four-colour mode gives 170 and
        // 85, the other mode 127 and 0.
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
    // Texel 0 sits in the lowest two bits: a low index byte of 0xE4 gives the first row palette
    // entries 0, 1, 2 and 3.
    for (int texel = 0; texel < 16; ++texel)
        std::memcpy(rgba + texel * 4, palette[(indices >> (2 * texel)) & 3], 4);
}

bool ConvertImageFormatBuiltin(GraphicsFormat sourceFormat, const void* source, GraphicsFormat destinationFormat,
    void* destination, int32_t width, int32_t height, int32_t depth)
{
    // An empty image succeeds for every pair of formats, and neither pointer is touched.
    if (width <= 0 || height <= 0 || depth <= 0)
        return true;
    // The validity test keeps two equal but meaningless format numbers from counting as a
    // successful copy. The buffers must not overlap.
    if (sourceFormat == destinationFormat && IsValidGraphicsFormat(sourceFormat))
    {
        std::memcpy(destination, source, ComputeImageSize(width, height, depth, sourceFormat));
        return true;
    }
    // Linear and sRGB variants mix freely here: the stored channel values are decoded as they are,
    // with no gamma conversion.
    if (IsDXT1(sourceFormat) && IsRGBA8(destinationFormat))
    {
        // Slices lie back to back, each side with its own step: a 6 × 6 slice takes 2 × 2 blocks
        // or 32 bytes as DXT1, and 144 bytes as RGBA8.
        const size_t sourceLevel = ComputeLevelSize(width, height, sourceFormat);
        const size_t destinationLevel = ComputeLevelSize(width, height, destinationFormat);
        for (int32_t slice = 0; slice < depth; ++slice)
            DecodeDXT1Image(static_cast<const uint8_t*>(source) + size_t(slice) * sourceLevel,
                static_cast<uint8_t*>(destination) + size_t(slice) * destinationLevel, width, height);
        return true;
    }
    return false;
}

bool ConvertImageFormat(GraphicsFormat sourceFormat, const void* source, GraphicsFormat destinationFormat,
    void* destination, int32_t width, int32_t height, int32_t depth)
{
    if (gConvertImageFormatHook.Get()(sourceFormat, source, destinationFormat, destination, width, height, depth))
        return true;
    // The size comes from the destination format; where that format has no blocks it is 0 and
    // nothing is written.
    std::memset(destination, 0, ComputeImageSize(width, height, depth, destinationFormat));
    const core::string message = FormatString("ConvertImageFormat: no conversion from graphics format %d to graphics format %d",
        int32_t(sourceFormat), int32_t(destinationFormat));
    ReportLogEntry(message.c_str(), 0, __FILE__, __LINE__, kLogModeError);
    return false;
}

void ReportFormatDecompression(GraphicsFormat format)
{
    // A missing or empty name becomes "This", so the message still reads as a sentence and the
    // number identifies the format.
    const char* name = GetGraphicsFormatDesc(format).name;
    const core::string message = FormatString("%s texture format (graphics format %d) is not supported on this device; the texture is decompressed",
        name != nullptr && name[0] != '\0' ? name : "This", int32_t(format));
    ReportLogEntry(message.c_str(), 0, __FILE__, __LINE__, kLogModeWarning);
}
