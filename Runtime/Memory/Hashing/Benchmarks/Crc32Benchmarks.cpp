// CRC-32 of 64 KiB buffers: this program's checksum (the path Crc32Update chooses, and the tables
// alone) against zlib's crc32 on the same data in the same run.
#include <benchmark/benchmark.h>

#include <zlib.h>

#include <cstdint>
#include <vector>

#include "Runtime/Memory/Hashing/Crc32.h"

namespace
{
constexpr size_t kCrc32BenchmarkBytes = 64 * 1024;

const std::vector<unsigned char>& BenchmarkBuffer()
{
    static const std::vector<unsigned char> buffer = [] {
        std::vector<unsigned char> bytes(kCrc32BenchmarkBytes);
        uint32_t state = 0x9E3779B9u;
        for (unsigned char& byte : bytes)
        {
            state = state * 1664525u + 1013904223u;
            byte = static_cast<unsigned char>(state >> 24);
        }
        return bytes;
    }();
    return buffer;
}

void EngineCrc32(benchmark::State& state)
{
    const std::vector<unsigned char>& buffer = BenchmarkBuffer();
    for (auto _ : state)
    {
        uint32_t crc = Crc32End(Crc32Update(Crc32Begin(), buffer.data(), buffer.size()));
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(buffer.size()));
}

void EngineCrc32Tables(benchmark::State& state)
{
    const std::vector<unsigned char>& buffer = BenchmarkBuffer();
    for (auto _ : state)
    {
        uint32_t crc = Crc32End(Crc32Internal::UpdateWithTables(Crc32Begin(), buffer.data(), buffer.size()));
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(buffer.size()));
}

void ZlibCrc32(benchmark::State& state)
{
    const std::vector<unsigned char>& buffer = BenchmarkBuffer();
    for (auto _ : state)
    {
        uLong crc = crc32(0, buffer.data(), static_cast<uInt>(buffer.size()));
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(buffer.size()));
}
}

BENCHMARK(EngineCrc32);
BENCHMARK(EngineCrc32Tables);
BENCHMARK(ZlibCrc32);
