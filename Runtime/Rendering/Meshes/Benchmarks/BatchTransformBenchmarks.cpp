// The batching vertex transform of 65,535 vertices with normals and tangents, in vertices per
// second, against memcpy of the same output bytes: the memory bandwidth bounds it.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/GfxDevice/Services/MeshDrawServices.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Rendering/Meshes/BatchVertexTransform.h"

namespace
{
// Times one transform call over a full vertex buffer, then a memcpy that writes the same number of
// bytes. Both benchmarks build the same fixture, whose constructor describes an interleaved source
// and sizes the destination from that description. The two names are then registered as a pair, so
// the transform's time is reported relative to the copy.
constexpr uint32_t kBatchBenchVertexCount = 65535;
// Position, normal, tangent, then a colour word and uv0 copied verbatim.
constexpr uint32_t kBatchBenchSourceStride = 52;
// Four colour bytes plus eight of uv0: bytes 40 to 51 of each 52-byte source vertex, straight
// after the 16-byte tangent at 24.
constexpr uint32_t kBatchBenchCopied = 12;

// The transform points into this object's own matrix and vectors, so the fixture has to stay where
// it was built; a copy would still refer to the first one's buffers.
struct BatchBenchData
{
    std::vector<float> source;
    std::vector<uint8_t> destination;
    Matrix4x4f matrix;
    BatchVertexTransform transform;

    BatchBenchData() : source(size_t(kBatchBenchVertexCount) * kBatchBenchSourceStride / 4)
    {
        for (size_t i = 0; i < source.size(); ++i)
            source[i] = float(i % 97) * 0.01f;
        // The uneven scale changes the length of normals, which gives the renormalising flag below
        // real work.
        matrix.SetTRS(Vector3f(1, 2, 3), Quaternionf(), Vector3f(1, 2, 1));
        transform.m_WorldMatrix = &matrix;
        transform.m_VertexCount = kBatchBenchVertexCount;
        transform.m_Positions = reinterpret_cast<const uint8_t*>(source.data());
        transform.m_PositionStride = kBatchBenchSourceStride;
        transform.m_NormalOffset = 12;
        transform.m_TangentOffset = 24;
        transform.m_CopiedBlock = reinterpret_cast<const uint8_t*>(source.data()) + 40;
        transform.m_CopiedBlockSize = kBatchBenchCopied;
        transform.m_CopiedBlockStride = kBatchBenchSourceStride;
        transform.m_CopiedColorSize = 4;
        transform.m_Flags = kBatchRenormalizeNormals;
        // The vertex size depends on the fields set above, so this comes after them, and the
        // pointer is taken last because resizing may move the storage.
        destination.resize(size_t(kBatchBenchVertexCount) * GetBatchVertexSize(transform));
        transform.m_Destination = destination.data();
    }
};

void BM_TransformVerticesForBatch(benchmark::State& state)
{
    BatchBenchData data;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(TransformVerticesForBatch(data.transform));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBatchBenchVertexCount);
}
BENCHMARK(BM_TransformVerticesForBatch)->Unit(benchmark::kMicrosecond);

void BM_TransformVerticesMemcpyPeer(benchmark::State& state)
{
    BatchBenchData data;
    const size_t bytes = data.destination.size();
    std::vector<uint8_t> source(bytes, 5);
    for (auto _ : state)
    {
        std::memcpy(data.destination.data(), source.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBatchBenchVertexCount);
}
BENCHMARK(BM_TransformVerticesMemcpyPeer)->Unit(benchmark::kMicrosecond);

const bool kBatchTransformRatio =
    BenchmarkTimesReporter::RegisterRatio("BM_TransformVerticesForBatch", "BM_TransformVerticesMemcpyPeer");
} // namespace
