#pragma once
// Conversion of whole texel images between graphics formats, decompressing block formats, for
// devices that cannot sample a texture's own format. The converters are the installed
// ImageConversionServices (ImageConversionServices.h); the built-in ones turn DXT1 (linear or
// sRGB) into 8-bit RGBA, copy a format into itself and convert among RGBA32, BGRA32, RGBAHalf and
// RGBAFloat.
//
//     if (!ConvertImageFormat(kFormatRGBA_DXT1_UNorm, blocks, kFormatR8G8B8A8_UNorm, texels, 64, 64, 1))
//         ...   // reported; the destination is zero-filled
//
// Any thread.
#include <cstdint>

#include "Runtime/GfxDevice/Formats/GraphicsFormat.h" // GraphicsFormat

/// Converts `depth` images of width x height texels, tightly packed, through the installed
/// converters; the destination holds ComputeImageSize of the destination format. A pair they
/// cannot convert is reported as an error and leaves the destination zero-filled, so that nothing
/// uninitialised reaches a texture.
bool ConvertImageFormat(GraphicsFormat sourceFormat, const void* source, GraphicsFormat destinationFormat,
    void* destination, int32_t width, int32_t height, int32_t depth);

/// The warning that a texture of `format` is decompressed because the device cannot sample it.
void ReportFormatDecompression(GraphicsFormat format);
