// PNG, JPG and EXR encoding of a 1024 x 1024 image through the engine's encoders, each beside the
// library called directly with the same settings (PNG: zlib level 1, RGBA rows; JPG: quality 75,
// RGB rows; EXR: interleaved float rows split into four planes stored as half, no compression),
// so the wrapper's own cost shows.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <tinyexr.h>

#include "Runtime/GfxDevice/Formats/ImageView.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Rendering/Images/ImageEncoding.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
// Row sizes follow from this: 4096 bytes for RGBA bytes, 3072 for RGB bytes and 16384 for RGBA
// floats.
constexpr int kEncodeSide = 1024;

// The bytes depend only on the index, so an engine benchmark and its direct counterpart encode
// identical input. The cast keeps the low 8 bits: index 3 gives 21, and index 2048 gives 14336 ^ 1
// = 14337, stored as 1. The shifted term changes every 2048 bytes, so the repeating ramp differs
// from one stretch to the next.
std::vector<uint8_t> MakeEncodeBenchmarkPixels(int channels)
{
    std::vector<uint8_t> pixels(size_t(kEncodeSide) * kEncodeSide * size_t(channels));
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t((i * 7) ^ (i >> 11));
    return pixels;
}

// libpng calls this for each piece of output; the io pointer is the vector handed to
// png_set_write_fn, and appending keeps the pieces in file order.
void AppendToVector(png_structp png, png_bytep bytes, png_size_t count)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), bytes, bytes + count);
}

void BM_EncodePNGEngine(benchmark::State& state)
{
    std::vector<uint8_t> pixels = MakeEncodeBenchmarkPixels(4);
    const ImageView view {kTexFormatRGBA32, kEncodeSide, kEncodeSide, kEncodeSide * 4, pixels.data()};
    for (auto _ : state)
    {
        // A new array for each pass, because the encoders append: a reused one would keep growing.
        // Its allocations are therefore part of the measured time.
        dynamic_array<uint8_t> out(kMemTempAlloc);
        benchmark::DoNotOptimize(EncodeImageToPNG(view, out));
    }
}
BENCHMARK(BM_EncodePNGEngine)->Unit(benchmark::kMillisecond);

void BM_EncodePNGLibpngDirect(benchmark::State& state)
{
    std::vector<uint8_t> pixels = MakeEncodeBenchmarkPixels(4);
    for (auto _ : state)
    {
        std::vector<uint8_t> out;
        // Growth beyond these 4096 bytes happens inside the timed loop and counts in the result.
        out.reserve(4096);
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_set_write_fn(png, &out, &AppendToVector, nullptr);
        // The level has to be set before the first row is compressed.
        png_set_compression_level(png, 1);
        png_set_IHDR(png, info, kEncodeSide, kEncodeSide, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
            PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        // Starts at row 1023, byte offset 1023 * 4096 = 4190208, and walks back to row 0, the same
        // last-stored-row-first order the engine's encoders use.
        for (int row = kEncodeSide - 1; row >= 0; --row)
            png_write_row(png, pixels.data() + size_t(row) * kEncodeSide * 4);
        png_write_end(png, info);
        png_destroy_write_struct(&png, &info);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_EncodePNGLibpngDirect)->Unit(benchmark::kMillisecond);

void BM_EncodeJPGEngine(benchmark::State& state)
{
    std::vector<uint8_t> pixels = MakeEncodeBenchmarkPixels(3);
    const ImageView view {kTexFormatRGB24, kEncodeSide, kEncodeSide, kEncodeSide * 3, pixels.data()};
    for (auto _ : state)
    {
        dynamic_array<uint8_t> out(kMemTempAlloc);
        benchmark::DoNotOptimize(EncodeImageToJPG(view, out, 75));
    }
}
BENCHMARK(BM_EncodeJPGEngine)->Unit(benchmark::kMillisecond);

void BM_EncodeJPGLibjpegDirect(benchmark::State& state)
{
    std::vector<uint8_t> pixels = MakeEncodeBenchmarkPixels(3);
    for (auto _ : state)
    {
        jpeg_compress_struct info {};
        jpeg_error_mgr errors {};
        // The error manager must be in place before jpeg_create_compress, which already reports
        // its failures through it.
        info.err = jpeg_std_error(&errors);
        jpeg_create_compress(&info);
        // A null pointer with size 0 makes jpeg_mem_dest allocate the buffer itself and enlarge it
        // as needed; the caller then owns it.
        unsigned char* memory = nullptr;
        unsigned long size = 0;
        jpeg_mem_dest(&info, &memory, &size);
        info.image_width = kEncodeSide;
        info.image_height = kEncodeSide;
        info.input_components = 3;
        info.in_color_space = JCS_RGB;
        // The defaults are derived from in_color_space, so that field must be set first; the
        // quality comes afterwards because this call resets the quantization tables.
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, 75, FALSE);
        jpeg_start_compress(&info, TRUE);
        for (int row = kEncodeSide - 1; row >= 0; --row)
        {
            JSAMPROW line = pixels.data() + size_t(row) * kEncodeSide * 3;
            jpeg_write_scanlines(&info, &line, 1);
        }
        // Finishing flushes the last bytes and stores the final buffer address in memory, so the
        // pointer is read only after it. The buffer is not in the library's pools and outlives
        // jpeg_destroy_compress until the free below.
        jpeg_finish_compress(&info);
        jpeg_destroy_compress(&info);
        benchmark::DoNotOptimize(memory);
        std::free(memory);
    }
}
BENCHMARK(BM_EncodeJPGLibjpegDirect)->Unit(benchmark::kMillisecond);

void BM_EncodeEXREngine(benchmark::State& state)
{
    // Values run from 0 to 976/977, so all stay below 1. A row holds 4096 floats and 4096 % 977 is
    // 188, so each row starts 188 steps further along the ramp than the one before.
    std::vector<float> pixels(size_t(kEncodeSide) * kEncodeSide * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = float(i % 977) / 977.0f;
    const ImageView view {kTexFormatRGBAFloat, kEncodeSide, kEncodeSide, kEncodeSide * 16, pixels.data()};
    for (auto _ : state)
    {
        dynamic_array<uint8_t> out(kMemTempAlloc);
        // Flags 0 select half storage without compression, which the direct version sets by hand.
        benchmark::DoNotOptimize(EncodeImageToEXR(view, out, 0));
    }
}
BENCHMARK(BM_EncodeEXREngine)->Unit(benchmark::kMillisecond);

void BM_EncodeEXRTinyexrDirect(benchmark::State& state)
{
    const size_t count = size_t(kEncodeSide) * kEncodeSide;
    std::vector<float> pixels(count * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = float(i % 977) / 977.0f;
    for (auto _ : state)
    {
        // The caller's split of interleaved RGBA rows (top first) into the planes A, B, G, R.
        std::vector<float> planes(count * 4);
        for (int row = 0; row < kEncodeSide; ++row)
        {
            // File row 0 reads stored row 1023. Channel c goes to plane 3 - c: red of pixel 5 in
            // file row 0 comes from line[20] and lands at 3 * 1048576 + 5 = 3145733.
            const float* line = pixels.data() + size_t(kEncodeSide - 1 - row) * kEncodeSide * 4;
            const size_t first = size_t(row) * kEncodeSide;
            for (int x = 0; x < kEncodeSide; ++x)
                for (int c = 0; c < 4; ++c)
                    planes[size_t(3 - c) * count + first + size_t(x)] = line[x * 4 + c];
        }
        // Zeroed, so writing the single letter below leaves each name terminated.
        EXRChannelInfo channels[4] = {};
        const char* names[4] = {"A", "B", "G", "R"};
        int types[4], stored[4];
        float* images[4];
        for (int c = 0; c < 4; ++c)
        {
            channels[c].name[0] = names[c][0];
            // Memory holds floats while the file asks for halves, so tinyexr converts during the
            // save, inside the timing.
            types[c] = TINYEXR_PIXELTYPE_FLOAT;
            stored[c] = TINYEXR_PIXELTYPE_HALF;
            images[c] = planes.data() + size_t(c) * count;
        }
        EXRHeader header;
        InitEXRHeader(&header);
        header.num_channels = 4;
        // The header and image only borrow these local arrays, which must stay alive until the
        // save returns.
        header.channels = channels;
        header.pixel_types = types;
        header.requested_pixel_types = stored;
        header.compression_type = TINYEXR_COMPRESSIONTYPE_NONE;
        EXRImage image;
        InitEXRImage(&image);
        image.num_channels = 4;
        image.images = reinterpret_cast<unsigned char**>(images);
        image.width = kEncodeSide;
        image.height = kEncodeSide;
        unsigned char* memory = nullptr;
        const char* error = nullptr;
        benchmark::DoNotOptimize(SaveEXRImageToMemory(&image, &header, &memory, &error));
        if (error != nullptr)
            FreeEXRErrorMessage(error);
        // tinyexr hands over a malloc'ed buffer; freeing null after a failed save does nothing.
        std::free(memory);
    }
}
BENCHMARK(BM_EncodeEXRTinyexrDirect)->Unit(benchmark::kMillisecond);
} // namespace
