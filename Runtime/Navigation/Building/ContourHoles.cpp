/*
 * Joins the holes of a region into its outline, one after another, until they form a single closed
 * loop. Holes are taken in order of their leftmost vertex. For each, the code looks for an outline
 * vertex that can be connected to a hole corner without crossing the outline, the hole itself or
 * the holes after it, and then splices the two loops along that segment. A join replaces the
 * outline's vertex array, so later holes are tested against the grown loop. Vertices take four
 * integers each, with the plan position in the first and third.
 */
#include "Runtime/Navigation/Building/ContourHoles.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Navigation/Building/BuildAllocator.h"
#include "Runtime/Navigation/Building/BuildContext.h"
#include "Runtime/Navigation/Building/Contours.h"
#include "Runtime/Navigation/Building/PlanGeometry.h"

namespace NavBuild
{
namespace
{
// Whether C lies inside the outline's corner at vertex j.
bool InsideCorner(int32_t j, int32_t count, const int32_t* vertices, const int32_t* c)
{
    const int32_t* v = vertices + j * 4;
    const int32_t* next = vertices + ((j + 1) % count) * 4;
    const int32_t* previous = vertices + ((j + count - 1) % count) * 4;
    // The turn at the corner selects the test. A convex corner accepts C only strictly between its
    // two edges; a reflex one accepts it unless it lies in the wedge left outside, whose borders
    // count as outside.
    if (PlanLeftOn(previous, v, next))
        return PlanLeft(v, c, previous) && PlanLeft(c, v, next);
    return !(PlanLeftOn(v, c, next) && PlanLeftOn(c, v, previous));
}

// A candidate join: an outline vertex and its squared plan distance from the hole corner being
// tried.
struct Diagonal
{
    int32_t vertex;
    int32_t distance;
};

// Splices the hole in between outline vertex ia and hole vertex ib. On success the outline owns
// the new array, both old ones are freed and the hole is left empty. When memory runs out, both
// contours stay as they were.
bool JoinHole(Contour& outline, Contour& hole, int32_t ia, int32_t ib)
{
    // Both loops are walked once round and back to their start, so ia and ib appear twice and the
    // connecting segment is travelled in both directions. An outline of 4 and a hole of 3 give 9:
    // with ia 2 and ib 1, the order is 2, 3, 0, 1, 2 and then 1, 2, 0, 1.
    const int32_t count = outline.vertCount + hole.vertCount + 2;
    int32_t* joined = static_cast<int32_t*>(BuildAlloc(size_t(count) * 4 * sizeof(int32_t), kBuildAllocPersistent));
    if (joined == nullptr)
        return false;
    int32_t written = 0;
    for (int32_t i = 0; i <= outline.vertCount; ++i, ++written)
        std::memcpy(joined + written * 4, outline.verts + ((ia + i) % outline.vertCount) * 4, 4 * sizeof(int32_t));
    for (int32_t i = 0; i <= hole.vertCount; ++i, ++written)
        std::memcpy(joined + written * 4, hole.verts + ((ib + i) % hole.vertCount) * 4, 4 * sizeof(int32_t));
    BuildFree(outline.verts);
    outline.verts = joined;
    outline.vertCount = written;
    BuildFree(hole.verts);
    hole.verts = nullptr;
    hole.vertCount = 0;
    return true;
}
} // namespace

// `skip` is the index of the vertex the segment starts from in this contour, whose two edges are
// left out; -1 leaves out none.
bool SegmentCrossesContour(const int32_t* d0, const int32_t* d1, int32_t skip, int32_t vertexCount, const int32_t* vertices)
{
    for (int32_t k = 0; k < vertexCount; ++k)
    {
        const int32_t k1 = (k + 1) % vertexCount;
        if (skip == k || skip == k1)
            continue;
        const int32_t* p0 = vertices + k * 4;
        const int32_t* p1 = vertices + k1 * 4;
        // Edges that share an end position with the segment touch it without counting as a
        // crossing. Comparing positions, not just indices, matters after a join, when the same
        // point occurs in the outline under two indices.
        if (PlanEqual(d0, p0) || PlanEqual(d1, p0) || PlanEqual(d0, p1) || PlanEqual(d1, p1))
            continue;
        if (SegmentsIntersect(d0, d1, p0, p1))
            return true;
    }
    return false;
}

void mergeRegionHoles(BuildContext* context, Contour& outline, ContourHole* holes, int32_t holeCount)
{
    // Every join adds the hole's vertices and two more to the outline: room for the outline's
    // vertices at the last join is room for every candidate list.
    int32_t diagonalCapacity = outline.vertCount;
    for (int32_t i = 0; i < holeCount; ++i)
    {
        ContourHole& entry = holes[i];
        const Contour& hole = *entry.contour;
        entry.minX = entry.minZ = entry.leftmost = 0;
        diagonalCapacity += hole.vertCount + 2;
        for (int32_t v = 0; v < hole.vertCount; ++v)
        {
            const int32_t* vertex = hole.verts + v * 4;
            // Lowest x wins, then lowest z: for (5, 2), (3, 7) and (3, 4) the third vertex is
            // kept.
            if (v == 0 || vertex[0] < entry.minX || (vertex[0] == entry.minX && vertex[2] < entry.minZ))
            {
                entry.minX = vertex[0];
                entry.minZ = vertex[2];
                entry.leftmost = v;
            }
        }
    }
    // Few holes: an insertion sort keeps equal ones in order without allocating.
    for (int32_t i = 1; i < holeCount; ++i)
        for (int32_t j = i; j > 0; --j)
        {
            // Entries before j are already sorted, so the first pair in order ends the walk.
            const ContourHole& a = holes[j - 1];
            const ContourHole& b = holes[j];
            if (a.minX < b.minX || (a.minX == b.minX && a.minZ <= b.minZ))
                break;
            std::swap(holes[j - 1], holes[j]);
        }

    Diagonal* diagonals = static_cast<Diagonal*>(BuildAlloc(size_t(diagonalCapacity) * sizeof(Diagonal), kBuildAllocTemporary));
    // Without the list no hole is joined: the contours keep their vertices, and only the order of
    // the hole entries has changed.
    if (diagonals == nullptr)
    {
        logMessage(context, kBuildLogWarning, "mergeRegionHoles: Failed to allocated diags %d.", diagonalCapacity);
        return;
    }
    for (int32_t i = 0; i < holeCount; ++i)
    {
        Contour& hole = *holes[i].contour;
        int32_t joinAt = -1;
        int32_t corner = holes[i].leftmost;
        // Starts at the leftmost corner and tries each corner of the hole at most once. An empty
        // hole gets no attempt and ends in the warning below.
        for (int32_t attempt = 0; attempt < hole.vertCount && joinAt < 0; ++attempt)
        {
            const int32_t* c = hole.verts + corner * 4;
            int32_t candidates = 0;
            for (int32_t j = 0; j < outline.vertCount && candidates < diagonalCapacity; ++j)
            {
                if (!InsideCorner(j, outline.vertCount, outline.verts, c))
                    continue;
                const int32_t dx = outline.verts[j * 4] - c[0];
                const int32_t dz = outline.verts[j * 4 + 2] - c[2];
                diagonals[candidates++] = Diagonal{j, dx * dx + dz * dz};
            }
            // Shortest first, so the first candidate that crosses nothing is also the closest.
            // Equal distances go by vertex index, because std::sort alone would not fix their
            // order.
            std::sort(diagonals, diagonals + candidates, [](const Diagonal& a, const Diagonal& b) {
                return a.distance != b.distance ? a.distance < b.distance : a.vertex < b.vertex;
            });
            for (int32_t j = 0; j < candidates && joinAt < 0; ++j)
            {
                const int32_t* from = outline.verts + diagonals[j].vertex * 4;
                bool crosses = SegmentCrossesContour(from, c, diagonals[j].vertex, outline.vertCount, outline.verts);
                // Starts at i to include the hole's own edges; holes joined earlier are already
                // part of the outline.
                for (int32_t k = i; k < holeCount && !crosses; ++k)
                    crosses = SegmentCrossesContour(from, c, -1, holes[k].contour->vertCount, holes[k].contour->verts);
                if (!crosses)
                    joinAt = diagonals[j].vertex;
            }
            // The corner moves on only after a failure, so on success it still names the vertex
            // that joinAt was found for, and JoinHole needs that pair.
            if (joinAt < 0)
                corner = (corner + 1) % hole.vertCount;
        }
        if (joinAt < 0)
        {
            logMessage(context, kBuildLogWarning, "mergeHoles: Failed to find merge points for %p and %p.",
                static_cast<void*>(&outline), static_cast<void*>(&hole));
            // The hole keeps its vertices and stays a separate contour, while the remaining holes
            // are still tried.
            continue;
        }
        if (!JoinHole(outline, hole, joinAt, corner))
            logMessage(context, kBuildLogWarning, "mergeHoles: Failed to merge contours %p and %p.", static_cast<void*>(&outline),
                static_cast<void*>(&hole));
    }
    BuildFree(diagonals);
}
} // namespace NavBuild
