// Renderers against their plain peers in the same run, on the null device:
// - 100,000 mesh renderers of the registry flattened into render nodes on 1, 3 and 7 workers, in
//   nodes per second per core, against memcpy of 100,000 node-sized records; each reports the heap
//   allocations a frame makes on every thread (counted by the allocation count hook after the
//   first, warming frame: the aim is 0). The renderers hold no material: a material without a
//   shader never has a ready state, so it would send every node to the main thread;
// - the same renderers all drawing with one material on the built-in error shader, on 1 and 7
//   workers, against the same memcpy;
// - the transform-change dispatch and renderer update for 10,000 moved renderers against a plain
//   loop that moves the same transforms and writes what the update writes of each renderer (both
//   world matrices, the transform type, the world bounds, also into a bounds array) into an array
//   of renderer records.
// This program's main runs every benchmark file of the folder.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Core/Benchmarks/EngineBenchmarkMain.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h" // RendererData
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/GameObject/ActiveGameObjectLists.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Rendering/Core/Benchmarks/CoreBenchmarkBuiltinResources.h"
#include "Runtime/Rendering/Core/Benchmarks/RendererBenchQuad.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Culling/Tests/RegistryFlattenRun.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Meshes/VertexData.h"
#include "Runtime/Rendering/Renderers/MeshFilter.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"
#include "Runtime/Rendering/Renderers/Tests/RendererClassesMessageTable.h"
#include "Runtime/Rendering/Shaders/ErrorShader.h"

namespace
{
constexpr int kFlattenBenchRenderers = 100000;
constexpr int kDispatchBenchMoved = 10000;

std::atomic<uint64_t> g_FlattenBenchAllocations{0};

void CountFlattenBenchAllocation(size_t, MemLabelIdentifier)
{
    g_FlattenBenchAllocations.fetch_add(1, std::memory_order_relaxed);
}

struct FlattenBenchScene
{
    NullGfxDevice* device = nullptr;
    Mesh* mesh = nullptr;
    std::vector<Transform*> transforms;
    std::vector<AABB> plainBounds;
    /// The plain loop's renderer records: what the update writes of each moved renderer.
    std::vector<RendererData> plainRecords;
    RegistryFlattenRun run;
    RenderNodeQueue queue;
};

FlattenBenchScene& GetFlattenBenchScene()
{
    static FlattenBenchScene* scene = [] {
        auto* made = new FlattenBenchScene();
        made->device = CreateNullGfxDevice();
        // What the player's start-up gives renderers: a playing world, the active GameObject
        // lists, the message table and the two classes' set-up (their flatten and update entries).
        SetWorldPlaying(true);
        CreateActiveGameObjectLists();
        MessageHandlerTable& table = PrepareRendererClassesMessageTable();
        table.Build();
        made->mesh = MakeRendererBenchQuad();
        for (int i = 0; i < kFlattenBenchRenderers; ++i)
        {
            GameObject& gameObject = CreateGameObject("Bench", {"Transform", "MeshFilter", "MeshRenderer"});
            static_cast<MeshFilter*>(FindComponentOfType(gameObject, *MeshFilter::GetClassTypeRecord()))
                ->SetSharedMesh(made->mesh->GetInstanceID());
            auto* transform = static_cast<Transform*>(FindComponentOfType(gameObject, *Transform::GetClassTypeRecord()));
            transform->SetLocalPosition(Vector3f(float(i % 100), float(i / 100 % 100), float(i / 10000)));
            made->transforms.push_back(transform);
        }
        made->plainBounds.resize(kDispatchBenchMoved);
        made->plainRecords.resize(kDispatchBenchMoved);
        RegistryFlattenRun::UpdateRenderers(GetRendererRegistry());
        // The first flatten uploads the mesh on the main thread; later ones run in the jobs.
        made->run.Flatten(GetRendererRegistry(), made->queue);
        made->queue.Cleanup();
        return made;
    }();
    SetGfxDevice(scene->device);
    return *scene;
}

void RunFlattenFrames(benchmark::State& state, FlattenBenchScene& scene)
{
    const int32_t workers = int32_t(state.range(0));
    if (workers > 0) // 0: no queue, the jobs run on this thread
        CreateJobQueue("Flatten Bench Jobs", "Flatten Worker", workers);
    // One warming frame: its allocations (first pages, first deferral lists) are not counted.
    scene.run.Flatten(GetRendererRegistry(), scene.queue);
    scene.queue.Cleanup();
    g_FlattenBenchAllocations = 0;
    SetAllocationCountHook(&CountFlattenBenchAllocation);
    uint64_t nodes = 0;
    for (auto _ : state)
    {
        nodes += scene.run.Flatten(GetRendererRegistry(), scene.queue);
        benchmark::DoNotOptimize(scene.queue.GetNodes());
        state.PauseTiming();
        scene.queue.Cleanup();
        state.ResumeTiming();
    }
    SetAllocationCountHook(nullptr);
    DestroyJobQueue();
    const double frames = double(state.iterations());
    state.counters["nodes/s/core"] =
        benchmark::Counter(double(nodes) / double(workers > 0 ? workers : 1), benchmark::Counter::kIsRate);
    state.counters["allocs/frame"] = frames == 0 ? 0.0 : double(g_FlattenBenchAllocations.load()) / frames;
    if (nodes != uint64_t(kFlattenBenchRenderers) * state.iterations())
        state.SkipWithError("not every renderer gave a node");
}

void BM_FlattenMeshRenderers(benchmark::State& state)
{
    RunFlattenFrames(state, GetFlattenBenchScene());
}

// The same renderers all drawing with one material, as a scene's renderers mostly share a few:
// every node takes a reference on that material's shared state.
void BM_FlattenSharedMaterialRenderers(benchmark::State& state)
{
    FlattenBenchScene& scene = GetFlattenBenchScene();
    CoreBenchmarkBuiltinResources resources(state);
    if (!resources.Ready())
        return;
    Shader* shader = GetErrorShader();
    Material* material = shader != nullptr ? Material::CreateMaterial(shader, 0) : nullptr;
    if (material == nullptr)
    {
        state.SkipWithError("no built-in error shader");
        return;
    }
    const TypeRecord& rendererType = *MeshRenderer::GetClassTypeRecord();
    auto setMaterials = [&](int32_t instanceID) {
        for (Transform* transform : scene.transforms)
            static_cast<MeshRenderer*>(FindComponentOfType(*transform->GetGameObjectPtr(), rendererType))
                ->SetMaterial(instanceID, 0);
    };
    setMaterials(material->GetInstanceID());
    // The main thread builds the material's state in the first frame; later ones use it in the jobs.
    scene.run.Flatten(GetRendererRegistry(), scene.queue);
    scene.queue.Cleanup();
    RunFlattenFrames(state, scene);
    setMaterials(0);
    DestroyObjectInstance(material);
}

void BM_MemcpyNodeRecords(benchmark::State& state)
{
    std::vector<RenderNode> source(kFlattenBenchRenderers);
    std::vector<RenderNode> target(kFlattenBenchRenderers);
    g_FlattenBenchAllocations = 0;
    SetAllocationCountHook(&CountFlattenBenchAllocation);
    for (auto _ : state)
    {
        std::memcpy(static_cast<void*>(target.data()), static_cast<const void*>(source.data()),
            sizeof(RenderNode) * kFlattenBenchRenderers);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    SetAllocationCountHook(nullptr);
    state.counters["nodes/s/core"] =
        benchmark::Counter(double(kFlattenBenchRenderers) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["allocs/frame"] = double(g_FlattenBenchAllocations.load()) / double(state.iterations());
}

void MoveBenchTransforms(FlattenBenchScene& scene, int64_t frame)
{
    for (int i = 0; i < kDispatchBenchMoved; ++i)
        scene.transforms[size_t(i)]->SetLocalPosition(Vector3f(float(i % 100), float(frame % 7), float(i / 100)));
}

void BM_DispatchMovedRenderers(benchmark::State& state)
{
    FlattenBenchScene& scene = GetFlattenBenchScene();
    int64_t frame = 0;
    for (auto _ : state)
    {
        MoveBenchTransforms(scene, ++frame);
        RegistryFlattenRun::UpdateRenderers(GetRendererRegistry());
    }
    state.counters["renderers/s"] =
        benchmark::Counter(double(kDispatchBenchMoved) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_PlainBoundsLoop(benchmark::State& state)
{
    FlattenBenchScene& scene = GetFlattenBenchScene();
    const AABB local = scene.mesh->GetBounds();
    int64_t frame = 0;
    for (auto _ : state)
    {
        MoveBenchTransforms(scene, ++frame);
        // What the update writes of each renderer, from a list that needs no finding: the
        // previous and the new world matrix, the transform type and the world bounds, also in the
        // bounds array.
        for (int i = 0; i < kDispatchBenchMoved; ++i)
        {
            const Transform& transform = *scene.transforms[size_t(i)];
            RendererData& record = scene.plainRecords[size_t(i)];
            record.m_PreviousWorldMatrix = record.m_WorldMatrix;
            record.m_WorldMatrix = transform.GetLocalToWorldMatrix();
            record.m_TransformType = uint32_t(transform.ComputeTransformType());
            TransformAABB(local, record.m_WorldMatrix, record.m_WorldBounds);
            scene.plainBounds[size_t(i)] = record.m_WorldBounds;
        }
        benchmark::DoNotOptimize(scene.plainBounds.data());
        benchmark::DoNotOptimize(scene.plainRecords.data());
    }
    state.counters["renderers/s"] =
        benchmark::Counter(double(kDispatchBenchMoved) * double(state.iterations()), benchmark::Counter::kIsRate);
}

class RendererRatioReporter : public BenchmarkTimesReporter
{
protected:
    void PrintRatios() override
    {
        PrintRatio("BM_FlattenMeshRenderers/1", TimeByPrefix("BM_FlattenMeshRenderers/1"), "BM_MemcpyNodeRecords",
            TimeByPrefix("BM_MemcpyNodeRecords"));
        PrintRatio("BM_FlattenMeshRenderers/7", TimeByPrefix("BM_FlattenMeshRenderers/7"), "BM_MemcpyNodeRecords",
            TimeByPrefix("BM_MemcpyNodeRecords"));
        for (const char* shared : {"BM_FlattenSharedMaterialRenderers/1", "BM_FlattenSharedMaterialRenderers/7"})
            PrintRatio(shared, TimeByPrefix(shared), "BM_MemcpyNodeRecords", TimeByPrefix("BM_MemcpyNodeRecords"));
        PrintRatio("BM_FlattenSharedMaterialRenderers/1", TimeByPrefix("BM_FlattenSharedMaterialRenderers/1"),
            "BM_FlattenSharedMaterialRenderers/7", TimeByPrefix("BM_FlattenSharedMaterialRenderers/7"));
        PrintRatio("BM_DispatchMovedRenderers", TimeByPrefix("BM_DispatchMovedRenderers"), "BM_PlainBoundsLoop",
            TimeByPrefix("BM_PlainBoundsLoop"));
        // The speed-up of none, 3 and 7 workers: one worker's time over theirs.
        for (const char* workers : {"BM_FlattenMeshRenderers/0", "BM_FlattenMeshRenderers/3", "BM_FlattenMeshRenderers/7"})
            PrintRatio("BM_FlattenMeshRenderers/1", TimeByPrefix("BM_FlattenMeshRenderers/1"), workers, TimeByPrefix(workers));
    }
};
} // namespace

BENCHMARK(BM_FlattenMeshRenderers)->Arg(0)->Arg(1)->Arg(3)->Arg(7)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FlattenSharedMaterialRenderers)->Arg(1)->Arg(7)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MemcpyNodeRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DispatchMovedRenderers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainBoundsLoop)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return RunEngineBenchmarks<RendererRatioReporter>(argc, argv, [] { EnsureAllClassesRegistered(); });
}
