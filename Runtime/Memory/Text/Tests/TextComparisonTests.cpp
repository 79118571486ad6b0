#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Memory/Text/TextComparison.h"

namespace
{
int ComparisonSign(int value)
{
    return (value > 0) - (value < 0);
}
}

TEST(TextComparison, OrderingComparisonsReturnTheDifferenceOfTheFirstDifferingBytes)
{
    struct Row
    {
        const char* a;
        const char* b;
        int exact;     // StrCmp result
        int folded;    // StrICmp result
    };
    const Row rows[] = {
        {"Path", "PATH", 'a' - 'A', 0},
        {"ABC", "abd", 'A' - 'a', 'c' - 'd'},
        {"a", "B", 'a' - 'B', 'a' - 'b'},
        {"abc", "abc", 0, 0},
        {"", "", 0, 0},
        {"ab", "abc", -'c', -'c'},            // the shorter text's NUL decides
        {"abc", "ab", 'c', 'c'},
        {"\xE9", "z", 0xE9 - 'z', 0xE9 - 'z'},  // bytes compare unsigned
        {"\xC4", "\xE4", 0xC4 - 0xE4, 0xC4 - 0xE4},  // no folding above 0x7F
        {"[", "a", '[' - 'a', '[' - 'a'},     // '[' lies between 'Z' and 'a' and is not folded
        {"Z", "z", 'Z' - 'z', 0},
        {"@", "`", '@' - '`', '@' - '`'},     // neighbours of the letter ranges are not folded
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << '"' << row.a << "\" vs \"" << row.b << '"');
        EXPECT_EQ(StrCmp(row.a, row.b), row.exact);
        EXPECT_EQ(StrICmp(row.a, row.b), row.folded);
        EXPECT_EQ(ComparisonSign(StrCmp(row.a, row.b)), ComparisonSign(std::strcmp(row.a, row.b)));
    }
}

TEST(TextComparison, BoundedComparisonsStopAfterNPositions)
{
    struct Row
    {
        const char* a;
        const char* b;
        size_t n;
        int exactSign;
        int folded;
    };
    const Row rows[] = {
        {"abcX", "ABCY", 3, 1, 0},
        {"abcX", "ABCY", 4, 1, 'x' - 'y'},
        {"abcX", "abcY", 3, 0, 0},
        {"abc", "xyz", 0, 0, 0},           // n = 0 compares nothing
        {"ab", "ab", 10, 0, 0},            // equal texts end at their NUL before n
        {"ab", "abc", 3, -1, -'c'},
        {"ab", "abc", 2, 0, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << '"' << row.a << "\" vs \"" << row.b << "\" n=" << row.n);
        EXPECT_EQ(ComparisonSign(StrNCmp(row.a, row.b, row.n)), row.exactSign);
        EXPECT_EQ(StrNICmp(row.a, row.b, row.n), row.folded);
    }
}

TEST(TextComparison, BoundedComparisonReadsNoFurtherThanN)
{
    // Neither buffer is NUL-terminated within n; reading past it would be caught by the sanitizer.
    const char a[3] = {'a', 'b', 'c'};
    const char b[3] = {'A', 'B', 'C'};
    EXPECT_EQ(StrNICmp(a, b, sizeof(a)), 0);
    EXPECT_NE(StrNCmp(a, b, sizeof(a)), 0);
}

TEST(TextComparison, PrefixTests)
{
    struct Row
    {
        const char* text;
        const char* prefix;
        bool exact;
        bool folded;
    };
    const Row rows[] = {
        {"database", "data", true, true},
        {"Database", "data", false, true},
        {"dat", "data", false, false},  // a shorter text differs at its NUL
        {"anything", "", true, true},
        {"", "", true, true},
        {"", "a", false, false},
        {"\xC4x", "\xE4", false, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << '"' << row.text << "\" prefix \"" << row.prefix << '"');
        EXPECT_EQ(BeginsWith(row.text, row.prefix), row.exact);
        EXPECT_EQ(BeginsWithCaseInsensitive(row.text, row.prefix), row.folded);
    }
}

TEST(TextComparison, SuffixTests)
{
    struct Row
    {
        const char* text;
        const char* suffix;
        bool exact;
        bool folded;
    };
    const Row rows[] = {
        {"abc", "abcd", false, false},  // a 3-byte text cannot end with a 4-byte suffix
        {"abc", "", true, true},
        {"", "", true, true},
        {"file.PNG", ".png", false, true},
        {"file.png", ".png", true, true},
        {"png", "png", true, true},
        {"file.pnh", ".png", false, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << '"' << row.text << "\" suffix \"" << row.suffix << '"');
        const size_t textLength = std::strlen(row.text);
        const size_t suffixLength = std::strlen(row.suffix);
        EXPECT_EQ(EndsWith(row.text, textLength, row.suffix, suffixLength), row.exact);
        EXPECT_EQ(EndsWithCaseInsensitive(row.text, textLength, row.suffix, suffixLength), row.folded);
    }
}

TEST(TextComparison, SuffixTestsUseTheGivenLengthsOnly)
{
    // Only the first five bytes are the text; the rest must not be looked at.
    const char text[] = {'a', 'b', '.', 'T', 'X', 'T', 'z'};
    EXPECT_FALSE(EndsWith(text, 5, ".TXT", 4));
    EXPECT_TRUE(EndsWith(text, 5, "b.TX", 4));
    EXPECT_TRUE(EndsWithCaseInsensitive(text, 5, "B.tx", 4));
    EXPECT_FALSE(EndsWithCaseInsensitive(text, 5, ".txt", 4));
}

TEST(TextComparison, CaseInsensitiveSearch)
{
    struct Row
    {
        const char* text;
        const char* pattern;
        long position;  // -1: not found
    };
    const Row rows[] = {
        {"a needle", "NEEDLE", 2},
        {"aaab", "aab", 1},       // a partial match does not hide an overlapping one
        {"abc", "", 0},           // an empty pattern finds the text itself
        {"", "a", -1},
        {"", "", 0},
        {"abc", "abcd", -1},      // the pattern runs past the text's end
        {"xABCx", "abc", 1},
        {"\xC4", "\xE4", -1},     // bytes above 0x7F are not folded
        {"needle", "needle", 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << '"' << row.text << "\" pattern \"" << row.pattern << '"');
        const char* found = StrIStr(row.text, row.pattern);
        if (row.position < 0)
            EXPECT_EQ(found, nullptr);
        else
            EXPECT_EQ(found, row.text + row.position);
    }
    const char* text = "abc";
    EXPECT_EQ(StrIStr(text, nullptr), text);
}

TEST(TextComparison, ExactSearchIsCaseSensitive)
{
    const char* text = "a Needle needle";
    EXPECT_EQ(StrStr(text, "needle"), text + 9);
    EXPECT_EQ(StrStr(text, "NEEDLE"), nullptr);
    EXPECT_EQ(StrStr(text, ""), text);
}

TEST(TextComparison, WhitespaceIsSpaceAndTabToCarriageReturn)
{
    for (int c = 0; c < 256; ++c)
    {
        SCOPED_TRACE(c);
        const bool whitespace = c == ' ' || (c >= 9 && c <= 13);
        EXPECT_EQ(IsNotWhitespace(static_cast<char>(c)), !whitespace);
    }
}

TEST(TextComparison, FoldingChangesOnlyAsciiCapitals)
{
    for (int c = 0; c < 256; ++c)
    {
        SCOPED_TRACE(c);
        const int expected = (c >= 'A' && c <= 'Z') ? c + 32 : c;
        EXPECT_EQ(static_cast<unsigned char>(FoldCaseASCII(static_cast<char>(c))), expected);
    }
}
