#pragma once
// The exchange between an emitter's particles and the 60-byte records scripts see: angles in
// degrees, colour as four floats. Scripts hand in arrays of any length, so a write keeps at most
// the particle cap and a read checks its range. Main thread.
#include <cstdint>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Particles/Legacy/LegacyParticle.h"

/// A particle as scripts see it (the managed struct has this exact layout).
struct LegacyScriptParticle
{
    Vector3f position;
    Vector3f velocity;
    float size;
    float rotation;        // degrees
    float angularVelocity; // degrees per second
    float energy;
    float startEnergy;
    float color[4]; // r, g, b, a in [0, 1]
};
static_assert(sizeof(LegacyScriptParticle) == 60, "the managed Particle struct is 60 bytes");

/// Replaces the particles by the records: more than the cap logs one error and keeps the first
/// records; every record's position widens `bounds` (reset first), but only records with energy
/// above 0 become particles, in order. A count of 0 or less leaves no particle.
void WriteLegacyScriptParticles(const LegacyScriptParticle* source, int count, dynamic_array<LegacyParticle>& particles,
    MinMaxAABB& bounds);

/// Copies particles first .. first + count - 1 into `destination`. A range outside the particles
/// logs an error and copies nothing (false).
bool ReadLegacyScriptParticles(const dynamic_array<LegacyParticle>& particles, int first, int count,
    LegacyScriptParticle* destination);
