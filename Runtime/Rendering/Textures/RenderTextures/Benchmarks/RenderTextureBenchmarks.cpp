// Render textures against their peers in the same run:
//   - the temporary pool: 1,000 frames of 50 GetTempBuffer / ReleaseTempBuffer pairs over ten
//     descriptors on the null device, in microseconds per frame; the counter "creations" is the
//     number of textures the pool made after the warm-up frame, which must be 0;
//   - the surface registry's lookup against std::unordered_map::find over the same 64 surface
//     pointers (nanoseconds per lookup).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <unordered_map>
#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/GfxDevice/RenderPasses/RenderSurface.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/Startup/CommandLine.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/Types/RegisterAllClasses.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderSurfaceRegistry.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"

namespace
{
constexpr int kFrames = 1000;
constexpr int kRequestsPerFrame = 50;

// Request i picks the side from i % 5 and the height divisor from (i / 5) % 2 + 1, which gives ten
// sizes, each asked for five times a frame. Request 7 takes side 256 and divisor 2, so 256 x 128.
// Every texture goes back before the next request, so one pooled texture per size can serve the
// whole frame.
void RunPoolFrame(TempRenderTexturePool& pool)
{
    static const int32_t sides[5] = {64, 128, 256, 512, 1024};
    for (int request = 0; request < kRequestsPerFrame; ++request)
    {
        RenderTextureDescriptor desc;
        desc.width = sides[request % 5];
        desc.height = sides[request % 5] / ((request / 5) % 2 + 1);
        desc.depthFormat = 2;
        RenderTexture* texture = pool.GetTempBuffer(desc);
        benchmark::DoNotOptimize(texture);
        pool.ReleaseTempBuffer(texture);
    }
    pool.ReleaseUnused(15);
}

void BM_TempPoolThousandFrames(benchmark::State& state)
{
    TempRenderTexturePool& pool = *GetTempRenderTexturePool();
    // This frame runs outside the timed loop, so the textures made here are already in the warm
    // count and the later difference shows only creations in the steady state.
    RunPoolFrame(pool);
    const int32_t warm = pool.GetCreatedCount();
    for (auto _ : state)
        for (int frame = 0; frame < kFrames; ++frame)
            RunPoolFrame(pool);
    state.counters["creations"] = double(pool.GetCreatedCount() - warm);
    // The inverted rate is elapsed time over frames, in seconds: 2 ms per iteration of 1,000
    // frames gives 0.000002, which the console prints with a micro suffix.
    state.counters["us_per_frame"] =
        benchmark::Counter(double(state.iterations()) * kFrames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
            benchmark::Counter::kIs1000);
}

// Static and never resized, so both lookup benchmarks use the same 64 addresses as keys.
std::vector<RenderSurface>& Surfaces()
{
    static std::vector<RenderSurface> surfaces(64);
    return surfaces;
}

void BM_RegistryFind(benchmark::State& state)
{
    std::vector<RenderSurface>& surfaces = Surfaces();
    // The surface's own address doubles as the texture pointer, since the loop below uses only the
    // pointer value it gets back.
    for (RenderSurface& surface : surfaces)
        RegisterRenderSurface(&surface, reinterpret_cast<RenderTexture*>(&surface));
    size_t index = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(FindRenderTextureForSurface(&surfaces[index]));
        // Wraps 63 + 1 to 0. The mask works only while the surface count is 64, so the two change
        // together.
        index = (index + 1) & 63;
    }
    // The function runs again for each repetition, and the surfaces are registered anew each time.
    for (RenderSurface& surface : surfaces)
        UnregisterRenderSurface(&surface);
}

void BM_UnorderedMapFind(benchmark::State& state)
{
    std::vector<RenderSurface>& surfaces = Surfaces();
    std::unordered_map<const RenderSurface*, RenderTexture*> map;
    for (RenderSurface& surface : surfaces)
        map[&surface] = reinterpret_cast<RenderTexture*>(&surface);
    size_t index = 0;
    for (auto _ : state)
    {
        // The result is dereferenced without a check against end(), because every key looked up
        // was inserted above.
        benchmark::DoNotOptimize(map.find(&surfaces[index])->second);
        index = (index + 1) & 63;
    }
}
} // namespace

BENCHMARK(BM_TempPoolThousandFrames)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_RegistryFind)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_UnorderedMapFind)->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    StoreCommandLine(argc, argv);
    MemoryManager::InitializeMainThreadAllocators();
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    RegisterAllClasses();
    GetTypeRegistry()->InitializeTypeIndices();
    CreateGpuCapabilities();
    FillNullGpuCapabilities(GetGpuCapabilities());
    GfxDevice* device = CreateNullGfxDevice();
    SetGfxDevice(device);
    CreateRenderSurfaceRegistry();
    CreateTempRenderTexturePool();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // Pooled textures go first, while the registry and the device still exist. The byte count is
    // then read before the device is deleted, so anything other than 0 points to a texture that
    // outlived the pool.
    GetTempRenderTexturePool()->DestroyAll();
    DestroyTempRenderTexturePool();
    DestroyRenderSurfaceRegistry();
    std::printf("render-texture bytes left on the device: %llu\n",
        static_cast<unsigned long long>(device->GetFrameStats().renderTextureBytes));
    SetGfxDevice(nullptr);
    delete device;
    return 0;
}
