#pragma once
// The physics' four-lane blocks of a run of particles: each lane the swept sphere of one
// particle's step in world space. The world collision and the trigger pass send the same
// segments, so they share one builder.
#include <cstddef>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Math/Matrix4x4.h"

class ParticleSystemParticles;

/// How the segments of one step are made.
struct ParticleQuerySegments
{
    float deltaTime = 0.0f;
    /// Null: the particles are in world space already.
    const Matrix4x4f* localToWorld = nullptr;
    /// The segment runs `lookAhead` from the start along the motion instead of ending at the
    /// particle (the look-ahead of the cached qualities).
    bool alongMotion = false;
    float lookAhead = 0.0f;
    float radiusFactor = 0.5f;
};

/// Blocks of particles first .. last - 1 (at least one): a lane starts at x − (v + module v) dt
/// and ends at x, its radius is the largest size axis times the factor and its first field is the
/// particle's index; empty lanes of the last block repeat lane 0 under the index `last`. Trigger
/// blocks' results start at 0.
void BuildParticleQueryBlocks(const ParticleSystemParticles& particles, const ParticleQuerySegments& segments, size_t first, size_t last,
    PhysicsParticleBlock* blocks);
void BuildParticleQueryBlocks(const ParticleSystemParticles& particles, const ParticleQuerySegments& segments, size_t first, size_t last,
    PhysicsParticleTriggerBlock* blocks);
