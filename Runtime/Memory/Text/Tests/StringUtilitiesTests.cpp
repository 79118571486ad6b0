/*
 * Checks the string helpers for trimming, splitting, whitespace removal, escaping, replacing,
 * command-line tokens, URL schemes, scrambling and pattern fills. Many tests walk a table of rows,
 * name the current row with SCOPED_TRACE so that a failure can be placed, and compare through
 * std::string, whose equality counts embedded NULs. Several tests also check the memory label of
 * the result, because the helpers differ in whether they keep the source's label or hand out
 * kMemString. Where a kept label has to be told from kMemString, the input is built under
 * kMemTempAlloc.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/StringUtilities.h"

namespace
{
std::string UtilitiesStdOf(const core::string& text)
{
    // Passing the size keeps the bytes after an embedded NUL; building from c_str() alone would
    // cut "a\0b" to "a".
    return std::string(text.c_str(), text.size());
}

std::vector<std::string> UtilitiesStdOf(const dynamic_array<core::string>& pieces)
{
    // Converted piece by piece with the overload above, so order and count survive and a whole
    // list can be compared at once.
    std::vector<std::string> result;
    for (const core::string& piece : pieces)
        result.push_back(UtilitiesStdOf(piece));
    return result;
}

core::string Labelled(const std::string& text, MemLabelIdentifier label)
{
    // The length travels with the pointer, so rows holding NUL bytes reach the helper whole.
    return core::string(text.data(), text.size(), label);
}

TEST(StringUtilities, TrimKeepsTheSourceLabelAndAnAllTrimmedTextGetsString)
{
    const struct
    {
        const char* name;
        std::string text;
        std::string set;
        std::string expected;
        // Expected label of the result: the source's kMemTempAlloc while a character is left,
        // kMemString once trimming has eaten the whole text.
        MemLabelIdentifier label;
    } cases[] = {
        {"spaces around", "  a b  ", " ", "a b", kMemTempAlloc},
        {"only spaces", "   ", " ", "", kMemString},
        {"tab and space set", "\t x\t ", " \t", "x", kMemTempAlloc},
        {"empty set", " x ", "", " x ", kMemTempAlloc},
        {"nothing to trim", "abc", "xyz", "abc", kMemTempAlloc},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.name);
        // Set and text get different labels, so a result that took its label from the set would
        // fail the rows expecting kMemTempAlloc.
        const core::string result = TrimCharacters(Labelled(row.text, kMemTempAlloc), Labelled(row.set, kMemString));
        EXPECT_EQ(UtilitiesStdOf(result), row.expected);
        EXPECT_EQ(result.GetMemoryLabel(), row.label);
    }
}

TEST(StringUtilities, SplitMakesNoEmptyPiecesAndHonoursTheLimit)
{
    using Pieces = std::vector<std::string>;
    const struct
    {
        const char* name;
        std::string text;
        // Greatest number of pieces; zero or less means no limit. The last piece allowed is the
        // unsplit rest: ",,a,,b,c" with limit 2 gives "a", then one comma is consumed and ",b,c"
        // is left over.
        int32_t limit;
        Pieces expected;
    } cases[] = {
        {"leading, repeated and trailing separators", ",a,,b,", 0, {"a", "b"}},
        {"limit two keeps the rest", "a,b,c", 2, {"a", "b,c"}},
        {"limit one gives the whole text", "a,b,c", 1, {"a,b,c"}},
        {"negative limit means no limit", "a,b,c", -5, {"a", "b", "c"}},
        {"empty separators do not count against the limit", ",,a,,b,c", 2, {"a", ",b,c"}},
        {"limit larger than the pieces", "a,b", 10, {"a", "b"}},
        {"only separators", ",,,", 0, {}},
        {"empty text", "", 0, {}},
        {"no separator", "abc", 0, {"abc"}},
        {"embedded NUL is an ordinary character", std::string("a\0b,c", 5), 0, {std::string("a\0b", 3), "c"}},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.name);
        dynamic_array<core::string> pieces(kMemTempAlloc);
        // An element placed in advance shows that splitting appends to the array and does not
        // clear it.
        pieces.push_back(core::string("kept"));
        SplitString(Labelled(row.text, kMemTempAlloc), ',', pieces, row.limit);
        // Calling front() needs an element, so a failure here leaves the test at once and skips
        // the remaining rows.
        ASSERT_FALSE(pieces.empty());
        EXPECT_EQ(UtilitiesStdOf(pieces.front()), "kept");
        // Compared in place: erasing would move-assign, and assignment keeps the target's label.
        std::vector<std::string> appended = UtilitiesStdOf(pieces);
        appended.erase(appended.begin());
        EXPECT_EQ(appended, row.expected);
        // Starts at 1 because element 0 is the test's own, made without naming a label.
        for (size_t i = 1; i < pieces.size(); ++i)
            EXPECT_EQ(pieces[i].GetMemoryLabel(), kMemTempAlloc);
    }
}

TEST(StringUtilities, SplitAnyUsesEveryCharacterOfTheSet)
{
    using Pieces = std::vector<std::string>;
    const struct
    {
        const char* name;
        // The set is NUL-terminated, so NUL cannot be a member and a NUL in the text stays inside
        // its piece. Null and "" both mean no separators, which leaves the whole text as one
        // piece.
        const char* separators;
        std::string text;
        int32_t limit;
        Pieces expected;
    } cases[] = {
        {"space and tab", " \t", "a b\tc", 0, {"a", "b", "c"}},
        {"empty set splits nothing", "", "a b\tc", 0, {"a b\tc"}},
        {"null set splits nothing", nullptr, "a b", 0, {"a b"}},
        {"limit with mixed separators", ";,", "a;b,c;d", 3, {"a", "b", "c;d"}},
        {"embedded NUL is no separator", " ", std::string("a\0b c", 5), 0, {std::string("a\0b", 3), "c"}},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.name);
        dynamic_array<core::string> pieces(kMemTempAlloc);
        // The array starts empty here, so its whole content must equal the expected list.
        SplitStringAny(Labelled(row.text, kMemString), row.separators, pieces, row.limit);
        EXPECT_EQ(UtilitiesStdOf(pieces), row.expected);
    }
}

TEST(StringUtilities, RemoveWhitespaceCopiesCleanTextAndRebuildsTheRest)
{
    const struct
    {
        const char* name;
        std::string text;
        std::string expected;
        // Tells two outcomes apart: text without whitespace keeps the source's label, while
        // removing even one byte gives a string under kMemString, also when nothing remains.
        MemLabelIdentifier label;
    } cases[] = {
        {"no whitespace keeps the label", "abc", "abc", kMemTempAlloc},
        {"empty keeps the label", "", "", kMemTempAlloc},
        {"every whitespace byte", " a\tb\nc\vd\fe\rf ", "abcdef", kMemString},
        {"only whitespace", " \t ", "", kMemString},
        {"bytes 8 and 14 are not whitespace", "\x08 \x0E", "\x08\x0E", kMemString},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.name);
        const core::string result = RemoveWhitespace(Labelled(row.text, kMemTempAlloc));
        EXPECT_EQ(UtilitiesStdOf(result), row.expected);
        EXPECT_EQ(result.GetMemoryLabel(), row.label);
    }
}

TEST(StringUtilities, EscapingAndUnescapingRewriteInPlaceUnderTheSameLabel)
{
    const struct
    {
        const char* name;
        std::string plain;
        // Both forms are exact inverses in these rows, so one row drives both directions. A
        // carriage return and a backslash, two bytes, become four.
        std::string escaped;
    } cases[] = {
        {"line feed", "a\nb", "a\\nb"},
        {"carriage return and backslash", "\r\\", "\\r\\\\"},
        {"nothing to escape", "plain text", "plain text"},
        {"long text", std::string(40, 'x') + "\n" + std::string(40, 'y'), std::string(40, 'x') + "\\n" + std::string(40, 'y')},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.name);
        core::string text = Labelled(row.plain, kMemTempAlloc);
        EscapeString(text);
        EXPECT_EQ(UtilitiesStdOf(text), row.escaped);
        EXPECT_EQ(text.GetMemoryLabel(), kMemTempAlloc);
        // Works on the output of EscapeString, so the round trip must end at the plain text. The
        // label is checked after both steps because it has to survive a change of length.
        UnescapeString(text);
        EXPECT_EQ(UtilitiesStdOf(text), row.plain);
        EXPECT_EQ(text.GetMemoryLabel(), kMemTempAlloc);
    }
}

TEST(StringUtilities, EscapingPastTheReservationGrowsTheResultGeometrically)
{
    // The result is reserved to the length plus a sixteenth; plain text that arrives after the
    // escapes have used that up must not grow it one character at a time.
    const struct
    {
        const char* name;
        size_t leadingPlain;
        // Each line feed becomes two characters, so 200 of them add 200, more than the 75 spare
        // characters that a sixteenth of 1200 provides.
        size_t lineFeeds;
        size_t trailingPlain;
    } cases[] = {
        {"escapes before a long plain tail", 0, 200, 1000},
        {"plain, escapes, plain", 100, 200, 900},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.name);
        const std::string plain =
            std::string(row.leadingPlain, 'a') + std::string(row.lineFeeds, '\n') + std::string(row.trailingPlain, 'b');
        core::string text = Labelled(plain, kMemTempAlloc);
        EscapeString(text);
        std::string expected = std::string(row.leadingPlain, 'a');
        for (size_t i = 0; i < row.lineFeeds; ++i)
            expected += "\\n";
        expected += std::string(row.trailingPlain, 'b');
        EXPECT_EQ(UtilitiesStdOf(text), expected);
        // Both rows hold 1200 characters: 1200 + 1200 / 16 = 1275 reserved, 1400 needed after
        // escaping. Asking for a capacity of at least 2550 demands a doubling; growth by single
        // characters would end near 1400 and fail.
        const size_t reservation = plain.size() + plain.size() / 16;
        EXPECT_GE(text.capacity(), 2 * reservation);
    }
}

TEST(StringUtilities, UnescapeDropsUnknownBackslashesButKeepsOneAtTheEnd)
{
    // A backslash and the character after it are consumed as a pair: of two backslashes and an n,
    // the first two give one backslash and the n stays a letter. With nothing or a NUL behind it,
    // the backslash is kept.
    const struct
    {
        const char* name;
        std::string text;
        std::string expected;
    } cases[] = {
        {"backslash t gives t", "\\t", "t"},
        {"backslash at the end stays", "ab\\", "ab\\"},
        {"backslash before NUL stays", std::string("a\\\0b", 4), std::string("a\\\0b", 4)},
        {"double backslash then n", "\\\\n", "\\n"},
        {"mixed", "x\\ny\\rz\\q", "x\ny\rzq"},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.name);
        core::string text = Labelled(row.text, kMemString);
        UnescapeString(text);
        EXPECT_EQ(UtilitiesStdOf(text), row.expected);
    }
}

TEST(StringUtilities, EscapingAReferenceLeavesTheReferencedTextAlone)
{
    static const char kShared[] = "line one\nline two, long enough for the heap";
    // sizeof counts the terminating NUL, which is not part of the text, hence the minus one.
    core::string reference = core::string::CreateReference(kShared, sizeof(kShared) - 1, kMemTempAlloc);
    EscapeString(reference);
    EXPECT_EQ(UtilitiesStdOf(reference), "line one\\nline two, long enough for the heap");
    // The array is constant and static, so the escaped text must end up in other storage; a write
    // through the reference would change these bytes or fault.
    EXPECT_EQ(std::string(kShared), "line one\nline two, long enough for the heap");

    static const char kEscaped[] = "a\\nb and enough text to live on the heap";
    core::string escaped = core::string::CreateReference(kEscaped, sizeof(kEscaped) - 1, kMemTempAlloc);
    // Unescaping shortens the text, so the result would fit where the old one lies. The check on
    // kEscaped catches a rewrite done there.
    UnescapeString(escaped);
    EXPECT_EQ(UtilitiesStdOf(escaped), "a\nb and enough text to live on the heap");
    EXPECT_EQ(std::string(kEscaped), "a\\nb and enough text to live on the heap");

    static const char kPath[] = "x.y.z and enough text to live on the heap";
    core::string path = core::string::CreateReference(kPath, sizeof(kPath) - 1, kMemTempAlloc);
    // "." and "/" have the same length, so this replacement needs no resizing at all, yet the
    // referenced array must still stay unchanged.
    ReplaceAll(path, core::string("."), core::string("/"), 0);
    EXPECT_EQ(UtilitiesStdOf(path), "x/y/z and enough text to live on the heap");
    EXPECT_EQ(std::string(kPath), "x.y.z and enough text to live on the heap");
}

// After a replacement the search goes on behind the inserted text. "aaa" gives "ba" because the
// match at 0 uses up two characters and leaves one, and replacing "-" by "--" ends because
// inserted dashes are not matched again.
TEST(StringUtilities, ReplaceAllReplacesLeftToRightWithoutOverlaps)
{
    const struct
    {
        const char* name;
        std::string text;
        std::string from;
        std::string to;
        // Index where the search begins. A match starting earlier stays: "ab.ab.ab" from 1 skips
        // the one at 0 and replaces those at 3 and 6. An index past the end changes nothing.
        size_t start;
        std::string expected;
    } cases[] = {
        {"overlapping candidates", "aaa", "aa", "b", 0, "ba"},
        {"single characters from a start", "x.y.z", ".", "/", 2, "x.y/z"},
        {"empty from changes nothing", "abc", "", "x", 0, "abc"},
        {"empty to removes", "a\"b\"c", "\"", "", 0, "abc"},
        {"longer replacement", "a-b-c", "-", "--", 0, "a--b--c"},
        {"start past the end", "a.b", ".", "/", 10, "a.b"},
        {"start past the end with a longer needle", "a..b", "..", "/", 10, "a..b"},
        {"start keeps the text before it", "ab.ab.ab", "ab", "X", 1, "ab.X.X"},
        {"no occurrence", "abc", "zz", "y", 0, "abc"},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.name);
        core::string text = Labelled(row.text, kMemTempAlloc);
        ReplaceAll(text, Labelled(row.from, kMemString), Labelled(row.to, kMemString), row.start);
        EXPECT_EQ(UtilitiesStdOf(text), row.expected);
        EXPECT_EQ(text.GetMemoryLabel(), kMemTempAlloc);
    }
}

TEST(StringUtilities, CommandLineTokensSplitOutsideQuotes)
{
    using Tokens = std::vector<std::string>;
    const struct
    {
        const char* name;
        std::string text;
        // Quotes group characters but are not copied, and they may open in the middle of a token.
        // A pair of quotes with nothing inside still yields an empty token, whereas bare
        // whitespace yields none.
        Tokens expected;
    } cases[] = {
        {"quoted token with a space", "run \"a b\" c", {"run", "a b", "c"}},
        {"two quotes give one empty token", "\"\"", {""}},
        {"surrounding whitespace", " \t a \n", {"a"}},
        {"quotes inside a token", "x=\"1 2\"y", {"x=1 2y"}},
        {"unterminated quote runs to the end", "a \"b c", {"a", "b c"}},
        {"empty", "", {}},
        {"only whitespace", "   ", {}},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.name);
        dynamic_array<core::string> tokens(kMemTempAlloc);
        TokenizeCommandLine(Labelled(row.text, kMemTempAlloc), tokens);
        EXPECT_EQ(UtilitiesStdOf(tokens), row.expected);
        // Text and array both use kMemTempAlloc, so the expected kMemString shows that tokens
        // inherit their label from neither.
        for (const core::string& token : tokens)
            EXPECT_EQ(token.GetMemoryLabel(), kMemString);
    }
}

TEST(StringUtilities, URLSchemeIsLettersFollowedByColonSlashSlash)
{
    const struct
    {
        const char* text;
        // True needs at least one character before the full "://", and letters only: "c:/x" lacks
        // the second slash, while a digit or a hyphen in front breaks the letter rule.
        bool expected;
    } cases[] = {
        {"file:///x", true},
        {"https://host", true},
        {"c:/x", false},
        {"1ab://x", false},
        {"://x", false},
        {"ab:/", false},
        {"ab", false},
        {"", false},
        {"a-b://x", false},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(HasURLScheme(row.text), row.expected);
        // The same row goes through the core::string overload, which must agree with the C string
        // one, also for empty text.
        EXPECT_EQ(HasURLScheme(core::string(row.text)), row.expected);
    }
}

TEST(StringUtilities, ScramblingTwiceRestoresTheInputAndTheHexFormRoundTrips)
{
    const uint8_t key[] = {0x10, 0xFF, 0x03};
    const uint8_t input[] = {0x00, 0x00, 0x00, 0x00, 0xAB};
    uint8_t scrambled[5];
    uint8_t restored[5];
    EXPECT_TRUE(XorScramble(key, sizeof(key), input, sizeof(input), scrambled));
    // (i + key[i mod 3]) mod 256: 0x10, 0x00 (0x100), 0x05, 0x13, 0x00 (0x103 wraps) xor 0xAB.
    const uint8_t expected[] = {0x10, 0x00, 0x05, 0x13, static_cast<uint8_t>(0xAB ^ 0x03)};
    EXPECT_EQ(std::memcmp(scrambled, expected, sizeof(expected)), 0);
    // Xor with the same key bytes and positions undoes itself, so one function serves both
    // directions.
    EXPECT_TRUE(XorScramble(key, sizeof(key), scrambled, sizeof(scrambled), restored));
    EXPECT_EQ(std::memcmp(restored, input, sizeof(input)), 0);

    const core::string secret("key");
    // Filled beforehand to show that the output is replaced and not appended to: five input bytes
    // must leave exactly ten digits.
    core::string hex("previous contents of the output string");
    ScrambleToHex(secret, core::string("hello"), hex);
    ASSERT_EQ(hex.size(), 10u);
    char expectedHex[11];
    const char* hello = "hello";
    // Each snprintf writes two digits and a NUL; the next round starts two places on and
    // overwrites that NUL, and the last one lands in element 10 of 11.
    for (int i = 0; i < 5; ++i)
        snprintf(expectedHex + 2 * i, 3, "%02x", static_cast<uint8_t>(hello[i] ^ (i + secret[i % 3])));
    EXPECT_EQ(UtilitiesStdOf(hex), expectedHex);

    core::string plain;
    UnscrambleFromHex(secret, hex, plain);
    EXPECT_EQ(UtilitiesStdOf(plain), "hello");

    core::string upper(hex);
    for (char& c : upper)
        c = (c >= 'a' && c <= 'f') ? static_cast<char>(c - 'a' + 'A') : c;
    // Uppercase digits must decode too, and the added "0" makes the length 11: a lone last digit
    // forms no byte and is ignored.
    UnscrambleFromHex(secret, upper + "0", plain);
    EXPECT_EQ(UtilitiesStdOf(plain), "hello");

    // With 5000 bytes the index runs far past 255, so the wrap modulo 256 happens many times, and
    // the hex form grows to 10000 digits.
    const std::string big(5000, 'z');
    core::string bigHex;
    ScrambleToHex(secret, core::string(big.data(), big.size()), bigHex);
    UnscrambleFromHex(secret, bigHex, plain);
    EXPECT_EQ(UtilitiesStdOf(plain), big);
}

TEST(StringUtilities, AnEmptyScrambleKeyIsRefusedWithAReport)
{
    const uint8_t input[] = {1, 2, 3};
    // Known values reveal a write: a refused call returns false and leaves the output as it was.
    uint8_t output[] = {9, 9, 9};
    BeginConsoleCapture();
    EXPECT_FALSE(XorScramble(nullptr, 0, input, sizeof(input), output));
    core::string hex("untouched");
    ScrambleToHex(core::string(), core::string("abc"), hex);
    const std::string printed = EndConsoleCapture();
    EXPECT_EQ(output[0], 9);
    EXPECT_EQ(UtilitiesStdOf(hex), "untouched");
    // The search is satisfied by one report and does not tell which of the two refused calls
    // printed it.
    EXPECT_NE(printed.find("XorScramble: the key is empty"), std::string::npos);
}

TEST(StringUtilities, PatternFillRepeatsThePatternBytesInMemoryOrder)
{
    const uint8_t patternBytes[4] = {0x01, 0x02, 0x03, 0x04};
    uint32_t pattern;
    // Copying the bytes, instead of writing the number out, gives the same memory order on
    // little-endian and big-endian machines, so the expected lists hold on both.
    std::memcpy(&pattern, patternBytes, sizeof(pattern));
    const struct
    {
        size_t count;
        std::vector<uint8_t> expected;
    } cases[] = {
        {0, {}},
        {3, {1, 2, 3}},
        {6, {1, 2, 3, 4, 1, 2}},
        {8, {1, 2, 3, 4, 1, 2, 3, 4}},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.count);
        // One guard byte in front, up to 8 filled bytes and one guard behind need 10 of the 12.
        // The guard value 0xEE does not occur in the pattern, so a stray write shows.
        uint8_t buffer[12];
        std::memset(buffer, 0xEE, sizeof(buffer));
        FillWithPattern32(buffer + 1, pattern, row.count);  // unaligned on purpose
        EXPECT_EQ(buffer[0], 0xEE);
        EXPECT_EQ(std::vector<uint8_t>(buffer + 1, buffer + 1 + row.count), row.expected);
        // For count 0 this is buffer[1], the first byte a fill would touch.
        EXPECT_EQ(buffer[1 + row.count], 0xEE);
    }
}
}
