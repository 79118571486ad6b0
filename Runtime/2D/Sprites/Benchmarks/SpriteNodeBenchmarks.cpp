// Sprite renderers reaching the device against a hand-written batcher in the same run (the ratios
// are printed with the sprite data's), for 10,000 and 100,000 sprites of one 4-vertex sprite each
// at its own place, on the null device, on the GL device (llvmpipe) and on the Vulkan device
// (lavapipe), the two real ones drawing with the built-in error shader's pass:
// - a frame's node preparation (the type's job builder on 0 or 8 workers, stale ones deferred to
//   the main thread) and drawing (the nodes as one run through the sprite nodes' batched callback,
//   cut into dynamic batches), with the draws per frame and the heap allocations per frame after a
//   warming frame (the aim is 0);
// - the peer: the same quads written in world space into one vertex buffer, uploaded, and drawn a
//   draw per 32,000 indices through the same device.
// A real device's frame ends as a player's does and is waited for (GL: EndFrame and glFinish;
// Vulkan: the frame submitted and waited for), on both sides. The sprites lie mostly outside the
// view, so the rasteriser's share stays small; the times are real times (the workers' CPU time is
// the frame's too). Under the validation layer its own allocations are counted on the Vulkan side
// (label NewDelete): the engine's figure there is the one of a run without the layer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/2D/Sprites/Benchmarks/SpriteBenchDevices.h"
#include "Runtime/2D/Sprites/Benchmarks/SpriteBenchObjectModel.h"
#include "Runtime/2D/Sprites/Sprite.h"
#include "Runtime/2D/Sprites/SpriteRenderNodes.h"
#include "Runtime/2D/Sprites/SpriteRenderer.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/Geometry/DrawBuffersRange.h"
#include "Runtime/GfxDevice/Geometry/GfxBuffer.h"
#include "Runtime/GfxDevice/Geometry/TransientGeometryBuffer.h"
#include "Runtime/GfxDevice/Geometry/VertexStreamSource.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceStats.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/GfxDevice/Services/MeshDrawServices.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Core/Benchmarks/CoreBenchmarkAllocations.h"
#include "Runtime/Rendering/Culling/Tests/RegistryFlattenRun.h"
#include "Runtime/Rendering/Meshes/VertexFormat.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
constexpr uint32_t kNodeBenchMostSprites = 100000;
// Position, colour word, texture coordinate.
constexpr uint32_t kNodeBenchStride = 24;
constexpr uint32_t kNodeBenchDrawIndices = 32000;
constexpr int32_t kNodeBenchWarmingFrames = 4;
constexpr uint32_t kNodeBenchChannels = (1u << kVertexChannelVertex) | (1u << kVertexChannelColor) |
    (1u << kVertexChannelTexCoord0);

std::atomic<uint64_t> g_NodeBenchAllocations{0};

void CountNodeBenchAllocation(size_t, MemLabelIdentifier)
{
    g_NodeBenchAllocations.fetch_add(1, std::memory_order_relaxed);
}

struct NodeBenchScene
{
    Sprite* sprite = nullptr;
    std::vector<GameObject*> gameObjects;
    std::vector<Transform*> transforms;
    uint32_t active = 0;
    RegistryFlattenRun run;
    RenderNodeQueue queue;
    std::vector<RenderNodeQueueEntry> entries;
};

// 100,000 sprite renderers of one 100 x 100 sprite (1 unit), in a grid; made once for the program.
NodeBenchScene& GetNodeBenchScene()
{
    static NodeBenchScene* scene = [] {
        EnsureSpriteBenchObjectModel();
        auto* made = new NodeBenchScene;
        auto* texture = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
        texture->CreatePixelStorage(100, 100, kTexFormatRGBA32, 0, 1, 1, 0);
        made->sprite = static_cast<Sprite*>(CreateObjectOfType(Sprite::GetClassTypeRecord()));
        made->sprite->Reset();
        made->sprite->ApplyLoadedState(4);
        made->sprite->Initialize(*texture, Rectf(0, 0, 100, 100), Vector2f(0.5f, 0.5f), 0, 0, 100.0f, -1.0f, Vector4f());
        for (uint32_t i = 0; i < kNodeBenchMostSprites; ++i)
        {
            GameObject& gameObject = CreateGameObject("Sprite", {"Transform", "SpriteRenderer"});
            auto* renderer = static_cast<SpriteRenderer*>(FindComponentOfType(gameObject, *SpriteRenderer::GetClassTypeRecord()));
            renderer->SetSprite(made->sprite->GetInstanceID());
            Transform& transform = *gameObject.GetTransform();
            transform.SetLocalPosition(Vector3f(float(i % 400), float(i / 400), 0.0f));
            made->gameObjects.push_back(&gameObject);
            made->transforms.push_back(&transform);
        }
        made->active = kNodeBenchMostSprites;
        return made;
    }();
    return *scene;
}

// The first `count` sprites active and the rest not; the renderers' update run and one frame
// prepared on this thread, which brings every sprite's device data up to date.
NodeBenchScene& PrepareNodeBenchScene(uint32_t count)
{
    NodeBenchScene& scene = GetNodeBenchScene();
    if (scene.active != count)
    {
        for (uint32_t i = 0; i < kNodeBenchMostSprites; ++i)
            scene.gameObjects[i]->SetActive(i < count);
        scene.active = count;
    }
    RegistryFlattenRun::UpdateRenderers(GetRendererRegistry());
    scene.run.Flatten(GetRendererRegistry(), scene.queue);
    scene.queue.Cleanup();
    return scene;
}

// The sprite's device buffers belong to the device current when they were made: they go back to it
// at the end of a benchmark, before its scope puts another device back, and the next benchmark
// makes its own.
class NodeBenchDeviceBuffers
{
public:
    explicit NodeBenchDeviceBuffers(NodeBenchScene& scene) : m_Scene(scene) {}
    ~NodeBenchDeviceBuffers() { m_Scene.sprite->GetRenderData().ReleaseGPUBuffers(); }
    NodeBenchDeviceBuffers(const NodeBenchDeviceBuffers&) = delete;
    NodeBenchDeviceBuffers& operator=(const NodeBenchDeviceBuffers&) = delete;

private:
    NodeBenchScene& m_Scene;
};

// The nodes as one run of the batched callback, as the render loop hands a run sharing a pass.
void DrawNodeBenchRun(NodeBenchScene& scene, uint32_t nodes)
{
    scene.entries.resize(nodes);
    for (uint32_t i = 0; i < nodes; ++i)
        scene.entries[i] = {i, 0};
    RenderNodeList list;
    list.m_Entries = scene.entries.data();
    list.m_Count = nodes;
    list.m_AllowDynamicBatching = true;
    DrawSpriteRenderNodes(scene.queue.GetNodes(), list, kNodeBenchChannels);
}

// The heap allocations of a frame: every allocation call counts on the null device (it has no
// frame arenas of its own), those outside the frame arenas on a real one (the labels are printed).
void StartCountingNodeBenchAllocations(SpriteBenchDevice kind)
{
    if (kind == SpriteBenchDevice::kNull)
    {
        g_NodeBenchAllocations = 0;
        SetAllocationCountHook(&CountNodeBenchAllocation);
    }
    else
        StartCountingCoreBenchmarkAllocations();
}

void ReportNodeBenchAllocations(benchmark::State& state, SpriteBenchDevice kind, const char* name)
{
    SetAllocationCountHook(nullptr);
    const double frames = double(state.iterations());
    if (kind != SpriteBenchDevice::kNull)
    {
        ReportCoreBenchmarkAllocations(state, name);
        return;
    }
    state.counters["allocs/frame"] = frames == 0 ? 0.0 : double(g_NodeBenchAllocations.load()) / frames;
}

// The draws the device counted: a real device counts each draw it issues (and the dynamic batch
// counts itself as a batch on top), the null device issues none and only the batches count.
int64_t NodeBenchDraws(SpriteBenchDevice kind, const GfxDeviceStatCounters& counters)
{
    return kind == SpriteBenchDevice::kNull ? counters.m_Batches : counters.m_DrawCalls;
}

void RunSpriteNodesPrepareAndDraw(benchmark::State& state, SpriteBenchDevice kind, const char* name)
{
    const uint32_t count = uint32_t(state.range(0));
    const int32_t workers = int32_t(state.range(1));
    SpriteBenchDeviceScope scope(state, kind);
    if (scope.Device() == nullptr)
        return;
    GfxDevice& device = *scope.Device();
    NodeBenchScene& scene = PrepareNodeBenchScene(count);
    const NodeBenchDeviceBuffers deviceBuffers(scene);
    if (workers > 0) // 0: no queue, the jobs run on this thread
        CreateJobQueue("Sprite Node Bench Jobs", "Sprite Node Worker", workers);
    auto frame = [&] {
        const uint32_t nodes = scene.run.Flatten(GetRendererRegistry(), scene.queue);
        DrawNodeBenchRun(scene, nodes);
        scope.EndFrame();
        scene.queue.Cleanup();
        device.BeginTransientGeometryFrame(AdvanceMainThreadFrame());
        return nodes;
    };
    // The warming frames: first pages, the entry list, the batch chunks, and on a real device its
    // buffer pools, which get a frame's buffers back only frames later.
    for (int32_t warming = 0; warming < kNodeBenchWarmingFrames; ++warming)
        frame();
    const GfxDeviceStatCounters before = device.GetFrameStats().GetCounters();
    device.GetFrameStats().BeginFrameStats();
    StartCountingNodeBenchAllocations(kind);
    uint64_t nodes = 0;
    for (auto _ : state)
        nodes += frame();
    ReportNodeBenchAllocations(state, kind, name);
    device.GetFrameStats().EndFrameStats();
    const GfxDeviceStatCounters& after = device.GetFrameStats().GetCounters();
    if (workers > 0)
        DestroyJobQueue();
    const double frames = double(state.iterations());
    state.counters["draws/frame"] = frames == 0 ? 0.0 : double(NodeBenchDraws(kind, after) - NodeBenchDraws(kind, before)) / frames;
    if (nodes != uint64_t(count) * state.iterations())
        state.SkipWithError("not every sprite renderer gave a node");
}

void BM_SpriteNodesPrepareAndDraw(benchmark::State& state)
{
    RunSpriteNodesPrepareAndDraw(state, SpriteBenchDevice::kNull, "BM_SpriteNodesPrepareAndDraw");
}

void BM_SpriteNodesPrepareAndDrawGL(benchmark::State& state)
{
    RunSpriteNodesPrepareAndDraw(state, SpriteBenchDevice::kGL, "BM_SpriteNodesPrepareAndDrawGL");
}

void BM_SpriteNodesPrepareAndDrawVulkan(benchmark::State& state)
{
    RunSpriteNodesPrepareAndDraw(state, SpriteBenchDevice::kVulkan, "BM_SpriteNodesPrepareAndDrawVulkan");
}

void NodeBenchCounts(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Args({10000, 0})->Args({10000, 8})->Args({100000, 0})->Args({100000, 8});
    benchmark->Unit(benchmark::kMillisecond)->UseRealTime();
}
BENCHMARK(BM_SpriteNodesPrepareAndDraw)->Apply(NodeBenchCounts);
BENCHMARK(BM_SpriteNodesPrepareAndDrawGL)->Apply(NodeBenchCounts);
BENCHMARK(BM_SpriteNodesPrepareAndDrawVulkan)->Apply(NodeBenchCounts);

// The layout the sprite batches write for these sprites (position and texture coordinate from the
// sprite, the colour synthesised), as the device declares it; null when it is not the 24-byte one
// the peer writes.
VertexDeclaration* NodeBenchPeerDeclaration()
{
    const MeshDrawServices* services = GetMeshDrawServices();
    BatchChannelFormats formats;
    formats.m_Formats[1] = {uint8_t(kVertexFormatFloat), 2};
    VertexChannelLayout layout;
    const uint32_t stride = services->m_GetBatchOutputLayout((1u << kVertexChannelVertex) | (1u << kVertexChannelTexCoord0),
        formats, 1u << kVertexChannelColor, layout);
    return stride == kNodeBenchStride ? services->m_GetDeclaration(layout) : nullptr;
}

// The same quads by hand: each sprite's four corners through its world matrix with the colour and
// texture coordinates, into one vertex buffer, then a draw per 32,000 indices of one index list
// re-based per draw.
void RunSpriteNodesHandBatcherPeer(benchmark::State& state, SpriteBenchDevice kind)
{
    const uint32_t count = uint32_t(state.range(0));
    SpriteBenchDeviceScope scope(state, kind);
    if (scope.Device() == nullptr)
        return;
    GfxDevice& device = *scope.Device();
    NodeBenchScene& scene = PrepareNodeBenchScene(count);
    const NodeBenchDeviceBuffers deviceBuffers(scene);
    VertexDeclaration* declaration = kind == SpriteBenchDevice::kNull ? nullptr : NodeBenchPeerDeclaration();
    if (kind != SpriteBenchDevice::kNull && declaration == nullptr)
    {
        state.SkipWithError("the device declared no 24-byte sprite batch layout");
        return;
    }
    std::vector<uint8_t> vertices(size_t(count) * 4 * kNodeBenchStride);
    std::vector<uint16_t> indices(kNodeBenchDrawIndices);
    for (uint32_t i = 0; i < kNodeBenchDrawIndices / 6; ++i)
    {
        const uint16_t quad[6] = {uint16_t(4 * i), uint16_t(4 * i + 1), uint16_t(4 * i + 2), uint16_t(4 * i + 2),
            uint16_t(4 * i + 1), uint16_t(4 * i + 3)};
        std::memcpy(&indices[6 * i], quad, sizeof(quad));
    }
    GfxBufferDesc vertexDesc;
    vertexDesc.m_Size = uint32_t(vertices.size());
    vertexDesc.m_Mode = 1;
    GfxBufferDesc indexDesc;
    indexDesc.m_Size = uint32_t(indices.size() * 2);
    indexDesc.m_Target = 2;
    GfxBuffer* vertexBuffer = device.CreateBuffer(vertexDesc, nullptr, 0);
    GfxBuffer* indexBuffer = device.CreateBuffer(indexDesc, indices.data(), 1);
    const float corners[4][2] = {{-0.5f, 0.5f}, {0.5f, 0.5f}, {-0.5f, -0.5f}, {0.5f, -0.5f}};
    const float uvs[4][2] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
    const uint32_t color = 0xFFFFFFFFu;
    uint64_t draws = 0;
    for (auto _ : state)
    {
        uint8_t* out = vertices.data();
        for (uint32_t i = 0; i < count; ++i)
        {
            const Matrix4x4f& world = scene.transforms[i]->GetLocalToWorldMatrix();
            for (int v = 0; v < 4; ++v, out += kNodeBenchStride)
            {
                const Vector3f position = world.MultiplyPoint3(Vector3f(corners[v][0], corners[v][1], 0.0f));
                std::memcpy(out, &position, 12);
                std::memcpy(out + 12, &color, 4);
                std::memcpy(out + 16, uvs[v], 8);
            }
        }
        device.UpdateBuffer(vertexBuffer, vertices.data(), 0);
        const VertexStreamSource stream{vertexBuffer, kNodeBenchStride};
        for (uint32_t first = 0; first < count; first += kNodeBenchDrawIndices / 6)
        {
            DrawBuffersRange range;
            range.m_IndexCount = int32_t(std::min(kNodeBenchDrawIndices, (count - first) * 6));
            range.m_BaseVertex = int32_t(first * 4);
            range.m_VertexCount = int32_t(std::min(kNodeBenchDrawIndices / 6, count - first) * 4);
            device.DrawBuffers(indexBuffer, &stream, 1, &range, 1, declaration, kNodeBenchChannels);
            ++draws;
        }
        scope.EndFrame();
        benchmark::DoNotOptimize(vertices.data());
    }
    device.DeleteBuffer(vertexBuffer);
    device.DeleteBuffer(indexBuffer);
    state.counters["draws/frame"] = state.iterations() == 0 ? 0.0 : double(draws) / double(state.iterations());
}

void BM_SpriteNodesHandBatcherPeer(benchmark::State& state)
{
    RunSpriteNodesHandBatcherPeer(state, SpriteBenchDevice::kNull);
}

void BM_SpriteNodesHandBatcherPeerGL(benchmark::State& state)
{
    RunSpriteNodesHandBatcherPeer(state, SpriteBenchDevice::kGL);
}

void BM_SpriteNodesHandBatcherPeerVulkan(benchmark::State& state)
{
    RunSpriteNodesHandBatcherPeer(state, SpriteBenchDevice::kVulkan);
}

void PeerBenchCounts(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
}
BENCHMARK(BM_SpriteNodesHandBatcherPeer)->Apply(PeerBenchCounts);
BENCHMARK(BM_SpriteNodesHandBatcherPeerGL)->Apply(PeerBenchCounts);
BENCHMARK(BM_SpriteNodesHandBatcherPeerVulkan)->Apply(PeerBenchCounts);
} // namespace
