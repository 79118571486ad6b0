#pragma once
// PNG or JPEG file bytes into a Texture2D: the first byte picks the decoder (0x89 PNG, 0xFF
// JPEG), the texture's storage is recreated at the file's size (ARGB32 from a PNG, RGB24 from a
// JPEG, or DXT5 compressed from RGBA32 when a DXT texture asks for it and the device samples
// DXT5), and the decoded rows are stored last row first, as every texture stores its pixels.
// Bytes that do not decode leave the 8 x 8 question-mark image in the texture, and the load still
// counts as done. Main thread (the texture's storage and upload).
#include <cstddef>
#include <cstdint>

class Texture2D;
struct ImageView;
template<typename T>
class dynamic_array;

/// The 8 x 8 RGB24 error image (a red question mark on white): 192 bytes in storage order, whose
/// first row is the bottom of the picture.
constexpr int32_t kLoadImageErrorSide = 8;
const uint8_t* GetLoadImageErrorPixels();

/// 0: store as decoded; 1: DXT5 from the decoded pixels; 2: the same in the compressor's
/// high-quality mode (what LoadImage asks for DXT textures).
enum LoadImageCompression : int32_t
{
    kLoadImageUncompressed = 0,
    kLoadImageCompressed = 1,
    kLoadImageCompressedHighQuality = 2,
};

/// Readies the texture's storage for a decoded width x height image in `format`: recreated unless
/// it already has that size and format (the texture's mip flag kept), refused with the storage's
/// message for a side above 16384. Answers the view to decode into: level 0 of the texture, or
/// with `decodeToBuffer` an RGBA32 view over `buffer`, grown to the full RGBA32 mip chain when the
/// texture has mips. False when the storage or the buffer cannot be had.
bool PrepareTextureForImage(Texture2D& texture, int32_t format, uint32_t width, uint32_t height, bool decodeToBuffer,
    ImageView& image, dynamic_array<uint8_t>& buffer);

/// Decodes `data` into the texture's pixel data (the error image when it does not decode); with
/// noLongerReadable the texture stops being readable. False only when even the error image's
/// storage is refused.
bool LoadImageIntoTexture2D(Texture2D& texture, const uint8_t* data, size_t size, int32_t compression,
    bool noLongerReadable);
/// LoadImageIntoTexture2D, then the upload: DXT textures as they are, others with their mips
/// rebuilt.
bool LoadImageAndUpload(Texture2D& texture, const uint8_t* data, size_t size, int32_t compression,
    bool noLongerReadable);
/// What LoadImage asks for a texture: high-quality DXT5 for a DXT1, DXT3 or DXT5 texture.
int32_t LoadImageCompressionFor(const Texture2D& texture);

/// A new Texture2D (sRGB, no instance ID yet, so no other code can see it) holding the decoded
/// bytes or the error image; null when not even the error image could be stored. Any thread.
Texture2D* CreateTexture2DFromImageData(const uint8_t* data, size_t size, bool noLongerReadable);
/// Registers a texture made by CreateTexture2DFromImageData, uploads it as LoadImageAndUpload
/// does and applies its loaded state. Main thread.
void FinishDownloadedTexture(Texture2D& texture);

/// The PNG file at `path` as RGBA32 rows top row first (pixels under kMemTempAlloc, the caller
/// frees them); false when it cannot be read, and false with an error when it cannot be decoded
/// or its pixels cannot be allocated. The window icon's decoder.
bool DecodePNGFileToRGBA32(const char* path, int32_t& width, int32_t& height, uint8_t*& pixels);
