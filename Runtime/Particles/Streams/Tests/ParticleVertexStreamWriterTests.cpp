// The stream writer's rows: each stream's value for every particle at its place in the row, the
// per-corner places only reserved, absent attributes as zeros, and numbers past the list's range
// reported and given no place.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Particles/Random/ParticleRandom.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/Streams/ParticleVertexStreamWriter.h"

namespace
{
// A stream list in the fixed-size form the writer reads: the given numbers in order, one byte
// each, then end markers up to the last byte. The constructor does not check the length, so a list
// must fit the array.
struct WrittenStreamList
{
    uint8_t bytes[kParticleVertexStreamListBytes];

    WrittenStreamList(std::initializer_list<int> streams)
    {
        // Filled before the numbers go in, so that whatever the caller leaves out ends the list.
        // Without it the writer would read indeterminate bytes after the last number.
        std::memset(bytes, kParticleVertexStreamEnd, sizeof(bytes));
        int i = 0;
        for (int stream : streams)
            bytes[i++] = uint8_t(stream);
    }
};

class ParticleVertexStreamWriterTest : public testing::Test
{
protected:
    // Gives each particle its own velocity, rotation, size, age and seed, so that a row filled
    // from the wrong particle shows up in the checks.
    void SetUp() override
    {
        m_Particles = ParticleSystemParticles::Create(kMemParticles);
        ParticleSystemParticles& p = *m_Particles;
        p.ReserveForCount(3);
        p.Resize(3);
        for (size_t k = 0; k < 3; ++k)
        {
            p.position.x[k] = p.position.y[k] = p.position.z[k] = 0.0f;
            // The two velocities add up to (1 + k, 2, 2), so particle 0 has the speed sqrt(1 + 4 +
            // 4) = 3.
            p.velocity.x[k] = 1.0f + float(k);
            p.velocity.y[k] = 2.0f;
            p.velocity.z[k] = 0.0f;
            p.moduleVelocity.x[k] = 0.0f;
            p.moduleVelocity.y[k] = 0.0f;
            p.moduleVelocity.z[k] = 2.0f;
            p.rotation.z[k] = 0.5f * float(k + 1);
            p.size.x[k] = 2.0f + float(k);
            p.agePercent[k] = 10.0f * float(k);
            p.inverseStartLifetime[k] = 0.25f;
            p.randomSeed[k] = uint32_t(k);
        }
    }
    void TearDown() override { m_Particles->Release(); }

    // Rows of `stride` bytes for the particles, filled with a pattern the writer must overwrite.
    std::vector<float> Write(const WrittenStreamList& list, uint32_t stride, ParticleStreamDestinations& d, const float* frames = nullptr,
        float frameCount = 1.0f, bool rotation3D = false)
    {
        // One float more than the three rows need: it keeps its -7 unless the writer runs past the
        // last row.
        std::vector<float> rows(size_t(stride / 4) * 3 + 1, -7.0f);
        WriteParticleVertexStreams(list.bytes, reinterpret_cast<uint8_t*>(rows.data()), stride, rotation3D, frameCount,
            *m_Particles, frames, d);
        // The address stays good after the return because the vector's buffer passes to the caller
        // with it. It is valid for as long as the caller keeps that vector.
        m_Rows = reinterpret_cast<uint8_t*>(rows.data());
        return rows;
    }

    ParticleSystemParticles* m_Particles = nullptr;
    uint8_t* m_Rows = nullptr;
};
} // namespace

// The places follow from the order of the list: size at float 0, velocity at 1 to 3, speed at 4,
// age at 5, inverse lifetime at 6 and rotation at 7 to 9.
TEST_F(ParticleVertexStreamWriterTest, EachStreamWritesItsValuesAtItsPlaceInTheRow)
{
    // Size, velocity, speed, age, inverse lifetime, 2D rotation as 3D: 1 + 3 + 1 + 1 + 1 + 3 floats.
    const uint32_t stride = 10 * 4;
    ParticleStreamDestinations d;
    const std::vector<float> rows = Write(WrittenStreamList{12, 19, 20, 21, 22, 16}, stride, d);
    for (size_t k = 0; k < 3; ++k)
    {
        SCOPED_TRACE(k);
        const float* row = rows.data() + k * 10;
        EXPECT_EQ(row[0], 2.0f + float(k));
        EXPECT_EQ(row[1], 1.0f + float(k));
        EXPECT_EQ(row[2], 2.0f);
        EXPECT_EQ(row[3], 2.0f) << "velocity plus the modules' velocity";
        EXPECT_FLOAT_EQ(row[4], std::sqrt(row[1] * row[1] + 8.0f));
        // The stored age is a percentage and the row holds a fraction: particle 2 has 20 and gets
        // 0.2.
        EXPECT_FLOAT_EQ(row[5], 0.1f * float(k));
        EXPECT_EQ(row[6], 0.25f);
        EXPECT_EQ(row[7], 0.0f) << "no 3D flag: (0, 0, z)";
        EXPECT_EQ(row[8], 0.0f);
        EXPECT_EQ(row[9], 0.5f * float(k + 1));
    }
    EXPECT_EQ(d.places[19], m_Rows + 4);
    EXPECT_EQ(d.places[20], m_Rows + 16);
    EXPECT_EQ(d.places[12], nullptr) << "complete rows need no place";
}

// Streams 0, 1 and 3 are marked as present but take no bytes of the row, so UV0 starts at byte 0
// and size x comes last, at byte 24.
TEST_F(ParticleVertexStreamWriterTest, PerCornerStreamsOnlyReserveTheirPlaces)
{
    ParticleStreamDestinations d;
    // UV0 (8 bytes), centre (12), corner index (4), then size x.
    const std::vector<float> rows = Write(WrittenStreamList{0, 1, 3, 4, 10, 11, 12}, 7 * 4, d);
    EXPECT_TRUE(d.Has(0));
    EXPECT_TRUE(d.Has(1));
    EXPECT_TRUE(d.Has(3));
    EXPECT_FALSE(d.Has(2));
    EXPECT_EQ(d.places[4], m_Rows);
    EXPECT_EQ(d.places[10], m_Rows + 8);
    EXPECT_EQ(d.places[11], m_Rows + 20);
    EXPECT_EQ(rows[0], -7.0f) << "left for the generator";
    EXPECT_EQ(rows[6], 2.0f);
    // Float 13 is 7 + 6, the size x of particle 1.
    EXPECT_EQ(rows[13], 3.0f);
}

// When no stream needs a row, the destination may be null and the stride 0, as the second call
// passes them.
TEST_F(ParticleVertexStreamWriterTest, ListsWithoutRowsWriteNothing)
{
    ParticleStreamDestinations d;
    const std::vector<float> empty = Write(WrittenStreamList{}, 4, d);
    for (uint8_t* place : d.places)
        EXPECT_EQ(place, nullptr);
    EXPECT_EQ(empty[0], -7.0f);
    // Position, normal and colour only: present, though no row exists.
    WriteParticleVertexStreams(WrittenStreamList{0, 1, 3}.bytes, nullptr, 0, false, 1.0f, *m_Particles, nullptr, d);
    EXPECT_TRUE(d.Has(1));
    EXPECT_TRUE(d.Has(3));
    EXPECT_FALSE(d.Has(4));
}

// Stream 21 is a single float, so 45 entries make rows of 45 floats, and the vector holds 135
// floats plus the spare one.
TEST_F(ParticleVertexStreamWriterTest, AFullListIsWalkedToItsEndAndNoFurther)
{
    WrittenStreamList list{};
    std::memset(list.bytes, 21, kMaxParticleVertexStreams);
    // The byte after the 45 entries is not a terminator the walk may rely on.
    list.bytes[kMaxParticleVertexStreams] = 12;
    ParticleStreamDestinations d;
    const std::vector<float> rows = Write(list, 45 * 4, d);
    EXPECT_FLOAT_EQ(rows[44], 0.0f) << "the 45th entry, particle 0 (age 0)";
    EXPECT_FLOAT_EQ(rows[45 + 44], 0.1f);
    // A 46th entry would put particle 2's size, 4, at 2 * 45 + 45 = 135, which is exactly this
    // float.
    EXPECT_EQ(rows[3 * 45], -7.0f) << "nothing past the rows";
}

TEST_F(ParticleVertexStreamWriterTest, NumbersPastTheStreamsAreReportedAndTakeNoPlace)
{
    LogCapture log;
    ParticleStreamDestinations d;
    const std::vector<float> rows = Write(WrittenStreamList{50, 12}, 4, d);
    // One report for the list, although three particles are written.
    EXPECT_EQ(log.CountContaining("Unexpected Particle System vertex stream (50)"), 1u);
    EXPECT_EQ(rows[0], 2.0f) << "size x takes the place 50 would have had";
}

TEST_F(ParticleVertexStreamWriterTest, AbsentAttributesAreZerosAndRandomsFollowTheSeed)
{
    ParticleStreamDestinations d;
    // Custom data 1 (4), noise sum (3), stable random (1), age random (1), angular speed 3D (3).
    const std::vector<float> rows = Write(WrittenStreamList{34, 41, 23, 27, 18}, 12 * 4, d);
    for (size_t k = 0; k < 3; ++k)
    {
        const float* row = rows.data() + k * 12;
        // Every float of the row except 7 and 8, which hold the two randoms.
        for (int c : {0, 1, 2, 3, 4, 5, 6, 9, 10, 11})
            EXPECT_EQ(row[c], 0.0f) << "particle " << k << " float " << c;
        EXPECT_EQ(row[7], GetParticleRandomValue(uint32_t(k), 1068538453u));
        // The age shifts the second argument: particle 1 has age 10, which adds 1000000. Particle
        // 0 adds nothing, so its two randoms are equal, and the last check therefore looks at
        // particle 1.
        EXPECT_EQ(row[8], GetParticleRandomValue(uint32_t(k), uint32_t(int64_t(10.0f * float(k) * 100000.0f)) + 1068538453u));
    }
    // A literal value, because the checks above call the same random function for their
    // expectation and would not notice a change inside it.
    EXPECT_NEAR(rows[7], 0.2516508f, 1e-7f) << "seed 0";
    EXPECT_NE(rows[12 + 8], rows[12 + 7]) << "the age moves the age random away from the stable one";
}

TEST_F(ParticleVertexStreamWriterTest, FrameStreamsScaleTheFrameByTheFrameCount)
{
    const float frames[3] = {0.7f, 0.0f, 1.0f};
    ParticleStreamDestinations d;
    const std::vector<float> rows = Write(WrittenStreamList{8, 9}, 8, d, frames, 4.0f);
    // 0.7 of 4 frames is 2.8: stream 9 holds the 2.8 and stream 8 its fraction, 0.8.
    EXPECT_NEAR(rows[0], 0.8f, 1e-6f);
    EXPECT_NEAR(rows[1], 2.8f, 1e-6f);
    // Particle 2, at two floats a row. Its frame of 1 gives 4 with a fraction of 0, and the 4 is
    // not wrapped back to 0.
    EXPECT_EQ(rows[4], 0.0f);
    EXPECT_EQ(rows[5], 4.0f);
    const std::vector<float> none = Write(WrittenStreamList{8, 9}, 8, d);
    EXPECT_EQ(none[0], 0.0f) << "no frames: 0";
    EXPECT_EQ(none[1], 0.0f);
}

TEST_F(ParticleVertexStreamWriterTest, AnAgeOfNoNumberOrPastEveryIntegerMovesTheAgeRandomNowhere)
{
    // Neither NaN nor 1e30 * 100000 fits an int64_t, and converting them is undefined in C++. The
    // expected result is the random with nothing added for the age.
    m_Particles->agePercent[0] = std::nanf("");
    m_Particles->agePercent[1] = 1e30f;
    ParticleStreamDestinations d;
    const std::vector<float> rows = Write(WrittenStreamList{27}, 4, d);
    EXPECT_EQ(rows[0], GetParticleRandomValue(0u, 1068538453u));
    EXPECT_EQ(rows[1], GetParticleRandomValue(1u, 1068538453u));
}
