// SetRenderTargets with the target set that is already active against its peer, a bare compare
// of the request's surfaces, counts and levels with the active ones, on the GL device over the
// program's offscreen context in the same run. A repeated request must cost the signature compare
// alone: the benchmark counts framebuffer binds and creations and fails when any reached GL.
#include <benchmark/benchmark.h>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/GfxDevice/RenderPasses/RenderPassSetup.h"
#include "Runtime/GfxDevice/Textures/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/Device/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Benchmarks/GLBenchmarkDevice.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLCallCounter.h"

namespace
{
struct TargetBenchmarkDevice
{
    GfxDeviceGLES* device = nullptr;
    RenderSurface* color = nullptr;
    RenderSurface* depth = nullptr;
};

TargetBenchmarkDevice* GetTargetBenchmarkDevice()
{
    static TargetBenchmarkDevice s_Device;
    if (s_Device.device == nullptr)
    {
        s_Device.device = GetGLBenchmarkDevice();
        if (s_Device.device == nullptr)
            return nullptr;
        s_Device.color = s_Device.device->CreateRenderColorSurface(s_Device.device->CreateTextureID(), 64, 64, 1, 1, 2, 0, 0);
        s_Device.depth = s_Device.device->CreateRenderDepthSurface(0, 64, 64, 1, 2, 2, 0);
    }
    return &s_Device;
}

RenderTargetSetup BenchmarkTargets(const TargetBenchmarkDevice& device)
{
    RenderTargetSetup setup;
    setup.color[0] = device.color;
    setup.depth = device.depth;
    setup.colorCount = 1;
    return setup;
}

void BM_SetRenderTargetsUnchanged(benchmark::State& state)
{
    TargetBenchmarkDevice* device = GetTargetBenchmarkDevice();
    if (device == nullptr)
    {
        state.SkipWithError("no GL device on the offscreen context");
        return;
    }
    RenderTargetSetup setup = BenchmarkTargets(*device);
    device->device->SetRenderTargets(setup);
    device->device->BeforeDrawCall();
    GLApiWrapper& gl = device->device->GetApi();
    GLCallCounter<&GLApiWrapper::glBindFramebuffer> binds(gl);
    GLCallCounter<&GLApiWrapper::glGenFramebuffers> creations(gl);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(setup);
        device->device->SetRenderTargets(setup);
    }
    const int64_t calls = binds.Count() + creations.Count();
    state.counters["glCalls"] = static_cast<double>(calls);
    if (calls != 0)
        state.SkipWithError("an unchanged SetRenderTargets reached GL");
}

// The peer: the request's targets compared field by field with a copy of the active set.
void BM_BareTargetCompare(benchmark::State& state)
{
    TargetBenchmarkDevice* device = GetTargetBenchmarkDevice();
    if (device == nullptr)
    {
        state.SkipWithError("no GL device on the offscreen context");
        return;
    }
    RenderTargetSetup setup = BenchmarkTargets(*device);
    const RenderTargetSetup active = setup;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(setup);
        bool same = setup.colorCount == active.colorCount && setup.depth == active.depth &&
                    setup.mipLevel == active.mipLevel && setup.cubeFace == active.cubeFace &&
                    setup.depthSlice == active.depthSlice;
        for (int32_t i = 0; same && i < setup.colorCount; ++i)
            same = setup.color[i] == active.color[i];
        benchmark::DoNotOptimize(same);
    }
}

BENCHMARK(BM_SetRenderTargetsUnchanged);
BENCHMARK(BM_BareTargetCompare);
const bool kTargetRatio = BenchmarkTimesReporter::RegisterRatio("BM_SetRenderTargetsUnchanged", "BM_BareTargetCompare");
} // namespace
