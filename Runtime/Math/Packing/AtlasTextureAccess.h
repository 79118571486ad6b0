#pragma once

// What atlas packing needs from textures, images and the graphics device. The texture subsystem sits
// above math, so it implements these two interfaces over its `Texture2D`, image and capability code and
// hands them to `PackTextures`. Every call comes from the thread that runs the packing (the main
// thread for script calls); implementations need no lock of their own for it.
#include <cstddef>
#include <cstdint>

/// Texture format numbers the packer chooses between or recognises.
enum AtlasTextureFormat : int32_t
{
    kAtlasFormatARGB4444 = 2,
    kAtlasFormatRGBA32 = 4,
    kAtlasFormatARGB32 = 5,
    kAtlasFormatDXT1 = 10,
    kAtlasFormatDXT5 = 12,
    kAtlasFormatRGBA4444 = 13,
};

/// True for the block-compressed formats (10-12, 24-36, 41-59).
inline constexpr bool IsAtlasCompressedFormat(int32_t format)
{
    return (format >= 10 && format <= 12) || (format >= 24 && format <= 36) || (format >= 41 && format <= 59);
}

/// A window on pixel memory: one mip level or a part of one. Empty when `data` is null.
struct AtlasImageView
{
    int32_t format = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t rowBytes = 0;
    uint8_t* data = nullptr;
};

/// A texture's pixel data held in memory: the whole chain of levels, tightly packed.
struct AtlasPixelData
{
    uint8_t* data = nullptr;
    size_t size = 0;
    int32_t format = 0;
};

/// One 2D texture as the packer reads it (sources) and writes it (the atlas).
class AtlasTexture
{
public:
    virtual ~AtlasTexture() = default;

    /// Width in texels.
    virtual int32_t GetWidth() const = 0;
    /// Height in texels.
    virtual int32_t GetHeight() const = 0;
    /// True when the texture has more than one mip level.
    virtual bool HasMipMap() const = 0;
    /// The stored format; -1 stands for ARGB32.
    virtual int32_t GetTextureFormat() const = 0;
    /// The pixel data when it is held in memory; false (out untouched) when it is not.
    virtual bool GetPixelData(AtlasPixelData& out) const = 0;
    /// The object's name, for messages.
    virtual const char* GetName() const = 0;
    /// Mip levels of the full chain for the texture's size when mip-mapped, else 1.
    virtual int32_t MipLevelsForSize() const = 0;
    /// (Re)creates the pixel storage: creation flags (bit 0x1: with mip levels), image count, mip
    /// count (-1: one level, or the full chain with mips) and an outside device texture or 0; false,
    /// with a message of its own, when size or format is refused.
    virtual bool CreatePixelStorage(int32_t width, int32_t height, int32_t format, uint32_t creationFlags,
        int32_t imageCount, int32_t mipCount, intptr_t nativeTexture) = 0;
    /// Makes shared pixel data the texture's own before it is written; false when there is none.
    virtual bool MakePixelDataUnique() = 0;
    /// A read view of one level of one face; false when there is no pixel data.
    virtual bool GetImageView(AtlasImageView& out, int32_t face, int32_t mipLevel) const = 0;
    /// A view of one level of one face (unsharing the data first); false when there is no pixel data.
    virtual bool GetWritableImageView(AtlasImageView& out, int32_t face, int32_t mipLevel) = 0;
    /// Rebuilds the mip levels from level 0.
    virtual void RegenerateMips() = 0;
    /// Copies texels into `image`, converting and scaling with blitMode; with chooseLevelBySize the level
    /// that best matches the image's size is taken. Reports when the texture has no pixels in memory.
    virtual void CopyMipToImage(const AtlasImageView& image, int32_t blitMode, bool chooseLevelBySize, int32_t face) = 0;
    /// Clears both readable flags, so the pixels are dropped from memory after the upload.
    virtual void ClearReadableFlags() = 0;
    /// Uploads the texture (the object's loaded-state step with the given mode).
    virtual void ApplyLoadedState(int32_t mode) = 0;
};

/// Device capabilities and image operations the packer borrows.
class AtlasImageServices
{
public:
    virtual ~AtlasImageServices() = default;

    /// The device's largest texture side.
    virtual int32_t GetMaxTextureSize() const = 0;
    /// True when the device supports the format.
    virtual bool IsFormatSupported(int32_t format) const = 0;
    /// Bytes of one width x height image of the format (0 for non-positive sizes).
    virtual size_t ComputeImageByteSize(int32_t width, int32_t height, int32_t format) const = 0;
    /// The region of `view` at (x, y, width, height), clipped to it; empty when the view has no data.
    virtual AtlasImageView SubRect(const AtlasImageView& view, int32_t x, int32_t y, int32_t width, int32_t height) const = 0;
    /// Copies source into destination with format conversion; mode 0 for equal sizes, 2 to scale.
    virtual void BlitImage(const AtlasImageView& destination, const AtlasImageView& source, int32_t mode) const = 0;
    /// Copies a compressed image's block rows into a larger image at that image's row pitch.
    virtual void CopyCompressedBlocks(int32_t format, const uint8_t* source, int32_t sourceWidth, int32_t sourceHeight,
        uint8_t* destination, int32_t destinationWidth, int32_t destinationHeight, bool clearRest) const = 0;
    /// Writes DXT1 blocks as opaque DXT5 blocks into a larger DXT5 image at its row pitch.
    virtual void ConvertDXT1BlocksToDXT5(const uint8_t* source, int32_t sourceWidth, int32_t sourceHeight,
        uint8_t* destination, int32_t destinationWidth, int32_t destinationHeight) const = 0;
};
