// Reading stored sub-programs through the binary transfer against memcpy of the same bytes: one
// program stage of 10,000 sub-programs, each with three channels, two keywords, two loose vectors,
// a matrix, a texture, a constant buffer of a matrix and a vector with its binding, and a sampler.
// The read builds every list at its exact size; the ratio is printed with the folder's others.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Rendering/Shaders/Serialized/SerializedProgram.h"
#include "Runtime/Serialization/Binary/BinaryStreamReadTransfer.h"
#include "Runtime/Serialization/Binary/BinaryStreamWriteTransfer.h"
#include "Runtime/Serialization/CacheIO/MemoryCacheReader.h"
#include "Runtime/Serialization/CacheIO/MemoryCacheWriter.h"

namespace
{
// Used both to write the program and to check the read, so a read that yields another number of
// entries is reported as an error.
constexpr int kBenchSubProgramCount = 10000;

// Holds the serialized program that both benchmarks share, so the read and the memcpy work on
// identical bytes.
struct StoredProgramBench
{
    dynamic_array<uint8_t> bytes {kMemTempAlloc};
};

// Only the blob index and the keyword indices vary with `i`. Each list has the same length for
// every `i`, so all sub-programs have the same shape.
SerializedSubProgram MakeBenchSubProgram(int i)
{
    SerializedSubProgram sub;
    sub.m_BlobIndex = uint32_t(i);
    sub.m_GpuProgramType = 7;
    sub.m_Channels.Bind(0, 0);
    sub.m_Channels.Bind(1, 2);
    sub.m_Channels.Bind(3, 3);
    // For i = 9 the two indices are 2 and 4; for i = 0 both are 0, so a pair can hold the same
    // index twice.
    sub.m_KeywordIndices.push_back(uint16_t(i % 7));
    sub.m_KeywordIndices.push_back(uint16_t(i % 5));
    for (int v = 0; v < 2; ++v)
    {
        ValueParameter value;
        value.m_NameIndex = v;
        // Gives 0 and 16, one four-float vector (16 bytes) apart.
        value.m_Index = v * 16;
        value.m_ColCount = 4;
        sub.m_VectorParams.push_back(value);
    }
    ValueParameter matrix;
    matrix.m_NameIndex = 2;
    matrix.m_RowCount = 4;
    matrix.m_ColCount = 4;
    matrix.m_Flags = kValueParamMatrix;
    sub.m_MatrixParams.push_back(matrix);
    TextureParameter texture;
    texture.m_NameIndex = 3;
    texture.m_Dimension = 2;
    sub.m_TextureParams.push_back(texture);
    ConstantBuffer* buffer = sub.m_ConstantBuffers.emplace_back();
    buffer->m_NameIndex = 4;
    // 80 bytes are a 4x4 float matrix (64) plus one four-float vector (16), the two values added
    // below.
    buffer->m_Size = 80;
    buffer->m_ValueParams.push_back(matrix);
    buffer->m_ValueParams.push_back(sub.m_VectorParams[0]);
    BufferParameter binding;
    // Repeats the buffer's name index, so the binding and the buffer refer to the same name.
    binding.m_NameIndex = 4;
    sub.m_ConstantBufferBindings.push_back(binding);
    sub.m_Samplers.push_back(SamplerParameter {0, 1});
    return sub;
}

StoredProgramBench& GetStoredProgramBench()
{
    static StoredProgramBench bench;
    // Filled bytes mean an earlier call already wrote the program. Both benchmarks call this
    // before their timed loop, which keeps the writing out of the results.
    if (!bench.bytes.empty())
        return bench;
    SerializedProgram program;
    for (int i = 0; i < kBenchSubProgramCount; ++i)
        program.m_SubPrograms.push_back(MakeBenchSubProgram(i));
    MemoryCacheWriter target(bench.bytes);
    BinaryStreamWriteTransfer transfer;
    transfer.Init(0, -2, 0).Init(target);
    transfer.TransferRoot(program, "SerializedProgram");
    transfer.GetCache().Finish();
    return bench;
}

void BM_ReadStoredSubPrograms(benchmark::State& state)
{
    StoredProgramBench& bench = GetStoredProgramBench();
    for (auto _ : state)
    {
        // Made afresh in each iteration, so every read starts from empty lists, and building and
        // freeing them counts towards the measured time.
        SerializedProgram program;
        MemoryCacheReader source(bench.bytes);
        BinaryStreamReadTransfer transfer;
        BlockCacheReader& reader = transfer.Init(0, kMemDefault);
        reader.Init(source, 0, bench.bytes.size());
        transfer.TransferRoot(program, "SerializedProgram");
        if (reader.IsOutOfRange() || program.m_SubPrograms.size() != size_t(kBenchSubProgramCount))
            state.SkipWithError("the stored sub-programs did not read back");
        reader.End();
        benchmark::DoNotOptimize(program.m_SubPrograms.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bench.bytes.size()));
}

void BM_MemcpyStoredSubPrograms(benchmark::State& state)
{
    StoredProgramBench& bench = GetStoredProgramBench();
    // Allocated once outside the loop, so the peer measures the copy without an allocation.
    std::vector<uint8_t> copy(bench.bytes.size());
    for (auto _ : state)
    {
        std::memcpy(copy.data(), bench.bytes.data(), copy.size());
        benchmark::DoNotOptimize(copy.data());
        // Makes the compiler treat the copied bytes as observed, so it cannot drop the memcpy.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bench.bytes.size()));
}
} // namespace

BENCHMARK(BM_ReadStoredSubPrograms)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyStoredSubPrograms)->Unit(benchmark::kMicrosecond);
