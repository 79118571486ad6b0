#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <vector>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/RotationMatrix.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Simulation/ParticleSubEmitterEmission.h"
#include "Runtime/Particles/Simulation/ParticleSystemUpdate.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"
#include "Runtime/Particles/System/ParticleSystemState.h"
#include "Runtime/Particles/System/ParticleSystemUpdateContext.h"

namespace
{
// A parent with a few particles and one child whose first burst makes one particle, bound as a
// sub-emitter of one kind in a context the test builds.
class ParticleSubEmitterEmissionTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        m_ParticleBytes = GetMemoryLabelLiveBytes(kMemParticles);
        m_Parent = NewSystem();
        m_Child = NewSystem();
        // The children start at their parent's place, not on the child's cone around it.
        m_Child->GetModules().shape.SetEnabled(false);
        EmissionModule& emission = m_Child->GetModules().emission;
        emission.burstCount = 1;
        emission.bursts[0].countCurve.Reset(kMinMaxCurveScalar, 1.0f);
        ParticleSystemParticles& p = m_Parent->GetParticles();
        p.ReserveForCount(4);
        p.Resize(4);
        for (size_t i = 0; i < 4; ++i)
        {
            p.position.x[i] = float(i);
            p.position.y[i] = 2.0f;
            p.position.z[i] = 0.0f;
            p.velocity.x[i] = p.velocity.y[i] = p.velocity.z[i] = 0.0f;
            p.moduleVelocity.x[i] = p.moduleVelocity.y[i] = p.moduleVelocity.z[i] = 0.0f;
            p.color[i] = ColorRGBA32(uint8_t(10 + i), 100, 200, 255);
            p.size.x[i] = 0.5f + float(i);
            p.rotation.z[i] = 0.25f * float(i);
            p.agePercent[i] = 100.0f;
            p.inverseStartLifetime[i] = 1.0f;
            p.randomSeed[i] = 1000u + uint32_t(i);
        }
        m_Target = ParticleUpdateTarget{m_Child, kSubEmitterDeath, int32_t(kSubEmitterInheritColor | kSubEmitterInheritSize)};
        m_Context.system = m_Parent;
        m_Context.targets = &m_Target;
        m_Context.targetCount = 1;
        m_Context.deathCount = 1;
    }
    void TearDown() override
    {
        for (ParticleSystem* system : m_Systems)
            DestroyObjectInstance(system);
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemParticles), m_ParticleBytes);
    }
    ParticleSystem* NewSystem()
    {
        auto* system = static_cast<ParticleSystem*>(CreateObjectOfType(ParticleSystem::GetClassTypeRecord()));
        m_Systems.push_back(system);
        return system;
    }

    int64_t m_ParticleBytes = 0;
    std::vector<ParticleSystem*> m_Systems;
    ParticleSystem* m_Parent = nullptr;
    ParticleSystem* m_Child = nullptr;
    ParticleUpdateTarget m_Target;
    ParticleSystemUpdateContext m_Context;
};
} // namespace

TEST_F(ParticleSubEmitterEmissionTest, EachDyingParentSpawnsOneChildWithItsColourAndSizeAndIsRemoved)
{
    ParticleSystemParticles& parent = m_Parent->GetParticles();
    size_t count = parent.GetParticleCount();
    // Dying in the order the kill pass meets them: from the end, then the first.
    for (size_t index : {size_t(3), size_t(0), size_t(1)})
    {
        const ColorRGBA32 colour = parent.color[index];
        const float size = parent.size.x[index];
        const float x = parent.position.x[index];
        const size_t children = m_Child->GetParticles().GetParticleCount();
        TriggerDeathSubEmitters(m_Context, parent, index, count);
        ParticleSystemParticles& child = m_Child->GetParticles();
        ASSERT_EQ(child.GetParticleCount(), children + 1);
        const size_t born = children;
        // The child's start colour is white and its start size 1: the parent's own values.
        EXPECT_EQ(child.color[born], colour);
        EXPECT_EQ(child.size.x[born], size);
        EXPECT_EQ(child.position.x[born], x) << "born where the parent died";
        EXPECT_EQ(child.position.y[born], 2.0f);
        EXPECT_EQ(child.agePercent[born], 0.0f);
    }
    // Each removal moved the last particle into the dead one's place.
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(parent.position.x[0], 2.0f);
    // The override block is neutral again.
    EXPECT_EQ(m_Child->GetModules().initial.emitOverrides.sizeScale.x, 1.0f);
}

TEST_F(ParticleSubEmitterEmissionTest, WithoutABurstNothingIsEmittedButTheParentStillDies)
{
    m_Child->GetModules().emission.burstCount = 0;
    ParticleSystemParticles& parent = m_Parent->GetParticles();
    size_t count = parent.GetParticleCount();
    TriggerDeathSubEmitters(m_Context, parent, 3, count);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(m_Child->GetParticles().GetParticleCount(), 0u);
    // No death sub-emitter at all: only the removal.
    m_Context.deathCount = 0;
    TriggerDeathSubEmitters(m_Context, parent, 0, count);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(parent.position.x[0], 2.0f);
}

TEST_F(ParticleSubEmitterEmissionTest, OverridesFollowThePropertyBits)
{
    ParticleSystemParticles& p = m_Parent->GetParticles();
    p.agePercent[2] = 25.0f;
    p.inverseStartLifetime[2] = 0.5f;
    struct Case
    {
        uint32_t properties;
        ColorRGBA32 colour;
        float size;
        float rotation;
        float lifetime;
    };
    const Case cases[] = {
        {0u, ColorRGBA32(255, 255, 255, 255), 1.0f, 0.0f, 1.0f},
        {kSubEmitterInheritColor, ColorRGBA32(12, 100, 200, 255), 1.0f, 0.0f, 1.0f},
        {kSubEmitterInheritSize, ColorRGBA32(255, 255, 255, 255), 2.5f, 0.0f, 1.0f},
        {kSubEmitterInheritRotation, ColorRGBA32(255, 255, 255, 255), 1.0f, 0.5f, 1.0f},
        // Three quarters of a two-second life remain.
        {kSubEmitterInheritLifetime, ColorRGBA32(255, 255, 255, 255), 1.0f, 0.0f, 1.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.properties);
        SubEmitterEmitParams params;
        FillSubEmitterOverrides(c.properties, p, 2, params);
        EXPECT_EQ(params.colorScale, c.colour);
        EXPECT_EQ(params.sizeScale.x, c.size);
        EXPECT_EQ(params.sizeScale.z, c.size);
        EXPECT_EQ(params.rotationOffset.z, c.rotation);
        EXPECT_EQ(params.rotationOffset.x, c.rotation) << "one rotation stands for every axis";
        EXPECT_FLOAT_EQ(params.lifetimeScale, c.lifetime);
    }

    // A parent in local space hands over its world position and velocity.
    ParticleSystemState& state = m_Parent->GetState();
    state.localToWorld.SetIdentity();
    state.localToWorld.SetPosition(Vector3f(10.0f, 0.0f, 0.0f));
    p.velocity.x[2] = 1.0f;
    p.moduleVelocity.x[2] = 0.5f;
    Vector3f position;
    Vector3f velocity;
    GetParticleWorldPositionAndVelocity(m_Parent->GetReadOnlyState(), state, p, 2, position, velocity);
    EXPECT_EQ(position.x, 12.0f);
    EXPECT_EQ(velocity.x, 1.5f);
    m_Parent->GetReadOnlyState().moveWithTransform = kParticleSimulationWorld;
    GetParticleWorldPositionAndVelocity(m_Parent->GetReadOnlyState(), state, p, 2, position, velocity);
    EXPECT_EQ(position.x, 2.0f);
}

TEST_F(ParticleSubEmitterEmissionTest, ACollisionSubEmitterFiresItsFirstBurstAndABirthOneItsRates)
{
    m_Target.type = kSubEmitterCollision;
    m_Context.deathCount = 0;
    m_Context.collisionCount = 1;
    ParticleEmissionState emission;
    TriggerSubEmitter(emission, m_Context, m_Parent->GetParticles(), kSubEmitterCollision, 0, 0.0f, 0.5f, 0.02f, 5.0f, 1);
    EXPECT_EQ(m_Child->GetParticles().GetParticleCount(), 1u);

    // Birth: 100 per second over a step of 0.1 s, plus the burst at 0 inside [0, 0.1).
    m_Target.type = kSubEmitterBirth;
    m_Context.collisionCount = 0;
    m_Context.birthCount = 1;
    m_Child->GetModules().emission.rateOverTime.Reset(kMinMaxCurveScalar, 100.0f);
    TriggerSubEmitter(emission, m_Context, m_Parent->GetParticles(), kSubEmitterBirth, 0, 0.1f, 0.0f, 0.1f, 5.0f, 1);
    EXPECT_EQ(m_Child->GetParticles().GetParticleCount(), 1u + 10u + 1u);
    // An index past the kind's entries emits nothing.
    TriggerSubEmitter(emission, m_Context, m_Parent->GetParticles(), kSubEmitterBirth, 1, 0.1f, 0.0f, 0.1f, 5.0f, 1);
    EXPECT_EQ(m_Child->GetParticles().GetParticleCount(), 12u);
}

TEST_F(ParticleSubEmitterEmissionTest, TheBirthPassEmitsTheChildsRateOverEachLiveParentsStepAndCarriesTheFraction)
{
    m_Target.type = kSubEmitterBirth;
    m_Context.deathCount = 0;
    m_Context.birthCount = 1;
    EmissionModule& emission = m_Child->GetModules().emission;
    emission.burstCount = 0;
    emission.rateOverTime.Reset(kMinMaxCurveScalar, 10.0f);
    ParticleSystemParticles& parents = m_Parent->GetParticles();
    parents.SetEmissionAccumulatorCount(1);
    // Three parents half way through a life of 1 s, the fourth dead.
    for (size_t i = 0; i < 3; ++i)
        parents.agePercent[i] = 50.0f;
    const float steps[4] = {0.25f, 0.25f, 0.25f, 0.25f};
    const ParticleSystemParticles& children = m_Child->GetParticles();

    // 10 a second over a quarter of a second: two each and half a particle carried.
    EmitBirthSubEmitters(m_Context, parents, 0, 4, steps);
    ASSERT_EQ(children.GetParticleCount(), 6u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(parents.emissionAccumulator[0][i], 0.5f) << i;
    EXPECT_EQ(parents.emissionAccumulator[0][3], 0.0f) << "a dead parent emits and carries nothing";
    for (size_t c = 0; c < 6; ++c)
    {
        EXPECT_EQ(children.position.x[c], float(c / 2)) << "at the parent's place " << c;
        EXPECT_EQ(children.position.y[c], 2.0f) << c;
    }

    // The next quarter: the carried half makes it three each.
    for (size_t i = 0; i < 3; ++i)
        parents.agePercent[i] = 75.0f;
    EmitBirthSubEmitters(m_Context, parents, 0, 4, steps);
    EXPECT_EQ(children.GetParticleCount(), 15u);

    // Only the parents of the range take part; an empty range or no birth entry emits nothing.
    EmitBirthSubEmitters(m_Context, parents, 0, 1, steps);
    EXPECT_EQ(children.GetParticleCount(), 17u);
    EmitBirthSubEmitters(m_Context, parents, 2, 2, steps);
    m_Context.birthCount = 0;
    EmitBirthSubEmitters(m_Context, parents, 0, 4, steps);
    EXPECT_EQ(children.GetParticleCount(), 17u);
}

TEST_F(ParticleSubEmitterEmissionTest, NewParentsEmitTheirBirthChildrenOverTheShareOfTheStepTheyLived)
{
    m_Target.type = kSubEmitterBirth;
    m_Context.deathCount = 0;
    m_Context.birthCount = 1;
    EmissionModule& rate = m_Child->GetModules().emission;
    rate.burstCount = 0;
    rate.rateOverTime.Reset(kMinMaxCurveScalar, 10.0f);
    m_Parent->GetModules().sub.SetEnabled(true);
    ParticleSystemParticles& parents = m_Parent->GetParticles();
    parents.Resize(0);
    ParticleSystemState& state = m_Parent->GetState();
    state.updateContext = &m_Context;
    // Four rate particles spread over a window of 0.25 s: ages 1/32, 3/32, 5/32 and 7/32 s.
    state.emissionState.particleSpacing = 0.25f;
    state.emissionState.accumulator = 0.5f;
    EmitParticleBatch(*m_Parent, 4, 4, 1.0f, 0.25f, 0.0f);
    state.updateContext = nullptr;
    ASSERT_EQ(parents.GetParticleCount(), 4u);
    uint64_t expected = 0;
    for (size_t i = 0; i < 4; ++i)
    {
        const float age = parents.agePercent[i] * 0.01f / parents.inverseStartLifetime[i];
        expected += uint64_t(10.0f * age);
        EXPECT_NEAR(parents.emissionAccumulator[0][i], 10.0f * age - std::floor(10.0f * age), 1e-5f) << i;
    }
    EXPECT_EQ(expected, 3u);
    EXPECT_EQ(m_Child->GetParticles().GetParticleCount(), expected);
}

TEST_F(ParticleSubEmitterEmissionTest, NewParentsHandTheirBirthChildrenTheSizeOverLifetimeAtTheirAge)
{
    m_Target = ParticleUpdateTarget{m_Child, kSubEmitterBirth, int32_t(kSubEmitterInheritSize)};
    m_Context.deathCount = 0;
    m_Context.birthCount = 1;
    EmissionModule& rate = m_Child->GetModules().emission;
    rate.burstCount = 0;
    rate.rateOverTime.Reset(kMinMaxCurveScalar, 10.0f);
    ParticleSystemModules& modules = m_Parent->GetModules();
    modules.sub.SetEnabled(true);
    ParticleSubEmitterEntry entry;
    entry.type = kSubEmitterBirth;
    entry.properties = int32_t(kSubEmitterInheritSize);
    modules.sub.subEmitters.push_back(entry);
    // Twice the start size (1) all life long.
    modules.size.SetEnabled(true);
    modules.size.curve.Reset(kMinMaxCurveScalar, 2.0f);
    ParticleSystemParticles& parents = m_Parent->GetParticles();
    parents.Resize(0);
    parents.EnableCurrentSize();
    ParticleSystemState& state = m_Parent->GetState();
    state.updateContext = &m_Context;
    state.emissionState.particleSpacing = 0.25f;
    state.emissionState.accumulator = 0.5f;
    EmitParticleBatch(*m_Parent, 4, 4, 1.0f, 0.25f, 0.0f);
    state.updateContext = nullptr;
    ASSERT_EQ(parents.GetParticleCount(), 4u);
    const ParticleSystemParticles& children = m_Child->GetParticles();
    ASSERT_EQ(children.GetParticleCount(), 3u);
    for (size_t i = 0; i < children.GetParticleCount(); ++i)
        EXPECT_FLOAT_EQ(children.size.x[i], 2.0f) << i;
}

TEST_F(ParticleSubEmitterEmissionTest, RateChildrenAreSpreadOverTheParentsStepAndLiveTheirSharesThroughTheirModules)
{
    // Four rate children and a burst one of a parent at (1, 2, 3) moving at (10, 0, 0), over its
    // step of 0.2 s: with spacing 0.25 and carry 0.5 the rate children were born 0.025, 0.075,
    // 0.125 and 0.175 s ago, so they start that far back along the parent's path, and the child's
    // force of (0, -4, 0) has acted over each one's age before it moved by it. An inherit-velocity
    // module in its birth mode gives them a share of the parent's velocity to move by as well.
    struct Case
    {
        const char* name;
        float inherit; // below 0: the module off
        float velocityX;
    };
    const Case cases[] = {{"force only", -1.0f, 0.0f}, {"half the parent's velocity inherited", 0.5f, 5.0f}};
    ParticleSystemModules& modules = m_Child->GetModules();
    m_Child->GetReadOnlyState().moveWithTransform = kParticleSimulationWorld;
    modules.initial.startSpeed.Reset(kMinMaxCurveScalar, 0.0f);
    modules.force.SetEnabled(true);
    modules.force.y.Reset(kMinMaxCurveScalar, -4.0f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Child->Clear();
        modules.inheritVelocity.SetEnabled(c.inherit >= 0.0f);
        modules.inheritVelocity.mode = InheritVelocityModule::kModeInitial;
        modules.inheritVelocity.curve.Reset(kMinMaxCurveScalar, c.inherit);
        ParticleEmissionState emission;
        emission.accumulator = 0.5f;
        emission.particleSpacing = 0.25f;
        SubEmitterEmitParams params;
        params.emissionState = &emission;
        params.position = Vector3f(1.0f, 2.0f, 3.0f);
        params.velocity = Vector3f(10.0f, 0.0f, 0.0f);
        params.emitCount = 5;
        params.rateCount = 4;
        params.stepLength = 0.2f;
        params.stepPosition = 0.5f;
        EmitSubEmitterParticles(*m_Child, params);
        const ParticleSystemParticles& p = m_Child->GetParticles();
        ASSERT_EQ(p.GetParticleCount(), 5u);
        const float ages[5] = {0.025f, 0.075f, 0.125f, 0.175f, 0.0f};
        for (size_t i = 0; i < 5; ++i)
        {
            SCOPED_TRACE(i);
            const float a = ages[i];
            EXPECT_NEAR(p.velocity.x[i], c.velocityX, 1e-5f);
            EXPECT_NEAR(p.velocity.y[i], -4.0f * a, 1e-6f);
            EXPECT_NEAR(p.position.x[i], 1.0f - 10.0f * a + c.velocityX * a, 1e-5f);
            EXPECT_NEAR(p.position.y[i], 2.0f - 4.0f * a * a, 1e-6f);
            EXPECT_NEAR(p.position.z[i], 3.0f, 1e-6f);
            EXPECT_NEAR(p.agePercent[i], a * 100.0f / 5.0f, 1e-4f);
        }
    }
}

TEST_F(ParticleSubEmitterEmissionTest, LiveParentsHandTheirBirthChildrenTheSizeOfThisStepNotOfTheLastUpdate)
{
    m_Target = ParticleUpdateTarget{m_Child, kSubEmitterBirth, int32_t(kSubEmitterInheritSize)};
    m_Context.deathCount = 0;
    m_Context.birthCount = 1;
    EmissionModule& rate = m_Child->GetModules().emission;
    rate.burstCount = 0;
    rate.rateOverTime.Reset(kMinMaxCurveScalar, 20.0f);
    ParticleSystemModules& modules = m_Parent->GetModules();
    modules.emission.SetEnabled(false);
    modules.sub.SetEnabled(true);
    ParticleSubEmitterEntry entry;
    entry.type = kSubEmitterBirth;
    entry.properties = int32_t(kSubEmitterInheritSize);
    modules.sub.subEmitters.push_back(entry);
    // The size grows from 0 to the start size over the lifetime of 1 s.
    modules.size.SetEnabled(true);
    modules.size.curve.Reset(kMinMaxCurveCurve, 1.0f);
    ParticleSystemParticles& parents = m_Parent->GetParticles();
    parents.EnableCurrentSize();
    for (size_t i = 0; i < 4; ++i)
    {
        parents.agePercent[i] = 40.0f;
        // What an earlier update left: no size the curve gives at any age.
        parents.currentSize.x[i] = 9.0f;
    }
    ParticleSystemState& state = m_Parent->GetState();
    state.updateContext = &m_Context;
    state.accumulatedTime = 0.1f;
    UpdateParticleSteps(*m_Parent, 0.1f);
    state.updateContext = nullptr;
    ASSERT_EQ(parents.GetParticleCount(), 4u);
    const ParticleSystemParticles& children = m_Child->GetParticles();
    ASSERT_GT(children.GetParticleCount(), 0u);
    for (size_t i = 0; i < children.GetParticleCount(); ++i)
    {
        // Each child starts on its parent's x; the parents are half way through their lives.
        const size_t parent = size_t(std::lround(children.position.x[i]));
        ASSERT_LT(parent, 4u) << i;
        EXPECT_NEAR(children.size.x[i], 0.5f * (0.5f + float(parent)), 1e-5f) << i;
    }
}

TEST_F(ParticleSubEmitterEmissionTest, ABirthSubEmitterEmitsFromItsParentsInTheUpdate)
{
    // A playing parent of one burst of 3 with a birth child of 20 a second: after 0.5 s of fixed
    // steps of 0.02 s the child holds about 3 × 20 × 0.5 particles, its own rate and bursts apart.
    GameObject* holders[2] = {&CreateGameObject("parent", {"Transform", "ParticleSystem"}),
        &CreateGameObject("child", {"Transform", "ParticleSystem"})};
    ParticleSystem& parent = *static_cast<ParticleSystem*>(FindComponentOfType(*holders[0], *ParticleSystem::GetClassTypeRecord()));
    ParticleSystem& child = *static_cast<ParticleSystem*>(FindComponentOfType(*holders[1], *ParticleSystem::GetClassTypeRecord()));
    parent.GetReadOnlyState().looping = false;
    EmissionModule& burst = parent.GetModules().emission;
    burst.rateOverTime.Reset(kMinMaxCurveScalar, 0.0f);
    burst.burstCount = 1;
    burst.bursts[0].time = 0.0f;
    burst.bursts[0].countCurve.Reset(kMinMaxCurveScalar, 3.0f);
    parent.GetModules().initial.startLifetime.Reset(kMinMaxCurveScalar, 5.0f);
    EmissionModule& rate = child.GetModules().emission;
    rate.rateOverTime.Reset(kMinMaxCurveScalar, 20.0f);
    rate.burstCount = 0;
    // Its own emission off: what it holds came from the parents.
    rate.SetEnabled(false);
    SubModule& sub = parent.GetModules().sub;
    sub.SetEnabled(true);
    sub.subEmitters.push_back(ParticleSubEmitterEntry{child.GetInstanceID(), kSubEmitterBirth, 0});
    parent.Simulate(0.5f, true, true);
    EXPECT_EQ(parent.GetParticles().GetParticleCount(), 3u);
    const size_t made = child.GetParticles().GetParticleCount();
    EXPECT_GE(made, 27u);
    EXPECT_LE(made, 30u);
    for (GameObject* holder : holders)
        DestroyGameObject(*holder);
}

namespace
{
std::atomic<int32_t> g_TempAllocCalls{0};
std::atomic<int32_t> g_TempJobAllocCalls{0};
void CountTemporaryAllocations(size_t, MemLabelIdentifier label)
{
    if (label == kMemTempAlloc)
        ++g_TempAllocCalls;
    if (label == kMemTempJobAlloc)
        ++g_TempJobAllocCalls;
}
} // namespace

TEST_F(ParticleSubEmitterEmissionTest, TheContextTakesTheCollectorsGroupsWithItsScratchOnTheStackBelow2000Bytes)
{
    SubModule& sub = m_Parent->GetModules().sub;
    sub.SetEnabled(true);
    // The collector takes only systems on a GameObject.
    GameObject* holders[2] = {&CreateGameObject("a", {"Transform", "ParticleSystem"}), &CreateGameObject("b", {"Transform", "ParticleSystem"})};
    ParticleSystem* one = static_cast<ParticleSystem*>(FindComponentOfType(*holders[0], *ParticleSystem::GetClassTypeRecord()));
    ParticleSystem* other = static_cast<ParticleSystem*>(FindComponentOfType(*holders[1], *ParticleSystem::GetClassTypeRecord()));
    struct Case
    {
        size_t entries;
        int32_t scratchBlocks;
    };
    // The collector's kept entries take 16 bytes each, the systems 8, the properties 4: 124
    // entries stay below 2000 bytes in all three, 125, 250 and 500 move one more to "TempAlloc".
    const Case cases[] = {{3, 0}, {124, 0}, {125, 1}, {250, 2}, {600, 3}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.entries);
        sub.subEmitters.clear();
        for (size_t i = 0; i < c.entries; ++i)
        {
            // Death, collision and birth entries mixed over two systems, every fourth naming nothing.
            const int32_t kind = int32_t(2 - i % 3);
            const int32_t emitter = i % 4 == 3 ? 0 : (i % 2 == 0 ? one : other)->GetInstanceID();
            sub.subEmitters.push_back(ParticleSubEmitterEntry{emitter, kind, int32_t(i)});
        }
        const int64_t jobBytes = GetMemoryLabelLiveBytes(kMemTempJobAlloc);
        g_TempAllocCalls = 0;
        g_TempJobAllocCalls = 0;
        SetAllocationCountHook(&CountTemporaryAllocations);
        ParticleSystemUpdateContext* context = CreateParticleUpdateContext(*m_Parent, 0.02f, 0);
        SetAllocationCountHook(nullptr);
        EXPECT_EQ(g_TempAllocCalls.load(), c.scratchBlocks);
        EXPECT_EQ(g_TempJobAllocCalls.load(), 2) << "the context and its list";

        // Each system once per kind that names it, the lower instance ID first, with the
        // properties of its first entry of that kind.
        ParticleSystem* low = one->GetInstanceID() < other->GetInstanceID() ? one : other;
        ParticleSystem* high = low == one ? other : one;
        std::vector<ParticleUpdateTarget> expected;
        for (int32_t kind = 0; kind < 3; ++kind)
        {
            for (ParticleSystem* system : {low, high})
            {
                for (size_t i = 0; i < c.entries; ++i)
                {
                    const ParticleSubEmitterEntry& entry = sub.subEmitters[i];
                    if (entry.type == kind && entry.emitter == system->GetInstanceID())
                    {
                        expected.push_back(ParticleUpdateTarget{system, kind, entry.properties});
                        break;
                    }
                }
            }
        }
        ASSERT_EQ(context->targetCount, expected.size());
        size_t perKind[3] = {0, 0, 0};
        for (size_t i = 0; i < expected.size(); ++i)
        {
            ++perKind[expected[i].type];
            EXPECT_EQ(context->targets[i].system, expected[i].system) << i;
            EXPECT_EQ(context->targets[i].type, expected[i].type) << i;
            EXPECT_EQ(context->targets[i].properties, expected[i].properties) << i;
        }
        EXPECT_EQ(context->birthCount, perKind[0]);
        EXPECT_EQ(context->collisionCount, perKind[1]);
        EXPECT_EQ(context->deathCount, perKind[2]);
        DestroyParticleUpdateContext(context);
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTempJobAlloc), jobBytes);
    }
    sub.subEmitters.clear();
    for (GameObject* holder : holders)
        DestroyGameObject(*holder);
}

TEST_F(ParticleSubEmitterEmissionTest, ACollisionSubEmitterSpawnsItsFirstBurstWhereEachParentHitsAPlane)
{
    // Four parents shot along +Z at 5 m/s meet a wall at z = 1 once (they bounce back from it);
    // the child's first burst of 2 fires for each of them at the point of contact.
    struct Row
    {
        const char* name;
        int32_t properties;
        ColorRGBA32 colour;
        float size;
    };
    const ColorRGBA32 parentColour(51, 102, 153, 255);
    const Row rows[] = {
        {"inheriting colour and size", int32_t(kSubEmitterInheritColor | kSubEmitterInheritSize), parentColour, 0.75f},
        {"inheriting nothing: the child's own start values", 0, ColorRGBA32(255, 255, 255, 255), 1.0f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        GameObject* holders[3] = {&CreateGameObject("parent", {"Transform", "ParticleSystem"}),
            &CreateGameObject("child", {"Transform", "ParticleSystem"}), &CreateGameObject("wall", {"Transform"})};
        holders[2]->GetTransform()->SetPosition(Vector3f(0.0f, 0.0f, 1.0f));
        holders[2]->GetTransform()->SetRotation(AxisAngleToQuaternion(Vector3f(1.0f, 0.0f, 0.0f), -1.5707964f));
        ParticleSystem& parent = *static_cast<ParticleSystem*>(FindComponentOfType(*holders[0], *ParticleSystem::GetClassTypeRecord()));
        ParticleSystem& child = *static_cast<ParticleSystem*>(FindComponentOfType(*holders[1], *ParticleSystem::GetClassTypeRecord()));
        parent.GetReadOnlyState().looping = false;
        ParticleSystemModules& modules = parent.GetModules();
        modules.shape.SetEnabled(false);
        modules.emission.rateOverTime.Reset(kMinMaxCurveScalar, 0.0f);
        modules.emission.burstCount = 1;
        modules.emission.bursts[0].time = 0.0f;
        modules.emission.bursts[0].countCurve.Reset(kMinMaxCurveScalar, 4.0f);
        modules.initial.startLifetime.Reset(kMinMaxCurveScalar, 5.0f);
        modules.initial.startSpeed.Reset(kMinMaxCurveScalar, 5.0f);
        modules.initial.startSize.Reset(kMinMaxCurveScalar, 0.75f);
        modules.initial.startColor.Reset(kMinMaxGradientColor);
        modules.initial.startColor.SetMaxColor(ColorRGBAf{0.2f, 0.4f, 0.6f, 1.0f});
        modules.collision.SetEnabled(true);
        modules.collision.planes[0] = holders[2]->GetTransform()->GetInstanceID();
        child.GetModules().shape.SetEnabled(false);
        // Standing still, so that the rest of the parent's simulation, which they live through,
        // leaves them where they were born.
        child.GetModules().initial.startSpeed.Reset(kMinMaxCurveScalar, 0.0f);
        EmissionModule& burst = child.GetModules().emission;
        burst.rateOverTime.Reset(kMinMaxCurveScalar, 0.0f);
        burst.burstCount = 1;
        burst.bursts[0].countCurve.Reset(kMinMaxCurveScalar, 2.0f);
        // Its own emission off: what it holds came from the collisions.
        burst.SetEnabled(false);
        modules.sub.SetEnabled(true);
        modules.sub.subEmitters.push_back(ParticleSubEmitterEntry{child.GetInstanceID(), kSubEmitterCollision, row.properties});

        parent.Simulate(0.5f, true, true);
        const ParticleSystemParticles& p = parent.GetParticles();
        EXPECT_EQ(p.GetParticleCount(), 4u);
        for (size_t i = 0; i < p.GetParticleCount(); ++i)
            EXPECT_LT(p.velocity.z[i], 0.0f) << "parent " << i << " bounced";
        const ParticleSystemParticles& c = child.GetParticles();
        EXPECT_EQ(c.GetParticleCount(), 8u);
        for (size_t i = 0; i < c.GetParticleCount(); ++i)
        {
            EXPECT_EQ(c.color[i], row.colour) << i;
            EXPECT_EQ(c.size.x[i], row.size) << i;
            // Born on the near side of the wall, within one step's travel of it.
            EXPECT_LE(c.position.z[i], 1.0f) << i;
            EXPECT_GT(c.position.z[i], 0.5f) << i;
        }
        for (GameObject* holder : holders)
            DestroyGameObject(*holder);
    }
}

TEST_F(ParticleSubEmitterEmissionTest, ChildrenAreSteppedOnThroughTheParentsTimeLeftOnlyWhenNoUpdateOfTheirOwnFollows)
{
    // A parent dies in a step of 0.02 s; the child's burst of 1 leaves it at 2 m/s along +Z (the
    // parent at rest turns nothing). Its update has `accumulated` seconds still to simulate,
    // the step it is taking among them. Away from a running world the child's steps are 0.02 s.
    struct Row
    {
        const char* name;
        bool driven;
        float accumulated;
        float lifetime;
        size_t count;
        float lived;
    };
    const Row rows[] = {
        {"driven by its parent: two whole steps of the 0.05 s after this one", true, 0.07f, 5.0f, 1, 0.04f},
        {"driven, less than a step after this one: nothing more", true, 0.035f, 5.0f, 1, 0.0f},
        {"its own update follows: it steps them itself, once", false, 0.07f, 5.0f, 1, 0.0f},
        {"the time left reaches the child's lifetime: none made", false, 0.07f, 0.05f, 0, 0.0f},
        {"driven, the time left just short of the lifetime: made and stepped", true, 0.07f, 0.06f, 1, 0.04f},
    };
    ParticleSystemModules& modules = m_Child->GetModules();
    modules.initial.startSpeed.Reset(kMinMaxCurveScalar, 2.0f);
    ParticleSystemState& parent = m_Parent->GetState();
    parent.currentStep = 0.02f;
    ParticleSystemUpdateContext own;
    own.system = m_Child;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        m_Child->Clear();
        modules.initial.startLifetime.Reset(kMinMaxCurveScalar, row.lifetime);
        own.drivenByParent = row.driven;
        m_Child->GetState().updateContext = &own;
        parent.accumulatedTime = row.accumulated;
        size_t count = m_Parent->GetParticles().GetParticleCount();
        TriggerDeathSubEmitters(m_Context, m_Parent->GetParticles(), 0, count);
        m_Child->GetState().updateContext = nullptr;
        const ParticleSystemParticles& c = m_Child->GetParticles();
        ASSERT_EQ(c.GetParticleCount(), row.count);
        if (row.count == 0)
            continue;
        EXPECT_NEAR(c.agePercent[0] * 0.01f / c.inverseStartLifetime[0], row.lived, 1e-6f);
        EXPECT_NEAR(c.position.z[0], 2.0f * row.lived, 1e-6f);
        EXPECT_EQ(c.position.y[0], 2.0f);
    }
}

TEST_F(ParticleSubEmitterEmissionTest, ASimulatedParentsDeathChildrenLiveOutItsTimeAndEmitTheirOwnBirthChildren)
{
    // A parent of one particle at rest that dies at 0.1 s, a death child leaving at 1 m/s along +Z
    // with a birth grandchild of 50 a second. Simulating the parent for 0.5 s in fixed steps of
    // 0.02 s updates neither of the others: the child must live out the parent's 0.4 s, emitting
    // as it goes. One call from the start: it must begin early enough for the child's life after
    // the parent's, not only the parent's own, or the parent's burst would be skipped.
    GameObject* holders[3] = {&CreateGameObject("parent", {"Transform", "ParticleSystem"}),
        &CreateGameObject("child", {"Transform", "ParticleSystem"}), &CreateGameObject("grandchild", {"Transform", "ParticleSystem"})};
    // Gone however the checks end, so that a failure here leaves no objects to the tests after it.
    struct Holders
    {
        GameObject** objects;
        ~Holders()
        {
            for (int i = 0; i < 3; ++i)
                DestroyGameObject(*objects[i]);
        }
    } destroyAtEnd{holders};
    ParticleSystem* systems[3];
    for (size_t i = 0; i < 3; ++i)
    {
        systems[i] = static_cast<ParticleSystem*>(FindComponentOfType(*holders[i], *ParticleSystem::GetClassTypeRecord()));
        ParticleSystemModules& modules = systems[i]->GetModules();
        modules.shape.SetEnabled(false);
        modules.emission.rateOverTime.Reset(kMinMaxCurveScalar, 0.0f);
        modules.emission.burstCount = 1;
        modules.emission.bursts[0].time = 0.0f;
        modules.emission.bursts[0].countCurve.Reset(kMinMaxCurveScalar, 1.0f);
        modules.emission.SetEnabled(i == 0);
        modules.initial.startSpeed.Reset(kMinMaxCurveScalar, i == 1 ? 1.0f : 0.0f);
    }
    ParticleSystem& parent = *systems[0];
    parent.GetReadOnlyState().looping = false;
    parent.GetModules().initial.startLifetime.Reset(kMinMaxCurveScalar, 0.1f);
    parent.GetModules().sub.SetEnabled(true);
    parent.GetModules().sub.subEmitters.push_back(ParticleSubEmitterEntry{systems[1]->GetInstanceID(), kSubEmitterDeath, 0});
    ParticleSystemModules& child = systems[1]->GetModules();
    child.sub.SetEnabled(true);
    child.sub.subEmitters.push_back(ParticleSubEmitterEntry{systems[2]->GetInstanceID(), kSubEmitterBirth, 0});
    systems[2]->GetModules().emission.rateOverTime.Reset(kMinMaxCurveScalar, 50.0f);

    parent.Simulate(0.5f, true, true);
    EXPECT_EQ(parent.GetParticles().GetParticleCount(), 0u);
    const ParticleSystemParticles& c = systems[1]->GetParticles();
    ASSERT_EQ(c.GetParticleCount(), 1u);
    // The parent dies in the step that ends at 0.1 s or the next one; the time left is counted
    // down in single precision, so a last whole step may be lost to rounding.
    const float lived = c.agePercent[0] * 0.01f / c.inverseStartLifetime[0];
    EXPECT_GE(lived, 0.319f);
    EXPECT_LE(lived, 0.401f);
    EXPECT_NEAR(c.position.z[0], lived, 1e-5f);
    const size_t grandchildren = systems[2]->GetParticles().GetParticleCount();
    EXPECT_GE(float(grandchildren), 50.0f * lived - 1.0f);
    EXPECT_LE(float(grandchildren), 50.0f * lived + 1.0f);
    // The grandchildren, born along the child's path, live out what is left of the time too: the
    // first of them nearly all of the child's.
    const ParticleSystemParticles& g = systems[2]->GetParticles();
    float oldest = 0.0f;
    for (size_t i = 0; i < grandchildren; ++i)
    {
        EXPECT_LE(g.position.z[i], c.position.z[0] + 1e-5f) << "along the child's path " << i;
        oldest = std::fmax(oldest, g.agePercent[i] * 0.01f / g.inverseStartLifetime[i]);
    }
    EXPECT_GE(oldest, lived - 0.041f);
    EXPECT_LE(oldest, lived + 1e-5f);
}

TEST_F(ParticleSubEmitterEmissionTest, ChildrenLeaveAlongTheParentsFlightWithTheStartValuesOfTheParentsMoment)
{
    // The child's start speed rises from 0 to 10 over the normalised time and its clock stands at
    // 0.8 of its cycle; the parent asks for the values at `moment`. With no shape the children
    // leave along the emission matrix's forward: the parent's direction, after the child's local
    // rotation.
    struct Row
    {
        const char* name;
        Vector3f parentVelocity;
        bool turned; // the child's local rotation: 90 degrees about +Y
        bool local;  // the child simulates in its own space, turned -90 degrees about +Z
        float moment;
        Vector3f velocity;
    };
    const Row rows[] = {
        {"along +X", Vector3f(3.0f, 0.0f, 0.0f), false, false, 0.25f, Vector3f(2.5f, 0.0f, 0.0f)},
        {"along -Y", Vector3f(0.0f, -4.0f, 0.0f), false, false, 0.5f, Vector3f(0.0f, -5.0f, 0.0f)},
        {"along +Z, up turned to +Y", Vector3f(0.0f, 0.0f, 7.0f), false, false, 1.0f, Vector3f(0.0f, 0.0f, 10.0f)},
        {"at rest: unturned", Vector3f(), false, false, 0.1f, Vector3f(0.0f, 0.0f, 1.0f)},
        // Looking along +X with up +Z, the right is +Y; the child's rotation turns its +Z into +X,
        // the right.
        {"along +X, the child turned", Vector3f(3.0f, 0.0f, 0.0f), true, false, 0.25f, Vector3f(0.0f, 2.5f, 0.0f)},
        {"along +X, in the child's turned space", Vector3f(3.0f, 0.0f, 0.0f), false, true, 0.25f, Vector3f(0.0f, 2.5f, 0.0f)},
    };
    ParticleSystemModules& modules = m_Child->GetModules();
    modules.initial.startSpeed.Reset(kMinMaxCurveCurve, 10.0f);
    ParticleSystemState& state = m_Child->GetState();
    state.time = 4.0f;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        m_Child->Clear();
        state.time = 4.0f;
        state.rotation.SetIdentity();
        if (row.turned)
            state.rotation = AxisAngleToMatrix(Vector3f(0.0f, 1.0f, 0.0f), 1.5707964f);
        state.localToWorld.SetIdentity();
        state.worldToLocal.SetIdentity();
        m_Child->GetReadOnlyState().moveWithTransform = row.local ? kParticleSimulationLocal : kParticleSimulationWorld;
        if (row.local)
        {
            state.localToWorld.SetTR(Vector3f(1.0f, 0.0f, 0.0f), AxisAngleToQuaternion(Vector3f(0.0f, 0.0f, 1.0f), -1.5707964f));
            ASSERT_TRUE(state.localToWorld.InvertAffine(state.worldToLocal));
        }
        ParticleEmissionState emission;
        SubEmitterEmitParams params;
        params.emissionState = &emission;
        params.position = Vector3f(1.0f, 2.0f, 3.0f);
        params.velocity = row.parentVelocity;
        params.emitCount = 1;
        params.stepLength = 1e-4f;
        params.stepPosition = row.moment;
        EmitSubEmitterParticles(*m_Child, params);
        const ParticleSystemParticles& p = m_Child->GetParticles();
        ASSERT_EQ(p.GetParticleCount(), 1u);
        EXPECT_NEAR(p.velocity.x[0], row.velocity.x, 1e-5f);
        EXPECT_NEAR(p.velocity.y[0], row.velocity.y, 1e-5f);
        EXPECT_NEAR(p.velocity.z[0], row.velocity.z, 1e-5f);
        const Vector3f place = row.local ? Vector3f(-2.0f, 0.0f, 3.0f) : Vector3f(1.0f, 2.0f, 3.0f);
        EXPECT_NEAR(p.position.x[0], place.x, 1e-5f);
        EXPECT_NEAR(p.position.y[0], place.y, 1e-5f);
        EXPECT_NEAR(p.position.z[0], place.z, 1e-5f);
    }
}

TEST_F(ParticleSubEmitterEmissionTest, AnInheritedAxisOfRotationStaysAndTheShapeChoosesOneOnlyWhereNoneCame)
{
    ParticleSystemModules& modules = m_Child->GetModules();
    modules.shape.SetEnabled(true);
    modules.shape.type = ShapeModule::kShapeSphere;
    m_Child->GetParticles().EnableRotationAxis();
    struct Row
    {
        const char* name;
        Vector3f inherited;
        bool kept;
    };
    const Row rows[] = {
        {"inherited", Vector3f(1.0f, 0.0f, 0.0f), true},
        {"none inherited: the shape's", Vector3f(), false},
        {"too short to count: the shape's", Vector3f(0.003f, 0.0f, 0.0f), false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        m_Child->Clear();
        ParticleEmissionState emission;
        SubEmitterEmitParams params;
        params.emissionState = &emission;
        params.axisOfRotation = row.inherited;
        params.emitCount = 4;
        params.stepLength = 1e-4f;
        EmitSubEmitterParticles(*m_Child, params);
        const ParticleSystemParticles& p = m_Child->GetParticles();
        ASSERT_EQ(p.GetParticleCount(), 4u);
        for (size_t i = 0; i < 4; ++i)
        {
            const Vector3f axis(p.rotationAxis.x[i], p.rotationAxis.y[i], p.rotationAxis.z[i]);
            if (row.kept)
            {
                EXPECT_EQ(axis.x, 1.0f) << i;
                EXPECT_EQ(axis.y, 0.0f) << i;
                EXPECT_EQ(axis.z, 0.0f) << i;
            }
            else
            {
                EXPECT_NEAR(Magnitude(axis), 1.0f, 1e-4f) << i;
                EXPECT_FALSE(axis.x == 0.0f && axis.y == 0.0f && axis.z == 1.0f) << "the main module's default axis " << i;
            }
        }
    }
}

TEST_F(ParticleSubEmitterEmissionTest, NewChildrenEmitTheirOwnBirthChildrenOverTheShareOfTheParentsStepTheyLived)
{
    // A rate child born half of the parent's step of 0.2 s ago has lived 0.1 s: its own birth
    // child of 100 a second makes 10 over it, from the child's context.
    ParticleSystem* grandchild = NewSystem();
    grandchild->GetModules().shape.SetEnabled(false);
    grandchild->GetModules().emission.rateOverTime.Reset(kMinMaxCurveScalar, 100.0f);
    grandchild->GetModules().emission.burstCount = 0;
    m_Child->GetModules().sub.SetEnabled(true);
    ParticleUpdateTarget target{grandchild, kSubEmitterBirth, 0};
    ParticleSystemUpdateContext own;
    own.system = m_Child;
    own.targets = &target;
    own.targetCount = 1;
    own.birthCount = 1;
    m_Child->GetState().updateContext = &own;
    ParticleEmissionState emission;
    emission.accumulator = 0.5f;
    emission.particleSpacing = 1.0f;
    SubEmitterEmitParams params;
    params.emissionState = &emission;
    params.emitCount = 1;
    params.rateCount = 1;
    params.stepLength = 0.2f;
    EmitSubEmitterParticles(*m_Child, params);
    m_Child->GetState().updateContext = nullptr;
    ASSERT_EQ(m_Child->GetParticles().GetParticleCount(), 1u);
    EXPECT_NEAR(m_Child->GetParticles().agePercent[0], 0.1f * 100.0f / 5.0f, 1e-4f);
    const size_t made = grandchild->GetParticles().GetParticleCount();
    EXPECT_GE(made, 9u);
    EXPECT_LE(made, 11u);
}

TEST_F(ParticleSubEmitterEmissionTest, ChildrenCarryLightsByTheChildsOwnRatio)
{
    LightsModule& lights = m_Child->GetModules().lights;
    lights.SetEnabled(true);
    lights.ratio = 1.0f;
    m_Child->GetParticles().EnableLightFlags();
    ParticleSystemParticles& parent = m_Parent->GetParticles();
    size_t count = parent.GetParticleCount();
    TriggerDeathSubEmitters(m_Context, parent, 3, count);
    TriggerDeathSubEmitters(m_Context, parent, 0, count);
    const ParticleSystemParticles& child = m_Child->GetParticles();
    ASSERT_EQ(child.GetParticleCount(), 2u);
    EXPECT_TRUE(child.lightFlags.Test(0));
    EXPECT_TRUE(child.lightFlags.Test(1));
}

TEST_F(ParticleSubEmitterEmissionTest, EachBirthChildsRandomRateDrawsFromTheParentsSeedAndTheSystemsEmissionWord)
{
    m_Target.type = kSubEmitterBirth;
    m_Context.deathCount = 0;
    m_Context.birthCount = 1;
    EmissionModule& emission = m_Child->GetModules().emission;
    emission.burstCount = 0;
    // A rate drawn between 0 and 400 a second: over a quarter of a second each parent's draw shows
    // as a count between 0 and 100.
    emission.rateOverTime.Reset(kMinMaxCurveTwoScalars, 400.0f);
    emission.rateOverTime.SetMinScalar(0.0f);
    ParticleSystemParticles& parents = m_Parent->GetParticles();
    parents.SetEmissionAccumulatorCount(1);
    for (size_t i = 0; i < 4; ++i)
        parents.agePercent[i] = 50.0f;
    const float steps[4] = {0.25f, 0.25f, 0.25f, 0.25f};
    ParticleSystemParticles& children = m_Child->GetParticles();
    ParticleRandom& systemRandom = m_Parent->GetState().emissionState.random;
    const RandState base = systemRandom.GetState();

    // The children of each parent (each is born at its parent's x) for the system's generator with
    // `x` as its first word and the other words unchanged.
    const auto childrenPerParent = [&](uint32_t x) {
        children.Resize(0);
        for (size_t i = 0; i < 4; ++i)
            parents.emissionAccumulator[0][i] = 0.0f;
        systemRandom.SetState(RandState{x, base.y, base.z, base.w});
        EmitBirthSubEmitters(m_Context, parents, 0, 4, steps);
        std::vector<int> counts(4, 0);
        for (size_t c = 0; c < children.GetParticleCount(); ++c)
            ++counts[size_t(children.position.x[c])];
        return counts;
    };
    const std::vector<int> first = childrenPerParent(0x12345678u);
    EXPECT_EQ(childrenPerParent(0x12345678u), first) << "the same seeds draw the same children";
    EXPECT_NE(childrenPerParent(0x9ABCDEF1u), first) << "the system's emission word plays no role in the children's seeds";
    systemRandom.SetState(base);
}
