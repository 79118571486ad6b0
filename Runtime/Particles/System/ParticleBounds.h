#pragma once
// The box around a system's particles in its simulation space, and in the world. Systems whose
// motion has a closed form are bounded from their settings alone, without reading a particle;
// the others from their particles, four at a time. Main thread, or the system's own update job.
#include <cstdint>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Vector3.h"

class ParticleSystemModules;
class ParticleSystemParticles;
struct ParticleSystemReadOnlyState;
struct ParticleSystemState;

/// The renderer settings the bounds read ("m_RenderMode", "m_VelocityScale", "m_LengthScale",
/// "m_Pivot" and the largest extent length of its meshes).
struct ParticleBoundsRenderer
{
    static constexpr int32_t kRenderModeStretched = 1;
    static constexpr int32_t kRenderModeMesh = 4;

    int32_t renderMode = 0;
    float velocityScale = 0.0f;
    float lengthScale = 2.0f;
    Vector3f pivot;
    float largestMeshExtent = 0.0f;
};

/// Writes state.boundsMin and state.boundsMax. `renderer` is null for a system without renderer;
/// `gravity` is the gravity the system falls with, in world space. The particles' tail up to the
/// next multiple of 4 is filled with copies of the last particle on the way.
void UpdateParticleBounds(ParticleSystemParticles& particles, ParticleSystemState& state,
    const ParticleSystemReadOnlyState& settings, const ParticleSystemModules& modules,
    const ParticleBoundsRenderer* renderer, const Vector3f& gravity);

/// The bounds as a world box: moved by the emitter's localToWorld unless the system simulates in world space.
AABB GetParticleWorldBounds(const ParticleSystemState& state, const ParticleSystemReadOnlyState& settings);
