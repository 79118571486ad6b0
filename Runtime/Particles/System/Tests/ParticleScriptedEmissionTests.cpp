#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Particles/Manager/ParticleSystemManager.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Storage/ParticleRecord.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"
#include "Runtime/Particles/System/ParticleSystemState.h"
#include "Runtime/Particles/System/Tests/ParticleSystemSceneTest.h"

namespace
{
class ParticleScriptedEmissionTest : public ParticleSystemSceneTest
{
protected:
    ParticleSystem& AddSystem(const char* name) { return SystemOf(Node(name, true)); }

    static ParticleRecord Record(float remaining, float start)
    {
        ParticleRecord record{};
        record.size[0] = record.size[1] = record.size[2] = 1.0f;
        record.remainingLifetime = remaining;
        record.startLifetime = start;
        record.color = 0xffffffffu;
        return record;
    }
};
} // namespace

TEST_F(ParticleScriptedEmissionTest, EmitMakesParticlesAtTheEmittersPoseOfThisMomentAndWakesTheSystem)
{
    ParticleSystem& system = AddSystem("system");
    system.GetReadOnlyState().moveWithTransform = kParticleSimulationWorld;
    ParticleSystemState& state = system.GetState();
    const Vector3f seen = state.localToWorld.GetPosition();

    for (int32_t count : {0, -3})
    {
        system.Emit(count);
        EXPECT_EQ(system.GetParticles().GetParticleCount(), 0u) << count;
        EXPECT_TRUE(system.IsStopped()) << count;
        EXPECT_EQ(system.GetLiveIndex(), -1) << count;
    }

    system.GetGameObjectPtr()->GetTransform()->SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    system.Emit(5);
    const ParticleSystemParticles& particles = system.GetParticles();
    ASSERT_EQ(particles.GetParticleCount(), 5u);
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_FLOAT_EQ(particles.position.x[i], 1.0f) << i;
        EXPECT_FLOAT_EQ(particles.position.y[i], 2.0f) << i;
        EXPECT_FLOAT_EQ(particles.position.z[i], 3.0f) << i;
        EXPECT_FLOAT_EQ(particles.agePercent[i], 0.0f) << i;
    }
    EXPECT_EQ(state.playState, kParticlePlaying);
    EXPECT_TRUE(state.stopEmitting) << "the system simulates what scripts emit but does not emit by itself";
    EXPECT_GE(system.GetLiveIndex(), 0);
    EXPECT_FALSE(state.scriptModified) << "particles made as the system's own emission makes them";
    // The next update measures the emitter's velocity from the pose it saw before.
    EXPECT_EQ(state.localToWorld.GetPosition(), seen);
}

TEST_F(ParticleScriptedEmissionTest, AnInactiveSystemStoresWhatIsEmittedButIsNotWoken)
{
    ParticleSystem& system = AddSystem("system");
    system.GetGameObjectPtr()->SetActive(false);
    system.Emit(3);
    system.EmitParticle(Record(1.0f, 1.0f));
    EXPECT_EQ(system.GetParticles().GetParticleCount(), 4u);
    EXPECT_TRUE(system.IsStopped());
    EXPECT_EQ(system.GetLiveIndex(), -1);
}

TEST_F(ParticleScriptedEmissionTest, ASingleParticleLivesAtMostItsStartLifetimeAndNeedsLifetimeLeft)
{
    ParticleSystem& system = AddSystem("system");
    ParticleSystemState& state = system.GetState();

    system.EmitParticle(Record(0.0f, 2.0f));
    EXPECT_EQ(system.GetParticles().GetParticleCount(), 0u);
    EXPECT_TRUE(state.scriptModified) << "set even when nothing came of it";
    EXPECT_TRUE(system.IsStopped());

    ParticleRecord record = Record(5.0f, 2.0f);
    record.position[0] = 4.0f;
    system.EmitParticle(record);
    ParticleSystemParticles& particles = system.GetParticles();
    ASSERT_EQ(particles.GetParticleCount(), 1u);
    EXPECT_FLOAT_EQ(particles.agePercent[0], 0.0f) << "5 s left of a 2 s life is clamped to 2 s";
    EXPECT_FLOAT_EQ(1.0f / particles.inverseStartLifetime[0], 2.0f);
    EXPECT_TRUE(system.IsPlaying());
    // The four-wide passes read the slots up to the next multiple of four.
    for (size_t i = 1; i < 4; ++i)
        EXPECT_FLOAT_EQ(particles.position.x.data()[i], 4.0f) << i;

    system.EmitParticle(Record(1.0f, 4.0f));
    ASSERT_EQ(particles.GetParticleCount(), 2u);
    EXPECT_FLOAT_EQ(particles.agePercent[1], 75.0f);
    EXPECT_FLOAT_EQ(particles.position.x[0], 4.0f) << "the first particle stays where it was";
}

TEST_F(ParticleScriptedEmissionTest, ScriptedThreeDimensionalValuesSwitchOnTheirGroups)
{
    struct Case
    {
        const char* name;
        ParticleRecord record;
        bool rotation3D;
        bool size3D;
        bool angularVelocity;
    };
    std::vector<Case> cases;
    cases.push_back({"plain", Record(1.0f, 1.0f), false, false, false});
    cases.push_back({"turned about x", Record(1.0f, 1.0f), true, false, false});
    cases.back().record.rotation[0] = 0.5f;
    cases.push_back({"spinning about z", Record(1.0f, 1.0f), false, false, true});
    cases.back().record.angularVelocity[2] = 1.0f;
    cases.push_back({"spinning about y", Record(1.0f, 1.0f), true, false, true});
    cases.back().record.angularVelocity[1] = 1.0f;
    cases.push_back({"stretched", Record(1.0f, 1.0f), false, true, false});
    cases.back().record.size[2] = 3.0f;

    for (const Case& c : cases)
    {
        ParticleSystem& system = AddSystem(c.name);
        for (int32_t way = 0; way < 2; ++way)
        {
            if (way == 0)
                system.EmitParticle(c.record);
            else
                system.SetParticles(&c.record, 1);
            const ParticleSystemParticles& particles = system.GetParticles();
            const ParticleSystemState& state = system.GetState();
            EXPECT_EQ(state.scripted3DRotation, c.rotation3D) << c.name << way;
            EXPECT_EQ(particles.UsesRotation3D(), c.rotation3D) << c.name << way;
            EXPECT_EQ(state.scriptedNonUniformSize, c.size3D) << c.name << way;
            EXPECT_EQ(particles.UsesSize3D(), c.size3D) << c.name << way;
            EXPECT_EQ(particles.UsesAngularVelocity(), c.angularVelocity) << c.name << way;
            EXPECT_FLOAT_EQ(state.maxSize, c.size3D ? 3.0f : 1.0f) << c.name << way;
        }
    }
}

TEST_F(ParticleScriptedEmissionTest, EmissionKeepsOnlyTheRoomTheParticleLimitLeaves)
{
    ParticleSystem& system = AddSystem("system");
    system.GetModules().initial.maxNumParticles = 3;
    system.Emit(10);
    EXPECT_EQ(system.GetParticles().GetParticleCount(), 3u);
    system.EmitParticle(Record(1.0f, 1.0f));
    EXPECT_EQ(system.GetParticles().GetParticleCount(), 3u);
    system.Emit(1);
    EXPECT_EQ(system.GetParticles().GetParticleCount(), 3u);
}

TEST_F(ParticleScriptedEmissionTest, SetParticlesReplacesTheStoreAndRemovesTheDeadAtOnce)
{
    ParticleSystem& system = AddSystem("system");
    system.Emit(6);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<ParticleRecord> records;
    for (float remaining : {1.5f, -1.0f, 2.0f, nan, 0.5f, 1.0f})
    {
        records.push_back(Record(remaining, 2.0f));
        records.back().position[0] = remaining;
    }
    records[5].startLifetime = nan;

    system.SetParticles(records.data(), int32_t(records.size()));
    const ParticleSystemParticles& particles = system.GetParticles();
    EXPECT_TRUE(system.GetState().scriptModified);
    ASSERT_EQ(particles.GetParticleCount(), 3u) << "a past lifetime and no number for an age or a lifetime die";
    std::vector<float> kept;
    for (size_t i = 0; i < particles.GetParticleCount(); ++i)
    {
        kept.push_back(particles.position.x[i]);
        EXPECT_LE(particles.agePercent[i], 100.0f);
    }
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<float>{0.5f, 1.5f, 2.0f}));
    EXPECT_GE(particles.GetCapacity(), 6u);
    EXPECT_EQ(particles.GetCapacity() % 32u, 0u);
    EXPECT_TRUE(particles.UsesRotationAxis());
    EXPECT_EQ(particles.GetEmissionAccumulatorCount(), 2);

    system.SetParticles(records.data(), -1);
    EXPECT_EQ(particles.GetParticleCount(), 0u);
    system.SetParticles(nullptr, 4);
    EXPECT_EQ(particles.GetParticleCount(), 0u);
}
