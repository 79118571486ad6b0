#pragma once
// Velocity obstacles of one crowd agent in the plane of its surface: the agents, obstacle shapes
// and walls around it as moving discs, swept discs and segments in the agent's own 2D frame, and
// the adaptive sampling that picks the candidate velocity nearest the desired one that stays
// clear of them longest. One query per update job, refilled for each agent; fixed sizes, so
// nothing is allocated during the update.
#include <cstdint>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Navigation/Crowd/ObstacleAvoidanceParams.h"

constexpr int kAvoidanceMaxCircles = 104;
constexpr int kAvoidanceMaxWalls = 104;
constexpr int kAvoidanceMaxCapsuleSegments = 104;
/// The widest pattern: the centre and three rings of seven.
constexpr int kAvoidanceMaxPatternPoints = 1 + 3 * 7;

struct AvoidanceCircle
{
    Vector2f position;
    Vector2f velocity;
    /// The other's radius plus the agent's.
    float radius;
    float weight;
};

struct AvoidanceWall
{
    Vector2f start;
    Vector2f end;
    float timeDivisor;
};

struct AvoidanceCapsuleSegment
{
    Vector2f start;
    Vector2f end;
    Vector2f velocity;
    Vector2f midpoint;
    Vector2f direction;
    float halfLength;
    float radius;
    float weight;
};

class ObstacleAvoidanceQuery
{
public:
    /// Empties the query for an agent at the position, on a surface of that rotation.
    void Reset(const Vector3f& position, const Quaternionf& surfaceRotation, float radius, float height);

    /// A moving disc of the given (combined) radius at a world point; ignored once 104 are held.
    void AddCircle(const Vector3f& position, const Vector3f& velocity, float radius, float weight);
    /// A capsule (centre, half size, long axis) cut by the agent's height band.
    void AddCapsuleObstacle(const Vector3f& centre, const Vector3f& size, const Vector3f& yAxis,
        const Vector3f& velocity);
    /// A box (centre, half size, axes) cut by the agent's height band: its near edges and corners.
    void AddBoxObstacle(const Vector3f& centre, const Vector3f& size, const Vector3f& xAxis, const Vector3f& yAxis,
        const Vector3f& zAxis, const Vector3f& velocity);
    /// A wall segment; one the agent stands behind is left out unless it touches the agent, and a
    /// touching one is moved out to 0.025 from it.
    void AddWall(const Vector3f& start, const Vector3f& end);

    /// The chosen world velocity (local height 0) for the agent of the last Reset.
    Vector3f ComputeAvoidanceVelocity(float maxSpeed, float horizon, const Vector3f& velocity,
        const Vector3f& desiredVelocity, const ObstacleAvoidanceParams& params);

    int CircleCount() const { return m_CircleCount; }
    int WallCount() const { return m_WallCount; }
    int CapsuleSegmentCount() const { return m_CapsuleCount; }
    const AvoidanceCircle& Circle(int i) const { return m_Circles[i]; }
    const AvoidanceWall& Wall(int i) const { return m_Walls[i]; }
    const AvoidanceCapsuleSegment& CapsuleSegment(int i) const { return m_Capsules[i]; }
    /// World to the agent's frame: points relative to the agent, directions rotated.
    Vector3f LocalPoint(const Vector3f& world) const;
    Vector3f LocalDirection(const Vector3f& world) const;
    /// Samples scored by the last ComputeAvoidanceVelocity.
    int SampleCount() const { return m_SampleCount; }

private:
    float ScoreCandidate(const Vector2f& candidate, const Vector2f& currentVelocity,
        const Vector2f& desiredVelocity) const;
    void AddLocalCapsuleSegment(const Vector2f& start, const Vector2f& end, const Vector2f& velocity, float radius);

    AvoidanceCircle m_Circles[kAvoidanceMaxCircles];
    AvoidanceWall m_Walls[kAvoidanceMaxWalls];
    AvoidanceCapsuleSegment m_Capsules[kAvoidanceMaxCapsuleSegments];
    int m_CircleCount = 0;
    int m_WallCount = 0;
    int m_CapsuleCount = 0;
    Vector3f m_Position;
    Quaternionf m_Rotation = Quaternionf::kIdentity;
    Quaternionf m_InverseRotation = Quaternionf::kIdentity;
    float m_Radius = 0.0f;
    float m_Height = 0.0f;
    ObstacleAvoidanceParams m_Params;
    float m_Horizon = 0.0f;
    float m_InverseMaxSpeed = 0.0f;
    float m_InverseHorizon = 0.0f;
    int m_SampleCount = 0;
};
