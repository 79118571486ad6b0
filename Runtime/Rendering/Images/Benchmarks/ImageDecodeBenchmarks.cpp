// PNG and JPEG decoding of a 1024 x 1024 picture against the libraries called directly with the
// same settings (aim: within 10 % of each):
//   - PNGImageDecoder (open on the memory source, RGBA32, rows flipped) against libpng reading the
//     same file from memory into the same flipped rows, CRC errors ignored as the decoder does;
//   - JPEGImageDecoder (RGB24, flipped, one scanline a call) against libjpeg-turbo's own memory
//     source and the same scanline loop.
#include <benchmark/benchmark.h>

#include <png.h>

#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Rendering/Images/JPEGImageDecoder.h"
#include "Runtime/Rendering/Images/PNGImageDecoder.h"
#include "Runtime/Rendering/Images/Tests/ImageDecodingFixtures.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
// The gradients below depend on this side: x / 4 runs from 0 to 255 just because x ends at 1023.
constexpr uint32_t kDecodeBenchSide = 1024;

// A photo-like picture: smooth gradients with a little noise, top row first.
std::vector<uint8_t> DecodeBenchPicture(int channels)
{
    // The fixed seed gives the same picture in every run, so timings can be compared. One number
    // is drawn per pixel whatever the channel count, so the PNG and JPEG sources share their
    // colours.
    std::mt19937 random(7);
    std::vector<uint8_t> pixels(size_t(kDecodeBenchSide) * kDecodeBenchSide * channels);
    for (uint32_t y = 0; y < kDecodeBenchSide; ++y)
        for (uint32_t x = 0; x < kDecodeBenchSide; ++x)
        {
            uint8_t* p = pixels.data() + (size_t(y) * kDecodeBenchSide + x) * channels;
            const int noise = int(random() % 9) - 4;
            // The noise lies between -4 and 4, so sums can leave the byte range at the picture's
            // edges: at x = 0 a noise of -4 would wrap to 252 without the clamp.
            p[0] = uint8_t(std::clamp(int(x / 4) + noise, 0, 255));
            p[1] = uint8_t(std::clamp(int(y / 4) - noise, 0, 255));
            p[2] = uint8_t(std::clamp(int((x + y) / 8) + noise, 0, 255));
            if (channels == 4)
                p[3] = uint8_t(255 - (x ^ y) % 32);
        }
    return pixels;
}

const std::vector<uint8_t>& DecodeBenchPNG()
{
    // Encoded on the first call and then kept. The benchmarks fetch it before their loops, so
    // encoding is never timed.
    static const std::vector<uint8_t> file = WriteDecodingTestPNG8(kDecodeBenchSide, kDecodeBenchSide, true, DecodeBenchPicture(4));
    return file;
}

const std::vector<uint8_t>& DecodeBenchJPEG()
{
    static const std::vector<uint8_t> file =
        WriteDecodingTestJPEG(kDecodeBenchSide, kDecodeBenchSide, DecodeBenchPicture(3), false, 90);
    return file;
}

void BM_PNGDecodeEngine(benchmark::State& state)
{
    const std::vector<uint8_t>& file = DecodeBenchPNG();
    std::vector<uint8_t> rows(size_t(kDecodeBenchSide) * kDecodeBenchSide * 4);
    for (auto _ : state)
    {
        // A new decoder for each iteration, so opening and set-up are timed along with the
        // decoding, as the libpng side creates its structures anew too.
        PNGImageDecoder decoder;
        decoder.OpenMemory(file.data(), file.size());
        decoder.Decode(rows.data(), int32_t(kDecodeBenchSide * 4), true, kTexFormatRGBA32);
        if (decoder.HasError())
            state.SkipWithError("the decoder failed");
        // Makes the compiler treat the written pixels as observed, so the decoding can't be
        // optimized away.
        benchmark::ClobberMemory();
    }
}

// A view of the file's bytes that owns nothing; the vector must outlive the decoding.
struct DecodeBenchCursor
{
    const uint8_t* data;
    size_t remaining;
};

void ReadDecodeBenchBytes(png_structp png, png_bytep destination, size_t count)
{
    auto* cursor = static_cast<DecodeBenchCursor*>(png_get_io_ptr(png));
    if (count > cursor->remaining)
        png_error(png, "Read Error");
    std::memcpy(destination, cursor->data, count);
    cursor->data += count;
    cursor->remaining -= count;
}

bool DecodeWithLibpng(const std::vector<uint8_t>& file, std::vector<png_bytep>& rowPointers)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Has to come before the first call that can fail. An error in any later libpng call resumes
    // here with a non-zero value, and the structures are freed.
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    DecodeBenchCursor cursor {file.data(), file.size()};
    png_set_read_fn(png, &cursor, &ReadDecodeBenchBytes);
    png_read_info(png, info);
    png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    png_read_update_info(png, info);
    png_read_image(png, rowPointers.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

void BM_PNGDecodeLibpng(benchmark::State& state)
{
    const std::vector<uint8_t>& file = DecodeBenchPNG();
    std::vector<uint8_t> rows(size_t(kDecodeBenchSide) * kDecodeBenchSide * 4);
    std::vector<png_bytep> rowPointers(kDecodeBenchSide);
    // File row 0 goes to the buffer's last row, 1023, and row 1023 to the start, which flips the
    // picture without a second pass.
    for (uint32_t i = 0; i < kDecodeBenchSide; ++i)
        rowPointers[i] = rows.data() + size_t(kDecodeBenchSide - 1 - i) * kDecodeBenchSide * 4;
    for (auto _ : state)
    {
        if (!DecodeWithLibpng(file, rowPointers))
            state.SkipWithError("libpng failed");
        benchmark::ClobberMemory();
    }
}

void BM_JPEGDecodeEngine(benchmark::State& state)
{
    const std::vector<uint8_t>& file = DecodeBenchJPEG();
    std::vector<uint8_t> rows(size_t(kDecodeBenchSide) * kDecodeBenchSide * 3);
    for (auto _ : state)
    {
        JPEGImageDecoder decoder;
        decoder.OpenMemory(file.data(), file.size());
        decoder.Decode(rows.data(), int32_t(kDecodeBenchSide * 3), true, kTexFormatRGB24);
        if (decoder.HasError())
            state.SkipWithError("the decoder failed");
        benchmark::ClobberMemory();
    }
}

void BM_JPEGDecodeLibjpeg(benchmark::State& state)
{
    const std::vector<uint8_t>& file = DecodeBenchJPEG();
    std::vector<uint8_t> rows(size_t(kDecodeBenchSide) * kDecodeBenchSide * 3);
    for (auto _ : state)
    {
        jpeg_decompress_struct info;
        jpeg_error_mgr errors;
        // The error manager must be set before jpeg_create_decompress, which may already report
        // through it. The standard one ends the process on a fatal error, so this loop has no
        // failure branch.
        info.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
        jpeg_read_header(&info, TRUE);
        // The output colour space has to be chosen between these two calls: reading the header
        // sets its default, and starting the decompression fixes it.
        info.out_color_space = JCS_RGB;
        jpeg_start_decompress(&info);
        while (info.output_scanline < info.output_height)
        {
            // jpeg_read_scanlines advances output_scanline, so the target is worked out anew for
            // each row: scanline 0 goes to row 1023.
            JSAMPROW row = rows.data() + size_t(kDecodeBenchSide - 1 - info.output_scanline) * kDecodeBenchSide * 3;
            jpeg_read_scanlines(&info, &row, 1);
        }
        // Valid only once all scanlines have been read, which the loop's condition ensures.
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK(BM_PNGDecodeEngine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PNGDecodeLibpng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JPEGDecodeEngine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JPEGDecodeLibjpeg)->Unit(benchmark::kMillisecond);
