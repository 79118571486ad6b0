#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Particles/Modules/RotationBySpeedModule.h"
#include "Runtime/Particles/Modules/RotationModule.h"
#include "Runtime/Particles/Modules/SizeBySpeedModule.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"

namespace
{
// Particles of start size 2 with current sizes and angular velocities, moving along x at the
// speeds given (half in the own velocity, half in the module velocity).
class ParticleSpeedModuleTest : public testing::Test
{
protected:
    void TearDown() override
    {
        if (m_Particles != nullptr)
            m_Particles->Release();
    }
    ParticleSystemParticles& AtSpeeds(std::initializer_list<float> speeds)
    {
        if (m_Particles != nullptr)
            m_Particles->Release();
        m_Particles = ParticleSystemParticles::Create(kMemParticles);
        m_Particles->EnableCurrentSize();
        m_Particles->EnableAngularVelocity();
        m_Particles->ReserveForCount(speeds.size());
        m_Particles->Resize(speeds.size());
        size_t i = 0;
        for (const float speed : speeds)
        {
            ParticleSystemParticles& p = *m_Particles;
            p.velocity.x[i] = p.moduleVelocity.x[i] = 0.5f * speed;
            p.velocity.y[i] = p.velocity.z[i] = p.moduleVelocity.y[i] = p.moduleVelocity.z[i] = 0.0f;
            p.size.x[i] = 2.0f;
            p.currentSize.x[i] = 3.0f;
            p.angularVelocity.z[i] = 0.0f;
            p.randomSeed[i] = uint32_t(7 + 31 * i);
            p.agePercent[i] = 50.0f;
            ++i;
        }
        return *m_Particles;
    }
    ParticleSystemParticles* m_Particles = nullptr;
};

// A ramp from 0 at time 0 to `top` at time 1.
void Ramp(MinMaxCurve& curve, float top)
{
    curve.Reset(kMinMaxCurveCurve, top);
}
} // namespace

TEST_F(ParticleSpeedModuleTest, SizeBySpeedMapsTheSpeedThroughTheRangeAndADegenerateRangeIsAStep)
{
    const struct
    {
        const char* name;
        Vector2f range;
        float speeds[4];
        float factors[4];
    } rows[] = {
        {"defaults", {0.0f, 1.0f}, {0.0f, 0.5f, 1.0f, 2.0f}, {0.0f, 0.5f, 1.0f, 1.0f}},
        {"below and above the ends", {2.0f, 10.0f}, {1.0f, 2.0f, 6.0f, 12.0f}, {0.0f, 0.0f, 0.5f, 1.0f}},
        // Set by a script or an animation: the ends meet.
        {"degenerate", {1.0f, 1.0f}, {0.0f, 0.999f, 1.0f, 5.0f}, {0.0f, 0.0f, 1.0f, 1.0f}},
        {"reversed", {5.0f, 3.0f}, {3.0f, 4.0f, 5.0f, 6.0f}, {1.0f, 0.5f, 0.0f, 0.0f}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        SizeBySpeedModule m;
        m.range = row.range;
        ParticleSystemParticles& p = AtSpeeds({row.speeds[0], row.speeds[1], row.speeds[2], row.speeds[3]});
        // From the start size without size over lifetime, from the current size after it.
        for (const bool written : {false, true})
        {
            p.currentSize.x[0] = p.currentSize.x[1] = p.currentSize.x[2] = p.currentSize.x[3] = 3.0f;
            m.UpdateCurrentSizes(p, 0, 4, written);
            for (size_t i = 0; i < 4; ++i)
            {
                EXPECT_FALSE(std::isnan(p.currentSize.x[i]));
                EXPECT_NEAR(p.currentSize.x[i], (written ? 3.0f : 2.0f) * row.factors[i], 1e-5f) << i;
            }
        }
    }
    // Loading brings the ends apart.
    SizeBySpeedModule loaded;
    loaded.range = Vector2f(3.0f, 3.0f);
    loaded.CheckConsistency();
    EXPECT_FLOAT_EQ(loaded.range.x, 2.999f);
    loaded.range = Vector2f(5.0f, 1.0f);
    loaded.CheckConsistency();
    EXPECT_FLOAT_EQ(loaded.range.x, 0.999f);
}

TEST_F(ParticleSpeedModuleTest, RotationBySpeedAddsItsRateWithTheRotationOverLifetimeAndADegenerateRangeIsAStep)
{
    const struct
    {
        const char* name;
        Vector2f range;
        float speeds[4];
        float fractions[4];
    } rows[] = {
        {"below and above the ends", {2.0f, 10.0f}, {1.0f, 2.0f, 6.0f, 12.0f}, {0.0f, 0.0f, 0.5f, 1.0f}},
        {"degenerate", {4.0f, 4.0f}, {0.0f, 3.9f, 4.0f, 9.0f}, {0.0f, 0.0f, 1.0f, 1.0f}},
        {"reversed as a script set it", {5.0f, 3.0f}, {3.0f, 4.0f, 5.0f, 6.0f}, {1.0f, 0.5f, 0.0f, 0.0f}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        RotationBySpeedModule m;
        m.range = row.range;
        Ramp(m.curve, 2.0f);
        ParticleSystemParticles& p = AtSpeeds({row.speeds[0], row.speeds[1], row.speeds[2], row.speeds[3]});
        m.Update(p, 0.0f, 0, 4);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_NEAR(p.angularVelocity.z[i], 2.0f * row.fractions[i], 1e-5f) << i;
    }

    // The defaults turn at a quarter of pi a second whatever the speed; the rotation over
    // lifetime adds its own rate; flipping every particle turns them all the other way.
    RotationBySpeedModule bySpeed;
    RotationModule overLifetime;
    overLifetime.curve.Reset(kMinMaxCurveScalar, 1.0f);
    ParticleSystemParticles& p = AtSpeeds({0.0f, 3.0f, 7.0f, 100.0f});
    bySpeed.Update(p, 0.0f, 0, 4);
    overLifetime.Update(p, 0.0f, 0, 4);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(p.angularVelocity.z[i], 0.7853982f + 1.0f);
    for (size_t i = 0; i < 4; ++i)
        p.angularVelocity.z[i] = 0.0f;
    bySpeed.Update(p, 1.0f, 0, 4);
    EXPECT_FLOAT_EQ(p.angularVelocity.z[2], -0.7853982f);
}

TEST_F(ParticleSpeedModuleTest, RotationOverLifetimeKeepsEachParticlesDirectionAndItsIntegralMatchesTheSteps)
{
    // Half the particles flipped, each by its own seed, the same in every update.
    RotationModule m;
    m.curve.Reset(kMinMaxCurveTwoScalars, 1.0f);
    m.curve.SetMinScalar(-1.0f);
    ParticleSystemParticles& p = AtSpeeds({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    m.Update(p, 0.5f, 0, 16);
    float first[16];
    for (size_t i = 0; i < 16; ++i)
    {
        first[i] = p.angularVelocity.z[i];
        EXPECT_LE(std::fabs(first[i]), 1.0f);
        p.angularVelocity.z[i] = 0.0f;
    }
    m.Update(p, 0.5f, 0, 16);
    for (size_t i = 0; i < 16; ++i)
        EXPECT_EQ(p.angularVelocity.z[i], first[i]);

    // A rate over the life on a curve: the closed form equals the sum of small steps.
    RotationModule curved;
    curved.curve.Reset(kMinMaxCurveCurve, 3.0f);
    ParticleSystemParticles& q = AtSpeeds({0, 0, 0, 0});
    const float lifetime = 2.0f;
    for (size_t i = 0; i < 4; ++i)
    {
        q.inverseStartLifetime[i] = 1.0f / lifetime;
        q.agePercent[i] = 0.0f;
        q.rotation.z[i] = 0.0f;
    }
    const int steps = 2000;
    const float dt = 0.75f * lifetime / float(steps);
    double stepped = 0.0;
    for (int s = 0; s < steps; ++s)
    {
        q.angularVelocity.z[0] = 0.0f;
        curved.Update(q, 0.0f, 0, 1);
        stepped += double(q.angularVelocity.z[0]) * dt;
        q.agePercent[0] += 100.0f * dt / lifetime;
    }
    for (size_t i = 0; i < 4; ++i)
        q.agePercent[i] = 75.0f;
    curved.UpdateAnalytic(q, 0.0f);
    // The ramp's integral to 0.75 of the life: 3 × 0.75² / 2 × 2 s.
    EXPECT_NEAR(q.rotation.z[1], 1.6875f, 1e-4f);
    EXPECT_NEAR(stepped, 1.6875, 2e-3);
}
