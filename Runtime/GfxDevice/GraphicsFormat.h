#pragma once
// Graphics formats and their descriptors: which format stands in for one that the device cannot
// use, and which bit of the capabilities' per-format usage word a usage tests. The textures
// subsystem owns the full descriptor set; the device layer sits below it and reads only these
// fields, so the descriptors live here, where both may include them. Constant data, any thread.
#include <cstdint>

/// A graphics format. 0 names no format and ends every fallback chain.
enum GraphicsFormat : int32_t
{
    kFormatNone = 0,
    kFormatR8_UNorm = 1,
    kFormatR8G8_UNorm = 2,
    kFormatR8G8B8_UNorm = 3,
    kFormatR8G8B8A8_UNorm = 4,
    kFormatR8G8B8A8_SRGB = 5,
    kFormatB8G8R8A8_UNorm = 6,
    kFormatR16G16B16A16_SFloat = 7,
    kFormatR32G32B32A32_SFloat = 8,
    kFormatR5G6B5_UNormPack16 = 9,
    kFormatD16_UNorm = 10,
    kFormatD24_UNorm_S8_UInt = 11,
    kFormatD32_SFloat = 12,
    kFormatRGBA_DXT1_UNorm = 13,
    kFormatRGBA_DXT5_UNorm = 14,
    kFormatRGB_ETC_UNorm = 15,
    kFormatRGBA_ETC2_UNorm = 16,
    kFormatRGBA_ASTC4X4_UNorm = 17,
};

/// What a format is used for; each usage tests one bit of the format's usage word.
enum FormatUsage : int32_t
{
    kFormatUsageSample = 1,
    kFormatUsageRender = 2,
    kFormatUsageBlend = 3,
    kFormatUsageReadPixels = 4,
    kFormatUsageWritePixels = 5,
    kFormatUsageLoadStore = 6,
};

/// The fields of a format's descriptor that the device layer reads.
struct GraphicsFormatDesc
{
    /// Short name for messages ("" for a number that names no format).
    const char* name;
    /// The format to try when this one is not supported; kFormatNone ends the chain.
    GraphicsFormat fallback;
};

/// The descriptor of `format`; numbers outside the format range get the descriptor of
/// kFormatNone, so a chain read from bad data ends at once.
const GraphicsFormatDesc& GetGraphicsFormatDesc(GraphicsFormat format);
/// The bit of the usage word that `usage` tests (1 << usage).
uint32_t GetFormatUsageBit(FormatUsage usage);
