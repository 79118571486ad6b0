/*
 * Turns outlines into convex polygons in two stages: ear clipping cuts an outline into triangles,
 * then a greedy merge joins pairs of polygons until no union is both convex and small enough.
 * Clipping works through an order array whose entries also carry the ear mark, so a cut only
 * shifts that array and re-tests the two corners beside it. Merging works on rows of 16-bit vertex
 * numbers that end at the first null index. A separate weld finds nearly equal vertices through
 * hash chains, which the caller owns and must keep from one call to the next.
 */
#include <cstring>
#include <utility>

#include "Runtime/Navigation/Building/PlanGeometry.h"
#include "Runtime/Navigation/Building/PolyMesh.h"
#include "Runtime/Navigation/Building/PolyMeshSteps.h"

namespace NavBuild
{
namespace
{
// The sign bit of an order entry marks its vertex as an ear tip. The mask drops the top four bits,
// so vertex numbers must stay below 2^28.
constexpr int32_t kEarFlag = int32_t(0x80000000u);
constexpr int32_t kEarIndexMask = 0x0FFFFFFF;

int32_t NextPosition(int32_t i, int32_t n)
{
    return i + 1 < n ? i + 1 : 0;
}

int32_t PreviousPosition(int32_t i, int32_t n)
{
    return i - 1 >= 0 ? i - 1 : n - 1;
}

const int32_t* EarVertex(const int32_t* verts, const int32_t* indices, int32_t position)
{
    return verts + (indices[position] & kEarIndexMask) * 4;
}

// Tests only the corner at i: the diagonal has to leave it through the polygon's interior. At a
// convex or straight corner it must lie between the two edges, strictly unless loose. At a reflex
// corner the interior is the larger angle, so the test is that it does not lie in the outer wedge,
// and loose changes nothing.
bool InDiagonalCone(int32_t i, int32_t j, int32_t n, const int32_t* verts, const int32_t* indices, bool loose)
{
    const int32_t* pi = EarVertex(verts, indices, i);
    const int32_t* pj = EarVertex(verts, indices, j);
    const int32_t* next = EarVertex(verts, indices, NextPosition(i, n));
    const int32_t* previous = EarVertex(verts, indices, PreviousPosition(i, n));
    if (PlanLeftOn(previous, pi, next))
    {
        if (loose)
            return PlanLeftOn(pi, pj, previous) && PlanLeftOn(pj, pi, next);
        return PlanLeft(pi, pj, previous) && PlanLeft(pj, pi, next);
    }
    return !(PlanLeftOn(pi, pj, next) && PlanLeftOn(pj, pi, previous));
}

bool DiagonalIsClear(int32_t i, int32_t j, int32_t n, const int32_t* verts, const int32_t* indices, bool loose)
{
    const int32_t* d0 = EarVertex(verts, indices, i);
    const int32_t* d1 = EarVertex(verts, indices, j);
    for (int32_t k = 0; k < n; ++k)
    {
        const int32_t k1 = NextPosition(k, n);
        // Edges that start or end at either end of the diagonal touch it by construction and would
        // count as hits.
        if (k == i || k1 == i || k == j || k1 == j)
            continue;
        const int32_t* p0 = EarVertex(verts, indices, k);
        const int32_t* p1 = EarVertex(verts, indices, k1);
        // Different positions can hold the same point where an outline touches itself, so edges
        // meeting an end by coordinates are skipped too.
        if (PlanEqual(d0, p0) || PlanEqual(d1, p0) || PlanEqual(d0, p1) || PlanEqual(d1, p1))
            continue;
        if (loose ? SegmentsCrossProperly(d0, d1, p0, p1) : SegmentsIntersect(d0, d1, p0, p1))
            return false;
    }
    return true;
}

bool IsDiagonal(int32_t i, int32_t j, int32_t n, const int32_t* verts, const int32_t* indices)
{
    return InDiagonalCone(i, j, n, verts, indices, false) && DiagonalIsClear(i, j, n, verts, indices, false);
}

bool IsLooseDiagonal(int32_t i, int32_t j, int32_t n, const int32_t* verts, const int32_t* indices)
{
    return InDiagonalCone(i, j, n, verts, indices, true) && DiagonalIsClear(i, j, n, verts, indices, true);
}

int32_t PlanDistanceSquared(const int32_t* a, const int32_t* b)
{
    const int32_t dx = b[0] - a[0];
    const int32_t dz = b[2] - a[2];
    return dx * dx + dz * dz;
}

// The squared length of the edge two polygons share, or -1 if they may not merge. The union loses
// two vertices: with a limit of 6, two quads give 4 + 4 - 2 = 6 and pass, while a pentagon and a
// quad give 7 and fail. That early exit leaves ea and eb unset, so callers may read them only
// after a non-negative score.
int32_t MergeScore(const uint16_t* pa, const uint16_t* pb, const uint16_t* verts, int32_t& ea, int32_t& eb, int32_t vertsPerPoly)
{
    const int32_t na = CountPolygonVertices(pa, vertsPerPoly);
    const int32_t nb = CountPolygonVertices(pb, vertsPerPoly);
    if (na + nb - 2 > vertsPerPoly)
        return -1;
    ea = -1;
    eb = -1;
    for (int32_t i = 0; i < na; ++i)
    {
        uint16_t a0 = pa[i], a1 = pa[(i + 1) % na];
        // Neighbours run along their common edge in opposite directions, so both ends are sorted
        // before comparing.
        if (a0 > a1)
            std::swap(a0, a1);
        for (int32_t j = 0; j < nb; ++j)
        {
            uint16_t b0 = pb[j], b1 = pb[(j + 1) % nb];
            if (b0 > b1)
                std::swap(b0, b1);
            if (a0 == b0 && a1 == b1)
            {
                ea = i;
                eb = j;
                break;
            }
        }
    }
    if (ea < 0 || eb < 0)
        return -1;
    // Both corners at the shared edge must stay strictly convex.
    if (!PlanLeft(verts + pa[(ea + na - 1) % na] * 3, verts + pa[ea] * 3, verts + pb[(eb + 2) % nb] * 3))
        return -1;
    if (!PlanLeft(verts + pb[(eb + nb - 1) % nb] * 3, verts + pb[eb] * 3, verts + pa[(ea + 2) % na] * 3))
        return -1;
    const uint16_t* va = verts + pa[ea] * 3;
    const uint16_t* vb = verts + pa[(ea + 1) % na] * 3;
    const int32_t dx = int32_t(va[0]) - int32_t(vb[0]);
    const int32_t dz = int32_t(va[2]) - int32_t(vb[2]);
    return dx * dx + dz * dz;
}

// Walks each polygon from the far end of the shared edge and leaves out its last vertex, which the
// other one supplies. With pa = 0 1 2, pb = 0 2 3, ea = 2 and eb = 0, pa gives 0 1 and pb gives 2
// 3, so the result is 0 1 2 3. The row is built in scratch because pa is still being read.
void JoinPolys(uint16_t* pa, const uint16_t* pb, int32_t ea, int32_t eb, uint16_t* scratch, int32_t vertsPerPoly)
{
    const int32_t na = CountPolygonVertices(pa, vertsPerPoly);
    const int32_t nb = CountPolygonVertices(pb, vertsPerPoly);
    for (int32_t k = 0; k < vertsPerPoly; ++k)
        scratch[k] = kMeshNullIndex;
    int32_t n = 0;
    for (int32_t k = 0; k < na - 1; ++k)
        scratch[n++] = pa[(ea + 1 + k) % na];
    for (int32_t k = 0; k < nb - 1; ++k)
        scratch[n++] = pb[(eb + 1 + k) % nb];
    std::memcpy(pa, scratch, size_t(vertsPerPoly) * sizeof(uint16_t));
}
} // namespace

int32_t CountPolygonVertices(const uint16_t* polygon, int32_t vertsPerPoly)
{
    for (int32_t i = 0; i < vertsPerPoly; ++i)
        if (polygon[i] == kMeshNullIndex)
            return i;
    return vertsPerPoly;
}

// Needs n of at least 3, because the last three entries are written without a check, and room for
// n - 2 triangles: a pentagon takes two cuts plus the remainder, three in all. The output holds
// the values found in indices, not positions. A failure before the first cut returns 0, as minus
// zero is zero.
int32_t triangulate(int32_t n, const int32_t* verts, int32_t* indices, int32_t* tris)
{
    int32_t triangles = 0;
    int32_t* out = tris;
    for (int32_t i = 0; i < n; ++i)
    {
        const int32_t i1 = NextPosition(i, n);
        const int32_t i2 = NextPosition(i1, n);
        // The mark goes on the middle vertex, the one a cut would remove.
        if (IsDiagonal(i, i2, n, verts, indices))
            indices[i1] |= kEarFlag;
    }
    while (n > 3)
    {
        int32_t best = -1;
        int32_t bestLength = -1;
        for (int32_t i = 0; i < n; ++i)
        {
            const int32_t i1 = NextPosition(i, n);
            if ((indices[i1] & kEarFlag) == 0)
                continue;
            const int32_t length = PlanDistanceSquared(EarVertex(verts, indices, i), EarVertex(verts, indices, NextPosition(i1, n)));
            // Preferring the shortest diagonal avoids long slivers; on a tie the earliest position
            // stays.
            if (bestLength < 0 || length < bestLength)
            {
                bestLength = length;
                best = i;
            }
        }
        if (best == -1)
        {
            // No proper ear: accept diagonals that only touch the outline, measured to the
            // vertex after the diagonal's far end.
            for (int32_t i = 0; i < n; ++i)
            {
                const int32_t i1 = NextPosition(i, n);
                const int32_t i2 = NextPosition(i1, n);
                if (!IsLooseDiagonal(i, i2, n, verts, indices))
                    continue;
                const int32_t length = PlanDistanceSquared(EarVertex(verts, indices, i), EarVertex(verts, indices, NextPosition(i2, n)));
                if (bestLength < 0 || length < bestLength)
                {
                    bestLength = length;
                    best = i;
                }
            }
            if (best == -1)
                return -triangles;
        }
        int32_t i = best;
        int32_t i1 = NextPosition(i, n);
        const int32_t i2 = NextPosition(i1, n);
        *out++ = indices[i] & kEarIndexMask;
        *out++ = indices[i1] & kEarIndexMask;
        *out++ = indices[i2] & kEarIndexMask;
        ++triangles;
        --n;
        for (int32_t k = i1; k < n; ++k)
            indices[k] = indices[k + 1];
        // After the shift i1 names the diagonal's far end. If the tip was the last entry, that end
        // is at position 0: with n = 5 and best = 3, the tip is 4, nothing shifts and i1 wraps to
        // 0.
        if (i1 >= n)
            i1 = 0;
        // Recomputed because removing position 0 moves the near end down by one. Only these two
        // corners got a new neighbour, so only their marks are refreshed.
        i = PreviousPosition(i1, n);
        if (IsDiagonal(PreviousPosition(i, n), i1, n, verts, indices))
            indices[i] |= kEarFlag;
        else
            indices[i] &= ~kEarFlag;
        if (IsDiagonal(i, NextPosition(i1, n), n, verts, indices))
            indices[i1] |= kEarFlag;
        else
            indices[i1] &= ~kEarFlag;
    }
    *out++ = indices[0] & kEarIndexMask;
    *out++ = indices[1] & kEarIndexMask;
    *out++ = indices[2] & kEarIndexMask;
    return triangles + 1;
}

uint16_t AddMeshVertex(int32_t x, int32_t y, int32_t z, uint16_t* verts, int32_t* firstVert, int32_t* nextVert, int32_t& vertCount)
{
    // The low 12 bits select one of the 4096 heads, which must all start at -1. Height stays out
    // of the hash, or vertices within the tolerance could land in different buckets and never
    // meet.
    const uint32_t bucket = (uint32_t(x) * 0x8da6b343u + uint32_t(z) * 0xcb1ab31fu) & 0xFFFu;
    for (int32_t i = firstVert[bucket]; i != -1; i = nextVert[i])
    {
        const uint16_t* v = verts + i * 3;
        // Compared with the stored height, which a match does not change: a vertex kept at 10
        // accepts 8 to 12.
        const int32_t dy = int32_t(v[1]) - y;
        if (v[0] == x && v[2] == z && dy >= -2 && dy <= 2)
            return uint16_t(i);
    }
    // Nothing here checks capacity, so both arrays need room for one more vertex.
    const int32_t i = vertCount++;
    verts[i * 3] = uint16_t(x);
    verts[i * 3 + 1] = uint16_t(y);
    verts[i * 3 + 2] = uint16_t(z);
    nextVert[i] = firstVert[bucket];
    firstVert[bucket] = i;
    return uint16_t(i);
}

// Rows are vertsPerPoly apart, without the neighbour half that mesh polygons have. Each pass
// scores all pairs again and removes one polygon, so it ends after at most count - 1 merges. The
// order of the polygons is not kept.
void MergePolygonSet(uint16_t* polys, int32_t& count, const uint16_t* verts, int32_t vertsPerPoly, uint16_t* scratch,
    uint16_t* regs, uint8_t* areas)
{
    for (;;)
    {
        int32_t bestScore = 0;
        int32_t bestA = 0, bestB = 0, bestEdgeA = 0, bestEdgeB = 0;
        for (int32_t a = 0; a < count - 1; ++a)
            for (int32_t b = a + 1; b < count; ++b)
            {
                int32_t ea, eb;
                const int32_t score = MergeScore(polys + a * vertsPerPoly, polys + b * vertsPerPoly, verts, ea, eb, vertsPerPoly);
                if (score > bestScore)
                {
                    bestScore = score;
                    bestA = a;
                    bestB = b;
                    bestEdgeA = ea;
                    bestEdgeB = eb;
                }
            }
        if (bestScore <= 0)
            return;
        uint16_t* pa = polys + bestA * vertsPerPoly;
        uint16_t* pb = polys + bestB * vertsPerPoly;
        JoinPolys(pa, pb, bestEdgeA, bestEdgeB, scratch, vertsPerPoly);
        const int32_t last = count - 1;
        // The merged polygon keeps the region and area of bestA. The last row fills the gap at
        // bestB, and since bestA is below bestB, it is never the row moved.
        if (bestB != last)
        {
            std::memcpy(pb, polys + last * vertsPerPoly, size_t(vertsPerPoly) * sizeof(uint16_t));
            if (regs != nullptr)
                regs[bestB] = regs[last];
            if (areas != nullptr)
                areas[bestB] = areas[last];
        }
        --count;
    }
}
} // namespace NavBuild
