/*
 * Places items one by one, in hierarchy order, into a uniform grid and reads each one's depth off
 * the records already there, then sorts by that depth. GridLimits first fixes the grid's extent
 * and may enlarge the cell size; ItemCells must then use that same size and extent, because
 * SortingGrid does no range check of its own. Nested and non-coplanar items bypass the grid, and
 * the first ordinary item after them starts on an emptied grid with a higher base depth.
 */
#include "Runtime/UI/Batching/CanvasDrawOrder.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/UI/Batching/CanvasDrawItem.h"

namespace
{
struct CellRecord
{
    Vector4f m_RectA;
    Vector4f m_RectB;
    /// The item's index in the array being sorted (its order index).
    int32_t m_Position;
    // Counted from the base depth in force when the record was added, not the final sort depth.
    int32_t m_Depth;
    /// The cell's previous record, or -1.
    int32_t m_Next;
};

// The default range is empty (last below first), which is what an item with unusable bounds gets.
struct CellRange
{
    int32_t m_X0 = 0;
    int32_t m_X1 = -1;
    int32_t m_Y0 = 0;
    int32_t m_Y1 = -1;

    bool IsEmpty() const { return m_X1 < m_X0 || m_Y1 < m_Y0; }
};

bool StartsStrictRun(const CanvasDrawItem& item)
{
    return item.m_NestedCanvas || !item.m_Coplanar;
}

// Cells from floor(min / s) to ceil(max / s) - 1 in double, so that huge or non-finite bounds
// cannot overflow the integer cells; NaN covers nothing.
bool AxisCells(float minimum, float maximum, double cellSize, double& first, double& last)
{
    // With cells of 120, an extent from 10 to 250 gives floor(0.08) = 0 and ceil(2.08) - 1 = 2, so
    // cells 0 to 2. An extent ending exactly at 240 gives ceil(2) - 1 = 1, so merely touching the
    // edge of cell 2 does not enter it.
    first = std::floor(double(minimum) / cellSize);
    last = std::ceil(double(maximum) / cellSize) - 1.0;
    return first <= last;
}

CellRange ItemCells(const CanvasDrawItem& item, double cellSize, const CellRange& limit)
{
    CellRange range;
    double x0, x1, y0, y1;
    // Rectangle A holds (min.x, min.y, -max.x, -max.y).
    if (!AxisCells(item.m_SortingRectA.x, -item.m_SortingRectA.z, cellSize, x0, x1)
        || !AxisCells(item.m_SortingRectA.y, -item.m_SortingRectA.w, cellSize, y0, y1))
        return range;
    // Cells outside the union of all items' cells hold no other item, so clamping to the union
    // changes no depth.
    range.m_X0 = int32_t(std::max(x0, double(limit.m_X0)));
    range.m_X1 = int32_t(std::min(x1, double(limit.m_X1)));
    range.m_Y0 = int32_t(std::max(y0, double(limit.m_Y0)));
    range.m_Y1 = int32_t(std::min(y1, double(limit.m_Y1)));
    return range;
}

bool Overlaps(const CellRecord& stored, const CanvasDrawItem& item)
{
    // Rectangle A carries the maxima negated, and B is read as (max.x, max.y, -min.x, -min.y), so
    // four less-than tests cover both axes. The tests are strict: a stored item spanning x 0 to
    // 100 and a new one spanning 100 to 200 compare -100 < -100 and do not overlap, so neighbours
    // sharing an edge can share a depth.
    const Vector4f& a = stored.m_RectA;
    const Vector4f& b = item.m_SortingRectB;
    return a.x < b.x && a.y < b.y && a.z < b.z && a.w < b.w;
}

// The union of the cells of every item that goes into the grid, and a cell size that keeps it
// within kMaxCanvasSortingGridCells per axis.
CellRange GridLimits(const CanvasDrawItem* items, int32_t count, double& cellSize)
{
    double minX = HUGE_VAL, minY = HUGE_VAL, maxX = -HUGE_VAL, maxY = -HUGE_VAL;
    for (int32_t i = 0; i < count; ++i)
    {
        const CanvasDrawItem& item = items[i];
        if (StartsStrictRun(item))
            continue;
        const double x0 = item.m_SortingRectA.x, y0 = item.m_SortingRectA.y;
        const double x1 = -item.m_SortingRectA.z, y1 = -item.m_SortingRectA.w;
        if (!(x0 < x1) || !(y0 < y1) || !std::isfinite(x1 - x0) || !std::isfinite(y1 - y0))
            continue;
        minX = std::min(minX, x0);
        minY = std::min(minY, y0);
        maxX = std::max(maxX, x1);
        maxY = std::max(maxY, y1);
    }
    CellRange limit;
    if (!(minX < maxX) || !(minY < maxY))
        return limit;
    const double span = std::max(maxX - minX, maxY - minY);
    // The size only ever grows. A span of 30000 with cells of 10 would need 3000 cells, so the
    // size becomes 30000 / 254, about 118. The two cells held back leave room for an extent that
    // does not start on a cell boundary.
    cellSize = std::max(cellSize, span / double(kMaxCanvasSortingGridCells - 2));
    double x0, x1, y0, y1;
    AxisCells(float(minX), float(maxX), cellSize, x0, x1);
    AxisCells(float(minY), float(maxY), cellSize, y0, y1);
    limit.m_X0 = int32_t(x0);
    limit.m_X1 = int32_t(x1);
    limit.m_Y0 = int32_t(y0);
    limit.m_Y1 = int32_t(y1);
    return limit;
}

// The grid is dense over the union of the items' cells, which GridLimits keeps within
// kMaxCanvasSortingGridCells a side: each cell heads a chain of records in one array, so a frame
// allocates a few temporary blocks and nothing per cell.
class SortingGrid
{
public:
    explicit SortingGrid(const CellRange& limit) : m_Limit(limit), m_Heads(kMemTempAlloc), m_Records(kMemTempAlloc)
    {
        if (limit.IsEmpty())
            return;
        m_Height = limit.m_Y1 - limit.m_Y0 + 1;
        m_Heads.resize_initialized(size_t(limit.m_X1 - limit.m_X0 + 1) * size_t(m_Height), -1);
    }
    int32_t Head(int32_t x, int32_t y) const { return m_Heads[Cell(x, y)]; }
    const CellRecord& Record(int32_t index) const { return m_Records[size_t(index)]; }
    void Add(int32_t x, int32_t y, const CanvasDrawItem& item, int32_t position, int32_t depth)
    {
        // The new record goes to the front of the cell's chain: it stores the old head as its next
        // before the head is moved to it. The reference stays valid across the push_back because
        // only m_Records grows, not m_Heads.
        int32_t& head = m_Heads[Cell(x, y)];
        m_Records.push_back(CellRecord {item.m_SortingRectA, item.m_SortingRectB, position, depth, head});
        head = int32_t(m_Records.size() - 1);
    }
    void Clear()
    {
        // Without records every head is still -1, so the fill can be skipped.
        if (m_Records.empty())
            return;
        std::fill(m_Heads.begin(), m_Heads.end(), -1);
        m_Records.clear();
    }

private:
    // The extent's first cell maps to index 0, so negative cells work: with m_X0 = -1, m_Y0 = 0
    // and a height of 3, cell (0, 1) is 1 * 3 + 1 = 4.
    size_t Cell(int32_t x, int32_t y) const { return size_t(x - m_Limit.m_X0) * size_t(m_Height) + size_t(y - m_Limit.m_Y0); }

    CellRange m_Limit;
    int32_t m_Height = 0;
    dynamic_array<int32_t> m_Heads;
    dynamic_array<CellRecord> m_Records;
};
} // namespace

bool CanBatchCanvasDrawItems(const CanvasDrawItem& earlier, const CanvasDrawItem& current)
{
    if (&earlier == &current)
        return true;
    // Only `current` is tested for these flags, so the answer depends on the argument order. In
    // SortDrawItems `earlier` comes from the grid, which holds coplanar, non-nested items only.
    if (!current.m_Coplanar || current.m_NestedCanvas)
        return false;
    if (earlier.m_MaterialID != current.m_MaterialID || earlier.m_ClipEnabled != current.m_ClipEnabled
        || earlier.m_TextureID != current.m_TextureID || earlier.m_AlphaOnlyTexture != current.m_AlphaOnlyTexture)
        return false;
    // The clip flags are equal by now, so one test serves both. With clipping off the rectangles
    // are ignored.
    return !current.m_ClipEnabled || SameCanvasClipRect(earlier, current);
}

bool SameCanvasClipRect(const CanvasDrawItem& a, const CanvasDrawItem& b)
{
    return std::fabs(a.m_ClipRect.x - b.m_ClipRect.x) <= kCanvasClipRectTolerance
        && std::fabs(a.m_ClipRect.y - b.m_ClipRect.y) <= kCanvasClipRectTolerance
        && std::fabs(a.m_ClipRect.z - b.m_ClipRect.z) <= kCanvasClipRectTolerance
        && std::fabs(a.m_ClipRect.w - b.m_ClipRect.w) <= kCanvasClipRectTolerance;
}

void SortDrawItems(const CanvasDrawItem* items, int32_t count, CanvasDrawItem* output, float cellSize, int32_t* depths)
{
    if (count <= 0)
        return;
    // A size of zero, below zero or not finite cannot divide the plane into cells, so the default
    // replaces it.
    double cell = std::isfinite(cellSize) && cellSize > 0.0f ? double(cellSize) : double(kDefaultCanvasSortingCellSize);
    const CellRange limit = GridLimits(items, count, cell);

    struct PlacedKey
    {
        CanvasDrawSortKey m_Key;
        int32_t m_Position;
    };
    dynamic_array<PlacedKey> placed(kMemTempAlloc);
    placed.resize_uninitialized(size_t(count));
    SortingGrid grid(limit);
    dynamic_array<int32_t> candidates(kMemTempAlloc);
    int32_t maxDepth = 0;
    int32_t baseDepth = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const CanvasDrawItem& item = items[i];
        placed[size_t(i)] = PlacedKey {CanvasDrawSortKey(), i};
        CanvasDrawSortKey& key = placed[size_t(i)].m_Key;
        key.m_OrderIndex = item.m_OrderIndex;
        if (StartsStrictRun(item))
        {
            // Each item of the run draws exactly at its place: a depth of its own, and a key that
            // ignores material and texture.
            key.m_Depth = ++maxDepth;
            // The run ends here. If an item at depth 0 is followed by two nested canvases at 1 and
            // 2, the next ordinary item starts at base depth 3. That already lies above everything
            // earlier, so the old records are no longer needed, and keeping them would mix depths
            // counted from the old base.
            if (i + 1 < count && !StartsStrictRun(items[i + 1]))
            {
                grid.Clear();
                baseDepth = maxDepth + 1;
                maxDepth = baseDepth;
            }
            continue;
        }
        const CellRange cells = ItemCells(item, cell, limit);
        int32_t gridDepth = 0;
        for (int32_t x = cells.m_X0; x <= cells.m_X1 && !cells.IsEmpty(); ++x)
        {
            for (int32_t y = cells.m_Y0; y <= cells.m_Y1; ++y)
            {
                // Only the overlapped records of the greatest depth in this cell matter: the
                // result is never below that depth, so the item already draws after the lower
                // ones.
                int32_t highest = -1;
                candidates.clear();
                for (int32_t r = grid.Head(x, y); r >= 0; r = grid.Record(r).m_Next)
                {
                    const CellRecord& stored = grid.Record(r);
                    if (!Overlaps(stored, item) || stored.m_Depth < highest)
                        continue;
                    if (stored.m_Depth > highest)
                    {
                        highest = stored.m_Depth;
                        candidates.clear();
                    }
                    candidates.push_back(stored.m_Position);
                }
                bool batchesWithAll = !candidates.empty();
                for (int32_t position : candidates)
                {
                    if (!CanBatchCanvasDrawItems(items[position], item))
                    {
                        batchesWithAll = false;
                        break;
                    }
                }
                // With no overlap `highest` is -1 and the cell asks for depth 0. With a highest of
                // 2 it asks for 2 if the item batches with all candidates, otherwise for 3. The
                // greatest request over all cells wins.
                gridDepth = std::max(gridDepth, batchesWithAll ? highest : highest + 1);
            }
        }
        key.m_Depth = gridDepth + baseDepth;
        maxDepth = std::max(maxDepth, key.m_Depth);
        key.m_MaterialID = item.m_MaterialID;
        key.m_TextureID = uint32_t(item.m_TextureID);
        // Records are added only once the depth is known, so an item is never compared with
        // itself.
        for (int32_t x = cells.m_X0; x <= cells.m_X1 && !cells.IsEmpty(); ++x)
        {
            for (int32_t y = cells.m_Y0; y <= cells.m_Y1; ++y)
                grid.Add(x, y, item, i, gridDepth);
        }
    }

    // Three items that do not overlap, with materials 5, 7 and 5, share a depth and come out as 5,
    // 5, 7. The position as last criterion leaves no ties, so the result does not depend on
    // std::sort being unstable.
    std::sort(placed.begin(), placed.end(), [](const PlacedKey& left, const PlacedKey& right) {
        const CanvasDrawSortKey& a = left.m_Key;
        const CanvasDrawSortKey& b = right.m_Key;
        if (a.m_Depth != b.m_Depth)
            return a.m_Depth < b.m_Depth;
        if (a.m_MaterialID != b.m_MaterialID)
            return a.m_MaterialID < b.m_MaterialID;
        if (a.m_TextureID != b.m_TextureID)
            return a.m_TextureID < b.m_TextureID;
        if (a.m_OrderIndex != b.m_OrderIndex)
            return a.m_OrderIndex < b.m_OrderIndex;
        return left.m_Position < right.m_Position;
    });
    for (int32_t i = 0; i < count; ++i)
    {
        // This copies the geometry pointers without counting them again, so only one of the two
        // arrays may release them. `output` must not be `items`, since records still to be read
        // would be overwritten.
        output[i] = items[placed[size_t(i)].m_Position];
        if (depths != nullptr)
            depths[i] = placed[size_t(i)].m_Key.m_Depth;
    }
}
