#pragma once
// The 64-bit packed description of a texture sampler, key of the sampler cache, and the
// VkSamplerCreateInfo made from it. Bits 0-7 anisotropy level, 8-9 filter mode, 10-11 depth-compare
// mode, 12-13/14-15/16-17 wrap modes U/V/W, 18-31 zero, 32-63 the mip bias's float bits.
//
//     const SamplerKey key = PackSamplerKey(description);
//     const VkSamplerCreateInfo info = BuildSamplerCreateInfo(key);
//
// Pure but for the process-wide facts read when the create-info is built: the device's maximum
// anisotropy (graphics capabilities) and mip bias (its limits, when described), and whether
// mirror-once addressing exists (SetMirrorOnceSupported, set once per device creation before any
// sampler is made).
#include <cstdint>

#include "Runtime/GfxDevice/vulkan/Context/VKFunctions.h"

/// Filter modes.
enum VKSamplerFilter : int
{
    kVKSamplerFilterPoint = 0,
    kVKSamplerFilterBilinear = 1,
    kVKSamplerFilterTrilinear = 2,
};
/// Wrap modes.
enum VKSamplerWrap : int
{
    kVKSamplerWrapRepeat = 0,
    kVKSamplerWrapClamp = 1,
    kVKSamplerWrapMirror = 2,
    kVKSamplerWrapMirrorOnce = 3,
};
/// Depth-compare mode 0 compares depths; the others do not.
constexpr int kVKSamplerCompareDepth = 0;
constexpr int kVKSamplerNoCompare = 2;

/// The sampler description of a texture.
struct SamplerDescription
{
    int filterMode = kVKSamplerFilterBilinear;
    int wrapU = kVKSamplerWrapRepeat;
    int wrapV = kVKSamplerWrapRepeat;
    int wrapW = kVKSamplerWrapRepeat;
    int anisotropy = 1;
    float mipBias = 0.0f;
    int depthCompareMode = kVKSamplerNoCompare;
};

struct SamplerKey
{
    uint64_t bits;
    bool operator==(const SamplerKey& other) const { return bits == other.bits; }
};

/// Fields are cut to their widths (anisotropy to 8 bits, the modes to 2).
SamplerKey PackSamplerKey(const SamplerDescription& description);
/// The anisotropy level and the mip bias are clamped to the device's limits (a NaN bias is 0).
VkSamplerCreateInfo BuildSamplerCreateInfo(SamplerKey key);
/// Without the extension, mirror-once addressing becomes mirrored repeat; with it, mirror clamp
/// to edge again.
void SetMirrorOnceSupported(bool supported);
/// The address mode of a wrap mode 0-3 (the table entry).
VkSamplerAddressMode GetSamplerAddressMode(int wrapMode);
