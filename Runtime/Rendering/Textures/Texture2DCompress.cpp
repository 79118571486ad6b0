// Texture2D::Compress: a readable texture's levels re-encoded as DXT1 (no alpha) or DXT5 (alpha)
// with stb_dxt's block compressor, then uploaded without rebuilding its mips.
#include <algorithm>
#include <cstring>

#include <stb/stb_dxt.h>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormatSizes.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Rendering/Textures/Image.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureCompression.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

// CompressRGBA32ToDXT passes its mode to stb_dxt unchanged, so these constants have to equal the
// library's flags.
static_assert(kDXTCompressDither == STB_DXT_DITHER && kDXTCompressHighQuality == STB_DXT_HIGHQUAL);

// Expects tightly packed rows of width * 4 bytes, and room in blocks for every block, partial ones
// included. A 5x3 image has 2x1 blocks, so the output is 16 bytes without alpha and 32 with it.
void CompressRGBA32ToDXT(const uint8_t* pixels, int32_t width, int32_t height, bool alpha, int32_t mode, uint8_t* blocks)
{
    const int32_t across = (width + 3) / 4;
    const int32_t down = (height + 3) / 4;
    const int32_t blockBytes = alpha ? 16 : 8;
    // Sixteen texels of four bytes, the input stb_dxt takes for one block.
    uint8_t block[64];
    for (int32_t by = 0; by < down; ++by)
    {
        for (int32_t bx = 0; bx < across; ++bx)
        {
            // Texels past the level's edge repeat its last column and row.
            for (int32_t y = 0; y < 4; ++y)
            {
                // In a level 2 texels high, the block's rows read source rows 0, 1, 1, 1. Without
                // the clamp the copy would run past the end of pixels.
                const int32_t sy = std::min(by * 4 + y, height - 1);
                for (int32_t x = 0; x < 4; ++x)
                {
                    const int32_t sx = std::min(bx * 4 + x, width - 1);
                    std::memcpy(block + (y * 4 + x) * 4, pixels + (int64_t(sy) * width + sx) * 4, 4);
                }
            }
            stb_compress_dxt_block(blocks + (int64_t(by) * across + bx) * blockBytes, block, alpha ? 1 : 0, mode);
        }
    }
}

// Works in two passes: every level is first copied out as RGBA32, then the storage is recreated in
// the DXT format and filled from that copy. The order matters because the old texels are needed
// after the storage has changed.
void Texture2D::Compress(bool highQuality)
{
    if (!IsReadable())
    {
        ReportFixedPlace(FormatString("Texture '%s' is not readable, Compress will not work. You can make the texture "
                                      "readable in the Texture Import Settings.",
                             NamedObject::GetName())
                             .c_str(),
            kLogModeError, "", 0, GetInstanceID());
        return;
    }
    // The device must take DXT textures.
    if (!GetGpuCapabilities().supportsTextureFormat[10])
        return;
    // Read before CreatePixelStorage, as the alpha decision below depends on the format the
    // texture had at the start.
    const int32_t source = GetEffectiveFormat();
    if (IsCompressedTextureFormat(source))
        return;
    const bool mips = HasMipMap();
    const int32_t width = GetWidth();
    const int32_t height = GetHeight();
    const int32_t levels = mips ? CountMipLevels(width, height, 1) : 1;
    dynamic_array<uint8_t> rgba(kMemTempAlloc);
    const uint64_t bufferSize = mips ? ComputeMipChainSize(width, height, 4) : ComputeImageByteSize(width, height, 4);
    if (!rgba.resize_uninitialized(size_t(bufferSize)))
        return;
    // The buffer was allocated uninitialized; this gives every byte a fixed value before the
    // levels are copied in.
    std::memset(rgba.data(), 0xCD, rgba.size());
    for (int32_t level = 0; level < levels; ++level)
    {
        // Each side halves separately and stops at 1: an 8x2 texture has levels 8x2, 4x1, 2x1 and
        // 1x1.
        const int32_t w = std::max(1, width >> level);
        const int32_t h = std::max(1, height >> level);
        ImageView view = MakeImageView(w, h, w * 4, 4, rgba.data() + ComputeMipLevelOffset(width, height, 4, level));
        // Chosen by size, the level's own size picks the source's level l.
        CopyMipToImage(view, kImageCopyNoScale, true, 0);
    }
    // Decided by the format, not by the texel values, so a fully opaque texture in a format with
    // alpha still takes the alpha path.
    const bool alpha = FormatHasAlpha(source);
    // Has to agree with the alpha flag given to the compressor, which writes 16-byte blocks with
    // alpha and 8-byte blocks without.
    const int32_t destination = alpha ? 12 : 10;
    if (!CreatePixelStorage(width, height, destination, mips ? uint32_t(kTexCreateMipMaps) : 0u, 1, -1, 0))
    {
        ReportFixedPlace("Unable to create destination texture", kLogModeError, "", 0, GetInstanceID());
        return;
    }
    // The blocks are written straight into the pixel data, so it must not be shared with another
    // holder at that point.
    if (!MakePixelDataUnique())
        return;
    // The new storage may hold fewer levels than were copied out; the smaller count keeps both
    // sides in range.
    const int32_t storedLevels = std::min(levels, m_PixelData->m_MipCount);
    for (int32_t level = 0; level < storedLevels; ++level)
    {
        const int32_t w = std::max(1, width >> level);
        const int32_t h = std::max(1, height >> level);
        const uint64_t at = ComputeMipLevelOffset(width, height, destination, level);
        // Stops at the first level that does not fit completely, since later levels start further
        // on. The levels already written are still uploaded.
        if (at + ComputeImageByteSize(w, h, destination) > m_PixelData->GetByteSize())
            break;
        CompressRGBA32ToDXT(rgba.data() + ComputeMipLevelOffset(width, height, 4, level), w, h, alpha,
            highQuality ? kDXTCompressDither : kDXTCompressNormal,
            m_PixelData->GetBytes() + at);
    }
    UploadWithoutMipRebuild();
}
