/*
 * Checks that draw ranges are counted correctly for the statistics and turned into the right
 * Vulkan draws. The counting tests compare results with hand-worked numbers. The recording test
 * puts its own functions in the vkCmdDrawIndexed and vkCmdDraw entry points; they append their
 * arguments to one shared vector, so a null command buffer is enough. That vector has to be
 * cleared before each recording, since the checks index it from 0.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/GfxDevice/Geometry/DrawBuffersRange.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceStats.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/ScopedVulkanEntry.h"
#include "Runtime/GfxDevice/vulkan/Pipelines/VKDrawRecording.h"

TEST(VKDrawRecording, PrimitivesFollowTheTopology)
{
    struct Case
    {
        int32_t topology;
        int64_t count;
        int64_t primitives;
    };
    // Leftover vertices are dropped: 10 in topology 0 give 10 / 3 = 3, and 7 in topology 2 give
    // one whole group of four, so 2. Strips lose their first vertices: 5 - 2 = 3 in topology 1, 4
    // - 1 = 3 in topology 4, never below 0. Unknown topologies and negative counts give 0.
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
    // The first range leaves its instance count unset and counts once; the second counts three
    // times. Its 5 strip indices make 3 triangles, so the triangles are 6 / 3 + 3 * 3 = 11.
    EXPECT_EQ(counters.m_Vertices, 4 + 3 * 5);
    EXPECT_EQ(counters.m_Triangles, 2 + 3 * 3);
    EXPECT_EQ(counters.m_BatchedTriangles, counters.m_Triangles);
}

namespace
{
struct RecordedDrawCall
{
    bool indexed;
    uint32_t count, instances, first;
    int32_t vertexOffset;
    uint32_t firstInstance;
};
std::vector<RecordedDrawCall> g_RecordedDrawCalls;

VKAPI_ATTR void VKAPI_CALL RecordDrawIndexedCall(VkCommandBuffer, uint32_t indexCount, uint32_t instanceCount, uint32_t firstIndex,
    int32_t vertexOffset, uint32_t firstInstance)
{
    g_RecordedDrawCalls.push_back({true, indexCount, instanceCount, firstIndex, vertexOffset, firstInstance});
}

VKAPI_ATTR void VKAPI_CALL RecordDrawCall(VkCommandBuffer, uint32_t vertexCount, uint32_t instanceCount, uint32_t firstVertex,
    uint32_t firstInstance)
{
    // A non-indexed draw has no vertex offset, so 0 fills that field.
    g_RecordedDrawCalls.push_back({false, vertexCount, instanceCount, firstVertex, 0, firstInstance});
}
} // namespace

TEST(VKDrawRecording, RangesBecomeOneDrawEachWithTheirFirstIndexCountedInIndices)
{
    ScopedVulkanEntry<vkCmdDrawIndexed> indexedEntry;
    ScopedVulkanEntry<vkCmdDraw> drawEntry;
    vkCmdDrawIndexed = &RecordDrawIndexedCall;
    vkCmdDraw = &RecordDrawCall;
    DrawBuffersRange ranges[3];
    ranges[0].m_FirstIndexByte = 12;
    ranges[0].m_IndexCount = 6;
    ranges[0].m_BaseVertex = 4;
    ranges[1].m_IndexCount = 3;
    ranges[1].m_InstanceCount = 5;
    // Both values are negative to show that each is raised to 0 on its own; the draw is still
    // recorded, which is why three calls are expected.
    ranges[2].m_IndexCount = -3;
    ranges[2].m_FirstIndexByte = -8;
    g_RecordedDrawCalls.clear();
    RecordDrawRanges(VK_NULL_HANDLE, true, ranges, 3);
    ASSERT_EQ(g_RecordedDrawCalls.size(), 3u);
    EXPECT_EQ(g_RecordedDrawCalls[0].first, 6u) << "byte 12 of 16-bit indices is index 6";
    EXPECT_EQ(g_RecordedDrawCalls[0].vertexOffset, 4);
    EXPECT_EQ(g_RecordedDrawCalls[0].instances, 1u) << "an instance count of 0 draws one";
    EXPECT_EQ(g_RecordedDrawCalls[1].instances, 5u);
    EXPECT_EQ(g_RecordedDrawCalls[2].count, 0u) << "a negative count from bad data draws nothing";
    EXPECT_EQ(g_RecordedDrawCalls[2].first, 0u);

    DrawBuffersRange plain;
    plain.m_FirstVertex = 7;
    plain.m_VertexCount = 9;
    g_RecordedDrawCalls.clear();
    RecordDrawRanges(VK_NULL_HANDLE, false, &plain, 1);
    ASSERT_EQ(g_RecordedDrawCalls.size(), 1u);
    EXPECT_FALSE(g_RecordedDrawCalls[0].indexed);
    EXPECT_EQ(g_RecordedDrawCalls[0].first, 7u);
    EXPECT_EQ(g_RecordedDrawCalls[0].count, 9u);
}
