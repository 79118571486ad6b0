// Vertex channel bindings: one entry per target, the source mask, and the pairs program data may name.
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Rendering/Shaders/Programs/ParserBindChannels.h"

namespace
{
// Feeds source and target pairs to Bind and compares the resulting entries and source mask with a
// table of expected results. The entries hold the current source of each target, while the mask
// only gathers bits, so it can name sources that no entry uses any more. Bind takes pairs as they
// come; the range check for program data is a separate function, tested on its own.
struct BindRow
{
    const char* what;
    std::vector<ShaderBindChannel> binds;
    std::vector<ShaderBindChannel> channels;
    uint32_t sourceMap;
};

TEST(ParserBindChannels, BindKeepsOneEntryPerTargetAndEverySourceBit)
{
    // In the third row target 4 keeps its place at index 1 while its source changes from 3 to 6.
    // The mask has bits 0, 2, 3 and 6: 1 + 4 + 8 + 64 = 0x4D.
    std::vector<BindRow> rows = {
        {"a replaced source keeps its bit", {{3, 4}, {4, 4}}, {{4, 4}}, (1u << 3) | (1u << 4)},
        {"no target adds no entry", {{5, -1}}, {}, 1u << 5},
        {"replacement keeps the order", {{0, 0}, {3, 4}, {2, 1}, {6, 4}}, {{0, 0}, {6, 4}, {2, 1}}, 0x4Du},
        {"a source of 31 sets the top bit", {{31, 12}}, {{31, 12}}, 0x80000000u},
        {"sources wrap at 32", {{33, 12}}, {{33, 12}}, 1u << 1},
    };
    BindRow sixteen {"sixteen general inputs in call order", {}, {}, 0};
    for (int32_t i = 0; i < 16; ++i)
    {
        // Sources repeat after 8 but the targets 12 to 27 are distinct, so all 16 entries stay and
        // the mask is only 0xFF.
        sixteen.binds.push_back({i % 8, 12 + i});
        sixteen.channels.push_back({i % 8, 12 + i});
    }
    sixteen.sourceMap = 0xFF;
    rows.push_back(sixteen);

    for (const BindRow& row : rows)
    {
        SCOPED_TRACE(row.what);
        ParserBindChannels channels;
        for (const ShaderBindChannel& bind : row.binds)
            channels.Bind(bind.source, bind.target);
        ASSERT_EQ(channels.m_Channels.size(), row.channels.size());
        for (size_t i = 0; i < row.channels.size(); ++i)
        {
            EXPECT_EQ(channels.m_Channels[i].source, row.channels[i].source) << i;
            EXPECT_EQ(channels.m_Channels[i].target, row.channels[i].target) << i;
        }
        EXPECT_EQ(channels.m_SourceMap, row.sourceMap);
    }
}

TEST(ParserBindChannels, AppendingDoublesFromOne)
{
    ParserBindChannels channels;
    EXPECT_EQ(channels.m_Channels.GetMemoryLabel(), kMemShader);
    const size_t expected[] = {1, 2, 4, 4, 8};
    for (int32_t i = 0; i < 5; ++i)
    {
        // A new target each time, since a repeated one would replace its entry and not grow the
        // array.
        channels.Bind(0, 12 + i);
        EXPECT_EQ(channels.m_Channels.capacity(), expected[i]) << i;
    }
}

TEST(ParserBindChannels, ProgramDataNamesMeshChannelsAndVertexInputs)
{
    struct Row
    {
        int32_t source;
        int32_t target;
        bool valid;
    };
    // Rows sit on both sides of the limits: sources 0 to 7 and targets -1 to 27 pass. Source 32 is
    // refused here, although Bind would wrap it to bit 0.
    const Row rows[] = {
        {0, 0, true}, {7, 27, true}, {5, -1, true}, {0, -2, false}, {0, 28, false},
        {8, 12, false}, {-1, 12, false}, {32, 12, false}, {int32_t(0x80000000u), 0, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(IsValidShaderBindChannel(row.source, row.target), row.valid) << row.source << " to " << row.target;
}
} // namespace
