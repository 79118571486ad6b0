#include "Runtime/Particles/Random/ParticleRandom.h"

#include <bit>
#include <emmintrin.h>  // the four lanes of a module generator

namespace
{
// The seeding makes w = ((s × M + 1) × M + 1) × M + 1 for M = 1812433253: folded into one product
// and one sum so a per-particle draw costs a multiply and a few shifts.
constexpr uint32_t kParticleRandomSeedCubed = 1790253981u;
constexpr uint32_t kParticleRandomSeedOffset = 1900727103u;
// Rand::ToFloat's mapping, here in line: the per-particle draws make millions of them a frame.
constexpr float kParticleRandomFloatScale = std::bit_cast<float>(0x34000001u);
inline float WordToFloat(uint32_t word)
{
    return static_cast<float>(word & 0x7FFFFFu) * kParticleRandomFloatScale;
}
} // namespace

uint32_t ParticleRandomFirstWord(uint32_t seed)
{
    const uint32_t w = seed * kParticleRandomSeedCubed + kParticleRandomSeedOffset;
    const uint32_t t = seed ^ (seed << 11);
    return w ^ (w >> 19) ^ t ^ (t >> 8);
}

float GetParticleRandomValue(uint32_t particleSeed, uint32_t property)
{
    return WordToFloat(ParticleRandomFirstWord(particleSeed + property));
}

namespace
{
// The low 32 bits of four lane products; SSE2 multiplies only two lanes at a time.
inline __m128i MultiplyLow32(__m128i a, __m128i b)
{
    const __m128i even = _mm_mul_epu32(a, b);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)), _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}
} // namespace

void GetParticleRandomValues4(const uint32_t seeds[4], uint32_t property, float out[4])
{
    const __m128i x = _mm_add_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(seeds)), _mm_set1_epi32(int32_t(property)));
    const __m128i w = _mm_add_epi32(MultiplyLow32(x, _mm_set1_epi32(int32_t(kParticleRandomSeedCubed))),
        _mm_set1_epi32(int32_t(kParticleRandomSeedOffset)));
    const __m128i t = _mm_xor_si128(x, _mm_slli_epi32(x, 11));
    const __m128i word = _mm_xor_si128(_mm_xor_si128(w, _mm_srli_epi32(w, 19)), _mm_xor_si128(t, _mm_srli_epi32(t, 8)));
    const __m128i low = _mm_and_si128(word, _mm_set1_epi32(0x7FFFFF));
    _mm_storeu_ps(out, _mm_mul_ps(_mm_cvtepi32_ps(low), _mm_set1_ps(kParticleRandomFloatScale)));
}

void DrawParticleRandom4(Rand4& random, uint32_t words[4], float values[4])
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
    _mm_storeu_ps(values, _mm_mul_ps(_mm_cvtepi32_ps(low), _mm_set1_ps(kParticleRandomFloatScale)));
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

void RandomOffsets3(uint32_t seed, float out[3])
{
    Rand random(seed);
    for (int axis = 0; axis < 3; ++axis)
        out[axis] = random.GetFloat();
}
