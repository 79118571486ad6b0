#pragma once
// The textures subsystem's converters and block decoders as the device layer reaches them
// (ImageConversionServices): installed at runtime start-up, removed at clean-up. Any thread once
// installed.
#include <cstdint>

struct ImageView;
struct ImageConversionServices;

/// The record installed at start-up.
const ImageConversionServices& GetTextureImageConversionServices();
/// Copies the overlap of two views with conversion; false, writing nothing, for a pair of formats
/// without converters (YUV422, RGB9E5, RG16 and R8 with any other format, formats images do not
/// accept).
bool BlitImageConverted(const ImageView& destination, const ImageView& source);
