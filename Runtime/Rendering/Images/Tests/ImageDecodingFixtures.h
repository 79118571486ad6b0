#pragma once
// Test fixtures of the decoding tests and the fuzz seeds: small PNG files of any colour type, bit
// depth, palette, transparency and interlace, and JPEG files (baseline or progressive), written
// with libpng and libjpeg directly so that the files do not depend on the engine's encoders.
#include <png.h>

#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <vector>

/// What a fixture PNG holds: rows are packed as the file stores them (samples of bitDepth bits,
/// 16-bit samples big-endian), top row first.
struct DecodingTestPNG
{
    uint32_t width = 1;
    uint32_t height = 1;
    int colorType = PNG_COLOR_TYPE_RGB;
    int bitDepth = 8;
    bool interlaced = false;
    std::vector<std::vector<uint8_t>> rows;
    std::vector<png_color> palette;
    std::vector<uint8_t> transparency;  // palette alphas, or a grey/RGB key of 16-bit values
    double gamma = 0.0;                 // a gAMA chunk when not 0
};

inline void AppendDecodingTestBytes(png_structp png, png_bytep bytes, size_t count)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), bytes, bytes + count);
}

inline void FlushDecodingTestBytes(png_structp)
{
}

inline std::vector<uint8_t> WriteDecodingTestPNG(const DecodingTestPNG& file)
{
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, &AppendDecodingTestBytes, &FlushDecodingTestBytes);
    png_set_IHDR(png, info, file.width, file.height, file.bitDepth, file.colorType,
        file.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
        PNG_FILTER_TYPE_DEFAULT);
    if (!file.palette.empty())
        png_set_PLTE(png, info, file.palette.data(), int(file.palette.size()));
    if (!file.transparency.empty())
    {
        if (file.colorType == PNG_COLOR_TYPE_PALETTE)
            png_set_tRNS(png, info, file.transparency.data(), int(file.transparency.size()), nullptr);
        else
        {
            png_color_16 key {};
            key.gray = key.red = uint16_t(file.transparency[0]);
            key.green = uint16_t(file.transparency.size() > 1 ? file.transparency[1] : 0);
            key.blue = uint16_t(file.transparency.size() > 2 ? file.transparency[2] : 0);
            png_set_tRNS(png, info, nullptr, 0, &key);
        }
    }
    if (file.gamma != 0.0)
        png_set_gAMA(png, info, file.gamma);
    png_write_info(png, info);
    std::vector<png_bytep> rows;
    for (const std::vector<uint8_t>& row : file.rows)
        rows.push_back(const_cast<png_bytep>(row.data()));
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

/// An 8-bit RGBA or RGB PNG of the given pixels (top row first, tightly packed).
inline std::vector<uint8_t> WriteDecodingTestPNG8(uint32_t width, uint32_t height, bool alpha,
    const std::vector<uint8_t>& pixels)
{
    DecodingTestPNG file;
    file.width = width;
    file.height = height;
    file.colorType = alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
    const size_t rowBytes = size_t(width) * (alpha ? 4 : 3);
    for (uint32_t y = 0; y < height; ++y)
        file.rows.emplace_back(pixels.begin() + long(y * rowBytes), pixels.begin() + long((y + 1) * rowBytes));
    return WriteDecodingTestPNG(file);
}

/// A JPEG of RGB pixels (top row first) at the given quality, progressive and arithmetic-coded
/// when asked.
inline std::vector<uint8_t> WriteDecodingTestJPEG(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgb,
    bool progressive, int quality = 95, bool arithmetic = false)
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    if (progressive)
        jpeg_simple_progression(&info);
    info.arith_code = arithmetic ? TRUE : FALSE;
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height)
    {
        JSAMPROW row = const_cast<JSAMPROW>(rgb.data() + size_t(info.next_scanline) * width * 3);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    std::vector<uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}
