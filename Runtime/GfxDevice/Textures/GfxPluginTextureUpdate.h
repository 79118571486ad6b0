#pragma once
// The record a native plug-in's texture-update callback receives (IssuePluginCustomTextureUpdate):
// the device fills the texture's size and format, the plug-in leaves its texels behind `data`
// between the begin and end events. 32 bytes, as the threaded device copies it.
#include <cstdint>

#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h" // TextureID

/// Events of the texture-update callback.
constexpr int32_t kGfxPluginTextureUpdateBegin = 7;
constexpr int32_t kGfxPluginTextureUpdateEnd = 8;

struct GfxPluginTextureUpdate
{
    /// Null when the device calls; the plug-in's texels (mip 0, tightly packed) after the begin event.
    void* data;
    uint32_t userData;
    TextureID texture;
    /// The texture's graphics format.
    int32_t format;
    uint32_t width;
    uint32_t height;
    uint32_t bytesPerPixel;
};
static_assert(sizeof(GfxPluginTextureUpdate) == 32);
