#pragma once
// Capability records of kinds of device, for tests that set them on the tracing device
// (TracingGfxDevice::SetCaps): what a device that reports nothing answers, what Mesa's software
// rasterisers report under OpenGL core and Vulkan, and single restrictions on top of the llvmpipe
// record that exercise one fall-back each.
#include <cstdint>

struct GpuCapabilities;

enum class GpuCapabilitiesPreset : int32_t
{
    /// The record's defaults, as before any device filled it.
    kReportsNothing,
    /// llvmpipe under OpenGL 4.5 core: 16384 texels a side, full non-power-of-two support, 4x
    /// multisampling, the desktop block formats, shadow maps with depth comparison, and the 2048 MB
    /// of graphics memory a software rasteriser reports (its share of the machine's memory).
    kLlvmpipeLike,
    /// lavapipe under Vulkan: as llvmpipe, with multisample auto-resolve in render passes, and
    /// dynamic textures updated on the CPU.
    kLavapipeLike,
    /// llvmpipe with restricted non-power-of-two support (npotSupport 1), compressed textures
    /// needing power-of-two sizes, and no mirror-once wrap.
    kRestrictedNonPowerOfTwo,
    /// llvmpipe without 3D, 2D array or cubemap array render textures.
    kNo3DOrArrayRenderTextures,
    /// llvmpipe whose render textures are at most 1024 texels a side.
    kMaxRenderTextureSize1024,
    /// llvmpipe with sample counts 1 and 4 for every colour and depth format.
    kSampleMasks1And4,
    /// llvmpipe without multisampling: sample count 1 only, no multisampled render textures.
    kSampleMasks1,
    /// llvmpipe without volume textures: no 3D textures and no 3D render textures.
    kNoVolumeTextures,
    /// llvmpipe without 2D array or cubemap array textures (and so no multisampled arrays).
    kNoArrayTextures,
    /// llvmpipe with sparse textures; the tracing device answers their creation with tiles of
    /// kSparsePresetTileSize texels a side. (Restricted non-power-of-two support is
    /// kRestrictedNonPowerOfTwo above.)
    kSparseTextures,
    /// llvmpipe reporting 256 MB of graphics memory, below what shadow maps count as plenty (480).
    kGraphicsMemoryBelow480MB,
    /// llvmpipe that cannot render into cube maps.
    kNoCubeRenderTexture,
    /// llvmpipe without native shadow maps: no depth comparison and no shadow-map render-texture
    /// format, so shadows are drawn into depth textures.
    kNoNativeShadowMaps,
    /// llvmpipe whose textures are at most 2048 texels a side.
    kMaxTextureSize2048,
};

/// Tile width and height that the tracing device gives a sparse texture on a device that reports
/// sparse textures (kSparseTextures).
constexpr int32_t kSparsePresetTileSize = 128;

/// Overwrites `caps` with the preset's record.
void MakeGpuCapabilitiesPreset(GpuCapabilitiesPreset preset, GpuCapabilities& caps);
