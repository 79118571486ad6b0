// What the audio source's time costs a script per call, on the test runtime: 10 million reads
// from C# of AudioSource.time through its binding, against 10 million reads of the same time
// through a bare internal call of the same shape (the source's wrapper in, a float out) that
// reaches the engine source through a pointer the benchmark holds (the ratio is the binding's own
// work: the receiver's check and the wrapper-to-engine lookup); both on a source without a clip
// and on one that plays a clip (the channel's position through the kit). An internal call that
// does nothing is the floor every call pays. And the engine's heap allocations of a frame of 1,000
// reads after a warm-up frame ("allocations_per_frame").
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "artifacts/generated/common/runtime/Benchmarks/BindingCallLoop.h"
#include "Modules/Audio/Public/AudioClip.h"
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
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"

namespace
{
constexpr int32_t kAudioBindingCallsPerRun = 10000000;
constexpr int32_t kAudioBindingCallsPerFrame = 1000;
constexpr int kAudioBindingFramesCounted = 100;
constexpr const char* kAudioBindingCallScripts = "QueltMonoTestScripts.dll";

void EmptyAudioInternalCall() {}

// The source the bare call reads, set before each loop.
AudioSource* s_BareTimeSource = nullptr;

float BareAudioSourceTime(ScriptingObjectPtr)
{
    return s_BareTimeSource->GetTime();
}

void RegisterAudioBenchmarkInternalCalls()
{
    // The test scripts declare the empty and bare calls beside the loops; they run in the thread
    // state the engine's calls run in.
    GetManagedRuntimeApi().mono_dangerous_add_raw_internal_call(
        "QueltTests.BindingCalls::Empty", reinterpret_cast<const void*>(&EmptyAudioInternalCall));
    GetManagedRuntimeApi().mono_dangerous_add_raw_internal_call(
        "QueltTests.AudioBindingCalls::BareTime", reinterpret_cast<const void*>(&BareAudioSourceTime));
    RegisterAudioBindings();
}

struct AudioInternalCallRegistration
{
    AudioInternalCallRegistration() { AddInternalCallRegistrar(&RegisterAudioBenchmarkInternalCalls); }
};
AudioInternalCallRegistration s_AudioInternalCallRegistration;

// The audio manager on the offline no-sound output, the test runtime's scene, a bare source and a
// playing one with their wrappers, kept to the end of the process: the runtime starts once per
// process.
struct AudioBindingCallFixture
{
    std::unique_ptr<BehaviourTestScene> scripts;
    AudioSource* silent = nullptr;
    AudioSource* playing = nullptr;
    ScriptingObjectPtr silentWrapper = nullptr;
    ScriptingObjectPtr playingWrapper = nullptr;
    ScriptingMethodPtr readTimes = nullptr;
    ScriptingMethodPtr readBareTimes = nullptr;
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
    fixture.silent = source;
    fixture.silentWrapper = GetOrCreateManagedWrapper(source);
    // A looping clip on a speaker, past its first update so that its channel plays.
    auto* clip = static_cast<AudioClip*>(CreateObjectOfType(AudioClip::GetClassTypeRecord()));
    clip->Reset();
    clip->InitScriptClip("level", 96000, 1, 48000, false);
    CreateGameObject("Ears", {"Transform", "AudioListener"});
    GameObject& speaker = CreateGameObject("Speaker", {"Transform"});
    fixture.playing = static_cast<AudioSource*>(speaker.AddComponentByName("AudioSource", nullptr));
    if (fixture.playing == nullptr)
        return nullptr;
    fixture.playing->SetClipInstanceID(clip->GetInstanceID());
    fixture.playing->SetLoop(true);
    fixture.playing->Play(0.0);
    manager->Update();
    if (!fixture.playing->IsPlaying())
        return nullptr;
    fixture.playingWrapper = GetOrCreateManagedWrapper(fixture.playing);
    fixture.readTimes = FindScriptingClassMethod(kAudioBindingCallScripts, "QueltTests", "AudioBindingCalls", "ReadTimes");
    fixture.readBareTimes = FindScriptingClassMethod(kAudioBindingCallScripts, "QueltTests", "AudioBindingCalls", "ReadBareTimes");
    fixture.callEmpty = FindScriptingClassMethod(kAudioBindingCallScripts, "QueltTests", "BindingCalls", "CallEmpty");
    const bool complete = fixture.silentWrapper != nullptr && fixture.playingWrapper != nullptr && fixture.readTimes != nullptr &&
        fixture.readBareTimes != nullptr && fixture.callEmpty != nullptr;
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

// Reads of one source's time through the binding or the bare call, then (for the binding) a
// frame's reads after a warm-up frame on the engine's allocation count.
void RunAudioSourceTimeReads(benchmark::State& state, bool playing, bool bare)
{
    AudioBindingCallFixture* fixture = AudioBindingCalls();
    if (fixture == nullptr)
        return state.SkipWithError("the audio manager, the test runtime, the playing source or the audio loops did not start");
    AudioSource* source = playing ? fixture->playing : fixture->silent;
    ScriptingObjectPtr wrapper = playing ? fixture->playingWrapper : fixture->silentWrapper;
    ScriptingMethodPtr loop = bare ? fixture->readBareTimes : fixture->readTimes;
    s_BareTimeSource = source;
    int32_t count = kAudioBindingCallsPerRun;
    void* arguments[] = {wrapper, &count};
    RunBindingCallLoop(state, loop, arguments, kAudioBindingCallsPerRun);
    if (bare)
        return;
    int32_t frame = kAudioBindingCallsPerFrame;
    void* frameArguments[] = {wrapper, &frame};
    ScriptingObjectPtr exception = nullptr;
    InvokeScriptingMethod(loop, nullptr, frameArguments, &exception);
    const uint64_t before = GetThreadAllocationCount();
    for (int i = 0; i < kAudioBindingFramesCounted && exception == nullptr; ++i)
        InvokeScriptingMethod(loop, nullptr, frameArguments, &exception);
    state.counters["allocations_per_frame"] =
        double(GetThreadAllocationCount() - before) / double(kAudioBindingFramesCounted);
}

void BM_AudioSourceTimeGet_Binding(benchmark::State& state)
{
    RunAudioSourceTimeReads(state, false, false);
}

void BM_AudioSourceTimeGet_Bare(benchmark::State& state)
{
    RunAudioSourceTimeReads(state, false, true);
}

void BM_AudioSourceTimeGetPlaying_Binding(benchmark::State& state)
{
    RunAudioSourceTimeReads(state, true, false);
}

void BM_AudioSourceTimeGetPlaying_Bare(benchmark::State& state)
{
    RunAudioSourceTimeReads(state, true, true);
}

// Each run is 10 million calls.
BENCHMARK(BM_AudioBinding_EmptyCall)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_AudioSourceTimeGet_Bare)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_AudioSourceTimeGet_Binding)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_AudioSourceTimeGetPlaying_Bare)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_AudioSourceTimeGetPlaying_Binding)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);

// The aim: the binding against the bare call of the same time; the empty call shows the floor.
const bool s_AudioSourceTimeRatio = BenchmarkTimesReporter::RegisterRatio("BM_AudioSourceTimeGet_Binding", "BM_AudioSourceTimeGet_Bare");
const bool s_AudioSourcePlayingTimeRatio =
    BenchmarkTimesReporter::RegisterRatio("BM_AudioSourceTimeGetPlaying_Binding", "BM_AudioSourceTimeGetPlaying_Bare");
const bool s_AudioSourceTimeFloorRatio = BenchmarkTimesReporter::RegisterRatio("BM_AudioSourceTimeGet_Binding", "BM_AudioBinding_EmptyCall");
} // namespace
