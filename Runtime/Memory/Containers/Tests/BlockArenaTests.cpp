/*
 * Checks an arena that hands out fixed-size blocks to a writer, and the decimal text output built
 * on it. The writer and the arena share one pointer, passed by reference: going into NewBlock it
 * marks where writing stopped, coming out it marks the end of the block to write. From it the
 * arena derives the used bytes of the current block, and it adds a block to the completed bytes
 * only when moving on to another. The later tests read the blocks back in order to compare the
 * joined text.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Memory/Containers/BlockArena.h"
#include "Runtime/Memory/Tests/RecordingAllocator.h"

TEST(BlockArena, FirstCallTakesABlockAndHandsOutItsStart)
{
    BlockArena arena(kMemDefault, 128);
    // Null is the state before the first block; there is no earlier write position to report.
    uint8_t* end = nullptr;
    uint8_t* write = arena.NewBlock(end, false);
    ASSERT_NE(write, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(write) % 16, 0u);
    EXPECT_EQ(end, write + 128);
    ASSERT_EQ(arena.GetBlockCount(), 1u);
    EXPECT_EQ(arena.GetBlock(0).m_Start, write);
    // Still 0 although the end pointer is already at 128: used bytes are taken from the pointer
    // when the writer comes back, not when the block is handed out.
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
    // The end pointer goes back unchanged, which reports all 64 bytes as written. With no room
    // left and a new block demanded, the arena has to add one.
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
        // Nothing is completed even in the row with 64 written bytes, since the writer has not
        // moved on from that block.
        EXPECT_EQ(arena.GetCompletedBytes(), 0u);
    }
}

TEST(BlockArena, CompletedBytesSumTheBlocksLeftBehind)
{
    BlockArena arena(kMemDefault, 32);
    uint8_t* end = nullptr;
    uint8_t* write = arena.NewBlock(end, true);
    // Five rounds leave five blocks behind, 160 bytes. The sixth is still open and is not part of
    // the sum.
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
    // Kept for comparison: a refused request must not move the writer's end pointer, or the retry
    // would report a wrong number of written bytes.
    uint8_t* const fullEnd = end;
    m_Allocator.m_FailRequests = true;
    EXPECT_EQ(arena.NewBlock(end, true), nullptr);
    m_Allocator.m_FailRequests = false;
    EndConsoleCapture();
    EXPECT_EQ(end, fullEnd);
    EXPECT_EQ(arena.GetBlockCount(), 1u);
    // The full block must not be counted on the failed attempt, otherwise the successful retry
    // would count it again and give 128 instead of 64.
    EXPECT_EQ(arena.GetCompletedBytes(), 0u);

    // The next attempt succeeds and counts the full block once.
    write = arena.NewBlock(end, true);
    ASSERT_NE(write, nullptr);
    EXPECT_EQ(arena.GetBlockCount(), 2u);
    EXPECT_EQ(arena.GetCompletedBytes(), 64u);
    EXPECT_EQ(write, arena.GetBlock(1).m_Start);
}

namespace
{
// Joins the used part of every block in order. The text has no terminator, so this relies on
// m_Used being current after each append, including that of the last block.
std::string ArenaText(const BlockArena& arena)
{
    std::string text;
    for (size_t i = 0; i < arena.GetBlockCount(); ++i)
        text.append(reinterpret_cast<const char*>(arena.GetBlock(i).m_Start), size_t(arena.GetBlock(i).m_Used));
    return text;
}
} // namespace

TEST(BlockArena, AppendDecimalWritesEachTypesText)
{
    struct Case
    {
        // A plain function pointer, so that each row's lambda can pass an argument of a different
        // type while the table keeps one row type.
        void (*append)(BlockArena&);
        const char* text;
    };
    // The 8-bit rows must come out as numbers, not as characters. The extremes of the signed types
    // have no positive counterpart, so negating them before printing would overflow.
    // Floating-point values get six decimals, and negative zero keeps its sign.
    const Case cases[] = {
        {[](BlockArena& a) { BlockArena::AppendDecimal(a, int8_t(-128)); }, "-128"},
        {[](BlockArena& a) { BlockArena::AppendDecimal(a, uint8_t(255)); }, "255"},
        {[](BlockArena& a) { BlockArena::AppendDecimal(a, int16_t(-1)); }, "-1"},
        {[](BlockArena& a) { BlockArena::AppendDecimal(a, uint16_t(65535)); }, "65535"},
        {[](BlockArena& a) { BlockArena::AppendDecimal(a, int32_t(-2147483647 - 1)); }, "-2147483648"},
        {[](BlockArena& a) { BlockArena::AppendDecimal(a, uint32_t(4294967295u)); }, "4294967295"},
        {[](BlockArena& a) { BlockArena::AppendDecimal(a, INT64_MIN); }, "-9223372036854775808"},
        {[](BlockArena& a) { BlockArena::AppendDecimal(a, UINT64_MAX); }, "18446744073709551615"},
        {[](BlockArena& a) { BlockArena::AppendDecimal(a, 0.1f); }, "0.100000"},
        {[](BlockArena& a) { BlockArena::AppendDecimal(a, 2.5); }, "2.500000"},
        {[](BlockArena& a) { BlockArena::AppendDecimal(a, -0.0); }, "-0.000000"},
    };
    for (const Case& c : cases)
    {
        BlockArena arena(kMemTempAlloc, 512);
        c.append(arena);
        EXPECT_EQ(c.text, ArenaText(arena));
        ASSERT_EQ(1u, arena.GetBlockCount());
        EXPECT_EQ(0u, arena.GetCompletedBytes());
    }
    // Chained appends follow each other.
    BlockArena arena(kMemTempAlloc, 512);
    // The inner call runs first and returns the arena, so 12 is written before 7.
    BlockArena::AppendDecimal(BlockArena::AppendDecimal(arena, 12), uint8_t(7));
    EXPECT_EQ("127", ArenaText(arena));
}

TEST(BlockArena, AppendDecimalSpillsIntoNewBlocksAndKeepsFullOnes)
{
    // Four-byte blocks split the six digits into "1234" and "56"; only the first block counts as
    // completed.
    BlockArena arena(kMemTempAlloc, 4);
    BlockArena::AppendDecimal(arena, 123456);
    ASSERT_EQ(2u, arena.GetBlockCount());
    EXPECT_EQ(4u, arena.GetBlock(0).m_Used);
    EXPECT_EQ(2u, arena.GetBlock(1).m_Used);
    EXPECT_EQ(4u, arena.GetCompletedBytes());
    EXPECT_EQ("123456", ArenaText(arena));

    // A text that exactly fills the block adds no block; the next append does.
    BlockArena exact(kMemTempAlloc, 4);
    BlockArena::AppendDecimal(exact, 1234);
    ASSERT_EQ(1u, exact.GetBlockCount());
    EXPECT_EQ(4u, exact.GetBlock(0).m_Used);
    BlockArena::AppendDecimal(exact, 5);
    ASSERT_EQ(2u, exact.GetBlockCount());
    EXPECT_EQ(4u, exact.GetCompletedBytes());
    EXPECT_EQ("12345", ArenaText(exact));
}

TEST(BlockArena, AppendDecimalKeeps254CharactersOfAHugeDouble)
{
    BlockArena arena(kMemTempAlloc, 512);
    BlockArena::AppendDecimal(arena, 1e300);
    // 1e300 has 301 digits before the point and 7 characters after them, 308 in all, so the buffer
    // holds the whole text.
    char full[400];
    std::snprintf(full, sizeof(full), "%f", 1e300);
    // The expected text is the leading 254 characters, so the cut falls inside the integer digits
    // and the point never appears. A change to that limit changes this result.
    EXPECT_EQ(std::string(full, 254), ArenaText(arena));
}
