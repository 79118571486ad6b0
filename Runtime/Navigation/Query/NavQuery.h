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
struct SearchNode;
struct TileSlot;
struct TilePolygon;
struct PolyLink;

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
    /// The cost of an area; polygons of tile files may name areas past the table, which cost 1.
    float AreaCost(uint32_t area) const { return area < uint32_t(kNavAreaCount) ? costPerArea[area] : 1.0f; }
};

/// Point flags of a straight path (CornerPath).
constexpr uint8_t kNavCornerStart = 1;
constexpr uint8_t kNavCornerEnd = 2;
/// The point enters an off-mesh connection; its reference is the connection.
constexpr uint8_t kNavCornerConnection = 4;

/// What WalkRay found.
struct RayWalkResult
{
    /// Fraction of the segment covered; 1 when the end was reached.
    float t;
    /// The unit x-z normal of the edge hit (world space), pointing back into the polygon; zero when none.
    Vector3f normal;
    /// Segment length times the area costs of the polygons covered, by the fraction in each.
    float pathCost;
    /// The polygon the ray was in when it stopped.
    NavRef lastRef;
    /// The excluded polygon behind the edge hit, 0 behind a wall; the end polygon when the end was reached.
    NavRef nextRef;
};

/// Whether all three coordinates are finite; queries refuse other positions.
bool NavIsFinite(const Vector3f& point);

/// Whether the x-z point lies inside the outline (crossing test); per edge j (vertex j to j + 1)
/// the squared x-z distance to the point and the parameter of the nearest edge point.
bool PointInOutlineWithEdgeDistances(const Vector3f& point, const Vector3f* vertices, int count, float* outEdgeDistSqr,
    float* outEdgeT);

/// The nearest outline point to a tile-local point: the point itself when inside, else the point
/// on the nearest edge (the first edge on ties), its height taken along that edge.
Vector3f NearestOutlinePoint(const TileSlot& tile, const TilePolygon& polygon, const Vector3f& local, bool& outInside);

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

    // Sliced path search (PathSearch.cpp). One search at a time per query object; the filter must
    // outlive the search. Order: Begin, Step until not Running, Seal or SealPartial, TakeCorridor.
    NavStatus BeginPathSearch(NavRef startRef, NavRef endRef, const Vector3f& startPos, const Vector3f& endPos,
        const NavAreaFilter& filter);
    /// Up to maxIterations node expansions; Running until the goal is taken or the open list empties.
    NavStatus StepPathSearch(int maxIterations, int* outDoneIterations = nullptr);
    /// Turns the chain to the best node (the goal, or the node whose polygon came nearest it) into
    /// the corridor TakeCorridor copies.
    NavStatus SealPathSearch(int* outPathCount);
    /// The same, ending at the last polygon of an existing path that the search reached.
    NavStatus SealPathSearchPartial(const NavRef* existingPath, int existingCount, int* outPathCount);
    /// Copies at most maxPath references of the sealed corridor and clears the search.
    NavStatus TakeCorridor(NavRef* outPath, int* outPathCount, int maxPath);
    /// Whether the last search closed a node for the reference.
    bool WasClosedInSearch(NavRef ref) const;

    // Portals and the straight path (CornerPath.cpp).
    /// The segment two adjacent corridor entries share, in world space.
    NavStatus SharedPortal(NavRef fromRef, NavRef toRef, Vector3f& outLeft, Vector3f& outRight) const;
    /// The corners of the shortest line through the corridor from startPos to endPos, with points
    /// where it enters or leaves off-mesh connections; at most maxPoints of each output.
    NavStatus CornerPath(const Vector3f& startPos, const Vector3f& endPos, const NavRef* path, int pathSize,
        Vector3f* outPoints, uint8_t* outFlags, NavRef* outRefs, int* outCount, int maxPoints) const;

    // Walking the surface (WalkRay.cpp, SlideAlongSurface.cpp), in the start tile's frame; every
    // polygon reached is taken to lie in that tile's surface.
    /// Follows the segment polygon by polygon from the start polygon to the first wall or
    /// excluded polygon; the polygons crossed go to outPath while maxPath allows.
    NavStatus WalkRay(NavRef startRef, const Vector3f& startPos, const Vector3f& endPos, const NavAreaFilter& filter,
        RayWalkResult& outHit, NavRef* outPath, int* outPathCount, int maxPath) const;
    /// Moves from startPos towards endPos within a bounded neighbourhood (the small pool, 48 queued
    /// polygons): the end itself when reached, else the wall point nearest it; the polygons from
    /// the start to the one holding the result go to outVisited.
    NavStatus SlideAlongSurface(NavRef startRef, const Vector3f& startPos, const Vector3f& endPos,
        const NavAreaFilter& filter, Vector3f& outResultPos, NavRef* outVisited, int* outVisitedCount, int maxVisited);

    // The surroundings of an agent (LocalNeighbourhood.cpp, NearestWall.cpp).
    /// The polygons reached by breadth through links whose portals come within radius of the
    /// centre, leaving out any that overlaps one already collected in x-z (stacked floors).
    NavStatus CollectLocalPolys(NavRef startRef, const Vector3f& centerPos, float radius, const NavAreaFilter& filter,
        NavRef* outResultRef, NavRef* outResultParent, int* outResultCount, int maxResult);
    /// The boundary of one polygon as tile-local segments (6 floats each: a, b): walls only, or
    /// with outSegmentRefs also the portals with their neighbour (0 on walls).
    NavStatus PolyBoundarySegments(NavRef ref, const NavAreaFilter& filter, float* outSegments, NavRef* outSegmentRefs,
        int* outSegmentCount, int maxSegments) const;
    /// The nearest wall from the centre by a search pruned to the best distance so far: its
    /// distance (the square root of the largest float when none), point and x-z normal towards
    /// the centre. Uses the main node pool: a sliced path search in progress is abandoned.
    NavStatus NearestWall(NavRef startRef, const Vector3f& centerPos, const NavAreaFilter& filter, float& outHitDistance,
        Vector3f& outHitPos, Vector3f& outHitNormal, uint32_t* outHitFlags);

    const NavMeshTileStore* Store() const { return m_Store; }
    SearchNodePool* MainNodePool() const { return m_MainNodePool; }
    SearchNodePool* LocalNodePool() const { return m_LocalNodePool; }
    SearchOpenList* OpenList() const { return m_OpenQueue; }

private:
    struct PathSearchState
    {
        NavStatus status = 0;
        SearchNode* bestNode = nullptr;
        float bestNodeHeuristic = 0.0f;
        SearchNode* corridorHead = nullptr;
        NavRef startRef = 0;
        NavRef endRef = 0;
        Vector3f startPos;
        Vector3f endPos;
        const NavAreaFilter* filter = nullptr;
    };

    void DestroyPools();
    float CostOfRef(NavRef ref, const NavAreaFilter& filter) const;
    /// `currentPolygon` (with its tile): the current node's polygon when it is one, else null.
    void ExpandPathLink(SearchNode& current, const TileSlot* currentTile, const TilePolygon* currentPolygon,
        float currentCost, NavRef parentRef, const PolyLink& link);
    /// SharedPortal for a link already found: `link` is fromRef's link to toRef.
    NavStatus PortalOfLink(NavRef fromRef, const PolyLink& link, NavRef toRef, Vector3f& outLeft,
        Vector3f& outRight) const;
    /// PortalOfLink for a polygon already resolved, to a neighbour that is a polygon too.
    static NavStatus PolygonPortal(const TileSlot& tile, const TilePolygon& polygon, const PolyLink& link,
        Vector3f& outLeft, Vector3f& outRight);
    int ReverseSearchChain(SearchNode* last);
    NavStatus NearestConnectionEnd(NavRef ref, const Vector3f& point, Vector3f& outClosest) const;

    const NavMeshTileStore* m_Store = nullptr;
    SearchNodePool* m_LocalNodePool = nullptr;
    SearchNodePool* m_MainNodePool = nullptr;
    SearchOpenList* m_OpenQueue = nullptr;
    PathSearchState m_Search;
};

/// A query object in a block of its own under "AI"; null when the block, or for maxNodes above 0
/// the main pool, cannot be made.
NavQuery* NewNavQuery(const NavMeshTileStore* store, int maxNodes);
/// Destroys a query of NewNavQuery and clears the pointer; null is left alone.
void DeleteNavQuery(NavQuery*& query);

/// World to tile-local and back, skipped for tiles without a transform.
Vector3f NavTileLocalPoint(const TileSlot& tile, const Vector3f& world);
Vector3f NavTileWorldPoint(const TileSlot& tile, const Vector3f& local);
