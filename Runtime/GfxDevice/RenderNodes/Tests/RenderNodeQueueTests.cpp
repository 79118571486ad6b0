#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/Memory/Allocation.h"

TEST(RenderNodeQueue, NodesAddedOneAtATimeGrowTheArrayByDoubling)
{
    // Intermediate renderers and projector receivers add their nodes one by one: an array grown to
    // exactly the new count moved every node on each of them.
    RenderNodeQueue queue;
    const uint64_t before = GetThreadAllocationCount();
    for (int32_t n = 0; n < 4096; ++n)
        ASSERT_EQ(queue.AddNode(), n);
    EXPECT_LE(GetThreadAllocationCount() - before, 13u);  // 1, 2, 4 ... 4096
    EXPECT_EQ(queue.GetNodeCount(), 4096u);

    const int32_t first = queue.AddNodes(100);
    EXPECT_EQ(first, 4096);
    EXPECT_EQ(queue.GetNodeCount(), 4196u);
}

namespace
{
std::vector<uint32_t> g_CleanedNodes;

// Each node's custom data holds its own index, so the callback shows which node it was given.
void RecordCleanedNode(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    const RenderNode& node = queue.GetNode(nodeIndex);
    g_CleanedNodes.push_back(*static_cast<const uint32_t*>(node.m_CustomData));
    EXPECT_NE(node.m_Materials, nullptr) << "node " << nodeIndex << " lost its material list before its callback";
}
} // namespace

TEST(RenderNodeQueue, TheCleanUpGivesEveryNodeOfAnyLengthToItsCallbackOnceAndInOrder)
{
    // Lengths around the clean-up's read-ahead distances and their ends; each queue is made in one
    // step so its array ends at its last node and a read past it is out of bounds.
    for (uint32_t count : {0u, 1u, 2u, 7u, 8u, 9u, 15u, 16u, 17u, 24u, 25u, 100u})
    {
        SCOPED_TRACE(count);
        RenderNodeQueue queue;
        std::vector<uint32_t> indices(count);
        std::vector<RenderNodeMaterial> materials(count);
        if (count > 0)
        {
            ASSERT_EQ(queue.AddNodes(count), 0);
        }
        for (uint32_t i = 0; i < count; ++i)
        {
            indices[i] = i;
            RenderNode& node = queue.GetNode(i);
            node.m_CustomData = &indices[i];
            node.m_Materials = &materials[i];
            node.m_MaterialCount = 1;
            node.m_CleanupCallback = &RecordCleanedNode;
        }
        g_CleanedNodes.clear();
        queue.Cleanup();
        std::vector<uint32_t> expected(count);
        for (uint32_t i = 0; i < count; ++i)
            expected[i] = i;
        EXPECT_EQ(g_CleanedNodes, expected);
        EXPECT_EQ(queue.GetNodeCount(), 0u);
    }
}

TEST(RenderNodeQueue, NodesAddedAfterACleanUpAreDefaultWhereAFrameLeftItsNodes)
{
    // A frame's nodes stay in the array's block after the clean-up; the next frame's nodes are
    // made in that memory and must not inherit a callback, data or index from them.
    RenderNodeQueue queue;
    ASSERT_EQ(queue.AddNodes(4), 0);
    int data = 0;
    for (uint32_t i = 0; i < 4; ++i)
    {
        RenderNode& node = queue.GetNode(i);
        node.m_CustomData = &data;
        node.m_DrawCallback = reinterpret_cast<RenderNodeDrawFunction>(&data);
        node.m_Layer = 7;
        node.m_DrawFlags = 0xFFFFFFFFu;
        node.m_LightProbeProxyVolumeIndex = 3;
        node.m_ReflectionProbeIndices[0] = node.m_ReflectionProbeIndices[1] = 5;
        node.m_RendererData.m_TransformType = 0xFF;
    }
    queue.Cleanup();
    ASSERT_EQ(queue.AddNode(), 0);
    ASSERT_EQ(queue.AddNodes(3), 1);
    const RenderNode fresh;
    for (uint32_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        const RenderNode& node = queue.GetNode(i);
        EXPECT_EQ(node.m_CustomData, nullptr);
        EXPECT_EQ(node.m_DrawCallback, nullptr);
        EXPECT_EQ(node.m_Layer, 0);
        EXPECT_EQ(node.m_DrawFlags, 0u);
        EXPECT_EQ(node.m_LightProbeProxyVolumeIndex, -1);
        EXPECT_EQ(node.m_ReflectionProbeIndices[0], -1);
        EXPECT_EQ(node.m_ReflectionProbeIndices[1], -1);
        EXPECT_EQ(node.m_RendererData.m_TransformType, fresh.m_RendererData.m_TransformType);
    }
}
