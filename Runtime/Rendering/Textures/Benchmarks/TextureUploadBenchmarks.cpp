// Texture2D's upload and compression against their peers in the same run:
//   - Texture2D::Apply of a 1024 x 1024 RGBA32 mip chain through the GL device on llvmpipe (an
//     offscreen context) against raw glTexSubImage2D of the same bytes into immutable storage on
//     the same context, both finished with glFinish;
//   - Texture2D::Compress of a 512 x 512 RGBA32 image (level extraction, storage, stb_dxt blocks,
//     the upload to the null device) against stb_compress_dxt_block called directly over the same
//     4 x 4 blocks.
// Ratios (engine time over peer time) follow the table. The engine core and the devices start on
// the first of these benchmarks and live as long as the program.
#include <benchmark/benchmark.h>
#include <stb/stb_dxt.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/GLApiWrapper.h"
#include "Runtime/GfxDevice/opengles/GLContextLevel.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLOffscreenContext.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/Startup/CommandLine.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/RegisterAllClasses.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Rendering/Textures/Texture2D.h"

namespace
{
constexpr int32_t kUploadSide = 1024;
constexpr int32_t kUploadMips = 11;
constexpr int32_t kCompressSide = 512;

GfxDeviceGLES* g_GLDevice = nullptr;
NullGfxDevice* g_NullDevice = nullptr;

void UseDevice(GfxDevice* device)
{
    SetGfxDevice(device);
    SetExecutingGfxDevice(device);
}

// The engine core, the classes and the two devices, made on first use and kept for the program.
void StartUploadBenchmarks()
{
    static bool started = [] {
        MemoryManager::InitializeMainThreadAllocators();
        RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
        RegisterAllClasses();
        GetTypeRegistry()->InitializeTypeIndices();
        g_NullDevice = new NullGfxDevice();
        static GLOffscreenContext context;
        if (context.Open(kGLContextLevelCore45, false))
        {
            CreateTextureIdMap();
            g_GLDevice = CreateGfxDeviceGLES(17);
            if (g_GLDevice != nullptr)
                gGL = &g_GLDevice->GetApi();
        }
        else
            std::fprintf(stderr, "No offscreen GL context: the Apply benchmarks are skipped\n");
        return true;
    }();
    (void)started;
}

Texture2D* MakeFilledTexture(int32_t side, uint32_t flags)
{
    Texture2D* texture = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
    texture->CreatePixelStorage(side, side, 4, flags, 1, -1, 0);
    SharedPixelData& data = *texture->GetPixelData();
    for (uint64_t i = 0; i < data.m_ImageSize; ++i)
        data.GetBytes()[i] = uint8_t(i * 31 + (i >> 9));
    return texture;
}

void BM_Texture2DApplyMipChain(benchmark::State& state)
{
    StartUploadBenchmarks();
    if (g_GLDevice == nullptr)
    {
        state.SkipWithError("no GL device on an offscreen context");
        return;
    }
    UseDevice(g_GLDevice);
    Texture2D* texture = MakeFilledTexture(kUploadSide, kTexCreateMipMaps);
    GLApiWrapper& gl = g_GLDevice->GetApi();
    for (auto _ : state)
    {
        texture->Apply(false, false);
        gl.glFinish();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(texture->GetPixelData()->m_ImageSize));
    DestroyObjectInstance(texture);
}

void BM_RawTexSubImage2DMipChain(benchmark::State& state)
{
    StartUploadBenchmarks();
    if (g_GLDevice == nullptr)
    {
        state.SkipWithError("no GL device on an offscreen context");
        return;
    }
    GLApiWrapper& gl = g_GLDevice->GetApi();
    std::vector<uint8_t> chain(size_t(ComputeMipLevelOffset(kUploadSide, kUploadSide, 4, kUploadMips)));
    for (size_t i = 0; i < chain.size(); ++i)
        chain[i] = uint8_t(i * 31 + (i >> 9));
    GLuint name = 0;
    gl.glGenTextures(1, &name);
    gl.glBindTexture(GL_TEXTURE_2D, name);
    gl.glTexStorage2D(GL_TEXTURE_2D, kUploadMips, GL_RGBA8, kUploadSide, kUploadSide);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (auto _ : state)
    {
        size_t offset = 0;
        for (int32_t level = 0; level < kUploadMips; ++level)
        {
            const int32_t side = std::max(1, kUploadSide >> level);
            gl.glTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, side, side, GL_RGBA, GL_UNSIGNED_BYTE, chain.data() + offset);
            offset += size_t(side) * size_t(side) * 4;
        }
        gl.glFinish();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(chain.size()));
    gl.glDeleteTextures(1, &name);
    // The device's own record of the texture binding is not ours to keep.
    gl.glBindTexture(GL_TEXTURE_2D, 0);
}

void BM_Texture2DCompress(benchmark::State& state)
{
    StartUploadBenchmarks();
    UseDevice(g_NullDevice);
    GetGpuCapabilities().supportsTextureFormat[10] = true;
    for (auto _ : state)
    {
        state.PauseTiming();
        Texture2D* texture = MakeFilledTexture(kCompressSide, 0);
        state.ResumeTiming();
        texture->Compress(false);
        state.PauseTiming();
        DestroyObjectInstance(texture);
        state.ResumeTiming();
    }
}

void BM_StbCompressDirect(benchmark::State& state)
{
    std::vector<uint8_t> pixels(size_t(kCompressSide) * kCompressSide * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i * 31 + (i >> 9));
    std::vector<uint8_t> blocks(size_t(kCompressSide / 4) * (kCompressSide / 4) * 16);
    uint8_t block[64];
    for (auto _ : state)
    {
        for (int32_t by = 0; by < kCompressSide / 4; ++by)
            for (int32_t bx = 0; bx < kCompressSide / 4; ++bx)
            {
                for (int32_t y = 0; y < 4; ++y)
                    std::memcpy(block + y * 16, pixels.data() + ((size_t(by) * 4 + y) * kCompressSide + size_t(bx) * 4) * 4, 16);
                stb_compress_dxt_block(blocks.data() + (size_t(by) * (kCompressSide / 4) + bx) * 16, block, 1, STB_DXT_NORMAL);
            }
        benchmark::DoNotOptimize(blocks.data());
    }
}

const bool kUploadRatios = BenchmarkTimesReporter::RegisterRatio("BM_Texture2DApplyMipChain", "BM_RawTexSubImage2DMipChain") &&
    BenchmarkTimesReporter::RegisterRatio("BM_Texture2DCompress", "BM_StbCompressDirect");
} // namespace

BENCHMARK(BM_Texture2DApplyMipChain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawTexSubImage2DMipChain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Texture2DCompress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StbCompressDirect)->Unit(benchmark::kMillisecond);

