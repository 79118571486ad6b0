/*
 * Checks the removal of dead particles and the start velocity directly on a storage and a modules
 * block, without a particle system around them. Each test fills the store with known ages, calls
 * one pass and reads the arrays back. Because a particle's x position is its original index, the
 * survivors can be named even after removal has moved them to other places.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Simulation/ParticlePasses.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"

namespace
{
// A modules block and a storage of particles numbered by their x position, leaving along +z.
class ParticlePassesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Modules = std::make_unique<ParticleSystemModules>();
        m_Particles = ParticleSystemParticles::Create(kMemParticles);
    }
    // The store is held by a plain pointer from Create, so it has to be given back by hand, unlike
    // the modules.
    void TearDown() override { m_Particles->Release(); }

    // Can be called again within a test to start over with a new count. It writes only the arrays
    // below: optional groups stay enabled and keep their old contents.
    void Fill(const std::vector<float>& ages)
    {
        ParticleSystemParticles& p = *m_Particles;
        p.ReserveForCount(ages.size());
        p.Resize(ages.size());
        for (size_t i = 0; i < ages.size(); ++i)
        {
            p.agePercent[i] = ages[i];
            p.position.x[i] = float(i);
            p.velocity.x[i] = p.velocity.y[i] = 0.0f;
            // A unit direction along z, so that after a start speed is applied the z velocity is
            // that speed.
            p.velocity.z[i] = 1.0f;
            // A different seed for each particle, so that their random draws can differ.
            p.randomSeed[i] = uint32_t(1000 + i);
        }
    }
    // Sorted because a removal may move a later particle into the freed place, which makes the
    // storage order no part of what is tested.
    std::vector<float> Survivors() const
    {
        std::vector<float> left(m_Particles->position.x.begin(), m_Particles->position.x.begin() + m_Particles->GetParticleCount());
        std::sort(left.begin(), left.end());
        return left;
    }

    std::unique_ptr<ParticleSystemModules> m_Modules;
    ParticleSystemParticles* m_Particles = nullptr;
};
} // namespace

TEST_F(ParticlePassesTest, ParticlesPastTheirWholeLifeAreRemovedAndTheRestKept)
{
    // 100.0 stays, 100.01 goes; so do NaN ages and dead particles moved into a freed place.
    Fill({50.0f, 100.0f, 100.01f, NAN, 120.0f, 10.0f, 101.0f, 130.0f, 99.0f});
    uint64_t killed = 10;
    KillDeadParticles(*m_Particles, 0, false, &killed);
    EXPECT_EQ(Survivors(), (std::vector<float>{0.0f, 1.0f, 5.0f, 8.0f}));
    // Five particles die (2, 3, 4, 6 and 7), which takes the counter from 10 to 5.
    EXPECT_EQ(killed, 5u);

    // From a first index on only.
    Fill({200.0f, 200.0f, 50.0f, 200.0f});
    // Particles 0 and 1 are past their life too but lie before the first index, so only particle 3
    // goes.
    KillDeadParticles(*m_Particles, 2);
    EXPECT_EQ(Survivors(), (std::vector<float>{0.0f, 1.0f, 2.0f}));
}

TEST_F(ParticlePassesTest, ADeadParticleWithTrailPointsLeftStaysWhileTrailsAreKept)
{
    Fill({150.0f, 150.0f, 20.0f});
    m_Particles->EnableTrailRings();
    // Particles 0 and 1 are equally dead, but only 1 gets trail points. Keeping trails therefore
    // removes 0 and spares 1, and the call without keeping removes 1 despite its points.
    m_Particles->trailPositions.SetRing(1, 1, 0, 2);
    KillDeadParticles(*m_Particles, 0, true);
    EXPECT_EQ(Survivors(), (std::vector<float>{1.0f, 2.0f}));
    KillDeadParticles(*m_Particles, 0, false);
    EXPECT_EQ(Survivors(), (std::vector<float>{2.0f}));
}

TEST_F(ParticlePassesTest, TheStartSpeedIsEachParticlesOwnDrawInItsRange)
{
    m_Modules->initial.startSpeed.Reset(kMinMaxCurveTwoScalars, 4.0f);
    m_Modules->initial.startSpeed.SetMinScalar(2.0f);
    Fill(std::vector<float>(64, 0.0f));
    // Two particles with one seed show that the draw depends on the seed and not on the index.
    m_Particles->randomSeed[1] = m_Particles->randomSeed[0];
    ApplyParticleStartVelocity(*m_Particles, *m_Modules, 0, Vector3f(), 0.0f, true, false);
    bool differ = false;
    for (size_t i = 0; i < 64; ++i)
    {
        EXPECT_GE(m_Particles->velocity.z[i], 2.0f) << i;
        EXPECT_LT(m_Particles->velocity.z[i], 4.0f) << i;
        // Guards against a pass that gives every particle the same speed, which the range checks
        // alone would accept.
        differ = differ || m_Particles->velocity.z[i] != m_Particles->velocity.z[0];
    }
    EXPECT_EQ(m_Particles->velocity.z[1], m_Particles->velocity.z[0]) << "the same seed, the same speed";
    EXPECT_TRUE(differ);
}

TEST_F(ParticlePassesTest, AConstantInheritMultiplierAddsAtBirthAndACurveStoresTheVelocity)
{
    InheritVelocityModule& inherit = m_Modules->inheritVelocity;
    inherit.SetEnabled(true);
    inherit.curve.Reset(kMinMaxCurveScalar, 0.5f);
    Fill({0.0f, 0.0f, 0.0f});
    // Starts at index 1, so particle 0 keeps its zero velocity, while the others gain 2 x 0.5 = 1
    // along x. Nothing is stored for later.
    ApplyParticleStartVelocity(*m_Particles, *m_Modules, 1, Vector3f(2.0f, 0.0f, 0.0f), 0.0f, false, true);
    EXPECT_EQ(m_Particles->velocity.x[0], 0.0f) << "before the new range";
    EXPECT_EQ(m_Particles->velocity.x[1], 1.0f);
    EXPECT_FALSE(m_Particles->UsesInheritedVelocity());

    inherit.curve.Reset(kMinMaxCurveCurve, 1.0f);
    Fill({0.0f, 0.0f, 0.0f});
    ApplyParticleStartVelocity(*m_Particles, *m_Modules, 0, Vector3f(2.0f, 0.0f, 0.0f), 0.0f, false, true);
    EXPECT_EQ(m_Particles->velocity.x[2], 0.0f);
    ASSERT_TRUE(m_Particles->UsesInheritedVelocity());
    // The emitter's velocity is stored unscaled, and the particle's own velocity stays 0, since
    // the curve is applied later in its life.
    EXPECT_EQ(m_Particles->inheritedVelocity.x[2], 2.0f);

    // The current mode inherits over the life, not at birth.
    inherit.mode = 1;
    Fill({0.0f});
    // Fill does not reset this array, so the 2 stored by the previous pass could still be there
    // and has to be cleared for the check to mean anything.
    m_Particles->inheritedVelocity.x[0] = 0.0f;
    ApplyParticleStartVelocity(*m_Particles, *m_Modules, 0, Vector3f(2.0f, 0.0f, 0.0f), 0.0f, false, true);
    EXPECT_EQ(m_Particles->inheritedVelocity.x[0], 0.0f);
}
