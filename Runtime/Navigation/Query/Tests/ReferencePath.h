#pragma once
// The tests' own shortest path over a tile store, written apart from the engine's search and
// corner path so that the two can be held against each other: Dijkstra over the polygon graph with
// its nodes at points of the portals (their midpoints, or points from end to end, which finds the
// corridor round the right corners where midpoints mislead), then the classic funnel through the
// corridor's portals.
//
//     const std::vector<Vector3f> path = ReferenceShortestPath(store, startRef, endRef, start, end);
//     const float length = ReferencePathLength(path);
#include <functional>
#include <vector>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Navigation/Tiles/NavStatus.h"

class NavMeshTileStore;

/// The segment two polygons share, left and right as seen from the first.
struct ReferencePortal
{
    Vector3f left, right;
};

/// Twice the signed area of the triangle in the xz plane.
float ReferenceTriArea2D(const Vector3f& a, const Vector3f& b, const Vector3f& c);

/// The funnel from start to end through the portals (start and end included).
std::vector<Vector3f> ReferenceFunnel(const Vector3f& start, const Vector3f& end, std::vector<ReferencePortal> portals);

/// Without repeated points and points on the straight line between their neighbours: funnels
/// differ in whether they report a corner at a portal end that the line only touches.
std::vector<Vector3f> WithoutStraightPoints(const std::vector<Vector3f>& points);

float ReferencePathLength(const std::vector<Vector3f>& points);

/// The segment two polygons share, from their outlines alone; false when they share none.
bool ReferenceGeometricPortal(const NavMeshTileStore& store, NavRef from, NavRef to, ReferencePortal& out);

/// The graph the reference searches: the store's polygon links, each leg at the cost per metre of
/// the polygon it crosses, through the portals `portalBetween` answers.
struct ReferenceGraph
{
    const NavMeshTileStore* store = nullptr;
    std::function<float(NavRef)> costOf = [](NavRef) { return 1.0f; };
    /// Points of each portal a search node may sit at: 1 the midpoint, n > 1 n points evenly
    /// spaced from end to end (the corner a shortest path turns round is a portal end).
    int portalSamples = 1;
    /// Geometric portals when empty.
    std::function<bool(NavRef, NavRef, ReferencePortal&)> portalBetween;

    bool Portal(NavRef from, NavRef to, ReferencePortal& out) const;
};

/// The cheapest corridor from start to end through the portals' sample points; empty when end is
/// not reached.
std::vector<NavRef> ReferenceCorridor(const ReferenceGraph& graph, NavRef start, NavRef end, const Vector3f& startPos,
    const Vector3f& endPos);

/// The portals along a corridor; false when two neighbours share none.
bool ReferencePortals(const ReferenceGraph& graph, const std::vector<NavRef>& corridor,
    std::vector<ReferencePortal>& out);

/// The corridor's cost measured from start through each portal's midpoint to end.
float ReferenceMidpointCost(const ReferenceGraph& graph, const std::vector<NavRef>& corridor, const Vector3f& start,
    const Vector3f& end);

/// Unit costs, geometric portals and nine points a portal: the funnel through the cheapest
/// corridor, empty when end cannot be reached.
std::vector<Vector3f> ReferenceShortestPath(const NavMeshTileStore& store, NavRef startRef, NavRef endRef,
    const Vector3f& start, const Vector3f& end);
