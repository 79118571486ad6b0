// PNG writing over libpng: 8-bit RGB or RGBA, zlib level 1, rows from the last stored to the
// first so that the file's top row is the top of the picture.
#include <csetjmp>

#include <png.h>

#include "Runtime/FileSystem/FileContents.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Rendering/Images/ImageEncoding.h"
#include "Runtime/Rendering/Textures/Image.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
// Turns pixels into PNG bytes, in memory or in a file. EncodeImageToPNGFile goes through
// EncodeImageToPNG, which picks RGB or RGBA by whether the format has alpha and hands rows in that
// layout to WritePNGToStream. There libpng calls back into WritePNGBytes, which finds this struct
// through the io pointer and forwards each block to the caller's stream.
struct PNGStreamTarget
{
    void* stream;
    ImageStreamWriteCallback write;
};

void WritePNGBytes(png_structp png, png_bytep bytes, png_size_t count)
{
    const PNGStreamTarget* target = static_cast<const PNGStreamTarget*>(png_get_io_ptr(png));
    target->write(target->stream, bytes, count);
}

// Needed although it does nothing: given a null flush function, libpng falls back to its own,
// which treats the io pointer as a FILE*.
void FlushPNGNothing(png_structp)
{
}

constexpr size_t kPNGOutputMinimumCapacity = 4096;
} // namespace

bool WritePNGToStream(const void* pixels, int32_t width, int32_t height, int32_t rowBytes, int32_t textureFormat,
    void* stream, ImageStreamWriteCallback write)
{
    if (pixels == nullptr || width <= 0 || height <= 0 || write == nullptr)
        return false;
    png_structp png = png_create_write_struct("1.6.10", nullptr, nullptr, nullptr);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr)
    {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    PNGStreamTarget target {stream, write};
    // With no error handler of its own, libpng reports a failure by jumping back here, where
    // setjmp then returns non-zero. So this must stand before the first call that can fail.
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &target, &WritePNGBytes, &FlushPNGNothing);
    png_set_compression_level(png, 1);
    // Any format but RGB24 is written as RGBA, so the caller must pass four bytes a pixel in R, G,
    // B, A order for it.
    const int colorType = textureFormat == kTexFormatRGB24 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA;
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, colorType, PNG_INTERLACE_NONE,
        PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const uint8_t* base = static_cast<const uint8_t*>(pixels);
    // For height 3 the rows start at 2 * rowBytes, rowBytes and 0. The 64-bit product matters for
    // big images: row 32768 of 65536 bytes is already past int32_t.
    for (int32_t row = height - 1; row >= 0; --row)
        png_write_row(png, base + int64_t(row) * rowBytes);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool EncodeImageToPNG(const ImageView& image, dynamic_array<uint8_t>& output)
{
    if (image.data == nullptr || image.width <= 0 || image.height <= 0)
        return false;
    const int32_t targetFormat = FormatHasAlpha(image.format) ? kTexFormatRGBA32 : kTexFormatRGB24;
    Image converted;
    const ImageView* source = ImageInEncodingFormat(image, targetFormat, converted);
    if (source == nullptr)
        return false;
    if (output.capacity() < kPNGOutputMinimumCapacity)
        output.reserve(kPNGOutputMinimumCapacity);
    const bool written = WritePNGToStream(source->data, source->width, source->height, source->rowBytes,
        targetFormat, &output, &AppendToByteArrayStream);
    return written && !output.empty();
}

bool EncodeImageToPNGFile(const ImageView& image, const core::string& path)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    if (!EncodeImageToPNG(image, bytes))
        return false;
    return WriteBytesToFile(bytes.data(), bytes.size(), path);
}
