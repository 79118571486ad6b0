/*
 * Checks the main settings of a particle system in two ways: a reset object must match a newly
 * built one, and CheckConsistency must bring values set out of range back into it. The second test
 * runs a table in which each row gives the raw values and what they should become.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"

TEST(ParticleSystemReadOnlyState, DefaultsAndResetGiveTheMainSettings)
{
    ParticleSystemReadOnlyState state;
    state.lengthInSec = 9.0f;
    state.looping = false;
    state.scalingMode = 0;
    // Changes the curve's mode as well as its value, so Reset has to restore both.
    state.startDelay.Reset(kMinMaxCurveTwoScalars, 3.0f);
    state.Reset();
    const ParticleSystemReadOnlyState fresh;
    // The cast gives both pointers the same const type. Without it the braced list would mix two
    // pointer types and the loop would not compile.
    for (const ParticleSystemReadOnlyState* s : {static_cast<const ParticleSystemReadOnlyState*>(&state), &fresh})
    {
        const ParticleSystemReadOnlyState& r = *s;
        EXPECT_EQ(r.lengthInSec, 5.0f);
        EXPECT_EQ(r.simulationSpeed, 1.0f);
        EXPECT_EQ(r.randomSeed, 0u);
        EXPECT_TRUE(r.autoRandomSeed);
        EXPECT_TRUE(r.looping);
        EXPECT_FALSE(r.prewarm);
        EXPECT_TRUE(r.playOnAwake);
        EXPECT_FALSE(r.useUnscaledTime);
        EXPECT_TRUE(r.useRigidbodyForVelocity);
        EXPECT_EQ(r.stopAction, kParticleStopActionNone);
        EXPECT_EQ(r.moveWithTransform, kParticleSimulationLocal);
        EXPECT_EQ(r.scalingMode, 1);
        EXPECT_EQ(r.moveWithCustomTransform, 0);
        EXPECT_EQ(r.startDelay.GetMode(), kMinMaxCurveScalar);
        EXPECT_EQ(r.startDelay.GetScalar(), 0.0f);
    }
}

TEST(ParticleSystemReadOnlyState, LoadedValuesAreBroughtIntoRange)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        // Kept between 0.1 and 100000, and speed between 0 and 100. Not a number falls to the
        // lower limit, so NaN gives 0.1 and 0.
        float length;
        float speed;
        // Has a lower limit of 0 but no upper one, which is why an infinite delay stays infinite.
        float delay;
        bool looping;
        // Survives only together with looping, and then forces the delay to 0: a delay of 2
        // becomes 0. When looping is off prewarm is dropped instead and the delay of 2 stays.
        bool prewarm;
        float expectedLength;
        float expectedSpeed;
        float expectedDelay;
        bool expectedPrewarm;
    };
    const Case cases[] = {
        {"in range", 3.0f, 2.0f, 1.5f, true, false, 3.0f, 2.0f, 1.5f, false},
        {"too short and too fast", 0.05f, 200.0f, 0.0f, true, false, 0.1f, 100.0f, 0.0f, false},
        {"too long, backwards, negative delay", 1e9f, -1.0f, -2.0f, true, false, 100000.0f, 0.0f, 0.0f, false},
        {"not a number", nan, nan, nan, true, false, 0.1f, 0.0f, 0.0f, false},
        {"infinite", infinity, infinity, infinity, true, false, 100000.0f, 100.0f, infinity, false},
        {"prewarm without looping", 5.0f, 1.0f, 2.0f, false, true, 5.0f, 1.0f, 2.0f, false},
        {"prewarm starts at once", 5.0f, 1.0f, 2.0f, true, true, 5.0f, 1.0f, 0.0f, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ParticleSystemReadOnlyState state;
        state.lengthInSec = c.length;
        state.simulationSpeed = c.speed;
        // Writes the value into the default constant curve, so the mode is the same in all rows.
        state.startDelay.SetScalar(c.delay);
        state.looping = c.looping;
        state.prewarm = c.prewarm;
        state.CheckConsistency();
        EXPECT_EQ(state.lengthInSec, c.expectedLength);
        EXPECT_EQ(state.simulationSpeed, c.expectedSpeed);
        EXPECT_EQ(state.startDelay.GetScalar(), c.expectedDelay);
        EXPECT_EQ(state.prewarm, c.expectedPrewarm);
        // Holds for every row: after the check the delay curve must not be in its optimized form.
        EXPECT_FALSE(state.startDelay.IsOptimized());
    }
}
