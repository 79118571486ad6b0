#pragma once
// A system's emission bookkeeping, kept in its runtime state and copied for prewarm runs: the
// fraction of a particle carried from one step to the next, the spacing of the last step's rate
// particles and the emission draws.
#include <cstdint>

#include "Runtime/Particles/Random/ParticleRandom.h"

struct ParticleEmissionState
{
    /// The share of the step between two rate particles of the last accumulation: 1 / its amount,
    /// or 1 for an amount below 0.0001.
    float particleSpacing = 0.0f;
    /// The fraction of a particle still due, in [0, 1) after every accumulation.
    float accumulator = 0.0f;
    ParticleRandom random{0};

    /// Adds `amount` particles to the fraction carried and takes the whole ones out.
    uint64_t Accumulate(float amount)
    {
        accumulator += amount;
        const uint64_t whole = accumulator >= 1.8446744e19f ? UINT64_MAX : (accumulator > 0.0f ? uint64_t(accumulator) : 0);
        accumulator -= float(whole);
        particleSpacing = amount >= 0.0001f ? 1.0f / amount : 1.0f;
        return whole;
    }
};
