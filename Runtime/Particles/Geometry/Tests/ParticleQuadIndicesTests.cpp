/*
 * Pins down how particle quads are indexed and split into draws. One 16-bit index list, six
 * indices per quad of four vertices, serves at most 16384 quads, because 16384 × 4 = 65536
 * vertices is all a 16-bit index can reach. Longer systems reuse that same list in several runs,
 * each moving only its vertex offset.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Particles/Geometry/ParticleQuadIndices.h"

TEST(ParticleQuadIndices, TheSharedListCoversTheLargestSystemUpTo16384Quads)
{
    struct Case
    {
        uint32_t particles;
        uint32_t indices;
    };
    // Counts round up to a multiple of four quads, so 1 particle gives 4 × 6 = 24 and 5 give 8 × 6
    // = 48. The largest input must not wrap while rounding.
    const Case cases[] = {{0, 0}, {1, 24}, {5, 48}, {16384, 16384 * 6}, {20000, 16384 * 6}, {0xFFFFFFFFu, 16384 * 6}};
    for (const Case& c : cases)
        EXPECT_EQ(GetParticleQuadIndexCount(c.particles), c.indices) << c.particles;

    std::vector<uint16_t> list(GetParticleQuadIndexCount(20000) + 6, 0xBEEF);
    WriteParticleQuadIndices(list.data(), GetParticleQuadIndexCount(20000));
    EXPECT_EQ((std::vector<uint16_t>(list.begin(), list.begin() + 12)), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
    const size_t last = 16384 * 6 - 6;
    EXPECT_EQ((std::vector<uint16_t>(list.begin() + long(last), list.begin() + long(last) + 6)),
        (std::vector<uint16_t>{65532, 65533, 65534, 65532, 65534, 65535}));
    EXPECT_EQ(list[16384 * 6], 0xBEEF) << "nothing past the list";
}

TEST(ParticleQuadIndices, LongSystemsDrawInRunsOfAtMost16384Particles)
{
    TransientGeometryDrawRange ranges[4];
    ASSERT_EQ(AppendParticleDrawRuns(36, 1000, 96, 40000, ranges, 4), 3u);
    const int32_t counts[3] = {16384, 16384, 7232};
    int32_t offset = 1000;
    for (int r = 0; r < 3; ++r)
    {
        EXPECT_EQ(ranges[r].m_Stride, 36) << r;
        EXPECT_EQ(ranges[r].m_VertexByteOffset, offset) << r;
        EXPECT_EQ(ranges[r].m_VertexCount, 4 * counts[r]) << r;
        EXPECT_EQ(ranges[r].m_IndexByteOffset, 96) << r;
        EXPECT_EQ(ranges[r].m_IndexCount, 6 * counts[r]) << r;
        offset += 4 * 36 * counts[r];
    }

    EXPECT_EQ(AppendParticleDrawRuns(36, 0, 0, 0, ranges, 4), 0u) << "no particles, no draw";
    EXPECT_EQ(AppendParticleDrawRuns(36, 0, 0, 40000, ranges, 2), 0u) << "more runs than room";
    // Offsets past the range's 32-bit fields are refused rather than wrapped.
    EXPECT_EQ(AppendParticleDrawRuns(0x10000, 0, 0, 0x10000, ranges, 4), 0u);
}
