#pragma once
// Copying one image view into another with pixel-format conversion, and decoding block-compressed
// levels, as the device back ends need them for uploads and read-backs of formats the GPU does
// not hold, through the installed ImageConversionServices (ImageConversionServices.h). Any thread.
#include <cstdint>

struct ImageView;

/// Through the installed services.
bool BlitImage(const ImageView& destination, const ImageView& source);
/// The same with the source's origin placed at (x, y) of the destination: only the texels of the
/// source that then lie inside the destination are written (a negative position cuts off the
/// source's first columns or rows). A source of blocks goes only to the origin.
bool BlitImage(const ImageView& destination, const ImageView& source, int32_t x, int32_t y);
/// Through the installed services: whether they decode the pair of texture formats.
bool CanDecodeCompressedBlocksToRGBA(int32_t sourceFormat, int32_t destinationFormat);
/// Through the installed services; false for a pair they do not decode.
bool DecodeCompressedBlocksToRGBA(int32_t sourceFormat, int32_t destinationFormat, int32_t width, int32_t height,
    const void* source, int32_t destinationWidth, int32_t destinationHeight, void* destination);

