#pragma once
// One particle system's update: the start delay, the emitter's velocity, the step, the stepping
// loop with the system clock, the emission batches and the particles' steps, and the bounds. The
// system's own update (a job or the main thread) runs it on that system's data only.
//
// Each step runs the initial module's gravity, then the module passes (rotation, velocity over
// lifetime, noise, inherit velocity, force, external forces, the velocity limit, rotation by speed,
// custom data); the fast-forward adds the closed forms of the rotation, velocity over lifetime and
// force.
#include <cstddef>
#include <cstdint>

class ParticleSystem;
struct Vector3f;
class Matrix4x4f;
struct ParticleSystemReadOnlyState;
struct ParticleSystemState;

/// The matrix new particles are placed with: the emitter in simulation space for world and
/// custom simulation spaces, the identity for local space (the particles live in the emitter's).
Matrix4x4f GetParticleEmitterMatrix(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state);

/// The new particles from `first` to the end of the store live their share of a window of `span`
/// seconds: the k-th of the first `spreadCount` (the rate particles) was born (k + accumulator) x
/// interval of the window before its end, the others (bursts) at its end. Each goes through the
/// module chain over its age, then ages, moves by it and back along the emitter's path by its share
/// and `remainingSteps` more windows, and turns; where modules read sizes inside a step its sizes
/// follow. Removing those born dead is the caller's.
void AgeNewParticles(ParticleSystem& system, size_t first, uint64_t spreadCount, float accumulator, float interval, float span,
    float remainingSteps, const Vector3f& emitterVelocity);

/// The birth sub-emitters of the new particles from `first` on: each emits over the stretch of
/// the step it has lived. Nothing without a context that names birth sub-emitters.
void EmitNewParticlesBirthSubEmitters(ParticleSystem& system, size_t first);

/// One step of `step` seconds for the particles from `first` on: the module chain, ageing, motion
/// and removal (each removal counted off `killed` while it is above 0), then what reads the moved
/// particles: the sizes when `sizesEachStep`, the birth sub-emitters, collision and triggers.
void StepParticlesFrom(ParticleSystem& system, size_t first, float step, uint64_t* killed, bool sizesEachStep);

/// Steps the new particles from `first` on through `time` seconds in the system's fixed steps
/// (larger for a large backlog), whole steps only, while any of them lives; their sizes are
/// current afterwards. Main thread: the step is the time manager's.
void CatchUpNewParticles(ParticleSystem& system, size_t first, float time);

/// Emits `count` particles (the first `spreadCount` of them rate particles, whose births spread
/// over the window of `span` seconds ending at cycle time t1) into the system, in the room its
/// particle limit leaves; each is aged by its share of the window and moved back along the
/// emitter's path by it and by `remainingSteps` more windows. Particles born dead are removed.
void EmitParticleBatch(ParticleSystem& system, uint64_t spreadCount, uint64_t count, float t1, float span, float remainingSteps);

/// Fast-forward: queues the emission of a window instead of making it, within the room the
/// particle limit leaves beside what is queued already.
void QueueParticleEmission(ParticleSystem& system, uint64_t spreadCount, uint64_t count, float t1, float span);

/// Fast-forward's end: the store rebuilt from the queued emissions, each particle placed where its
/// start velocity and gravity have taken it over its age, the dead removed. Events that made no
/// particle leave the queue. Main thread.
void ReplayParticleEmissionQueue(ParticleSystem& system);

/// The stepping loop: while the accumulated time holds a step (raised for large backlogs, never
/// past the duration), the clock advances (standing still while a start delay runs), a system
/// that does not loop stops emitting at its end, the particles take the step (in fast-forward
/// the queued emissions age instead) and the step's emission is made (or queued).
void UpdateParticleSteps(ParticleSystem& system, float step, bool fastForward = false);

/// Refreshes the system's snapshot of its emitter from its Transform (or the Transform of the
/// renderer a mesh-renderer shape samples, always with hierarchy scaling): the emitter matrices,
/// the world-to-simulation matrix, the local rotation and the emission and simulation scales by
/// "scalingMode" (0 hierarchy, 1 local, 2 shape), and a custom simulation space's matrices.
void UpdateParticleTransforms(ParticleSystem& system);

/// With "useRigidbodyForVelocity" while the world plays: the velocity of the dynamic Rigidbody on
/// the emitter's GameObject or its nearest ancestor with one (else of such a Rigidbody2D, on its
/// plane), and its Transform's position now and at the last sample, so that an update counts only
/// the emitter's move relative to the body as its own. A kinematic body, none at all or no physics
/// module tracks nothing. An inherit-velocity module on in its birth mode keeps the emitter
/// velocity per particle.
void UpdateParticleRigidbodyVelocity(ParticleSystem& system);

/// One update of `deltaTime` seconds (the system's simulation speed applies), in fixed steps when
/// asked; the world-collision budget sets the raycast quota. `fastForward` (for a system whose
/// particles follow from time alone, main thread only) queues the emission and replays the queue
/// at the end; a normal update drops what a fast-forward left queued, whose particles it holds.
void UpdateParticleSystem(ParticleSystem& system, bool fixedSteps, int32_t raycastBudget, float deltaTime, bool fastForward = false);
