/*
 * Checks the noise functions directly, then the update jobs and the size stage through
 * NoiseModule, and last the way ranges are split. The fixture builds a fresh particle storage with
 * fixed ages, seeds and sizes for each call of At, and Sample runs one update that leaves the
 * field in the noise vector, where the tests read it. Expected values are worked out from the
 * settings or pinned as constants, so a change to a formula, a random draw or a clamp shows up as
 * a failure.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Hashing/PropertyNameId.h"
#include "Runtime/Particles/Modules/Noise/NoiseField.h"
#include "Runtime/Particles/Modules/Noise/NoiseUpdateJob.h"
#include "Runtime/Particles/Modules/NoiseModule.h"
#include "Runtime/Particles/Random/ParticleRandom.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"

namespace
{
// Particles at the positions given, at half their life, with the noise vector kept.
class NoiseFieldTest : public testing::Test
{
protected:
    void TearDown() override
    {
        if (m_Particles != nullptr)
            m_Particles->Release();
    }
    // Releases the storage of the call before, so a reference from an earlier At must not be used
    // after the next one. Start size 2 and current size 3 differ on purpose: a result shows which
    // of the two was scaled.
    ParticleSystemParticles& At(const std::vector<Vector3f>& positions)
    {
        if (m_Particles != nullptr)
            m_Particles->Release();
        m_Particles = ParticleSystemParticles::Create(kMemParticles);
        // The noise vector and the current size are optional arrays; Sample's readers and the size
        // stage need them, so they are enabled before the storage is sized.
        m_Particles->EnableNoiseValue();
        m_Particles->EnableCurrentSize();
        m_Particles->ReserveForCount(positions.size());
        m_Particles->Resize(positions.size());
        ParticleSystemParticles& p = *m_Particles;
        for (size_t i = 0; i < positions.size(); ++i)
        {
            p.position.x[i] = positions[i].x;
            p.position.y[i] = positions[i].y;
            p.position.z[i] = positions[i].z;
            p.moduleVelocity.x[i] = p.moduleVelocity.y[i] = p.moduleVelocity.z[i] = 0.0f;
            p.rotation.z[i] = 0.0f;
            p.agePercent[i] = 50.0f;
            p.randomSeed[i] = uint32_t(3 + 5 * i);
            p.size.x[i] = 2.0f;
            p.currentSize.x[i] = 3.0f;
        }
        return p;
    }
    // The field at the particles' positions (the jobs write it as the noise vector).
    void Sample(NoiseModule& m, ParticleSystemParticles& p)
    {
        // The false at the end keeps the scroll where it is, so repeated samples read the same
        // field.
        m.Update(1.0f, 17u, p, 0, p.GetParticleCount(), 0.02f, 0.0f, false);
    }
    static Vector3f VectorOf(const ParticleSystemParticles& p, size_t i)
    {
        return Vector3f(p.noiseValue.x[i], p.noiseValue.y[i], p.noiseValue.z[i]);
    }
    ParticleSystemParticles* m_Particles = nullptr;
};
} // namespace

// Pins the values that fix where a seed places its field. Other offsets would give each existing
// seed a different picture.
TEST(NoiseField, TheSeedOffsetsTheKeysAndTheLatticeOfHugeOrNaNCoordinates)
{
    float offsets[3];
    RandomOffsets3(1u, offsets);
    EXPECT_FLOAT_EQ(offsets[0], 0.99968469f);
    EXPECT_FLOAT_EQ(offsets[1], 0.77426279f);
    EXPECT_FLOAT_EQ(offsets[2], 0.68098384f);
    EXPECT_EQ(Crc32OfText("NoiseModule.strength.scalar"), 0x47B501D7u);

    // Cells wrap modulo 256, also below zero: -1 gives 255 and 300 gives 44. Casting 1e20,
    // infinity or NaN to a 32-bit integer is undefined in C++, so the function has to settle on 0
    // for them itself.
    const struct
    {
        float floored;
        int32_t cell;
    } rows[] = {{0.0f, 0}, {-1.0f, 255}, {256.0f, 0}, {300.0f, 44}, {1e20f, 0}, {-1e20f, 0},
        {std::numeric_limits<float>::infinity(), 0}, {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const auto& row : rows)
        EXPECT_EQ(NoiseLatticeCell(row.floored), row.cell) << row.floored;
    // A sample that far away is still a number of the lattice, not a fault.
    const float huge[3] = {3e30f, -2e25f, 1e38f};
    // Floats this large are whole numbers, so the fraction within the cell is 0 and the derivative
    // stays finite.
    const NoiseDerivatives far = NoiseDerivatives3D(huge, 0.5f);
    EXPECT_FALSE(std::isnan(far.d0));
}

TEST(NoiseField, OctaveSumsOfOneOctaveOrOfSilentOctavesAreTheBaseSample)
{
    const float c[3] = {0.3f, 1.7f, -2.2f};
    for (int dimensions = 1; dimensions <= 3; ++dimensions)
    {
        SCOPED_TRACE(dimensions);
        const NoiseDerivatives base = dimensions == 1 ? NoiseDerivatives1D(c, 0.5f)
                                                      : (dimensions == 2 ? NoiseDerivatives2D(c, 0.5f) : NoiseDerivatives3D(c, 0.5f));
        // Counts of one or less must add nothing to the base octave, and exactly so, hence the
        // comparison without tolerance.
        for (const int32_t octaves : {-3, 0, 1})
        {
            const NoiseDerivatives one = FractalNoiseDerivatives(dimensions, c, 0.5f, octaves, 2.0f, 0.5f);
            EXPECT_EQ(one.d0, base.d0);
            EXPECT_EQ(one.d1, base.d1);
        }
        // With an amplitude multiplier of 0 the second octave adds 0 to the sum and 0 to the total
        // weight, so even the division leaves the base sample unchanged.
        const NoiseDerivatives silent = FractalNoiseDerivatives(dimensions, c, 0.5f, 2, 2.0f, 0.0f);
        EXPECT_EQ(silent.d0, base.d0);
        // A real second octave changes the sum.
        EXPECT_NE(FractalNoiseDerivatives(dimensions, c, 0.5f, 2, 2.0f, 0.5f).d0, base.d0);
    }
    // The one-dimensional sample has no second derivative.
    EXPECT_EQ(NoiseDerivatives1D(c, 0.5f).d1, 0.0f);
}

// Estimates the divergence at 1000 points by central differences. A curl has none, so a swapped
// coordinate or sign in the job's three potentials would show here. The second half checks the
// wrap of the lattice through the whole update.
TEST_F(NoiseFieldTest, TheCurlOfTheThreeDimensionalFieldHasNoDivergenceAndTheFieldRepeats)
{
    NoiseModule m;
    m.SetEnabled(true);
    m.damping = false;
    // A quarter cell a unit: the differences' truncation (h² f⁴) and the rounding of positions
    // some 100 units from the origin (f² / h) both stay well below the bound.
    m.frequency = 0.25f;
    // A fixed seed gives the same points in each run.
    Rand random(77);
    // Wide enough that the rounding of the field's offset positions (about 100 away) stays small.
    const float h = 0.025f;
    // Six positions per point, in pairs of plus and minus for x, y and z. All 6000 go through a
    // single update, split into 12 jobs.
    std::vector<Vector3f> points;
    for (int k = 0; k < 1000; ++k)
    {
        const Vector3f at(random.GetFloat() * 40.0f - 20.0f, random.GetFloat() * 40.0f - 20.0f, random.GetFloat() * 40.0f - 20.0f);
        for (int axis = 0; axis < 3; ++axis)
        {
            Vector3f step;
            step[axis] = h;
            points.push_back(at + step);
            points.push_back(at - step);
        }
    }
    ParticleSystemParticles& p = At(points);
    Sample(m, p);
    double worst = 0.0;
    for (size_t k = 0; k < 1000; ++k)
    {
        double divergence = 0.0;
        for (int axis = 0; axis < 3; ++axis)
        {
            // The pair for point k and an axis starts at 6k + 2 × axis: point 2 on the y axis
            // reads entries 14 and 15.
            const size_t plus = 6 * k + 2 * size_t(axis);
            divergence += (double(VectorOf(p, plus)[axis]) - double(VectorOf(p, plus + 1)[axis])) / (2.0 * h);
        }
        worst = std::fmax(worst, std::fabs(divergence));
    }
    EXPECT_LT(worst, 1e-3);

    // One octave repeats every 256 / f along each axis, negative positions included.
    m.frequency = 2.0f;
    // 256 / 2 = 128 units. The shifted positions round differently as floats, hence the tolerance
    // in the comparison.
    const float period = 256.0f / m.frequency;
    // From here on p refers to released storage.
    ParticleSystemParticles& q = At({{1.25f, -3.5f, 0.75f}, {1.25f + period, -3.5f, 0.75f}, {1.25f, -3.5f + period, 0.75f},
        {1.25f, -3.5f, 0.75f - period}});
    Sample(m, q);
    for (size_t i = 1; i < 4; ++i)
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(VectorOf(q, i)[axis], VectorOf(q, 0)[axis], 2e-3f) << i << " axis " << axis;
}

// Follows the strength, the remap and the rotation amount through a whole update. Each At gives
// zeroed velocities and rotations, so what is read afterwards comes from that one update.
TEST_F(NoiseFieldTest, RemapStrengthAndAmountsShapeTheVectorAndTheRotationOnlyWithANonZeroScalar)
{
    NoiseModule m;
    m.remapEnabled = true;
    m.remapX.Reset(kMinMaxCurveScalar, 0.25f);
    m.strength.Reset(kMinMaxCurveScalar, 3.0f);
    m.damping = false;
    // Set directly, without CheckConsistency, so that 0 reaches the job's own guard. Damping is
    // off because it would multiply by 1 / 0.000001.
    m.frequency = 0.0f;
    ParticleSystemParticles& p = At({{0, 0, 0}, {5, 1, 2}, {-3, 8, 1}, {2, 2, 2}, {9, 9, 9}});
    Sample(m, p);
    // A constant remap gives every particle 2 × f × the constant × the strength, at the guarded
    // frequency of 0.000001.
    for (size_t i = 0; i < 5; ++i)
    {
        // 2 × 0.000001 × 0.25 × 3 = 0.0000015, the same wherever the particle is, since a constant
        // curve ignores its input.
        EXPECT_FLOAT_EQ(p.noiseValue.x[i], 2.0f * 0.000001f * 0.25f * 3.0f);
        EXPECT_EQ(p.moduleVelocity.x[i], p.noiseValue.x[i]);
        EXPECT_EQ(p.rotation.z[i], 0.0f) << "no rotation amount, no turn";
    }

    m.remapEnabled = false;
    m.frequency = 0.5f;
    m.rotationAmount.Reset(kMinMaxCurveTwoScalars, 0.0f);
    m.rotationAmount.SetMinScalar(5.0f);
    ParticleSystemParticles& kept = At({{1, 2, 3}});
    Sample(m, kept);
    EXPECT_EQ(kept.rotation.z[0], 0.0f) << "a scalar of 0 turns nothing whatever the minimum";
    m.rotationAmount.Reset(kMinMaxCurveScalar, 1.0f);
    ParticleSystemParticles& turned = At({{1, 2, 3}});
    Sample(m, turned);
    // The turn is the vector times the step of 0.02 and the job's fixed factor, with an amount of
    // 1.
    EXPECT_FLOAT_EQ(turned.rotation.z[0], turned.noiseValue.z[0] * 0.02f * 0.008726646f);
}

// Writes the noise vector by hand so that the factor is known: amount 1 and vector 1 give 1.5,
// which makes 3 from the start size 2 and 4.5 from the current size 3. The last row's factor is
// -0.5 and must end at 0.
TEST_F(NoiseFieldTest, TheNoiseSizeStageScalesByTheVectorAndNeverBelowZero)
{
    const struct
    {
        float amount;
        float vector;
        bool alreadySet;
        float expected;
    } rows[] = {
        {1.0f, 0.0f, false, 2.0f},
        {1.0f, 1.0f, false, 3.0f},
        {1.0f, 1.0f, true, 4.5f},
        {2.0f, -1.5f, false, 0.0f},
    };
    NoiseModule m;
    for (const auto& row : rows)
    {
        m.sizeAmount.Reset(kMinMaxCurveScalar, row.amount);
        ParticleSystemParticles& p = At({{0, 0, 0}});
        p.noiseValue.x[0] = row.vector;
        m.UpdateSize(p, row.alreadySet, 0, 1);
        EXPECT_FLOAT_EQ(p.currentSize.x[0], row.expected) << row.amount << " " << row.vector;
        // From the start size again: a second run gives the same.
        if (!row.alreadySet)
        {
            // Had the stage read the current size here, the second row would give 4.5 instead of
            // 3.
            m.UpdateSize(p, false, 0, 1);
            EXPECT_FLOAT_EQ(p.currentSize.x[0], row.expected);
        }
    }
    // A scalar of exactly 0 skips the stage, whatever the minimum.
    m.sizeAmount.Reset(kMinMaxCurveTwoScalars, 0.0f);
    m.sizeAmount.SetMinScalar(4.0f);
    ParticleSystemParticles& p = At({{0, 0, 0}});
    p.noiseValue.x[0] = 1.0f;
    // The current size keeps its 3, whereas any non-zero amount with this vector would have
    // changed it.
    m.UpdateSize(p, true, 0, 1);
    EXPECT_EQ(p.currentSize.x[0], 3.0f);
}

// CheckConsistency pulls each setting into range, but a quality assigned afterwards is not checked
// until the update meets it. That update must report, leave the particles alone and still advance
// the scroll.
TEST_F(NoiseFieldTest, LoadClampsAndAnUnknownQualityThatReportsInEveryStepAndMovesOnlyTheScroll)
{
    NoiseModule loaded;
    loaded.frequency = 0.0f;
    loaded.octaves = 7;
    loaded.octaveMultiplier = 2.0f;
    loaded.octaveScale = 0.5f;
    loaded.quality = 5;
    loaded.CheckConsistency();
    EXPECT_EQ(loaded.frequency, 0.0001f);
    EXPECT_EQ(loaded.octaves, 4);
    EXPECT_EQ(loaded.octaveMultiplier, 1.0f);
    EXPECT_EQ(loaded.octaveScale, 1.0f);
    EXPECT_EQ(loaded.quality, 2);

    NoiseModule m;
    m.quality = 5;
    m.scrollSpeed.Reset(kMinMaxCurveTwoScalars, 3.0f);
    m.scrollSpeed.SetMinScalar(1.0f);
    ParticleSystemParticles& p = At({{1, 2, 3}, {4, 5, 6}});
    LogCapture capture;
    for (int step = 0; step < 3; ++step)
        m.Update(1.0f, 17u, p, 0, 2, 0.5f, 0.25f, true);
    // One message per update, not one for the first alone.
    EXPECT_EQ(capture.CountContaining("Unexpected number of dimensions passed to particle noise"), 3u);
    EXPECT_EQ(p.moduleVelocity.x[0], 0.0f);
    // The upper value of the random speed, three steps of half a second.
    EXPECT_FLOAT_EQ(m.runningValue, 4.5f);
    // With false as the last argument the scroll stands still: 3 × 0.5 × 3 steps stays at 4.5.
    m.Update(1.0f, 17u, p, 0, 2, 0.5f, 0.25f, false);
    EXPECT_FLOAT_EQ(m.runningValue, 4.5f);
}

namespace
{
// A job member that records the ranges it was given.
std::vector<std::pair<size_t, size_t>> g_Ranges;
// Appends without a lock, so it relies on the jobs running one after another. The test's check
// that each range starts where the last one ended needs that order too.
void RecordRange(void* data)
{
    const NoiseJob& job = *static_cast<const NoiseJob*>(data);
    g_Ranges.emplace_back(job.fromIndex, job.toIndex);
}
} // namespace

// The storage holds a single particle although ranges of up to 1001 are scheduled; this works
// because RecordRange never touches the particles.
TEST_F(NoiseFieldTest, ParticlesAreSplitIntoJobsOfAboutFiveHundredInWholeGroups)
{
    const struct
    {
        // For 1001 there are 3 jobs: a third rounds up to 334, then to 336, and the last job takes
        // the remaining 329.
        size_t count;
        std::vector<size_t> sizes;
    } rows[] = {{2, {2}}, {500, {500}}, {501, {252, 249}}, {1000, {500, 500}}, {1001, {336, 336, 329}}};
    NoiseModule m;
    ParticleSystemParticles& p = At({{0, 0, 0}});
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.count);
        // The list is global, so ranges of the row before would otherwise be counted again.
        g_Ranges.clear();
        ScheduleNoiseJobs(&RecordRange, m, p, 1u, 0, row.count, 0.02f);
        ASSERT_EQ(g_Ranges.size(), row.sizes.size());
        size_t next = 0;
        for (size_t k = 0; k < row.sizes.size(); ++k)
        {
            EXPECT_EQ(g_Ranges[k].first, next);
            EXPECT_EQ(g_Ranges[k].second - g_Ranges[k].first, row.sizes[k]);
            EXPECT_EQ(g_Ranges[k].first % 4, 0u);
            next = g_Ranges[k].second;
        }
    }
}
