// The engine's hashes over buffers of a few sizes, with xxHash64 from the system library in the
// same run as the speed reference.
#include <benchmark/benchmark.h>

#include <xxhash.h>

#include <cstdint>
#include <vector>

#include "Runtime/Memory/Hashing/CityHash.h"
#include "Runtime/Memory/Hashing/SpookyHash.h"

namespace
{
const std::vector<uint8_t>& HashBenchmarkBuffer()
{
    static const std::vector<uint8_t> buffer = [] {
        std::vector<uint8_t> bytes(1 << 20);
        uint32_t state = 0x9E3779B9u;
        for (uint8_t& byte : bytes)
        {
            state = state * 1664525u + 1013904223u;
            byte = static_cast<uint8_t>(state >> 24);
        }
        return bytes;
    }();
    return buffer;
}

template <typename Hash>
void RunHashBenchmark(benchmark::State& state, Hash hash)
{
    const std::vector<uint8_t>& buffer = HashBenchmarkBuffer();
    const size_t length = static_cast<size_t>(state.range(0));
    // Starting points 1 byte apart keep the reads unaligned and the inputs different.
    size_t offset = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(hash(buffer.data() + offset, length));
        offset = (offset + 1) & 63;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(length));
}

void BenchCityHash64(benchmark::State& state)
{
    RunHashBenchmark(state, [](const uint8_t* data, size_t length) { return CityHash64(data, length); });
}

void BenchCityHash32(benchmark::State& state)
{
    RunHashBenchmark(state, [](const uint8_t* data, size_t length) { return CityHash32(data, length); });
}

void BenchCityHash128(benchmark::State& state)
{
    // Both words are kept, or the compiler may drop the work that only the high word needs.
    RunHashBenchmark(state, [](const uint8_t* data, size_t length) {
        const CityHash128Value hash = CityHash128(data, length);
        return hash.low ^ hash.high;
    });
}

void BenchSpookyHash128(benchmark::State& state)
{
    RunHashBenchmark(state, [](const uint8_t* data, size_t length) {
        uint64_t word0 = 0;
        uint64_t word1 = 0;
        SpookyHash128(data, length, &word0, &word1);
        return word0 ^ word1;
    });
}

void BenchXxHash64(benchmark::State& state)
{
    RunHashBenchmark(state, [](const uint8_t* data, size_t length) { return XXH64(data, length, 0); });
}
}

// 12 and 80 bytes are the record sizes content hashes are built from; 4 KiB and 512 KiB are bulk.
#define QUELT_HASH_BENCHMARK_SIZES Arg(12)->Arg(80)->Arg(4096)->Arg(512 * 1024)
BENCHMARK(BenchXxHash64)->QUELT_HASH_BENCHMARK_SIZES;
BENCHMARK(BenchCityHash64)->QUELT_HASH_BENCHMARK_SIZES;
BENCHMARK(BenchCityHash32)->QUELT_HASH_BENCHMARK_SIZES;
BENCHMARK(BenchCityHash128)->QUELT_HASH_BENCHMARK_SIZES;
BENCHMARK(BenchSpookyHash128)->QUELT_HASH_BENCHMARK_SIZES;
