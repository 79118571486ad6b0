/*
 * Allocates, shares and frees the counted mesh blocks behind tilemap chunks. A block starts with
 * one count for its chunk; queued draws and rebuild jobs add their own, and the release that takes
 * the last count frees meshes and block together. PrepareChunkDataForRebuild first makes sure that
 * the chunk is the sole holder, then adds the count its job will drop.
 */
#include "Runtime/2D/Tilemaps/Rendering/TilemapChunk.h"

#include <new>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"

namespace
{
TilemapChunkData* NewChunkData()
{
    void* memory = AllocateMemory(sizeof(TilemapChunkData), alignof(TilemapChunkData), kMemTilemap);
    return new (memory) TilemapChunkData();
}

void FreeMeshes(TilemapChunkData& data)
{
    for (TilemapChunkMesh& mesh : data.m_Meshes)
        if (mesh.m_Geometry != nullptr)
            mesh.m_Geometry->Release();
    data.m_Meshes.clear();
}
} // namespace

TilemapChunk CreateTilemapChunk()
{
    TilemapChunk chunk;
    chunk.m_Data = NewChunkData();
    return chunk;
}

TilemapChunkData* AcquireChunkData(const TilemapChunk& chunk)
{
    chunk.m_Data->m_RefCount.fetch_add(1, std::memory_order_relaxed);
    return chunk.m_Data;
}

void SyncChunkData(TilemapChunkData& data)
{
    // The acquire load pairs with the job's release store, so a reader that skips the fence still
    // sees the finished meshes.
    if (!data.m_Built.load(std::memory_order_acquire))
        SyncFenceNoClear(data.m_Fence);
}

TilemapChunkData* PrepareChunkDataForRebuild(TilemapChunk& chunk)
{
    if (chunk.m_Data->m_RefCount.load(std::memory_order_acquire) != 1)
    {
        // A queued draw still reads the old meshes: it keeps them, and the rebuild writes anew.
        TilemapChunkData* old = chunk.m_Data;
        chunk.m_Data = NewChunkData();
        ReleaseChunkData(old);
    }
    TilemapChunkData& data = *chunk.m_Data;
    SyncChunkData(data);
    ClearFenceWithoutSync(data.m_Fence);
    data.m_Built.store(false, std::memory_order_relaxed);
    FreeMeshes(data);
    // Taken before the job is scheduled, so the block outlives the job's writes even if the chunk
    // releases it.
    data.m_RefCount.fetch_add(1, std::memory_order_relaxed);
    return &data;
}

void ReleaseChunkDataFromJob(TilemapChunkData* data)
{
    if (data->m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    FreeMeshes(*data);
    data->~TilemapChunkData();
    FreeMemory(data, kMemTilemap);
}

void ReleaseChunkData(TilemapChunkData* data)
{
    if (data == nullptr)
        return;
    SyncChunkData(*data);
    ReleaseChunkDataFromJob(data);
}
