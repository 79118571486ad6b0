// What a core binding costs a script per call: C# loops of 1,000 calls of
// "QueltEngine.Transform::INTERNAL_get_position" on a live Transform, against the same loop of an
// internal call that does nothing, registered with the runtime directly: the floor that any
// internal call pays for the transition alone. Both run in this program, on the test runtime.
#include <cstdint>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/Startup/CommandLine.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/ManagedRuntimeStartup.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/Tests/BehaviourTestScene.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
constexpr int32_t kBindingCallsPerLoop = 1000;
constexpr const char* kBindingCallScripts = "QueltMonoTestScripts.dll";

void EmptyInternalCall() {}

void RegisterEmptyInternalCall()
{
    GetManagedRuntimeApi().mono_add_internal_call("QueltTests.BindingCalls::Empty", reinterpret_cast<const void*>(&EmptyInternalCall));
}

struct EmptyInternalCallRegistration
{
    EmptyInternalCallRegistration() { AddInternalCallRegistrar(&RegisterEmptyInternalCall); }
};
EmptyInternalCallRegistration s_EmptyInternalCallRegistration;

struct BindingCallFixture
{
    BehaviourTestScene scene;
    ScriptingMethodPtr readPositions = nullptr;
    ScriptingMethodPtr callEmpty = nullptr;
    ScriptingObjectPtr transform = nullptr;
};

BindingCallFixture* StartBindingCallFixture()
{
    // Kept to the end of the process: the scene's teardown needs the runtime, which the process
    // ends with.
    BindingCallFixture& fixture = *new BindingCallFixture();
    if (!fixture.scene.Start())
        return nullptr;
    fixture.readPositions = FindScriptingClassMethod(kBindingCallScripts, "QueltTests", "BindingCalls", "ReadPositions");
    fixture.callEmpty = FindScriptingClassMethod(kBindingCallScripts, "QueltTests", "BindingCalls", "CallEmpty");
    GameObject& gameObject = fixture.scene.MakeGameObject("Measured");
    fixture.transform = GetOrCreateManagedWrapper(gameObject.GetTransform());
    return fixture.readPositions != nullptr && fixture.callEmpty != nullptr && fixture.transform != nullptr ? &fixture : nullptr;
}

BindingCallFixture* BindingCalls()
{
    static BindingCallFixture* fixture = StartBindingCallFixture();
    return fixture;
}

void BM_TransformPosition_Binding(benchmark::State& state)
{
    BindingCallFixture* fixture = BindingCalls();
    if (fixture == nullptr)
        return state.SkipWithError("the test runtime or its scene did not start");
    int32_t count = kBindingCallsPerLoop;
    void* arguments[] = {fixture->transform, &count};
    for (auto _ : state)
    {
        ScriptingObjectPtr exception = nullptr;
        benchmark::DoNotOptimize(InvokeScriptingMethod(fixture->readPositions, nullptr, arguments, &exception));
        if (exception != nullptr)
            return state.SkipWithError("the position loop threw");
    }
    state.SetItemsProcessed(state.iterations() * kBindingCallsPerLoop);
}

void BM_TransformPosition_EmptyCall(benchmark::State& state)
{
    BindingCallFixture* fixture = BindingCalls();
    if (fixture == nullptr)
        return state.SkipWithError("the test runtime or its scene did not start");
    int32_t count = kBindingCallsPerLoop;
    void* arguments[] = {&count};
    for (auto _ : state)
    {
        ScriptingObjectPtr exception = nullptr;
        benchmark::DoNotOptimize(InvokeScriptingMethod(fixture->callEmpty, nullptr, arguments, &exception));
    }
    state.SetItemsProcessed(state.iterations() * kBindingCallsPerLoop);
}

class InternalCallRatioReporter : public BenchmarkTimesReporter
{
protected:
    void PrintRatios() override
    {
        PrintRatio("BM_TransformPosition_Binding", TimeByPrefix("BM_TransformPosition_Binding"), "BM_TransformPosition_EmptyCall",
            TimeByPrefix("BM_TransformPosition_EmptyCall"));
    }
};
} // namespace

BENCHMARK(BM_TransformPosition_Binding)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_TransformPosition_EmptyCall)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    StoreCommandLine(argc, argv);
    MemoryManager::InitializeMainThreadAllocators();
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    benchmark::Initialize(&argc, argv);
    InternalCallRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
