#pragma once
// The span heightfield: per cell of an x-z grid, a sorted list of solid spans in voxel units
// above the grid's minimum y. Rasterization (Rasterization.h) fills it, the span filters
// (HeightfieldFilters.h) shape the spans' areas, and compaction (CompactHeightfield.h) turns the
// open space above its walkable spans into the compact heightfield. One build's thread only.
#include <cstdint>

namespace NavBuild
{
class BuildContext;

/// Area values: not walkable, walkable as the slope test marked it (a source's area index k is
/// stored as kWalkableArea + k) and excluded (cleared after rasterization).
constexpr uint8_t kNotWalkableArea = 0;
constexpr uint8_t kWalkableArea = 63;
constexpr uint8_t kExcludedArea = 255;

/// The highest span height a 16-bit field holds; also the ceiling of a column's highest span.
constexpr int32_t kMaxSpanHeight = 65535;

struct HeightfieldSpan
{
    uint16_t bottom; // voxels above boundsMin y
    uint16_t top;
    uint8_t area;
    HeightfieldSpan* next; // the span above, or null
};

/// Span records come in blocks of this many, recycled through the heightfield's free list.
constexpr int32_t kSpansPerPool = 2048;

struct SpanPool
{
    SpanPool* next;
    HeightfieldSpan spans[kSpansPerPool];
};

struct Heightfield
{
    int32_t width; // cells along x
    int32_t height; // cells along z
    float boundsMin[3];
    float boundsMax[3];
    float cellSize;
    float cellHeight;
    HeightfieldSpan** columns; // width × height list heads, index x + z × width
    SpanPool* pools;
    HeightfieldSpan* freeSpans;
};

/// A zero-filled record (persistent), or null.
Heightfield* AllocHeightfield();
/// Frees the columns, every span pool and the record; null is ignored.
void FreeHeightfield(Heightfield* heightfield);

/// Stores the grid and allocates its zeroed columns; false when they cannot be allocated (or the
/// grid is empty or negative).
bool InitHeightfield(BuildContext* context, Heightfield& heightfield, int32_t width, int32_t height,
    const float* boundsMin, const float* boundsMax, float cellSize, float cellHeight);

/// Component-wise bounds of `count` points of three floats (count ≥ 1).
void ComputeBounds(const float* vertices, int32_t count, float* outMin, float* outMax);
/// Cells along x and z: the integer part of (extent / cellSize + 0.5).
void ComputeGridSize(const float* boundsMin, const float* boundsMax, float cellSize, int32_t* outWidth, int32_t* outHeight);

/// Whether a span of the cell under (x, z) overlaps the world height range (yMin, yMax).
bool HasSpanInRange(const Heightfield& heightfield, float x, float yMin, float yMax, float z);
/// The world height of the nearest span top below y in the cell under (x, z); false when none.
bool FindNearestSurfaceBelow(const Heightfield& heightfield, float x, float y, float z, float* outHeight);
} // namespace NavBuild
