#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Particles/Legacy/LegacyParticle.h"
#include "Runtime/Particles/Legacy/LegacyParticleRandom.h"
#include "Runtime/Particles/Legacy/LegacyTimedEmission.h"

TEST(LegacyTimedEmission, PlannedMaximumRoundsStreamsUpAndBurstsToNearest)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float maxEmission;
        float maxEnergy;
        bool oneShot;
        int reserve;
    };
    const Case cases[] = {
        {50.0f, 3.0f, false, 151},    // a whole product n reserves n + 1
        {2.5f, 1.0f, false, 3},       // a fractional one its ceiling
        {16250.0f, 1.0f, false, 16251},
        {1.0e6f, 1.0e6f, false, 16251}, // limited to the cap before rounding
        {0.0f, 3.0f, false, 0},
        {-50.0f, 3.0f, false, 0},     // negative stored values reserve nothing
        {50.0f, -3.0f, false, 0},
        {-50.0f, -3.0f, false, 0},    // even when their product is positive
        {nan, 3.0f, false, 0},
        {10.0f, 99.0f, true, 10},     // a burst ignores the lifetime
        {2.5f, 1.0f, true, 3},
        {2.4f, 1.0f, true, 2},
        {1.0e9f, 1.0f, true, 16250},
        {-10.0f, 1.0f, true, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.maxEmission << " x " << c.maxEnergy << " oneShot " << c.oneShot);
        LegacyEmissionSettings settings;
        settings.minEmission = c.maxEmission;
        settings.maxEmission = c.maxEmission;
        settings.maxEnergy = c.maxEnergy;
        settings.oneShot = c.oneShot;
        EXPECT_EQ(LegacyPlannedMaxParticles(settings), c.reserve);
    }
}

TEST(LegacyTimedEmission, AStreamCarriesItsFractionFromFrameToFrame)
{
    LegacyEmissionSettings settings; // 50 per second, 3 seconds
    Rand random(kLegacyEmissionRandomSeed);
    Rand oracle(kLegacyEmissionRandomSeed);
    float fraction = 0.0f;
    float expectedFraction = 0.0f;
    const float dt = 0.016f;
    const int expectedCounts[] = {0, 1}; // 0.8 carried, then 1.6: one particle, 0.6 carried
    size_t count = 0;
    for (int frame = 0; frame < 5; ++frame)
    {
        SCOPED_TRACE(frame);
        const float r = oracle.GetFloat();
        const float e = (50.0f * r + 50.0f * (1.0f - r)) * dt + expectedFraction;
        expectedFraction = e - std::floor(e);
        const LegacyTimedEmission plan = PlanLegacyTimedEmission(settings, dt, count, 0, random, fraction);
        EXPECT_EQ(plan.reserve, 151);
        if (frame < 2)
        {
            EXPECT_EQ(plan.toEmit, expectedCounts[frame]);
        }
        EXPECT_EQ(plan.toEmit, static_cast<int>(std::floor(e)));
        EXPECT_EQ(fraction, expectedFraction);
        count += static_cast<size_t>(plan.toEmit);
    }
    // The documented figures of the first two frames.
    Rand first(kLegacyEmissionRandomSeed);
    float carried = 0.0f;
    EXPECT_EQ(PlanLegacyTimedEmission(settings, dt, 0, 0, first, carried).toEmit, 0);
    EXPECT_NEAR(carried, 0.8f, 1e-5f);
    EXPECT_EQ(PlanLegacyTimedEmission(settings, dt, 0, 151, first, carried).toEmit, 1);
    EXPECT_NEAR(carried, 0.6f, 1e-5f);
}

TEST(LegacyTimedEmission, EmissionStopsAtTheFreeCapacityAndDropsWhatDoesNotFit)
{
    LegacyEmissionSettings settings;
    settings.minEmission = settings.maxEmission = 1000.0f;
    settings.maxEnergy = 0.1f; // reserves 101
    Rand random(kLegacyEmissionRandomSeed);
    float fraction = 0.25f;
    // 1000 per second for half a second would be 500 but only 101 - 95 fit.
    const LegacyTimedEmission plan = PlanLegacyTimedEmission(settings, 0.5f, 95, 40, random, fraction);
    EXPECT_EQ(plan.reserve, 101);
    EXPECT_EQ(plan.toEmit, 6);
    // The cut-off particles are not carried: only the fraction of the emission itself is, and
    // the rate itself was limited to the planned maximum first.
    const float e = 101.0f * 0.5f + 0.25f;
    EXPECT_EQ(fraction, e - std::floor(e));

    // A larger existing capacity is used as it is.
    float noFraction = 0.0f;
    Rand again(kLegacyEmissionRandomSeed);
    EXPECT_EQ(PlanLegacyTimedEmission(settings, 0.5f, 95, 400, again, noFraction).toEmit, 50);
    // An array fuller than the capacity (never in practice) emits nothing rather than wrapping.
    float full = 0.0f;
    EXPECT_EQ(PlanLegacyTimedEmission(settings, 0.5f, 500, 400, again, full).toEmit, 0);
}

TEST(LegacyTimedEmission, ABurstEmitsOnlyIntoAnEmptyArrayAndLeavesTheFractionAlone)
{
    LegacyEmissionSettings settings;
    settings.minEmission = settings.maxEmission = 10.0f;
    settings.oneShot = true;
    Rand random(kLegacyEmissionRandomSeed);
    Rand oracle(kLegacyEmissionRandomSeed);
    float fraction = 0.375f;
    const LegacyTimedEmission burst = PlanLegacyTimedEmission(settings, 0.016f, 0, 0, random, fraction);
    EXPECT_EQ(burst.reserve, 10);
    EXPECT_EQ(burst.toEmit, 10);
    EXPECT_EQ(fraction, 0.375f);
    const LegacyTimedEmission next = PlanLegacyTimedEmission(settings, 0.016f, 10, 10, random, fraction);
    EXPECT_EQ(next.toEmit, 0);
    // Every call draws once, emitting or not.
    oracle.Get();
    oracle.Get();
    EXPECT_EQ(random.Get(), oracle.Get());
}
