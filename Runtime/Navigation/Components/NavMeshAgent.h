#pragma once
// The behaviour that makes a GameObject walk on the navigation mesh (class 195). While it is
// enabled on an active GameObject it sits in the navigation manager's agent list and, in a playing
// world with navigation data under it, owns one crowd agent; every frame the manager copies the
// crowd's position back into its Transform. Main thread, except UpdateTransformFromSimulation,
// which the manager runs from its write-back jobs.
//
//     agent.SetDestination(target);               // false (reported) without a crowd agent
//     ... GetNavMeshManager()->Update(deltaTime) each frame ...
//     agent.GetRemainingDistance();
#include <cstdint>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Navigation/Crowd/CrowdAgent.h"
#include "Runtime/Navigation/Crowd/CrowdHandle.h"
#include "Runtime/Objects/Behaviours/Behaviour.h"
#include "Runtime/Objects/Types/TypeRecord.h"

class Object;
class Transform;
struct NavMeshPathData;
struct QueryHit;
struct TransformHierarchy;

inline constexpr PersistentTypeID kNavMeshAgentClassID = 195;

/// The agent's update flags.
constexpr uint8_t kNavMeshAgentUpdatePosition = 0x01;
constexpr uint8_t kNavMeshAgentUpdateRotation = 0x02;
constexpr uint8_t kNavMeshAgentUpdateUpAxis = 0x04;

/// An off-mesh link as scripts see it: ten 4-byte fields, all zero when it describes no link.
struct OffMeshLinkData
{
    int32_t valid;
    int32_t activated;
    int32_t ownerInstanceID; // the link component that made it, 0 for generated links
    int32_t linkType;
    Vector3f startPosition;
    Vector3f endPosition;
};
static_assert(sizeof(OffMeshLinkData) == 40, "scripts read it as a value type of ten 4-byte fields");

/// Path status of an agent and of a path.
constexpr int32_t kNavMeshPathComplete = 0;
constexpr int32_t kNavMeshPathPartial = 1;
constexpr int32_t kNavMeshPathInvalid = 2;

/// Bits UpdateTransformFromSimulation answers.
constexpr int32_t kNavMeshAgentWrotePosition = 1;
constexpr int32_t kNavMeshAgentWroteRotation = 2;

class NavMeshAgent final : public Behaviour
{
    QUELT_DECLARE_OBJECT_CLASS(NavMeshAgent, Behaviour)

public:
    NavMeshAgent(MemLabelIdentifier label, ObjectCreationMode mode);
    ~NavMeshAgent() override;

    /// The behaviour's fields, then "m_AgentTypeID", "m_Radius", "m_Speed", "m_Acceleration",
    /// "avoidancePriority", "m_AngularSpeed", "m_StoppingDistance", "m_AutoTraverseOffMeshLink",
    /// "m_AutoBraking", "m_AutoRepath" (aligned to 4), "m_Height", "m_BaseOffset",
    /// "m_WalkableMask", "m_ObstacleAvoidanceType": the order of existing files.
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// The behaviour's state, the clamps, then the crowd agent's parameters.
    void ApplyLoadedState(int32_t mode) override;
    /// Priority 0..99, speed 0..1e15, the other rates at least 0 and the size at least 1e-5; a
    /// NaN takes the lower bound, a non-finite base offset becomes 0.
    void CheckConsistency() override;
    /// Every stored default and the update flags; the crowd agent and the registration stay.
    void Reset() override;
    /// Fits the size to the GameObject's renderer box (0.5 by 2 without one) and takes the
    /// nearest agent type of the project settings.
    void PostReset() override;
    /// Registers with the navigation manager and joins the crowd when the world plays.
    void AddToManager() override;
    /// Leaves the crowd, then the manager's list.
    void RemoveFromManager() override;

    /// Joins the crowd when not in it, the world plays and the behaviour is active and enabled.
    void EnsureCrowdAgent();
    /// Leaves the crowd when in it.
    void ReleaseCrowdAgent();
    /// The clamps, then fresh parameters and filter to the crowd agent.
    void UpdateCrowdAgentParams();

    /// What the crowd gets from this agent.
    CrowdAgentParams FillCrowdAgentParams() const;
    /// The radius and height in world units: the lossy scale's larger horizontal and its vertical
    /// magnitude, each at least 1e-5.
    void CalculateScaledSize(float& outRadius, float& outHeight) const;

    /// A Transform moved by someone else since the manager last looked moves the crowd agent
    /// under it first; reported without a crowd agent.
    void SynchronizeSimulationIfMoved();
    /// Off: the crowd no longer writes the Transform nor follows it (a pending move is pushed
    /// first). On again: the next frame's write-back puts the Transform back on the crowd agent.
    void SetUpdatePosition(bool value);
    bool GetUpdatePosition() const { return (m_UpdateFlags & kNavMeshAgentUpdatePosition) != 0; }
    /// The other two flags are plain switches of the write-back.
    void SetUpdateRotation(bool value) { SetUpdateFlag(kNavMeshAgentUpdateRotation, value); }
    void SetUpdateUpAxis(bool value) { SetUpdateFlag(kNavMeshAgentUpdateUpAxis, value); }
    /// The point under the Transform on the surface: its position less the surface up times base
    /// offset × the lossy scale's y.
    Vector3f GetBasePointOfTransform() const;

    /// Where the write-back will put the Transform: the crowd position raised by the base
    /// offset; the Transform's position without a crowd agent.
    Vector3f GetNextPosition();
    /// Moves the crowd agent under the point (and the Transform with it when the crowd drives
    /// it); nothing, silently, without a crowd agent.
    void SetNextPosition(const Vector3f& position);
    /// The Transform placed so that its local point (0, -base offset, 0) lies on the crowd agent.
    void PlaceTransformAtSimulation();

    /// Asks the crowd for a path to the point; false (reported) without a crowd agent, false when
    /// no polygon is near the point.
    bool SetDestination(const Vector3f& target);
    /// Along the path ahead; +infinity on a link and, reported, without a crowd agent.
    float GetRemainingDistance();

    // Navigation operations (NavMeshAgentNavigation.cpp). Those that need a crowd agent report
    // '"<name>" can only be called on an active agent that has been placed on a NavMesh.'
    // without one and answer a neutral value; the others answer theirs in silence. Each pushes a
    // Transform moved by others into the crowd first.
    /// The requested point while a request is pending, else the corridor's target; +infinity
    /// without a crowd agent.
    Vector3f GetDestination() const;
    /// Drops the path: the agent stands where it is.
    void ResetPath();
    /// Follows a path computed elsewhere; an empty or invalid one resets the path and gives false.
    /// True when the corridor now ends on the path's last polygon.
    bool SetPath(const NavMeshPathData& path);
    /// The corridor into the path; without a crowd agent an invalid, empty path.
    void CopyPathTo(NavMeshPathData& path) const;
    /// A complete search from the agent to the target with the agent's filter; the polygon count
    /// (0 for a non-finite target).
    int32_t CalculatePolygonPath(const Vector3f& target, NavMeshPathData& path);
    int32_t GetPathStatus() const;
    bool HasPath() const;
    bool IsPathPending() const;
    bool IsPathStale() const;
    /// The corridor's target; the next position without a crowd agent.
    Vector3f GetPathEndPosition();
    /// On a link its end, else the first corner, else the corridor's target; the Transform's
    /// position without a crowd agent.
    Vector3f GetSteeringTarget() const;
    /// Moves the crowd agent by the offset along the surface (and the Transform with it when the
    /// crowd drives it); a non-finite offset moves nothing.
    void Move(const Vector3f& offset);
    /// The Transform to the point and the crowd agent made again there; true when there is one
    /// now. A non-finite point is refused and changes nothing.
    bool Warp(const Vector3f& position);
    /// The crowd agent's measured velocity; zero without one.
    Vector3f GetVelocity() const;
    /// Overwrites the velocity the crowd integrates (a non-finite one is refused).
    void SetVelocity(const Vector3f& velocity);
    /// The velocity steering and avoidance chose last; zero without a crowd agent.
    Vector3f GetDesiredVelocity() const;
    void Stop();
    void Resume();
    bool IsStopped();
    bool IsOnOffMeshLink() const;
    /// Leaves the link being crossed, at its far end.
    void CompleteOffMeshLink();
    /// The link being crossed (its ends as the crossing began); all zero off a link.
    OffMeshLinkData GetCurrentOffMeshLinkData() const;
    /// The first link of the corridor after its first polygon; all zero without one.
    OffMeshLinkData GetNextOffMeshLinkData() const;
    /// While on a link: false closes it (remembered), true opens the remembered one again; a
    /// link of a component goes through the component.
    void ActivateCurrentOffMeshLink(bool activated);
    /// The owner of the link being crossed, else of the surface under the agent; null for none.
    Object* GetOwner() const;
    /// The crowd agent's own cost of an area 0..31 ("Area index out of bounds" otherwise).
    void SetAreaCost(int32_t area, float cost);
    float GetAreaCost(int32_t area);
    /// The queries from the agent's position with its filter.
    bool Raycast(const Vector3f& target, QueryHit& hit);
    bool DistanceToEdge(QueryHit& hit);
    /// Walks the corners ahead, at most maxDistance, until an area outside the mask stops it.
    bool SamplePathPosition(int32_t areaMask, float maxDistance, QueryHit& hit);
    /// The area bit of the link being crossed, else of the corridor's first polygon.
    uint32_t GetCurrentPolygonMask() const;
    /// The link ActivateCurrentOffMeshLink(false) closed, and its owner; 0 for none.
    NavRef GetRememberedLink() const { return m_RememberedLink; }
    int32_t GetRememberedLinkOwner() const { return m_RememberedLinkOwner; }

    /// The off-mesh link the crowd agent is crossing; 0 off a link and without a crowd agent.
    NavRef GetCurrentOffMeshLinkRef() const;
    /// Renames the link being crossed (its link was made again under a new reference), so that
    /// the agent stays on it; nothing without a crowd agent.
    void SetCurrentOffMeshLinkRef(NavRef link);

    /// The crowd's result into the Transform, the node `index` of `hierarchy`, as the update flags
    /// allow: the position at the crowd position plus the surface up times base offset × the lossy
    /// scale's y, and the heading turned towards the velocity at most by the angular speed. Answers
    /// the written parts (kNavMeshAgentWrotePosition, kNavMeshAgentWroteRotation); nothing is
    /// written when the value already stands. Writes only the node's slot (pose, change bits,
    /// pending flags): a job may run it for every agent of one hierarchy while the crowd stands
    /// still; the caller delivers the changes on the main thread.
    int32_t UpdateTransformFromSimulation(TransformHierarchy& hierarchy, int32_t index, float deltaTime);

    // Stored values; every setter stores the clamped value and hands it to the crowd agent.
    int32_t GetAgentTypeID() const { return m_AgentTypeID; }
    /// A new type leaves the crowd and joins again on the new type's surfaces.
    void SetAgentTypeID(int32_t agentTypeID);
    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);
    float GetHeight() const { return m_Height; }
    void SetHeight(float height);
    float GetBaseOffset() const { return m_BaseOffset; }
    /// Any finite value (a non-finite one is 0); an agent in the crowd that drives its position
    /// moves its Transform at once.
    void SetBaseOffset(float baseOffset);
    float GetSpeed() const { return m_Speed; }
    void SetSpeed(float speed);
    float GetAngularSpeed() const { return m_AngularSpeed; }
    void SetAngularSpeed(float angularSpeed);
    float GetAcceleration() const { return m_Acceleration; }
    void SetAcceleration(float acceleration);
    float GetStoppingDistance() const { return m_StoppingDistance; }
    void SetStoppingDistance(float distance);
    int32_t GetObstacleAvoidanceType() const { return m_ObstacleAvoidanceType; }
    void SetObstacleAvoidanceType(int32_t type);
    uint32_t GetWalkableMask() const { return m_WalkableMask; }
    void SetWalkableMask(uint32_t mask);
    int32_t GetAvoidancePriority() const { return m_AvoidancePriority; }
    void SetAvoidancePriority(int32_t priority);
    bool GetAutoTraverseOffMeshLink() const { return m_AutoTraverseOffMeshLink; }
    void SetAutoTraverseOffMeshLink(bool value);
    bool GetAutoBraking() const { return m_AutoBraking; }
    void SetAutoBraking(bool value);
    bool GetAutoRepath() const { return m_AutoRepath; }
    void SetAutoRepath(bool value);
    uint8_t GetUpdateFlags() const { return m_UpdateFlags; }

    /// The change-dispatch systems of the agents' Transforms: moves (position and rotation) while
    /// the crowd drives the position, scale changes while in the crowd. -1 before class
    /// initialisation and after its clean-up.
    static int32_t GetAgentPositionSystem();
    static int32_t GetAgentScaleSystem();
    /// Registers the two systems and the class's load order (queue 17, order -100).
    static void InitializeClass();
    static void CleanupClass();

    /// 0 while the agent is not on a navigation mesh.
    CrowdHandle GetCrowdHandle() const { return m_CrowdHandle; }
    /// The slot in the manager's agent list, -1 while not registered.
    int32_t GetManagerIndex() const { return m_ManagerIndex; }
    void SetManagerIndex(int32_t index) { m_ManagerIndex = index; }

private:
    void CreateCrowdAgent();
    void RemoveCrowdAgent();
    /// The local rotation after one frame's turn towards the velocity, at most the angular speed.
    Quaternionf TurnTowardsVelocity(const TransformHierarchy& hierarchy, int32_t index, const Vector3f& velocity,
        float deltaTime) const;
    void SetUpdateFlag(uint8_t flag, bool value)
    {
        m_UpdateFlags = uint8_t(value ? (m_UpdateFlags | flag) : (m_UpdateFlags & ~flag));
    }
    void SetTransformInterest(int32_t system, bool interested, bool flagChanged);

    int32_t m_AgentTypeID = 0;
    float m_Radius = 0.5f;
    float m_Height = 2.0f;
    float m_BaseOffset = 0.0f;
    float m_Speed = 3.5f;
    float m_AngularSpeed = 120.0f;
    float m_Acceleration = 8.0f;
    float m_StoppingDistance = 0.0f;
    CrowdHandle m_CrowdHandle = 0;
    NavRef m_RememberedLink = 0;
    int32_t m_RememberedLinkOwner = 0;
    int32_t m_ManagerIndex = -1;
    int32_t m_ObstacleAvoidanceType = 4;
    uint32_t m_WalkableMask = 0xFFFFFFFFu;
    int32_t m_AvoidancePriority = 50;
    bool m_AutoTraverseOffMeshLink = true;
    bool m_AutoBraking = true;
    bool m_AutoRepath = true;
    uint8_t m_UpdateFlags = kNavMeshAgentUpdatePosition | kNavMeshAgentUpdateRotation | kNavMeshAgentUpdateUpAxis;
};

/// The error of an operation that needs a crowd agent, called without one.
void ReportNotOnNavMesh(const char* operation);

/// Registers class 195 with its factory; the navigation module's registration calls it.
void RegisterNavMeshAgentClass();
