/*
 * Keeps the crowd's agents and obstacles in pools of slots that callers reach through versioned
 * handles, and carries out what is asked of them. Initialize sizes the pools, InitQueries then
 * ties them to a tile store, and no agent can be added before that. A move target normally becomes
 * an entry in the request queue; a path lives in the agent's corridor, from which corners,
 * destination and distance are read. An agent's slot, filter and link traversal share one index,
 * and free slots are chained through a field of the slot itself.
 */
#include "Runtime/Navigation/Crowd/CrowdManager.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "Runtime/Navigation/Carving/ObstacleShapeGeometry.h"
#include "Runtime/Navigation/Data/HeightMeshQuery.h"
#include "Runtime/Navigation/Tiles/NavMeshTileStore.h"

namespace
{
// The box around an agent in which it, and its targets, are looked for on the mesh.
Vector3f CrowdAgentSearchExtents(float radius)
{
    // The box grows with the agent: radius 0.5 gives (10, 7.5, 10), and radius 0 gives a box
    // without size.
    return Vector3f(20.0f * radius, 15.0f * radius, 20.0f * radius);
}

// Parameters come from scripts and scene files: NaN becomes 0 and every length, speed and rate
// stays within [0, 1e15], so no step of the update turns them into a NaN or infinite position.
float SaneCrowdParam(float value)
{
    // Written as a negated comparison because NaN fails each comparison: NaN, 0 and -3 all end
    // here as 0, where "value <= 0" would let NaN through. Infinity goes on to the next line and
    // becomes 1e15.
    if (!(value > 0.0f))
        return 0.0f;
    return value < 1e15f ? value : 1e15f;
}

CrowdAgentParams SaneCrowdAgentParams(const CrowdAgentParams& params)
{
    // Copying first carries priority, updateFlags and obstacleAvoidanceType over unchanged; the
    // float fields are then replaced one by one, so a new float parameter needs its own line here.
    CrowdAgentParams sane = params;
    sane.radius = SaneCrowdParam(params.radius);
    sane.height = SaneCrowdParam(params.height);
    sane.acceleration = SaneCrowdParam(params.acceleration);
    sane.speed = SaneCrowdParam(params.speed);
    sane.stoppingDistance = SaneCrowdParam(params.stoppingDistance);
    return sane;
}

// Brings a slot to rest without touching its position, corridor or flags. It zeroes
// neighbourCount, which in a free slot is the link to the next free one, so callers read that link
// before this call or write it afterwards.
void ClearCrowdAgentMotion(CrowdAgent& agent)
{
    ResetLocalBoundary(agent.boundary);
    agent.neighbourCount = 0;
    agent.cornerCount = 0;
    agent.displacement = Vector3f(0, 0, 0);
    agent.desiredVelocity = Vector3f(0, 0, 0);
    agent.velocity = Vector3f(0, 0, 0);
    agent.avoidanceVelocity = Vector3f(0, 0, 0);
    agent.actualVelocity = Vector3f(0, 0, 0);
    agent.topologyOptimizationTime = 0.0f;
    agent.desiredSpeed = 0.0f;
}
} // namespace

CrowdManager::CrowdManager()
{
    m_DefaultFilter.agentTypeID = -1;
}

CrowdManager::~CrowdManager()
{
    Purge();
    m_OccupiedLinks.clear();
}

void CrowdManager::DestroyQueries()
{
    DeleteNavQuery(m_MainQuery);
    for (NavQuery*& query : m_JobQueries)
        DeleteNavQuery(query);
}

// Lets go of the tile store and whatever was built on it, while the slots stay allocated. AddAgent
// returns 0 from here until InitQueries has run again.
void CrowdManager::Purge()
{
    for (CrowdAgent& agent : m_Agents)
    {
        agent.corridor.ClearCorridor();
        agent.corridor.SetTileStore(nullptr);
    }
    DestroyQueries();
    // The store may go right after this: nothing may reach it until InitQueries names one again.
    m_TileStore = nullptr;
    m_HeightQuery = nullptr;
    m_Grid = ProximityGrid();
    // Costs given to SetAreaCost go with the old default filter, so they have to be set again
    // after Purge or Initialize.
    m_DefaultFilter = NavAreaFilter();
    m_DefaultFilter.agentTypeID = -1;
    m_ActiveAgentCount = 0;
    m_ActiveObstacleCount = 0;
    m_RequestQueueCount = 0;
    m_CurrentRequestId = 0;
    m_PathQueue.Clear();
}

// Call this before InitQueries: the Purge it starts with would forget a store named earlier. False
// means that some allocation failed.
bool CrowdManager::Initialize(int maxAgents)
{
    Purge();
    // Records set through SetObstacleAvoidanceParams fall back to their defaults here, so quality
    // levels are set after this call.
    for (ObstacleAvoidanceParams& record : m_AvoidanceParams)
        record = ObstacleAvoidanceParams();
    // Growing only: slots of an earlier life stay, so handles of them keep being refused.
    if (maxAgents > AgentCapacity() && !GrowAgentPool(maxAgents))
        return false;
    if (maxAgents > ObstacleCapacity() && !GrowObstaclePool(maxAgents))
        return false;
    if (m_AvoidanceQueries.empty() && !m_AvoidanceQueries.resize_initialized(size_t(kCrowdMaxJobs)))
        return false;
    // Purge replaced the grid with an empty one, so it has to be built here even when neither pool
    // had to grow.
    return RecreateGrid() && m_PathBuffer.resize_uninitialized(size_t(kCrowdPathChunk));
}

bool CrowdManager::InitQueries(const NavMeshTileStore* store, const HeightMeshQuery* heightQuery, int maxNodes)
{
    // Can be called again for another store without a Purge in between: the old queries are
    // deleted below before their successors are made, and the corridors are pointed at the new
    // store at the end.
    m_TileStore = store;
    m_HeightQuery = heightQuery;
    if (!m_PathQueue.Init(kCrowdPathChunk, maxNodes, store))
        return false;
    DeleteNavQuery(m_MainQuery);
    m_MainQuery = NewNavQuery(store, std::min(maxNodes, kCrowdMainQueryMaxNodes));
    if (m_MainQuery == nullptr)
        return false;
    for (NavQuery*& query : m_JobQueries)
    {
        DeleteNavQuery(query);
        query = NewNavQuery(store, kCrowdJobQueryNodes);
        if (query == nullptr)
            return false;
    }
    // Runs over the whole pool, free slots included, so that no corridor keeps pointing at an
    // earlier store.
    for (CrowdAgent& agent : m_Agents)
        agent.corridor.SetTileStore(store);
    return true;
}

bool CrowdManager::SetObstacleAvoidanceParams(int index, const ObstacleAvoidanceParams& params)
{
    // An index out of range changes nothing and is reported by false.
    if (index < 0 || index >= kCrowdAvoidanceRecordCount)
        return false;
    m_AvoidanceParams[index] = params;
    return true;
}

bool CrowdManager::GetObstacleAvoidanceParams(int index, ObstacleAvoidanceParams& outParams) const
{
    if (index < 0 || index >= kCrowdAvoidanceRecordCount)
        return false;
    outParams = m_AvoidanceParams[index];
    return true;
}

// Extends the agent pool and the arrays that run parallel to it, then threads the new slots into
// the free list. The slots may move in memory, so a CrowdAgent pointer or reference taken before
// the call must not be used after it. Capacities that would not grow the pool are refused.
bool CrowdManager::GrowAgentPool(int capacity)
{
    const size_t oldCapacity = m_Agents.size();
    const size_t newCapacity = size_t(capacity);
    if (newCapacity <= oldCapacity || newCapacity > 0xFFFFFFFFu)
        return false;
    // The side arrays grow before any slot is added, so an agent index is also valid in
    // m_Traversals, m_Filters, m_RequestQueue, m_ActiveAgents and m_Snapshot. With the space
    // reserved, the emplace_back calls below stay within it.
    if (!m_Agents.reserve(newCapacity) || !m_Traversals.resize_initialized(newCapacity, OffMeshLinkTraversal{}) ||
        !m_Filters.resize_initialized(newCapacity, m_DefaultFilter) ||
        !m_RequestQueue.resize_initialized(newCapacity, 0u) || !m_ActiveAgents.resize_initialized(newCapacity, 0u) ||
        !m_Snapshot.resize_initialized(newCapacity, CrowdAgentSnapshot{}))
        return false;
    for (size_t i = oldCapacity; i < newCapacity; ++i)
    {
        CrowdAgent* agent = m_Agents.emplace_back();
        // CrowdAgent declares no initial values for its vectors, counters and states, so they are
        // written out here before anything reads the slot.
        std::memset(agent->neighbours, 0, sizeof(agent->neighbours));
        agent->corridor.SetTileStore(m_TileStore);
        ClearCrowdAgentMotion(*agent);
        // Has to follow ClearCrowdAgentMotion, which zeroes the same field. Growing from 2 to 4
        // slots links slot 2 to 3 and slot 3 to 4; 4 equals the pool size and so marks the end of
        // the list.
        agent->neighbourCount = uint32_t(i + 1);
        agent->position = agent->targetPosition = agent->requestedTargetPosition = Vector3f(0, 0, 0);
        agent->remainingDistance = -1.0f;
        agent->targetRef = 0;
        agent->requestState = kCrowdRequestNone;
        agent->moveState = kCrowdMoveIdle;
        agent->flags = 0;
        agent->version = 1;
    }
    // The new slots chain into each other and the last one ends at the capacity (the full mark),
    // which is where the free list of a full pool stood.
    m_AgentFreeHead = uint32_t(oldCapacity);
    return RecreateGrid();
}

bool CrowdManager::RecreateGrid()
{
    // Room for eight items per slot of both pools: 100 agents and 100 obstacles ask for 1600. The
    // count is worked out as size_t and capped before the cast, since Init takes an int.
    const size_t items = (m_Agents.size() + m_Obstacles.size()) * 8;
    return m_Grid.Init(int(std::min<size_t>(items, 0x7FFFFFFF)));
}

// Works like GrowAgentPool, but an obstacle has a field of its own, nextFree, for the chain, and
// its slots start from one prepared value with version 1.
bool CrowdManager::GrowObstaclePool(int capacity)
{
    const size_t oldCapacity = m_Obstacles.size();
    const size_t newCapacity = size_t(capacity);
    if (newCapacity <= oldCapacity || newCapacity > 0xFFFFFFFFu)
        return false;
    CrowdObstacle freeSlot{};
    freeSlot.version = 1;
    if (!m_Obstacles.resize_initialized(newCapacity, freeSlot) ||
        !m_ActiveObstacles.resize_initialized(newCapacity, 0u))
        return false;
    for (size_t i = oldCapacity; i < newCapacity; ++i)
        m_Obstacles[i].nextFree = uint32_t(i + 1);
    m_ObstacleFreeHead = uint32_t(oldCapacity);
    return RecreateGrid();
}

// Turns a handle into a slot index, or -1. The in-use bit is not consulted: a removed agent's
// handle fails because RemoveAgent has moved the slot's version on. Handle 0 has kind 0 and fails
// the first test.
int CrowdManager::ResolveAgent(CrowdHandle handle) const
{
    if (CrowdHandleKind(handle) != kCrowdHandleKindAgent)
        return -1;
    const uint32_t index = CrowdHandleIndex(handle);
    // The range test has to come first, because the version is read from the slot the handle
    // names.
    if (index >= m_Agents.size() || CrowdHandleVersion(handle) != (m_Agents[index].version & 0xFFFFu))
        return -1;
    return int(index);
}

int CrowdManager::ResolveObstacle(CrowdHandle handle) const
{
    if (CrowdHandleKind(handle) != kCrowdHandleKindObstacle)
        return -1;
    const uint32_t index = CrowdHandleIndex(handle);
    if (index >= m_Obstacles.size() || CrowdHandleVersion(handle) != (m_Obstacles[index].version & 0xFFFFu))
        return -1;
    return int(index);
}

CrowdAgent* CrowdManager::GetAgent(CrowdHandle handle)
{
    const int index = ResolveAgent(handle);
    // The pointer lasts only until the pool grows, which an AddAgent call can cause; keep the
    // handle instead.
    return index < 0 ? nullptr : &m_Agents[size_t(index)];
}

const CrowdAgent* CrowdManager::GetAgent(CrowdHandle handle) const
{
    const int index = ResolveAgent(handle);
    return index < 0 ? nullptr : &m_Agents[size_t(index)];
}

CrowdHandle CrowdManager::GetAgentHandle(const CrowdAgent& agent) const
{
    // The index is the distance from the start of the pool, so the argument must be the slot
    // itself and not a copy of a CrowdAgent.
    return MakeCrowdHandle(kCrowdHandleKindAgent, uint32_t(&agent - m_Agents.data()), agent.version);
}

// Finds the polygon an agent or target belongs to, returning 0 when none that the filter accepts
// lies within the search box. It uses m_MainQuery unchecked; each caller tests that pointer first.
NavRef CrowdManager::NearestAgentPolygon(const Vector3f& position, float radius, const NavAreaFilter& filter,
    Vector3f& outPoint) const
{
    NavRef ref = 0;
    outPoint = position;
    m_MainQuery->NearestPoly(position, CrowdAgentSearchExtents(radius), filter, &ref, &outPoint);
    // The height mesh refines the point only after a polygon was found.
    if (ref != 0 && m_HeightQuery != nullptr)
        m_HeightQuery->GetHeight(outPoint);
    return ref;
}

// Places a new agent on the nearest polygon it may walk on and returns its handle. The result is 0
// without a store, without a polygon in reach, or when the pool cannot grow.
CrowdHandle CrowdManager::AddAgent(const Vector3f& position, uint32_t areaMask, int32_t agentTypeID,
    const CrowdAgentParams& givenParams)
{
    const CrowdAgentParams params = SaneCrowdAgentParams(givenParams);
    if (m_TileStore == nullptr || m_MainQuery == nullptr)
        return 0;
    NavAreaFilter filter = m_DefaultFilter;
    filter.requiredFlags = areaMask;
    filter.agentTypeID = agentTypeID;
    Vector3f point;
    // The polygon is looked for before a slot is taken, so a position off the mesh costs no slot
    // and does not grow the pool.
    const NavRef ref = NearestAgentPolygon(position, params.radius, filter, point);
    if (ref == 0)
        return 0;
    // A free head at the pool size means that no slot is left. Capacity then doubles, going 0, 1,
    // 2, 4, 8.
    if (m_AgentFreeHead >= m_Agents.size())
    {
        const size_t doubled = m_Agents.empty() ? 1 : m_Agents.size() * 2;
        if (doubled > 0xFFFFFFFFu || !GrowAgentPool(int(std::min<size_t>(doubled, 0x7FFFFFFF))))
            return 0;
    }
    const uint32_t index = m_AgentFreeHead;
    // Taken only after the growth above, which could have moved the slots.
    CrowdAgent& agent = m_Agents[index];
    // The link to the next free slot is read now, because ClearCrowdAgentMotion overwrites it a
    // few lines further down.
    m_AgentFreeHead = agent.neighbourCount;
    m_Filters[index] = filter;
    agent.corridor.SetTileStore(m_TileStore);
    agent.corridor.ResetCorridor(ref, point);
    ClearCrowdAgentMotion(agent);
    agent.position = point;
    // Of the slot's old flags only the owner's two top bits survive: 0x98 & 0xC1 leaves 0x80, and
    // with the in-use bit the result is 0x81. A stop or target of the previous occupant is thereby
    // dropped.
    agent.flags = uint8_t((agent.flags & (kCrowdAgentKeptFlags | kCrowdAgentInUse)) | kCrowdAgentInUse);
    agent.remainingDistance = -1.0f;
    agent.moveState = kCrowdMoveIdle;
    agent.targetRef = 0;
    agent.requestState = kCrowdRequestNone;
    agent.targetPosition = point;
    agent.params = params;
    return MakeCrowdHandle(kCrowdHandleKindAgent, index, agent.version);
}

// Takes an agent out of the request queue and closes the gap, keeping the order of the others. It
// reads the agent's requestState, so that must not be reset before the call.
void CrowdManager::RemoveQueuedRequest(int agentIndex)
{
    for (int i = 0; i < m_RequestQueueCount; ++i)
    {
        if (m_RequestQueue[size_t(i)] != uint32_t(agentIndex))
            continue;
        // The agent being searched is at the head of the queue, so only there can a running search
        // be its own; the path queue is then emptied too.
        if (i == 0 && m_Agents[size_t(agentIndex)].requestState == kCrowdRequestSearching)
        {
            m_PathQueue.Clear();
            m_CurrentRequestId = 0;
        }
        // Removing agent 7 from {4, 7, 9} finds i = 1 and moves 3 - 1 - 1 = 1 entry down, leaving
        // {4, 9}.
        std::memmove(&m_RequestQueue[size_t(i)], &m_RequestQueue[size_t(i) + 1],
            size_t(m_RequestQueueCount - i - 1) * sizeof(uint32_t));
        --m_RequestQueueCount;
        return;
    }
}

void CrowdManager::RemoveAgent(CrowdHandle handle)
{
    const int index = ResolveAgent(handle);
    if (index < 0)
        return;
    CrowdAgent& agent = m_Agents[size_t(index)];
    OffMeshLinkTraversal& traversal = m_Traversals[size_t(index)];
    // An agent removed in the middle of a crossing must give up its link, or the link would stay
    // marked as occupied with nobody on it.
    if (traversal.linkRef != 0)
    {
        m_OccupiedLinks.erase(traversal.linkRef);
        traversal.linkRef = 0;
        agent.moveState = kCrowdMoveWalking;
        agent.remainingDistance = -1.0f;
    }
    agent.flags = uint8_t(agent.flags & ~kCrowdAgentInUse);
    agent.corridor.ClearCorridor();
    // The slot becomes the new head of the free list, so the slot freed last is the first to be
    // used again.
    agent.neighbourCount = m_AgentFreeHead;
    m_AgentFreeHead = uint32_t(index);
    if (agent.requestState != kCrowdRequestNone)
    {
        // Comes before the state is reset, because RemoveQueuedRequest needs the searching state
        // to know that it must cancel the search.
        RemoveQueuedRequest(index);
        agent.requestState = kCrowdRequestNone;
    }
    // From here on the removed agent's handle no longer resolves, and the slot's next occupant
    // gets a different one.
    agent.version = NextCrowdSlotVersion(agent.version);
}

void CrowdManager::UpdateAgentParameters(CrowdHandle handle, const CrowdAgentParams& params)
{
    if (CrowdAgent* agent = GetAgent(handle))
        agent->params = SaneCrowdAgentParams(params);
}

// Called when costs or allowed areas change under an agent. The path is marked rather than
// dropped, so the agent keeps its corridor for now.
void CrowdManager::SetAgentPathStale(CrowdAgent& agent)
{
    // A complete path of one polygon without corners has no other route to compare, so it is left
    // alone.
    if (agent.cornerCount > 0 || agent.corridor.PathCount() > 1 || agent.corridor.IsPartial())
        agent.corridor.SetCorridorStale(true);
    // The running search's result would come back current although the costs it used are gone.
    if (agent.requestState == kCrowdRequestSearching)
        m_PathQueue.InvalidateStamp(m_CurrentRequestId);
}

// The two changes differ in weight: a new agent type puts the agent down again and ends its path,
// while a new area mask only marks the path stale.
void CrowdManager::UpdateAgentFilter(CrowdHandle handle, uint32_t areaMask, int32_t agentTypeID)
{
    const int index = ResolveAgent(handle);
    if (index < 0)
        return;
    CrowdAgent& agent = m_Agents[size_t(index)];
    NavAreaFilter& filter = m_Filters[size_t(index)];
    if (filter.agentTypeID != agentTypeID)
    {
        // Another agent type walks other surfaces: the agent is placed again on one of its own.
        filter.agentTypeID = agentTypeID;
        Vector3f point = agent.position;
        NavRef ref = 0;
        if (m_MainQuery != nullptr)
            ref = NearestAgentPolygon(agent.position, agent.params.radius, filter, point);
        // Without a polygon in reach the corridor starts from ref 0 at the agent's present
        // position.
        agent.corridor.ResetCorridor(ref, ref != 0 ? point : agent.position);
        agent.corridor.SetCorridorValid(false);
        agent.moveState = kCrowdMoveIdle;
        agent.remainingDistance = -1.0f;
        return;
    }
    if (filter.requiredFlags != areaMask)
    {
        filter.requiredFlags = areaMask;
        SetAgentPathStale(agent);
    }
}

const NavAreaFilter* CrowdManager::GetAgentFilter(CrowdHandle handle) const
{
    const int index = ResolveAgent(handle);
    return index < 0 ? nullptr : &m_Filters[size_t(index)];
}

void CrowdManager::SetAgentAreaCost(CrowdHandle handle, int area, float cost)
{
    const int index = ResolveAgent(handle);
    if (index < 0 || area < 0 || area >= kNavAreaCount)
        return;
    NavAreaFilter& filter = m_Filters[size_t(index)];
    // Setting the cost it already has must not mark the path stale, or a script repeating the call
    // each frame would keep spoiling its agent's path.
    if (filter.costPerArea[area] == cost)
        return;
    filter.costPerArea[area] = cost;
    SetAgentPathStale(m_Agents[size_t(index)]);
}

void CrowdManager::SetAgentAreaCosts(CrowdHandle handle, const float* costs, int count)
{
    const int index = ResolveAgent(handle);
    if (index < 0 || count <= 0 || costs == nullptr)
        return;
    // The count may be short or long: three costs overwrite areas 0 to 2 and keep the others, and
    // values beyond kNavAreaCount are not read.
    std::memcpy(m_Filters[size_t(index)].costPerArea, costs, size_t(std::min(count, kNavAreaCount)) * sizeof(float));
}

void CrowdManager::SetAreaCost(int area, float cost)
{
    if (area < 0 || area >= kNavAreaCount)
        return;
    // The default filter is what AddAgent copies, so agents added later get this cost as well.
    // Among present agents it replaces a cost set for one agent alone.
    m_DefaultFilter.costPerArea[area] = cost;
    for (size_t i = 0; i < m_Agents.size(); ++i)
    {
        // Free slots are skipped because AddAgent gives them a fresh filter anyway.
        if ((m_Agents[i].flags & kCrowdAgentInUse) == 0 || m_Filters[i].costPerArea[area] == cost)
            continue;
        m_Filters[i].costPerArea[area] = cost;
        SetAgentPathStale(m_Agents[i]);
    }
}

// Sends an agent towards a position: by moving the end of its present path if that is enough,
// otherwise by queueing a search. False means a handle that does not resolve or no polygon near
// the position; in the latter case the position is still remembered as the target.
bool CrowdManager::RequestMoveTarget(CrowdHandle handle, const Vector3f& position)
{
    const int index = ResolveAgent(handle);
    if (index < 0)
        return false;
    CrowdAgent& agent = m_Agents[size_t(index)];
    agent.targetPosition = position;
    agent.flags |= kCrowdAgentHasTarget;
    Vector3f point = position;
    const NavRef ref =
        m_MainQuery != nullptr ? NearestAgentPolygon(position, agent.params.radius, m_Filters[size_t(index)], point) : 0;
    if (ref == 0)
    {
        agent.targetRef = 0;
        return false;
    }
    // An agent on a link stays in that state, so a new target does not break off its crossing.
    if (agent.moveState != kCrowdMoveOnLink)
        agent.moveState = kCrowdMoveWalking;
    if (agent.requestState == kCrowdRequestQueued)
    {
        // Still waiting: the search, when it starts, takes the latest target.
        agent.targetRef = ref;
        return true;
    }
    if (agent.requestState == kCrowdRequestSearching)
    {
        // The polygon wanted is the same, so the search already running still leads to it.
        if (ref == agent.targetRef)
            return true;
        // The search under way is for a polygon no longer wanted; the agent being searched is
        // the head of the queue.
        m_PathQueue.Clear();
        m_CurrentRequestId = 0;
        if (m_RequestQueueCount > 0)
        {
            std::memmove(&m_RequestQueue[0], &m_RequestQueue[1], size_t(m_RequestQueueCount - 1) * sizeof(uint32_t));
            --m_RequestQueueCount;
        }
    }
    else if (agent.corridor.RetargetOnLastPolygon(ref, point))
    {
        agent.remainingDistance = -1.0f;
        return true;
    }
    // The queue has as many places as the pool has slots, and an agent that is already waiting
    // returned above, which is why no length is checked here.
    m_RequestQueue[size_t(m_RequestQueueCount++)] = uint32_t(index);
    // This bit makes GetDestination answer with the requested point while the corridor still leads
    // to the previous one.
    agent.flags |= kCrowdAgentRequestPending;
    agent.requestState = kCrowdRequestQueued;
    agent.targetRef = ref;
    agent.requestedTargetPosition = point;
    return true;
}

void CrowdManager::SetAgentStopped(CrowdHandle handle, bool stopped)
{
    if (CrowdAgent* agent = GetAgent(handle))
        agent->flags = uint8_t(stopped ? (agent->flags | kCrowdAgentStopped) : (agent->flags & ~kCrowdAgentStopped));
}

bool CrowdManager::IsAgentStopped(CrowdHandle handle) const
{
    const CrowdAgent* agent = GetAgent(handle);
    return agent != nullptr && (agent->flags & kCrowdAgentStopped) != 0;
}

void CrowdManager::SetAgentVelocity(CrowdHandle handle, const Vector3f& velocity)
{
    CrowdAgent* agent = GetAgent(handle);
    // A velocity with a NaN or infinite component is ignored and the old one stays.
    if (agent != nullptr && NavIsFinite(velocity))
        agent->velocity = velocity;
}

// Answers with the link's end during a crossing, else with the next corner, else with the
// corridor's target. An unresolved handle gives the origin, which is also a possible position, so
// check the handle where that matters.
Vector3f CrowdManager::GetSteeringTarget(CrowdHandle handle) const
{
    const int index = ResolveAgent(handle);
    if (index < 0)
        return Vector3f(0, 0, 0);
    const CrowdAgent& agent = m_Agents[size_t(index)];
    if (m_Traversals[size_t(index)].linkRef != 0)
        return m_Traversals[size_t(index)].linkEnd;
    if (agent.cornerCount == 0)
        return agent.corridor.Target();
    return agent.cornerPositions[0];
}

Vector3f CrowdManager::GetDestination(CrowdHandle handle) const
{
    const CrowdAgent* agent = GetAgent(handle);
    if (agent == nullptr)
        return Vector3f(0, 0, 0);
    return (agent->flags & kCrowdAgentRequestPending) != 0 ? agent->requestedTargetPosition : agent->corridor.Target();
}

const OffMeshLinkTraversal* CrowdManager::GetOffMeshLinkTraversal(CrowdHandle handle) const
{
    const int index = ResolveAgent(handle);
    // Non-null for each agent that resolves, whether or not it is on a link; test linkRef to learn
    // that.
    return index < 0 ? nullptr : &m_Traversals[size_t(index)];
}

CrowdHandle CrowdManager::AddObstacle()
{
    // A free head at the pool size means the pool is full, as with agents.
    if (m_ObstacleFreeHead >= m_Obstacles.size())
    {
        const size_t doubled = m_Obstacles.empty() ? 1 : m_Obstacles.size() * 2;
        if (doubled > 0x7FFFFFFFu || !GrowObstaclePool(int(doubled)))
            return 0;
    }
    const uint32_t index = m_ObstacleFreeHead;
    CrowdObstacle& obstacle = m_Obstacles[index];
    m_ObstacleFreeHead = obstacle.nextFree;
    // The version is carried over the reset below. Taking the default instead could make a handle
    // of an earlier occupant match again.
    const uint32_t version = obstacle.version;
    obstacle = CrowdObstacle{};
    obstacle.version = version;
    obstacle.shape = kCrowdObstacleCapsule;
    return MakeCrowdHandle(kCrowdHandleKindObstacle, index, version);
}

void CrowdManager::RemoveObstacle(CrowdHandle handle)
{
    const int index = ResolveObstacle(handle);
    if (index < 0)
        return;
    CrowdObstacle& obstacle = m_Obstacles[size_t(index)];
    // The shape doubles as the mark of a free slot; AddObstacle sets a capsule to show that the
    // slot is taken.
    obstacle.shape = kCrowdObstacleFree;
    obstacle.version = NextCrowdSlotVersion(obstacle.version);
    obstacle.nextFree = m_ObstacleFreeHead;
    m_ObstacleFreeHead = uint32_t(index);
}

CrowdObstacle* CrowdManager::GetObstacle(CrowdHandle handle)
{
    const int index = ResolveObstacle(handle);
    return index < 0 ? nullptr : &m_Obstacles[size_t(index)];
}

void CrowdManager::SetObstaclePositionAndVelocity(CrowdHandle handle, const Vector3f& position,
    const Vector3f& velocity)
{
    CrowdObstacle* obstacle = GetObstacle(handle);
    // Both vectors are taken or neither, so one bad component leaves the obstacle with its earlier
    // position and velocity.
    if (obstacle != nullptr && NavIsFinite(position) && NavIsFinite(velocity))
    {
        obstacle->position = position;
        obstacle->velocity = velocity;
    }
}

void CrowdManager::SetObstacleShape(CrowdHandle handle, uint32_t shape, const Vector3f& size, const Vector3f& xAxis,
    const Vector3f& yAxis, const Vector3f& zAxis)
{
    CrowdObstacle* obstacle = GetObstacle(handle);
    // One bad vector refuses the whole shape, so size, axes and extents still belong together.
    if (obstacle == nullptr || !NavIsFinite(size) || !NavIsFinite(xAxis) ||
        !NavIsFinite(yAxis) || !NavIsFinite(zAxis))
        return;
    obstacle->shape = shape;
    obstacle->size = size;
    obstacle->xAxis = xAxis;
    obstacle->yAxis = yAxis;
    obstacle->zAxis = zAxis;
    // The extents are derived here, not when they are read, so a turned or resized obstacle has to
    // be passed in again. A capsule needs only its y axis for them.
    obstacle->worldExtents =
        shape == kCrowdObstacleBox ? BoxWorldExtents(size, xAxis, yAxis, zAxis) : CapsuleWorldExtents(size, yAxis);
}

void CrowdManager::SetObstacleCapsule(CrowdHandle handle, const Vector3f& size, const Vector3f& xAxis,
    const Vector3f& yAxis, const Vector3f& zAxis)
{
    SetObstacleShape(handle, kCrowdObstacleCapsule, size, xAxis, yAxis, zAxis);
}

void CrowdManager::SetObstacleBox(CrowdHandle handle, const Vector3f& size, const Vector3f& xAxis,
    const Vector3f& yAxis, const Vector3f& zAxis)
{
    SetObstacleShape(handle, kCrowdObstacleBox, size, xAxis, yAxis, zAxis);
}

bool CrowdManager::HasPath(CrowdHandle handle) const
{
    const int index = ResolveAgent(handle);
    if (index < 0)
        return false;
    const CrowdAgent& agent = m_Agents[size_t(index)];
    // An agent whose corridor is a single polygon, with no corners and no link, counts as having
    // no path.
    return agent.cornerCount > 0 || agent.corridor.PathCount() > 1 || m_Traversals[size_t(index)].linkRef != 0;
}

float CrowdManager::GetRemainingDistance(CrowdHandle handle) const
{
    const int index = ResolveAgent(handle);
    if (index < 0)
        return 0.0f;
    const CrowdAgent& agent = m_Agents[size_t(index)];
    // A known distance, including the infinity of a crossing, is returned as it is. Only -1 leads
    // to the work below, and its result is not stored, so each call repeats it until the field is
    // filled.
    if (agent.remainingDistance >= 0.0f)
        return agent.remainingDistance;
    const float infinity = std::numeric_limits<float>::infinity();
    if (m_Traversals[size_t(index)].linkRef != 0 || m_MainQuery == nullptr)
        return infinity;
    Vector3f corners[kCorridorMaxCorners];
    uint8_t flags[kCorridorMaxCorners];
    int count = 0;
    const NavStatus status =
        agent.corridor.ComputeCorners(corners, flags, nullptr, count, kCorridorMaxCorners, *m_MainQuery);
    // A path that cannot be followed to its goal has no finite distance, so infinity is returned
    // rather than the length of the part that is known.
    if (NavFailed(status) || (status & kNavGoalNotReached) != 0)
        return infinity;
    return CrowdCornerDistance(agent.position, agent.corridor.Target(), corners, flags, count);
}

Vector3f CrowdManager::GetAgentUpVector(CrowdHandle handle) const
{
    const Vector3f up(0, 1, 0);
    const int index = ResolveAgent(handle);
    if (index < 0 || m_MainQuery == nullptr)
        return up;
    const NavRef link = m_Traversals[size_t(index)].linkRef;
    // During a crossing the link's own up axis counts, otherwise that of the polygon under the
    // agent. Any failure falls back to (0, 1, 0).
    const NavRef ref = link != 0 ? link : m_Agents[size_t(index)].corridor.FirstPolygon();
    Vector3f surfaceUp = up;
    if (ref == 0 || NavFailed(m_MainQuery->PolyUpAxis(ref, surfaceUp)))
        return up;
    return surfaceUp;
}

void CrowdManager::SetAgentOffMeshLinkRef(CrowdHandle handle, NavRef link)
{
    const int index = ResolveAgent(handle);
    // Changes the ref alone: the traversal's points and progress and the agent's moveState stay,
    // so a crossing goes on under the new ref.
    if (index >= 0)
        m_Traversals[size_t(index)].linkRef = link;
}

void CrowdManager::ReleaseLink(OffMeshLinkTraversal& traversal)
{
    // The ref is the key into the set, so the link is erased before the ref is zeroed. Callers
    // make sure beforehand that it is not 0.
    m_OccupiedLinks.erase(traversal.linkRef);
    traversal.linkRef = 0;
}

void CrowdManager::CompleteOffMeshLink(CrowdAgent& agent, bool warp)
{
    OffMeshLinkTraversal& traversal = m_Traversals[size_t(&agent - m_Agents.data())];
    if (traversal.linkRef == 0)
        return;
    // The corridor is told which link it leaves, so this comes before ReleaseLink zeroes the ref.
    agent.corridor.LeaveOffMeshLink(traversal.linkRef);
    ReleaseLink(traversal);
    agent.moveState = kCrowdMoveWalking;
    agent.remainingDistance = -1.0f;
    // ReleaseLink clears only the ref, so linkEnd still holds the link's far end. Without warp the
    // agent stays where it is.
    if (warp)
        agent.position = traversal.linkEnd;
}

void CrowdManager::CompleteOffMeshLink(CrowdHandle handle)
{
    if (CrowdAgent* agent = GetAgent(handle))
        CompleteOffMeshLink(*agent, true);
}

// Leaves the agent where it stands with no path, on the given polygon. SetAgentPath ends here when
// a path is empty or cannot be used.
void CrowdManager::StandIdle(CrowdAgent& agent, NavRef polygon)
{
    agent.cornerCount = 0;
    agent.corridor.ResetCorridor(polygon, agent.position);
    agent.corridor.SetCorridorValid(false);
    agent.moveState = kCrowdMoveIdle;
    agent.remainingDistance = -1.0f;
}

void CrowdManager::ResetAgentPath(CrowdHandle handle)
{
    const int index = ResolveAgent(handle);
    if (index < 0)
        return;
    CrowdAgent& agent = m_Agents[size_t(index)];
    OffMeshLinkTraversal& traversal = m_Traversals[size_t(index)];
    if (traversal.linkRef != 0)
        ReleaseLink(traversal);
    // A queued or running request stays queued: without flag 0x04 the request processing drops it.
    agent.flags = uint8_t(agent.flags & ~(kCrowdAgentRequestPending | kCrowdAgentStopped | kCrowdAgentHasTarget |
                                            kCrowdAgentRepathNeeded));
    agent.cornerCount = 0;
    // The corridor shrinks to the polygon it began with. The actual velocity is not touched here,
    // only the desired one below.
    agent.corridor.ResetCorridor(agent.corridor.FirstPolygon(), agent.position);
    agent.moveState = kCrowdMoveIdle;
    agent.remainingDistance = -1.0f;
    agent.desiredVelocity = Vector3f(0, 0, 0);
    agent.targetPosition = agent.position;
    agent.targetRef = 0;
}

// Gives the agent a ready path instead of one from the request queue. The corridor must begin at
// the agent's own polygon, so the path is cut there, or joined from its start when the agent is
// not on it.
void CrowdManager::SetAgentPath(CrowdHandle handle, const Vector3f& start, const Vector3f& end,
    const NavRef* polygons, int count, bool partial)
{
    const int index = ResolveAgent(handle);
    if (index < 0 || m_MainQuery == nullptr)
        return;
    CrowdAgent& agent = m_Agents[size_t(index)];
    const NavAreaFilter& filter = m_Filters[size_t(index)];
    OffMeshLinkTraversal& traversal = m_Traversals[size_t(index)];
    if (traversal.linkRef != 0)
    {
        // The agent leaves the link where it is, on the polygon under it.
        ReleaseLink(traversal);
        Vector3f point = agent.position;
        const NavRef ref = NearestAgentPolygon(agent.position, agent.params.radius, filter, point);
        agent.corridor.ResetCorridor(ref, agent.position);
        agent.corridor.SetCorridorValid(false);
        agent.moveState = kCrowdMoveIdle;
        agent.remainingDistance = -1.0f;
    }
    agent.cornerCount = 0;
    const NavRef first = agent.corridor.FirstPolygon();
    if (count <= 0 || polygons == nullptr)
    {
        StandIdle(agent, first);
        return;
    }
    int from = -1;
    // With no polygon under the agent there is nothing to match, so the path is taken from its
    // first polygon.
    if (first == 0)
        from = 0;
    // The first match wins: on the path {5, 8, 12, 20} an agent on 12 gets from = 2, and the
    // corridor receives {12, 20}.
    for (int i = 0; i < count && from < 0; ++i)
        if (polygons[i] == first)
            from = i;
    if (from < 0)
    {
        // Off the path: join it at its start and walk along it to where the agent is.
        agent.corridor.ResetCorridor(polygons[0], start);
        agent.corridor.SetCorridorPath(end, polygons, count, partial, *m_MainQuery);
        agent.corridor.AdvancePosition(agent.position, *m_MainQuery, filter);
        // The walk along the path has to end on the polygon the agent was on before. If it does
        // not, the path never reaches the agent, which then stays idle where it was.
        if (agent.corridor.FirstPolygon() != first)
        {
            StandIdle(agent, first);
            return;
        }
    }
    else
    {
        // One polygon the filter refuses rejects the whole path. Polygons before the cut are not
        // tested, as the agent will not cross them.
        for (int i = from; i < count; ++i)
        {
            uint32_t flags = 0;
            uint8_t area = 0;
            m_TileStore->FlagsAndAreaOfRef(polygons[i], &flags, &area);
            if (!filter.Passes(flags))
            {
                StandIdle(agent, first);
                return;
            }
        }
        agent.corridor.SetCorridorPath(end, polygons + from, count - from, partial, *m_MainQuery);
    }
    // Corners are found at once so that HasPath and GetSteeringTarget describe the new path
    // straight away.
    agent.corridor.ComputeCorners(agent.cornerPositions, agent.cornerFlags, agent.cornerRefs, agent.cornerCount,
        kCorridorMaxCorners, *m_MainQuery);
    agent.moveState = kCrowdMoveWalking;
    agent.remainingDistance = -1.0f;
    agent.targetPosition = end;
    agent.requestedTargetPosition = end;
}

// Moves an agent over the mesh to a position chosen by the caller. The query comes from the job
// queries rather than m_MainQuery, so the caller picks which one this call uses.
void CrowdManager::MoveAgent(CrowdHandle handle, const Vector3f& position, int jobQueryIndex)
{
    const int index = ResolveAgent(handle);
    if (index < 0 || jobQueryIndex < 0 || jobQueryIndex >= kCrowdJobQueryCount ||
        m_JobQueries[jobQueryIndex] == nullptr || !NavIsFinite(position))
        return;
    CrowdAgent& agent = m_Agents[size_t(index)];
    agent.remainingDistance = -1.0f;
    // On a link there is no polygon surface to follow, so the position is taken as given and the
    // corridor is left alone.
    if (m_Traversals[size_t(index)].linkRef != 0)
    {
        agent.position = position;
        return;
    }
    agent.corridor.AdvancePosition(position, *m_JobQueries[jobQueryIndex], m_Filters[size_t(index)]);
    // The corridor decides where the agent ends up; when the mesh stops it short, this differs
    // from the position asked for.
    agent.position = agent.corridor.Position();
    if (m_HeightQuery != nullptr)
        m_HeightQuery->GetHeight(agent.position);
    // An idle agent has no path to keep, so its corridor is cut back to the polygon it now stands
    // on instead of collecting those it passed.
    if (agent.moveState == kCrowdMoveIdle)
    {
        agent.corridor.ResetCorridor(agent.corridor.FirstPolygon(), agent.position);
        agent.cornerCount = 0;
    }
}

// Fills records 1 to 4 as copies of record 0 that differ only in sampling, so changes to record 0
// have to be made before this call.
void SetCrowdAvoidanceQualityLevels(CrowdManager& crowd)
{
    static const uint8_t kSampling[4][3] = {{5, 2, 1}, {5, 2, 2}, {7, 2, 3}, {7, 3, 3}};
    ObstacleAvoidanceParams base;
    crowd.GetObstacleAvoidanceParams(0, base);
    for (int level = 1; level <= 4; ++level)
    {
        ObstacleAvoidanceParams record = base;
        // Rows count from 0 and levels from 1: level 3 reads row 2, {7, 2, 3}, for 7 divisions, 2
        // rings and depth 3.
        record.adaptiveDivisions = kSampling[level - 1][0];
        record.adaptiveRings = kSampling[level - 1][1];
        record.adaptiveDepth = kSampling[level - 1][2];
        crowd.SetObstacleAvoidanceParams(level, record);
    }
}
