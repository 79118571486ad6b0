// A shader pass applied through a threaded recording client over the counting device: replaying
// its recorded block (one command, the block's address and the patched values) against recording
// the same pass's calls again (four render states and the shaders with their 20 values). The
// worker thread replays both on the counting device meanwhile; the times are the main thread's.
#include <benchmark/benchmark.h>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/GfxDevice/Benchmarks/BenchmarkShaderParameters.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Interface/GfxDisplayList.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceStates.h"
#include "Runtime/GfxDevice/Programs/GpuProgram.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/GfxDevice/Programs/ShaderStagePrograms.h"
#include "Runtime/GfxDevice/TestSupport/Tests/CountingGfxDevice.h"
#include "Runtime/GfxDevice/threaded/Worker/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/Recording/RecordingGfxDevice.h"

namespace
{
// 6 floats, 10 vectors and 4 matrices, all from the global sheet, so every one is patched.
struct RecordedPassBench
{
    GpuProgramParameters params;
    GpuProgram program;
    ShaderStagePrograms stages;
    ShaderParameterSheet global;

    RecordedPassBench()
    {
        AddBenchmarkShaderParameters("_RecordedPassBench", params, global);
        program.SetKind(0);
        stages.programs[0] = &program;
        stages.parameters[0] = &params;
    }
};

// A threaded client whose worker replays onto a counting device; the client is the thread's device.
struct ThreadedCountingClient
{
    ThreadedCountingClient()
    {
        client = new RecordingGfxDevice(kMemGfxDevice, kRecordingGfxDeviceThreadedFlag, kRecordingGfxDeviceMainQueueSize);
        client->SetWorker(new GfxDeviceWorker(client->GetMainQueue()), false);
        GfxDevice* real = new CountingGfxDevice();
        client->GetWorker()->SetRealDevice(real);
        client->SetRealDevice(real);
        previous = GetGfxDevice();
        SetThreadGfxDevice(client);
        client->GetWorker()->StartThread();
        blend = client->CreateBlendState(GfxBlendState());
        depth = client->CreateDepthState(GfxDepthState());
        stencil = client->CreateStencilState(GfxStencilState());
        raster = client->CreateRasterState(GfxRasterState());
    }
    ~ThreadedCountingClient()
    {
        delete client;
        SetThreadGfxDevice(previous);
    }

    void ApplyPass(RecordedPassBench& pass)
    {
        client->SetBlendState(blend);
        client->SetDepthState(depth);
        client->SetStencilState(stencil, 0);
        client->SetRasterState(raster);
        client->SetShadersMainThread(pass.stages, nullptr, &pass.global);
    }

    RecordingGfxDevice* client = nullptr;
    GfxDevice* previous = nullptr;
    const DeviceBlendState* blend = nullptr;
    const DeviceDepthState* depth = nullptr;
    const DeviceStencilState* stencil = nullptr;
    const DeviceRasterState* raster = nullptr;
};

void BM_ReplayRecordedPass(benchmark::State& state)
{
    RecordedPassBench pass;
    ThreadedCountingClient device;
    device.client->BeginRecording();
    device.ApplyPass(pass);
    GfxDisplayList* block = nullptr;
    if (!device.client->EndRecording(&block, &pass.global) || block == nullptr)
    {
        state.SkipWithError("the pass could not be recorded");
        return;
    }
    for (auto _ : state)
        block->Call(&pass.global);
    block->Release();
}

void BM_RecordPassAgain(benchmark::State& state)
{
    RecordedPassBench pass;
    ThreadedCountingClient device;
    for (auto _ : state)
        device.ApplyPass(pass);
}

const bool s_RecordedPassRatio = BenchmarkTimesReporter::RegisterRatio("BM_ReplayRecordedPass", "BM_RecordPassAgain");
} // namespace

BENCHMARK(BM_ReplayRecordedPass);
BENCHMARK(BM_RecordPassAgain);
