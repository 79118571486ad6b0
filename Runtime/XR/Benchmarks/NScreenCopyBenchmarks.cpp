// The NScreen bridge's frame on the GL device over the program's offscreen context: a 1280 x 720
// window (a render target of that size, active) read back into a host's segment with every alpha
// set opaque, against glReadPixels of the same target into memory alone. Ratio after the table
// (printed by XRDeviceBenchmarks.cpp's reporter):
//   "ratio BM_NScreenWindowCopy / BM_GLReadPixelsWindow: R"
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <vector>

#include "Runtime/GfxDevice/opengles/Benchmarks/GLBenchmarkDevice.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Loop/FrameScreenServices.h"
#include "Runtime/Rendering/Core/Benchmarks/CoreBenchmarkRenderTexture.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderSurfaceRegistry.h"
#include "Runtime/Rendering/Textures/Texture.h"
#include "Runtime/XR/Benchmarks/XRBenchmarkGL.h"
#include "Runtime/XR/NScreen/NScreenBridge.h"
#include "Runtime/XR/NScreen/NScreenSharedMem.h"

namespace
{
constexpr int32_t kNScreenBenchWidth = 1280;
constexpr int32_t kNScreenBenchHeight = 720;

class NScreenBenchScreen : public FrameScreenServices
{
public:
    int32_t GetScreenWidth() const override { return kNScreenBenchWidth; }
    int32_t GetScreenHeight() const override { return kNScreenBenchHeight; }
};

// The window as an active 1280 x 720 target on the GL device, made once.
RenderTexture* NScreenBenchWindow()
{
    GfxDeviceGLES* device = XRBenchmarkHasGL() ? GetGLBenchmarkDevice() : nullptr;
    if (device == nullptr)
        return nullptr;
    SetThreadGfxDevice(device);
    SetExecutingGfxDevice(device);
    static RenderTexture* s_Window = []() -> RenderTexture* {
        Texture::InitializeClass();
        CreateRenderSurfaceRegistry();
        return MakeCoreBenchmarkRenderTexture(kNScreenBenchWidth, kNScreenBenchHeight, 0);
    }();
    if (s_Window != nullptr)
        RenderTexture::SetActive(s_Window);
    return s_Window;
}

void BM_NScreenWindowCopy(benchmark::State& state)
{
    if (NScreenBenchWindow() == nullptr)
    {
        state.SkipWithError("no GL device with a 1280 x 720 target on the offscreen context");
        return;
    }
    const int32_t screenId = 800000 + static_cast<int32_t>(getpid()) % 100000;
    NScreenSharedMem host(FormatString("%s%d", kNScreenSegmentPrefix, screenId), kNScreenPixelAreaSize, true);
    if (!host.Open())
    {
        state.SkipWithError("no host segment");
        return;
    }
    host.GetHeader()->width = kNScreenBenchWidth;
    host.GetHeader()->height = kNScreenBenchHeight;
    host.GetHeader()->mouseButtonState = NScreenSegmentHeader::kButtonNothing;
    NScreenBenchScreen screen;
    SetFrameScreenServices(&screen);
    NScreenBridge* bridge = static_cast<NScreenBridge*>(CreateObjectOfType(NScreenBridge::GetClassTypeRecord()));
    if (bridge == nullptr || !bridge->Connect(screenId))
    {
        state.SkipWithError("the bridge did not connect");
    }
    else
    {
        for (auto _ : state)
        {
            bridge->Update();
            benchmark::DoNotOptimize(host.GetPixels()[3]);
        }
    }
    if (bridge != nullptr)
        DestroyObjectInstance(bridge);
    SetFrameScreenServices(nullptr);
}

void BM_GLReadPixelsWindow(benchmark::State& state)
{
    if (NScreenBenchWindow() == nullptr)
    {
        state.SkipWithError("no GL device with a 1280 x 720 target on the offscreen context");
        return;
    }
    GfxDeviceGLES* device = GetGLBenchmarkDevice();
    GLApiWrapper& gl = device->GetApi();
    std::vector<uint8_t> pixels(kNScreenPixelAreaSize);
    // One read-back through the device binds the target as the bridge's does; then GL alone reads
    // it, through the read binding the device's read-back sets for its own call.
    device->CaptureScreenshot(0, 0, kNScreenBenchWidth, kNScreenBenchHeight, pixels.data());
    const GLObjectHandle rememberedRead = gl.GetBoundFramebuffer(kGLReadFramebuffer);
    gl.BindFramebuffer(kGLReadFramebuffer, gl.GetBoundFramebuffer(kGLDrawFramebuffer));
    gl.glReadPixels(0, 0, kNScreenBenchWidth, kNScreenBenchHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    if (gl.glGetError() != GL_NO_ERROR)
        state.SkipWithError("glReadPixels of the target failed");
    else
    {
        for (auto _ : state)
        {
            gl.glReadPixels(0, 0, kNScreenBenchWidth, kNScreenBenchHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            benchmark::DoNotOptimize(pixels.data());
        }
    }
    gl.BindFramebuffer(kGLReadFramebuffer, rememberedRead);
}
} // namespace

BENCHMARK(BM_NScreenWindowCopy)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_GLReadPixelsWindow)->Unit(benchmark::kMicrosecond)->UseRealTime();
