/*
 * Rewrites the areas of a compact heightfield in two independent steps that share the link lookup.
 * Erosion marks edge spans with distance 0, spreads distances in a forward and a backward sweep,
 * and then clears spans that are too near. The median filter collects up to eight neighbours'
 * areas for each span and keeps the middle value. Both work in a temporary byte per span and touch
 * the areas only at the end, so reads see the original values and a failed allocation changes
 * nothing.
 */
#include "Runtime/Navigation/Building/WalkableAreaFilters.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Navigation/Building/BuildAllocator.h"
#include "Runtime/Navigation/Building/BuildContext.h"
#include "Runtime/Navigation/Building/CompactHeightfield.h"

namespace NavBuild
{
namespace
{
// The index of the span linked from span `index` in direction d of cell (x, z); the link must exist.
int32_t LinkedSpan(const CompactHeightfield& compact, int32_t x, int32_t z, int32_t index, int32_t direction)
{
    // A link is a position within the neighbour cell's own run of spans, so it is added to that
    // cell's firstSpan: firstSpan 40 and link 1 give span 41.
    const int32_t nx = x + DirectionOffsetX(direction);
    const int32_t nz = z + DirectionOffsetZ(direction);
    return int32_t(compact.cells[nx + nz * compact.width].firstSpan) + GetLink(compact.spans[index], direction);
}

// Lowers dist[target] to dist[from] + step, saturating at 255.
void Relax(uint8_t* dist, int32_t target, int32_t from, int32_t step)
{
    // The sum is formed in 32 bits and capped before it is narrowed: 254 + 3 becomes 255, where a
    // plain byte would wrap to 1 and make a far span look like an edge.
    const int32_t value = std::min(int32_t(dist[from]) + step, 255);
    if (value < dist[target])
        dist[target] = uint8_t(value);
}

// Relaxes the span through its neighbour in direction d, then through that neighbour's neighbour
// in direction `diagonal`.
void RelaxThrough(const CompactHeightfield& compact, uint8_t* dist, int32_t x, int32_t z, int32_t i, int32_t d, int32_t diagonal)
{
    // A diagonal has no link of its own and is reached by two straight ones, so without the first
    // link neither step is possible. The costs 2 and 3 stand for 1 and 1.5 cells, which keeps the
    // distances whole numbers.
    if (GetLink(compact.spans[i], d) == kNotConnected)
        return;
    const int32_t ax = x + DirectionOffsetX(d);
    const int32_t az = z + DirectionOffsetZ(d);
    const int32_t ai = LinkedSpan(compact, x, z, i, d);
    Relax(dist, i, ai, 2);
    if (GetLink(compact.spans[ai], diagonal) == kNotConnected)
        return;
    Relax(dist, i, LinkedSpan(compact, ax, az, ai, diagonal), 3);
}
} // namespace

// Works in half cells: edges get 0, the sweeps add the steps, and the final loop compares with
// twice the radius. A radius of 0 or less clears nothing.
bool erodeWalkableArea(BuildContext* context, int32_t radius, CompactHeightfield& compact)
{
    StartBuildTimer(context, kBuildTimerErodeArea);
    const int32_t width = compact.width;
    const int32_t height = compact.height;
    uint8_t* dist = nullptr;
    if (compact.spanTotal > 0)
    {
        dist = static_cast<uint8_t*>(BuildAlloc(size_t(compact.spanTotal), kBuildAllocTemporary));
        if (dist == nullptr)
        {
            logMessage(context, kBuildLogError, "erodeWalkableArea: Out of memory 'dist' (%d).", compact.spanTotal);
            return false;
        }
        // 255 means not reached yet; Relax only lowers values, so the field must start at the top.
        std::memset(dist, 0xFF, size_t(compact.spanTotal));
    }

    for (int32_t z = 0; z < height; ++z)
        for (int32_t x = 0; x < width; ++x)
        {
            const CompactCell& cell = compact.cells[x + z * width];
            for (int32_t i = int32_t(cell.firstSpan), end = i + int32_t(cell.count); i < end; ++i)
            {
                // Stays 0 for a span of area 0, which makes such spans edges too. A walkable span
                // needs all four neighbours linked and walkable to avoid distance 0; their area
                // values may differ.
                int32_t walkableNeighbours = 0;
                if (compact.areas[i] != 0)
                    for (int32_t d = 0; d < 4; ++d)
                        if (GetLink(compact.spans[i], d) != kNotConnected && compact.areas[LinkedSpan(compact, x, z, i, d)] != 0)
                            ++walkableNeighbours;
                if (walkableNeighbours != 4)
                    dist[i] = 0;
            }
        }

    // This sweep looks through directions 0 and 3 and the diagonals behind them, and the next
    // through 2 and 1 in reverse cell order. Together they cover all eight neighbours and carry
    // distances across the grid both ways.
    for (int32_t z = 0; z < height; ++z)
        for (int32_t x = 0; x < width; ++x)
        {
            const CompactCell& cell = compact.cells[x + z * width];
            for (int32_t i = int32_t(cell.firstSpan), end = i + int32_t(cell.count); i < end; ++i)
            {
                RelaxThrough(compact, dist, x, z, i, 0, 3);
                RelaxThrough(compact, dist, x, z, i, 3, 2);
            }
        }
    for (int32_t z = height - 1; z >= 0; --z)
        for (int32_t x = width - 1; x >= 0; --x)
        {
            const CompactCell& cell = compact.cells[x + z * width];
            for (int32_t i = int32_t(cell.firstSpan), end = i + int32_t(cell.count); i < end; ++i)
            {
                RelaxThrough(compact, dist, x, z, i, 2, 1);
                RelaxThrough(compact, dist, x, z, i, 1, 0);
            }
        }

    // Twice the radius saturates at 255: a byte would wrap from 128 cells on and erode nothing.
    const int32_t threshold = radius <= 0 ? 0 : int32_t(std::min<int64_t>(int64_t(radius) * 2, 255));
    // Strictly below: radius 2 gives threshold 4, which clears 0, 2 and 3 and keeps 4. Clearing
    // waits until the distances are complete, since the edge test reads the areas and would
    // otherwise see freshly cleared spans as new edges.
    for (int32_t i = 0; i < compact.spanTotal; ++i)
        if (dist[i] < threshold)
            compact.areas[i] = 0;

    BuildFree(dist);
    StopBuildTimer(context, kBuildTimerErodeArea);
    return true;
}

// Takes the median by numeric area value, not the most frequent area: 1, 1, 1, 1, 2, 3, 3, 3, 3
// yields 2, although only one vote is 2.
bool medianFilterWalkableArea(BuildContext* context, CompactHeightfield& compact)
{
    StartBuildTimer(context, kBuildTimerMedianArea);
    const int32_t width = compact.width;
    const int32_t height = compact.height;
    if (compact.spanTotal == 0)
    {
        StopBuildTimer(context, kBuildTimerMedianArea);
        return true;
    }
    uint8_t* filtered = static_cast<uint8_t*>(BuildAlloc(size_t(compact.spanTotal), kBuildAllocTemporary));
    if (filtered == nullptr)
    {
        logMessage(context, kBuildLogError, "medianFilterWalkableArea: Out of memory 'areas' (%d).", compact.spanTotal);
        return false;
    }
    for (int32_t z = 0; z < height; ++z)
        for (int32_t x = 0; x < width; ++x)
        {
            const CompactCell& cell = compact.cells[x + z * width];
            for (int32_t i = int32_t(cell.firstSpan), end = i + int32_t(cell.count); i < end; ++i)
            {
                // Area 0 is written through, so the filter never makes an unwalkable span
                // walkable. Every entry of the buffer has to be set, because all of it is copied
                // back.
                if (compact.areas[i] == 0)
                {
                    filtered[i] = 0;
                    continue;
                }
                uint8_t values[9];
                // Each slot starts with the span's own area, so missing and unwalkable neighbours
                // vote for no change and there are always nine values to sort. Slot 8 is never
                // replaced.
                std::fill(values, values + 9, compact.areas[i]);
                for (int32_t d = 0; d < 4; ++d)
                {
                    if (GetLink(compact.spans[i], d) == kNotConnected)
                        continue;
                    const int32_t ax = x + DirectionOffsetX(d);
                    const int32_t az = z + DirectionOffsetZ(d);
                    const int32_t ai = LinkedSpan(compact, x, z, i, d);
                    if (compact.areas[ai] != 0)
                        values[d * 2] = compact.areas[ai];
                    // The next direction, wrapping from 3 to 0, leads on to the diagonal. Even
                    // slots take the straight neighbours and odd ones the diagonals. An unwalkable
                    // straight neighbour can still lead to a walkable diagonal one.
                    const int32_t d2 = (d + 1) & 3;
                    if (GetLink(compact.spans[ai], d2) == kNotConnected)
                        continue;
                    const int32_t bi = LinkedSpan(compact, ax, az, ai, d2);
                    if (compact.areas[bi] != 0)
                        values[d * 2 + 1] = compact.areas[bi];
                }
                std::sort(values, values + 9);
                filtered[i] = values[4];
            }
        }
    // Copied only after the last span is done; writing in place would let later spans vote with
    // areas that are already filtered.
    std::memcpy(compact.areas, filtered, size_t(compact.spanTotal));
    BuildFree(filtered);
    StopBuildTimer(context, kBuildTimerMedianArea);
    return true;
}
} // namespace NavBuild
