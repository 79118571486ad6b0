#include <gtest/gtest.h>

#include <cstdint>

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
