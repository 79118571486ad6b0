/*
 * Splits a compact heightfield into regions by lowering a level through the distance field, from
 * the spans farthest from an edge outwards. At each level, existing regions first grow into newly
 * uncovered spans, then floods start new regions in what is still free. Level buckets hold the
 * waiting spans as x, z, index triples, so most levels need no scan of the grid. A last growth
 * without a pass limit fills the gaps, after which merging renumbers the regions. The ids live in
 * temporary buffers and reach the spans only when every step that can fail has succeeded.
 */
#include <algorithm>
#include <cstring>
#include <utility>

#include "Runtime/Navigation/Building/BuildAllocator.h"
#include "Runtime/Navigation/Building/BuildContext.h"
#include "Runtime/Navigation/Building/CompactHeightfield.h"
#include "Runtime/Navigation/Building/IntArray.h"
#include "Runtime/Navigation/Building/Regions.h"

namespace NavBuild
{
namespace
{
// Number of levels sorted in one scan of the grid. The main loop wraps its bucket index with this
// value minus 1 as a mask, so it must stay a power of two.
constexpr int32_t kLevelBuckets = 8;

int32_t WatershedNeighbourSpan(const CompactHeightfield& compact, int32_t x, int32_t z, int32_t index, int32_t direction)
{
    const int32_t nx = x + DirectionOffsetX(direction);
    const int32_t nz = z + DirectionOffsetZ(direction);
    return int32_t(compact.cells[nx + nz * compact.width].firstSpan) + GetLink(compact.spans[index], direction);
}

// Entries are flat triples, so loops step by 3. Popping returns them reversed: index, z, x.
void PushEntry(IntArray& list, int32_t x, int32_t z, int32_t i)
{
    list.Push(x);
    list.Push(z);
    list.Push(i);
}

// The region and distance buffers of one partition: the current pair and the second one that a
// growing pass writes before they swap.
struct WatershedBuffers
{
    // The start of the allocation, kept apart for freeing. The four pointers below point into it
    // and trade places, so after an odd number of swaps regions is no longer the start.
    uint16_t* block = nullptr;
    uint16_t* regions = nullptr;
    // Growth distance from the region's flooded core, in steps of 2; flooded spans have 0. It is
    // not the distance to the edge, which is compact.dist.
    uint16_t* distances = nullptr;
    uint16_t* nextRegions = nullptr;
    uint16_t* nextDistances = nullptr;
    ~WatershedBuffers() { BuildFree(block); }
};

// Sorts the free walkable spans by how many levels later they are due, two distance units per
// level. At level 20, distances 20 and 21 go to bucket 0, 18 and 19 to bucket 1, and 6 and 7 to
// bucket 7.
void BucketSpansByLevel(const CompactHeightfield& compact, int32_t level, const uint16_t* regions, IntArray* buckets)
{
    const int32_t startLevel = level >> 1;
    for (int32_t b = 0; b < kLevelBuckets; ++b)
        buckets[b].Resize(0);
    for (int32_t z = 0; z < compact.height; ++z)
        for (int32_t x = 0; x < compact.width; ++x)
        {
            const CompactCell& cell = compact.cells[x + z * compact.width];
            for (int32_t i = int32_t(cell.firstSpan), end = i + int32_t(cell.count); i < end; ++i)
            {
                if (compact.areas[i] == 0 || regions[i] != 0)
                    continue;
                int32_t k = startLevel - (compact.dist[i] >> 1);
                // Spans due after the last bucket are left for the next scan, eight levels on: at
                // level 20, distance 5 gives 10 - 2 = 8.
                if (k >= kLevelBuckets)
                    continue;
                // Free spans above the current level give a negative k and are already due, so
                // they join bucket 0.
                k = std::max(k, 0);
                PushEntry(buckets[k], x, z, i);
            }
        }
}

// Hands the spans that are still without a region to the next level's bucket. Without this, a span
// that neither growth nor flooding took would be forgotten until the next scan.
void CarryOverBucket(const IntArray& from, IntArray& to, const uint16_t* regions)
{
    for (int32_t j = 0; j + 2 < from.Size(); j += 3)
    {
        const int32_t i = from[j + 2];
        if (i < 0 || regions[i] != 0)
            continue;
        PushEntry(to, from[j], from[j + 1], i);
    }
}

// Extends regions by one straight step per pass into the listed spans. With refill the list is
// rebuilt from the grid; otherwise the caller's entries are used, and those already taken are
// marked with index -1. Regions never grow across a change of area.
void GrowRegions(const CompactHeightfield& compact, int32_t passes, int32_t level, WatershedBuffers& buffers, IntArray& list,
    bool refill)
{
    if (refill)
    {
        list.Resize(0);
        for (int32_t z = 0; z < compact.height; ++z)
            for (int32_t x = 0; x < compact.width; ++x)
            {
                const CompactCell& cell = compact.cells[x + z * compact.width];
                for (int32_t i = int32_t(cell.firstSpan), end = i + int32_t(cell.count); i < end; ++i)
                    if (compact.dist[i] >= level && buffers.regions[i] == 0 && compact.areas[i] != 0)
                        PushEntry(list, x, z, i);
            }
    }
    else
    {
        for (int32_t j = 0; j + 2 < list.Size(); j += 3)
            if (list[j + 2] >= 0 && buffers.regions[list[j + 2]] != 0)
                list[j + 2] = -1;
    }

    int32_t pass = 0;
    while (list.Size() > 0)
    {
        int32_t failed = 0;
        // Each pass reads the current pair and writes the second one, so a span taken in this pass
        // cannot feed its neighbour until the next, and the result of a pass does not depend on
        // list order. The copy carries over the spans that do not change.
        std::memcpy(buffers.nextRegions, buffers.regions, size_t(compact.spanTotal) * sizeof(uint16_t));
        std::memcpy(buffers.nextDistances, buffers.distances, size_t(compact.spanTotal) * sizeof(uint16_t));
        for (int32_t j = 0; j + 2 < list.Size(); j += 3)
        {
            const int32_t x = list[j], z = list[j + 1], i = list[j + 2];
            if (i < 0)
            {
                ++failed;
                continue;
            }
            int32_t region = buffers.regions[i];
            int32_t bestDistance = 0xFFFF;
            for (int32_t d = 0; d < 4; ++d)
            {
                if (GetLink(compact.spans[i], d) == kNotConnected)
                    continue;
                const int32_t ai = WatershedNeighbourSpan(compact, x, z, i, d);
                if (compact.areas[ai] != compact.areas[i])
                    continue;
                const int32_t neighbourRegion = buffers.regions[ai];
                // Border strips never spread. Of several neighbouring regions, the one whose core
                // is nearest wins: distances 4 and 2 offer 6 and 4, so the second is taken. On a
                // tie, the lower direction keeps the span.
                if (neighbourRegion > 0 && (neighbourRegion & kRegionBorderFlag) == 0
                    && int32_t(buffers.distances[ai]) + 2 < bestDistance)
                {
                    region = neighbourRegion;
                    bestDistance = int32_t(buffers.distances[ai]) + 2;
                }
            }
            if (region != 0)
            {
                // Marked as done, not removed, so the list keeps its length and the entry counts
                // as failed in later passes.
                list[j + 2] = -1;
                buffers.nextRegions[i] = uint16_t(region);
                buffers.nextDistances[i] = uint16_t(bestDistance);
            }
            else
            {
                ++failed;
            }
        }
        std::swap(buffers.regions, buffers.nextRegions);
        std::swap(buffers.distances, buffers.nextDistances);
        // Size counts three ints per entry, so equality means that no entry gained a region and
        // further passes would change nothing.
        if (failed * 3 == list.Size())
            break;
        // The limit holds back growth only above level 0. At level 0 the loop runs until a pass
        // makes no progress, whatever passes says.
        if (level > 0 && ++pass >= passes)
            break;
    }
}

// Fills one new region from a seed over linked spans of the same area, and returns false if no
// span kept the id. A span next to another region gives its id back, which leaves a seam for
// GrowRegions to share out by distance.
bool FloodFillRegion(const CompactHeightfield& compact, int32_t x, int32_t z, int32_t i, int32_t level, uint16_t region,
    WatershedBuffers& buffers, IntArray& stack)
{
    uint16_t* regions = buffers.regions;
    uint16_t* distances = buffers.distances;
    const uint8_t area = compact.areas[i];
    stack.Resize(0);
    PushEntry(stack, x, z, i);
    // The id is set when a span is pushed, not when it is popped, so that a second neighbour does
    // not push it again while it waits.
    regions[i] = region;
    distances[i] = 0;
    // The flood reaches one level deeper than the current one: at level 6 it takes spans with
    // distance 4 and up. Below 2 it stops at 0.
    const int32_t floorLevel = level >= 2 ? level - 2 : 0;
    int32_t counted = 0;
    while (stack.Size() > 0)
    {
        const int32_t ci = stack.Pop();
        const int32_t cz = stack.Pop();
        const int32_t cx = stack.Pop();
        int32_t touching = 0;
        // Looks at the straight neighbours and, through each, at one diagonal, until another
        // region is found. A straight neighbour in a border strip is passed over and does not hold
        // the flood back.
        for (int32_t d = 0; d < 4 && touching == 0; ++d)
        {
            if (GetLink(compact.spans[ci], d) == kNotConnected)
                continue;
            const int32_t ax = cx + DirectionOffsetX(d), az = cz + DirectionOffsetZ(d);
            const int32_t ai = WatershedNeighbourSpan(compact, cx, cz, ci, d);
            if (compact.areas[ai] != area)
                continue;
            const uint16_t neighbourRegion = regions[ai];
            if ((neighbourRegion & kRegionBorderFlag) != 0)
                continue;
            if (neighbourRegion != 0 && neighbourRegion != region)
            {
                touching = neighbourRegion;
                break;
            }
            const int32_t d2 = (d + 1) & 3;
            if (GetLink(compact.spans[ai], d2) == kNotConnected)
                continue;
            const int32_t bi = WatershedNeighbourSpan(compact, ax, az, ai, d2);
            if (compact.areas[bi] != area)
                continue;
            const uint16_t diagonalRegion = regions[bi];
            if (diagonalRegion != 0 && diagonalRegion != region)
                touching = diagonalRegion;
        }
        if (touching != 0)
        {
            // Not spreading from here keeps the flood from running along or around the other
            // region.
            regions[ci] = 0;
            continue;
        }
        ++counted;
        for (int32_t d = 0; d < 4; ++d)
        {
            if (GetLink(compact.spans[ci], d) == kNotConnected)
                continue;
            const int32_t ai = WatershedNeighbourSpan(compact, cx, cz, ci, d);
            if (compact.areas[ai] != area)
                continue;
            if (compact.dist[ai] >= floorLevel && regions[ai] == 0)
            {
                regions[ai] = region;
                distances[ai] = 0;
                PushEntry(stack, cx + DirectionOffsetX(d), cz + DirectionOffsetZ(d), ai);
            }
        }
    }
    // Zero when the seed itself touched another region; the caller then offers the same id to the
    // next seed.
    return counted > 0;
}
} // namespace

// Needs the distance field built beforehand. On failure it returns false after an error, with the
// spans' regions and regionMax not yet written. Overlapping regions are logged as an error, but
// the build still succeeds.
bool rcBuildRegions(BuildContext* context, CompactHeightfield& compact, int32_t borderSize, int32_t minRegionArea,
    int32_t mergeRegionArea)
{
    StartBuildTimer(context, kBuildTimerBuildRegions);
    const int32_t spanTotal = compact.spanTotal;
    if (compact.dist == nullptr && spanTotal > 0)
    {
        logMessage(context, kBuildLogError, "rcBuildRegions: The distance field has not been built.");
        return false;
    }
    WatershedBuffers buffers;
    // At least one element, so a heightfield without spans does not ask for an empty block.
    const size_t spanCount = size_t(std::max(spanTotal, 1));
    buffers.block = static_cast<uint16_t*>(BuildAlloc(spanCount * 4 * sizeof(uint16_t), kBuildAllocTemporary));
    if (buffers.block == nullptr)
    {
        logMessage(context, kBuildLogError, "rcBuildRegions: Out of memory 'tmp' (%d).", spanTotal * 4);
        return false;
    }
    buffers.regions = buffers.block;
    buffers.distances = buffers.block + spanCount;
    buffers.nextRegions = buffers.block + spanCount * 2;
    buffers.nextDistances = buffers.block + spanCount * 3;

    StartBuildTimer(context, kBuildTimerBuildRegionsWatershed);
    IntArray buckets[kLevelBuckets];
    IntArray stack;
    for (IntArray& bucket : buckets)
    {
        // Gets the first storage up front, so a list that cannot have even 1024 ints is reported
        // before any region work begins.
        bucket.Resize(1024);
        bucket.Resize(0);
    }
    stack.Resize(1024);
    stack.Resize(0);
    for (const IntArray& list : buckets)
        if (list.Failed())
        {
            logMessage(context, kBuildLogError, "rcBuildRegions: Out of memory 'lvlStacks' (%d).", 1024);
            return false;
        }
    if (stack.Failed())
    {
        logMessage(context, kBuildLogError, "rcBuildRegions: Out of memory 'stack' (%d).", 1024);
        return false;
    }
    std::memset(buffers.regions, 0, spanCount * sizeof(uint16_t));
    std::memset(buffers.distances, 0, spanCount * sizeof(uint16_t));
    // Must follow the clearing, since it writes the border strips' ids into regions. It returns
    // the first id free for ordinary regions.
    int32_t nextId = PaintBorderRegions(compact, borderSize, buffers.regions);

    // Rounded up to an even number, so that levels fall in steps of 2 and end at exactly 0: a
    // maximum of 5 gives 6 and visits levels 4, 2 and 0.
    int32_t level = (int32_t(compact.distanceMax) + 1) & ~1;
    int32_t bucket = -1;
    while (level > 0)
    {
        level = level >= 2 ? level - 2 : 0;
        // Runs from 0 to 7 and round again. Bucket 0 triggers a new scan of the grid; each other
        // one already holds its level's spans and only receives the leftovers of the bucket
        // before.
        bucket = (bucket + 1) & (kLevelBuckets - 1);
        if (bucket == 0)
            BucketSpansByLevel(compact, level, buffers.regions, buckets);
        else
            CarryOverBucket(buckets[bucket - 1], buckets[bucket], buffers.regions);

        StartBuildTimer(context, kBuildTimerBuildRegionsExpand);
        // Growing comes before flooding, so spans beside an existing region join it and only those
        // out of its reach in eight passes seed new ones.
        GrowRegions(compact, 8, level, buffers, buckets[bucket], false);
        StopBuildTimer(context, kBuildTimerBuildRegionsExpand);

        StartBuildTimer(context, kBuildTimerBuildRegionsFlood);
        IntArray& entries = buckets[bucket];
        for (int32_t j = 0; j + 2 < entries.Size(); j += 3)
        {
            const int32_t i = entries[j + 2];
            // Skips entries taken by growth and those reached by an earlier flood of this same
            // loop.
            if (i < 0 || buffers.regions[i] != 0)
                continue;
            // Checked before the id is narrowed to 16 bits, so an ordinary id never exceeds
            // kMaxRegionId.
            if (nextId > kMaxRegionId)
            {
                logMessage(context, kBuildLogError, "rcBuildRegions: Too many regions (max: %d).", kMaxRegionId);
                return false;
            }
            if (FloodFillRegion(compact, entries[j], entries[j + 1], i, level, uint16_t(nextId), buffers, stack))
                ++nextId;
        }
        StopBuildTimer(context, kBuildTimerBuildRegionsFlood);
        // Pushes do not report failure themselves, so the lists are asked once per level, before
        // leftovers are carried on from a list that may lack entries.
        for (const IntArray& list : buckets)
            if (list.Failed())
            {
                logMessage(context, kBuildLogError, "rcBuildRegions: Out of memory 'lvlStacks' (%d).", spanTotal * 3);
                return false;
            }
        if (stack.Failed())
        {
            logMessage(context, kBuildLogError, "rcBuildRegions: Out of memory 'stack' (%d).", spanTotal * 3);
            return false;
        }
    }
    // Refills the stack with every free walkable span, including the seams left by the floods. At
    // level 0 the 64 does not limit the passes.
    GrowRegions(compact, 64, 0, buffers, stack, true);
    if (stack.Failed())
    {
        logMessage(context, kBuildLogError, "rcBuildRegions: Out of memory 'stack' (%d).", spanTotal * 3);
        return false;
    }
    StopBuildTimer(context, kBuildTimerBuildRegionsWatershed);

    StartBuildTimer(context, kBuildTimerBuildRegionsFilter);
    // One past the last id given out, which is enough as an upper bound; the merge lowers it to
    // the highest id left after renumbering.
    uint16_t maxRegionId = uint16_t(nextId);
    IntArray overlaps;
    if (!mergeAndFilterRegions(context, minRegionArea, mergeRegionArea, maxRegionId, compact, buffers.regions, overlaps))
        return false;
    compact.regionMax = maxRegionId;
    if (overlaps.Size() > 0)
        logMessage(context, kBuildLogError, "rcBuildRegions: %d overlapping regions.", overlaps.Size());
    StopBuildTimer(context, kBuildTimerBuildRegionsFilter);

    // Reads through buffers.regions, which the swaps keep on the current ids. No failure can
    // follow, so the spans receive either a complete result or none.
    for (int32_t i = 0; i < spanTotal; ++i)
        compact.spans[i].region = buffers.regions[i];
    StopBuildTimer(context, kBuildTimerBuildRegions);
    return true;
}
} // namespace NavBuild
