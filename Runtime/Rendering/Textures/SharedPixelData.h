#pragma once
// The CPU copy of a 2D texture's or cubemap's pixels: for each image (one, or six cube faces) a
// complete chain of mip levels, with the shape that finds any level. Reference counted (the
// device record it extends) so a texture can hand its pixels to the device or to an upload copy
// without copying; a holder writes only while it is the sole holder (copy on write).
//
// Layout: image i starts at i x image size; level l inside it at ComputeMipLevelOffset. An
// allocating record of an uncompressed format keeps one texel of slack after the last image.
//
// The count changes atomically on any thread; the bytes are written on the main thread only.
#include <cstdint>

#include "Runtime/GfxDevice/Formats/ImageView.h"
#include "Runtime/GfxDevice/Interface/SharedDeviceData.h"

class SharedPixelData : public SharedTextureData
{
public:
    /// The allocating record: bytes for imageCount x imageSize (+ slack) when `allocate`, filled
    /// with 0xCD when `fill`. Null when the bytes cannot be had.
    static SharedPixelData* Create(MemLabelIdentifier label, int32_t width, int32_t height, int32_t format,
        uint64_t imageSize, int32_t imageCount, int32_t mipCount, bool fill, bool allocate);
    /// A record over the caller's imageSize x imageCount bytes, which it never frees.
    static SharedPixelData* Wrap(MemLabelIdentifier label, int32_t width, int32_t height, int32_t format,
        uint64_t imageSize, int32_t imageCount, int32_t mipCount, uint8_t* data);
    /// A record with no shape and no bytes.
    static SharedPixelData* CreateEmpty(MemLabelIdentifier label);
    /// A private copy of `source` (same label, exact byte size), holding one reference.
    static SharedPixelData* CreateCopy(const SharedPixelData& source);

    void Retain() { AddRef(); }

    bool HasSameLayout(const SharedPixelData& other) const;
    /// An uncompressed level's view; false for no bytes or a block-compressed format. Image and
    /// level are the caller's to check.
    bool GetImageView(int32_t image, int32_t level, ImageView& out) const;
    /// Turns a crunched source into plain DXT blocks in this record; false after "Decrunching
    /// failed." with only the shape copied.
    bool DecrunchFrom(const SharedPixelData& source);

    /// Copies one level of the best-fitting source level into `destination`: decodes compressed
    /// levels (decrunching first), blits with the mode, and with mode 0 extends the edges.
    bool ExtractImage(const ImageView& destination, int32_t blitMode, bool chooseLevelBySize, int32_t image) const;
    /// Copies the best-fitting level's compressed blocks into a block grid for w x h texels,
    /// zero-filling the rest; never more than `destinationCapacity` bytes are written.
    void CopyBestMipBlocks(uint8_t* destination, int32_t width, int32_t height, int32_t image,
        uint64_t destinationCapacity) const;
    /// Fills level `level` of image `image` of `target` from this whole record.
    bool CopyMipTo(SharedPixelData& target, int32_t image, int32_t level, bool copyCompressed, bool scale) const;

    uint8_t* GetBytes() { return m_Data.data(); }
    const uint8_t* GetBytes() const { return m_Data.data(); }
    uint64_t GetByteSize() const { return m_Data.size(); }

    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_Format = 0;
    uint64_t m_ImageSize = 0;
    int32_t m_ImageCount = 0;
    int32_t m_MipCount = 0;

private:
    explicit SharedPixelData(MemLabelIdentifier label) : SharedTextureData(label) {}
};

/// The level of a source that best fits a destination: the largest of 0 and the differences of
/// log2 of the next powers of two of the sides.
int32_t BestFitMipLevel(int32_t sourceWidth, int32_t sourceHeight, int32_t destinationWidth, int32_t destinationHeight);
/// The block-compressed texture formats (10-12, 24-36, 41-59).
bool IsCompressedTextureFormat(int32_t format);
/// The two crunched formats (28, 29).
inline bool IsCrunchedTextureFormat(int32_t format)
{
    return format == 28 || format == 29;
}
