#pragma once
// What a collision does to a particle, the same for planes and the world: lifetime loss and the
// kill speeds, the reflection of position and velocity with dampen and bounce, the collision
// sub-emitters and, when the storage records them, one event per collision.
#include <cstddef>

#include "Runtime/Math/Random.h"
#include "Runtime/Particles/Modules/Collision/ParticleCollisionRecords.h"

class ParticleSystemParticles;
struct ParticleSystemReadOnlyState;
struct ParticleSystemState;
struct ParticleSystemUpdateContext;

/// Applies `count` candidates (the last first) to the particles of one step of `deltaTime`. The
/// bounce, lifetime loss and dampen are each candidate's own draw of the curves at time 0 from
/// the module's generator `random`. With a cache every candidate is first checked against the
/// particle's real motion of the step and dropped when the particle does not cross its surface.
/// Collision sub-emitters fire from `context` when it has any; null is no sub-emitter.
void ApplyCollisions(const CollisionCandidate* candidates, size_t count, const ParticleSystemUpdateContext* context,
    const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state, ParticleSystemParticles& particles,
    const CollisionParameters& parameters, Rand4& random, float deltaTime);

/// The storage's events ordered by body, ascending (equal bodies in no set order).
void SortCollisionEvents(ParticleSystemParticles& particles);
