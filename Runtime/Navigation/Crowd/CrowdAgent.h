#pragma once
// One crowd agent's slot: what its component handed over, its corridor and the state the crowd's
// update moves (positions, velocities, request and move states). Slots live in one array and are
// relocated by byte copies when the pool grows.
#include <cstdint>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/IsByteRelocatable.h"
#include "Runtime/Navigation/Crowd/CrowdHandle.h"
#include "Runtime/Navigation/Crowd/LocalBoundary.h"
#include "Runtime/Navigation/Crowd/PathCorridor.h"
#include "Runtime/Navigation/Tiles/NavStatus.h"

/// updateFlags bits.
constexpr uint8_t kCrowdAvoidObstacles = 0x01;
constexpr uint8_t kCrowdAutoTraverseOffMeshLink = 0x02;
constexpr uint8_t kCrowdAutoBraking = 0x04;
constexpr uint8_t kCrowdAutoRepath = 0x08;

/// What an agent component hands to the crowd, copied whole.
struct CrowdAgentParams
{
    float radius = 0.5f;
    float height = 2.0f;
    float acceleration = 8.0f;
    float speed = 3.5f;
    float stoppingDistance = 0.0f;
    /// Larger is more important in avoidance.
    uint8_t priority = 49;
    uint8_t updateFlags = 0;
    /// Index into the crowd's avoidance records.
    uint8_t obstacleAvoidanceType = 0;
};

/// moveState values.
constexpr uint8_t kCrowdMoveIdle = 0;
constexpr uint8_t kCrowdMoveWalking = 1;
constexpr uint8_t kCrowdMoveOnLink = 2;
/// Waiting at a link's entry that another agent occupies.
constexpr uint8_t kCrowdMoveWaitingForLink = 3;

/// requestState values.
constexpr uint8_t kCrowdRequestNone = 0;
constexpr uint8_t kCrowdRequestQueued = 1;
constexpr uint8_t kCrowdRequestSearching = 2;

/// flags bits.
constexpr uint8_t kCrowdAgentInUse = 0x01;
/// Braking towards, or stopped on, the path's end this frame.
constexpr uint8_t kCrowdAgentArriving = 0x02;
constexpr uint8_t kCrowdAgentRequestPending = 0x04;
constexpr uint8_t kCrowdAgentStopped = 0x08;
constexpr uint8_t kCrowdAgentHasTarget = 0x10;
constexpr uint8_t kCrowdAgentRepathNeeded = 0x20;
/// The bits a reused slot keeps: they belong to the agent's owner, not to the crowd.
constexpr uint8_t kCrowdAgentKeptFlags = 0xC0;

constexpr int kCrowdMaxNeighbours = 8;

struct CrowdNeighbour
{
    CrowdHandle handle;
    /// Seconds until contact.
    float timeToContact;
};

struct CrowdAgent
{
    PathCorridor corridor;
    /// The walls near the agent, for avoidance.
    LocalBoundary boundary;
    CrowdAgentParams params;
    CrowdNeighbour neighbours[kCrowdMaxNeighbours];
    /// While the slot is free: the index of the next free slot.
    uint32_t neighbourCount;

    NavRef cornerRefs[kCorridorMaxCorners];
    Vector3f cornerPositions[kCorridorMaxCorners];
    uint8_t cornerFlags[kCorridorMaxCorners];
    int32_t cornerCount;

    Vector3f position;
    /// Collision displacement of this frame.
    Vector3f displacement;
    Vector3f desiredVelocity;
    Vector3f velocity;
    /// The velocity obstacle avoidance chose.
    Vector3f avoidanceVelocity;
    /// Position change of the last update over its time step.
    Vector3f actualVelocity;

    /// -1 while not known, +infinity on an off-mesh link.
    float remainingDistance;
    /// Seconds since the corridor's topology was last optimised.
    float topologyOptimizationTime;
    float desiredSpeed;

    /// As requested.
    Vector3f targetPosition;
    /// The nearest mesh point of the request, and its polygon.
    Vector3f requestedTargetPosition;
    NavRef targetRef;

    uint8_t requestState;
    uint8_t moveState;
    uint8_t flags;
    /// 1..65535, moved on at every removal.
    uint32_t version;
};

template<>
struct IsByteRelocatable<CrowdAgent> : std::true_type
{
};

/// An agent's crossing of an off-mesh link, beside its slot.
struct OffMeshLinkTraversal
{
    /// Where the agent was when it entered.
    Vector3f startPosition;
    Vector3f linkStart;
    Vector3f linkEnd;
    /// 0: not on a link.
    NavRef linkRef;
    /// Distance travelled along the traversal.
    float elapsed;
    float length;
};

/// The distance left along the corners ahead: straight to the corridor target without corners,
/// +infinity when the last corner is not the path's end (the rest is not known yet).
float CrowdCornerDistance(const Vector3f& position, const Vector3f& corridorTarget, const Vector3f* corners,
    const uint8_t* cornerFlags, int cornerCount);
