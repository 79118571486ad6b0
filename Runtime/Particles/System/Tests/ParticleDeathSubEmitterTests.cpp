/*
 * Runs a parent system whose particles die within one update and checks that each death makes one
 * particle in the child system its sub-emitter entry names. The first step leaves the parent's
 * particles alive, the second ends them, and the children are then compared with the colour and
 * size of the dead.
 */
#include <gtest/gtest.h>

#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"
#include "Runtime/Particles/System/ParticleSystemState.h"
#include "Runtime/Particles/System/Tests/ParticleSystemSceneTest.h"

namespace
{
using ParticleDeathSubEmitterTest = ParticleSystemSceneTest;
} // namespace

TEST_F(ParticleDeathSubEmitterTest, ParticlesDyingInAnUpdateSpawnTheirDeathSubEmittersChildren)
{
    GameObject& parentObject = Node("parent", true);
    GameObject& childObject = Node("child", true, &parentObject);
    ParticleSystem& parent = SystemOf(parentObject);
    ParticleSystem& child = SystemOf(childObject);

    // Three particles at once, living 0.1 s, red; no rate.
    ParticleSystemModules& m = parent.GetModules();
    m.emission.rateOverTime.Reset(kMinMaxCurveScalar, 0.0f);
    m.emission.burstCount = 1;
    m.emission.bursts[0].countCurve.Reset(kMinMaxCurveScalar, 3.0f);
    m.initial.startLifetime.Reset(kMinMaxCurveScalar, 0.1f);
    m.initial.startSpeed.Reset(kMinMaxCurveScalar, 0.0f);
    m.initial.startColor.Reset(kMinMaxGradientColor);
    m.initial.startColor.SetMaxColor(ColorRGBAf{1.0f, 0.0f, 0.0f, 1.0f});
    m.initial.startSize.Reset(kMinMaxCurveScalar, 2.0f);
    m.sub.SetEnabled(true);
    m.sub.subEmitters.push_back(ParticleSubEmitterEntry{child.GetInstanceID(), 2, 1 | 2});
    // The child emits one particle per death, nothing of its own.
    ParticleSystemModules& c = child.GetModules();
    c.emission.rateOverTime.Reset(kMinMaxCurveScalar, 0.0f);
    c.emission.burstCount = 1;
    c.emission.bursts[0].countCurve.Reset(kMinMaxCurveScalar, 1.0f);
    c.initial.startLifetime.Reset(kMinMaxCurveScalar, 5.0f);

    // Half of the 0.1 s lifetime has passed after this step, so the parent still holds its burst
    // of three and no death has triggered the child.
    parent.Simulate(0.05f, true, true);
    ASSERT_EQ(parent.GetParticles().GetParticleCount(), 3u);
    EXPECT_EQ(child.GetParticles().GetParticleCount(), 0u);
    // The age would reach 0.25 s, past the 0.1 s lifetime, so the deaths fall within this call.
    // The child's 5 s lifetime keeps the new particles alive to be counted.
    parent.Simulate(0.2f, false, true);
    EXPECT_EQ(parent.GetParticles().GetParticleCount(), 0u);
    const ParticleSystemParticles& children = child.GetParticles();
    ASSERT_EQ(children.GetParticleCount(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        // The test sets neither colour nor size on the child; red and 2 are the parent's start
        // values.
        EXPECT_EQ(children.color[i], ColorRGBA32(255, 0, 0, 255)) << i;
        EXPECT_EQ(children.size.x[i], 2.0f) << i;
    }
    EXPECT_EQ(parent.GetState().updateContext, nullptr);
}
