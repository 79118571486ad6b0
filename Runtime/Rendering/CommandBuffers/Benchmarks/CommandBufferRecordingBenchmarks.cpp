// Recording a frame's draws into a command buffer against copying the same payloads into a block
// allocated beforehand: what the buffer adds over a plain byte copy (the kind words, the reference
// tables, the growth checks). The buffer is cleared and re-recorded each iteration, as a script
// re-records a frame's buffer, so the block has its capacity after the first pass. This file
// owns the program's main; the other benchmark files of the folder register their ratios.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Core/Benchmarks/EngineBenchmarkMain.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Rendering/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"

namespace
{
constexpr int kRecordBenchDraws = 10000;

Matrix4x4f RecordBenchMatrix(int index)
{
    return Matrix4x4f(1, 0, 0, float(index), 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
}

void BM_RecordDrawMesh(benchmark::State& state)
{
    Mesh* mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
    Material* material = static_cast<Material*>(CreateObjectOfType(Material::GetClassTypeRecord()));
    std::vector<Matrix4x4f> matrices;
    for (int i = 0; i < kRecordBenchDraws; ++i)
        matrices.push_back(RecordBenchMatrix(i));
    RenderingCommandBuffer buffer(kMemRenderer);
    for (auto _ : state)
    {
        buffer.Clear();
        for (int i = 0; i < kRecordBenchDraws; ++i)
            buffer.AddDrawMesh(matrices[size_t(i)], mesh, material, 0, 0, nullptr);
        benchmark::DoNotOptimize(buffer.GetStream().GetData());
        benchmark::ClobberMemory();
    }
    if (buffer.GetSizeInBytes() != uint64_t(kRecordBenchDraws) * (4 + sizeof(RenderCommandDrawMesh)))
        state.SkipWithError("the buffer did not record every draw");
    state.SetItemsProcessed(state.iterations() * kRecordBenchDraws);
    DestroyObjectInstance(material);
    DestroyObjectInstance(mesh);
}

void BM_MemcpyDrawMeshPayloads(benchmark::State& state)
{
    std::vector<Matrix4x4f> matrices;
    for (int i = 0; i < kRecordBenchDraws; ++i)
        matrices.push_back(RecordBenchMatrix(i));
    constexpr size_t kStride = 4 + sizeof(RenderCommandDrawMesh);
    std::vector<uint8_t> block(kStride * kRecordBenchDraws);
    for (auto _ : state)
    {
        uint8_t* out = block.data();
        for (int i = 0; i < kRecordBenchDraws; ++i)
        {
            const int32_t kind = kRenderCommandDrawMesh;
            RenderCommandDrawMesh payload;
            std::memcpy(payload.matrix, matrices[size_t(i)].m_Data, sizeof(payload.matrix));
            payload.materialRef = i;
            payload.subMeshIndex = 0;
            payload.shaderPass = 0;
            payload.sheetIndex = -1;
            payload.drawRecord = i;
            std::memcpy(out, &kind, sizeof(kind));
            std::memcpy(out + 4, &payload, sizeof(payload));
            out += kStride;
        }
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kRecordBenchDraws);
}

class CommandBuffersReporter : public BenchmarkTimesReporter
{
protected:
    void PrintRatios() override { PrintRatio("BM_RecordDrawMesh", Time("BM_RecordDrawMesh"), "BM_MemcpyDrawMeshPayloads", Time("BM_MemcpyDrawMeshPayloads")); }
};
} // namespace

BENCHMARK(BM_RecordDrawMesh)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyDrawMeshPayloads)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    return RunEngineBenchmarks<CommandBuffersReporter>(argc, argv, [] { EnsureAllClassesRegistered(); });
}
