/*
 * Turns a heightfield's linked columns of solid spans into flat arrays of the open space above
 * walkable ones, then links neighbouring open spans. The build counts first, to check the packed
 * limits and size the arrays, and then fills cells, spans and areas in one shared order. Links
 * come last, in a pass of their own, because a span's neighbours may sit in columns that are
 * filled after it. The same counts and indices tie the passes together, so the test for a walkable
 * span has to stay the same in both the count and the fill.
 */
#include "Runtime/Navigation/Building/CompactHeightfield.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Runtime/Navigation/Building/BuildAllocator.h"
#include "Runtime/Navigation/Building/BuildContext.h"
#include "Runtime/Navigation/Building/Heightfield.h"

namespace NavBuild
{
CompactHeightfield* AllocCompactHeightfield()
{
    CompactHeightfield* compact = static_cast<CompactHeightfield*>(BuildAlloc(sizeof(CompactHeightfield), kBuildAllocPersistent));
    // The zero fill leaves the array pointers null, so a record whose build stopped early, or
    // never ran, can still be passed to FreeCompactHeightfield.
    if (compact != nullptr)
        std::memset(compact, 0, sizeof(CompactHeightfield));
    return compact;
}

void FreeCompactHeightfield(CompactHeightfield* compact)
{
    if (compact == nullptr)
        return;
    // BuildFree ignores null, so arrays that were never allocated need no test. The record goes
    // last because the array pointers are read from it.
    BuildFree(compact->cells);
    BuildFree(compact->spans);
    BuildFree(compact->dist);
    BuildFree(compact->areas);
    BuildFree(compact);
}

namespace
{
// A zero-filled persistent block; a request of no elements gets none and is not a failure.
template <typename T>
bool AllocZeroed(T*& out, size_t count)
{
    // The old pointer is overwritten without being freed, which is why the build needs a fresh
    // record: a second build into the same one would lose its arrays.
    out = nullptr;
    if (count == 0)
        return true;
    out = static_cast<T*>(BuildAlloc(count * sizeof(T), kBuildAllocPersistent));
    if (out == nullptr)
        return false;
    std::memset(out, 0, count * sizeof(T));
    return true;
}
} // namespace

bool rcBuildCompactHeightfield(BuildContext* context, int32_t walkableHeight, int32_t walkableClimb,
    const Heightfield& heightfield, CompactHeightfield& compact)
{
    StartBuildTimer(context, kBuildTimerBuildCompactHeightfield);
    const int32_t width = heightfield.width;
    const int32_t height = heightfield.height;

    // Counted in 64 bits with the largest column: the packed cell fields hold fewer than 2^24
    // spans and at most 255 per column, and a count beyond them must not wrap into wrong links.
    int64_t spanTotal = 0;
    int32_t largestColumn = 0;
    for (int32_t i = 0; i < width * height; ++i)
    {
        int32_t column = 0;
        for (const HeightfieldSpan* span = heightfield.columns[i]; span != nullptr; span = span->next)
            if (span->area != kNotWalkableArea)
                ++column;
        spanTotal += column;
        largestColumn = std::max(largestColumn, column);
    }

    compact.width = width;
    compact.height = height;
    // Clamped only so that the field cannot wrap. The limit check below uses the 64-bit total and
    // returns before an array is sized from it.
    compact.spanTotal = int32_t(std::min<int64_t>(spanTotal, INT32_MAX));
    compact.clearance = walkableHeight;
    compact.stepHeight = walkableClimb;
    compact.borderWidth = 0;
    compact.regionMax = 0;
    std::memcpy(compact.boundsMin, heightfield.boundsMin, sizeof(compact.boundsMin));
    std::memcpy(compact.boundsMax, heightfield.boundsMax, sizeof(compact.boundsMax));
    // The top rises by the walkable height, so the standing room above a floor at the old top is
    // within the bounds. With 10 voxels of 0.2 units, it moves up by 2 units.
    compact.boundsMax[1] += float(walkableHeight) * heightfield.cellHeight;
    compact.cellSize = heightfield.cellSize;
    compact.cellHeight = heightfield.cellHeight;

    if (spanTotal > kMaxCompactSpans)
    {
        logMessage(context, kBuildLogError, "rcBuildCompactHeightfield: Too many walkable spans %lld (max: %d)",
            static_cast<long long>(spanTotal), kMaxCompactSpans);
        return false;
    }
    if (largestColumn > kMaxColumnSpans)
    {
        logMessage(context, kBuildLogError, "rcBuildCompactHeightfield: Too many walkable spans in one column %d (max: %d)",
            largestColumn, kMaxColumnSpans);
        return false;
    }

    const size_t cellCount = size_t(width) * size_t(height);
    if (!AllocZeroed(compact.cells, cellCount))
    {
        logMessage(context, kBuildLogError, "rcBuildCompactHeightfield: Out of memory 'chf.cells' (%d)", width * height);
        return false;
    }
    if (!AllocZeroed(compact.spans, size_t(spanTotal)))
    {
        logMessage(context, kBuildLogError, "rcBuildCompactHeightfield: Out of memory 'chf.spans' (%d)", compact.spanTotal);
        return false;
    }
    if (!AllocZeroed(compact.areas, size_t(spanTotal)))
    {
        logMessage(context, kBuildLogError, "rcBuildCompactHeightfield: Out of memory 'chf.areas' (%d)", compact.spanTotal);
        return false;
    }

    // Running index into spans and areas. It advances under the same area test as the counting
    // pass, so it ends exactly at spanTotal and stays inside both arrays.
    uint32_t next = 0;
    for (int32_t z = 0; z < height; ++z)
    {
        for (int32_t x = 0; x < width; ++x)
        {
            const HeightfieldSpan* span = heightfield.columns[x + z * width];
            // An empty column keeps its zero-filled cell, whose count of 0 makes the linking loops
            // pass over it.
            if (span == nullptr)
                continue;
            CompactCell& cell = compact.cells[x + z * width];
            cell.firstSpan = next;
            cell.count = 0;
            for (; span != nullptr; span = span->next)
            {
                // An unwalkable span gets no entry, but it is still solid: the walkable span below
                // it takes its bottom as the ceiling on the next line.
                if (span->area == kNotWalkableArea)
                    continue;
                const int32_t ceiling = span->next != nullptr ? int32_t(span->next->bottom) : kMaxSpanHeight;
                CompactSpan& out = compact.spans[next];
                out.floor = span->top;
                // A top of 10 under a next bottom of 18 gives 8 free voxels. With nothing above,
                // the distance to kMaxSpanHeight is used, cut to 255 to fit the 8-bit field. The
                // lower clamp turns a ceiling below the top into 0 instead of a huge unsigned
                // value.
                out.headroom = uint32_t(std::clamp(ceiling - int32_t(span->top), 0, 255));
                out.region = 0;
                compact.areas[next] = span->area;
                ++next;
                cell.count = cell.count + 1;
            }
        }
    }

    int32_t largestRejected = -1;
    for (int32_t z = 0; z < height; ++z)
    {
        for (int32_t x = 0; x < width; ++x)
        {
            const CompactCell& cell = compact.cells[x + z * width];
            for (uint32_t i = cell.firstSpan, end = cell.firstSpan + cell.count; i < end; ++i)
            {
                CompactSpan& span = compact.spans[i];
                for (int32_t d = 0; d < 4; ++d)
                {
                    // The zero-filled field would read as a link to span 0 of the neighbour
                    // column, so the direction is marked unconnected before the search. Directions
                    // that leave the grid keep this value.
                    SetLink(span, d, kNotConnected);
                    const int32_t nx = x + DirectionOffsetX(d);
                    const int32_t nz = z + DirectionOffsetZ(d);
                    if (nx < 0 || nz < 0 || nx >= width || nz >= height)
                        continue;
                    const CompactCell& neighbourCell = compact.cells[nx + nz * width];
                    for (int32_t k = 0; k < int32_t(neighbourCell.count); ++k)
                    {
                        const CompactSpan& neighbour = compact.spans[neighbourCell.firstSpan + uint32_t(k)];
                        // The overlap runs from the higher floor to the lower ceiling. Floor 10
                        // with headroom 20 covers 10 to 30, and floor 12 with headroom 9 covers 12
                        // to 21, so the overlap is 9. With a walkable height of 8 and a climb of 2
                        // the two are linked, since the floors differ by 2.
                        const int32_t bottom = std::max<int32_t>(span.floor, neighbour.floor);
                        const int32_t top = std::min<int32_t>(span.floor + span.headroom, neighbour.floor + neighbour.headroom);
                        if (top - bottom < walkableHeight || std::abs(int32_t(neighbour.floor) - int32_t(span.floor)) > walkableClimb)
                            continue;
                        // The link stores k, the position within the neighbour column, not an
                        // index into spans; a reader adds that cell's firstSpan. Columns run
                        // bottom-up, so the lowest match wins. Index 63 would read as
                        // kNotConnected, so a match that high is only recorded for the message.
                        if (k <= kMaxLinkIndex)
                        {
                            SetLink(span, d, k);
                            break;
                        }
                        largestRejected = std::max(largestRejected, k);
                    }
                }
            }
        }
    }
    // Too many layers is reported but does not fail the build: the spans concerned stay
    // unconnected in that direction, and the others keep their links.
    if (largestRejected > kMaxLinkIndex)
        logMessage(context, kBuildLogError, "rcBuildCompactHeightfield: Heightfield has too many layers %d (max: %d)",
            largestRejected, kMaxLinkIndex);

    StopBuildTimer(context, kBuildTimerBuildCompactHeightfield);
    return true;
}
} // namespace NavBuild
