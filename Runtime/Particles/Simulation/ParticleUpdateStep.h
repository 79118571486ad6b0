#pragma once
// Pieces of one system's update step: what the particles need stored for the enabled modules,
// whether sizes are needed inside a step, and the ageing, moving, removing and turning of the
// particles over one step.
#include <cstddef>
#include <cstdint>

class ParticleSystemModules;
class ParticleSystemParticles;
struct ParticleSystemUpdateContext;
struct ParticleSystemState;

/// What the system's renderer asks of the storage.
struct ParticleRendererNeeds
{
    /// Meshes are drawn: every particle keeps an axis of rotation.
    bool meshes = false;
    /// The vertex streams read the summed noise, the latest noise sample.
    bool noiseSum = false;
    bool noiseValue = false;
};

/// Switches on the storage groups the enabled modules and the renderer need (a group once on
/// stays allocated), and switches the 3D size and 3D rotation flags off when neither a module
/// nor a script's emission asks for them.
void EnsureRequiredParticleArrays(ParticleSystemParticles& particles, const ParticleSystemModules& modules,
    const ParticleSystemState& state, const ParticleRendererNeeds& renderer);

/// The size chain over particles first .. last - 1: size over lifetime writes the current sizes,
/// size by speed scales them (or the start sizes), then the noise's size part. Nothing without the
/// current-size group.
void UpdateParticleCurrentSizes(ParticleSystemParticles& particles, const ParticleSystemModules& modules, size_t first, size_t last);

/// True when a module reads the particles' current sizes inside a step.
bool ParticleSizesNeededEachStep(const ParticleSystemModules& modules);

/// One step of `step` seconds for the particles from `first` on: ages grow (never past
/// 100.00001 %), dead particles stand still while trails keep them, every particle moves by its
/// velocity and module velocity, the dead are removed (the trails' kept until their points are
/// gone), and particles with angular velocity turn. With `deaths` holding death sub-emitters, each
/// particle that dies fires them before it is removed (not while trails keep dead particles).
void AgeAndIntegrateParticles(ParticleSystemParticles& particles, const ParticleSystemModules& modules, size_t first, float step,
    uint64_t* killed = nullptr, const ParticleSystemUpdateContext* deaths = nullptr);
