#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "Runtime/Memory/Text/NumberParsing.h"

TEST(NumberParsing, IsNumberAcceptsDigitsWithOneLeadingSignAndOneDecimalMark)
{
    struct Row
    {
        const char* text;
        bool number;
    };
    const Row rows[] = {
        {"-12", true}, {"+.5", true}, {"3,", true}, {"1,5", true}, {"007", true}, {"0", true},
        {"1.", true}, {".5", true}, {"-,5", true},
        {"12a", false}, {"", false}, {"1.2.3", false}, {"1,2.5", false}, {"+", false},
        {".", false}, {" 1", false}, {"1 ", false}, {"1e5", false}, {"1-", false}, {"+-1", false},
        {"--1", false}, {"+,", false}, {"0x10", false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(IsNumber(row.text), row.number);
        EXPECT_EQ(IsNumber(row.text, std::strlen(row.text)), row.number);
    }
    EXPECT_FALSE(IsNumber(nullptr));
}

TEST(NumberParsing, IsNumberWithLengthLooksAtThoseBytesOnly)
{
    const char digitsThenLetters[] = {'1', '2', 'x', 'y'};
    EXPECT_TRUE(IsNumber(digitsThenLetters, 2));
    EXPECT_FALSE(IsNumber(digitsThenLetters, 3));
    const char embeddedNul[] = {'1', '\0', '2'};
    EXPECT_FALSE(IsNumber(embeddedNul, 3));
    // The string form reads the whole length, not just up to the first NUL.
    EXPECT_FALSE(IsNumber(core::string(embeddedNul, sizeof(embeddedNul), kMemString)));
    EXPECT_TRUE(IsNumber(core::string("-1,5")));
    EXPECT_FALSE(IsNumber(core::string()));
}

TEST(NumberParsing, ThirtyTwoBitConversionsKeepTheLowBits)
{
    struct Row
    {
        const char* text;
        int32_t signedValue;
        uint32_t unsignedValue;
    };
    const Row rows[] = {
        {"4294967297", 1, 1u},                      // 2^32 + 1 wraps to 1
        {" 42x", 42, 42u},                          // white space skipped, stops at the letter
        {"x", 0, 0u},
        {"", 0, 0u},
        {"-1", -1, 0xFFFFFFFFu},
        {"+17", 17, 17u},
        {"2147483648", INT32_MIN, 2147483648u},     // just past the signed range wraps to the minimum
        {"-2147483649", INT32_MAX, 0x7FFFFFFFu},
        {"\t\n 12", 12, 12u},
        {"99999999999999999999", -1, 0xFFFFFFFFu},  // saturates to the 64-bit maximum first
        {"-99999999999999999999", 0, 0xFFFFFFFFu},  // saturates to the 64-bit limits, then their low bits
        {"12.9", 12, 12u},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(StringToInt(row.text), row.signedValue);
        EXPECT_EQ(StringToUnsignedInt(row.text), row.unsignedValue);
    }
}

TEST(NumberParsing, SixtyFourBitConversionsSaturate)
{
    struct Row
    {
        const char* text;
        int64_t signedValue;
        uint64_t unsignedValue;
    };
    const Row rows[] = {
        {"4294967297", 4294967297LL, 4294967297ULL},
        {"9223372036854775808", INT64_MAX, 9223372036854775808ULL},
        {"-9223372036854775809", INT64_MIN, 9223372036854775807ULL},
        {"18446744073709551616", INT64_MAX, UINT64_MAX},
        {"-1", -1, UINT64_MAX},  // the unsigned reading negates, as the C library does
        {"abc", 0, 0},
        {"  -5z", -5, static_cast<uint64_t>(-5LL)},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(StringToInt64(row.text), row.signedValue);
        EXPECT_EQ(StringToUInt64(row.text), row.unsignedValue);
    }
}
