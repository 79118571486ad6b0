/*
 * Computes placements for rectangles in one atlas and packs whole textures into this one.
 * GenerateAtlasInternal works on sizes alone and returns rectangles. PackTextures hands the source
 * textures to the global packer with this texture as the target. While it runs, the packer calls
 * back through a stateless services object, which converts between the packer's view type and the
 * image code's, answers from the device's capabilities, and decodes block-compressed sources when
 * pixels have to be copied.
 */
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Formats/ImageView.h"
#include "Runtime/Math/Packing/AtlasTextureAccess.h"
#include "Runtime/Math/Packing/PackAtlasRects.h"
#include "Runtime/Math/Packing/PackTextures.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Rendering/Textures/BlockDecoders.h"
#include "Runtime/Rendering/Textures/Image.h"
#include "Runtime/Rendering/Textures/ImagePasses.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

bool Texture2D::GenerateAtlasInternal(Vector2f* sizes, int32_t count, int32_t padding, int32_t atlasSize,
    dynamic_array<Rectf>& out)
{
    // Cleared before the checks, so a rejected call does not leave the caller with rectangles from
    // an earlier one.
    out.clear();
    // A count of 0 may come with a null array. It passes here and is turned down after packing,
    // because the atlas count is then not 1.
    if (count < 0 || (count > 0 && sizes == nullptr))
        return false;
    dynamic_array<Vector2f> positions(kMemTempAlloc);
    dynamic_array<int32_t> atlasIndices(kMemTempAlloc);
    int32_t atlasCount = 0;
    // No sizes pack into no atlas, which is no single atlas either.
    if (!PackAtlasRects(sizes, count, atlasSize, atlasSize, positions, atlasIndices, atlasCount, padding) || atlasCount != 1)
        return false;
    // The elements may start uninitialized because the loop below writes each of the count
    // entries.
    if (!out.resize_uninitialized(size_t(count)))
        return false;
    // The packer's output supplies the position, the sizes array the width and height, so padding
    // is not part of the rectangle. A 64x32 entry placed at (66, 0) becomes Rectf(66, 0, 64, 32).
    for (int32_t i = 0; i < count; ++i)
        out[size_t(i)] = Rectf(positions[size_t(i)].x, positions[size_t(i)].y, sizes[i].x, sizes[i].y);
    return true;
}

namespace
{
// The result borrows the same pixel memory, so it must not outlive the owner of that memory.
ImageView Texture2DAtlasViewToImage(const AtlasImageView& view)
{
    return ImageView {view.format, view.width, view.height, view.rowBytes, view.data};
}

AtlasImageView Texture2DImageToAtlasView(const ImageView& view)
{
    return AtlasImageView {view.format, view.width, view.height, view.rowBytes, static_cast<uint8_t*>(view.data)};
}

// The packer's device and image operations over this subsystem's image code and the device's
// capabilities.
class Texture2DAtlasServices final : public AtlasImageServices
{
public:
    int32_t GetMaxTextureSize() const override { return GetGpuCapabilities().maxTextureSize; }
    bool IsFormatSupported(int32_t format) const override
    {
        // The range test comes first because format is used directly as an index into the
        // capability table. Format 0 counts as unsupported.
        return format > 0 && format < kTextureFormatCount && GetGpuCapabilities().supportsTextureFormat[format];
    }
    size_t ComputeImageByteSize(int32_t width, int32_t height, int32_t format) const override
    {
        // The leading :: is needed: without it the name would find this member function and call
        // itself without end.
        return size_t(::ComputeImageByteSize(width, height, format));
    }
    AtlasImageView SubRect(const AtlasImageView& view, int32_t x, int32_t y, int32_t width, int32_t height) const override
    {
        return Texture2DImageToAtlasView(::SubRect(Texture2DAtlasViewToImage(view), x, y, width, height));
    }
    void BlitImage(const AtlasImageView& destination, const AtlasImageView& source, int32_t mode) const override
    {
        // The method returns nothing, so a missing pixel pointer, a format with no decoder or a
        // failed decode shows up just as an unchanged destination.
        if (destination.data == nullptr || source.data == nullptr)
            return;
        if (!IsAtlasCompressedFormat(source.format))
        {
            ::BlitImage(Texture2DAtlasViewToImage(destination), Texture2DAtlasViewToImage(source), mode);
            return;
        }
        // A block-compressed source is decoded to RGBA32 first (its whole block grid), then copied.
        if (!CanDecodeCompressedBlocks(source.format) || source.width <= 0 || source.height <= 0)
            return;
        // Rounds up to whole 4x4 blocks, since the decoder writes complete blocks. A width of 5
        // gives (5 + 3) / 4 * 4 = 8.
        const int32_t gridWidth = (source.width + 3) / 4 * 4;
        const int32_t gridHeight = (source.height + 3) / 4 * 4;
        dynamic_array<uint8_t> decoded(kMemTempAlloc);
        if (!decoded.resize_uninitialized(size_t(gridWidth) * size_t(gridHeight) * 4))
            return;
        if (!DecodeCompressedBlocksToPixels(source.format, kTexFormatRGBA32, source.width, source.height, source.data,
                gridWidth, gridHeight, decoded.data()))
            return;
        // The view has the source's real size but the grid's row stride, so padding texels are
        // skipped. For a width of 5 a row is 32 bytes, of which 20 are copied. The view borrows
        // decoded, which must stay alive until the copy ends.
        const ImageView pixels {kTexFormatRGBA32, source.width, source.height, gridWidth * 4, decoded.data()};
        ::BlitImage(Texture2DAtlasViewToImage(destination), pixels, mode);
    }
    void CopyCompressedBlocks(int32_t format, const uint8_t* source, int32_t sourceWidth, int32_t sourceHeight,
        uint8_t* destination, int32_t destinationWidth, int32_t destinationHeight, bool clearRest) const override
    {
        CopyBlockRowsInto(format, source, sourceWidth, sourceHeight, destination, destinationWidth, destinationHeight, clearRest);
    }
    // The last parameter is unnamed because the expansion takes just the destination's width.
    void ConvertDXT1BlocksToDXT5(const uint8_t* source, int32_t sourceWidth, int32_t sourceHeight, uint8_t* destination,
        int32_t destinationWidth, int32_t) const override
    {
        ExpandDXT1ToDXT5(source, sourceWidth, sourceHeight, destination, destinationWidth);
    }
};
} // namespace

bool Texture2D::PackTextures(int32_t maxSize, int32_t count, Texture2D* const* textures, Rectf* outRects, int32_t padding,
    bool apply, bool makeNoLongerReadable)
{
    if (count < 0 || (count > 0 && (textures == nullptr || outRects == nullptr)))
        return false;
    // The packer sees the textures through their atlas interface (another base address).
    dynamic_array<AtlasTexture*> sources(kMemTempAlloc);
    if (!sources.resize_uninitialized(size_t(count)))
        return false;
    // Null textures keep their slot, so that index i means the same texture in sources and in the
    // caller's array.
    for (int32_t i = 0; i < count; ++i)
        sources[size_t(i)] = textures[i] != nullptr ? static_cast<AtlasTexture*>(textures[i]) : nullptr;
    const Texture2DAtlasServices services;
    return ::PackTextures(services, *this, maxSize, count, sources.data(), outRects, padding, apply, makeNoLongerReadable);
}
