#pragma once
// The limit and drive records the joint kinds take. Angles are radians, distances metres; the
// bounce threshold, the limit stiffness and damping and the contact distance are stored and
// answered (Bullet's limits are hard, with the restitution as their bounce).
#include <cstdint>

// Bullet turns a drive's force into an impulse per step: past this the product overflows, so the
// largest floats the engine passes for "no limit" stop here.
constexpr float kKitLargestDriveForce = 1e30f;
// A drive's target position and velocity stay within this (metres, metres or radians per second):
// chasing the largest floats, a body is flung past the sizes Bullet simulates (it drops a body
// whose swept bounds pass 1e6), and the joints still holding it overflow into NaN.
constexpr float kKitLargestDriveTarget = 1e6f;

/// A pair of angles, lower and upper (equal values lock the axis).
struct KitJointAngularLimitPair
{
    float restitution = 0.0f;
    float bounceThreshold = 0.5f;
    float stiffness = 0.0f;
    float damping = 0.0f;
    float contactDistance = 0.05f;
    float upper = 1.5707964f;
    float lower = -1.5707964f;
};

/// The swing limit: the largest turn about the frame's y and z axes.
struct KitJointLimitCone
{
    float restitution = 0.0f;
    float bounceThreshold = 0.5f;
    float stiffness = 0.0f;
    float damping = 0.0f;
    float contactDistance = 0.05f;
    float yAngle = 1.5707964f;
    float zAngle = 1.5707964f;
};

/// The linear limit: how far the frames may part along a limited linear axis.
struct KitJointLinearLimit
{
    float restitution = 0.0f;
    float bounceThreshold = 0.0f;
    float stiffness = 0.0f;
    float damping = 0.0f;
    float contactDistance = 0.01f;
    float value = 3.4028235e38f;
};

/// Drive flags.
enum KitD6JointDriveFlags : uint32_t
{
    kKitD6DriveAcceleration = 1,
};

/// A spring towards the drive target and a damper towards the target velocity.
struct KitD6JointDrive
{
    float stiffness = 0.0f;
    float damping = 0.0f;
    float forceLimit = 3.4028235e38f;
    uint32_t flags = 0;
};
