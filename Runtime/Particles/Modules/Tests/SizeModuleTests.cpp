/*
 * Tests size over lifetime on whole particle storages and the query that gives the current size of
 * a single particle record. The fixture fills a storage with known start sizes and ages, the
 * module writes the current sizes, and Factor divides the two to recover what the curve gave. The
 * last test needs no storage: it switches the two size modules on and off on a module block and
 * follows one record through them.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Modules/SizeModule.h"
#include "Runtime/Particles/Storage/ParticleRecord.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"

namespace
{
// Four particles of start sizes (1, 2, 4) at ages 0, 50, 100 and 25 %, with current sizes.
class SizeModuleTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Particles = ParticleSystemParticles::Create(kMemParticles);
        m_Particles->EnableSize3D();
        m_Particles->EnableCurrentSize();
        m_Particles->ReserveForCount(4);
        m_Particles->Resize(4);
        const float ages[4] = {0.0f, 50.0f, 100.0f, 25.0f};
        for (size_t i = 0; i < 4; ++i)
        {
            m_Particles->agePercent[i] = ages[i];
            // Distinct seeds let the random factor test expect different draws from different
            // particles.
            m_Particles->randomSeed[i] = uint32_t(1000 + 77 * i);
            // The start sizes differ per axis, so a result written from the wrong axis gives a
            // wrong factor.
            m_Particles->size.x[i] = 1.0f;
            m_Particles->size.y[i] = 2.0f;
            m_Particles->size.z[i] = 4.0f;
        }
        m_Module.SetEnabled(true);
    }
    void TearDown() override { m_Particles->Release(); }

    // Undoes the multiplication by the start size, which therefore must not be zero. For particle
    // 1 on the default ramp, y is 2 × 0.5 = 1 and the factor comes back as 0.5.
    float Factor(size_t i, int axis) const
    {
        const ParticleFloat3Arrays& current = m_Particles->currentSize;
        const ParticleFloat3Arrays& start = m_Particles->size;
        return axis == 0 ? current.x[i] / start.x[i] : (axis == 1 ? current.y[i] / start.y[i] : current.z[i] / start.z[i]);
    }

    SizeModule m_Module;
    ParticleSystemParticles* m_Particles = nullptr;
};
} // namespace

TEST_F(SizeModuleTest, TheDefaultRampGrowsEachParticleFromNothingToItsStartSizeOnEveryAxis)
{
    m_Module.UpdateCurrentSizes(*m_Particles, 0, 4);
    const float expected[4] = {0.0f, 0.5f, 1.0f, 0.25f};
    for (size_t i = 0; i < 4; ++i)
    {
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(Factor(i, axis), expected[i], 1e-5f) << i << " axis " << axis;
    }
}

TEST_F(SizeModuleTest, ConstantsScaleNegativeFactorsGiveNothingAndARandomFactorIsKeptForLife)
{
    struct Case
    {
        int16_t mode;
        float minimum;
        float maximum;
    };
    // The two-scalar case has to stay last: the checks after the loop use its curve and the sizes
    // it wrote. In the scalar cases the minimum has no effect, so 2 gives a factor of 2 and -1 is
    // cut to 0.
    for (const Case& c : {Case{kMinMaxCurveScalar, 0.0f, 2.0f}, Case{kMinMaxCurveScalar, 0.0f, -1.0f}, Case{kMinMaxCurveTwoScalars, 1.0f, 3.0f}})
    {
        m_Module.curve.Reset(c.mode, c.maximum);
        m_Module.curve.SetMinScalar(c.minimum);
        m_Module.UpdateCurrentSizes(*m_Particles, 0, 4);
        for (size_t i = 0; i < 4; ++i)
        {
            const float factor = Factor(i, 0);
            if (c.mode == kMinMaxCurveScalar)
                EXPECT_FLOAT_EQ(factor, c.maximum < 0.0f ? 0.0f : c.maximum) << c.maximum;
            else
                EXPECT_TRUE(factor >= 1.0f && factor <= 3.0f) << factor;
            EXPECT_FLOAT_EQ(Factor(i, 1), factor) << "one draw for every axis";
            EXPECT_FLOAT_EQ(Factor(i, 2), factor);
        }
    }
    // The draw comes from the particle's seed, not from its age.
    const float before = Factor(1, 0);
    m_Particles->agePercent[1] = 90.0f;
    // The range is half open, so this updates particle 1 alone, and particle 0 keeps the factor
    // from the loop for the comparison below.
    m_Module.UpdateCurrentSizes(*m_Particles, 1, 2);
    EXPECT_FLOAT_EQ(Factor(1, 0), before);
    EXPECT_NE(Factor(0, 0), Factor(1, 0)) << "particles draw their own factor";
}

TEST_F(SizeModuleTest, SeparateAxesUseTheirOwnCurvesOnlyWhenTheStorageKeeps3DSizes)
{
    m_Module.separateAxes = true;
    m_Module.curve.Reset(kMinMaxCurveScalar, 1.0f);
    m_Module.y.Reset(kMinMaxCurveScalar, 2.0f);
    m_Module.z.Reset(kMinMaxCurveScalar, 3.0f);
    m_Module.UpdateCurrentSizes(*m_Particles, 0, 4);
    // The curves are constants, so the age of the particle does not matter and each axis shows
    // which curve it used.
    EXPECT_FLOAT_EQ(Factor(3, 0), 1.0f);
    EXPECT_FLOAT_EQ(Factor(3, 1), 2.0f);
    EXPECT_FLOAT_EQ(Factor(3, 2), 3.0f);

    // This storage never enables 3D sizes while separateAxes is still on, so only the main curve
    // applies: 2 × 5 = 10.
    ParticleSystemParticles* flat = ParticleSystemParticles::Create(kMemParticles);
    flat->EnableCurrentSize();
    flat->ReserveForCount(1);
    flat->Resize(1);
    flat->size.x[0] = 2.0f;
    flat->agePercent[0] = 10.0f;
    m_Module.curve.Reset(kMinMaxCurveScalar, 5.0f);
    m_Module.UpdateCurrentSizes(*flat, 0, 1);
    EXPECT_FLOAT_EQ(flat->currentSize.x[0], 10.0f);
    // TearDown releases only the fixture's storage, so this one is released by hand.
    flat->Release();
}

TEST(ParticleRecordCurrentSize, TheScriptQueryFollowsTheAgeAndTheSpeedAndFlatStoragesGiveEqualAxes)
{
    const auto modules = std::make_unique<ParticleSystemModules>();
    // Zeroed first, so the speed below comes from the two x components alone.
    ParticleRecord record{};
    record.size[0] = 2.0f;
    record.size[1] = 4.0f;
    record.size[2] = 6.0f;
    record.startLifetime = 2.0f;
    record.remainingLifetime = 1.0f;
    record.randomSeed = 99u;
    record.velocity[0] = 0.25f;
    record.moduleVelocity[0] = 0.25f;
    float out[3];
    // Both modules off: the start size.
    GetParticleRecordCurrentSize(*modules, true, record, true, out);
    EXPECT_EQ(out[1], 4.0f);

    // Start size 2, lifetime 2, one second old on the default ramp: size 1.
    modules->size.SetEnabled(true);
    // The age is (2 - 1) / 2 = 50 %, where the ramp gives 0.5, and 2 × 0.5 = 1.
    GetParticleRecordCurrentSize(*modules, false, record, false, out);
    EXPECT_FLOAT_EQ(out[0], 1.0f);
    // Separate axes on a storage of one size per particle: three equal components.
    modules->size.separateAxes = true;
    modules->size.y.Reset(kMinMaxCurveScalar, 3.0f);
    GetParticleRecordCurrentSize(*modules, false, record, true, out);
    EXPECT_FLOAT_EQ(out[1], out[0]);
    // With 3D sizes the y axis uses its own curve: start size 4 times 3 gives 12.
    GetParticleRecordCurrentSize(*modules, true, record, true, out);
    EXPECT_FLOAT_EQ(out[1], 12.0f);

    // The speed (own plus module velocity, 0.5) halves what the age gave.
    modules->sizeBySpeed.SetEnabled(true);
    // The two factors multiply: 2 × 0.5 from the age, then × 0.5 from the speed 0.25 + 0.25 on the
    // default range.
    GetParticleRecordCurrentSize(*modules, false, record, false, out);
    EXPECT_FLOAT_EQ(out[0], 0.5f);

    // A record with no start lifetime is at age 0: nothing on the ramp.
    modules->sizeBySpeed.SetEnabled(false);
    // A zero lifetime leaves no age to divide out, so the query has to settle on age 0 and must
    // not return a NaN. Size by speed is off, so the zero comes from the ramp.
    record.startLifetime = 0.0f;
    GetParticleRecordCurrentSize(*modules, false, record, false, out);
    EXPECT_EQ(out[0], 0.0f);
}
