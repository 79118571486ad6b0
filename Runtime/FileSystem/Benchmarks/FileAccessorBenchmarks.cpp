// Reading a 64 MiB file in 64 KiB reads through FileAccessor (front end, entry, local handler)
// against plain fread on the same file, in one program so both read the same cached file with
// the same flags. The goal is the accessor within 10% of fread.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/FileSystem/FileSystem.h"

namespace
{
constexpr size_t kBenchmarkFileSize = size_t(64) << 20;
// Divides the file size evenly: 1024 writes of this size give exactly 64 MiB.
constexpr size_t kBenchmarkReadSize = size_t(64) << 10;

// The file lives for the whole run and goes at exit.
struct FileAccessorBenchmarkFile
{
    // Also creates the file system, so a benchmark has to fetch this object before it opens a
    // FileAccessor.
    FileAccessorBenchmarkFile()
    {
        // mkstemp puts the real name into this array, so it must be writable and is copied to
        // m_Path only afterwards.
        char name[] = "/tmp/quelt-read-benchmark-XXXXXX";
        const int descriptor = mkstemp(name);
        m_Path = name;
        std::vector<char> chunk(kBenchmarkReadSize);
        for (size_t i = 0; i < chunk.size(); ++i)
            chunk[i] = static_cast<char>(i * 31);
        // A short write aborts the run: the reported rates assume a file of the full size.
        for (size_t written = 0; written < kBenchmarkFileSize; written += chunk.size())
            if (write(descriptor, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size()))
                std::abort();
        close(descriptor);
        CreateFileSystem();
    }
    ~FileAccessorBenchmarkFile() { unlink(m_Path.c_str()); }

    std::string m_Path;
};

// The first call builds the file and later calls share it, so both benchmarks read the same one.
const FileAccessorBenchmarkFile& GetFileAccessorBenchmarkFile()
{
    static FileAccessorBenchmarkFile s_File;
    return s_File;
}

void ReadThroughFileAccessor(benchmark::State& state)
{
    // Fetched ahead of the timed loop, which keeps the creation of the file out of the
    // measurement.
    const std::string& path = GetFileAccessorBenchmarkFile().m_Path;
    std::vector<char> buffer(kBenchmarkReadSize);
    for (auto _ : state)
    {
        // Opened anew in each iteration, so every pass starts at offset 0 and the cost of opening
        // counts, as it does in the fread version.
        FileAccessor file;
        if (!file.OpenPath(path.c_str(), kFileAccessRead, 0))
        {
            state.SkipWithError("open failed");
            break;
        }
        uint64_t total = 0;
        uint64_t bytesRead = 0;
        // A false result ends the pass, so the loop needs Read to fail once no bytes are left.
        while (file.Read(buffer.size(), buffer.data(), bytesRead))
            total += bytesRead;
        // Marks the sum and the buffer as used, so the compiler cannot drop the reads.
        benchmark::DoNotOptimize(total);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBenchmarkFileSize));
}

// The baseline: same path, same buffer size and same accounting as the accessor version, so the
// two rates compare directly.
void ReadThroughFread(benchmark::State& state)
{
    const std::string& path = GetFileAccessorBenchmarkFile().m_Path;
    std::vector<char> buffer(kBenchmarkReadSize);
    for (auto _ : state)
    {
        FILE* file = std::fopen(path.c_str(), "rb");
        if (file == nullptr)
        {
            state.SkipWithError("open failed");
            break;
        }
        uint64_t total = 0;
        size_t got;
        while ((got = std::fread(buffer.data(), 1, buffer.size(), file)) != 0)
            total += got;
        std::fclose(file);
        benchmark::DoNotOptimize(total);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBenchmarkFileSize));
}
}

// Each benchmark repeats its passes for at least one second, which evens out single slow ones.
BENCHMARK(ReadThroughFread)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(ReadThroughFileAccessor)->Unit(benchmark::kMillisecond)->MinTime(1.0);
