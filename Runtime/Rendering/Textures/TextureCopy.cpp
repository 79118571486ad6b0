/*
 * Moves texels between two textures in two stages: the CPU-side bytes when both textures keep
 * them, then the device resources by texture ID. The whole, element and region copies follow one
 * path: check the arguments, locate the byte ranges, move the bytes, then call the device. The
 * lookup helpers turn a texture, element and mip into a bounded byte range; an empty range means
 * there is nothing to copy on the CPU side and is not an error. The argument checks have to come
 * first, since the later steps dereference both textures and index with the given numbers. No
 * state is kept between calls.
 */
#include "Runtime/Rendering/Textures/TextureCopy.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/GfxDevice/Formats/BlitImage.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Formats/ImageView.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Rendering/Textures/Kinds/Texture2DArray.h"
#include "Runtime/Rendering/Textures/Kinds/Texture3D.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Rendering/Textures/Texture2D.h"

namespace
{
// The entry carries the instance ID of the texture at fault, or 0 when there is no texture to
// name, as in the null checks.
void ReportCopyTextureMessage(const core::string& message, const Texture* context, uint32_t mode = kLogModeError)
{
    ReportLogEntry(message.c_str(), 0, "", 0, mode, context != nullptr ? context->GetInstanceID() : 0);
}

// The source is tested first, so two null arguments produce only the source message. This has to
// run before anything reads a property of either texture.
bool CheckCopyTextureNulls(const Texture* src, const Texture* dst)
{
    if (src == nullptr)
    {
        ReportCopyTextureMessage("Graphics.CopyTexture called with null source texture", nullptr);
        return false;
    }
    if (dst == nullptr)
    {
        ReportCopyTextureMessage("Graphics.CopyTexture called with null destination texture", nullptr);
        return false;
    }
    return true;
}

// Tests derivation rather than the exact class, so a cubemap takes this path too and the casts to
// Texture2D made after a true answer hold.
bool IsCopyTexture2DFamily(const Texture& texture)
{
    return texture.IsDerivedFrom(*Texture2D::GetClassTypeRecord());
}

bool IsCopyTextureOfKind(const Texture& texture, const TypeRecord* kind)
{
    return texture.IsDerivedFrom(*kind);
}

// A side of level `mip`; the shift stays defined for any mip a texture may claim.
int32_t CopyTextureMipSide(int32_t side, int32_t mip)
{
    // A 256-wide texture has side 32 at mip 3; at mip 9 the shift gives 0, which is raised to 1,
    // since a level never gets thinner than one texel.
    return mip >= 31 ? 1 : std::max(1, side >> mip);
}

// The readable block an element lies in: its first byte, the bytes from there that belong to the
// element (a volume's whole block), and the format.
struct CopyTextureElementBlock
{
    // Null marks an empty result; the other members then keep their defaults.
    uint8_t* data = nullptr;
    uint64_t size = 0;
    int32_t format = -1;
    // When set, size spans all slices and mips, and the caller still has to step to the slice it
    // wants.
    bool volume = false;
};

// Tries the three kinds that keep readable pixels in turn; any other texture falls through to an
// empty block. The parameter is not const because the 2D path may have to replace the pixel
// storage.
CopyTextureElementBlock FindCopyTextureElementBlock(Texture& texture, int32_t element)
{
    CopyTextureElementBlock block;
    // Refused before the casts to uint64_t below, where a negative index would turn into a huge
    // one.
    if (element < 0)
        return block;
    if (IsCopyTexture2DFamily(texture))
    {
        Texture2D& texture2D = static_cast<Texture2D&>(texture);
        // The returned pointer can be written through, so storage shared with another texture has
        // to be separated first or the write would show up there too. The storage is fetched only
        // after this step, so the pointer belongs to the texture's own copy.
        if (!texture2D.MakePixelDataUnique())
            return block;
        SharedPixelData* storage = texture2D.GetPixelData();
        // The storage's own shape bounds the element: a record read from a file may claim fewer
        // images than the texture has elements.
        if (storage == nullptr || storage->GetBytes() == nullptr || element >= storage->m_ImageCount ||
            storage->m_ImageSize > storage->GetByteSize() / (uint64_t(element) + 1))
            return block;
        // The division in the check above proves that the image ends inside the storage without a
        // product that could overflow: with 600 bytes and images of 100, element 5 gives 600 / 6 =
        // 100 and fits.
        block.data = storage->GetBytes() + storage->m_ImageSize * uint64_t(element);
        block.size = storage->m_ImageSize;
        block.format = texture2D.GetTextureFormat();
        return block;
    }
    if (IsCopyTextureOfKind(texture, Texture2DArray::GetClassTypeRecord()))
    {
        const Texture2DArray& array = static_cast<const Texture2DArray&>(texture);
        const ArrayTextureStorage& storage = array.GetStorage();
        // The byte size alone bounds the layer here. With layers of 1000 bytes in 4000, element 3
        // passes because 4000 / 4 is 1000, while element 4 is refused because 4000 / 5 is 800.
        if (storage.data == nullptr || storage.layerSize == 0 || storage.layerSize > storage.dataSize / (uint64_t(element) + 1))
            return block;
        block.data = storage.data + storage.layerSize * uint64_t(element);
        block.size = storage.layerSize;
        block.format = array.GetTextureFormat();
        return block;
    }
    if (IsCopyTextureOfKind(texture, Texture3D::GetClassTypeRecord()))
    {
        const Texture3D& volume = static_cast<const Texture3D&>(texture);
        const ArrayTextureStorage& storage = volume.GetStorage();
        if (storage.data == nullptr)
            return block;
        // The element is not applied here, because where a slice starts depends on the mip;
        // FindCopyTextureLevel works that out.
        block.data = storage.data;
        block.size = storage.dataSize;
        block.format = volume.GetTextureFormat();
        block.volume = true;
    }
    return block;
}

// One element's mip level of the readable data, with the size and format of its texels (the
// texture's own width and height, not the device's); data null when there is none or it would
// not lie inside the block.
struct CopyTextureLevel
{
    uint8_t* data = nullptr;
    // For a volume this is one slice of the level, not the whole level.
    uint64_t size = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t format = -1;
};

// Takes the element's block, adds the offset of the mip inside it and hands the range out only if
// it ends within the block. For 2D textures and arrays the block already starts at the element, so
// the offset covers just the mip chain.
CopyTextureLevel FindCopyTextureLevel(Texture& texture, int32_t element, int32_t mip)
{
    CopyTextureLevel level;
    const CopyTextureElementBlock block = FindCopyTextureElementBlock(texture, element);
    if (block.data == nullptr || mip < 0)
        return level;
    // The readable bytes are laid out by these sizes, whereas the copy functions compare
    // GetPixelDataWidth and GetPixelDataHeight, so the two must not be interchanged.
    const int32_t width = texture.GetWidth();
    const int32_t height = texture.GetHeight();
    uint64_t offset = ComputeMipLevelOffset(width, height, block.format, mip);
    const uint64_t size = ComputeMipLevelByteSize(width, height, block.format, mip);
    if (block.volume)
    {
        // A volume's level holds its slices one after another after the levels above it; the
        // element is the slice.
        const int32_t depth = texture.GetSliceCount();
        // Depth halves with each mip like the other sides: a volume of 16 slices has 4 at mip 2,
        // so only elements 0 to 3 exist there, although the argument checks admit any element
        // below the full slice count.
        if (element >= CopyTextureMipSide(depth, mip))
            return level;
        // For an 8x8x4 volume with 4 bytes per texel, slice 1 of mip 1 starts at 1024 bytes for
        // level 0 plus 64 for slice 0, that is at 1088.
        offset = ComputeVolumeChainSize(width, height, depth, block.format, mip) + size * uint64_t(element);
    }
    // The offset is compared before it is subtracted, so the unsigned difference cannot wrap. A
    // size of 0 means the level could not be measured and counts as no data.
    if (size == 0 || offset > block.size || size > block.size - offset)
        return level;
    level.data = block.data + offset;
    level.size = size;
    // The sides go along with the bytes because the region copy builds its image views from them.
    level.width = CopyTextureMipSide(width, mip);
    level.height = CopyTextureMipSide(height, mip);
    level.format = block.format;
    return level;
}

// The whole readable data a whole copy moves: every image of a 2D texture or cubemap, the block
// of an array or volume; null when the pair are not of one kind or either keeps none.
struct CopyTextureWholeData
{
    uint8_t* data = nullptr;
    uint64_t size = 0;
};

// Differs from the element lookup in taking all images or layers as one range, so a single memcpy
// can move them, mips included.
CopyTextureWholeData FindCopyTextureWholeData(Texture& texture)
{
    CopyTextureWholeData whole;
    if (IsCopyTexture2DFamily(texture))
    {
        Texture2D& texture2D = static_cast<Texture2D&>(texture);
        // Done for the source as well as the destination, since one function serves both sides.
        if (!texture2D.MakePixelDataUnique())
            return whole;
        SharedPixelData* storage = texture2D.GetPixelData();
        // A count of zero has to be turned away here because the next check divides by it.
        if (storage == nullptr || storage->GetBytes() == nullptr || storage->m_ImageCount <= 0)
            return whole;
        // Every image: a cubemap's six faces are on the device after the copy, so they follow in
        // the readable data too.
        const uint64_t images = uint64_t(storage->m_ImageCount);
        if (storage->m_ImageSize > storage->GetByteSize() / images)
            return whole;
        whole.data = storage->GetBytes();
        // Counts just the images; bytes the storage may hold beyond them are left out. Six faces
        // of 1000 bytes give 6000.
        whole.size = storage->m_ImageSize * images;
        return whole;
    }
    const StoredPixelsTexture* stored = nullptr;
    // The cast is made only for the two classes that keep their pixels through
    // StoredPixelsTexture; for others the pointer stays null and the result is empty.
    if (IsCopyTextureOfKind(texture, Texture2DArray::GetClassTypeRecord()) || IsCopyTextureOfKind(texture, Texture3D::GetClassTypeRecord()))
        stored = static_cast<const StoredPixelsTexture*>(&texture);
    if (stored == nullptr || stored->GetStorage().data == nullptr)
        return whole;
    whole.data = stored->GetStorage().data;
    whole.size = stored->GetStorage().dataSize;
    return whole;
}

// Looks at the classes and not the dimension, because the layout of the readable bytes follows the
// class. A false answer merely skips the CPU part of the whole copy.
bool CopyTextureSameWholeKind(const Texture& src, const Texture& dst)
{
    if (IsCopyTexture2DFamily(src) && IsCopyTexture2DFamily(dst))
        return true;
    for (const TypeRecord* kind : {Texture2DArray::GetClassTypeRecord(), Texture3D::GetClassTypeRecord()})
        if (IsCopyTextureOfKind(src, kind) && IsCopyTextureOfKind(dst, kind))
            return true;
    return false;
}
} // namespace

// The format is written on either outcome, so a caller need not preset it. The pointer is to the
// start of the element's block, where its top mip lies.
uint8_t* GetTextureElementData(Texture& texture, int32_t element, int32_t& format)
{
    const CopyTextureElementBlock block = FindCopyTextureElementBlock(texture, element);
    format = block.data != nullptr ? block.format : -1;
    return block.data;
}

// For a volume the element selects the slice here, unlike in GetTextureElementData. The size is 0
// whenever the result is null.
uint8_t* GetTextureElementLevelData(Texture& texture, int32_t element, int32_t mip, uint64_t& size)
{
    const CopyTextureLevel level = FindCopyTextureLevel(texture, element, mip);
    size = level.size;
    return level.data;
}

// The null check leads because each later check reads both textures. Once this returns true, mips
// and elements can be used as indices without further tests, but sizes and formats have not been
// compared.
bool ValidateCopyTextureElements(Texture* src, int32_t srcElement, int32_t srcMip, Texture* dst, int32_t dstElement,
    int32_t dstMip)
{
    if (!CheckCopyTextureNulls(src, dst))
        return false;
    if (srcMip < 0 || srcMip >= src->GetMipmapCount())
    {
        ReportCopyTextureMessage(FormatString("Graphics.CopyTexture called with invalid source mip level (got %i, have %i mips)",
                                     srcMip, src->GetMipmapCount()),
            src);
        return false;
    }
    if (dstMip < 0 || dstMip >= dst->GetMipmapCount())
    {
        ReportCopyTextureMessage(FormatString("Graphics.CopyTexture called with invalid destination mip level (got %i, have %i mips)",
                                     dstMip, dst->GetMipmapCount()),
            dst);
        return false;
    }
    if (srcElement < 0 || srcElement >= src->GetSliceCount())
    {
        ReportCopyTextureMessage(
            FormatString("Graphics.CopyTexture called with invalid source element index (got %i, have %i elements/layers)", srcElement,
                src->GetSliceCount()),
            src);
        return false;
    }
    if (dstElement < 0 || dstElement >= dst->GetSliceCount())
    {
        ReportCopyTextureMessage(
            FormatString("Graphics.CopyTexture called with invalid destination element index (got %i, have %i elements/layers)",
                dstElement, dst->GetSliceCount()),
            dst);
        return false;
    }
    // Copies within one texture are allowed as long as element or mip differs, for example face 0
    // to face 1 of a cubemap. The same element and mip is refused even for a region copy whose two
    // rectangles would not overlap.
    if (src->GetTextureID() == dst->GetTextureID() && srcElement == dstElement && srcMip == dstMip)
    {
        ReportCopyTextureMessage(FormatString("Graphics.CopyTexture called with identical source and destination element (srcElement "
                                              "%i, srcMip %i, dstElement %i, dstMip %i).",
                                     srcElement, srcMip, dstElement, dstMip),
            src);
        return false;
    }
    return true;
}

// Each mismatch returns before a byte is moved or the device is called. The readable sizes are the
// last thing compared, because they are known only once the data has been located.
bool CopyTexture(Texture* src, Texture* dst)
{
    if (!CheckCopyTextureNulls(src, dst))
        return false;
    if (src->GetDimension() != dst->GetDimension())
    {
        ReportCopyTextureMessage(FormatString("Graphics.CopyTexture called with mismatching texture types (src=%i dst=%i)",
                                     src->GetDimension(), dst->GetDimension()),
            src);
        return false;
    }
    if (src->GetPixelDataWidth() != dst->GetPixelDataWidth() || src->GetPixelDataHeight() != dst->GetPixelDataHeight() ||
        src->GetSliceCount() != dst->GetSliceCount())
    {
        ReportCopyTextureMessage(FormatString("Graphics.CopyTexture called with mismatching texture sizes (src %ix%ix%i dst %ix%ix%i)",
                                     src->GetPixelDataWidth(), src->GetPixelDataHeight(), src->GetSliceCount(),
                                     dst->GetPixelDataWidth(), dst->GetPixelDataHeight(), dst->GetSliceCount()),
            src);
        return false;
    }
    if (src->GetMipmapCount() != dst->GetMipmapCount())
    {
        ReportCopyTextureMessage(FormatString("Graphics.CopyTexture called with mismatching mip counts (src %i dst %i)",
                                     src->GetMipmapCount(), dst->GetMipmapCount()),
            src);
        return false;
    }
    // Compared by texture ID, the same identity the device copy below works with.
    if (src->GetTextureID() == dst->GetTextureID())
    {
        ReportCopyTextureMessage("Graphics.CopyTexture(Texture, Texture) called with identical source and destination texture.", src);
        return false;
    }
    if (CopyTextureSameWholeKind(*src, *dst))
    {
        const CopyTextureWholeData from = FindCopyTextureWholeData(*src);
        const CopyTextureWholeData to = FindCopyTextureWholeData(*dst);
        // One side without readable data is no failure: the device copy still goes ahead, and a
        // readable destination keeps its old CPU bytes.
        if (from.data != nullptr && to.data != nullptr)
        {
            // Byte totals are compared, not formats. A 64x64 RGBA32 and ARGB32 texture without
            // mips both take 16384 bytes and pass; the bytes then move as they are, with no
            // reordering of channels.
            if (from.size != to.size)
            {
                ReportCopyTextureMessage(FormatString("Graphics.CopyTexture called with mismatching texture data sizes, perhaps formats "
                                                      "are incompatible? (srcsize=%i dstsize=%i)",
                                             int32_t(from.size), int32_t(to.size)),
                    src);
                return false;
            }
            // A copy of a texture onto itself was refused above, so memcpy is enough here; the
            // element copy uses memmove because it accepts one texture on both sides.
            std::memcpy(to.data, from.data, from.size);
        }
    }
    // Without a device this step is skipped and the copy still counts as successful.
    if (GfxDevice* device = GetGfxDevice())
        device->CopyTexture(src->GetTextureID(), dst->GetTextureID());
    return true;
}

namespace Graphics
{
bool CopyTexture_Slice(Texture* src, int32_t srcElement, int32_t srcMip, Texture* dst, int32_t dstElement, int32_t dstMip)
{
    if (!ValidateCopyTextureElements(src, srcElement, srcMip, dst, dstElement, dstMip))
        return false;
    // Sizes are taken at the chosen mips, so the two indices may differ: mip 1 of a 256x256
    // texture matches mip 0 of a 128x128 one.
    const int32_t srcWidth = CopyTextureMipSide(src->GetPixelDataWidth(), srcMip);
    const int32_t srcHeight = CopyTextureMipSide(src->GetPixelDataHeight(), srcMip);
    const int32_t dstWidth = CopyTextureMipSide(dst->GetPixelDataWidth(), dstMip);
    const int32_t dstHeight = CopyTextureMipSide(dst->GetPixelDataHeight(), dstMip);
    if (srcWidth != dstWidth || srcHeight != dstHeight)
    {
        ReportCopyTextureMessage(FormatString("Graphics.CopyTexture called with mismatching sizes (src %ix%i dst %ix%i)", srcWidth,
                                     srcHeight, dstWidth, dstHeight),
            src);
        return false;
    }
    const CopyTextureLevel from = FindCopyTextureLevel(*src, srcElement, srcMip);
    const CopyTextureLevel to = FindCopyTextureLevel(*dst, dstElement, dstMip);
    if (from.data != nullptr && to.data != nullptr)
    {
        // The texel sizes already agree, so a difference here normally comes from the formats: a
        // 64x64 level takes 2048 bytes in DXT1 and 4096 in DXT5.
        if (from.size != to.size)
        {
            ReportCopyTextureMessage(FormatString("Graphics.CopyTexture called with mismatching mip data sizes, perhaps formats are "
                                                  "incompatible? (srcsize=%i dstsize=%i)",
                                         int32_t(from.size), int32_t(to.size)),
                src);
            return false;
        }
        // Source and destination may be two elements or mips of one texture and so lie in one
        // allocation, hence memmove.
        std::memmove(to.data, from.data, from.size);
    }
    if (GfxDevice* device = GetGfxDevice())
        device->CopyTexture(src->GetTextureID(), srcElement, srcMip, src->GetMipmapCount(), dst->GetTextureID(), dstElement, dstMip,
            dst->GetMipmapCount());
    return true;
}

// Mip 0 stands in for the whole chain in the first check, which also rules out null before the mip
// counts are read. CopyTexture_Slice then repeats the checks for each level.
bool CopyTexture_Slice_AllMips(Texture* src, int32_t srcElement, Texture* dst, int32_t dstElement)
{
    if (!ValidateCopyTextureElements(src, srcElement, 0, dst, dstElement, 0))
        return false;
    if (src->GetMipmapCount() != dst->GetMipmapCount())
    {
        ReportCopyTextureMessage(FormatString("Graphics.CopyTexture called with mismatching mip counts (src %i dst %i)",
                                     src->GetMipmapCount(), dst->GetMipmapCount()),
            src);
        return false;
    }
    // The same index is used on both sides, which is why the mip counts have to be equal.
    for (int32_t mip = 0; mip < src->GetMipmapCount(); ++mip)
        if (!CopyTexture_Slice(src, srcElement, mip, dst, dstElement, mip))
            return false;
    return true;
}
} // namespace Graphics

bool CopyTextureRegion(Texture* src, int32_t srcElement, int32_t srcMip, int32_t srcX, int32_t srcY, int32_t srcWidth,
    int32_t srcHeight, Texture* dst, int32_t dstElement, int32_t dstMip, int32_t dstX, int32_t dstY)
{
    if (!ValidateCopyTextureElements(src, srcElement, srcMip, dst, dstElement, dstMip))
        return false;
    // Zero widths and heights pass. Ruling out negative values first lets the fit checks below
    // work with non-negative numbers only.
    if (srcX < 0 || srcY < 0 || srcWidth < 0 || srcHeight < 0 || dstX < 0 || dstY < 0)
    {
        ReportCopyTextureMessage(FormatString("Graphics.CopyTexture called with negative region coordinate or size (srcX %i, srcY %i, "
                                              "srcWidth %i, srcHeight %i, dstX %i, dstY %i)",
                                     srcX, srcY, srcWidth, srcHeight, dstX, dstY),
            src);
        return false;
    }
    // Each side is compared with what is left of the level past the origin, so no script value
    // can wrap the sum around and pass.
    const int64_t srcMipWidth = CopyTextureMipSide(src->GetPixelDataWidth(), srcMip);
    const int64_t srcMipHeight = CopyTextureMipSide(src->GetPixelDataHeight(), srcMip);
    // In a 64-wide level, srcX 60 with width 8 is refused because only 4 texels remain. The origin
    // is compared first, so the remainder is never negative.
    if (srcX > srcMipWidth || srcY > srcMipHeight || srcWidth > srcMipWidth - srcX || srcHeight > srcMipHeight - srcY)
    {
        ReportCopyTextureMessage(FormatString("Graphics.CopyTexture called with region not fitting in source element (srcX %i, srcY %i, "
                                              "srcWidth %i, srcHeight %i, srcMip %i)",
                                     srcX, srcY, srcWidth, srcHeight, srcMip),
            src);
        return false;
    }
    const int64_t dstMipWidth = CopyTextureMipSide(dst->GetPixelDataWidth(), dstMip);
    const int64_t dstMipHeight = CopyTextureMipSide(dst->GetPixelDataHeight(), dstMip);
    // The copy does not scale, so the source width and height are also the extent measured against
    // the destination.
    if (dstX > dstMipWidth || dstY > dstMipHeight || srcWidth > dstMipWidth - dstX || srcHeight > dstMipHeight - dstY)
    {
        ReportCopyTextureMessage(FormatString("Graphics.CopyTexture called with region not fitting in destination element (dstX %i, "
                                              "dstY %i, srcWidth %i, srcHeight %i, dstMip %i)",
                                     dstX, dstY, srcWidth, srcHeight, dstMip),
            dst);
        return false;
    }
    const CopyTextureLevel from = FindCopyTextureLevel(*src, srcElement, srcMip);
    const CopyTextureLevel to = FindCopyTextureLevel(*dst, dstElement, dstMip);
    if (from.data != nullptr && to.data != nullptr)
    {
        // Rows of a block format cannot be cut at single texels, so the CPU bytes are left alone
        // with a warning and the device copy still runs. If both sides are compressed, only the
        // source is reported.
        if (IsCompressedTextureFormat(from.format))
            ReportCopyTextureMessage(FormatString("Graphics.CopyTexture with a region will not copy readable texture data for compressed "
                                                  "formats (source texture format %i)",
                                         from.format),
                src, kLogModeWarning);
        else if (IsCompressedTextureFormat(to.format))
            ReportCopyTextureMessage(FormatString("Graphics.CopyTexture with a region will not copy readable texture data for compressed "
                                                  "formats (destination texture format %i)",
                                         to.format),
                dst, kLogModeWarning);
        else
        {
            // The views borrow the level's memory and describe rows packed without padding: a
            // 64-wide RGBA32 level has rows of 256 bytes.
            ImageView fromView;
            fromView.format = from.format;
            fromView.width = from.width;
            fromView.height = from.height;
            fromView.rowBytes = int32_t(RowByteSizeOfFormat(from.width, from.format));
            fromView.data = from.data;
            ImageView toView;
            // Each view carries its own format, so byte sizes are not compared here as they are in
            // the element copy; BlitImage receives both formats.
            toView.format = to.format;
            toView.width = to.width;
            toView.height = to.height;
            toView.rowBytes = int32_t(RowByteSizeOfFormat(to.width, to.format));
            toView.data = to.data;
            // The views are cut from levels the size checks above measured on the device's size;
            // SubRect keeps each cut inside its own level.
            const ImageView fromRect = fromView.SubRect(srcX, srcY, srcWidth, srcHeight);
            const ImageView toRect = toView.SubRect(dstX, dstY, srcWidth, srcHeight);
            // A cut without data skips the CPU part and does not make the call fail.
            if (fromRect.data != nullptr && toRect.data != nullptr)
                BlitImage(toRect, fromRect);
        }
    }
    GfxDevice* device = GetGfxDevice();
    // Only the source is asked; the destination's kind plays no part in choosing the path.
    if (!src->IsDepthTexture())
    {
        if (device != nullptr)
            device->CopyTexture(src->GetTextureID(), srcElement, srcMip, src->GetMipmapCount(), srcX, srcY, srcWidth, srcHeight,
                dst->GetTextureID(), dstElement, dstMip, dst->GetMipmapCount(), dstX, dstY);
        return true;
    }
    // A depth resource is copied whole: only a region that is the whole level may go.
    if (srcWidth == srcMipWidth && srcHeight == srcMipHeight && dstX == 0 && dstY == 0)
    {
        // The condition leaves out srcX and srcY because a region as wide and high as its level
        // can pass the earlier fit check only from origin 0, 0.
        if (device != nullptr)
            device->CopyTexture(src->GetTextureID(), srcElement, srcMip, src->GetMipmapCount(), dst->GetTextureID(), dstElement, dstMip,
                dst->GetMipmapCount());
        return true;
    }
    ReportCopyTextureMessage("Graphics.CopyTexture called with depth resource with region not fitting whole subresource", src);
    return false;
}
