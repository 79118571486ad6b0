/*
 * Drives ParticleSystemState by itself, with no system or GameObject around it. One test runs
 * AdvanceTime over a table of looping and one-shot cycles and compares time and cycle count
 * exactly; the other pins the values a default-constructed state holds, random generator included.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Particles/System/ParticleSystemState.h"

TEST(ParticleSystemState, TheCycleTimeWrapsOncePerStepStrictlyPastTheEnd)
{
    struct Case
    {
        const char* name;
        bool looping;
        float length;
        float start;
        float step;
        float time;
        int32_t cycles;
    };
    // 4.9 + 0.2 passes 5, so one length comes off and one cycle is counted, while 4 + 1 lands on 5
    // and stays there. The first expected time is written as the same float sum, since EXPECT_EQ
    // allows no rounding difference.
    const Case cases[] = {
        {"looping past the end", true, 5.0f, 4.9f, 0.2f, 4.9f + 0.2f - 5.0f, 1},
        {"looping a step of two and a half cycles", true, 1.0f, 0.0f, 2.5f, 1.5f, 1},
        {"looping exactly to the end", true, 5.0f, 4.0f, 1.0f, 5.0f, 0},
        {"not looping past the end", false, 5.0f, 4.9f, 0.2f, 5.0f, 0},
        {"not looping inside the cycle", false, 5.0f, 1.0f, 0.5f, 1.5f, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ParticleSystemState state;
        state.time = c.start;
        state.AdvanceTime(c.looping, c.length, c.step);
        EXPECT_EQ(state.time, c.time);
        EXPECT_EQ(state.cycleCount, c.cycles);
    }

    // The time left above the end is wrapped by the next call, even a step of 0.
    ParticleSystemState state;
    state.AdvanceTime(true, 1.0f, 2.5f);
    state.AdvanceTime(true, 1.0f, 0.0f);
    EXPECT_EQ(state.time, 0.5f);
    EXPECT_EQ(state.cycleCount, 2);

    // A NaN time is not clamped into the cycle.
    ParticleSystemState broken;
    broken.AdvanceTime(false, 5.0f, std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(std::isnan(broken.time));
}

TEST(ParticleSystemState, ANewStateStartsAtZeroWithTheEmissionDrawsOfSeedZero)
{
    ParticleSystemState state;
    EXPECT_EQ(state.time, 0.0f);
    EXPECT_EQ(state.cycleCount, 0);
    EXPECT_EQ(state.emissionState.particleSpacing, 0.0f);
    EXPECT_EQ(state.emissionState.accumulator, 0.0f);
    // The generator is compared word for word, so a change in how seed 0 is spread over its state
    // shows up here.
    const RandState seeded = state.emissionState.random.GetState();
    EXPECT_EQ(seeded.x, 0u);
    EXPECT_EQ(seeded.y, 1u);
    EXPECT_EQ(seeded.z, 1812433254u);
    EXPECT_EQ(seeded.w, 1900727103u);
    EXPECT_EQ(state.emitterScale.x, 1.0f);
    EXPECT_EQ(state.localToWorld.Get(0, 0), 1.0f);
}
