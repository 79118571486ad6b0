#pragma once
// Which cells of a tilemap a view can see, at chunk granularity: the chunks of a candidate range
// are tested as boxes against the view's planes in jobs of at least 128 chunks, and the cells of
// the visible chunks make one rectangle. The caller waits for the jobs; the tilemap must not change
// meanwhile (its grid parameters are read on the workers). Main thread.
#include <cstdint>

#include "Runtime/2D/Grid/Vector3Int.h"

class Tilemap;
struct Plane;
struct TilemapChunkRange;

/// Chunks each culling job tests at least.
constexpr int64_t kTilemapMinChunksPerCullingJob = 128;

/// The visible cells (min x, min y, max x, max y) of the chunks of `range` that intersect the six
/// `planes`, as cells: integers, so that every cell of the 32-bit range is told from its neighbour.
/// False, with `outRegion` untouched, when the range is empty or no chunk is visible: then there
/// is no region and nothing to build.
bool ScheduleChunkCulling(const TilemapChunkRange& range, const Vector3Int& chunkSize, const Plane* planes,
    const Tilemap& tilemap, int32_t outRegion[4]);
