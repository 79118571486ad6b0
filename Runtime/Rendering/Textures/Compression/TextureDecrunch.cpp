/*
 * Unpacks a crunched payload into one newly allocated buffer that holds a complete DXT mip chain
 * for each face. The context opened by BeginUnpack is closed with EndUnpack on every way out, and
 * once the buffer exists each failure path frees it as well. size and format serve as input and
 * output, so the kit reads the payload length before size is overwritten with the buffer length.
 */
#include "Runtime/Rendering/Textures/Compression/TextureDecrunch.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormatSizes.h"
#include "Runtime/GfxDevice/Formats/ImageView.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Textures/Compression/CrunchKit.h"
#include "Runtime/Rendering/Textures/Image.h"

namespace
{
// A kit format outside the three cases hands back the caller's own value, which the later check
// for 10, 11 and 12 refuses unless it already was one of them.
int32_t TextureFormatOfCrunchKitFormat(uint32_t kitFormat, int32_t unchanged)
{
    switch (kitFormat)
    {
    case kCrunchKitDXT1: return 10;
    case kCrunchKitDXT3: return 11;
    case kCrunchKitDXT5: return 12;
    default: return unchanged;
    }
}

void ReportDecrunchError(const char* message)
{
    ReportFixedPlace(message, kLogModeError);
}
} // namespace

uint8_t* DecrunchTextureData(const uint8_t* payload, uint64_t& size, int32_t& format, int32_t mipCount, int32_t width,
    int32_t height, int32_t faceCount, MemLabelIdentifier label)
{
    CrunchKit& kit = GetCrunchKit();
    void* context = kit.BeginUnpack(payload, size);
    CrunchTextureInfo info;
    if (!kit.GetTextureInfo(payload, size, info))
    {
        kit.EndUnpack(context);
        ReportDecrunchError("Failed getting crunch texture info.");
        return nullptr;
    }
    // Replaced before the checks below, so a null return can leave the caller's format changed.
    format = TextureFormatOfCrunchKitFormat(info.format, format);
    // The buffer holds the levels the texture's size has; a file's mip count beyond them, or a
    // payload that describes another texture, would write past it.
    const int32_t levels = std::min(mipCount, CountMipLevels(width, height, 1));
    const bool described = info.width == uint32_t(width) && info.height == uint32_t(height) &&
        info.faces == uint32_t(std::max(faceCount, 0)) && faceCount >= 1 && faceCount <= 6 && width > 0 && height > 0;
    // Measured in the replaced format: 8x8 in format 10, at 8 bytes per 4x4 block, takes 32 + 8 +
    // 8 + 8 = 56 bytes.
    const uint64_t chain = ComputeMipChainSize(width, height, format);
    if (!described || chain == 0 || (format != 10 && format != 11 && format != 12))
    {
        kit.EndUnpack(context);
        ReportDecrunchError("Failed unpacking crunch mip level.");
        return nullptr;
    }
    size = chain * uint64_t(faceCount);
    uint8_t* buffer = static_cast<uint8_t*>(AllocateMemory(size, 16, label));
    // Levels below those the size has stay zero rather than unset.
    std::memset(buffer, 0, size);
    uint64_t levelOffset = 0;
    int32_t w = width;
    int32_t h = height;
    const uint32_t blockBytes = format == 10 ? 8u : 16u;
    for (int32_t level = 0; level < levels; ++level)
    {
        uint8_t* destinations[6] = {};
        // Faces start a whole chain apart, so with 56-byte chains level 1 of face 2 lands at 2 *
        // 56 + 32 = 144.
        for (int32_t face = 0; face < faceCount; ++face)
            destinations[face] = buffer + uint64_t(face) * chain + levelOffset;
        // Pitch of a row of blocks, not of pixels: width 10 rounds up to 3 blocks.
        const uint32_t rowPitch = uint32_t((w + 3) / 4) * blockBytes;
        if (!kit.IsValidContext(context) || level >= 16 ||
            !kit.UnpackLevel(context, destinations, uint32_t(faceCount), rowPitch, uint32_t(level)))
        {
            FreeMemory(buffer, label);
            kit.EndUnpack(context);
            ReportDecrunchError("Failed unpacking crunch mip level.");
            return nullptr;
        }
        levelOffset += ComputeImageByteSize(w, h, format);
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
    }
    // A failure at the close discards the buffer even though every level was unpacked.
    if (!kit.EndUnpack(context))
    {
        FreeMemory(buffer, label);
        ReportDecrunchError("Failed crunch end.");
        return nullptr;
    }
    return buffer;
}
