#include "Runtime/2D/Tilemaps/Rendering/TilemapChunkRebuild.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <new>

#include "Runtime/2D/Grid/Grid.h"
#include "Runtime/2D/Sprites/Sprite.h"
#include "Runtime/2D/Sprites/SpriteMeshUtilities.h"
#include "Runtime/2D/Sprites/SpriteReference.h"
#include "Runtime/2D/Sprites/SpriteRenderData.h"
#include "Runtime/2D/Tilemaps/Rendering/TilemapMeshVertices.h"
#include "Runtime/2D/Tilemaps/Rendering/TilemapRenderer.h"
#include "Runtime/2D/Tilemaps/Tilemap.h"
#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Runtime/GfxDevice/Batching/BatchIndices.h"
#include "Runtime/GfxDevice/Batching/MeshBatching.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/Services/MeshDrawServices.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/BatchVertexTransform.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Meshes/VertexData.h"
#include "Runtime/Rendering/Textures/Texture.h"

namespace
{
struct SpriteEntry
{
    TextureID textureID = 0;
    Vector4f texelSize{0.0f, 0.0f, 0.0f, 0.0f};
    /// Null when the sprite does not resolve or has nothing to draw.
    SharedMeshGeometry* geometry = nullptr;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    /// The vertex transform of this sprite into a chunk mesh, but for its destination, matrix,
    /// colour and stride; filled once the extra channels are known.
    BatchVertexTransform transform;
};

// The tilemap's sprites, then its animation frames, resolved once per rebuild.
struct SpriteTable
{
    dynamic_array<SpriteEntry> entries{kMemTempJobAlloc};
    uint32_t animatedStart = 0;
    uint32_t extraChannels = 0;
};

// What stage two needs of a tile: the matrix and colour are shared entries (most tiles use a
// few), the tile's own part is its place.
struct TileEntry
{
    uint32_t sprite;
    /// Index into the rebuild's combined matrices (orientation times the tile's matrix).
    uint32_t matrix;
    /// The packed device colour of tile colour times tilemap colour.
    uint32_t color;
    /// Cell position plus anchor offset, added to the matrix's translation.
    Vector3f offset;
};

// The tiles of one texture run of a chunk, within the 16-bit limits.
struct Batch
{
    dynamic_array<TileEntry> tiles{kMemTempJobAlloc};
    uint32_t channels = 0;
    uint32_t vertexTotal = 0;
    uint32_t indexTotal = 0;
    TextureID textureID = 0;
    Vector4f texelSize{0.0f, 0.0f, 0.0f, 0.0f};
    /// Where the tiles of the row being walked start (right-to-left orders reverse them).
    size_t rowStart = 0;
};

struct RebuildShared;
struct ChunkJob;
} // namespace

// Their arrays hold no pointer into themselves: the records move with byte copies.
template<>
struct IsByteRelocatable<Batch> : std::true_type
{
};
template<>
struct IsByteRelocatable<ChunkJob> : std::true_type
{
};

namespace
{
struct ChunkJob
{
    RebuildShared* shared = nullptr;
    TilemapChunkData* data = nullptr;
    int32_t cx = 0;
    int32_t cy = 0;
    dynamic_array<Batch> batches{kMemTempJobAlloc};
};

// What every job of one rebuild reads. Stage one's completion and each chunk's stage two hold a
// count on it; the last frees it, the sprite table's geometry references with it, so the table
// lives exactly as long as a batch may read it.
struct RebuildShared
{
    std::atomic<int32_t> refCount{1};
    const Tilemap* tilemap = nullptr;
    /// The layout the cells are placed by; null without a grid (every cell at the origin).
    const GridLayout* layout = nullptr;
    SpriteTable table;
    Vector3Int chunkSize;
    int32_t sortOrder = 0;
    Vector3f anchorOffset;
    /// Orientation times each entry of the tilemap's matrix array, then the orientation alone (a
    /// tile whose index lies outside the array).
    dynamic_array<Matrix4x4f> matrices{kMemTempJobAlloc};
    /// Each entry of the colour array times the tilemap colour, packed, then white times it.
    dynamic_array<uint32_t> colors{kMemTempJobAlloc};
    /// Tiles a batch reserves room for.
    size_t batchReserve = 0;
    dynamic_array<ChunkJob> chunks{kMemTempJobAlloc};
};

RebuildShared* NewShared()
{
    void* memory = AllocateMemory(sizeof(RebuildShared), alignof(RebuildShared), kMemTempJobAlloc);
    return new (memory) RebuildShared();
}

void DropShared(RebuildShared* shared)
{
    if (shared->refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    for (SpriteEntry& entry : shared->table.entries)
        if (entry.geometry != nullptr)
            entry.geometry->Release();
    shared->~RebuildShared();
    FreeMemory(shared, kMemTempJobAlloc);
}

void DropSharedJob(void* userData)
{
    DropShared(static_cast<RebuildShared*>(userData));
}

SpriteEntry ResolveSpriteEntry(int32_t spriteID)
{
    SpriteEntry entry;
    Sprite* sprite = ResolveSpriteReference(spriteID);
    if (sprite == nullptr)
        return entry;
    // Stale texture coordinates are made current here, on the main thread, before jobs read them.
    if (!sprite->UpdateRenderData(false))
        return entry;
    const SpriteRenderData& data = sprite->GetRenderData();
    const Object* object = DereferencePPtr(data.m_Texture);
    if (object != nullptr && object->IsDerivedFrom(*Texture::GetClassTypeRecord()))
    {
        const Texture& texture = static_cast<const Texture&>(*object);
        entry.textureID = texture.GetTextureID();
        texture.GetTexelSize(entry.texelSize.x, entry.texelSize.y);
        entry.texelSize.z = float(texture.GetWidth());
        entry.texelSize.w = float(texture.GetHeight());
    }
    SharedMeshGeometry* geometry = data.AcquireSharedGeometry();
    const uint32_t vertices = geometry->m_VertexData.GetVertexCount();
    const uint32_t indices = uint32_t(geometry->m_IndexBuffer.size() / 2);
    // A geometry no batch could hold, or without positions, draws nothing.
    if (vertices == 0 || indices == 0 || vertices > kTilemapMaxBatchVertices || indices > kTilemapMaxBatchIndices ||
        !geometry->m_VertexData.HasChannel(kVertexChannelVertex))
    {
        geometry->Release();
        return entry;
    }
    entry.geometry = geometry;
    entry.vertexCount = vertices;
    entry.indexCount = indices;
    return entry;
}

void BuildSpriteTable(const Tilemap& tilemap, Material* material, SpriteTable& table)
{
    const TilemapReferenceArray& sprites = tilemap.GetTileSpriteArray();
    const TilemapReferenceArray& animated = tilemap.GetAnimatedSpriteArray();
    table.entries.reserve(sprites.size() + animated.size());
    for (size_t i = 0; i < sprites.size(); ++i)
        table.entries.push_back(sprites[i].m_RefCount != 0 ? ResolveSpriteEntry(sprites[i].m_Data) : SpriteEntry());
    table.animatedStart = uint32_t(sprites.size());
    for (size_t i = 0; i < animated.size(); ++i)
        table.entries.push_back(animated[i].m_RefCount != 0 ? ResolveSpriteEntry(animated[i].m_Data) : SpriteEntry());
    if (material != nullptr)
    {
        GlobalShaderState& state = GetGlobalShaderState();
        const int32_t passes = material->GetPassCount();
        for (int32_t pass = 0; pass < passes; ++pass)
            table.extraChannels |= material->SetPass(pass, state) & kTilemapExtraChannelMask;
    }
    for (SpriteEntry& entry : table.entries)
    {
        if (entry.geometry == nullptr)
            continue;
        const MeshVertexDataInfo source = DescribeTilemapVertices(entry.geometry->m_VertexData);
        const uint32_t channels = source.m_ChannelMask | table.extraChannels | kTilemapPositionBit;
        FillBatchVertexTransform(entry.transform, source, 0, entry.vertexCount, source.m_ChannelMask | kTilemapPositionBit);
        entry.transform.m_Flags = TilemapSynthesisFlags(channels & ~source.m_ChannelMask);
    }
}

// The table entry a tile draws; outside the table when none.
uint32_t TileSpriteEntry(const Tile& tile, const SpriteTable& table, size_t animatedCount)
{
    if ((tile.m_TileFlags & kTileFlagShowsAnimationFrame) == 0)
        return tile.m_TileSpriteIndex;
    // A frame index outside the animation frames shows nothing (never a sprite of the first part).
    if (tile.m_AnimatedSpriteIndex < animatedCount)
        return table.animatedStart + tile.m_AnimatedSpriteIndex;
    return kNoTilemapEntry;
}

void AddTile(const RebuildShared& shared, ChunkJob& job, const Vector3Int& cell, const Tile& tile)
{
    const SpriteTable& table = shared.table;
    const uint32_t index = TileSpriteEntry(tile, table, shared.tilemap->GetAnimatedSpriteArray().size());
    if (index >= table.entries.size())
        return;
    const SpriteEntry& sprite = table.entries[index];
    if (sprite.geometry == nullptr)
        return;
    Batch* batch = nullptr;
    for (Batch& candidate : job.batches)
    {
        if (candidate.textureID == sprite.textureID &&
            candidate.vertexTotal + sprite.vertexCount <= kTilemapMaxBatchVertices &&
            candidate.indexTotal + sprite.indexCount <= kTilemapMaxBatchIndices)
        {
            batch = &candidate;
            break;
        }
    }
    if (batch == nullptr)
    {
        if (job.batches.size() == job.batches.capacity() && !job.batches.reserve(std::max<size_t>(4, job.batches.size() * 2)))
            return;
        batch = job.batches.emplace_back();
        batch->tiles.reserve(shared.batchReserve);
        batch->textureID = sprite.textureID;
        batch->texelSize = sprite.texelSize;
        batch->channels = sprite.geometry->m_VertexData.GetChannelMask() | table.extraChannels;
        batch->rowStart = 0;
    }
    const size_t matrixCount = shared.matrices.size() - 1;
    const size_t colorCount = shared.colors.size() - 1;
    TileEntry entry;
    entry.sprite = index;
    entry.matrix = tile.m_TileMatrixIndex < matrixCount ? tile.m_TileMatrixIndex : uint32_t(matrixCount);
    entry.color = shared.colors[tile.m_TileColorIndex < colorCount ? tile.m_TileColorIndex : colorCount];
    const Vector3f cellLocal = shared.layout != nullptr ? shared.layout->CellToLocal(cell) : Vector3f(0.0f, 0.0f, 0.0f);
    entry.offset = cellLocal + shared.anchorOffset;
    if (!batch->tiles.push_back(entry))
        return;
    batch->vertexTotal += sprite.vertexCount;
    batch->indexTotal += sprite.indexCount;
}

// Calls `visit` with each tile of row y whose x lies in [x0, x1), in key order.
template<class Visit>
void WalkRow(const Tilemap::TileMap& tiles, int32_t y, int64_t x0, int64_t x1, Visit&& visit)
{
    // A chunk past the last cell holds none (its first cell would wrap round to the row's start).
    if (x0 > INT_MAX)
        return;
    auto it = tiles.lower_bound(Vector3Int(int32_t(std::max<int64_t>(x0, INT_MIN)), y, INT_MIN));
    for (; it != tiles.end() && it->first.y == y && it->first.x < x1; ++it)
        visit(it->first, it->second);
}

// The rows of the chunk that hold tiles, bottom to top or top to bottom: only rows with tiles are
// visited, so a tall chunk costs what its tiles cost.
template<class Visit>
void WalkRows(const Tilemap::TileMap& tiles, int64_t y0, int64_t y1, bool downwards, Visit&& visit)
{
    if (y1 <= y0)
        return;
    if (!downwards)
    {
        int64_t y = y0;
        while (y < y1)
        {
            auto it = tiles.lower_bound(Vector3Int(INT_MIN, int32_t(y), INT_MIN));
            if (it == tiles.end() || it->first.y >= y1)
                return;
            visit(it->first.y);
            y = int64_t(it->first.y) + 1;
        }
        return;
    }
    int64_t top = y1 - 1;
    while (top >= y0)
    {
        // The last tile at or below the row `top`.
        auto it = top + 1 > INT_MAX ? tiles.end() : tiles.lower_bound(Vector3Int(INT_MIN, int32_t(top + 1), INT_MIN));
        if (it == tiles.begin())
            return;
        --it;
        if (it->first.y < y0)
            return;
        visit(it->first.y);
        top = int64_t(it->first.y) - 1;
    }
}

void BuildBatches(void* userData, uint32_t index)
{
    RebuildShared& shared = *static_cast<RebuildShared*>(userData);
    ChunkJob& job = shared.chunks[index];
    const Tilemap::TileMap& tiles = shared.tilemap->GetTiles();
    const Vector3Int& size = shared.chunkSize;
    const int64_t x0 = int64_t(job.cx) * size.x;
    const int64_t x1 = x0 + size.x;
    const int64_t y0 = int64_t(job.cy) * size.y;
    const int64_t y1 = y0 + size.y;
    const bool downwards = shared.sortOrder == kTilemapSortTopLeft || shared.sortOrder == kTilemapSortTopRight;
    const bool rightToLeft = shared.sortOrder == kTilemapSortBottomRight || shared.sortOrder == kTilemapSortTopRight;

    WalkRows(tiles, y0, y1, downwards, [&](int32_t y) {
        for (Batch& batch : job.batches)
            batch.rowStart = batch.tiles.size();
        WalkRow(tiles, y, x0, x1, [&](const Vector3Int& cell, const Tile& tile) { AddTile(shared, job, cell, tile); });
        if (!rightToLeft)
            return;
        for (Batch& batch : job.batches)
            std::reverse(batch.tiles.begin() + batch.rowStart, batch.tiles.end());
    });
}

// Tiles transformed per call of the run transform: its set-up is shared across them.
constexpr uint32_t kTransformRunLength = 64;

// One chunk mesh from a batch: vertices in the batch's channels (one interleaved stream, laid out
// as the batch transform writes them) and the indices re-based onto them.
SharedMeshGeometry* WriteBatchMesh(const RebuildShared& shared, const Batch& batch)
{
    SharedMeshGeometry* mesh = SharedMeshGeometry::Create(kMemVertexData);
    const uint32_t streams[kMaxVertexStreams] = {kAllVertexChannelsMask, 0, 0, 0};
    const uint32_t channels = batch.channels | kTilemapPositionBit;
    mesh->m_VertexData.Resize(batch.vertexTotal, channels, 0, streams, kDefaultChannelFormats);
    mesh->m_IndexBuffer.resize_uninitialized(size_t(batch.indexTotal) * 2);
    uint8_t* vertexBytes = mesh->m_VertexData.GetDataPtr();
    const uint32_t stride = mesh->m_VertexData.GetStream(0).stride;
    auto* indices = reinterpret_cast<uint16_t*>(mesh->m_IndexBuffer.data());
    uint32_t written = 0;
    uint32_t indexWritten = 0;
    Matrix4x4f matrices[kTransformRunLength];
    BatchVertexTransform transforms[kTransformRunLength];
    const size_t count = batch.tiles.size();
    for (size_t first = 0; first < count; first += kTransformRunLength)
    {
        const uint32_t run = uint32_t(std::min<size_t>(kTransformRunLength, count - first));
        uint32_t runVertices = 0;
        for (uint32_t i = 0; i < run; ++i)
        {
            const TileEntry& entry = batch.tiles[first + i];
            const SpriteEntry& sprite = shared.table.entries[entry.sprite];
            matrices[i] = shared.matrices[entry.matrix];
            matrices[i].SetPosition(matrices[i].GetPosition() + entry.offset);
            BatchVertexTransform& transform = transforms[i];
            transform = sprite.transform;
            transform.m_Destination = vertexBytes + size_t(written + runVertices) * stride;
            transform.m_WorldMatrix = &matrices[i];
            transform.m_Color = entry.color;
            transform.m_OutputStride = stride;
            runVertices += sprite.vertexCount;
        }
        TransformVertexRunForBatch(transforms, run);
        for (uint32_t i = 0; i < run; ++i)
        {
            const SpriteEntry& sprite = shared.table.entries[batch.tiles[first + i].sprite];
            CopyIndicesWithBaseVertex(indices + indexWritten, sprite.geometry->m_IndexBuffer.data(), 0, sprite.indexCount, 0,
                written, false, true);
            written += sprite.vertexCount;
            indexWritten += sprite.indexCount;
        }
    }
    SubMesh& subMesh = mesh->m_SubMeshes[0];
    subMesh.firstByte = 0;
    subMesh.indexCount = indexWritten;
    subMesh.topology = kPrimitiveTriangles;
    subMesh.firstVertex = 0;
    subMesh.vertexCount = written;
    return mesh;
}

void WriteChunkMeshes(void* userData)
{
    ChunkJob& job = *static_cast<ChunkJob*>(userData);
    RebuildShared* shared = job.shared;
    job.data->m_Meshes.reserve(job.batches.size());
    for (Batch& batch : job.batches)
    {
        TilemapChunkMesh mesh;
        mesh.m_Geometry = WriteBatchMesh(*shared, batch);
        mesh.m_TextureID = int32_t(batch.textureID);
        mesh.m_TexelSize = batch.texelSize;
        job.data->m_Meshes.push_back(mesh);
    }
    job.batches.clear();
    job.data->m_Built.store(true, std::memory_order_release);
    ReleaseChunkDataFromJob(job.data);
    job.data = nullptr;
    DropShared(shared);
}
} // namespace

int32_t RebuildDirtyChunks(const TilemapChunkRange& range, const Vector3Int& chunkSize, TilemapChunkCache& chunks,
    int32_t changeFrame, int32_t sortOrder, const Tilemap& tilemap, Material* material)
{
    if (range.IsEmpty() || chunkSize.x <= 0 || chunkSize.y <= 0)
        return 0;
    RebuildShared* shared = NewShared();
    BuildSpriteTable(tilemap, material, shared->table);
    shared->tilemap = &tilemap;
    shared->layout = tilemap.GetParentGrid();
    shared->chunkSize = chunkSize;
    shared->sortOrder = sortOrder;
    const ColorRGBAf& tint = tilemap.GetColor();
    const Matrix4x4f& orientation = tilemap.GetOrientationMatrix();
    const TilemapMatrixArray& matrices = tilemap.GetTileMatrixArray();
    const TilemapColorArray& colors = tilemap.GetTileColorArray();
    if (!shared->matrices.reserve(matrices.size() + 1) || !shared->colors.reserve(colors.size() + 1))
    {
        DropShared(shared);
        return 0;
    }
    for (size_t i = 0; i < matrices.size(); ++i)
        shared->matrices.push_back(orientation * matrices[i].m_Data);
    shared->matrices.push_back(orientation);
    for (size_t i = 0; i < colors.size(); ++i)
    {
        const ColorRGBAf& c = colors[i].m_Data;
        shared->colors.push_back(ToDeviceColor32(ColorRGBAf(c.r * tint.r, c.g * tint.g, c.b * tint.b, c.a * tint.a)));
    }
    shared->colors.push_back(ToDeviceColor32(tint));
    // A batch holds at most one tile per index it may take, and never more tiles than the map has:
    // a script's huge chunk size reserves no more than that.
    shared->batchReserve = std::min<int64_t>(std::min<int64_t>(int64_t(chunkSize.x) * chunkSize.y,
        int64_t(tilemap.GetTiles().size())), kTilemapMaxBatchIndices);
    shared->anchorOffset = shared->layout != nullptr ? shared->layout->CellToLocalInterpolated(tilemap.GetTileAnchorInCellUnits())
                                                     : Vector3f(0.0f, 0.0f, 0.0f);

    // Count first, so that the job records never move once scheduled.
    size_t dirty = 0;
    for (int64_t y = range.minY; y <= range.maxY; ++y)
        for (int64_t x = range.minX; x <= range.maxX; ++x)
        {
            auto found = chunks.find(TilemapChunkKey(int32_t(x), int32_t(y)));
            if (found == chunks.end() || found->second.m_BuildFrame < changeFrame)
                ++dirty;
        }
    if (dirty == 0 || !shared->chunks.reserve(dirty))
    {
        DropShared(shared);
        return 0;
    }
    for (int64_t y = range.minY; y <= range.maxY; ++y)
        for (int64_t x = range.minX; x <= range.maxX; ++x)
        {
            const uint64_t key = TilemapChunkKey(int32_t(x), int32_t(y));
            auto found = chunks.find(key);
            if (found != chunks.end() && found->second.m_BuildFrame >= changeFrame)
                continue;
            if (found == chunks.end())
                found = chunks.emplace(key, CreateTilemapChunk()).first;
            TilemapChunk& chunk = found->second;
            ChunkJob* job = shared->chunks.emplace_back();
            job->shared = shared;
            job->data = PrepareChunkDataForRebuild(chunk);
            job->cx = int32_t(x);
            job->cy = int32_t(y);
            chunk.m_BuildFrame = changeFrame;
        }

    const uint32_t count = uint32_t(shared->chunks.size());
    // Stage one's completion and each stage two hold the shared record.
    shared->refCount.fetch_add(int32_t(count), std::memory_order_relaxed);
    JobFence stageOne;
    ScheduleJobForEach(stageOne, &BuildBatches, shared, count, &DropSharedJob);
    for (uint32_t i = 0; i < count; ++i)
    {
        ChunkJob& job = shared->chunks[i];
        TilemapChunkData* data = job.data;
        ScheduleJobDepends(data->m_Fence, &WriteChunkMeshes, &job, stageOne);
    }
    ClearFenceWithoutSync(stageOne);
    return int32_t(count);
}
