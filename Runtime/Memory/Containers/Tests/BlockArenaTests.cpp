#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Memory/Containers/BlockArena.h"
#include "Runtime/Memory/Tests/RecordingAllocator.h"

TEST(BlockArena, FirstCallTakesABlockAndHandsOutItsStart)
{
    BlockArena arena(kMemDefault, 128);
    uint8_t* end = nullptr;
    uint8_t* write = arena.NewBlock(end, false);
    ASSERT_NE(write, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(write) % 16, 0u);
    EXPECT_EQ(end, write + 128);
    ASSERT_EQ(arena.GetBlockCount(), 1u);
    EXPECT_EQ(arena.GetBlock(0).m_Start, write);
    EXPECT_EQ(arena.GetBlock(0).m_Used, 0u);
    EXPECT_EQ(arena.GetBlock(0).m_Size, 128u);
    EXPECT_EQ(arena.GetCompletedBytes(), 0u);
}

TEST(BlockArena, AWriterThatFillsABlockContinuesInAFreshOne)
{
    BlockArena arena(kMemDefault, 64);
    uint8_t* end = nullptr;
    uint8_t* write = arena.NewBlock(end, true);
    ASSERT_NE(write, nullptr);
    std::memset(write, 0x11, 64);
    uint8_t* first = write;
    write = arena.NewBlock(end, true);
    ASSERT_NE(write, nullptr);
    ASSERT_EQ(arena.GetBlockCount(), 2u);
    EXPECT_EQ(write, arena.GetBlock(1).m_Start);
    EXPECT_EQ(end, write + 64);
    EXPECT_EQ(arena.GetBlock(0).m_Used, 64u);
    EXPECT_EQ(arena.GetCompletedBytes(), 64u);
    // What was written stays where it was.
    EXPECT_EQ(arena.GetBlock(0).m_Start, first);
    EXPECT_EQ(first[63], 0x11);
}

TEST(BlockArena, APartlyWrittenBlockIsResumed)
{
    struct Row
    {
        bool needNew;
        uint64_t written;
    };
    // Without the need-new flag even a full block is resumed; with it only one that has room.
    const Row rows[] = {{false, 40}, {true, 40}, {false, 64}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "needNew " << row.needNew << " written " << row.written);
        BlockArena arena(kMemDefault, 64);
        uint8_t* end = nullptr;
        uint8_t* start = arena.NewBlock(end, false);
        ASSERT_NE(start, nullptr);
        end = start + row.written;  // the writer stopped here
        uint8_t* write = arena.NewBlock(end, row.needNew);
        EXPECT_EQ(write, start + row.written);
        EXPECT_EQ(end, start + 64);
        EXPECT_EQ(arena.GetBlockCount(), 1u);
        EXPECT_EQ(arena.GetBlock(0).m_Used, row.written);
        EXPECT_EQ(arena.GetCompletedBytes(), 0u);
    }
}

TEST(BlockArena, CompletedBytesSumTheBlocksLeftBehind)
{
    BlockArena arena(kMemDefault, 32);
    uint8_t* end = nullptr;
    uint8_t* write = arena.NewBlock(end, true);
    for (int block = 0; block < 5; ++block)
    {
        ASSERT_NE(write, nullptr);
        write = arena.NewBlock(end, true);  // each block written to its end
    }
    EXPECT_EQ(arena.GetBlockCount(), 6u);
    EXPECT_EQ(arena.GetCompletedBytes(), 5u * 32u);
}

using BlockArenaMemory = RecordingLabelTest;

TEST_F(BlockArenaMemory, ARefusedBlockLeavesTheWriterWhereItWas)
{
    BlockArena arena(m_Label, 64);
    uint8_t* end = nullptr;
    m_Allocator.m_FailRequests = true;
    BeginConsoleCapture();
    EXPECT_EQ(arena.NewBlock(end, true), nullptr);
    m_Allocator.m_FailRequests = false;
    EXPECT_EQ(end, nullptr);
    EXPECT_EQ(arena.GetBlockCount(), 0u);

    uint8_t* write = arena.NewBlock(end, true);
    ASSERT_NE(write, nullptr);
    uint8_t* const fullEnd = end;
    m_Allocator.m_FailRequests = true;
    EXPECT_EQ(arena.NewBlock(end, true), nullptr);
    m_Allocator.m_FailRequests = false;
    EndConsoleCapture();
    EXPECT_EQ(end, fullEnd);
    EXPECT_EQ(arena.GetBlockCount(), 1u);
    EXPECT_EQ(arena.GetCompletedBytes(), 0u);

    // The next attempt succeeds and counts the full block once.
    write = arena.NewBlock(end, true);
    ASSERT_NE(write, nullptr);
    EXPECT_EQ(arena.GetBlockCount(), 2u);
    EXPECT_EQ(arena.GetCompletedBytes(), 64u);
    EXPECT_EQ(write, arena.GetBlock(1).m_Start);
}
