// The render manager's cost per camera against its plain peer in the same run, on the null device:
// an empty scene of 1, 2, 4 and 8 full-view screen cameras rendered by RenderManager::RenderCameras
// (the stack building, the stack state, binding each camera's target and clearing it), in
// microseconds per camera, against the same number of scissored clears issued directly through
// the device. The ratio is the overhead the manager adds to the clears themselves.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Core/Benchmarks/EngineBenchmarkMain.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Geometry/RectRounding.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderSurfaceRegistry.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTargetBinding.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"

namespace
{
constexpr int32_t kCameraBenchWidth = 1920;
constexpr int32_t kCameraBenchHeight = 1080;

// The null device as the main device, the pool, the surface registry and the render manager, for
// the benchmark's lifetime; cameras are made per benchmark.
struct CameraBenchWorld
{
    CameraBenchWorld()
    {
        device = CreateNullGfxDevice();
        previous = GetGfxDevice();
        SetGfxDevice(device);
        CreateRenderSurfaceRegistry();
        CreateTempRenderTexturePool();
        CreateRenderManager();
        SetRenderTargetScreenSizeOverride(kCameraBenchWidth, kCameraBenchHeight);
    }
    ~CameraBenchWorld()
    {
        for (Camera* camera : cameras)
        {
            GetRenderManager()->RemoveCamera(camera);
            DestroyObjectInstance(camera);
        }
        ClearRenderTargetScreenSizeOverride();
        GetTempRenderTexturePool()->DestroyAll();
        SetGfxDevice(previous);
        delete device;
    }
    void AddCameras(int32_t count)
    {
        for (int32_t index = 0; index < count; ++index)
        {
            Camera* camera = static_cast<Camera*>(CreateObjectOfType(Camera::GetClassTypeRecord()));
            camera->Reset();
            camera->SetClearFlags(2);
            camera->SetHDR(false);
            camera->SetAllowMSAA(false);
            camera->SetDepth(float(index));
            camera->SetEnabled(true);
            GetRenderManager()->AddCamera(camera);
            cameras.push_back(camera);
        }
    }

    NullGfxDevice* device = nullptr;
    GfxDevice* previous = nullptr;
    std::vector<Camera*> cameras;
};

void BM_RenderManagerCameras(benchmark::State& state)
{
    CameraBenchWorld world;
    const int32_t count = int32_t(state.range(0));
    world.AddCameras(count);
    RenderManager& manager = *GetRenderManager();
    for (auto _ : state)
    {
        manager.RenderCameras(0);
        benchmark::ClobberMemory();
    }
    state.counters["time/camera"] = benchmark::Counter(double(count) * double(state.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}

void BM_DirectClears(benchmark::State& state)
{
    CameraBenchWorld world;
    const int32_t count = int32_t(state.range(0));
    GfxDevice& device = *world.device;
    const RectInt window {0, 0, kCameraBenchWidth, kCameraBenchHeight};
    const ColorRGBAf color(0.2f, 0.3f, 0.5f, 1.0f);
    for (auto _ : state)
    {
        for (int32_t index = 0; index < count; ++index)
        {
            device.SetViewport(window);
            device.SetScissorRect(window);
            device.Clear(7, color, 1.0f, 0);
            device.DisableScissor();
        }
        benchmark::ClobberMemory();
    }
    state.counters["time/camera"] = benchmark::Counter(double(count) * double(state.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}

class CameraOverheadReporter : public BenchmarkTimesReporter
{
protected:
    void PrintRatios() override
    {
        for (const char* count : {"1", "2", "4", "8"})
        {
            const std::string engine = std::string("BM_RenderManagerCameras/") + count;
            const std::string peer = std::string("BM_DirectClears/") + count;
            PrintRatio(engine, TimeByPrefix(engine), peer, TimeByPrefix(peer));
        }
    }
};
} // namespace

BENCHMARK(BM_RenderManagerCameras)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectClears)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    return RunEngineBenchmarks<CameraOverheadReporter>(argc, argv, [] { EnsureAllClassesRegistered(); });
}
