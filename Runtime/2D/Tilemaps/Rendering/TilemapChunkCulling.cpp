/*
 * Tests a range of chunks against six view planes on worker jobs and reduces the visible ones to
 * one inclusive cell rectangle. ScheduleChunkCulling fills a per-thread block with the inputs,
 * splits the chunk count into job ranges and runs CullChunks on each. Every job stores its
 * findings in its own result slot, so no lock is needed. The slots are merged only after the fence
 * has been waited for.
 */
#include "Runtime/2D/Tilemaps/Rendering/TilemapChunkCulling.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

#include "Runtime/2D/Tilemaps/Rendering/TilemapRenderer.h"
#include "Runtime/2D/Tilemaps/Tilemap.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobRange.h"
#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Geometry/Intersection.h"
#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
// The cell range one job saw: empty while min > max.
struct CellRange
{
    // These start values are neutral for min and max, so a job that saw nothing leaves the merged
    // range as it was.
    int32_t minX = INT_MAX;
    int32_t minY = INT_MAX;
    int32_t maxX = INT_MIN;
    int32_t maxY = INT_MIN;
};

struct alignas(16) CullingJobBlock
{
    Plane planes[6];
    Matrix4x4f localToWorld;
    const Tilemap* tilemap;
    TilemapChunkRange range;
    Vector3Int chunkSize;
    float zHalf;
    int32_t jobCount;
    JobRange jobs[kMaxJobRanges];
    CellRange results[kMaxJobRanges];
};
// The block is one fixed allocation per culling call.
constexpr size_t kCullingJobBlockBytes = 1024;
static_assert(sizeof(CullingJobBlock) <= kCullingJobBlockBytes, "the culling block fits its 1024 bytes");

void CullChunks(void* userData, uint32_t jobIndex)
{
    CullingJobBlock& block = *static_cast<CullingJobBlock*>(userData);
    const JobRange& job = block.jobs[jobIndex];
    // Widened before subtracting, because a range spanning most of the 32-bit coordinates would
    // overflow.
    const int64_t width = int64_t(block.range.maxX) - block.range.minX + 1;
    const Vector3Int& size = block.chunkSize;
    const Vector3f halfCell(float(size.x) * 0.5f, float(size.y) * 0.5f, block.zHalf);
    // Every chunk has the same local size: the extent of a chunk-sized block at the origin, doubled.
    const AABB originBlock = block.tilemap->GetBoundsLocal(Vector3f(0.0f, 0.0f, 0.0f), halfCell);
    const Vector3f localExtent = originBlock.m_Extent * 2.0f;
    CellRange seen;
    for (int64_t i = job.m_Start; i < job.m_Start + job.m_Count; ++i)
    {
        // Chunks are numbered row by row from the range's minimum corner: with minX -2 and width
        // 4, i = 5 is column -1 of the second row.
        const int64_t cx = block.range.minX + i % width;
        const int64_t cy = block.range.minY + i / width;
        const Vector3f cellCenter(float(cx * size.x) + float(size.x) * 0.5f, float(cy * size.y) + float(size.y) * 0.5f,
            block.zHalf);
        const AABB local(block.tilemap->CellToLocalInterpolated(cellCenter), localExtent);
        AABB world;
        TransformAABB(local, block.localToWorld, world);
        if (!IntersectAABBFrustum(world, block.planes))
            continue;
        // Cells are 32-bit: a chunk whose cells lie past them is clamped to the last cell.
        const int64_t firstX = cx * size.x;
        const int64_t firstY = cy * size.y;
        // The last cell is inclusive: chunk -1 of size 32 covers cells -32 to -1.
        const int64_t lastX = (cx + 1) * size.x - 1;
        const int64_t lastY = (cy + 1) * size.y - 1;
        seen.minX = int32_t(std::clamp<int64_t>(std::min<int64_t>(seen.minX, firstX), INT_MIN, INT_MAX));
        seen.minY = int32_t(std::clamp<int64_t>(std::min<int64_t>(seen.minY, firstY), INT_MIN, INT_MAX));
        seen.maxX = int32_t(std::clamp<int64_t>(std::max<int64_t>(seen.maxX, lastX), INT_MIN, INT_MAX));
        seen.maxY = int32_t(std::clamp<int64_t>(std::max<int64_t>(seen.maxY, lastY), INT_MIN, INT_MAX));
    }
    block.results[jobIndex] = seen;
}

Matrix4x4f TilemapLocalToWorld(const Tilemap& tilemap)
{
    // Stays identity without a game object or transform, so the boxes are then tested in the
    // tilemap's local space.
    Matrix4x4f matrix = Matrix4x4f::identity;
    if (const GameObject* gameObject = tilemap.GetGameObjectPtr())
        if (const Transform* transform = gameObject->GetTransform())
            transform->ComputeWorldMatrix(matrix);
    return matrix;
}
} // namespace

bool ScheduleChunkCulling(const TilemapChunkRange& range, const Vector3Int& chunkSize, const Plane* planes,
    const Tilemap& tilemap, int32_t outRegion[4])
{
    const int64_t count = range.GetCount();
    if (count <= 0 || chunkSize.x <= 0 || chunkSize.y <= 0)
        return false;
    // One block per thread: the caller waits for the jobs, so a steady frame allocates nothing.
    alignas(CullingJobBlock) thread_local uint8_t memory[kCullingJobBlockBytes];
    // The memory is reused by the thread's next call, so constructing the block anew resets each
    // result slot to the empty range.
    auto* block = new (memory) CullingJobBlock();
    for (int i = 0; i < 6; ++i)
        block->planes[i] = planes[i];
    block->localToWorld = TilemapLocalToWorld(tilemap);
    block->tilemap = &tilemap;
    block->range = range;
    block->chunkSize = chunkSize;
    const float zHalf = float(tilemap.GetSize().z) * 0.5f;
    // Keeps the boxes from becoming flat: a z size of 0 gives a half depth of 0.1, a z size of 1
    // gives 0.5.
    block->zHalf = std::fabs(zHalf) < 0.1f ? 0.1f : zHalf;
    block->jobCount = CalculateJobRanges(block->jobs, count, kTilemapMinChunksPerCullingJob);
    JobFence fence;
    ScheduleJobForEach(fence, &CullChunks, block, uint32_t(block->jobCount));
    // The jobs write into the block, so they must finish before the merge reads it and before it
    // is destroyed.
    SyncFence(fence);

    // The result is a bounding rectangle, which can include cells of culled chunks: with 32 by 32
    // chunks, seeing only (0, 0) and (3, 2) gives cells 0 to 127 by 0 to 95.
    CellRange merged;
    for (int32_t i = 0; i < block->jobCount; ++i)
    {
        const CellRange& seen = block->results[i];
        merged.minX = std::min(merged.minX, seen.minX);
        merged.minY = std::min(merged.minY, seen.minY);
        merged.maxX = std::max(merged.maxX, seen.maxX);
        merged.maxY = std::max(merged.maxY, seen.maxY);
    }
    block->~CullingJobBlock();
    // Nothing visible: no region, rather than the empty range's sentinels taken for cells.
    if (merged.maxX < merged.minX || merged.maxY < merged.minY)
        return false;
    outRegion[0] = merged.minX;
    outRegion[1] = merged.minY;
    outRegion[2] = merged.maxX;
    outRegion[3] = merged.maxY;
    return true;
}
