// A script filter's block as the mixer thread runs it: 1024 stereo frames through a behaviour's
// OnAudioFilterRead (the test scripts' AudioFilterScale, halving), on a thread of its own that
// attaches to the managed runtime for each block, copies the block into the shared array under the
// lock, calls the script and copies back; against a bare runtime call of the same method on a
// float[] of the same size from a thread attached once for the run. The attach and detach a block pays is
// measured on its own and reported beside the ratio, with the engine's allocations per block.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "Modules/Audio/Kit/DSP.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioModule.h"
#include "Modules/Audio/Public/ScriptAudioFilter.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/ManagedAssemblyList.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingDomain.h"
#include "Runtime/Mono/ScriptingGCHandle.h"
#include "Runtime/Mono/Tests/BehaviourTestScene.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"

// The peer calls the stock runtime it links directly (its own exported functions; the handle types
// are the engine's opaque names for the runtime's).
extern "C"
{
MonoObject* mono_runtime_invoke(MonoMethod* method, void* object, void** parameters, MonoObject** exception);
MonoClass* mono_class_from_name(MonoImage* image, const char* nameSpace, const char* name);
MonoMethod* mono_class_get_method_from_name(MonoClass* klass, const char* name, int parameterCount);
MonoClass* mono_get_single_class();
void* mono_array_new(MonoDomain* domain, MonoClass* elementClass, uintptr_t length);
}

namespace
{
constexpr unsigned int kFilterFrames = 1024;
constexpr int kFilterChannels = 2;
constexpr int kBlocksPerRun = 200;
constexpr const char* kFilterScripts = "QueltMonoTestScripts.dll";

// The audio manager on the offline no-sound output and the test runtime's scene with one
// GameObject carrying the filter script, kept to the end of the process (the runtime starts once).
struct ScriptFilterFixture
{
    std::unique_ptr<BehaviourTestScene> scene;
    ScriptAudioFilter* filter = nullptr;
    MonoBehaviour* behaviour = nullptr;
    MonoMethod* onAudioFilterRead = nullptr;
};

ScriptFilterFixture* StartScriptFilterFixture()
{
    setenv("QUELT_AUDIO_KIT_OUTPUT", "nosound-fast", 1);
    auto* manager = static_cast<AudioManager*>(CreateObjectOfType(AudioManager::GetClassTypeRecord()));
    if (manager == nullptr)
        return nullptr;
    manager->Reset();
    manager->SetStoredSettings(1.0f, 2, 48000, kFilterFrames, 32, 32);
    SetGlobalManagerByIndex(kGlobalManagerAudioManager, manager);
    manager->ApplyLoadedState(0);
    auto& fixture = *new ScriptFilterFixture();
    fixture.scene = std::make_unique<BehaviourTestScene>();
    if (!fixture.scene->Start())
        return nullptr;
    RegisterAudioModuleInterface();
    fixture.behaviour = &fixture.scene->AddScript(fixture.scene->MakeGameObject("Filter"), "AudioFilterScale");
    fixture.filter = fixture.behaviour->GetAudioScriptFilter();
    if (fixture.filter == nullptr || fixture.filter->GetOrCreateDSP() == nullptr)
        return nullptr;
    fixture.filter->SetBypass(false);
    int32_t halve = 1;
    void* arguments[] = {&halve};
    CallTestScript("AudioFilterScale", "SetMode", arguments);
    MonoImage* image = reinterpret_cast<MonoImage*>(FindManagedAssemblyImage(kFilterScripts));
    MonoClass* scale = image != nullptr ? ::mono_class_from_name(image, "QueltTests", "AudioFilterScale") : nullptr;
    fixture.onAudioFilterRead = scale != nullptr ? ::mono_class_get_method_from_name(scale, "OnAudioFilterRead", 2) : nullptr;
    return fixture.onAudioFilterRead != nullptr ? &fixture : nullptr;
}

ScriptFilterFixture* ScriptFilter()
{
    static ScriptFilterFixture* fixture = StartScriptFilterFixture();
    return fixture;
}

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ScriptFilterBlock(benchmark::State& state)
{
    ScriptFilterFixture* fixture = ScriptFilter();
    if (fixture == nullptr)
        return state.SkipWithError("the audio manager, the test runtime or the filter script did not start");
    std::vector<float> in(kFilterFrames * kFilterChannels, 0.25f);
    std::vector<float> out(in.size());
    FMOD_DSP_STATE dspState{};
    dspState.instance = fixture->filter->GetDSP();
    uint64_t allocations = 0;
    bool halved = true;
    for (auto _ : state)
    {
        double seconds = 0.0;
        // A thread of its own, as the mixer's: each block attaches it to the runtime and lets it go.
        std::thread mixer([&] {
            const auto start = std::chrono::steady_clock::now();
            const uint64_t before = GetThreadAllocationCount();
            for (int block = 0; block < kBlocksPerRun; ++block)
                ScriptAudioFilter::ReadCallback(&dspState, in.data(), out.data(), kFilterFrames, kFilterChannels, kFilterChannels);
            seconds = SecondsSince(start);
            allocations += GetThreadAllocationCount() - before;
            halved = halved && out[0] == 0.125f && out.back() == 0.125f;
        });
        mixer.join();
        state.SetIterationTime(seconds);
    }
    if (!halved)
        state.SkipWithError("the script did not halve the block");
    state.counters["allocations"] = double(allocations) / double(state.iterations()) / kBlocksPerRun;
}

void BM_BareRuntimeFilterCall(benchmark::State& state)
{
    ScriptFilterFixture* fixture = ScriptFilter();
    if (fixture == nullptr)
        return state.SkipWithError("the audio manager, the test runtime or the filter script did not start");
    MonoDomain* domain = GetCurrentScriptingDomain();
    void* instance = fixture->behaviour->GetInstance();
    // The runtime's own array, made once as the filter's is; this frame keeps it alive.
    void* samples = ::mono_array_new(domain, ::mono_get_single_class(), kFilterFrames * kFilterChannels);
    int32_t channels = kFilterChannels;
    void* arguments[] = {samples, &channels};
    bool threw = false;
    for (auto _ : state)
    {
        double seconds = 0.0;
        // Attached once for the whole run: only the call is timed.
        std::thread caller([&] {
            AttachCurrentThreadToScripting(domain);
            const auto start = std::chrono::steady_clock::now();
            for (int block = 0; block < kBlocksPerRun; ++block)
            {
                MonoObject* exception = nullptr;
                ::mono_runtime_invoke(fixture->onAudioFilterRead, instance, arguments, &exception);
                threw = threw || exception != nullptr;
            }
            seconds = SecondsSince(start);
            DetachCurrentThreadFromScripting();
        });
        caller.join();
        state.SetIterationTime(seconds);
    }
    if (threw)
        state.SkipWithError("the bare call threw");
}

// What each block of a script filter pays to attach the mixer thread and let it go again.
void BM_MixerThreadAttach(benchmark::State& state)
{
    ScriptFilterFixture* fixture = ScriptFilter();
    if (fixture == nullptr)
        return state.SkipWithError("the audio manager, the test runtime or the filter script did not start");
    MonoDomain* domain = GetCurrentScriptingDomain();
    for (auto _ : state)
    {
        double seconds = 0.0;
        std::thread mixer([&] {
            const auto start = std::chrono::steady_clock::now();
            for (int block = 0; block < kBlocksPerRun; ++block)
            {
                AttachCurrentThreadToScripting(domain);
                DetachCurrentThreadFromScripting();
            }
            seconds = SecondsSince(start);
        });
        mixer.join();
        state.SetIterationTime(seconds);
    }
}
} // namespace

BENCHMARK(BM_ScriptFilterBlock)->UseManualTime()->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_BareRuntimeFilterCall)->UseManualTime()->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_MixerThreadAttach)->UseManualTime()->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
