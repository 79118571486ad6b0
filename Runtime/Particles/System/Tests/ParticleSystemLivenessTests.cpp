/*
 * Checks three pure decisions about a system's life against tables and fresh module sets: whether
 * a culled system has expired by its clocks, whether its motion allows procedural bounds, and how
 * a play resets the modules' random state. No scene is needed, since state, settings and modules
 * are built by hand and passed in. The first two tests start each row from defaults and change
 * what the row names; the third compares a used module set with an unused one.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/System/ParticleSystemLiveness.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"
#include "Runtime/Particles/System/ParticleSystemState.h"

TEST(ParticleSystemLiveness, ACulledSystemExpiresByTheClocksAlone)
{
    auto modules = std::make_unique<ParticleSystemModules>();
    modules->initial.startLifetime.Reset(kMinMaxCurveScalar, 2.0f);
    struct Case
    {
        const char* name;
        bool culled;
        bool looping;
        bool stopEmitting;
        // Shares its clock with stopTime and now, while time is the position in the cycle when
        // culling began. The row culled at 10 with time 1 stands at 1 + 5.5 = 6.5 when now is
        // 15.5, short of 7, and at 7.5 when now is 16.5, past it.
        double cullTime;
        // Counts once emission has stopped, for looping systems as well: then the last particle
        // has just its lifetime to go. Stopped at 20 with lifetime 2, the system is alive at 21.5
        // and expired at 22.5.
        double stopTime;
        float time;
        double now;
        bool expired;
    };
    // Duration 5 and lifetime 2: a one-shot system ends 7 seconds into its cycle.
    const Case cases[] = {
        {"not culled", false, false, true, 0.0, 0.0, 0.0f, 1000.0, false},
        {"one-shot, culled at 1 second into the cycle, 5.5 seconds ago", true, false, false, 10.0, 0.0, 1.0f, 15.5, false},
        {"one-shot, 6.5 seconds later", true, false, false, 10.0, 0.0, 1.0f, 16.5, true},
        {"looping never ends by its duration", true, true, false, 10.0, 0.0, 1.0f, 1e6, false},
        {"stopped emitting 1.5 seconds ago", true, true, true, 10.0, 20.0, 0.0f, 21.5, false},
        {"stopped emitting 2.5 seconds ago", true, true, true, 10.0, 20.0, 0.0f, 22.5, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The duration of 5 comes from the default settings. A new default would shift the 7
        // second limit the rows are built around.
        ParticleSystemReadOnlyState settings;
        settings.looping = c.looping;
        ParticleSystemState state;
        state.culled = c.culled;
        state.stopEmitting = c.stopEmitting;
        state.cullTime = c.cullTime;
        state.stopTime = c.stopTime;
        state.time = c.time;
        EXPECT_EQ(IsExpiredWhileCulled(state, settings, *modules, c.now), c.expired);
    }
}

TEST(ParticleSystemLiveness, OnlyMotionWithAClosedFormSupportsProceduralBounds)
{
    using Change = std::function<void(ParticleSystemReadOnlyState&, ParticleSystemModules&)>;
    struct Case
    {
        const char* name;
        // Edits the defaults in place, so a row states just what differs from a supported system.
        Change change;
        bool supported;
    };
    const Case cases[] = {
        {"no distance rate", [](auto&, auto&) {}, true},
        {"a distance rate", [](auto&, auto& m) { m.emission.rateOverDistance.Reset(kMinMaxCurveScalar, 1.0f); }, false},
        {"a distance rate between 0 and a constant", [](auto&, auto& m) {
             // One end of the range is 0 and the other is 2. Looking at a single end could miss
             // the distance rate, so both have to be 0 for support.
             m.emission.rateOverDistance.Reset(kMinMaxCurveTwoScalars, 0.0f);
             m.emission.rateOverDistance.SetMinScalar(2.0f);
         }, false},
        {"world space", [](auto& s, auto&) { s.moveWithTransform = kParticleSimulationWorld; }, false},
        {"noise", [](auto&, auto& m) { m.noise.SetEnabled(true); }, false},
        {"trails", [](auto&, auto& m) { m.trail.SetEnabled(true); }, false},
        {"sub-emitters", [](auto&, auto& m) { m.sub.SetEnabled(true); }, false},
        {"gravity from a curve", [](auto&, auto& m) { m.initial.gravityModifier.Reset(kMinMaxCurveCurve, 1.0f); }, false},
        {"gravity from a curve, module off", [](auto&, auto& m) {
             m.initial.gravityModifier.Reset(kMinMaxCurveCurve, 1.0f);
             // With the module off its gravity curve has no effect, so the same curve that rules
             // out support in the row above is ignored here.
             m.initial.SetEnabled(false);
         }, true},
        {"a moving shape radius", [](auto&, auto& m) {
             m.shape.SetEnabled(true);
             m.shape.radius.mode = 1;
         }, false},
        {"velocity over a clamped curve", [](auto&, auto& m) {
             m.velocity.SetEnabled(true);
             m.velocity.y.Reset(kMinMaxCurveCurve, 2.0f);
         }, true},
        {"velocity over a repeating curve", [](auto&, auto& m) {
             m.velocity.SetEnabled(true);
             m.velocity.y.Reset(kMinMaxCurveCurve, 2.0f);
             // The last key sits at 0.8, so beyond it the post-infinity mode decides the value.
             // Repeating instead of clamping there is what turns this row from supported to
             // unsupported.
             const AnimationCurveFloat::KeyframeType keys[2] = {{0.2f, 0.0f}, {0.8f, 1.0f}};
             m.velocity.y.EditMaxCurve().SetKeys(keys, 2);
             m.velocity.y.EditMaxCurve().SetPostInfinity(2);
         }, false},
        {"forces drawn anew each step", [](auto&, auto& m) {
             m.force.SetEnabled(true);
             m.force.randomizePerFrame = true;
         }, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ParticleSystemReadOnlyState settings;
        auto modules = std::make_unique<ParticleSystemModules>();
        // Sets the rate to a constant 0 before the row's change runs, so that a row can still
        // overwrite it. In the other order the distance rate rows would lose their value.
        modules->emission.rateOverDistance.Reset(kMinMaxCurveScalar, 0.0f);
        c.change(settings, *modules);
        EXPECT_EQ(ComputeSupportsProcedural(settings, *modules), c.supported);
    }
}

TEST(ParticleSystemLiveness, APlayReseedsEveryModulesDrawsFromTheSystemSeed)
{
    auto first = std::make_unique<ParticleSystemModules>();
    auto second = std::make_unique<ParticleSystemModules>();
    // Leaves traces of an earlier run in the second set: running values, an accumulator and a
    // generator that is one draw ahead. The first set stays untouched, so both agree only if the
    // play wipes all of this.
    second->shape.runningValues[2] = 4.0f;
    second->noise.runningValue = 3.0f;
    second->lights.selectionAccumulator = 0.75f;
    second->lights.random.Get();
    PrepareModulesForPlay(*first, 77u);
    PrepareModulesForPlay(*second, 77u);
    Rand4 expected;
    // Seeded directly with the system seed: the modules' generators must hold this very state,
    // with no offset per module.
    SeedRandom4(expected, 77u);
    for (const Rand4* lanes : {&first->initial.random, &second->initial.random, &second->shape.random,
             &second->collision.random, &second->force.random})
    {
        for (int lane = 0; lane < 4; ++lane)
        {
            EXPECT_EQ(lanes->x[lane], expected.x[lane]);
            EXPECT_EQ(lanes->w[lane], expected.w[lane]);
        }
    }
    // Compared with each other rather than with the lanes above. Without a reseed the second set
    // would be one draw further on.
    EXPECT_EQ(first->lights.random.Get(), second->lights.random.Get());
    EXPECT_EQ(second->shape.runningValues[2], 0.0f);
    EXPECT_EQ(second->noise.runningValue, 0.0f);
    EXPECT_EQ(second->lights.selectionAccumulator, 0.0f);
    ParticleRandom reference(77u);
    ParticleRandom replay(77u);
    EXPECT_EQ(reference.Get(), replay.Get());
}
