// Texture uploads through the wrapper against raw glTexSubImage2D of the same bytes on the same
// offscreen context: a 1024x1024 RGBA8 mip chain (the work of the device's UploadTexture2D slot
// after its checks), 256x256 sub-region updates, and a DXT1 chain that the device is made unable
// to sample, so it is decompressed level by level into one conversion buffer. The fallback
// upload counts the allocations each upload makes beyond those of its decompression warning, in
// units of one allocation of the buffer's size, and fails unless it is exactly one. The program's main (GLApiWrapperBenchmarks.cpp) owns the context; these
// benchmarks bring their own wrapper onto it. Ratios print after the table.
#include <benchmark/benchmark.h>

#include <cstdarg>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormatSizes.h"
#include "Runtime/GfxDevice/Formats/ImageFormatConversion.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/GfxDevice/opengles/Context/GLContextLevel.h"
#include "Runtime/GfxDevice/opengles/Textures/TextureGLES.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
constexpr int32_t kSize = 1024;
constexpr int32_t kMips = 11;
constexpr int32_t kRegion = 256;

// The context the program's main made current, with a wrapper of these benchmarks' own.
GLApiWrapper& TextureApi()
{
    static GLApiWrapper* api = [] {
        GLApiWrapper* made = new GLApiWrapper();
        made->Init(nullptr, kGLContextLevelCore45);
        made->ResetState();
        return made;
    }();
    return *api;
}

std::vector<uint8_t> MakeChain(GraphicsFormat format, int32_t levels)
{
    size_t size = 0;
    for (int32_t level = 0; level < levels; ++level)
        size += ComputeLevelSize(std::max(1, kSize >> level), std::max(1, kSize >> level), format);
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 31 + (i >> 9));
    return bytes;
}

uint32_t MakeStorage(GLApiWrapper& api, int32_t levels)
{
    return api.CreateTexture(GL_TEXTURE_2D, kFormatR8G8B8A8_UNorm, levels, 1, kSize, kSize, 1);
}

void DeleteAfter(GLApiWrapper& api, uint32_t texture)
{
    api.DeleteTexture(texture);
    api.glFinish();
}

void BM_UploadTexture2DMipChainThroughWrapper(benchmark::State& state)
{
    GLApiWrapper& api = TextureApi();
    const std::vector<uint8_t> chain = MakeChain(kFormatR8G8B8A8_UNorm, kMips);
    TextureGLES record;
    record.glName = MakeStorage(api, kMips);
    for (auto _ : state)
        benchmark::DoNotOptimize(api.UploadTexture(record, kFormatR8G8B8A8_UNorm, chain.data(), 0, kSize, kSize, 1, kMips));
    api.glFinish();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(chain.size()));
    DeleteAfter(api, record.glName);
}

void BM_UploadTexture2DMipChainRawGL(benchmark::State& state)
{
    GLApiWrapper& api = TextureApi();
    const std::vector<uint8_t> chain = MakeChain(kFormatR8G8B8A8_UNorm, kMips);
    const uint32_t texture = MakeStorage(api, kMips);
    api.BindTextureAtUnit(0, texture, GL_TEXTURE_2D);
    for (auto _ : state)
    {
        const uint8_t* level = chain.data();
        for (int32_t mip = 0; mip < kMips; ++mip)
        {
            const int32_t size = std::max(1, kSize >> mip);
            api.glTexSubImage2D(GL_TEXTURE_2D, mip, 0, 0, size, size, GL_RGBA, GL_UNSIGNED_BYTE, level);
            level += size_t(size) * size_t(size) * 4;
        }
    }
    api.glFinish();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(chain.size()));
    DeleteAfter(api, texture);
}

void BM_UploadTextureRegion2DThroughWrapper(benchmark::State& state)
{
    GLApiWrapper& api = TextureApi();
    const std::vector<uint8_t> region(size_t(kRegion) * kRegion * 4, 0x5A);
    const uint32_t texture = MakeStorage(api, 1);
    int32_t step = 0;
    for (auto _ : state)
    {
        const int32_t x = (step & 3) * kRegion, y = ((step >> 2) & 3) * kRegion;
        api.UploadTextureRegion2D(texture, kFormatR8G8B8A8_UNorm, region.data(), 0, x, y, kRegion, kRegion);
        ++step;
    }
    api.glFinish();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(region.size()));
    DeleteAfter(api, texture);
}

void BM_UploadTextureRegion2DRawGL(benchmark::State& state)
{
    GLApiWrapper& api = TextureApi();
    const std::vector<uint8_t> region(size_t(kRegion) * kRegion * 4, 0x5A);
    const uint32_t texture = MakeStorage(api, 1);
    api.BindTextureAtUnit(0, texture, GL_TEXTURE_2D);
    int32_t step = 0;
    for (auto _ : state)
    {
        const int32_t x = (step & 3) * kRegion, y = ((step >> 2) & 3) * kRegion;
        api.glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, kRegion, kRegion, GL_RGBA, GL_UNSIGNED_BYTE, region.data());
        ++step;
    }
    api.glFinish();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(region.size()));
    DeleteAfter(api, texture);
}

// The decompression warning is printed on every converting upload; the benchmark keeps it off
// the console.
bool KeepWarningsOff(int, const char*, va_list)
{
    return false;
}

void BM_UploadTexture2DFallbackMipChain(benchmark::State& state)
{
    GLApiWrapper& api = TextureApi();
    GpuCapabilities& caps = GetGpuCapabilities();
    const uint32_t savedCaps = caps.formatCaps[kFormatRGBA_DXT1_UNorm];
    caps.formatCaps[kFormatRGBA_DXT1_UNorm] = 0; // not sampled here: falls back to RGBA8
    const ConsolePrintHook savedHook = GetConsolePrintHook();
    SetConsolePrintHook(&KeepWarningsOff);
    const std::vector<uint8_t> blocks = MakeChain(kFormatRGBA_DXT1_UNorm, kMips);
    TextureGLES record;
    record.glName = MakeStorage(api, kMips);
    // What the warning (its text and log entry) and one temporary block of the buffer's size
    // count on their own: a block larger than the thread's temporary allocator is passed on
    // within the memory manager, which counts as a further call.
    uint64_t before = GetThreadAllocationCount();
    ReportFormatDecompression(kFormatRGBA_DXT1_UNorm);
    const uint64_t warningAllocations = GetThreadAllocationCount() - before;
    before = GetThreadAllocationCount();
    FreeMemory(AllocateMemory(ComputeImageSize(kSize, kSize, 1, kFormatR8G8B8A8_UNorm), 1, kMemTempAlloc), kMemTempAlloc);
    const uint64_t bufferAllocationCalls = GetThreadAllocationCount() - before;
    uint64_t allocations = 0;
    for (auto _ : state)
    {
        before = GetThreadAllocationCount();
        benchmark::DoNotOptimize(api.UploadTexture(record, kFormatRGBA_DXT1_UNorm, blocks.data(), 0, kSize, kSize, 1, kMips));
        allocations += GetThreadAllocationCount() - before - warningAllocations;
    }
    api.glFinish();
    SetConsolePrintHook(savedHook);
    caps.formatCaps[kFormatRGBA_DXT1_UNorm] = savedCaps;
    // Allocations of the buffer's kind per upload.
    const double perUpload = double(allocations) / double(bufferAllocationCalls) / double(state.iterations());
    state.counters["bufferAllocationsPerUpload"] = perUpload;
    if (record.format != kFormatR8G8B8A8_UNorm)
        state.SkipWithError("the upload did not fall back to RGBA8");
    else if (allocations != bufferAllocationCalls * uint64_t(state.iterations()))
        state.SkipWithError("a fallback upload made other than one allocation");
    DeleteAfter(api, record.glName);
}

const bool kRatiosRegistered = BenchmarkTimesReporter::RegisterRatio("BM_UploadTexture2DMipChainThroughWrapper", "BM_UploadTexture2DMipChainRawGL") &&
                               BenchmarkTimesReporter::RegisterRatio("BM_UploadTextureRegion2DThroughWrapper", "BM_UploadTextureRegion2DRawGL") &&
                               BenchmarkTimesReporter::RegisterRatio("BM_UploadTexture2DFallbackMipChain", "BM_UploadTexture2DMipChainRawGL");
} // namespace

BENCHMARK(BM_UploadTexture2DMipChainThroughWrapper)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UploadTexture2DMipChainRawGL)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UploadTextureRegion2DThroughWrapper)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UploadTextureRegion2DRawGL)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UploadTexture2DFallbackMipChain)->Unit(benchmark::kMillisecond);
