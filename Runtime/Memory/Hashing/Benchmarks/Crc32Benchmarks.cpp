// CRC-32 of 64 KiB and 4 MiB buffers: this program's checksum (the path Crc32Update chooses, and
// the tables alone) against zlib's crc32, ISA-L's crc32_gzip_refl and a memcpy of the same bytes,
// in the same run. ISA-L is opened at run time, so that only this program depends on it.
#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Memory/Hashing/Crc32.h"

namespace
{
// The bytes are built once, on the first call, and then shared by the benchmarks below. The buffer
// has the size of the largest registered argument, 4 MiB; a larger Arg would read past its end,
// because the benchmarks take state.range(0) as the length without checking it.
const std::vector<unsigned char>& BenchmarkBuffer()
{
    static const std::vector<unsigned char> buffer = [] {
        std::vector<unsigned char> bytes(4 * 1024 * 1024);
        // A fixed start value gives the same bytes in every run, so figures from different runs
        // compare like with like.
        uint32_t state = 0x9E3779B9u;
        for (unsigned char& byte : bytes)
        {
            state = state * 1664525u + 1013904223u;
            // The top byte is taken because the low bits of such a generator repeat quickly: with
            // an odd multiplier and an odd increment, the lowest bit simply alternates.
            byte = static_cast<unsigned char>(state >> 24);
        }
        return bytes;
    }();
    return buffer;
}

using IsalCrc32Function = uint32_t (*)(uint32_t, const unsigned char*, uint64_t);

// The lookup runs once and its result is kept, a null one included. The library is never closed,
// so the pointer stays valid until the process ends.
IsalCrc32Function IsalCrc32()
{
    static const IsalCrc32Function function = [] {
        void* handle = dlopen("libisal.so.2", RTLD_NOW | RTLD_LOCAL);
        return handle != nullptr ? reinterpret_cast<IsalCrc32Function>(dlsym(handle, "crc32_gzip_refl")) : nullptr;
    }();
    return function;
}

void SetCrc32Bytes(benchmark::State& state)
{
    // To be called after the timing loop, when the iteration count is final: 1000 iterations over
    // 65536 bytes report 65536000 bytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void EngineCrc32(benchmark::State& state)
{
    const unsigned char* data = BenchmarkBuffer().data();
    const size_t length = static_cast<size_t>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(Crc32End(Crc32Update(Crc32Begin(), data, length)));
    SetCrc32Bytes(state);
}

// Calls the table routine directly, so the figure does not depend on which path Crc32Update would
// choose.
void EngineCrc32Tables(benchmark::State& state)
{
    const unsigned char* data = BenchmarkBuffer().data();
    const size_t length = static_cast<size_t>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(Crc32End(Crc32Internal::UpdateWithTables(Crc32Begin(), data, length)));
    SetCrc32Bytes(state);
}

void ZlibCrc32(benchmark::State& state)
{
    const unsigned char* data = BenchmarkBuffer().data();
    const uInt length = static_cast<uInt>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32(0, data, length));
    SetCrc32Bytes(state);
}

void IsalCrc32(benchmark::State& state)
{
    const IsalCrc32Function function = IsalCrc32();
    if (function == nullptr)
    {
        // The return before the loop matters: a skipped benchmark must not go on to call the null
        // function.
        state.SkipWithError("libisal.so.2 not available");
        return;
    }
    const unsigned char* data = BenchmarkBuffer().data();
    const uint64_t length = static_cast<uint64_t>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(function(0, data, length));
    SetCrc32Bytes(state);
}

void MemcpyOfTheBytes(benchmark::State& state)
{
    const unsigned char* data = BenchmarkBuffer().data();
    const size_t length = static_cast<size_t>(state.range(0));
    std::vector<unsigned char> target(length);
    for (auto _ : state)
    {
        // Nothing reads the target, so without the ClobberMemory that follows the compiler could
        // drop the copy.
        memcpy(target.data(), data, length);
        benchmark::ClobberMemory();
    }
    SetCrc32Bytes(state);
}
} // namespace

BENCHMARK(EngineCrc32)->Arg(64 * 1024)->Arg(4 * 1024 * 1024);
BENCHMARK(EngineCrc32Tables)->Arg(64 * 1024)->Arg(4 * 1024 * 1024);
BENCHMARK(ZlibCrc32)->Arg(64 * 1024)->Arg(4 * 1024 * 1024);
BENCHMARK(IsalCrc32)->Arg(64 * 1024)->Arg(4 * 1024 * 1024);
BENCHMARK(MemcpyOfTheBytes)->Arg(64 * 1024)->Arg(4 * 1024 * 1024);
