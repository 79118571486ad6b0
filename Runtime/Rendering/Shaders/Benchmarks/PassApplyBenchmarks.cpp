// Applying a pass whose device states are cached and whose variants were chosen before (one
// keyword-set hash, one read lock and a few probes per stage, a search of the state cache and
// four state sets) against the same device calls issued directly (the programs bound with their
// values prepared from the sheets), on the null device. Each also reports its allocations per
// call, which should be 0.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GlobalShaderState.h"
#include "Runtime/GfxDevice/GpuProgramValueStream.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/ShaderParameterSheet.h"
#include "Runtime/GfxDevice/ShaderStagePrograms.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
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
    ShaderProgram* programs[kShaderStateStageCount] = {};
    scene.pass->ApplyPass(kApplyBenchKey, &scene.material, scene.context, nullptr, nullptr, programs, nullptr);
    ShaderStagePrograms stages;
    for (int32_t slot = 0; slot < kShaderStateStageCount; ++slot)
    {
        if (programs[slot] != nullptr)
        {
            stages.programs[slot] = programs[slot]->GetGpuProgramAtomic();
            stages.parameters[slot] = programs[slot]->GetParameters();
        }
    }
    const DeviceStateSet entry = *scene.pass->GetState().GetDeviceStates().Find(kApplyBenchKey);
    NullGfxDevice& device = *scene.device;
    const ShaderParameterSheet* global = &scene.context.GetGlobalSheet();
    // A caller of the device binds programs with their values, prepared from the two sheets into
    // a buffer of its own, as every draw must.
    alignas(16) uint8_t valueBytes[2048];
    const uint64_t before = GetThreadAllocationCount();
    for (auto _ : state)
    {
        device.IncrementSetPassCalls();
        dynamic_array<uint8_t> values(kMemTempAlloc);
        values.assign_external(valueBytes, sizeof(valueBytes));
        values.resize_uninitialized(0);
        size_t starts[kShaderStateStageCount] = {};
        for (int32_t slot = 0; slot < kShaderStateStageCount; ++slot)
        {
            starts[slot] = values.size();
            if (stages.programs[slot] != nullptr && stages.parameters[slot] != nullptr)
                WriteValues(*stages.parameters[slot], &scene.material, global, values, 0, nullptr, nullptr, &device.GetBuiltinParamValues());
        }
        PreparedShaderValues prepared;
        for (int32_t slot = 0; slot < kShaderStateStageCount; ++slot)
        {
            const size_t end = slot + 1 < kShaderStateStageCount ? starts[slot + 1] : values.size();
            if (end != starts[slot])
            {
                prepared.values[slot] = values.data() + starts[slot];
                prepared.sizes[slot] = uint32_t(end - starts[slot]);
            }
        }
        device.SetShadersThreadable(stages, prepared);
        device.ClearTransformChangedBits();
        device.SetBlendState(entry.m_Blend);
        device.SetDepthState(entry.m_Depth);
        device.SetRasterState(entry.m_Raster);
        device.SetStencilState(entry.m_Stencil, 0);
        benchmark::ClobberMemory();
    }
    ReportApplyBenchAllocations(state, before);
}

const bool g_ApplyPassRatio = BenchmarkTimesReporter::RegisterRatio("BM_ApplyPassCacheHit/iterations:1000000",
    "BM_DirectPassDeviceCalls/iterations:1000000");
} // namespace

BENCHMARK(BM_ApplyPassCacheHit)->Iterations(1000000);
BENCHMARK(BM_DirectPassDeviceCalls)->Iterations(1000000);
