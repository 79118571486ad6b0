#pragma once
// The image converters that serve until the textures subsystem installs its own
// (ImageConversionServices.h): RGBA32, BGRA32, RGBAHalf and RGBAFloat convert among themselves
// (8-bit RGBA and BGRA in linear or sRGB alike, the bytes taken as they are), any format copies
// to itself, and DXT1 (linear or sRGB) decodes into 8-bit RGBA. Every member works on the same
// row converter, so whole images, views and decoded levels agree texel for texel. Any thread.
//
//     if (!ConvertImageFormatBuiltin(kFormatRGBA_DXT1_UNorm, blocks, kFormatR8G8B8A8_UNorm, texels, 64, 64, 1))
//         ...   // a pair the built-in converters do not know
#include <cstdint>

#include "Runtime/GfxDevice/Services/ImageConversionServices.h"

/// The record installed while nothing else is.
extern const ImageConversionServices kBuiltinImageConversionServices;

/// Whole images between graphics formats; no report and no zero-fill for an unknown pair.
bool ConvertImageFormatBuiltin(GraphicsFormat sourceFormat, const void* source, GraphicsFormat destinationFormat,
    void* destination, int32_t width, int32_t height, int32_t depth);
/// Views between texture formats.
bool BlitImageBasicFormats(const ImageView& destination, const ImageView& source);
/// True for DXT1 (texture format 10) into RGBA32 (4).
bool CanDecodeCompressedBlocksBuiltin(int32_t sourceFormat, int32_t destinationFormat);
/// DXT1 levels into RGBA32 pixels.
bool DecodeCompressedBlocksBuiltin(int32_t sourceFormat, int32_t destinationFormat, int32_t width, int32_t height,
    const void* source, int32_t destinationWidth, int32_t destinationHeight, void* destination);

/// Decodes one 8-byte DXT1 block into 16 RGBA8 texels, row by row; alpha is always opaque
/// (the engine's DXT1 formats have no alpha).
void DecodeDXT1Block(const uint8_t* block, uint8_t* rgba);
