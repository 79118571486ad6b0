// What a physics binding costs a script per call, on the test runtime: 10 million calls from C#
// each of the Rigidbody.velocity getter on a live body and of Physics.Raycast with a hit (a box
// ahead of the ray), each against 10 million calls of an internal call that does nothing,
// registered with the runtime directly: the ratio is the binding's own work over the transition
// every internal call pays.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "artifacts/generated/common/runtime/Benchmarks/BindingCallLoop.h"
#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/ManagedRuntimeStartup.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptMessageCalls.h"
#include "Runtime/Mono/Tests/BehaviourTestScene.h"
#include "Runtime/Physics/Benchmarks/PhysicsManagerBenchmarkScene.h"
#include "Runtime/Physics/Bodies/Rigidbody.h"
#include "Runtime/Physics/Manager/PhysicsModule.h"

namespace
{
constexpr int32_t kPhysicsBindingCallsPerRun = 10000000;
constexpr const char* kPhysicsBindingCallScripts = "QueltMonoTestScripts.dll";

void EmptyPhysicsInternalCall() {}

void RegisterPhysicsBenchmarkInternalCalls()
{
    // The test scripts declare the empty call beside the core binding loops; it runs in the
    // thread state the engine's calls run in.
    GetManagedRuntimeApi().mono_dangerous_add_raw_internal_call(
        "QueltTests.BindingCalls::Empty", reinterpret_cast<const void*>(&EmptyPhysicsInternalCall));
    RegisterPhysicsScriptBindings();
}

struct PhysicsInternalCallRegistration
{
    PhysicsInternalCallRegistration() { AddInternalCallRegistrar(&RegisterPhysicsBenchmarkInternalCalls); }
};
PhysicsInternalCallRegistration s_PhysicsInternalCallRegistration;

// The test runtime and its scene, kept to the end of the process: the runtime starts once per
// process.
struct PhysicsBindingCallFixture
{
    std::unique_ptr<BehaviourTestScene> scripts;
    ScriptingMethodPtr readVelocities = nullptr;
    ScriptingMethodPtr castRays = nullptr;
    ScriptingMethodPtr callEmpty = nullptr;
};

PhysicsBindingCallFixture* StartPhysicsBindingCallFixture()
{
    PhysicsBindingCallFixture& fixture = *new PhysicsBindingCallFixture();
    fixture.scripts = std::make_unique<BehaviourTestScene>();
    if (!fixture.scripts->Start())
        return nullptr;
    InstallScriptMessageHandlers();
    fixture.readVelocities =
        FindScriptingClassMethod(kPhysicsBindingCallScripts, "QueltTests", "PhysicsBindingCalls", "ReadVelocities");
    fixture.castRays = FindScriptingClassMethod(kPhysicsBindingCallScripts, "QueltTests", "PhysicsBindingCalls", "CastRays");
    fixture.callEmpty = FindScriptingClassMethod(kPhysicsBindingCallScripts, "QueltTests", "BindingCalls", "CallEmpty");
    const bool complete = fixture.readVelocities != nullptr && fixture.castRays != nullptr && fixture.callEmpty != nullptr;
    return complete ? &fixture : nullptr;
}

PhysicsBindingCallFixture* PhysicsBindingCalls()
{
    static PhysicsBindingCallFixture* fixture = StartPhysicsBindingCallFixture();
    return fixture;
}

// The physics module with a body to read and a box the rays hit, made for each run: the program
// interleaves the runs of all its benchmarks, and the others' scenes replace the process's one
// physics manager while they run.
struct PhysicsBindingTargets
{
    PhysicsBindingTargets() : physics([](MessageHandlerTable&) {})
    {
        GameObject& measured = physics.Make("Measured body", {"Rigidbody", "SphereCollider"}, Vector3f(0.0f, 10.0f, 0.0f));
        physics.Make("Ray target", {"BoxCollider"}, Vector3f(0.0f, 0.0f, 5.0f));
        physics.manager->SyncTransforms();
        body = GetOrCreateManagedWrapper(FindComponentOfType(measured, *Rigidbody::GetClassTypeRecord()));
    }
    PhysicsManagerBenchmarkScene physics;
    ScriptingObjectPtr body = nullptr;
};

void BM_PhysicsBinding_EmptyCall(benchmark::State& state)
{
    PhysicsBindingCallFixture* fixture = PhysicsBindingCalls();
    if (fixture == nullptr)
        return state.SkipWithError("the test runtime, its scene or the physics loops did not start");
    int32_t count = kPhysicsBindingCallsPerRun;
    void* arguments[] = {&count};
    RunBindingCallLoop(state, fixture->callEmpty, arguments, kPhysicsBindingCallsPerRun);
}

void BM_RigidbodyVelocityGet_Binding(benchmark::State& state)
{
    PhysicsBindingCallFixture* fixture = PhysicsBindingCalls();
    if (fixture == nullptr)
        return state.SkipWithError("the test runtime, its scene or the physics loops did not start");
    PhysicsBindingTargets targets;
    if (targets.body == nullptr)
        return state.SkipWithError("the measured body has no script wrapper");
    int32_t count = kPhysicsBindingCallsPerRun;
    void* arguments[] = {targets.body, &count};
    RunBindingCallLoop(state, fixture->readVelocities, arguments, kPhysicsBindingCallsPerRun);
}

void BM_PhysicsRaycast_Binding(benchmark::State& state)
{
    PhysicsBindingCallFixture* fixture = PhysicsBindingCalls();
    if (fixture == nullptr)
        return state.SkipWithError("the test runtime, its scene or the physics loops did not start");
    PhysicsBindingTargets targets;
    int32_t count = kPhysicsBindingCallsPerRun;
    void* arguments[] = {&count};
    for (auto _ : state)
    {
        ScriptingObjectPtr exception = nullptr;
        ScriptingObjectPtr hits = InvokeScriptingMethod(fixture->castRays, nullptr, arguments, &exception);
        if (exception != nullptr)
            return state.SkipWithError("the ray loop threw");
        if (UnboxScriptingInt32(hits) != kPhysicsBindingCallsPerRun)
            return state.SkipWithError("a ray missed the box ahead of it");
    }
    state.SetItemsProcessed(state.iterations() * kPhysicsBindingCallsPerRun);
}

// Each run is 10 million calls.
BENCHMARK(BM_PhysicsBinding_EmptyCall)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_RigidbodyVelocityGet_Binding)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_PhysicsRaycast_Binding)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);

const bool s_RigidbodyVelocityRatio = BenchmarkTimesReporter::RegisterRatio("BM_RigidbodyVelocityGet_Binding", "BM_PhysicsBinding_EmptyCall");
const bool s_PhysicsRaycastRatio = BenchmarkTimesReporter::RegisterRatio("BM_PhysicsRaycast_Binding", "BM_PhysicsBinding_EmptyCall");
} // namespace
