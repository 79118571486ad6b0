#pragma once
// One particle system's update: the start delay, the emitter's velocity, the step, the stepping
// loop with the system clock, the emission batches and the particles' steps, and the bounds. The
// system's own update (a job or the main thread) runs it on that system's data only.
//
// Not built yet, and skipped: the modules' per-step updates, the shape's placement (particles
// start at the emitter and leave along its +Z), sub-emitters, collisions, triggers, lights,
// trails' recording and the fast-forward queue.
#include <cstdint>

class ParticleSystem;

/// Emits `count` particles (the first `spreadCount` of them rate particles, whose births spread
/// over the window of `span` seconds ending at cycle time t1) into the system, in the room its
/// particle limit leaves; each is aged by its share of the window and moved back along the
/// emitter's path by it and by `remainingSteps` more windows. Particles born dead are removed.
void EmitParticleBatch(ParticleSystem& system, uint64_t spreadCount, uint64_t count, float t1, float span, float remainingSteps);

/// The stepping loop: while the accumulated time holds a step (raised for large backlogs, never
/// past the duration), the clock advances (standing still while a start delay runs), a system
/// that does not loop stops emitting at its end, the particles take the step and the step's
/// emission is made.
void UpdateParticleSteps(ParticleSystem& system, float step);

/// Refreshes the system's snapshot of its emitter from its Transform (or the Transform of the
/// renderer a mesh-renderer shape samples, always with hierarchy scaling): the emitter matrices,
/// the world-to-simulation matrix, the local rotation and the emission and simulation scales by
/// "scalingMode" (0 hierarchy, 1 local, 2 shape), and a custom simulation space's matrices.
void UpdateParticleTransforms(ParticleSystem& system);

/// One update of `deltaTime` seconds (the system's simulation speed applies), in fixed steps when
/// asked; the world-collision budget sets the raycast quota.
void UpdateParticleSystem(ParticleSystem& system, bool fixedSteps, int32_t raycastBudget, float deltaTime);
