// The main thread's cost of a screenshot (the pending request captured from the back buffer and
// handed to the store thread, whose PNG writing is waited for outside the timing) against a plain
// glReadPixels of the same 640 x 480 back buffer, on the GL device over llvmpipe's offscreen
// context.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "Platform/Linux/Program/LinuxGLDisplayServices.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Textures/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/GfxDevice/opengles/Context/GLContextLevel.h"
#include "Runtime/GfxDevice/opengles/Context/GLDisplayServices.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLTypes.h"
#include "Runtime/GfxDevice/opengles/Device/GfxDeviceGLES.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/Types/RegisterAllClasses.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Player/Loop/FrameScreenServices.h"
#include "Runtime/Rendering/Images/ScreenCapture.h"

namespace
{
// The screen services, the offscreen window and the plain read all take their size from these two
// constants, so both benchmarks cover the same pixels.
constexpr int32_t kCaptureBenchmarkWidth = 640;
constexpr int32_t kCaptureBenchmarkHeight = 480;

class CaptureBenchmarkScreen final : public FrameScreenServices
{
public:
    int32_t GetScreenWidth() const override { return kCaptureBenchmarkWidth; }
    int32_t GetScreenHeight() const override { return kCaptureBenchmarkHeight; }
};

// Stays null when any step of the start fails, which is what makes both benchmarks skip.
GfxDeviceGLES* s_CaptureGLDevice = nullptr;

// The engine core, the classes, the file system and the GL device, made on first use and kept.
GfxDeviceGLES* GetCaptureBenchmarkDevice()
{
    // The static initializer runs the start once per process. Every path returns true, so a failed
    // start is not tried again; the device pointer alone tells success from failure.
    static bool started = [] {
        MemoryManager::InitializeMainThreadAllocators();
        RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
        RegisterAllClasses();
        GetTypeRegistry()->InitializeTypeIndices();
        CreateFileSystem();
        // Static, like the display below, because its address is registered and used long after
        // this lambda has returned.
        static CaptureBenchmarkScreen screen;
        SetFrameScreenServices(&screen);
        static LinuxGLDisplayServices display;
        SDL_Window* window = StartOffscreenGLDisplayForTesting(kCaptureBenchmarkWidth, kCaptureBenchmarkHeight);
        if (window == nullptr)
            return true;
        display.SetWindow(window);
        display.SetGLContextLevel(kGLContextLevelCore45);
        SetGLDisplayServices(&display);
        GLDisplayContext* master = display.GetMasterGraphicsContext();
        if (master == nullptr)
            return true;
        // The context is made current and activated before the device is created, since GL calls
        // need a current context on the calling thread.
        display.SetCurrentGraphicsContext(master);
        if (!display.ActivateGLContext(master, true))
            return true;
        CreateTextureIdMap();
        s_CaptureGLDevice = CreateGfxDeviceGLES(17);
        if (s_CaptureGLDevice != nullptr)
        {
            SetGfxDevice(s_CaptureGLDevice);
            SetExecutingGfxDevice(s_CaptureGLDevice);
        }
        return true;
    }();
    (void)started;
    // Outside the one-time start, so the message appears on each call that finds no device.
    if (s_CaptureGLDevice == nullptr)
        std::fprintf(stderr, "No offscreen GL context: the screenshot benchmarks are skipped\n");
    return s_CaptureGLDevice;
}

void BM_ScreenshotMainThread(benchmark::State& state)
{
    if (GetCaptureBenchmarkDevice() == nullptr)
    {
        state.SkipWithError("no GL device");
        return;
    }
    const core::string path("/tmp/quelt-screenshot-benchmark.png");
    for (auto _ : state)
    {
        // The request and its processing run back to back on this thread, and only these two calls
        // are timed.
        RequestScreenshot(path, 0);
        ProcessPendingScreenshot();
        state.PauseTiming();
        // Waiting here lets each pass begin with the previous screenshot stored; otherwise a
        // backlog could leak into the next pass's time. The clock is stopped meanwhile.
        WaitForScreenshotStore();
        state.ResumeTiming();
    }
    // The last pass has already waited for the store, so the file is no longer being written when
    // it is removed.
    std::remove(path.c_str());
}
BENCHMARK(BM_ScreenshotMainThread)->Unit(benchmark::kMicrosecond);

void BM_ScreenshotPlainReadPixels(benchmark::State& state)
{
    GfxDeviceGLES* device = GetCaptureBenchmarkDevice();
    if (device == nullptr)
    {
        state.SkipWithError("no GL device");
        return;
    }
    // Allocated once before the loop, so the figure holds the read alone and no allocation.
    std::vector<uint8_t> pixels(size_t(kCaptureBenchmarkWidth) * kCaptureBenchmarkHeight * 4);
    for (auto _ : state)
    {
        // A row is 640 * 4 = 2560 bytes, a multiple of every GL pack alignment (1, 2, 4, 8), so no
        // padding is added and the 480 rows fill exactly the vector's 1228800 bytes.
        device->GetApi().glReadPixels(
            0, 0, kCaptureBenchmarkWidth, kCaptureBenchmarkHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_ScreenshotPlainReadPixels)->Unit(benchmark::kMicrosecond);
} // namespace
