/*
 * Pins down the preferences file format and the way files are loaded and replaced. The first tests
 * work on text alone: a map is written to XML and compared byte for byte, or XML is wrapped in a
 * root element, read into a map and queried. The later ones use a temporary folder and check load
 * statuses, log messages, permissions, links and leftover temporary files. Small helpers build the
 * XML and do the round trip, so a row in a table holds just the part that varies.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <unistd.h>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Player/Prefs/PlayerPrefsFile.h"
#include "Runtime/Player/Prefs/PlayerPrefsMap.h"
#include "Runtime/Player/Prefs/Tests/PlayerPrefsTestFolder.h"

namespace
{
// Copies by size rather than up to the first NUL, so a stray NUL in the output would show up in
// the comparison.
std::string PlayerPrefsFileText(const PlayerPrefsMap& map)
{
    const core::string text = WritePlayerPrefsXml(map);
    return std::string(text.c_str(), text.size());
}

// The map reads back from text written by the writer, as a fresh map.
PlayerPrefsMap PlayerPrefsFileRoundTrip(const PlayerPrefsMap& map)
{
    PlayerPrefsMap read;
    EXPECT_TRUE(LoadPlayerPrefsText(read, WritePlayerPrefsXml(map)));
    return read;
}

// Uses EXPECT because ASSERT needs a function returning void. After a failed load the test goes on
// with the map as it is, and the getters then answer their defaults.
PlayerPrefsMap PlayerPrefsFileRead(const std::string& text)
{
    PlayerPrefsMap map;
    EXPECT_TRUE(LoadPlayerPrefsText(map, core::string(text.c_str(), text.size())));
    return map;
}

// rootAttributes follows the element name directly, so it has to begin with a space or be empty.
// Elements bring their own tabs and line feeds, which lets the result be compared with the
// writer's output as well as read.
std::string PlayerPrefsFileWrapped(const std::string& elements, const char* rootAttributes = " version_major=\"1\" version_minor=\"1\"")
{
    return std::string("<quelt_prefs") + rootAttributes + ">\n" + elements + "</quelt_prefs>";
}

// depth start tags "<e>", the inner text, and as many end tags.
std::string PlayerPrefsFileNested(int depth, const std::string& inner)
{
    std::string text;
    for (int level = 0; level < depth; ++level)
        text += "<e>";
    text += inner;
    for (int level = 0; level < depth; ++level)
        text += "</e>";
    return text;
}

// The root counts as a level: 256 nested elements load and 257 do not.
TEST(PlayerPrefsFile, NestingIsRefusedOnlyBeyondTwoHundredFiftySixLevels)
{
    struct Row
    {
        const char* name;
        std::string text;
        bool loads;
    };
    // The rows aim at what a depth count could get wrong. In the third, a thousand self-closed and
    // closed elements never go deeper than two levels, and the tags inside comments and CDATA are
    // not elements; counting any of these as open would pass 256. In the fourth, 255 elements and
    // a pref make exactly 256, with brackets and a slash inside quotes that must not end the tag.
    // The last opens 300 elements below the root and closes none.
    const Row rows[] = {
        {"257 levels", PlayerPrefsFileNested(257, ""), false},
        {"256 levels", PlayerPrefsFileNested(256, ""), true},
        {"closed tags do not nest", PlayerPrefsFileWrapped(PlayerPrefsFileNested(1, "") + std::string(3000, ' ') + [] {
             std::string closed;
             for (int index = 0; index < 1000; ++index)
                 closed += "<e x=\"/\"/><f>2</f><!-- <g> --><![CDATA[<h>]]>";
             return closed;
         }()), true},
        {"quoted brackets", PlayerPrefsFileNested(255, "<pref name=\"k>\" type='a\"/>'/>"), true},
        {"open tags in a row", PlayerPrefsFileWrapped(PlayerPrefsFileNested(1, "") + [] {
             std::string open;
             for (int index = 0; index < 300; ++index)
                 open += "<e x='1'>";
             return open;
         }()), false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        PlayerPrefsMap map;
        EXPECT_EQ(LoadPlayerPrefsText(map, core::string(row.text.c_str(), row.text.size())), row.loads);
    }
    // The root is level 1 and the sibling adds 255, so the deepest element sits at 256. The pref
    // before it has closed and adds nothing.
    const std::string pref = "<pref name=\"k\" type=\"int\">1</pref>";
    PlayerPrefsMap map;
    // A root, its pref and a sibling nested as deep as allowed.
    EXPECT_TRUE(LoadPlayerPrefsText(map, core::string(PlayerPrefsFileWrapped(pref + PlayerPrefsFileNested(255, "")).c_str())));
    EXPECT_EQ(map.GetInt("k", 0), 1);
}

TEST(PlayerPrefsFile, AMixedMapIsWrittenByteForByteAndReadBack)
{
    PlayerPrefsMap map;
    map.SetInt("count", 42);
    map.SetInt("neg", -7);
    map.SetFloat("ratio", 0.5f);
    map.SetFloat("big", 1234567.0f);
    map.SetString("name", "Hello");
    map.SetString("empty", "");
    map.SetInt("a<&\"\tb", 1);
    // The kind is left at its default, neither int, float nor string as far as the file is
    // concerned: the expected text has no element for this key, so eight stored keys come back as
    // seven.
    PlayerPrefsValue invalid;
    map.StoreRead("invalid", invalid);

    // Elements come in key order, not in the order they were set. Strings are base64, numbers are
    // plain text, and no line feed follows the closing tag.
    EXPECT_EQ(PlayerPrefsFileText(map),
        "<quelt_prefs version_major=\"1\" version_minor=\"1\">\n"
        "\t<pref name=\"a&lt;&amp;&quot;&#x09;b\" type=\"int\">1</pref>\n"
        "\t<pref name=\"big\" type=\"float\">1.23457e+06</pref>\n"
        "\t<pref name=\"count\" type=\"int\">42</pref>\n"
        "\t<pref name=\"empty\" type=\"string\"></pref>\n"
        "\t<pref name=\"name\" type=\"string\">SGVsbG8=</pref>\n"
        "\t<pref name=\"neg\" type=\"int\">-7</pref>\n"
        "\t<pref name=\"ratio\" type=\"float\">0.5</pref>\n"
        "</quelt_prefs>");

    const PlayerPrefsMap read = PlayerPrefsFileRoundTrip(map);
    EXPECT_EQ(read.GetInt("a<&\"\tb", 0), 1);
    EXPECT_EQ(read.GetInt("count", 0), 42);
    EXPECT_EQ(read.GetInt("neg", 0), -7);
    EXPECT_EQ(read.GetFloat("ratio", 0.0f), 0.5f);
    // Six significant digits turn 1234567 into 1.23457e+06, so the value read back is 1234570 and
    // not the one that was set.
    EXPECT_EQ(read.GetFloat("big", 0.0f), 1234570.0f);
    EXPECT_EQ(read.GetString("name", ""), "Hello");
    // An empty string leaves an element without text, which reads back as the empty string.
    EXPECT_TRUE(read.HasKey("empty"));
    EXPECT_EQ(read.GetString("empty", "default"), "");
    EXPECT_FALSE(read.HasKey("invalid"));
    EXPECT_EQ(read.GetEntries().size(), 7u);
    // Filling a map from text is not a change that needs saving.
    EXPECT_FALSE(read.IsDirty());
}

TEST(PlayerPrefsFile, AnEmptyMapIsTheRootAlone)
{
    EXPECT_EQ(PlayerPrefsFileText(PlayerPrefsMap()), "<quelt_prefs version_major=\"1\" version_minor=\"1\">\n</quelt_prefs>");
}

TEST(PlayerPrefsFile, FloatsAreWrittenWithSixSignificantDigitsAndReadBackAsWritten)
{
    struct Row
    {
        float value;
        const char* text;
        float readBack;
    };
    // Plain notation holds while six digits can show the whole part: 100000 stays as it is,
    // 1234567 gets an exponent. Small values stay plain at 0.0001 and have an exponent at 1e-07.
    // The third column is the value of the text, which differs from the input where digits were
    // cut.
    const Row rows[] = {
        {0.5f, "0.5", 0.5f},
        {-0.5f, "-0.5", -0.5f},
        {0.0f, "0", 0.0f},
        {100000.0f, "100000", 100000.0f},
        {1234567.0f, "1.23457e+06", 1234570.0f},
        {1e-07f, "1e-07", 1e-07f},
        {0.123456789f, "0.123457", 0.123457f},
        {0.0001f, "0.0001", 0.0001f},
        {std::numeric_limits<float>::infinity(), "inf", std::numeric_limits<float>::infinity()},
        {-std::numeric_limits<float>::infinity(), "-inf", -std::numeric_limits<float>::infinity()},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.text);
        PlayerPrefsMap map;
        map.SetFloat("f", row.value);
        EXPECT_EQ(PlayerPrefsFileText(map), PlayerPrefsFileWrapped(std::string("\t<pref name=\"f\" type=\"float\">") + row.text + "</pref>\n"));
        // The default of 99 is not the value of any row, so a key lost on the way cannot pass for
        // a correct read.
        EXPECT_EQ(PlayerPrefsFileRoundTrip(map).GetFloat("f", 99.0f), row.readBack);
    }
    // NaN compares unequal even to itself, so it cannot be a row above. The sign bit is checked
    // apart, because it must survive the text as well.
    for (const float nan : {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN()})
    {
        PlayerPrefsMap map;
        map.SetFloat("f", nan);
        const float read = PlayerPrefsFileRoundTrip(map).GetFloat("f", 99.0f);
        EXPECT_TRUE(std::isnan(read));
        EXPECT_EQ(std::signbit(read), std::signbit(nan));
    }
}

// Markup characters become named entities and control characters become two-digit upper-case hex
// references, while bytes from 0x80 up pass through even when they are not valid UTF-8. Escaping
// the ampersand is what protects keys such as &#x41; which would otherwise come back as the letter
// A.
TEST(PlayerPrefsFile, KeysAreEscapedForTheAttributeAndComeBackUnchanged)
{
    struct Row
    {
        const char* key;
        const char* attribute;
        const char* readBack;
    };
    const Row rows[] = {
        {"<", "&lt;", "<"},
        {">", "&gt;", ">"},
        {"&", "&amp;", "&"},
        {"\"", "&quot;", "\""},
        {"'", "&apos;", "'"},
        {"\t", "&#x09;", "\t"},
        {"\n\x1f", "&#x0A;&#x1F;", "\n\x1f"},
        {"\xC3\xA9\xFF", "\xC3\xA9\xFF", "\xC3\xA9\xFF"},
        {"&#", "&amp;#", "&#"},
        // Text that looks like a character reference is escaped like any other.
        {"&#x41;", "&amp;#x41;", "&#x41;"},
        {"&#x\"<", "&amp;#x&quot;&lt;", "&#x\"<"},
        {"&#xZZ;", "&amp;#xZZ;", "&#xZZ;"},
        {"a&#x", "a&amp;#x", "a&#x"},
        {"&#x4;&#x;", "&amp;#x4;&amp;#x;", "&#x4;&#x;"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.attribute);
        PlayerPrefsMap map;
        map.SetInt(row.key, 5);
        EXPECT_EQ(PlayerPrefsFileText(map), PlayerPrefsFileWrapped(std::string("\t<pref name=\"") + row.attribute + "\" type=\"int\">5</pref>\n"));
        const PlayerPrefsMap read = PlayerPrefsFileRoundTrip(map);
        ASSERT_EQ(read.GetEntries().size(), 1u);
        EXPECT_EQ(std::string(read.GetEntries().begin()->first.c_str()), row.readBack);
    }
}

TEST(PlayerPrefsFile, StringValuesKeepEveryByte)
{
    // The explicit length of 9 keeps the NUL in the second place; without it the literal would end
    // after the first letter. The read side likewise compares by size.
    const std::string bytes("a\0b\xFF<&>\"\n", 9);
    PlayerPrefsMap map;
    map.SetString("s", core::string(bytes.data(), bytes.size()));
    const core::string read = PlayerPrefsFileRoundTrip(map).GetString("s", "");
    EXPECT_EQ(std::string(read.c_str(), read.size()), bytes);
}

TEST(PlayerPrefsFile, IntTextsAreReadAsBaseTenClampedTo64BitsThenCutTo32)
{
    struct Row
    {
        const char* text;
        int32_t value;
    };
    // The last steps can be followed in the large rows. 2147483648 is 2^31, whose low 32 bits are
    // the sign bit alone, giving INT32_MIN; 4294967297 is 2^32 + 1 and leaves 1. Twenty nines
    // clamp to 2^63 - 1, whose low 32 bits are all ones, giving -1, and their negative clamps to
    // -2^63, whose low 32 bits are zero. Text without leading digits is 0, not a missing key.
    const Row rows[] = {
        {"42", 42},
        {"-13abc", -13},
        {"+5", 5},
        {"abc", 0},
        {"-", 0},
        {"2147483648", INT32_MIN},
        {"4294967297", 1},
        {"99999999999999999999", -1},
        {"-99999999999999999999", 0},
        {"007", 7},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.text);
        const PlayerPrefsMap map = PlayerPrefsFileRead(PlayerPrefsFileWrapped(std::string("<pref name=\"i\" type=\"int\">") + row.text + "</pref>"));
        EXPECT_EQ(map.GetInt("i", 12345), row.value);
    }
}

TEST(PlayerPrefsFile, FloatTextsAreReadUpToTheFirstCharacterThatDoesNotFit)
{
    struct Row
    {
        const char* text;
        float value;
    };
    // An exponent without digits is dropped, so 1e and 1e+ are 1. The decimal sign is a point
    // whatever the locale, so 1,5 stops at 1, and hexadecimal is not known, so 0x10 stops after
    // its first zero.
    const Row rows[] = {
        {"1.5x", 1.5f},
        {".5", 0.5f},
        {"3.", 3.0f},
        {"-2e3", -2000.0f},
        {"+3.25", 3.25f},
        {"1e", 1.0f},
        {"1e+", 1.0f},
        {"2E-1", 0.2f},
        {"abc", 0.0f},
        {".", 0.0f},
        {"0x10", 0.0f},
        {"1,5", 1.0f},
        // Only the whole words of a value that is not finite are read as one.
        {"inf", std::numeric_limits<float>::infinity()},
        {"-inf", -std::numeric_limits<float>::infinity()},
        {"info", 0.0f},
        {"-infinity", 0.0f},
        {"nano", 0.0f},
        {"infinity", 0.0f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.text);
        const PlayerPrefsMap map = PlayerPrefsFileRead(PlayerPrefsFileWrapped(std::string("<pref name=\"f\" type=\"float\">") + row.text + "</pref>"));
        EXPECT_EQ(map.GetFloat("f", 99.0f), row.value);
    }
    // 1e400 is beyond the range of a double too and becomes infinity instead of failing. The
    // upper-case type shows that type names are matched without regard to case.
    const PlayerPrefsMap huge = PlayerPrefsFileRead(PlayerPrefsFileWrapped("<pref name=\"f\" type=\"FLOAT\">1e400</pref>"));
    EXPECT_TRUE(std::isinf(huge.GetFloat("f", 0.0f)));
    for (const char* text : {"nan", "-nan"})
    {
        SCOPED_TRACE(text);
        const PlayerPrefsMap nan = PlayerPrefsFileRead(PlayerPrefsFileWrapped(std::string("<pref name=\"f\" type=\"float\">") + text + "</pref>"));
        const float read = nan.GetFloat("f", 0.0f);
        EXPECT_TRUE(std::isnan(read));
        EXPECT_EQ(std::signbit(read), text[0] == '-');
    }
}

TEST(PlayerPrefsFile, StringTextsAreBase64OnlyWhenBothVersionsArePositive)
{
    struct Row
    {
        const char* rootAttributes;
        const char* text;
        const char* value;
    };
    // Decoding ends at the first character outside the alphabet, and whole bytes gathered so far
    // are kept. SGVsb carries 5 times 6 = 30 bits, which gives three bytes and drops six bits; SGV
    // before the asterisk carries 18 bits and gives two. Missing padding does no harm. A version
    // that is zero, absent or not a number makes the text count as plain, with just its XML
    // entities resolved.
    const Row rows[] = {
        {" version_major=\"1\" version_minor=\"1\"", "SGVsbG8=", "Hello"},
        {" version_major=\"1\" version_minor=\"1\"", "SGVsbG8", "Hello"},
        {" version_major=\"1\" version_minor=\"1\"", "SGVsbA", "Hell"},
        {" version_major=\"1\" version_minor=\"1\"", "SGVsb", "Hel"},
        {" version_major=\"1\" version_minor=\"1\"", "SGV*sbG8", "He"},
        {" version_major=\"1\" version_minor=\"1\"", "SG=Vs", "H"},
        {" version_major=\"2\" version_minor=\"7\"", "SGk=", "Hi"},
        {" version_major=\"0\" version_minor=\"1\"", "SGk=", "SGk="},
        {" version_major=\"1\" version_minor=\"0\"", "SGk=", "SGk="},
        {" version_major=\"x\" version_minor=\"1\"", "SGk=", "SGk="},
        {"", "raw &amp; text", "raw & text"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.rootAttributes) + " " + row.text);
        const PlayerPrefsMap map = PlayerPrefsFileRead(
            PlayerPrefsFileWrapped(std::string("<pref name=\"s\" type=\"String\">") + row.text + "</pref>", row.rootAttributes));
        EXPECT_EQ(map.GetString("s", "none"), row.value);
    }
}

TEST(PlayerPrefsFile, ElementsThatCannotBeStoredAreSkippedAndTheRestIsRead)
{
    // The root's name does not matter, but the element name must be pref in lower case, unlike the
    // type, which may be in any case.
    const PlayerPrefsMap map = PlayerPrefsFileRead(
        "<anything version_major=\"1\" version_minor=\"1\">"
        "<pref type=\"int\">1</pref>"
        "<pref name=\"noType\">1</pref>"
        "<pref name=\"noText\" type=\"int\"></pref>"
        "<pref name=\"noFloat\" type=\"float\"/>"
        "<pref name=\"noString\" type=\"string\"></pref>"
        "<pref name=\"bool\" type=\"bool\">1</pref>"
        "<Pref name=\"case\" type=\"int\">1</Pref>"
        "<other name=\"other\" type=\"int\">1</other>"
        "<pref name=\"nested\" type=\"int\"><inner/>1</pref>"
        "<pref name=\"good\" type=\"int\">3</pref>"
        "<pref name=\"good\" type=\"string\">SGk=</pref>"
        "<pref name=\"last\" type=\"INT\">4</pref>"
        "</anything>");
    // The six are noText, noFloat, noString, nested, good and last. Left out are the elements
    // without a name or type, the bool, and the two whose element name is not pref.
    ASSERT_EQ(map.GetEntries().size(), 6u);
    // A string element without text is the empty string, not a missing key; a number without
    // text (also one whose first child is an element) is 0.
    EXPECT_EQ(map.GetString("noString", "none"), "");
    EXPECT_EQ(map.GetInt("noText", 5), 0);
    EXPECT_EQ(map.GetFloat("noFloat", 5.0f), 0.0f);
    EXPECT_EQ(map.GetInt("nested", 5), 0);
    // A key given twice ends with its last element.
    EXPECT_EQ(map.GetString("good", ""), "Hi");
    EXPECT_EQ(map.GetInt("last", 0), 4);
}

TEST(PlayerPrefsFile, ReadingMergesIntoTheMapWithoutMakingItDirty)
{
    PlayerPrefsMap map;
    // Filled through StoreRead because a setter would make the map dirty before the load under
    // test.
    PlayerPrefsValue value;
    value.kind = kPlayerPrefsString;
    value.stringValue = "old";
    map.StoreRead("untouched", value);
    map.StoreRead("replaced", value);
    EXPECT_TRUE(LoadPlayerPrefsText(map, PlayerPrefsFileWrapped("<pref name=\"replaced\" type=\"int\">9</pref>").c_str()));
    EXPECT_EQ(map.GetString("untouched", ""), "old");
    EXPECT_EQ(map.GetInt("replaced", 0), 9);
    EXPECT_FALSE(map.IsDirty());
}

TEST(PlayerPrefsFile, FilesThatDoNotParseAreReportedAndLeaveTheMapAlone)
{
    struct Row
    {
        const char* name;
        std::string text;
    };
    // Explicit lengths matter here: the binary row begins with a NUL that would otherwise end it
    // at once, and its 16 bytes are three raw ones and a 13-character tag. The truncated row keeps
    // 60 characters; the root's line takes 50 of them, so the cut falls inside the word name of
    // the first pref.
    const Row rows[] = {
        {"empty", ""},
        {"plain text", "not xml at all"},
        {"unclosed root", "<quelt_prefs version_major=\"1\"><pref name=\"k\" type=\"int\">1</pref>"},
        {"declaration only", "<?xml version=\"1.0\"?>"},
        {"binary", std::string("\x00\xFF\x01<quelt_prefs>", 16)},
        {"truncated", PlayerPrefsFileWrapped("\t<pref name=\"k\" type=\"int\">1</pref>\n").substr(0, 60)},
        {"broken attribute", "<quelt_prefs><pref name=\"a\"b\" type=\"int\">1</pref></quelt_prefs>"},
        // Deep enough to exhaust the stack of a parser that follows it.
        {"nested too deeply", PlayerPrefsFileNested(200000, "")},
    };
    PlayerPrefsTestFolder folder;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        folder.Write("prefs", row.text);
        PlayerPrefsMap map;
        // An entry from before the load shows that a failure neither clears the map nor adds to
        // it. The unclosed root matters most here, since its pref is complete and could be stored
        // before the error is found.
        map.SetInt("kept", 1);
        LogCapture log;
        EXPECT_EQ(LoadPlayerPrefsFileStatus(map, folder.File("prefs").c_str()), kPlayerPrefsFileUnreadable);
        // The match stops at the parenthesis because the reason that follows depends on the row.
        EXPECT_TRUE(log.Contains("PlayerPrefs: '" + folder.File("prefs") + "' is not a preferences file ("));
        EXPECT_EQ(map.GetEntries().size(), 1u);
        EXPECT_EQ(map.GetInt("kept", 0), 1);
        // The same bytes must also be refused when they come as text instead of from a file.
        EXPECT_FALSE(LoadPlayerPrefsText(map, core::string(row.text.data(), row.text.size())));
        EXPECT_EQ(map.GetEntries().size(), 1u);
    }
}

TEST(PlayerPrefsFile, AMissingFileIsNotAnErrorAndAFolderIsNotAFile)
{
    PlayerPrefsTestFolder folder;
    PlayerPrefsMap map;
    {
        // This capture has its own scope, as missing files, including one in a missing folder,
        // must log nothing, while the folder case below does log.
        LogCapture log;
        EXPECT_EQ(LoadPlayerPrefsFileStatus(map, folder.File("prefs").c_str()), kPlayerPrefsFileMissing);
        EXPECT_EQ(LoadPlayerPrefsFileStatus(map, folder.File("none/prefs").c_str()), kPlayerPrefsFileMissing);
        EXPECT_TRUE(log.Messages().empty());
    }
    LogCapture log;
    EXPECT_FALSE(LoadPlayerPrefsFile(map, folder.Path().c_str()));
    EXPECT_TRUE(log.Contains("is not a preferences file (not a regular file"));
}

TEST(PlayerPrefsFile, WritingReplacesTheFileAndLeavesNothingBeside)
{
    PlayerPrefsTestFolder folder;
    folder.Write("prefs", "old contents that are longer than the new ones will be, by quite a margin indeed");
    // Read and write for the owner alone. A newly created file usually gets wider permissions, so
    // the check at the end would notice if the old ones were not carried over.
    std::filesystem::permissions(folder.File("prefs"), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    PlayerPrefsMap map;
    map.SetInt("k", 1);
    EXPECT_TRUE(WritePlayerPrefsFile(map, folder.File("prefs").c_str()));
    EXPECT_EQ(folder.Read("prefs"), PlayerPrefsFileText(map));
    EXPECT_EQ(folder.Listing(), "prefs;");
    // The user's permissions survive the replacement.
    EXPECT_EQ(std::filesystem::status(folder.File("prefs")).permissions(),
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// Renaming a new file onto the link's own path would turn the link into a plain file and leave the
// target old. The writer has to find the target and replace that.
TEST(PlayerPrefsFile, ALinkedFileIsReplacedThroughTheLink)
{
    PlayerPrefsTestFolder folder;
    std::filesystem::create_directory(folder.File("real"));
    folder.Write("real/prefs", "old");
    std::filesystem::create_symlink(folder.File("real/prefs"), folder.File("prefs"));
    PlayerPrefsMap map;
    map.SetInt("k", 1);
    EXPECT_TRUE(WritePlayerPrefsFile(map, folder.File("prefs").c_str()));
    EXPECT_TRUE(std::filesystem::is_symlink(folder.File("prefs")));
    EXPECT_EQ(folder.Read("real/prefs"), PlayerPrefsFileText(map));
}

TEST(PlayerPrefsFile, AFileThatCannotBeCreatedIsReportedAndNothingIsWritten)
{
    PlayerPrefsTestFolder folder;
    PlayerPrefsMap map;
    map.SetInt("k", 1);
    LogCapture log;
    EXPECT_FALSE(WritePlayerPrefsFile(map, folder.File("missing/prefs").c_str()));
    // No closing quote is expected after the path, because the file being created is a temporary
    // whose name continues after prefs.
    EXPECT_TRUE(log.Contains("PlayerPrefs: cannot create '" + folder.File("missing/prefs")));
    EXPECT_EQ(folder.Listing(), "");
}
TEST(PlayerPrefsFile, AFileThatCannotBeReplacedIsReportedAndLeftAsItWas)
{
    // A folder in the file's place cannot be renamed over.
    PlayerPrefsTestFolder folder;
    std::filesystem::create_directory(folder.File("prefs"));
    // With a file inside, the folder is not empty, and its contents can be checked after the
    // failed write.
    folder.Write("prefs/inside", "kept");
    PlayerPrefsMap map;
    map.SetInt("k", 1);
    LogCapture log;
    EXPECT_FALSE(WritePlayerPrefsFile(map, folder.File("prefs").c_str()));
    EXPECT_TRUE(log.Contains("PlayerPrefs: cannot replace '" + folder.File("prefs") + "' ("));
    // The write gets as far as the rename, so a temporary existed by then; it has to be removed
    // when the rename fails.
    EXPECT_EQ(folder.Listing(), "prefs;");
    EXPECT_EQ(folder.Read("prefs/inside"), "kept");
}
// Temporaries are named after the target, then a process ID, a number and tmp. One is cleared when
// the whole name fits, its process has ended and it is old enough; each file kept here fails at
// least one of these conditions.
TEST(PlayerPrefsFile, TemporaryFilesLeftByEndedProcessesAreClearedByTheNextWrite)
{
    PlayerPrefsTestFolder folder;
    // The parent process stands for another writer that is still running.
    const std::string running = "prefs." + std::to_string(getppid()) + ".0.tmp";
    const std::string own = "prefs." + std::to_string(getpid()) + ".77.tmp";
    // No process can have a number above the kernel's limit of 2^22.
    const char* const kept[] = {"prefs.backup", "prefs.9999999.x.tmp", "prefs.9999999.1.tmpx", "other.9999999.1.tmp"};
    // Of a process that no longer runs, but written just now: another machine sharing the folder
    // may be writing it, or the ID may already belong to a new process.
    const std::string recent = "prefs.9999998.4.tmp";
    // The single file that meets every condition for removal.
    folder.Write("prefs.9999999.3.tmp", "cut short");
    folder.Write(recent, "cut short a moment ago");
    folder.Write(running, "being written");
    folder.Write(own, "being written here");
    // In turn these lack a process ID, have a letter in place of the number, end in a longer
    // extension, or belong to another target.
    for (const char* name : kept)
        folder.Write(name, "the user's");
    // Every file but the recent one is older than the ten seconds a temporary needs to be stale.
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::seconds(60);
    // Has to come after all the writes above, since writing sets the time anew. With age out of
    // the way, the running and own files are kept for their process alone.
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
    {
        if (entry.path().filename() != recent)
            std::filesystem::last_write_time(entry.path(), old);
    }
    PlayerPrefsMap map;
    map.SetInt("k", 1);
    EXPECT_TRUE(WritePlayerPrefsFile(map, folder.File("prefs").c_str()));
    EXPECT_FALSE(folder.Exists("prefs.9999999.3.tmp"));
    EXPECT_TRUE(folder.Exists(recent));
    EXPECT_TRUE(folder.Exists(running));
    EXPECT_TRUE(folder.Exists(own));
    for (const char* name : kept)
    {
        SCOPED_TRACE(name);
        EXPECT_TRUE(folder.Exists(name));
    }
}
} // namespace

TEST(PlayerPrefsFile, CarriageReturnsInAFileReadAsLineFeeds)
{
    PlayerPrefsTestFolder folder;
    // A carriage return with its line feed counts as one line feed and a lone one as another, so
    // the key becomes a, b and c with a single line feed between them. The line break before the
    // base64 text must not end the decoding, as a foreign character would.
    folder.Write("prefs", PlayerPrefsFileWrapped("\t<pref name=\"a\r\nb\rc\" type=\"int\">7</pref>\r\n"
                                                 "\t<pref name=\"s\" type=\"string\">\r\nSGk=</pref>\r"));
    PlayerPrefsMap map;
    EXPECT_EQ(LoadPlayerPrefsFileStatus(map, folder.File("prefs").c_str()), kPlayerPrefsFileLoaded);
    EXPECT_EQ(map.GetInt("a\nb\nc", 0), 7);
    EXPECT_EQ(map.GetString("s", ""), "Hi");
}
