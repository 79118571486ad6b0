#pragma once
// The world collider's step over one emitter's world-space particles: each particle's movement in
// the frame is cast against the 3D physics; a hit mirrors the damped velocity on the surface and
// lifts the particle off it. Receivers of the collision message run scripts that may reallocate the
// particles, so the hits are only collected here and the caller sends the messages afterwards.
// Main thread.
#include <cstdint>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Particles/Legacy/LegacyParticle.h"

struct LegacyCollisionSettings
{
    float bounceFactor = 0.5f;
    float energyLoss = 0.0f;
    float minKillVelocity = 0.0f;
    uint32_t collidesWith = 0xFFFFFFFFu;
};

/// Where particles that simulate relative to their emitter lie in the world: the emitter's world
/// rotation and position, without scale.
struct LegacyCollisionSpace
{
    Matrix3x3f rotation = Matrix3x3f(1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
};

/// Collides particles moved by deltaTime this frame; `local` (null for world-space particles)
/// places them in the world for the ray and brings a bounce back into their space. A particle that dies in a hit is
/// replaced by the last one, which is tested in the same pass. Bounced survivors widen `bounds`.
/// The GameObject instance ID of every hit collider is appended to `hitGameObjects` (may be null)
/// in particle order. Without a 3D scene nothing changes.
void CollideLegacyParticles(dynamic_array<LegacyParticle>& particles, const LegacyCollisionSettings& settings,
    float deltaTime, PhysicsQueryInterface& physics, MinMaxAABB& bounds, dynamic_array<int32_t>* hitGameObjects,
    const LegacyCollisionSpace* local = nullptr);
