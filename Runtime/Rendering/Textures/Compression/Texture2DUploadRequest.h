#pragma once
// The one routine through which a 2D image set (plain or crunched) reaches UploadTexture2D:
// decrunching, the master limit's mip skip (never below 8 texels a side), the device's size limit
// and the 1 x 1 fall-back texel. Filled by the caller, consumed by one call. The thread that
// drives `device`.
#include <cstdint>

#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h" // TextureID

class GfxDevice;

struct Texture2DUploadRequest
{
    TextureID textureID = 0;
    /// Level 0 first, then each smaller level.
    const uint8_t* data = nullptr;
    uint64_t dataSize = 0;
    int32_t width = 0;
    int32_t height = 0;
    /// Levels present in data.
    int32_t mipCount = 1;
    int32_t format = 0;
    uint32_t uploadFlags = 0;
    int32_t usageMode = 0;
    /// 1 samples as sRGB (picks the table's second column).
    int32_t colorSpace = 0;
    int32_t mipSkip = 0;
    GfxDevice* device = nullptr;

    /// True when the device was called.
    bool Upload() const;
};

/// The bytes of the fall-back texel that stands for a texture too large at every level.
constexpr uint8_t kTextureFallbackTexel[4] = {0xFF, 0x80, 0x80, 0xFF};
