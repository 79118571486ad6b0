#pragma once
// A dynamic obstacle the crowd's agents steer around: a capsule or a box moving with a velocity.
#include <cstdint>

#include "Runtime/Math/Vector3.h"

/// shape values.
constexpr uint32_t kCrowdObstacleFree = 0;
constexpr uint32_t kCrowdObstacleCapsule = 1;
constexpr uint32_t kCrowdObstacleBox = 2;

struct CrowdObstacle
{
    Vector3f position;
    Vector3f velocity;
    /// Half-size; a capsule's radius is the larger of x and z, y its half-height.
    Vector3f size;
    /// Half-size of the world-aligned box around the shape.
    Vector3f worldExtents;
    Vector3f xAxis;
    Vector3f yAxis;
    Vector3f zAxis;
    uint32_t shape;
    uint32_t nextFree;
    /// 1..65535, moved on at every removal.
    uint32_t version;
};
