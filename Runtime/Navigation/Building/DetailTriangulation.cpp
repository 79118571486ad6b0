/*
 * Turns one polygon into a small triangle mesh that follows the sampled floor heights. The outline
 * is subdivided first and reduced to the points the height error calls for, giving a hull of point
 * indices in polygon order. A simple triangulation of that hull comes next, and is final for
 * narrow polygons. Otherwise grid samples inside the polygon are inserted one at a time, worst
 * error first, and the Delaunay triangulation is rebuilt after each. Hull and triangles hold point
 * indices, so points are only ever appended.
 */
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <utility>

#include "Runtime/Navigation/Building/BuildContext.h"
#include "Runtime/Navigation/Building/CompactHeightfield.h"
#include "Runtime/Navigation/Building/DetailMeshSteps.h"
#include "Runtime/Navigation/Building/IntArray.h"

namespace NavBuild
{
namespace
{
// Face slots of an edge hold a face index from 0 up or one of these two marks: a side still to be
// triangulated, or a side with nothing beyond it. DelaunayEdges::Find also returns kOpenFace for
// "no such edge", so it must stay negative.
constexpr int32_t kOpenFace = -1;
constexpr int32_t kHullFace = -2;

// Twice the signed area of the triangle in the xz plane. For (x, z) points (0,0), (1,0), (0,1) it
// is +1, and swapping the last two gives -1. The sign tells on which side of p1-p2 the third point
// lies.
float DetailCross2(const float* p1, const float* p2, const float* p3)
{
    return (p2[0] - p1[0]) * (p3[2] - p1[2]) - (p2[2] - p1[2]) * (p3[0] - p1[0]);
}

float DetailDistance2D(const float* a, const float* b)
{
    const float dx = b[0] - a[0];
    const float dz = b[2] - a[2];
    return std::sqrt(dx * dx + dz * dz);
}

// Squared distance in the xz plane, so thresholds must be squared too. For a segment of no length
// the division is skipped and t is 0, which makes it the distance to p.
float DistPtSeg2DSq(const float* pt, const float* p, const float* q)
{
    const float dx = q[0] - p[0];
    const float dz = q[2] - p[2];
    const float lengthSquared = dx * dx + dz * dz;
    float t = dx * (pt[0] - p[0]) + dz * (pt[2] - p[2]);
    if (lengthSquared > 0.0f)
        t /= lengthSquared;
    t = std::clamp(t, 0.0f, 1.0f);
    const float ex = p[0] + t * dx - pt[0];
    const float ez = p[2] + t * dz - pt[2];
    return ex * ex + ez * ez;
}

// Unlike the 2D form this counts height, which is what lets the outline simplification notice a
// bump on an edge that is straight in plan.
float DistPtSeg3DSq(const float* pt, const float* p, const float* q)
{
    const float dx = q[0] - p[0];
    const float dy = q[1] - p[1];
    const float dz = q[2] - p[2];
    const float lengthSquared = dx * dx + dy * dy + dz * dz;
    float t = dx * (pt[0] - p[0]) + dy * (pt[1] - p[1]) + dz * (pt[2] - p[2]);
    if (lengthSquared > 0.0f)
        t /= lengthSquared;
    t = std::clamp(t, 0.0f, 1.0f);
    const float ex = p[0] + t * dx - pt[0];
    const float ey = p[1] + t * dy - pt[1];
    const float ez = p[2] + t * dz - pt[2];
    return ex * ex + ey * ey + ez * ez;
}

// The narrowest width of the polygon in plan: for each edge the distance of the farthest other
// corner, and the smallest of those. A 10 by 2 rectangle gives 2 from its long edges and 10 from
// its short ones, so 2.
float MinExtent(const float* points, int32_t n)
{
    float smallest = FLT_MAX;
    for (int32_t i = 0; i < n; ++i)
    {
        const int32_t next = (i + 1) % n;
        float largest = 0.0f;
        for (int32_t j = 0; j < n; ++j)
        {
            if (j == i || j == next)
                continue;
            largest = std::max(largest, DistPtSeg2DSq(points + j * 3, points + i * 3, points + next * 3));
        }
        smallest = std::min(smallest, largest);
    }
    return std::sqrt(smallest);
}

// Negative inside: the squared distance to the nearest edge.
float SignedDistToPoly(const float* corners, int32_t n, const float* pt)
{
    float nearest = FLT_MAX;
    bool inside = false;
    for (int32_t i = 0, j = n - 1; i < n; j = i++)
    {
        const float* vi = corners + i * 3;
        const float* vj = corners + j * 3;
        // Even-odd crossing test. The first half holds only when the two ends differ in z, so the
        // division after it never sees zero, and a corner exactly level with the point is not
        // counted twice.
        if (((vi[2] > pt[2]) != (vj[2] > pt[2])) && (pt[0] < (vj[0] - vi[0]) * (pt[2] - vi[2]) / (vj[2] - vi[2]) + vi[0]))
            inside = !inside;
        nearest = std::min(nearest, DistPtSeg2DSq(pt, vj, vi));
    }
    return inside ? -nearest : nearest;
}

// The vertical distance from the point to the triangles it lies over; -1 over none.
float DistToTriangles(const float* pt, const float* points, const IntArray& tris)
{
    float nearest = FLT_MAX;
    for (int32_t t = 0; t + 3 < tris.Size(); t += 4)
    {
        const float* a = points + tris[t] * 3;
        const float* b = points + tris[t + 1] * 3;
        const float* c = points + tris[t + 2] * 3;
        const float cax = c[0] - a[0], caz = c[2] - a[2];
        const float bax = b[0] - a[0], baz = b[2] - a[2];
        const float pax = pt[0] - a[0], paz = pt[2] - a[2];
        const float caca = cax * cax + caz * caz;
        const float caba = cax * bax + caz * baz;
        const float capa = cax * pax + caz * paz;
        const float baba = bax * bax + baz * baz;
        const float bapa = bax * pax + baz * paz;
        // Barycentric solve in plan: u weighs c and v weighs b. A triangle with no area in plan
        // gives a zero denominator, and the infinities or NaN that follow fail the range test
        // below, so it is passed over.
        const float denominator = caca * baba - caba * caba;
        const float u = (baba * capa - caba * bapa) / denominator;
        const float v = (caca * bapa - caba * capa) / denominator;
        // The small slack keeps a point lying on a shared edge from falling between both triangles
        // through rounding.
        constexpr float kEpsilon = 1e-4f;
        if (u >= -kEpsilon && v >= -kEpsilon && (u + v) <= 1.0f + kEpsilon)
        {
            const float y = a[1] + (c[1] - a[1]) * u + (b[1] - a[1]) * v;
            nearest = std::min(nearest, std::fabs(y - pt[1]));
        }
    }
    return nearest == FLT_MAX ? -1.0f : nearest;
}

// A repeatable offset from -1 to 1 derived from the index alone; index 0 gives -1. The insertion
// loop recomputes it on each pass and depends on getting the same value. The product is unsigned,
// so its wrap is well defined.
float Jitter(int32_t i, uint32_t factor)
{
    return float((uint32_t(i) * factor) & 0xFFFFu) / 65535.0f * 2.0f - 1.0f;
}

// Triangles take four ints each; the readers here step by 4, so the last value must be pushed
// although it is no index.
void PushTriangle(IntArray& tris, int32_t a, int32_t b, int32_t c)
{
    tris.Push(a);
    tris.Push(b);
    tris.Push(c);
    tris.Push(0);
}

// Cuts off the corner whose triangle has the smallest perimeter, then closes the rest from both
// sides, taking the shorter new edge at each step. A hull of n points yields n - 2 triangles,
// wound like the hull; fewer than three points yield none.
void TriangulateOutline(const float* points, const int32_t* hull, int32_t hullCount, int32_t cornerCount, IntArray& tris)
{
    if (hullCount < 3)
        return;
    int32_t start = 0, left = 1, right = hullCount - 1;
    float shortest = FLT_MAX;
    for (int32_t i = 0; i < hullCount; ++i)
    {
        // Only the polygon's own corners start the fan: the outline points lie on its edges.
        if (hull[i] >= cornerCount)
            continue;
        const int32_t previous = (i + hullCount - 1) % hullCount;
        const int32_t next = (i + 1) % hullCount;
        const float* pv = points + hull[previous] * 3;
        const float* cv = points + hull[i] * 3;
        const float* nv = points + hull[next] * 3;
        const float perimeter = DetailDistance2D(pv, cv) + DetailDistance2D(cv, nv) + DetailDistance2D(nv, pv);
        if (perimeter < shortest)
        {
            shortest = perimeter;
            start = i;
            left = next;
            right = previous;
        }
    }
    PushTriangle(tris, hull[start], hull[left], hull[right]);
    // left and right close in on each other and the loop ends once they are neighbours. With five
    // points, start 0, left 1 and right 4, two steps remain after the first triangle, three
    // triangles in all.
    while ((left + 1) % hullCount != right)
    {
        const int32_t nextLeft = (left + 1) % hullCount;
        const int32_t nextRight = (right + hullCount - 1) % hullCount;
        const float* cvLeft = points + hull[left] * 3;
        const float* nvLeft = points + hull[nextLeft] * 3;
        const float* cvRight = points + hull[right] * 3;
        const float* nvRight = points + hull[nextRight] * 3;
        const float dLeft = DetailDistance2D(cvLeft, nvLeft) + DetailDistance2D(nvLeft, cvRight);
        const float dRight = DetailDistance2D(cvRight, nvRight) + DetailDistance2D(cvLeft, nvRight);
        if (dLeft < dRight)
        {
            PushTriangle(tris, hull[left], hull[nextLeft], hull[right]);
            left = nextLeft;
        }
        else
        {
            PushTriangle(tris, hull[left], hull[nextRight], hull[right]);
            right = nextRight;
        }
    }
}

// The Delaunay edge list: records (s, t, face1, face2) in an IntArray sized once for maxEdges.
class DelaunayEdges
{
public:
    DelaunayEdges(BuildContext* context, IntArray& edges, int32_t maxEdges)
        : m_Context(context)
        , m_Edges(edges)
        , m_MaxEdges(maxEdges)
    {
        // The store is not resized again while this object works, so pointers from Edge stay valid
        // across Add. Callers must check Ready before adding.
        m_Ready = m_Edges.Resize(maxEdges * 4);
    }
    bool Ready() const { return m_Ready; }
    int32_t Count() const { return m_Count; }
    int32_t* Edge(int32_t e) { return m_Edges.Data() + e * 4; }

    int32_t Find(int32_t s, int32_t t)
    {
        for (int32_t i = 0; i < m_Count; ++i)
        {
            const int32_t* e = Edge(i);
            if ((e[0] == s && e[1] == t) || (e[0] == t && e[1] == s))
                return i;
        }
        return kOpenFace;
    }

    // Stores an undirected edge once: left is the face on the positive DetailCross2 side of s to
    // t, right the face on the other side. A pair already present in either direction is ignored,
    // and a full list logs an error and drops the edge.
    void Add(int32_t s, int32_t t, int32_t left, int32_t right)
    {
        if (m_Count >= m_MaxEdges)
        {
            logMessage(m_Context, kBuildLogError, "addEdge: Too many edges (%d/%d).", m_Count, m_MaxEdges);
            return;
        }
        if (Find(s, t) != kOpenFace)
            return;
        int32_t* e = Edge(m_Count++);
        e[0] = s;
        e[1] = t;
        e[2] = left;
        e[3] = right;
    }

    // Puts the face on the side that is left of s to t, whichever way round the edge was stored.
    // Only an open side is written, so a face or hull mark already there is kept.
    static void UpdateLeftFace(int32_t* e, int32_t s, int32_t t, int32_t face)
    {
        if (e[0] == s && e[1] == t && e[2] == kOpenFace)
            e[2] = face;
        else if (e[1] == s && e[0] == t && e[3] == kOpenFace)
            e[3] = face;
    }

    // Whether s1-t1 properly crosses a stored edge in plan. Edges sharing an end point are
    // skipped, since they meet there without crossing, and mere touching gives a zero product and
    // does not count.
    bool OverlapsExisting(const float* points, int32_t s1, int32_t t1)
    {
        for (int32_t i = 0; i < m_Count; ++i)
        {
            const int32_t s0 = Edge(i)[0], t0 = Edge(i)[1];
            if (s0 == s1 || s0 == t1 || t0 == s1 || t0 == t1)
                continue;
            const float* a = points + s0 * 3;
            const float* b = points + t0 * 3;
            const float* c = points + s1 * 3;
            const float* d = points + t1 * 3;
            const float a1 = DetailCross2(a, b, d);
            const float a2 = DetailCross2(a, b, c);
            if (a1 * a2 < 0.0f)
            {
                const float a3 = DetailCross2(c, d, a);
                // The area of (c, d, b) follows from the other three without another cross
                // product. For a (0,0), b (2,2), c (0,2), d (2,0): a1 = -4, a2 = 4, a3 = -4, so a4
                // = -4 + 4 + 4 = 4, and the opposite signs report a crossing.
                const float a4 = a3 + a2 - a1;
                if (a3 * a4 < 0.0f)
                    return true;
            }
        }
        return false;
    }

private:
    BuildContext* m_Context;
    IntArray& m_Edges;
    int32_t m_MaxEdges;
    int32_t m_Count = 0;
    bool m_Ready = false;
};

// Solved relative to p1, in plan only; the centre merely borrows p1's height. For (0,0), (2,0),
// (0,2) cp is 4 and the centre is (1,1) with radius √2. Nearly collinear points give p1 and radius
// 0, a case CloseFacet avoids by its stricter area test.
void Circumcircle(const float* p1, const float* p2, const float* p3, float* centre, float& radius)
{
    const float dx = p2[0] - p1[0], dz = p2[2] - p1[2];
    const float ex = p3[0] - p1[0], ez = p3[2] - p1[2];
    const float cp = dx * ez - dz * ex;
    if (std::fabs(cp) > 1e-6f)
    {
        const float dd = dx * dx + dz * dz;
        const float ee = ex * ex + ez * ez;
        const float cx = (dd * ez - ee * dz) / (2.0f * cp);
        const float cz = (ee * dx - dd * ex) / (2.0f * cp);
        radius = std::sqrt(cx * cx + cz * cz);
        centre[0] = cx + p1[0];
        centre[1] = p1[1];
        centre[2] = cz + p1[2];
        return;
    }
    centre[0] = p1[0];
    centre[1] = p1[1];
    centre[2] = p1[2];
    radius = 0.0f;
}

// Closes one open side of edge e: finds the point on that side whose circle through s and t holds
// no better candidate, and records the new face on three edges. Edges that did not exist are
// appended with their far side open, which is how the triangulation spreads.
void CloseFacet(const float* points, int32_t pointCount, DelaunayEdges& edges, int32_t e, int32_t& faces)
{
    int32_t s, t;
    int32_t* edge = edges.Edge(e);
    if (edge[2] == kOpenFace)
    {
        s = edge[0];
        t = edge[1];
    }
    else if (edge[3] == kOpenFace)
    {
        // The open side is the right one, so the edge is turned round. From here on the side to
        // fill is always the positive side of s to t.
        s = edge[1];
        t = edge[0];
    }
    else
    {
        return;
    }
    int32_t best = pointCount;
    float centre[3] = {};
    float radius = -1.0f;
    for (int32_t u = 0; u < pointCount; ++u)
    {
        if (u == s || u == t)
            continue;
        // Leaves out points behind the edge or nearly in line with it. Written as a negated
        // comparison so that a NaN area is rejected as well.
        if (!(DetailCross2(points + s * 3, points + t * 3, points + u * 3) > 1e-5f))
            continue;
        // A negative radius means no candidate yet, so the first point on the proper side is taken
        // unconditionally.
        if (radius < 0.0f)
        {
            best = u;
            Circumcircle(points + s * 3, points + t * 3, points + u * 3, centre, radius);
            continue;
        }
        const float d = DetailDistance2D(centre, points + u * 3);
        constexpr float kTolerance = 0.001f;
        // With a radius of 10, points beyond 10.01 are rejected and points nearer than 9.99
        // replace the best. The band between needs the crossing test, because points sharing a
        // circle could otherwise yield overlapping triangles.
        if (d > radius * (1.0f + kTolerance))
            continue;
        if (!(d < radius * (1.0f - kTolerance)))
        {
            // On the circle within the tolerance: only when the new edges cross nothing.
            if (edges.OverlapsExisting(points, s, u) || edges.OverlapsExisting(points, t, u))
                continue;
        }
        best = u;
        Circumcircle(points + s * 3, points + t * 3, points + u * 3, centre, radius);
    }
    if (best < pointCount)
    {
        // The face goes to the left of s-t, best-s and t-best, which together run once round the
        // triangle. Keeping these directions is what gives the faces one common winding.
        DelaunayEdges::UpdateLeftFace(edges.Edge(e), s, t, faces);
        int32_t found = edges.Find(best, s);
        if (found == kOpenFace)
            edges.Add(best, s, faces, kOpenFace);
        else
            DelaunayEdges::UpdateLeftFace(edges.Edge(found), best, s, faces);
        found = edges.Find(t, best);
        if (found == kOpenFace)
            edges.Add(t, best, faces, kOpenFace);
        else
            DelaunayEdges::UpdateLeftFace(edges.Edge(found), t, best, faces);
        ++faces;
    }
    else
    {
        // No point lies on this side, so it is marked as outer boundary; left open, it would still
        // count as work to do.
        DelaunayEdges::UpdateLeftFace(edges.Edge(e), s, t, kHullFace);
    }
}

// Triangulates all points inside the hull into tris. The hull must be wound so that its interior
// is on the negative DetailCross2 side of each step, as the left side of its edges is marked outer
// below and only the right side grows faces.
void delaunayHull(BuildContext* context, const float* points, int32_t pointCount, const int32_t* hull, int32_t hullCount,
    IntArray& tris, IntArray& edgeStore)
{
    // A planar triangulation of n points has at most 3n - 6 edges, so ten per point leaves ample
    // room: 20 points get 200 records and need no more than 54.
    DelaunayEdges edges(context, edgeStore, pointCount * 10);
    if (!edges.Ready())
        return;
    for (int32_t i = 0, j = hullCount - 1; i < hullCount; j = i++)
        edges.Add(hull[j], hull[i], kHullFace, kOpenFace);
    int32_t faces = 0;
    // Count is read again on each turn because CloseFacet appends edges; the loop ends when no
    // appended edge has an open side left.
    for (int32_t e = 0; e < edges.Count(); ++e)
    {
        if (edges.Edge(e)[2] == kOpenFace)
            CloseFacet(points, pointCount, edges, e, faces);
        if (edges.Edge(e)[3] == kOpenFace)
            CloseFacet(points, pointCount, edges, e, faces);
    }
    if (!tris.Resize(faces * 4))
        return;
    // -1 marks a corner not yet known; the passes below and the removal of incomplete triangles
    // depend on it.
    for (int32_t i = 0; i < faces * 4; ++i)
        tris[i] = -1;
    for (int32_t i = 0; i < edges.Count(); ++i)
    {
        const int32_t* e = edges.Edge(i);
        if (e[3] >= 0)
        {
            // The first edge met for a face supplies two corners, the next one the third. With 4-7
            // stored, an edge running 7 to 9 matches t[1] and sets t[2] to 9. Faces on the left
            // side take the edge reversed, so both cases wind like the hull.
            int32_t* t = tris.Data() + e[3] * 4;
            if (t[0] == -1)
            {
                t[0] = e[0];
                t[1] = e[1];
            }
            else if (t[0] == e[1])
                t[2] = e[0];
            else if (t[1] == e[0])
                t[2] = e[1];
        }
        if (e[2] >= 0)
        {
            int32_t* t = tris.Data() + e[2] * 4;
            if (t[0] == -1)
            {
                t[0] = e[1];
                t[1] = e[0];
            }
            else if (t[0] == e[0])
                t[2] = e[1];
            else if (t[1] == e[1])
                t[2] = e[0];
        }
    }
    for (int32_t i = 0; i < tris.Size() / 4; ++i)
    {
        int32_t* t = tris.Data() + i * 4;
        if (t[0] != -1 && t[1] != -1 && t[2] != -1)
            continue;
        logMessage(context, kBuildLogWarning, "delaunayHull: Removing dangling face %d [%d,%d,%d].", i, t[0], t[1], t[2]);
        const int32_t last = tris.Size() / 4 - 1;
        // The last triangle fills the gap, so order is not kept, and stepping i back makes the
        // moved triangle get checked too.
        std::memcpy(t, tris.Data() + last * 4, 4 * sizeof(int32_t));
        tris.Resize(tris.Size() - 4);
        --i;
    }
}
} // namespace

// Both points must be near the same edge. A diagonal between two corners has each end on the
// boundary but no single edge holding both, so it returns false.
bool EdgeOnPolygonBoundary(const float* va, const float* vb, const float* polygon, int32_t cornerCount)
{
    static const float kThresholdSquared = 0.001f * 0.001f;
    for (int32_t i = 0, j = cornerCount - 1; i < cornerCount; j = i++)
        if (DistPtSeg2DSq(va, polygon + j * 3, polygon + i * 3) < kThresholdSquared
            && DistPtSeg2DSq(vb, polygon + j * 3, polygon + i * 3) < kThresholdSquared)
            return true;
    return false;
}

// points must have room for kMaxDetailVerts points. tris, edges and samples are scratch arrays of
// the caller, emptied here before use, so their memory can serve many polygons.
void buildPolyDetail(BuildContext* context, const float* corners, int32_t cornerCount, float sampleDist, float sampleMaxError,
    const CompactHeightfield& compact, const HeightPatch& patch, float* points, int32_t& pointCount, IntArray& tris,
    IntArray& edges, IntArray& samples)
{
    const float cs = compact.cellSize;
    const float ch = compact.cellHeight;
    const float ics = 1.0f / cs;
    float edgePoints[(kMaxDetailEdgeSegments + 2) * 3];
    int32_t hull[kMaxDetailVerts + 1];
    int32_t hullCount = 0;
    pointCount = cornerCount;
    // The corners take indices 0 to cornerCount - 1; TriangulateOutline tells corners from outline
    // points by that.
    std::memcpy(points, corners, size_t(cornerCount) * 3 * sizeof(float));
    edges.Resize(0);
    tris.Resize(0);
    const float minExtent = MinExtent(corners, cornerCount);

    if (sampleDist > 0.0f)
    {
        for (int32_t i = 0, j = cornerCount - 1; i < cornerCount; j = i++)
        {
            const float* vj = corners + j * 3;
            const float* vi = corners + i * 3;
            // Sampled from the same end whichever way the polygon walks the edge, so that the
            // two polygons sharing it get the same points.
            bool swapped = false;
            if (std::fabs(vj[0] - vi[0]) < 1e-6f)
            {
                if (vj[2] > vi[2])
                {
                    std::swap(vj, vi);
                    swapped = true;
                }
            }
            else if (vj[0] > vi[0])
            {
                std::swap(vj, vi);
                swapped = true;
            }
            const float dx = vi[0] - vj[0], dy = vi[1] - vj[1], dz = vi[2] - vj[2];
            const float length = std::sqrt(dx * dx + dz * dz);
            // The ratio is capped before the cast, so a tiny sampleDist cannot overflow the
            // integer. An edge of 10 with sampleDist 3 gives 1 + 3 = 4 segments of 2.5.
            int32_t segments = 1 + int32_t(std::floor(std::min(length / sampleDist, float(kMaxDetailEdgeSegments))));
            segments = std::min(segments, kMaxDetailEdgeSegments);
            // n segments add at most n - 1 points, so this keeps the total under the limit: with
            // 120 points and 31 segments wanted, 6 remain and at most 5 points are added.
            if (pointCount + segments >= kMaxDetailVerts)
                segments = kMaxDetailVerts - 1 - pointCount;
            // A full sub-mesh takes no outline points, but the edge still has its two ends.
            segments = std::max(segments, 1);
            for (int32_t k = 0; k <= segments; ++k)
            {
                const float u = float(k) / float(segments);
                float* p = edgePoints + k * 3;
                p[0] = vj[0] + dx * u;
                p[1] = vj[1] + dy * u;
                p[2] = vj[2] + dz * u;
                // The interpolated height is only the hint passed to the lookup. The two ends are
                // resampled as well, but just for measuring error; the corners in points keep
                // their own heights.
                p[1] = float(SampleHeight(p[0], p[1], p[2], ics, ch, patch)) * ch;
            }
            // Indices of the edge samples to keep, in ascending order. Starting from both ends,
            // the sample farthest from its chord is inserted while it exceeds the tolerance: {0,
            // 4} becomes {0, 2, 4}, and k stays put so that 0-2 is tested again before 2-4.
            int32_t kept[kMaxDetailEdgeSegments + 2] = {0, segments};
            int32_t keptCount = 2;
            const float maxErrorSquared = sampleMaxError * sampleMaxError;
            for (int32_t k = 0; k < keptCount - 1;)
            {
                const int32_t a = kept[k], b = kept[k + 1];
                float farthest = 0.0f;
                int32_t farthestIndex = -1;
                for (int32_t m = a + 1; m < b; ++m)
                {
                    const float deviation = DistPtSeg3DSq(edgePoints + m * 3, edgePoints + a * 3, edgePoints + b * 3);
                    if (deviation > farthest)
                    {
                        farthest = deviation;
                        farthestIndex = m;
                    }
                }
                if (farthestIndex != -1 && farthest > maxErrorSquared)
                {
                    for (int32_t m = keptCount; m > k + 1; --m)
                        kept[m] = kept[m - 1];
                    kept[k + 1] = farthestIndex;
                    ++keptCount;
                }
                else
                {
                    ++k;
                }
            }
            hull[hullCount++] = j;
            if (swapped)
            {
                // The samples run against the polygon's direction here, so they are appended
                // backwards; the hull has to keep the polygon's winding for both triangulations.
                for (int32_t k = keptCount - 2; k > 0; --k)
                {
                    std::memcpy(points + pointCount * 3, edgePoints + kept[k] * 3, 3 * sizeof(float));
                    hull[hullCount++] = pointCount++;
                }
            }
            else
            {
                for (int32_t k = 1; k < keptCount - 1; ++k)
                {
                    std::memcpy(points + pointCount * 3, edgePoints + kept[k] * 3, 3 * sizeof(float));
                    hull[hullCount++] = pointCount++;
                }
            }
        }
    }
    else
    {
        // Without a sample distance the outline is the polygon itself.
        for (int32_t i = 0; i < cornerCount; ++i)
            hull[hullCount++] = i;
    }

    // Too narrow for useful inner samples: with sampleDist 6, anything under 12 wide keeps its
    // outline triangles. A sampleDist of 0 never enters here, but skips the sampling block below
    // and ends with the same kind of result.
    if (minExtent < sampleDist * 2.0f)
    {
        TriangulateOutline(points, hull, hullCount, cornerCount, tris);
        return;
    }
    TriangulateOutline(points, hull, hullCount, cornerCount, tris);
    // The outline triangles are also the surface against which the first round of samples is
    // measured, so without them there is nothing to refine.
    if (tris.Size() == 0)
    {
        logMessage(context, kBuildLogWarning, "buildPolyDetail: Could not triangulate polygon (%d verts).", pointCount);
        return;
    }

    if (sampleDist > 0.0f)
    {
        float boundsMin[3], boundsMax[3];
        std::memcpy(boundsMin, corners, sizeof(boundsMin));
        std::memcpy(boundsMax, corners, sizeof(boundsMax));
        for (int32_t i = 1; i < cornerCount; ++i)
            for (int axis = 0; axis < 3; ++axis)
            {
                boundsMin[axis] = std::min(boundsMin[axis], corners[i * 3 + axis]);
                boundsMax[axis] = std::max(boundsMax[axis], corners[i * 3 + axis]);
            }
        // Grid lines sit at multiples of sampleDist, not at the polygon's own corner. Bounds 4.5
        // to 13 with sampleDist 3 give x from 1 to 4, that is 3, 6, 9 and 12.
        const int32_t x0 = int32_t(std::floor(boundsMin[0] / sampleDist));
        const int32_t x1 = int32_t(std::ceil(boundsMax[0] / sampleDist));
        const int32_t z0 = int32_t(std::floor(boundsMin[2] / sampleDist));
        const int32_t z1 = int32_t(std::ceil(boundsMax[2] / sampleDist));
        samples.Resize(0);
        for (int32_t z = z0; z < z1; ++z)
            for (int32_t x = x0; x < x1; ++x)
            {
                const float pt[3] = {float(x) * sampleDist, (boundsMax[1] + boundsMin[1]) * 0.5f, float(z) * sampleDist};
                if (SignedDistToPoly(corners, cornerCount, pt) > -sampleDist / 2.0f)
                    continue;
                // Four ints per sample: grid x, height in voxels, grid z, and a flag set once the
                // sample has become a point.
                samples.Push(x);
                samples.Push(SampleHeight(pt[0], pt[1], pt[2], ics, ch, patch));
                samples.Push(z);
                samples.Push(0);
            }
        const int32_t sampleCount = samples.Size() / 4;
        // Each round adds the single worst sample and measures the rest anew, since one point can
        // bring its neighbours within tolerance. A sample is used at most once, which bounds the
        // rounds.
        for (int32_t iteration = 0; iteration < sampleCount && pointCount < kMaxDetailVerts; ++iteration)
        {
            float best[3] = {};
            float bestError = 0.0f;
            int32_t bestIndex = -1;
            for (int32_t i = 0; i < sampleCount; ++i)
            {
                const int32_t* s = samples.Data() + i * 4;
                if (s[3] != 0)
                    continue;
                // The shift of at most a tenth of a cell breaks up the regular grid, whose points
                // often share a circle and make the Delaunay choice ambiguous. The height stays
                // the one read at the unshifted position.
                const float pt[3] = {float(s[0]) * sampleDist + Jitter(i, 0x8da6b343u) * cs * 0.1f, float(s[1]) * ch,
                    float(s[2]) * sampleDist + Jitter(i, 0xd8163841u) * cs * 0.1f};
                const float error = DistToTriangles(pt, points, tris);
                // The sample lies over no triangle. It is not flagged, so it is considered again
                // after the next triangulation.
                if (error < 0.0f)
                    continue;
                if (error > bestError)
                {
                    bestError = error;
                    bestIndex = i;
                    std::memcpy(best, pt, sizeof(best));
                }
            }
            // Ends when the worst remaining sample is within tolerance. Errors of 0.4, 1.3 and 0.2
            // with a limit of 1 insert the second and go round again.
            if (bestIndex == -1 || bestError <= sampleMaxError)
                break;
            samples[bestIndex * 4 + 3] = 1;
            std::memcpy(points + pointCount * 3, best, sizeof(best));
            ++pointCount;
            // The triangulation starts afresh from all points; only the hull is carried over,
            // since inner samples never change it.
            edges.Resize(0);
            tris.Resize(0);
            delaunayHull(context, points, pointCount, hull, hullCount, tris, edges);
        }
    }

    const int32_t triangleCount = tris.Size() / 4;
    // A sound triangulation stays below this: 127 points with three on the hull make 2 × 127 - 2 -
    // 3 = 249 triangles. Anything above the limit is cut from the end in whole triangles.
    if (triangleCount > kMaxDetailTris)
    {
        tris.Resize(kMaxDetailTris * 4);
        logMessage(context, kBuildLogError, "rcBuildPolyMeshDetail: Shrinking triangle count from %d to max %d.", triangleCount,
            kMaxDetailTris);
    }
}
} // namespace NavBuild
