// Applying a pass whose device states are cached and whose variants were chosen before (one
// keyword-set hash, one read lock and a few probes per stage, a search of the state cache and
// four state sets) against the same device calls issued directly (the programs bound with their
// values prepared from the sheets), on the null device. Each also reports its allocations per
// call, which should be 0.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Shaders/Benchmarks/DirectPassDeviceCalls.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderPass.h"
#include "Runtime/Rendering/Shaders/Programs/ShaderProgram.h"
#include "Runtime/Rendering/Shaders/Programs/ShaderProgramSet.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"

namespace
{
constexpr int32_t kApplyBenchKey = 0x5EED;

// A normal pass with a vertex and a fragment set of one variant each, its key-0 entry and the
// entry of kApplyBenchKey, on the calling thread's null device.
struct ApplyBenchScene
{
    NullGfxDevice* device = nullptr;
    ShaderPass* pass = nullptr;
    ShaderParameterSheet material;
    GlobalShaderState context {GlobalShaderState::WorkingCopy {}};
};

ApplyBenchScene& GetApplyBenchScene()
{
    static ApplyBenchScene* scene = [] {
        ApplyBenchScene* made = new ApplyBenchScene();
        made->device = CreateNullGfxDevice();
        SetThreadGfxDevice(made->device);
        made->pass = new ShaderPass(kShaderPassNormal);
        ShaderState& state = made->pass->GetState();
        const int32_t src = PropertyNameToId("_ApplyBenchSrcBlend");
        state.GetValues().m_Blend[0].m_SrcBlend = {0.0f, src};
        made->material.SetFloat(src, 5.0f);
        static const uint8_t kCode[] = {1, 2, 3, 4};
        for (int32_t slot : {kShaderStateVertexSlot, kShaderStateFragmentSlot})
        {
            ShaderProgramSet* set = ShaderProgramSet::Create(kMemShader, 1, slot);
            set->AddVariant(new ShaderProgram("ApplyBench", 0, kCode, sizeof(kCode), &made->pass->GetUsedPropertyNames(), ShaderKeywordBits()));
            state.SetStageProgram(slot, set, nullptr);
            set->Release();
        }
        const ShaderParameterSheet* global = &made->context.GetGlobalSheet();
        state.GetOrCreateDeviceStates(0, global, global);
        state.GetOrCreateDeviceStates(kApplyBenchKey, &made->material, global);
        // The first application chooses the variants and makes their device programs.
        made->pass->ApplyPass(kApplyBenchKey, &made->material, made->context, nullptr, nullptr, nullptr, nullptr);
        return made;
    }();
    SetThreadGfxDevice(scene->device);
    return *scene;
}

void ReportApplyBenchAllocations(benchmark::State& state, uint64_t before)
{
    const double calls = double(state.iterations());
    state.counters["allocs/call"] = calls == 0 ? 0.0 : double(GetThreadAllocationCount() - before) / calls;
}

void BM_ApplyPassCacheHit(benchmark::State& state)
{
    ApplyBenchScene& scene = GetApplyBenchScene();
    const uint64_t before = GetThreadAllocationCount();
    for (auto _ : state)
        benchmark::DoNotOptimize(scene.pass->ApplyPass(kApplyBenchKey, &scene.material, scene.context, nullptr, nullptr, nullptr, nullptr));
    ReportApplyBenchAllocations(state, before);
}

void BM_DirectPassDeviceCalls(benchmark::State& state)
{
    ApplyBenchScene& scene = GetApplyBenchScene();
    DirectPassDeviceCalls direct(*scene.pass, kApplyBenchKey, &scene.material, scene.context, nullptr);
    const uint64_t before = GetThreadAllocationCount();
    for (auto _ : state)
    {
        direct.Issue(*scene.device);
        benchmark::ClobberMemory();
    }
    ReportApplyBenchAllocations(state, before);
}

const bool g_ApplyPassRatio = BenchmarkTimesReporter::RegisterRatio("BM_ApplyPassCacheHit/iterations:1000000",
    "BM_DirectPassDeviceCalls/iterations:1000000");
} // namespace

BENCHMARK(BM_ApplyPassCacheHit)->Iterations(1000000);
BENCHMARK(BM_DirectPassDeviceCalls)->Iterations(1000000);
