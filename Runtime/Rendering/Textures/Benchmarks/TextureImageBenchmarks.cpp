// The CPU image code against its peers in the same run:
//   - a same-format row copy against memcpy of the same rows (aim: 90 % of memcpy's speed);
//   - RGBA32 to RGB565, ARGB4444 to ARGB32 and RGBAFloat to RGBAHalf against plain per-pixel loops;
//   - bilinear scaling (mode 2) against stb_image_resize at the same sizes;
//   - BuildMipChain of a 2048 x 2048 RGBA32 image against memcpy of four thirds of its bytes;
//   - float to half and back through the RGBAFloat and RGBAHalf row conversions against F16C;
//   - each block decoder against memcpy of its output (megapixels per second in the counters).
// Ratios (engine time over peer time) follow the table. The program's last benchmark checks float
// to half against F16C over all 2^32 float patterns (ties excepted) and prints the tie count.
#include <benchmark/benchmark.h>
#include <immintrin.h>
#include <stb_image_resize.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkShutdown.h"
#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Math/HalfFloat.h"
#include "Runtime/Rendering/Textures/BlockDecoders.h"
#include "Runtime/Rendering/Textures/Image.h"
#include "Runtime/Rendering/Textures/PixelConverters.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
// The engine benchmarks and their peers share this side, so each pair handles the same 1024 x 1024
// = 1,048,576 pixels. The mip chain (2048) and decoder (512) benchmarks set their own sides.
constexpr int kSide = 1024;

// One generator draw per byte, keeping the low 8 bits. The standard fixes mt19937's sequence for a
// seed, so every run measures the same data.
std::vector<uint8_t> RandomBytes(size_t count, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& b : bytes)
        b = uint8_t(random());
    return bytes;
}

// Sized for 16 bytes a pixel, the width of RGBAFloat, so narrower formats read only a leading
// part: RGBA32 uses the first 4 MiB of the 16 MiB. The benchmarks share this one buffer and only
// read it.
std::vector<uint8_t>& Source()
{
    static std::vector<uint8_t> bytes = RandomBytes(size_t(kSide) * kSide * 16, 1);
    return bytes;
}

void BM_SameFormatRowCopy(benchmark::State& state)
{
    std::vector<uint8_t> destination(size_t(kSide) * kSide * 4);
    const ImageView from = MakeImageView(kSide, kSide, kSide * 4, kTexFormatRGBA32, Source().data());
    const ImageView to = MakeImageView(kSide, kSide, kSide * 4, kTexFormatRGBA32, destination.data());
    for (auto _ : state)
    {
        // With the same format and size on both sides and no scaling, the work left is moving rows
        // of 1024 * 4 = 4096 bytes, which is what BM_MemcpyRows does by hand.
        CopyAt(to, 0, 0, from, 0, kImageCopyNoScale, false);
        benchmark::ClobberMemory();
    }
}

void BM_MemcpyRows(benchmark::State& state)
{
    std::vector<uint8_t> destination(size_t(kSide) * kSide * 4);
    for (auto _ : state)
    {
        // Copies row by row rather than in one 4 MiB call, so the peer pays the same per-row call
        // cost as a row-wise image copy.
        for (int y = 0; y < kSide; ++y)
            std::memcpy(destination.data() + size_t(y) * kSide * 4, Source().data() + size_t(y) * kSide * 4, size_t(kSide) * 4);
        benchmark::ClobberMemory();
    }
}

void Convert(benchmark::State& state, int32_t from, int32_t to)
{
    // Room for 16 bytes a pixel whatever the target format; the view's row pitch decides how much
    // is used. RGB565 has rows of 1024 * 2 = 2048 bytes and fills 2 MiB of it.
    std::vector<uint8_t> destination(size_t(kSide) * kSide * 16);
    const ImageView source = MakeImageView(kSide, kSide, kSide * BytesPerPixelOfFormat(from), from, Source().data());
    const ImageView target = MakeImageView(kSide, kSide, kSide * BytesPerPixelOfFormat(to), to, destination.data());
    for (auto _ : state)
    {
        CopyConverted(source, target, kImageCopyNoScale);
        benchmark::ClobberMemory();
    }
}

void BM_ConvertRGBA32ToRGB565(benchmark::State& state) { Convert(state, kTexFormatRGBA32, kTexFormatRGB565); }
void BM_ConvertARGB4444ToARGB32(benchmark::State& state) { Convert(state, kTexFormatARGB4444, kTexFormatARGB32); }
// Does not go through Convert, whose source is random bytes: read as floats, about one in 256 of
// them would have an all-ones exponent and so be an infinity or a NaN.
void BM_ConvertRGBAFloatToRGBAHalf(benchmark::State& state)
{
    // Finite floats only, as images hold.
    static std::vector<float> floats = [] {
        // Values run from 0 to 999 / 997, about 1.002, and repeat every 1000 floats.
        // BM_LoopRGBAFloatToRGBAHalf fills its input by the same formula and must keep doing so
        // for the ratio to compare equal work.
        std::vector<float> f(size_t(kSide) * kSide * 4);
        for (size_t i = 0; i < f.size(); ++i)
            f[i] = float(i % 1000) / 997.0f;
        return f;
    }();
    std::vector<uint16_t> halves(floats.size());
    const ImageView source = MakeImageView(kSide, kSide, kSide * 16, kTexFormatRGBAFloat, floats.data());
    const ImageView target = MakeImageView(kSide, kSide, kSide * 8, kTexFormatRGBAHalf, halves.data());
    for (auto _ : state)
    {
        CopyConverted(source, target, kImageCopyNoScale);
        benchmark::ClobberMemory();
    }
}

void BM_LoopRGBA32ToRGB565(benchmark::State& state)
{
    std::vector<uint16_t> destination(size_t(kSide) * kSide);
    const uint8_t* in = Source().data();
    for (auto _ : state)
    {
        // Drops the low bits instead of rounding. For the pixel 255, 128, 8 the fields are 31, 32
        // and 1, which pack to 0xF800 | 0x0400 | 0x0001 = 0xFC01.
        for (size_t i = 0; i < destination.size(); ++i)
            destination[i] = uint16_t((in[i * 4] >> 3) << 11 | (in[i * 4 + 1] >> 2) << 5 | in[i * 4 + 2] >> 3);
        benchmark::ClobberMemory();
    }
}

void BM_LoopARGB4444ToARGB32(benchmark::State& state)
{
    std::vector<uint8_t> destination(size_t(kSide) * kSide * 4);
    const uint8_t* in = Source().data();
    for (auto _ : state)
    {
        for (size_t i = 0; i < size_t(kSide) * kSide; ++i)
        {
            // Builds the word low byte first, so it does not depend on the machine's byte order:
            // bytes 0x34, 0x12 give 0x1234.
            const uint32_t w = uint32_t(in[i * 2] | in[i * 2 + 1] << 8);
            // Multiplying by 17 repeats the nibble and maps 0..15 exactly onto 0..255. The word
            // 0x1234 becomes the bytes 17, 34, 51, 68, alpha first, as ARGB32 stores them.
            destination[i * 4] = uint8_t((w >> 12) * 17);
            destination[i * 4 + 1] = uint8_t(((w >> 8) & 15) * 17);
            destination[i * 4 + 2] = uint8_t(((w >> 4) & 15) * 17);
            destination[i * 4 + 3] = uint8_t((w & 15) * 17);
        }
        benchmark::ClobberMemory();
    }
}

void BM_LoopRGBAFloatToRGBAHalf(benchmark::State& state)
{
    std::vector<float> floats(size_t(kSide) * kSide * 4);
    for (size_t i = 0; i < floats.size(); ++i)
        floats[i] = float(i % 1000) / 997.0f;
    std::vector<uint16_t> halves(floats.size());
    for (auto _ : state)
    {
        // Converts one channel at a time through the scalar FloatToHalf, where the engine
        // benchmark hands the whole image to CopyConverted.
        for (size_t i = 0; i < floats.size(); ++i)
            halves[i] = FloatToHalf(floats[i]);
        benchmark::ClobberMemory();
    }
}

void BM_BilinearScale(benchmark::State& state)
{
    std::vector<uint8_t> destination(size_t(kSide / 2) * (kSide / 2) * 4);
    const ImageView source = MakeImageView(kSide, kSide, kSide * 4, kTexFormatRGBA32, Source().data());
    // The pitch is in bytes: 512 pixels of 4 bytes make 2048, which is kSide * 2.
    const ImageView target = MakeImageView(kSide / 2, kSide / 2, kSide * 2, kTexFormatRGBA32, destination.data());
    for (auto _ : state)
    {
        CopyConverted(source, target, kImageCopyBilinear);
        benchmark::ClobberMemory();
    }
}

void BM_StbResize(benchmark::State& state)
{
    std::vector<uint8_t> destination(size_t(kSide / 2) * (kSide / 2) * 4);
    for (auto _ : state)
    {
        // A stride of 0 tells stb the rows are tightly packed, and the last 4 is the channel
        // count. stb applies its own default filter, so the two benchmarks compare time at equal
        // sizes, not equal pixels.
        stbir_resize_uint8(Source().data(), kSide, kSide, 0, destination.data(), kSide / 2, kSide / 2, 0, 4);
        benchmark::ClobberMemory();
    }
}

void BM_BuildMipChain(benchmark::State& state)
{
    const int side = 2048;
    std::vector<uint8_t> chain(size_t(ComputeMipChainSize(side, side, kTexFormatRGBA32)));
    // Source holds 1024 * 1024 * 16 = 16,777,216 bytes, exactly the 2048 * 2048 * 4 of the top
    // level. The smaller levels stay zero until BuildMipChain fills them.
    std::memcpy(chain.data(), Source().data(), std::min(chain.size(), Source().size()));
    for (auto _ : state)
    {
        BuildMipChain(chain.data(), side, side, 1, kTexFormatRGBA32);
        benchmark::ClobberMemory();
    }
}

void BM_MemcpyFourThirds(benchmark::State& state)
{
    // A chain adds a quarter, a sixteenth and so on to its top level, which tends to four thirds.
    // The integer division gives 22,369,621 bytes.
    const size_t bytes = size_t(2048) * 2048 * 4 * 4 / 3;
    std::vector<uint8_t> from(bytes, 1), to(bytes);
    for (auto _ : state)
    {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
    }
}

std::vector<float>& HalfInputs()
{
    static std::vector<float> floats = [] {
        std::mt19937 random(5);
        // The range stays inside the largest finite half, 65504, so no input overflows to
        // infinity.
        std::uniform_real_distribution<float> value(-60000.0f, 60000.0f);
        std::vector<float> f(1 << 20);
        for (float& x : f)
            x = value(random);
        return f;
    }();
    return floats;
}

// Through the textures' own row conversions, RGBAFloat to RGBAHalf and back: the float to half run
// conversion meshes use too.
void BM_FloatToHalfAndBack(benchmark::State& state)
{
    const std::vector<float>& in = HalfInputs();
    // The row converters count pixels, not floats: 2^20 floats are 262,144 pixels of four
    // channels.
    const uint64_t pixels = in.size() / 4;
    // Both functions are looked up before the loop, so the timing covers the conversions and not
    // the choice of converter.
    const RowConvertFunction toHalves = GetFloatRowConverter(kTexFormatRGBAFloat, kTexFormatRGBAHalf);
    const RowConvertFunction toFloats = GetFloatRowConverter(kTexFormatRGBAHalf, kTexFormatRGBAFloat);
    std::vector<uint16_t> halves(in.size());
    std::vector<float> out(in.size());
    for (auto _ : state)
    {
        toHalves(halves.data(), in.data(), pixels);
        toFloats(out.data(), halves.data(), pixels);
        benchmark::ClobberMemory();
    }
}

// The attribute lets the compiler use F16C instructions in this function alone, without a build
// flag for the file. The processor that runs it must have them.
__attribute__((target("f16c"))) void BM_F16CAndBack(benchmark::State& state)
{
    std::vector<float> out(HalfInputs().size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = _cvtsh_ss(_cvtss_sh(HalfInputs()[i], _MM_FROUND_TO_NEAREST_INT));
        benchmark::ClobberMemory();
    }
}

// One decoder to measure: the compressed format, the pixel format it decodes to, the bytes of a 4
// x 4 block and the bytes of an output pixel.
struct DecoderCase
{
    int32_t format;
    int32_t destination;
    size_t blockBytes;
    size_t pixelBytes;
};

// The position in this table is the benchmark argument, so BM_Decode/5 is BC6H. The DenseRange(0,
// 6) registrations spell out its seven entries and must change with it. BC6H alone decodes to
// halves, 8 bytes a pixel.
constexpr DecoderCase kDecoders[] = {{kTexFormatDXT1, kTexFormatRGBA32, 8, 4}, {kTexFormatDXT3, kTexFormatRGBA32, 16, 4},
    {kTexFormatDXT5, kTexFormatRGBA32, 16, 4}, {kTexFormatBC4, kTexFormatRGBA32, 8, 4}, {kTexFormatBC5, kTexFormatRGBA32, 16, 4},
    {kTexFormatBC6H, kTexFormatRGBAHalf, 16, 8}, {kTexFormatBC7, kTexFormatRGBA32, 16, 4}};

void BM_Decode(benchmark::State& state)
{
    const DecoderCase& c = kDecoders[state.range(0)];
    const int side = 512;
    // 128 x 128 blocks cover the image: 262,144 bytes at 16 a block, half that at 8. The format's
    // number is the seed, so each format has its own repeatable blocks.
    const std::vector<uint8_t> blocks = RandomBytes(size_t(side / 4) * (side / 4) * c.blockBytes, uint32_t(c.format));
    std::vector<uint8_t> pixels(size_t(side) * side * c.pixelBytes);
    for (auto _ : state)
    {
        DecodeCompressedBlocksToPixels(c.format, c.destination, side, side, blocks.data(), side, side, pixels.data());
        benchmark::ClobberMemory();
    }
    // The value is the work of one iteration, 0.262144 megapixels; the flag makes the library
    // multiply it by the iterations and divide by the time. One millisecond an iteration shows as
    // about 262.
    state.counters["Mpixel/s"] = benchmark::Counter(double(side) * side / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_MemcpyDecodeOutput(benchmark::State& state)
{
    const DecoderCase& c = kDecoders[state.range(0)];
    // Matches the decoder's output size: 2 MiB for BC6H, 1 MiB for the others.
    const size_t bytes = size_t(512) * 512 * c.pixelBytes;
    std::vector<uint8_t> from(bytes, 3), to(bytes);
    for (auto _ : state)
    {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.counters["Mpixel/s"] = benchmark::Counter(512.0 * 512.0 / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// Not a timing: float to half against F16C over every float pattern.
__attribute__((target("f16c"))) void BM_FloatToHalfAllPatternsAgainstF16C(benchmark::State& state)
{
    for (auto _ : state)
    {
        uint64_t ties = 0, mismatches = 0;
        // The counter needs 64 bits: a 32-bit one would wrap to 0 after 0xFFFFFFFF and the loop
        // would never end.
        for (uint64_t pattern = 0; pattern <= 0xFFFFFFFFull; ++pattern)
        {
            const uint32_t bits = uint32_t(pattern);
            float f;
            std::memcpy(&f, &bits, 4);
            const uint16_t ours = FloatToHalf(f);
            const uint16_t theirs = uint16_t(_cvtss_sh(f, _MM_FROUND_TO_NEAREST_INT));
            if (ours == theirs)
                continue;
            // NaN payloads may differ between the two, so any half NaN passes: all exponent bits
            // set and a nonzero mantissa. 0x7E00 is accepted, while 0x7C00, an infinity, is a
            // mismatch.
            if (std::isnan(f))
            {
                if ((ours & 0x7C00) != 0x7C00 || (ours & 0x3FF) == 0)
                    ++mismatches;
                continue;
            }
            const float theirMagnitude = HalfToFloat(uint16_t(theirs & 0x7FFF));
            const float ourMagnitude = HalfToFloat(uint16_t(ours & 0x7FFF));
            // F16C rounds ties to even; a tie counts when ours is the next half up in magnitude
            // and f lies exactly midway. For f = 1 + 2^-11, theirs is 0x3C00 (1) and ours 0x3C01
            // (1 + 2^-10), and 2^-11 * 2 equals the step 2^-10.
            if ((ours & 0x7FFF) == (theirs & 0x7FFF) + 1 && (std::fabs(f) - theirMagnitude) * 2 == ourMagnitude - theirMagnitude)
                ++ties;
            else
                ++mismatches;
        }
        std::printf("float to half over all 2^32 patterns: %llu ties rounded away from zero, %llu mismatches\n",
            (unsigned long long)ties, (unsigned long long)mismatches);
        if (mismatches != 0)
            state.SkipWithError("float to half differs from F16C outside ties");
    }
}

// Supplies this file's engine and peer pairs to the shared reporter. The names are plain strings,
// so renaming a benchmark means changing them here too.
class RatioReporter : public BenchmarkTimesReporter
{
protected:
    void PrintRatios() override
    {
        const char* const pairs[][2] = {
            {"BM_SameFormatRowCopy", "BM_MemcpyRows"},
            {"BM_ConvertRGBA32ToRGB565", "BM_LoopRGBA32ToRGB565"},
            {"BM_ConvertARGB4444ToARGB32", "BM_LoopARGB4444ToARGB32"},
            {"BM_ConvertRGBAFloatToRGBAHalf", "BM_LoopRGBAFloatToRGBAHalf"},
            {"BM_BilinearScale", "BM_StbResize"},
            {"BM_BuildMipChain", "BM_MemcpyFourThirds"},
            {"BM_FloatToHalfAndBack", "BM_F16CAndBack"},
        };
        for (const auto& pair : pairs)
            PrintRatio(pair[0], Time(pair[0]), pair[1], Time(pair[1]));
        for (int i = 0; i < int(sizeof(kDecoders) / sizeof(kDecoders[0])); ++i)
        {
            // Google Benchmark names a run with an argument "name/argument", so these strings must
            // keep that form to find the measured times.
            const std::string engine = "BM_Decode/" + std::to_string(i);
            const std::string peer = "BM_MemcpyDecodeOutput/" + std::to_string(i);
            PrintRatio(engine + " (" + GetTextureFormatName(kDecoders[i].format) + ")", Time(engine), peer, Time(peer));
        }
    }
};
} // namespace

BENCHMARK(BM_SameFormatRowCopy);
BENCHMARK(BM_MemcpyRows);
BENCHMARK(BM_ConvertRGBA32ToRGB565);
BENCHMARK(BM_LoopRGBA32ToRGB565);
BENCHMARK(BM_ConvertARGB4444ToARGB32);
BENCHMARK(BM_LoopARGB4444ToARGB32);
BENCHMARK(BM_ConvertRGBAFloatToRGBAHalf);
BENCHMARK(BM_LoopRGBAFloatToRGBAHalf);
BENCHMARK(BM_BilinearScale);
BENCHMARK(BM_StbResize);
BENCHMARK(BM_BuildMipChain);
BENCHMARK(BM_MemcpyFourThirds);
BENCHMARK(BM_FloatToHalfAndBack);
BENCHMARK(BM_F16CAndBack);
BENCHMARK(BM_Decode)->DenseRange(0, 6);
BENCHMARK(BM_MemcpyDecodeOutput)->DenseRange(0, 6);
// One iteration is already 4,294,967,296 conversions by each side, so the count is fixed rather
// than left to the library to raise.
BENCHMARK(BM_FloatToHalfAllPatternsAgainstF16C)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv)
{
    // Runs before any benchmark, as the half conversions are used both in timed loops and in
    // preparing the checks.
    InitHalfConversionTables();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Comes after the last benchmark and before the library shuts down, since objects kept between
    // benchmarks are needed until all runs are over.
    RunBenchmarkShutdownSteps();
    benchmark::Shutdown();
    return 0;
}
