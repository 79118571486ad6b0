#include "Runtime/Particles/Random/ParticleRandom.h"

namespace
{
// The seeding makes w = ((s × M + 1) × M + 1) × M + 1 for M = 1812433253: folded into one product
// and one sum so a per-particle draw costs a multiply and a few shifts.
constexpr uint32_t kParticleRandomSeedCubed = 1790253981u;
constexpr uint32_t kParticleRandomSeedOffset = 1900727103u;
} // namespace

uint32_t ParticleRandomFirstWord(uint32_t seed)
{
    const uint32_t w = seed * kParticleRandomSeedCubed + kParticleRandomSeedOffset;
    const uint32_t t = seed ^ (seed << 11);
    return w ^ (w >> 19) ^ t ^ (t >> 8);
}

float GetParticleRandomValue(uint32_t particleSeed, uint32_t property)
{
    return Rand::ToFloat(ParticleRandomFirstWord(particleSeed + property));
}

void DrawParticleRandom4(Rand4& random, uint32_t words[4], float values[4])
{
    for (int lane = 0; lane < 4; ++lane)
    {
        const uint32_t t = random.x[lane] ^ (random.x[lane] << 11);
        random.x[lane] = random.y[lane];
        random.y[lane] = random.z[lane];
        random.z[lane] = random.w[lane];
        random.w[lane] = random.w[lane] ^ (random.w[lane] >> 19) ^ t ^ (t >> 8);
        words[lane] = random.w[lane];
        values[lane] = Rand::ToFloat(random.w[lane]);
    }
}

void SeedParticleRandomStream4(Rand4& random, const uint32_t seeds[4], uint32_t property)
{
    for (int lane = 0; lane < 4; ++lane)
    {
        Rand seeded(seeds[lane] + property);
        const RandState state = seeded.GetState();
        random.x[lane] = state.x;
        random.y[lane] = state.y;
        random.z[lane] = state.z;
        random.w[lane] = state.w;
    }
}
