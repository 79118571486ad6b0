#include <gtest/gtest.h>

#include "Runtime/Particles/Random/ParticleRandom.h"

TEST(ParticleRandom, SeedZeroGivesTheFixedStateFirstWordAndFloat)
{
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
    ParticleRandom wrappedReference(wrapped + kParticleRandomStartSpeed);
    EXPECT_EQ(GetParticleRandomValue(wrapped, kParticleRandomStartSpeed), wrappedReference.GetFloat());

    for (uint32_t seed = 0; seed < 4096; ++seed)
    {
        const float value = GetParticleRandomValue(seed * 2654435761u, kParticleRandomStartSpeed);
        ASSERT_GE(value, 0.0f);
        ASSERT_LE(value, 1.0f);
    }
}
