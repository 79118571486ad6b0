/*
 * Ties a component's settings and its Transform to an agent in the crowd simulation. Joining the
 * manager in a playing world creates the crowd agent, and a handle of 0 means there is none. The
 * plain setters store a value and go through UpdateCrowdAgentParams, which clamps the fields and
 * sends them to the crowd. Motion runs both ways: a Transform moved from outside is synchronized
 * into the crowd before the simulation is queried or changed, and UpdateTransformFromSimulation
 * writes the simulated pose back. Two dispatch systems shared by all agents track those outside
 * changes.
 */
#include "Runtime/Navigation/Components/NavMeshAgent.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <type_traits>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Navigation/Crowd/CrowdManager.h"
#include "Runtime/Navigation/Data/NavMeshBuildSettings.h"
#include "Runtime/Navigation/Data/NavMeshProjectSettings.h"
#include "Runtime/Mono/ClassLoadOrderTable.h"
#include "Runtime/Navigation/Manager/NavMeshManager.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Objects/Transform/TransformHierarchyInverse.h"
#include "Runtime/Objects/Transform/TransformPoseMath.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeDispatch.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeKind.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Rendering/Renderers/Renderer.h"

// The navigation module's registration registers the class.
QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(NavMeshAgent, kNavMeshAgentClassID)

namespace
{
// Floor for radius and height, both as stored and after scaling; zero, negative and NaN sizes are
// raised to it.
constexpr float kMinAgentSize = 1e-5f;
constexpr float kMaxAgentSpeed = 1e15f;
constexpr int32_t kMaxAvoidancePriority = 99;
constexpr int32_t kAgentAreaCount = 32;
constexpr const char* kNoNavMeshWarning = "Failed to create agent because there is no valid NavMesh";
constexpr const char* kTooFarWarning = "Failed to create agent because it is not close enough to the NavMesh";
// After every other class of a load: agents find their transforms and the navigation data placed.
constexpr int32_t kAgentLoadQueue = 17;
constexpr int32_t kAgentLoadOrder = -100;

// Squared horizontal speed at or below which an agent keeps its heading.
constexpr float kStillSpeedSquared = 0.001f;
constexpr float kRotationNormalizeThreshold = 1e-30f;
// How far (in cosine) the up axis may lean off the surface's, and the forward off its plane,
// and still count as standing on it.
constexpr float kUpAlignedTolerance = 1e-6f;

// Shared by all agents; -1 means not registered, and SetTransformInterest then does nothing.
int32_t s_AgentPositionSystem = -1;
int32_t s_AgentScaleSystem = -1;

// Written as `!(value > bound)` so that a NaN from a file or a script takes the bound too.
float AtLeast(float value, float bound)
{
    return value > bound ? value : bound;
}

// The crowd is fetched through the manager on each use and can be null even while an agent still
// holds a handle, so callers test both.
CrowdManager* CrowdOfManager()
{
    NavMeshManager* manager = GetNavMeshManager();
    return manager != nullptr ? manager->GetCrowd() : nullptr;
}

bool IsFinitePoint(const Vector3f& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// The shortest rotation taking direction `from` onto direction `to`. Opposite directions have no
// shortest arc (the plain construction gives a zero quaternion): half a turn about an axis
// perpendicular to `from` is taken instead.
Quaternionf ShortestArc(const Vector3f& from, const Vector3f& to)
{
    const Vector3f axis = Cross(from, to);
    const float dot = Dot(from, to);
    // A zero cross product means parallel, opposite or zero-length inputs; the sign of the dot
    // product tells opposite directions from the rest.
    if (axis.x == 0.0f && axis.y == 0.0f && axis.z == 0.0f)
    {
        if (dot >= 0.0f)
            return Quaternionf::kIdentity;
        // Crossing with the axis that `from` leans on least keeps the result well away from zero.
        // For from = (0, 1, 0) that is the x axis, which gives side (0, 0, -1); with w = 0 the
        // quaternion is half a turn about it.
        const float ax = std::fabs(from.x), ay = std::fabs(from.y), az = std::fabs(from.z);
        const Vector3f least = ax <= ay && ax <= az ? Vector3f(1, 0, 0) : (ay <= az ? Vector3f(0, 1, 0) : Vector3f(0, 0, 1));
        const Vector3f side = Cross(from, least);
        const float length = Magnitude(side);
        return length > 0.0f ? Quaternionf(side.x / length, side.y / length, side.z / length, 0.0f)
                             : Quaternionf::kIdentity;
    }
    // Adding the product of the lengths to the dot product yields the half-angle quaternion after
    // normalizing, without trigonometry and without unit inputs. From (0, 0, 1) to (1, 0, 0): axis
    // (0, 1, 0), w = 0 + 1, normalized to (0, 0.707, 0, 0.707), a quarter turn about y.
    const Quaternionf arc(axis.x, axis.y, axis.z, dot + std::sqrt(SqrMagnitude(from) * SqrMagnitude(to)));
    const float lengthSquared = SqrMagnitude(arc);
    return lengthSquared > kRotationNormalizeThreshold ? arc / std::sqrt(lengthSquared) : Quaternionf::kIdentity;
}

} // namespace

void ReportNotOnNavMesh(const char* operation)
{
    core::string text = "\"";
    text += operation;
    text += "\" can only be called on an active agent that has been placed on a NavMesh.";
    ReportError(text.c_str());
}

void RegisterNavMeshAgentClass()
{
    RegisterCatalogueClass(kNavMeshAgentClassID, &NavMeshAgent::CreateInstance, int32_t(sizeof(NavMeshAgent)),
        ClassCallbacks{&NavMeshAgent::InitializeClass, nullptr, &NavMeshAgent::CleanupClass});
}

void NavMeshAgent::InitializeClass()
{
    // The tests for a negative index keep a repeated call from registering twice. Scale has a
    // system of its own because SetUpdatePosition switches the position system off and on while
    // interest in scale must go on.
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatch())
    {
        if (s_AgentPositionSystem < 0)
            s_AgentPositionSystem = dispatch->RegisterSystem(kPositionChanged | kRotationChanged);
        if (s_AgentScaleSystem < 0)
            s_AgentScaleSystem = dispatch->RegisterSystem(kScaleChanged);
    }
    SetClassLoadOrder(*GetClassTypeRecord(), kAgentLoadQueue, kAgentLoadOrder);
}

void NavMeshAgent::CleanupClass()
{
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatch())
    {
        dispatch->UnregisterSystem(s_AgentPositionSystem);
        dispatch->UnregisterSystem(s_AgentScaleSystem);
    }
    // Back to -1, so that later calls skip the released systems and InitializeClass can register
    // again.
    s_AgentPositionSystem = -1;
    s_AgentScaleSystem = -1;
}

int32_t NavMeshAgent::GetAgentPositionSystem()
{
    return s_AgentPositionSystem;
}

int32_t NavMeshAgent::GetAgentScaleSystem()
{
    return s_AgentScaleSystem;
}

NavMeshAgent::NavMeshAgent(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode)
{
}

// RemoveFromManager ran before destruction: the crowd agent and the registration are gone.
NavMeshAgent::~NavMeshAgent() = default;

template<class TransferFunction>
void NavMeshAgent::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
        return; // no references of its own
    else
    {
        transfer.Transfer(m_AgentTypeID, "m_AgentTypeID");
        transfer.Transfer(m_Radius, "m_Radius");
        transfer.Transfer(m_Speed, "m_Speed");
        transfer.Transfer(m_Acceleration, "m_Acceleration");
        // This key differs from the field's name; data that is read by name keeps its priority
        // only while the key stays as it is.
        transfer.Transfer(m_AvoidancePriority, "avoidancePriority");
        transfer.Transfer(m_AngularSpeed, "m_AngularSpeed");
        transfer.Transfer(m_StoppingDistance, "m_StoppingDistance");
        transfer.Transfer(m_AutoTraverseOffMeshLink, "m_AutoTraverseOffMeshLink");
        transfer.Transfer(m_AutoBraking, "m_AutoBraking");
        transfer.Transfer(m_AutoRepath, "m_AutoRepath");
        // The three bools before this leave the stream at an odd size, so it is padded before the
        // next float.
        transfer.Align();
        transfer.Transfer(m_Height, "m_Height");
        transfer.Transfer(m_BaseOffset, "m_BaseOffset");
        transfer.Transfer(m_WalkableMask, "m_WalkableMask");
        transfer.Transfer(m_ObstacleAvoidanceType, "m_ObstacleAvoidanceType");
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(NavMeshAgent)

void NavMeshAgent::ApplyLoadedState(int32_t mode)
{
    Super::ApplyLoadedState(mode);
    // This runs CheckConsistency before it looks for a crowd agent, so loaded values are clamped
    // even when the agent is not in the crowd.
    UpdateCrowdAgentParams();
}

void NavMeshAgent::CheckConsistency()
{
    Super::CheckConsistency();
    m_AvoidancePriority = std::clamp(m_AvoidancePriority, 0, kMaxAvoidancePriority);
    // The upper bound is tested first: infinity becomes 1e15, while a NaN fails that test and
    // AtLeast turns it into 0.
    m_Speed = m_Speed > kMaxAgentSpeed ? kMaxAgentSpeed : AtLeast(m_Speed, 0.0f);
    m_StoppingDistance = AtLeast(m_StoppingDistance, 0.0f);
    m_Acceleration = AtLeast(m_Acceleration, 0.0f);
    m_AngularSpeed = AtLeast(m_AngularSpeed, 0.0f);
    m_Height = AtLeast(m_Height, kMinAgentSize);
    m_Radius = AtLeast(m_Radius, kMinAgentSize);
    // Any offset is allowed, but a non-finite one would put the Transform nowhere.
    if (!std::isfinite(m_BaseOffset))
        m_BaseOffset = 0.0f;
}

void NavMeshAgent::Reset()
{
    Super::Reset();
    m_AgentTypeID = 0;
    m_Radius = 0.5f;
    m_Height = 2.0f;
    m_BaseOffset = 0.0f;
    m_Speed = 3.5f;
    // In degrees per second; TurnTowardsVelocity converts it to radians.
    m_AngularSpeed = 120.0f;
    m_Acceleration = 8.0f;
    m_StoppingDistance = 0.0f;
    m_ObstacleAvoidanceType = 4;
    m_WalkableMask = 0xFFFFFFFFu;
    m_AvoidancePriority = 50;
    m_AutoTraverseOffMeshLink = true;
    m_AutoBraking = true;
    m_AutoRepath = true;
    // Transfer does not store these flags, so a saved agent does not carry them.
    m_UpdateFlags = kNavMeshAgentUpdatePosition | kNavMeshAgentUpdateRotation | kNavMeshAgentUpdateUpAxis;
}

void NavMeshAgent::PostReset()
{
    Super::PostReset();
    float radius = 0.5f;
    float height = 2.0f;
    float baseOffset = 0.0f;
    const GameObject* gameObject = GetGameObjectPtr();
    auto* renderer = gameObject != nullptr
        ? static_cast<Renderer*>(FindComponentOfType(*gameObject, *Renderer::GetClassTypeRecord()))
        : nullptr;
    if (renderer != nullptr)
    {
        const AABB& box = renderer->GetLocalAABB();
        // A box without any extent says nothing about the size, so the defaults above stay.
        if (box.m_Extent.x != 0.0f || box.m_Extent.y != 0.0f || box.m_Extent.z != 0.0f)
        {
            // Sizes are measured from the pivot to the box's far sides in local space. A box
            // centred on the pivot with extents (0.5, 1, 0.3) gives radius 0.5, height 2 and base
            // offset 1, which puts the pivot one unit above the ground point.
            radius = std::max(box.m_Center.x + box.m_Extent.x, box.m_Center.z + box.m_Extent.z);
            height = 2.0f * (box.m_Center.y + box.m_Extent.y);
            baseOffset = box.m_Center.y + box.m_Extent.y;
        }
    }
    SetRadius(radius);
    SetHeight(height);
    SetBaseOffset(baseOffset);

    // The nearest agent type by (radius difference)² + |height difference|; the first of equals.
    float scaledRadius = 0.0f, scaledHeight = 0.0f;
    // The scaled size is compared, since that is what the crowd simulates. For radius 0.5 and
    // height 2, a type of 0.4 by 2 scores 0.01 and one of 0.5 by 1.5 scores 0.5, so the first
    // wins. Type 0 stays when there are no settings.
    CalculateScaledSize(scaledRadius, scaledHeight);
    int32_t nearest = 0;
    float best = std::numeric_limits<float>::infinity();
    if (const NavMeshProjectSettings* settings = GetNavMeshProjectSettings())
    {
        for (int32_t i = 0; i < settings->GetSettingsCount(); ++i)
        {
            const NavMeshBuildSettings* type = settings->GetSettingsByIndex(i);
            if (type == nullptr)
                continue;
            const float dr = type->agentRadius - scaledRadius;
            const float distance = dr * dr + std::fabs(type->agentHeight - scaledHeight);
            if (distance < best)
            {
                best = distance;
                nearest = type->agentTypeID;
            }
        }
    }
    // Set last, because a change of type can recreate the crowd agent, which should then start
    // with the sizes chosen above.
    SetAgentTypeID(nearest);
}

void NavMeshAgent::AddToManager()
{
    NavMeshManager* manager = GetNavMeshManager();
    if (manager == nullptr)
        return;
    // The agent is registered even when the world is not playing or no crowd agent can be made;
    // EnsureCrowdAgent can create one later.
    manager->RegisterAgent(*this);
    if (IsWorldPlaying() && IsAddedToManager())
        CreateCrowdAgent();
}

void NavMeshAgent::RemoveFromManager()
{
    // The crowd is reached through the manager, so the crowd agent is released before the
    // registration is given up.
    if (m_CrowdHandle != 0)
        RemoveCrowdAgent();
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->UnregisterAgent(*this);
    m_ManagerIndex = -1;
}

void NavMeshAgent::EnsureCrowdAgent()
{
    // Does nothing while a handle is held, so repeated calls are harmless; after a failed creation
    // the handle is still 0 and the next call tries again.
    if (m_CrowdHandle == 0 && IsWorldPlaying() && IsAddedToManager())
        CreateCrowdAgent();
}

void NavMeshAgent::ReleaseCrowdAgent()
{
    if (m_CrowdHandle != 0)
        RemoveCrowdAgent();
}

void NavMeshAgent::CreateCrowdAgent()
{
    NavMeshManager* manager = GetNavMeshManager();
    CrowdManager* crowd = CrowdOfManager();
    if (manager == nullptr || manager->GetTileStore() == nullptr || crowd == nullptr)
    {
        ReportWarning(kNoNavMeshWarning);
        return;
    }
    const Transform* transform = GetTransformOfObject(this);
    if (transform == nullptr)
        return;
    // The point under the pivot in local space, so the Transform's scale and rotation count. An
    // upright agent at y = 5 with offset 1 and y scale 2 asks to be placed at y = 3.
    const Vector3f basePoint = transform->TransformPoint(Vector3f(0.0f, -m_BaseOffset, 0.0f));
    m_CrowdHandle = crowd->AddAgent(basePoint, m_WalkableMask, m_AgentTypeID, FillCrowdAgentParams());
    if (m_CrowdHandle == 0)
    {
        ReportLogEntry(kTooFarWarning, 0, __FILE__, __LINE__, kLogModeWarning, GetInstanceID());
        return;
    }
    // Area costs are given only here and not by UpdateCrowdAgentParams, so an agent that is
    // created anew starts again from the project's costs.
    if (const NavMeshProjectSettings* settings = GetNavMeshProjectSettings())
    {
        float costs[kAgentAreaCount];
        for (int32_t area = 0; area < kAgentAreaCount; ++area)
            costs[area] = settings->GetAreaCost(area);
        crowd->SetAgentAreaCosts(m_CrowdHandle, costs, kAgentAreaCount);
    }
    // Flagged as changed at once, so that the manager's next pass over moved transforms sees it.
    if (GetUpdatePosition())
        SetTransformInterest(s_AgentPositionSystem, true, true);
    // Requested whatever the update flags say: the simulated radius and height follow the scale
    // even when the position is not written back.
    SetTransformInterest(s_AgentScaleSystem, true, true);
}

void NavMeshAgent::SetTransformInterest(int32_t system, bool interested, bool flagChanged)
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    const Transform* transform = GetTransformOfObject(this);
    // Besides a missing dispatch or Transform, this covers systems that were not registered, for
    // which the shift below would be by a negative count.
    if (dispatch == nullptr || system < 0 || transform == nullptr || transform->GetHierarchy() == nullptr)
        return;
    const TransformHandle handle = transform->GetTransformAccess();
    dispatch->SetSystemInterested(handle.hierarchy, handle.index, system, interested);
    if (interested && flagChanged)
    {
        // The slot and the hierarchy's union must agree, so the same bit goes into both: system 3
        // sets the value 8. Queueing then brings the hierarchy to the dispatch's attention.
        const uint64_t bit = uint64_t(1) << system;
        handle.hierarchy->changedSystems[handle.index] |= bit;
        handle.hierarchy->changedSystemsUnion |= bit;
        dispatch->QueueHierarchy(handle.hierarchy);
    }
}

Vector3f NavMeshAgent::GetBasePointOfTransform() const
{
    const Transform* transform = GetTransformOfObject(this);
    if (transform == nullptr)
        return Vector3f();
    const CrowdManager* crowd = CrowdOfManager();
    // The offset is taken along the up vector the crowd holds for this agent, or along world up
    // without a crowd agent. At height 5 with offset 1 and y scale 2, world up gives a base point
    // at height 3.
    const Vector3f up = m_CrowdHandle != 0 && crowd != nullptr ? crowd->GetAgentUpVector(m_CrowdHandle)
                                                               : Vector3f(0.0f, 1.0f, 0.0f);
    return transform->GetPosition() - up * (m_BaseOffset * transform->GetLossyScale().y);
}

// Lets a query that follows directly on a Transform change see the new place. Without it the crowd
// would answer from the old position until the manager's next pass.
void NavMeshAgent::SynchronizeSimulationIfMoved()
{
    if (m_CrowdHandle == 0 || CrowdOfManager() == nullptr)
    {
        ReportNotOnNavMesh("SynchronizeSimulationIfMoved");
        return;
    }
    const Transform* transform = GetTransformOfObject(this);
    if (s_AgentPositionSystem < 0 || transform == nullptr || transform->GetHierarchy() == nullptr)
        return;
    const TransformHandle handle = transform->GetTransformAccess();
    // The bit stays for the manager's next pass, which then finds the crowd agent already there.
    if ((handle.hierarchy->changedSystems[handle.index] & (uint64_t(1) << s_AgentPositionSystem)) != 0)
        GetNavMeshManager()->SyncAgentPosition(*this);
}

Vector3f NavMeshAgent::GetNextPosition()
{
    Transform* transform = GetTransformOfObject(this);
    const CrowdManager* crowd = CrowdOfManager();
    const CrowdAgent* agent = m_CrowdHandle != 0 && crowd != nullptr ? crowd->GetAgent(m_CrowdHandle) : nullptr;
    if (agent == nullptr || transform == nullptr)
        return transform != nullptr ? transform->GetPosition() : Vector3f();
    // The agent was looked up before this call but its position is read after it, so the result
    // includes an outside move. This needs the crowd's record to stay where it is during the
    // synchronization.
    SynchronizeSimulationIfMoved();
    return agent->position +
        crowd->GetAgentUpVector(m_CrowdHandle) * (m_BaseOffset * transform->GetLossyScale().y);
}

void NavMeshAgent::SetNextPosition(const Vector3f& position)
{
    CrowdManager* crowd = CrowdOfManager();
    const Transform* transform = GetTransformOfObject(this);
    // Unlike SetDestination, this ignores an unplaced agent or a non-finite position without
    // reporting an error.
    if (m_CrowdHandle == 0 || crowd == nullptr || transform == nullptr || !IsFinitePoint(position))
        return;
    // A pending outside move is taken in first, so that the position given here comes after it and
    // wins.
    SynchronizeSimulationIfMoved();
    const Vector3f up = crowd->GetAgentUpVector(m_CrowdHandle);
    // The reverse of GetNextPosition: the caller speaks of the pivot, the crowd of the point
    // beneath it, so the scaled offset is subtracted.
    crowd->MoveAgent(m_CrowdHandle, position - up * (m_BaseOffset * transform->GetLossyScale().y), 0);
    if (GetUpdatePosition())
        PlaceTransformAtSimulation();
}

void NavMeshAgent::SetBaseOffset(float baseOffset)
{
    m_BaseOffset = std::isfinite(baseOffset) ? baseOffset : 0.0f;
    if (m_CrowdHandle != 0 && CrowdOfManager() != nullptr && GetUpdatePosition())
    {
        // The Transform is about to be placed from the simulation, so an outside move must reach
        // the crowd first or it would be overwritten.
        SynchronizeSimulationIfMoved();
        PlaceTransformAtSimulation();
    }
}

void NavMeshAgent::PlaceTransformAtSimulation()
{
    const CrowdManager* crowd = CrowdOfManager();
    const CrowdAgent* agent = m_CrowdHandle != 0 && crowd != nullptr ? crowd->GetAgent(m_CrowdHandle) : nullptr;
    Transform* transform = GetTransformOfObject(this);
    // Uses the same local base point as CreateCrowdAgent, so an agent placed there and read back
    // keeps its offset.
    if (agent != nullptr && transform != nullptr)
        transform->SetPositionToAlign(Vector3f(0.0f, -m_BaseOffset, 0.0f), agent->position);
}

void NavMeshAgent::SetUpdatePosition(bool value)
{
    if (value == GetUpdatePosition())
        return;
    if (m_CrowdHandle != 0)
    {
        // Done while the system is still interested, so the last outside move is not lost when
        // tracking stops.
        if (!value)
            SynchronizeSimulationIfMoved();
        // Not flagged as changed, unlike at creation: switching updates on does not by itself push
        // the Transform's current position into the simulation.
        SetTransformInterest(s_AgentPositionSystem, value, false);
    }
    SetUpdateFlag(kNavMeshAgentUpdatePosition, value);
}

void NavMeshAgent::RemoveCrowdAgent()
{
    // Callers check for a nonzero handle first. Interest is dropped in both systems, even if the
    // position one was already off, and the handle is cleared even when the crowd itself is gone.
    SetTransformInterest(s_AgentPositionSystem, false, false);
    SetTransformInterest(s_AgentScaleSystem, false, false);
    if (CrowdManager* crowd = CrowdOfManager())
        crowd->RemoveAgent(m_CrowdHandle);
    m_CrowdHandle = 0;
}

void NavMeshAgent::UpdateCrowdAgentParams()
{
    // Clamping comes before the early return, so the setters leave valid fields behind on agents
    // that are not in the crowd as well.
    CheckConsistency();
    CrowdManager* crowd = CrowdOfManager();
    if (m_CrowdHandle == 0 || crowd == nullptr)
        return;
    crowd->UpdateAgentParameters(m_CrowdHandle, FillCrowdAgentParams());
    // The mask and the agent type are not part of the parameters and travel separately.
    crowd->UpdateAgentFilter(m_CrowdHandle, m_WalkableMask, m_AgentTypeID);
}

CrowdAgentParams NavMeshAgent::FillCrowdAgentParams() const
{
    CrowdAgentParams params;
    CalculateScaledSize(params.radius, params.height);
    params.acceleration = m_Acceleration;
    params.speed = m_Speed;
    params.stoppingDistance = m_StoppingDistance;
    // The scale is turned around for the crowd: 0 becomes 99, the default 50 becomes 49 and 99
    // becomes 0. The clamp keeps the result within a byte.
    params.priority = uint8_t(kMaxAvoidancePriority - std::clamp(m_AvoidancePriority, 0, kMaxAvoidancePriority));
    // A stored type outside the crowd's records asks for the best it has, not for a wrapped byte.
    const int32_t avoidance = std::clamp(m_ObstacleAvoidanceType, 0, kCrowdAvoidanceRecordCount - 1);
    // Avoidance type 0 leaves the avoidance flag out altogether.
    params.updateFlags = uint8_t((avoidance != 0 ? kCrowdAvoidObstacles : 0) |
        (m_AutoTraverseOffMeshLink ? kCrowdAutoTraverseOffMeshLink : 0) | (m_AutoBraking ? kCrowdAutoBraking : 0) |
        (m_AutoRepath ? kCrowdAutoRepath : 0));
    params.obstacleAvoidanceType = uint8_t(avoidance);
    return params;
}

void NavMeshAgent::CalculateScaledSize(float& outRadius, float& outHeight) const
{
    const Transform* transform = GetTransformOfObject(this);
    const Vector3f scale = transform != nullptr ? transform->GetLossyScale() : Vector3f(1.0f, 1.0f, 1.0f);
    // The wider horizontal scale decides, and absolute values keep mirrored objects positive:
    // scale (-2, 1, 1) with radius 0.5 and height 2 gives 1 and 2.
    outRadius = AtLeast(std::max(std::fabs(scale.x), std::fabs(scale.z)) * m_Radius, kMinAgentSize);
    outHeight = AtLeast(std::fabs(scale.y) * m_Height, kMinAgentSize);
}

bool NavMeshAgent::SetDestination(const Vector3f& target)
{
    CrowdManager* crowd = CrowdOfManager();
    if (m_CrowdHandle == 0 || crowd == nullptr)
    {
        ReportNotOnNavMesh("SetDestination");
        return false;
    }
    // A non-finite target from a script would reach the search as NaN distances.
    if (!IsFinitePoint(target))
        return false;
    // The request should start from where the Transform is now, not from where the crowd last saw
    // it.
    SynchronizeSimulationIfMoved();
    return crowd->RequestMoveTarget(m_CrowdHandle, target);
}

float NavMeshAgent::GetRemainingDistance()
{
    const CrowdManager* crowd = CrowdOfManager();
    if (m_CrowdHandle == 0 || crowd == nullptr)
    {
        ReportNotOnNavMesh("GetRemainingDistance");
        // Infinity rather than 0, so that a script testing for a small remaining distance does not
        // take an unplaced agent for one that has arrived.
        return std::numeric_limits<float>::infinity();
    }
    SynchronizeSimulationIfMoved();
    return crowd->GetRemainingDistance(m_CrowdHandle);
}

NavRef NavMeshAgent::GetCurrentOffMeshLinkRef() const
{
    const CrowdManager* crowd = CrowdOfManager();
    const OffMeshLinkTraversal* traversal =
        m_CrowdHandle != 0 && crowd != nullptr ? crowd->GetOffMeshLinkTraversal(m_CrowdHandle) : nullptr;
    // 0 stands for no link being traversed, and for an agent outside the crowd.
    return traversal != nullptr ? traversal->linkRef : 0;
}

void NavMeshAgent::SetCurrentOffMeshLinkRef(NavRef link)
{
    CrowdManager* crowd = CrowdOfManager();
    if (m_CrowdHandle != 0 && crowd != nullptr)
        crowd->SetAgentOffMeshLinkRef(m_CrowdHandle, link);
}

int32_t NavMeshAgent::UpdateTransformFromSimulation(TransformHierarchy& hierarchy, int32_t index, float deltaTime)
{
    // Runs in a fixed order: up axis, then position, then heading, each reading what the step
    // before it stored. The result combines flags for what was really written, so 0 means the
    // Transform was left untouched.
    const CrowdManager* crowd = CrowdOfManager();
    const CrowdAgent* agent = m_CrowdHandle != 0 && crowd != nullptr ? crowd->GetAgent(m_CrowdHandle) : nullptr;
    Transform* transform = hierarchy.transformObjects[index];
    if (agent == nullptr || transform == nullptr)
        return 0;
    // Only slot-level reads and writes below: other jobs write other hierarchies meanwhile.
    const int32_t parent = hierarchy.parentIndex[index];
    const Vector3f n = crowd->GetAgentUpVector(m_CrowdHandle);
    int32_t written = 0;
    if ((m_UpdateFlags & kNavMeshAgentUpdateUpAxis) != 0)
    {
        // The up axis onto the surface's, the forward kept as far as the surface allows.
        const Quaternionf rotation = transform->GetRotation();
        const Vector3f up = RotateVectorByQuat(rotation, Vector3f(0, 1, 0));
        const Vector3f forward = RotateVectorByQuat(rotation, Vector3f(0, 0, 1));
        // An agent standing on the surface within rounding is left alone: correcting the last
        // ulps would write (and report) its rotation again every frame.
        const bool standing = Dot(up, n) > 1.0f - kUpAlignedTolerance && std::fabs(Dot(n, forward)) < kUpAlignedTolerance;
        const Quaternionf upright = ShortestArc(up, n) * rotation;
        // The forward direction with its part along the surface normal removed. With the normal
        // straight up and the nose raised 30 degrees, (0, 0.5, 0.866) becomes (0, 0, 0.866), so
        // the agent is levelled but still faces the same way.
        const Vector3f flat = forward - n * Dot(n, forward);
        Quaternionf wanted = upright;
        // When forward points almost along the normal, nothing usable is left in the plane, and
        // the plain tilt stands. ShortestArc accepts the shortened vector as it is.
        if (Magnitude(flat) > 0.001f)
            wanted = ShortestArc(RotateVectorByQuat(upright, Vector3f(0, 0, 1)), flat) * upright;
        if (!standing)
        {
            // Through the parents' rotations, mirrored where an ancestor's scale is negative.
            const Quaternionf local = NormalizeTransformRotation(
                parent >= 0 ? InverseTransformRotationInHierarchy(hierarchy, parent, wanted) : wanted);
            if (RotationDiffers(local, hierarchy.localTRS[index].rotation))
            {
                transform->WriteLocalRotation(local, 0);
                written |= kNavMeshAgentWroteRotation;
            }
        }
    }
    if ((m_UpdateFlags & kNavMeshAgentUpdatePosition) != 0)
    {
        // The lossy scale as the rotation just written leaves it.
        const Vector3f world = agent->position + n * (m_BaseOffset * transform->GetLossyScale().y);
        const Vector3f local = parent >= 0 ? InverseTransformPointInHierarchy(hierarchy, parent, world) : world;
        // Compared in the stored (local) form: a world round trip through the parent would differ
        // by rounding and flag a still agent as moved every frame.
        if (Vector3Differs(local, hierarchy.localTRS[index].position))
        {
            transform->WriteLocalPosition(local, 0);
            written |= kNavMeshAgentWrotePosition;
        }
    }
    if ((m_UpdateFlags & kNavMeshAgentUpdateRotation) != 0)
    {
        // Starts from the stored rotation, which already holds the up-axis correction, so the turn
        // is about the corrected axis.
        const Quaternionf turned = TurnTowardsVelocity(hierarchy, index, agent->velocity, deltaTime);
        if (RotationDiffers(turned, hierarchy.localTRS[index].rotation))
        {
            transform->WriteLocalRotation(turned, 0);
            written |= kNavMeshAgentWroteRotation;
        }
    }
    return written;
}

Quaternionf NavMeshAgent::TurnTowardsVelocity(const TransformHierarchy& hierarchy, int32_t index,
    const Vector3f& velocity, float deltaTime) const
{
    const Quaternionf stored = hierarchy.localTRS[index].rotation;
    // The velocity in the agent's own frame: rotations only, so a scaled agent turns alike.
    const Vector3f v = InverseTransformDirectionInHierarchy(hierarchy, index, velocity);
    // Only motion across the agent's own ground plane counts; movement along its up axis does not
    // make it turn.
    const float horizontal = v.x * v.x + v.z * v.z;
    // Standing still (or nearly) keeps the heading it has.
    if (!(horizontal > kStillSpeedSquared))
        return stored;
    // Signed angle from local forward (z) towards x: a velocity of (1, 0, 0) gives +π/2, one
    // straight ahead 0.
    const float remaining = std::atan2(v.x, v.z);
    // Degrees per second to radians per second: the default 120 becomes about 2.094.
    const float limit = m_AngularSpeed / 360.0f * 2.0f * std::numbers::pi_v<float>;
    // Slow agents turn slower than the limit when little is left; no agent turns past its velocity.
    const float step = std::min(limit, (std::sqrt(horizontal) + 1.0f) * std::fabs(remaining)) * deltaTime;
    // Capped at the remaining angle so a long frame cannot overshoot. At speed 3.5 with π/2 left,
    // 4.5 × 1.571 exceeds the limit of 2.094, so a 0.02 s frame turns about 0.042 radians. At
    // speed 1 with 0.1 left the rate is only 0.2, and the same frame turns 0.004.
    const float turn = (remaining < 0.0f ? -1.0f : 1.0f) * std::min(step, std::fabs(remaining));
    // With no turn, as for an angular speed or time step of 0, the stored value is returned bit
    // for bit and the caller sees no difference to write.
    if (turn == 0.0f)
        return stored;
    // The world rotation times a turn about the local y axis is the local rotation times it.
    const Quaternionf rotated = stored * Quaternionf(0.0f, std::sin(turn * 0.5f), 0.0f, std::cos(turn * 0.5f));
    return NormalizeTransformRotation(rotated);
}

void NavMeshAgent::SetAgentTypeID(int32_t agentTypeID)
{
    if (agentTypeID == m_AgentTypeID)
        return;
    m_AgentTypeID = agentTypeID;
    // The agent is removed and added again rather than updated, so it is placed anew for the new
    // type. If that fails, the handle stays 0 and the agent is out of the crowd.
    if (m_CrowdHandle != 0)
        RemoveCrowdAgent();
    if (IsWorldPlaying() && IsAddedToManager())
        CreateCrowdAgent();
}

void NavMeshAgent::SetRadius(float radius)
{
    // The raw value is stored first and clamped by the update that follows: a radius of -1 ends up
    // as 1e-5.
    m_Radius = radius;
    UpdateCrowdAgentParams();
}

void NavMeshAgent::SetHeight(float height)
{
    m_Height = height;
    UpdateCrowdAgentParams();
}

void NavMeshAgent::SetSpeed(float speed)
{
    m_Speed = speed;
    UpdateCrowdAgentParams();
}

void NavMeshAgent::SetAngularSpeed(float angularSpeed)
{
    // The crowd parameters hold no angular speed; the call below serves to clamp it, and
    // TurnTowardsVelocity reads the field directly.
    m_AngularSpeed = angularSpeed;
    UpdateCrowdAgentParams();
}

void NavMeshAgent::SetAcceleration(float acceleration)
{
    m_Acceleration = acceleration;
    UpdateCrowdAgentParams();
}

void NavMeshAgent::SetStoppingDistance(float distance)
{
    m_StoppingDistance = distance;
    UpdateCrowdAgentParams();
}

void NavMeshAgent::SetObstacleAvoidanceType(int32_t type)
{
    // The field keeps the value as given, even when it is out of range; FillCrowdAgentParams
    // limits only the copy it sends.
    m_ObstacleAvoidanceType = type;
    UpdateCrowdAgentParams();
}

void NavMeshAgent::SetWalkableMask(uint32_t mask)
{
    m_WalkableMask = mask;
    UpdateCrowdAgentParams();
}

void NavMeshAgent::SetAvoidancePriority(int32_t priority)
{
    // A value of 150 is stored as 99, which the crowd receives as 0.
    m_AvoidancePriority = priority;
    UpdateCrowdAgentParams();
}

void NavMeshAgent::SetAutoTraverseOffMeshLink(bool value)
{
    // As with the two flags that follow, the whole flag byte is rebuilt from the fields and sent
    // again, so changing one flag leaves the others as they were.
    m_AutoTraverseOffMeshLink = value;
    UpdateCrowdAgentParams();
}

void NavMeshAgent::SetAutoBraking(bool value)
{
    m_AutoBraking = value;
    UpdateCrowdAgentParams();
}

void NavMeshAgent::SetAutoRepath(bool value)
{
    m_AutoRepath = value;
    UpdateCrowdAgentParams();
}
