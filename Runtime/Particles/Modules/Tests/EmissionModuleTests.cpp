/*
 * Checks how many particles the emission module asks for over a time window, from its time rate,
 * its distance rate and its bursts. The fixture keeps one module and one ParticleEmissionState: a
 * test sets curves and bursts on the module, passes windows in and compares the totals. The
 * state's accumulator and generator carry over from call to call, so the order of calls inside a
 * test matters. Several tests also compare generator words, which pins how many draws a call may
 * make.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>

#include "Runtime/Particles/Modules/EmissionModule.h"

namespace
{
// A module with no rate and no bursts, and an emission state seeded with 1.
class EmissionModuleTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Module = std::make_unique<EmissionModule>();
        m_Module->rateOverTime.Reset(kMinMaxCurveScalar, 0.0f);
        // The fixed seed gives the same draws in each run, so the tests that depend on random
        // values stay repeatable.
        m_State.random.InitState(1);
    }
    void AddBurst(float time, float count, uint32_t cycles = 1, float interval = 0.01f)
    {
        // The burst goes into the slot after the last used one, so bursts[0] is the first one
        // added; tests rely on that when they edit a burst afterwards.
        ParticleBurst& burst = m_Module->bursts[m_Module->burstCount++];
        burst.time = time;
        burst.countCurve.Reset(kMinMaxCurveScalar, count);
        burst.cycleCount = cycles;
        burst.repeatInterval = interval;
    }
    // Returns rate and burst particles together and drops the rate share, which EmitOverTime
    // reports through its second argument. A t0 above t1 means a step that wraps past the end of
    // the cycle.
    uint64_t Emit(float t0, float t1, float duration = 5.0f)
    {
        uint64_t rate = 0;
        return m_Module->EmitOverTime(m_State, rate, t0, t1, duration);
    }
    // The next word of the state's generator, without moving it.
    uint32_t PeekNextWord() const
    {
        ParticleRandom copy = m_State.random;
        return copy.Get();
    }

    std::unique_ptr<EmissionModule> m_Module;
    ParticleEmissionState m_State;
};
} // namespace

TEST_F(EmissionModuleTest, TheRateCarriesItsFractionFromStepToStep)
{
    m_Module->rateOverTime.Reset(kMinMaxCurveScalar, 10.0f);
    int firstStep = 0;
    float t = 0.0f;
    // 10 per second over 0.016 s adds 0.16 a step: six steps reach 0.96 and give nothing, the
    // seventh reaches 1.12, gives one particle and leaves 0.12 behind.
    for (int step = 1; step <= 7 && firstStep == 0; ++step)
    {
        uint64_t rate = 0;
        const uint64_t total = m_Module->EmitOverTime(m_State, rate, t, t + 0.016f, 5.0f);
        EXPECT_EQ(total, rate);
        EXPECT_NEAR(m_State.particleSpacing, 1.0f / 0.16f, 1e-3f);
        if (rate != 0)
            firstStep = step;
        t += 0.016f;
    }
    EXPECT_EQ(firstStep, 7);
    EXPECT_NEAR(m_State.accumulator, 0.12f, 1e-5f);

    // The spacing of a step's rate particles: 1 for an amount below 0.0001, 1 / 4 for 4.
    m_State.Accumulate(0.00005f);
    EXPECT_EQ(m_State.particleSpacing, 1.0f);
    m_State.Accumulate(4.0f);
    EXPECT_EQ(m_State.particleSpacing, 0.25f);
}

TEST_F(EmissionModuleTest, EveryCallDrawsOnceForTheRateEvenWithoutOne)
{
    // The copy moved on by one word stands for exactly one draw. A call that drew nothing, or drew
    // twice, would leave the two generators at different words.
    ParticleRandom expected = m_State.random;
    expected.Get();
    EXPECT_EQ(Emit(0.0f, 0.1f), 0u);
    EXPECT_EQ(m_State.random.Get(), expected.Get());
}

TEST_F(EmissionModuleTest, AWrappingStepCountsBothEndsOfTheCycle)
{
    m_Module->rateOverTime.Reset(kMinMaxCurveScalar, 10.0f);
    uint64_t rate = 0;
    m_Module->EmitOverTime(m_State, rate, 4.9f, 0.1f, 5.0f);
    // 10 x 0.1 + 10 x (5 - 4.9): two particles, one of them still as a fraction just below 1.
    EXPECT_NEAR(float(rate) + m_State.accumulator, 2.0f, 1e-5f);

    // The fraction from the rate is still in the accumulator, but a rate of 0 adds nothing to it,
    // so the totals below are burst particles only.
    m_Module->rateOverTime.Reset(kMinMaxCurveScalar, 0.0f);
    AddBurst(0.0f, 3.0f);
    AddBurst(5.0f, 20.0f);
    EXPECT_EQ(Emit(4.9f, 0.1f), 23u) << "the cycle's start and its very end both fire";
    EXPECT_EQ(Emit(4.9f, 5.0f), 0u) << "a system that does not loop stops at the end, before the burst at 5";
}

TEST_F(EmissionModuleTest, ABurstFiresAtMostOnceAWindowFirstInsideAndRepeatsAfterTheStart)
{
    AddBurst(1.0f, 4.0f, 3, 0.5f);
    struct Case
    {
        float t0;
        float t1;
        uint64_t expected;
    };
    // The burst fires at 1.0, 1.5 and 2.0. Its first firing counts at a window's start but not at
    // its end, hence 0 for 0.9 to 1.0 and 4 for 1.0 to 1.1. A fourth firing at 2.5 would exceed
    // the three cycles, and 0.9 to 1.6 holds two firings but still gives 4.
    const Case cases[] = {
        {0.5f, 0.9f, 0}, {0.9f, 1.0f, 0}, {1.0f, 1.1f, 4}, {1.2f, 1.6f, 4}, {1.9f, 2.6f, 4}, {2.1f, 2.6f, 0}, {0.9f, 1.6f, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Emit(c.t0, c.t1), c.expected) << c.t0 << " to " << c.t1;

    // A cycle count of 0 repeats to the end of every cycle.
    m_Module->bursts[0].cycleCount = 0;
    m_Module->bursts[0].repeatInterval = 1.0f;
    // Firing at 1 and then once a second puts a repeat at 9, inside this window.
    EXPECT_EQ(Emit(8.5f, 9.1f, 10.0f), 4u);
    // A wrapping step's second window counts no repeat.
    EXPECT_EQ(Emit(9.5f, 0.1f, 10.0f), 0u);
}

TEST_F(EmissionModuleTest, BurstCountsByMode)
{
    MinMaxCurve count;
    count.Reset(kMinMaxCurveTwoScalars, 4.0f);
    count.SetMinScalar(2.0f);
    std::set<int32_t> seen;
    for (int i = 0; i < 200; ++i)
        seen.insert(EmissionModule::EvaluateBurstCount(m_State.random, count, 0.0f));
    // Both bounds can come up: a range of 2 to 4 yields 4 as well as 2.
    EXPECT_EQ(seen, (std::set<int32_t>{2, 3, 4}));

    // Equal bounds and a single scalar leave nothing to choose, so the generator must still be at
    // this word afterwards.
    const uint32_t next = PeekNextWord();
    count.SetMinScalar(5.0f);
    count.SetScalar(5.0f);
    EXPECT_EQ(EmissionModule::EvaluateBurstCount(m_State.random, count, 0.0f), 5);
    count.Reset(kMinMaxCurveScalar, 30.0f);
    EXPECT_EQ(EmissionModule::EvaluateBurstCount(m_State.random, count, 0.0f), 30);
    EXPECT_EQ(PeekNextWord(), next) << "neither draws";
}

TEST_F(EmissionModuleTest, TheDistanceRateCountsTheEmittersMove)
{
    m_Module->rateOverDistance.Reset(kMinMaxCurveScalar, 2.0f);
    // The vector has length 5, and 5 x 0.5 x the rate of 2 gives the 5 particles.
    EXPECT_EQ(m_Module->EmitOverDistance(m_State, Vector3f(3, 4, 0), 1.0f, 0.5f, 5.0f), 5u);

    const uint32_t next = PeekNextWord();
    const float carried = m_State.accumulator;
    m_Module->rateOverDistance.Reset(kMinMaxCurveScalar, 0.0f);
    EXPECT_EQ(m_Module->EmitOverDistance(m_State, Vector3f(3, 4, 0), 1.0f, 0.5f, 5.0f), 0u);
    EXPECT_EQ(PeekNextWord(), next) << "a distance rate of 0 draws nothing";
    EXPECT_EQ(m_State.accumulator, carried);

    m_Module->rateOverDistance.Reset(kMinMaxCurveScalar, -2.0f);
    EXPECT_EQ(m_Module->EmitOverDistance(m_State, Vector3f(3, 4, 0), 1.0f, 0.5f, 5.0f), 0u);
    EXPECT_NE(PeekNextWord(), next) << "a negative one draws and adds nothing";
    EXPECT_EQ(m_State.accumulator, carried);
}

TEST_F(EmissionModuleTest, ANegativeBurstFiresNothingAndLeavesTheRateAndTheOtherBursts)
{
    m_Module->rateOverTime.Reset(kMinMaxCurveScalar, 10.0f);
    AddBurst(0.0f, 0.0f);
    // The negative count must not eat into the other sources: the total stays 10 from the rate
    // plus 3 from the second burst.
    m_Module->bursts[0].countCurve.SetScalar(-50.0f);
    AddBurst(0.5f, 3.0f);
    uint64_t rate = 0;
    EXPECT_EQ(m_Module->EmitOverTime(m_State, rate, 0.0f, 1.0f, 5.0f), 13u);
    EXPECT_EQ(rate, 10u);
    EXPECT_EQ(m_Module->CountBursts(m_State.random, true, 5.0f, 0.0f, 0.1f), 0);
    // The largest counts saturate rather than wrap.
    for (int i = 0; i < 6; ++i)
        AddBurst(2.0f, 2e9f);
    // Six bursts of 2e9 add up to 12e9, far above the 2,147,483,647 that an int32_t holds.
    EXPECT_EQ(m_Module->CountBursts(m_State.random, true, 5.0f, 2.0f, 2.5f), INT32_MAX);
    // An enormous rate fills the count: the bursts on top saturate it instead of wrapping.
    m_Module->rateOverTime.Reset(kMinMaxCurveScalar, 3e38f);
    // 3e38 over 0.5 s is 1.5e38, while a uint64_t ends near 1.8e19, so the rate share is already
    // at its limit before the bursts are added.
    EXPECT_EQ(m_Module->EmitOverTime(m_State, rate, 2.0f, 2.5f, 5.0f), UINT64_MAX);
    EXPECT_EQ(rate, UINT64_MAX);
}
