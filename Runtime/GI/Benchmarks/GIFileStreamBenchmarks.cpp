// Reading a 100 MB GI file as 4-byte elements, one Read each as the kit's readers read their
// fields, through the GI file stream over the file accessor, against fread with a 4 KiB buffer
// over the same file (aim: within 1.2 times).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/FileSystem/FileModes.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/GI/Enlighten/DataFiles/GIFileStream.h"

namespace
{
// Divides evenly into 25,000,000 elements of 4 bytes, the number of reads in each timed pass.
constexpr size_t kGIStreamBenchmarkBytes = 100u * 1000u * 1000u;

// The file, written once per run and removed when the program ends.
const std::string& GIStreamBenchmarkFile()
{
    // An empty path means that the file has not been made yet, so both benchmarks share one file
    // and whichever runs first writes it.
    static std::string path;
    if (path.empty())
    {
        if (GetFileSystem() == nullptr)
            CreateFileSystem();
        // The process id keeps runs at the same time from sharing a file.
        path = "/tmp/quelt-gi-stream-benchmark-" + std::to_string(getpid()) + ".bin";
        FILE* file = std::fopen(path.c_str(), "wb");
        std::vector<uint32_t> block(1 << 16);
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = uint32_t(i * 2654435761u);
        // Writes whole blocks of 262,144 bytes, so the file ends a little past the target: 382
        // blocks make 100,139,008 bytes. The timed reads therefore never meet the end.
        for (size_t written = 0; written < kGIStreamBenchmarkBytes; written += block.size() * 4)
            std::fwrite(block.data(), 4, block.size(), file);
        std::fclose(file);
        // Registered after the static path was constructed, so it runs before that string is
        // destroyed.
        std::atexit([] { std::remove(path.c_str()); });
    }
    return path;
}

void BM_GIFileStreamFourByteReads(benchmark::State& state)
{
    const std::string& path = GIStreamBenchmarkFile();
    for (auto _ : state)
    {
        // Opening is part of the timed work here, as fopen is in the other benchmark.
        FileAccessor accessor;
        if (!accessor.OpenPath(path.c_str(), kFileAccessRead, 3))
        {
            state.SkipWithError("the file did not open");
            break;
        }
        GIFileStream stream(accessor);
        uint32_t sum = 0;
        uint32_t value = 0;
        for (size_t i = 0; i < kGIStreamBenchmarkBytes / 4; ++i)
        {
            stream.Read(&value, 4, 1);
            sum += value;
        }
        // Marks the sum as used, so the compiler cannot drop the reads' results.
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kGIStreamBenchmarkBytes));
}

void BM_FreadFourByteReads(benchmark::State& state)
{
    const std::string& path = GIStreamBenchmarkFile();
    for (auto _ : state)
    {
        FILE* file = std::fopen(path.c_str(), "rb");
        // Static because the stream uses it until fclose; setvbuf must come before the first read.
        static char buffer[4096];
        setvbuf(file, buffer, _IOFBF, sizeof(buffer));
        uint32_t sum = 0;
        uint32_t value = 0;
        for (size_t i = 0; i < kGIStreamBenchmarkBytes / 4; ++i)
        {
            if (std::fread(&value, 4, 1, file) == 1)
                sum += value;
        }
        std::fclose(file);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kGIStreamBenchmarkBytes));
}
} // namespace

// Two passes, repeated three times, with only the aggregates reported. Both benchmarks need the
// same settings for a fair ratio.
BENCHMARK(BM_GIFileStreamFourByteReads)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_FreadFourByteReads)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(3)->ReportAggregatesOnly(true);

// Runs during static initialization, before main. The strings must match the benchmark function
// names.
const bool s_GIStreamRatio = BenchmarkTimesReporter::RegisterRatio("BM_GIFileStreamFourByteReads", "BM_FreadFourByteReads");
