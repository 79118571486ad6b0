// Setting 65,535 positions as a mesh's vertices: from C# through Mesh.SetVertices (a list, the
// binding, the mesh), against the same mesh call made directly from C++, and against a memcpy of
// the same bytes, the floor of any copy of them.
#include <cstdint>
#include <cstring>
#include <vector>

#include "artifacts/generated/common/runtime/Benchmarks/BindingBenchmarkScene.h"
#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Meshes/Mesh.h"

namespace
{
// The script's count, the size of the native arrays and the byte totals all come from this, so the
// three benchmarks handle the same amount of data.
constexpr int32_t kMeshBenchmarkVertices = 65535;

// Gives each vertex its own position: index 2 becomes (2, 1, -2). The native and memcpy benchmarks
// both start from these values.
std::vector<Vector3f> MeshBenchmarkPositions()
{
    std::vector<Vector3f> positions(kMeshBenchmarkVertices);
    for (int32_t i = 0; i < kMeshBenchmarkVertices; ++i)
        positions[size_t(i)] = Vector3f(float(i), float(i) * 0.5f, -float(i));
    return positions;
}

/// The C# loop; null when the runtime or the loop is missing or a first run did not set them all.
ScriptingMethodPtr MeshVertexLoop()
{
    // The lambda runs once, on the first call, and its result is kept even if null. Wrapping the
    // steps this way lets each one leave early.
    static ScriptingMethodPtr s_Loop = []() -> ScriptingMethodPtr {
        if (GetStartedBindingBenchmarkScene() == nullptr)
            return nullptr;
        ScriptingMethodPtr loop = FindScriptingClassMethod("QueltMonoTestScripts.dll", "QueltTests", "MeshVertexLoops", "SetVertices");
        if (loop == nullptr)
            return nullptr;
        int32_t count = kMeshBenchmarkVertices;
        void* arguments[] = {&count};
        ScriptingObjectPtr exception = nullptr;
        // This trial run proves that the loop works and also takes the cost of its first call,
        // such as compiling the method, out of the timed runs.
        ScriptingObjectPtr set = InvokeScriptingMethod(loop, nullptr, arguments, &exception);
        // The script returns how many vertices were set, and anything but the full count rejects
        // the loop. The null test has to come before the unboxing.
        if (exception != nullptr || set == nullptr || UnboxScriptingInt32(set) != kMeshBenchmarkVertices)
            return nullptr;
        return loop;
    }();
    return s_Loop;
}

void BM_MeshSetVertices_Script(benchmark::State& state)
{
    ScriptingMethodPtr loop = MeshVertexLoop();
    if (loop == nullptr)
        return state.SkipWithError("the test runtime, its scene or the mesh loop did not start");
    int32_t count = kMeshBenchmarkVertices;
    void* arguments[] = {&count};
    for (auto _ : state)
    {
        ScriptingObjectPtr exception = nullptr;
        benchmark::DoNotOptimize(InvokeScriptingMethod(loop, nullptr, arguments, &exception));
        // Tested on every pass, so a run that threw is reported as skipped and not as a fast time.
        if (exception != nullptr)
            return state.SkipWithError("the mesh loop threw");
    }
    // Bytes, not vertices, so that the throughput can be read beside that of the memcpy.
    state.SetBytesProcessed(state.iterations() * kMeshBenchmarkVertices * int64_t(sizeof(Vector3f)));
}

void BM_MeshSetVertices_Native(benchmark::State& state)
{
    // No script is called here, but the mesh is then created with the same runtime and scene
    // started as for the script's benchmark.
    if (GetStartedBindingBenchmarkScene() == nullptr)
        return state.SkipWithError("the test runtime or its scene did not start");
    const std::vector<Vector3f> positions = MeshBenchmarkPositions();
    Mesh* mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
    for (auto _ : state)
    {
        // The same mesh is set again on each pass, so creating and destroying it stay outside the
        // timing.
        mesh->SetVertices(positions.data(), uint32_t(positions.size()));
        benchmark::DoNotOptimize(mesh->GetVertexCount());
    }
    // The library may call this function several times, and each call makes a mesh of its own, so
    // it has to be released here.
    DestroyObjectInstance(mesh);
    state.SetBytesProcessed(state.iterations() * kMeshBenchmarkVertices * int64_t(sizeof(Vector3f)));
}

void BM_MeshSetVertices_Memcpy(benchmark::State& state)
{
    const std::vector<Vector3f> source = MeshBenchmarkPositions();
    // Sized and filled before timing starts, so the loop measures the copy and not the allocation.
    std::vector<Vector3f> destination(source.size());
    for (auto _ : state)
    {
        std::memcpy(destination.data(), source.data(), source.size() * sizeof(Vector3f));
        // Without this the compiler could drop the copies, as nothing reads the destination.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kMeshBenchmarkVertices * int64_t(sizeof(Vector3f)));
}

const bool s_MeshScriptRatio = BenchmarkTimesReporter::RegisterRatio("BM_MeshSetVertices_Script", "BM_MeshSetVertices_Native");
const bool s_MeshNativeRatio = BenchmarkTimesReporter::RegisterRatio("BM_MeshSetVertices_Native", "BM_MeshSetVertices_Memcpy");
} // namespace

// Five repetitions each, with the library choosing the iterations, so all three are measured under
// the same settings.
BENCHMARK(BM_MeshSetVertices_Script)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_MeshSetVertices_Native)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_MeshSetVertices_Memcpy)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
