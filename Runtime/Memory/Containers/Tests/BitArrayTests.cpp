/*
 * Checks the bit array functions, which work on a plain array of 32-bit words that the caller
 * holds. One group of tests needs no allocator knowledge: size rounding, single bits, and
 * whole-word operations on stack arrays. The other runs on a recording allocator behind its own
 * label, so that the size, alignment and release of a block can be read back and a failed request
 * can be forced.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Memory/Containers/BitArray.h"
#include "Runtime/Memory/Tests/RecordingAllocator.h"

namespace
{
// Gives the label tests a suite name of their own; m_Label and m_Allocator come from the base
// fixture.
class BitArrayLabel : public RecordingLabelTest
{
};
}

TEST(BitArray, WordCountRoundsUpToWholeWords)
{
    struct Row
    {
        size_t bits;
        size_t words;
    };
    // The last row guards the rounding against overflow: adding 31 to SIZE_MAX before dividing
    // would wrap to 30 and give 0 words.
    const Row rows[] = {{0, 0}, {1, 1}, {31, 1}, {32, 1}, {33, 2}, {64, 2}, {65, 3}, {SIZE_MAX, SIZE_MAX / 32 + 1}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.bits);
        EXPECT_EQ(BitArray::WordCount(row.bits), row.words);
    }
}

TEST(BitArray, CreatedWordsAreClearedAndFreeNullsTheReference)
{
    for (size_t bits : {1u, 32u, 33u, 1000u})
    {
        SCOPED_TRACE(bits);
        uint32_t* words = BitArray::Create(bits, kMemDefault);
        ASSERT_NE(words, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(words) % 16, 0u);
        for (size_t i = 0; i < BitArray::WordCount(bits); ++i)
            EXPECT_EQ(words[i], 0u);
        BitArray::Free(words, kMemDefault);
        EXPECT_EQ(words, nullptr);
    }
}

TEST(BitArray, BitIndexSelectsWordAndPositionLeastSignificantFirst)
{
    uint32_t words[3] = {};
    const struct
    {
        size_t index;
        int word;
        uint32_t mask;
    } rows[] = {{0, 0, 0x1u}, {5, 0, 0x20u}, {31, 0, 0x80000000u}, {32, 1, 0x1u}, {63, 1, 0x80000000u}, {70, 2, 0x40u}};
    // Index 70 shows the split: 70 / 32 is word 2 and 70 % 32 is bit 6, mask 0x40. Each row resets
    // its bit, because the next row compares the whole word.
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.index);
        BitArray::Set(words, row.index);
        EXPECT_EQ(words[row.word], row.mask);
        EXPECT_TRUE(BitArray::Test(words, row.index));
        BitArray::Reset(words, row.index);
        EXPECT_EQ(words[row.word], 0u);
        EXPECT_FALSE(BitArray::Test(words, row.index));
    }
}

TEST(BitArray, WholeWordOperationsTouchExactlyTheWordsOfTheBitCount)
{
    // A sentinel word after the bit count shows that no operation writes past it.
    const uint32_t kSentinel = 0xA5A5A5A5u;
    // The third source word is non-zero so that a copy or and-not running one word too far would
    // change the sentinel.
    const uint32_t source[3] = {0xF0F0F0F0u, 0x0000FFFFu, 0x12345678u};
    struct Row
    {
        const char* name;
        int operation;  // 0 clear, 1 copy, 2 and-not
        uint32_t expected[2];
    };
    const Row rows[] = {
        {"clear", 0, {0u, 0u}},
        {"copy", 1, {0xF0F0F0F0u, 0x0000FFFFu}},
        {"and-not removes the source's bits", 2, {0x0F0F0F0Fu, 0xFFFF0000u}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        uint32_t destination[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, kSentinel};
        // 40 bits: two words, the second only partly used but handled whole.
        if (row.operation == 0)
            BitArray::Clear(destination, 40);
        else if (row.operation == 1)
            BitArray::Copy(source, 40, destination);
        else
            BitArray::AndNot(source, 40, destination);
        EXPECT_EQ(destination[0], row.expected[0]);
        EXPECT_EQ(destination[1], row.expected[1]);
        EXPECT_EQ(destination[2], kSentinel);
    }
}

TEST_F(BitArrayLabel, WordsAreAllocatedAndFreedUnderTheLabel)
{
    uint32_t* words = BitArray::Create(33, m_Label);
    ASSERT_NE(words, nullptr);
    EXPECT_EQ(m_Allocator.LiveBlocks(), 1);
    // 33 bits need two words, so 8 bytes are requested, still with 16-byte alignment.
    EXPECT_EQ(m_Allocator.m_LastSize, 8u);
    EXPECT_EQ(m_Allocator.m_LastAlignment, 16u);
    BitArray::Free(words, m_Label);
    EXPECT_EQ(m_Allocator.LiveBlocks(), 0);
}

TEST_F(BitArrayLabel, CreateGivesNullWhenTheMemoryCannotBeObtained)
{
    m_Allocator.m_FailRequests = true;
    BeginConsoleCapture();
    uint32_t* words = BitArray::Create(64, m_Label);
    EndConsoleCapture();
    EXPECT_EQ(words, nullptr);
    m_Allocator.m_FailRequests = false;
}
