/*
 * Joins two Transforms by an off-mesh connection that the navigation manager stores, and rebuilds
 * it when the link or its ends change. Being added only registers the link and sets m_Changed;
 * UpdateChangedConnection builds the connection afterwards. RecreateConnection is the central
 * path: it removes the old connection, creates the new one and passes crossing agents on.
 * m_Connection is 0 while there is none, and the endpoints kept from the last attempt are what
 * HaveEndsMoved measures against.
 */
#include "Runtime/Navigation/Components/OffMeshLink.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#include "Runtime/Navigation/Manager/NavMeshManager.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/TypeChecked/TypeCheckedReadTransfer.h"

// The navigation module's registration registers the class.
QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(OffMeshLink, kOffMeshLinkClassID)

namespace
{
constexpr int32_t kOffMeshLinkVersion = 3;
/// Version 2 kept the area under its old name.
constexpr int32_t kLayerNamedVersion = 2;
/// "Not Walkable": a connection of it would be one no agent may take.
constexpr uint32_t kNotWalkableArea = 1;

constexpr float kInfinity = std::numeric_limits<float>::infinity();

Transform* ResolveTransform(int32_t instanceID)
{
    return static_cast<Transform*>(ResolveReferenceOfClass(instanceID, Transform::GetClassTypeRecord()));
}

// Written as `!(d <= t)` so that a NaN distance counts as a move.
bool MovedFarther(const Vector3f& position, const Vector3f& placed, float threshold)
{
    // A distance equal to the threshold is no move: with 0.5, the squared distance must exceed
    // 0.25.
    return !(SqrMagnitude(position - placed) <= threshold * threshold);
}
} // namespace

void RegisterOffMeshLinkClass()
{
    RegisterCatalogueClass(kOffMeshLinkClassID, &OffMeshLink::CreateInstance, int32_t(sizeof(OffMeshLink)),
        ClassCallbacks{});
}

OffMeshLink::OffMeshLink(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_ConnectedEnd(kInfinity, kInfinity, kInfinity),
      m_ConnectedStart(kInfinity, kInfinity, kInfinity)
{
}

// RemoveFromManager ran before destruction: the connection and the registration are gone.
OffMeshLink::~OffMeshLink() = default;

template<class TransferFunction>
void OffMeshLink::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Remapping concerns object references only, so just the two ends are visited.
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        transfer.Transfer(m_Start, "m_Start");
        transfer.Transfer(m_End, "m_End");
    }
    else
    {
        transfer.SetVersion(kOffMeshLinkVersion);
        if constexpr (std::is_same_v<TransferFunction, TypeCheckedReadTransfer>)
        {
            // The old name is read into the same member; the value itself is not converted.
            if (transfer.IsVersionAtMost(kLayerNamedVersion))
                transfer.Transfer(m_AreaIndex, "m_NavMeshLayer");
            else
                transfer.Transfer(m_AreaIndex, "m_AreaIndex");
        }
        else
            transfer.Transfer(m_AreaIndex, "m_AreaIndex");
        transfer.Transfer(m_AgentTypeID, "m_AgentTypeID");
        transfer.Transfer(m_Start, "m_Start");
        transfer.Transfer(m_End, "m_End");
        transfer.Transfer(m_CostOverride, "m_CostOverride");
        transfer.Align();
        transfer.Transfer(m_BiDirectional, "m_BiDirectional");
        transfer.Transfer(m_Activated, "m_Activated");
        transfer.Transfer(m_AutoUpdatePositions, "m_AutoUpdatePositions");
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(OffMeshLink)

void OffMeshLink::ApplyLoadedState(int32_t mode)
{
    Super::ApplyLoadedState(mode);
    // A link not yet added needs nothing here, since AddToManager marks it for building. For an
    // added one the old connection has to go first, because CreateConnection overwrites the
    // reference needed to remove it.
    if (IsAddedToManager())
    {
        RemoveConnection();
        CreateConnection();
        m_Changed = false;
    }
}

void OffMeshLink::AddToManager()
{
    NavMeshManager* manager = GetNavMeshManager();
    // The slot check keeps a link from being registered twice.
    if (manager == nullptr || m_ManagerIndex != -1)
        return;
    manager->RegisterOffMeshLink(*this);
    m_Changed = true;
}

void OffMeshLink::RemoveFromManager()
{
    // Comes before the slot check, so that a connection is taken out even if the link holds no
    // slot.
    RemoveConnection();
    if (m_ManagerIndex == -1)
        return;
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->UnregisterOffMeshLink(*this);
    m_ManagerIndex = -1;
}

void OffMeshLink::RecreateConnection()
{
    if (!IsAddedToManager())
        return;
    // Kept in a local because RemoveConnection sets the member to 0.
    const NavRef old = m_Connection;
    RemoveConnection();
    CreateConnection();
    // Cleared even if no connection came of it, so a failed build is not repeated on account of
    // this flag at each update.
    m_Changed = false;
    // An agent crossing the old connection goes on across the new one, whoever asked for it.
    NavMeshManager* manager = GetNavMeshManager();
    if (old != 0 && m_Connection != 0 && manager != nullptr)
        manager->RenameCrossedConnection(old, m_Connection);
}

void OffMeshLink::UpdatePositions()
{
    RecreateConnection();
}

void OffMeshLink::AddConnectionIfMissing()
{
    if (m_Connection == 0)
        RecreateConnection();
}

void OffMeshLink::RemoveConnection()
{
    if (m_Connection == 0)
        return;
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->RemoveOffMeshConnection(m_Connection);
    // The reference is dropped even without a manager, which makes a second call harmless.
    m_Connection = 0;
}

void OffMeshLink::UpdateChangedConnection()
{
    // The flag forces a rebuild regardless of the automatic setting; movement of the ends counts
    // only with that setting on.
    if (m_Changed || (m_AutoUpdatePositions && HaveEndsMoved()))
        RecreateConnection();
}

// Expects that no connection is held. If an end does not resolve or the area is not walkable, it
// returns with m_Connection still 0 and the stored endpoints untouched.
void OffMeshLink::CreateConnection()
{
    const Transform* end = ResolveTransform(m_End.m_InstanceID);
    const Transform* start = ResolveTransform(m_Start.m_InstanceID);
    NavMeshManager* manager = GetNavMeshManager();
    if (end == nullptr || start == nullptr || manager == nullptr)
        return;
    if (m_AreaIndex == kNotWalkableArea)
        return;
    const Vector3f startPosition = start->GetPosition();
    const Vector3f endPosition = end->GetPosition();
    // An area outside 0..31 names no flag bit: the manager refuses it like a missing store.
    const int32_t area = m_AreaIndex < 32u ? int32_t(m_AreaIndex) : -1;
    m_Connection =
        manager->AddOffMeshConnection(startPosition, endPosition, GetInstanceID(), m_BiDirectional, area, m_AgentTypeID);
    if (m_Connection == 0)
    {
        // After a refusal the tried positions are stored, so automatic updating tries again only
        // once an end has moved past the threshold.
        m_ConnectedStart = startPosition;
        m_ConnectedEnd = endPosition;
        return;
    }
    // Cost and activation are not part of the add call, so each new connection must be given them
    // here.
    manager->SetConnectionCostModifier(m_Connection, m_CostOverride);
    manager->SetConnectionActivated(m_Connection, m_Activated);
    // Reads back the endpoints the manager holds, and later moves are measured from those.
    manager->GetConnectionEndpoints(m_Connection, m_ConnectedStart, m_ConnectedEnd);
    const Vector3f extents = manager->GetLinkQueryExtents(m_AgentTypeID);
    // The smaller query extent is the tolerance for moved ends: extents of 0.5 in x and 2 in y
    // give 0.5.
    m_MoveThreshold = std::min(extents.y, extents.x);
}

bool OffMeshLink::HaveEndsMoved() const
{
    const Transform* start = ResolveTransform(m_Start.m_InstanceID);
    const Transform* end = ResolveTransform(m_End.m_InstanceID);
    // With an end missing there is nothing to compare, so an existing connection is not rebuilt on
    // this ground.
    if (start == nullptr || end == nullptr)
        return false;
    return MovedFarther(start->GetPosition(), m_ConnectedStart, m_MoveThreshold)
        || MovedFarther(end->GetPosition(), m_ConnectedEnd, m_MoveThreshold);
}

bool OffMeshLink::IsOccupied() const
{
    const NavMeshManager* manager = GetNavMeshManager();
    return m_Connection != 0 && manager != nullptr && manager->IsConnectionOccupied(m_Connection);
}

void OffMeshLink::SetCostOverride(float cost)
{
    // A NaN never equals the stored value: it is stored and forwarded (the store takes it as the
    // area's cost).
    if (cost == m_CostOverride)
        return;
    m_CostOverride = cost;
    NavMeshManager* manager = GetNavMeshManager();
    if (m_Connection != 0 && manager != nullptr)
        manager->SetConnectionCostModifier(m_Connection, cost);
}

void OffMeshLink::SetBiDirectional(bool value)
{
    // Only stored: the direction reaches the manager as an argument when CreateConnection next
    // runs.
    m_BiDirectional = value;
}

void OffMeshLink::SetActivated(bool value)
{
    if (value == m_Activated)
        return;
    m_Activated = value;
    NavMeshManager* manager = GetNavMeshManager();
    // Switches the existing connection in place, so its reference stays valid for an agent
    // crossing it.
    if (m_Connection != 0 && manager != nullptr)
        manager->SetConnectionActivated(m_Connection, value);
}

void OffMeshLink::SetArea(uint32_t area)
{
    if (area == m_AreaIndex)
        return;
    m_AreaIndex = area;
    // The area is given to the manager only on adding, so a change needs a rebuild. Changing to
    // the not-walkable area removes the connection and creates none.
    RecreateConnection();
}

Transform* OffMeshLink::GetStart() const
{
    return ResolveTransform(m_Start.m_InstanceID);
}

Transform* OffMeshLink::GetEnd() const
{
    return ResolveTransform(m_End.m_InstanceID);
}

void OffMeshLink::SetStart(Transform* transform)
{
    SetEndReference(m_Start, transform);
}

void OffMeshLink::SetEnd(Transform* transform)
{
    SetEndReference(m_End, transform);
}

void OffMeshLink::SetEndReference(TransformReference& reference, Transform* transform)
{
    // Compares resolved objects, not ids: passing null for a reference that no longer resolves
    // returns here and keeps the stored id.
    if (ResolveTransform(reference.m_InstanceID) == transform)
        return;
    reference.m_InstanceID = InstanceIDOrZero(transform);
    // With automatic updating on, the next UpdateChangedConnection rebuilds the link; with it off,
    // UpdatePositions applies the new end.
    m_Changed = m_AutoUpdatePositions;
}
