// Combining 1,000 placed instances of a 500-vertex mesh (positions and normals, 16-bit triangles)
// into one mesh, against a plain loop that copies and transforms the same positions and appends
// the same offset indices: the floor of what combining has to do.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshCombine.h"

namespace
{
// Builds one small source mesh, places it 125 times and times merging those placements, repeated
// eight times per iteration to reach 1,000 instances. The engine's CombineMeshes and a
// hand-written loop start from the same mesh and the same placements. The loop transforms
// positions and offsets indices but leaves normals alone, so it does less work per vertex. Both
// count 500,000 vertices per iteration, which keeps their rates comparable.
constexpr uint32_t kCombineBenchVertices = 500;
// Keep this a multiple of the per-mesh count: the part count is an integer division (1000 / 125 =
// 8), while the reported items use the full instance count.
constexpr uint32_t kCombineBenchInstances = 1000;
// 65,535 vertices at most in one combined mesh: 500 x 1,000 is split into eight combines of 125.
constexpr uint32_t kCombineBenchPerMesh = 125;

Mesh* MakeCombineBenchMesh()
{
    Mesh* mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
    mesh->ResizeVertices(kCombineBenchVertices, 0x03);
    VertexData& data = mesh->GetGeometry().m_VertexData;
    // Lays the vertices out as 25 columns by 20 rows with a small ripple in z; vertex 499 lands at
    // (24, 19, 0.2).
    for (uint32_t v = 0; v < kCombineBenchVertices; ++v)
    {
        const float position[3] = {float(v % 25), float(v / 25), float(v % 7) * 0.1f};
        const float normal[3] = {0.0f, 0.0f, 1.0f};
        std::memcpy(data.GetChannelDataPtr(0) + size_t(v) * data.GetChannelStride(0), position, sizeof(position));
        std::memcpy(data.GetChannelDataPtr(1) + size_t(v) * data.GetChannelStride(1), normal, sizeof(normal));
    }
    std::vector<uint32_t> indices;
    // Each vertex starts a triangle with the two after it, giving 498 triangles and 1,494 indices,
    // none beyond vertex 499.
    for (uint32_t v = 0; v + 2 < kCombineBenchVertices; ++v)
        for (uint32_t k = 0; k < 3; ++k)
            indices.push_back(v + k);
    mesh->SetIndices32(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles, true);
    return mesh;
}

// Each entry holds a plain pointer to the mesh, so the mesh must outlive the returned instances.
std::vector<CombineInstance> MakeCombineBenchInstances(Mesh* mesh)
{
    std::vector<CombineInstance> instances(kCombineBenchPerMesh);
    for (uint32_t i = 0; i < kCombineBenchPerMesh; ++i)
    {
        instances[i].mesh = mesh;
        Matrix4x4f placement = Matrix4x4f::identity;
        // X scale runs from 1.00 to 1.04 and instances sit 30 units apart; the widest grid spans
        // 24.96, so neighbours don't overlap.
        placement.Get(0, 0) = 1.0f + 0.01f * float(i % 5);
        placement.Get(0, 3) = float(i) * 30.0f;
        instances[i].transform = placement;
    }
    return instances;
}

void BM_CombineMeshes1000x500(benchmark::State& state)
{
    Mesh* source = MakeCombineBenchMesh();
    Mesh* destination = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
    const std::vector<CombineInstance> instances = MakeCombineBenchInstances(source);
    for (auto _ : state)
    {
        // Each part combines the same 125 instances into the same destination, so the mesh is
        // reused rather than created inside the timed loop.
        for (uint32_t part = 0; part < kCombineBenchInstances / kCombineBenchPerMesh; ++part)
        {
            CombineMeshes(instances, *destination, true, true);
            benchmark::DoNotOptimize(destination->GetVertexData().GetDataPtr());
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCombineBenchInstances * kCombineBenchVertices);
    DestroyObjectInstance(destination);
    DestroyObjectInstance(source);
}
BENCHMARK(BM_CombineMeshes1000x500)->Unit(benchmark::kMillisecond);

// The same positions transformed and the same indices offset, into plain arrays.
void BM_CombineMeshesPlainLoopPeer(benchmark::State& state)
{
    Mesh* source = MakeCombineBenchMesh();
    const std::vector<CombineInstance> instances = MakeCombineBenchInstances(source);
    // Sized up front because GetVertices is handed a bare pointer with no capacity.
    std::vector<Vector3f> positions(kCombineBenchVertices);
    source->GetVertices(positions.data());
    dynamic_array<uint32_t> triangles(kMemTempAlloc);
    source->GetTriangles(0, triangles);
    std::vector<Vector3f> out(size_t(kCombineBenchPerMesh) * kCombineBenchVertices);
    std::vector<uint16_t> outIndices(size_t(kCombineBenchPerMesh) * triangles.size());
    for (auto _ : state)
    {
        for (uint32_t part = 0; part < kCombineBenchInstances / kCombineBenchPerMesh; ++part)
        {
            // Starts over for each part, so the 186,750 index slots are overwritten instead of
            // overrun.
            size_t written = 0;
            for (uint32_t i = 0; i < kCombineBenchPerMesh; ++i)
            {
                const Matrix4x4f& m = instances[i].transform;
                for (uint32_t v = 0; v < kCombineBenchVertices; ++v)
                    out[size_t(i) * kCombineBenchVertices + v] = m.MultiplyPoint3(positions[v]);
                const uint32_t offset = i * kCombineBenchVertices;
                // The narrowing is lossless: the last instance's offset is 124 * 500 = 62,000, so
                // the largest index is 62,499.
                for (uint32_t index : triangles)
                    outIndices[written++] = uint16_t(index + offset);
            }
            benchmark::DoNotOptimize(out.data());
            benchmark::DoNotOptimize(outIndices.data());
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCombineBenchInstances * kCombineBenchVertices);
    DestroyObjectInstance(source);
}
BENCHMARK(BM_CombineMeshesPlainLoopPeer)->Unit(benchmark::kMillisecond);

const bool s_CombineBenchRatio =
    BenchmarkTimesReporter::RegisterRatio("BM_CombineMeshes1000x500", "BM_CombineMeshesPlainLoopPeer");
} // namespace
