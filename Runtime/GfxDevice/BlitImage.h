#pragma once
// Copying one image view into another with pixel-format conversion, and decoding block-compressed
// levels, as the device back ends need them for uploads and read-backs of formats the GPU does
// not hold. The textures subsystem owns the full converters and installs them through
// ImageConversionServices; until it does, the stand-in converts between the four formats the
// device first meets (RGBA32 4, BGRA32 14, RGBAHalf 17, RGBAFloat 20) and copies any format to
// itself, and nothing decodes blocks. Any thread.
#include <cstdint>

struct ImageView;

/// The converters of the textures subsystem.
struct ImageConversionServices
{
    /// Copies the overlap of the two views (from their origins), converting the pixels; false
    /// when the pair of formats cannot be converted (the destination is untouched then).
    bool (*blitImage)(const ImageView& destination, const ImageView& source);
    /// Decodes one block-compressed level into destination pixels; null when there is no decoder.
    bool (*decodeCompressedBlocksToRGBA)(int32_t sourceFormat, int32_t destinationFormat, int32_t width, int32_t height,
        const void* source, int32_t destinationWidth, int32_t destinationHeight, void* destination);
};

/// Installs the converters (kept by pointer); null restores the stand-in.
void SetImageConversionServices(const ImageConversionServices* services);
const ImageConversionServices& GetImageConversionServices();

/// Through the installed services.
bool BlitImage(const ImageView& destination, const ImageView& source);
/// The same with the source's origin placed at (x, y) of the destination: only the part of the
/// source that then lies inside the destination is written (a negative position cuts off the
/// source's first columns or rows). A source of blocks goes only to the origin.
bool BlitImage(const ImageView& destination, const ImageView& source, int32_t x, int32_t y);
/// Through the installed services; false when no decoder is installed.
bool DecodeCompressedBlocksToRGBA(int32_t sourceFormat, int32_t destinationFormat, int32_t width, int32_t height,
    const void* source, int32_t destinationWidth, int32_t destinationHeight, void* destination);

/// The stand-in's converter, callable directly.
bool BlitImageBasicFormats(const ImageView& destination, const ImageView& source);
