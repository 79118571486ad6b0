#pragma once
// The render texture a benchmark draws or blits into: RGBA8 colour of the given size and depth
// format, laid out as the player lays out a target it samples later (projection flipped in the
// texture). Header only; benchmark programs are the only users. Main thread.
#include <cstdint>

#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTextureDescriptor.h"

/// Null when the texture cannot be made or created on the current device (nothing is left then).
inline RenderTexture* MakeCoreBenchmarkRenderTexture(int32_t width, int32_t height, int32_t depthFormat)
{
    auto* texture = static_cast<RenderTexture*>(CreateObjectOfType(RenderTexture::GetClassTypeRecord()));
    if (texture == nullptr)
        return nullptr;
    RenderTextureDescriptor desc;
    desc.width = width;
    desc.height = height;
    desc.colorFormat = kRTFormatColor8888;
    desc.depthFormat = depthFormat;
    desc.flags = kRTFlagFlipProjectionInTexture;
    texture->SetRenderTextureDesc(desc);
    texture->ApplyLoadedState(0);
    if (!texture->Create())
    {
        DestroyObjectInstance(texture);
        return nullptr;
    }
    return texture;
}
