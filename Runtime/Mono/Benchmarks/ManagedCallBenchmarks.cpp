// The cost of crossing between native and managed code through the engine's binding, beside the
// runtime's own direct cost for the same call in the same run:
// - an internal call round trip from C#: a script loop calling an internal call registered with
//   RegisterInternalCall, against the same loop calling the same function registered with the
//   runtime's own raw registration (the thread state the engine's calls run in);
// - a native-to-managed call of a static method as engine code makes it (a ManagedMethodCall
//   prepared, given its argument and invoked through the bound table), against a plain
//   mono_runtime_invoke loop of the linked runtime.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Core/Benchmarks/EngineBenchmarkMain.h"
#include "Runtime/Mono/Benchmarks/BehaviourUpdateBenchmarks.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/ManagedAssemblyList.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"

// The peer calls the stock runtime it links directly (these are its own exported functions; the
// handle types are the engine's opaque names for the runtime's).
extern "C"
{
MonoObject* mono_runtime_invoke(MonoMethod* method, void* object, void** parameters, MonoObject** exception);
MonoClass* mono_class_from_name(MonoImage* image, const char* nameSpace, const char* name);
MonoMethod* mono_class_get_method_from_name(MonoClass* klass, const char* name, int parameterCount);
}

namespace
{
constexpr int32_t kCallsPerLoop = 1000;
constexpr const char* kScripts = "QueltMonoTestScripts.dll";

struct ManagedCallFixture
{
    ScriptingMethodPtr bindingLoop = nullptr;
    ScriptingMethodPtr identity = nullptr;
    MonoMethod* runtimeLoop = nullptr;
    MonoMethod* runtimeIdentity = nullptr;
};

ManagedCallFixture* StartManagedRuntime()
{
    // The test runtime, which the script component benchmarks of this program start too (a
    // process starts its runtime once): it registers both increments and loads the scripts.
    if (!EnsureTestManagedRuntime())
        return nullptr;
    static ManagedCallFixture fixture;
    fixture.bindingLoop = FindScriptingClassMethod(kScripts, "QueltTests", "Scenarios", "CallIncrement");
    fixture.identity = FindScriptingClassMethod(kScripts, "QueltTests", "Scenarios", "Identity");
    MonoImage* image = reinterpret_cast<MonoImage*>(FindManagedAssemblyImage(kScripts));
    MonoClass* scenarios = image != nullptr ? ::mono_class_from_name(image, "QueltTests", "Scenarios") : nullptr;
    if (scenarios == nullptr)
        return nullptr;
    fixture.runtimeLoop = ::mono_class_get_method_from_name(scenarios, "CallIncrementDirect", 1);
    fixture.runtimeIdentity = ::mono_class_get_method_from_name(scenarios, "Identity", 1);
    return fixture.bindingLoop != nullptr && fixture.identity != nullptr && fixture.runtimeLoop != nullptr &&
            fixture.runtimeIdentity != nullptr
        ? &fixture
        : nullptr;
}

ManagedCallFixture* Fixture()
{
    static ManagedCallFixture* fixture = StartManagedRuntime();
    return fixture;
}

void BM_IcallRoundTrip_Binding(benchmark::State& state)
{
    ManagedCallFixture* fixture = Fixture();
    if (fixture == nullptr)
        return state.SkipWithError("the managed runtime did not start");
    int32_t count = kCallsPerLoop;
    void* arguments[] = {&count};
    for (auto _ : state)
    {
        ScriptingObjectPtr exception = nullptr;
        benchmark::DoNotOptimize(InvokeScriptingMethod(fixture->bindingLoop, nullptr, arguments, &exception));
    }
    state.SetItemsProcessed(state.iterations() * kCallsPerLoop);
}

void BM_IcallRoundTrip_Runtime(benchmark::State& state)
{
    ManagedCallFixture* fixture = Fixture();
    if (fixture == nullptr)
        return state.SkipWithError("the managed runtime did not start");
    int32_t count = kCallsPerLoop;
    void* arguments[] = {&count};
    for (auto _ : state)
    {
        MonoObject* exception = nullptr;
        benchmark::DoNotOptimize(::mono_runtime_invoke(fixture->runtimeLoop, nullptr, arguments, &exception));
    }
    state.SetItemsProcessed(state.iterations() * kCallsPerLoop);
}

void BM_StaticCall_Binding(benchmark::State& state)
{
    ManagedCallFixture* fixture = Fixture();
    if (fixture == nullptr)
        return state.SkipWithError("the managed runtime did not start");
    for (auto _ : state)
    {
        ManagedMethodCall call;
        call.InitForMethod(fixture->identity);
        call.AddInt(7);
        ScriptingObjectPtr exception;
        benchmark::DoNotOptimize(call.Invoke(&exception));
    }
}

void BM_StaticCall_Runtime(benchmark::State& state)
{
    ManagedCallFixture* fixture = Fixture();
    if (fixture == nullptr)
        return state.SkipWithError("the managed runtime did not start");
    int32_t value = 7;
    void* arguments[] = {&value};
    for (auto _ : state)
    {
        MonoObject* exception = nullptr;
        benchmark::DoNotOptimize(::mono_runtime_invoke(fixture->runtimeIdentity, nullptr, arguments, &exception));
    }
}

class ManagedCallRatioReporter : public BenchmarkTimesReporter
{
protected:
    void PrintRatios() override
    {
        PrintRatio("BM_IcallRoundTrip_Binding", TimeByPrefix("BM_IcallRoundTrip_Binding"), "BM_IcallRoundTrip_Runtime",
            TimeByPrefix("BM_IcallRoundTrip_Runtime"));
        PrintRatio("BM_StaticCall_Binding", TimeByPrefix("BM_StaticCall_Binding"), "BM_StaticCall_Runtime",
            TimeByPrefix("BM_StaticCall_Runtime"));
        PrintRatio("BM_ScriptFieldRead_Managed", TimeByPrefix("BM_ScriptFieldRead_Managed"), "BM_ScriptFieldRead_Native",
            TimeByPrefix("BM_ScriptFieldRead_Native"));
        PrintRatio("BM_ScriptFieldRead_HeldState", TimeByPrefix("BM_ScriptFieldRead_HeldState"), "BM_ScriptFieldRead_Native",
            TimeByPrefix("BM_ScriptFieldRead_Native"));
        for (const char* pair : kBehaviourBenchmarkPairs)
        {
            const std::string engine = std::string(pair) + "_PlayerLoop";
            const std::string peer = std::string(pair) + "_Runtime";
            PrintRatio(engine, TimeByPrefix(engine), peer, TimeByPrefix(peer + "/"));
        }
        PrintRatio("BM_CoroutineResume_PlayerLoop", TimeByPrefix("BM_CoroutineResume_PlayerLoop"),
            "BM_CoroutineResume_RuntimeEnumerators", TimeByPrefix("BM_CoroutineResume_RuntimeEnumerators"));
    }
};
} // namespace

BENCHMARK(BM_IcallRoundTrip_Binding)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_IcallRoundTrip_Runtime)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_StaticCall_Binding)->Unit(benchmark::kNanosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_StaticCall_Runtime)->Unit(benchmark::kNanosecond)->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    return RunEngineBenchmarks<ManagedCallRatioReporter>(argc, argv);
}
