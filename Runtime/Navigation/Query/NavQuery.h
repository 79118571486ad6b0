#pragma once
// A query object bound to one tile store: it owns the search node pools and the open list (made
// once, so queries allocate nothing) and answers the spatial and surface queries of agents, path
// requests and raycasts. One thread at a time per object; several objects may read one store.
#include <cstdint>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Navigation/Tiles/NavStatus.h"

class NavMeshTileStore;
class SearchNodePool;
class SearchOpenList;
struct TileSlot;
struct TilePolygon;

constexpr int kNavAreaCount = 32;

struct NavAreaFilter
{
    float costPerArea[kNavAreaCount];
    /// A polygon passes when its flags share a bit with this mask.
    uint32_t requiredFlags;
    /// Only surfaces built for this agent type are searched (-1: every surface).
    int32_t agentTypeID;

    NavAreaFilter();
    bool Passes(uint32_t flags) const { return (flags & requiredFlags) != 0; }
};

/// Whether the x-z point lies inside the outline (crossing test); per edge j (vertex j to j + 1)
/// the squared x-z distance to the point and the parameter of the nearest edge point.
bool PointInOutlineWithEdgeDistances(const Vector3f& point, const Vector3f* vertices, int count, float* outEdgeDistSqr,
    float* outEdgeT);

/// The detail height at a tile-local x-z point from the first detail triangle of the polygon that
/// holds it; false when none does.
bool DetailHeightInTriangles(const TileSlot& tile, int polygon, const Vector3f& localPoint, float& outHeight);
/// The height of the nearest detail triangle edge; the largest float when the polygon has none.
float DetailHeightFromNearestEdge(const TileSlot& tile, int polygon, const Vector3f& localPoint);

class NavQuery
{
public:
    NavQuery(const NavMeshTileStore* store, int maxNodes);
    ~NavQuery();
    NavQuery(const NavQuery&) = delete;
    NavQuery& operator=(const NavQuery&) = delete;

    /// Binds the store and makes the small pool (64 nodes, 32 buckets) and, for maxNodes above 0,
    /// the main pool (buckets: the next power of two of maxNodes / 4, at least 1) and the open
    /// list. NoMemory when one cannot be made; BadArgument for maxNodes outside 0..65534.
    NavStatus Init(const NavMeshTileStore* store, int maxNodes);

    /// The polygon over which the centre lies (when its surface point is inside the box), else the
    /// nearest other one inside the box; nearestRef 0 when none passes the filter.
    void NearestPoly(const Vector3f& center, const Vector3f& halfExtents, const NavAreaFilter& filter,
        NavRef* outNearestRef, Vector3f* outNearestPoint) const;
    /// References of the polygons in the box that pass the filter, at most maxCount.
    void CollectPolysInBox(const Vector3f& center, const Vector3f& halfExtents, const NavAreaFilter& filter,
        NavRef* outRefs, int* outCount, int maxCount) const;

    // Surface geometry: world coordinates in and out, through the tile's placement.
    NavStatus SurfaceHeightLocal(NavRef ref, const Vector3f& localPoint, float& outHeight) const;
    NavStatus NearestPointOnPoly(NavRef ref, const Vector3f& point, Vector3f& outClosest) const;
    NavStatus NearestPointOnOutline(NavRef ref, const Vector3f& point, Vector3f& outClosest) const;
    NavStatus DropPointOntoPoly(Vector3f& outProjected, NavRef ref, const Vector3f& point) const;
    NavStatus PolyUpAxis(NavRef ref, Vector3f& outUp) const;

    const NavMeshTileStore* Store() const { return m_Store; }
    SearchNodePool* MainNodePool() const { return m_MainNodePool; }
    SearchNodePool* LocalNodePool() const { return m_LocalNodePool; }
    SearchOpenList* OpenList() const { return m_OpenQueue; }

private:
    void DestroyPools();
    NavStatus NearestConnectionEnd(NavRef ref, const Vector3f& point, Vector3f& outClosest) const;

    const NavMeshTileStore* m_Store = nullptr;
    SearchNodePool* m_LocalNodePool = nullptr;
    SearchNodePool* m_MainNodePool = nullptr;
    SearchOpenList* m_OpenQueue = nullptr;
};

/// World to tile-local and back, skipped for tiles without a transform.
Vector3f NavTileLocalPoint(const TileSlot& tile, const Vector3f& world);
Vector3f NavTileWorldPoint(const TileSlot& tile, const Vector3f& local);
