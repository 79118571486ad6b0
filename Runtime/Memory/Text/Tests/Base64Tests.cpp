#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/Base64.h"

namespace
{
std::string EncodeToStd(const std::string& data, size_t lineLength, const char* separator)
{
    core::string out;
    EncodeBase64(reinterpret_cast<const uint8_t*>(data.data()), data.size(), out, lineLength, separator);
    return std::string(out.c_str(), out.size());
}

std::string DecodeToStd(const std::string& text, size_t capacity)
{
    std::vector<uint8_t> bytes(capacity + 1, 0xEE);
    const size_t written = DecodeBase64(text.data(), text.size(), bytes.data(), capacity);
    EXPECT_EQ(bytes[capacity], 0xEE) << "wrote past the capacity";
    return std::string(reinterpret_cast<const char*>(bytes.data()), written);
}

TEST(Base64, StandardVectorsRoundTrip)
{
    const struct
    {
        const char* data;
        const char* text;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"abc", "YWJj"},
        {"ab", "YWI="},
        {"a", "YQ=="},
        {"\xFB\xFF\xBF", "+/+/"},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.data);
        EXPECT_EQ(EncodeToStd(row.data, 0, ""), row.text);
        EXPECT_EQ(DecodeToStd(row.text, 64), row.data);
    }
}

TEST(Base64, LinesAreSeparatedAndTheOutputEndsWithTheSeparator)
{
    const struct
    {
        const char* name;
        size_t length;
        size_t lineLength;
        const char* separator;
        std::string expected;
    } cases[] = {
        {"57 bytes fill one 76-character line", 57, 76, "\r\n", std::string(76, 'A') + "\r\n"},
        {"58 bytes start a second line", 58, 76, "\r\n", std::string(76, 'A') + "\r\n" + "AA==" + "\r\n"},
        {"no line length, one trailing separator", 6, 0, "\n", "AAAAAAAA\n"},
        {"upload form: one line and a line feed", 7, 0x7FFFFFFF, "\n", "AAAAAAAAAA==\n"},
        {"nothing gives nothing, even with a separator", 0, 76, "\r\n", ""},
        {"line length 1 gives one group per line", 6, 1, "|", "AAAA|AAAA|"},
        {"line length 3 gives one group per line", 4, 3, "|", "AAAA|AA==|"},
        {"line length 8 gives two groups per line", 12, 8, "-", "AAAAAAAA-AAAAAAAA-"},
        {"null separator is empty", 4, 4, nullptr, "AAAAAA=="},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(EncodeToStd(std::string(row.length, '\0'), row.lineLength, row.separator), row.expected);
    }
}

TEST(Base64, EncoderReservesTheWholeOutputOnceAndKeepsTheLabel)
{
    const struct
    {
        size_t length;
        size_t lineLength;
        const char* separator;
        size_t capacity;  // the size estimate
    } cases[] = {
        {57, 76, "\r\n", 78},
        {58, 76, "\r\n", 84},
        {300, 0, "", 400},
        {300, 0, "\n", 401},   // no line length: only the closing separator
        {3, 0, "", 15},        // short output stays inline
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.length);
        core::string out(kMemTempAlloc);
        out.reserve(1000);
        const std::string data(row.length, 'x');
        EncodeBase64(reinterpret_cast<const uint8_t*>(data.data()), data.size(), out, row.lineLength, row.separator);
        EXPECT_EQ(out.GetMemoryLabel(), kMemTempAlloc);
        EXPECT_EQ(out.capacity(), row.capacity);
    }
}

TEST(Base64, DecoderSkipsForeignBytesAndStopsAtPadding)
{
    const struct
    {
        const char* name;
        std::string text;
        size_t capacity;
        std::string expected;
    } cases[] = {
        {"whitespace between digits", "YW Jj\n", 16, "abc"},
        {"padding ends the text", "QUJDRA==", 16, "ABCD"},
        {"data after padding is ignored", "YQ==YWJj", 16, "a"},
        {"bytes from 128 up are passed over", "Y\x80W\xFFJ\xC3j", 16, "abc"},
        {"a lone '=' after a complete group ends the text", "YWJj=YWJj", 16, "abc"},
        {"a '=' before any digit ends the text", "=QUJD", 16, ""},
        {"a '=' between complete groups ends the text", "QUJD=QUJD", 16, "ABC"},
        {"one digit before padding is dropped and ends the text", "YWJjY=YWJj", 16, "abc"},
        {"three digits at the end", "YWI", 16, "ab"},
        {"two digits at the end", "YQ", 16, "a"},
        {"only foreign bytes", "!!  \t", 16, ""},
        {"a full group that does not fit gives what fits", "YWJj", 2, "ab"},
        {"one byte of room", "YWJj", 1, "a"},
        {"no room", "YWJj", 0, ""},
        {"three digits with one byte of room", "YWI", 1, "a"},
        {"second group cut by the capacity", "YWJjZGVm", 4, "abcd"},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(DecodeToStd(row.text, row.capacity), row.expected);
    }
}

TEST(Base64, StringFormDecodesTheWholeString)
{
    const core::string text("Zm9vYmFy");
    uint8_t bytes[8] = {};
    EXPECT_EQ(DecodeBase64(text, bytes, sizeof(bytes)), 6u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), 6), "foobar");
}
}
