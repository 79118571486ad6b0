// The software YCbCr to RGBA conversion at 1080p: the SIMD path against the scalar path, against
// libyuv's I420ToABGR on the same planes, and against a STREAM-like kernel that reads one byte and
// writes four per pixel, the least memory traffic any conversion of these planes has.
#include <benchmark/benchmark.h>

#include <libyuv/convert_argb.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/Startup/CommandLine.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Video/Decoding/YCbCrToRGBAConverter.h"

namespace
{
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// The input planes and the output buffer that the benchmarks share. The generator has a fixed
// seed, so each run converts the same bytes.
struct Frame1080
{
    Frame1080()
    {
        std::mt19937 random(1080);
        for (auto* plane : {&y, &u, &v})
        {
            // Luma has one byte per pixel, 2,073,600 in all; each chroma plane is halved both ways
            // to 960 * 540 = 518,400.
            plane->resize(plane == &y ? size_t{kWidth} * kHeight : size_t{kWidth / 2} * (kHeight / 2));
            for (uint8_t& value : *plane)
                value = static_cast<uint8_t>(random());
        }
        rgba.resize(size_t{4} * kWidth * kHeight);
    }
    std::vector<uint8_t> y, u, v, rgba;
};

Frame1080& GetFrame()
{
    // Built on the first call and then reused, so the four benchmarks work on the same memory. The
    // first benchmark to ask pays for the filling before its timed loop starts.
    static Frame1080 frame;
    return frame;
}

void ConvertFrame(benchmark::State& state, YCbCrToRGBAConverter::Path path)
{
    Frame1080& frame = GetFrame();
    YCbCrToRGBAConverter converter;
    // The planes are set once outside the loop, so only Convert is timed.
    converter.SetPlanes(frame.y.data(), kWidth, frame.u.data(), kWidth / 2, frame.v.data(), kWidth / 2, kWidth, kHeight);
    VideoImage image{kWidth, kHeight, 4 * kWidth, frame.rgba.data()};
    for (auto _ : state)
    {
        converter.Convert(image, path);
        // Together these two calls make the compiler treat the pixels as used, so it cannot drop
        // the writes.
        benchmark::DoNotOptimize(frame.rgba.data());
        benchmark::ClobberMemory();
    }
    // Five bytes per pixel stand for one read and four written, 10,368,000 per frame. The
    // benchmarks share this factor, so their byte rates compare just as their frame rates do.
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 5);
}

void BM_ConvertSimd1080p(benchmark::State& state)
{
    ConvertFrame(state, YCbCrToRGBAConverter::kFastest);
}

void BM_ConvertScalar1080p(benchmark::State& state)
{
    ConvertFrame(state, YCbCrToRGBAConverter::kScalarOnly);
}

void BM_LibyuvI420ToABGR1080p(benchmark::State& state)
{
    Frame1080& frame = GetFrame();
    for (auto _ : state)
    {
        // libyuv names formats by the little-endian word, so its ABGR is R, G, B, A in memory.
        libyuv::I420ToABGR(frame.y.data(), kWidth, frame.u.data(), kWidth / 2, frame.v.data(), kWidth / 2, frame.rgba.data(),
            4 * kWidth, kWidth, kHeight);
        benchmark::DoNotOptimize(frame.rgba.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 5);
}

// One byte read and four written per pixel.
void BM_StreamReadOneWriteFour1080p(benchmark::State& state)
{
    Frame1080& frame = GetFrame();
    for (auto _ : state)
    {
        const uint8_t* in = frame.y.data();
        uint32_t* out = reinterpret_cast<uint32_t*>(frame.rgba.data());
        // The multiplication repeats the byte in all four positions: 0x12 becomes 0x12121212.
        for (size_t i = 0, n = frame.y.size(); i < n; ++i)
            out[i] = in[i] * 0x01010101u;
        benchmark::DoNotOptimize(frame.rgba.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 5);
}

// Five repetitions are run and only their aggregates, such as mean and median, are reported.
BENCHMARK(BM_ConvertSimd1080p)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ConvertScalar1080p)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_LibyuvI420ToABGR1080p)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_StreamReadOneWriteFour1080p)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

class VideoRatioReporter : public BenchmarkTimesReporter
{
protected:
    void PrintRatios() override
    {
        // Google Benchmark appends settings and aggregate names to a benchmark's name, so times
        // are found by prefix. The strings must match the function names registered above.
        const double simd = TimeByPrefix("BM_ConvertSimd1080p");
        PrintRatio("BM_ConvertSimd1080p", simd, "BM_LibyuvI420ToABGR1080p", TimeByPrefix("BM_LibyuvI420ToABGR1080p"));
        PrintRatio("BM_ConvertSimd1080p", simd, "BM_StreamReadOneWriteFour1080p", TimeByPrefix("BM_StreamReadOneWriteFour1080p"));
        PrintRatio("BM_ConvertScalar1080p", TimeByPrefix("BM_ConvertScalar1080p"), "BM_ConvertSimd1080p", simd);
    }
};
}

int main(int argc, char** argv)
{
    // Stored before benchmark::Initialize, which removes the flags it recognises from argc and
    // argv.
    StoreCommandLine(argc, argv);
    MemoryManager::InitializeMainThreadAllocators();
    // The runtime must be up before a benchmark uses the converter, and its cleanup waits until
    // the last one has run.
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    benchmark::Initialize(&argc, argv);
    VideoRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
    return 0;
}
