#pragma once
// The navigation runtime's crowd: a pool of agents and a pool of dynamic obstacles moving together
// over one tile store. Components name their agents and obstacles by CrowdHandle only; every
// operation taking a handle does nothing and answers 0, null, false or a zero vector for a handle
// that does not resolve. Main thread only, never while the crowd's update jobs run. Slots are
// reused last-freed first; pools start at the size Initialize asks for and double when full.
#include <cstdint>
#include <functional>
#include <set>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Navigation/Crowd/CrowdAgent.h"
#include "Runtime/Navigation/Crowd/CrowdHandle.h"
#include "Runtime/Navigation/Crowd/CrowdObstacle.h"
#include "Runtime/Navigation/Crowd/ObstacleAvoidanceParams.h"
#include "Runtime/Navigation/Crowd/ObstacleAvoidanceQuery.h"
#include "Runtime/Navigation/Crowd/ProximityGrid.h"
#include "Runtime/Navigation/Crowd/PathQueue.h"
#include "Runtime/Navigation/Query/NavQuery.h"

class HeightMeshQuery;
class NavMeshTileStore;

/// One query object per update job, the first also serving main-thread moves.
constexpr int kCrowdJobQueryCount = 16;
constexpr int kCrowdJobQueryNodes = 500;
/// The main query never gets more nodes than this, whatever InitQueries is given.
constexpr int kCrowdMainQueryMaxNodes = 512;
/// Polygons fetched from the path queue per chunk, and the path buffer's growth step.
constexpr int kCrowdPathChunk = 32;
/// The update runs its per-agent steps in at most this many jobs, one per 10 agents.
constexpr int kCrowdMaxJobs = 16;

/// Jobs of one update batch: 1 without workers, else one per 10 agents, at most 16 and at most
/// 4 per thread.
int CrowdUpdateJobCount(int workerCount, int agentCount);
/// Consecutive runs of the active list: job k takes r / (jobs - k) of the r agents left.
void SplitCrowdJobRuns(int agentCount, int jobCount, int outCounts[kCrowdMaxJobs]);

/// What another agent's jobs may read of an agent while its own job changes it: its position and
/// velocity as they were when the batch began.
struct CrowdAgentSnapshot
{
    Vector3f position;
    Vector3f velocity;
};

class CrowdManager
{
public:
    CrowdManager();
    ~CrowdManager();
    CrowdManager(const CrowdManager&) = delete;
    CrowdManager& operator=(const CrowdManager&) = delete;

    /// Purges everything and makes room for maxAgents agents and as many obstacles, with the
    /// default avoidance records and the default filter (every cost 1, any area, any agent type).
    bool Initialize(int maxAgents);
    /// The path queue (maxNodes nodes), the main query (at most 512 nodes) and the job queries over
    /// the store; false when one cannot be made, keeping what was replaced so far.
    bool InitQueries(const NavMeshTileStore* store, const HeightMeshQuery* heightQuery, int maxNodes);
    /// Empties every agent's corridor and drops the queries and the store; the pools keep their slots.
    void Purge();

    /// index 0..4; false for any other.
    bool SetObstacleAvoidanceParams(int index, const ObstacleAvoidanceParams& params);
    bool GetObstacleAvoidanceParams(int index, ObstacleAvoidanceParams& outParams) const;

    /// An agent on the polygon nearest the position (within 20, 15, 20 radii), or 0 when there is
    /// no store, no polygon there or no room.
    CrowdHandle AddAgent(const Vector3f& position, uint32_t areaMask, int32_t agentTypeID,
        const CrowdAgentParams& params);
    void RemoveAgent(CrowdHandle handle);
    CrowdAgent* GetAgent(CrowdHandle handle);
    const CrowdAgent* GetAgent(CrowdHandle handle) const;
    CrowdHandle GetAgentHandle(const CrowdAgent& agent) const;

    void UpdateAgentParameters(CrowdHandle handle, const CrowdAgentParams& params);
    /// A new agent type places the agent again; otherwise a new mask makes the path stale.
    void UpdateAgentFilter(CrowdHandle handle, uint32_t areaMask, int32_t agentTypeID);
    const NavAreaFilter* GetAgentFilter(CrowdHandle handle) const;
    /// A cost that differs makes the path stale.
    void SetAgentAreaCost(CrowdHandle handle, int area, float cost);
    /// Copies min(count, 32) costs; the path stays as it is.
    void SetAgentAreaCosts(CrowdHandle handle, const float* costs, int count);
    /// The default filter's and every agent's cost; agents whose cost changed get a stale path.
    void SetAreaCost(int area, float cost);
    const NavAreaFilter& DefaultFilter() const { return m_DefaultFilter; }

    /// Queues a path search towards the polygon nearest the position, at most one per agent
    /// before the search starts; false when no polygon is near it.
    bool RequestMoveTarget(CrowdHandle handle, const Vector3f& position);
    void SetAgentStopped(CrowdHandle handle, bool stopped);
    bool IsAgentStopped(CrowdHandle handle) const;
    void SetAgentVelocity(CrowdHandle handle, const Vector3f& velocity);
    /// On a link its end; without corners the corridor target; else the first corner.
    Vector3f GetSteeringTarget(CrowdHandle handle) const;
    /// The requested point while a request is pending, else the corridor target.
    Vector3f GetDestination(CrowdHandle handle) const;
    const OffMeshLinkTraversal* GetOffMeshLinkTraversal(CrowdHandle handle) const;
    /// Corners, more than one corridor polygon, or a link being crossed.
    bool HasPath(CrowdHandle handle) const;
    /// The last update's value when known, +infinity on a link, else measured now along the
    /// corners ahead (+infinity when they are not all known).
    float GetRemainingDistance(CrowdHandle handle) const;
    /// The surface up of the link being crossed or of the first corridor polygon; (0, 1, 0) without.
    Vector3f GetAgentUpVector(CrowdHandle handle) const;
    /// Overwrites the link reference alone.
    void SetAgentOffMeshLinkRef(CrowdHandle handle, NavRef link);
    /// Leaves the link being crossed, at its far end.
    void CompleteOffMeshLink(CrowdHandle handle);
    /// Leaves the link being crossed; with warp at its far end, else where the agent is.
    void CompleteOffMeshLink(CrowdAgent& agent, bool warp);
    /// Drops the path and target: the agent stands idle where it is.
    void ResetAgentPath(CrowdHandle handle);
    /// A path found elsewhere: taken from the agent's polygon on when it holds it (or joins it
    /// by moving along it), else the agent stands idle.
    void SetAgentPath(CrowdHandle handle, const Vector3f& start, const Vector3f& end, const NavRef* polygons,
        int count, bool partial);
    /// Moves the agent along the surface towards the position (on a link: straight there).
    /// Job query 0 serves the main thread; the transform jobs pass their own.
    void MoveAgent(CrowdHandle handle, const Vector3f& position, int jobQueryIndex = 0);
    void SetAgentPathStale(CrowdAgent& agent);

    bool IsOffMeshLinkOccupied(NavRef link) const { return m_OccupiedLinks.count(link) != 0; }
    void OccupyOffMeshLink(NavRef link) { m_OccupiedLinks.insert(link); }

    /// A capsule obstacle at the origin, or 0 when the pool cannot grow.
    CrowdHandle AddObstacle();
    void RemoveObstacle(CrowdHandle handle);
    CrowdObstacle* GetObstacle(CrowdHandle handle);
    void SetObstaclePositionAndVelocity(CrowdHandle handle, const Vector3f& position, const Vector3f& velocity);
    void SetObstacleCapsule(CrowdHandle handle, const Vector3f& size, const Vector3f& xAxis, const Vector3f& yAxis,
        const Vector3f& zAxis);
    void SetObstacleBox(CrowdHandle handle, const Vector3f& size, const Vector3f& xAxis, const Vector3f& yAxis,
        const Vector3f& zAxis);

    /// One step of every active agent: corridor repair, path requests, steering, avoidance,
    /// integration, collision resolution, links, in job batches between main-thread steps.
    void Update(float timeStep);

    int AgentCapacity() const { return int(m_Agents.size()); }
    int ObstacleCapacity() const { return int(m_Obstacles.size()); }
    /// Agent indices waiting for, or in, a path search; the first is searched first.
    const uint32_t* RequestQueue() const { return m_RequestQueue.data(); }
    int RequestQueueCount() const { return m_RequestQueueCount; }
    PathQueue& GetPathQueue() { return m_PathQueue; }
    PathQueueRequestId CurrentRequestId() const { return m_CurrentRequestId; }
    const NavQuery* MainQuery() const { return m_MainQuery; }
    NavQuery* JobQuery(int index) const { return m_JobQueries[index]; }
    const NavMeshTileStore* TileStore() const { return m_TileStore; }
    int PathBufferCapacity() const { return int(m_PathBuffer.size()); }
    const ProximityGrid& Grid() const { return m_Grid; }
    /// Jobs of the last update's batches.
    int LastJobCount() const { return m_JobCount; }
    int LastJobRunCount(int job) const { return m_JobRunCounts[job]; }

    float avoidancePredictionTime = 2.0f;
    int32_t pathfindingIterationsPerFrame = 100;

private:
    int ResolveAgent(CrowdHandle handle) const;
    int ResolveObstacle(CrowdHandle handle) const;
    bool GrowAgentPool(int capacity);
    bool GrowObstaclePool(int capacity);
    /// The nearest polygon within the agent search box of a radius, its height corrected.
    NavRef NearestAgentPolygon(const Vector3f& position, float radius, const NavAreaFilter& filter,
        Vector3f& outPoint) const;
    void RemoveQueuedRequest(int agentIndex);
    void SetObstacleShape(CrowdHandle handle, uint32_t shape, const Vector3f& size, const Vector3f& xAxis,
        const Vector3f& yAxis, const Vector3f& zAxis);
    void ReleaseLink(OffMeshLinkTraversal& traversal);
    /// Corridor reset to the polygon (the one the agent stood on) at the position, no corners, idle.
    void StandIdle(CrowdAgent& agent, NavRef polygon);
    void DestroyQueries();
    bool RecreateGrid();

    // The update (CrowdUpdate.cpp): main-thread steps and the per-job bodies of the batches.
    struct BatchContext;
    using BatchStep = void (CrowdManager::*)(int job, const uint32_t* agents, int count, float timeStep);
    static void RunBatchJob(void* userData, uint32_t job);
    void RunBatch(BatchStep step, float timeStep);
    void TakeSnapshot();
    void RepairCorridorsJob(int job, const uint32_t* agents, int count, float timeStep);
    void RequestRepaths();
    void ProcessPathRequests();
    void OptimizeOneCorridor(float timeStep);
    void UpdateProximityGrid();
    void NeighboursJob(int job, const uint32_t* agents, int count, float timeStep);
    void CollectNeighbourObstacles(uint32_t agentIndex);
    void SteeringJob(int job, const uint32_t* agents, int count, float timeStep);
    void AvoidanceJob(int job, const uint32_t* agents, int count, float timeStep);
    void BuildAvoidanceQuery(ObstacleAvoidanceQuery& query, uint32_t agentIndex) const;
    void ResolveCollisions();
    void MoveJob(int job, const uint32_t* agents, int count, float timeStep);
    void EnterOffMeshLinks(float timeStep);
    void CrossOffMeshLinks(float timeStep);
    void ActualVelocityJob(int job, const uint32_t* agents, int count, float timeStep);
    /// The rotation of the tile under the polygon; identity without one.
    Quaternionf SurfaceRotation(NavRef polygon) const;
    void UpdateCorners(CrowdAgent& agent, const NavQuery& query);

    dynamic_array<CrowdAgent> m_Agents{kMemAI};
    dynamic_array<OffMeshLinkTraversal> m_Traversals{kMemAI};
    dynamic_array<NavAreaFilter> m_Filters{kMemAI};
    /// Equal to the capacity while every slot is in use.
    uint32_t m_AgentFreeHead = 0;
    /// Rebuilt by every update, in slot order.
    dynamic_array<uint32_t> m_ActiveAgents{kMemAI};
    int m_ActiveAgentCount = 0;

    dynamic_array<CrowdObstacle> m_Obstacles{kMemAI};
    uint32_t m_ObstacleFreeHead = 0;
    dynamic_array<uint32_t> m_ActiveObstacles{kMemAI};
    int m_ActiveObstacleCount = 0;

    NavAreaFilter m_DefaultFilter;
    dynamic_array<uint32_t> m_RequestQueue{kMemAI};
    int m_RequestQueueCount = 0;
    PathQueueRequestId m_CurrentRequestId = 0;
    PathQueue m_PathQueue;
    dynamic_array<NavRef> m_PathBuffer{kMemAI};

    ObstacleAvoidanceParams m_AvoidanceParams[kCrowdAvoidanceRecordCount];
    std::set<NavRef, std::less<NavRef>, stl_allocator<NavRef, kMemAI>> m_OccupiedLinks;

    const NavMeshTileStore* m_TileStore = nullptr;
    const HeightMeshQuery* m_HeightQuery = nullptr;
    NavQuery* m_MainQuery = nullptr;
    NavQuery* m_JobQueries[kCrowdJobQueryCount] = {};

    ProximityGrid m_Grid;
    /// One per job, made with the pools.
    dynamic_array<ObstacleAvoidanceQuery> m_AvoidanceQueries{kMemAI};
    dynamic_array<CrowdAgentSnapshot> m_Snapshot{kMemAI};
    int m_JobCount = 0;
    int m_JobRunCounts[kCrowdMaxJobs] = {};
};

/// Qualities 1 to 4 (the agent component's "avoidanceQuality"): copies of record 0 sampling
/// (divisions, rings, depth) = (5, 2, 1), (5, 2, 2), (7, 2, 3) and (7, 3, 3). The navigation
/// manager sets them once the crowd is initialised.
void SetCrowdAvoidanceQualityLevels(CrowdManager& crowd);
