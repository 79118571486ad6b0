// What a terrain binding costs a script per call, against its peer in the same run on the test
// runtime: 10 million TerrainData.heightmapWidth reads from C# on a live terrain asset (the wrapper
// check and the heightmap's field), against 10 million calls of the empty internal call
// (BM_GraphicsBinding_EmptyCall of the internal-call benchmarks).
#include <cstdint>

#include "artifacts/generated/common/runtime/Benchmarks/BindingBenchmarkScene.h"
#include "artifacts/generated/common/runtime/Benchmarks/BindingCallLoop.h"
#include "artifacts/generated/common/runtime/Graphics/Modules/TerrainBindings.h"
#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Mono/ManagedRuntimeStartup.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingClasses.h"

namespace
{
constexpr int32_t kTerrainBindingCalls = 10000000;
constexpr const char* kTerrainBindingScripts = "QueltMonoTestScripts.dll";

// The player registers the terrain module's calls when the runtime starts; the test runtime starts
// without the module, so they join its registrars here.
struct TerrainInternalCallRegistration
{
    TerrainInternalCallRegistration() { AddInternalCallRegistrar(&RegisterTerrainInternalCalls); }
};
TerrainInternalCallRegistration s_TerrainInternalCallRegistration;

struct TerrainBindingFixture
{
    ScriptingObjectPtr data = nullptr;
    ScriptingMethodPtr readWidths = nullptr;
};

TerrainBindingFixture* StartTerrainBindingFixture()
{
    // Kept to the end of the process, as the scene is.
    if (GetStartedBindingBenchmarkScene() == nullptr)
        return nullptr;
    TerrainBindingFixture& fixture = *new TerrainBindingFixture();
    ScriptingMethodPtr make = FindScriptingClassMethod(kTerrainBindingScripts, "QueltTests", "TerrainBindingLoops", "MakeTerrainData");
    fixture.readWidths = FindScriptingClassMethod(kTerrainBindingScripts, "QueltTests", "TerrainBindingLoops", "ReadHeightmapWidths");
    if (make == nullptr || fixture.readWidths == nullptr)
        return nullptr;
    int32_t resolution = 129;
    void* arguments[] = {&resolution};
    ScriptingObjectPtr exception = nullptr;
    fixture.data = InvokeScriptingMethod(make, nullptr, arguments, &exception);
    return exception == nullptr && fixture.data != nullptr ? &fixture : nullptr;
}

void BM_TerrainDataHeightmapWidth_Binding(benchmark::State& state)
{
    static TerrainBindingFixture* fixture = StartTerrainBindingFixture();
    if (fixture == nullptr)
        return state.SkipWithError("the terrain asset or its script loop could not be made");
    int32_t count = kTerrainBindingCalls;
    void* arguments[] = {fixture->data, &count};
    RunBindingCallLoop(state, fixture->readWidths, arguments, kTerrainBindingCalls);
}

// The reporter matches whole run names, repetitions included.
const bool s_TerrainBindingRatio = BenchmarkTimesReporter::RegisterRatio(
    "BM_TerrainDataHeightmapWidth_Binding/iterations:1/repeats:5", "BM_GraphicsBinding_EmptyCall/iterations:1/repeats:5");
} // namespace

BENCHMARK(BM_TerrainDataHeightmapWidth_Binding)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
