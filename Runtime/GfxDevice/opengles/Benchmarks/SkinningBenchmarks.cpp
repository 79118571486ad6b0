// GPU skinning by transform feedback against its peers in the same run: 100,000 vertices of four
// bones with normals and tangents skinned by the GL device (waited for with glFinish) against a
// CPU loop over the same vertices, both in vertices per second; and 64 skinned renderers of two
// programs batched into one run against one run per renderer. Ratios print after the table.
#include <benchmark/benchmark.h>

#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/GfxDevice/Geometry/GfxBuffer.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Geometry/VertexStreamSource.h"
#include "Runtime/GfxDevice/opengles/Benchmarks/GLBenchmarkDevice.h"
#include "Runtime/GfxDevice/opengles/Buffers/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/SkinningTestMesh.h"

namespace
{
// Measures vertex skinning on the GL device against a CPU loop, and batched device skinning
// against unbatched. Each renderer bundles a generated mesh with its GL buffers and skinning
// record; these are built on first use, skinned once to warm up, and then kept for later
// benchmarks. The device benchmarks go through one helper whose `last` flag ends a run, and they
// call glFinish inside the timed loop so that the GPU's work is part of the time.
constexpr uint32_t kSkinningBenchmarkVertices = 100000;
constexpr uint32_t kSkinningBenchmarkRenderers = 64;

struct SkinnedRenderer
{
    SkinningTestMesh mesh;
    GfxBuffer* source = nullptr;
    GfxBuffer* skin = nullptr;
    GfxBuffer* destination = nullptr;
    GPUSkinningInfo* info = nullptr;
};

// A null `data` gives a buffer with no initial contents, as used for the skinning destination.
GfxBuffer* MakeSkinningBenchmarkBuffer(GfxDeviceGLES& device, size_t size, const void* data)
{
    GfxBufferDesc desc;
    desc.m_Size = size;
    desc.m_Target = kBufferGLESVertex;
    desc.m_Mode = 0;
    return device.CreateBuffer(desc, data, 0);
}

// The capability query leaves GPU skinning off; the benchmark records are made with it on.
SkinnedRenderer* MakeSkinnedRenderer(uint32_t vertices, uint32_t bonesPerVertex, uint32_t mask, uint32_t seed)
{
    GfxDeviceGLES* device = GetGLBenchmarkDevice();
    if (device == nullptr)
        return nullptr;
    SkinnedRenderer* renderer = new SkinnedRenderer();
    renderer->mesh = SkinningTestMesh::Make(vertices, 60, bonesPerVertex, mask, seed);
    const SkinningTestMesh& mesh = renderer->mesh;
    // The source and output sizes count 4-byte elements and are scaled to bytes, while the skin
    // data's size is passed as it is.
    renderer->source = MakeSkinningBenchmarkBuffer(*device, mesh.source.size() * 4, mesh.source.data());
    renderer->skin = MakeSkinningBenchmarkBuffer(*device, mesh.skin.size(), mesh.skin.data());
    renderer->destination = MakeSkinningBenchmarkBuffer(*device, mesh.OutputFloats() * 4, nullptr);
    GpuCapabilities& caps = GetGpuCapabilities();
    // The flag is global, so it is raised only around the creation call and then put back for
    // whatever runs next.
    const bool skinning = caps.hasGPUSkinning;
    caps.hasGPUSkinning = true;
    renderer->info = device->CreateGPUSkinningInfo();
    caps.hasGPUSkinning = skinning;
    // The pose is uploaded once here, so the timed loops cover skinning without bone updates.
    device->UpdateSkinPoseBuffer(renderer->info, mesh.bones.data(), int32_t(mesh.bones.size()));
    return renderer;
}

// Passing false for `last` leaves the run open for the next renderer; true closes it. A sequence
// of calls must therefore end with true.
void SkinOnDevice(const SkinnedRenderer& renderer, bool last)
{
    VertexStreamSource source;
    source.m_Buffer = renderer.source;
    source.m_Stride = renderer.mesh.SourceStride();
    GetGLBenchmarkDevice()->SkinOnGPU(source, renderer.skin, renderer.info, renderer.destination,
        int32_t(renderer.mesh.vertexCount), int32_t(renderer.mesh.bonesPerVertex), renderer.mesh.channelMask, last);
}

SkinnedRenderer* GetLargeSkinnedMesh()
{
    static SkinnedRenderer* s_Mesh = [] {
        SkinnedRenderer* mesh = MakeSkinnedRenderer(kSkinningBenchmarkVertices, 4, 0x83, 1);
        // The program is built on the first request, outside the timing.
        if (mesh != nullptr)
            SkinOnDevice(*mesh, true);
        return mesh;
    }();
    return s_Mesh;
}

std::vector<SkinnedRenderer*>& GetSkinnedRenderers()
{
    // Makes 64 renderers of 1000 vertices: even indices use mask 0x03, odd ones 0x83, with seeds
    // 100 to 163.
    static std::vector<SkinnedRenderer*> s_Renderers = [] {
        std::vector<SkinnedRenderer*> renderers;
        // Two programs, interleaved as the renderers come: with and without tangents.
        for (uint32_t i = 0; i < kSkinningBenchmarkRenderers; ++i)
            renderers.push_back(MakeSkinnedRenderer(1000, 2, (i % 2) != 0 ? 0x83 : 0x03, 100 + i));
        // MakeSkinnedRenderer returns null only when there is no device, so testing the first
        // entry answers for all of them. The loop then skins each once to keep first-use work out
        // of the timing.
        if (renderers.front() != nullptr)
            for (SkinnedRenderer* renderer : renderers)
                SkinOnDevice(*renderer, true);
        return renderers;
    }();
    return s_Renderers;
}

void BM_TransformFeedbackSkinning(benchmark::State& state)
{
    SkinnedRenderer* mesh = GetLargeSkinnedMesh();
    if (mesh == nullptr || mesh->info == nullptr)
    {
        state.SkipWithError("no GL device");
        return;
    }
    GLApiWrapper& gl = GetGLBenchmarkDevice()->GetApi();
    for (auto _ : state)
    {
        SkinOnDevice(*mesh, true);
        // Waits in every iteration; without it the loop would time only the issuing of the
        // commands, which could not be compared with the CPU loop.
        gl.glFinish();
    }
    state.counters["vertices/s"] = benchmark::Counter(double(state.iterations()) * kSkinningBenchmarkVertices, benchmark::Counter::kIsRate);
}

void BM_CPUSkinning(benchmark::State& state)
{
    // The CPU side uses the very same mesh as the device side, so it also needs the device, though
    // its loop makes no GL calls.
    SkinnedRenderer* mesh = GetLargeSkinnedMesh();
    if (mesh == nullptr)
    {
        state.SkipWithError("no GL device");
        return;
    }
    std::vector<float> out(mesh->mesh.OutputFloats());
    for (auto _ : state)
    {
        mesh->mesh.SkinOnCPUInto(out.data());
        // Together these make the compiler treat the output as used, so the skinning loop cannot
        // be optimised away.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.counters["vertices/s"] = benchmark::Counter(double(state.iterations()) * kSkinningBenchmarkVertices, benchmark::Counter::kIsRate);
}

void RunSkinnedRenderers(benchmark::State& state, bool batched)
{
    std::vector<SkinnedRenderer*>& renderers = GetSkinnedRenderers();
    if (renderers.empty() || renderers.front() == nullptr)
    {
        state.SkipWithError("no GL device");
        return;
    }
    GLApiWrapper& gl = GetGLBenchmarkDevice()->GetApi();
    for (auto _ : state)
    {
        // When batched, only the 64th call (i = 63) passes true, giving one run per iteration;
        // otherwise every call does, giving 64 runs.
        for (size_t i = 0; i < renderers.size(); ++i)
            SkinOnDevice(*renderers[i], !batched || i + 1 == renderers.size());
        // One wait per iteration in both modes, so the difference between them comes from the runs
        // and not from extra waits.
        gl.glFinish();
    }
    state.counters["renderers/s"] = benchmark::Counter(double(state.iterations()) * double(renderers.size()), benchmark::Counter::kIsRate);
}

void BM_SkinningBatchedPerProgram(benchmark::State& state)
{
    RunSkinnedRenderers(state, true);
}

void BM_SkinningOneRunPerRenderer(benchmark::State& state)
{
    RunSkinnedRenderers(state, false);
}

// Wall time is needed because time spent waiting for the GPU may not show as CPU time. UseRealTime
// also adds "/real_time" to the benchmark names, which the ratio registrations below must repeat.
BENCHMARK(BM_TransformFeedbackSkinning)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CPUSkinning)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SkinningBatchedPerProgram)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SkinningOneRunPerRenderer)->Unit(benchmark::kMillisecond)->UseRealTime();
const bool kTransformFeedbackSkinningRatio =
    BenchmarkTimesReporter::RegisterRatio("BM_TransformFeedbackSkinning/real_time", "BM_CPUSkinning/real_time");
const bool kBatchedSkinningRatio =
    BenchmarkTimesReporter::RegisterRatio("BM_SkinningBatchedPerProgram/real_time", "BM_SkinningOneRunPerRenderer/real_time");
} // namespace
