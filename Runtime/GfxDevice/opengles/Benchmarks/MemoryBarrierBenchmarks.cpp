// The memory barriers of a chain of dispatches and draws with known dependencies, through the GL
// device against its peer on the same offscreen context. Per chain: three kernels write one buffer
// each, a fourth reads the first one's buffer and writes a fourth, and two draws read the second,
// third and fourth buffers. Only the fourth dispatch and the first draw depend on earlier writes,
// so the minimum is two glMemoryBarrier calls per chain; the device's count is checked against it
// (the benchmark fails above it). The peer issues the same GL work with one barrier after every
// dispatch, as code without write tracking must. Times and the ratio print after the table.
#include <benchmark/benchmark.h>

#include <string>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/GfxDevice/Programs/ComputeKernelRecords.h"
#include "Runtime/GfxDevice/Geometry/GfxBuffer.h"
#include "Runtime/GfxDevice/Programs/GpuProgram.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Programs/GpuProgramValueStream.h"
#include "Runtime/GfxDevice/RenderPasses/RenderPassSetup.h"
#include "Runtime/GfxDevice/Programs/ShaderStagePrograms.h"
#include "Runtime/GfxDevice/opengles/Benchmarks/GLBenchmarkDevice.h"
#include "Runtime/GfxDevice/opengles/Buffers/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/Buffers/ComputeBufferGLES.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLCallCounter.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

namespace
{
// Runs one fixed chain of compute dispatches and point draws in two ways on the same programs and
// buffers, and reports how many memory barriers each way issues. A scene built on first use holds
// the kernels, the four buffers, the draw program and its value stream, and both benchmarks share
// it. One benchmark sends the chain through the device, which decides where barriers go; the other
// issues raw GL calls with a barrier after each dispatch. The raw benchmark first runs the chain
// once through the device to learn the draw's GL program, and resets the device's cached state at
// the end because its own calls bypass that cache.
constexpr uint32_t kElements = 64;
constexpr int32_t kPoints = 5;
// One barrier falls before the copy kernel, which reads buffers[0], and one before the first draw,
// which reads buffers[3] written by that copy. The second draw reads nothing written since, so it
// needs none.
constexpr int32_t kMinimumBarriersPerChain = 2;

// With 64 invocations per group and a 1 x 1 x 1 dispatch, one group fills all kElements entries,
// element i with the value i. Changing the group size or kElements alone would leave the two out
// of step.
const char* kWriteKernel = R"(#version 430
layout(local_size_x = 64) in;
layout(std430, binding = 0) buffer Target { uint targetData[]; };
void main() { targetData[gl_GlobalInvocationID.x] = gl_GlobalInvocationID.x; }
)";
// Source sits at binding 0 and Target moves to binding 1, which Dispatch has to match when it
// fills the bind points. Element i of the result is i + 1.
const char* kCopyKernel = R"(#version 430
layout(local_size_x = 64) in;
layout(std430, binding = 0) readonly buffer Source { uint sourceData[]; };
layout(std430, binding = 1) buffer Target { uint targetData[]; };
void main() { targetData[gl_GlobalInvocationID.x] = sourceData[gl_GlobalInvocationID.x] + 1u; }
)";
// Bindings 2, 3 and 4 take buffers[1], buffers[2] and buffers[3]. Reading all three in the vertex
// stage is what makes the draw depend on the dispatches: vertex 5 sums 5 + 5 + 6 = 16. Every point
// lands at the centre of the target.
const char* kReadingDraw = R"(#ifdef VERTEX
#version 430
layout(std430, binding = 2) readonly buffer First { uint firstData[]; };
layout(std430, binding = 3) readonly buffer Second { uint secondData[]; };
layout(std430, binding = 4) readonly buffer Third { uint thirdData[]; };
flat out uint vs_VALUE;
void main()
{
    vs_VALUE = firstData[gl_VertexID] + secondData[gl_VertexID] + thirdData[gl_VertexID];
    gl_Position = vec4(0.0, 0.0, 0.0, 1.0);
}
#endif
#ifdef FRAGMENT
#version 430
flat in uint vs_VALUE;
layout(location = 0) out vec4 SV_Target0;
void main() { SV_Target0 = vec4(float(vs_VALUE & 255u) / 255.0); }
#endif
)";

// Everything a chain needs, built once and reused. `prepared` points into `values`, so the stream
// must not grow or be freed while the scene is in use.
struct BarrierChainScene
{
    GfxDeviceGLES* device = nullptr;
    ComputeProgramHandle write = 0;
    ComputeProgramHandle copy = 0;
    ComputeBufferID buffers[4] = {};
    GpuProgram* draw = nullptr;
    GpuProgramCreationRecord record;
    ShaderStagePrograms stages;
    dynamic_array<uint8_t> values {kMemDynamicArray};
    PreparedShaderValues prepared;
    RenderSurface* target = nullptr;
};

ComputeProgramHandle MakeKernel(GfxDeviceGLES& device, const char* text)
{
    return device.CreateComputeProgram(reinterpret_cast<const uint8_t*>(text), std::char_traits<char>::length(text));
}

// Appends the word low byte first: 0x0000FFFF becomes FF FF 00 00.
void PutWord(dynamic_array<uint8_t>& bytes, uint32_t word)
{
    for (int32_t i = 0; i < 4; ++i)
        bytes.push_back(uint8_t(word >> (8 * i)));
}

BarrierChainScene* GetBarrierChainScene()
{
    // The lambda runs on the first call only. A null result is kept as well, so a failed setup is
    // not tried again by the second benchmark.
    static BarrierChainScene* s_Scene = []() -> BarrierChainScene* {
        GfxDeviceGLES* device = GetGLBenchmarkDevice();
        if (device == nullptr)
            return nullptr;
        BarrierChainScene* scene = new BarrierChainScene();
        scene->device = device;
        scene->write = MakeKernel(*device, kWriteKernel);
        scene->copy = MakeKernel(*device, kCopyKernel);
        for (ComputeBufferID& id : scene->buffers)
        {
            GfxBufferDesc desc;
            desc.m_Size = kElements * 4;
            desc.m_Target = 0x04;
            // The compute buffer ID travels in m_Flags, and the same ID later names the buffer in
            // the dispatches, in the draw's value stream and in BufferName.
            desc.m_Flags = device->CreateComputeBufferID();
            device->CreateBuffer(desc, nullptr, 0);
            id = desc.m_Flags;
        }
        scene->record.m_ShaderName = "Benchmark/ReadingDraw";
        scene->draw = device->CreateGpuProgram(6, kReadingDraw, std::char_traits<char>::length(kReadingDraw), scene->record);
        if (scene->write == 0 || scene->copy == 0 || scene->draw == nullptr || !scene->draw->IsSupported() ||
            scene->record.m_CreatedParameters == nullptr)
            return nullptr;
        // The draw's value stream: empty value lists and no textures, then its buffers by binding.
        const GpuProgramParameters& params = *scene->record.m_CreatedParameters;
        // One empty list comes first and one more follows for each constant buffer, so a program
        // with n constant buffers gets n + 1 of these words.
        PutWord(scene->values, 0x0000FFFFu);
        for (size_t i = 0; i < params.m_ConstantBuffers.size(); ++i)
            PutWord(scene->values, 0x0000FFFFu);
        PutWord(scene->values, 0);
        for (size_t i = 0; i < params.m_BufferParams.size(); ++i)
        {
            // Shader bindings 2 to 4 map to buffers[1] to buffers[3]. The range test also keeps
            // binding - 1 inside the four-element array.
            const int32_t binding = params.m_BufferParams[i].m_Index;
            if (binding < 2 || binding > 4)
                continue;
            // Each entry is a pair: the parameter's position in m_BufferParams, not its binding,
            // and then the compute buffer ID.
            PutWord(scene->values, uint32_t(i));
            PutWord(scene->values, scene->buffers[binding - 1]);
        }
        // No count precedes the pairs, so this word closes them.
        PutWord(scene->values, 0xFFFFFFFFu);
        PutWord(scene->values, 0);
        scene->stages.programs[1] = scene->draw;
        scene->stages.parameters[1] = scene->record.m_CreatedParameters;
        // Taken after the last PutWord, since an append may reallocate the array and leave an
        // earlier pointer dangling.
        scene->prepared.values[1] = scene->values.data();
        scene->prepared.sizes[1] = uint32_t(scene->values.size());
        scene->target = device->CreateRenderColorSurface(device->CreateTextureID(), 1, 1, 1, 1, 2, 0, 0);
        return scene;
    }();
    return s_Scene;
}

// Binds the target and viewport for each benchmark, as the device is shared with others. On null
// the error is already set on `state`, so the caller just returns.
BarrierChainScene* PrepareBarrierChain(benchmark::State& state)
{
    BarrierChainScene* scene = GetBarrierChainScene();
    if (scene == nullptr)
    {
        state.SkipWithError("no GL device with compute, or a program that did not build, on the offscreen context");
        return nullptr;
    }
    RenderTargetSetup setup;
    setup.color[0] = scene->target;
    setup.colorCount = 1;
    scene->device->SetRenderTargets(setup);
    scene->device->SetViewport(RectInt {0, 0, 1, 1});
    return scene;
}

// A `read` of 0 means the kernel has no input. The resources must be set before the dispatch,
// because they tell the device which buffers it reads and writes.
void Dispatch(BarrierChainScene& scene, ComputeProgramHandle program, ComputeBufferID read, ComputeBufferID written)
{
    ComputeKernelResources resources;
    if (read != 0)
    {
        resources.m_InBufferCount = 1;
        resources.m_InBufferIDs[0] = read;
        resources.m_InBufferBindPoints[0] = 0;
    }
    resources.m_OutCount = 1;
    resources.m_OutBufferIDs[0] = written;
    // The output takes binding 0 in the write kernel, but binding 1 in the copy kernel, where the
    // source holds binding 0.
    resources.m_OutBindPoints[0] = read != 0 ? 1 : 0;
    scene.device->UpdateComputeResources(resources);
    scene.device->DispatchComputeProgram(program, 1, 1, 1);
}

void RunChainThroughDevice(BarrierChainScene& scene)
{
    // These three write different buffers and read none, so no barrier is needed between them.
    for (int32_t i = 0; i < 3; ++i)
        Dispatch(scene, scene.write, 0, scene.buffers[i]);
    Dispatch(scene, scene.copy, scene.buffers[0], scene.buffers[3]);
    for (int32_t draw = 0; draw < 2; ++draw)
    {
        scene.device->SetShadersThreadable(scene.stages, scene.prepared);
        scene.device->DrawNullGeometry(kPoints, int32_t(kElements), 1);
    }
}

// The peer: the same programs, buffers and calls in raw GL, with a storage barrier after each dispatch.
uint32_t BufferName(BarrierChainScene& scene, int32_t index)
{
    // The raw calls bind by GL name, so the ID is resolved through the device; the caller does
    // this before its timed loop.
    return scene.device->FindComputeBuffer(scene.buffers[index])->m_Owner->GetGLName();
}

void RunChainWithBarrierPerDispatch(BarrierChainScene& scene, const uint32_t names[4], uint32_t drawProgram)
{
    GLApiWrapper& gl = scene.device->GetApi();
    // The handle is used as the address of a record whose first 32 bits are the GL program name,
    // so this depends on that record's layout.
    const uint32_t write = *reinterpret_cast<const uint32_t*>(scene.write);
    const uint32_t copy = *reinterpret_cast<const uint32_t*>(scene.copy);
    for (int32_t i = 0; i < 3; ++i)
    {
        gl.glUseProgram(write);
        gl.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, names[i]);
        gl.glDispatchCompute(1, 1, 1);
        // Issued whether or not the next call reads the buffer. With the one after the copy, this
        // makes four barriers per chain against the minimum of two.
        gl.glMemoryBarrier(GL_SHADER_STORAGE_BARRIER_BIT);
    }
    gl.glUseProgram(copy);
    gl.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, names[0]);
    gl.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, names[3]);
    gl.glDispatchCompute(1, 1, 1);
    gl.glMemoryBarrier(GL_SHADER_STORAGE_BARRIER_BIT);
    for (int32_t draw = 0; draw < 2; ++draw)
    {
        gl.glUseProgram(drawProgram);
        for (int32_t b = 0; b < 3; ++b)
            gl.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, GLuint(2 + b), names[1 + b]);
        gl.glDrawArrays(GL_POINTS, 0, GLsizei(kElements));
    }
}

void BM_BarrierChainThroughDevice(benchmark::State& state)
{
    BarrierChainScene* scene = PrepareBarrierChain(state);
    if (scene == nullptr)
        return;
    // An untimed run before the counter exists keeps first-use work out of both the times and the
    // count.
    RunChainThroughDevice(*scene);
    GLCallCounter<&GLApiWrapper::glMemoryBarrier> barriers(scene->device->GetApi());
    for (auto _ : state)
        RunChainThroughDevice(*scene);
    // Drains the queued work after the loop. The loop itself never waits, so the times are mainly
    // those of issuing the calls.
    scene->device->GetApi().glFinish();
    const double perChain = double(barriers.Count()) / double(state.iterations());
    state.counters["barriersPerChain"] = perChain;
    state.counters["minimum"] = kMinimumBarriersPerChain;
    // 1000 barriers over 500 iterations give exactly 2.0. A single extra one gives 2.002 and
    // already fails.
    if (perChain > kMinimumBarriersPerChain)
        state.SkipWithError("the device made more memory barriers than the chain's dependencies need");
}

void BM_BarrierChainOnePerDispatch(benchmark::State& state)
{
    BarrierChainScene* scene = PrepareBarrierChain(state);
    if (scene == nullptr)
        return;
    // The device's draw of the pass leaves its GL program in use: the peer draws with it.
    RunChainThroughDevice(*scene);
    GLApiWrapper& gl = scene->device->GetApi();
    GLint drawProgram = 0;
    gl.glGetIntegerv(GL_CURRENT_PROGRAM, &drawProgram);
    // Resolved once here so that the device lookups stay out of the timed loop.
    const uint32_t names[4] = {BufferName(*scene, 0), BufferName(*scene, 1), BufferName(*scene, 2), BufferName(*scene, 3)};
    GLCallCounter<&GLApiWrapper::glMemoryBarrier> barriers(gl);
    for (auto _ : state)
        RunChainWithBarrierPerDispatch(*scene, names, uint32_t(drawProgram));
    gl.glFinish();
    state.counters["barriersPerChain"] = double(barriers.Count()) / double(state.iterations());
    state.counters["minimum"] = kMinimumBarriersPerChain;
    // The device's cache no longer knows what the raw calls bound.
    gl.ResetState();
}

// A fixed iteration count becomes part of the benchmark's name as "/iterations:500". The ratio
// below looks the names up in that form, so a new count must be changed there too.
BENCHMARK(BM_BarrierChainThroughDevice)->Iterations(500);
BENCHMARK(BM_BarrierChainOnePerDispatch)->Iterations(500);
const bool kBarrierChainRatio = BenchmarkTimesReporter::RegisterRatio("BM_BarrierChainThroughDevice/iterations:500",
    "BM_BarrierChainOnePerDispatch/iterations:500");
} // namespace
