// Reading a terrain asset with a 1025² heightmap through the serialized-file reader (a file of the
// project's writer in memory, read with its type tree as a player reads it) against a STREAM-like
// read of the same bytes (every 64-bit word summed once).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Core/Files/AsyncReadManager.h"
#include "Runtime/FileSystem/FileContents.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Serialization/SerializedFile/SerializedFile.h"
#include "Runtime/Terrain/Benchmarks/TerrainBenchmarkSupport.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
// Used for both the write and the open below, so the two must stay the same string.
constexpr const char* kTerrainReadPath = "mem:/terrain-read.serialized";

// Shared by both benchmarks. A null file means the open failed; bytes is filled either way, so the
// stream read does not depend on the open.
struct TerrainReadFile
{
    SerializedFile* file = nullptr;
    std::vector<uint8_t> bytes;
};

/// The file, written once and opened as the stored-object manager opens files.
TerrainReadFile& GetTerrainReadFile()
{
    // The initialiser of a function-local static runs once, on the first call, whichever benchmark
    // makes it. Both call it ahead of their timed loops, so the setup is not measured.
    static TerrainReadFile made = [] {
        TerrainReadFile result;
        CreateFileSystem();
        GetFileSystem()->RetainMemoryHandler();
        CreateAsyncReadManager();
        TerrainData* source = MakeTerrainBenchmarkAsset(1025, Vector3f(2000.0f, 300.0f, 2000.0f));
        SerializedFileFixture fixture;
        fixture.AddObject(*source, 1);
        // The source is destroyed before the file is written, so the write must rest on what
        // AddObject took from it.
        DestroyObjectInstance(source);
        result.bytes = WriteSerializedFile(fixture);
        WriteBytesToFile(result.bytes.data(), result.bytes.size(), core::string(kTerrainReadPath));
        void* memory = AllocateMemory(sizeof(SerializedFile), alignof(SerializedFile), kMemSerialization,
            kAllocateOptionNone, __FILE__, __LINE__);
        // Placement new into memory from the engine's allocator: a plain delete would not match
        // it.
        result.file = new (memory) SerializedFile(kMemSerialization);
        if (result.file->Open(core::string(kTerrainReadPath), ResourceImageGroup(), 7168, false, 0, 0, -1) !=
            kSerializedFileOpened)
            result.file = nullptr;
        return result;
    }();
    return made;
}

void BM_TerrainDataRead(benchmark::State& state)
{
    TerrainReadFile& read = GetTerrainReadFile();
    if (read.file == nullptr)
    {
        state.SkipWithError("the terrain file did not open");
        return;
    }
    for (auto _ : state)
    {
        // Each iteration reads into a new object, so the time includes creating it as well as the
        // read.
        auto* asset = static_cast<TerrainData*>(CreateObjectOfType(TerrainData::GetClassTypeRecord()));
        const TypeTree* storedTree = nullptr;
        bool typeChecked = false;
        read.file->ReadObject(1, 1, false, &storedTree, &typeChecked, *asset);
        benchmark::DoNotOptimize(asset->GetHeightmap().GetRawHeights().data());
        // The check and the destruction stay outside the measured time.
        state.PauseTiming();
        if (asset->GetHeightmap().GetWidth() != 1025)
            state.SkipWithError("the read asset is not the written one");
        DestroyObjectInstance(asset);
        state.ResumeTiming();
    }
    // Counts the whole file, not just the heights, as the stream benchmark does, so the two byte
    // rates compare directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(read.bytes.size()));
}

void BM_TerrainBytesStreamRead(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = GetTerrainReadFile().bytes;
    // The division drops a tail of up to 7 bytes: 20 bytes would give 2 words and a 16-byte copy.
    std::vector<uint64_t> words(bytes.size() / 8);
    std::memcpy(words.data(), bytes.data(), words.size() * 8);
    for (auto _ : state)
    {
        uint64_t sum = 0;
        for (uint64_t word : words)
            sum += word;
        // Keeps the sum observable; otherwise the compiler could remove the loop.
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

// Runs during static initialisation. The names are plain strings and must follow any renaming of
// the benchmark functions.
const bool s_ReadRatio = BenchmarkTimesReporter::RegisterRatio("BM_TerrainDataRead", "BM_TerrainBytesStreamRead");
} // namespace

BENCHMARK(BM_TerrainDataRead)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_TerrainBytesStreamRead)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
