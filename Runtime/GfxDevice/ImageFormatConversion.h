#pragma once
// Conversion of texel images between graphics formats, decompressing block formats, for devices
// that cannot sample a texture's own format. The textures subsystem owns the converters and
// installs them through the hook below; until it does, the stand-in converts what the devices'
// fallback uploads need first: a format into itself, and DXT1 (linear or sRGB) into 8-bit RGBA.
//
//     if (!ConvertImageFormat(kFormatRGBA_DXT1_UNorm, blocks, kFormatR8G8B8A8_UNorm, texels, 64, 64, 1))
//         ...   // reported; the destination is zero-filled
//
// Any thread; the hook is installed at start-up.
#include <cstdint>

#include "Runtime/GfxDevice/GraphicsFormat.h" // GraphicsFormat

/// Converts `depth` images of width × height texels, tightly packed, from the source into the
/// destination format; the destination holds ComputeImageSize of the destination format. False
/// when the pair has no converter.
using ConvertImageFormatHook = bool (*)(GraphicsFormat sourceFormat, const void* source, GraphicsFormat destinationFormat,
    void* destination, int32_t width, int32_t height, int32_t depth);
/// Installs the textures subsystem's converters; null puts the stand-in back.
void SetConvertImageFormatHook(ConvertImageFormatHook hook);

/// Runs the installed converter. A pair it cannot convert is reported as an error and leaves the
/// destination zero-filled, so that nothing uninitialised reaches a texture.
bool ConvertImageFormat(GraphicsFormat sourceFormat, const void* source, GraphicsFormat destinationFormat,
    void* destination, int32_t width, int32_t height, int32_t depth);
/// The stand-in: a format into itself, and DXT1 into 8-bit RGBA.
bool ConvertImageFormatBuiltin(GraphicsFormat sourceFormat, const void* source, GraphicsFormat destinationFormat,
    void* destination, int32_t width, int32_t height, int32_t depth);
/// Decodes one 8-byte DXT1 block into 16 RGBA8 texels, row by row; alpha is always opaque
/// (the engine's DXT1 formats have no alpha).
void DecodeDXT1Block(const uint8_t* block, uint8_t* rgba);

/// The warning that a texture of `format` is decompressed because the device cannot sample it.
void ReportFormatDecompression(GraphicsFormat format);
