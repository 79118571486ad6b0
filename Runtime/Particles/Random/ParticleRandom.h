#pragma once
// The particle simulation draws every random number from the engine's xorshift128 generator, so
// that a system with a fixed seed produces the same particles on every run. A per-particle value
// of a property comes from one draw of a generator seeded with the particle's seed plus a
// constant naming the property: the same particle always gets the same number for the same
// property. Any thread: everything here is a plain value.
#include <cstdint>

#include "Runtime/Math/Random.h"

/// The generator behind the systems' seeds, start delays, emission spread and module draws.
using ParticleRandom = Rand;

/// Property constants of the per-particle draws the system itself makes; each module names its
/// own beside its record.
constexpr uint32_t kParticleRandomStartSpeed = 0x96AA4DE3u;
constexpr uint32_t kParticleRandomInheritVelocity = 3401255u;

/// The first word of a generator seeded with `seed`, computed without the full seeding.
uint32_t ParticleRandomFirstWord(uint32_t seed);

/// The float in [0, 1] that one draw of a generator seeded with particleSeed + property gives (the
/// fresh generator's first draw in closed form: the seeded value of a per-particle property).
float GetParticleRandomValue(uint32_t particleSeed, uint32_t property);

/// GetParticleRandomValue of four particles at once (seeds[i] + property in lane i), the same bits.
void GetParticleRandomValues4(const uint32_t seeds[4], uint32_t property, float out[4]);

/// Three draws of one generator seeded with `seed` itself, in order: where a system's seed puts it
/// in the noise field.
void RandomOffsets3(uint32_t seed, float out[3]);

/// One step of all four lanes of a module's generator: each lane's new word, and its float.
void DrawParticleRandom4(Rand4& random, uint32_t words[4], float values[4]);

/// The successive draws of one particle's generator seeded with particleSeed + property, for
/// modules that need several independent values per particle: the first draw equals
/// GetParticleRandomValue's, each later one continues from the state the previous one left.
class ParticleRandomStream
{
public:
    ParticleRandomStream(uint32_t particleSeed, uint32_t property) : m_Random(particleSeed + property) {}
    uint32_t Get() { return m_Random.Get(); }
    float GetFloat() { return m_Random.GetFloat(); }

private:
    Rand m_Random;
};

/// Four particles' streams side by side (lane i from seeds[i] + property); DrawParticleRandom4
/// then gives each lane what ParticleRandomStream gives for it.
void SeedParticleRandomStream4(Rand4& random, const uint32_t seeds[4], uint32_t property);
