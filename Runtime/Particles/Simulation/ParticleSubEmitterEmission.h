#pragma once
// A sub-emitter emitting for one parent particle: the parent's world position and velocity, what
// the sub-emitter's properties take over from the parent (colour, size, rotation and axis,
// remaining lifetime) as the override block of the child's initial module, and the counts of the
// emission. Birth sub-emitters count over the parent's step, collision and death ones fire their
// first burst once; a dying parent fires every death sub-emitter and is then removed.
//
// Runs inside the parent's update (its job or the main thread); the children's storage was given
// its arrays when the update's context was made, and their own jobs run after the parent's.
#include <cstddef>
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Particles/Modules/SubModule.h"

class Matrix4x4f;
class ParticleSystem;
class ParticleSystemParticles;
struct ParticleEmissionState;
struct ParticleSystemReadOnlyState;
struct ParticleSystemState;
struct ParticleSystemUpdateContext;

struct SubEmitterEmitParams
{
    ParticleEmissionState* emissionState = nullptr;
    Vector3f position;
    Vector3f velocity;
    ColorRGBA32 colorScale{255, 255, 255, 255};
    Vector3f sizeScale{1.0f, 1.0f, 1.0f};
    Vector3f rotationOffset;
    Vector3f axisOfRotation;
    float lifetimeScale = 1.0f;
    uint64_t emitCount = 0;
    uint64_t rateCount = 0;
    int32_t subEmitterIndex = 0;
    float stepLength = 0.0f;
    float stepPosition = 0.0f;
    float parentTimeToSimulate = 0.0f;
};

/// The particle's position and total velocity (its own plus the modules'), in world space.
void GetParticleWorldPositionAndVelocity(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state,
    const ParticleSystemParticles& particles, size_t index, Vector3f& position, Vector3f& velocity);
/// The override fields the property bits take from the parent particle; the others neutral.
void FillSubEmitterOverrides(uint32_t properties, const ParticleSystemParticles& particles, size_t index, SubEmitterEmitParams& params);

/// A birth or collision sub-emitter (`indexInKind` of its kind in the context) emits for parent
/// particle `particle`: a birth one the parent's distance and time rates over the step `step`
/// ending at the parent's elapsed time `elapsed` (a cycle of `duration`), a collision one its first
/// burst at normalised time `position`. The counts draw from `emission`.
void TriggerSubEmitter(ParticleEmissionState& emission, const ParticleSystemUpdateContext& context, ParticleSystemParticles& particles,
    int32_t kind, size_t indexInKind, float elapsed, float position, float step, float duration, size_t particle);
/// The birth pass over parents [from, to), in groups of four with `stepTime` per lane: for each
/// birth sub-emitter in turn, each live parent emits what the child's emission makes over the
/// parent's last step of age (its cycle the child's duration, or endless when it loops), from a
/// generator seeded with the parent's seed plus the parent system's emission x word. The first two
/// sub-emitters carry their fractional particle in the parent's accumulators, the others take it
/// from the parent's age.
void EmitBirthSubEmitters(const ParticleSystemUpdateContext& context, ParticleSystemParticles& particles, size_t from, size_t to,
    const float stepTime[4]);
/// Fires every death sub-emitter of the context for the dying particle `index` (each from a
/// generator seeded with the particle's seed plus the parent's emission x word), then removes the
/// particle: the last one moves into its place and `count` drops by one.
void TriggerDeathSubEmitters(const ParticleSystemUpdateContext& context, ParticleSystemParticles& particles, size_t index, size_t& count);

/// The matrix a sub-emitter's children are placed with, in world space: at the parent's position,
/// turned to look along its velocity (up between +Z and +Y by how much the flight follows +Z;
/// unturned for a parent at rest), then by the child's local rotation.
Matrix4x4f GetSubEmitterEmissionMatrix(const ParticleSystemState& childState, const Vector3f& position, const Vector3f& velocity);

/// Makes the emission of `params` in `target`: nothing for a count of 0 or when the parent's time
/// still to simulate reaches the child's start lifetime. Otherwise the room its limit leaves,
/// start values at the request's normalised time through its initial module's emission with
/// overrides, placed by the matrix above (brought into the child's space and scaled by its
/// simulation scale), the shape choosing axes only where none is inherited, then the override
/// block neutral again. The first `rateCount` children are spread over the parent's step of
/// `stepLength` by the emission state's spacing and carry and live their shares through the
/// child's modules, the others (bursts) are born now; children born dead are removed, the rest
/// fire the child's birth sub-emitters. A child driven by its parent's immediate update is then
/// stepped on through the parent's remaining time.
void EmitSubEmitterParticles(ParticleSystem& target, const SubEmitterEmitParams& params);
