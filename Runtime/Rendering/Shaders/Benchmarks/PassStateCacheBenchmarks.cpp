// A material's pass application through the pass-state cache on the threaded client device: a hit
// (one replay of the recorded block) against a miss (the pass applied while the client records it,
// the block stored in a slot). The worker thread replays onto the null device meanwhile; the times
// are the main thread's.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/GfxDevice/threaded/Worker/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/Recording/RecordingGfxDevice.h"
#include "Runtime/Rendering/Materials/MaterialSharedState.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderPass.h"
#include "Runtime/Rendering/Shaders/Programs/ShaderProgram.h"
#include "Runtime/Rendering/Shaders/Programs/ShaderProgramSet.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"

namespace
{
// A normal pass with one vertex and one fragment variant, a material state over it and a threaded
// client in front of the null device, made once; the client is the calling thread's device.
struct PassStateCacheBenchScene
{
    RecordingGfxDevice* client = nullptr;
    ShaderPass* pass = nullptr;
    MaterialSharedState* state = nullptr;
    GlobalShaderState context {GlobalShaderState::WorkingCopy {}};
};

PassStateCacheBenchScene& GetPassStateCacheBenchScene()
{
    static PassStateCacheBenchScene* scene = [] {
        auto* made = new PassStateCacheBenchScene();
        made->client = new RecordingGfxDevice(kMemGfxDevice, kRecordingGfxDeviceThreadedFlag, kRecordingGfxDeviceMainQueueSize);
        made->client->SetWorker(new GfxDeviceWorker(made->client->GetMainQueue()), false);
        GfxDevice* real = new NullGfxDevice();
        made->client->GetWorker()->SetRealDevice(real);
        made->client->SetRealDevice(real);
        SetThreadGfxDevice(made->client);
        made->client->GetWorker()->StartThread();

        made->pass = new ShaderPass(kShaderPassNormal);
        ShaderState& passState = made->pass->GetState();
        static const uint8_t kCode[] = {1, 2, 3, 4};
        for (int32_t slot : {kShaderStateVertexSlot, kShaderStateFragmentSlot})
        {
            ShaderProgramSet* set = ShaderProgramSet::Create(kMemShader, 1, slot);
            set->AddVariant(new ShaderProgram("PassStateCacheBench", 0, kCode, sizeof(kCode),
                &made->pass->GetUsedPropertyNames(), ShaderKeywordBits()));
            passState.SetStageProgram(slot, set, nullptr);
            set->Release();
        }
        made->state = MaterialSharedState::Create();
        made->state->GetSheet().SetFloat(PropertyNameToId("_PassStateCacheBenchValue"), 2.0f);
        const ShaderParameterSheet* global = &made->context.GetGlobalSheet();
        passState.GetOrCreateDeviceStates(0, &made->state->GetSheet(), global);
        // The first application chooses the variants and makes their device programs.
        made->state->ApplyPass(made->context, nullptr, made->pass, 0, false);
        return made;
    }();
    SetThreadGfxDevice(scene->client);
    return *scene;
}

void BM_PassStateCacheHit(benchmark::State& state)
{
    PassStateCacheBenchScene& scene = GetPassStateCacheBenchScene();
    scene.state->ClearStateCache();
    scene.state->ApplyPass(scene.context, nullptr, scene.pass, 0, true);
    if (scene.state->GetPassCacheEntry(0).slots[0].state == nullptr)
    {
        state.SkipWithError("the client recorded no pass application");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(scene.state->ApplyPass(scene.context, nullptr, scene.pass, 0, true));
}

// Each iteration starts from an emptied cache, so each application misses and records anew.
void BM_PassStateCacheMiss(benchmark::State& state)
{
    PassStateCacheBenchScene& scene = GetPassStateCacheBenchScene();
    for (auto _ : state)
    {
        scene.state->ClearStateCache();
        benchmark::DoNotOptimize(scene.state->ApplyPass(scene.context, nullptr, scene.pass, 0, true));
    }
}

const bool g_PassStateCacheRatio = BenchmarkTimesReporter::RegisterRatio("BM_PassStateCacheHit", "BM_PassStateCacheMiss");
} // namespace

BENCHMARK(BM_PassStateCacheHit);
BENCHMARK(BM_PassStateCacheMiss);
