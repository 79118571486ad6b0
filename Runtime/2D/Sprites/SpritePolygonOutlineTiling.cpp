/*
 * Cuts closed paths along a three-by-three grid, tiles the pieces of each slice as parallel jobs
 * and joins the results into one polygon. The cutting runs on the calling thread before anything
 * is scheduled, so the input paths are read only during that call. One heap-allocated job record
 * then carries inputs and outputs through the workers to the gather step, which appends to the
 * caller's polygon and frees the record. That polygon is held by pointer and must outlive the
 * scheduled work.
 */
#include "Runtime/2D/Sprites/SpritePolygonOutlineTiling.h"

#include <algorithm>
#include <limits>
#include <new>

#include "Runtime/2D/Sprites/SpriteTiling.h"
#include "Runtime/2D/Sprites/SpriteTilingOutline.h"
#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
constexpr float kSamePointDistance = 0.00001f;

// Both cell arrays are indexed by slice id, not by position in `slices`, since there may be fewer
// than nine slices. A worker writes only the output element of its own slice's id, which lets the
// slices run without locks.
struct PolygonOutlineJob
{
    SpriteSlice slices[9];
    Polygon2D cellInputs[9];
    SpriteTilingProperty tiling;
    Polygon2D* output = nullptr;
    float tolerance = 0.0f;
    int32_t minimumPoints = 3;
    int32_t sliceCount = 0;
    Polygon2D cellOutputs[9];
};

float Distance2(const Vector2f& a, const Vector2f& b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return dx * dx + dy * dy;
}

struct CellSplit
{
    explicit CellSplit(const SpriteTilingProperty& tiling) : grid(tiling) {}

    // Cells count columns first, from the lower left. A point exactly on a line belongs to the
    // higher cell: x on rightLine and y on bottomLine give column 2, row 1, so cell 5.
    int32_t CellOf(const Vector2f& p) const
    {
        const int32_t row = p.y >= grid.topLine ? 2 : p.y >= grid.bottomLine ? 1 : 0;
        const int32_t column = p.x >= grid.rightLine ? 2 : p.x >= grid.leftLine ? 1 : 0;
        return column + 3 * row;
    }
    // Outer cells are unbounded on their outer sides. With leftLine and bottomLine both 1, a
    // crossing at (0.5, 1) clamps to (1, 1) for cell 1, so a neighbour the segment misses receives
    // its own corner.
    Vector2f Clamp(const Vector2f& p, int32_t cell) const
    {
        const float inf = std::numeric_limits<float>::infinity();
        const int32_t column = cell % 3;
        const int32_t row = cell / 3;
        const float x0 = column == 0 ? -inf : column == 1 ? grid.leftLine : grid.rightLine;
        const float x1 = column == 0 ? grid.leftLine : column == 1 ? grid.rightLine : inf;
        const float y0 = row == 0 ? -inf : row == 1 ? grid.bottomLine : grid.topLine;
        const float y1 = row == 0 ? grid.bottomLine : row == 1 ? grid.topLine : inf;
        return Vector2f(std::min(std::max(p.x, x0), x1), std::min(std::max(p.y, y0), y1));
    }
    void Append(Polygon2D& cell, int32_t cellId, size_t pathIndex, const Vector2f& p) const
    {
        // Grown only when a point arrives, with empty paths in between, so path k of a cell still
        // stems from input path k.
        if (cell.GetPathCount() < pathIndex + 1)
            cell.SetPathCount(pathIndex + 1);
        Polygon2D::Path& path = cell.GetPath(pathIndex);
        const Vector2f origin = grid.CellOrigin(cellId);
        const Vector2f q(p.x - origin.x, p.y - origin.y);
        const float same2 = kSamePointDistance * kSamePointDistance;
        // Paths are closed, so a point equal to the first one is as redundant as one equal to the
        // last. Neighbouring segments clamped to the same corner thus add it once.
        if (!path.empty() && (Distance2(q, path.back()) <= same2 || Distance2(q, path.front()) <= same2))
            return;
        path.push_back(q);
    }

    SpriteTilingGrid grid;
};

void TileOneSlice(void* userData, uint32_t index)
{
    PolygonOutlineJob& job = *static_cast<PolygonOutlineJob*>(userData);
    const SpriteSlice& slice = job.slices[index];
    SpriteSliceOutlineTiling work;
    work.slice = &slice;
    work.input = &job.cellInputs[slice.id];
    work.output = &job.cellOutputs[slice.id];
    work.tiling = job.tiling;
    work.tolerance = job.tolerance;
    work.minimumPoints = job.minimumPoints;
    SpriteTiling::TileSliceOutline(work);
}

// Runs once after the slices, or directly when there are none. It appends to whatever paths the
// output already holds, skipping empty ones, and ends the job's life: nobody may touch the record
// afterwards.
void GatherPolygonOutline(void* userData)
{
    auto* job = static_cast<PolygonOutlineJob*>(userData);
    Polygon2D& output = *job->output;
    for (int32_t s = 0; s < job->sliceCount; ++s)
    {
        const Polygon2D& tiled = job->cellOutputs[job->slices[s].id];
        for (size_t i = 0; i < tiled.GetPathCount(); ++i)
            if (!tiled.GetPath(i).empty())
            {
                const size_t count = output.GetPathCount();
                output.SetPathCount(count + 1);
                output.SetPath(int32_t(count), tiled.GetPath(i));
            }
    }
    // The record was built with placement new, so its destructor is called by hand before the
    // memory goes back under its allocation label.
    job->~PolygonOutlineJob();
    FreeMemory(job, kMemTempJobAlloc);
}
} // namespace

namespace SpriteTiling
{
void SplitOutlineIntoCells(const SpriteTilingProperty& tiling, const Polygon2D& paths, Polygon2D cells[9])
{
    const CellSplit split(tiling);
    const SpriteTilingGrid& grid = split.grid;
    Polygon2D::Path crossings[9];
    for (size_t k = 0; k < paths.GetPathCount(); ++k)
    {
        const Polygon2D::Path& path = paths.GetPath(k);
        if (path.empty())
            continue;
        // Starting from the last point makes the first segment the closing one. Each turn adds
        // only `prev`, so every input point is offered once.
        Vector2f prev = path.back();
        for (const Vector2f& cur : path)
        {
            const int32_t c = split.CellOf(prev);
            split.Append(cells[c], c, k, prev);
            const int32_t d = split.CellOf(cur);
            if (d != c)
            {
                // Going from cell 0 to cell 4 crosses bottomLine, offered to cells 0 to 5, and
                // leftLine, offered to cells 0, 1, 3, 4, 6 and 7.
                const int32_t rowLow = std::min(c / 3, d / 3);
                const int32_t rowHigh = std::max(c / 3, d / 3);
                const int32_t columnLow = std::min(c % 3, d % 3);
                const int32_t columnHigh = std::max(c % 3, d % 3);
                Vector2f hit;
                // A horizontal line between rows r and r + 1 touches the three cells of each.
                for (int32_t r = rowLow; r < rowHigh; ++r)
                    if (CrossSegmentWithLine(cur, prev, 1, r == 0 ? grid.bottomLine : grid.topLine, hit))
                        for (int32_t row : {r, r + 1})
                            for (int32_t column = 0; column < 3; ++column)
                                crossings[column + 3 * row].push_back(split.Clamp(hit, column + 3 * row));
                for (int32_t q = columnLow; q < columnHigh; ++q)
                    if (CrossSegmentWithLine(cur, prev, 0, q == 0 ? grid.leftLine : grid.rightLine, hit))
                        for (int32_t column : {q, q + 1})
                            for (int32_t row = 0; row < 3; ++row)
                                crossings[column + 3 * row].push_back(split.Clamp(hit, column + 3 * row));
                for (int32_t cell = 0; cell < 9; ++cell)
                {
                    // Row crossings were collected before column crossings, so they are put back
                    // in travel order from `prev`; otherwise the cell's path could double back on
                    // itself.
                    std::sort(crossings[cell].begin(), crossings[cell].end(),
                        [&](const Vector2f& a, const Vector2f& b) { return Distance2(a, prev) < Distance2(b, prev); });
                    for (const Vector2f& point : crossings[cell])
                        split.Append(cells[cell], cell, k, point);
                    // The lists are shared by all segments, so leftovers would leak into the next
                    // one.
                    crossings[cell].clear();
                }
            }
            prev = cur;
        }
    }
    for (int32_t cell = 0; cell < 9; ++cell)
    {
        // One path with two points is enough to keep the cell and all its paths; a cell merely
        // touched at a corner is emptied.
        bool piece = false;
        for (size_t i = 0; i < cells[cell].GetPathCount(); ++i)
            piece |= cells[cell].GetPath(i).size() > 1;
        if (!piece)
            cells[cell].SetPathCount(0);
    }
}

void SchedulePolygonOutline(JobFence& fence, const SpriteTilingProperty& tiling, int32_t minimumPoints,
    const Polygon2D& paths, Polygon2D& output, float tolerance)
{
    void* memory = AllocateMemory(sizeof(PolygonOutlineJob), alignof(PolygonOutlineJob), kMemTempJobAlloc);
    if (memory == nullptr)
        return;
    auto* job = new (memory) PolygonOutlineJob();
    SplitOutlineIntoCells(tiling, paths, job->cellInputs);
    // The lower left corner as seen from the pivot: size (4, 2) with pivot (0.5, 0.5) gives (-2,
    // -1).
    const Vector2f origin(-tiling.newSize.x * tiling.pivot.x, -tiling.newSize.y * tiling.pivot.y);
    job->sliceCount = ComputeSlices(tiling.border, origin, tiling.newSize, tiling.oldSize, job->slices);
    job->tiling = tiling;
    job->output = &output;
    job->minimumPoints = minimumPoints;
    job->tolerance = tolerance;
    if (job->sliceCount == 0)
    {
        // Without slices the gather adds nothing but still has to free the record; the fence is
        // left as it was.
        GatherPolygonOutline(job);
        return;
    }
    ScheduleJobForEach(fence, &TileOneSlice, job, uint32_t(job->sliceCount), &GatherPolygonOutline);
}
} // namespace SpriteTiling
