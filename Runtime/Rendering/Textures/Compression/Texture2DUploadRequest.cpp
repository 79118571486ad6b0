/*
 * Turns one request into a single device upload. Crunched data is first unpacked to plain blocks,
 * then leading levels are dropped for the mip skip and for the device's size limit, and whatever
 * remains is sent from its offset in the buffer. Size, format and flags are worked on as local
 * copies, so the request itself never changes.
 */
#include "Runtime/Rendering/Textures/Compression/Texture2DUploadRequest.h"

#include <algorithm>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormat.h"
#include "Runtime/GfxDevice/Formats/ImageView.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Rendering/Textures/Compression/TextureDecrunch.h"

bool Texture2DUploadRequest::Upload() const
{
    if (device == nullptr)
        return false;
    const uint8_t* bytes = data;
    uint64_t size = dataSize;
    int32_t textureFormat = format;
    uint32_t flags = uploadFlags;
    uint8_t* decrunched = nullptr;
    if (textureFormat == 28 || textureFormat == 29)
    {
        if (bytes == nullptr)
            return false;
        // Rewrites `size` and `textureFormat` to the plain blocks' values, which the level offsets
        // below depend on.
        decrunched = DecrunchTextureData(bytes, size, textureFormat, mipCount, width, height, 1, kMemTempAlloc);
        if (decrunched == nullptr)
        {
            ReportFixedPlace(FormatString("Failed to decompress Crunch texture data (size %dx%d format %d mips %d)", width,
                                 height, textureFormat, mipCount)
                                 .c_str(),
                kLogModeError);
            return false;
        }
        bytes = decrunched;
        flags &= ~1u;
    }

    const int32_t last = mipCount - 1;
    int32_t skip = std::min(mipSkip, last);
    // With 64 x 64 texels and a skip of 4, level 4 would be 4 x 4, so the skip falls back to 3,
    // which is 8 x 8.
    while (skip > 0 && ((width >> skip) < 8 || (height >> skip) < 8))
        --skip;
    int32_t w = width;
    int32_t h = height;
    int32_t dropped = 0;
    uint64_t offset = 0;
    auto dropLevel = [&] {
        // The level's bytes are added before the sides are halved; the other order would count the
        // next level instead.
        offset += ComputeImageByteSize(w, h, textureFormat);
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
        ++dropped;
    };
    while (dropped < skip)
        dropLevel();
    const int32_t maxSize = GetGpuCapabilities().maxTextureSize;
    // Stops at the last level, so at least one is left even when it is still too large.
    while (dropped < last && (w > maxSize || h > maxSize))
        dropLevel();

    const uint8_t* uploadData = bytes;
    uint64_t uploadSize = 0;
    int32_t levels = mipCount - dropped;
    int32_t uploadFormat = textureFormat;
    if (w > maxSize || h > maxSize)
    {
        uploadData = kTextureFallbackTexel;
        uploadSize = sizeof(kTextureFallbackTexel);
        w = h = 1;
        levels = 1;
        uploadFormat = 5;
    }
    else
    {
        // Never more than the data holds: a short buffer uploads what it has.
        uploadData = bytes != nullptr ? bytes + std::min(offset, size) : nullptr;
        uploadSize = size > offset ? size - offset : 0;
    }
    const GraphicsFormat graphicsFormat = GetGraphicsFormatForTextureFormat(uploadFormat, colorSpace);
    device->UploadTexture2D(textureID, 2, uploadData, size_t(uploadSize), w, h, int32_t(graphicsFormat), levels, flags,
        usageMode);
    // Freed only after the device call, since `uploadData` may point into this buffer.
    if (decrunched != nullptr)
        FreeMemory(decrunched, kMemTempAlloc);
    return true;
}
