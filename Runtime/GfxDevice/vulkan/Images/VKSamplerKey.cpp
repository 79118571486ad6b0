#include "Runtime/GfxDevice/vulkan/Images/VKSamplerKey.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/Context/VKDeviceDescription.h"

namespace
{
constexpr VkSamplerAddressMode kMirrorOnceAddressMode = VK_SAMPLER_ADDRESS_MODE_MIRROR_CLAMP_TO_EDGE;

// Indexed by wrap mode.
VkSamplerAddressMode g_SamplerAddressModes[4] = {VK_SAMPLER_ADDRESS_MODE_REPEAT, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE,
    VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT, kMirrorOnceAddressMode};

uint32_t SamplerKeyField(SamplerKey key, int shift, uint32_t mask)
{
    return static_cast<uint32_t>(key.bits >> shift) & mask;
}

// A texture keeps whatever bias it was saved with, but the device refuses one past its limit; the
// key keeps the saved bias, so textures that differ only there still share the clamped sampler.
float DeviceMipBias(SamplerKey key)
{
    const uint32_t bits = static_cast<uint32_t>(key.bits >> 32);
    float bias = 0.0f;
    std::memcpy(&bias, &bits, sizeof(bias));
    if (std::isnan(bias))
        return 0.0f;
    const VkPhysicalDeviceLimits* limits = GetVulkanCapabilities().limits;
    if (limits == nullptr)
        return bias;
    return std::clamp(bias, -limits->maxSamplerLodBias, limits->maxSamplerLodBias);
}
} // namespace

SamplerKey PackSamplerKey(const SamplerDescription& description)
{
    uint32_t mipBias = 0;
    std::memcpy(&mipBias, &description.mipBias, sizeof(mipBias));
    const uint64_t low = (uint64_t(description.anisotropy) & 0xFF) | (uint64_t(description.filterMode & 3) << 8) |
        (uint64_t(description.depthCompareMode & 3) << 10) | (uint64_t(description.wrapU & 3) << 12) |
        (uint64_t(description.wrapV & 3) << 14) | (uint64_t(description.wrapW & 3) << 16);
    return {low | (uint64_t(mipBias) << 32)};
}

VkSamplerCreateInfo BuildSamplerCreateInfo(SamplerKey key)
{
    VkSamplerCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    const uint32_t filter = SamplerKeyField(key, 8, 3);
    // Filter value 3 has no meaning of its own; it samples like point filtering.
    const bool linear = filter == kVKSamplerFilterBilinear || filter == kVKSamplerFilterTrilinear;
    info.magFilter = linear ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
    info.minFilter = info.magFilter;
    info.mipmapMode = filter == kVKSamplerFilterTrilinear ? VK_SAMPLER_MIPMAP_MODE_LINEAR : VK_SAMPLER_MIPMAP_MODE_NEAREST;
    info.addressModeU = g_SamplerAddressModes[SamplerKeyField(key, 12, 3)];
    info.addressModeV = g_SamplerAddressModes[SamplerKeyField(key, 14, 3)];
    info.addressModeW = g_SamplerAddressModes[SamplerKeyField(key, 16, 3)];
    info.mipLodBias = DeviceMipBias(key);
    const bool compare = SamplerKeyField(key, 10, 3) == kVKSamplerCompareDepth;
    info.compareEnable = compare ? VK_TRUE : VK_FALSE;
    info.compareOp = compare ? VK_COMPARE_OP_GREATER : VK_COMPARE_OP_NEVER;
    info.minLod = 0.0f;
    info.maxLod = FLT_MAX;
    info.borderColor = VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
    info.unnormalizedCoordinates = VK_FALSE;
    const int level = static_cast<int>(SamplerKeyField(key, 0, 0xFF));
    const int anisotropy = level == 0 ? 1 : std::max(1, std::min(level, GetGpuCapabilities().maxAnisotropy));
    info.maxAnisotropy = static_cast<float>(anisotropy);
    info.anisotropyEnable = anisotropy > 1 ? VK_TRUE : VK_FALSE;
    return info;
}

void SetMirrorOnceSupported(bool supported)
{
    g_SamplerAddressModes[kVKSamplerWrapMirrorOnce] =
        supported ? kMirrorOnceAddressMode : g_SamplerAddressModes[kVKSamplerWrapMirror];
}

VkSamplerAddressMode GetSamplerAddressMode(int wrapMode)
{
    return g_SamplerAddressModes[wrapMode & 3];
}
