#pragma once
// The draw order of a canvas's items. Every item gets a depth from a grid of square cells: an item
// goes one above the highest item it overlaps, or shares that depth when it could be drawn in the
// same batch as all of them, so that items which do not overlap, or overlap but batch, share a
// depth. Nested canvases and items out of the canvas plane keep their exact hierarchy place: each
// takes a depth of its own above everything before it. The items are then sorted by depth,
// material, texture and hierarchy order, which puts batchable items next to each other.
#include <cstdint>

struct CanvasDrawItem;

/// The cell size when the items' bounds are unknown.
constexpr float kDefaultCanvasSortingCellSize = 120.0f;

/// A grid spans at most this many cells per axis: a tiny cell size over far-apart items (script
/// and file data set both) grows the cells instead of visiting millions of them.
constexpr int32_t kMaxCanvasSortingGridCells = 256;

struct CanvasDrawSortKey
{
    int32_t m_OrderIndex = 0;
    int32_t m_Depth = 0;
    int32_t m_MaterialID = 0;
    uint32_t m_TextureID = 0;
};

/// Two clip rectangles within this of each other, value by value, clip alike.
constexpr float kCanvasClipRectTolerance = 0.000001f;
/// Whether the two items' clip rectangles clip alike.
bool SameCanvasClipRect(const CanvasDrawItem& a, const CanvasDrawItem& b);

/// Whether `current` may join a batch with the earlier `earlier`: the same item, or a coplanar,
/// non-nested item with the same material, texture, alpha-only flag and clipping (the clip
/// rectangles within 0.000001). The alpha texture takes no part.
bool CanBatchCanvasDrawItems(const CanvasDrawItem& earlier, const CanvasDrawItem& current);

/// Assigns the depths of `items` (count items in hierarchy order, each one's order index its
/// position) and writes them into `output` (count records) in draw order; `depths`, when given,
/// receives each output item's depth. The items' geometry references move to `output`. Any thread.
void SortDrawItems(const CanvasDrawItem* items, int32_t count, CanvasDrawItem* output, float cellSize,
    int32_t* depths = nullptr);
