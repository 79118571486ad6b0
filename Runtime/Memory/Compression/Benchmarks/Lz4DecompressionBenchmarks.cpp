// LZ4 decompression of one 4 MiB block through the codec factory's decompressor against a
// direct call of the library's bounds-checked decoder on the same data in the same run: the
// codec layer should cost no more than a few percent.
#include <benchmark/benchmark.h>

#include <lz4.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "Runtime/Memory/Compression/CompressionFactory.h"
#include "Runtime/Memory/Compression/CompressionType.h"
#include "Runtime/Memory/Compression/Decompressor.h"
#include "Runtime/Memory/MemoryLabels.h"

namespace
{
constexpr size_t kLz4BenchmarkBytes = 4 * 1024 * 1024;

// Text-like runs with some noise, so that the block compresses about as well as asset data.
const std::vector<char>& Lz4BenchmarkOriginal()
{
    // Built once, on the first call, and shared by both benchmarks. The fixed seed gives the same
    // bytes in every run, so separate runs time the same work.
    static const std::vector<char> original = [] {
        static const char* const kWords[] = {"vertex ", "normal ", "texture ", "shader ", "mesh ", "bone ",
            "frame ", "clip ", "0.5 ", "1.0 ", "-3.25 ", "\n"};
        std::vector<char> bytes;
        bytes.reserve(kLz4BenchmarkBytes);
        uint32_t state = 0x9E3779B9u;
        while (bytes.size() < kLz4BenchmarkBytes)
        {
            state = state * 1664525u + 1013904223u;
            // The top four bits are zero in about one step of 16, which then adds a single noise
            // byte instead of a word.
            if ((state >> 28) == 0)
            {
                bytes.push_back(static_cast<char>(state >> 16));
                continue;
            }
            // A word that would run past the end is cut short, so the buffer holds exactly
            // kLz4BenchmarkBytes.
            for (const char* p = kWords[(state >> 20) % 12]; *p != 0 && bytes.size() < kLz4BenchmarkBytes; ++p)
                bytes.push_back(*p);
        }
        return bytes;
    }();
    return original;
}

const std::vector<char>& Lz4BenchmarkCompressed()
{
    static const std::vector<char> compressed = [] {
        const std::vector<char>& original = Lz4BenchmarkOriginal();
        // Worst-case room, here 4,194,304 + 16,448 + 16 = 4,210,768 bytes, so the encoder cannot
        // run out of space.
        std::vector<char> bytes(LZ4_compressBound(static_cast<int>(original.size())));
        const int size = LZ4_compress_default(original.data(), bytes.data(), static_cast<int>(original.size()),
            static_cast<int>(bytes.size()));
        // The decoder needs the exact block length, so the spare room is cut off. A failed
        // compression leaves an empty vector, which makes both benchmarks report an error.
        bytes.resize(size > 0 ? size : 0);
        return bytes;
    }();
    return compressed;
}

void Lz4ThroughFactory(benchmark::State& state)
{
    const std::vector<char>& compressed = Lz4BenchmarkCompressed();
    std::vector<char> output(kLz4BenchmarkBytes);
    Decompressor* decompressor = CreateDecompressor(kCompressionLz4, kMemDefault);
    for (auto _ : state)
    {
        // Both sizes are passed by reference and a decode overwrites destinationSize, so they are
        // set afresh for each iteration.
        uint64_t sourceSize = compressed.size();
        uint64_t destinationSize = output.size();
        const bool decoded = decompressor->Decompress(compressed.data(), sourceSize, output.data(), destinationSize);
        benchmark::DoNotOptimize(decoded);
        benchmark::ClobberMemory();
        if (!decoded || destinationSize != kLz4BenchmarkBytes)
            state.SkipWithError("decoding failed");
    }
    DestroyDecompressor(decompressor, kMemDefault);
    // Throughput counts decoded bytes, not compressed ones: 100 iterations are 400 MiB.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kLz4BenchmarkBytes));
}

void Lz4DirectCall(benchmark::State& state)
{
    const std::vector<char>& compressed = Lz4BenchmarkCompressed();
    std::vector<char> output(kLz4BenchmarkBytes);
    for (auto _ : state)
    {
        // Lz4Decompressor::Decompress makes this same library call, so the difference in time is
        // the virtual call, the size checks and the size conversions.
        const int produced = LZ4_decompress_safe(compressed.data(), output.data(), static_cast<int>(compressed.size()),
            static_cast<int>(output.size()));
        benchmark::DoNotOptimize(produced);
        benchmark::ClobberMemory();
        if (produced != static_cast<int>(kLz4BenchmarkBytes))
            state.SkipWithError("decoding failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kLz4BenchmarkBytes));
}
}

// Benchmarks run in registration order, so the alternating pairs show drift during the run, such
// as warm-up, as a difference between equal entries.
BENCHMARK(Lz4ThroughFactory);
BENCHMARK(Lz4DirectCall);
BENCHMARK(Lz4ThroughFactory);
BENCHMARK(Lz4DirectCall);
