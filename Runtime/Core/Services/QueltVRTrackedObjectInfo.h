#pragma once
// The tracked-node record that devices write in arrays and the XR service copies. Fixed layout:
// devices registered by native plug-ins write the same bytes.
#include <cstddef>
#include <cstdint>

/// Node types of `nodeType`.
enum QueltVRNodeType : int32_t
{
    kQueltVRNodeLeftEye = 0,
    kQueltVRNodeRightEye = 1,
    kQueltVRNodeCenterEye = 2,
    kQueltVRNodeHead = 3,
    kQueltVRNodeLeftHand = 4,
    kQueltVRNodeRightHand = 5,
    kQueltVRNodeGameController = 6,
    kQueltVRNodeTrackingReference = 7,
    kQueltVRNodeHardwareTracker = 8,
    kQueltVRNodeFreeSlot = 9,
};

struct QueltVRTrackedObjectInfo
{
    char name[64]; // need not be terminated
    uint64_t uniqueID;
    int32_t nodeType;      // QueltVRNodeType
    int32_t availableData; // bits: 1 position, 2 rotation, 4 velocity, 8 angular velocity, 16, 32 accelerations
    float position[3];
    float rotation[4]; // x, y, z, w
    float velocity[3];
    float angularVelocity[3];
    float acceleration[3];
    float angularAcceleration[3];
    bool tracked;
};

static_assert(sizeof(QueltVRTrackedObjectInfo) == 160, "the tracked-node record is a fixed 160-byte layout");
static_assert(offsetof(QueltVRTrackedObjectInfo, uniqueID) == 64);
static_assert(offsetof(QueltVRTrackedObjectInfo, nodeType) == 72);
static_assert(offsetof(QueltVRTrackedObjectInfo, position) == 80);
static_assert(offsetof(QueltVRTrackedObjectInfo, rotation) == 92);
static_assert(offsetof(QueltVRTrackedObjectInfo, velocity) == 108);
static_assert(offsetof(QueltVRTrackedObjectInfo, angularAcceleration) == 144);
static_assert(offsetof(QueltVRTrackedObjectInfo, tracked) == 156);
