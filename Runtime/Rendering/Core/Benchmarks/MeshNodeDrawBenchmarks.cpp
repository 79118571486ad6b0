// 10,000 draws of a mesh render node through DrawMeshRenderNode on the GL device (llvmpipe,
// offscreen, into a 1 x 1 target with the "Test/Unlit" pass bound once) against the same 10,000
// draws issued directly through the device's DrawBuffers with the buffers filled once. The ratio
// is the node callback's cost per draw: the draw data's buffer look-up on every call.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/GfxDevice/DrawBuffersRange.h"
#include "Runtime/GfxDevice/IntermediateRenderer.h"
#include "Runtime/GfxDevice/MeshDrawServices.h"
#include "Runtime/GfxDevice/RenderNode.h"
#include "Runtime/GfxDevice/opengles/Benchmarks/GLBenchmarkDevice.h"
#include "Runtime/GfxDevice/opengles/Benchmarks/GLUnlitBenchmarkPass.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Core/MeshNodeDraws.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshDrawData.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Meshes/VertexData.h"

// The offscreen context of this program's main; false when none could be opened.
extern bool g_RendererBenchHasGL;
Mesh* MakeRendererBenchQuad();

namespace
{
constexpr int kNodeDrawBenchDraws = 10000;
constexpr uint32_t kNodeDrawBenchChannels = 0x01;

struct NodeDrawBenchScene
{
    GfxDeviceGLES* device = nullptr;
    GLUnlitBenchmarkPass pass;
    Mesh* mesh = nullptr;
    MeshDrawData data;
    RenderNode node;
    MeshDrawBuffers buffers;
    DrawBuffersRange range;
};

NodeDrawBenchScene* GetNodeDrawBenchScene()
{
    static NodeDrawBenchScene* s_Scene = []() -> NodeDrawBenchScene* {
        GfxDeviceGLES* device = g_RendererBenchHasGL ? GetGLBenchmarkDevice() : nullptr;
        if (device == nullptr)
            return nullptr;
        auto* scene = new NodeDrawBenchScene();
        scene->device = device;
        if (!MakeGLUnlitBenchmarkPass(*device, scene->pass))
            return nullptr;
        scene->mesh = MakeRendererBenchQuad();
        scene->mesh->UpdateDeviceBuffers(*device);
        BuildMeshDrawData(scene->data, *scene->mesh, nullptr, 0, nullptr, nullptr);
        scene->node.m_CustomData = &scene->data;
        scene->node.m_DrawCallback = &DrawMeshRenderNode;
        if (!FillDrawBuffersForSubMesh(*device, scene->data, kNodeDrawBenchChannels, 0, scene->buffers, scene->range, false))
            return nullptr;
        return scene;
    }();
    if (s_Scene != nullptr)
    {
        gGL = &s_Scene->device->GetApi();
        SetGfxDevice(s_Scene->device);
    }
    return s_Scene;
}

// Binds the target and the pass and draws once both ways, so that the steady state is measured.
NodeDrawBenchScene* PrepareNodeDrawBench(benchmark::State& state)
{
    NodeDrawBenchScene* scene = GetNodeDrawBenchScene();
    if (scene == nullptr)
    {
        state.SkipWithError("no GL device, program or mesh buffers on the offscreen context");
        return nullptr;
    }
    BindGLUnlitBenchmarkPass(*scene->device, scene->pass);
    DrawMeshRenderNode(&scene->node, 0, kNodeDrawBenchChannels, 0);
    return scene;
}

void BM_DrawMeshRenderNodes(benchmark::State& state)
{
    NodeDrawBenchScene* scene = PrepareNodeDrawBench(state);
    if (scene == nullptr)
        return;
    for (auto _ : state)
        for (int i = 0; i < kNodeDrawBenchDraws; ++i)
            scene->node.m_DrawCallback(&scene->node, 0, kNodeDrawBenchChannels, 0);
    scene->device->GetApi().glFinish();
    state.counters["draws/s"] = benchmark::Counter(double(kNodeDrawBenchDraws) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_DrawBuffersDirect(benchmark::State& state)
{
    NodeDrawBenchScene* scene = PrepareNodeDrawBench(state);
    if (scene == nullptr)
        return;
    const MeshDrawBuffers& buffers = scene->buffers;
    for (auto _ : state)
        for (int i = 0; i < kNodeDrawBenchDraws; ++i)
            scene->device->DrawBuffers(buffers.m_IndexBuffer, buffers.m_Streams, buffers.m_StreamCount, &scene->range, 1,
                buffers.m_Declaration, kNodeDrawBenchChannels);
    scene->device->GetApi().glFinish();
    state.counters["draws/s"] = benchmark::Counter(double(kNodeDrawBenchDraws) * double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_DrawMeshRenderNodes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawBuffersDirect)->Unit(benchmark::kMillisecond);
const bool kNodeDrawRatio = BenchmarkTimesReporter::RegisterRatio("BM_DrawMeshRenderNodes", "BM_DrawBuffersDirect");
} // namespace
