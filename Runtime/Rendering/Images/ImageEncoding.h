#pragma once
// Images into file bytes: PNG (libpng), JPG (libjpeg-turbo) and EXR (tinyexr). Every encoder
// writes the image's last stored row first, so that the file starts with the top of the picture
// (images are stored bottom row first). The encoders append to the caller's byte array through a
// write callback; they convert the image into a temporary of the format they write when it is
// in another. Plain functions: any thread, on images the caller owns (the screenshot store
// thread encodes PNGs).
#include <cstddef>
#include <cstdint>

#include "Runtime/Memory/Containers/StringFwd.h"

class Image;
struct ImageView;
template<typename T>
class dynamic_array;

/// What Texture2D::EncodeTo writes.
enum ImageEncodingKind : int32_t
{
    kImageEncodingPNG = 0,
    kImageEncodingJPG = 1,
    kImageEncodingEXR = 2,
};

/// EXR flags of the scripts: float channels instead of half; the compression, ZIP over RLE over
/// PIZ when several are set, none without any.
enum EXREncodingFlags : uint32_t
{
    kEXREncodeFloat = 0x1,
    kEXREncodeZIP = 0x2,
    kEXREncodeRLE = 0x4,
    kEXREncodePIZ = 0x8,
};

/// Receives `count` encoded bytes for `stream`.
using ImageStreamWriteCallback = void (*)(void* stream, const void* bytes, size_t count);

/// The write callback over a dynamic_array<uint8_t>: grows its capacity to the larger of the
/// needed size and 1.5 times the old one.
void AppendToByteArrayStream(void* byteArray, const void* bytes, size_t count);

/// `image` in `format`: the image itself when it already is, else a copy converted into
/// `temporary`; null when its format has no row conversion to `format`, so that no encoder writes
/// a temporary the copy never filled.
const ImageView* ImageInEncodingFormat(const ImageView& image, int32_t format, Image& temporary);

/// The scripts' JPG quality, clamped to 0..100.
int32_t ClampJPGQuality(int32_t quality);

/// RGBA PNG for formats with alpha, RGB otherwise; true when `output` is not empty afterwards.
bool EncodeImageToPNG(const ImageView& image, dynamic_array<uint8_t>& output);
/// Baseline-free RGB JPG at `quality` (the library's own range rules apply beyond 1..100).
bool EncodeImageToJPG(const ImageView& image, dynamic_array<uint8_t>& output, int32_t quality);
/// Channels "A" (with alpha), "B", "G", "R"; half or float and the compression by EXREncodingFlags.
/// The bytes go in front of whatever `output` already holds.
bool EncodeImageToEXR(const ImageView& image, dynamic_array<uint8_t>& output, uint32_t flags);
/// The PNG bytes written to `path`; false when encoding or writing fails.
bool EncodeImageToPNGFile(const ImageView& image, const core::string& path);

/// 8-bit RGB for RGB24 (`textureFormat` 3), RGBA for any other value; zlib level 1. False after a
/// libpng error.
bool WritePNGToStream(const void* pixels, int32_t width, int32_t height, int32_t rowBytes, int32_t textureFormat,
    void* stream, ImageStreamWriteCallback write);
/// 3-component RGB rows; false after a libjpeg error (nothing then leaves the process).
bool WriteJPGToStream(const void* pixels, int32_t width, int32_t height, int32_t rowBytes, int32_t quality,
    void* stream, ImageStreamWriteCallback write);
