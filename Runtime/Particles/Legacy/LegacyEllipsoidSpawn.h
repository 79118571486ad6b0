#pragma once
// How the ellipsoid emitter places its newborn particles: inside a shell of the ellipsoid around
// the emitter, with a push along the surface tangents and outwards. Main thread.
#include <cstddef>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Particles/Legacy/LegacyParticleSpawn.h"

struct LegacyEllipsoidShape
{
    Vector3f semiAxes = Vector3f(1.0f, 1.0f, 1.0f); // in the emitter's axes
    float minEmitterRange = 0.0f;                   // 0 fills the volume, 1 only the surface
};

/// Initialises particles[0 .. count - 1] in order on `random` and grows `bounds` by each position.
void InitLegacyEllipsoidParticles(LegacyParticle* particles, size_t count, const LegacySpawnSettings& settings,
    const LegacyEllipsoidShape& shape, const LegacyEmitterMotion& motion, Rand& random, MinMaxAABB& bounds);
