// The XR device's cost per frame. The five frame steps the player-loop hooks run on the mock
// display ("split", with its eye textures) against the same five calls into empty functions; and
// a frame's drain in synchronisation mode 1 (wait for the graphics thread at the end of the frame)
// against mode 2 (insert a fence after the frame, wait for it after the next LateUpdate), on the
// threaded client in front of the tracing device. Ratios after the table:
//   "ratio BM_XRFrameSteps / BM_EmptyFrameSteps: R"   (aim: the five steps together below 0.1 ms)
//   "ratio BM_XRFrameSyncMode1 / BM_XRFrameSyncMode2: R"
// The eye copy on the GL device is in XREyeCopyBenchmarks.cpp, input tracking's node update in
// XRTrackingBenchmarks.cpp, the NScreen window copy in NScreenCopyBenchmarks.cpp; this program's
// main opens the offscreen GL context the copies run on.
#include <benchmark/benchmark.h>

#include <memory>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/GfxDevice/opengles/Benchmarks/GLBenchmarkMain.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/Tests/GpuCapabilitiesPresets.h"
#include "Runtime/GfxDevice/threaded/TestSupport/Tests/ClientOverTracingDevice.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Rendering/Textures/Texture.h"
#include "Runtime/XR/Benchmarks/XRBenchmarkGL.h"
#include "Runtime/XR/Device/VRDevice.h"
#include "Runtime/XR/Devices/BuiltinVRDevices.h"
#include "Runtime/XR/Devices/VRDeviceRegistry.h"

namespace
{
// The mock display's definition, registered once with build settings that enable it.
const QueltVRDeviceDefinition* XRBenchMockDefinition()
{
    static const QueltVRDeviceDefinition* s_Definition = [] {
        FillGlobalManagerTableTypes();
        BuildSettings* settings = static_cast<BuildSettings*>(CreateObjectOfType(BuildSettings::GetClassTypeRecord()));
        BuildSettings::Contents contents;
        contents.enabledVRDevices.push_back(core::string("split"));
        settings->SetContents(contents);
        SetGlobalManagerByIndex(kGlobalManagerBuildSettings, settings);
        RegisterBuiltinDevices();
        return GetVRDeviceRegistry().FindDeviceDefinition("split");
    }();
    return s_Definition;
}

// A published, active mock display over a client of the tracing device (threaded or not).
struct XRBenchDevice
{
    explicit XRBenchDevice(uint32_t clientFlags, int32_t frameSyncMode) : gfx(clientFlags)
    {
        Texture::InitializeClass();
        GpuCapabilities caps;
        MakeGpuCapabilitiesPreset(GpuCapabilitiesPreset::kLlvmpipeLike, caps);
        GetGpuCapabilities() = caps;
        device = std::make_unique<VRDevice>(XRBenchMockDefinition());
        SetVRDeviceInterface(device.get());
        device->Initialise(true);
        device->GetCallbacks().frameSyncMode = frameSyncMode;
    }
    ~XRBenchDevice()
    {
        device->Shutdown();
        SetVRDeviceInterface(nullptr);
        device.reset();
        gfx.Finish();
    }

    ClientOverTracingDevice gfx;
    std::unique_ptr<VRDevice> device;
};

void XRBenchEmptyStep() {}
void (*volatile s_XRBenchEmptySteps[5])() = {
    &XRBenchEmptyStep, &XRBenchEmptyStep, &XRBenchEmptyStep, &XRBenchEmptyStep, &XRBenchEmptyStep};

void BM_EmptyFrameSteps(benchmark::State& state)
{
    for (auto _ : state)
        for (int32_t step = 0; step < 5; ++step)
            s_XRBenchEmptySteps[step]();
}

void BM_XRFrameSteps(benchmark::State& state)
{
    XRBenchDevice bench(0, 2);
    if (!bench.device->GetActive())
    {
        state.SkipWithError("the mock display did not activate");
        return;
    }
    for (auto _ : state)
    {
        VRDeviceInterface& xr = GetVRDeviceInterface();
        xr.FrameUpdateBeforeInput();
        xr.FixedUpdate();
        xr.FrameUpdateAfterLateUpdate();
        xr.EndOfFrame();
        xr.AfterFrame();
    }
}

void BM_XRFrameSync(benchmark::State& state, int32_t frameSyncMode)
{
    XRBenchDevice bench(kRecordingGfxDeviceThreadedFlag, frameSyncMode);
    if (!bench.device->GetActive())
    {
        state.SkipWithError("the mock display did not activate");
        return;
    }
    for (auto _ : state)
    {
        bench.device->FrameUpdateAfterLateUpdate();
        bench.device->EndOfFrame();
        bench.device->AfterFrame();
    }
}

void BM_XRFrameSyncMode1(benchmark::State& state)
{
    BM_XRFrameSync(state, 1);
}

void BM_XRFrameSyncMode2(benchmark::State& state)
{
    BM_XRFrameSync(state, 2);
}

class XRRatioReporter : public BenchmarkTimesReporter
{
protected:
    void PrintRatios() override
    {
        PrintRatio("BM_XRFrameSteps", TimeByPrefix("BM_XRFrameSteps"), "BM_EmptyFrameSteps",
            TimeByPrefix("BM_EmptyFrameSteps"));
        PrintRatio("BM_XRFrameSyncMode1", TimeByPrefix("BM_XRFrameSyncMode1"), "BM_XRFrameSyncMode2",
            TimeByPrefix("BM_XRFrameSyncMode2"));
        PrintRatio("BM_XREyeCopyToDeviceTextures", TimeByPrefix("BM_XREyeCopyToDeviceTextures"),
            "BM_GLCopyImageSubDataSlices", TimeByPrefix("BM_GLCopyImageSubDataSlices"));
        PrintRatio("BM_XRTrackingUpdate", TimeByPrefix("BM_XRTrackingUpdate"), "BM_XRPlainNodeCopy",
            TimeByPrefix("BM_XRPlainNodeCopy"));
        PrintRatio("BM_NScreenWindowCopy", TimeByPrefix("BM_NScreenWindowCopy"), "BM_GLReadPixelsWindow",
            TimeByPrefix("BM_GLReadPixelsWindow"));
    }
};
} // namespace

BENCHMARK(BM_EmptyFrameSteps)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_XRFrameSteps)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_XRFrameSyncMode1)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_XRFrameSyncMode2)->Unit(benchmark::kMicrosecond)->UseRealTime();

bool& XRBenchmarkHasGL()
{
    static bool s_HasGL = false;
    return s_HasGL;
}

int main(int argc, char** argv)
{
    RunGLBenchmarks<XRRatioReporter>(argc, argv, [] { EnsureAllClassesRegistered(); }, XRBenchmarkHasGL(), "eye-copy");
}
