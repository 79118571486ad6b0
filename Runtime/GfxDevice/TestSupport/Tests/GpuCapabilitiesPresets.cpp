/*
 * Builds a capability record by filling in a complete software rasteriser and then changing the
 * few fields a preset is about. The fill resets the whole record, so the preset's changes have to
 * come after it. Sample counts are held both in mask arrays and in bits of formatCaps, and
 * SetSampleMasks keeps the two in step.
 */
#include "Runtime/GfxDevice/TestSupport/Tests/GpuCapabilitiesPresets.h"

#include <algorithm>
#include <iterator>

#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"

namespace
{
/// The render-texture format of native shadow maps (the textures subsystem's numbering).
constexpr int kRTFormatShadowMapIndex = 3;

// Sets bit n for a sample count of n, so {1, 4} gives 0x12. Counts must lie between 0 and 63 for
// the shift to be defined.
constexpr uint64_t SampleMask(std::initializer_list<int> counts)
{
    uint64_t mask = 0;
    for (int count : counts)
        mask |= uint64_t(1) << count;
    return mask;
}

void SetSampleMasks(GpuCapabilities& caps, uint64_t mask)
{
    std::fill(std::begin(caps.sampleCountMasks), std::end(caps.sampleCountMasks), mask);
    std::fill(std::begin(caps.sampleCountMasksSRGB), std::end(caps.sampleCountMasksSRGB), mask);
    std::fill(std::begin(caps.depthSampleCountMasks), std::end(caps.depthSampleCountMasks), mask);
    // A format without bit 3 cannot be rendered to, so its bits stay untouched. For the others the
    // multisample bits are rebuilt from the mask, so a later call can also bring a count back.
    for (uint32_t& usage : caps.formatCaps)
    {
        // Bits 3 to 6: rendering with 1, 2, 4 and 8 samples.
        if ((usage & (1u << 3)) == 0)
            continue;
        // 0xE shifted by 3 is 0x70, which clears bits 4 to 6 and leaves bit 3 alone. With counts 1
        // and 4 only bit 5 returns, so 0xFFFFFFFF becomes 0xFFFFFFAF.
        usage &= ~(0xEu << 3);
        if (mask & SampleMask({2}))
            usage |= 1u << 4;
        if (mask & SampleMask({4}))
            usage |= 1u << 5;
        if (mask & SampleMask({8}))
            usage |= 1u << 6;
    }
}

// What Mesa's software rasterisers report, shared by both presets.
void FillSoftwareRasteriser(GpuCapabilities& caps)
{
    // Drops whatever the caller's record held; a field not set below keeps its default.
    caps = GpuCapabilities();
    caps.rendererString = "llvmpipe";
    caps.vendorString = "Mesa";
    caps.shaderCaps = 0x7FFF;
    caps.maxTextureSize = 16384;
    caps.maxCubemapSize = 16384;
    caps.maxRenderTextureSize = 16384;
    caps.videoMemoryMB = 2048.0f;
    caps.maxTextureArraySlices = 2048;
    caps.maxMRTs = 8;
    caps.maxRandomWriteTargets = 8;
    caps.maxAnisotropy = 16;
    caps.hasAnisoFilter = true;
    caps.hasMipLevelBias = true;
    caps.hasMipMaxLevel = true;
    caps.hasMultisampling = true;
    caps.hasNativeDepthTexture = true;
    caps.hasGlobalDepthBias = true;
    caps.hasShadowMaps = true;
    caps.hasNativeShadowCompare = true;
    caps.npotSupport = 2;
    caps.renderTextureSupport = 2;
    caps.supports3DTextures = true;
    caps.supports3DRenderTextures = true;
    caps.supportsRenderToCubemap = true;
    caps.supports2DArrayTextures = true;
    caps.supportsCubemapArrayTextures = true;
    caps.supportsRenderTextureMips = true;
    caps.supportsDepthTextureForColorRT = true;
    caps.supportsMultisampleRenderTextures = true;
    caps.supportsMultisampleArrayRenderTextures = true;
    caps.supportsLinearRendering = true;
    caps.gles.hasTextureStorage = true;
    // Every uncompressed format, the DXT, RGTC and BPTC block formats and ETC / EAC.
    for (int format = 1; format < kTextureFormatCount; ++format)
    {
        // The tests go by format index, and falling in one group is enough to turn a format off:
        // 30 and 50 are refused, while 34, which sits between two PVRTC/ATC entries, stays
        // supported. Index 0 is not visited and keeps its default.
        const bool pvrtcOrAtc = (format >= 30 && format <= 33) || format == 35 || format == 36;
        const bool astc = format >= 48 && format <= 59;
        const bool unused = (format >= 37 && format <= 40) || format == 28 || format == 29;
        caps.supportsTextureFormat[format] = !pvrtcOrAtc && !astc && !unused;
    }
    std::fill(std::begin(caps.supportsRenderTextureFormat), std::end(caps.supportsRenderTextureFormat), true);
    std::fill(std::begin(caps.supportsRandomWriteFormat), std::end(caps.supportsRandomWriteFormat), true);
    for (uint32_t& usage : caps.formatCaps)
        usage = 0xFFFFFFFFu;
    // Has to follow the fill of formatCaps, which turns on all bits; in the other order 2x and 8x
    // rendering would come back.
    SetSampleMasks(caps, SampleMask({1, 4}));
}
} // namespace

void MakeGpuCapabilitiesPreset(GpuCapabilitiesPreset preset, GpuCapabilities& caps)
{
    if (preset == GpuCapabilitiesPreset::kReportsNothing)
    {
        caps = GpuCapabilities();
        return;
    }
    FillSoftwareRasteriser(caps);
    switch (preset)
    {
    // Already handled by the early return; the label lets the switch name each preset without a
    // default, so a compiler can warn when a new one is forgotten.
    case GpuCapabilitiesPreset::kReportsNothing:
    case GpuCapabilitiesPreset::kLlvmpipeLike:
        break;
    case GpuCapabilitiesPreset::kLavapipeLike:
        caps.rendererString = "llvmpipe (LLVM, 256 bits)";
        caps.usesOpenGLClipSpace = false;
        caps.supportsMultisampleAutoResolve = true;
        caps.supportsMultisampleArrayAutoResolve = true;
        caps.vk.resolvesInRenderPass = true;
        caps.updateDynamicTexturesOnCpu = true;
        caps.gles.hasTextureStorage = false;
        break;
    case GpuCapabilitiesPreset::kRestrictedNonPowerOfTwo:
        caps.npotSupport = 1;
        caps.renderTextureSupport = 0;
        caps.compressedTexturesNeedPowerOfTwo = true;
        caps.hasMirrorOnce = false;
        break;
    case GpuCapabilitiesPreset::kNo3DOrArrayRenderTextures:
        // Sampling 3D textures stays possible, as only rendering into them is turned off. The two
        // array flags cover array textures as a whole.
        caps.supports3DRenderTextures = false;
        caps.supports2DArrayTextures = false;
        caps.supportsCubemapArrayTextures = false;
        caps.supportsMultisampleArrayRenderTextures = false;
        break;
    case GpuCapabilitiesPreset::kMaxRenderTextureSize1024:
        caps.maxRenderTextureSize = 1024;
        break;
    case GpuCapabilitiesPreset::kSampleMasks1And4:
        // Sets the same masks as the shared fill, so the preset keeps its meaning even if that
        // fill changes.
        SetSampleMasks(caps, SampleMask({1, 4}));
        break;
    case GpuCapabilitiesPreset::kSampleMasks1:
        // The mask is 0x2, which leaves renderable formats with bit 3 only. SetSampleMasks does
        // not touch the multisampling flags, so they are lowered by hand.
        SetSampleMasks(caps, SampleMask({1}));
        caps.supportsMultisampleRenderTextures = false;
        caps.supportsMultisampleArrayRenderTextures = false;
        caps.hasMultisampling = false;
        break;
    case GpuCapabilitiesPreset::kNoVolumeTextures:
        caps.supports3DTextures = false;
        caps.supports3DRenderTextures = false;
        break;
    case GpuCapabilitiesPreset::kNoArrayTextures:
        caps.supports2DArrayTextures = false;
        caps.supportsCubemapArrayTextures = false;
        // The multisampled array flags go too, so the record does not claim a variant of a texture
        // kind it lacks.
        caps.supportsMultisampleArrayRenderTextures = false;
        caps.supportsMultisampleArrayAutoResolve = false;
        caps.hasMultisampled2DArrayTextures = false;
        break;
    case GpuCapabilitiesPreset::kSparseTextures:
        caps.sparseTextureSupport = 1;
        break;
    case GpuCapabilitiesPreset::kGraphicsMemoryBelow480MB:
        caps.videoMemoryMB = 256.0f;
        break;
    case GpuCapabilitiesPreset::kNoCubeRenderTexture:
        caps.supportsRenderToCubemap = false;
        break;
    case GpuCapabilitiesPreset::kNoNativeShadowMaps:
        caps.hasNativeShadowCompare = false;
        // Only this entry of the format table is cleared; hasShadowMaps stays true, so shadows as
        // such remain available.
        caps.supportsRenderTextureFormat[kRTFormatShadowMapIndex] = false;
        break;
    case GpuCapabilitiesPreset::kMaxTextureSize2048:
        caps.maxTextureSize = 2048;
        break;
    }
}
