// A redundant bind through the GL wrapper's cache against its peer, a bare compare of the cached
// value with a call through the function pointer behind it, on a real offscreen GL context in the
// same run. Each wrapper benchmark counts the calls that reached the driver with the forwarding
// counter and fails when there was any: a redundant bind must cost a comparison, never a GL call.
// The ratios (wrapper time / bare compare time) print after the table.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/GfxDevice/opengles/Context/GLContextLevel.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLTranslationTables.h"
#include "Runtime/GfxDevice/opengles/Device/RenderStateObjectsGLES.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLCallCounter.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLOffscreenContext.h"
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

// [SECTION] Render-state objects

// Two blend objects that differ in factors and equations, as a renderer alternates them.
GfxBlendState AlphaBlendDescriptor()
{
    GfxBlendState blend;
    blend.renderTarget[0].sourceBlend = 5;
    blend.renderTarget[0].destinationBlend = 10;
    return blend;
}

GfxBlendState AdditiveSubtractDescriptor()
{
    GfxBlendState blend;
    blend.renderTarget[0].sourceBlend = 1;
    blend.renderTarget[0].destinationBlend = 1;
    blend.renderTarget[0].blendOperation = 1;
    return blend;
}

// Every call a blend application can make, counted together.
struct BlendCallCounters
{
    explicit BlendCallCounters(GLApiWrapper& api)
        : enables(api), disables(api), functions(api), equations(api), masks(api)
    {
    }
    int64_t Count() const
    {
        return enables.Count() + disables.Count() + functions.Count() + equations.Count() + masks.Count();
    }
    GLCallCounter<&GLApiWrapper::glEnable> enables;
    GLCallCounter<&GLApiWrapper::glDisable> disables;
    GLCallCounter<&GLApiWrapper::glBlendFuncSeparate> functions;
    GLCallCounter<&GLApiWrapper::glBlendEquationSeparate> equations;
    GLCallCounter<&GLApiWrapper::glColorMask> masks;
};

void BM_RedundantSetBlendStateThroughCache(benchmark::State& state)
{
    GLApiWrapper& api = g_GLBenchmark->api;
    RenderStateGLES states(api);
    states.ResetToDefaults();
    const DeviceBlendState* blend = states.CreateBlendState(AlphaBlendDescriptor());
    states.SetBlendState(blend, 1);
    BlendCallCounters calls(api);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(blend);
        states.SetBlendState(blend, 1);
    }
    state.counters["glCalls"] = static_cast<double>(calls.Count());
    if (calls.Count() != 0)
        state.SkipWithError("a redundant SetBlendState reached GL");
    states.SetBlendState(states.GetDefaultBlendState(), 1);
}

// Switching between two interned objects: the minimal calls each switch needs, chosen by the
// application, against the same calls made raw.
void BM_ApplyNewBlendStateThroughCache(benchmark::State& state)
{
    GLApiWrapper& api = g_GLBenchmark->api;
    RenderStateGLES states(api);
    states.ResetToDefaults();
    const DeviceBlendState* objects[2] = {states.CreateBlendState(AlphaBlendDescriptor()),
        states.CreateBlendState(AdditiveSubtractDescriptor())};
    states.SetBlendState(objects[1], 1);
    BlendCallCounters calls(api);
    int64_t switches = 0;
    for (auto _ : state)
    {
        states.SetBlendState(objects[switches & 1], 1);
        ++switches;
    }
    state.counters["glCallsPerSwitch"] = switches != 0 ? static_cast<double>(calls.Count()) / switches : 0.0;
    states.SetBlendState(states.GetDefaultBlendState(), 1);
}

void BM_ApplyNewBlendStateRawGL(benchmark::State& state)
{
    GLApiWrapper& api = g_GLBenchmark->api;
    api.glEnable(GL_BLEND);
    int64_t switches = 0;
    for (auto _ : state)
    {
        if ((switches & 1) == 0)
        {
            api.glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ZERO);
            api.glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
        }
        else
        {
            api.glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ONE, GL_ZERO);
            api.glBlendEquationSeparate(GL_FUNC_SUBTRACT, GL_FUNC_ADD);
        }
        ++switches;
    }
    // Back to what the cache recorded.
    api.glDisable(GL_BLEND);
    api.glBlendFuncSeparate(GL_ONE, GL_ZERO, GL_ONE, GL_ZERO);
    api.glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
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
        PrintRatio("BM_RedundantSetBlendStateThroughCache", Time("BM_RedundantSetBlendStateThroughCache"),
            "BM_BarePointerCompare", Time("BM_BarePointerCompare"));
        PrintRatio("BM_ApplyNewBlendStateThroughCache", Time("BM_ApplyNewBlendStateThroughCache"),
            "BM_ApplyNewBlendStateRawGL", Time("BM_ApplyNewBlendStateRawGL"));
    }
};
} // namespace

BENCHMARK(BM_RedundantUseProgramThroughWrapper);
BENCHMARK(BM_RedundantBindBufferThroughWrapper);
BENCHMARK(BM_BarePointerCompare);
BENCHMARK(BM_RedundantSetBlendStateThroughCache);
BENCHMARK(BM_ApplyNewBlendStateThroughCache);
BENCHMARK(BM_ApplyNewBlendStateRawGL);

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
