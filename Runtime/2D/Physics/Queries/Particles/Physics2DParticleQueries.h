#pragma once
// How particles meet the 2D world. The collision query sweeps each particle, a circle of its
// radius, over its step and reports the first collider it meets, with a force record for a
// dynamic rigid body while the world plays; the trigger query only tells which particles start
// inside or cross one of a list of colliders. Particles come in blocks of four lanes as the
// particle system stores them. Neither synchronises Transforms (the particle system does that
// first); both do nothing for an empty world. Main thread.
#include <cstdint>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

namespace Physics2DQueries
{
/// The candidate colliders near all the particles are capped by "maxCollisionShapes" (none for 0
/// or less); lanes at or above the particle count and radii at or below 1e-4 are skipped. Only
/// the first step length is read; no force is recorded for a step of 0 or a force that is not
/// finite. Appends to both arrays.
void QueryParticleCollisions(const float stepLengths[4], const PhysicsParticleBlock* blocks, uint32_t blockCount,
    int32_t particleCount, const PhysicsParticleCollisionParameters& parameters,
    dynamic_array<PhysicsParticleCollisionEvent>& events, dynamic_array<PhysicsParticleForce>& forces);

/// Sets a lane's result to 1 when its start lies inside, or its path crosses, a fixture of one of
/// the colliders (components that are not 2D colliders are passed over); never clears one.
void QueryParticleTriggers(PhysicsParticleTriggerBlock* blocks, uint32_t blockCount, Component* const* colliders,
    int32_t colliderCount);
} // namespace Physics2DQueries
