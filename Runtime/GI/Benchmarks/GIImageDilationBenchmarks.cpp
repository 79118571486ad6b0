// One dilation pass over a 2048 x 2048 RGBA8 image of which every other 4 x 4 block is covered,
// against a plain 3 x 3 box filter over the same bytes (aim: within 1.5 times).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/GI/Enlighten/PostProcessing/GIImagePostProcessing.h"

namespace
{
// Side of the square image in texels. It is a multiple of 4, so no block is cut at the border; one
// RGBA8 buffer takes 2048 * 2048 * 4 = 16,777,216 bytes.
constexpr int32_t kDilationBenchmarkSize = 2048;

// The bytes depend on x and y alone, so both benchmarks start from identical input.
std::vector<uint8_t> DilationBenchmarkImage()
{
    std::vector<uint8_t> texels(size_t(kDilationBenchmarkSize) * kDilationBenchmarkSize * 4, 0);
    for (int32_t y = 0; y < kDilationBenchmarkSize; ++y)
    {
        for (int32_t x = 0; x < kDilationBenchmarkSize; ++x)
        {
            // Skipped blocks keep all four channels at zero from the fill: (5, 2) gives 1 + 0,
            // odd, and stays empty; (5, 6) gives 1 + 1 and is written.
            if (((x / 4) + (y / 4)) % 2 != 0)
                continue;
            uint8_t* texel = &texels[(size_t(y) * kDilationBenchmarkSize + x) * 4];
            // Colours wrap at 256, but alpha stays within 128 to 255, so a covered texel never has
            // zero alpha: x = 300 stores red 44 and alpha 172.
            texel[0] = uint8_t(x), texel[1] = uint8_t(y), texel[2] = uint8_t(x ^ y), texel[3] = uint8_t(128 + (x & 127));
        }
    }
    return texels;
}

void BM_GIDilationPass(benchmark::State& state)
{
    std::vector<uint8_t> source = DilationBenchmarkImage();
    std::vector<uint8_t> target(source.size(), 0);
    for (auto _ : state)
    {
        // Taken afresh each iteration, so a change to these locals cannot carry into the next
        // pass.
        uint8_t* current = source.data();
        uint8_t* other = target.data();
        DilateGIImage(current, other, kDilationBenchmarkSize, kDilationBenchmarkSize, kDilationBenchmarkSize, nullptr);
        benchmark::DoNotOptimize(other);
    }
}

void BM_BoxFilter3x3(benchmark::State& state)
{
    const std::vector<uint8_t> source = DilationBenchmarkImage();
    // Output goes to its own buffer because later texels still need their neighbours' unfiltered
    // values.
    std::vector<uint8_t> target(source.size(), 0);
    const int32_t size = kDilationBenchmarkSize;
    for (auto _ : state)
    {
        for (int32_t y = 0; y < size; ++y)
        {
            for (int32_t x = 0; x < size; ++x)
            {
                uint32_t sums[4] = {0, 0, 0, 0};
                uint32_t count = 0;
                // The window is clipped at the borders: 4 texels at a corner, 6 along an edge, 9
                // inside.
                for (int32_t ny = std::max(0, y - 1); ny <= std::min(size - 1, y + 1); ++ny)
                {
                    for (int32_t nx = std::max(0, x - 1); nx <= std::min(size - 1, x + 1); ++nx)
                    {
                        const uint8_t* texel = &source[(size_t(ny) * size + nx) * 4];
                        for (int c = 0; c < 4; ++c)
                            sums[c] += texel[c];
                        ++count;
                    }
                }
                uint8_t* out = &target[(size_t(y) * size + x) * 4];
                // Dividing by the texels actually visited keeps borders from darkening; the
                // division truncates, so alpha at (0, 0) is 514 / 4 = 128.
                for (int c = 0; c < 4; ++c)
                    out[c] = uint8_t(sums[c] / count);
            }
        }
        benchmark::DoNotOptimize(target.data());
    }
}
} // namespace

BENCHMARK(BM_GIDilationPass)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_BoxFilter3x3)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

// The strings must match the function names registered above; the call runs during static
// initialisation.
const bool s_DilationRatio = BenchmarkTimesReporter::RegisterRatio("BM_GIDilationPass", "BM_BoxFilter3x3");
