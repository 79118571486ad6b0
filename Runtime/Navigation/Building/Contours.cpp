/*
 * Turns the region ids of a compact heightfield into closed outlines. A first pass marks the sides
 * of each span where the region changes; a second walks those marks round each loop and clears
 * them, so that a traced loop is not started again. Each raw loop is cut down to few vertices and
 * stored both simplified and as traced. Loops that wind the other way are holes, and they are
 * joined to their region's outline after the last contour is stored, because that stage keeps
 * pointers into the contour array.
 */
#include "Runtime/Navigation/Building/Contours.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Navigation/Building/BuildAllocator.h"
#include "Runtime/Navigation/Building/BuildContext.h"
#include "Runtime/Navigation/Building/CompactHeightfield.h"
#include "Runtime/Navigation/Building/ContourHoles.h"
#include "Runtime/Navigation/Building/IntArray.h"

namespace NavBuild
{
ContourSet* AllocContourSet()
{
    ContourSet* contours = static_cast<ContourSet*>(BuildAlloc(sizeof(ContourSet), kBuildAllocPersistent));
    // The zero fill leaves a null array and a count of 0, which FreeContourSet can take before any
    // build has run.
    if (contours != nullptr)
        std::memset(contours, 0, sizeof(ContourSet));
    return contours;
}

void FreeContourSet(ContourSet* contours)
{
    if (contours == nullptr)
        return;
    for (int32_t i = 0; contours->contours != nullptr && i < contours->contourCount; ++i)
    {
        BuildFree(contours->contours[i].verts);
        BuildFree(contours->contours[i].rverts);
    }
    BuildFree(contours->contours);
    BuildFree(contours);
}

namespace
{
// The longest outline trace, in steps.
constexpr int32_t kMaxTraceSteps = 40000;

// A link is an offset within the neighbour cell, so the span's index is that cell's firstSpan plus
// the link: firstSpan 120 and link 2 give span 122. Callers test for kNotConnected first.
int32_t ContourNeighbourSpan(const CompactHeightfield& compact, int32_t x, int32_t z, int32_t index, int32_t direction)
{
    const int32_t nx = x + DirectionOffsetX(direction);
    const int32_t nz = z + DirectionOffsetZ(direction);
    return int32_t(compact.cells[nx + nz * compact.width].firstSpan) + GetLink(compact.spans[index], direction);
}

// Returns the highest floor among the up to four spans that touch the corner at the end of side
// dir: the span itself, the ones across dir and across the next side, and the diagonal one. Their
// region and area go into codes in order round the corner, 0 for an absent span. borderVertex is
// only ever set to true, so the caller must pass it in as false.
int32_t CornerHeight(const CompactHeightfield& compact, int32_t x, int32_t z, int32_t i, int32_t dir, bool& borderVertex)
{
    const int32_t dir2 = (dir + 1) & 3;
    int32_t height = compact.spans[i].floor;
    uint32_t codes[4] = {uint32_t(compact.spans[i].region) | (uint32_t(compact.areas[i]) << 16), 0, 0, 0};
    if (GetLink(compact.spans[i], dir) != kNotConnected)
    {
        const int32_t ax = x + DirectionOffsetX(dir), az = z + DirectionOffsetZ(dir);
        const int32_t ai = ContourNeighbourSpan(compact, x, z, i, dir);
        height = std::max<int32_t>(height, compact.spans[ai].floor);
        codes[1] = uint32_t(compact.spans[ai].region) | (uint32_t(compact.areas[ai]) << 16);
        if (GetLink(compact.spans[ai], dir2) != kNotConnected)
        {
            const int32_t bi = ContourNeighbourSpan(compact, ax, az, ai, dir2);
            height = std::max<int32_t>(height, compact.spans[bi].floor);
            codes[2] = uint32_t(compact.spans[bi].region) | (uint32_t(compact.areas[bi]) << 16);
        }
    }
    // The diagonal span is looked up through this side as well, because it may be linked to only
    // one of the two neighbours. If both ways exist, this one decides codes[2].
    if (GetLink(compact.spans[i], dir2) != kNotConnected)
    {
        const int32_t ax = x + DirectionOffsetX(dir2), az = z + DirectionOffsetZ(dir2);
        const int32_t ai = ContourNeighbourSpan(compact, x, z, i, dir2);
        height = std::max<int32_t>(height, compact.spans[ai].floor);
        codes[3] = uint32_t(compact.spans[ai].region) | (uint32_t(compact.areas[ai]) << 16);
        if (GetLink(compact.spans[ai], dir) != kNotConnected)
        {
            const int32_t bi = ContourNeighbourSpan(compact, ax, az, ai, dir);
            height = std::max<int32_t>(height, compact.spans[bi].floor);
            codes[2] = uint32_t(compact.spans[bi].region) | (uint32_t(compact.areas[bi]) << 16);
        }
    }
    // A corner where two border strips meet two interior spans of one area: the polygon mesh
    // removes such vertices again, which keeps tile edges straight.
    for (int32_t j = 0; j < 4; ++j)
    {
        // Each j tries another rotation, so the border pair can lie on any side of the corner. The
        // pair must match in area too, since a and b hold both values.
        const uint32_t a = codes[j], b = codes[(j + 1) & 3], c = codes[(j + 2) & 3], d = codes[(j + 3) & 3];
        const bool twoSameStrips = (a & b & kRegionBorderFlag) != 0 && a == b;
        const bool twoInterior = ((c | d) & kRegionBorderFlag) == 0;
        const bool sameArea = (c >> 16) == (d >> 16);
        const bool noneMissing = a != 0 && b != 0 && c != 0 && d != 0;
        if (twoSameStrips && twoInterior && sameArea && noneMissing)
        {
            borderVertex = true;
            break;
        }
    }
    return height;
}

void PushVertex(IntArray& list, int32_t x, int32_t y, int32_t z, int32_t w)
{
    list.Push(x);
    list.Push(y);
    list.Push(z);
    list.Push(w);
}

// Follows the marked sides round one loop. At a marked side it writes a vertex, clears the mark
// and turns to the next direction; at an unmarked side it steps into the neighbour and turns back
// one direction, which keeps the boundary on the same hand. It stops when both span and direction
// are those of the start, as the start span can be passed more than once where the region is
// narrow. flags[i] must hold a mark, or the search for the first direction would not end.
void TraceRegionOutline(const CompactHeightfield& compact, uint8_t* flags, int32_t x, int32_t z, int32_t i, IntArray& raw)
{
    int32_t dir = 0;
    while ((flags[i] & (1 << dir)) == 0)
        ++dir;
    const int32_t startDir = dir;
    const int32_t startIndex = i;
    const uint8_t area = compact.areas[i];
    for (int32_t step = 1; step < kMaxTraceSteps; ++step)
    {
        if ((flags[i] & (1 << dir)) != 0)
        {
            bool borderVertex = false;
            const int32_t y = CornerHeight(compact, x, z, i, dir, borderVertex);
            // The vertex is the corner at the far end of the side: directions 0, 1, 2 and 3 give
            // the x and z offsets (0, 1), (1, 1), (1, 0) and (0, 0).
            const int32_t px = x + ((dir == 1 || dir == 2) ? 1 : 0);
            const int32_t pz = z + ((dir == 0 || dir == 1) ? 1 : 0);
            int32_t w = 0;
            if (GetLink(compact.spans[i], dir) != kNotConnected)
            {
                const int32_t ai = ContourNeighbourSpan(compact, x, z, i, dir);
                w = compact.spans[ai].region;
                if (compact.areas[ai] != area)
                    w |= kAreaBorderFlag;
            }
            if (borderVertex)
                w |= kBorderVertexFlag;
            PushVertex(raw, px, y, pz, w);
            flags[i] = uint8_t(flags[i] & ~(1 << dir));
            dir = (dir + 1) & 3;
        }
        else
        {
            if (GetLink(compact.spans[i], dir) == kNotConnected)
                return;
            const int32_t next = ContourNeighbourSpan(compact, x, z, i, dir);
            x += DirectionOffsetX(dir);
            z += DirectionOffsetZ(dir);
            i = next;
            dir = (dir + 3) & 3;
        }
        if (i == startIndex && dir == startDir)
            break;
    }
}

// Projects the point on the segment in the x-z plane, with t clamped so that beyond an end the
// distance is to that end. For point (3, 4) and segment (0, 0) to (10, 0), t is 30 / 100 = 0.3 and
// the result 16. When both ends coincide, t stays 0.
float SquaredDistanceToSegment(int32_t x, int32_t z, int32_t px, int32_t pz, int32_t qx, int32_t qz)
{
    const float segmentX = float(qx - px);
    const float segmentZ = float(qz - pz);
    float dx = float(x - px);
    float dz = float(z - pz);
    const float lengthSquared = segmentX * segmentX + segmentZ * segmentZ;
    float t = segmentX * dx + segmentZ * dz;
    if (lengthSquared > 0.0f)
        t /= lengthSquared;
    t = std::clamp(t, 0.0f, 1.0f);
    dx = float(px) + t * segmentX - float(x);
    dz = float(pz) + t * segmentZ - float(z);
    return dx * dx + dz * dz;
}

// Inserts vertex (x, y, z, w) after vertex `after` of a four-int list.
void InsertVertexAfter(IntArray& list, int32_t after, const int32_t* vertex, int32_t w)
{
    // Vertices move up from the back, so none is overwritten before it is copied. The new vertex
    // is read after the resize and must not point into the list; callers pass raw's data.
    const int32_t count = list.Size() / 4;
    if (!list.Resize(list.Size() + 4))
        return;
    for (int32_t j = count; j > after + 1; --j)
        std::memcpy(&list[j * 4], &list[(j - 1) * 4], 4 * sizeof(int32_t));
    list[(after + 1) * 4 + 0] = vertex[0];
    list[(after + 1) * 4 + 1] = vertex[1];
    list[(after + 1) * 4 + 2] = vertex[2];
    list[(after + 1) * 4 + 3] = w;
}

// Orders points by x, then z. Two regions trace their shared edge in opposite directions, and this
// order lets both handle it in the same one.
bool LexicographicallyAfter(int32_t bx, int32_t bz, int32_t ax, int32_t az)
{
    return bx > ax || (bx == ax && bz > az);
}

// While the outline is refined, the fourth int of a simplified vertex holds its index in raw; the
// last loop replaces it with flags. From a few fixed vertices the outline grows by adding raw ones
// where a wall or area edge strays too far or is too long. raw must not be empty, as indices wrap
// modulo n.
void SimplifyOutline(const IntArray& raw, IntArray& simplified, float maxError, int32_t maxEdgeLength, int32_t flags)
{
    const int32_t n = raw.Size() / 4;
    bool hasRegions = false;
    for (int32_t i = 0; i < n && !hasRegions; ++i)
        hasRegions = (raw[i * 4 + 3] & kContourRegionMask) != 0;
    if (hasRegions)
    {
        for (int32_t i = 0; i < n; ++i)
        {
            const int32_t next = (i + 1) % n;
            const int32_t w = raw[i * 4 + 3], nextW = raw[next * 4 + 3];
            if ((w & kContourRegionMask) != (nextW & kContourRegionMask) || (w & kAreaBorderFlag) != (nextW & kAreaBorderFlag))
                PushVertex(simplified, raw[i * 4], raw[i * 4 + 1], raw[i * 4 + 2], i);
        }
    }
    // Either no region borders the loop, or its neighbour and area flag are the same all round.
    // The first and last vertices in x-then-z order then serve as starting points.
    if (simplified.Size() == 0)
    {
        int32_t lowerLeft = 0, upperRight = 0;
        for (int32_t i = 1; i < n; ++i)
        {
            const int32_t x = raw[i * 4], z = raw[i * 4 + 2];
            if (x < raw[lowerLeft * 4] || (x == raw[lowerLeft * 4] && z < raw[lowerLeft * 4 + 2]))
                lowerLeft = i;
            if (x > raw[upperRight * 4] || (x == raw[upperRight * 4] && z > raw[upperRight * 4 + 2]))
                upperRight = i;
        }
        PushVertex(simplified, raw[lowerLeft * 4], raw[lowerLeft * 4 + 1], raw[lowerLeft * 4 + 2], lowerLeft);
        PushVertex(simplified, raw[upperRight * 4], raw[upperRight * 4 + 1], raw[upperRight * 4 + 2], upperRight);
    }

    const float maxErrorSquared = maxError * maxError;
    for (int32_t k = 0; k < simplified.Size() / 4 && !simplified.Failed();)
    {
        const int32_t next = (k + 1) % (simplified.Size() / 4);
        int32_t ax = simplified[k * 4], az = simplified[k * 4 + 2], ai = simplified[k * 4 + 3];
        int32_t bx = simplified[next * 4], bz = simplified[next * 4 + 2], bi = simplified[next * 4 + 3];
        int32_t ci, step, end;
        // The raw vertices between a and b are walked from the lexicographically smaller end, so a
        // neighbour that traced them the other way meets them in the same order. This settles
        // ties, since only a strictly greater distance replaces farthest.
        if (LexicographicallyAfter(bx, bz, ax, az))
        {
            step = 1;
            ci = (ai + step) % n;
            end = bi;
        }
        else
        {
            // Adding n - 1 is a step of -1 modulo n: with n = 10 and bi = 3, ci becomes 2.
            step = n - 1;
            ci = (bi + step) % n;
            end = ai;
            std::swap(ax, bx);
            std::swap(az, bz);
        }
        float maxDistance = 0.0f;
        int32_t farthest = -1;
        // Only edges along walls or area borders are simplified against the error bound; those
        // between regions stay exactly as traced, so neighbouring regions share them.
        if ((raw[ci * 4 + 3] & kContourRegionMask) == 0 || (raw[ci * 4 + 3] & kAreaBorderFlag) != 0)
        {
            while (ci != end)
            {
                const float distance = SquaredDistanceToSegment(raw[ci * 4], raw[ci * 4 + 2], ax, az, bx, bz);
                if (distance > maxDistance)
                {
                    maxDistance = distance;
                    farthest = ci;
                }
                ci = (ci + step) % n;
            }
        }
        // k does not advance after an insertion, so the new edge from k is tested next. With
        // maxError 1.5 the limit is 2.25: a vertex 1 cell off stays out, one 2 cells off goes in.
        // An edge between two regions of one area never sets farthest and remains a straight line
        // between its ends.
        if (farthest != -1 && maxDistance > maxErrorSquared)
            InsertVertexAfter(simplified, k, raw.Data() + farthest * 4, farthest);
        else
            ++k;
    }

    if (maxEdgeLength > 0 && (flags & (kContourTessellateWallEdges | kContourTessellateAreaEdges)) != 0)
    {
        for (int32_t k = 0; k < simplified.Size() / 4 && !simplified.Failed();)
        {
            const int32_t next = (k + 1) % (simplified.Size() / 4);
            const int32_t ax = simplified[k * 4], az = simplified[k * 4 + 2], ai = simplified[k * 4 + 3];
            const int32_t bx = simplified[next * 4], bz = simplified[next * 4 + 2], bi = simplified[next * 4 + 3];
            const int32_t ci = (ai + 1) % n;
            const bool wall = (flags & kContourTessellateWallEdges) != 0 && (raw[ci * 4 + 3] & kContourRegionMask) == 0;
            const bool areaEdge = (flags & kContourTessellateAreaEdges) != 0 && (raw[ci * 4 + 3] & kAreaBorderFlag) != 0;
            int32_t split = -1;
            if (wall || areaEdge)
            {
                const int32_t dx = bx - ax, dz = bz - az;
                if (dx * dx + dz * dz > maxEdgeLength * maxEdgeLength)
                {
                    // spanned counts raw steps from a to b, wrapping past the end: with n = 20, ai
                    // = 17 and bi = 2 it is 5. A single step leaves no raw vertex to split at. For
                    // odd counts the rounding depends on the direction, so that both sides of an
                    // edge pick the same point: of 5 steps, one side goes 2 from its start and the
                    // other 3 from its own.
                    const int32_t spanned = bi < ai ? bi + n - ai : bi - ai;
                    if (spanned > 1)
                        split = LexicographicallyAfter(bx, bz, ax, az) ? (ai + spanned / 2) % n : (ai + (spanned + 1) / 2) % n;
                }
            }
            if (split != -1)
                InsertVertexAfter(simplified, k, raw.Data() + split * 4, split);
            else
                ++k;
        }
    }

    for (int32_t k = 0; k < simplified.Size() / 4; ++k)
    {
        // Region and area bits come from the raw vertex after the source, so here they describe
        // the edge that leaves the vertex, while in raw they describe the one that arrives. The
        // border bit belongs to the corner itself and comes from the source.
        const int32_t source = simplified[k * 4 + 3];
        const int32_t following = (source + 1) % n;
        simplified[k * 4 + 3] = (raw[following * 4 + 3] & (kContourRegionMask | kAreaBorderFlag)) | (raw[source * 4 + 3] & kBorderVertexFlag);
    }
}

// Drops vertex k when the next one, wrapping from last to first, has the same x and z. Height is
// not compared, because two such vertices make an edge of no length in plan whatever their y. The
// later vertex of the pair is kept.
void RemoveDuplicateVertices(IntArray& simplified)
{
    for (int32_t k = 0; k < simplified.Size() / 4; ++k)
    {
        const int32_t count = simplified.Size() / 4;
        const int32_t next = k + 1 < count ? k + 1 : 0;
        if (simplified[k * 4] == simplified[next * 4] && simplified[k * 4 + 2] == simplified[next * 4 + 2])
        {
            for (int32_t j = k; j < count - 1; ++j)
                std::memcpy(&simplified[j * 4], &simplified[(j + 1) * 4], 4 * sizeof(int32_t));
            simplified.Resize(simplified.Size() - 4);
        }
    }
}

// A persistent copy of a four-int list, shifted out of the border; null when it cannot be made.
int32_t* CopyContourVertices(const IntArray& list, int32_t borderWidth)
{
    const int32_t count = list.Size() / 4;
    // Room for at least one vertex is requested, so null means a failed allocation and not an
    // empty list.
    int32_t* copy = static_cast<int32_t*>(BuildAlloc(size_t(std::max(count, 1)) * 4 * sizeof(int32_t), kBuildAllocPersistent));
    if (copy == nullptr)
        return nullptr;
    if (count > 0)
        std::memcpy(copy, list.Data(), size_t(count) * 4 * sizeof(int32_t));
    for (int32_t i = 0; i < count; ++i)
    {
        copy[i * 4] -= borderWidth;
        copy[i * 4 + 2] -= borderWidth;
    }
    return copy;
}

// Shoelace sum over x and z, whose sign gives the winding. A square listed as (0, 2), (2, 2), (2,
// 0), (0, 0), the order in which a trace goes round a region, gives +8, twice its area; the
// reverse order, as round a hole, gives -8.
int32_t TwiceSignedArea(const Contour& contour)
{
    int32_t area = 0;
    for (int32_t i = 0, j = contour.vertCount - 1; i < contour.vertCount; j = i++)
    {
        const int32_t* vi = contour.verts + i * 4;
        const int32_t* vj = contour.verts + j * 4;
        area += vi[0] * vj[2] - vj[0] * vi[2];
    }
    return area;
}

// A region's outline and its slice of the shared hole array. The pointer leads into the set's
// contour array, which must not be reallocated while this is in use.
struct RegionOutline
{
    Contour* outline;
    int32_t firstHole;
    int32_t holeCount;
};

// The working blocks of the hole stage, freed however it ends.
struct HoleWork
{
    uint8_t* winding = nullptr;
    RegionOutline* regions = nullptr;
    ContourHole* holes = nullptr;
    ~HoleWork()
    {
        BuildFree(winding);
        BuildFree(regions);
        BuildFree(holes);
    }
};

// Tells holes from outlines by winding, groups the holes by region with a counting sort and merges
// each group. Only a failed allocation returns false; a region with holes but no outline is logged
// and passed over.
bool JoinHoles(BuildContext* context, const CompactHeightfield& compact, ContourSet& set)
{
    HoleWork work;
    const int32_t count = set.contourCount;
    work.winding = static_cast<uint8_t*>(BuildAlloc(size_t(count), kBuildAllocTemporary));
    if (work.winding == nullptr)
    {
        logMessage(context, kBuildLogError, "rcBuildContours: Out of memory 'hole' (%d).", count);
        return false;
    }
    int32_t holeTotal = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const Contour& contour = set.contours[i];
        // The sum is twice the area, so a hole needs more than one cell of negative area; exactly
        // -2 does not count.
        work.winding[i] = contour.vertCount > 0 && TwiceSignedArea(contour) < -2 ? 1 : 0;
        holeTotal += work.winding[i];
    }
    if (holeTotal == 0)
        return true;

    const int32_t regionCount = int32_t(compact.regionMax) + 1;
    work.regions = static_cast<RegionOutline*>(BuildAlloc(size_t(regionCount) * sizeof(RegionOutline), kBuildAllocTemporary));
    if (work.regions == nullptr)
    {
        logMessage(context, kBuildLogError, "rcBuildContours: Out of memory 'regions' (%d).", regionCount);
        return false;
    }
    std::memset(work.regions, 0, size_t(regionCount) * sizeof(RegionOutline));
    work.holes = static_cast<ContourHole*>(BuildAlloc(size_t(count) * sizeof(ContourHole), kBuildAllocTemporary));
    if (work.holes == nullptr)
    {
        logMessage(context, kBuildLogError, "rcBuildContours: Out of memory 'holes' (%d).", count);
        return false;
    }
    std::memset(work.holes, 0, size_t(count) * sizeof(ContourHole));

    for (int32_t i = 0; i < count; ++i)
    {
        Contour& contour = set.contours[i];
        // A region above the compact heightfield's regionMax cannot come from its partition.
        if (contour.region >= regionCount)
            continue;
        RegionOutline& region = work.regions[contour.region];
        if (work.winding[i])
        {
            ++region.holeCount;
            continue;
        }
        if (region.outline != nullptr)
            logMessage(context, kBuildLogError, "rcBuildContours: Multiple outlines for region %d.", int32_t(contour.region));
        region.outline = &contour;
    }
    int32_t next = 0;
    for (int32_t r = 0; r < regionCount; ++r)
    {
        // Turns the counts into start positions and clears them, so that the next loop can use
        // holeCount as its fill position and restore it on the way. Counts 0, 2, 0, 1 give
        // firstHole 0, 0, 2, 2.
        work.regions[r].firstHole = next;
        next += work.regions[r].holeCount;
        work.regions[r].holeCount = 0;
    }
    for (int32_t i = 0; i < count; ++i)
    {
        Contour& contour = set.contours[i];
        if (!work.winding[i] || contour.region >= regionCount)
            continue;
        RegionOutline& region = work.regions[contour.region];
        work.holes[region.firstHole + region.holeCount++].contour = &contour;
    }
    for (int32_t r = 0; r < regionCount; ++r)
    {
        RegionOutline& region = work.regions[r];
        if (region.holeCount == 0)
            continue;
        if (region.outline != nullptr)
            mergeRegionHoles(context, *region.outline, work.holes + region.firstHole, region.holeCount);
        else
            logMessage(context, kBuildLogError,
                "rcBuildContours: Bad outline for region %d, contour simplification is likely too aggressive.", r);
    }
    return true;
}

// Owns a trace's working blocks.
struct TraceWork
{
    uint8_t* flags = nullptr;
    ~TraceWork() { BuildFree(flags); }
};
} // namespace

bool rcBuildContours(BuildContext* context, const CompactHeightfield& compact, float maxError, int32_t maxEdgeLength,
    ContourSet& set, int32_t flags)
{
    const int32_t width = compact.width;
    const int32_t height = compact.height;
    const int32_t borderWidth = compact.borderWidth;
    StartBuildTimer(context, kBuildTimerBuildContours);

    std::memcpy(set.boundsMin, compact.boundsMin, sizeof(set.boundsMin));
    std::memcpy(set.boundsMax, compact.boundsMax, sizeof(set.boundsMax));
    if (borderWidth > 0)
    {
        const float pad = float(borderWidth) * compact.cellSize;
        set.boundsMin[0] += pad;
        set.boundsMin[2] += pad;
        set.boundsMax[0] -= pad;
        set.boundsMax[2] -= pad;
    }
    set.cellSize = compact.cellSize;
    set.cellHeight = compact.cellHeight;
    set.width = width - borderWidth * 2;
    set.height = height - borderWidth * 2;
    set.borderWidth = borderWidth;

    int32_t capacity = std::max<int32_t>(compact.regionMax, 8);
    set.contours = static_cast<Contour*>(BuildAlloc(size_t(capacity) * sizeof(Contour), kBuildAllocPersistent));
    if (set.contours == nullptr)
        return false;
    set.contourCount = 0;

    TraceWork work;
    work.flags = static_cast<uint8_t*>(BuildAlloc(size_t(std::max(compact.spanTotal, 1)), kBuildAllocTemporary));
    if (work.flags == nullptr)
    {
        logMessage(context, kBuildLogError, "rcBuildContours: Out of memory 'flags' (%d).", compact.spanTotal);
        return false;
    }
    uint8_t* spanFlags = work.flags;

    StartBuildTimer(context, kBuildTimerBuildContoursTrace);
    for (int32_t z = 0; z < height; ++z)
        for (int32_t x = 0; x < width; ++x)
        {
            const CompactCell& cell = compact.cells[x + z * width];
            for (int32_t i = int32_t(cell.firstSpan), end = i + int32_t(cell.count); i < end; ++i)
            {
                const uint16_t region = compact.spans[i].region;
                // Bit d is set when the span across side d has another region; an unlinked side
                // reads as region 0 and so counts as a change. Spans in no region or in a border
                // strip get no marks. The whole field is marked before tracing starts, because a
                // trace reads the marks of other spans on its way.
                uint8_t edges = 0;
                if (region != 0 && (region & kRegionBorderFlag) == 0)
                    for (int32_t d = 0; d < 4; ++d)
                    {
                        uint16_t across = 0;
                        if (GetLink(compact.spans[i], d) != kNotConnected)
                            across = compact.spans[ContourNeighbourSpan(compact, x, z, i, d)].region;
                        if (across != region)
                            edges = uint8_t(edges | (1 << d));
                    }
                spanFlags[i] = edges;
            }
        }
    StopBuildTimer(context, kBuildTimerBuildContoursTrace);

    IntArray raw(256);
    IntArray simplified(64);
    for (int32_t z = 0; z < height; ++z)
        for (int32_t x = 0; x < width; ++x)
        {
            const CompactCell& cell = compact.cells[x + z * width];
            for (int32_t i = int32_t(cell.firstSpan), end = i + int32_t(cell.count); i < end; ++i)
            {
                // 0 means nothing is left to trace here, and 0xF that no neighbour shares the
                // region; such a lone span gets no contour.
                if (spanFlags[i] == 0 || spanFlags[i] == 0xF)
                {
                    spanFlags[i] = 0;
                    continue;
                }
                const uint16_t region = compact.spans[i].region;
                if (region == 0 || (region & kRegionBorderFlag) != 0)
                    continue;
                raw.Resize(0);
                simplified.Resize(0);
                StartBuildTimer(context, kBuildTimerBuildContoursTrace);
                TraceRegionOutline(compact, spanFlags, x, z, i, raw);
                StopBuildTimer(context, kBuildTimerBuildContoursTrace);
                StartBuildTimer(context, kBuildTimerBuildContoursSimplify);
                SimplifyOutline(raw, simplified, maxError, maxEdgeLength, flags);
                RemoveDuplicateVertices(simplified);
                StopBuildTimer(context, kBuildTimerBuildContoursSimplify);
                if (raw.Failed() || simplified.Failed())
                {
                    logMessage(context, kBuildLogError, "rcBuildContours: Out of memory 'outline' (%d).", raw.Size() / 4);
                    return false;
                }
                if (simplified.Size() / 4 < 3)
                    continue;
                if (set.contourCount == capacity)
                {
                    const int32_t grown = capacity * 2;
                    Contour* contours = static_cast<Contour*>(BuildAlloc(size_t(grown) * sizeof(Contour), kBuildAllocPersistent));
                    if (contours == nullptr)
                    {
                        logMessage(context, kBuildLogError, "rcBuildContours: Out of memory 'contours' (%d).", grown);
                        return false;
                    }
                    // The copy carries the verts and rverts pointers over, so only the old array
                    // itself is freed. Growth must come before the reference to the new contour is
                    // taken, which it would otherwise leave dangling.
                    std::memcpy(contours, set.contours, size_t(set.contourCount) * sizeof(Contour));
                    BuildFree(set.contours);
                    set.contours = contours;
                    logMessage(context, kBuildLogWarning, "rcBuildContours: Expanding max contours from %d to %d.", capacity, grown);
                    capacity = grown;
                }
                // The contour is counted and zeroed before its vertices are copied, so that after
                // a failed copy FreeContourSet still reaches what was stored.
                Contour& contour = set.contours[set.contourCount++];
                std::memset(&contour, 0, sizeof(Contour));
                contour.region = region;
                contour.area = compact.areas[i];
                contour.verts = CopyContourVertices(simplified, borderWidth > 0 ? borderWidth : 0);
                if (contour.verts == nullptr)
                {
                    logMessage(context, kBuildLogError, "rcBuildContours: Out of memory 'verts' (%d).", simplified.Size() / 4);
                    return false;
                }
                contour.vertCount = simplified.Size() / 4;
                contour.rverts = CopyContourVertices(raw, borderWidth > 0 ? borderWidth : 0);
                if (contour.rverts == nullptr)
                {
                    logMessage(context, kBuildLogError, "rcBuildContours: Out of memory 'rverts' (%d).", raw.Size() / 4);
                    return false;
                }
                contour.rvertCount = raw.Size() / 4;
            }
        }

    // Runs last, when the contour array is complete and no longer moves.
    if (set.contourCount > 0 && !JoinHoles(context, compact, set))
        return false;
    StopBuildTimer(context, kBuildTimerBuildContours);
    return true;
}
} // namespace NavBuild
