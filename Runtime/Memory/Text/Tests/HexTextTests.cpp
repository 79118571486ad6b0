#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Hashing/Hash128.h"
#include "Runtime/Memory/Text/Hash128Text.h"
#include "Runtime/Memory/Text/HexText.h"

namespace
{
const uint8_t kCountingBytes[20] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D,
    0x0E, 0x0F, 0xA0, 0xB1, 0xFE, 0xFF};

TEST(HexText, BytesBecomeLowerCaseDigitPairsHighNibbleFirst)
{
    char chars[41];
    std::memset(chars, '#', sizeof(chars));
    BytesToHexString(kCountingBytes, 20, chars);
    EXPECT_EQ(std::string(chars, 40), "000102030405060708090a0b0c0d0e0fa0b1feff");
    EXPECT_EQ(chars[40], '#');

    const core::string text = HexStringFromBytes(kCountingBytes + 16, 4);
    EXPECT_EQ(text, core::string("a0b1feff"));
    EXPECT_EQ(text.GetMemoryLabel(), kMemString);
    EXPECT_EQ(DigestToHexString(kCountingBytes), core::string("000102030405060708090a0b0c0d0e0f"));
    EXPECT_EQ(Digest20ToHexString(kCountingBytes), core::string("000102030405060708090a0b0c0d0e0fa0b1feff"));
    EXPECT_EQ(DigestToHexString(kCountingBytes).GetMemoryLabel(), kMemString);
    EXPECT_TRUE(HexStringFromBytes(kCountingBytes, 0).empty());
}

TEST(HexText, DigitsDecodeInEitherCaseAndOnlyTheRequestedBytesAreWritten)
{
    const struct
    {
        const char* name;
        const char* hex;
        size_t byteCount;
        std::string expected;
    } cases[] = {
        {"lower case", "a0b1feff", 4, "\xA0\xB1\xFE\xFF"},
        {"upper case", "A0B1FEFF", 4, "\xA0\xB1\xFE\xFF"},
        {"fewer bytes than digits", "0102030405", 2, "\x01\x02"},
        {"non-digits read as zero", "zz1g", 2, std::string("\x00\x10", 2)},
        {"nothing", "", 0, ""},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.name);
        uint8_t bytes[8];
        std::memset(bytes, 0xEE, sizeof(bytes));
        EXPECT_EQ(HexStringToBytes(row.hex, row.byteCount, bytes), row.byteCount);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), row.byteCount), row.expected);
        EXPECT_EQ(bytes[row.byteCount], 0xEE);
    }
}

TEST(HexText, DecodingTheEncodedTextRestoresEveryByteValue)
{
    uint8_t all[256];
    for (int i = 0; i < 256; ++i)
        all[i] = static_cast<uint8_t>(i);
    const core::string text = HexStringFromBytes(all, sizeof(all));
    ASSERT_EQ(text.size(), 512u);
    uint8_t back[256] = {};
    HexStringToBytes(text.c_str(), sizeof(back), back);
    EXPECT_EQ(std::memcmp(all, back, sizeof(all)), 0);
}

TEST(Hash128Text, TextIsThirtyTwoDigitsInMemoryOrder)
{
    const Hash128 hash = Hash128FromBytes(kCountingBytes, 16);
    const core::string text = Hash128ToString(hash);
    EXPECT_EQ(text, core::string("000102030405060708090a0b0c0d0e0f"));
    EXPECT_EQ(text.GetMemoryLabel(), kMemString);
    EXPECT_EQ(Hash128ToString(Hash128()), core::string("00000000000000000000000000000000"));
    // The words are laid out in memory as the processor stores them (little-endian).
    EXPECT_EQ(Hash128WordsToString(0x03020100, 0x07060504, 0x0B0A0908, 0x0F0E0D0C), text);
}

TEST(Hash128Text, ParsingReadsDigitPairsAndLeavesTheRestZero)
{
    const struct
    {
        const char* name;
        std::string text;
        std::string bytes;  // the leading bytes; the rest of the 16 must be zero
    } cases[] = {
        {"upper case", "000102030405060708090A0B0C0D0E0F",
            std::string("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F", 16)},
        {"odd last digit is ignored", "abc", "\xAB"},
        {"shorter than two characters", "a", ""},
        {"empty", "", ""},
        {"only 32 digits count", "ffffffffffffffffffffffffffffffff12", std::string(16, '\xFF')},
        {"non-digits count as zero", "x1g2", std::string("\x01\x02", 2)},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.name);
        std::string expected = row.bytes;
        expected.resize(16, '\0');
        const Hash128 fromText = StringToHash128(row.text.data(), row.text.size());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(fromText.hashData.bytes), 16), expected);
        const Hash128 fromString = StringToHash128(core::string(row.text.data(), row.text.size()));
        EXPECT_EQ(fromString, fromText);
    }
}

TEST(Hash128, DefaultIsZeroAndFromBytesCopiesAtMostSixteen)
{
    const Hash128 zero;
    EXPECT_FALSE(zero.IsValid());
    EXPECT_EQ(zero.GetHash32(), 0u);

    const Hash128 short3 = Hash128FromBytes(kCountingBytes + 16, 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(short3.hashData.bytes), 16),
        std::string("\xA0\xB1\xFE", 3) + std::string(13, '\0'));
    const Hash128 long20 = Hash128FromBytes(kCountingBytes, 20);
    EXPECT_EQ(std::memcmp(long20.hashData.bytes, kCountingBytes, 16), 0);

    Hash128 words;
    words.hashData.u32[0] = 0x11111111;
    words.hashData.u32[1] = 0x22222222;
    words.hashData.u32[2] = 0x44444444;
    words.hashData.u32[3] = 0x88888888;
    EXPECT_EQ(words.GetHash32(), 0xFFFFFFFFu);
    EXPECT_TRUE(words.IsValid());
    EXPECT_TRUE(zero < words);
    EXPECT_FALSE(words == zero);
}
}
