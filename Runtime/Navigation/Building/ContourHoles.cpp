#include "Runtime/Navigation/Building/ContourHoles.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Navigation/Building/BuildAllocator.h"
#include "Runtime/Navigation/Building/BuildContext.h"
#include "Runtime/Navigation/Building/Contours.h"

namespace NavBuild
{
namespace
{
int32_t HoleArea2(const int32_t* a, const int32_t* b, const int32_t* c)
{
    return (b[0] - a[0]) * (c[2] - a[2]) - (c[0] - a[0]) * (b[2] - a[2]);
}

bool HoleLeft(const int32_t* a, const int32_t* b, const int32_t* c)
{
    return HoleArea2(a, b, c) < 0;
}

bool HoleLeftOn(const int32_t* a, const int32_t* b, const int32_t* c)
{
    return HoleArea2(a, b, c) <= 0;
}

bool SamePlanPoint(const int32_t* a, const int32_t* b)
{
    return a[0] == b[0] && a[2] == b[2];
}

bool SegmentsCross(const int32_t* a, const int32_t* b, const int32_t* c, const int32_t* d)
{
    const bool touching = HoleArea2(a, b, c) == 0 || HoleArea2(a, b, d) == 0 || HoleArea2(c, d, a) == 0 || HoleArea2(c, d, b) == 0;
    if (!touching && (HoleLeft(a, b, c) != HoleLeft(a, b, d)) && (HoleLeft(c, d, a) != HoleLeft(c, d, b)))
        return true;
    return PointOnSegment(a, b, c) || PointOnSegment(a, b, d) || PointOnSegment(c, d, a) || PointOnSegment(c, d, b);
}

// Whether C lies inside the outline's corner at vertex j.
bool InsideCorner(int32_t j, int32_t count, const int32_t* vertices, const int32_t* c)
{
    const int32_t* v = vertices + j * 4;
    const int32_t* next = vertices + ((j + 1) % count) * 4;
    const int32_t* previous = vertices + ((j + count - 1) % count) * 4;
    if (HoleLeftOn(previous, v, next))
        return HoleLeft(v, c, previous) && HoleLeft(c, v, next);
    return !(HoleLeftOn(v, c, next) && HoleLeftOn(c, v, previous));
}

struct Diagonal
{
    int32_t vertex;
    int32_t distance;
};

bool JoinHole(Contour& outline, Contour& hole, int32_t ia, int32_t ib)
{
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

bool PointOnSegment(const int32_t* a, const int32_t* b, const int32_t* c)
{
    if (HoleArea2(a, b, c) != 0)
        return false;
    if (a[0] != b[0])
        return (a[0] <= c[0] && c[0] <= b[0]) || (a[0] >= c[0] && c[0] >= b[0]);
    return (a[2] <= c[2] && c[2] <= b[2]) || (a[2] >= c[2] && c[2] >= b[2]);
}

bool SegmentCrossesContour(const int32_t* d0, const int32_t* d1, int32_t skip, int32_t vertexCount, const int32_t* vertices)
{
    for (int32_t k = 0; k < vertexCount; ++k)
    {
        const int32_t k1 = (k + 1) % vertexCount;
        if (skip == k || skip == k1)
            continue;
        const int32_t* p0 = vertices + k * 4;
        const int32_t* p1 = vertices + k1 * 4;
        if (SamePlanPoint(d0, p0) || SamePlanPoint(d1, p0) || SamePlanPoint(d0, p1) || SamePlanPoint(d1, p1))
            continue;
        if (SegmentsCross(d0, d1, p0, p1))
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
            const ContourHole& a = holes[j - 1];
            const ContourHole& b = holes[j];
            if (a.minX < b.minX || (a.minX == b.minX && a.minZ <= b.minZ))
                break;
            std::swap(holes[j - 1], holes[j]);
        }

    Diagonal* diagonals = static_cast<Diagonal*>(BuildAlloc(size_t(diagonalCapacity) * sizeof(Diagonal), kBuildAllocTemporary));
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
            std::sort(diagonals, diagonals + candidates, [](const Diagonal& a, const Diagonal& b) {
                return a.distance != b.distance ? a.distance < b.distance : a.vertex < b.vertex;
            });
            for (int32_t j = 0; j < candidates && joinAt < 0; ++j)
            {
                const int32_t* from = outline.verts + diagonals[j].vertex * 4;
                bool crosses = SegmentCrossesContour(from, c, diagonals[j].vertex, outline.vertCount, outline.verts);
                for (int32_t k = i; k < holeCount && !crosses; ++k)
                    crosses = SegmentCrossesContour(from, c, -1, holes[k].contour->vertCount, holes[k].contour->verts);
                if (!crosses)
                    joinAt = diagonals[j].vertex;
            }
            if (joinAt < 0)
                corner = (corner + 1) % hole.vertCount;
        }
        if (joinAt < 0)
        {
            logMessage(context, kBuildLogWarning, "mergeHoles: Failed to find merge points for %p and %p.",
                static_cast<void*>(&outline), static_cast<void*>(&hole));
            continue;
        }
        if (!JoinHole(outline, hole, joinAt, corner))
            logMessage(context, kBuildLogWarning, "mergeHoles: Failed to merge contours %p and %p.", static_cast<void*>(&outline),
                static_cast<void*>(&hole));
    }
    BuildFree(diagonals);
}
} // namespace NavBuild
