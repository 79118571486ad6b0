// The end-of-frame eye copy on the GL device over the program's offscreen context: stereo path 2
// on a display that takes per-eye textures renders into an engine array whose two slices the eye
// texture manager copies into the display's 1512 x 1680 textures, against the same two copies
// made with glCopyImageSubData directly on the same textures. Each iteration ends with glFinish,
// so the time is the copies' own. Ratio after the table:
//   "ratio BM_XREyeCopyToDeviceTextures / BM_GLCopyImageSubDataSlices: R"
#include <benchmark/benchmark.h>

#include "Runtime/GfxDevice/opengles/Benchmarks/GLBenchmarkDevice.h"
#include "Runtime/GfxDevice/opengles/Textures/TextureGLES.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/Texture.h"
#include "Runtime/XR/Benchmarks/XRBenchmarkGL.h"
#include "Runtime/XR/Devices/VRDeviceCallbacks.h"
#include "Runtime/XR/EyeTextures/VREyeTextureManager.h"

namespace
{
constexpr int32_t kXREyeCopyWidth = 1512;
constexpr int32_t kXREyeCopyHeight = 1680;

// The GL device as the calling thread's and the executing one: the other benchmarks of the program
// put a device of their own there for their run.
GfxDeviceGLES* XREyeCopyDevice()
{
    GfxDeviceGLES* device = XRBenchmarkHasGL() ? GetGLBenchmarkDevice() : nullptr;
    if (device != nullptr)
    {
        SetThreadGfxDevice(device);
        SetExecutingGfxDevice(device);
    }
    return device;
}

// The manager with an engine array beside per-eye device textures, made once on the GL device.
VREyeTextureManager* XREyeCopyManager()
{
    if (XREyeCopyDevice() == nullptr)
        return nullptr;
    static VREyeTextureManager* s_Manager = []() -> VREyeTextureManager* {
        Texture::InitializeClass();
        VRDeviceCallbacks block = {};
        block.supportedLayouts = 1;
        block.eyeTextureWidth = kXREyeCopyWidth;
        block.eyeTextureHeight = kXREyeCopyHeight;
        block.eyeTextureSetCount = 1;
        auto* manager = new VREyeTextureManager();
        manager->SetParameters(4, false, 1);
        manager->SetRequest(block);
        if (!manager->CreateTextures(1.0f) || !manager->UsesSeparateDeviceTextures())
            return nullptr;
        manager->SelectFrameSet(0);
        return manager;
    }();
    return s_Manager;
}

uint32_t XREyeCopyGLName(const RenderTexture* texture)
{
    const TextureGLES* record = texture != nullptr ? FindTextureGLES(texture->GetTextureID()) : nullptr;
    return record != nullptr ? record->glName : 0;
}

void BM_XREyeCopyToDeviceTextures(benchmark::State& state)
{
    VREyeTextureManager* manager = XREyeCopyManager();
    if (manager == nullptr)
    {
        state.SkipWithError("no GL device with eye textures on the offscreen context");
        return;
    }
    GLApiWrapper& gl = GetGLBenchmarkDevice()->GetApi();
    for (auto _ : state)
    {
        manager->CopyToDeviceTextures();
        gl.Submit(1);
    }
}

void BM_GLCopyImageSubDataSlices(benchmark::State& state)
{
    VREyeTextureManager* manager = XREyeCopyManager();
    const VREyeTextureSet* device = manager != nullptr ? manager->GetCurrentDeviceSet() : nullptr;
    const uint32_t source = manager != nullptr ? XREyeCopyGLName(manager->GetEngineSet().textures[0]) : 0;
    const uint32_t targets[2] = {device != nullptr ? XREyeCopyGLName(device->textures[0]) : 0,
        device != nullptr ? XREyeCopyGLName(device->textures[1]) : 0};
    GLApiWrapper& gl = GetGLBenchmarkDevice()->GetApi();
    if (source == 0 || targets[0] == 0 || targets[1] == 0 || gl.glCopyImageSubData == nullptr)
    {
        state.SkipWithError("no GL eye textures to copy between");
        return;
    }
    for (auto _ : state)
    {
        for (int32_t eye = 0; eye < 2; ++eye)
            gl.glCopyImageSubData(source, GL_TEXTURE_2D_ARRAY, 0, 0, 0, eye, targets[eye], GL_TEXTURE_2D, 0, 0, 0, 0,
                kXREyeCopyWidth, kXREyeCopyHeight, 1);
        gl.Submit(1);
    }
}
} // namespace

BENCHMARK(BM_XREyeCopyToDeviceTextures)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_GLCopyImageSubDataSlices)->Unit(benchmark::kMicrosecond)->UseRealTime();
