#pragma once
// A polygon collider's outline following a sliced or tiled sprite: its paths, given in the sprite
// frame, are cut along the nine-slice grid into one set of cell-relative pieces per cell, every
// slice tiles its cell's pieces on a job worker, and the tiled pieces are gathered in slice order.
// Scheduling and gathering on the calling thread's side; the slices in parallel.
#include <cstdint>

#include "Runtime/2D/Sprites/SpriteRenderer.h"
#include "Runtime/Math/Polygons/Polygon2D.h"

struct JobFence;

namespace SpriteTiling
{
/// Fills the nine cell lists (path k of a cell: the pieces of input path k inside it, relative to
/// the cell's origin, crossings of the grid lines added to the cells around them); a cell whose
/// paths hold one point at most is left empty.
void SplitOutlineIntoCells(const SpriteTilingProperty& tiling, const Polygon2D& paths, Polygon2D cells[9]);
/// Splits `paths`, tiles every slice's cell into `output` on the job system and gathers; `output`
/// is complete once `fence` is synced. An output that cannot be had stays empty (the fence too).
void SchedulePolygonOutline(JobFence& fence, const SpriteTilingProperty& tiling, int32_t minimumPoints,
    const Polygon2D& paths, Polygon2D& output, float tolerance);
} // namespace SpriteTiling
