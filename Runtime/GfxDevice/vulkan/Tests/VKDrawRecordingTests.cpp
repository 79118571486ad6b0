/*
 * Checks how draws are turned into statistics: how many primitives a topology and element count
 * give, and what a group of ranges adds to the counters.
 */
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/DrawBuffersRange.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/vulkan/VKDrawRecording.h"

TEST(VKDrawRecording, PrimitivesFollowTheTopology)
{
    struct Case
    {
        int32_t topology;
        int64_t count;
        int64_t primitives;
    };
    // Remainders are dropped and short strips give zero: topology 0 turns 10 into 10 / 3 = 3,
    // topology 2 turns 7 into 7 / 4 * 2 = 2, and topology 1 turns 5 into 5 - 2 = 3.
    const Case cases[] = {
        {0, 9, 3}, {0, 10, 3}, {1, 5, 3}, {1, 1, 0}, {2, 8, 4}, {2, 7, 2}, {3, 7, 3},
        {4, 4, 3}, {4, 0, 0}, {5, 6, 6}, {6, 9, 0}, {-1, 9, 0}, {0, -3, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CountDrawPrimitives(c.topology, c.count), c.primitives) << c.topology << " / " << c.count;
}

TEST(VKDrawRecording, RangesCountOneBatchAndTheirInstances)
{
    DrawBuffersRange ranges[2];
    ranges[0].m_Topology = 0;
    ranges[0].m_IndexCount = 6;
    ranges[0].m_VertexCount = 4;
    ranges[1].m_Topology = 1;
    ranges[1].m_IndexCount = 5;
    ranges[1].m_VertexCount = 5;
    ranges[1].m_InstanceCount = 3;
    GfxDeviceStatCounters counters;
    CountDrawRanges(counters, true, ranges, 2);
    EXPECT_EQ(counters.m_DrawCalls, 2);
    EXPECT_EQ(counters.m_Batches, 1);
    // The first range, left at its default instance count, is expected to count once; the second
    // counts three times, so 4 + 15 = 19 vertices.
    EXPECT_EQ(counters.m_Vertices, 4 + 3 * 5);
    EXPECT_EQ(counters.m_Triangles, 2 + 3 * 3);
    EXPECT_EQ(counters.m_BatchedTriangles, counters.m_Triangles);
}
