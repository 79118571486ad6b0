/*
 * Checks two calculations behind prewarming: how long a chain of sub-emitters can live, and where
 * in its cycle a simulation starts and how much time it covers. The chain tests fill a map of
 * systems and walk it through a lookup callback, so they need no scene. The start tests read the
 * returned bool, the span and the state, and they reuse one settings object between calls, so
 * later calls depend on earlier changes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>

#include "Runtime/Core/Logging/LogOnce.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/System/ParticlePrewarm.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"
#include "Runtime/Particles/System/ParticleSystemState.h"

namespace
{
// Systems by instance ID, each with a lifetime and a list of sub-emitters.
struct ChainWorld
{
    std::map<int32_t, std::unique_ptr<ParticleSystemModules>> systems;

    ParticleSystemModules& Add(int32_t id, float lifetime, std::initializer_list<int32_t> subEmitters)
    {
        // Adding an id again replaces its modules, which invalidates a reference returned for it
        // before.
        auto& modules = systems[id];
        modules = std::make_unique<ParticleSystemModules>();
        modules->initial.startLifetime.Reset(kMinMaxCurveScalar, lifetime);
        for (int32_t emitter : subEmitters)
            modules->sub.subEmitters.push_back(ParticleSubEmitterEntry{emitter, 0, 0});
        return *modules;
    }
    static ParticleSubEmitterTarget Find(int32_t id, void* userData)
    {
        // userData is the ChainWorld that Chain passes as this. An unknown id gives an empty
        // target, which the walk skips instead of failing.
        ChainWorld& world = *static_cast<ChainWorld*>(userData);
        auto found = world.systems.find(id);
        if (found == world.systems.end())
            return ParticleSubEmitterTarget{};
        return ParticleSubEmitterTarget{found->second.get(), id == 2 ? "Sparks" : "Smoke"};
    }
    // The given time stands in the sum where the first system's own lifetime would. The id must
    // have been added, since operator[] would otherwise insert a null pointer that is then
    // dereferenced.
    float Chain(int32_t id, float time) { return GetSubEmitterChainLifetime(id, *systems[id], time, &Find, this); }
};
} // namespace

TEST(ParticleSubEmitterChain, TheLongestChainAddsEachLevelsLifetime)
{
    ChainWorld world;
    world.Add(1, 1.0f, {2, 3, 1, 99});  // itself and a missing system are skipped
    world.Add(2, 2.0f, {4});
    world.Add(3, 1.5f, {});
    world.Add(4, 0.5f, {});
    world.Add(5, 1.0f, {});
    // The branch through 2 and 4 gives 3.5, the one through 3 gives 1 + 1.5 = 2.5, and the longer
    // wins.
    EXPECT_FLOAT_EQ(world.Chain(1, 1.0f), 1.0f + 2.0f + 0.5f);
    // Without sub-emitters there is no chain, so the result is 0 and not the time of 1 passed in.
    EXPECT_FLOAT_EQ(world.Chain(3, 1.0f), 0.0f);
    EXPECT_FLOAT_EQ(world.Chain(2, 0.0f), 0.5f);
}

TEST(ParticleSubEmitterChain, ALoopThroughTheDataStopsAtTheRepeatedSystemOnce)
{
    // Reports already made are remembered between tests. Clearing them here lets the loop messages
    // appear, and clearing them at the end leaves none behind to silence a later test.
    ClearReportedMessages();
    ChainWorld world;
    world.Add(1, 1.0f, {2});
    world.Add(2, 2.0f, {1, 3});
    world.Add(3, 4.0f, {2});
    LogCapture capture;
    // 1 → 2 → 3, where 3 lists 2 again and 2 lists 1 again: both are skipped.
    EXPECT_FLOAT_EQ(world.Chain(1, 0.0f), 2.0f + 4.0f);
    // The second walk gives the same length but adds no messages, which is why the counts below
    // are 1 after two calls.
    EXPECT_FLOAT_EQ(world.Chain(1, 0.0f), 6.0f);
    EXPECT_EQ(capture.CountContaining("Sub-emitter loop ignored at Sparks"), 1u);
    EXPECT_EQ(capture.CountContaining("Sub-emitter loop ignored at Smoke"), 1u);
    for (const CapturedLogEntry& entry : capture.Entries())
        EXPECT_TRUE(entry.instanceID == 1 || entry.instanceID == 2) << entry.message;
    ClearReportedMessages();
}

TEST(ParticlePrewarm, APrewarmedLoopStartsOneLifetimeBackInTheCycle)
{
    auto modules = std::make_unique<ParticleSystemModules>();
    modules->initial.startLifetime.Reset(kMinMaxCurveScalar, 7.0f);
    modules->emission.SetEnabled(true);
    modules->emission.rateOverTime.Reset(kMinMaxCurveScalar, 3.3f);
    ParticleSystemReadOnlyState settings;
    settings.lengthInSec = 5.0f;
    settings.prewarm = true;
    settings.simulationSpeed = 2.0f;
    ParticleSystemState state;
    // -1 is no valid span, so the check after the call shows that it was written.
    float span = -1.0f;
    ASSERT_TRUE(ComputeSimulationStart(settings, state, *modules, 42, 0.02f, 0.0f, 0.0f, span));
    // Seven seconds of particle time pass in 3.5 s at double speed.
    EXPECT_FLOAT_EQ(span, 7.0f / 2.0f);
    // -L + ceil(L / D) D = -7 + 10, in the cycle of 5.
    EXPECT_FLOAT_EQ(state.time, std::fmod(-7.0f + std::ceil(7.0f / 5.0f) * 5.0f, 5.0f));
    // 350 steps of 0.066 particles leave 0.1 over 23 whole ones; stored as 1 - 0.1 + 0.0001.
    EXPECT_NEAR(state.emissionState.accumulator, 1.0f - 0.1f + 0.0001f, 2e-3f);

    // Without prewarm a simulation up to 3 seconds runs from 0 for 3 seconds.
    settings.prewarm = false;
    settings.simulationSpeed = 1.0f;
    ASSERT_TRUE(ComputeSimulationStart(settings, state, *modules, 42, 0.02f, 3.0f, 0.0f, span));
    EXPECT_FLOAT_EQ(span, 3.0f);
    EXPECT_FLOAT_EQ(state.time, 0.0f);

    // A one-shot system past its duration and lifetime simulates nothing, without a message.
    settings.looping = false;
    LogCapture capture;
    // 12.5 s lies just past 12 s, the 5 s duration plus the 7 s lifetime.
    EXPECT_FALSE(ComputeSimulationStart(settings, state, *modules, 42, 0.02f, 12.5f, 0.0f, span));
    EXPECT_TRUE(capture.Empty());
}

TEST(ParticlePrewarm, TimesTooLargeForTheFixedStepAreRefusedWithTheSystemsId)
{
    auto modules = std::make_unique<ParticleSystemModules>();
    // Neighbouring floats near 1e9 are 64 apart, so a step of 0.02 s added to such a time is lost.
    modules->initial.startLifetime.Reset(kMinMaxCurveScalar, 1e9f);
    ParticleSystemReadOnlyState settings;
    settings.lengthInSec = 100000.0f;
    settings.prewarm = true;
    ParticleSystemState state;
    LogCapture capture;
    float span = -1.0f;
    EXPECT_FALSE(ComputeSimulationStart(settings, state, *modules, 4242, 0.02f, 0.0f, 0.0f, span));
    // A refusal also writes the span, replacing the -1 it started with.
    EXPECT_EQ(span, 0.0f);
    const auto entries = capture.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message,
        "Precision issue while prewarming particle system - 'Duration' or 'Start Lifetime' is likely a too large value.");
    EXPECT_EQ(entries[0].instanceID, 4242);
    EXPECT_EQ(entries[0].type, kLogTypeError);

    // A fixed step that does not advance time is refused rather than looped on.
    settings.lengthInSec = 5.0f;
    // Duration and lifetime are ordinary again, so the step is what gets refused: 0 adds nothing,
    // and NaN fails every ordered comparison.
    modules->initial.startLifetime.Reset(kMinMaxCurveScalar, 1.0f);
    EXPECT_FALSE(ComputeSimulationStart(settings, state, *modules, 4242, 0.0f, 0.0f, 0.0f, span));
    EXPECT_FALSE(ComputeSimulationStart(settings, state, *modules, 4242, NAN, 0.0f, 0.0f, span));
}
