#pragma once
// Graphics formats and their descriptors: the device-side catalogue of how a format's pixels are
// stored (block size and extent, component order and counts, kind of values), which format stands
// in for one that the device cannot use, and the fixed tables that tie texture, render-texture and
// depth-buffer formats to graphics formats. The textures subsystem sits above the device layer
// and both read this catalogue, so it lives here. Constant data, any thread.
#include <cstdint>

#include "Runtime/Memory/Containers/StringFwd.h" // core::string

/// A graphics format. 0 names no format and ends every fallback chain.
enum GraphicsFormat : int32_t
{
    kFormatNone = 0,
    kFormatR8_SRGB = 1,
    kFormatR8G8_SRGB = 2,
    kFormatR8G8B8_SRGB = 3,
    kFormatR8G8B8A8_SRGB = 4,
    kFormatR8_UNorm = 5,
    kFormatR8G8_UNorm = 6,
    kFormatR8G8B8_UNorm = 7,
    kFormatR8G8B8A8_UNorm = 8,
    kFormatR8_SNorm = 9,
    kFormatR8G8_SNorm = 10,
    kFormatR8G8B8_SNorm = 11,
    kFormatR8G8B8A8_SNorm = 12,
    kFormatR8_UInt = 13,
    kFormatR8G8_UInt = 14,
    kFormatR8G8B8_UInt = 15,
    kFormatR8G8B8A8_UInt = 16,
    kFormatR8_SInt = 17,
    kFormatR8G8_SInt = 18,
    kFormatR8G8B8_SInt = 19,
    kFormatR8G8B8A8_SInt = 20,
    kFormatR16_UNorm = 21,
    kFormatR16G16_UNorm = 22,
    kFormatR16G16B16_UNorm = 23,
    kFormatR16G16B16A16_UNorm = 24,
    kFormatR16_SNorm = 25,
    kFormatR16G16_SNorm = 26,
    kFormatR16G16B16_SNorm = 27,
    kFormatR16G16B16A16_SNorm = 28,
    kFormatR16_UInt = 29,
    kFormatR16G16_UInt = 30,
    kFormatR16G16B16_UInt = 31,
    kFormatR16G16B16A16_UInt = 32,
    kFormatR16_SInt = 33,
    kFormatR16G16_SInt = 34,
    kFormatR16G16B16_SInt = 35,
    kFormatR16G16B16A16_SInt = 36,
    kFormatR32_UInt = 37,
    kFormatR32G32_UInt = 38,
    kFormatR32G32B32_UInt = 39,
    kFormatR32G32B32A32_UInt = 40,
    kFormatR32_SInt = 41,
    kFormatR32G32_SInt = 42,
    kFormatR32G32B32_SInt = 43,
    kFormatR32G32B32A32_SInt = 44,
    kFormatR16_SFloat = 45,
    kFormatR16G16_SFloat = 46,
    kFormatR16G16B16_SFloat = 47,
    kFormatR16G16B16A16_SFloat = 48,
    kFormatR32_SFloat = 49,
    kFormatR32G32_SFloat = 50,
    kFormatR32G32B32_SFloat = 51,
    kFormatR32G32B32A32_SFloat = 52,
    kFormatR5G6B5_UNormPack16 = 53,
    kFormatR5G5B5A1_UNormPack16 = 54,
    kFormatR4G4B4A4_UNormPack16 = 55,
    kFormatA2B10G10R10_UNormPack32 = 56,
    kFormatA2B10G10R10_UIntPack32 = 57,
    kFormatA2B10G10R10_SIntPack32 = 58,
    kFormatE5B9G9R9_UFloatPack32 = 59,
    kFormatB10G11R11_UFloatPack32 = 60,
    kFormatA8_UNorm = 61,
    kFormatA16_UNorm = 62,
    kFormatB8G8R8_SRGB = 63,
    kFormatB8G8R8A8_SRGB = 64,
    kFormatB8G8R8_UNorm = 65,
    kFormatB8G8R8A8_UNorm = 66,
    kFormatB8G8R8_SNorm = 67,
    kFormatB8G8R8A8_SNorm = 68,
    kFormatB8G8R8_UInt = 69,
    kFormatB8G8R8A8_UInt = 70,
    kFormatB8G8R8_SInt = 71,
    kFormatB8G8R8A8_SInt = 72,
    kFormatB5G6R5_UNormPack16 = 73,
    kFormatB5G5R5A1_UNormPack16 = 74,
    kFormatB4G4R4A4_UNormPack16 = 75,
    kFormatA2R10G10B10_UNormPack32 = 76,
    kFormatA2R10G10B10_UIntPack32 = 77,
    kFormatA2R10G10B10_XRSRGBPack32 = 78,
    kFormatA2R10G10B10_XRUNormPack32 = 79,
    kFormatR10G10B10_XRSRGBPack32 = 80,
    kFormatR10G10B10_XRUNormPack32 = 81,
    kFormatA10R10G10B10_XRSRGBPack32 = 82,
    kFormatA10R10G10B10_XRUNormPack32 = 83,
    kFormatA8R8G8B8_SRGB = 84,
    kFormatA8R8G8B8_UNorm = 85,
    kFormatA32R32G32B32_SFloat = 86,
    kFormatD16_UNorm = 87,
    kFormatD24_UNorm = 88,
    kFormatD24_UNorm_S8_UInt = 89,
    kFormatD32_SFloat = 90,
    kFormatD32_SFloat_S8_UInt = 91,
    kFormatS8_UInt = 92,
    kFormatRGBA_DXT1_SRGB = 93,
    kFormatRGBA_DXT1_UNorm = 94,
    kFormatRGBA_DXT3_SRGB = 95,
    kFormatRGBA_DXT3_UNorm = 96,
    kFormatRGBA_DXT5_SRGB = 97,
    kFormatRGBA_DXT5_UNorm = 98,
    kFormatR_BC4_UNorm = 99,
    kFormatR_BC4_SNorm = 100,
    kFormatRG_BC5_UNorm = 101,
    kFormatRG_BC5_SNorm = 102,
    kFormatRGB_BC6H_UFloat = 103,
    kFormatRGB_BC6H_SFloat = 104,
    kFormatRGBA_BC7_SRGB = 105,
    kFormatRGBA_BC7_UNorm = 106,
    kFormatRGB_PVRTC_2Bpp_SRGB = 107,
    kFormatRGB_PVRTC_2Bpp_UNorm = 108,
    kFormatRGB_PVRTC_4Bpp_SRGB = 109,
    kFormatRGB_PVRTC_4Bpp_UNorm = 110,
    kFormatRGBA_PVRTC_2Bpp_SRGB = 111,
    kFormatRGBA_PVRTC_2Bpp_UNorm = 112,
    kFormatRGBA_PVRTC_4Bpp_SRGB = 113,
    kFormatRGBA_PVRTC_4Bpp_UNorm = 114,
    kFormatRGB_ATC_UNorm = 115,
    kFormatRGBA_ATC_UNorm = 116,
    kFormatRGB_ETC_UNorm = 117,
    kFormatRGB_ETC2_SRGB = 118,
    kFormatRGB_ETC2_UNorm = 119,
    kFormatRGB_A1_ETC2_SRGB = 120,
    kFormatRGB_A1_ETC2_UNorm = 121,
    kFormatRGBA_ETC2_SRGB = 122,
    kFormatRGBA_ETC2_UNorm = 123,
    kFormatR_EAC_UNorm = 124,
    kFormatR_EAC_SNorm = 125,
    kFormatRG_EAC_UNorm = 126,
    kFormatRG_EAC_SNorm = 127,
    kFormatRGBA_ASTC4X4_SRGB = 128,
    kFormatRGBA_ASTC4X4_UNorm = 129,
    kFormatRGBA_ASTC5X5_SRGB = 130,
    kFormatRGBA_ASTC5X5_UNorm = 131,
    kFormatRGBA_ASTC6X6_SRGB = 132,
    kFormatRGBA_ASTC6X6_UNorm = 133,
    kFormatRGBA_ASTC8X8_SRGB = 134,
    kFormatRGBA_ASTC8X8_UNorm = 135,
    kFormatRGBA_ASTC10X10_SRGB = 136,
    kFormatRGBA_ASTC10X10_UNorm = 137,
    kFormatRGBA_ASTC12X12_SRGB = 138,
    kFormatRGBA_ASTC12X12_UNorm = 139,
    kFormatYUV422 = 140,
    kFormatDefaultColor = 141,
    kFormatDefaultHighRange = 142,
    kFormatDefaultDepth = 143,
    kFormatDefaultShadowMap = 144,
    kFormatVideo = 145,
};

/// Number of graphics formats; every per-format table is this long.
constexpr int kGraphicsFormatCount = 146;

/// Flag bits of a format's descriptor.
enum GraphicsFormatFlags : uint32_t
{
    kFormatFlagCompressed = 1u << 0,  // block-compressed
    kFormatFlagPacked = 1u << 1,      // components packed into one word, described by the name
    kFormatFlagSRGB = 1u << 2,
    kFormatFlagNormalized = 1u << 3,  // fixed point read as 0..1 or -1..1
    kFormatFlagUnsigned = 1u << 4,
    kFormatFlagSigned = 1u << 5,
    kFormatFlagInteger = 1u << 6,
    kFormatFlagFloat = 1u << 7,       // floating point
    kFormatFlagDepth = 1u << 8,
    kFormatFlagStencil = 1u << 9,
    kFormatFlagMinimumSize = 1u << 10, // images are sized at least one minimum extent wide and high
};

/// What a component position of a format holds.
enum FormatComponent : int32_t
{
    kFormatComponentRed = 0,
    kFormatComponentGreen = 1,
    kFormatComponentBlue = 2,
    kFormatComponentAlpha = 3,
    kFormatComponentZero = 4,
    kFormatComponentOne = 5,
};

/// What a format is used for; each usage tests one bit of the format's usage word in the
/// device capabilities. Render with 2, 4 and 8 samples follow render (one sample).
enum FormatUsage : int32_t
{
    kFormatUsageSample = 1,
    kFormatUsageLoadStore = 2,
    kFormatUsageRender = 3,
    kFormatUsageRenderMSAA2 = 4,
    kFormatUsageRenderMSAA4 = 5,
    kFormatUsageRenderMSAA8 = 6,
    kFormatUsageBlend = 7,
    kFormatUsageReadPixels = 8,
    kFormatUsageWritePixels = 9,
};

/// Render-texture format code that means "none" in a descriptor.
constexpr int32_t kNoRenderTextureFormat = 28;

/// The descriptor of one graphics format.
struct GraphicsFormatDesc
{
    uint8_t blockSize; // bytes per block (per pixel when uncompressed)
    uint8_t blockWidth;
    uint8_t blockHeight;
    uint8_t blockDepth;
    int32_t components[4]; // FormatComponent of each stored position
    /// The format to try when this one is not supported; kFormatNone ends the chain.
    GraphicsFormat fallback;
    /// The equivalent format with an alpha channel (the format itself when it has one).
    GraphicsFormat alphaFormat;
    int32_t textureFormat;       // 0 for none
    int32_t renderTextureFormat; // kNoRenderTextureFormat for none
    uint8_t colorComponents;
    uint8_t alphaComponents;
    /// Block or packed format name ("None" for format 0, empty for the others).
    const char* name;
    uint32_t flags; // GraphicsFormatFlags
};

/// Whether `format` is one of the numbered formats, kFormatNone included.
bool IsValidGraphicsFormat(GraphicsFormat format);
/// The descriptor of `format`; numbers outside the format range (from bad data) get the
/// descriptor of kFormatNone, so a chain read from bad data ends at once.
const GraphicsFormatDesc& GetGraphicsFormatDesc(GraphicsFormat format);
/// Whether the descriptor of `format` has every bit of `flags`.
bool HasGraphicsFormatFlags(GraphicsFormat format, uint32_t flags);
/// Whether `format` is block-compressed.
bool IsCompressedGraphicsFormat(GraphicsFormat format);
/// The largest of the block width, height and depth of a compressed format; 1 otherwise.
int GetGraphicsFormatMaxBlockDimension(GraphicsFormat format);
/// The bit of the usage word that `usage` tests (1 << usage).
uint32_t GetFormatUsageBit(FormatUsage usage);

/// The graphics format of a texture format (0..63) sampled in colour space 0 (linear) or 1
/// (sRGB); a format without an sRGB variant answers its linear one; a texture format or colour
/// space outside the table answers kFormatNone.
GraphicsFormat GetGraphicsFormatForTextureFormat(int32_t textureFormat, int32_t colorSpace);
/// The graphics format of a render-texture format (0..27) stored linear (`sRGB` false) or sRGB;
/// a format without an sRGB variant answers its linear one; outside the table kFormatNone.
GraphicsFormat GetGraphicsFormatForRenderTextureFormat(int32_t renderTextureFormat, bool sRGB);
/// The graphics format of a depth-buffer format: 0 none, 1 16-bit, 2 24-bit with stencil;
/// outside that kFormatNone.
GraphicsFormat GetGraphicsFormatForDepthBufferFormat(int32_t depthBufferFormat);

// Field queries and flag tests of a format's descriptor.
int GetBlockSize(GraphicsFormat format);
int GetColorComponentCount(GraphicsFormat format);
int GetAlphaComponentCount(GraphicsFormat format);
int GetComponentCount(GraphicsFormat format);
GraphicsFormat GetAlphaFormat(GraphicsFormat format);
int32_t GetTextureFormatOfGraphicsFormat(GraphicsFormat format);
int32_t GetRenderTextureFormatOfGraphicsFormat(GraphicsFormat format);
bool HasTextureFormat(GraphicsFormat format);
bool HasRenderTextureFormat(GraphicsFormat format);
bool IsCompressedFormat(GraphicsFormat format);
bool IsPackedFormat(GraphicsFormat format);
bool IsSRGBFormat(GraphicsFormat format);
bool IsNormalizedFormat(GraphicsFormat format);
bool IsUnsignedFormat(GraphicsFormat format);
bool IsSignedFormat(GraphicsFormat format);
bool IsIEEEFloatFormat(GraphicsFormat format);
bool IsDepthFormat(GraphicsFormat format);
bool IsStencilFormat(GraphicsFormat format);
bool IsUNormFormat(GraphicsFormat format);
/// Not normalized, or integer.
bool IsUnnormalizedFormat(GraphicsFormat format);
bool IsFloat32Format(GraphicsFormat format);
bool IsHalfFormat(GraphicsFormat format);
bool IsAlphaOnlyFormat(GraphicsFormat format);
bool HasAlphaChannel(GraphicsFormat format);
/// Whether the components are not stored in R, G, B, A order (a constant counts as in order).
bool IsSwizzledFormat(GraphicsFormat format);
bool IsPVRTCFormat(GraphicsFormat format);
bool IsETCFormat(GraphicsFormat format);
bool IsEACFormat(GraphicsFormat format);

/// The smallest width and height an image of a minimum-size format is counted with; 1 otherwise.
int32_t GetMinimumExtent(GraphicsFormat format);
/// width x block size / block width.
int32_t RowByteSizeOfGraphicsFormat(int32_t width, GraphicsFormat format);
/// Bytes of one image by the graphics-format rule: minimum extents first, then PVRTC, ETC and EAC
/// by bits per pixel, other block formats in whole blocks, the rest pixel by pixel; 64-bit.
uint64_t ComputeGraphicsImageByteSize(int32_t width, int32_t height, GraphicsFormat format);
uint64_t ComputeGraphicsImageByteSize3D(int32_t width, int32_t height, int32_t depth, GraphicsFormat format);
/// Bytes of a texture's levels; three-byte RGB formats count four bytes per pixel as devices
/// store them.
uint64_t ComputeGraphicsTextureByteSize(int32_t width, int32_t height, int32_t depth, GraphicsFormat format,
    int32_t mipCount, int32_t arraySize, bool isCube);

/// Converts `imageCount` images of width x height: block formats are decoded (through the
/// installed decoder, into whole blocks held aside, of which the width x height part is kept),
/// others are copied with pixel conversion. Rows of the destination are `destinationRowBytes`
/// apart; source images are tightly packed. False when a pair cannot be converted.
bool ConvertGraphicsFormatImages(GraphicsFormat sourceFormat, const void* source, GraphicsFormat destinationFormat,
    void* destination, int32_t destinationRowBytes, int32_t width, int32_t height, int32_t imageCount);
/// The same with the destination rows tightly packed.
bool ConvertGraphicsFormatImagesPacked(GraphicsFormat sourceFormat, const void* source,
    GraphicsFormat destinationFormat, void* destination, int32_t width, int32_t height, int32_t imageCount);

/// A text such as "RGBA8 UNorm", "R5G6B5 UNorm" or "RGB Compressed DXT1 sRGB".
core::string GetGraphicsFormatDescription(GraphicsFormat format);
/// Tells the console that `format` is not supported and that the texture is being decompressed.
void WarnDecompressingUnsupportedFormat(GraphicsFormat format);

/// The usage bit and sample count of sample-count index 0..3 (1, 2, 4 and 8 samples).
struct SampleCountUsage
{
    FormatUsage usage;
    int32_t samples;
};
SampleCountUsage GetSampleCountUsage(int32_t index);
/// 2 -> 1, 4 -> 2, 8 -> 3, anything else 0.
int32_t SampleCountToIndex(int32_t samples);
/// The largest power of two not above `requested`, limited to the largest sample count that both
/// usage masks allow; 1 when they share none.
int32_t ClampSampleCount(int32_t requested, uint32_t usageMaskA, uint32_t usageMaskB);

/// The CPU layout of an uncompressed texture format: one of integer, float or half, and per
/// channel (luminance, alpha, red, green, blue) bit count, shift and mask for integer layouts,
/// or presence, memory index and 1 << index for float and half layouts.
struct PixelFormatLayout
{
    uint8_t isInteger;
    uint8_t isFloat;
    uint8_t isHalf;
    int32_t bytesPerPixel;
    struct Channel
    {
        uint32_t bits;
        uint32_t shift;
        uint32_t mask;
    } luminance, alpha, red, green, blue;
};
/// The layout of a texture format; the RGBA32 layout for every format without one of its own.
const PixelFormatLayout& GetPixelFormatLayout(int32_t textureFormat);
