// The rich-text tag scanner: the records of each tag, the values and quad attributes they read,
// the case-insensitive names and the nesting rule that cancels every tag of a text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Memory/Text/UTF16String.h"
#include "Runtime/Text/Layout/RichTextTags.h"

namespace
{
// Copies the char16_t units because the scanner takes uint16_t. The records hold indices and
// values, no pointers into the text, so the copy may go when this returns.
dynamic_array<RichTextTag> Scan(const std::u16string& text)
{
    dynamic_array<RichTextTag> tags(kMemDynamicArray);
    const std::vector<uint16_t> units(text.begin(), text.end());
    ScanRichTextTags(units.data(), int32_t(units.size()), tags);
    return tags;
}

struct ExpectedTag
{
    // The kind is given as raw bits, so a changed enum value shows up here: 0x8001 is the closing
    // bit with bold.
    int32_t start, length, kind;
};

TEST(RichTextTagsTest, TagsBecomeRecordsInTextOrder)
{
    struct Row
    {
        const char* name;
        std::u16string text;
        std::vector<ExpectedTag> tags;
    };
    // An empty list stands for two outcomes. "<bold>", "abc<" and "<colo" never yield a record,
    // whereas crossed, unclosed or attribute-named tags yield records that the nesting check then
    // throws away. In "<b>x</b=1>" the closing part is no tag, which leaves the bold open.
    const Row rows[] = {
        {"bold then plain", u"<b>bold</b> plain", {{0, 3, 1}, {7, 4, 0x8001}}},
        {"names ignore case", u"<B>x</b>", {{0, 3, 1}, {4, 4, 0x8001}}},
        {"nested", u"<i><b>x</b></i>", {{0, 3, 2}, {3, 3, 1}, {7, 4, 0x8001}, {11, 4, 0x8002}}},
        {"colour", u"<color=red>x</color>", {{0, 11, 4}, {12, 8, 0x8004}}},
        {"size", u"<size=20>x</size>", {{0, 9, 8}, {10, 7, 0x8008}}},
        {"material", u"<material=2>x</material>", {{0, 12, 16}, {13, 11, 0x8010}}},
        {"bold with a value covers three units", u"<b=1>x</b>", {{0, 3, 1}, {6, 4, 0x8001}}},
        {"crossed tags", u"<b><i>x</b></i>", {}},
        {"a colour left open", u"<color=red>x", {}},
        {"a closing tag alone", u"x</b>", {}},
        {"a closing quad", u"<quad></quad>", {}},
        {"a tag named x", u"<b>x</b><x>", {}},
        {"a tag named width", u"<width=3>", {}},
        {"a lone < at the end", u"abc<", {}},
        {"an unknown name", u"<bold>x</bold>", {}},
        {"a name cut by the end", u"<colo", {}},
        {"a closing tag with a value", u"<b>x</b=1>", {}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const dynamic_array<RichTextTag> tags = Scan(row.text);
        // Must be fatal, since the loop below indexes both lists with the same i. A failure also
        // ends the test, so later rows are not run.
        ASSERT_EQ(tags.size(), row.tags.size());
        for (size_t i = 0; i < tags.size(); ++i)
        {
            EXPECT_EQ(tags[i].start, row.tags[i].start) << i;
            EXPECT_EQ(tags[i].length, row.tags[i].length) << i;
            EXPECT_EQ(tags[i].kind, row.tags[i].kind) << i;
        }
    }
}

TEST(RichTextTagsTest, ValuesAreReadAsThePartsSay)
{
    struct Row
    {
        const char* name;
        std::u16string text;
        uint32_t color;
        int32_t size;
        int32_t material;
    };
    const uint32_t white = 0xFFFFFFFFu;
    // Packed colours have red in the lowest byte and alpha in the highest: #00FF0080 has green FF
    // and alpha 80, hence 0x8000FF00. Columns a tag does not set expect the record's defaults. The
    // blank in "red " becomes part of the value, which then names no colour and reads as white,
    // yet the tag still counts.
    const Row rows[] = {
        {"a named colour", u"<color=red>x</color>", 0xFF0000FFu, 0, 0},
        {"a hex colour", u"<color=#00FF0080>x</color>", 0x8000FF00u, 0, 0},
        {"quoted in apostrophes", u"<color='#0000FF'>x</color>", 0xFFFF0000u, 0, 0},
        {"quoted in double quotes", u"<color=\"blue\">x</color>", 0xFFFF0000u, 0, 0},
        {"a blank kept in the value", u"<color=red >x</color>", white, 0, 0},
        {"not a colour", u"<color=nothing>x</color>", white, 0, 0},
        {"a size", u"<size=32>x</size>", white, 32, 0},
        {"a size that is no number", u"<size=big>x</size>", white, 0, 0},
        {"a material", u"<material=7>x</material>", white, 0, 7},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const dynamic_array<RichTextTag> tags = Scan(row.text);
        // Even a value that cannot be read leaves the pair in place; the opening record, which
        // carries the values, comes first.
        ASSERT_EQ(tags.size(), 2u);
        EXPECT_EQ(tags[0].color.ToPacked(), row.color);
        EXPECT_EQ(tags[0].size, row.size);
        EXPECT_EQ(tags[0].material, row.material);
    }
}

TEST(RichTextTagsTest, AQuadReadsItsAttributesAndClosesItself)
{
    const dynamic_array<RichTextTag> tags =
        Scan(u"a<quad material=1 size=20 x=0.1 y=0.2 width=0.5 height=0.25>b");
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(tags[0].start, 1);
    // The "<" is at 1 and the ">" at 59, so 59 - 1 + 1 units.
    EXPECT_EQ(tags[0].length, 59);
    // Material and size each add their bit to the quad's 32; the four rectangle attributes add
    // none.
    EXPECT_EQ(tags[0].kind, 32 | 16 | 8);
    EXPECT_EQ(tags[0].material, 1);
    EXPECT_EQ(tags[0].size, 20);
    EXPECT_EQ(tags[0].x, 0.1f);
    EXPECT_EQ(tags[0].y, 0.2f);
    EXPECT_EQ(tags[0].width, 0.5f);
    EXPECT_EQ(tags[0].height, 0.25f);
    // The closing record repeats the attribute bits. With 32 alone it would not match the open
    // record's 56, and the whole list would come back empty.
    EXPECT_EQ(tags[1].kind, 32 | 16 | 8 | 0x8000);
    EXPECT_EQ(tags[1].length, 0);
    EXPECT_EQ(tags[1].start, 1);

    // Attributes that are no numbers keep the rectangle's defaults; a colour attribute is read up
    // to the blank; b, i and quad carry nothing.
    const dynamic_array<RichTextTag> plain = Scan(u"<quad x=left width=? color=#FF0000 b=1 quad=2>");
    ASSERT_EQ(plain.size(), 2u);
    // Only the colour adds a bit. For "b=1" and "quad=2" the scan steps over the "=" and then over
    // the digit as an unmatched unit.
    EXPECT_EQ(plain[0].kind, 32 | 4);
    EXPECT_EQ(plain[0].x, 0.0f);
    EXPECT_EQ(plain[0].width, 1.0f);
    EXPECT_EQ(plain[0].height, 1.0f);
    EXPECT_EQ(plain[0].color.ToPacked(), 0xFF0000FFu);
    // A quad the text ends inside still closes.
    EXPECT_EQ(Scan(u"<quad size=4").size(), 2u);
}

TEST(RichTextTagsTest, TheHelpersMatchAtTheirPosition)
{
    const std::u16string text = u"<COLOR='x'>";
    const std::vector<uint16_t> units(text.begin(), text.end());
    int32_t position = 0;
    // Starts as true so that the check below proves the call writes the flag for an opening tag.
    bool closing = true;
    EXPECT_EQ(MatchTagName(units.data(), int32_t(units.size()), position, closing), 2);
    EXPECT_FALSE(closing);
    // The "=" after the five letters; ReadTagValue needs to start exactly there, and it stops on
    // the ">" at 10 without consuming it.
    EXPECT_EQ(position, 6);
    EXPECT_STREQ(ReadTagValue(units.data(), int32_t(units.size()), position, false).c_str(), "x");
    EXPECT_EQ(position, 10);
    // Two characters are too few to lose their quotes.
    const std::u16string pair = u"=''>";
    const std::vector<uint16_t> pairUnits(pair.begin(), pair.end());
    int32_t start = 0;
    EXPECT_STREQ(ReadTagValue(pairUnits.data(), int32_t(pairUnits.size()), start, false).c_str(), "''");
    // Position 1 holds an apostrophe, not "=", so the value is empty and the position must not
    // move.
    int32_t none = 1;
    EXPECT_STREQ(ReadTagValue(pairUnits.data(), int32_t(pairUnits.size()), none, false).c_str(), "");
    EXPECT_EQ(none, 1);
    // An attribute is matched from its first letter, so this starts after the "<"; the same
    // "COLOR" gives name 2 through either helper.
    int32_t at = 1;
    EXPECT_EQ(MatchAttributeName(units.data(), int32_t(units.size()), at), 2);
    // A position at the text's end is valid input and gives -1 before any unit is read.
    at = int32_t(units.size());
    EXPECT_EQ(MatchAttributeName(units.data(), int32_t(units.size()), at), -1);

    // Covers the overload that takes the engine's string, which passes its units and length on to
    // the same scan.
    UTF16String utf16("<i>x</i>");
    dynamic_array<RichTextTag> tags(kMemDynamicArray);
    ScanRichTextTags(utf16, tags);
    EXPECT_EQ(tags.size(), 2u);
}
} // namespace
