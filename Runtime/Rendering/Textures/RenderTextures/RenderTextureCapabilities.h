#pragma once
// What render textures read of the device capabilities, under the names their rules use: the
// process-wide record's fields, with its render-texture support as the non-power-of-two level, its
// shadow-map flag as native shadow maps and its bottom-up texture coordinates as
// textureCoordsStartAtBottom. Any thread once the device is made.
#include <cstdint>

#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"

struct RenderTextureCaps
{
    const GpuCapabilities& caps;
    int32_t maxRenderTextureSize;
    /// 0 none, 2 full with mips, other values: sizes allowed but no mips.
    int32_t npotRenderTextureSupport;
    bool supportsRenderToCubemap;
    bool supports3DTextures;
    bool supports3DRenderTextures;
    bool supports2DArrayTextures;
    bool supportsCubemapArrayTextures;
    bool hasNativeDepthTexture;
    bool hasNativeShadowMap;
    bool supportsDepthTextureForColorRT;
    bool supportsRenderTextureMips;
    bool noMipsFor3DRenderTextures;
    bool supportsMultisampleRenderTextures;
    bool supportsMultisampleArrayRenderTextures;
    bool supportsMultisampleAutoResolve;
    bool supportsMultisampleArrayAutoResolve;
    bool supportsMemorylessMultisample;
    bool checkRandomWriteFormats;
    bool textureCoordsStartAtBottom;

    bool SupportsFormat(int32_t format) const { return InRange(format) && caps.supportsRenderTextureFormat[format]; }
    bool SupportsRandomWriteFormat(int32_t format) const
    {
        return InRange(format) && caps.supportsRandomWriteFormat[format];
    }
    uint64_t SampleCountMask(int32_t format, bool sRGB) const
    {
        return InRange(format) ? (sRGB ? caps.sampleCountMasksSRGB[format] : caps.sampleCountMasks[format]) : 0;
    }
    uint64_t DepthSampleCountMask(int32_t depthFormat) const
    {
        return depthFormat >= 0 && depthFormat < 3 ? caps.depthSampleCountMasks[depthFormat] : 0;
    }

private:
    static bool InRange(int32_t format) { return format >= 0 && format < kRenderTextureFormatCount; }
};

inline RenderTextureCaps GetRenderTextureCaps()
{
    const GpuCapabilities& caps = GetGpuCapabilities();
    return RenderTextureCaps {caps, caps.maxRenderTextureSize, caps.renderTextureSupport, caps.supportsRenderToCubemap,
        caps.supports3DTextures, caps.supports3DRenderTextures, caps.supports2DArrayTextures,
        caps.supportsCubemapArrayTextures, caps.hasNativeDepthTexture, caps.hasShadowMaps,
        caps.supportsDepthTextureForColorRT, caps.supportsRenderTextureMips, caps.noMipsFor3DRenderTextures,
        caps.supportsMultisampleRenderTextures, caps.supportsMultisampleArrayRenderTextures,
        caps.supportsMultisampleAutoResolve, caps.supportsMultisampleArrayAutoResolve, caps.supportsMemorylessMultisample,
        caps.checkRandomWriteFormats, caps.uvStartsAtBottom};
}
