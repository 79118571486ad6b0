/*
 * Keeps the pixel bytes of a texture and copies single images and mip levels out of them. Images
 * lie one after another, m_ImageSize bytes apart, each with its mip levels inside, and a byte
 * position is the image's start plus the level's offset. CopyMipTo fills one level of another
 * record, either by moving compressed blocks unchanged or through ExtractImage, which unpacks,
 * decodes and blits. Level ranges are checked against the bytes really held before they are used,
 * because the sizes in a record may not agree with its data.
 */
#include "Runtime/Rendering/Textures/SharedPixelData.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Textures/BlockDecoders.h"
#include "Runtime/Rendering/Textures/Compression/TextureDecrunch.h"
#include "Runtime/Rendering/Textures/Image.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
// The smallest power whose value is not below the argument: 4 gives 2, 5 gives 3, and 1, zero or a
// negative value gives 0. The shift is done in 64 bits so that values above 2^30 end at 31 without
// overflow.
int32_t PixelLog2Ceiling(int32_t value)
{
    int32_t log = 0;
    while (log < 31 && (int64_t(1) << log) < int64_t(value))
        ++log;
    return log;
}

// The slack texel after the last image of an uncompressed format.
uint64_t PixelDataSlack(int32_t format)
{
    // A negative pixel size is raised to zero before the cast, as it would otherwise become a huge
    // unsigned count.
    return IsCompressedTextureFormat(format) ? 0 : uint64_t(std::max(0, BytesPerPixelOfFormat(format)));
}

// Block width of the compressed formats: 4, or the ASTC block's width.
int32_t PixelBlockWidth(int32_t format)
{
    // Both ASTC ranges use the same six widths in the same order, so format 50 and format 56 both
    // give 6.
    static constexpr int32_t kASTCWidths[6] = {4, 5, 6, 8, 10, 12};
    if (format >= 48 && format <= 53)
        return kASTCWidths[format - 48];
    if (format >= 54 && format <= 59)
        return kASTCWidths[format - 54];
    return 4;
}

// The answer has meaning only for compressed formats, since everything not listed falls to 16.
uint32_t PixelBlockBytes(int32_t format)
{
    switch (format)
    {
    case 10: case 26: case 34: case 35: case 41: case 42: case 45: case 46: return 8;
    default: return 16;
    }
}
} // namespace

// Decides whether a record gets a slack texel, whether its pixels can be viewed in place and
// whether extraction has to decode first, so a new block format must be added here.
bool IsCompressedTextureFormat(int32_t format)
{
    return (format >= 10 && format <= 12) || (format >= 24 && format <= 36) || (format >= 41 && format <= 59);
}

// The side that shrinks more decides. For 1024 x 512 into 200 x 200 the drops are 10 - 8 = 2 and 9
// - 8 = 1, giving level 2, or 256 x 128, so the other side may end below the destination. A larger
// destination gives 0. The result is not limited to the levels that exist, and callers do that
// themselves.
int32_t BestFitMipLevel(int32_t sourceWidth, int32_t sourceHeight, int32_t destinationWidth, int32_t destinationHeight)
{
    const int32_t across = PixelLog2Ceiling(sourceWidth) - PixelLog2Ceiling(destinationWidth);
    const int32_t down = PixelLog2Ceiling(sourceHeight) - PixelLog2Ceiling(destinationHeight);
    return std::max({0, across, down});
}

// The caller gets a record to give back with Release, or null when the bytes cannot be had. With
// allocate false only the description is set and the block stays empty for the caller to supply.
SharedPixelData* SharedPixelData::Create(MemLabelIdentifier label, int32_t width, int32_t height, int32_t format,
    uint64_t imageSize, int32_t imageCount, int32_t mipCount, bool fill, bool allocate)
{
    void* memory = AllocateMemory(sizeof(SharedPixelData), 16, label);
    SharedPixelData* data = new (memory) SharedPixelData(label);
    data->m_Width = width;
    data->m_Height = height;
    data->m_Format = format;
    data->m_ImageSize = imageSize;
    data->m_ImageCount = imageCount;
    data->m_MipCount = mipCount;
    if (allocate)
    {
        // Six images of 1000 bytes in a format of 4 bytes a pixel need 6004 bytes. A negative
        // image count is taken as zero.
        const uint64_t bytes = uint64_t(std::max(imageCount, 0)) * imageSize + PixelDataSlack(format);
        // Sizes come from files: a block too large for the memory left is a failure the caller
        // sees (null), not the end of the program.
        if (bytes > uint64_t(SIZE_MAX) || !data->m_Data.resize_uninitialized(size_t(bytes), kAllocateOptionReturnNullIfOutOfMemory))
        {
            // The record is already constructed, so it is given up through Release and not by
            // freeing its memory directly.
            data->Release();
            return nullptr;
        }
        // Without fill the bytes are left uninitialised, and the caller must write them before
        // reading.
        if (fill && bytes != 0)
            std::memset(data->m_Data.data(), 0xCD, size_t(bytes));
    }
    return data;
}

SharedPixelData* SharedPixelData::Wrap(MemLabelIdentifier label, int32_t width, int32_t height, int32_t format,
    uint64_t imageSize, int32_t imageCount, int32_t mipCount, uint8_t* bytes)
{
    SharedPixelData* data = Create(label, width, height, format, imageSize, imageCount, mipCount, false, false);
    // The length given covers the images alone, without the slack texel that Create adds, so the
    // caller's buffer need not have one.
    if (data != nullptr)
        data->m_Data.assign_external(bytes, size_t(imageSize * uint64_t(std::max(imageCount, 0))));
    return data;
}

SharedPixelData* SharedPixelData::CreateEmpty(MemLabelIdentifier label)
{
    return Create(label, 0, 0, 0, 0, 0, 0, false, false);
}

SharedPixelData* SharedPixelData::CreateCopy(const SharedPixelData& source)
{
    SharedPixelData* copy = Create(source.m_Label, source.m_Width, source.m_Height, source.m_Format, source.m_ImageSize,
        source.m_ImageCount, source.m_MipCount, false, false);
    if (copy == nullptr)
        return nullptr;
    // Sized from the block the source really holds and not from its description, so a slack texel
    // is copied along and a wrapped block keeps its shorter length.
    if (!copy->m_Data.resize_uninitialized(source.m_Data.size()))
    {
        copy->Release();
        return nullptr;
    }
    if (!source.m_Data.empty())
        std::memcpy(copy->m_Data.data(), source.m_Data.data(), source.m_Data.size());
    return copy;
}

// Compares the description alone. Two records with the same layout may hold different pixels or
// blocks of different length.
bool SharedPixelData::HasSameLayout(const SharedPixelData& other) const
{
    return m_Width == other.m_Width && m_Height == other.m_Height && m_Format == other.m_Format &&
        m_ImageSize == other.m_ImageSize && m_ImageCount == other.m_ImageCount && m_MipCount == other.m_MipCount;
}

// Gives direct access to one level without copying. It fails for compressed formats, which have no
// rows of single pixels to point at.
bool SharedPixelData::GetImageView(int32_t image, int32_t level, ImageView& out) const
{
    if (m_Data.empty() || IsCompressedTextureFormat(m_Format))
        return false;
    const int32_t w = std::max(1, m_Width >> level);
    const int32_t h = std::max(1, m_Height >> level);
    const uint64_t start = uint64_t(image) * m_ImageSize + ComputeMipLevelOffset(m_Width, m_Height, m_Format, level);
    const uint64_t rowBytes = RowByteSizeOfFormat(w, m_Format);
    // A view is never handed out over bytes the record does not hold.
    if (rowBytes == 0 || start + rowBytes * uint64_t(h) > m_Data.size())
        return false;
    out.format = m_Format;
    out.width = w;
    out.height = h;
    out.rowBytes = int32_t(rowBytes);
    // The view points into this record although the method is const, so writing through it changes
    // the record. It must not be used after the block is resized or released.
    out.data = const_cast<uint8_t*>(m_Data.data()) + start;
    return true;
}

bool SharedPixelData::DecrunchFrom(const SharedPixelData& source)
{
    m_Format = source.m_Format;
    m_Width = source.m_Width;
    m_Height = source.m_Height;
    m_MipCount = source.m_MipCount;
    m_ImageCount = source.m_ImageCount;
    // Limited to the bytes held, so a description that claims more than the block contains does
    // not send the decoder past its end.
    uint64_t size = std::min<uint64_t>(source.m_ImageSize * uint64_t(std::max(source.m_ImageCount, 0)),
        source.m_Data.size());
    // Size and format go in as the packed values and are read back afterwards as the unpacked
    // ones, so both need local variables.
    int32_t format = source.m_Format;
    uint8_t* buffer = DecrunchTextureData(source.m_Data.data(), size, format, source.m_MipCount, source.m_Width,
        source.m_Height, source.m_ImageCount, kMemTempAlloc);
    // The description has already been overwritten by now while the old bytes remain, so after a
    // failure the record should be dropped, as ExtractImage does.
    if (buffer == nullptr)
    {
        ReportFixedPlace("Decrunching failed.", kLogModeError);
        return false;
    }
    m_Format = format;
    // Size is now the unpacked total: 6000 bytes over six images give 1000 each. A count of zero
    // is treated as one to avoid dividing by zero.
    m_ImageSize = size / uint64_t(std::max(source.m_ImageCount, 1));
    m_Data.clear();
    if (m_Data.resize_uninitialized(size_t(size)))
        std::memcpy(m_Data.data(), buffer, size_t(size));
    FreeMemory(buffer, kMemTempAlloc);
    // A failed resize is noticed only here, by the size, which lets the temporary buffer be freed
    // on both paths first.
    return m_Data.size() == size;
}

// Copies one image into the destination, whatever its size and format. The steps are to unpack,
// pick a level, check its range, decode blocks if needed, and blit.
bool SharedPixelData::ExtractImage(const ImageView& destination, int32_t blitMode, bool chooseLevelBySize, int32_t image) const
{
    if (IsCrunchedTextureFormat(m_Format))
    {
        // Every image and level is unpacked into a temporary record, even though only one is
        // wanted, and the call is repeated on that record. Extracting many images this way repeats
        // the whole unpacking each time.
        SharedPixelData* plain = CreateEmpty(kMemTempAlloc);
        bool result = false;
        if (plain != nullptr && plain->DecrunchFrom(*this))
            result = plain->ExtractImage(destination, blitMode, chooseLevelBySize, image);
        else if (plain != nullptr)
            ReportFixedPlace("Decrunching failed.", kLogModeError);
        if (plain != nullptr)
            plain->Release();
        return result;
    }
    if (image < 0 || image >= m_ImageCount || m_Width <= 0 || m_Height <= 0)
        return false;
    int32_t level = chooseLevelBySize ? BestFitMipLevel(m_Width, m_Height, destination.width, destination.height) : 0;
    // Keeps to levels that exist. A mip count of zero still allows level 0.
    level = std::min(level, std::max(m_MipCount - 1, 0));
    const int32_t levelWidth = std::max(1, m_Width >> level);
    const int32_t levelHeight = std::max(1, m_Height >> level);
    const uint64_t start = uint64_t(image) * m_ImageSize + ComputeMipLevelOffset(m_Width, m_Height, m_Format, level);
    const uint64_t levelBytes = ComputeImageByteSize(levelWidth, levelHeight, m_Format);
    if (levelBytes == 0 || start + levelBytes > m_Data.size())
        return false;
    const uint8_t* levelData = m_Data.data() + start;

    Image decoded;
    ImageView source;
    if (IsCompressedTextureFormat(m_Format))
    {
        // Format 24 is decoded to format 17 only when the device supports that format and can
        // filter half floats. Everything else is decoded to format 4.
        const bool halfOutput = m_Format == 24 && GetGpuCapabilities().hasHalfFloatFiltering &&
            GetGpuCapabilities().supportsTextureFormat[17];
        const int32_t decodeFormat = halfOutput ? 17 : 4;
        if (!CanDecodeCompressedBlocks(m_Format))
            return false;
        // Rounded up to a multiple of four, so a level of 5 x 3 is decoded into 8 x 4 pixels.
        const int32_t paddedWidth = (levelWidth + 3) & ~3;
        const int32_t paddedHeight = (levelHeight + 3) & ~3;
        decoded.Reformat(paddedWidth, paddedHeight, decodeFormat, false);
        if (!DecodeCompressedBlocksToPixels(m_Format, decodeFormat, levelWidth, levelHeight, levelData, paddedWidth,
                paddedHeight, decoded.data))
            return false;
        // Cuts the padding off again, so the blit does not mix padding pixels into the result.
        source = SubRect(decoded, 0, 0, levelWidth, levelHeight);
    }
    else
        source = MakeImageView(levelWidth, levelHeight, int32_t(RowByteSizeOfFormat(levelWidth, m_Format)), m_Format,
            const_cast<uint8_t*>(levelData));
    BlitImage(destination, source, blitMode);
    // An unscaled copy may cover only part of the destination. ExtendEdges is told how much was
    // covered: a level 16 wide in a destination 32 wide passes 16.
    if (blitMode == kImageCopyNoScale)
        ExtendEdges(destination, std::min(levelWidth, destination.width), std::min(levelHeight, destination.height));
    return true;
}

// Moves whole blocks without decoding, so the destination must use this record's format. It always
// fills the rows that fit: blocks the source lacks become zero, and blocks beyond the
// destination's grid are cut off.
void SharedPixelData::CopyBestMipBlocks(uint8_t* destination, int32_t width, int32_t height, int32_t image,
    uint64_t destinationCapacity) const
{
    const int32_t block = PixelBlockWidth(m_Format);
    const uint32_t blockBytes = PixelBlockBytes(m_Format);
    // Rounded up to whole blocks. A width of 10 with blocks of 4 takes 3 across, which at 8 bytes
    // a block makes rows of 24 bytes.
    const int32_t destinationAcross = (width + block - 1) / block;
    const int32_t destinationDown = (height + block - 1) / block;
    const uint64_t destinationRow = uint64_t(destinationAcross) * blockBytes;
    int32_t level = std::min(BestFitMipLevel(m_Width, m_Height, width, height), std::max(m_MipCount - 1, 0));
    const int32_t levelWidth = std::max(1, m_Width >> level);
    const int32_t levelHeight = std::max(1, m_Height >> level);
    const int32_t sourceAcross = (levelWidth + block - 1) / block;
    const int32_t sourceDown = (levelHeight + block - 1) / block;
    const uint64_t sourceRow = uint64_t(sourceAcross) * blockBytes;
    const uint64_t start = uint64_t(image) * m_ImageSize + ComputeMipLevelOffset(m_Width, m_Height, m_Format, level);
    // A wrong image index or a level past the held bytes is not reported. It makes every row below
    // zero instead.
    const bool inside = image >= 0 && image < m_ImageCount && start + sourceRow * uint64_t(sourceDown) <= m_Data.size();
    const uint64_t copied = std::min(sourceRow, destinationRow);
    // The grid never passes the destination's bytes, whatever the format's own size rule says.
    const int32_t rows = destinationRow == 0 ? 0 : int32_t(std::min<uint64_t>(uint64_t(destinationDown), destinationCapacity / destinationRow));
    for (int32_t row = 0; row < rows; ++row)
    {
        uint8_t* target = destination + uint64_t(row) * destinationRow;
        uint64_t written = 0;
        if (inside && row < sourceDown)
        {
            std::memcpy(target, m_Data.data() + start + uint64_t(row) * sourceRow, size_t(copied));
            written = copied;
        }
        // Clears what the source did not cover: the right-hand part of a copied row, or a whole
        // row below the source's last.
        std::memset(target + written, 0, size_t(destinationRow - written));
    }
}

// The level counts in the target's mip chain. The source level is chosen by size, so the two
// records need not have the same dimensions or number of mips.
bool SharedPixelData::CopyMipTo(SharedPixelData& target, int32_t image, int32_t level, bool copyCompressed, bool scale) const
{
    const int32_t targetWidth = std::max(1, target.m_Width >> level);
    const int32_t targetHeight = std::max(1, target.m_Height >> level);
    const uint64_t start =
        uint64_t(image) * target.m_ImageSize + ComputeMipLevelOffset(target.m_Width, target.m_Height, target.m_Format, level);
    const uint64_t levelBytes = ComputeImageByteSize(targetWidth, targetHeight, target.m_Format);
    if (levelBytes == 0 || start + levelBytes > target.m_Data.size())
        return false;
    uint8_t* at = target.m_Data.data() + start;
    // The capacity passed is this one level's size, so the block copy cannot run into the next
    // level. The result is true even if the source had nothing to give and zeros were written.
    if (copyCompressed && IsCompressedTextureFormat(target.m_Format))
    {
        CopyBestMipBlocks(at, targetWidth, targetHeight, image, levelBytes);
        return true;
    }
    if (m_Width == 0 || m_Height == 0)
        return false;
    ImageView view = MakeImageView(targetWidth, targetHeight, int32_t(RowByteSizeOfFormat(targetWidth, target.m_Format)),
        target.m_Format, at);
    // The view lies directly over the target's bytes, so the blit writes the level in place.
    // Without scaling, a source level of another size is cropped or has its edges extended.
    return ExtractImage(view, scale ? kImageCopyBilinear : kImageCopyNoScale, true, image);
}
