// The node writer that streams runs of nodes into large node arrays: every node committed lands
// in its slot and in order, a node given up is never written, and the bytes around the run stay
// as they were, wherever the run starts against the cache lines and however many nodes it holds.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Core/System/LastLevelCache.h"
#include "Runtime/Rendering/Core/RenderNodeStreamWriter.h"

namespace
{
constexpr unsigned char kGuardByte = 0x5C;

// Node n's bytes: a pattern of its own, never the guard byte.
void FillNodeBytes(void* slot, uint32_t n)
{
    unsigned char* bytes = static_cast<unsigned char*>(slot);
    for (size_t b = 0; b < sizeof(RenderNode); ++b)
        bytes[b] = static_cast<unsigned char>((n * 37u + b * 11u) % 251u) | 0x80u;
}

struct StreamCase
{
    size_t offset;
    uint32_t nodes;
};

class RenderNodeStreamWriterTest : public ::testing::TestWithParam<bool>
{
};

TEST_P(RenderNodeStreamWriterTest, CommittedNodesLandInOrderAndNothingAroundThemChanges)
{
    const bool streamed = GetParam();
    const uint32_t staged = RenderNodeStreamWriter::kStagedNodes;
    // Runs shorter than, as long as and longer than the staging block, from every 8-byte offset
    // in a line (node arrays are 8-byte aligned; a node is not a whole number of lines).
    std::vector<StreamCase> cases;
    for (size_t offset = 0; offset < 64; offset += 8)
    {
        for (uint32_t nodes : {0u, 1u, 2u, staged - 1, staged, staged + 1, 2 * staged + 3})
            cases.push_back({offset, nodes});
    }
    for (const StreamCase& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "offset " << c.offset << ", nodes " << c.nodes);
        const size_t runBytes = size_t(c.nodes) * sizeof(RenderNode);
        const size_t guard = 3 * 64;
        std::vector<unsigned char> memory(guard + 64 + runBytes + guard + 64, kGuardByte);
        uintptr_t base = (reinterpret_cast<uintptr_t>(memory.data()) + guard + 63) & ~uintptr_t(63);
        unsigned char* target = reinterpret_cast<unsigned char*>(base + c.offset);
        {
            RenderNodeStreamWriter writer(reinterpret_cast<RenderNode*>(target), streamed);
            for (uint32_t n = 0; n < c.nodes; ++n)
            {
                // Every third node is first given up (its slot filled, not committed).
                if (n % 3 == 1)
                    std::memset(writer.NextSlot(), 0x11, sizeof(RenderNode));
                FillNodeBytes(writer.NextSlot(), n);
                writer.Commit();
            }
            writer.Finish();
        }
        std::vector<unsigned char> expected(sizeof(RenderNode));
        for (uint32_t n = 0; n < c.nodes; ++n)
        {
            FillNodeBytes(expected.data(), n);
            ASSERT_EQ(std::memcmp(target + size_t(n) * sizeof(RenderNode), expected.data(), sizeof(RenderNode)), 0)
                << "node " << n;
        }
        for (unsigned char* byte = memory.data(); byte < target; ++byte)
            ASSERT_EQ(*byte, kGuardByte) << "a byte before the run changed";
        for (unsigned char* byte = target + runBytes; byte < memory.data() + memory.size(); ++byte)
            ASSERT_EQ(*byte, kGuardByte) << "a byte after the run changed";
    }
}

INSTANTIATE_TEST_SUITE_P(StreamedAndInPlace, RenderNodeStreamWriterTest, ::testing::Bool());

TEST(RenderNodeStreaming, NodesAreStreamedFromTheThresholdOnAndTheDefaultIsTheLastLevelCache)
{
    SetRenderNodeStreamingThreshold(10 * sizeof(RenderNode));
    EXPECT_FALSE(ShouldStreamRenderNodes(9));
    EXPECT_TRUE(ShouldStreamRenderNodes(10));
    SetRenderNodeStreamingThreshold(0);
    const uint64_t cacheNodes = uint64_t(GetLastLevelCacheBytes()) / sizeof(RenderNode);
    EXPECT_FALSE(ShouldStreamRenderNodes(cacheNodes / 2)) << "a queue that fits the cache is written in place";
    EXPECT_TRUE(ShouldStreamRenderNodes(cacheNodes + 1));
    EXPECT_GT(GetLastLevelCacheBytes(), 0);
}
} // namespace
