// What a culling group query costs a script, against its peer in the same run on the test runtime:
// CullingGroup.QueryIndices over 100,000 spheres from C# (the binding's first-index check, the
// group lookup, the result array's bounds) into a result array as large as the spheres, against the
// group's own query from C++ into the same array. No cull ran, so every sphere reads invisible and
// each query writes all 100,000 indices.
#include <cstdint>

#include "artifacts/generated/common/runtime/Benchmarks/BindingBenchmarkScene.h"
#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Rendering/Culling/CullingGroup.h"

namespace
{
constexpr int32_t kCullingQuerySphereCount = 100000;
constexpr const char* kCullingQueryLoopScripts = "QueltMonoTestScripts.dll";

struct CullingQueryFixture
{
    CullingGroup* group = nullptr;
    int32_t* result = nullptr;
    ScriptingMethodPtr query = nullptr;
};

CullingQueryFixture* StartCullingQueryFixture()
{
    // Kept to the end of the process, as the scene is.
    if (GetStartedBindingBenchmarkScene() == nullptr)
        return nullptr;
    CullingQueryFixture& fixture = *new CullingQueryFixture();
    ScriptingMethodPtr prepare = FindScriptingClassMethod(kCullingQueryLoopScripts, "QueltTests", "CullingQueryLoops", "PrepareGroup");
    ScriptingMethodPtr result = FindScriptingClassMethod(kCullingQueryLoopScripts, "QueltTests", "CullingQueryLoops", "Result");
    fixture.query = FindScriptingClassMethod(kCullingQueryLoopScripts, "QueltTests", "CullingQueryLoops", "QueryInvisible");
    if (prepare == nullptr || result == nullptr || fixture.query == nullptr)
        return nullptr;
    int32_t count = kCullingQuerySphereCount;
    void* arguments[] = {&count};
    ScriptingObjectPtr exception = nullptr;
    ScriptingObjectPtr group = InvokeScriptingMethod(prepare, nullptr, arguments, &exception);
    if (exception != nullptr || group == nullptr)
        return nullptr;
    // Arrays this large live in the collector's large-object space, which never moves; the group
    // pins its spheres in any case.
    ScriptingArrayPtr indices = reinterpret_cast<ScriptingArrayPtr>(InvokeScriptingMethod(result, nullptr, nullptr, &exception));
    if (exception != nullptr || indices == nullptr || GetScriptingArrayLength(indices) != kCullingQuerySphereCount)
        return nullptr;
    fixture.group = static_cast<CullingGroup*>(GetWrapperNativePointer(group));
    fixture.result = static_cast<int32_t*>(GetScriptingArrayElementPtr(indices, 0, sizeof(int32_t)));
    if (fixture.group == nullptr || fixture.group->GetSphereCount() != uint32_t(kCullingQuerySphereCount))
        return nullptr;
    return &fixture;
}

CullingQueryFixture* CullingQueries()
{
    static CullingQueryFixture* fixture = StartCullingQueryFixture();
    return fixture;
}

void BM_CullingGroupQuery_Script(benchmark::State& state)
{
    CullingQueryFixture* fixture = CullingQueries();
    if (fixture == nullptr)
        return state.SkipWithError("the test runtime, its culling group or the query loops could not be made");
    int32_t calls = 1;
    void* arguments[] = {&calls};
    for (auto _ : state)
    {
        ScriptingObjectPtr exception = nullptr;
        benchmark::DoNotOptimize(InvokeScriptingMethod(fixture->query, nullptr, arguments, &exception));
        if (exception != nullptr)
            return state.SkipWithError("the query loop threw");
    }
    state.SetItemsProcessed(state.iterations() * kCullingQuerySphereCount);
}

void BM_CullingGroupQuery_Native(benchmark::State& state)
{
    CullingQueryFixture* fixture = CullingQueries();
    if (fixture == nullptr)
        return state.SkipWithError("the test runtime, its culling group or the query loops could not be made");
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(fixture->group->QueryIndices(false, 0, CullingGroup::kQueryIgnoreDistance, fixture->result,
            kCullingQuerySphereCount, 0, kCullingQuerySphereCount));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCullingQuerySphereCount);
}

const bool s_CullingQueryRatio = BenchmarkTimesReporter::RegisterRatio("BM_CullingGroupQuery_Script", "BM_CullingGroupQuery_Native");
} // namespace

BENCHMARK(BM_CullingGroupQuery_Script)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_CullingGroupQuery_Native)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
