/*
 * Answers questions about texture formats, given as numbers, from a constant table with one row
 * per format. Most functions fetch a row through RowOf and fall back to a neutral answer when the
 * number lies outside the table. Byte sizes of compressed images are not in the table:
 * ImageByteSizeOfFormat computes them from block rules and uses bytes per pixel for the rest. The
 * render-texture predicates at the end compare against constants and do not touch the table.
 */
#include "Runtime/Rendering/Textures/TextureFormat.h"

#include <algorithm>

namespace
{
// Bits that are combined in FormatRow::properties, so each needs a power of two of its own and all
// have to fit in a uint8_t.
enum : uint8_t
{
    kAlpha = 1,
    kHalf = 2,
    kFloat = 4,
    kHighRange = 8,
    // Read by FormatBlockDimension alone. The crunched rows carry it, while the PVRTC and ASTC
    // rows do not.
    kBlock4 = 16,
};

struct FormatRow
{
    const char* name;
    const char* family;
    // 0 for compressed formats, whose texels have no whole byte size of their own.
    uint8_t bytesPerPixel;
    uint8_t granularityWidth;
    uint8_t granularityHeight;
    uint8_t properties;
    // 0 can serve as the marker because format 0 is not a valid format.
    int8_t withAlpha; // 0: the format itself
};

constexpr const char* kUnsupported = "Unsupported";
constexpr const char* kUncompressed = "Uncompressed";

// Rows 0..63; 37..40 are unassigned.
constexpr FormatRow kFormats[64] = {
    {kUnsupported, kUncompressed, 0, 1, 1, 0, 0},
    {"Alpha 8", kUncompressed, 1, 1, 1, kAlpha, 0},
    {"ARGB 16 bit", kUncompressed, 2, 1, 1, kAlpha, 0},
    {"RGB 24 bit", kUncompressed, 3, 1, 1, 0, kTexFormatARGB32},
    {"RGBA 32 bit", kUncompressed, 4, 1, 1, kAlpha, 0},
    {"ARGB 32 bit", kUncompressed, 4, 1, 1, kAlpha, 0},
    {"ARGB float", kUncompressed, 16, 1, 1, kAlpha | kFloat | kHighRange, 0},
    {"RGB 16 bit", kUncompressed, 2, 1, 1, 0, kTexFormatARGB4444},
    {"BGR 24 bit", kUncompressed, 3, 1, 1, 0, kTexFormatARGB32},
    {"Alpha 16 bit", kUncompressed, 2, 1, 1, kAlpha, 0},
    {"RGB Compressed DXT1", "DXT1", 0, 4, 4, kBlock4, kTexFormatDXT5},
    {"RGBA Compressed DXT3", "DXT3", 0, 4, 4, kAlpha | kBlock4, 0},
    {"RGBA Compressed DXT5", "DXT5", 0, 4, 4, kAlpha | kBlock4, 0},
    {"RGBA 16 bit", kUncompressed, 2, 1, 1, kAlpha, 0},
    {"BGRA 32 bit", kUncompressed, 4, 1, 1, kAlpha, 0},
    {"R Half", kUncompressed, 2, 1, 1, kHalf | kHighRange, 0},
    {"RG Half", kUncompressed, 4, 1, 1, kHalf | kHighRange, 0},
    {"RGBA Half", kUncompressed, 8, 1, 1, kAlpha | kHalf | kHighRange, 0},
    {"R Float", kUncompressed, 4, 1, 1, kFloat | kHighRange, 0},
    {"RG Float", kUncompressed, 8, 1, 1, kFloat | kHighRange, 0},
    {"RGBA Float", kUncompressed, 16, 1, 1, kAlpha | kFloat | kHighRange, 0},
    {kUnsupported, kUncompressed, 2, 1, 1, 0, 0},
    {kUnsupported, kUncompressed, 4, 1, 1, kHighRange, 0},
    {kUnsupported, kUncompressed, 12, 1, 1, kFloat | kHighRange, 0},
    {"RGB HDR Compressed BC6H", "BC6H", 0, 4, 4, kHighRange | kBlock4, 0},
    {"RGB(A) Compressed BC7", "BC7", 0, 4, 4, kAlpha | kBlock4, 0},
    {"R Compressed BC4", "BC4", 0, 4, 4, kBlock4, 0},
    {"RG Compressed BC5", "BC5", 0, 4, 4, kBlock4, 0},
    {"RGB Crunched DXT1", "Crunch", 0, 1, 1, kBlock4, 0},
    {"RGBA Crunched DXT5", "Crunch", 0, 1, 1, kAlpha | kBlock4, 0},
    {"RGB Compressed PVRTC 2 bits", "PVRTC", 0, 16, 8, 0, kTexFormatPVRTC2RGBA},
    {"RGBA Compressed PVRTC 2 bits", "PVRTC", 0, 16, 8, kAlpha, 0},
    {"RGB Compressed PVRTC 4 bits", "PVRTC", 0, 8, 8, 0, kTexFormatPVRTC4RGBA},
    {"RGBA Compressed PVRTC 4 bits", "PVRTC", 0, 8, 8, kAlpha, 0},
    {"RGB Compressed ETC 4 bits", "ETC1", 0, 4, 4, kBlock4, kTexFormatARGB4444},
    {"RGB Compressed ATC 4 bits", "ATC", 0, 4, 4, kBlock4, kTexFormatATCRGBA},
    {"RGBA Compressed ATC 8 bits", "ATC", 0, 4, 4, kAlpha | kBlock4, 0},
    {kUnsupported, kUncompressed, 0, 1, 1, 0, 0},
    {kUnsupported, kUncompressed, 0, 1, 1, 0, 0},
    {kUnsupported, kUncompressed, 0, 1, 1, 0, 0},
    {kUnsupported, kUncompressed, 0, 1, 1, 0, 0},
    {"11-bit R Compressed EAC 4 bit", "EAC", 0, 4, 4, kBlock4, 0},
    {"11-bit signed R Compressed EAC 4 bit", "EAC", 0, 4, 4, kBlock4, 0},
    {"11-bit RG Compressed EAC 8 bit", "EAC", 0, 4, 4, kBlock4, 0},
    {"11-bit signed RG Compressed EAC 8 bit", "EAC", 0, 4, 4, kBlock4, 0},
    {"RGB Compressed ETC2 4 bits", "ETC2", 0, 4, 4, kBlock4, kTexFormatETC2RGBA},
    {"RGB + 1-bit Alpha Compressed ETC2 4 bits", "ETC2", 0, 4, 4, kAlpha | kBlock4, 0},
    {"RGBA Compressed ETC2 8 bits", "ETC2", 0, 4, 4, kAlpha | kBlock4, 0},
    {"RGB Compressed ASTC 4x4 block", "ASTC", 0, 1, 1, 0, 0},
    {"RGB Compressed ASTC 5x5 block", "ASTC", 0, 1, 1, 0, 0},
    {"RGB Compressed ASTC 6x6 block", "ASTC", 0, 1, 1, 0, 0},
    {"RGB Compressed ASTC 8x8 block", "ASTC", 0, 1, 1, 0, 0},
    {"RGB Compressed ASTC 10x10 block", "ASTC", 0, 1, 1, 0, 0},
    {"RGB Compressed ASTC 12x12 block", "ASTC", 0, 1, 1, 0, 0},
    {"RGBA Compressed ASTC 4x4 block", "ASTC", 0, 1, 1, kAlpha, 0},
    {"RGBA Compressed ASTC 5x5 block", "ASTC", 0, 1, 1, kAlpha, 0},
    {"RGBA Compressed ASTC 6x6 block", "ASTC", 0, 1, 1, kAlpha, 0},
    {"RGBA Compressed ASTC 8x8 block", "ASTC", 0, 1, 1, kAlpha, 0},
    {"RGBA Compressed ASTC 10x10 block", "ASTC", 0, 1, 1, kAlpha, 0},
    {"RGBA Compressed ASTC 12x12 block", "ASTC", 0, 1, 1, kAlpha, 0},
    {"RGB Compressed ETC 4 bits (3DS)", "ETC1 (3DS)", 0, 8, 8, 0, kTexFormatETC1RGBA3DS},
    {"RGBA Compressed ETC 8 bits (3DS)", "ETC1 (3DS)", 0, 8, 8, kAlpha, 0},
    {kUnsupported, kUncompressed, 2, 1, 1, 0, 0},
    {kUnsupported, kUncompressed, 1, 1, 1, 0, 0},
};

// A row's position is its format number, so a row inserted or removed in the middle would shift
// the meaning of all later ones. Numbers inside the range that are unassigned still get a row;
// only numbers outside it give null.
const FormatRow* RowOf(int32_t format)
{
    return format >= 0 && format < 64 ? &kFormats[format] : nullptr;
}

// False for a number outside the table. A mask of several bits would match if any one of them is
// set.
bool HasProperty(int32_t format, uint8_t property)
{
    const FormatRow* row = RowOf(format);
    return row != nullptr && (row->properties & property) != 0;
}

// Division rounded up, so a partly filled block counts whole: 10 texels in blocks of 4 give 13 / 4
// = 3.
uint64_t Blocks(uint64_t texels, uint64_t extent)
{
    return (texels + extent - 1) / extent;
}
} // namespace

// The display name cannot replace this test: 21 to 23, 62 and 63 are valid here although their
// rows are named "Unsupported".
bool IsValidTextureFormat(int32_t format)
{
    return (format >= 1 && format <= 36) || (format >= 41 && format <= 63);
}

// Three formats are answered before the table is consulted. The result is 0 for compressed and
// unknown formats, so a caller must not divide by it unchecked.
int32_t BytesPerPixelOfFormat(int32_t format)
{
    switch (format)
    {
        case kTexFormatABGR32: return 4;
        case kTexFormatLuminance8: return 1;
        case kTexFormatARGB1555: return 2;
        default: break;
    }
    const FormatRow* row = RowOf(format);
    return row != nullptr ? row->bytesPerPixel : 0;
}

// Gives 0 for compressed formats, which have no size per texel row.
int32_t RowByteSizeOfTextureFormat(int32_t width, int32_t format)
{
    return width * BytesPerPixelOfFormat(format);
}

uint64_t ImageByteSizeOfFormat(int32_t width, int32_t height, int32_t format)
{
    // Widened before multiplying: 32768x32768 at 4 bytes per pixel is 4294967296 bytes, one more
    // than 32 bits can hold.
    const uint64_t w = uint64_t(int64_t(width));
    const uint64_t h = uint64_t(int64_t(height));
    switch (format)
    {
        case kTexFormatDXT1:
        case kTexFormatBC4:
        case kTexFormatATCRGB:
            // Blocks of 4x4 texels in 8 bytes: a 10x10 image needs 3 * 3 * 8 = 72 bytes, and a 1x1
            // mip still takes 8.
            return Blocks(w, 4) * Blocks(h, 4) * 8;
        case kTexFormatDXT3:
        case kTexFormatDXT5:
        case kTexFormatBC6H:
        case kTexFormatBC7:
        case kTexFormatBC5:
        case kTexFormatATCRGBA:
        case kTexFormatASTC4x4RGB:
        case kTexFormatASTC4x4RGBA:
            return Blocks(w, 4) * Blocks(h, 4) * 16;
        case kTexFormatASTC5x5RGB:
        case kTexFormatASTC5x5RGBA:
            // An ASTC block takes 16 bytes whatever its footprint, so larger footprints shrink the
            // image: 64x64 needs 4096 bytes with 4x4 blocks and 6 * 6 * 16 = 576 with 12x12.
            return Blocks(w, 5) * Blocks(h, 5) * 16;
        case kTexFormatASTC6x6RGB:
        case kTexFormatASTC6x6RGBA:
            return Blocks(w, 6) * Blocks(h, 6) * 16;
        case kTexFormatASTC8x8RGB:
        case kTexFormatASTC8x8RGBA:
            return Blocks(w, 8) * Blocks(h, 8) * 16;
        case kTexFormatASTC10x10RGB:
        case kTexFormatASTC10x10RGBA:
            return Blocks(w, 10) * Blocks(h, 10) * 16;
        case kTexFormatASTC12x12RGB:
        case kTexFormatASTC12x12RGBA:
            return Blocks(w, 12) * Blocks(h, 12) * 16;
        case kTexFormatPVRTC2RGB:
        case kTexFormatPVRTC2RGBA:
            // Two bits per texel with a smallest image of 16x8, so a 4x4 mip still takes 256 bits,
            // or 32 bytes. The + 7 rounds bits up to whole bytes.
            return (std::max<uint64_t>(w, 16) * std::max<uint64_t>(h, 8) * 2 + 7) / 8;
        case kTexFormatPVRTC4RGB:
        case kTexFormatPVRTC4RGBA:
            // Four bits per texel with a smallest image of 8x8, again 32 bytes.
            return (std::max<uint64_t>(w, 8) * std::max<uint64_t>(h, 8) * 4 + 7) / 8;
        case kTexFormatETC1RGB:
        case kTexFormatEACR:
        case kTexFormatEACRSigned:
        case kTexFormatETC2RGB:
        case kTexFormatETC2RGBPunchThrough:
        case kTexFormatETC1RGB3DS:
            // Four bits per texel; sides under 4 are raised to 4, so a 1x1 mip takes one 8-byte
            // block.
            return (std::max<uint64_t>(w, 4) * std::max<uint64_t>(h, 4) * 4 + 7) / 8;
        case kTexFormatEACRG:
        case kTexFormatEACRGSigned:
        case kTexFormatETC2RGBA:
        case kTexFormatETC1RGBA3DS:
            // One byte per texel, hence no further factor; the smallest image is 16 bytes.
            return std::max<uint64_t>(w, 4) * std::max<uint64_t>(h, 4);
        case kTexFormatYUV422:
            return 2 * w * h;
        default:
            // Formats with neither a case above nor a size per pixel, the crunched ones among
            // them, come out as 0.
            return h * uint64_t(int64_t(BytesPerPixelOfFormat(format))) * w;
    }
}

// An answer of 1 does not mean uncompressed: PVRTC and ASTC formats give 1 as well.
int32_t FormatBlockDimension(int32_t format)
{
    return HasProperty(format, kBlock4) ? 4 : 1;
}

// Has to be read together with the height: the 2-bit PVRTC formats have 16 by 8, while in the
// other rows both are equal.
int32_t FormatSizeGranularity(int32_t format)
{
    const FormatRow* row = RowOf(format);
    return row != nullptr ? row->granularityWidth : 1;
}

int32_t FormatSizeGranularityHeight(int32_t format)
{
    const FormatRow* row = RowOf(format);
    return row != nullptr ? row->granularityHeight : 1;
}

bool FormatHasAlpha(int32_t format)
{
    return HasProperty(format, kAlpha);
}

bool FormatIsHalf(int32_t format)
{
    return HasProperty(format, kHalf);
}

bool FormatIsFloat(int32_t format)
{
    return HasProperty(format, kFloat);
}

// Wider than half or float together: BC6H has this property but neither of those.
bool FormatIsHighRange(int32_t format)
{
    return HasProperty(format, kHighRange);
}

// RGB24 leads to ARGB32 and DXT1 to DXT5. A format without a counterpart comes back unchanged, as
// does an unknown number, so the result may still lack alpha.
int32_t FormatWithAlpha(int32_t format)
{
    const FormatRow* row = RowOf(format);
    return row != nullptr && row->withAlpha != 0 ? row->withAlpha : format;
}

// Alpha 8 is the one format whose answer depends on the renderer; for the others that argument is
// ignored.
bool FormatSupportsReadPixels(int32_t format, int32_t renderer)
{
    switch (format)
    {
        case kTexFormatRGB24:
        case kTexFormatRGBA32:
        case kTexFormatARGB32:
        case kTexFormatARGBFloat:
        case kTexFormatRGBAHalf:
        case kTexFormatRGBAFloat:
            return true;
        case kTexFormatAlpha8:
            return renderer == 8 || renderer == 11 || renderer == 16;
        default:
            return false;
    }
}

// Never null, so the result can go straight into a message.
const char* GetTextureFormatName(int32_t format)
{
    const FormatRow* row = RowOf(format);
    return row != nullptr ? row->name : kUnsupported;
}

// Numbers outside the table read "Uncompressed", just like the unassigned rows, so this says
// nothing about validity.
const char* GetTextureFormatFamilyName(int32_t format)
{
    const FormatRow* row = RowOf(format);
    return row != nullptr ? row->family : kUncompressed;
}

const char* GetColorSpaceName(int32_t colorSpace)
{
    switch (colorSpace)
    {
        case kTexColorSpaceLinear: return "Linear";
        case kTexColorSpaceSRGB: return "sRGB";
        default: return kUnsupported;
    }
}

bool RenderFormatIsDepth(int32_t format)
{
    return format == kRTFormatDepth || format == kRTFormatShadowMap;
}

bool RenderFormatIsHalf(int32_t format)
{
    return format == kRTFormatColorHalf4 || format == kRTFormatColorHalf2 || format == kRTFormatColorHalf1;
}

bool RenderFormatIsFloat32(int32_t format)
{
    return format == kRTFormatColorFloat4 || format == kRTFormatColorFloat2 || format == kRTFormatColorFloat1;
}

// The packed 111110 format is added here because it is in neither the half nor the 32-bit group.
bool RenderFormatIsFloat(int32_t format)
{
    return RenderFormatIsHalf(format) || RenderFormatIsFloat32(format) || format == kRTFormatColorFloat111110;
}
