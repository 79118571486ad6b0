#pragma once
// How one avoidance quality samples and scores candidate velocities; the crowd keeps one record
// per quality, an agent names its record by index.
#include <cstdint>

constexpr int kCrowdAvoidanceRecordCount = 5;

struct ObstacleAvoidanceParams
{
    float velocityBias = 0.7f;
    float desiredVelocityWeight = 0.2f;
    float currentVelocityWeight = 0.1f;
    float timeToImpactWeight = 2.0f;
    uint8_t adaptiveDivisions = 7;
    uint8_t adaptiveRings = 3;
    uint8_t adaptiveDepth = 3;
};
