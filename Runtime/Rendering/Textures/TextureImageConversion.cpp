/*
 * Converts and decodes texture images for the device layer through one table of four functions,
 * set at runtime initialisation and cleared at clean-up. Views of pixel images go through
 * BlitImageConverted, which checks the pair of formats before it copies. Whole packed images go
 * through ConvertWholeImages, and compressed blocks through DecodeCut, which asks CanDecode first.
 * The conversions keep no state between calls and report a refused or failed request by returning
 * false.
 */
#include "Runtime/Rendering/Textures/TextureImageConversion.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Runtime/GfxDevice/Formats/GraphicsFormat.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormatSizes.h"
#include "Runtime/GfxDevice/Services/ImageConversionServices.h"
#include "Runtime/GfxDevice/Formats/ImageView.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Rendering/Textures/BlockDecoders.h"
#include "Runtime/Rendering/Textures/Image.h"
#include "Runtime/Rendering/Textures/PixelConverters.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
bool HasConverters(int32_t format)
{
    return IsIntegerBlitFormat(format) || GetFloatBlitIndex(format) >= 0;
}

bool CanConvert(int32_t source, int32_t destination)
{
    if (!IsImageFormatAccepted(source) || !IsImageFormatAccepted(destination))
        return false;
    // An equal pair needs no converter, but two different formats need one at both ends: R8 into
    // R8 passes here, R8 into RGBA32 does not.
    return source == destination || (HasConverters(source) && HasConverters(destination));
}

bool ConvertWholeImages(GraphicsFormat sourceFormat, const void* source, GraphicsFormat destinationFormat,
    void* destination, int32_t width, int32_t height, int32_t depth)
{
    // A format into itself is a copy, also for formats the image code has no views of.
    if (sourceFormat == destinationFormat)
    {
        const size_t bytes = ComputeImageSize(width, height, depth, sourceFormat);
        // A size of 0 or SIZE_MAX is taken as no usable size, so memcpy is never reached with
        // either.
        if (bytes == 0 || bytes == SIZE_MAX || source == nullptr || destination == nullptr)
            return false;
        std::memcpy(destination, source, bytes);
        return true;
    }
    return ConvertGraphicsFormatImagesPacked(sourceFormat, source, destinationFormat, destination, width, height, depth);
}

bool CanDecode(int32_t sourceFormat, int32_t destinationFormat)
{
    if (!CanDecodeCompressedBlocks(sourceFormat))
        return false;
    // BC6H decodes into RGBAHalf, RGBAFloat or RGBA32; the others into RGBA32.
    if (sourceFormat == kTexFormatBC6H)
        return destinationFormat == kTexFormatRGBAHalf || destinationFormat == kTexFormatRGBAFloat ||
            destinationFormat == kTexFormatRGBA32;
    return destinationFormat == kTexFormatRGBA32;
}

// The engine's DXT1 is an opaque format (its alpha reads as one, and devices that hold it upload it
// as such), so a level decoded for a device without it must not show the three-colour mode's
// transparent black: the decoder's alpha is replaced over the pixels it wrote.
void MakeDXT1AlphaOpaque(int32_t sourceFormat, int64_t columns, int64_t rows, int64_t rowPixels, void* destination)
{
    // Setting byte 3 of a four-byte pixel fits because CanDecode admits DXT1 into RGBA32 only. A
    // new destination format for DXT1 would have to change this loop too.
    if (sourceFormat != kTexFormatDXT1)
        return;
    uint8_t* pixels = static_cast<uint8_t*>(destination);
    // rowPixels is the stride and columns the part written, so pixels to the right of the decoded
    // area stay untouched. With a stride of 8, pixel x = 1, y = 1 has its alpha at byte (8 + 1) *
    // 4 + 3 = 39.
    for (int64_t y = 0; y < rows; ++y)
        for (int64_t x = 0; x < columns; ++x)
            pixels[(y * rowPixels + x) * 4 + 3] = 255;
}

// The seam's destination is exactly destinationWidth x destinationHeight pixels: a level whose
// whole blocks do not fit is decoded aside and cut.
bool DecodeCut(int32_t sourceFormat, int32_t destinationFormat, int32_t width, int32_t height, const void* source,
    int32_t destinationWidth, int32_t destinationHeight, void* destination)
{
    if (!CanDecode(sourceFormat, destinationFormat) || width <= 0 || height <= 0 || destinationWidth <= 0 ||
        destinationHeight <= 0)
        return false;
    // Blocks are 4 pixels on a side, so each side goes up to the next multiple of 4: 5 gives 8 / 4
    // * 4 = 8, and 8 gives 11 / 4 * 4 = 8.
    const int32_t roundedWidth = int32_t((int64_t(width) + 3) / 4 * 4);
    const int32_t roundedHeight = int32_t((int64_t(height) + 3) / 4 * 4);
    // Room for whole blocks lets the decoder write straight into the destination. A 5 x 5 level
    // takes this path into 8 x 8 pixels, but goes through the temporary buffer into 5 x 5.
    if (destinationWidth >= roundedWidth && destinationHeight >= roundedHeight)
    {
        if (!DecodeCompressedBlocksToPixels(sourceFormat, destinationFormat, width, height, source, destinationWidth,
                destinationHeight, destination))
            return false;
        MakeDXT1AlphaOpaque(sourceFormat, roundedWidth, roundedHeight, destinationWidth, destination);
        return true;
    }
    // Not 0 here, since CanDecode has let through only uncompressed destinations; the division
    // further down relies on that.
    const int64_t pixelBytes = BytesPerPixelOfFormat(destinationFormat);
    dynamic_array<uint8_t> decoded(kMemTempAlloc);
    if (!decoded.resize_uninitialized(size_t(int64_t(roundedWidth) * roundedHeight * pixelBytes)))
        return false;
    if (!DecodeCompressedBlocksToPixels(sourceFormat, destinationFormat, width, height, source, roundedWidth,
            roundedHeight, decoded.data()))
        return false;
    // Each direction is cut on its own, as a destination may be too small in just one. For a 5 x 5
    // level into 5 x 5 RGBA32 pixels, 5 rows of 20 bytes are copied, read 32 bytes apart and
    // written 20 apart.
    const int64_t rows = std::min(destinationHeight, roundedHeight);
    const int64_t rowBytes = int64_t(std::min(destinationWidth, roundedWidth)) * pixelBytes;
    for (int64_t y = 0; y < rows; ++y)
        std::memcpy(static_cast<uint8_t*>(destination) + y * destinationWidth * pixelBytes,
            decoded.data() + y * roundedWidth * pixelBytes, size_t(rowBytes));
    // Dividing the row's bytes by the pixel size gives back the columns copied, so alpha is set on
    // those pixels alone.
    MakeDXT1AlphaOpaque(sourceFormat, rowBytes / pixelBytes, rows, destinationWidth, destination);
    return true;
}

// Static storage keeps this table's address valid for as long as it is installed.
constexpr ImageConversionServices kServices = {&ConvertWholeImages, &BlitImageConverted, &CanDecode, &DecodeCut};

void Install(void*)
{
    SetImageConversionServices(&kServices);
}

void Remove(void*)
{
    SetImageConversionServices(nullptr);
}

RegisterRuntimeInitializeAndCleanup g_TextureImageConversionRegistration(&Install, &Remove, 0, nullptr);
} // namespace

const ImageConversionServices& GetTextureImageConversionServices()
{
    return kServices;
}

bool BlitImageConverted(const ImageView& destination, const ImageView& source)
{
    // Both views are rebuilt from their fields, and the checks below look at what MakeImageView
    // returned, not at the caller's structs. Null data on either side ends the call before
    // anything is written.
    const ImageView to = MakeImageView(destination.width, destination.height, destination.rowBytes, destination.format,
        destination.data);
    const ImageView from = MakeImageView(source.width, source.height, source.rowBytes, source.format, source.data);
    if (to.data == nullptr || from.data == nullptr || !CanConvert(from.format, to.format))
        return false;
    CopyConverted(from, to, kImageCopyNoScale);
    return true;
}
