#pragma once
// The particle simulation draws every random number from the engine's xorshift128 generator, so
// that a system with a fixed seed produces the same particles on every run. A per-particle value
// of a property comes from one draw of a generator seeded with the particle's seed plus a
// constant naming the property: the same particle always gets the same number for the same
// property. Any thread: everything here is a plain value.
#include <bit>
#include <cstdint>
#include <emmintrin.h>  // the four lanes of the block draws

#include "Runtime/Math/Random.h"

namespace particle_random_detail
{
// The seeding makes w = ((s × M + 1) × M + 1) × M + 1 for M = 1812433253: folded into one product
// and one sum so a per-particle draw costs a multiply and a few shifts.
constexpr uint32_t kParticleRandomSeedCubed = 1790253981u;
constexpr uint32_t kParticleRandomSeedOffset = 1900727103u;
// Rand::ToFloat's mapping, here in line: the per-particle draws make millions of them a frame.
constexpr float kParticleRandomFloatScale = std::bit_cast<float>(0x34000001u);

// The low 32 bits of four lane products; SSE2 multiplies only two lanes at a time.
inline __m128i MultiplyLow32(__m128i a, __m128i b)
{
    const __m128i even = _mm_mul_epu32(a, b);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)), _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}
} // namespace particle_random_detail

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
/// In line with the block draw below: the module passes call them once per block of four.
void GetParticleRandomValues4(const uint32_t seeds[4], uint32_t property, float out[4]);

/// What the block draw takes from the seeds alone: (s + p) × M is s × M + p × M, so a
/// pass drawing several properties of the same four particles multiplies their seeds once.
struct ParticleSeedLanes4
{
    __m128i seeds;
    __m128i products;
};
ParticleSeedLanes4 PrepareParticleSeedLanes4(const uint32_t seeds[4]);
/// GetParticleRandomValues4 of prepared seeds, the same bits, as one vector.
__m128 GetParticleRandomValues4(const ParticleSeedLanes4& lanes, uint32_t property);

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

inline ParticleSeedLanes4 PrepareParticleSeedLanes4(const uint32_t seeds[4])
{
    using namespace particle_random_detail;
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(seeds));
    return ParticleSeedLanes4{s, MultiplyLow32(s, _mm_set1_epi32(int32_t(kParticleRandomSeedCubed)))};
}

inline __m128 GetParticleRandomValues4(const ParticleSeedLanes4& lanes, uint32_t property)
{
    using namespace particle_random_detail;
    const __m128i x = _mm_add_epi32(lanes.seeds, _mm_set1_epi32(int32_t(property)));
    // The seeding's product and offset of this property, folded at compile time for a constant.
    const uint32_t propertyPart = property * kParticleRandomSeedCubed + kParticleRandomSeedOffset;
    const __m128i w = _mm_add_epi32(lanes.products, _mm_set1_epi32(int32_t(propertyPart)));
    const __m128i t = _mm_xor_si128(x, _mm_slli_epi32(x, 11));
    const __m128i word = _mm_xor_si128(_mm_xor_si128(w, _mm_srli_epi32(w, 19)), _mm_xor_si128(t, _mm_srli_epi32(t, 8)));
    const __m128i low = _mm_and_si128(word, _mm_set1_epi32(0x7FFFFF));
    return _mm_mul_ps(_mm_cvtepi32_ps(low), _mm_set1_ps(kParticleRandomFloatScale));
}

inline void GetParticleRandomValues4(const uint32_t seeds[4], uint32_t property, float out[4])
{
    _mm_storeu_ps(out, GetParticleRandomValues4(PrepareParticleSeedLanes4(seeds), property));
}

inline void DrawParticleRandom4(Rand4& random, uint32_t words[4], float values[4])
{
    // The four lanes' steps side by side; the same integer steps as Rand::Get, and an exact
    // conversion of the 23 low bits, so every lane equals its scalar generator.
    const __m128i x = _mm_load_si128(reinterpret_cast<const __m128i*>(random.x));
    const __m128i y = _mm_load_si128(reinterpret_cast<const __m128i*>(random.y));
    const __m128i z = _mm_load_si128(reinterpret_cast<const __m128i*>(random.z));
    const __m128i w = _mm_load_si128(reinterpret_cast<const __m128i*>(random.w));
    const __m128i t = _mm_xor_si128(x, _mm_slli_epi32(x, 11));
    const __m128i next = _mm_xor_si128(_mm_xor_si128(w, _mm_srli_epi32(w, 19)), _mm_xor_si128(t, _mm_srli_epi32(t, 8)));
    _mm_store_si128(reinterpret_cast<__m128i*>(random.x), y);
    _mm_store_si128(reinterpret_cast<__m128i*>(random.y), z);
    _mm_store_si128(reinterpret_cast<__m128i*>(random.z), w);
    _mm_store_si128(reinterpret_cast<__m128i*>(random.w), next);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(words), next);
    const __m128i low = _mm_and_si128(next, _mm_set1_epi32(0x7FFFFF));
    _mm_storeu_ps(values, _mm_mul_ps(_mm_cvtepi32_ps(low), _mm_set1_ps(particle_random_detail::kParticleRandomFloatScale)));
}
