#pragma once
// How many particles an emitter reserves and spawns in one frame of emission by rate. Kept apart
// from the component so the arithmetic, which decides every later frame's particle count, can be
// checked on its own. Any thread: plain values; the generator passed in is the caller's.
#include <cstddef>

#include "Runtime/Math/Random.h"

struct LegacyEmissionSettings
{
    float minEmission = 50.0f; // particles per second, or per burst when oneShot
    float maxEmission = 50.0f;
    float maxEnergy = 3.0f; // longest life in seconds
    bool oneShot = false;
};

struct LegacyTimedEmission
{
    int reserve = 0; // capacity the array is grown to first (it never shrinks)
    int toEmit = 0;  // particles to append this frame, within the capacity left after reserving
};

/// The planned maximum: a burst of maxEmission rounded to nearest, or a stream of
/// maxEmission * maxEnergy rounded up, both limited to the particle cap first. A whole-numbered
/// stream product n gives n + 1 because the sum is rounded to single precision before its integer
/// part is taken. A negative or NaN plan (only stored data can hold one) reserves nothing.
int LegacyPlannedMaxParticles(const LegacyEmissionSettings& settings);

/// One frame of emission by rate: always one draw from `random`; a stream carries its fractional
/// particle in emissionFraction (a burst leaves it alone and emits only into an empty array).
/// Particles that do not fit in the capacity are dropped, not carried.
LegacyTimedEmission PlanLegacyTimedEmission(const LegacyEmissionSettings& settings, float deltaTime,
    size_t particleCount, size_t capacity, Rand& random, float& emissionFraction);
