#pragma once
// Particles against the 3D colliders, four at a time: the world collision (one overlap query with
// a box around every particle, each candidate's bounds once, whole blocks rejected by one four-lane
// box test, then a sphere sweep per particle against the candidates its swept box meets), the
// forces it collects for moving bodies and applies later, and the trigger test against a given
// list of colliders. The operations only read the scene and append to the caller's arrays; their
// temporary lists are freed before they return. Main thread.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

class Component;
struct PhysicsParticleBlock;
struct PhysicsParticleCollisionEvent;
struct PhysicsParticleCollisionParameters;
struct PhysicsParticleForce;
struct PhysicsParticleTriggerBlock;

/// Nothing when "maxCollisionShapes" is 0 or less. Trigger colliders are never hit; a particle
/// starting inside a collider is pushed out along the kit's normal and stops there; one touching a
/// collider exactly at its start has no event.
void CollideParticlesWithWorld(const float deltaTime4[4], const PhysicsParticleBlock* blocks, uint32_t blockCount,
    int32_t particleCount, const PhysicsParticleCollisionParameters& parameters, dynamic_array<PhysicsParticleCollisionEvent>& events,
    dynamic_array<PhysicsParticleForce>& forces);

/// Each force at its point on its body as a continuous force; bodies gone since are skipped.
void ApplyParticleCollisionForces(const dynamic_array<PhysicsParticleForce>& forces);

/// A lane's result is 1 when its particle's sphere meets one of the active colliders with a shape
/// along its way (a motionless one: where it is), else 0.
void TestParticleTriggers(PhysicsParticleTriggerBlock* blocks, uint32_t blockCount, Component* const* colliders, int32_t colliderCount);
