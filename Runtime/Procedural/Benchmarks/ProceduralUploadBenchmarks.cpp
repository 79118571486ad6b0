// Uploads of a frame's generated outputs against their peer in the same run: 40 outputs of
// 512 x 512 RGBA8 handed to their ProceduralTexture objects (UploadSubstanceTexture: format map,
// size, the texture upload request, sampler settings) through the GL device on llvmpipe's
// offscreen context, against raw glTexSubImage2D of the same bytes into 40 textures of immutable
// storage on the same context; both finished with glFinish. The ratio is engine time over peer
// time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Textures/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/Context/GLContextLevel.h"
#include "Runtime/GfxDevice/opengles/Device/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLOffscreenContext.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/RegisterAllClasses.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Procedural/Benchmarks/ProceduralBenchmarkClasses.h"
#include "Runtime/Procedural/Kit/KitInterface.h"
#include "Runtime/Procedural/Texture/ProceduralTexture.h"

namespace
{
// Both benchmarks draw on one lazily started GL device and on the same generated bytes, so they
// differ only in the path from memory to texture. Objects, texture names and source bytes are
// prepared before the timed loop, and glFinish closes every iteration inside it. When no device
// can be had, each benchmark reports an error and returns before touching GL. Changing the count
// or the side here changes both sides of the ratio alike.
constexpr int kUploadOutputs = 40;
constexpr int32_t kUploadSide = 512;

// The static local runs the start-up once and keeps its result, a failure included: after a null,
// every later call returns null without trying again.
GfxDeviceGLES* StartGLDevice()
{
    static GfxDeviceGLES* device = [] {
        EnsureProceduralBenchmarkClasses();
        static GLOffscreenContext context;
        // The context has to be open before the device is created on top of it. It is static so
        // that it outlives this call, as the device does.
        if (!context.Open(kGLContextLevelCore45, false))
        {
            std::fprintf(stderr, "No offscreen GL context: the upload benchmarks are skipped\n");
            return static_cast<GfxDeviceGLES*>(nullptr);
        }
        CreateTextureIdMap();
        GfxDeviceGLES* made = CreateGfxDeviceGLES(17);
        if (made != nullptr)
        {
            // The global API pointer and both device registrations are set only for a device that
            // was really made.
            gGL = &made->GetApi();
            SetGfxDevice(made);
            SetExecutingGfxDevice(made);
        }
        return made;
    }();
    return device;
}

// Fills one image, 512 * 512 * 4 = 1,048,576 bytes, with a repeatable pattern. The index shifts
// every byte, so the 40 images all differ from one another. Byte 512 of image 2 is 15872 + 1 + 2,
// which keeps its low eight bits: 3.
std::vector<uint8_t> MakeOutputBytes(int index)
{
    std::vector<uint8_t> bytes(size_t(kUploadSide) * kUploadSide * 4);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 31 + (i >> 9) + size_t(index));
    return bytes;
}

void BM_ProceduralTextureUpload40(benchmark::State& state)
{
    GfxDeviceGLES* device = StartGLDevice();
    if (device == nullptr)
    {
        state.SkipWithError("no GL device on an offscreen context");
        return;
    }
    std::vector<std::vector<uint8_t>> bytes;
    std::vector<ProceduralTexture*> textures;
    for (int i = 0; i < kUploadOutputs; ++i)
    {
        bytes.push_back(MakeOutputBytes(i));
        textures.push_back(static_cast<ProceduralTexture*>(CreateObjectOfType(ProceduralTexture::GetClassTypeRecord())));
    }
    for (auto _ : state)
    {
        for (int i = 0; i < kUploadOutputs; ++i)
        {
            SubstanceTexture output;
            // The texture description borrows the bytes; the vector filled before the loop owns
            // them and is no longer resized, so the pointer holds for all iterations.
            output.buffer = bytes[size_t(i)].data();
            output.width = kUploadSide;
            output.height = kUploadSide;
            output.mipCount = 1;
            output.pixelFormat = kKitFormatRGBA8;
            textures[size_t(i)]->UploadSubstanceTexture(output);
        }
        // Waits until GL has completed the uploads. Without it the loop could time little more
        // than the queuing of commands.
        device->GetApi().glFinish();
    }
    // One iteration moves 40 images of 1 MiB, 41,943,040 bytes; the raw benchmark counts the same
    // way, so the throughputs compare directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * kUploadOutputs * int64_t(bytes[0].size()));
    // A texture that never reached the device would make the figure meaningless.
    if (!textures[0]->HasBeenGenerated() || textures[0]->GetNativeTexturePtr() == 0)
        state.SkipWithError("the outputs did not reach the device");
    // The objects are destroyed only after the check above has read the first one.
    for (ProceduralTexture* texture : textures)
        DestroyObjectInstance(texture);
}
BENCHMARK(BM_ProceduralTextureUpload40)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RawTexSubImage2DUpload40(benchmark::State& state)
{
    GfxDeviceGLES* device = StartGLDevice();
    if (device == nullptr)
    {
        state.SkipWithError("no GL device on an offscreen context");
        return;
    }
    GLApiWrapper& gl = device->GetApi();
    std::vector<std::vector<uint8_t>> bytes;
    std::vector<GLuint> names(kUploadOutputs, 0);
    gl.glGenTextures(kUploadOutputs, names.data());
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int i = 0; i < kUploadOutputs; ++i)
    {
        bytes.push_back(MakeOutputBytes(i));
        gl.glBindTexture(GL_TEXTURE_2D, names[size_t(i)]);
        // Storage is allocated here, once and with a single level, so the timed loop only replaces
        // texels.
        gl.glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, kUploadSide, kUploadSide);
    }
    for (auto _ : state)
    {
        for (int i = 0; i < kUploadOutputs; ++i)
        {
            gl.glBindTexture(GL_TEXTURE_2D, names[size_t(i)]);
            gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kUploadSide, kUploadSide, GL_RGBA, GL_UNSIGNED_BYTE, bytes[size_t(i)].data());
        }
        gl.glFinish();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kUploadOutputs * int64_t(bytes[0].size()));
    gl.glDeleteTextures(kUploadOutputs, names.data());
    // The device's own record of the texture binding is not ours to keep.
    gl.glBindTexture(GL_TEXTURE_2D, 0);
}
BENCHMARK(BM_RawTexSubImage2DUpload40)->Unit(benchmark::kMillisecond)->UseRealTime();

// Engine first, peer second. The strings repeat the benchmark names with the suffix of
// UseRealTime, so renaming a benchmark means changing them too.
const bool kUploadRatios =
    BenchmarkTimesReporter::RegisterRatio("BM_ProceduralTextureUpload40/real_time", "BM_RawTexSubImage2DUpload40/real_time");
} // namespace
