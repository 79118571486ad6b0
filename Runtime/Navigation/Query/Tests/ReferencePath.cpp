/*
 * Works out paths by plain, slow means, without using NavQuery, so that its results can serve as a
 * yardstick. ReferenceShortestPath chains the stages: a Dijkstra search over the store's links
 * picks a corridor, each neighbouring pair of polygons gives a portal, and a funnel pulls the path
 * tight through those portals. The other functions measure or tidy such paths. Sidedness and
 * overlap are judged in the XZ plane, while lengths and costs include height. An unreachable goal
 * or a missing portal yields an empty path.
 */
#include "Runtime/Navigation/Query/Tests/ReferencePath.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <queue>
#include <utility>

#include "Runtime/Navigation/Tiles/NavMeshTileFormat.h"
#include "Runtime/Navigation/Tiles/NavMeshTileStore.h"

namespace
{
bool SamePointXZ(const Vector3f& a, const Vector3f& b)
{
    return std::fabs(a.x - b.x) < 1e-6f && std::fabs(a.z - b.z) < 1e-6f;
}
// True for a point on the portal, both ends included, with height ignored.
bool OnSegmentXZ(const Vector3f& p, const ReferencePortal& portal)
{
    const Vector3f d = portal.right - portal.left;
    const float lengthSqr = d.x * d.x + d.z * d.z;
    // A portal without width has no direction to project on, and the division below would be by
    // zero.
    if (lengthSqr <= 0.0f)
        return SamePointXZ(p, portal.left);
    const float area = (p.x - portal.left.x) * d.z - (p.z - portal.left.z) * d.x;
    const float t = ((p.x - portal.left.x) * d.x + (p.z - portal.left.z) * d.z) / lengthSqr;
    // area is the point's distance from the line times the segment's length, so scaling the bound
    // by the length allows 1e-5 m at any size: a 2 m portal permits an area of 2e-5.
    return std::fabs(area) <= 1e-5f * std::sqrt(lengthSqr) && t >= 0.0f && t <= 1.0f;
}
} // namespace

// Twice the signed area of the triangle in XZ; the sign tells the side. With a = (0, 0) and b =
// (0, 1), a point c = (1, 0) gives +1 and (-1, 0) gives -1. The funnel takes the positive side as
// right.
float ReferenceTriArea2D(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    return (c.x - a.x) * (b.z - a.z) - (b.x - a.x) * (c.z - a.z);
}

// Takes the portals by value because it trims and extends them. Example in (x, z): start (0, 0),
// one portal from (-1, 1) to (1, 1), end (5, 1.5). The portal sets both sides; the end then lies
// 3.5 to the right of the right side, so (1, 1) becomes a corner and the result is (0, 0), (1, 1),
// (5, 1.5).
std::vector<Vector3f> ReferenceFunnel(const Vector3f& start, const Vector3f& end, std::vector<ReferencePortal> portals)
{
    // A start or end on a portal's segment (a point on a polygon edge) would open the funnel flat
    // and turn it at the portal's end: such portals bound nothing.
    while (!portals.empty() && OnSegmentXZ(start, portals.front()))
        portals.erase(portals.begin());
    while (!portals.empty() && OnSegmentXZ(end, portals.back()))
        portals.pop_back();
    // The end joins as a portal of zero width, so the loop tests it against both sides like the
    // others.
    portals.push_back({end, end});
    std::vector<Vector3f> points{start};
    Vector3f apex = start, left = start, right = start;
    int apexIndex = 0, leftIndex = 0, rightIndex = 0;
    for (int i = 0; i < int(portals.size()); ++i)
    {
        const Vector3f& pl = portals[size_t(i)].left;
        const Vector3f& pr = portals[size_t(i)].right;
        if (ReferenceTriArea2D(apex, right, pr) <= 0.0f)
        {
            // A side that still sits on the apex has no direction yet and takes any point.
            // Otherwise the right side may move inwards only while it stays right of the left
            // side.
            if (SamePointXZ(apex, right) || ReferenceTriArea2D(apex, left, pr) > 0.0f)
            {
                right = pr;
                rightIndex = i;
            }
            else
            {
                // The right side has crossed the left one, so the path must bend at the left
                // point. Both sides collapse onto it and the scan restarts at the portal after the
                // one that supplied it, since later portals were judged from the old apex.
                points.push_back(left);
                apex = right = left;
                apexIndex = rightIndex = leftIndex;
                i = apexIndex;
                continue;
            }
        }
        if (ReferenceTriArea2D(apex, left, pl) >= 0.0f)
        {
            if (SamePointXZ(apex, left) || ReferenceTriArea2D(apex, right, pl) < 0.0f)
            {
                left = pl;
                leftIndex = i;
            }
            else
            {
                points.push_back(right);
                apex = left = right;
                apexIndex = leftIndex = rightIndex;
                i = apexIndex;
                continue;
            }
        }
    }
    // The size test keeps at least two points in the result even when start and end coincide.
    if (!SamePointXZ(points.back(), end) || points.size() == 1)
        points.push_back(end);
    return points;
}

// Makes two paths comparable by removing repeated points and corners that do not turn. (0, 0), (1,
// 0), (2, 0), (2, 1) becomes (0, 0), (2, 0), (2, 1). The turn is measured in XZ only, so a point
// where just the slope changes is dropped as well.
std::vector<Vector3f> WithoutStraightPoints(const std::vector<Vector3f>& points)
{
    std::vector<Vector3f> out;
    for (const Vector3f& p : points)
    {
        if (!out.empty() && Magnitude(p - out.back()) <= 1e-5f)
            continue;
        while (out.size() >= 2)
        {
            const Vector3f& a = out[out.size() - 2];
            const Vector3f& b = out.back();
            // A path that doubles back is also collinear, but its turning point must stay: going
            // 0, 2, 1 along a line gives 2 * -1 = -2, so the 2 is kept.
            const bool between = Dot(b - a, p - b) > 0.0f;
            if (!between || std::fabs(ReferenceTriArea2D(a, b, p)) > 1e-5f * Magnitude(p - a))
                break;
            out.pop_back();
        }
        out.push_back(p);
    }
    return out;
}

float ReferencePathLength(const std::vector<Vector3f>& points)
{
    float length = 0.0f;
    // Starting at 1 gives length 0 for an empty list or a single point.
    for (size_t i = 1; i < points.size(); ++i)
        length += Magnitude(points[i] - points[i - 1]);
    return length;
}

// Finds the stretch two polygons share by comparing each pair of edges, which also covers edges
// that overlap only in part. The portal's left is the end that comes first in the outline of from,
// so swapping from and to swaps the sides. out is untouched when false is returned.
bool ReferenceGeometricPortal(const NavMeshTileStore& store, NavRef from, NavRef to, ReferencePortal& out)
{
    Vector3f a[kNavMaxPolyVertices], b[kNavMaxPolyVertices];
    const int na = store.PolyOutline(from, a, nullptr, 0);
    const int nb = store.PolyOutline(to, b, nullptr, 0);
    for (int j = 0; j < na; ++j)
    {
        const Vector3f& a0 = a[j];
        const Vector3f& a1 = a[(j + 1) % na];
        const Vector3f d = a1 - a0;
        const float lengthSqr = d.x * d.x + d.z * d.z;
        for (int k = 0; k < nb; ++k)
        {
            const Vector3f& b0 = b[k];
            const Vector3f& b1 = b[(k + 1) % nb];
            if (std::fabs(ReferenceTriArea2D(a0, a1, b0)) > 1e-4f || std::fabs(ReferenceTriArea2D(a0, a1, b1)) > 1e-4f)
                continue;
            const float t0 = ((b0.x - a0.x) * d.x + (b0.z - a0.z) * d.z) / lengthSqr;
            const float t1 = ((b1.x - a0.x) * d.x + (b1.z - a0.z) * d.z) / lengthSqr;
            // Neighbours may run along the shared edge in opposite directions, hence the min and
            // max. If b covers 1.5 down to 0.5 of edge a, the portal is 0.5 to 1.
            const float low = std::max(0.0f, std::min(t0, t1));
            const float high = std::min(1.0f, std::max(t0, t1));
            // Polygons that meet only at a corner overlap by nothing and are not joined.
            if (high - low <= 1e-4f)
                continue;
            out = {a0 + d * low, a0 + d * high};
            return true;
        }
    }
    return false;
}

// A portalBetween function, when set, replaces the geometric test entirely; its false also means
// there is no way through.
bool ReferenceGraph::Portal(NavRef from, NavRef to, ReferencePortal& out) const
{
    return portalBetween ? portalBetween(from, to, out) : ReferenceGeometricPortal(*store, from, to, out);
}

// Dijkstra's search without a heuristic. Each polygon can have one label per sample point of its
// entry portal, so a costlier way in at a better spot is not thrown away. Returns the polygons
// from start to end, just one if they are the same, or nothing if the end is out of reach.
std::vector<NavRef> ReferenceCorridor(const ReferenceGraph& graph, NavRef start, NavRef end, const Vector3f& startPos,
    const Vector3f& endPos)
{
    // A node is a polygon entered at one sample point of its entry portal (-1: the start).
    using Key = std::pair<NavRef, int>;
    struct Label
    {
        float cost;
        Vector3f position;
        Key parent;
        bool done;
    };
    // One sample means the portal's midpoint; nine give t = 0, 0.125 and so on up to 1. The lower
    // bound of 1 keeps the search able to leave the start.
    const int samples = std::max(1, graph.portalSamples);
    std::map<Key, Label> labels;
    using Item = std::pair<float, Key>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> open;
    const Key first{start, -1};
    labels[first] = {0.0f, startPos, Key{0, -1}, false};
    open.push({0.0f, first});
    Key reached{0, -1};
    while (!open.empty())
    {
        const auto [cost, key] = open.top();
        open.pop();
        // This reference stays valid while labels are added below, because std::map does not move
        // its elements.
        Label& label = labels[key];
        // A cheaper label is pushed again instead of updated in the queue, so outdated entries
        // turn up here and are skipped.
        if (label.done || cost > label.cost)
            continue;
        label.done = true;
        const NavRef ref = key.first;
        if (ref == end)
        {
            reached = key;
            break;
        }
        for (const PolyLink* link = graph.store->LinkHeadOf(ref); link != nullptr;
             link = graph.store->LinkAt(link->nextLink))
        {
            const NavRef next = link->target;
            if (next == 0)
                continue;
            ReferencePortal portal;
            if (!graph.Portal(ref, next, portal))
                continue;
            for (int k = 0; k < samples; ++k)
            {
                const float t = samples == 1 ? 0.5f : float(k) / float(samples - 1);
                const Vector3f at = portal.left + (portal.right - portal.left) * t;
                float nextCost = label.cost + Magnitude(at - label.position) * graph.costOf(ref);
                // The last leg is charged on entering the goal, so the first goal label taken from
                // the queue is already the cheapest complete route.
                if (next == end)
                    nextCost += Magnitude(endPos - at) * graph.costOf(next);
                const Key nextKey{next, k};
                auto found = labels.find(nextKey);
                if (found != labels.end() && (found->second.done || found->second.cost <= nextCost))
                    continue;
                labels[nextKey] = {nextCost, at, key, false};
                open.push({nextCost, nextKey});
            }
        }
    }
    std::vector<NavRef> corridor;
    if (reached.first == 0)
        return corridor;
    // Follows the parents back to the key with reference 0, which marks the start's missing
    // parent.
    for (Key at = reached; at.first != 0; at = labels[at].parent)
        corridor.insert(corridor.begin(), at.first);
    return corridor;
}

// n polygons give n - 1 portals, and a single one gives none and true. On false, out holds the
// portals found before the gap.
bool ReferencePortals(const ReferenceGraph& graph, const std::vector<NavRef>& corridor,
    std::vector<ReferencePortal>& out)
{
    out.clear();
    for (size_t i = 1; i < corridor.size(); ++i)
    {
        ReferencePortal portal;
        if (!graph.Portal(corridor[i - 1], corridor[i], portal))
            return false;
        out.push_back(portal);
    }
    return true;
}

// Prices a corridor as if walked through its portal midpoints, each leg at the cost of the polygon
// being left. The corridor must hold at least one polygon. A missing portal gives infinity, so
// such a corridor loses any comparison.
float ReferenceMidpointCost(const ReferenceGraph& graph, const std::vector<NavRef>& corridor, const Vector3f& start,
    const Vector3f& end)
{
    float cost = 0.0f;
    Vector3f at = start;
    for (size_t i = 1; i < corridor.size(); ++i)
    {
        ReferencePortal portal;
        if (!graph.Portal(corridor[i - 1], corridor[i], portal))
            return std::numeric_limits<float>::infinity();
        const Vector3f mid = (portal.left + portal.right) * 0.5f;
        cost += Magnitude(mid - at) * graph.costOf(corridor[i - 1]);
        at = mid;
    }
    return cost + Magnitude(end - at) * graph.costOf(corridor.back());
}

std::vector<Vector3f> ReferenceShortestPath(const NavMeshTileStore& store, NavRef startRef, NavRef endRef,
    const Vector3f& start, const Vector3f& end)
{
    ReferenceGraph graph;
    graph.store = &store;
    // The samples only decide which corridor is chosen; the funnel then places the corners exactly
    // on the portal ends, not on sample points.
    graph.portalSamples = 9;
    const std::vector<NavRef> corridor = ReferenceCorridor(graph, startRef, endRef, start, end);
    std::vector<ReferencePortal> portals;
    if (corridor.empty() || !ReferencePortals(graph, corridor, portals))
        return {};
    return ReferenceFunnel(start, end, portals);
}
