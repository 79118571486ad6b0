/*
 * Pins down the bit stream's layout and its behaviour on short input, and the text coder built on
 * it. Layouts are compared as strings of bits, round trips read back what was just written, and
 * refusals also check that the read position and the caller's value stay as they were. Each test
 * makes its own streams, so the tests do not depend on their order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Networking/Kit/KitBitStream.h"
#include "Runtime/Networking/Kit/StringCompressor.h"
#include "Runtime/Networking/Kit/Tests/BitText.h"

TEST(KitBitStream, BitsGoMostSignificantFirstAndNumbersInNetworkOrder)
{
    NetKit::BitStream stream;
    stream.WriteBit(true);
    stream.WriteBit(false);
    stream.Write(static_cast<uint16_t>(0x1234));
    const uint8_t field = 0x5;
    // The low three bits of the byte are taken, so 0x5 gives 101; its high bits would give 000.
    // ReadBits puts them back at the low end.
    stream.WriteBits(&field, 3);
    stream.Write(static_cast<uint32_t>(0x80000001u));
    EXPECT_EQ(BitText(stream), "10" "0001001000110100" "101" "10000000000000000000000000000001");
    // 2 + 16 + 3 + 32 bits make 53, which occupy 7 bytes with 3 bits to spare.
    EXPECT_EQ(stream.GetNumberOfBitsUsed(), 53u);
    EXPECT_EQ(stream.GetNumberOfBytesUsed(), 7u);

    bool bit = false;
    uint16_t shortValue = 0;
    uint8_t fieldBack = 0;
    uint32_t wordValue = 0;
    ASSERT_TRUE(stream.ReadBit(bit));
    EXPECT_TRUE(bit);
    ASSERT_TRUE(stream.ReadBit(bit));
    EXPECT_FALSE(bit);
    ASSERT_TRUE(stream.Read(shortValue));
    EXPECT_EQ(shortValue, 0x1234);
    ASSERT_TRUE(stream.ReadBits(&fieldBack, 3));
    EXPECT_EQ(fieldBack, 0x5);
    ASSERT_TRUE(stream.Read(wordValue));
    EXPECT_EQ(wordValue, 0x80000001u);
    EXPECT_EQ(stream.GetNumberOfUnreadBits(), 0u);
}

TEST(KitBitStream, AShortReadFailsWithoutConsumingAnything)
{
    const uint8_t bytes[] = {0xAB, 0xCD};
    NetKit::BitStream stream(bytes, sizeof(bytes));
    bool bit = false;
    // Taking one bit leaves 15, one too few for the two-byte reads that follow, and puts the later
    // one-byte read across a byte boundary.
    ASSERT_TRUE(stream.ReadBit(bit));
    // A recognisable value, to show that a failed read does not store anything.
    uint16_t value = 0x7777;
    EXPECT_FALSE(stream.Read(value));
    EXPECT_EQ(value, 0x7777);
    EXPECT_EQ(stream.GetNumberOfUnreadBits(), 15u);
    uint8_t run[2] = {};
    EXPECT_FALSE(stream.ReadBytes(run, 2));
    uint32_t compressed = 0;
    EXPECT_FALSE(stream.ReadCompressed(compressed));
    EXPECT_EQ(stream.GetNumberOfUnreadBits(), 15u);
    ASSERT_TRUE(stream.ReadBytes(run, 1));
    // The bytes are 10101011 11001101; the eight bits after the first are 01010111, which is 0x57.
    EXPECT_EQ(run[0], 0x57) << "a byte read off a byte boundary is shifted into place";
}

TEST(KitBitStream, ByteRunsAndFloatsRoundTripOnAndOffByteBoundaries)
{
    // The second pass puts one bit in front, so that every later value straddles byte boundaries.
    for (bool offset : {false, true})
    {
        SCOPED_TRACE(offset);
        NetKit::BitStream stream;
        if (offset)
            stream.WriteBit(true);
        const char run[] = "network";
        stream.WriteBytes(run, 7);
        stream.Write(-2.5f);
        stream.Write(static_cast<int32_t>(-7));
        if (offset)
        {
            bool bit = false;
            ASSERT_TRUE(stream.ReadBit(bit));
        }
        // One byte longer than the run and zeroed, so the text compared below is terminated.
        char back[8] = {};
        float number = 0.0f;
        int32_t integer = 0;
        ASSERT_TRUE(stream.ReadBytes(back, 7));
        ASSERT_TRUE(stream.Read(number));
        ASSERT_TRUE(stream.Read(integer));
        EXPECT_STREQ(back, "network");
        EXPECT_EQ(number, -2.5f);
        EXPECT_EQ(integer, -7);
    }
}

TEST(KitBitStream, CompressedCountsTakeOneBitPerZeroHighByte)
{
    struct Row
    {
        uint32_t value;
        uint32_t bits;
    };
    // The sizes follow from one bit per zero high byte, one further bit, and the remaining bytes,
    // of which at least one is written. 0x100 has two zero high bytes, so 2 + 1 + 16 = 19; 0 still
    // writes its lowest byte, so 3 + 1 + 8 = 12.
    const Row rows[] = {{0, 12}, {0xFF, 12}, {0x100, 19}, {0x12345, 26}, {0xFFFFFFFFu, 33}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.value);
        NetKit::BitStream stream;
        stream.WriteCompressed(row.value);
        EXPECT_EQ(stream.GetNumberOfBitsUsed(), row.bits);
        // Starts at a value that no row uses, so a read that stored nothing would show.
        uint32_t back = 1;
        ASSERT_TRUE(stream.ReadCompressed(back));
        EXPECT_EQ(back, row.value);
    }
}

TEST(StringCompressor, TextsRoundTripAndLongOnesAreCut)
{
    // 4095 is the longest length that travels whole and 5000 lies past it. The three-byte text has
    // an explicit length because of its leading zero, and its 0xff checks that a byte above 127
    // finds its code even where char is signed.
    const std::vector<std::string> texts = {"", "a", "Hello, network view 42!", std::string("\0\xff\x7f", 3),
        std::string(4095, 'x'), std::string(5000, 'q')};
    for (const std::string& text : texts)
    {
        SCOPED_TRACE(text.size());
        NetKit::BitStream stream;
        NetKit::StringCompressor::EncodeString(text.data(), text.size(), stream);
        stream.Write(static_cast<uint8_t>(0x5A));
        // Must be replaced even by the empty text, which is a successful read and not a refusal.
        core::string back("unchanged");
        ASSERT_TRUE(NetKit::StringCompressor::DecodeString(back, stream));
        // For texts within the limit substr returns the whole text, so one check serves both
        // kinds.
        EXPECT_EQ(std::string(back.c_str(), back.size()), text.substr(0, 4095));
        uint8_t after = 0;
        ASSERT_TRUE(stream.Read(after));
        EXPECT_EQ(after, 0x5A) << "the decoder stops exactly after the text";
    }
    NetKit::BitStream english;
    const std::string sentence = "the state of the network view is sent at the send rate";
    NetKit::StringCompressor::EncodeString(sentence.data(), sentence.size(), english);
    EXPECT_LT(english.GetNumberOfBitsUsed(), sentence.size() * 8) << "common letters take fewer than 8 bits";
}

TEST(StringCompressor, CodedLengthsBeyondTheStreamAndCutCodesAreRefused)
{
    const std::string text = "truncated";
    NetKit::BitStream whole;
    NetKit::StringCompressor::EncodeString(text.data(), text.size(), whole);

    // Every cut of the coded text is refused, and the read position stays where it was.
    for (uint32_t bytes = 0; bytes < whole.GetNumberOfBytesUsed(); ++bytes)
    {
        SCOPED_TRACE(bytes);
        NetKit::BitStream cut(whole.GetData(), bytes);
        core::string back("kept");
        EXPECT_FALSE(NetKit::StringCompressor::DecodeString(back, cut));
        EXPECT_STREQ(back.c_str(), "kept");
        EXPECT_EQ(cut.GetReadOffset(), 0u);
    }

    // A length claiming every bit there is, and a coded run that stops inside a symbol.
    NetKit::BitStream huge;
    // Only 32 bits follow a claim of 4294967295, so the length check refuses it before any
    // decoding.
    huge.WriteCompressed(0xFFFFFFFFu);
    huge.Write(static_cast<uint32_t>(0));
    core::string back;
    EXPECT_FALSE(NetKit::StringCompressor::DecodeString(back, huge));
    NetKit::BitStream partial;
    // The length is honest here, so this passes the length check. No symbol is heavy enough for a
    // one-bit code, space having 1000 of 22031, so the walk ends at an inner node.
    partial.WriteCompressed(1);
    partial.WriteBit(true);
    EXPECT_FALSE(NetKit::StringCompressor::DecodeString(back, partial));
}

// Reading in place borrows the caller's bytes; the first write must move the stream to storage of
// its own, as the pointer comparisons before and after show.
TEST(KitBitStream, AStreamReadInPlaceLeavesItsBytesAloneWhenWrittenTo)
{
    const uint8_t source[3] = {0xA5, 0x0F, 0x80};
    NetKit::BitStream stream;
    stream.ReadInPlace(source, sizeof(source));
    uint8_t first = 0;
    ASSERT_TRUE(stream.Read(first));
    EXPECT_EQ(first, 0xA5);
    EXPECT_EQ(stream.GetNumberOfUnreadBits(), 16u);
    EXPECT_EQ(stream.GetData(), source) << "no copy for reading";
    stream.WriteBit(true);
    stream.Write(static_cast<uint8_t>(0xFF));
    // Writing appends behind all 24 source bits, although only 8 of them have been read.
    EXPECT_EQ(BitText(stream), "101001010000111110000000" "1" "11111111");
    EXPECT_EQ(source[0], 0xA5);
    EXPECT_EQ(source[1], 0x0F);
    EXPECT_EQ(source[2], 0x80);
    EXPECT_NE(stream.GetData(), source);

    NetKit::BitStream empty;
    // A null pointer counts as no data, whatever length comes with it.
    empty.ReadInPlace(nullptr, 5);
    EXPECT_EQ(empty.GetNumberOfUnreadBits(), 0u);
}
