#pragma once
// The catalogue of texture formats, render-texture colour formats and depth-buffer formats, and
// the byte-size rules of texture images stored in files. Pure functions of their arguments, any
// thread.
#include <cstdint>

/// Texture formats: 1 to 36 and 41 to 63 may be stored by textures; 1000 to 1002 exist only for
/// pixel data in memory.
enum TextureFormat : int32_t
{
    kTexFormatNone = 0,
    kTexFormatAlpha8 = 1,
    kTexFormatARGB4444 = 2,
    kTexFormatRGB24 = 3,
    kTexFormatRGBA32 = 4,
    kTexFormatARGB32 = 5,
    kTexFormatARGBFloat = 6,
    kTexFormatRGB565 = 7,
    kTexFormatBGR24 = 8,
    kTexFormatAlpha16 = 9,
    kTexFormatDXT1 = 10,
    kTexFormatDXT3 = 11,
    kTexFormatDXT5 = 12,
    kTexFormatRGBA4444 = 13,
    kTexFormatBGRA32 = 14,
    kTexFormatRHalf = 15,
    kTexFormatRGHalf = 16,
    kTexFormatRGBAHalf = 17,
    kTexFormatRFloat = 18,
    kTexFormatRGFloat = 19,
    kTexFormatRGBAFloat = 20,
    kTexFormatYUV422 = 21,
    kTexFormatRGB9E5 = 22,
    kTexFormatRGBFloat = 23,
    kTexFormatBC6H = 24,
    kTexFormatBC7 = 25,
    kTexFormatBC4 = 26,
    kTexFormatBC5 = 27,
    kTexFormatCrunchedDXT1 = 28,
    kTexFormatCrunchedDXT5 = 29,
    kTexFormatPVRTC2RGB = 30,
    kTexFormatPVRTC2RGBA = 31,
    kTexFormatPVRTC4RGB = 32,
    kTexFormatPVRTC4RGBA = 33,
    kTexFormatETC1RGB = 34,
    kTexFormatATCRGB = 35,
    kTexFormatATCRGBA = 36,
    kTexFormatEACR = 41,
    kTexFormatEACRSigned = 42,
    kTexFormatEACRG = 43,
    kTexFormatEACRGSigned = 44,
    kTexFormatETC2RGB = 45,
    kTexFormatETC2RGBPunchThrough = 46,
    kTexFormatETC2RGBA = 47,
    kTexFormatASTC4x4RGB = 48,
    kTexFormatASTC5x5RGB = 49,
    kTexFormatASTC6x6RGB = 50,
    kTexFormatASTC8x8RGB = 51,
    kTexFormatASTC10x10RGB = 52,
    kTexFormatASTC12x12RGB = 53,
    kTexFormatASTC4x4RGBA = 54,
    kTexFormatASTC5x5RGBA = 55,
    kTexFormatASTC6x6RGBA = 56,
    kTexFormatASTC8x8RGBA = 57,
    kTexFormatASTC10x10RGBA = 58,
    kTexFormatASTC12x12RGBA = 59,
    kTexFormatETC1RGB3DS = 60,
    kTexFormatETC1RGBA3DS = 61,
    kTexFormatRG16 = 62,
    kTexFormatR8 = 63,
    kTexFormatABGR32 = 1000,
    kTexFormatLuminance8 = 1001,
    kTexFormatARGB1555 = 1002,
};

/// Colour formats of render textures; kRTFormatCount means none.
enum RenderTextureFormat : int32_t
{
    kRTFormatColor8888 = 0,
    kRTFormatDepth = 1,
    kRTFormatColorHalf4 = 2,
    kRTFormatShadowMap = 3,
    kRTFormatColor565 = 4,
    kRTFormatColor4444 = 5,
    kRTFormatColor1555 = 6,
    kRTFormatDefaultColor = 7,
    kRTFormatColor2101010 = 8,
    kRTFormatDefaultHighRange = 9,
    kRTFormatColorUNorm16x4 = 10,
    kRTFormatColorFloat4 = 11,
    kRTFormatColorFloat2 = 12,
    kRTFormatColorHalf2 = 13,
    kRTFormatColorFloat1 = 14,
    kRTFormatColorHalf1 = 15,
    kRTFormatColorUNorm8x1 = 16,
    kRTFormatColorInt4 = 17,
    kRTFormatColorInt2 = 18,
    kRTFormatColorInt1 = 19,
    kRTFormatColorBGRA8888 = 20,
    kRTFormatVideoTarget = 21,
    kRTFormatColorFloat111110 = 22,
    kRTFormatColorUNorm16x2 = 23,
    kRTFormatColorUShort4 = 24,
    kRTFormatColorUNorm8x2 = 25,
    kRTFormatColorBGRA10XR = 26,
    kRTFormatColorBGR10XR = 27,
    kRTFormatCount = 28,
};

enum DepthBufferFormat : int32_t
{
    kDepthFormatNone = 0,
    kDepthFormat16 = 1,
    kDepthFormat24 = 2,
};

enum TextureColorSpace : int32_t
{
    kTexColorSpaceLinear = 0,
    kTexColorSpaceSRGB = 1,
};

bool IsValidTextureFormat(int32_t format);
/// Bytes of one pixel; 0 for block formats and format 0.
int32_t BytesPerPixelOfFormat(int32_t format);
/// width x bytes per pixel (0 for block formats).
int32_t RowByteSizeOfTextureFormat(int32_t width, int32_t format);
/// Bytes of one image as texture data stores it: whole blocks for the DXT, BC, ATC and ASTC
/// formats; PVRTC, ETC and EAC clamped to their smallest image but not made up to whole blocks.
uint64_t ImageByteSizeOfFormat(int32_t width, int32_t height, int32_t format);
int32_t FormatBlockDimension(int32_t format);
int32_t FormatSizeGranularity(int32_t format);
int32_t FormatSizeGranularityHeight(int32_t format);
bool FormatHasAlpha(int32_t format);
bool FormatIsHalf(int32_t format);
bool FormatIsFloat(int32_t format);
bool FormatIsHighRange(int32_t format);
int32_t FormatWithAlpha(int32_t format);
/// Whether a render target reads back into this format on the device of `renderer`.
bool FormatSupportsReadPixels(int32_t format, int32_t renderer);
const char* GetTextureFormatName(int32_t format);
const char* GetTextureFormatFamilyName(int32_t format);
const char* GetColorSpaceName(int32_t colorSpace);

bool RenderFormatIsDepth(int32_t format);
bool RenderFormatIsHalf(int32_t format);
bool RenderFormatIsFloat(int32_t format);
bool RenderFormatIsFloat32(int32_t format);
