// What Physics2D.RaycastNonAlloc costs a script: 10^6 calls from C# into a reused three-slot array,
// each hitting the three boxes lined up ahead of the ray, against the same native query called
// directly 10^6 times into a native buffer. The ratio's excess over 1 divided by the call count is
// the binding's overhead per call; the managed heap's growth and the engine's allocation calls
// during the C# run are reported beside it (both should stay 0).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "Runtime/2D/Physics/Colliders/BoxCollider2D.h"
#include "Runtime/2D/Physics/Manager/Physics2DManager.h"
#include "Runtime/2D/Physics/Manager/Tests/Physics2DTestScope.h"
#include "Runtime/2D/Physics/Module/Physics2DModule.h"
#include "Runtime/2D/Physics/Queries/RayQueries2D.h"
#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/ManagedRuntimeStartup.h"
#include "Runtime/Mono/ScriptMessageCalls.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingClassMaps.h"
#include "Runtime/Mono/ScriptingHeap.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/BehaviourTestScene.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
constexpr int32_t kRaycastCallsPerRun = 1000000;
constexpr int32_t kRaycastHitsPerCall = 3;
constexpr const char* kRaycastScripts = "QueltMonoTestScripts.dll";

struct Physics2DBindingRegistration
{
    // The test runtime runs the registrar list when it starts, as the player's runtime start does.
    Physics2DBindingRegistration() { AddInternalCallRegistrar(&RegisterPhysics2DScriptBindings); }
};
Physics2DBindingRegistration s_Physics2DBindingRegistration;

// The test runtime with its scene, kept to the end of the process: the runtime starts once per
// process.
struct RaycastBindingFixture
{
    std::unique_ptr<BehaviourTestScene> scripts;
    ScriptingMethodPtr castRays = nullptr;
};

RaycastBindingFixture* StartRaycastBindingFixture()
{
    auto& fixture = *new RaycastBindingFixture();
    fixture.scripts = std::make_unique<BehaviourTestScene>();
    if (!fixture.scripts->Start())
        return nullptr;
    InstallScriptMessageHandlers();
    RebuildScriptingClassMaps();
    fixture.castRays = FindScriptingClassMethod(kRaycastScripts, "QueltTests", "Physics2DScriptCalls", "CastRaysNonAlloc");
    return fixture.castRays != nullptr ? &fixture : nullptr;
}

RaycastBindingFixture* RaycastBindings()
{
    static RaycastBindingFixture* fixture = StartRaycastBindingFixture();
    return fixture;
}

// The 2D world with the three boxes, made for each run: the program interleaves the runs of all
// its benchmarks, and the others' worlds replace the process's one world while they run.
struct RaycastTargets
{
    RaycastTargets()
    {
        for (int32_t i = 0; i < kRaycastHitsPerCall; ++i)
        {
            GameObject* node = world.MakeNode("Ray target");
            node->GetTransform()->SetPosition(Vector3f(2.0f + 2.0f * float(i), 0.0f, 0.0f));
            world.Add<BoxCollider2D>(*node);
        }
        world.Manager().SyncTransforms();
    }
    Physics2DTestScope world;
};

void BM_Physics2DRaycastNonAlloc_CSharp(benchmark::State& state)
{
    RaycastBindingFixture* fixture = RaycastBindings();
    if (fixture == nullptr)
        return state.SkipWithError("the test runtime, its scene or the 2D ray loop did not start");
    RaycastTargets targets;
    int32_t count = kRaycastCallsPerRun;
    void* arguments[] = {&count};
    // One call warms the script's array, the wrappers and the method up.
    int32_t warm = 1;
    void* warmArguments[] = {&warm};
    InvokeScriptingMethod(fixture->castRays, nullptr, warmArguments, nullptr);
    int64_t managedGrowth = 0;
    uint64_t engineAllocations = 0;
    for (auto _ : state)
    {
        const int64_t heapBefore = GetScriptingHeapUsedSize();
        const uint64_t allocationsBefore = GetThreadAllocationCount();
        ScriptingObjectPtr exception = nullptr;
        ScriptingObjectPtr hits = InvokeScriptingMethod(fixture->castRays, nullptr, arguments, &exception);
        engineAllocations += GetThreadAllocationCount() - allocationsBefore;
        managedGrowth += GetScriptingHeapUsedSize() - heapBefore;
        if (exception != nullptr)
            return state.SkipWithError("the ray loop threw");
        if (UnboxScriptingInt32(hits) != kRaycastCallsPerRun * kRaycastHitsPerCall)
            return state.SkipWithError("a ray missed a box ahead of it");
    }
    // The boxed count the loop returns is the run's one managed object.
    state.counters["managedBytesPerCall"] = double(managedGrowth) / double(state.iterations()) / kRaycastCallsPerRun;
    state.counters["engineAllocationsPerCall"] = double(engineAllocations) / double(state.iterations()) / kRaycastCallsPerRun;
    state.SetItemsProcessed(state.iterations() * kRaycastCallsPerRun);
}

void BM_Physics2DRaycast_Native(benchmark::State& state)
{
    RaycastBindingFixture* fixture = RaycastBindings();
    if (fixture == nullptr)
        return state.SkipWithError("the test runtime, its scene or the 2D ray loop did not start");
    RaycastTargets targets;
    const QueryFilter2D filter;
    RaycastHit2D hits[kRaycastHitsPerCall];
    const Vector2f origin(0.0f, 0.0f);
    const Vector2f right(1.0f, 0.0f);
    uint64_t engineAllocations = 0;
    for (auto _ : state)
    {
        const uint64_t allocationsBefore = GetThreadAllocationCount();
        int64_t found = 0;
        for (int32_t i = 0; i < kRaycastCallsPerRun; ++i)
        {
            found += Physics2DQueries::Raycast(origin, right, filter, nullptr, false, hits, 100.0f, kRaycastHitsPerCall);
            benchmark::DoNotOptimize(hits);
        }
        engineAllocations += GetThreadAllocationCount() - allocationsBefore;
        if (found != int64_t(kRaycastCallsPerRun) * kRaycastHitsPerCall)
            return state.SkipWithError("a ray missed a box ahead of it");
    }
    state.counters["engineAllocationsPerCall"] = double(engineAllocations) / double(state.iterations()) / kRaycastCallsPerRun;
    state.SetItemsProcessed(state.iterations() * kRaycastCallsPerRun);
}

// Each run is 10^6 calls.
BENCHMARK(BM_Physics2DRaycastNonAlloc_CSharp)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_Physics2DRaycast_Native)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);

const bool s_RaycastBindingRatio =
    BenchmarkTimesReporter::RegisterRatio("BM_Physics2DRaycastNonAlloc_CSharp", "BM_Physics2DRaycast_Native");
} // namespace
