/*
 * Computes per-particle random values in closed form from seed plus property, and seeds full
 * generators where several draws are needed.
 */
#include "Runtime/Particles/Random/ParticleRandom.h"

namespace
{
using particle_random_detail::kParticleRandomFloatScale;
using particle_random_detail::kParticleRandomSeedCubed;
using particle_random_detail::kParticleRandomSeedOffset;
inline float WordToFloat(uint32_t word)
{
    return static_cast<float>(word & 0x7FFFFFu) * kParticleRandomFloatScale;
}
} // namespace

uint32_t ParticleRandomFirstWord(uint32_t seed)
{
    // The first step reads only the x and w words of the state, so y and z need not be computed.
    // Here x is the seed itself.
    const uint32_t w = seed * kParticleRandomSeedCubed + kParticleRandomSeedOffset;
    const uint32_t t = seed ^ (seed << 11);
    return w ^ (w >> 19) ^ t ^ (t >> 8);
}

float GetParticleRandomValue(uint32_t particleSeed, uint32_t property)
{
    return WordToFloat(ParticleRandomFirstWord(particleSeed + property));
}

void SeedParticleRandomStream4(Rand4& random, const uint32_t seeds[4], uint32_t property)
{
    for (int lane = 0; lane < 4; ++lane)
    {
        // The sum wraps modulo 2^32, as in GetParticleRandomValue, which keeps both on the same
        // generator.
        Rand seeded(seeds[lane] + property);
        const RandState state = seeded.GetState();
        random.x[lane] = state.x;
        random.y[lane] = state.y;
        random.z[lane] = state.z;
        random.w[lane] = state.w;
    }
}

void RandomOffsets3(uint32_t seed, float out[3])
{
    Rand random(seed);
    for (int axis = 0; axis < 3; ++axis)
        out[axis] = random.GetFloat();
}
