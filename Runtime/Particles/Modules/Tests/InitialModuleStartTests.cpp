/*
 * Emits small batches through the module's InitializeEmittedParticles and checks what lands in the
 * particle storage: ages, lifetimes, positions, velocities, sizes, rotations, colours and seeds.
 * The fixture builds a fresh module and storage for each test. A test adjusts the module,
 * describes an emission with Batch and passes it to Emit, whose result tells how many slots were
 * filled from slot 0 on. The module's random state has a fixed seed, so a test can replay its
 * draws.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Runtime/Particles/Modules/InitialModule.h"
#include "Runtime/Particles/Random/ParticleRandom.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"

namespace
{
// A module with a lifetime of 1 s, seeded with 7, over a storage of eight slots.
class InitialModuleStartTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Module = std::make_unique<InitialModule>();
        m_Module->startLifetime.Reset(kMinMaxCurveScalar, 1.0f);
        SeedRandom4(m_Module->random, 7);
        m_Particles = ParticleSystemParticles::Create(kMemParticles);
        m_Particles->ReserveForCount(8);
        m_Particles->Resize(8);
    }
    // The storage comes from Create and is held by a raw pointer, so it has to be given back here;
    // the module frees itself through its unique_ptr.
    void TearDown() override { m_Particles->Release(); }

    // Starts writing at slot 0 on each call, so a second call in one test would write over the
    // first batch. The default emitter is a temporary that lives only until the call expression
    // ends.
    size_t Emit(const ParticleEmissionBatch& batch, const Matrix4x4f& emitter = Matrix4x4f().SetIdentity())
    {
        size_t next = 0;
        m_Module->InitializeEmittedParticles(m_Settings, *m_Particles, emitter, Vector3f(), batch, next);
        return next;
    }

    std::unique_ptr<InitialModule> m_Module;
    ParticleSystemParticles* m_Particles = nullptr;
    ParticleSystemReadOnlyState m_Settings;
};

// The k-th particle has been alive for elapsed + k × spacing seconds. With the defaults, all of
// them share the same elapsed time.
ParticleEmissionBatch Batch(int32_t count, float elapsed, float spacing = 0.0f, uint64_t spaced = 0)
{
    ParticleEmissionBatch batch;
    batch.particleCount = count;
    batch.elapsed = elapsed;
    batch.spacing = spacing;
    batch.spacedCount = spaced;
    return batch;
}
} // namespace

// Particles 4 and 5 have ages 0.5 s and 0 s of a 1 s lifetime, hence 50 and 0 percent. They land
// in slots 0 and 1 because the dropped block of four does not advance the write position.
TEST_F(InitialModuleStartTest, ABlockDeadOnArrivalIsDroppedAndTheRestEmitted)
{
    // Remaining lifetimes 1 - 2.5 + 0.5 k: the first four are dead, particles 4 and 5 live.
    const size_t next = Emit(Batch(6, 2.5f, -0.5f, 6));
    EXPECT_EQ(next, 2u);
    EXPECT_FLOAT_EQ(m_Particles->agePercent[0], 50.0f);
    EXPECT_FLOAT_EQ(m_Particles->agePercent[1], 0.0f);
    EXPECT_FLOAT_EQ(m_Particles->inverseStartLifetime[0], 1.0f);
}

// Two of the four are still alive, so the block stays whole and the dead ones are stored with an
// age of 100 percent or more instead of being removed here.
TEST_F(InitialModuleStartTest, ABlockWithSomeDeadParticlesIsEmittedWhole)
{
    // Remaining lifetimes 0.5, 0.25, 0 and -0.25.
    EXPECT_EQ(Emit(Batch(4, 0.5f, 0.25f, 4)), 4u);
    EXPECT_FLOAT_EQ(m_Particles->agePercent[0], 50.0f);
    EXPECT_FLOAT_EQ(m_Particles->agePercent[1], 75.0f);
    EXPECT_GE(m_Particles->agePercent[2], 100.0f);
    EXPECT_GE(m_Particles->agePercent[3], 100.0f);
}

TEST_F(InitialModuleStartTest, ParticlesStartAtTheEmitterAlongItsUnitForwardWithTheirSettings)
{
    m_Module->startSize.Reset(kMinMaxCurveScalar, 2.0f);
    m_Module->startRotation.Reset(kMinMaxCurveScalar, 0.5f);
    m_Module->startColor.Reset(kMinMaxGradientColor);
    m_Module->startColor.SetMaxColor(ColorRGBAf(1.0f, 0.5f, 0.0f, 1.0f));
    m_Particles->EnableSize3D();
    Matrix4x4f emitter;
    // With this scale the matrix's forward column has length 3, so a velocity of 1 along z shows
    // that the direction is normalised first.
    emitter.SetScale(Vector3f(3.0f, 3.0f, 3.0f));
    emitter.SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(Emit(Batch(4, 0.0f), emitter), 4u);
    for (size_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(m_Particles->position.x[i], 1.0f);
        EXPECT_EQ(m_Particles->position.z[i], 3.0f);
        EXPECT_FLOAT_EQ(m_Particles->velocity.z[i], 1.0f) << "the direction has length 1";
        EXPECT_EQ(m_Particles->size.x[i], 2.0f);
        EXPECT_EQ(m_Particles->size.y[i], 2.0f) << "without 3D sizes every axis takes the size";
        EXPECT_EQ(m_Particles->size.z[i], 2.0f);
        EXPECT_EQ(m_Particles->rotation.z[i], 0.5f);
        // Half of 255 is 127.5, which is rounded up to 128.
        EXPECT_EQ(m_Particles->color[i].g, 128);
        EXPECT_EQ(m_Particles->agePercent[i], 0.0f);
    }
    // The seeds are the second draw of the module's lanes.
    Rand4 replay;
    SeedRandom4(replay, 7);
    uint32_t words[4];
    float values[4];
    DrawParticleRandom4(replay, words, values);
    // Overwrites the words of the first draw, so the comparison below sees the second one. An
    // extra draw in the module ahead of the seeds would shift the sequence and fail here.
    DrawParticleRandom4(replay, words, values);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(m_Particles->randomSeed[i], words[i]);
}

TEST_F(InitialModuleStartTest, TheRotationDirectionShareNegatesRotations)
{
    m_Module->startRotation.Reset(kMinMaxCurveScalar, 0.5f);
    // A share of 1 flips every particle whatever its random draw, so the result is exact.
    m_Module->randomizeRotationDirection = 1.0f;
    Emit(Batch(4, 0.0f));
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(m_Particles->rotation.z[i], -0.5f) << i;
}
