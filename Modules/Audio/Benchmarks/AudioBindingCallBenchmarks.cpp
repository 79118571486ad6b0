// What the audio source's time costs a script per call, on the test runtime: 10 million reads
// from C# of AudioSource.time on a live source, against 10 million calls of an internal call that
// does nothing, registered with the runtime directly (the ratio is the binding's own work over the
// transition every internal call pays); and the engine's heap allocations of a frame of 1,000
// reads after a warm-up frame ("allocations_per_frame").
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "artifacts/generated/common/runtime/Benchmarks/BindingCallLoop.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/Bindings/AudioBindings.h"
#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/ManagedRuntimeStartup.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/BehaviourTestScene.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"

namespace
{
constexpr int32_t kAudioBindingCallsPerRun = 10000000;
constexpr int32_t kAudioBindingCallsPerFrame = 1000;
constexpr int kAudioBindingFramesCounted = 100;
constexpr const char* kAudioBindingCallScripts = "QueltMonoTestScripts.dll";

void EmptyAudioInternalCall() {}

void RegisterAudioBenchmarkInternalCalls()
{
    // The test scripts declare the empty call beside the core binding loops; it runs in the
    // thread state the engine's calls run in.
    GetManagedRuntimeApi().mono_dangerous_add_raw_internal_call(
        "QueltTests.BindingCalls::Empty", reinterpret_cast<const void*>(&EmptyAudioInternalCall));
    RegisterAudioBindings();
}

struct AudioInternalCallRegistration
{
    AudioInternalCallRegistration() { AddInternalCallRegistrar(&RegisterAudioBenchmarkInternalCalls); }
};
AudioInternalCallRegistration s_AudioInternalCallRegistration;

// The audio manager on the offline no-sound output, the test runtime's scene and a source with
// its wrapper, kept to the end of the process: the runtime starts once per process.
struct AudioBindingCallFixture
{
    std::unique_ptr<BehaviourTestScene> scripts;
    ScriptingObjectPtr source = nullptr;
    ScriptingMethodPtr readTimes = nullptr;
    ScriptingMethodPtr callEmpty = nullptr;
};

AudioBindingCallFixture* StartAudioBindingCallFixture()
{
    setenv("QUELT_AUDIO_KIT_OUTPUT", "nosound-fast", 1);
    auto* manager = static_cast<AudioManager*>(CreateObjectOfType(AudioManager::GetClassTypeRecord()));
    if (manager == nullptr)
        return nullptr;
    manager->Reset();
    SetGlobalManagerByIndex(kGlobalManagerAudioManager, manager);
    manager->ApplyLoadedState(0);
    auto& fixture = *new AudioBindingCallFixture();
    fixture.scripts = std::make_unique<BehaviourTestScene>();
    if (!fixture.scripts->Start())
        return nullptr;
    auto* source = static_cast<AudioSource*>(CreateObjectOfType(AudioSource::GetClassTypeRecord()));
    if (source == nullptr)
        return nullptr;
    source->Reset();
    fixture.source = GetOrCreateManagedWrapper(source);
    fixture.readTimes = FindScriptingClassMethod(kAudioBindingCallScripts, "QueltTests", "AudioBindingCalls", "ReadTimes");
    fixture.callEmpty = FindScriptingClassMethod(kAudioBindingCallScripts, "QueltTests", "BindingCalls", "CallEmpty");
    const bool complete = fixture.source != nullptr && fixture.readTimes != nullptr && fixture.callEmpty != nullptr;
    return complete ? &fixture : nullptr;
}

AudioBindingCallFixture* AudioBindingCalls()
{
    static AudioBindingCallFixture* fixture = StartAudioBindingCallFixture();
    return fixture;
}

void BM_AudioBinding_EmptyCall(benchmark::State& state)
{
    AudioBindingCallFixture* fixture = AudioBindingCalls();
    if (fixture == nullptr)
        return state.SkipWithError("the audio manager, the test runtime or the audio loops did not start");
    int32_t count = kAudioBindingCallsPerRun;
    void* arguments[] = {&count};
    RunBindingCallLoop(state, fixture->callEmpty, arguments, kAudioBindingCallsPerRun);
}

void BM_AudioSourceTimeGet_Binding(benchmark::State& state)
{
    AudioBindingCallFixture* fixture = AudioBindingCalls();
    if (fixture == nullptr)
        return state.SkipWithError("the audio manager, the test runtime or the audio loops did not start");
    int32_t count = kAudioBindingCallsPerRun;
    void* arguments[] = {fixture->source, &count};
    RunBindingCallLoop(state, fixture->readTimes, arguments, kAudioBindingCallsPerRun);
    // A frame's reads after a warm-up frame, on the engine's allocation count.
    int32_t frame = kAudioBindingCallsPerFrame;
    void* frameArguments[] = {fixture->source, &frame};
    ScriptingObjectPtr exception = nullptr;
    InvokeScriptingMethod(fixture->readTimes, nullptr, frameArguments, &exception);
    const uint64_t before = GetThreadAllocationCount();
    for (int i = 0; i < kAudioBindingFramesCounted && exception == nullptr; ++i)
        InvokeScriptingMethod(fixture->readTimes, nullptr, frameArguments, &exception);
    state.counters["allocations_per_frame"] =
        double(GetThreadAllocationCount() - before) / double(kAudioBindingFramesCounted);
}

// Each run is 10 million calls.
BENCHMARK(BM_AudioBinding_EmptyCall)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_AudioSourceTimeGet_Binding)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);

const bool s_AudioSourceTimeRatio = BenchmarkTimesReporter::RegisterRatio("BM_AudioSourceTimeGet_Binding", "BM_AudioBinding_EmptyCall");
} // namespace
