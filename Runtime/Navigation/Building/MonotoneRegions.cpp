/*
 * Splits the walkable spans of a compact heightfield into regions, one row at a time. Spans of
 * equal area linked along x form a run with a temporary sweep number. Once the row is scanned, a
 * run either continues the single region it touches in the row below or gets a new id, and the ids
 * replace the sweep numbers. Rows must go in increasing z, because each reads the finished ids of
 * the one before. The result is filtered before the ids are written to the spans.
 */
#include <algorithm>
#include <cstring>

#include "Runtime/Navigation/Building/BuildAllocator.h"
#include "Runtime/Navigation/Building/BuildContext.h"
#include "Runtime/Navigation/Building/CompactHeightfield.h"
#include "Runtime/Navigation/Building/IntArray.h"
#include "Runtime/Navigation/Building/Regions.h"

namespace NavBuild
{
namespace
{
// A run of spans along one row: the region it continues from the row below, or a new one.
struct SweepSpan
{
    uint16_t seed;
    // Stays 0 until the whole row is scanned; then it holds the region id that replaces the sweep
    // number.
    uint16_t id;
    uint16_t touchCount; // spans touching the row below
    uint16_t below; // the region touched below: 0 none yet, kSweepBelowMany more than one
};

// Neighbours with the border flag are skipped, and this value has every bit set, so it never
// equals a region taken from the row below. A run marked with it therefore stays marked.
constexpr uint16_t kSweepBelowMany = 0xFFFF;

// A link holds the neighbour's position within its cell, so it is added to that cell's first span.
// The caller must have checked that the link is not kNotConnected.
int32_t SweepNeighbourSpan(const CompactHeightfield& compact, int32_t x, int32_t z, int32_t index, int32_t direction)
{
    const int32_t nx = x + DirectionOffsetX(direction);
    const int32_t nz = z + DirectionOffsetZ(direction);
    return int32_t(compact.cells[nx + nz * compact.width].firstSpan) + GetLink(compact.spans[index], direction);
}

// Owns the two working blocks of one partition.
struct MonotoneBuffers
{
    // One entry per span: 0 for none, a sweep number while its row is being scanned, a region id
    // afterwards.
    uint16_t* regions = nullptr;
    SweepSpan* sweeps = nullptr;
    ~MonotoneBuffers()
    {
        BuildFree(regions);
        BuildFree(sweeps);
    }
};
} // namespace

bool rcBuildRegionsMonotone(BuildContext* context, CompactHeightfield& compact, int32_t borderSize, int32_t minRegionArea,
    int32_t mergeRegionArea)
{
    StartBuildTimer(context, kBuildTimerBuildRegions);
    const int32_t width = compact.width;
    const int32_t height = compact.height;
    MonotoneBuffers buffers;
    const size_t spanCount = size_t(std::max(compact.spanTotal, 1));
    buffers.regions = static_cast<uint16_t*>(BuildAlloc(spanCount * sizeof(uint16_t), kBuildAllocTemporary));
    if (buffers.regions == nullptr)
    {
        logMessage(context, kBuildLogError, "rcBuildRegionsMonotone: Out of memory 'src' (%d).", compact.spanTotal);
        return false;
    }
    // The scan takes 0 as "no region" when it looks at the row below, so the block must start
    // cleared.
    std::memset(buffers.regions, 0, spanCount * sizeof(uint16_t));
    // A row can start a sweep at every walkable span of its columns, several layers included, so
    // the table is sized by the span count rather than by the grid's side.
    const int32_t sweepCount = compact.spanTotal + 1;
    buffers.sweeps = static_cast<SweepSpan*>(BuildAlloc(size_t(sweepCount) * sizeof(SweepSpan), kBuildAllocTemporary));
    if (buffers.sweeps == nullptr)
    {
        logMessage(context, kBuildLogError, "rcBuildRegionsMonotone: Out of memory 'sweeps' (%d).", sweepCount);
        return false;
    }
    uint16_t* regions = buffers.regions;
    SweepSpan* sweeps = buffers.sweeps;

    const int32_t border = std::max(borderSize, 0);
    // The rows hand out ids from this value upwards, after those used for the border.
    int32_t nextId = PaintBorderRegions(compact, borderSize, regions);
    IntArray below(256);
    if (below.Failed())
    {
        logMessage(context, kBuildLogError, "rcBuildRegionsMonotone: Out of memory 'prev' (%d).", 256);
        return false;
    }
    for (int32_t z = border; z < height - border; ++z)
    {
        if (!below.Resize(nextId + 1))
        {
            logMessage(context, kBuildLogError, "rcBuildRegionsMonotone: Out of memory 'prev' (%d).", nextId + 1);
            return false;
        }
        // The contact counts belong to one row and start again at zero. Ids given out so far are
        // below nextId, so clearing that many entries is enough.
        std::memset(below.Data(), 0, size_t(nextId) * sizeof(int32_t));
        int32_t sweepEnd = 1;
        for (int32_t x = border; x < width - border; ++x)
        {
            const CompactCell& cell = compact.cells[x + z * width];
            for (int32_t i = int32_t(cell.firstSpan), end = i + int32_t(cell.count); i < end; ++i)
            {
                if (compact.areas[i] == 0)
                    continue;
                const CompactSpan& span = compact.spans[i];
                int32_t sweep = 0;
                // The span at x - 1 was visited earlier in this row and already holds its sweep
                // number, so taking that number over extends the run.
                if (GetLink(span, 0) != kNotConnected)
                {
                    const int32_t ai = SweepNeighbourSpan(compact, x, z, i, 0);
                    if ((regions[ai] & kRegionBorderFlag) == 0 && compact.areas[ai] == compact.areas[i])
                        sweep = regions[ai];
                }
                if (sweep == 0)
                {
                    // Temporary sweep numbers share the 16-bit ids; a row of more runs than that
                    // cannot be told apart.
                    if (sweepEnd >= 0xFFFF)
                    {
                        logMessage(context, kBuildLogError, "rcBuildRegionsMonotone: Too many sweeps in row %d.", z);
                        return false;
                    }
                    sweep = sweepEnd++;
                    sweeps[sweep] = SweepSpan{uint16_t(sweep), 0, 0, 0};
                }
                if (GetLink(span, 3) != kNotConnected)
                {
                    const int32_t ai = SweepNeighbourSpan(compact, x, z, i, 3);
                    const uint16_t neighbourRegion = regions[ai];
                    if (neighbourRegion != 0 && (neighbourRegion & kRegionBorderFlag) == 0 && compact.areas[ai] == compact.areas[i])
                    {
                        SweepSpan& run = sweeps[sweep];
                        // Contacts are counted only while the run has met a single region. A
                        // second region marks the run for a new id, but contacts already counted
                        // stay in below.
                        if (run.below == 0 || run.below == neighbourRegion)
                        {
                            run.below = neighbourRegion;
                            ++run.touchCount;
                            ++below[neighbourRegion];
                        }
                        else
                        {
                            run.below = kSweepBelowMany;
                        }
                    }
                }
                regions[i] = uint16_t(sweep);
            }
        }
        for (int32_t s = 1; s < sweepEnd; ++s)
        {
            SweepSpan& run = sweeps[s];
            // below sums the contacts of all runs with a region, touchCount those of this run;
            // equality means that no other run counted a contact with it. If one run touches
            // region 7 with 4 spans, 4 equals 4 and it continues 7. If two runs touch it with 3
            // and 2, the sum 5 matches neither and both get new ids, so a region does not split
            // into two branches.
            if (run.below != kSweepBelowMany && run.below != 0 && below[run.below] == run.touchCount)
            {
                run.id = run.below;
            }
            else
            {
                if (nextId > kMaxRegionId)
                {
                    logMessage(context, kBuildLogError, "rcBuildRegionsMonotone: Too many regions (max: %d).", kMaxRegionId);
                    return false;
                }
                run.id = uint16_t(nextId++);
            }
        }
        for (int32_t x = border; x < width - border; ++x)
        {
            const CompactCell& cell = compact.cells[x + z * width];
            // The ids could not be written during the scan, since a later run in the row can still
            // change the contact counts. Entries of 0 are spans the scan skipped, and they stay 0.
            for (int32_t i = int32_t(cell.firstSpan), end = i + int32_t(cell.count); i < end; ++i)
                if (regions[i] > 0 && regions[i] < sweepEnd)
                    regions[i] = sweeps[regions[i]].id;
        }
    }

    StartBuildTimer(context, kBuildTimerBuildRegionsFilter);
    uint16_t maxRegionId = uint16_t(nextId);
    IntArray overlaps;
    if (!mergeAndFilterRegions(context, minRegionArea, mergeRegionArea, maxRegionId, compact, regions, overlaps))
        return false;
    compact.regionMax = maxRegionId;
    StopBuildTimer(context, kBuildTimerBuildRegionsFilter);

    for (int32_t i = 0; i < compact.spanTotal; ++i)
        compact.spans[i].region = regions[i];
    StopBuildTimer(context, kBuildTimerBuildRegions);
    return true;
}

bool BuildMonotoneRegionsNoMerge(BuildContext* context, CompactHeightfield& compact, int32_t borderSize, int32_t minRegionArea)
{
    return rcBuildRegionsMonotone(context, compact, borderSize, minRegionArea, 0);
}
} // namespace NavBuild
