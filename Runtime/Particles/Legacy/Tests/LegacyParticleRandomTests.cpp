/*
 * Pins the random sequences of the legacy particles to known words, so that a change in seeding,
 * in the float conversion or in the number of draws shows up. It also checks that the four
 * process-wide generators keep separate states and that a ranged draw weighs its bounds in the
 * expected order.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "Runtime/Particles/Legacy/LegacyParticleRandom.h"

TEST(LegacyParticleRandom, SeedTwoGivesTheKnownWordsOutputsAndFloats)
{
    Rand random(kLegacyAnimatorRandomSeed);
    const RandState state = random.GetState();
    // The seed itself is the first state word; the other three are derived from it.
    EXPECT_EQ(state.x, 2u);
    EXPECT_EQ(state.y, 3624866507u);
    EXPECT_EQ(state.z, 1989020952u);
    EXPECT_EQ(state.w, 1186267769u);

    // The float of a word is its low 23 bits times the float nearest 1/8388607.
    const float scale = std::bit_cast<float>(0x34000001u);
    const uint32_t first = random.Get();
    const uint32_t second = random.Get();
    EXPECT_EQ(first, 1186273981u);
    EXPECT_EQ(second, 3867984362u);
    EXPECT_FLOAT_EQ(static_cast<float>(first & 0x7FFFFFu) * scale, 0.41487855f);
    EXPECT_FLOAT_EQ(static_cast<float>(second & 0x7FFFFFu) * scale, 0.09966780f);

    Rand again(kLegacyAnimatorRandomSeed);
    // A float costs one word, the same one Get would have returned.
    EXPECT_EQ(again.GetFloat(), static_cast<float>(first & 0x7FFFFFu) * scale);
    // The largest 23-bit value gives exactly 1, so the range of the floats includes 1.
    EXPECT_EQ(Rand::ToFloat(0x7FFFFFu), 1.0f);
}

TEST(LegacyParticleRandom, EachProcessGeneratorStartsFromItsSeedAndReseedRestartsOnlyIt)
{
    struct Case
    {
        Rand& (*get)();
        void (*reseed)();
        uint32_t seed;
    };
    const Case cases[] = {
        {&GetLegacyAnimatorRandom, &ReseedLegacyAnimatorRandom, 2u},
        {&GetLegacyEllipsoidRandom, &ReseedLegacyEllipsoidRandom, 3u},
        {&GetLegacyMeshRandom, &ReseedLegacyMeshRandom, 4u},
        {&GetLegacyEmissionRandom, &ReseedLegacyEmissionRandom, 5u},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.seed);
        Rand expected(c.seed);
        const uint32_t firstWord = expected.Get();
        c.reseed();
        EXPECT_EQ(c.get().Get(), firstWord);
        c.get().Get();
        // Reseeding one generator leaves the others where they are.
        for (const Case& other : cases)
            if (&other.get() != &c.get())
                other.reseed();
        expected.Get();
        // Third draw against third draw: a state shared with another generator would have been
        // restarted by the reseeding above.
        EXPECT_EQ(c.get().Get(), expected.Get());
        c.reseed();
        EXPECT_EQ(c.get().Get(), firstWord);
    }
    Rand emission(kLegacyEmissionRandomSeed);
    EXPECT_EQ(emission.Get(), 2262068647u);
}

TEST(LegacyParticleRandom, RangedRandomGivesTheFirstBoundAtOneAndTheSecondAtZero)
{
    Rand random(kLegacyAnimatorRandomSeed);
    // The copy carries the state along, so the draw can be read ahead without advancing the
    // original.
    Rand copy = random;
    const float r = copy.GetFloat();
    // With r = 0.25 the result would be 2.5 - 3 = -0.5.
    EXPECT_EQ(LegacyRangedRandom(random, 10.0f, -4.0f), 10.0f * r + -4.0f * (1.0f - r));

    // An all-zero state's next word is 0, so r = 0 and the second bound comes back exactly.
    Rand bottom;
    bottom.SetState({0u, 0u, 0u, 0u});
    EXPECT_EQ(LegacyRangedRandom(bottom, 7.0f, 3.0f), 3.0f);
}
