/*
 * Checks how event lines are kept in memory, stored in files and joined into batches. Lines go
 * from an EventLineList through a FileAccessor into a scratch folder and back, and raw bytes are
 * written or read beside it so that the format is checked from both sides. In a file a line is its
 * text and an LF, with its dispatch flags in parentheses in front when they are not zero. The
 * batch tests need no files: they join the valid texts of the first lines and count what was
 * flagged or skipped. Lines are reference counted, so two lists can hold the same one.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Cloud/Events/EventLineList.h"
#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/FileSystem/FileModes.h"
#include "Runtime/FileSystem/Tests/TestFileSystem.h"

namespace
{
using Lines = std::vector<std::pair<uint32_t, std::string>>;

// Copies by size and not up to the first NUL, since NUL bytes are legal inside a line.
std::string LineText(const core::string& text)
{
    return std::string(text.c_str(), text.size());
}

// Reduces a list to flags and texts, which makes whole lists comparable with one EXPECT_EQ.
Lines Contents(const EventLineList& list)
{
    Lines lines;
    for (size_t index = 0; index < list.size(); ++index)
        lines.emplace_back(list[index].m_DispatchFlags, LineText(list[index].m_Text));
    return lines;
}

// Create hands over a reference and AppendShared takes another for the list. Releasing the first
// leaves the list as the only owner; without it the line would outlive the list.
void Append(EventLineList& list, const std::string& text, uint32_t flags)
{
    EventLine* line = EventLine::Create(text.c_str(), text.size(), flags);
    list.AppendShared(*line);
    line->Release();
}

// A scratch folder for line files and the file system the accessors go through.
class EventLineFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_FileSystem.Make();
        // A writable array, because mkdtemp replaces the six X characters in place; a pointer to
        // the literal would not do.
        char folder[] = "/tmp/quelt-cloud-lines-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_Folder = folder;
    }
    void TearDown() override
    {
        std::filesystem::remove_all(m_Folder);
        m_FileSystem.Release();
    }

    std::string PathOf(const char* name) const { return m_Folder + "/" + name; }

    void WriteRaw(const char* name, const std::string& bytes) const
    {
        // The temporary stream is closed at the end of the statement, so the bytes are in the file
        // before the next step opens it. Binary mode leaves CR and LF as given.
        std::ofstream(PathOf(name), std::ios::binary) << bytes;
    }
    std::string ReadRaw(const char* name) const
    {
        std::ifstream in(PathOf(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Reads the named file through a buffer of the given size.
    bool ReadList(const char* name, EventLineList& list, size_t bufferSize = 2048) const
    {
        FileAccessor file;
        EXPECT_TRUE(file.OpenPath(PathOf(name).c_str(), kFileAccessRead, 0));
        // The buffer sets how much is read at a time, not how long a line may be: a line of 3000
        // characters has to come back whole through the default 2048 bytes.
        std::vector<char> buffer(bufferSize);
        return list.ReadLines(file, buffer.data(), buffer.size());
    }
    void WriteList(const char* name, const EventLineList& list) const
    {
        FileAccessor file;
        // A failed ASSERT leaves only this helper. The calling test goes on and fails on the
        // contents it then reads.
        ASSERT_TRUE(file.OpenPath(PathOf(name).c_str(), kFileAccessWrite, 0));
        list.WriteLines(file);
    }

    TestFileSystem m_FileSystem;
    std::string m_Folder;
};
}

TEST_F(EventLineFiles, FlagsArePrefixedWhenSetAndReadBack)
{
    EventLineList list;
    Append(list, "{}", 0);
    Append(list, "{}", 1);
    Append(list, "{}", 2);
    WriteList("e", list);
    EXPECT_EQ(ReadRaw("e"), "{}\n(1){}\n(2){}\n");

    EventLineList read;
    // Reading replaces the contents of the list; if it appended, this line would come first in the
    // comparison below.
    Append(read, "{\"replaced\":1}", 0);
    EXPECT_TRUE(ReadList("e", read));
    EXPECT_EQ(Contents(read), (Lines{{0, "{}"}, {1, "{}"}, {2, "{}"}}));
    // A file holds flags and text only, so the remaining fields of a line come back with their
    // defaults.
    EXPECT_EQ(read[0].m_RequestFormat, 0u);
    EXPECT_TRUE(read[0].m_Endpoint.empty());
    EXPECT_EQ(read[0].m_Owner, nullptr);
}

TEST_F(EventLineFiles, StoredLinesReadByThePrefixRules)
{
    // The braces count towards the length: 1 + 2998 + 1 is 3000 characters. In the same way the
    // second text has exactly kMaxEventLineLength characters, the longest still accepted, and the
    // third has 70 * 1024 + 2 = 71682, which is over it.
    const std::string long3000 = "{" + std::string(2998, 'a') + "}";
    const std::string long64k = "{" + std::string(kMaxEventLineLength - 2, 'b') + "}";
    const std::string long70k = "{" + std::string(70 * 1024, 'c') + "}";
    struct Case
    {
        const char* m_Name;
        std::string m_File;
        Lines m_Expected;
    };
    // A prefix counts only if the line starts with a parenthesis, a number follows and a closing
    // parenthesis comes later; otherwise the whole line is text with flags 0. In "(4x){}" the
    // number ends at the x, and the text starts after the parenthesis, giving 4 and "{}". The NUL
    // case passes its length, because a plain literal would end at the NUL.
    const Case cases[] = {
        {"flags without text", "(7)\n", {{7, ""}}},
        {"no number", "(x){}\n", {{0, "(x){}"}}},
        {"empty parentheses", "()\n", {{0, "()"}}},
        {"no closing parenthesis", "(5{}\n", {{0, "(5{}"}}},
        {"number read as scanf does", "( 3){}\n(4x){}\n", {{3, "{}"}, {4, "{}"}}},
        {"only the first closing parenthesis ends it", "(1)(2){}\n", {{1, "(2){}"}}},
        {"a last line without LF is dropped", "{}\n{\"last\":1}", {{0, "{}"}}},
        {"only a line without LF", "{}", {}},
        {"empty lines are skipped", "\n\n{}\n\n", {{0, "{}"}}},
        {"CR stays in the text", "{}\r\n", {{0, "{}\r"}}},
        {"NUL bytes are text", std::string("{\0}\n", 4), {{0, std::string("{\0}", 3)}}},
        {"longer than the buffer", long3000 + "\n(1)" + long3000 + "\n", {{0, long3000}, {1, long3000}}},
        {"exactly at the cap", long64k + "\n", {{0, long64k}}},
        {"over the cap is skipped", "{}\n" + long70k + "\n(2){}\n", {{0, "{}"}, {2, "{}"}}},
        {"over the cap without LF", "{}\n" + long70k, {{0, "{}"}}},
    };
    for (const Case& c : cases)
    {
        WriteRaw("e", c.m_File);
        EventLineList list;
        // The answer is true as soon as the file has bytes, even when no complete line comes out,
        // as for "{}" without an LF.
        EXPECT_TRUE(ReadList("e", list)) << c.m_Name;
        EXPECT_EQ(Contents(list), c.m_Expected) << c.m_Name;
        // The same through a buffer smaller than every prefix.
        EventLineList small;
        EXPECT_TRUE(ReadList("e", small, 3)) << c.m_Name;
        EXPECT_EQ(Contents(small), c.m_Expected) << c.m_Name << " through 3 bytes";
    }
}

TEST_F(EventLineFiles, ReadingWithoutBufferOrFromAnEmptyFileAnswersFalse)
{
    WriteRaw("e", "{}\n");
    EventLineList list;
    Append(list, "{\"kept\":1}", 0);
    FileAccessor file;
    ASSERT_TRUE(file.OpenPath(PathOf("e").c_str(), kFileAccessRead, 0));
    char buffer[16];
    // A missing or zero-sized buffer is refused before the list is touched, so the kept line is
    // still there. An empty file also answers false, but by then the list has been cleared.
    EXPECT_FALSE(list.ReadLines(file, nullptr, sizeof(buffer)));
    EXPECT_FALSE(list.ReadLines(file, buffer, 0));
    EXPECT_EQ(Contents(list), (Lines{{0, "{\"kept\":1}"}}));

    WriteRaw("empty", "");
    EXPECT_FALSE(ReadList("empty", list));
    EXPECT_TRUE(list.empty());
}

TEST_F(EventLineFiles, TenThousandLinesReadBackAsWritten)
{
    EventLineList list;
    Lines expected;
    for (int index = 0; index < 10000; ++index)
    {
        // The padding runs from 0 to 96 characters, so line ends fall at changing places in the
        // buffer. Index 98 gives one x and flags 2, stored as (2){"n":98,"pad":"x"}.
        const std::string text = "{\"n\":" + std::to_string(index) + ",\"pad\":\"" + std::string(index % 97, 'x') + "\"}";
        const uint32_t flags = static_cast<uint32_t>(index % 4);
        Append(list, text, flags);
        expected.emplace_back(flags, text);
    }
    WriteList("e", list);
    EventLineList read;
    EXPECT_TRUE(ReadList("e", read));
    EXPECT_EQ(Contents(read), expected);
}

TEST_F(EventLineFiles, WholeTextsWriteAndReadInOne)
{
    {
        // The inner scope ends the accessor's life before the file is opened again for reading.
        FileAccessor file;
        ASSERT_TRUE(file.OpenPath(PathOf("s").c_str(), kFileAccessWrite, 0));
        EXPECT_TRUE(WriteWholeText(file, core::string("{\"appid\":\"a\"}")));
    }
    EXPECT_EQ(ReadRaw("s"), "{\"appid\":\"a\"}");
    core::string text("old");
    {
        FileAccessor file;
        ASSERT_TRUE(file.OpenPath(PathOf("s").c_str(), kFileAccessRead, 0));
        EXPECT_TRUE(ReadWholeText(file, text));
    }
    EXPECT_EQ(LineText(text), "{\"appid\":\"a\"}");
    WriteRaw("g", "");
    FileAccessor empty;
    ASSERT_TRUE(empty.OpenPath(PathOf("g").c_str(), kFileAccessRead, 0));
    // Unlike ReadLines, a failed whole read leaves the caller's text as it was.
    EXPECT_FALSE(ReadWholeText(empty, text));
    EXPECT_EQ(LineText(text), "{\"appid\":\"a\"}");
}

TEST(EventLineBatches, HoldTheValidTextsOfTheFirstLines)
{
    EventLineList list;
    Append(list, "{\"a\":1}", 1);
    Append(list, "bad", 1);
    Append(list, "{\"c\":3}", 2);
    Append(list, "", 0);
    Append(list, "{\"e\":5}", 3);
    struct Case
    {
        size_t m_Count;
        const char* m_Lines;
        const char* m_Array;
        size_t m_Valid;
        size_t m_Flagged;
        size_t m_Skipped;
    };
    // The count takes in invalid lines too: 3 covers a, "bad" and c, which gives two valid texts
    // and one skipped. Flagged counts valid lines with the lowest flag bit set, so flags 1 and 3
    // count, 2 does not, and neither does "bad" despite its 1. A count of 99 stops at the five
    // lines there are.
    const Case cases[] = {
        {0, "", "[]", 0, 0, 0},
        {1, "{\"a\":1}\n", "[{\"a\":1}]", 1, 1, 0},
        {3, "{\"a\":1}\n{\"c\":3}\n", "[{\"a\":1},{\"c\":3}]", 2, 1, 1},
        {99, "{\"a\":1}\n{\"c\":3}\n{\"e\":5}\n", "[{\"a\":1},{\"c\":3},{\"e\":5}]", 3, 2, 2},
    };
    for (const Case& c : cases)
    {
        // The outputs start with stale values to show that they are overwritten. The second call
        // reuses the counters, so counting on from the first would show as doubled numbers.
        core::string lines("old");
        core::string array("old");
        size_t flagged = 7;
        size_t skipped = 7;
        EXPECT_EQ(list.BuildLineBatch(c.m_Count, lines, flagged, skipped), c.m_Valid) << c.m_Count;
        EXPECT_EQ(LineText(lines), c.m_Lines) << c.m_Count;
        EXPECT_EQ(flagged, c.m_Flagged) << c.m_Count;
        EXPECT_EQ(skipped, c.m_Skipped) << c.m_Count;
        EXPECT_EQ(list.BuildArrayBatch(c.m_Count, array, flagged, skipped), c.m_Valid) << c.m_Count;
        EXPECT_EQ(LineText(array), c.m_Array) << c.m_Count;
        EXPECT_EQ(flagged, c.m_Flagged) << c.m_Count;
        EXPECT_EQ(skipped, c.m_Skipped) << c.m_Count;
    }
    // Building a batch removes nothing; taking lines off the list is a separate step, RemoveFirst.
    EXPECT_EQ(list.size(), 5u);
}

TEST(EventLineBatches, SpanManyArenaBlocksInOrder)
{
    EventLineList list;
    std::string lines;
    std::string array = "[";
    for (int index = 0; index < 300; ++index)
    {
        // The padding equals the index, since 300 stays below 600. It grows from 0 to 299
        // characters, 44850 in total.
        const std::string text = "{\"i\":" + std::to_string(index) + ",\"v\":\"" + std::string(index % 600, 'q') + "\"}";
        Append(list, text, 0);
        lines += text + "\n";
        array += (index == 0 ? "" : ",") + text;
    }
    array += "]";
    core::string out;
    size_t flagged = 0;
    size_t skipped = 0;
    EXPECT_EQ(list.BuildLineBatch(300, out, flagged, skipped), 300u);
    EXPECT_EQ(LineText(out), lines);
    EXPECT_EQ(list.BuildArrayBatch(300, out, flagged, skipped), 300u);
    EXPECT_EQ(LineText(out), array);
}

TEST(EventLineList, RemovesFromTheFrontAndSharesLinesByReference)
{
    EventLineList list;
    for (const char* text : {"{1}", "{2}", "{3}", "{4}"})
        Append(list, text, 0);
    list.RemoveFirst(1);
    EXPECT_EQ(Contents(list), (Lines{{0, "{2}"}, {0, "{3}"}, {0, "{4}"}}));

    // The reference stays usable after the first list is emptied only because the second list
    // holds the line as well.
    EventLine& shared = list[0];
    EventLineList other;
    other.AppendShared(shared);
    EXPECT_EQ(shared.GetReferenceCount(), 2u);
    // Asking for more than the three remaining lines empties the list and is no error.
    list.RemoveFirst(10);
    EXPECT_TRUE(list.empty());
    // The other list's reference keeps the line.
    EXPECT_EQ(LineText(other[0].m_Text), "{2}");
    EXPECT_EQ(other[0].GetReferenceCount(), 1u);

    // An empty line is refused and adds nothing. The next call gets all 5 bytes, takes 9 as flags
    // and keeps "{}" as the text.
    EXPECT_FALSE(other.ParseLine("", 0));
    EXPECT_TRUE(other.ParseLine("(9){}", 5));
    EXPECT_EQ(Contents(other), (Lines{{0, "{2}"}, {9, "{}"}}));
    other.Clear();
    EXPECT_TRUE(other.empty());
}
