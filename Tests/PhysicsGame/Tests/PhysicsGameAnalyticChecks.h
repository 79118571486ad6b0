#pragma once
// The physics game's bodies checked against their formulas, whether the steps were taken by the
// native scene or by the player running the game's scripts (from its log): the free-falling probe,
// the bouncing ball and the sliding box, where the walker stands at the end, and the car's springs
// before its torque comes.
#include <vector>

#include "Runtime/Math/Vector3.h"
#include "Tests/PhysicsGame/PhysicsGameScene.h"

/// A body's position and velocity after each fixed step, the first step's first.
struct PhysicsGameTrack
{
    std::vector<Vector3f> positions;
    std::vector<Vector3f> velocities;
};

/// The probe falls as the step integrates gravity until it meets the trigger slab; the ball
/// rebounds with its restitution and rises as far as its rebound speed carries it; the box slides
/// as far as its friction lets it.
void ExpectPhysicsGameAnalyticBodies(const PhysicsGameScene& scene, const PhysicsGameTrack& probe, const PhysicsGameTrack& ball,
    const PhysicsGameTrack& slider);
/// On the fourth low step, against the high step's face: at most the radius and the skin away
/// from it, and not into it.
void ExpectPhysicsGameWalkerStand(const PhysicsGameScene& scene, const Vector3f& stood, float skinWidth);
/// Settled before the torque comes: each spring holds its axle's share of the weight (front pair
/// first).
void ExpectPhysicsGameSpringsAtRest(const PhysicsGameScene& scene, const float (&compressions)[4]);
