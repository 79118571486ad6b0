#pragma once
// The textures subsystem's image converters as the device back ends need them: whole images
// converted (and block formats decompressed) between graphics formats for the GL fallback uploads,
// one image view copied into another with pixel conversion, and block-compressed levels decoded,
// for the Vulkan uploads and read-backs of formats the GPU does not hold. The textures subsystem
// installs its full converters here at start-up; until it does, the built-in ones
// (BuiltinImageConversion.h) serve: RGBA32, BGRA32, RGBAHalf and RGBAFloat convert among
// themselves, any format copies to itself, and DXT1 decodes into 8-bit RGBA.
//
// Callers go through ConvertImageFormat (ImageFormatConversion.h), BlitImage and
// DecodeCompressedBlocksToRGBA (BlitImage.h). Any thread; installed at start-up.
#include <cstdint>

#include "Runtime/GfxDevice/Formats/GraphicsFormat.h" // GraphicsFormat

struct ImageView;

/// The converters. A null member of an installed record converts nothing (the call answers false).
struct ImageConversionServices
{
    /// Converts `depth` images of width x height texels, tightly packed, from the source into the
    /// destination graphics format; the destination holds ComputeImageSize of the destination
    /// format. False when the pair has no converter.
    bool (*convertImageFormat)(GraphicsFormat sourceFormat, const void* source, GraphicsFormat destinationFormat,
        void* destination, int32_t width, int32_t height, int32_t depth);
    /// Copies the overlap of the two views (from their origins), converting the pixels; false
    /// when the pair of texture formats cannot be converted (the destination is untouched then).
    bool (*blitImage)(const ImageView& destination, const ImageView& source);
    /// Whether decodeCompressedBlocksToRGBA decodes the pair of texture formats, asked before an
    /// upload commits to a decode.
    bool (*canDecodeCompressedBlocksToRGBA)(int32_t sourceFormat, int32_t destinationFormat);
    /// Decodes one block-compressed level of width x height texels into a destination of
    /// destinationWidth x destinationHeight pixels (rows of destinationWidth pixels); texels
    /// outside the destination are cut. False for a pair it cannot decode.
    bool (*decodeCompressedBlocksToRGBA)(int32_t sourceFormat, int32_t destinationFormat, int32_t width, int32_t height,
        const void* source, int32_t destinationWidth, int32_t destinationHeight, void* destination);
};

/// Installs the converters (kept by pointer); null restores the built-in ones.
void SetImageConversionServices(const ImageConversionServices* services);
const ImageConversionServices& GetImageConversionServices();
