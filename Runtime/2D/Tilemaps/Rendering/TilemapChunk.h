#pragma once
// The chunks a tilemap renderer keeps: one record per chunk coordinate in the renderer's cache,
// each holding a counted block of built meshes. The block is shared between the cache, the rebuild
// jobs writing it and the render nodes drawing it; it is rewritten only when no one else holds it
// (PrepareChunkDataForRebuild gives the chunk a fresh block otherwise), and every reader or writer
// waits on the block's fence first. Counts change on any thread; the cache belongs to the main
// thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <unordered_map>

#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/STLAllocator.h"

struct SharedMeshGeometry;

/// The most vertices and indices one batch or draw group holds: 16-bit offsets and the transient
/// buffer's chunk limit.
constexpr uint32_t kTilemapMaxBatchVertices = 0xFFFE;
constexpr uint32_t kTilemapMaxBatchIndices = 3999;

/// One built mesh of a chunk: the geometry of one texture run (vertex data "VertexData", 16-bit
/// indices, one sub-mesh), the texture it samples and that texture's texel-size vector.
struct TilemapChunkMesh
{
    SharedMeshGeometry* m_Geometry = nullptr;
    int32_t m_TextureID = 0;
    /// (1 / width, 1 / height, width, height); zero when the texture does not resolve.
    Vector4f m_TexelSize{0.0f, 0.0f, 0.0f, 0.0f};
};

struct TilemapChunkData
{
    std::atomic<int32_t> m_RefCount{1};
    /// The rebuild job writing the meshes; meaningful only while m_Built is false. Readers never
    /// wait on a finished job's fence: the job system may be gone by the time the last holder
    /// lets the block go.
    JobFence m_Fence;
    /// Set by the rebuild job once the meshes are written (a new block is built: it is empty).
    std::atomic<bool> m_Built{true};
    dynamic_array<TilemapChunkMesh> m_Meshes{kMemDynamicArray};
};

struct TilemapChunk
{
    /// The renderer's change frame at the last rebuild; -1 for never built (or invalidated).
    int32_t m_BuildFrame = -1;
    /// The frame a node last drew the chunk; -1 for never.
    int32_t m_LastUsedFrame = -1;
    TilemapChunkData* m_Data = nullptr;
};

/// Chunk coordinates packed as a key: x in the high word, y in the low word.
inline uint64_t TilemapChunkKey(int32_t x, int32_t y)
{
    return (uint64_t(uint32_t(x)) << 32) | uint32_t(y);
}

using TilemapChunkCache = std::unordered_map<uint64_t, TilemapChunk, std::hash<uint64_t>, std::equal_to<uint64_t>,
    stl_allocator<std::pair<const uint64_t, TilemapChunk>, kMemTilemap>>;

/// A chunk never built, with a new empty block (count 1).
TilemapChunk CreateTilemapChunk();
/// One more reference on the chunk's block, for a queued draw. Any thread.
TilemapChunkData* AcquireChunkData(const TilemapChunk& chunk);
/// Makes the chunk's block writable for a rebuild: a block held elsewhere is left to its holders and
/// the chunk gets a fresh one; the block's pending job is waited for and its meshes freed. Returns
/// the block with one more reference, which the rebuild job drops. Main thread.
TilemapChunkData* PrepareChunkDataForRebuild(TilemapChunk& chunk);
/// Waits for the block's job, drops one reference and frees the block with its meshes at the last.
/// Waiting needs the thread that scheduled the job or a drawing thread after the main thread has
/// synced it: every reader calls SyncChunkData first.
void ReleaseChunkData(TilemapChunkData* data);
/// Drops the reference a rebuild job took, from inside that job (it must not wait on its own
/// fence); the last reference frees the block.
void ReleaseChunkDataFromJob(TilemapChunkData* data);
/// Waits for the block's pending rebuild without dropping a reference.
void SyncChunkData(TilemapChunkData& data);
