/*
 * Tests the header list and the functions that fill it: validated request headers on one side,
 * parsed response text on the other. Tables of cases pin down the error codes and the resulting
 * entries, while the remaining tests cover joining, lookup, removal, order and the byte count. A
 * fresh list is used for each table row, so rows can't affect one another.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Web/Headers/WebRequestHeaders.h"

namespace
{
struct RequestHeaderCase
{
    const char* name;
    const char* value;
    int32_t expected;
};

// Gives missing headers a text of their own, so they can't be mistaken for an empty value. The
// string is built from pointer and size, which keeps bytes after a NUL.
std::string HeaderValue(const WebRequestHeaders& headers, const char* name)
{
    const core::string* value = headers.Find(name);
    return value != nullptr ? std::string(value->c_str(), value->size()) : std::string("<none>");
}
} // namespace

TEST(WebRequestHeaders, RequestHeadersAreCheckedInOrderAndRefusedWithTheirCodes)
{
    // Rows that break two rules show which check comes first: an empty name with a bad value gives
    // 32, and "Sec-Foo" with a line feed gives 33, not 34. "a)b(" has as many opening as closing
    // parentheses and still fails, because one closes before any is open.
    const RequestHeaderCase cases[] = {
        {"", "x", 32},
        {"a b", "x", 32},
        {"a:b", "x", 32},
        {"a\x7f", "x", 32},
        {"", "\n", 32}, // the name is checked first
        {"X-Test", "line\nfeed", 33},
        {"X-Test", "a(b(c)d)e", 0},
        {"X-Test", "a(b", 33},
        {"X-Test", "a)b(", 33},
        {"Accept-Language", "en (fine)", 33},
        {"accept-encoding", "gzip)", 33},
        {"Accept-Language", "\"en (fine)\"", 0},
        {"X-Test", "folded\r\n value", 0},
        {"X-Test", "folded\r\n\tvalue", 0},
        {"X-Test", "folded\r\nvalue", 33},
        {"X-Test", "ends in\r", 33},
        {"X-Test", "ends in\r\n", 33},
        {"X-Test", "\"unclosed", 33},
        {"X-Test", "\"esc\\\"aped\"", 0},
        {"X-Test", "back\\slash", 33},
        {"X-Test", "\x80", 33},
        {"X-Test", "", 0},
        {"Sec-Foo", "x", 34},
        {"PROXY-Authorization", "x", 34},
        {"x-quelt-version", "1", 34},
        {"Host", "h", 34},
        {"host", "h", 34},
        {"Transfer-Encoding", "chunked", 34},
        {"Sec-Foo", "a\nb", 33}, // value before reserved names
        {"Content-Type", "text/plain", 0},
    };
    for (const RequestHeaderCase& row : cases)
    {
        SCOPED_TRACE(std::string(row.name) + " = " + row.value);
        WebRequestHeaders headers;
        EXPECT_EQ(row.expected, SetRequestHeader(headers, row.name, row.value, true));
        // A refused header must leave no trace in the list.
        EXPECT_EQ(row.expected == 0 ? 1u : 0u, headers.GetCount());
    }
}

TEST(WebRequestHeaders, SetWithoutReplaceJoinsWithACommaAndNoSpace)
{
    WebRequestHeaders headers;
    headers.Set("A", "a", false);
    headers.Set("a", "b", false);
    EXPECT_EQ("a,b", HeaderValue(headers, "A"));
    headers.Set("B", "a", false);
    headers.Set("B", "", false);
    // An empty value still adds its comma here. The parser treats an empty value differently and
    // clears the entry.
    EXPECT_EQ("a,", HeaderValue(headers, "B"));
    headers.Set("A", "c", true);
    EXPECT_EQ("c", HeaderValue(headers, "a"));
    ASSERT_EQ(2u, headers.GetCount());
    // The later calls with "a" changed the value but not the name, which keeps the spelling it was
    // first stored with.
    EXPECT_STREQ("A", headers.GetEntry(0).m_Name.c_str());
}

TEST(WebRequestHeaders, LookupFoldsCaseAndTheStoredNameKeepsItsCase)
{
    WebRequestHeaders headers;
    headers.Set("Content-Type", "text/plain", true);
    EXPECT_EQ("text/plain", HeaderValue(headers, "CONTENT-type"));
    EXPECT_STREQ("Content-Type", headers.GetEntry(0).m_Name.c_str());
    EXPECT_EQ(nullptr, headers.Find("Content-Typ"));
    EXPECT_TRUE(headers.Remove("content-type"));
    EXPECT_EQ(0u, headers.GetCount());
    // Both parts are taken off the count: 12 bytes of name and 10 of value.
    EXPECT_EQ(0u, headers.GetStoredBytes());
}

TEST(WebRequestHeaders, ARemovedEntryKeepsTheOrderOfTheOthers)
{
    WebRequestHeaders headers;
    headers.Set("A", "1", true);
    headers.Set("B", "2", true);
    headers.Set("C", "3", true);
    EXPECT_TRUE(headers.Remove("b"));
    ASSERT_EQ(2u, headers.GetCount());
    EXPECT_STREQ("A", headers.GetEntry(0).m_Name.c_str());
    EXPECT_STREQ("C", headers.GetEntry(1).m_Name.c_str());
    // Checks that the value moved down together with its name.
    EXPECT_STREQ("3", headers.GetEntry(1).m_Value.c_str());
    EXPECT_FALSE(headers.Remove("B"));
}

TEST(WebRequestHeaders, AResponseBlockSkipsTheStatusLineAndJoinsRepeatedNames)
{
    const std::string block = "HTTP/1.1 200 OK\r\nA: 1\r\nB:  2 \r\nA: 3\r\n\r\n";
    WebRequestHeaders headers;
    EXPECT_EQ(0, ParseHeaderLines(headers, block.data(), block.size()));
    ASSERT_EQ(2u, headers.GetCount());
    EXPECT_EQ("1,3", HeaderValue(headers, "A"));
    // Spaces before the value are dropped, the one after it stays.
    EXPECT_EQ("2 ", HeaderValue(headers, "B"));
}

TEST(WebRequestHeaders, ResponseLinesOfEveryShapeParseToTheirEntries)
{
    struct ParseCase
    {
        std::string text;
        size_t count;
        const char* name;
        const char* value;
    };
    const ParseCase cases[] = {
        {"HTTP/1.1 200 OK\r\n", 0, "", ""},
        {"\r\n", 0, "", ""},
        {"no colon at all", 0, "", ""},
        {"X: v", 1, "X", "v"},               // no line break at the end
        {"X:", 1, "X", ""},                  // empty value, end of text
        {"X:\r\n", 1, "X", ""},
        {"X: a:b\r\n", 1, "X", "a:b"},       // only the first colon splits
        {"\n\nX: v\n", 1, "X", "v"},         // bare line feeds
        {"status\nX:v\r\n", 1, "X", "v"},
        {std::string("X: a\0b\r\n", 8), 1, "X", ""}, // value holds a NUL: checked below by length
    };
    for (const ParseCase& row : cases)
    {
        SCOPED_TRACE(row.text);
        WebRequestHeaders headers;
        EXPECT_EQ(0, ParseHeaderBlock(headers, row.text.data(), row.text.size()));
        ASSERT_EQ(row.count, headers.GetCount());
        if (row.count == 0)
            continue;
        EXPECT_STREQ(row.name, headers.GetEntry(0).m_Name.c_str());
        // A C string comparison would stop at the NUL and see just "a", so this row checks the
        // length: 'a', NUL and 'b' make 3.
        if (row.text.find('\0') != std::string::npos)
        {
            EXPECT_EQ(3u, headers.GetEntry(0).m_Value.size());
        }
        else
        {
            EXPECT_STREQ(row.value, headers.GetEntry(0).m_Value.c_str());
        }
    }
}

TEST(WebRequestHeaders, AnEmptyRepeatedValueEmptiesTheEntry)
{
    // Joining would give "1,". The empty second line replaces the value instead.
    const std::string block = "A: 1\r\nA:\r\n";
    WebRequestHeaders headers;
    ParseHeaderLines(headers, block.data(), block.size());
    EXPECT_EQ("", HeaderValue(headers, "A"));
}

TEST(WebRequestHeaders, AnOversizedHeaderSectionIsCutOffAtTheBound)
{
    // 100 KB lines, repeated: the list stops growing at its bound and the parse reads no further
    // than the block.
    const std::string line = "X: " + std::string(100 * 1024, 'v') + "\r\n";
    WebRequestHeaders headers;
    // Reaching the bound is no error, so each call still returns 0. The lower limit below proves
    // that lines were stored until another one no longer fitted, and not refused from the start.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(0, ParseHeaderBlock(headers, line.data(), line.size()));
    EXPECT_LE(headers.GetStoredBytes(), WebRequestHeaders::kMaxParsedBytes);
    EXPECT_GT(headers.GetStoredBytes(), WebRequestHeaders::kMaxParsedBytes - line.size() - 2);
}

TEST(WebRequestHeaders, AValueIsCheckedOnlyWithinItsLength)
{
    const char value[] = {'o', 'k', '\n'};
    EXPECT_TRUE(IsHeaderValueValid(value, 2, true));
    EXPECT_FALSE(IsHeaderValueValid(value, 3, true));
    // A folded line needs both bytes after the carriage return inside the value.
    const char folded[] = {'a', '\r', '\n', ' '};
    // With length 3 the space at index 3 lies outside the value, so the fold is incomplete
    // although the byte is there in the array.
    EXPECT_FALSE(IsHeaderValueValid(folded, 3, true));
    EXPECT_TRUE(IsHeaderValueValid(folded, 4, true));
}
