/*
 * Checks the conversion between the particle records scripts use and the stored particles, in both
 * directions. Writing replaces the particles, caps their number, drops dead records, rebuilds the
 * bounds and turns degrees and float colours into radians and bytes; reading turns them back for a
 * range that must lie inside the particles. Record supplies the input, and LogCapture shows which
 * calls report a message.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Particles/Legacy/LegacyScriptParticles.h"

namespace
{
// All three position axes follow from x, so a bound on any axis tells which record set it. The
// start energy is fixed at 2, which lets an energy of 3 exceed it.
LegacyScriptParticle Record(float x, float energy)
{
    LegacyScriptParticle record{};
    record.position = Vector3f(x, -x, 2.0f * x);
    record.velocity = Vector3f(1.0f, 2.0f, 3.0f);
    record.size = 0.25f;
    record.rotation = 90.0f;
    record.angularVelocity = -180.0f;
    record.energy = energy;
    record.startEnergy = 2.0f;
    record.color[0] = 1.0f;
    record.color[1] = 0.5f;
    record.color[2] = 0.0f;
    record.color[3] = 1.0f;
    return record;
}
} // namespace

TEST(LegacyScriptParticles, AssigningMoreThanTheCapLogsOnceAndKeepsTheFirstRecords)
{
    std::vector<LegacyScriptParticle> records;
    for (int i = 0; i < 20000; ++i)
        records.push_back(Record(static_cast<float>(i), 1.0f));
    dynamic_array<LegacyParticle> particles(kMemParticles);
    MinMaxAABB bounds;
    LogCapture capture;
    WriteLegacyScriptParticles(records.data(), static_cast<int>(records.size()), particles, bounds);
    EXPECT_EQ(capture.CountContaining("You are assigning more than 16250 particles"), 1);
    ASSERT_EQ(particles.size(), 16250u);
    // Counting from 0, the last of the 16250 kept records is number 16249.
    EXPECT_EQ(particles.back().position.x, 16249.0f);
    // Only the kept records widen the bounds.
    EXPECT_EQ(bounds.m_Max.x, 16249.0f);
    // y is -x, so a record past the cap would have pushed this down as far as -19999.
    EXPECT_EQ(bounds.m_Min.y, -16249.0f);
}

TEST(LegacyScriptParticles, DeadRecordsAreDroppedButWidenTheBoundsAndValuesAreConverted)
{
    // Energies of 0 and below count as dead. The survivors keep their order, 1, 2, 3, instead of
    // being swapped into the gaps.
    const LegacyScriptParticle records[] = {Record(1.0f, 3.0f), Record(-50.0f, 0.0f), Record(2.0f, 0.5f),
        Record(70.0f, -1.0f), Record(3.0f, 1.0f)};
    dynamic_array<LegacyParticle> particles(kMemParticles);
    particles.resize_initialized(40); // replaced, not appended to
    MinMaxAABB bounds(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    WriteLegacyScriptParticles(records, 5, particles, bounds);

    ASSERT_EQ(particles.size(), 3u);
    EXPECT_EQ(particles[0].position.x, 1.0f);
    EXPECT_EQ(particles[1].position.x, 2.0f);
    EXPECT_EQ(particles[2].position.x, 3.0f);
    EXPECT_EQ(bounds.m_Min.x, -50.0f);
    EXPECT_EQ(bounds.m_Max.x, 70.0f);
    EXPECT_EQ(bounds.m_Max.y, 50.0f); // the dropped record at -50 has y = 50
    EXPECT_EQ(bounds.m_Min.z, -100.0f);

    const float pi = 3.1415927f;
    // Degrees become radians, 90 to about 1.571. The comparison is exact, so regrouping these
    // float operations may break it.
    EXPECT_EQ(particles[0].rotation, 90.0f / 360.0f * 2.0f * pi);
    EXPECT_EQ(particles[0].angularVelocity, -180.0f / 360.0f * 2.0f * pi);
    // The start energy is at least the energy.
    EXPECT_EQ(particles[0].startEnergy, 3.0f);
    // Only a start energy below the energy is raised: the first particle goes from 2 to 3, while
    // this one keeps 2 with an energy of 0.5.
    EXPECT_EQ(particles[1].startEnergy, 2.0f);
    // 0.5 * 255 = 127.5 rounds up to 128.
    EXPECT_EQ(particles[0].color, ColorRGBA32(255, 128, 0, 255));
}

TEST(LegacyScriptParticles, ColourComponentsAreClampedBeforeRounding)
{
    // NaN has to end as 0 and infinity as 255. Clamping comes first because converting a float
    // outside the integer's range is undefined in C++.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        float value;
        uint8_t byte;
    } cases[] = {{-0.5f, 0}, {0.0f, 0}, {0.5f, 128}, {0.2f, 51}, {1.0f, 255}, {7.0f, 255}, {nan, 0},
        {std::numeric_limits<float>::infinity(), 255}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        LegacyScriptParticle record = Record(0.0f, 1.0f);
        record.color[0] = record.color[1] = record.color[2] = record.color[3] = c.value;
        dynamic_array<LegacyParticle> particles(kMemParticles);
        MinMaxAABB bounds;
        WriteLegacyScriptParticles(&record, 1, particles, bounds);
        ASSERT_EQ(particles.size(), 1u);
        EXPECT_EQ(particles[0].color, ColorRGBA32(c.byte, c.byte, c.byte, c.byte));
    }
}

TEST(LegacyScriptParticles, NoRecordsOrANegativeCountLeaveNoParticles)
{
    for (int count : {0, -1, -100000})
    {
        SCOPED_TRACE(count);
        dynamic_array<LegacyParticle> particles(kMemParticles);
        // Starts with particles and valid bounds, so the checks below show that both are cleared
        // even when nothing is written.
        particles.resize_initialized(5);
        MinMaxAABB bounds(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));
        const LegacyScriptParticle record = Record(1.0f, 1.0f);
        LogCapture capture;
        WriteLegacyScriptParticles(&record, count, particles, bounds);
        EXPECT_EQ(particles.size(), 0u);
        EXPECT_FALSE(bounds.IsValid());
        EXPECT_EQ(capture.CountContaining(""), 0);
    }
}

TEST(LegacyScriptParticles, ReadingConvertsBackAndRefusesRangesOutsideTheParticles)
{
    const LegacyScriptParticle records[] = {Record(1.0f, 3.0f), Record(2.0f, 0.5f)};
    dynamic_array<LegacyParticle> particles(kMemParticles);
    MinMaxAABB bounds;
    WriteLegacyScriptParticles(records, 2, particles, bounds);

    LegacyScriptParticle out[2] = {};
    ASSERT_TRUE(ReadLegacyScriptParticles(particles, 0, 2, out));
    const float pi = 3.1415927f;
    EXPECT_EQ(out[1].position.x, 2.0f);
    EXPECT_EQ(out[1].velocity.z, 3.0f);
    // Pins the formula from the stored radians; the next check allows a small error because the
    // trip through radians can lose the last bits.
    EXPECT_EQ(out[0].rotation, particles[0].rotation * 0.5f / pi * 360.0f);
    EXPECT_NEAR(out[0].rotation, 90.0f, 1e-4f);
    EXPECT_NEAR(out[0].angularVelocity, -180.0f, 1e-4f);
    EXPECT_EQ(out[1].energy, 0.5f);
    EXPECT_EQ(out[1].startEnergy, 2.0f);
    // Colours do not survive the trip exactly: 0.5 was stored as the byte 128 and comes back as
    // about 0.502.
    EXPECT_EQ(out[0].color[1], 128.0f / 255.0f);

    // With two particles, first + count may be at most 2. The last case would overflow an int if
    // the two were simply added.
    const struct
    {
        int first;
        int count;
    } refused[] = {{-1, 1}, {1, 2}, {0, 3}, {2, 1}, {0, -1}, {1, std::numeric_limits<int>::max()}};
    for (const auto& r : refused)
    {
        SCOPED_TRACE(testing::Message() << r.first << " + " << r.count);
        // One element is enough even for the larger counts, since a refused read must not write
        // anything.
        LegacyScriptParticle untouched[1] = {};
        LogCapture capture;
        EXPECT_FALSE(ReadLegacyScriptParticles(particles, r.first, r.count, untouched));
        EXPECT_EQ(capture.CountContaining("Reading out of bounds particles"), 1);
        EXPECT_EQ(untouched[0].position.x, 0.0f);
    }

    // An empty emitter reads an empty array without a message.
    dynamic_array<LegacyParticle> empty(kMemParticles);
    LogCapture capture;
    // With a count of 0 no output buffer is needed, so null is accepted.
    EXPECT_TRUE(ReadLegacyScriptParticles(empty, 0, 0, nullptr));
    EXPECT_EQ(capture.CountContaining(""), 0);
}
