/*
 * Pins both directions of the file name escape with tables of literal inputs, then chains them to
 * see which texts survive the trip. Inputs are built under kMemDefault while results must report
 * kMemString, so a result that merely kept its input's label would fail. Where a text or a result
 * can hold a NUL, the table uses std::string, which carries its length.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/Memory/Paths/FileNameEscaping.h"

TEST(FileNameEscaping, EscapeFlattensAUrlLikePath)
{
    struct Row
    {
        std::string text;
        const char* expected;
    };
    // In the first row '/' becomes '-', "%20" is decoded to a space, capitals are lowered and the
    // text from '?' on is dropped.
    const Row rows[] = {
        {"Data/My%20File?v=2", "data-my file"},
        {"a:b", "a_3ab"},
        {"//a", "-a"},
        {"%41", "a"},                 // decoded capitals are lowered
        {"%2F", "-"},
        {"%2f", "-"},
        {"%", "_25"},                 // too short to decode
        {"%4", "_254"},
        {"\xE9", "_e9"},
        {"%e9", "_e9"},
        {"%zz", "_00"},               // non-hex digits count as 0
        {"%3A", "_3a"},
        {"ABC def 123", "abc def 123"},
        {"a//b///c", "a-b-c"},
        {"?ignored", ""},
        {"", ""},
        {std::string("a\0b", 3), "a_00b"},
        {"a.b-c_d", "a_2eb_2dc_5fd"},
    };
    for (const Row& row : rows)
    {
        // All rows share the same assertion lines, so the trace is what tells which input failed.
        SCOPED_TRACE(row.text);
        // The explicit size keeps the NUL inside "a\0b"; a length taken from the C string would
        // stop after 'a'.
        const core::string escaped = EscapeToFileName(core::string(row.text.data(), row.text.size(), kMemDefault));
        EXPECT_EQ(escaped, row.expected);
        EXPECT_EQ(escaped.GetMemoryLabel(), kMemString);
    }
}

TEST(FileNameEscaping, UnescapeDecodesEachUnderscoreAndTheTwoCharactersAfterIt)
{
    struct Row
    {
        const char* text;
        std::string expected;
    };
    // The last expected text is two literals because a hex escape would otherwise take the 'b' as
    // a further digit.
    const Row rows[] = {
        {"_41", "A"},
        {"_3a", ":"},
        {"x_", "x "},
        {"x_zz", "x "},            // the two characters are consumed even when they are not hex
        {"x_zzy", "x y"},
        {"a_3ab", "a:b"},
        {"_4", "\x04"},
        {"_4g", "\x04"},
        {"data-my file", "data-my file"},  // '-' is not turned back into '/'
        {"_00", std::string("\0", 1)},
        {"", ""},
        {"__41", " 1"},             // the second '_' is consumed by the first escape
        {"a_e9b", "a\xE9" "b"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.text);
        const core::string unescaped = UnescapeFileName(core::string(row.text, kMemDefault));
        // Comparing with the size makes the single NUL byte from "_00" differ from an empty
        // result.
        EXPECT_EQ(std::string(unescaped.c_str(), unescaped.size()), row.expected);
        EXPECT_EQ(unescaped.GetMemoryLabel(), kMemString);
    }
}

TEST(FileNameEscaping, EscapedNamesOfAlphabetAndPercentTextRoundTrip)
{
    const char* texts[] = {"abc def", "a:b", "x\xE9y", "a.b", "%3A"};
    // Only the last entry differs from texts: escaping decodes "%3A" to ':' and writes "_3a",
    // which comes back as ":".
    const char* originals[] = {"abc def", "a:b", "x\xE9y", "a.b", ":"};
    for (size_t i = 0; i < sizeof(texts) / sizeof(texts[0]); ++i)
    {
        SCOPED_TRACE(texts[i]);
        EXPECT_EQ(UnescapeFileName(EscapeToFileName(core::string(texts[i]))), originals[i]);
    }
}
