// The navigation manager's connections: those of link components, the pool of run-time links that
// scripts add by handle, and the crowd settings scripts change.
#include <cmath>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Navigation/Components/NavMeshAgent.h"
#include "Runtime/Navigation/Crowd/CrowdManager.h"
#include "Runtime/Navigation/Manager/NavMeshManager.h"
#include "Runtime/Navigation/Query/NavQuery.h"
#include "Runtime/Navigation/Tiles/NavMeshTileStore.h"

namespace
{
/// Area 1 is "Not Walkable": a link of it would be one no agent may take.
constexpr int32_t kNotWalkableLinkArea = 1;

// Flags are one bit per area in a 32-bit word, so an area has to pass here before any `1u <<
// area`: a shift by a negative count or by 32 and more is undefined in C++.
bool IsFlagArea(int32_t area)
{
    return area >= 0 && area < 32;
}

int32_t LinkHandleIndex(NavMeshLinkHandle handle)
{
    return int32_t(handle & 0xFFFFu);
}

// Handle 0x00030002 splits into version 3 and slot 2.
int32_t LinkHandleVersion(NavMeshLinkHandle handle)
{
    return int32_t(handle >> 16);
}

/// Versions stay within 1..65535, the range a handle carries: a slot removed 65535 times must still
/// hand out valid handles.
int32_t NextLinkVersion(int32_t version)
{
    // Going on to 65536 would not fit the handle's upper 16 bits and would shift out to 0, and
    // version 0 with slot 0 would give handle 0, which means no link.
    return version >= kNavMeshMaxLinks ? 1 : version + 1;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Connections

NavRef NavMeshManager::AddOffMeshConnection(const Vector3f& start, const Vector3f& end, int32_t owner,
    bool bidirectional, int32_t area, int32_t agentTypeID)
{
    // With the area known to be within 0..31, the shift and the narrowing to uint8_t below lose
    // nothing; area 3, for example, gives flags 8.
    if (m_TileStore == nullptr || !IsFlagArea(area))
        return 0;
    NavLinkParams params;
    params.start = start;
    params.end = end;
    params.up = Vector3f(0.0f, 1.0f, 0.0f);
    params.width = 0.0f;
    params.costOverride = -1.0f;
    params.linkDirection = bidirectional ? 1 : 0;
    params.flags = 1u << area;
    params.area = uint8_t(area);
    params.linkType = 0;
    params.owner = owner;
    params.agentTypeID = agentTypeID;
    // These extents are (radius, climb, radius), so x and y are all the store needs: the
    // horizontal and the vertical reach.
    const Vector3f extents = GetLinkQueryExtents(agentTypeID);
    return m_TileStore->CreateNavLink(params, extents.x, extents.y);
}

void NavMeshManager::RemoveOffMeshConnection(NavRef connection)
{
    if (m_TileStore != nullptr)
        m_TileStore->DeleteNavLink(connection);
}

void NavMeshManager::SetConnectionCostModifier(NavRef connection, float cost)
{
    // A NaN fails the comparison as well and is stored as -1.
    if (m_TileStore != nullptr)
        m_TileStore->SetNavLinkCostOverride(connection, cost >= 0.0f ? cost : -1.0f);
}

// The record's area is what allows a switched-off connection to come back: area 3 goes from flags
// 8 to 0, and activation rebuilds 8 from the area. A connection already in the wanted state is not
// written again.
void NavMeshManager::SetConnectionActivated(NavRef connection, bool active)
{
    const NavLinkRecord* record = m_TileStore != nullptr ? m_TileStore->NavLinkRecordOf(connection) : nullptr;
    if (record == nullptr)
        return;
    if (active && record->flags == 0 && record->area < 32)
        m_TileStore->SetNavLinkFlags(connection, 1u << record->area);
    else if (!active && record->flags != 0)
        m_TileStore->SetNavLinkFlags(connection, 0);
}

// On false both output points are left as the caller had them.
bool NavMeshManager::GetConnectionEndpoints(NavRef connection, Vector3f& outStart, Vector3f& outEnd) const
{
    const NavLinkRecord* record = m_TileStore != nullptr ? m_TileStore->NavLinkRecordOf(connection) : nullptr;
    if (record == nullptr)
        return false;
    outStart = record->ends[0].position;
    outEnd = record->ends[1].position;
    return true;
}

bool NavMeshManager::IsConnectionOccupied(NavRef connection) const
{
    return m_Crowd != nullptr && m_Crowd->IsOffMeshLinkOccupied(connection);
}

// Walks all registered agents, so its cost grows with their number and not with the number of
// connections.
void NavMeshManager::RenameCrossedConnection(NavRef from, NavRef to)
{
    for (NavMeshAgent* agent : m_Agents)
        if (agent->GetCurrentOffMeshLinkRef() == from)
            agent->SetCurrentOffMeshLinkRef(to);
}

int32_t NavMeshManager::GetOwner(NavRef ref) const
{
    if (m_TileStore == nullptr || ref == 0)
        return 0;
    // A reference names either a connection, whose owner is kept in the store, or a polygon, whose
    // tile leads to the surface ID and from there to the surface's owner.
    if (NavRefKind(ref) == kNavRefKindConnection)
    {
        int32_t owner = 0;
        return NavFailed(m_TileStore->NavLinkOwnerOf(ref, owner)) ? 0 : owner;
    }
    const TileSlot* tile = m_TileStore->TileOfRef(ref);
    return tile != nullptr && tile->tileHeader != nullptr ? InternalGetOwner(tile->surfaceId) : 0;
}

// ---------------------------------------------------------------------------------------------
// Run-time links

bool NavMeshManager::GrowLinkPool()
{
    // Capacity runs 4, 8, 16 and so on up to 65536, the number of indices 16 bits can name. At
    // that size the clamped value no longer exceeds the current capacity and growth is refused.
    // The doubling is done in 64 bits so that it cannot overflow.
    const int64_t wanted = m_LinkCapacity == 0 ? 4 : int64_t(m_LinkCapacity) * 2;
    // Slots past the largest handle index could never be named.
    const int32_t capacity = int32_t(wanted > kNavMeshMaxLinks + 1 ? kNavMeshMaxLinks + 1 : wanted);
    if (capacity <= m_LinkCapacity)
        return false;
    auto* slots = static_cast<LinkSlot*>(ReallocateMemory(m_LinkSlots, size_t(capacity) * sizeof(LinkSlot),
        alignof(LinkSlot), kMemAI, kAllocateOptionReturnNullIfOutOfMemory));
    // The pool's fields are assigned only after this check, so a failed growth leaves pointer,
    // capacity and free list unchanged.
    if (slots == nullptr)
        return false;
    // New slots go onto the free list in index order, ahead of whatever is on it.
    for (int32_t i = m_LinkCapacity; i < capacity; ++i)
        slots[i] = LinkSlot{1, i + 1 < capacity ? i + 1 : m_LinkFreeHead, 0};
    // Growing from 4 to 8 with an empty list chains 4, 5, 6, 7 and then -1, and slot 4 is handed
    // out next.
    m_LinkFreeHead = m_LinkCapacity;
    m_LinkSlots = slots;
    m_LinkCapacity = capacity;
    return true;
}

// The version comparison is what rejects stale handles: RemoveLink raises the slot's version, so a
// handle kept from before no longer matches after the slot is reused. The pointer is into the pool
// and must not be held across AddLink, which may reallocate it.
const LinkSlot* NavMeshManager::ResolveLink(NavMeshLinkHandle handle) const
{
    const int32_t index = LinkHandleIndex(handle);
    if (handle == 0 || index >= m_LinkCapacity)
        return nullptr;
    const LinkSlot& slot = m_LinkSlots[index];
    return slot.nextFree == 0 && slot.version == LinkHandleVersion(handle) ? &slot : nullptr;
}

NavMeshLinkHandle NavMeshManager::AddLink(const LinkDescription& description, const Vector3f& position,
    const Quaternionf& rotation)
{
    if (m_TileStore == nullptr)
        CreateNavMesh();
    if (description.area == kNotWalkableLinkArea || !IsFlagArea(description.area))
        return 0;
    // A script's NaN would end up in the connection's bounds and in every agent crossing it.
    if (!NavIsFinite(description.startPoint) || !NavIsFinite(description.endPoint) || !NavIsFinite(position)
        || !std::isfinite(rotation.x) || !std::isfinite(rotation.y) || !std::isfinite(rotation.z)
        || !std::isfinite(rotation.w))
        return 0;
    // The pool grows only when the free list is empty, and the checks above come first, so a
    // rejected description takes no slot.
    if (m_LinkFreeHead < 0 && !GrowLinkPool())
    {
        ReportError(FormatString("Failed to allocate NavMeshLink. Exceeding maximum count of %d", kNavMeshMaxLinks).c_str());
        return 0;
    }
    const int32_t index = m_LinkFreeHead;
    LinkSlot& slot = m_LinkSlots[index];
    // The next free index has to be read before nextFree is overwritten with the in-use mark.
    m_LinkFreeHead = slot.nextFree;
    slot.nextFree = 0;
    slot.connection = 0;
    if (m_TileStore != nullptr)
    {
        NavLinkParams params;
        // Rotation comes before translation, so the description's points are local to the pose.
        // The up vector is a direction and is only rotated.
        params.start = RotateVectorByQuat(rotation, description.startPoint) + position;
        params.end = RotateVectorByQuat(rotation, description.endPoint) + position;
        params.up = RotateVectorByQuat(rotation, Vector3f(0.0f, 1.0f, 0.0f));
        // Negative, NaN and infinite widths all become 0.
        params.width = description.width > 0.0f && std::isfinite(description.width) ? description.width : 0.0f;
        params.costOverride = description.costModifier >= 0.0f ? description.costModifier : -1.0f;
        params.linkDirection = description.bidirectional != 0 ? 1 : 0;
        params.flags = 1u << description.area;
        params.area = uint8_t(description.area);
        params.linkType = 0;
        params.owner = 0;
        params.agentTypeID = description.agentTypeID;
        const Vector3f extents = GetLinkQueryExtents(description.agentTypeID);
        // The handle is returned even when the connection is 0; GetLinkConnection then answers 0
        // for a valid handle.
        slot.connection = m_TileStore->CreateNavLink(params, extents.x, extents.y);
    }
    // Slot 2 at version 1 gives 0x00010002. As versions start at 1, the result is never 0, even
    // for slot 0.
    return NavMeshLinkHandle(index) | (NavMeshLinkHandle(slot.version) << 16);
}

void NavMeshManager::RemoveLink(NavMeshLinkHandle handle)
{
    if (ResolveLink(handle) == nullptr || m_TileStore == nullptr)
        return;
    const int32_t index = LinkHandleIndex(handle);
    LinkSlot& slot = m_LinkSlots[index];
    if (slot.connection != 0)
        m_TileStore->DeleteNavLink(slot.connection);
    // Raising the version invalidates every copy of the old handle before the slot returns to the
    // head of the free list, where the next AddLink picks it up first.
    slot.version = NextLinkVersion(slot.version);
    slot.connection = 0;
    slot.nextFree = m_LinkFreeHead;
    m_LinkFreeHead = index;
    // This comes last because it may drop the store, which the deletion above still needs.
    CleanupIfEmpty();
}

bool NavMeshManager::IsValidLinkHandle(NavMeshLinkHandle handle) const
{
    return ResolveLink(handle) != nullptr;
}

NavRef NavMeshManager::GetLinkConnection(NavMeshLinkHandle handle) const
{
    const LinkSlot* slot = ResolveLink(handle);
    return slot != nullptr ? slot->connection : 0;
}

// 0 stands for an invalid handle, a missing store and a failed lookup alike, so callers that must
// tell these apart ask IsValidLinkHandle first.
int32_t NavMeshManager::InternalGetLinkOwner(NavMeshLinkHandle handle) const
{
    const LinkSlot* slot = ResolveLink(handle);
    int32_t owner = 0;
    if (slot == nullptr || m_TileStore == nullptr || NavFailed(m_TileStore->NavLinkOwnerOf(slot->connection, owner)))
        return 0;
    return owner;
}

bool NavMeshManager::InternalSetLinkOwner(NavMeshLinkHandle handle, int32_t owner)
{
    const LinkSlot* slot = ResolveLink(handle);
    if (slot == nullptr || m_TileStore == nullptr)
        return false;
    m_TileStore->SetNavLinkOwner(slot->connection, owner);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Crowd settings

void NavMeshManager::SetAvoidancePredictionTime(float seconds)
{
    // Written as `> 0` so that NaN falls to 0 too. The manager keeps its own copy because the
    // setting can arrive before there is a crowd.
    avoidancePredictionTime = seconds > 0.0f ? seconds : 0.0f;
    if (m_Crowd != nullptr)
        m_Crowd->avoidancePredictionTime = avoidancePredictionTime;
}

void NavMeshManager::SetPathfindingIterationsPerFrame(int32_t count)
{
    pathfindingIterationsPerFrame = count > 0 ? count : 0;
    if (m_Crowd != nullptr)
        m_Crowd->pathfindingIterationsPerFrame = pathfindingIterationsPerFrame;
}

void NavMeshManager::UpdateAreaCost(int32_t area, float cost)
{
    if (m_Crowd != nullptr)
        m_Crowd->SetAreaCost(area, cost);
}
