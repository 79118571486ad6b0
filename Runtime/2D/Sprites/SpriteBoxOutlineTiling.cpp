/*
 * Places the two opposite corners of a box into the nine cells of a sliced sprite, tiles each as a
 * one-point outline and joins the results into quads. ScheduleBoxOutline copies the inputs into a
 * job, whose worker function calls TileBoxOutline and then frees the job. TileBoxOutline finds
 * each corner's cell and slice, drops boxes that miss the centre band, clamps and tiles the
 * corners in turn, then pairs the tiled points by row and column. Cells are numbered column + 3 *
 * row from the bottom left, and slice ids use the same numbers.
 */
#include "Runtime/2D/Sprites/SpriteBoxOutlineTiling.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Runtime/2D/Sprites/SpriteTiling.h"
#include "Runtime/2D/Sprites/SpriteTilingOutline.h"
#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
constexpr float kSameLine = 0.000001f;

bool Same(float a, float b)
{
    return std::fabs(a - b) <= kSameLine;
}

bool InMiddleRow(int32_t cell)
{
    return cell >= 3 && cell <= 5;
}

bool InCentreColumn(int32_t cell)
{
    return cell % 3 == 1;
}

// The share of the centre a corner lies inside it by; 0 outside the centre or for no centre.
float CentreFraction(float v, float low, float high, bool fromLow)
{
    // The Same test keeps an empty centre from reaching the division. With low 1 and high 5, v = 2
    // gives 0.25 from the low side and 0.75 from the high side; a v exactly on the line it is
    // measured from gives 0, which TileBoxOutline treats as not inside.
    if (Same(low, high) || v < low || v > high)
        return 0.0f;
    return fromLow ? (v - low) / (high - low) : (high - v) / (high - low);
}

struct BoxCorner
{
    Vector2f point;
    int32_t cell = 0;
    int32_t slice = -1;
    SpriteTileLayout layout;
    dynamic_array<Vector2f> tiled{kMemTempJobAlloc};
};

struct BoxOutlineJob
{
    SpriteTilingProperty tiling;
    Vector4f corners;
    // Borrowed from the caller, so it has to stay alive until the job has run; the other fields
    // are copies.
    Polygon2D* output = nullptr;
    float tolerance = 0.0f;
};

void RunBoxOutlineJob(void* userData)
{
    auto* job = static_cast<BoxOutlineJob*>(userData);
    SpriteTiling::TileBoxOutline(job->tiling, job->corners, *job->output, job->tolerance);
    // The job was built with placement new, so it is destroyed by hand and freed under the label
    // it was allocated with. The scheduling code must not touch it once it is queued, as this can
    // run at any moment.
    job->~BoxOutlineJob();
    FreeMemory(job, kMemTempJobAlloc);
}

void AppendQuad(Polygon2D& output, float x0, float y0, float x1, float y1)
{
    Polygon2D::Path path(kMemTempJobAlloc);
    path.push_back(Vector2f(x0, y0));
    path.push_back(Vector2f(x0, y1));
    path.push_back(Vector2f(x1, y1));
    path.push_back(Vector2f(x1, y0));
    const size_t count = output.GetPathCount();
    output.SetPathCount(count + 1);
    output.SetPath(int32_t(count), path);
}
} // namespace

namespace SpriteTiling
{
int32_t GetCellOfPoint(const SpriteTilingGrid& grid, const Vector2f& p)
{
    int32_t row = 0;
    if (p.y >= grid.topLine && !Same(grid.topLine, grid.topEdge))
        row = 2;
    else if ((p.y >= grid.bottomLine && !Same(grid.bottomLine, grid.topEdge)) || grid.bottomEdge > grid.bottomLine ||
             Same(grid.bottomLine, grid.bottomEdge))
        row = 1;
    int32_t column = 0;
    if (p.x >= grid.rightLine && !Same(grid.rightLine, grid.rightEdge))
        column = 2;
    else if ((p.x >= grid.leftLine && !Same(grid.leftLine, grid.rightEdge)) || grid.leftEdge > grid.leftLine ||
             Same(grid.leftLine, grid.leftEdge))
        column = 1;
    return column + 3 * row;
}

void TileBoxOutline(const SpriteTilingProperty& tiling, const Vector4f& corners, Polygon2D& output, float tolerance)
{
    const SpriteTilingGrid grid(tiling);
    // Only the sign of these four matters below: above 0 means the corner cuts into the centre on
    // that axis, which is what makes it repeat per tile.
    const float fx0 = CentreFraction(corners.x, grid.leftLine, grid.rightLine, true);
    const float fx1 = CentreFraction(corners.z, grid.leftLine, grid.rightLine, false);
    const float fy0 = CentreFraction(corners.y, grid.bottomLine, grid.topLine, true);
    const float fy1 = CentreFraction(corners.w, grid.bottomLine, grid.topLine, false);
    SpriteSlice slices[9];
    const Vector2f origin(-tiling.newSize.x * tiling.pivot.x, -tiling.newSize.y * tiling.pivot.y);
    const int32_t sliceCount = ComputeSlices(tiling.border, origin, tiling.newSize, tiling.oldSize, slices);
    auto sliceOfCell = [&](int32_t cell) {
        for (int32_t s = 0; s < sliceCount; ++s)
            if (slices[s].id == cell)
                return s;
        return -1;
    };

    BoxCorner a;
    BoxCorner b;
    a.point = Vector2f(corners.x, corners.y);
    b.point = Vector2f(corners.z, corners.w);
    a.cell = GetCellOfPoint(grid, a.point);
    b.cell = GetCellOfPoint(grid, b.point);
    a.slice = sliceOfCell(a.cell);
    b.slice = sliceOfCell(b.cell);
    if (a.slice < 0 && b.slice < 0)
        return;
    // A corner in a cell without a slice takes the first slice beside it.
    auto substitute = [&](BoxCorner& corner, const BoxCorner& other) {
        if (corner.slice >= 0)
            return;
        // Per cell: how many cells may stand in for it, then those cells in order of preference.
        static constexpr int32_t kBeside[9][5] = {
            {0}, {2, 0, 2}, {0}, {2, 0, 6}, {4, 1, 3, 5, 7}, {2, 2, 8}, {0}, {2, 6, 8}, {0}};
        const int32_t* beside = kBeside[corner.cell];
        if (beside[0] == 0)
        {
            // A corner cell takes the other corner's slice.
            if (other.slice >= 0)
            {
                corner.slice = other.slice;
                corner.cell = slices[other.slice].id;
            }
            return;
        }
        // The scan follows slice order, so of several listed cells the one with the lowest slice
        // index is taken. An edge or centre cell that finds none keeps -1 and borrows the other
        // corner's slice in the loop below.
        for (int32_t s = 0; s < sliceCount; ++s)
            if (std::find(beside + 1, beside + 1 + beside[0], slices[s].id) != beside + 1 + beside[0])
            {
                corner.slice = s;
                corner.cell = slices[s].id;
                return;
            }
    };
    substitute(a, b);
    substitute(b, a);
    // A corner can count in the middle row and still lie outside it, when the border there is
    // empty or its slice was substituted. If both are past the same line, the box misses the band.
    // The test has to precede the clamping below, which would pull such a box back onto the line.
    if (InMiddleRow(a.cell) && InMiddleRow(b.cell) &&
        ((a.point.y < grid.bottomLine && b.point.y < grid.bottomLine) || (a.point.y > grid.topLine && b.point.y > grid.topLine)))
        return;
    if (InCentreColumn(a.cell) && InCentreColumn(b.cell) &&
        ((a.point.x < grid.leftLine && b.point.x < grid.leftLine) || (a.point.x > grid.rightLine && b.point.x > grid.rightLine)))
        return;

    // Two corners in the same cell share one output, so the first one's points are copied out and
    // its paths cleared before the second is tiled.
    Polygon2D cellOutputs[9];
    for (BoxCorner* corner : {&a, &b})
    {
        const BoxCorner& other = corner == &a ? b : a;
        if (corner->slice < 0)
        {
            corner->slice = other.slice;
            corner->cell = other.cell;
            cellOutputs[corner->cell].SetPathCount(0);
        }
        // Clamping cuts the box to the band: with lines at 1 and 3, a corner at y = 4 moves to 3.
        if (InMiddleRow(corner->cell))
            corner->point.y = std::min(std::max(corner->point.y, grid.bottomLine), grid.topLine);
        if (InCentreColumn(corner->cell))
            corner->point.x = std::min(std::max(corner->point.x, grid.leftLine), grid.rightLine);
        const SpriteSlice& slice = slices[corner->slice];
        corner->layout = GetTileLayout(slice, tiling.drawMode, tiling.adaptiveTiling, tiling.adaptiveTilingThreshold);
        const Vector2f cellOrigin = grid.CellOrigin(corner->cell);
        Polygon2D input;
        const Vector2f relative(corner->point.x - cellOrigin.x, corner->point.y - cellOrigin.y);
        input.SetOnePath(&relative, 1);
        Polygon2D& tiled = cellOutputs[corner->cell];
        SpriteSliceOutlineTiling work;
        work.slice = &slice;
        work.input = &input;
        work.output = &tiled;
        work.tiling = tiling;
        work.tolerance = tolerance;
        work.minimumPoints = 1;
        work.box = true;
        TileSliceOutline(work);
        const bool lower = corner == &a;
        const bool single = tiling.drawMode == 1 || (lower ? !(fx0 > 0.0f || fy0 > 0.0f) : !(fx1 > 0.0f || fy1 > 0.0f));
        if (single)
        {
            // The counts must match the number of points stored, since the index arithmetic at the
            // end multiplies by them.
            corner->layout.tileCounts = Vector2f(1.0f, 1.0f);
            if (tiled.GetPathCount() != 0)
            {
                const Polygon2D::Path& path = tiled.GetPath(lower ? 0 : tiled.GetPathCount() - 1);
                if (!path.empty())
                    corner->tiled.push_back(lower ? path.front() : path.back());
            }
        }
        else
        {
            for (size_t i = 0; i < tiled.GetPathCount(); ++i)
                for (const Vector2f& p : tiled.GetPath(i))
                    corner->tiled.push_back(p);
        }
        if (lower && a.cell == b.cell)
            tiled.SetPathCount(0);
    }
    if (a.tiled.empty() || b.tiled.empty())
        return;
    if (tiling.drawMode == 1 || !(fx0 > 0.0f || fx1 > 0.0f || fy0 > 0.0f || fy1 > 0.0f))
    {
        AppendQuad(output, a.tiled[0].x, a.tiled[0].y, b.tiled[0].x, b.tiled[0].y);
        return;
    }
    const int32_t cxA = int32_t(std::ceil(a.layout.tileCounts.x));
    const int32_t cyA = int32_t(std::ceil(a.layout.tileCounts.y));
    const int32_t cxB = int32_t(std::ceil(b.layout.tileCounts.x));
    const int32_t cyB = int32_t(std::ceil(b.layout.tileCounts.y));
    const Vector2f posA = slices[a.slice].targetPosition;
    const Vector2f posB = slices[b.slice].targetPosition;
    const Vector2f tileA = a.layout.tileSize;
    const Vector2f tileB = b.layout.tileSize;
    for (int32_t r = 0; r < cyA || r < cyB; ++r)
    {
        // The corner with fewer tiles repeats its last row or column. With cxA = 1 and cxB = 3,
        // column 2 pairs colA 0 with colB 2.
        const int32_t rowA = r < cyA ? r : cyA - 1;
        const int32_t rowB = r < cyA ? std::min(r, cyB - 1) : r;
        for (int32_t c = 0; c < cxA || c < cxB; ++c)
        {
            const int32_t colA = c < cxA ? c : cxA - 1;
            const int32_t colB = c < cxA ? std::min(c, cxB - 1) : c;
            const size_t indexA = size_t(rowA) * size_t(cxA) + size_t(colA);
            if (indexA >= a.tiled.size())
                continue;
            float qx0 = a.tiled[indexA].x;
            float qy0 = a.tiled[indexA].y;
            // Past the lower corner's own tiles its point would only repeat, so the quad starts on
            // the tile boundary of the upper corner's slice.
            if (c >= cxA)
                qx0 = tileB.x * float(c) + posB.x;
            if (r >= cyA)
                qy0 = tileB.y * float(r) + posB.y;
            const size_t indexB = size_t(rowB) * size_t(cxB) + size_t(colB);
            float qx1 = indexB < b.tiled.size() ? b.tiled[indexB].x : float(c + 1) * tileA.x + posA.x;
            float qy1 = indexB < b.tiled.size() ? b.tiled[indexB].y : float(r + 1) * tileA.y + posA.y;
            // An upper corner outside the centre closes only the last column; earlier ones run to
            // their tile's far edge. With tile width 2 and position 1, three columns end at 3, 5
            // and the upper corner's x.
            if (!(fx1 > 0.0f) && c < cxA - 1)
                qx1 = float(c + 1) * tileA.x + posA.x;
            if (!(fy1 > 0.0f) && r < cyA - 1)
                qy1 = float(r + 1) * tileA.y + posA.y;
            AppendQuad(output, qx0, qy0, qx1, qy1);
        }
    }
}

void ScheduleBoxOutline(JobFence& fence, const SpriteTilingProperty& tiling, const Vector4f& corners, Polygon2D& output,
    float tolerance)
{
    void* memory = AllocateMemory(sizeof(BoxOutlineJob), alignof(BoxOutlineJob), kMemTempJobAlloc);
    // On failure nothing is scheduled and the output stays as it was.
    if (memory == nullptr)
        return;
    auto* job = new (memory) BoxOutlineJob();
    job->tiling = tiling;
    job->corners = corners;
    job->output = &output;
    job->tolerance = tolerance;
    ScheduleJob(fence, &RunBoxOutlineJob, job);
}
} // namespace SpriteTiling
