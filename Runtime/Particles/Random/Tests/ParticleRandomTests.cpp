/*
 * Checks that the shortcuts for drawing particle random numbers agree with the full generator.
 * Fixed words and floats pin the generator itself, then the folded single draw, the successive
 * stream and the four-lane versions are compared with it. Most comparisons are exact, since a
 * difference in one bit would already give a particle another value.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Particles/Random/ParticleRandom.h"

TEST(ParticleRandom, SeedZeroGivesTheFixedStateFirstWordAndFloat)
{
    // From seed 0 each word is the previous one times 1812433253 plus 1, so y is 1 and z is
    // 1812433254. The fourth word equals the folded offset constant, because the product part
    // vanishes.
    ParticleRandom random(0);
    const RandState state = random.GetState();
    EXPECT_EQ(state.x, 0u);
    EXPECT_EQ(state.y, 1u);
    EXPECT_EQ(state.z, 1812433254u);
    EXPECT_EQ(state.w, 1900727103u);

    ParticleRandom wordDraw(0);
    EXPECT_EQ(wordDraw.Get(), 1900725526u);
    ParticleRandom floatDraw(0);
    EXPECT_FLOAT_EQ(floatDraw.GetFloat(), 0.5841397f);
}

TEST(ParticleRandom, TheFoldedSingleDrawMatchesAFullySeededGenerator)
{
    // Seeds chosen to carry in every word of the seeding: 0, small, the top bit, all ones.
    const uint32_t seeds[] = {0u, 1u, 2u, 367u, 0x7FFFFFFFu, 0x80000000u, 0x96AA4DE3u, 0xFFFFFFFEu, 0xFFFFFFFFu};
    for (uint32_t seed : seeds)
    {
        SCOPED_TRACE(seed);
        ParticleRandom random(seed);
        EXPECT_EQ(ParticleRandomFirstWord(seed), random.Get());
    }
    // A generator supplies 1000 further seeds from a fixed start, so a failure repeats on every
    // run. The assertion stops at the first mismatch and prints its seed.
    ParticleRandom sweep(12345);
    for (int i = 0; i < 1000; ++i)
    {
        const uint32_t seed = sweep.Get();
        ParticleRandom random(seed);
        ASSERT_EQ(ParticleRandomFirstWord(seed), random.Get()) << seed;
    }
}

TEST(ParticleRandom, APropertyValueDependsOnTheParticleSeedAndThePropertyOnly)
{
    const uint32_t particleSeed = 987654321u;
    const float speedA = GetParticleRandomValue(particleSeed, kParticleRandomStartSpeed);
    const float speedB = GetParticleRandomValue(particleSeed, kParticleRandomStartSpeed);
    EXPECT_EQ(speedA, speedB);

    ParticleRandom reference(particleSeed + kParticleRandomStartSpeed);
    EXPECT_EQ(speedA, reference.GetFloat());

    EXPECT_NE(speedA, GetParticleRandomValue(particleSeed, kParticleRandomInheritVelocity));
    EXPECT_NE(speedA, GetParticleRandomValue(particleSeed, kParticleRandomStartSpeed + 1u));
    EXPECT_NE(speedA, GetParticleRandomValue(particleSeed + 1u, kParticleRandomStartSpeed));

    // The sum wraps: a seed just below 2^32 plus the constant lands on a small seed.
    const uint32_t wrapped = 0xFFFFFFFFu;
    // The sum here is 0x96AA4DE2, one less than the property constant.
    ParticleRandom wrappedReference(wrapped + kParticleRandomStartSpeed);
    EXPECT_EQ(GetParticleRandomValue(wrapped, kParticleRandomStartSpeed), wrappedReference.GetFloat());

    // The multiplier is odd, so the 4096 products are all different and spread over the 32-bit
    // range. Both bounds are inclusive because the mapping can return exactly 1.
    for (uint32_t seed = 0; seed < 4096; ++seed)
    {
        const float value = GetParticleRandomValue(seed * 2654435761u, kParticleRandomStartSpeed);
        ASSERT_GE(value, 0.0f);
        ASSERT_LE(value, 1.0f);
    }
}

TEST(ParticleRandom, AStreamStartsWithTheSingleValueAndContinuesTheSameGenerator)
{
    const uint32_t particleSeed = 0x12345678u;
    const uint32_t property = 0x9E3779B9u;
    ParticleRandomStream stream(particleSeed, property);
    EXPECT_EQ(stream.GetFloat(), GetParticleRandomValue(particleSeed, property));

    // Later draws follow the one-step xorshift from the state the first left, written out here.
    uint32_t x = particleSeed + property;
    uint32_t y = x * 1812433253u + 1u;
    uint32_t z = y * 1812433253u + 1u;
    uint32_t w = z * 1812433253u + 1u;
    // Proves the folding: three rounds of multiply and add equal one product and one sum in 32-bit
    // arithmetic.
    EXPECT_EQ(w, x * 1790253981u + 1900727103u);
    ParticleRandomStream words(particleSeed, property);
    for (int draw = 0; draw < 16; ++draw)
    {
        // Must be taken from the old x before the words shift down. The new w may still read the
        // old one, since z only copied it.
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        ASSERT_EQ(words.Get(), w) << draw;
    }

    // Four lanes side by side give each lane's own stream.
    const uint32_t seeds[4] = {0u, 1u, 0x80000000u, 0xFFFFFFFFu};
    Rand4 lanes;
    SeedParticleRandomStream4(lanes, seeds, property);
    ParticleRandomStream single[4] = {{seeds[0], property}, {seeds[1], property}, {seeds[2], property}, {seeds[3], property}};
    for (int draw = 0; draw < 3; ++draw)
    {
        uint32_t laneWords[4];
        float laneValues[4];
        DrawParticleRandom4(lanes, laneWords, laneValues);
        for (int lane = 0; lane < 4; ++lane)
        {
            // Drawn once per lane and then mapped with ToFloat: a GetFloat call here would advance
            // the single stream a second time and put it ahead of the lanes.
            const uint32_t expected = single[lane].Get();
            EXPECT_EQ(laneWords[lane], expected);
            EXPECT_EQ(laneValues[lane], Rand::ToFloat(expected));
        }
    }
}

TEST(ParticleRandom, TheFloatMappingReachesBothEnds)
{
    struct Row
    {
        uint32_t word;
        float value;
    };
    // Only the low 23 bits count: 0xFF800000 has them all clear and maps to 0, although the word
    // is large.
    const Row rows[] = {{0u, 0.0f}, {0x7FFFFFu, 1.0f}, {0xFF800000u, 0.0f}, {0xFFFFFFFFu, 1.0f}};
    for (const Row& row : rows)
        EXPECT_EQ(Rand::ToFloat(row.word), row.value) << std::hex << row.word;
    // This factor is the next float above 2^-23. With 2^-23 itself the largest input, 0x7FFFFF,
    // would end just below 1; the extra bit makes the product round to exactly 1.
    uint32_t bits = 0x34000001u;
    float factor;
    std::memcpy(&factor, &bits, sizeof(factor));
    EXPECT_EQ(Rand::ToFloat(0x400000u), float(0x400000u) * factor);
}

TEST(ParticleRandom, TheFirstWordsOfSeedZeroAndAModuleAddendGiveTheirFixedValues)
{
    Rand random(0);
    // The rows are successive draws of one generator, so their order matters. The first word is
    // 1900725526 in hexadecimal, the value the first test expects.
    const struct
    {
        uint32_t word;
        float value;
    } rows[] = {{0x714AC516u, 0.58413965f}, {0x714AC336u, 0.58408242f}, {0x215638C0u, 0.67360693f}};
    for (const auto& row : rows)
    {
        const uint32_t word = random.Get();
        EXPECT_EQ(word, row.word);
        EXPECT_EQ(Rand::ToFloat(word), row.value);
    }
    // The rotation direction's draw of a particle whose seed is 0.
    EXPECT_FLOAT_EQ(GetParticleRandomValue(0u, 0xFF2BB1A4u), 0.52534848f);
}

TEST(ParticleRandom, FourParticlesValuesAtOnceEqualTheSingleValuesBitForBit)
{
    // The seeds lie on both sides of the top bit, where a signed product or shift in the lanes
    // would differ from the unsigned scalar code. Property 0xFFFFFFFF makes the sum wrap: seed 1
    // becomes 0.
    const uint32_t seeds[][4] = {{0u, 1u, 2u, 3u}, {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu},
        {0x12345678u, 0x9E3779B9u, 367u, 0xDEADBEEFu}};
    for (const uint32_t property : {0u, 0x8D2C8431u, 0xFF2BB1A4u, 0xFFFFFFFFu})
    {
        for (const auto& group : seeds)
        {
            float values[4];
            GetParticleRandomValues4(group, property, values);
            for (int lane = 0; lane < 4; ++lane)
                EXPECT_EQ(values[lane], GetParticleRandomValue(group[lane], property)) << std::hex << group[lane] << " + " << property;
        }
    }
}
