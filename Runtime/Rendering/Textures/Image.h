#pragma once
// Images that own their pixels, and the copies between image views: format conversion, point and
// bilinear scaling, placement at an offset, vertical flips, fills under a channel mask, edge
// extension, mip-chain sizes and BuildMipChain. Views carry pixels only in the formats images
// accept (MakeImageView); every operation treats a view without data as empty and does nothing.
// Rows are addressed with signed 64-bit row bytes, so a view with negative row bytes is an
// upside-down view on every path. Plain values: any thread, on data the caller owns.
#include <cstdint>

#include "Runtime/GfxDevice/Formats/ImageView.h"

/// Bytes after the last row of every image's storage, zeroed when it is allocated.
constexpr int32_t kImageAllocationPadding = 16;

/// Alpha8 to BGR24, RGBA4444 to RGBFloat, RG16, R8, ABGR32 and ARGB1555.
bool IsImageFormatAccepted(int32_t format);
/// A view that keeps `data` only for a positive size and an accepted format.
ImageView MakeImageView(int32_t width, int32_t height, int32_t rowBytes, int32_t format, void* data);
/// A view without data of row bytes width x bytes per pixel.
ImageView MakeImageView(int32_t width, int32_t height, int32_t format);
bool IsValidImage(const ImageView& view);
bool NeedsReformat(const ImageView& view, int32_t width, int32_t height, int32_t format);
/// The clipped rectangle, with data only under the view rules above.
ImageView SubRect(const ImageView& view, int32_t x, int32_t y, int32_t width, int32_t height);

/// Scaling modes of the copies.
enum ImageCopyMode : int32_t
{
    kImageCopyNoScale = 0,
    kImageCopyPoint = 1,
    kImageCopyBilinear = 2,
    kImageCopyHighQuality = 3,
};

/// Copies `source` into `destination`: converting, scaling by mode 0..2 (others act as 0);
/// without scaling the top-left overlap is copied. A pair without converters leaves the
/// destination as it was.
void CopyConverted(const ImageView& source, const ImageView& destination, int32_t mode);
/// Copies `source` with its top-left corner at (x, y) of `destination`, clipped, unscaled.
void CopyIntoAt(const ImageView& source, const ImageView& destination, int64_t x, int64_t y);
/// As CopyConverted, with the source's rows taken bottom to top.
void CopyFlippedVertically(const ImageView& source, const ImageView& destination, int32_t mode);
/// As CopyIntoAt, with the source's rows taken bottom to top.
void CopyFlippedVerticallyAt(const ImageView& source, const ImageView& destination, int64_t x, int64_t y);
/// The entry point of every image copy: at a non-zero position an unscaled placement, else
/// conversion with scaling mode 0..3; flip turns the result upside down. Colour space (0 linear,
/// 1 sRGB) matters only for mode 3.
void CopyAt(const ImageView& destination, int32_t x, int32_t y, const ImageView& source, int32_t colorSpace,
    int32_t mode, bool flip);
inline void BlitImage(const ImageView& destination, const ImageView& source, int32_t mode)
{
    CopyAt(destination, 0, 0, source, 0, mode, false);
}
inline void BlitImageAt(const ImageView& destination, int32_t x, int32_t y, const ImageView& source)
{
    CopyAt(destination, x, y, source, 0, 0, false);
}

/// Reverses the order of the rows in place.
void FlipVertically(const ImageView& view);
/// Bytes r, g, b, a; channel mask bit 0 the colour channels, bit 1 alpha. Float and half images
/// are refused with an error.
void FillColor(const ImageView& view, const uint8_t (&rgba)[4], int32_t channelMask);
/// Repeats the edge pixels of the top-left validWidth x validHeight part into the rest.
void ExtendEdges(const ImageView& view, int32_t validWidth, int32_t validHeight);

/// An image that owns one block of row bytes x height + kImageAllocationPadding bytes.
class Image : public ImageView
{
public:
    Image() = default;
    Image(int32_t width, int32_t height, int32_t format);
    /// For a block so large that running out of memory is an outcome the caller handles: data
    /// stays null then, instead of the out-of-memory report ending the program.
    struct MayFail
    {
    };
    Image(int32_t width, int32_t height, int32_t format, MayFail);
    /// Allocates and copies the source pixels in (their rows may be padded).
    Image(int32_t width, int32_t height, int32_t sourceRowBytes, int32_t format, const void* sourcePixels);
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    ~Image();

    /// Takes a new size and format; the storage is kept (pixels reinterpreted) when it is large
    /// enough, or with `exact` only when it is exactly as large.
    void Reformat(int32_t width, int32_t height, int32_t format, bool exact);
    void Assign(const Image& source, bool exact);
    /// New storage for (width, height, format), filled from `source` with the scaling mode.
    void ResizeFrom(const ImageView& source, int32_t width, int32_t height, int32_t format, int32_t mode);
    void Resize(int32_t width, int32_t height, int32_t format, int32_t mode);
    /// Bytes of the storage block; 0 without one.
    uint64_t GetStorageBytes() const { return m_StorageBytes; }

private:
    void Allocate(bool mayFail = false);
    void Free();
    uint8_t* m_Storage = nullptr;
    uint64_t m_StorageBytes = 0;
};

/// 1 + floor(log2) of the largest argument (taken unsigned); 0 when all are 0.
int32_t CountMipLevelsOfImage(uint32_t width, uint32_t height, uint32_t depth);
/// Bytes of the full chain of a width x height image down to 1 x 1.
uint64_t ComputeMipChainSize(int32_t width, int32_t height, int32_t format);
/// Fills levels 1 and up of an uncompressed chain stored level after level (each volume level
/// slice after slice) from level 0, bilinearly; volumes average pairs of slices.
void BuildMipChain(void* data, int32_t width, int32_t height, int32_t depth, int32_t format);
