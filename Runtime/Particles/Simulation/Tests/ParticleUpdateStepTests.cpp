/*
 * Runs the particle update step on a small hand-filled storage and compares ages, positions,
 * rotations and counts with values that can be worked out on paper. The fixture builds new modules
 * and an empty storage for each test; a stepping test sets its modules, calls Fill, switches on
 * the storage groups it needs and then steps. That order matters, because a group switched on
 * after Fill is sized for the particles already there. The last two tests take no step and check
 * which arrays or sizes a set of modules calls for.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Simulation/ParticleUpdateStep.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystemState.h"

namespace
{
class ParticleUpdateStepTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Modules = std::make_unique<ParticleSystemModules>();
        m_Particles = ParticleSystemParticles::Create(kMemParticles);
    }
    // Create builds the storage inside a block from AllocateMemory, so it is ended by dropping the
    // reference, which runs the destructor and frees the block, and not by delete.
    void TearDown() override { m_Particles->Release(); }

    // Particles of a 1 s life at the given ages, at the origin, moving at (1, 0, 5).
    void Fill(std::initializer_list<float> ages)
    {
        ParticleSystemParticles& p = *m_Particles;
        p.ReserveForCount(ages.size());
        // Resize leaves most values of new slots uninitialised, so the loop below writes the ones
        // these tests depend on.
        p.Resize(ages.size());
        size_t i = 0;
        for (float age : ages)
        {
            p.agePercent[i] = age;
            // An inverse life of 1 makes a step of dt seconds add dt * 100 to the age.
            p.inverseStartLifetime[i] = 1.0f;
            p.position.x[i] = p.position.y[i] = p.position.z[i] = 0.0f;
            p.velocity.x[i] = 0.0f;
            p.velocity.y[i] = 0.0f;
            p.velocity.z[i] = 5.0f;
            // The x speed sits in the module velocity and the z speed in the particle's own, so
            // checking both axes shows that a step applies the two.
            p.moduleVelocity.x[i] = 1.0f;
            p.moduleVelocity.y[i] = p.moduleVelocity.z[i] = 0.0f;
            p.rotation.z[i] = 0.0f;
            ++i;
        }
    }

    std::unique_ptr<ParticleSystemModules> m_Modules;
    ParticleSystemParticles* m_Particles = nullptr;
    ParticleSystemState m_State;
};
} // namespace

TEST_F(ParticleUpdateStepTest, AStepAgesMovesAndRemovesTheParticlesThatDiedInIt)
{
    // The first age becomes 0 + 25 and lives on, while 90 + 25 = 115 passes 100 and is removed.
    Fill({0.0f, 90.0f});
    AgeAndIntegrateParticles(*m_Particles, *m_Modules, 0, 0.25f);
    ASSERT_EQ(m_Particles->GetParticleCount(), 1u) << "the second particle's life ended in the step";
    EXPECT_FLOAT_EQ(m_Particles->agePercent[0], 25.0f);
    EXPECT_FLOAT_EQ(m_Particles->position.x[0], 0.25f);
    EXPECT_FLOAT_EQ(m_Particles->position.z[0], 1.25f);

    // An age that reaches exactly 100 is kept.
    Fill({75.0f});
    AgeAndIntegrateParticles(*m_Particles, *m_Modules, 0, 0.25f);
    EXPECT_EQ(m_Particles->GetParticleCount(), 1u);
    EXPECT_EQ(m_Particles->agePercent[0], 100.0f);
}

TEST_F(ParticleUpdateStepTest, TrailsThatOutliveTheirParticlesKeepThemStillUntilTheTrailIsGone)
{
    m_Modules->trail.SetEnabled(true);
    m_Modules->trail.dieWithParticles = false;
    Fill({99.0f, 10.0f});
    m_Particles->EnableTrailRings();
    // The last argument is 2 here and 0 further down; that change is what lets the dead particle
    // go.
    m_Particles->trailPositions.SetRing(0, 1, 0, 2);
    // The first age would be 99 + 50 = 149 but is held just above 100, which still marks the
    // particle as dead; the second reaches 60 and moves 5 * 0.5 = 2.5.
    AgeAndIntegrateParticles(*m_Particles, *m_Modules, 0, 0.5f);
    ASSERT_EQ(m_Particles->GetParticleCount(), 2u);
    EXPECT_FLOAT_EQ(m_Particles->agePercent[0], 100.00001f);
    EXPECT_EQ(m_Particles->position.z[0], 0.0f) << "a dead particle stands still";
    EXPECT_FLOAT_EQ(m_Particles->position.z[1], 2.5f);

    m_Particles->trailPositions.SetRing(0, 1, 0, 0);
    AgeAndIntegrateParticles(*m_Particles, *m_Modules, 0, 0.1f);
    EXPECT_EQ(m_Particles->GetParticleCount(), 1u);
}

TEST_F(ParticleUpdateStepTest, ParticlesWithAngularVelocityTurn)
{
    Fill({0.0f});
    // Enabled after Fill so that slot 0 exists and is zeroed before its speed is written; 2 * 0.5
    // s then turns it by 1.
    m_Particles->EnableAngularVelocity();
    m_Particles->angularVelocity.z[0] = 2.0f;
    AgeAndIntegrateParticles(*m_Particles, *m_Modules, 0, 0.5f);
    EXPECT_FLOAT_EQ(m_Particles->rotation.z[0], 1.0f);
}

TEST_F(ParticleUpdateStepTest, TheEnabledModulesSwitchOnTheGroupsTheyNeed)
{
    ParticleSystemParticles& p = *m_Particles;
    m_Modules->rotation.SetEnabled(true);
    m_Modules->rotation.separateAxes = true;
    m_Modules->size.SetEnabled(true);
    m_Modules->customData.SetEnabled(true);
    m_Modules->customData.mode[1] = 1;
    m_Modules->lights.SetEnabled(true);
    ParticleRendererNeeds renderer;
    renderer.meshes = true;
    // The storage holds no particles here, so the test looks at the group switches and not at
    // array contents.
    EnsureRequiredParticleArrays(p, *m_Modules, m_State, renderer);
    EXPECT_TRUE(p.UsesAngularVelocity());
    EXPECT_TRUE(p.UsesRotation3D());
    EXPECT_TRUE(p.UsesCurrentSize());
    EXPECT_FALSE(p.UsesSize3D());
    EXPECT_TRUE(p.UsesRotationAxis());
    EXPECT_TRUE(p.UsesLightFlags());
    EXPECT_FALSE(p.UsesCustomData(0));
    EXPECT_TRUE(p.UsesCustomData(1));
    EXPECT_FALSE(p.UsesTrailRings());

    // Without a module asking, 3D rotation goes, unless a script's emission used it.
    m_Modules->rotation.separateAxes = false;
    m_State.scripted3DRotation = true;
    EnsureRequiredParticleArrays(p, *m_Modules, m_State, renderer);
    EXPECT_TRUE(p.UsesRotation3D());
    m_State.scripted3DRotation = false;
    EnsureRequiredParticleArrays(p, *m_Modules, m_State, renderer);
    EXPECT_FALSE(p.UsesRotation3D());
    EXPECT_TRUE(p.UsesAngularVelocity()) << "a group once on stays";
}

TEST_F(ParticleUpdateStepTest, SizesAreNeededInsideAStepOnlyForModulesThatReadThem)
{
    struct Case
    {
        const char* name;
        void (*setUp)(ParticleSystemModules& m);
        bool expected;
    };
    const Case cases[] = {
        {"the defaults", [](ParticleSystemModules&) {}, false},
        {"collisions", [](ParticleSystemModules& m) { m.collision.SetEnabled(true); }, true},
        {"lights sized by particles",
            [](ParticleSystemModules& m) {
                m.lights.SetEnabled(true);
                m.lights.sizeAffectsRange = true;
            },
            true},
        {"lights of a fixed range",
            [](ParticleSystemModules& m) {
                m.lights.SetEnabled(true);
                m.lights.sizeAffectsRange = false;
            },
            false},
        {"drag by size",
            [](ParticleSystemModules& m) {
                m.clampVelocity.SetEnabled(true);
                m.clampVelocity.drag.Reset(kMinMaxCurveScalar, 1.0f);
            },
            true},
        {"sub-emitters inheriting size",
            [](ParticleSystemModules& m) {
                m.sub.SetEnabled(true);
                m.sub.subEmitters.push_back(ParticleSubEmitterEntry{1, 0, 2});
            },
            true},
    };
    for (const Case& c : cases)
    {
        // New modules for each case keep one case's settings from reaching the next.
        ParticleSystemModules modules;
        c.setUp(modules);
        EXPECT_EQ(ParticleSizesNeededEachStep(modules), c.expected) << c.name;
    }
}
