// The agent's operations for scripts: destinations and paths, motion, off-mesh links, area costs
// and queries from the agent's position. Most check for a crowd agent, push a Transform moved by
// others into the crowd, and hand over to the crowd, the manager or the tile store.
#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Navigation/Components/NavMeshAgent.h"
#include "Runtime/Navigation/Components/OffMeshLink.h"
#include "Runtime/Navigation/Crowd/CrowdManager.h"
#include "Runtime/Navigation/Manager/NavMeshManager.h"
#include "Runtime/Navigation/Query/NavMeshPathData.h"
#include "Runtime/Navigation/Query/NavQuery.h"
#include "Runtime/Navigation/Tiles/NavMeshTileStore.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
// One area per bit of a 32-bit mask, and the upper bound for indexing costPerArea in GetAreaCost.
constexpr uint32_t kAgentCostAreas = 32;
// Infinity can't be a real position, so a caller can tell "no crowd agent" from a destination at
// the origin.
constexpr float kNoPoint = std::numeric_limits<float>::infinity();

CrowdManager* AgentCrowd()
{
    NavMeshManager* manager = GetNavMeshManager();
    return manager != nullptr ? manager->GetCrowd() : nullptr;
}

// Turns a handle into the crowd's own record, or null when the handle is 0, no manager or crowd
// exists, or the crowd has no such agent. A non-null result therefore also proves that the manager
// and the crowd exist, and several methods below dereference them on that ground alone.
const CrowdAgent* CrowdAgentOf(CrowdHandle handle)
{
    const CrowdManager* crowd = AgentCrowd();
    return handle != 0 && crowd != nullptr ? crowd->GetAgent(handle) : nullptr;
}

const NavMeshTileStore* AgentTileStore()
{
    const NavMeshManager* manager = GetNavMeshManager();
    return manager != nullptr ? manager->GetTileStore() : nullptr;
}

// Unsigned, so that a negative index is out of bounds too.
bool IsAreaIndex(int32_t area)
{
    // For example -1 converts to 4294967295, which fails the same single comparison that rejects
    // 32.
    return uint32_t(area) < kAgentCostAreas;
}

// The link record's part of the scripts' record.
void FillLinkRecord(OffMeshLinkData& out, const NavLinkRecord& record)
{
    out.valid = 1;
    // A record whose flags are all zero counts as closed; any set bit reads as activated.
    out.activated = record.flags != 0 ? 1 : 0;
    out.ownerInstanceID = record.owner;
    out.linkType = int32_t(record.linkType);
}

// Answers a query without a raycast: the hit lies on the given position, at distance 0 and with a
// zero normal, and hitFlag says whether something blocked the way.
void SetHitAt(QueryHit& hit, const Vector3f& position, uint32_t mask, int32_t hitFlag)
{
    hit.position = position;
    hit.normal = Vector3f();
    hit.distance = 0.0f;
    hit.mask = int32_t(mask);
    hit.hit = hitFlag;
}
} // namespace

namespace
{
// The crowd agent and its filter, for a query from the agent's position that needs a crowd agent:
// false, reported under the operation's name, without one.
bool QueryAgent(const char* operation, CrowdHandle handle, const CrowdAgent*& outAgent, const NavAreaFilter*& outFilter)
{
    const CrowdManager* crowd = AgentCrowd();
    outAgent = CrowdAgentOf(handle);
    // The crowd is dereferenced only when an agent was found, which implies that it isn't null.
    outFilter = outAgent != nullptr ? crowd->GetAgentFilter(handle) : nullptr;
    if (outAgent == nullptr)
        ReportNotOnNavMesh(operation);
    // True guarantees both pointers, and with them a live manager, so callers use
    // GetNavMeshManager() unchecked afterwards. An agent without a filter also gives false, but
    // that case is not reported.
    return outAgent != nullptr && outFilter != nullptr;
}
} // namespace

Vector3f NavMeshAgent::GetDestination() const
{
    const CrowdManager* crowd = AgentCrowd();
    if (m_CrowdHandle == 0 || crowd == nullptr)
        return Vector3f(kNoPoint, kNoPoint, kNoPoint);
    return crowd->GetDestination(m_CrowdHandle);
}

void NavMeshAgent::ResetPath()
{
    CrowdManager* crowd = AgentCrowd();
    // Both functions return void, so the report and the early exit fit in one statement.
    if (m_CrowdHandle == 0 || crowd == nullptr)
        return ReportNotOnNavMesh("ResetPath");
    // The push comes before the operation, here and in the methods below, so that the crowd acts
    // on the agent where its Transform now stands and not where the crowd last had it.
    SynchronizeSimulationIfMoved();
    crowd->ResetAgentPath(m_CrowdHandle);
}

bool NavMeshAgent::SetPath(const NavMeshPathData& path)
{
    CrowdManager* crowd = AgentCrowd();
    if (m_CrowdHandle == 0 || crowd == nullptr)
    {
        ReportNotOnNavMesh("SetPath");
        return false;
    }
    SynchronizeSimulationIfMoved();
    // All of these are tested before the crowd sees the path; status and end points are plain data
    // that the caller may have filled. A rejected path still has an effect: the agent loses the
    // one it was following.
    if (path.polygons.empty() || path.status == kNavMeshPathInvalid || !NavIsFinite(path.sourcePoint)
        || !NavIsFinite(path.targetPoint))
    {
        crowd->ResetAgentPath(m_CrowdHandle);
        return false;
    }
    crowd->SetAgentPath(m_CrowdHandle, path.sourcePoint, path.targetPoint, path.polygons.data(),
        int(path.polygons.size()), path.status == kNavMeshPathPartial);
    const CrowdAgent* agent = crowd->GetAgent(m_CrowdHandle);
    // The crowd may end up with a different corridor than the one handed in, so success is read
    // back from the agent. With polygons {A, B, C} the answer is true only if the corridor now
    // ends on C.
    return agent != nullptr && agent->corridor.PathCount() > 0 && agent->corridor.LastPolygon() == path.polygons.back();
}

void NavMeshAgent::CopyPathTo(NavMeshPathData& path) const
{
    const CrowdAgent* agent = CrowdAgentOf(m_CrowdHandle);
    const NavMeshTileStore* store = AgentTileStore();
    // Only the polygons and the status are reset here. The source and target points keep their old
    // values, so a caller must look at the status before using them.
    if (agent == nullptr || store == nullptr)
    {
        path.polygons.clear();
        path.status = kNavMeshPathInvalid;
        return;
    }
    const PathCorridor& corridor = agent->corridor;
    // The corridor is copied together with the store's current change stamp. If the path object
    // refuses it, the result is cleared so that no half-filled path passes for a valid one.
    if (!path.SetPath(corridor.Path(), corridor.PathCount(), store->ChangeStamp(), GetPathStatus()))
    {
        path.polygons.clear();
        path.status = kNavMeshPathInvalid;
        return;
    }
    path.sourcePoint = agent->position;
    path.targetPoint = corridor.Target();
}

// Returns the polygon count from the manager's search. The early exits give 0 and leave the path
// argument as it was, so a caller that reuses one object must go by the count.
int32_t NavMeshAgent::CalculatePolygonPath(const Vector3f& target, NavMeshPathData& path)
{
    const CrowdAgent* agent;
    const NavAreaFilter* filter;
    if (!QueryAgent("CalculatePolygonPath", m_CrowdHandle, agent, filter))
        return 0;
    SynchronizeSimulationIfMoved();
    if (!NavIsFinite(target))
        return 0;
    // The position is read after the push above, so the search starts under a Transform that has
    // just been moved.
    return GetNavMeshManager()->CalculatePath(path, agent->position, target, *filter);
}

int32_t NavMeshAgent::GetPathStatus() const
{
    const CrowdAgent* agent = CrowdAgentOf(m_CrowdHandle);
    // Validity is tested before partiality, so a broken corridor reports invalid even if it is
    // also marked partial.
    if (agent == nullptr || !agent->corridor.IsValid())
        return kNavMeshPathInvalid;
    return agent->corridor.IsPartial() ? kNavMeshPathPartial : kNavMeshPathComplete;
}

bool NavMeshAgent::HasPath() const
{
    const CrowdManager* crowd = AgentCrowd();
    return m_CrowdHandle != 0 && crowd != nullptr && crowd->HasPath(m_CrowdHandle);
}

bool NavMeshAgent::IsPathPending() const
{
    const CrowdAgent* agent = CrowdAgentOf(m_CrowdHandle);
    return agent != nullptr && (agent->flags & kCrowdAgentRequestPending) != 0;
}

bool NavMeshAgent::IsPathStale() const
{
    const CrowdAgent* agent = CrowdAgentOf(m_CrowdHandle);
    return agent != nullptr && agent->corridor.IsCorridorStale();
}

// Not const, because the fallback GetNextPosition is not const either.
Vector3f NavMeshAgent::GetPathEndPosition()
{
    const CrowdAgent* agent = CrowdAgentOf(m_CrowdHandle);
    return agent != nullptr ? agent->corridor.Target() : GetNextPosition();
}

Vector3f NavMeshAgent::GetSteeringTarget() const
{
    const CrowdManager* crowd = AgentCrowd();
    if (m_CrowdHandle != 0 && crowd != nullptr)
        return crowd->GetSteeringTarget(m_CrowdHandle);
    const Transform* transform = GetTransformOfObject(this);
    // An agent with neither a crowd agent nor a Transform answers the zero vector.
    return transform != nullptr ? transform->GetPosition() : Vector3f();
}

void NavMeshAgent::Move(const Vector3f& offset)
{
    CrowdManager* crowd = AgentCrowd();
    if (m_CrowdHandle == 0 || crowd == nullptr)
        return ReportNotOnNavMesh("Move");
    SynchronizeSimulationIfMoved();
    const CrowdAgent* agent = crowd->GetAgent(m_CrowdHandle);
    if (agent == nullptr || !NavIsFinite(offset))
        return;
    // The offset is added to the crowd's position, not the Transform's, which may be raised by the
    // base offset. An agent at (1, 0, 0) moved by (0.5, 0, 0) asks for (1.5, 0, 0), and the crowd
    // decides where on the surface that ends.
    crowd->MoveAgent(m_CrowdHandle, agent->position + offset, 0);
    if (GetUpdatePosition())
        PlaceTransformAtSimulation();
}

// Replaces the crowd agent instead of moving it, so handles read before the call must not be kept.
// A false result does not mean that nothing happened: with a finite point and a Transform, the
// Transform has moved even if no crowd agent could be made there.
bool NavMeshAgent::Warp(const Vector3f& position)
{
    Transform* transform = GetTransformOfObject(this);
    if (!NavIsFinite(position) || transform == nullptr)
        return m_CrowdHandle != 0;
    // The order matters: the old agent goes first, then the Transform moves, then the new agent is
    // made. CreateCrowdAgent takes no position, so the Transform must already stand at the new
    // point.
    if (m_CrowdHandle != 0)
        RemoveCrowdAgent();
    transform->SetPosition(position);
    // Outside a playing world, or while not registered with the manager, the agent stays without a
    // crowd agent and the call only moves the Transform.
    if (IsWorldPlaying() && IsAddedToManager())
        CreateCrowdAgent();
    return m_CrowdHandle != 0;
}

Vector3f NavMeshAgent::GetVelocity() const
{
    const CrowdAgent* agent = CrowdAgentOf(m_CrowdHandle);
    return agent != nullptr ? agent->actualVelocity : Vector3f();
}

void NavMeshAgent::SetVelocity(const Vector3f& velocity)
{
    CrowdManager* crowd = AgentCrowd();
    if (m_CrowdHandle != 0 && crowd != nullptr && NavIsFinite(velocity))
        crowd->SetAgentVelocity(m_CrowdHandle, velocity);
}

Vector3f NavMeshAgent::GetDesiredVelocity() const
{
    const CrowdAgent* agent = CrowdAgentOf(m_CrowdHandle);
    return agent != nullptr ? agent->avoidanceVelocity : Vector3f();
}

void NavMeshAgent::Stop()
{
    CrowdManager* crowd = AgentCrowd();
    if (m_CrowdHandle == 0 || crowd == nullptr)
        return ReportNotOnNavMesh("Stop");
    SynchronizeSimulationIfMoved();
    crowd->SetAgentStopped(m_CrowdHandle, true);
}

void NavMeshAgent::Resume()
{
    CrowdManager* crowd = AgentCrowd();
    if (m_CrowdHandle == 0 || crowd == nullptr)
        return ReportNotOnNavMesh("Resume");
    SynchronizeSimulationIfMoved();
    crowd->SetAgentStopped(m_CrowdHandle, false);
}

bool NavMeshAgent::IsStopped()
{
    const CrowdManager* crowd = AgentCrowd();
    if (m_CrowdHandle == 0 || crowd == nullptr)
    {
        ReportNotOnNavMesh("IsStopped");
        return false;
    }
    // This push can move the crowd agent, which is why a method that looks like a plain getter is
    // not const.
    SynchronizeSimulationIfMoved();
    return crowd->IsAgentStopped(m_CrowdHandle);
}

bool NavMeshAgent::IsOnOffMeshLink() const
{
    const CrowdAgent* agent = CrowdAgentOf(m_CrowdHandle);
    return agent != nullptr && agent->moveState == kCrowdMoveOnLink;
}

void NavMeshAgent::CompleteOffMeshLink()
{
    CrowdManager* crowd = AgentCrowd();
    if (m_CrowdHandle == 0 || crowd == nullptr)
        return ReportNotOnNavMesh("CompleteOffMeshLink");
    SynchronizeSimulationIfMoved();
    crowd->CompleteOffMeshLink(m_CrowdHandle);
}

OffMeshLinkData NavMeshAgent::GetCurrentOffMeshLinkData() const
{
    OffMeshLinkData data{};
    const CrowdManager* crowd = AgentCrowd();
    const NavMeshTileStore* store = AgentTileStore();
    // IsOnOffMeshLink is true only when the crowd holds this agent, so the crowd needs no null
    // test of its own below.
    if (!IsOnOffMeshLink() || store == nullptr)
        return data;
    const OffMeshLinkTraversal* traversal = crowd->GetOffMeshLinkTraversal(m_CrowdHandle);
    const NavLinkRecord* record = traversal != nullptr ? store->NavLinkRecordOf(traversal->linkRef) : nullptr;
    // The traversal may be absent or its reference may no longer name a link in the store; both
    // cases give the all-zero record.
    if (record == nullptr)
        return data;
    FillLinkRecord(data, *record);
    data.startPosition = traversal->linkStart;
    data.endPosition = traversal->linkEnd;
    return data;
}

OffMeshLinkData NavMeshAgent::GetNextOffMeshLinkData() const
{
    OffMeshLinkData data{};
    const CrowdAgent* agent = CrowdAgentOf(m_CrowdHandle);
    const NavMeshTileStore* store = AgentTileStore();
    if (agent == nullptr || store == nullptr || !agent->corridor.IsValid())
        return data;
    const NavRef* path = agent->corridor.Path();
    const int count = agent->corridor.PathCount();
    // The first polygon is where the agent stands, never the link ahead.
    for (int i = 1; i < count; ++i)
    {
        const NavLinkRecord* record = store->NavLinkRecordOf(path[i]);
        if (record == nullptr)
            continue;
        FillLinkRecord(data, *record);
        const NavRef before = path[i - 1];
        // 0 stands for "nothing follows". For the path {A, L, B} with link L, before is A and
        // after is B; for {A, L} after is 0.
        const NavRef after = i + 1 < count ? path[i + 1] : 0;
        NavStatus status;
        // A link with width can be crossed at different places along its edge, so its end points
        // depend on where the agent arrives; a link without width has fixed ends.
        if (record->width > 0.0f)
        {
            // The best guess for the arrival point is the first steering corner marked as a
            // connection. If the link is too far ahead to be among the corners, the agent's own
            // position serves instead.
            Vector3f approach = agent->position;
            for (int c = 0; c < agent->cornerCount; ++c)
                if ((agent->cornerFlags[c] & kNavCornerConnection) != 0)
                {
                    approach = agent->cornerPositions[c];
                    break;
                }
            status = store->NavLinkCrossingPointsAt(before, path[i], after, approach, data.startPosition,
                data.endPosition);
        }
        else
            status = store->NavLinkCrossingPoints(before, path[i], data.startPosition, data.endPosition);
        // The record was already marked valid, so on failure the whole of it is cleared; otherwise
        // scripts would see a valid link with meaningless end points.
        if (NavFailed(status))
            data = OffMeshLinkData{};
        // Only the nearest link counts, so the search ends here whether or not its points were
        // found.
        return data;
    }
    return data;
}

void NavMeshAgent::ActivateCurrentOffMeshLink(bool activated)
{
    const CrowdManager* crowd = AgentCrowd();
    NavMeshManager* manager = GetNavMeshManager();
    const NavMeshTileStore* store = AgentTileStore();
    if (!IsOnOffMeshLink() || manager == nullptr || store == nullptr)
        return;
    // Closing stores the link and its owner in fields before acting, because the later opening
    // call works from these fields and not from the link being crossed at that time.
    if (!activated)
    {
        const OffMeshLinkTraversal* traversal = crowd->GetOffMeshLinkTraversal(m_CrowdHandle);
        m_RememberedLink = traversal != nullptr ? traversal->linkRef : 0;
        m_RememberedLinkOwner = 0;
        // A failed lookup leaves the owner at 0, which sends the change through the manager
        // instead of a component.
        if (m_RememberedLink != 0 && NavFailed(store->NavLinkOwnerOf(m_RememberedLink, m_RememberedLinkOwner)))
            m_RememberedLinkOwner = 0;
    }
    Object* owner = m_RememberedLinkOwner != 0 ? ResolveInstanceID(m_RememberedLinkOwner) : nullptr;
    // The instance ID may resolve to nothing or to an object of another class. The type test must
    // precede the cast, and whatever fails it is handled as a bare connection in the manager.
    if (owner != nullptr && owner->IsDerivedFrom(*OffMeshLink::GetClassTypeRecord()))
        static_cast<OffMeshLink*>(owner)->SetActivated(activated);
    else
        manager->SetConnectionActivated(m_RememberedLink, activated);
    // Opening forgets the link, so the getters for the remembered link and owner answer 0 again.
    if (activated)
    {
        m_RememberedLink = 0;
        m_RememberedLinkOwner = 0;
    }
}

Object* NavMeshAgent::GetOwner() const
{
    const CrowdAgent* agent = CrowdAgentOf(m_CrowdHandle);
    if (agent == nullptr)
        return nullptr;
    const NavRef link = GetCurrentOffMeshLinkRef();
    // While crossing, the link itself is asked for its owner; otherwise it is the polygon the
    // agent stands on, the corridor's first. GetCurrentPolygonMask makes the same choice, so both
    // describe the same place.
    const NavRef under = IsOnOffMeshLink() && link != 0 ? link : agent->corridor.FirstPolygon();
    const int32_t owner = under != 0 ? GetNavMeshManager()->GetOwner(under) : 0;
    return owner != 0 ? ResolveInstanceID(owner) : nullptr;
}

void NavMeshAgent::SetAreaCost(int32_t area, float cost)
{
    CrowdManager* crowd = AgentCrowd();
    if (m_CrowdHandle == 0 || crowd == nullptr)
        return ReportNotOnNavMesh("SetAreaCost");
    // Checked only after the crowd agent, so a call that fails both ways reports the missing agent
    // and not the index.
    if (!IsAreaIndex(area))
        return ReportError("Area index out of bounds");
    SynchronizeSimulationIfMoved();
    crowd->SetAgentAreaCost(m_CrowdHandle, area, cost);
}

float NavMeshAgent::GetAreaCost(int32_t area)
{
    const CrowdManager* crowd = AgentCrowd();
    if (m_CrowdHandle == 0 || crowd == nullptr)
    {
        ReportNotOnNavMesh("GetAreaCost");
        return 0.0f;
    }
    if (!IsAreaIndex(area))
    {
        ReportError("Area index out of bounds");
        return 0.0f;
    }
    // No push is needed here: the cost does not depend on where the agent stands.
    const NavAreaFilter* filter = crowd->GetAgentFilter(m_CrowdHandle);
    return filter != nullptr ? filter->costPerArea[area] : 0.0f;
}

bool NavMeshAgent::Raycast(const Vector3f& target, QueryHit& hit)
{
    const CrowdAgent* agent;
    const NavAreaFilter* filter;
    if (!QueryAgent("Raycast", m_CrowdHandle, agent, filter))
        return false;
    SynchronizeSimulationIfMoved();
    return GetNavMeshManager()->Raycast(hit, agent->position, target, *filter);
}

bool NavMeshAgent::DistanceToEdge(QueryHit& hit)
{
    const CrowdAgent* agent;
    const NavAreaFilter* filter;
    if (!QueryAgent("DistanceToEdge", m_CrowdHandle, agent, filter))
        return false;
    SynchronizeSimulationIfMoved();
    return GetNavMeshManager()->FindClosestEdge(hit, agent->position, *filter);
}

// Returns true when something stops the walk and false when it runs its full length or can't
// start. It follows the agent's current steering corners, casting a ray along each leg, so it sees
// no further than the corners the crowd holds.
bool NavMeshAgent::SamplePathPosition(int32_t areaMask, float maxDistance, QueryHit& hit)
{
    const CrowdAgent* agent;
    const NavAreaFilter* agentFilter;
    const NavMeshTileStore* store = AgentTileStore();
    if (!QueryAgent("SamplePathPosition", m_CrowdHandle, agent, agentFilter) || store == nullptr)
        return false;
    SynchronizeSimulationIfMoved();
    // `!(d > 0)` sends a NaN distance here too.
    if (agent->cornerCount == 0 || !(maxDistance > 0.0f))
    {
        SetHitAt(hit, agent->position, GetCurrentPolygonMask(), 0);
        return false;
    }
    // Works on a copy, so the narrowed mask never reaches the filter that the crowd steers with.
    NavAreaFilter filter = *agentFilter;
    // The mask can only take areas away. With agent flags 0b0111 and a mask of 0b1101 the walk
    // accepts 0b0101; a mask of -1 leaves the agent's own areas.
    filter.requiredFlags &= uint32_t(areaMask);
    Vector3f start = agent->position;
    // If the polygon underfoot is itself excluded, the walk is blocked before the first step, at
    // distance 0. A mask of 0 always ends here once there are corners.
    if ((store->FlagsOfRef(agent->corridor.FirstPolygon()) & filter.requiredFlags) == 0)
    {
        SetHitAt(hit, start, GetCurrentPolygonMask(), 1);
        return true;
    }
    float travelled = 0.0f;
    for (int i = 0; i < agent->cornerCount; ++i)
    {
        const Vector3f corner = agent->cornerPositions[i];
        const float length = Magnitude(corner - start);
        const float allowance = maxDistance - travelled;
        // The leg that would use up the remaining distance is cut short. With maxDistance 5 and
        // legs of 3 and 4, the first is walked whole; the second has an allowance of 2 and ends at
        // 2/4 of its length.
        const bool last = length >= allowance;
        const Vector3f end = last ? start + (corner - start) * (allowance / length) : corner;
        if (GetNavMeshManager()->Raycast(hit, start, end, filter))
        {
            // The ray measures from the start of its own leg, so the legs already walked are
            // added: blocked 1.5 into the second leg after a first of 3, the distance is 4.5.
            hit.distance += travelled;
            return true;
        }
        if (last)
        {
            hit.distance = maxDistance;
            return false;
        }
        start = corner;
        travelled += length;
    }
    return false;
}

uint32_t NavMeshAgent::GetCurrentPolygonMask() const
{
    const CrowdAgent* agent = CrowdAgentOf(m_CrowdHandle);
    const NavMeshTileStore* store = AgentTileStore();
    if (agent == nullptr || store == nullptr)
        return 0;
    const NavRef link = GetCurrentOffMeshLinkRef();
    const NavRef ref = IsOnOffMeshLink() && link != 0 ? link : agent->corridor.FirstPolygon();
    // A reference of 0 means neither a link nor a polygon, and gives an empty mask without asking
    // the store.
    return ref != 0 ? store->FlagsOfRef(ref) : 0;
}
