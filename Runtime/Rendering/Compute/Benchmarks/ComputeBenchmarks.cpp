// Compute shader dispatch against its plain peers, in one program so both see the same compiler
// flags and machine: ComputeShader::Dispatch with its value and buffer set before each call, on
// the GL device (llvmpipe, offscreen), against glUniform1uiv, glBindBufferBase, glMemoryBarrier
// and glDispatchCompute issued directly on the same context with the same kernel text. Each
// iteration is a run of dispatches that each add a value to every element of one buffer, then a
// glFinish. The Vulkan pair lives in ComputeDispatchBenchmarks.cpp; the ratios print after the
// table.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <vector>

#include <unistd.h>

#include "Runtime/Core/Benchmarks/BenchmarkShutdown.h"
#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Benchmarks/GLBenchmarkDevice.h"
#include "Runtime/GfxDevice/opengles/Benchmarks/GLBenchmarkMain.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/GfxDevice/opengles/Context/GLContextLevel.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLOffscreenContext.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/Startup/CommandLine.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Rendering/Compute/Benchmarks/ComputeDispatchBench.h"
#include "Runtime/Rendering/Compute/ComputeBuffer.h"
#include "Runtime/Rendering/Compute/ComputeShader.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"

namespace
{
// One work group covers 64 elements, so 1024 / 64 = 16 groups touch each element once. In std430
// the uints are packed 4 bytes apart, which matches the 4-byte elements of both buffers.
const char* const kDispatchBenchGLSL = R"(#version 430
layout(local_size_x = 64) in;
layout(std430, binding = 0) buffer Values { uint values[]; };
uniform uint Offset;
void main() { values[gl_GlobalInvocationID.x] += Offset; }
)";

// Has to be settled before the first call of GetComputeGLBench, which caches its result: a false
// read there leaves both benchmarks without a bench for the rest of the process.
bool g_HasGL = false;

/// The shader, its buffer and the peer's own program and buffer on the benchmark device.
struct ComputeGLBench
{
    ComputeShader* shader = nullptr;
    ComputeBuffer buffer;
    uint32_t peerProgram = 0;
    uint32_t peerBuffer = 0;
    int32_t peerOffsetLocation = -1;
};

// Builds the bench on the first call and returns the same pointer afterwards. A failure is cached
// as well, so a null result is not retried and each benchmark has to check for it.
ComputeGLBench* GetComputeGLBench()
{
    static ComputeGLBench* s_Bench = []() -> ComputeGLBench* {
        GfxDeviceGLES* device = g_HasGL ? GetGLBenchmarkDevice() : nullptr;
        if (device == nullptr)
            return nullptr;
        // Comes before the shader and buffer are made, because both are created on whichever
        // device is current.
        UseDispatchBenchDevice(device);
        auto* bench = new ComputeGLBench();
        // The kernel's resource lists stay empty here (the last argument is false), and the length
        // leaves out the text's terminating zero.
        bench->shader = MakeDispatchBenchShader(17, GetGpuCapabilities().gles.contextLevel, kDispatchBenchGLSL,
            std::strlen(kDispatchBenchGLSL), false);
        if (bench->shader == nullptr || !bench->buffer.InitBuffer(kDispatchBenchElements, 4, 0))
            return nullptr;

        GLApiWrapper& gl = device->GetApi();
        const GLuint shader = gl.glCreateShader(GL_COMPUTE_SHADER);
        // A null length array tells GL that the source ends at its terminating zero.
        gl.glShaderSource(shader, 1, &kDispatchBenchGLSL, nullptr);
        gl.glCompileShader(shader);
        bench->peerProgram = gl.glCreateProgram();
        gl.glAttachShader(bench->peerProgram, shader);
        gl.glLinkProgram(bench->peerProgram);
        // The shader is still attached, so GL only marks it for deletion and keeps it as long as
        // the program needs it.
        gl.glDeleteShader(shader);
        GLint linked = GL_FALSE;
        // A shader that failed to compile cannot link, so this one query covers both steps.
        gl.glGetProgramiv(bench->peerProgram, GL_LINK_STATUS, &linked);
        if (linked != GL_TRUE)
            return nullptr;
        bench->peerOffsetLocation = gl.glGetUniformLocation(bench->peerProgram, "Offset");
        gl.glGenBuffers(1, &bench->peerBuffer);
        gl.glBindBuffer(GL_SHADER_STORAGE_BUFFER, bench->peerBuffer);
        const std::vector<uint32_t> zeros(kDispatchBenchElements, 0);
        gl.glBufferData(GL_SHADER_STORAGE_BUFFER, GLsizeiptr(zeros.size() * 4), zeros.data(), GL_DYNAMIC_COPY);
        gl.glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
        return bench;
    }();
    return s_Bench;
}

void BM_ComputeShaderDispatchGL(benchmark::State& state)
{
    ComputeGLBench* bench = GetComputeGLBench();
    if (bench == nullptr)
    {
        state.SkipWithError("no GL device or the kernel was not built");
        return;
    }
    GfxDeviceGLES& device = *GetGLBenchmarkDevice();
    // Repeated here because the cached bench selects the device only once, and another benchmark
    // may have selected a different one since.
    UseDispatchBenchDevice(&device);
    // Runs ahead of the timed loop. Each element must end at 1 + 2 + ... + 64 = 64 * 65 / 2 =
    // 2080, so a lost or unordered dispatch is caught before timing.
    if (!RunDispatchBenchRound(*bench->shader, bench->buffer))
    {
        state.SkipWithError("the dispatches did not add up");
        return;
    }
    for (auto _ : state)
    {
        IssueDispatchBenchDispatches(*bench->shader, bench->buffer);
        // GL may return before the GPU has done the work; waiting inside the loop makes the time
        // cover execution and not just submission.
        device.GetApi().glFinish();
    }
    // Counts 64 items per iteration, so the reported rate is in dispatches per second.
    state.SetItemsProcessed(int64_t(state.iterations()) * kDispatchBenchDispatches);
}
BENCHMARK(BM_ComputeShaderDispatchGL)->Unit(benchmark::kMicrosecond);

// Issues the same 64 additions as the engine side, with offsets 1 to 64, straight through the GL
// wrapper.
void BM_ComputeDispatchRawGLPeer(benchmark::State& state)
{
    ComputeGLBench* bench = GetComputeGLBench();
    if (bench == nullptr)
    {
        state.SkipWithError("no GL device or the kernel was not built");
        return;
    }
    GLApiWrapper& gl = GetGLBenchmarkDevice()->GetApi();
    for (auto _ : state)
    {
        for (uint32_t d = 0; d < kDispatchBenchDispatches; ++d)
        {
            const GLuint offset = d + 1;
            // Program, value and buffer are set again for each dispatch, even where they do not
            // change, to mirror the engine loop, which sets its value and buffer every time.
            gl.glUseProgram(bench->peerProgram);
            gl.glUniform1uiv(bench->peerOffsetLocation, 1, &offset);
            gl.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, bench->peerBuffer);
            // Each dispatch reads what the previous one wrote.
            gl.glMemoryBarrier(GL_SHADER_STORAGE_BARRIER_BIT);
            gl.glDispatchCompute(kDispatchBenchElements / 64, 1, 1);
        }
        gl.glFinish();
    }
    // The context is shared with the engine's device, so the peer's program and buffer are not
    // left bound on it.
    gl.glUseProgram(0);
    gl.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, 0);
    state.SetItemsProcessed(int64_t(state.iterations()) * kDispatchBenchDispatches);
}
BENCHMARK(BM_ComputeDispatchRawGLPeer)->Unit(benchmark::kMicrosecond);

class ComputeRatioReporter : public BenchmarkTimesReporter
{
protected:
    void PrintRatios() override
    {
        // Times are looked up by name, so these strings must stay equal to the names of the
        // registered benchmark functions.
        PrintRatio("BM_ComputeShaderDispatchGL", Time("BM_ComputeShaderDispatchGL"), "BM_ComputeDispatchRawGLPeer",
            Time("BM_ComputeDispatchRawGLPeer"));
    }
};
} // namespace

// The callback registers the classes, which MakeDispatchBenchShader needs to create its shader
// object by type record. The Vulkan pair joins this program through static initializers, so
// nothing here names it.
int main(int argc, char** argv)
{
    RunGLBenchmarks<ComputeRatioReporter>(argc, argv, [] { EnsureAllClassesRegistered(); }, g_HasGL, "GL dispatch");
}
