// The tilemap renderer against its peers in the same run, on a 256 x 256 tilemap of two textures
// (a checker of both; 64 chunks of 32 x 32 cells), drawn on the null device:
// - a full rebuild of every chunk (culling, sprite table, both job stages, waited for) on 1 and on
//   3 workers, against the memory-write floor: memcpy of the bytes the chunk meshes hold (aim: the
//   1-worker rebuild within 5x; the 1 / 3 ratio is the speed-up);
// - a steady frame on 1 and 3 workers (culling, no rebuild, the node, the draw groups copied into the transient
//   buffer by the device's geometry jobs) against memcpy of the bytes the frame copies (aim:
//   within 4x), with the heap allocations per frame on every thread after a warming frame (aim 0);
// - a one-tile edit and the update that follows (exactly one chunk rebuilt) against the rebuild of
//   that chunk alone with no edit.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/2D/Grid/Grid.h"
#include "Runtime/2D/Tilemaps/Rendering/TilemapChunk.h"
#include "Runtime/2D/Tilemaps/Rendering/TilemapRenderNodes.h"
#include "Runtime/2D/Tilemaps/Rendering/TilemapRenderer.h"
#include "Runtime/2D/Tilemaps/TileScriptHost.h"
#include "Runtime/2D/Tilemaps/Tilemap.h"
#include "Runtime/2D/Tilemaps/TilemapModule.h"
#include "Runtime/2D/Sprites/Sprite.h"
#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/Geometry/TransientGeometryBuffer.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/GfxDevice/Services/MeshDrawServices.h"
#include "Runtime/Math/Geometry/Frustum.h"
#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Behaviours/BehaviourManager.h"
#include "Runtime/Objects/GameObject/ActiveGameObjectLists.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Core/RendererInterface.h"
#include "Runtime/Rendering/Meshes/MeshDrawData.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Runtime/Rendering/Renderers/Tests/RendererClassesMessageTable.h"
#include "Runtime/Rendering/Textures/TexelAccess.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
constexpr int32_t kMapSide = 256;
constexpr int32_t kWarmingFrames = 4;

std::atomic<uint64_t> g_RenderAllocations{0};
void CountRenderAllocation(size_t, MemLabelIdentifier)
{
    g_RenderAllocations.fetch_add(1, std::memory_order_relaxed);
}

/// Two tile assets, each showing the sprite of its own texture.
class CheckerTileHost final : public TileScriptHost
{
public:
    int32_t assets[2] = {0, 0};
    int32_t sprites[2] = {0, 0};

    bool RefreshTile(int32_t, const Vector3Int& cell, Tilemap& tilemap) override
    {
        tilemap.RefreshTile(cell);
        return true;
    }
    bool GetTileData(int32_t asset, const Vector3Int&, Tilemap&, TileDataRecord& data) override
    {
        data.sprite = asset == assets[1] ? sprites[1] : sprites[0];
        return true;
    }
    bool StartUp(int32_t, const Vector3Int&, Tilemap&, int32_t) override { return true; }
    bool GetTileAnimationData(int32_t, const Vector3Int&, Tilemap&, TileAnimationDataRecord&) override { return false; }
};

struct RenderBenchScene
{
    CheckerTileHost host;
    Tilemap* tilemap = nullptr;
    TilemapRenderer* renderer = nullptr;
    Plane planes[6];
    /// Bytes the built chunk meshes hold (vertices and indices).
    size_t meshBytes = 0;
};

int32_t MakeSprite(int32_t side)
{
    auto* texture = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
    texture->Reset();
    texture->CreatePixelStorage(side, side, kTexFormatRGBA32, 0, 1, 1, 0);
    std::vector<ByteColorRGBA> colors(size_t(side) * size_t(side), ByteColorRGBA{255, 255, 255, 255});
    texture->SetPixels32(0, colors.data(), int64_t(colors.size()));
    auto* sprite = static_cast<Sprite*>(CreateObjectOfType(Sprite::GetClassTypeRecord()));
    sprite->Reset();
    sprite->ApplyLoadedState(4);
    sprite->Initialize(*texture, Rectf(0.0f, 0.0f, float(side), float(side)), Vector2f(0.5f, 0.5f), 0, 0, float(side), -1.0f,
        Vector4f());
    return sprite->GetInstanceID();
}

void SyncAllChunks(TilemapRenderer& renderer)
{
    for (auto& entry : renderer.GetChunkCache())
        SyncChunkData(*entry.second.m_Data);
}

size_t CountMeshBytes(TilemapRenderer& renderer)
{
    size_t bytes = 0;
    for (auto& entry : renderer.GetChunkCache())
    {
        SyncChunkData(*entry.second.m_Data);
        for (const TilemapChunkMesh& mesh : entry.second.m_Data->m_Meshes)
            bytes += size_t(mesh.m_Geometry->m_VertexData.GetVertexCount()) * mesh.m_Geometry->m_VertexData.GetStream(0).stride +
                mesh.m_Geometry->m_IndexBuffer.size();
    }
    return bytes;
}

// The scene is made once for the program: the first benchmark that asks builds it.
RenderBenchScene& GetScene()
{
    static RenderBenchScene* scene = [] {
        auto* made = new RenderBenchScene();
        static NullGfxDevice device;
        if (GetGfxDevice() == nullptr)
        {
            FillNullGpuCapabilities(GetGpuCapabilities());
            SetGfxDevice(&device);
        }
        SetWorldPlaying(false);
        CreateActiveGameObjectLists();
        MessageHandlerTable& table = PrepareRendererClassesMessageTable();
        Renderer::InitializeClass();
        Texture::InitializeClass();
        InitializeTilemapClass();
        TilemapRenderer::InitializeClass();
        table.Build();
        CreateBehaviourManagers();
        SetMeshDrawServices(&GetMeshesDrawServices());

        for (int i = 0; i < 2; ++i)
        {
            made->host.sprites[i] = MakeSprite(16 << i);
            made->host.assets[i] = CreateObjectOfType(Texture2D::GetClassTypeRecord())->GetInstanceID();
        }
        SetTileScriptHost(&made->host);
        GameObject& grid = CreateGameObject("Grid", {"Transform", "Grid"});
        GameObject& map = CreateGameObject("Tilemap", {"Transform", "Tilemap", "TilemapRenderer"});
        map.GetTransform()->SetParent(grid.GetTransform(), 0);
        // Their loaded state joins the grid to its manager, the tilemap to the grid and the renderer
        // to the tilemap.
        Component* gridComponent = FindComponentOfType(grid, *Grid::GetClassTypeRecord());
        gridComponent->SetEnabled(true);
        gridComponent->ApplyLoadedState(0);
        made->tilemap = static_cast<Tilemap*>(FindComponentOfType(map, *Tilemap::GetClassTypeRecord()));
        made->tilemap->SetEnabled(true);
        made->tilemap->ApplyLoadedState(0);
        made->renderer = static_cast<TilemapRenderer*>(FindComponentOfType(map, *TilemapRenderer::GetClassTypeRecord()));
        made->renderer->ApplyLoadedState(0);
        for (int32_t y = 0; y < kMapSide; ++y)
            for (int32_t x = 0; x < kMapSide; ++x)
                made->tilemap->SetTileAsset(Vector3Int(x, y, 0), made->host.assets[(x + y) & 1]);
        Matrix4x4f projection;
        projection.SetOrtho(0.01f, float(kMapSide) - 0.01f, 0.01f, float(kMapSide) - 0.01f, -100.0f, 100.0f);
        ExtractProjectionPlanes(projection, made->planes);
        made->renderer->UpdateChunks(made->planes, 1);
        made->meshBytes = CountMeshBytes(*made->renderer);
        return made;
    }();
    // The program's other benchmarks install their own host between runs.
    SetTileScriptHost(&scene->host);
    return *scene;
}

void WithWorkers(int32_t workers)
{
    if (GetJobQueue() != nullptr)
        DestroyJobQueue();
    if (workers > 0)
        CreateJobQueue("Tilemap Bench Jobs", "Tilemap Bench Worker", workers);
}

void BM_TilemapFullRebuild(benchmark::State& state)
{
    RenderBenchScene& scene = GetScene();
    WithWorkers(int32_t(state.range(0)));
    for (auto _ : state)
    {
        scene.renderer->ReleaseAllChunks();
        scene.renderer->UpdateChunks(scene.planes, 1);
        SyncAllChunks(*scene.renderer);
        if (scene.renderer->GetChunksRebuilt() != 64)
            state.SkipWithError("the rebuild did not build the 64 chunks");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(scene.meshBytes));
    WithWorkers(0);
}
BENCHMARK(BM_TilemapFullRebuild)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void MemcpyPeer(benchmark::State& state, size_t bytes)
{
    std::vector<uint8_t> source(bytes, 0x5A);
    std::vector<uint8_t> destination(bytes);
    for (auto _ : state)
    {
        std::memcpy(destination.data(), source.data(), bytes);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void BM_TilemapMeshBytesMemcpyPeer(benchmark::State& state)
{
    MemcpyPeer(state, GetScene().meshBytes);
}
BENCHMARK(BM_TilemapMeshBytesMemcpyPeer)->Unit(benchmark::kMillisecond)->UseRealTime();

void DrawFrame(RenderBenchScene& scene, RenderNodeQueue& queue)
{
    scene.renderer->UpdateChunks(scene.planes, 1);
    RenderNodeFlattenContext context;
    context.m_Renderer = scene.renderer;
    context.m_NodeIndex = uint32_t(queue.AddNode());
    const uint32_t node = scene.renderer->AddAsRenderNode(queue, context);
    if (node != kNoRenderNode)
        DrawTilemapNode(queue.GetNodes(), node, 0x0D, 0);
    queue.Cleanup();
    // The frame ends as a player's does: the transient buffer reuses its chunks' memory.
    GetGfxDevice()->BeginTransientGeometryFrame(AdvanceMainThreadFrame());
}

void BM_TilemapSteadyFrame(benchmark::State& state)
{
    RenderBenchScene& scene = GetScene();
    WithWorkers(int32_t(state.range(0)));
    scene.renderer->UpdateChunks(scene.planes, 1);
    SyncAllChunks(*scene.renderer);
    RenderNodeQueue queue;
    for (int i = 0; i < kWarmingFrames; ++i)
        DrawFrame(scene, queue);
    g_RenderAllocations.store(0);
    SetAllocationCountHook(&CountRenderAllocation);
    int64_t frames = 0;
    for (auto _ : state)
    {
        DrawFrame(scene, queue);
        ++frames;
        if (scene.renderer->GetChunksRebuilt() != 0)
            state.SkipWithError("a steady frame rebuilt a chunk");
    }
    SetAllocationCountHook(nullptr);
    state.counters["allocations_per_frame"] = frames > 0 ? double(g_RenderAllocations.load()) / double(frames) : 0.0;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(scene.meshBytes));
    WithWorkers(0);
}
BENCHMARK(BM_TilemapSteadyFrame)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TilemapFrameCopyMemcpyPeer(benchmark::State& state)
{
    // The frame copies every mesh once: the same bytes as the meshes hold.
    MemcpyPeer(state, GetScene().meshBytes);
}
BENCHMARK(BM_TilemapFrameCopyMemcpyPeer)->Unit(benchmark::kMillisecond)->UseRealTime();

void OneChunkUpdate(benchmark::State& state, bool edit)
{
    RenderBenchScene& scene = GetScene();
    WithWorkers(1);
    scene.renderer->UpdateChunks(scene.planes, 1);
    SyncAllChunks(*scene.renderer);
    const Vector3Int cell(100, 100, 0);
    for (auto _ : state)
    {
        if (edit)
        {
            // The other asset than the cell holds: each edit changes the tile.
            const int32_t current = scene.tilemap->GetTileAsset(cell);
            scene.tilemap->SetTileAsset(cell, current == scene.host.assets[0] ? scene.host.assets[1] : scene.host.assets[0]);
        }
        else
            scene.renderer->OnTileChanged(cell);
        scene.renderer->UpdateChunks(scene.planes, 1);
        SyncAllChunks(*scene.renderer);
        if (scene.renderer->GetChunksRebuilt() != 1)
            state.SkipWithError("not exactly one chunk was rebuilt");
    }
    WithWorkers(0);
}

void BM_TilemapOneTileEdit(benchmark::State& state)
{
    OneChunkUpdate(state, true);
}
BENCHMARK(BM_TilemapOneTileEdit)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_TilemapSingleChunkRebuildPeer(benchmark::State& state)
{
    OneChunkUpdate(state, false);
}
BENCHMARK(BM_TilemapSingleChunkRebuildPeer)->Unit(benchmark::kMicrosecond)->UseRealTime();

const bool s_TilemapRenderRatios = BenchmarkTimesReporter::RegisterRatio("BM_TilemapFullRebuild/1/real_time",
                                       "BM_TilemapMeshBytesMemcpyPeer") &&
    BenchmarkTimesReporter::RegisterRatio("BM_TilemapFullRebuild/1/real_time", "BM_TilemapFullRebuild/3/real_time") &&
    BenchmarkTimesReporter::RegisterRatio("BM_TilemapSteadyFrame/1/real_time", "BM_TilemapFrameCopyMemcpyPeer") &&
    BenchmarkTimesReporter::RegisterRatio("BM_TilemapSteadyFrame/3/real_time", "BM_TilemapFrameCopyMemcpyPeer") &&
    BenchmarkTimesReporter::RegisterRatio("BM_TilemapOneTileEdit", "BM_TilemapSingleChunkRebuildPeer");
} // namespace
