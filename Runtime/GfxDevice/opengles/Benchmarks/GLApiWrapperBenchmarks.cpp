// A redundant bind through the GL wrapper's cache against its peer, a bare compare of the cached
// value with a call through the function pointer behind it, on a real offscreen GL context in the
// same run. Each wrapper benchmark counts the calls that reached the driver with the forwarding
// counter and fails when there was any: a redundant bind must cost a comparison, never a GL call.
// The ratios (wrapper time / bare compare time) print after the table.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GLApiWrapper.h"
#include "Runtime/GfxDevice/opengles/GLContextLevel.h"
#include "Runtime/GfxDevice/opengles/GLTranslationTables.h"
#include "Runtime/GfxDevice/opengles/Tests/GLCallCounter.h"
#include "Runtime/GfxDevice/opengles/Tests/GLOffscreenContext.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/Startup/CommandLine.h"

namespace
{
// One offscreen core 4.5 context for the whole program, with the wrapper's cache in force.
struct GLBenchmarkContext
{
    bool Start()
    {
        if (!context.Open(kGLContextLevelCore45, false))
            return false;
        api.Init(nullptr, kGLContextLevelCore45);
        api.ResetState();
        api.glGenBuffers(1, &buffer);
        return true;
    }
    void Stop()
    {
        api.glDeleteBuffers(1, &buffer);
        context.Close();
    }

    GLOffscreenContext context;
    GLApiWrapper api;
    uint32_t buffer = 0;
};
GLBenchmarkContext* g_GLBenchmark = nullptr;

void BM_RedundantUseProgramThroughWrapper(benchmark::State& state)
{
    GLApiWrapper& api = g_GLBenchmark->api;
    api.UseProgram(0, false);
    GLCallCounter<&GLApiWrapper::glUseProgram> calls(api);
    uint32_t program = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(program);
        api.UseProgram(program, false);
    }
    state.counters["glCalls"] = static_cast<double>(calls.Count());
    if (calls.Count() != 0)
        state.SkipWithError("a redundant UseProgram reached GL");
}

void BM_RedundantBindBufferThroughWrapper(benchmark::State& state)
{
    GLApiWrapper& api = g_GLBenchmark->api;
    const uint32_t buffer = g_GLBenchmark->buffer;
    api.BindBuffer(kGLArrayBuffer, buffer);
    GLCallCounter<&GLApiWrapper::glBindBuffer> calls(api);
    uint32_t requested = buffer;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(requested);
        benchmark::DoNotOptimize(api.BindBuffer(kGLArrayBuffer, requested));
    }
    state.counters["glCalls"] = static_cast<double>(calls.Count());
    if (calls.Count() != 0)
        state.SkipWithError("a redundant BindBuffer reached GL");
}

// The peer: the cached name compared with the request, the function pointer called on a change.
void BM_BarePointerCompare(benchmark::State& state)
{
    GLApiWrapper& api = g_GLBenchmark->api;
    uint32_t cached = g_GLBenchmark->buffer;
    uint32_t requested = cached;
    auto bind = api.glBindBuffer;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(requested);
        benchmark::DoNotOptimize(bind);
        if (cached != requested)
        {
            cached = requested;
            bind(GL_ARRAY_BUFFER, requested);
        }
        benchmark::DoNotOptimize(cached);
    }
}

class GLWrapperRatioReporter : public BenchmarkTimesReporter
{
protected:
    void PrintRatios() override
    {
        PrintRatio("BM_RedundantUseProgramThroughWrapper", Time("BM_RedundantUseProgramThroughWrapper"),
            "BM_BarePointerCompare", Time("BM_BarePointerCompare"));
        PrintRatio("BM_RedundantBindBufferThroughWrapper", Time("BM_RedundantBindBufferThroughWrapper"),
            "BM_BarePointerCompare", Time("BM_BarePointerCompare"));
    }
};
} // namespace

BENCHMARK(BM_RedundantUseProgramThroughWrapper);
BENCHMARK(BM_RedundantBindBufferThroughWrapper);
BENCHMARK(BM_BarePointerCompare);

int main(int argc, char** argv)
{
    StoreCommandLine(argc, argv);
    MemoryManager::InitializeMainThreadAllocators();
    CreateGpuCapabilities();
    benchmark::Initialize(&argc, argv);
    GLBenchmarkContext context;
    if (!context.Start())
    {
        std::fprintf(stderr, "No offscreen GL context: SDL2's offscreen driver or Mesa's EGL is missing\n");
        return 1;
    }
    g_GLBenchmark = &context;
    GLWrapperRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    g_GLBenchmark = nullptr;
    context.Stop();
    return 0;
}
