#pragma once
// A box collider's box following a sliced or tiled sprite: the box's two corners (in the sprite
// frame) are tiled like the slices they fall in, and quads are assembled from the tiled corners,
// one per tile of those slices (a single quad when sliced, or when neither corner lies inside the
// centre band). The work runs on a job worker.
#include <cstdint>

#include "Runtime/2D/Sprites/SpriteRenderer.h"
#include "Runtime/Math/Polygons/Polygon2D.h"
#include "Runtime/Math/Vector4.h"

struct JobFence;
struct SpriteTilingGrid;

namespace SpriteTiling
{
/// The cell a box corner counts in: a corner in an empty border falls into the neighbouring inner
/// row or column.
int32_t GetCellOfPoint(const SpriteTilingGrid& grid, const Vector2f& point);
/// The quads of the box (x0, y0)-(x1, y1) as four-point paths appended to `output`; none when the
/// box lies in a dropped part of the grid or misses the centre band it spans.
void TileBoxOutline(const SpriteTilingProperty& tiling, const Vector4f& corners, Polygon2D& output, float tolerance);
/// TileBoxOutline on a job worker; `output` is complete once `fence` is synced.
void ScheduleBoxOutline(JobFence& fence, const SpriteTilingProperty& tiling, const Vector4f& corners, Polygon2D& output,
    float tolerance);
} // namespace SpriteTiling
