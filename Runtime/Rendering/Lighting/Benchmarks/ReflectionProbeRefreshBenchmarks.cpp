// A real-time probe's refresh step on the main thread, on the null device: one face queued and
// run by the manager's queue (the step, the pool look-up of the probe's rented targets, the
// capture set-up and the face's render by the hidden capture camera), against the same face
// rendered into the same cube through the camera path alone (RenderToCubemap with that camera).
// The ratio is what the refresh machinery adds to the face render. An iteration is one frame (the
// device's transient geometry starts a frame, as the frame loop has it). Each also counts the heap
// allocations of its loop after the warm-up, per step.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Geometry/TransientGeometryBuffer.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/GameObject/ActiveGameObjectLists.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Rendering/Core/Benchmarks/CoreBenchmarkBuiltinResources.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Camera/RenderToCubemap.h"
#include "Runtime/Rendering/Lighting/Probes/ReflectionProbe.h"
#include "Runtime/Rendering/Lighting/ReflectionProbeCapture.h"
#include "Runtime/Rendering/Lighting/ReflectionProbes.h"
#include "Runtime/Rendering/Meshes/VertexLayout.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderSurfaceRegistry.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"

namespace
{
constexpr int32_t kRefreshBenchFaceMask = 1;
constexpr int32_t kRefreshBenchWarmUpSteps = 4;

/// The null device with cube rendering and no render-texture mips (nothing to filter), the
/// built-in shaders a face copy needs, the render manager, a quality level with real-time probes
/// on, and one listed real-time probe whose targets stay rented between steps; made once for the
/// program.
struct RefreshBenchWorld
{
    explicit RefreshBenchWorld(benchmark::State& state)
    {
        SetGfxDevice(CreateNullGfxDevice());
        resources = std::make_unique<CoreBenchmarkBuiltinResources>(state);
        ResolveStaticVertexLayouts();
        GetGpuCapabilities().supportsRenderToCubemap = true;
        GetGpuCapabilities().supportsRenderTextureMips = false;
        CreateRenderSurfaceRegistry();
        CreateTempRenderTexturePool();
        CreateRenderManager();
        SetWorldPlaying(true);
        CreateActiveGameObjectLists();
        CreateReflectionProbes();
        quality = static_cast<QualitySettings*>(CreateObjectOfType(QualitySettings::GetClassTypeRecord()));
        quality->Reset();
        quality->SetAntiAliasing(1);
        quality->SetRealtimeReflectionProbes(true);
        GetGlobalManagerTable().instances[kGlobalManagerQualitySettings] = quality;
        GameObject& gameObject = CreateGameObject("Probe", {"Transform", "ReflectionProbe"});
        probe = static_cast<ReflectionProbe*>(FindComponentOfType(gameObject, *ReflectionProbe::GetClassTypeRecord()));
        probe->SetResolution(64);
        probe->GetSettings().m_HDR = false;
        probe->SetRefreshMode(kReflectionProbeRefreshScriptOnly);
        probe->SetMode(kReflectionProbeRealtime);
    }

    std::unique_ptr<CoreBenchmarkBuiltinResources> resources;
    QualitySettings* quality = nullptr;
    ReflectionProbe* probe = nullptr;
};

/// Null when the built-in resources could not be made (the benchmark is then skipped).
RefreshBenchWorld* GetRefreshBenchWorld(benchmark::State& state)
{
    static RefreshBenchWorld* world = new RefreshBenchWorld(state);
    if (!world->resources->Ready())
    {
        state.SkipWithError("the built-in resources could not be made");
        return nullptr;
    }
    return world;
}

/// The frame loop's start of a frame for the device's transient geometry, which a face's copy draws.
void BeginRefreshBenchFrame()
{
    GetGfxDevice()->BeginTransientGeometryFrame(AdvanceMainThreadFrame());
}

void CountAllocationsPerStep(benchmark::State& state, uint64_t before)
{
    state.counters["allocations/step"] =
        double(GetThreadAllocationCount() - before) / double(state.iterations() > 0 ? state.iterations() : 1);
}

void BM_ReflectionProbeRefreshStep(benchmark::State& state)
{
    RefreshBenchWorld* world = GetRefreshBenchWorld(state);
    if (world == nullptr)
        return;
    ReflectionProbes& manager = *GetReflectionProbes();
    for (int32_t step = 0; step < kRefreshBenchWarmUpSteps; ++step)
    {
        BeginRefreshBenchFrame();
        manager.ScheduleStep(kProbeStepRenderFaces, *world->probe, kRefreshBenchFaceMask);
        manager.ProcessRefreshQueue();
    }
    const uint64_t before = GetThreadAllocationCount();
    for (auto _ : state)
    {
        BeginRefreshBenchFrame();
        manager.ScheduleStep(kProbeStepRenderFaces, *world->probe, kRefreshBenchFaceMask);
        manager.ProcessRefreshQueue();
        benchmark::ClobberMemory();
    }
    CountAllocationsPerStep(state, before);
}

void BM_ReflectionProbeCameraPathFace(benchmark::State& state)
{
    RefreshBenchWorld* world = GetRefreshBenchWorld(state);
    if (world == nullptr)
        return;
    ReflectionProbes& manager = *GetReflectionProbes();
    // The same cube the steps render into, and the same camera.
    ReflectionProbeCaptureRecord* targets = manager.AcquireTargets(*world->probe);
    auto* cube = targets != nullptr ? dynamic_cast<RenderTexture*>(FindRegisteredObject(targets->captureTexture)) : nullptr;
    Camera* camera = manager.GetCaptureCamera();
    if (cube == nullptr || camera == nullptr)
    {
        state.SkipWithError("the probe's targets or the capture camera could not be made");
        return;
    }
    for (int32_t step = 0; step < kRefreshBenchWarmUpSteps; ++step)
    {
        BeginRefreshBenchFrame();
        RenderToCubemap(*camera, *cube, kRefreshBenchFaceMask, nullptr, nullptr);
    }
    const uint64_t before = GetThreadAllocationCount();
    for (auto _ : state)
    {
        BeginRefreshBenchFrame();
        RenderToCubemap(*camera, *cube, kRefreshBenchFaceMask, nullptr, nullptr);
        benchmark::ClobberMemory();
    }
    CountAllocationsPerStep(state, before);
}
} // namespace

BENCHMARK(BM_ReflectionProbeRefreshStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReflectionProbeCameraPathFace)->Unit(benchmark::kMicrosecond);
