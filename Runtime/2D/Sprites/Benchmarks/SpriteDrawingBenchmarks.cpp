// Sprite drawing against peers in the same run (the ratios are printed with the sprite data's):
// - the batch copy of 8000 four-vertex sprites through the device's dynamic batch in sprite runs
//   (32,000 vertices into the batch layout with the colour and flips baked in, 48,000 re-based
//   indices) against
//   memcpy of the same number of batch bytes;
// - the tiling job writing 16,383 tiles (65,532 vertices) of a tiled sprite against a plain loop
//   writing the same positions, texture coordinates and indices.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/2D/Sprites/Sprite.h"
#include "Runtime/2D/Sprites/SpriteRenderData.h"
#include "Runtime/2D/Sprites/SpriteTiling.h"
#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/GfxDevice/Batching/BatchIndices.h"
#include "Runtime/GfxDevice/Batching/MeshBatching.h"
#include "Runtime/GfxDevice/Geometry/TransientGeometryBuffer.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Services/MeshDrawServices.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Meshes/MeshDrawData.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
constexpr uint32_t kBatchSprites = 8000;
// Four batches: 8000 vertices and 12,000 indices each, inside the batch limits.
constexpr uint32_t kSpritesPerBatch = 2000;
// Position (12 bytes), the colour word and the texture coordinate (8 bytes).
constexpr uint32_t kBatchStride = 24;
// The vertices and the 16-bit indices the batches hold.
constexpr size_t kBatchBytes = size_t(kBatchSprites) * (4 * kBatchStride + 6 * 2);
// A 1 x 1 sprite tiled to 127 x 129 units: 16,383 tiles.
constexpr float kTiledWidth = 127.0f;
constexpr float kTiledHeight = 129.0f;
constexpr uint32_t kTiles = 127 * 129;

Sprite& QuadSprite()
{
    static Sprite* sprite = [] {
        auto* texture = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
        texture->CreatePixelStorage(100, 100, kTexFormatRGBA32, 0, 1, 1, 0);
        auto* made = static_cast<Sprite*>(CreateObjectOfType(Sprite::GetClassTypeRecord()));
        made->Reset();
        made->ApplyLoadedState(4);
        made->Initialize(*texture, Rectf(0, 0, 100, 100), Vector2f(0.0f, 0.0f), 0, 0, 100.0f, -1.0f, Vector4f());
        made->UpdateRenderData(false);
        return made;
    }();
    return *sprite;
}

// The sprites' batches as the node callback draws them: Begin, the sprites handed on in runs of 64
// (one shape, each sprite's matrix, sources, indices, flips and colour), End, on the null device,
// whose transient chunks are ordinary memory.
void BM_SpriteBatchVertexCopy(benchmark::State& state)
{
    constexpr uint32_t kRunLength = 64;
    SetMeshDrawServices(&GetMeshesDrawServices());
    SharedMeshGeometry& geometry = QuadSprite().GetRenderData().GetGeometry();
    UpdateSharedMeshData(geometry);
    const MeshVertexDataInfo& vertices = geometry.m_DeviceView.m_VertexData;
    const auto* indices = reinterpret_cast<const uint16_t*>(geometry.m_IndexBuffer.data());
    const uint32_t kept = vertices.m_ChannelMask;
    const Matrix4x4f world = Matrix4x4f::identity;
    BatchSpriteShape shape;
    BatchSpriteSourceOffsets offsets;
    FillBatchSpriteShape(shape, offsets, vertices, kept, kBatchSynthesizeColor | kBatchDefaultsMirrored, kBatchStride);
    GfxDevice& device = *GetGfxDevice();
    TransientGeometryBuffer* buffer = GetDeviceTransientGeometryBuffer(device);
    DynamicBatchSprite run[kRunLength];
    for (auto _ : state)
    {
        for (uint32_t first = 0; first < kBatchSprites; first += kSpritesPerBatch)
        {
            if (!device.BeginDynamicBatching(kept, kept, kBatchStride, nullptr, kSpritesPerBatch * 4, kSpritesPerBatch * 6,
                    kMeshTopologyTriangles))
            {
                state.SkipWithError("the null device gave no batch chunk");
                return;
            }
            for (uint32_t i = first; i < first + kSpritesPerBatch; i += kRunLength)
            {
                const uint32_t length = std::min(kRunLength, first + kSpritesPerBatch - i);
                for (uint32_t r = 0; r < length; ++r)
                {
                    DynamicBatchSprite& sprite = run[r];
                    sprite.m_WorldMatrix = &world;
                    sprite.m_Positions = vertices.m_Data + offsets.m_Positions;
                    sprite.m_CopiedBlock = offsets.m_CopiedBlock >= 0 ? vertices.m_Data + offsets.m_CopiedBlock : nullptr;
                    sprite.m_Indices = indices;
                    sprite.m_VertexCount = 4;
                    sprite.m_IndexCount = 6;
                    sprite.m_Flags = kBatchSynthesizeColor | kBatchDefaultsMirrored | (((i + r) & 1) != 0 ? kBatchMirrorX : 0u);
                    sprite.m_Color = 0xFF8040FFu;
                }
                device.DynamicBatchSpriteRun(shape, run, length);
            }
            device.EndDynamicBatching(0);
        }
        buffer->AdvanceFrame(AdvanceMainThreadFrame());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBatchBytes));
}
BENCHMARK(BM_SpriteBatchVertexCopy)->Unit(benchmark::kMicrosecond);

void BM_SpriteBatchMemcpyPeer(benchmark::State& state)
{
    std::vector<uint8_t> source(kBatchBytes, 1);
    std::vector<uint8_t> batch(source.size());
    for (auto _ : state)
    {
        std::memcpy(batch.data(), source.data(), source.size());
        benchmark::DoNotOptimize(batch.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(batch.size()));
}
BENCHMARK(BM_SpriteBatchMemcpyPeer)->Unit(benchmark::kMicrosecond);

void BM_SpriteTilingJob(benchmark::State& state)
{
    Sprite& sprite = QuadSprite();
    SpriteRenderData data;
    for (auto _ : state)
    {
        JobFence fence;
        SpriteTiling::GenerateMesh(fence, data.AcquireUniqueGeometry(), Vector2f(kTiledWidth, kTiledHeight), 2, false, sprite, 0.5f);
        SyncFence(fence);
        benchmark::DoNotOptimize(data.GetGeometry().m_VertexData.GetDataPtr());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kTiles);
}
BENCHMARK(BM_SpriteTilingJob)->Unit(benchmark::kMillisecond);

void BM_SpriteTilingPlainLoopPeer(benchmark::State& state)
{
    struct Vertex
    {
        float position[3];
        float uv[2];
    };
    std::vector<Vertex> vertices(size_t(kTiles) * 4);
    std::vector<uint16_t> indices(size_t(kTiles) * 6);
    for (auto _ : state)
    {
        uint32_t v = 0;
        uint32_t i = 0;
        for (uint32_t row = 0; row < 129; ++row)
            for (uint32_t column = 0; column < 127; ++column)
            {
                const float x0 = float(column), x1 = float(column + 1), y0 = float(row), y1 = float(row + 1);
                vertices[v] = {{x0, y0, 0.0f}, {0.0f, 0.0f}};
                vertices[v + 1] = {{x1, y0, 0.0f}, {1.0f, 0.0f}};
                vertices[v + 2] = {{x1, y1, 0.0f}, {1.0f, 1.0f}};
                vertices[v + 3] = {{x0, y1, 0.0f}, {0.0f, 1.0f}};
                const uint16_t quad[6] = {uint16_t(v), uint16_t(v + 2), uint16_t(v + 1), uint16_t(v), uint16_t(v + 3),
                    uint16_t(v + 2)};
                std::memcpy(&indices[i], quad, sizeof(quad));
                v += 4;
                i += 6;
            }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kTiles);
}
BENCHMARK(BM_SpriteTilingPlainLoopPeer)->Unit(benchmark::kMillisecond);
} // namespace
