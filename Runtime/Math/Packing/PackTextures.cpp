/*
 * Builds one atlas texture out of many. PackTextures is the outer step: it clamps the size, folds
 * repeated entries into one slot, calls PackTexturesIntoAtlas and spreads the resulting rectangles
 * back over the entries. PackTexturesIntoAtlas settles the placement first, growing the atlas and
 * then shrinking the textures until TryAtlasOrders succeeds, and afterwards picks a format,
 * creates the storage and copies the pixels. One slot index links sizes, leaves and rectangles
 * throughout, while compressedKind decides both the block alignment of the placement and which
 * copy routine runs.
 */
#include "Runtime/Math/Packing/PackTextures.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Math/Packing/AtlasNode.h"
#include "Runtime/Math/Packing/AtlasTextureAccess.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"

namespace
{
    // A 16384 x 16384 texture shrunk by a quarter per round is down to 4 after 28 rounds and then
    // stops changing, so reaching this limit means that further rounds would not help.
    constexpr int kAtlasShrinkRoundLimit = 100;
    constexpr int kAtlasPackOrderCount = 3;

    // The size at which a texture is placed, which is smaller than its own size once it has been
    // halved or shrunk to fit.
    struct AtlasPackSize
    {
        int32_t width;
        int32_t height;
    };

    // 64-bit so that no 32-bit input wraps to 0; callers clamp the result to the size limit.
    uint64_t AtlasNextPowerOfTwo(uint64_t value)
    {
        // Starting at 1 makes 0 and 1 both give 1, so a result is never zero and can be divided
        // by; 64 stays 64 and 65 gives 128.
        uint64_t power = 1;
        while (power < value)
            power <<= 1;
        return power;
    }

    // The format of the pixels in memory wins over the stored one, because those are the bytes the
    // block copy reads. A stored format of -1 counts as ARGB32.
    int32_t AtlasEffectiveFormat(const AtlasTexture& texture)
    {
        AtlasPixelData pixels;
        if (texture.GetPixelData(pixels))
            return pixels.format;
        const int32_t stored = texture.GetTextureFormat();
        return stored == -1 ? kAtlasFormatARGB32 : stored;
    }

    // The three placement orders; trying all of them before growing often saves a doubling.
    void SortAtlasOrder(dynamic_array<int32_t>& order, const dynamic_array<AtlasPackSize>& sizes, int orderKind)
    {
        // Sorts indices rather than sizes, so sizes and leaves stay addressable by texture. Every
        // case compares with a strict greater-than, as std::sort requires; the order of equal
        // textures is unspecified.
        std::sort(order.begin(), order.end(), [&sizes, orderKind](int32_t a, int32_t b) {
            const AtlasPackSize& sa = sizes[a];
            const AtlasPackSize& sb = sizes[b];
            switch (orderKind)
            {
                case 0:
                    // Largest area first; the product is taken in 64 bits because two 32-bit sides
                    // can overflow 32. Of 64x16 and 32x48 this puts the second first (1536 against
                    // 1024), while the width order puts the first first.
                    return static_cast<int64_t>(sa.width) * sa.height > static_cast<int64_t>(sb.width) * sb.height;
                case 1:
                    return sa.width != sb.width ? sa.width > sb.width : sa.height > sb.height;
                default:
                    return sa.height != sb.height ? sa.height > sb.height : sa.width > sb.width;
            }
        });
    }

    // Tries to place every texture in an atlas of the given size. On success leaves[i] points into
    // root's tree for texture i and order keeps the sequence that worked. On failure leaves mixes
    // nulls with pointers from abandoned attempts and must not be read.
    bool TryAtlasOrders(AtlasNode& root, int32_t atlasWidth, int32_t atlasHeight, const dynamic_array<AtlasPackSize>& sizes,
        dynamic_array<int32_t>& order, dynamic_array<AtlasNode*>& leaves, bool alignTo4, float padding)
    {
        for (int orderKind = 0; orderKind < kAtlasPackOrderCount; ++orderKind)
        {
            // Each order needs an empty tree, since the previous one may have failed with part of
            // the textures already placed.
            root.InitRoot(static_cast<float>(atlasWidth), static_cast<float>(atlasHeight));
            SortAtlasOrder(order, sizes, orderKind);
            bool placedAll = true;
            for (int32_t index : order)
            {
                // Insert takes both sides by reference and may write to them, so it gets copies
                // and the shared sizes stay as they are.
                float width = static_cast<float>(sizes[index].width);
                float height = static_cast<float>(sizes[index].height);
                // Shrinking is turned off here: the caller scales all textures together once the
                // atlas cannot grow, which keeps their relative sizes.
                leaves[index] = root.Insert(width, height, alignTo4, false, padding, padding);
                if (leaves[index] == nullptr)
                {
                    placedAll = false;
                    break;
                }
            }
            if (placedAll)
                return true;
        }
        return false;
    }

    // Copies whole 4x4 blocks, level by level. Source and atlas each keep a running byte offset to
    // the start of the current level, while position and extents are halved along with it.
    void CopyCompressedIntoAtlas(const AtlasImageServices& services, AtlasTexture& atlas, const AtlasPixelData& atlasPixels,
        int32_t atlasWidth, int32_t atlasHeight, int32_t atlasFormat, AtlasTexture& texture, const AtlasNode& leaf,
        const AtlasPackSize& size)
    {
        // Only DXT1 and DXT5 atlases come here; a 4x4 block takes 8 bytes in the first and 16 in
        // the second.
        const int32_t blockSize = atlasFormat == kAtlasFormatDXT1 ? 8 : 16;
        const int32_t levels = std::min(atlas.MipLevelsForSize(), texture.MipLevelsForSize());
        AtlasPixelData source;
        if (!texture.GetPixelData(source))
        {
            // An unreadable texture does not fail the packing: its rectangle is still handed out
            // and its area of the atlas stays zero.
            const core::string message = FormatString("Could not read texture data for texture '%s'. Make sure that Read/Write "
                "access is enabled in the texture importer advanced settings\n", texture.GetName());
            ReportError(message.c_str());
            return;
        }
        const int32_t sourceFormat = source.format;

        int32_t x = static_cast<int32_t>(leaf.m_X);
        int32_t y = static_cast<int32_t>(leaf.m_Y);
        int32_t leafWidth = static_cast<int32_t>(leaf.m_Width);
        int32_t leafHeight = static_cast<int32_t>(leaf.m_Height);
        // This equals the texture's own width, because any halving or shrinking has already
        // switched the atlas to the uncompressed path.
        int32_t sourceWidth = size.width;
        int32_t sourceHeight = size.height;
        int32_t levelWidth = atlasWidth;
        int32_t levelHeight = atlasHeight;
        size_t sourceOffset = 0;
        size_t atlasOffset = 0;
        for (int32_t level = 0; level < levels; ++level)
        {
            const size_t sourceBytes = services.ComputeImageByteSize(sourceWidth, sourceHeight, sourceFormat);
            const size_t atlasBytes = services.ComputeImageByteSize(levelWidth, levelHeight, atlasFormat);
            // A level that the stored data does not hold in full is never read or written.
            if (sourceOffset + sourceBytes > source.size || atlasOffset + atlasBytes > atlasPixels.size)
                break;
            // Blocks are stored row by row, levelWidth / 4 to a row. At x 64, y 32 in a 256 wide
            // DXT5 level that is 256 * 8 / 4 + 16 = 528 blocks, or 8448 bytes. The result is exact
            // only while x and y are multiples of 4.
            const size_t blockOffset = (static_cast<size_t>(levelWidth) * (y / 4) / 4 + x / 4) * blockSize;
            uint8_t* destination = atlasPixels.data + atlasOffset + blockOffset;
            // The two cases cover every pairing that occurs: one DXT5 source makes the whole atlas
            // DXT5, so a DXT1 atlas has DXT1 sources alone.
            if (sourceFormat == atlasFormat)
                services.CopyCompressedBlocks(atlasFormat, source.data + sourceOffset, sourceWidth, sourceHeight, destination,
                    levelWidth, levelHeight, false);
            else if (sourceFormat == kAtlasFormatDXT1 && atlasFormat == kAtlasFormatDXT5)
                services.ConvertDXT1BlocksToDXT5(source.data + sourceOffset, sourceWidth, sourceHeight, destination, levelWidth,
                    levelHeight);
            sourceOffset += sourceBytes;
            atlasOffset += atlasBytes;

            // Blocks cannot start between block boundaries nor shrink below one block, so the copy stops
            // at the first level where the placement would.
            x /= 2;
            y /= 2;
            // A leaf at x 8 has x 4 in level 1 and x 2 in level 2, so it fills levels 0 and 1 at
            // most.
            if (x % 4 != 0 || y % 4 != 0 || leafHeight / 2 < 4 || leafWidth / 2 < 4)
                break;
            leafWidth /= 2;
            leafHeight /= 2;
            // A compressed level never takes less than one block, so the sides stop at 4; going
            // lower would put both running offsets out of step with the stored levels.
            sourceWidth = std::max(4, sourceWidth / 2);
            sourceHeight = std::max(4, sourceHeight / 2);
            levelWidth = std::max(4, levelWidth / 2);
            levelHeight = std::max(4, levelHeight / 2);
        }
    }

    // One RGBA32 buffer that grows as needed and serves every texture whose pixels are not in memory.
    struct AtlasScratchImage
    {
        uint8_t* data = nullptr;
        size_t capacity = 0;

        ~AtlasScratchImage() { FreeMemory(data, kMemTexture); }

        // Points view at the buffer, laid out for the given size. The view borrows the memory and
        // is valid until a later call has to grow it. Returns false when the allocation fails.
        bool Reformat(const AtlasImageServices& services, int32_t width, int32_t height, AtlasImageView& view)
        {
            const size_t bytes = services.ComputeImageByteSize(width, height, kAtlasFormatRGBA32);
            if (bytes > capacity)
            {
                // The old texels are overwritten anyway, so nothing is carried over.
                FreeMemory(data, kMemTexture);
                // Reset before allocating, so that a failed allocation leaves a null buffer with
                // capacity 0 and the next call tries again instead of using freed memory.
                capacity = 0;
                void* grown = AllocateMemory(bytes, kDefaultMemoryAlignment, kMemTexture, kAllocateOptionNone,
                    __FILE__, __LINE__);
                data = static_cast<uint8_t*>(grown);
                if (grown == nullptr)
                    return false;
                capacity = bytes;
            }
            view.format = kAtlasFormatRGBA32;
            view.width = width;
            view.height = height;
            view.rowBytes = width * 4;
            view.data = data;
            return true;
        }
    };

    // Blits a texture into its place level by level, which allows both a format change and a
    // rescale. It ends quietly at the first level that either side cannot provide.
    void CopyUncompressedIntoAtlas(const AtlasImageServices& services, AtlasTexture& atlas, AtlasTexture& texture,
        const AtlasNode& leaf, const AtlasPackSize& size, AtlasScratchImage& scratch)
    {
        const int32_t levels = std::min(atlas.MipLevelsForSize(), texture.MipLevelsForSize());
        AtlasPixelData unused;
        // Only the result matters: it tells whether the levels can be viewed in place or have to
        // be fetched through the scratch image.
        const bool sourceInMemory = texture.GetPixelData(unused);
        int32_t x = static_cast<int32_t>(leaf.m_X);
        int32_t y = static_cast<int32_t>(leaf.m_Y);
        int32_t width = size.width;
        int32_t height = size.height;
        for (int32_t level = 0; level < levels; ++level)
        {
            AtlasImageView atlasLevel;
            if (!atlas.GetWritableImageView(atlasLevel, 0, level))
                break;
            const AtlasImageView destination = services.SubRect(atlasLevel, x, y, width, height);

            AtlasImageView source;
            if (sourceInMemory)
            {
                if (!texture.GetImageView(source, 0, level))
                    break;
            }
            else
            {
                // Uses the texture's own size, not the placed one, because the blit does the
                // scaling. The lower bound of 1 keeps narrow textures valid in deep levels: a
                // height of 4 gives 4, 2, 1, 1.
                const int32_t sourceWidth = std::max(1, texture.GetWidth() >> level);
                const int32_t sourceHeight = std::max(1, texture.GetHeight() >> level);
                if (!scratch.Reformat(services, sourceWidth, sourceHeight, source))
                    break;
                texture.CopyMipToImage(source, 2, true, 0);
            }
            // The sizes differ when the texture was halved or shrunk for placement; the blit then
            // runs in mode 2 instead of 0.
            const bool sameSize = destination.width == source.width && destination.height == source.height;
            services.BlitImage(destination, source, sameSize ? 0 : 2);

            // A leaf at x 64 in level 0 lies at x 32 in level 1. Odd values round down, as no
            // alignment is asked for on this path.
            x /= 2;
            y /= 2;
            width /= 2;
            height /= 2;
        }
    }
}

bool PackTexturesIntoAtlas(const AtlasImageServices& services, AtlasTexture& atlas, int32_t maxSize, int32_t count,
    AtlasTexture* const* textures, Rectf* outRects, int32_t padding, bool mipFlag)
{
    // A power of two of at least 8. The growth loop doubles sides until they equal this limit,
    // which works because both are powers of two; 2^30 is the largest one an int32_t holds.
    const int32_t sizeLimit = static_cast<int32_t>(std::min<uint64_t>(AtlasNextPowerOfTwo(static_cast<uint64_t>(std::max(maxSize, 8))), 1u << 30));

    dynamic_array<AtlasPackSize> sizes(kMemTempAlloc);
    dynamic_array<int32_t> order(kMemTempAlloc);
    dynamic_array<AtlasNode*> leaves(kMemTempAlloc);
    // Out of memory has been reported by the manager; the arrays are indexed by texture below.
    if (!sizes.resize_uninitialized(static_cast<size_t>(count)) || !order.resize_uninitialized(static_cast<size_t>(count)) ||
        !leaves.resize_initialized(static_cast<size_t>(count), nullptr))
        return false;

    // 0 means uncompressed, 1 that all textures so far are DXT1, and 2 that at least one is DXT5
    // and the rest DXT1. Once it is 0 it stays 0.
    int compressedKind = 1;
    bool all4444 = true;
    bool someWithMips = false;
    bool someWithoutMips = false;
    int32_t maxWidth = 0;
    int32_t maxHeight = 0;
    uint32_t area = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const AtlasTexture& texture = *textures[i];
        AtlasPackSize size = { std::max(0, texture.GetWidth()), std::max(0, texture.GetHeight()) };
        bool halved = false;
        // The sides are halved independently: with a limit of 1024, 4096x512 becomes 1024x512.
        while (size.width > sizeLimit && size.width > 4)
        {
            size.width /= 2;
            halved = true;
        }
        while (size.height > sizeLimit && size.height > 4)
        {
            size.height /= 2;
            halved = true;
        }
        sizes[i] = size;
        order[i] = i;

        // Block copies only work when no texture was rescaled and all are DXT1 or DXT5.
        const int32_t format = AtlasEffectiveFormat(texture);
        if (format == kAtlasFormatDXT5)
        {
            // Raised from 1 only, so a DXT5 texture after an uncompressed one does not bring block
            // copies back.
            if (compressedKind == 1)
                compressedKind = 2;
        }
        else if (format != kAtlasFormatDXT1)
            compressedKind = 0;
        if (halved)
            compressedKind = 0;
        if (format != kAtlasFormatRGBA4444 && format != kAtlasFormatARGB4444)
            all4444 = false;
        if (texture.HasMipMap())
            someWithMips = true;
        else
            someWithoutMips = true;

        maxWidth = std::max(maxWidth, size.width);
        maxHeight = std::max(maxHeight, size.height);
        area += static_cast<uint32_t>(size.width) * static_cast<uint32_t>(size.height);
    }
    // The mips of a compressed atlas are not rebuilt in FinishPixelWrite, so textures without mips
    // would leave holes in its lower levels. The uncompressed path avoids that.
    if (someWithMips && someWithoutMips)
        compressedKind = 0;

    // First guess: a square of the total area, but no narrower than the widest texture. Three
    // 64x64 textures have area 12288 and root 110, giving width 128 and then height max(96, 64),
    // also 128. A guess that is too small is corrected by the loop below.
    const uint64_t side = std::max<uint64_t>(static_cast<uint64_t>(std::floor(std::sqrt(static_cast<double>(area)))), maxWidth);
    int32_t atlasWidth = static_cast<int32_t>(std::min<uint64_t>(sizeLimit, AtlasNextPowerOfTwo(side)));
    atlasWidth = std::max(atlasWidth, 1);
    int32_t atlasHeight = static_cast<int32_t>(std::min<uint64_t>(sizeLimit,
        AtlasNextPowerOfTwo(std::max<uint64_t>(area / static_cast<uint32_t>(atlasWidth), maxHeight))));

    // The leaves point into this tree, so it has to stay alive and unchanged until the last pixel
    // is copied.
    AtlasNode root;
    const float pad = static_cast<float>(padding);
    int shrinkRounds = 0;
    // The alignment flag is evaluated anew for each try, so it is dropped as soon as a shrink
    // round clears compressedKind.
    while (!TryAtlasOrders(root, atlasWidth, atlasHeight, sizes, order, leaves, compressedKind != 0, pad))
    {
        if (atlasWidth < sizeLimit)
        {
            // Keeps the atlas close to square: 128x128 grows to 128x256 and then to 256x256. At
            // the height limit only the width is left to grow.
            if (atlasHeight == sizeLimit || atlasWidth < atlasHeight)
                atlasWidth *= 2;
            else
                atlasHeight *= 2;
        }
        else if (atlasHeight < sizeLimit)
            atlasHeight *= 2;
        else
        {
            if (shrinkRounds == kAtlasShrinkRoundLimit)
                return false;
            // Both sides are at the limit now, so the textures give way: 100x40 becomes 75x30. One
            // with a side of 4 or less is left alone, which keeps that side from reaching 0.
            for (AtlasPackSize& size : sizes)
            {
                if (size.width > 4 && size.height > 4)
                {
                    size.width = (size.width * 3) >> 2;
                    size.height = (size.height * 3) >> 2;
                }
            }
            // Rescaled textures no longer match their stored blocks, so from here on they have to
            // be blitted.
            compressedKind = 0;
            ++shrinkRounds;
        }
    }

    const float atlasWidthF = static_cast<float>(atlasWidth);
    const float atlasHeightF = static_cast<float>(atlasHeight);
    for (int32_t i = 0; i < count; ++i)
    {
        const float x = leaves[i]->m_X;
        const float y = leaves[i]->m_Y;
        // Extents come from the placed size, so padding is not part of the rectangle. At x 128 and
        // width 64 in a 256 wide atlas, x is 0.5 and the width 192 / 256 - 0.5 = 0.25.
        outRects[i] = Rectf(x / atlasWidthF, y / atlasHeightF, (static_cast<float>(sizes[i].width) + x) / atlasWidthF - x / atlasWidthF,
            (static_cast<float>(sizes[i].height) + y) / atlasHeightF - y / atlasHeightF);
    }

    int32_t atlasFormat = kAtlasFormatARGB32;
    if (compressedKind == 1)
        atlasFormat = kAtlasFormatDXT1;
    else if (compressedKind == 2)
        atlasFormat = kAtlasFormatDXT5;
    else if (all4444)
    {
        // A 16-bit atlas is used only if every texture is 16-bit and the device supports one of
        // the two layouts; otherwise ARGB32 stays.
        if (services.IsFormatSupported(kAtlasFormatARGB4444))
            atlasFormat = kAtlasFormatARGB4444;
        else if (services.IsFormatSupported(kAtlasFormatRGBA4444))
            atlasFormat = kAtlasFormatRGBA4444;
    }

    if (!atlas.CreatePixelStorage(atlasWidth, atlasHeight, atlasFormat, (mipFlag || someWithMips) ? 1u : 0u, 1, -1, 0))
    {
        ReportError("Unable to init atlas texture");
        return false;
    }

    // Gaps between placements and every level the sources do not reach stay zero.
    atlas.MakePixelDataUnique();
    // The compressed copy writes through this pointer, so it is fetched after the storage has been
    // created and made unique.
    AtlasPixelData atlasPixels;
    if (atlas.GetPixelData(atlasPixels) && atlasPixels.data != nullptr)
        std::memset(atlasPixels.data, 0, atlasPixels.size);

    if (compressedKind != 0)
    {
        for (int32_t index : order)
            CopyCompressedIntoAtlas(services, atlas, atlasPixels, atlasWidth, atlasHeight, atlasFormat, *textures[index],
                *leaves[index], sizes[index]);
    }
    else
    {
        // Shared by all textures of this atlas, so its buffer is reallocated only when a larger
        // level turns up.
        AtlasScratchImage scratch;
        for (int32_t index : order)
            CopyUncompressedIntoAtlas(services, atlas, *textures[index], *leaves[index], sizes[index], scratch);
    }
    return true;
}

void FinishPixelWrite(AtlasTexture& texture, bool makeNoLongerReadable)
{
    // Compressed levels were filled block by block during packing and are kept as they are.
    if (!IsAtlasCompressedFormat(AtlasEffectiveFormat(texture)))
        texture.RegenerateMips();
    if (makeNoLongerReadable)
        texture.ClearReadableFlags();
    texture.ApplyLoadedState(0);
}

// If packing fails, the rectangles of null entries may already be written while the others are
// untouched. If all entries are null the atlas is not repacked, yet apply still finishes it and
// the result is true.
bool PackTextures(const AtlasImageServices& services, AtlasTexture& atlas, int32_t maxSize, int32_t count,
    AtlasTexture* const* textures, Rectf* outRects, int32_t padding, bool apply, bool makeNoLongerReadable)
{
    maxSize = std::min(maxSize, services.GetMaxTextureSize());
    if (count < 0)
        count = 0;

    // Each texture is packed once however often it is listed; entries remember their texture's slot.
    dynamic_array<AtlasTexture*> unique(kMemTempAlloc);
    dynamic_array<int32_t> slotOfEntry(kMemTempAlloc);
    // The -1 marks null entries, which own no slot.
    if (!slotOfEntry.resize_initialized(static_cast<size_t>(count), -1))
        return false;
    for (int32_t i = 0; i < count; ++i)
    {
        if (textures[i] == nullptr)
        {
            outRects[i] = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
            continue;
        }
        int32_t slot = 0;
        // A linear search; ending at unique.size() means that the texture is new. Entries listing
        // a first, a second and again the first texture get slots 0, 1 and 0.
        while (slot < static_cast<int32_t>(unique.size()) && unique[slot] != textures[i])
            ++slot;
        if (slot == static_cast<int32_t>(unique.size()) && !unique.push_back(textures[i]))
            return false;
        slotOfEntry[i] = slot;
    }

    if (!unique.empty())
    {
        dynamic_array<Rectf> uniqueRects(kMemTempAlloc);
        if (!uniqueRects.resize_uninitialized(unique.size()))
            return false;
        // Without the mip flag the atlas gets mip levels only if some source texture has them.
        if (!PackTexturesIntoAtlas(services, atlas, maxSize, static_cast<int32_t>(unique.size()), unique.data(),
            uniqueRects.data(), padding, false))
            return false;
        for (int32_t i = 0; i < count; ++i)
        {
            // Null entries keep the zero rectangle written above.
            if (slotOfEntry[i] >= 0)
                outRects[i] = uniqueRects[slotOfEntry[i]];
        }
    }
    if (apply)
        FinishPixelWrite(atlas, makeNoLongerReadable);
    return true;
}
