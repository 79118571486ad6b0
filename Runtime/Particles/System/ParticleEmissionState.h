#pragma once
// A system's emission bookkeeping, kept in its runtime state and copied for prewarm runs.
#include <cstdint>

#include "Runtime/Particles/Random/ParticleRandom.h"

/// A counter, the fractional particles still due and the emission draws.
struct ParticleEmissionState
{
    uint32_t counter = 0;
    float accumulator = 0.0f;
    ParticleRandom random{0};
};
