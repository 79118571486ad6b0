#pragma once
// Forces, torques and point velocities of a kit body. A force or torque acts through the next
// step (the step clears them); impulses and velocity changes act at once. Main thread.
#include "Runtime/Physics/Kit/KitTypes.h"

class KitRigidDynamic;

/// How the vector of a force or torque call is applied.
enum KitForceMode : int32_t
{
    /// Newtons (newton metres) through the next step.
    kKitForceModeForce = 0,
    /// A change of momentum (angular momentum) now.
    kKitForceModeImpulse = 1,
    /// A change of velocity (angular velocity) now, whatever the mass.
    kKitForceModeVelocityChange = 2,
    /// An acceleration (angular acceleration) through the next step, whatever the mass.
    kKitForceModeAcceleration = 3,
};

// Each call drops a vector that is not finite (reported) and does nothing on a kinematic body;
// `wake` wakes a body in a scene. Frozen axes of the body take nothing.

/// At the centre of mass, in world space.
void KitAddForce(KitRigidDynamic& body, const Vector3f& force, KitForceMode mode, bool wake = true);
/// A world-space torque.
void KitAddTorque(KitRigidDynamic& body, const Vector3f& torque, KitForceMode mode, bool wake = true);
/// A world-space force at a world point: the force at the centre of mass and the torque of its
/// lever (point − world centre of mass) × force.
void KitAddForceAtPosition(KitRigidDynamic& body, const Vector3f& force, const Vector3f& position, KitForceMode mode,
    bool wake = true);
/// A force in the actor frame at a point in the actor frame.
void KitAddLocalForceAtLocalPosition(KitRigidDynamic& body, const Vector3f& force, const Vector3f& position,
    KitForceMode mode, bool wake = true);
/// The velocity of the body's material at a world point: linear velocity plus angular velocity ×
/// (point − world centre of mass).
Vector3f KitGetVelocityAtPosition(const KitRigidDynamic& body, const Vector3f& position);
