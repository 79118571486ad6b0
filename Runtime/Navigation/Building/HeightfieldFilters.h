#pragma once
// The slope test that gives source triangles their walkable area, and the span filters that run
// between rasterization and compaction. Heights and climbs are in voxels (cellHeight steps).
#include <cstdint>

namespace NavBuild
{
class BuildContext;
struct Heightfield;

/// The unit normal of triangle A, B, C ((B − A) × (C − A)); a degenerate triangle gives NaNs.
void ComputeTriangleNormal(const float* a, const float* b, const float* c, float* outNormal);
/// Sets area 63 on each triangle (three 32-bit vertex indices) whose normal's y exceeds the cosine
/// of the slope; leaves the others alone.
void MarkWalkableBySlope(BuildContext* context, float slopeDegrees, const float* vertices, int32_t vertexCount,
    const int32_t* triangles, int32_t triangleCount, uint8_t* areas);
/// Sets area 0 on each triangle whose normal's y is at most the cosine of the slope.
void ClearSteepTriangles(BuildContext* context, float slopeDegrees, const float* vertices, int32_t vertexCount,
    const int32_t* triangles, int32_t triangleCount, uint8_t* areas);

/// Spans whose area is not 0.
int32_t CountWalkableSpans(BuildContext* context, const Heightfield& heightfield);
/// Excluded spans (area 255) become not walkable.
void ClearExcludedSpans(BuildContext* context, Heightfield& heightfield);
/// An unwalkable span right above a walkable one, within the climb of its top, takes its area:
/// agents step onto low obstacles. Only the first of several stacked unwalkable spans is raised.
void PropagateWalkableOverSteps(BuildContext* context, int32_t walkableClimb, Heightfield& heightfield);
/// Clears walkable spans next to a drop deeper than the climb (the grid's outside counts as one)
/// and spans whose reachable neighbours differ in height by more than the climb.
void RemoveLedgeSpans(BuildContext* context, int32_t walkableHeight, int32_t walkableClimb, Heightfield& heightfield);
/// Clears every span with at most walkableHeight voxels of free space above it.
void RemoveLowHeadroomSpans(BuildContext* context, int32_t walkableHeight, Heightfield& heightfield);
} // namespace NavBuild
