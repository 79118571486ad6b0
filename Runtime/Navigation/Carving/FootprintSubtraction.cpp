/*
 * Covers the part of a convex outline outside a footprint with triangles, then joins them into
 * larger convex pieces. SubtractInside works from the clipper's tags: plane edges are joined to
 * outline vertices first, and the gaps between those joins are then filled with fans. MergePieces
 * runs afterwards on the same list and relies on neighbouring triangles reusing the same points,
 * since TryMergePolygons looks for edges whose end points compare equal.
 */
#include "Runtime/Navigation/Carving/FootprintSubtraction.h"

namespace
{
// Exactly zero only: a triangle whose cross product is not a number is kept.
bool SubtractionIsDegenerate(const Vector3f& p, const Vector3f& q, const Vector3f& r)
{
    return SqrMagnitude(Cross(q - p, r - p)) == 0.0f;
}

void SubtractionEmit(dynamic_array<CarvePiece>& pieces, const Vector3f& p, const Vector3f& q, const Vector3f& r)
{
    if (SubtractionIsDegenerate(p, q, r))
        return;
    CarvePiece piece;
    piece.points[0] = p;
    piece.points[1] = q;
    piece.points[2] = r;
    piece.count = 3;
    pieces.push_back(piece);
}

// Twice the signed area of p, c, q in the xz plane, negative for a clockwise turn at c with x to
// the right and z up: (0, 0), (0, 4), (4, 4) give 0 * 4 - 4 * 4 = -16. Heights play no part.
float MergeCross(const Vector3f& p, const Vector3f& c, const Vector3f& q)
{
    return (c.x - p.x) * (q.z - p.z) - (c.z - p.z) * (q.x - p.x);
}

int MergeWrap(int i, int n)
{
    return i < 0 ? i + n : (i >= n ? i - n : i);
}
} // namespace

// In xz, the outline (0, 0), (0, 4), (4, 4), (4, 0) cut by a plane keeping x <= 2 leaves (2, 0),
// (0, 0), (0, 4), (2, 4), tagged plane, 0, 1, 2. The plane edge joins to (4, 4), giving (2, 0),
// (2, 4), (4, 4). The fan at (2, 0) then adds (2, 0), (4, 4), (4, 0) and stops at edge 0, which is
// in use.
void SubtractInside(const Vector3f* outline, int outlineCount, const Vector3f* inside, const int8_t* tags,
    int insideCount, const ClipPlane* planes, float tolerance, dynamic_array<CarvePiece>& pieces)
{
    pieces.clear();
    const int n = outlineCount;
    const int m = insideCount;
    bool used[6] = {};
    if (m == 0 || n < 3 || n > 6)
        return;
    for (int k = 0; k < m; ++k)
    {
        // Indexed by an edge's end vertex, as the tags are: used[0] stands for the edge from the
        // last outline vertex to the first.
        if (tags[k] >= 0 && tags[k] < n)
            used[tags[k]] = true;
    }
    if (m == 1)
    {
        // The touching point carries a plane tag, so every edge qualifies: a fan of the outline
        // from it, whose two triangles through the point itself are degenerate and dropped.
        for (int j = 1; j <= n; ++j)
        {
            if (!used[j % n])
                SubtractionEmit(pieces, inside[0], outline[j - 1], outline[j % n]);
        }
        return;
    }

    // A[k]: the outline vertex joined to the plane edge ending at I[k]; B[k]: the one joined to the
    // plane edge starting there.
    int joinIn[kClipTaggedMaxTags];
    int joinOut[kClipTaggedMaxTags];
    for (int k = 0; k < m; ++k)
        joinIn[k] = joinOut[k] = -1;
    for (int k = 0; k < m; ++k)
    {
        if (tags[k] >= 0)
            continue;
        const int p = k == 0 ? m - 1 : k - 1;
        // Masking off the top bit gives back the plane number: tag 0x85, which is -123 as a signed
        // byte, yields 5.
        const ClipPlane& plane = planes[tags[k] & 0x7F];
        int farthest = -1;
        // Starting at the tolerance means a plane with no outline vertex clearly beyond it gets no
        // triangle and sets no joins.
        float farthestDistance = tolerance;
        for (int v = 0; v < n; ++v)
        {
            const float d = plane.Distance(outline[v]);
            if (d > farthestDistance)
            {
                farthestDistance = d;
                farthest = v;
            }
        }
        if (farthest < 0)
            continue;
        joinIn[k] = farthest;
        joinOut[p] = farthest;
        // The inside edge is taken in reverse, because the remainder lies on its other side; this
        // keeps the outline's winding.
        SubtractionEmit(pieces, inside[k], inside[p], outline[farthest]);
    }

    for (int k = 0; k < m; ++k)
    {
        const int a = joinIn[k], b = joinOut[k];
        if (a != -1 && a != b)
        {
            // Fans forward from the incoming join towards the outgoing one. Marking each edge as
            // used stops a later fan from covering it again and bounds the loop.
            for (int f = a;;)
            {
                const int e = (f + 1) % n;
                if (used[e] || SubtractionIsDegenerate(inside[k], outline[f], outline[e]))
                    break;
                SubtractionEmit(pieces, inside[k], outline[f], outline[e]);
                used[e] = true;
                if (e == b)
                    break;
                f = e;
            }
        }
        if (b != -1 && b != a)
        {
            // Fans backward from the outgoing join. This picks up what the forward walk left, or
            // all of it when there is no incoming join; if that walk reached b, used[b] ends this
            // one at once.
            for (int g = b;;)
            {
                const int f = g == 0 ? n - 1 : g - 1;
                if (used[g] || SubtractionIsDegenerate(inside[k], outline[f], outline[g]))
                    break;
                SubtractionEmit(pieces, inside[k], outline[f], outline[g]);
                used[g] = true;
                if (f == a)
                    break;
                g = f;
            }
        }
    }
}

bool TryMergePolygons(const CarvePiece& a, const CarvePiece& b, CarvePiece& out)
{
    const int na = a.count, nb = b.count;
    // The two shared points count once in the result: 4 + 4 - 2 = 6 fits, 3 + 6 - 2 = 7 does not.
    if (na <= 2 || nb <= 2 || na + nb - 2 > 6)
        return false;
    int i = 0, j = 0;
    bool found = false;
    for (i = 0; i < na && !found; ++i)
    {
        for (j = 0; j < nb; ++j)
        {
            // Two pieces of the same winding run along a shared edge in opposite directions, hence
            // the crossed comparison.
            if (a.points[i] == b.points[(j + 1) % nb] && a.points[(i + 1) % na] == b.points[j])
            {
                found = true;
                break;
            }
        }
        // Leaves before the loop's ++i, so i still names the start of the shared edge.
        if (found)
            break;
    }
    if (!found)
        return false;
    const int k = (j + 1) % nb;
    const int l = (i + 1) % na;
    // Only the two corners at the ends of the shared edge change, so they are tested before
    // anything is built. The negated form also rejects NaN.
    if (!(MergeCross(a.points[MergeWrap(i - 1, na)], a.points[i], b.points[MergeWrap(k + 1, nb)]) < 0.0f) ||
        !(MergeCross(b.points[MergeWrap(j - 1, nb)], a.points[l], a.points[MergeWrap(l + 1, na)]) < 0.0f))
        return false;
    CarvePiece merged;
    merged.count = 0;
    // Takes a from the shared edge's end round to the point before its start, then b from that
    // start on, so each shared point appears once.
    for (int s = 0; s < na - 1; ++s)
        merged.points[merged.count++] = a.points[(l + s) % na];
    for (int s = 0; s < nb - 1; ++s)
        merged.points[merged.count++] = b.points[(k + s) % nb];
    for (int c = 0; c < merged.count; ++c)
    {
        const Vector3f& prev = merged.points[MergeWrap(c - 1, merged.count)];
        const Vector3f& next = merged.points[MergeWrap(c + 1, merged.count)];
        if (!(MergeCross(prev, merged.points[c], next) < -0.01f))
            return false;
    }
    out = merged;
    return true;
}

void MergePieces(dynamic_array<CarvePiece>& pieces)
{
    for (size_t i = 0; i < pieces.size(); ++i)
    {
        CarvePiece current = pieces[i];
        for (size_t h = pieces.size() - 1; h > i; --h)
        {
            CarvePiece merged;
            if (!TryMergePolygons(current, pieces[h], merged))
                continue;
            current = merged;
            // Shifting down keeps the order of the pieces. Those below h do not move, so the
            // downward sweep and slot i stay valid.
            for (size_t s = h; s + 1 < pieces.size(); ++s)
                pieces[s] = pieces[s + 1];
            pieces.pop_back();
        }
        pieces[i] = current;
    }
}
