// Emission from a mesh of 10,000 triangles in Triangle placement against emission from a box in
// the same program (aim: within 2×), the ratio printed after the table; the mesh emission's heap
// allocations per emission after the first ("allocations", aim 0).
#include <benchmark/benchmark.h>

#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Particles/Modules/ShapeModule.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Rendering/Meshes/Mesh.h"

// Its own namespace: the benchmark program's files share compilation batches.
namespace ParticleMeshShapeBench
{
// Times one call of PlaceNewParticles for a box and for a mesh, both writing the same number of
// particles into storage built by MakeStorage. Each benchmark does its setup first and hands a
// lambda to Time, which runs it once untimed and then counts allocations through a hook while the
// timed loop runs. Storage is sized before the loop and the lambdas never resize it, so each
// iteration places particles over the same slots. The ratio is registered during static
// initialization from the two benchmark names.
constexpr size_t kEmitted = 10000;

ParticleSystemParticles* MakeStorage()
{
    ParticleSystemParticles* p = ParticleSystemParticles::Create(kMemParticles);
    p->ReserveForCount(kEmitted);
    p->Resize(kEmitted);
    for (size_t i = 0; i < kEmitted; ++i)
    {
        p->position.x[i] = p->position.y[i] = p->position.z[i] = 0.0f;
        p->velocity.x[i] = p->velocity.y[i] = 0.0f;
        p->velocity.z[i] = 1.0f;
    }
    // Comes after the loop because the values it works from must already be written.
    p->FillTail();
    return p;
}

// A wavy grid of 51 × 101 vertices: 50 × 100 quads, 10,000 triangles of differing areas.
Mesh* MakeGridMesh()
{
    // 51 × 101 gives 5,151 vertices, so the highest index, 5,150, fits the 16-bit indices below; a
    // larger grid must keep within 65,536 vertices.
    constexpr uint32_t kColumns = 51;
    constexpr uint32_t kRows = 101;
    std::vector<Vector3f> points;
    for (uint32_t r = 0; r < kRows; ++r)
    {
        for (uint32_t c = 0; c < kColumns; ++c)
            points.push_back(Vector3f(float(c) * 0.1f + 0.01f * float(r % 3), 0.05f * float((c * 7 + r) % 5), float(r) * 0.1f));
    }
    std::vector<uint16_t> triangles;
    for (uint32_t r = 0; r + 1 < kRows; ++r)
    {
        for (uint32_t c = 0; c + 1 < kColumns; ++c)
        {
            const uint16_t a = uint16_t(r * kColumns + c);
            const uint16_t b = uint16_t(a + 1);
            const uint16_t d = uint16_t(a + kColumns);
            const uint16_t e = uint16_t(d + 1);
            // Two triangles share the edge b–d; the first quad has a = 0, b = 1, d = 51, e = 52
            // and yields (0, 51, 1) and (1, 51, 52).
            triangles.insert(triangles.end(), {a, d, b, b, d, e});
        }
    }
    Mesh* mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
    mesh->SetVertices(points.data(), uint32_t(points.size()));
    mesh->SetIndices16(triangles.data(), uint32_t(triangles.size()), 0, kPrimitiveTriangles, true);
    return mesh;
}

uint64_t g_Allocations = 0;
void CountAllocation(size_t, MemLabelIdentifier)
{
    ++g_Allocations;
}

// The call before the loop takes one-time allocations out of the count, and the hook is removed
// before the counters are filled so that their own allocations stay out too.
template<typename Pass>
void Time(benchmark::State& state, Pass&& pass)
{
    pass();
    g_Allocations = 0;
    SetAllocationCountHook(&CountAllocation);
    for (auto _ : state)
        pass();
    SetAllocationCountHook(nullptr);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kEmitted));
    state.counters["allocations"] = double(g_Allocations) / double(state.iterations());
}

void BM_BoxEmission(benchmark::State& state)
{
    ParticleSystemParticles* p = MakeStorage();
    ShapeModule shape;
    shape.SetEnabled(true);
    shape.type = ShapeModule::kShapeBox;
    const Matrix4x4f emitter = Matrix4x4f().SetIdentity();
    Time(state, [&] {
        shape.PlaceNewParticles(*p, Vector3f(1.0f, 1.0f, 1.0f), ShapeEmissionTiming(), emitter, 0, false, int32_t(kEmitted));
        benchmark::DoNotOptimize(p->position.x.data());
    });
    p->Release();
}
BENCHMARK(BM_BoxEmission)->Unit(benchmark::kMicrosecond);

void BM_MeshTriangleEmission(benchmark::State& state)
{
    ParticleSystemParticles* p = MakeStorage();
    Mesh* mesh = MakeGridMesh();
    {
        ShapeModule shape;
        shape.SetEnabled(true);
        shape.type = ShapeModule::kShapeMesh;
        shape.placementMode = ShapeModule::kPlacementTriangle;
        shape.mesh = mesh->GetInstanceID();
        // Acquired once outside the timed pass, so preparing the mesh source is not part of the
        // emission time.
        shape.meshSource.Acquire(shape);
        state.counters["triangles"] = double(shape.meshSource.GetTriangles().size());
        const Matrix4x4f emitter = Matrix4x4f().SetIdentity();
        Time(state, [&] {
            shape.PlaceNewParticles(*p, Vector3f(1.0f, 1.0f, 1.0f), ShapeEmissionTiming(), emitter, 0, false, int32_t(kEmitted));
            benchmark::DoNotOptimize(p->position.x.data());
        });
        // The source lets go of the mesh, and the inner scope ends the shape's life, before the
        // mesh is destroyed below.
        shape.meshSource.Release();
        shape.meshSource.Clear();
    }
    DestroyObjectInstance(mesh);
    p->Release();
}
BENCHMARK(BM_MeshTriangleEmission)->Unit(benchmark::kMicrosecond);

// The strings must equal the registered benchmark names, with the measured one first and its peer
// second.
const bool kRatios[] = {
    BenchmarkTimesReporter::RegisterCpuRatio("BM_MeshTriangleEmission", "BM_BoxEmission"),
};
} // namespace ParticleMeshShapeBench
