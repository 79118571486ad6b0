// The temporaries of one command buffer over 1,000 frames on the null device: each frame executes
// a buffer that takes two temporaries, clears one, releases both, and cleans up, then ages the
// pool as the frame end does. One iteration is 1,000 frames; the counter "creations" is the number of
// textures the pool made after the warm-up frame, and must be 0 (the run is an error otherwise);
// "per_frame" is the time of one frame.
#include <benchmark/benchmark.h>

#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Rendering/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderSurfaceRegistry.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"

namespace
{
constexpr int kTempRTBenchFrames = 1000;

void RunTempRTBenchFrame(RenderingCommandBuffer& buffer, TempRenderTexturePool& pool)
{
    RenderNodeQueue queue;
    buffer.Execute(GetGlobalShaderState(), queue, 0, nullptr);
    buffer.CleanupAfterExecution();
    queue.Cleanup();
    pool.ReleaseUnused(15);
}

// The null device this benchmark runs on, made once and made current for each run.
void StartTempRTBenchNullDevice()
{
    static NullGfxDevice* s_Device = [] {
        FillNullGpuCapabilities(GetGpuCapabilities());
        return CreateNullGfxDevice();
    }();
    SetGfxDevice(s_Device);
    SetExecutingGfxDevice(s_Device);
}

void BM_TemporaryRTFrames(benchmark::State& state)
{
    StartTempRTBenchNullDevice();
    CreateRenderSurfaceRegistry();
    CreateTempRenderTexturePool();
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
    buffer->SetName("Temporaries per frame");
    const int32_t color = PropertyNameToId("_TempRTBenchColor");
    const int32_t half = PropertyNameToId("_TempRTBenchHalf");
    buffer->GetTemporaryRTByArgs(color, 256, 256, 0, 2, 0, 0, 1, false, 0);
    buffer->GetTemporaryRTByArgs(half, 128, 128, 0, 0, 1, 0, 1, false, 0);
    RenderTargetIdentifier target;
    target.nameID = color;
    buffer->SetRenderTarget_Single(target, 0, -1, 0);
    buffer->ClearRenderTarget(7, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 0, 1.0f);
    buffer->ReleaseTemporaryRT(half);
    buffer->ReleaseTemporaryRT(color);

    RunTempRTBenchFrame(*buffer, *pool);
    const int32_t warm = pool->GetCreatedCount();
    for (auto _ : state)
        for (int frame = 0; frame < kTempRTBenchFrames; ++frame)
            RunTempRTBenchFrame(*buffer, *pool);
    const int32_t creations = pool->GetCreatedCount() - warm;
    state.counters["creations"] = double(creations);
    state.counters["per_frame"] = benchmark::Counter(double(state.iterations()) * kTempRTBenchFrames,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
    buffer->Release();
    pool->DestroyAll();
    DestroyTempRenderTexturePool();
    DestroyRenderSurfaceRegistry();
    if (creations != 0)
        state.SkipWithError("the pool made textures after the warm-up frame");
}
} // namespace

BENCHMARK(BM_TemporaryRTFrames)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
