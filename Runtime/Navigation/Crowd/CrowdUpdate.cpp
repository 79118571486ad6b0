// The crowd's per-frame step. Per-agent work runs in job batches over consecutive runs of the
// active list, each job with its own query object and writing only its own agents; work on shared
// state (the request queue, the path queue, the grid, the link set, collisions) runs on the main
// thread between batches. Neighbours are read from a snapshot taken before a batch that moves
// agents, so no job reads what another job of the same batch writes and the results do not
// depend on how many workers ran them.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Navigation/Carving/ObstacleShapeGeometry.h"
#include "Runtime/Navigation/Crowd/CrowdManager.h"
#include "Runtime/Navigation/Data/HeightMeshQuery.h"
#include "Runtime/Navigation/Tiles/NavMeshTileStore.h"

namespace
{
// Limits one proximity query in CollectNeighbourObstacles to 64 handles. The agent's own handle
// counts towards them, because it is only skipped after the query.
constexpr int kCrowdGridQueryMax = 64;
// Each pass moves the agents only part of the way apart, so ResolveCollisions repeats to close the
// remaining overlap and what one push causes elsewhere.
constexpr int kCrowdCollisionPasses = 4;
// An agent has to have walked for longer than this, in seconds, before OptimizeOneCorridor
// considers it.
constexpr float kCrowdTopologyInterval = 0.5f;

// The box grows with the agent: a radius of 0.5 gives (10, 7.5, 10).
Vector3f CrowdSearchBox(float radius)
{
    return Vector3f(20.0f * radius, 15.0f * radius, 20.0f * radius);
}

// Moves a toward b by at most maxStep.
Vector3f CrowdApproach(const Vector3f& a, const Vector3f& b, float maxStep)
{
    const Vector3f d = b - a;
    const float lengthSqr = SqrMagnitude(d);
    // Comparing squares saves a root in the common case. The branch needs a length above zero, so
    // the division cannot be by zero; equal points return b.
    if (maxStep * maxStep < lengthSqr)
        return a + d * (maxStep / std::sqrt(lengthSqr));
    return b;
}

// How much of a neighbour's separation or collision push this agent takes.
float CrowdPriorityWeight(uint8_t own, uint8_t other)
{
    // Equal priorities share a push half and half. Otherwise the agent with the smaller number
    // takes all of it and the other none, so the two shares add up to 1 in either case.
    if (own == other)
        return 0.5f;
    return own < other ? 1.0f : 0.0f;
}

// t is not clamped: CrossOffMeshLinks can pass a little more than 1 on the frame that finishes a
// link, which gives a point just past b.
Vector3f CrowdLerp(const Vector3f& a, const Vector3f& b, float t)
{
    return a + (b - a) * t;
}

// Gives a zero vector for zero input instead of dividing by zero, so a caller can multiply the
// result by a speed and get a standstill.
Vector3f CrowdUnitOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > 0.0f ? v / length : Vector3f(0, 0, 0);
}
} // namespace

// Gives one job per ten agents begun, at most four for each worker and the main thread together,
// and at most kCrowdMaxJobs. With 3 workers and 25 agents the limits are 16 and 24 / 10 + 1 = 3,
// so 3 jobs run if kCrowdMaxJobs allows it.
int CrowdUpdateJobCount(int workerCount, int agentCount)
{
    // Without workers the whole list goes into a single job, so the update takes the same path
    // with or without a job queue.
    if (workerCount <= 0 || agentCount <= 0)
        return 1;
    return std::min(4 * (workerCount + 1), std::min(kCrowdMaxJobs, (agentCount - 1) / 10 + 1));
}

// Shares the agents out so that run lengths differ by at most one and add up to agentCount. Each
// job takes an equal part of what is left: 25 agents over 3 jobs give 25 / 3 = 8, 17 / 2 = 8 and 9
// / 1 = 9.
void SplitCrowdJobRuns(int agentCount, int jobCount, int outCounts[kCrowdMaxJobs])
{
    int left = agentCount;
    for (int k = 0; k < jobCount; ++k)
    {
        // The last job divides by 1 and takes the whole remainder, so rounding down loses no
        // agent. Job counts from CrowdUpdateJobCount do not exceed the agent count, so no run is
        // empty.
        outCounts[k] = left / (jobCount - k);
        left -= outCounts[k];
    }
}

// What the jobs of one batch share. It is filled before scheduling and only read by the jobs, so
// they need no lock on it.
struct CrowdManager::BatchContext
{
    CrowdManager* crowd;
    // The member function that this batch runs on each run of agents.
    BatchStep step;
    float timeStep;
    // Where each job's run begins inside m_ActiveAgents; the matching length is in m_JobRunCounts.
    // The pointers hold only while the active list is left alone, which is so until the fence is
    // passed.
    const uint32_t* runStarts[kCrowdMaxJobs];
};

// A static function because the job queue takes a plain function and a user pointer. It turns the
// job number back into a member call on that job's run.
void CrowdManager::RunBatchJob(void* userData, uint32_t job)
{
    BatchContext& context = *static_cast<BatchContext*>(userData);
    (context.crowd->*context.step)(int(job), context.runStarts[job], context.crowd->m_JobRunCounts[job],
        context.timeStep);
}

// Runs one step over all active agents and returns only when every job has finished, so the
// main-thread code after it can read and write agents freely. Update must have set m_JobCount and
// m_JobRunCounts for the current active list first.
void CrowdManager::RunBatch(BatchStep step, float timeStep)
{
    BatchContext context{this, step, timeStep, {}};
    const uint32_t* next = m_ActiveAgents.data();
    for (int k = 0; k < m_JobCount; ++k)
    {
        // Runs lie end to end in the active list, so each agent belongs to exactly one job of the
        // batch.
        context.runStarts[k] = next;
        next += m_JobRunCounts[k];
    }
    JobFence fence;
    ScheduleJobForEach(fence, &CrowdManager::RunBatchJob, &context, uint32_t(m_JobCount));
    // The context lives on this stack frame, so the wait has to come before the return; otherwise
    // jobs would read a dead object.
    SyncFence(fence);
}

// Copies position and velocity by agent slot, not by place in the active list, so a neighbour's
// handle index finds them directly. Only active slots are refreshed, which is enough because the
// grid, and so the neighbour lists, hold only active agents.
void CrowdManager::TakeSnapshot()
{
    for (int i = 0; i < m_ActiveAgentCount; ++i)
    {
        const uint32_t index = m_ActiveAgents[size_t(i)];
        m_Snapshot[index] = CrowdAgentSnapshot{m_Agents[index].position, m_Agents[index].velocity};
    }
}

// The rotation of the tile the polygon lies in, used as the frame for an agent's up direction. No
// polygon, no tile store, an unknown tile and a tile without a transform all give the identity.
Quaternionf CrowdManager::SurfaceRotation(NavRef polygon) const
{
    const TileSlot* tile = (polygon != 0 && m_TileStore != nullptr) ? m_TileStore->TileOfRef(polygon) : nullptr;
    if (tile == nullptr || tile->hasTransform == 0)
        return Quaternionf::kIdentity;
    return tile->rotation;
}

// Recomputes the corners ahead and the distance left along them. MoveJob calls it after moving an
// agent, so EnterOffMeshLinks sees corners that match the new position.
void CrowdManager::UpdateCorners(CrowdAgent& agent, const NavQuery& query)
{
    agent.corridor.ComputeCorners(agent.cornerPositions, agent.cornerFlags, agent.cornerRefs, agent.cornerCount,
        kCorridorMaxCorners, query);
    agent.remainingDistance = CrowdCornerDistance(agent.position, agent.corridor.Target(), agent.cornerPositions,
        agent.cornerFlags, agent.cornerCount);
}

// Runs the whole frame on the main thread, handing the per-agent steps to jobs. The order matters:
// each step uses what the earlier ones left in the agents, from corridor to corners, neighbours,
// desired velocity, avoidance velocity and position.
void CrowdManager::Update(float timeStep)
{
    // The negated comparison also turns away a NaN step. Zero has to be refused as well, because
    // ActualVelocityJob divides by timeStep.
    if (m_TileStore == nullptr || m_MainQuery == nullptr || !(timeStep > 0.0f) || !std::isfinite(timeStep))
        return;
    // Scripts set these directly: a NaN or negative horizon predicts nothing.
    if (!(avoidancePredictionTime >= 0.0f))
        avoidancePredictionTime = 0.0f;

    // The active list and the set of occupied links are rebuilt every frame from the agent slots
    // and their traversals, so an agent removed in the meantime drops out and no longer holds its
    // link.
    m_ActiveAgentCount = 0;
    m_OccupiedLinks.clear();
    for (size_t i = 0; i < m_Agents.size(); ++i)
    {
        if ((m_Agents[i].flags & kCrowdAgentInUse) == 0)
            continue;
        // Written by index without growing the array, so m_ActiveAgents must already have room for
        // as many entries as there are agent slots. The same holds for m_ActiveObstacles below.
        m_ActiveAgents[size_t(m_ActiveAgentCount++)] = uint32_t(i);
        if (m_Traversals[i].linkRef != 0)
            m_OccupiedLinks.insert(m_Traversals[i].linkRef);
    }
    // With no agents there is nothing to split or schedule. The check comes after the loop so that
    // the set of occupied links is emptied even then.
    if (m_ActiveAgentCount == 0)
    {
        m_JobCount = 0;
        return;
    }
    m_ActiveObstacleCount = 0;
    for (size_t i = 0; i < m_Obstacles.size(); ++i)
        if (m_Obstacles[i].shape != kCrowdObstacleFree)
            m_ActiveObstacles[size_t(m_ActiveObstacleCount++)] = uint32_t(i);

    // A job queue that was never created counts as zero workers, which gives one job.
    m_JobCount = CrowdUpdateJobCount(IsJobQueueCreated() ? GetJobQueueWorkerCount() : 0, m_ActiveAgentCount);
    SplitCrowdJobRuns(m_ActiveAgentCount, m_JobCount, m_JobRunCounts);

    // Comes first so that the later steps start from corridors that match the current mesh. The
    // jobs only set the repath flag; RequestRepaths turns it into requests on the main thread,
    // because the request queue is shared.
    RunBatch(&CrowdManager::RepairCorridorsJob, timeStep);
    RequestRepaths();
    ProcessPathRequests();
    OptimizeOneCorridor(timeStep);
    // The grid must be filled before NeighboursJob, whose jobs then only query it.
    UpdateProximityGrid();
    RunBatch(&CrowdManager::NeighboursJob, timeStep);
    // Steering reads neighbours' positions from this copy, since SteeringJob itself can move an
    // arriving agent to its target.
    TakeSnapshot();
    RunBatch(&CrowdManager::SteeringJob, timeStep);
    // Taken again because arriving agents may have had their position and velocity changed by
    // SteeringJob. Avoidance would otherwise steer around the places they have left.
    TakeSnapshot();
    RunBatch(&CrowdManager::AvoidanceJob, timeStep);
    // Runs between batches because it reads the live positions of other agents, which no job may
    // be writing meanwhile.
    ResolveCollisions();
    // Puts the freely moved positions back onto the mesh, so it has to follow both the velocity
    // step and the collision pushes.
    RunBatch(&CrowdManager::MoveJob, timeStep);
    // Needs the corners that MoveJob has just computed. Crossing comes after entering, so an agent
    // that steps onto a link starts moving along it in the same frame.
    EnterOffMeshLinks(timeStep);
    CrossOffMeshLinks(timeStep);
    RunBatch(&CrowdManager::ActualVelocityJob, timeStep);
}

// Repairs the start of each corridor after mesh changes, then marks agents that need a new path.
// Agents on a link are left out, as their position is driven by CrossOffMeshLinks and not by the
// corridor.
void CrowdManager::RepairCorridorsJob(int job, const uint32_t* agents, int count, float)
{
    NavQuery& query = *m_JobQueries[job];
    for (int i = 0; i < count; ++i)
    {
        CrowdAgent& agent = m_Agents[agents[i]];
        if (agent.moveState == kCrowdMoveOnLink)
            continue;
        const NavAreaFilter& filter = m_Filters[agents[i]];
        CorridorRepairAgent repair;
        repair.radius = agent.params.radius;
        repair.idle = agent.moveState == kCrowdMoveIdle;
        repair.autoRepath = (agent.params.updateFlags & kCrowdAutoRepath) != 0;
        NavRef polygon = 0;
        Vector3f point;
        bool repath = false;
        // A true result means the corridor could be kept, and repath tells whether a new search is
        // wanted all the same. On false the agent's whole path state is reset below.
        if (agent.corridor.RepairCorridorStart(repair, query, filter, polygon, point, repath))
        {
            if (repath)
                agent.flags |= kCrowdAgentRepathNeeded;
            continue;
        }
        // With a polygon to stand on, the corridor shrinks to that one polygon; with none, it is
        // marked invalid.
        if (polygon != 0)
            agent.corridor.ResetCorridor(polygon, point);
        else
            agent.corridor.InvalidateCorridor();
        // Clearing the pending flag disowns any request still queued for the old corridor, and the
        // repath flag asks for a new one from the new start.
        agent.flags = uint8_t((agent.flags | kCrowdAgentRepathNeeded) & ~kCrowdAgentRequestPending);
        ResetLocalBoundary(agent.boundary);
        // Corners, neighbours, boundary and desired velocity all came from the lost corridor, so
        // they are cleared together. Leaving one of them would let a later step of this frame
        // steer by outdated data.
        agent.cornerCount = 0;
        agent.neighbourCount = 0;
        agent.targetRef = 0;
        agent.moveState = kCrowdMoveIdle;
        agent.remainingDistance = -1.0f;
        agent.desiredVelocity = Vector3f(0, 0, 0);
    }
    // A second pass for agents that have a target and repath by themselves. It catches corridors
    // found invalid here or marked invalid by a step of an earlier frame.
    for (int i = 0; i < count; ++i)
    {
        CrowdAgent& agent = m_Agents[agents[i]];
        if (agent.moveState == kCrowdMoveOnLink || (agent.flags & kCrowdAgentHasTarget) == 0 ||
            (agent.params.updateFlags & kCrowdAutoRepath) == 0)
            continue;
        // An invalid corridor asks for a new path at once. A partial one waits until it is stale
        // and the agent is within its radius of the path's end, so an agent at the end of an
        // unfinished path does not search again each frame while nothing has changed.
        if (!agent.corridor.IsValid())
            agent.flags |= kCrowdAgentRepathNeeded;
        else if (agent.corridor.IsPartial() && agent.corridor.IsCorridorStale() && agent.cornerCount > 0 &&
                 (agent.cornerFlags[0] & kNavCornerEnd) != 0 &&
                 SqrMagnitude(agent.cornerPositions[0] - agent.position) < agent.params.radius * agent.params.radius)
            agent.flags |= kCrowdAgentRepathNeeded;
    }
}

// Turns the flags raised by the jobs into move requests towards each agent's existing target.
void CrowdManager::RequestRepaths()
{
    for (int i = 0; i < m_ActiveAgentCount; ++i)
    {
        const uint32_t index = m_ActiveAgents[size_t(i)];
        CrowdAgent& agent = m_Agents[index];
        if ((agent.flags & kCrowdAgentRepathNeeded) == 0)
            continue;
        RequestMoveTarget(MakeCrowdHandle(kCrowdHandleKindAgent, index, agent.version), agent.targetPosition);
        // Cleared after the request so that one flag makes one request, whatever came of it.
        agent.flags = uint8_t(agent.flags & ~kCrowdAgentRepathNeeded);
    }
}

// Works through the request queue with one search at a time, spending at most about
// pathfindingIterationsPerFrame iterations in a frame. A search that is not finished stays at its
// place in the queue with its state, and the next frame goes on with it.
void CrowdManager::ProcessPathRequests()
{
    int budget = pathfindingIterationsPerFrame;
    int at = 0;
    // Removing an entry ends its search and moves the later entries up.
    auto removeEntry = [&](CrowdAgent& agent) {
        agent.flags = uint8_t(agent.flags & ~kCrowdAgentRequestPending);
        m_PathQueue.Clear();
        m_CurrentRequestId = 0;
        // memmove because source and target overlap. Since the later entries move up, callers must
        // not advance the position after a removal. For the last entry the byte count is 0.
        std::memmove(&m_RequestQueue[size_t(at)], &m_RequestQueue[size_t(at) + 1],
            size_t(m_RequestQueueCount - at - 1) * sizeof(uint32_t));
        --m_RequestQueueCount;
    };
    while (at < m_RequestQueueCount && budget > 0)
    {
        const uint32_t index = m_RequestQueue[size_t(at)];
        CrowdAgent& agent = m_Agents[index];
        const NavAreaFilter& filter = m_Filters[index];
        // Drops requests whose agent was removed or whose pending flag was cleared, as
        // RepairCorridorsJob does when it resets a corridor.
        if ((agent.flags & kCrowdAgentInUse) == 0 || (agent.flags & kCrowdAgentRequestPending) == 0)
        {
            if (agent.requestState == kCrowdRequestSearching)
            {
                m_PathQueue.Clear();
                m_CurrentRequestId = 0;
            }
            agent.requestState = kCrowdRequestNone;
            removeEntry(agent);
            continue;
        }
        // First visit to this request: find the target polygon and start the search. Later visits
        // skip this block because the state is then kCrowdRequestSearching.
        if (agent.requestState == kCrowdRequestQueued)
        {
            Vector3f point = agent.targetPosition;
            NavRef target = 0;
            m_MainQuery->NearestPoly(agent.targetPosition, CrowdSearchBox(agent.params.radius), filter, &target, &point);
            agent.targetRef = target;
            const NavRef first = agent.corridor.FirstPolygon();
            PathQueueRequestId id = 0;
            // A missing start or target polygon leaves id at 0, which is handled like a request
            // the path queue refused: the entry is dropped and the agent keeps its corridor.
            if (target != 0 && first != 0)
                id = m_PathQueue.Request(first, target, agent.corridor.Position(), point, filter);
            if (id == 0)
            {
                agent.requestState = kCrowdRequestNone;
                removeEntry(agent);
                continue;
            }
            m_CurrentRequestId = id;
            agent.requestState = kCrowdRequestSearching;
            // The agent halts on its polygon while the search runs.
            const Vector3f position = agent.corridor.Position();
            // Position is copied beforehand because the reset rewrites the corridor it would come
            // from. From here the first polygon is also the last, and that is where the finished
            // path has to begin.
            agent.corridor.ResetCorridor(first, position);
        }
        if (agent.requestState != kCrowdRequestSearching)
        {
            ++at;
            continue;
        }
        // The iterations used come off the budget, so several short searches can finish in one
        // frame while a long one uses up the rest.
        budget -= m_PathQueue.Update(budget);
        const NavStatus status = m_PathQueue.GetStatus(m_CurrentRequestId);
        if (NavFailed(status))
        {
            // After a failed search the corridor is marked invalid, which lets RepairCorridorsJob
            // ask for another path next frame if the agent repaths by itself.
            agent.corridor.SetCorridorValid(false);
            agent.requestState = kCrowdRequestNone;
            removeEntry(agent);
            continue;
        }
        // Still running: leave the loop without removing the entry, so the search goes on next
        // frame. The entries behind it wait, since the path queue holds this search.
        if ((status & kNavRunning) != 0 || (status & kNavSucceeded) == 0)
            break;
        const int found = m_PathQueue.GetPathCount(m_CurrentRequestId);
        if (found > PathBufferCapacity())
        {
            // Rounds up to whole chunks so the buffer does not grow for each slightly longer path.
            // With a chunk of 256, a path of 300 polygons gives (300 + 255) / 256 = 2 chunks, or
            // 512 entries.
            const size_t grown = size_t((found + kCrowdPathChunk - 1) / kCrowdPathChunk) * kCrowdPathChunk;
            m_PathBuffer.resize_uninitialized(grown);
        }
        int count = 0;
        Vector3f endPos;
        uint32_t stamp = 0;
        const int capacity = PathBufferCapacity();
        const NavStatus result =
            m_PathQueue.GetResult(m_CurrentRequestId, m_PathBuffer.data(), capacity, count, endPos, stamp);
        agent.corridor.SetStamp(stamp);
        // A path that does not begin at the corridor's last polygon cannot be joined to it and is
        // discarded; the request ends all the same.
        if (!NavFailed(result) && count > 0 && m_PathBuffer[0] == agent.corridor.LastPolygon())
        {
            // The search began on the corridor's last polygon: the corridor before it stays in front.
            const int prefix = std::min(agent.corridor.PathCount() - 1, capacity);
            // What does not fit behind the prefix is cut from the far end, so the start of the
            // path, where the agent stands, survives.
            const int kept = std::min(count, capacity - prefix);
            // The new path has to be shifted before the prefix is copied in, or the copy would
            // overwrite it. For a corridor A B C and a result C D E, prefix is 2: the result moves
            // to slot 2, A B goes in front, and the buffer reads A B C D E.
            std::memmove(m_PathBuffer.data() + prefix, m_PathBuffer.data(), size_t(kept) * sizeof(NavRef));
            std::memcpy(m_PathBuffer.data(), agent.corridor.Path(), size_t(prefix) * sizeof(NavRef));
            const int total = prefix + kept;
            // Either status can report that the goal was not reached. The corridor keeps this as
            // its partial mark, which RepairCorridorsJob later checks.
            const bool partial = ((status | result) & kNavGoalNotReached) != 0;
            const NavRef last = m_PathBuffer[size_t(total - 1)];
            Vector3f target = endPos;
            bool haveTarget = true;
            // If the path ends on another polygon than the requested one, the end point is brought
            // onto that polygon's outline, so that the corridor's target lies on its last polygon.
            if (last != agent.targetRef)
                haveTarget = !NavFailed(m_MainQuery->NearestPointOnOutline(last, endPos, target));
            if (haveTarget)
            {
                agent.corridor.SetCorridorPath(target, m_PathBuffer.data(), total, partial, *m_MainQuery);
                // Set again after the new path, so the corridor carries the stamp of this search
                // whatever SetCorridorPath did with it.
                agent.corridor.SetStamp(stamp);
            }
        }
        agent.requestState = kCrowdRequestNone;
        removeEntry(agent);
    }
}

// Shortens at most one corridor per frame, that of the agent that has waited longest, which keeps
// the cost level however many agents walk. It runs on the main thread with the main query.
void CrowdManager::OptimizeOneCorridor(float timeStep)
{
    int chosen = -1;
    float longest = kCrowdTopologyInterval;
    for (int i = 0; i < m_ActiveAgentCount; ++i)
    {
        CrowdAgent& agent = m_Agents[m_ActiveAgents[size_t(i)]];
        // Corridors of one or two polygons are left out and their waiting time stands still.
        if (agent.moveState != kCrowdMoveWalking || agent.corridor.PathCount() <= 2)
            continue;
        agent.topologyOptimizationTime += timeStep;
        // Starting from the interval, the strict comparison picks only agents past it; of two
        // equal waits the earlier one in the active list wins.
        if (agent.topologyOptimizationTime > longest)
        {
            longest = agent.topologyOptimizationTime;
            chosen = int(m_ActiveAgents[size_t(i)]);
        }
    }
    if (chosen < 0)
        return;
    m_Agents[size_t(chosen)].corridor.ShortenBySearch(*m_MainQuery, m_Filters[size_t(chosen)]);
    // Reset so that the next longest waiting agent gets its turn on a later frame.
    m_Agents[size_t(chosen)].topologyOptimizationTime = 0.0f;
}

// Refills the grid with the area each agent and obstacle sweeps within the prediction time. Cell
// sizes follow the average swept size, so an item covers few cells and a cell holds few items.
void CrowdManager::UpdateProximityGrid()
{
    const float horizon = avoidancePredictionTime;
    float sizeX = 0.0f;
    float sizeZ = 0.0f;
    for (int i = 0; i < m_ActiveAgentCount; ++i)
    {
        const CrowdAgent& agent = m_Agents[m_ActiveAgents[size_t(i)]];
        // Width plus distance travelled: radius 0.5 and speed 3 along x with a horizon of 2 count
        // as 1 + 6 = 7. The absolute value keeps movement in the negative direction from shrinking
        // the sum.
        sizeX += 2.0f * agent.params.radius + std::fabs(agent.velocity.x) * horizon;
        sizeZ += 2.0f * agent.params.radius + std::fabs(agent.velocity.z) * horizon;
    }
    for (int i = 0; i < m_ActiveObstacleCount; ++i)
    {
        const CrowdObstacle& obstacle = m_Obstacles[m_ActiveObstacles[size_t(i)]];
        sizeX += 2.0f * obstacle.worldExtents.x + std::fabs(obstacle.velocity.x) * horizon;
        sizeZ += 2.0f * obstacle.worldExtents.z + std::fabs(obstacle.velocity.z) * horizon;
    }
    const int items = m_ActiveAgentCount + m_ActiveObstacleCount;
    if (items > 0)
    {
        sizeX /= float(items);
        sizeZ /= float(items);
    }
    // NaN and infinite sizes (from a script's speeds) fall back to the smallest cell too.
    m_Grid.Clear(sizeX >= 1.0f && std::isfinite(sizeX) ? sizeX : 1.0f, sizeZ >= 1.0f && std::isfinite(sizeZ) ? sizeZ : 1.0f);
    for (int i = 0; i < m_ActiveAgentCount; ++i)
    {
        const uint32_t index = m_ActiveAgents[size_t(i)];
        const CrowdAgent& agent = m_Agents[index];
        const Vector3f swept = agent.position + agent.velocity * horizon;
        const float r = agent.params.radius;
        // The box spans the position now and the one at the horizon, widened by the radius. From x
        // = 0 moving at -3 for 2 seconds with radius 0.5, it runs from -6.5 to 0.5.
        m_Grid.AddItem(MakeCrowdHandle(kCrowdHandleKindAgent, index, agent.version),
            std::min(agent.position.x, swept.x) - r, std::min(agent.position.z, swept.z) - r,
            std::max(agent.position.x, swept.x) + r, std::max(agent.position.z, swept.z) + r);
    }
    for (int i = 0; i < m_ActiveObstacleCount; ++i)
    {
        const uint32_t index = m_ActiveObstacles[size_t(i)];
        const CrowdObstacle& obstacle = m_Obstacles[index];
        const Vector3f swept = obstacle.position + obstacle.velocity * horizon;
        m_Grid.AddItem(MakeCrowdHandle(kCrowdHandleKindObstacle, index, obstacle.version),
            std::min(obstacle.position.x, swept.x) - obstacle.worldExtents.x,
            std::min(obstacle.position.z, swept.z) - obstacle.worldExtents.z,
            std::max(obstacle.position.x, swept.x) + obstacle.worldExtents.x,
            std::max(obstacle.position.z, swept.z) + obstacle.worldExtents.z);
    }
}

// Fills the agent's neighbour list with the agents and obstacles it could touch within the
// prediction time, soonest first. It reads other agents' position, velocity and parameters, which
// no job writes during this batch, and writes only this agent's list.
void CrowdManager::CollectNeighbourObstacles(uint32_t agentIndex)
{
    CrowdAgent& agent = m_Agents[agentIndex];
    const float horizon = avoidancePredictionTime;
    // The farthest this agent can get within the horizon at full speed. Movement of the others is
    // already covered by their swept boxes in the grid.
    const float range = agent.params.speed * horizon + agent.params.radius;
    CrowdHandle ids[kCrowdGridQueryMax];
    const int found = m_Grid.QueryItems(agent.position.x - range, agent.position.z - range, agent.position.x + range,
        agent.position.z + range, ids, kCrowdGridQueryMax);
    Vector3f direction;
    // Steering has not run yet this frame, so this is normally the desired velocity of the frame
    // before. Below a speed of 0.1 it gives no useful direction and the test for things behind is
    // skipped.
    const bool hasDirection = SqrMagnitude(agent.desiredVelocity) > 0.01f;
    if (hasDirection)
        direction = Normalize(agent.desiredVelocity);
    agent.neighbourCount = 0;
    for (int i = 0; i < found; ++i)
    {
        Vector3f centre;
        Vector3f velocity;
        float radius = 0.0f;
        const uint32_t kind = CrowdHandleKind(ids[i]);
        const uint32_t index = CrowdHandleIndex(ids[i]);
        if (kind == kCrowdHandleKindAgent)
        {
            if (index == agentIndex)
                continue;
            const CrowdAgent& other = m_Agents[index];
            // Agents with a smaller priority number are ignored. This matches CrowdPriorityWeight,
            // where the smaller number is the one that gives way.
            if (other.params.priority < agent.params.priority)
                continue;
            centre = other.position;
            velocity = other.velocity;
            radius = other.params.radius;
        }
        else if (kind == kCrowdHandleKindObstacle)
        {
            const CrowdObstacle& obstacle = m_Obstacles[index];
            centre = obstacle.position;
            velocity = obstacle.velocity;
            // The radius of a circle around the footprint of the obstacle's world box, so a turned
            // box is not underestimated.
            radius = std::sqrt(obstacle.worldExtents.x * obstacle.worldExtents.x +
                               obstacle.worldExtents.z * obstacle.worldExtents.z);
        }
        else
        {
            char message[96];
            std::snprintf(message, sizeof(message), "CollectNeighbourObstacles. Unknown neighbour type %i", int(kind));
            ReportLogEntry(message, 0, __FILE__, __LINE__, kLogModeError);
            continue;
        }
        // Skips what lies behind by more than both radii together; something that still overlaps
        // the agent from behind stays in.
        if (hasDirection && Dot(centre - agent.position, direction) < -(agent.params.radius + radius))
            continue;
        // Gap divided by the highest speed at which it could close, so it is the earliest possible
        // contact. At distance 5 with radii 0.5 each and speeds 3.5 and 1.5 it is 4 / 5 = 0.8
        // seconds. Overlapping neighbours get a negative time and sort first.
        const float timeToContact = (Magnitude(agent.position - centre) - radius - agent.params.radius) /
                                    (agent.params.speed + Magnitude(velocity));
        // Written as a negation so that a NaN, from touching neighbours that both have speed 0, is
        // dropped as well and cannot upset the sorting.
        if (!(timeToContact <= horizon))
            continue;
        // Sorted by time; a full list drops its latest.
        int at = int(agent.neighbourCount);
        while (at > 0 && agent.neighbours[at - 1].timeToContact > timeToContact)
            --at;
        // Later than everything in a full list, so there is no place for it.
        if (at >= kCrowdMaxNeighbours)
            continue;
        // Starts the shift at the free slot, or at the last slot when the list is full, whose
        // entry is then overwritten and lost.
        const int last = std::min(int(agent.neighbourCount), kCrowdMaxNeighbours - 1);
        for (int k = last; k > at; --k)
            agent.neighbours[k] = agent.neighbours[k - 1];
        agent.neighbours[at] = CrowdNeighbour{ids[i], timeToContact};
        if (agent.neighbourCount < uint32_t(kCrowdMaxNeighbours))
            ++agent.neighbourCount;
    }
}

// Finds neighbours first, then refreshes the wall segments around each agent. Both are only needed
// for avoidance, so agents on a link or without it get an empty neighbour list and keep their
// boundary as it is.
void CrowdManager::NeighboursJob(int job, const uint32_t* agents, int count, float)
{
    NavQuery& query = *m_JobQueries[job];
    for (int i = 0; i < count; ++i)
    {
        CrowdAgent& agent = m_Agents[agents[i]];
        if (agent.moveState != kCrowdMoveOnLink && (agent.params.updateFlags & kCrowdAvoidObstacles) != 0)
            CollectNeighbourObstacles(agents[i]);
        else
            agent.neighbourCount = 0;
    }
    for (int i = 0; i < count; ++i)
    {
        CrowdAgent& agent = m_Agents[agents[i]];
        if (agent.moveState == kCrowdMoveOnLink || (agent.params.updateFlags & kCrowdAvoidObstacles) == 0)
            continue;
        // Half the distance covered within the horizon, plus the radius. Speed 3.5, horizon 2 and
        // radius 0.5 give 3.5 + 0.5 = 4.
        const float range = 0.5f * avoidancePredictionTime * agent.params.speed + agent.params.radius;
        // True when the next corner is an ordinary bend, neither the end of the path nor a link.
        // At such a bend walls are kept however close it is.
        const bool openCorner = agent.cornerCount > 0 &&
                                (agent.cornerFlags[0] & (kNavCornerEnd | kNavCornerConnection)) == 0;
        if (!openCorner)
        {
            // Near the path's end or a link walls matter no more.
            const Vector3f& next = agent.cornerCount > 0 ? agent.cornerPositions[0] : agent.corridor.Target();
            if (SqrMagnitude(next - agent.position) < range * range)
            {
                ResetLocalBoundary(agent.boundary);
                continue;
            }
        }
        const NavRef first = agent.corridor.FirstPolygon();
        const float refresh = 0.25f * range;
        // Collecting walls is costly, so the old segments serve until the agent changes polygon or
        // has moved a quarter of the range: 1 unit for a range of 4.
        if (agent.boundary.polygon != first || SqrMagnitude(agent.boundary.centre - agent.position) > refresh * refresh)
            UpdateLocalBoundary(agent.boundary, first, agent.position, query, m_Filters[agents[i]], range);
    }
}

// Finds the corners ahead and straightens the corridor, then works out the desired speed and
// velocity from target, braking and separation. Idle agents and agents on or waiting for a link
// end with a desired velocity of zero.
void CrowdManager::SteeringJob(int job, const uint32_t* agents, int count, float timeStep)
{
    NavQuery& query = *m_JobQueries[job];
    for (int i = 0; i < count; ++i)
    {
        CrowdAgent& agent = m_Agents[agents[i]];
        if (agent.moveState != kCrowdMoveWalking)
            continue;
        const NavAreaFilter& filter = m_Filters[agents[i]];
        const NavStatus status = agent.corridor.ComputeCorners(agent.cornerPositions, agent.cornerFlags,
            agent.cornerRefs, agent.cornerCount, kCorridorMaxCorners, query);
        agent.remainingDistance = CrowdCornerDistance(agent.position, agent.corridor.Target(), agent.cornerPositions,
            agent.cornerFlags, agent.cornerCount);
        const Vector3f& at = agent.corridor.Position();
        // A single corner means the way is straight to the end or to a link. If even that could
        // not be reached, the corridor is marked invalid, which RepairCorridorsJob picks up next
        // frame.
        if (agent.cornerCount == 1)
        {
            if ((status & kNavGoalNotReached) != 0)
                agent.corridor.SetCorridorValid(false);
            else if (SqrMagnitude(at - agent.cornerPositions[0]) >= 0.0001f)
                agent.corridor.ShortenByRaycast(agent.cornerPositions[0], query, filter);
        }
        else if (agent.cornerCount >= 2 && SqrMagnitude(at - agent.cornerPositions[1]) >= 0.0001f)
        {
            // Cut the first corner when the straight way to the second costs less than going round.
            RayWalkResult direct{};
            int crossed = 0;
            query.WalkRay(agent.corridor.FirstPolygon(), at, agent.cornerPositions[1], filter, direct, nullptr,
                &crossed, 0);
            // Only a direct way that costs at least 1 is compared with the way round; cheaper ones
            // skip the two further ray walks.
            if (direct.pathCost >= 1.0f)
            {
                RayWalkResult toFirst{};
                RayWalkResult fromFirst{};
                query.WalkRay(agent.corridor.FirstPolygon(), at, agent.cornerPositions[0], filter, toFirst, nullptr,
                    &crossed, 0);
                query.WalkRay(agent.cornerRefs[0], agent.cornerPositions[0], agent.cornerPositions[1], filter,
                    fromFirst, nullptr, &crossed, 0);
                if (direct.pathCost < toFirst.pathCost + fromFirst.pathCost)
                    agent.corridor.ShortenByRaycast(agent.cornerPositions[1], query, filter);
            }
        }
    }
    // Uses the corners and remaining distances that the first pass has set for this run.
    for (int i = 0; i < count; ++i)
    {
        CrowdAgent& agent = m_Agents[agents[i]];
        agent.flags = uint8_t(agent.flags & ~kCrowdAgentArriving);
        if (agent.moveState != kCrowdMoveWalking)
        {
            agent.desiredSpeed = 0.0f;
            agent.desiredVelocity = Vector3f(0, 0, 0);
            continue;
        }
        // Without corners the agent heads straight for the corridor's target. With an empty
        // corridor the direction stays zero and only separation is left.
        const Vector3f& toward = agent.cornerCount > 0 ? agent.cornerPositions[0] : agent.corridor.Target();
        Vector3f direction;
        if (agent.corridor.PathCount() > 0)
            direction = CrowdUnitOrZero(toward - agent.position);
        float desiredSpeed = (agent.flags & kCrowdAgentStopped) != 0 ? 0.0f : agent.params.speed;
        // Inside the stopping distance the wanted speed is zero. The second test leaves out an
        // agent with no corners on a corridor of at most one polygon.
        if (agent.remainingDistance < agent.params.stoppingDistance &&
            (agent.cornerCount > 0 || agent.corridor.PathCount() > 1))
            desiredSpeed = 0.0f;

        if ((agent.params.updateFlags & kCrowdAutoBraking) != 0)
        {
            const float twoRadii = 2.0f * agent.params.radius;
            const float speed = Magnitude(agent.velocity);
            const float step = timeStep * speed;
            // Infinity means that the path's end is not among the corners in view. Both minimums
            // below then keep their first value, so neither the arrival nor the braking test can
            // pass.
            float toEnd = std::numeric_limits<float>::infinity();
            if (agent.cornerCount == 0)
                toEnd = Magnitude(agent.corridor.Target() - agent.position);
            else if ((agent.cornerFlags[agent.cornerCount - 1] & kNavCornerEnd) != 0)
                toEnd = Magnitude(agent.cornerPositions[agent.cornerCount - 1] - agent.position);
            const float endTwoRadii = std::min(twoRadii, toEnd);
            const float endStep = std::min(step, toEnd);
            // True when this frame's step would reach the end. With radius 0.5, speed 3 and a step
            // of 0.02 s, the agent moves 0.06; at 0.05 from the end 0.05 < 0.0601 holds and it is
            // put onto the target.
            if ((endTwoRadii < step + 0.0001f && endTwoRadii < twoRadii) || (twoRadii < step && endStep < step))
            {
                desiredSpeed = 0.0f;
                // Position is read from the corridor after the collapse, so agent and corridor
                // agree on the same point. The velocity is cleared with it, or AvoidanceJob would
                // carry the agent past the target.
                agent.corridor.CollapseToTarget();
                agent.velocity = Vector3f(0, 0, 0);
                agent.position = agent.corridor.Position();
                ResetLocalBoundary(agent.boundary);
                agent.flags |= kCrowdAgentArriving;
            }
            else if (endTwoRadii < twoRadii && agent.params.speed * endTwoRadii < twoRadii * speed)
            {
                // Slows at v * v / (2 * distance), the constant deceleration that ends at rest on
                // the target. Speed 3 with 0.5 to go needs 9 per second squared, so a step of 0.02
                // gives 3 - 0.18 = 2.82.
                desiredSpeed = speed - speed * speed * timeStep / (2.0f * endTwoRadii);
                ResetLocalBoundary(agent.boundary);
                agent.flags |= kCrowdAgentArriving;
            }
        }

        const float separation = 2.5f * agent.params.radius;
        Vector3f push;
        float pushCount = 0.0f;
        for (uint32_t n = 0; n < agent.neighbourCount; ++n)
        {
            const CrowdHandle neighbour = agent.neighbours[n].handle;
            if (CrowdHandleKind(neighbour) != kCrowdHandleKindAgent)
                continue;
            const uint32_t other = CrowdHandleIndex(neighbour);
            const Vector3f away = agent.position - m_Snapshot[other].position;
            const float distanceSqr = SqrMagnitude(away);
            // The lower bound skips neighbours in almost the same spot, where no direction can be
            // taken and the division would blow up; ResolveCollisions deals with those.
            if (distanceSqr < 0.00001f || distanceSqr > separation * separation)
                continue;
            const float distance = std::sqrt(distanceSqr);
            const float weight = CrowdPriorityWeight(agent.params.priority, m_Agents[other].params.priority);
            // Falls from 1 at no distance to 0 at the edge of the range. With radius 0.5 the range
            // is 1.25, so at a distance of 0.5 it is 1 - 0.25 / 1.5625 = 0.84, and an equal
            // neighbour pushes with 2 * 0.5 * 0.84 * 0.7 = 0.588.
            const float falloff = 1.0f - distanceSqr / (separation * separation);
            push += away * (2.0f * weight * falloff * 0.7f / distance);
            pushCount += 1.0f;
        }
        agent.desiredSpeed = desiredSpeed;
        agent.desiredVelocity = direction * desiredSpeed;
        if (pushCount > 0.0001f)
        {
            // Averaged over the neighbours that pushed, so a dense group does not push harder than
            // a single agent at the same distance.
            agent.desiredVelocity += push / pushCount;
            const float lengthSqr = SqrMagnitude(agent.desiredVelocity);
            // At a desired speed of zero this factor is zero too, so separation cannot set a
            // halted agent moving.
            if (lengthSqr > desiredSpeed * desiredSpeed)
                agent.desiredVelocity *= desiredSpeed * desiredSpeed / lengthSqr;
        }
    }
}

// Describes the agent's surroundings to the avoidance solver: neighbours as circles, capsules or
// boxes, and nearby walls as segments. Positions and velocities of agents come from the snapshot;
// the parameters, corridors and neighbour lists read from other agents do not change during this
// batch.
void CrowdManager::BuildAvoidanceQuery(ObstacleAvoidanceQuery& query, uint32_t agentIndex) const
{
    const CrowdAgent& agent = m_Agents[agentIndex];
    const Quaternionf rotation = SurfaceRotation(agent.corridor.FirstPolygon());
    const CrowdAgentSnapshot& self = m_Snapshot[agentIndex];
    query.Reset(self.position, rotation, agent.params.radius, agent.params.height);
    for (uint32_t n = 0; n < agent.neighbourCount; ++n)
    {
        const CrowdHandle neighbour = agent.neighbours[n].handle;
        const uint32_t index = CrowdHandleIndex(neighbour);
        if (CrowdHandleKind(neighbour) == kCrowdHandleKindAgent)
        {
            const CrowdAgent& other = m_Agents[index];
            const CrowdAgentSnapshot& seen = m_Snapshot[index];
            float weight = CrowdPriorityWeight(agent.params.priority, other.params.priority);
            bool seesUs = false;
            for (uint32_t k = 0; k < other.neighbourCount && !seesUs; ++k)
                seesUs = CrowdHandleKind(other.neighbours[k].handle) == kCrowdHandleKindAgent &&
                         CrowdHandleIndex(other.neighbours[k].handle) == agentIndex;
            // A neighbour that does not have this agent in its list will do nothing to avoid it,
            // so this agent takes the whole evasion, whatever the priorities say.
            if (!seesUs)
                weight = 1.0f;
            const Quaternionf otherRotation = SurfaceRotation(other.corridor.FirstPolygon());
            const Vector3f up = RotateVectorByQuat(otherRotation, Vector3f(0, 1, 0));
            // A quaternion and its negative are the same rotation, so both signs are tried. Agents
            // on equally turned surfaces can be handled as flat circles in a shared plane.
            if (SqrMagnitude(rotation - otherRotation) <= 1e-10f || SqrMagnitude(rotation + otherRotation) <= 1e-10f)
            {
                const float height = Dot(seen.position - self.position, up);
                // The neighbour counts only if the two overlap in height. With both 2 high, one
                // standing from 2 below to 2 above this agent is added, and one on the floor above
                // is left out.
                if (height <= agent.params.height && height >= -other.params.height)
                    query.AddCircle(seen.position, seen.velocity, other.params.radius + agent.params.radius, weight);
            }
            else
            {
                const float halfHeight = 0.5f * other.params.height;
                // On a differently turned surface the neighbour becomes a full shape with its own
                // up direction. Its position is at its feet, so the centre is half its height
                // further up.
                query.AddCapsuleObstacle(seen.position + up * halfHeight,
                    Vector3f(other.params.radius, halfHeight, other.params.radius), up, seen.velocity);
            }
        }
        else if (CrowdHandleKind(neighbour) == kCrowdHandleKindObstacle)
        {
            const CrowdObstacle& obstacle = m_Obstacles[index];
            if (obstacle.shape == kCrowdObstacleBox)
                query.AddBoxObstacle(obstacle.position, obstacle.size, obstacle.xAxis, obstacle.yAxis,
                    obstacle.zAxis, obstacle.velocity);
            else
                query.AddCapsuleObstacle(obstacle.position, obstacle.size, obstacle.yAxis, obstacle.velocity);
        }
    }
    for (int s = 0; s < agent.boundary.segmentCount; ++s)
        query.AddWall(agent.boundary.segments[s].start, agent.boundary.segments[s].end);
}

// Picks a velocity that avoids the surroundings, then moves positions and velocities on. All of
// the run's choices are made before any of its agents moves, and other agents are seen through the
// snapshot, so the order of agents has no effect.
void CrowdManager::AvoidanceJob(int job, const uint32_t* agents, int count, float timeStep)
{
    ObstacleAvoidanceQuery& query = m_AvoidanceQueries[size_t(job)];
    for (int i = 0; i < count; ++i)
    {
        CrowdAgent& agent = m_Agents[agents[i]];
        if (agent.moveState == kCrowdMoveOnLink)
            continue;
        if ((agent.params.updateFlags & kCrowdAvoidObstacles) == 0)
        {
            agent.avoidanceVelocity = agent.desiredVelocity;
            continue;
        }
        BuildAvoidanceQuery(query, agents[i]);
        // Limits the quality setting to the last parameter record, so a larger value cannot index
        // past the table.
        const int quality = std::min(int(agent.params.obstacleAvoidanceType), kCrowdAvoidanceRecordCount - 1);
        agent.avoidanceVelocity = query.ComputeAvoidanceVelocity(agent.desiredSpeed, avoidancePredictionTime,
            agent.velocity, agent.desiredVelocity, m_AvoidanceParams[quality]);
    }
    for (int i = 0; i < count; ++i)
    {
        CrowdAgent& agent = m_Agents[agents[i]];
        // Holds the position before the move until ActualVelocityJob turns it into a velocity. It
        // is stored before the check for links so that agents crossing a link get a measured
        // velocity too.
        agent.actualVelocity = agent.position;
        if (agent.moveState == kCrowdMoveOnLink)
            continue;
        // Moves with the velocity of the previous step; the new velocity set below takes effect in
        // the next frame.
        agent.position += agent.velocity * timeStep;
        const float maxStep = agent.params.acceleration * timeStep;
        // An arriving agent follows its braking speed and ignores avoidance. Speeding up is still
        // limited by the acceleration, but slowing down is taken over at once, so that it does not
        // run past its target.
        if ((agent.flags & kCrowdAgentArriving) != 0)
        {
            if (SqrMagnitude(agent.velocity) < SqrMagnitude(agent.desiredVelocity))
            {
                agent.velocity = CrowdApproach(agent.velocity, agent.desiredVelocity, maxStep);
                agent.desiredVelocity = agent.avoidanceVelocity = agent.velocity;
            }
            else
                agent.velocity = agent.avoidanceVelocity = agent.desiredVelocity;
        }
        else
            agent.velocity = CrowdApproach(agent.velocity, agent.avoidanceVelocity, maxStep);
    }
}

// Pushes overlapping agents apart and out of obstacles. Each pass first computes every
// displacement from unchanged positions and only then applies them, so the order of agents does
// not change the result.
void CrowdManager::ResolveCollisions()
{
    for (int pass = 0; pass < kCrowdCollisionPasses; ++pass)
    {
        for (int i = 0; i < m_ActiveAgentCount; ++i)
        {
            const uint32_t index = m_ActiveAgents[size_t(i)];
            CrowdAgent& agent = m_Agents[index];
            agent.displacement = Vector3f(0, 0, 0);
            if (agent.moveState == kCrowdMoveOnLink || agent.neighbourCount == 0)
                continue;
            float count = 0.0f;
            // Brings obstacles into the frame of the agent's surface, with the agent at the
            // origin. There its body is an upright shape from height 0 to params.height, which is
            // what the footprint tests take.
            const Quaternionf inverse = Conjugate(SurfaceRotation(agent.corridor.FirstPolygon()));
            for (uint32_t n = 0; n < agent.neighbourCount; ++n)
            {
                const CrowdHandle neighbour = agent.neighbours[n].handle;
                const uint32_t other = CrowdHandleIndex(neighbour);
                if (CrowdHandleKind(neighbour) == kCrowdHandleKindAgent)
                {
                    const CrowdAgent& them = m_Agents[other];
                    const Vector3f away = agent.position - them.position;
                    const float distance = Magnitude(away);
                    const float radii = agent.params.radius + them.params.radius;
                    if (distance > radii)
                        continue;
                    if (distance >= 0.0001f)
                    {
                        const float weight = CrowdPriorityWeight(agent.params.priority, them.params.priority);
                        // Equal agents of radius 0.5 at a distance of 0.8 overlap by 0.2; each
                        // moves 0.2 * 0.5 * 0.7 = 0.07, leaving 0.94 after one pass.
                        agent.displacement += away * ((radii - distance) * weight * 0.7f / distance);
                    }
                    else
                    {
                        // Coincident agents split sideways to where they want to go, each its own way.
                        const Vector3f& d = agent.desiredVelocity;
                        // At nearly the same spot the offset gives no direction, so the desired
                        // velocity turned sideways is used. Comparing slot numbers gives the two
                        // agents opposite signs, so a pair heading the same way does not move off
                        // together.
                        agent.displacement += other < index ? Vector3f(-d.z, 0.0f, d.x) * 0.01f
                                                            : Vector3f(d.z, 0.0f, -d.x) * 0.01f;
                    }
                    count += 1.0f;
                }
                else if (CrowdHandleKind(neighbour) == kCrowdHandleKindObstacle)
                {
                    const CrowdObstacle& obstacle = m_Obstacles[other];
                    const Vector3f offset = RotateVectorByQuat(inverse, obstacle.position - agent.position);
                    const Vector3f xAxis = RotateVectorByQuat(inverse, obstacle.xAxis);
                    const Vector3f yAxis = RotateVectorByQuat(inverse, obstacle.yAxis);
                    const Vector3f zAxis = RotateVectorByQuat(inverse, obstacle.zAxis);
                    float depth = 0.0f;
                    const Vector3f origin(0, 0, 0);
                    if (obstacle.shape == kCrowdObstacleBox)
                    {
                        Vector3f corners[8];
                        BoxCorners(corners, offset, obstacle.size, xAxis, yAxis, zAxis);
                        BoxFootprintPenetration(depth, corners, origin, agent.params.radius, 0.0f,
                            agent.params.height);
                    }
                    else
                        CapsuleFootprintPenetration(depth, offset, obstacle.size, yAxis, origin, agent.params.radius,
                            0.0f, agent.params.height);
                    // Without any overlap the obstacle is not counted, so it does not weaken the
                    // average of the others.
                    if (depth <= 0.0f)
                        continue;
                    const float length = Magnitude(offset);
                    const Vector3f away = length > 0.0001f ? -offset / length : Vector3f(1, 0, 0);
                    agent.displacement += away * (0.7f * depth);
                    count += 1.0f;
                }
            }
            // The average of all pushes, which keeps an agent pressed from several sides from
            // being thrown far in a single pass.
            if (count > 0.0001f)
                agent.displacement /= count;
        }
        for (int i = 0; i < m_ActiveAgentCount; ++i)
        {
            CrowdAgent& agent = m_Agents[m_ActiveAgents[size_t(i)]];
            // Agents on a link are never pushed, as their position is interpolated along it.
            if (agent.moveState != kCrowdMoveOnLink)
                agent.position += agent.displacement;
        }
    }
}

// Walks each corridor to the agent's new position and takes back the point the corridor could
// reach, which keeps the agent on the mesh whatever avoidance and collisions did.
void CrowdManager::MoveJob(int job, const uint32_t* agents, int count, float)
{
    NavQuery& query = *m_JobQueries[job];
    for (int i = 0; i < count; ++i)
    {
        CrowdAgent& agent = m_Agents[agents[i]];
        if (agent.moveState == kCrowdMoveOnLink)
        {
            // There is no distance along corners while crossing a link; infinity also keeps
            // comparisons with the stopping distance from passing.
            agent.remainingDistance = std::numeric_limits<float>::infinity();
            continue;
        }
        agent.corridor.AdvancePosition(agent.position, query, m_Filters[agents[i]]);
        agent.position = agent.corridor.Position();
        // An idle agent that was pushed needs no way back, so its corridor is cut to the polygon
        // it now stands on.
        if (agent.moveState == kCrowdMoveIdle)
            agent.corridor.ResetCorridor(agent.corridor.FirstPolygon(), agent.position);
        UpdateCorners(agent, query);
    }
    if (m_HeightQuery == nullptr || m_HeightQuery->SurfaceCount() == 0)
        return;
    // Comes after corners and distances are computed, so those use the corridor's position. Agents
    // on a link stay out, since their height comes from the link.
    for (int i = 0; i < count; ++i)
    {
        CrowdAgent& agent = m_Agents[agents[i]];
        if (agent.moveState != kCrowdMoveOnLink)
            m_HeightQuery->GetHeight(agent.position);
    }
}

// Lets agents near a link at the end of their corners step onto it, one agent per link. It runs on
// the main thread in active-list order, so when two arrive in one frame the earlier one takes the
// link and the other waits.
void CrowdManager::EnterOffMeshLinks(float timeStep)
{
    for (int i = 0; i < m_ActiveAgentCount; ++i)
    {
        const uint32_t index = m_ActiveAgents[size_t(i)];
        CrowdAgent& agent = m_Agents[index];
        if (agent.moveState == kCrowdMoveOnLink)
            continue;
        const int last = agent.cornerCount - 1;
        // The next link is gone from view, for instance after a new path, so a waiting agent goes
        // back to walking.
        if (last < 0 || (agent.cornerFlags[last] & kNavCornerConnection) == 0)
        {
            if (agent.moveState == kCrowdMoveWaitingForLink)
                agent.moveState = kCrowdMoveWalking;
            continue;
        }
        const Vector3f corner = agent.cornerPositions[last];
        const float distance = Magnitude(corner - agent.position);
        // Near enough means within 2.25 radii, 1.125 for a radius of 0.5, or within one frame's
        // movement, so that a fast agent cannot jump over the entry.
        if (distance >= 2.25f * agent.params.radius && distance >= timeStep * Magnitude(agent.velocity))
        {
            if (agent.moveState == kCrowdMoveWaitingForLink)
                agent.moveState = kCrowdMoveWalking;
            continue;
        }
        // Set before the link is known to be free: an occupied link leaves the agent waiting here
        // and it is tried again each frame. In this state SteeringJob gives it a desired velocity
        // of zero.
        agent.moveState = kCrowdMoveWaitingForLink;
        const NavRef link = agent.cornerRefs[last];
        if (IsOffMeshLinkOccupied(link))
            continue;
        Vector3f start;
        Vector3f end;
        if (!agent.corridor.EnterOffMeshLink(link, agent.position, start, end))
        {
            agent.corridor.SetCorridorValid(false);
            continue;
        }
        OffMeshLinkTraversal& traversal = m_Traversals[index];
        traversal.linkStart = corner;
        traversal.linkEnd = end;
        traversal.startPosition = agent.position;
        traversal.linkRef = link;
        traversal.elapsed = 0.0f;
        // Measured from the corner to the far end. CrossOffMeshLinks treats it as the whole
        // distance to cover, the approach included.
        traversal.length = Magnitude(traversal.linkEnd - traversal.linkStart);
        // Marks the link at once, so agents later in this same loop find it taken. In the
        // following frames Update restores the mark from traversal.linkRef.
        OccupyOffMeshLink(link);
        agent.moveState = kCrowdMoveOnLink;
        // Corners and neighbours belong to the ground the agent has left; emptying them keeps
        // later steps from steering by them.
        agent.cornerCount = 0;
        agent.neighbourCount = 0;
    }
}

// Moves agents along their link in two parts: from where they stood to the link's start, then from
// there to its end. Stopped agents and those that do not cross by themselves stay where they are.
void CrowdManager::CrossOffMeshLinks(float timeStep)
{
    for (int i = 0; i < m_ActiveAgentCount; ++i)
    {
        const uint32_t index = m_ActiveAgents[size_t(i)];
        CrowdAgent& agent = m_Agents[index];
        OffMeshLinkTraversal& traversal = m_Traversals[index];
        if ((agent.flags & kCrowdAgentStopped) != 0 || traversal.linkRef == 0 ||
            (agent.params.updateFlags & kCrowdAutoTraverseOffMeshLink) == 0)
            continue;
        // Despite its name this is a distance, compared with traversal.length. It grows at twice
        // the agent's speed: 0.14 per frame at speed 3.5 and a step of 0.02.
        traversal.elapsed += 2.0f * agent.params.speed * timeStep;
        // The part of the length spent on reaching the link's start. A link of length 4 and a
        // radius of 0.5 give min(0.6, 1.125) = 0.6, which leaves 3.4 for the link itself.
        const float approach = std::min(0.15f * traversal.length, 2.25f * agent.params.radius);
        Vector3f direction;
        if (traversal.elapsed < approach)
        {
            agent.position = CrowdLerp(traversal.startPosition, traversal.linkStart,
                approach > 0.0f ? traversal.elapsed / approach : 1.0f);
            direction = traversal.linkStart - traversal.startPosition;
        }
        else
        {
            const float span = traversal.length - approach;
            // A link of length zero has no span; t is then 1 and the crossing ends in the same
            // frame.
            const float t = span != 0.0f ? (traversal.elapsed - approach) / span : 1.0f;
            agent.position = CrowdLerp(traversal.linkStart, traversal.linkEnd, t);
            direction = traversal.linkEnd - traversal.linkStart;
            // After the crossing the corridor is advanced to the landing point and the agent takes
            // the corridor's position, so both agree before MoveJob works on them next frame.
            if (traversal.elapsed >= traversal.length)
            {
                CompleteOffMeshLink(agent, false);
                agent.corridor.AdvancePosition(agent.position, *m_MainQuery, m_Filters[index]);
                agent.position = agent.corridor.Position();
                direction = agent.position - traversal.linkEnd;
            }
        }
        // The crossing sets the velocity itself, since AvoidanceJob skips agents on a link. The
        // agent therefore leaves the link at walking speed and not from a standstill.
        agent.velocity = agent.avoidanceVelocity = CrowdUnitOrZero(direction) * agent.params.speed;
    }
}

// Turns the position stored by AvoidanceJob into the velocity really achieved, with collisions,
// the mesh and links included. It must run last and once per frame, because it overwrites the
// stored position.
void CrowdManager::ActualVelocityJob(int, const uint32_t* agents, int count, float timeStep)
{
    for (int i = 0; i < count; ++i)
    {
        CrowdAgent& agent = m_Agents[agents[i]];
        agent.actualVelocity = (agent.position - agent.actualVelocity) / timeStep;
    }
}
