#include "Runtime/GfxDevice/GraphicsFormat.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"

namespace
{
// Formats not listed here name nothing and fall back to nothing.
constexpr GraphicsFormatDesc kGraphicsFormatDescs[] = {
    {"None", kFormatNone},
    {"R8_UNorm", kFormatR8G8_UNorm},
    {"R8G8_UNorm", kFormatR8G8B8A8_UNorm},
    {"R8G8B8_UNorm", kFormatR8G8B8A8_UNorm},
    {"R8G8B8A8_UNorm", kFormatNone},
    {"R8G8B8A8_SRGB", kFormatR8G8B8A8_UNorm},
    {"B8G8R8A8_UNorm", kFormatR8G8B8A8_UNorm},
    {"R16G16B16A16_SFloat", kFormatR32G32B32A32_SFloat},
    {"R32G32B32A32_SFloat", kFormatNone},
    {"R5G6B5_UNormPack16", kFormatR8G8B8_UNorm},
    {"D16_UNorm", kFormatNone},
    {"D24_UNorm_S8_UInt", kFormatD32_SFloat},
    {"D32_SFloat", kFormatD16_UNorm},
    {"RGBA_DXT1_UNorm", kFormatR8G8B8A8_UNorm},
    {"RGBA_DXT5_UNorm", kFormatR8G8B8A8_UNorm},
    {"RGB_ETC_UNorm", kFormatR8G8B8_UNorm},
    {"RGBA_ETC2_UNorm", kFormatR8G8B8A8_UNorm},
    {"RGBA_ASTC4X4_UNorm", kFormatRGBA_ETC2_UNorm},
};
constexpr int kListedFormatCount = int(sizeof(kGraphicsFormatDescs) / sizeof(kGraphicsFormatDescs[0]));
static_assert(kListedFormatCount <= kGraphicsFormatCount, "every listed format has a usage word");

constexpr GraphicsFormatDesc kUnlistedFormatDesc = {"", kFormatNone};
} // namespace

const GraphicsFormatDesc& GetGraphicsFormatDesc(GraphicsFormat format)
{
    if (format < 0 || format >= kGraphicsFormatCount)
        return kGraphicsFormatDescs[kFormatNone];
    if (format >= kListedFormatCount)
        return kUnlistedFormatDesc;
    return kGraphicsFormatDescs[format];
}

uint32_t GetFormatUsageBit(FormatUsage usage)
{
    return 1u << uint32_t(usage);
}
