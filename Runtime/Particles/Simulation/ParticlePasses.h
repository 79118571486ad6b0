#pragma once
// The passes over ranges of one system's particles that the emission and the update step share:
// the start velocity of new particles and the removal of dead ones. They run inside the system's
// update (a job or the main thread) on that system's data only.
#include <cstddef>
#include <cstdint>

#include "Runtime/Math/Vector3.h"

class ParticleSystemModules;
class ParticleSystemParticles;
struct ParticleSystemReadOnlyState;
struct ParticleSystemState;

/// New particles [first, count) leave at the start speed (their unit directions scaled by the
/// main module's speed, each particle's own draw), and with `inherit` and the inherit-velocity
/// module on in its birth mode take the emitter's velocity: added once for a constant multiplier,
/// stored per particle for one that follows the lifetime.
void ApplyParticleStartVelocity(ParticleSystemParticles& particles, const ParticleSystemModules& modules, size_t first,
    const Vector3f& emitterVelocity, float normalizedTime, bool startSpeed, bool inherit);

/// Removes the particles from `first` on whose age passed 100 % (a NaN age counts as passed): the
/// last particle moves into each place, which is then looked at again. With `keepTrails` a dead
/// particle whose trail still holds points stays; `killed` (when given) counts the kills.
void KillDeadParticles(ParticleSystemParticles& particles, size_t first, bool keepTrails = false, uint64_t* killed = nullptr);

/// The enabled velocity modules over particles [begin, end) for a step of `step` seconds, in their
/// fixed order: rotation, velocity over lifetime, noise, inherit velocity, force, external forces
/// (the wind zones the update's context sampled), the velocity limit, rotation by speed, and the
/// custom data last. `begin` is a multiple of 4; the blocks
/// may run into the padding, which is filled from the last particle first.
void UpdateParticleModulePasses(ParticleSystemModules& modules, const ParticleSystemReadOnlyState& settings,
    const ParticleSystemState& state, ParticleSystemParticles& particles, size_t begin, size_t end, float step);

/// The same passes over one block of at most four new particles [begin, end), each lane aged by
/// its own share of the step it was born in (`steps[k]` for particle begin + k). The noise scroll
/// stays where the system's step left it.
void UpdateNewParticleModulePasses(ParticleSystemModules& modules, const ParticleSystemReadOnlyState& settings,
    const ParticleSystemState& state, ParticleSystemParticles& particles, size_t begin, size_t end, const float steps[4]);
