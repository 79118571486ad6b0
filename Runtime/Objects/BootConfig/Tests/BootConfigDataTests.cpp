#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "Runtime/Objects/BootConfig/BootConfigData.h"

namespace
{
// The whole store as one line: key=[value,value];... in store order, so a table row can state
// every key, its spelling, its values and their order at once.
std::string DescribeBootConfig(const BootConfigData& store)
{
    std::string text;
    for (size_t i = 0; i < store.GetKeyCount(); ++i)
    {
        const char* key = store.GetKey(i);
        text += key;
        text += "=[";
        for (size_t v = 0; v < store.GetValueCount(key); ++v)
        {
            if (v != 0)
                text += ",";
            text += "'";
            text += store.FindValue(key, v);
            text += "'";
        }
        text += "];";
    }
    return text;
}

// A scratch folder for files the store reads and writes.
class BootConfigFileTest : public testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/quelt-bootconfig-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
    }
    void TearDown() override
    {
        for (const std::string& file : m_Files)
            std::remove(file.c_str());
        rmdir(m_Folder.c_str());
    }

    std::string WriteText(const std::string& name, const std::string& bytes)
    {
        const std::string path = m_Folder + "/" + name;
        FILE* file = std::fopen(path.c_str(), "wb");
        EXPECT_NE(file, nullptr);
        if (file != nullptr)
        {
            std::fwrite(bytes.data(), 1, bytes.size(), file);
            std::fclose(file);
        }
        m_Files.push_back(path);
        return path;
    }
    std::string PathOf(const std::string& name)
    {
        m_Files.push_back(m_Folder + "/" + name);
        return m_Files.back();
    }

    std::string m_Folder;
    std::vector<std::string> m_Files;
};
}

TEST(BootConfigData, TextAndCommandLineGiveTheKeysAndValuesInOrder)
{
    struct Row
    {
        const char* text;
        std::vector<const char*> arguments;
        const char* expected;
    };
    const Row rows[] = {
        // The command line replaces the file's values of a key; an empty value stays a value.
        {"single-instance=\nscripting-runtime-version=latest\n", {"-scripting-runtime-version", "legacy"},
            "single-instance=[''];scripting-runtime-version=['legacy'];"},
        // A key given again gets a further value; the first spelling is kept.
        {"a=1\nA=2", {}, "a=['1','2'];"},
        {"key=value", {}, "key=['value'];"},
        {"key = value", {}, "key=['value'];"},
        {"  key=value  ", {}, "key=['value'];"},
        {"a=b=c", {}, "a=['b=c'];"},
        {"=x", {}, "=['x'];"},
        {"k= a = b \t", {}, "k=['a = b'];"},
        {"\tmy key\t=\tv\t", {}, "my key=['v'];"},
        // Nothing is a comment.
        {"#comment=1\n# x", {}, "#comment=['1'];# x=[];"},
        // A key ended by a line break takes the next line, after its blanks, as its value.
        {"key\n   value  \nnext=1", {}, "key=['value'];next=['1'];"},
        {"key\n\nnext=1", {}, "key=[''];next=['1'];"},
        {"key\n", {}, "key=[''];"},
        // A negative number is an ordinary value in the file.
        {"n=-5\nm\n-6", {}, "n=['-5'];m=['-6'];"},
        // Carriage returns, vertical tabs and form feeds break lines like line feeds.
        {"a=1\r\nb=2\r\n", {}, "a=['1'];b=['2'];"},
        {"a=1\vb=2\fc=3\r", {}, "a=['1'];b=['2'];c=['3'];"},
        // However the text ends, the command line is merged.
        {"a=1\n\n\n", {"-b"}, "a=['1'];b=[];"},
        {"a=1   \t", {"-b"}, "a=['1'];b=[];"},
        {"a=1\nsingle-instance", {"-b"}, "a=['1'];single-instance=[];b=[];"},
        {"a=", {"-b"}, "a=[''];b=[];"},
        {"", {"-b"}, "b=[];"},
        {"", {}, ""},
        {" \n\t\r\n", {}, ""},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.text);
        BootConfigData store;
        store.ParseText(row.arguments.data(), row.arguments.size(), row.text);
        EXPECT_EQ(DescribeBootConfig(store), row.expected);
    }
}

TEST(BootConfigData, CommandLineOptionsTakeTheValuesThatFollowThem)
{
    struct Row
    {
        std::vector<const char*> arguments;
        const char* expected;
    };
    const Row rows[] = {
        {{"foo", "-x", "-y", "3", "4"}, "=['foo'];x=[];y=['3','4'];"},
        // A dash before a digit is a negative number, a value of the current key.
        {{"-n", "-5"}, "n=['-5'];"},
        {{"-n", "-5", "-0.5", "-m"}, "n=['-5','-0.5'];m=[];"},
        // Only one dash is taken off; a dash alone is a value.
        {{"--x", "1"}, "-x=['1'];"},
        {{"-", "-k"}, "=['-'];k=[];"},
        // An option given twice keeps only the values after its last appearance.
        {{"-k", "1", "-K", "2"}, "k=['2'];"},
        // A null argument makes the current key present and adds no value.
        {{"-k", nullptr, "1"}, "k=['1'];"},
        {{nullptr}, "=[];"},
        {{}, ""},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.expected);
        BootConfigData store;
        store.ParseCommandLine(row.arguments.data(), row.arguments.size());
        EXPECT_EQ(DescribeBootConfig(store), row.expected);
    }
}

TEST(BootConfigData, LookupsMatchKeysIgnoringAsciiCaseOverTheWholeKey)
{
    BootConfigData store;
    store.ParseText(nullptr, 0, "a=1\na=2\nLong-Key=x\nempty=\nbare");
    EXPECT_STREQ(store.FindValue("a", 1), "2");
    EXPECT_STREQ(store.FindValue("A", 0), "1");
    EXPECT_STREQ(store.FindValue("long-key", 0), "x");
    EXPECT_EQ(store.FindValue("a", 2), nullptr);
    EXPECT_EQ(store.FindValue("bare", 0), nullptr);
    EXPECT_EQ(store.FindValue("Long", 0), nullptr);
    EXPECT_EQ(store.FindValue("Long-Key-2", 0), nullptr);
    EXPECT_EQ(store.FindValue(nullptr, 0), nullptr);
    EXPECT_TRUE(store.FindKey("BARE"));
    EXPECT_TRUE(store.FindKey("empty"));
    EXPECT_FALSE(store.FindKey("missing"));
    EXPECT_FALSE(store.FindKey(nullptr));
    EXPECT_EQ(store.GetValueCount("a"), 2u);
    EXPECT_EQ(store.GetValueCount("bare"), 0u);
    EXPECT_EQ(store.GetValueCount("missing"), 0u);
    EXPECT_EQ(store.GetKeyCount(), 4u);
    EXPECT_STREQ(store.GetKey(2), "empty");
    EXPECT_EQ(store.GetKey(4), nullptr);

    const char* values[3] = {nullptr, nullptr, nullptr};
    EXPECT_EQ(store.GetValues("A", values, 1), 1u);
    EXPECT_STREQ(values[0], "1");
    EXPECT_EQ(values[1], nullptr);
    EXPECT_EQ(store.GetValues("a", values, 3), 2u);
    EXPECT_STREQ(values[1], "2");
    EXPECT_EQ(store.GetValues("missing", values, 3), 0u);
}

TEST(BootConfigData, AppendAndSetAddKeysAndValues)
{
    BootConfigData store;
    store.Append("k", "1");
    store.Append("K", "2");
    store.Append("k", nullptr);  // the key is present already; no value is added
    store.Append("bare", nullptr);
    store.Append(nullptr, "ignored");
    EXPECT_EQ(DescribeBootConfig(store), "k=['1','2'];bare=[];");

    store.Set("K", "3");
    store.Set("bare", "4");
    store.Set("new", nullptr);
    store.Set(nullptr, "ignored");
    EXPECT_EQ(DescribeBootConfig(store), "k=['3'];bare=['4'];new=[];");
    store.Set("k", nullptr);
    EXPECT_EQ(DescribeBootConfig(store), "k=[];bare=['4'];new=[];");
}

TEST(BootConfigData, ValuesStayWhereTheyAreWhileMoreAreAdded)
{
    // Callers keep the answered text: later additions must not move it.
    BootConfigData store;
    store.Append("first", "a value longer than a short string's inline room");
    const char* kept = store.FindValue("first", 0);
    for (int i = 0; i < 100; ++i)
        store.Append(("key" + std::to_string(i)).c_str(), "x");
    store.Append("first", "second");
    EXPECT_EQ(store.FindValue("first", 0), kept);
    EXPECT_STREQ(kept, "a value longer than a short string's inline room");
}

TEST(BootConfigData, TypedReadersConvertOrFallBackToTheDefault)
{
    struct BoolRow
    {
        const char* text;
        bool whenDefaultFalse;
        bool whenDefaultTrue;
    };
    const BoolRow boolRows[] = {
        {nullptr, true, true},  // a key without value counts as set
        {"true", true, true},
        {"YES", true, true},
        {"1", true, true},
        {"False", false, false},
        {"no", false, false},
        {"0", false, false},
        {"off", false, true},
        {"", false, true},
        {"yes ", false, true},
        {"10", false, true},
    };
    for (const BoolRow& row : boolRows)
    {
        SCOPED_TRACE(row.text != nullptr ? row.text : "(null)");
        EXPECT_EQ(BootConfigParseBool(row.text, false), row.whenDefaultFalse);
        EXPECT_EQ(BootConfigParseBool(row.text, true), row.whenDefaultTrue);
    }

    struct NumberRow
    {
        const char* text;
        long long s64;
        unsigned long long u64;
        bool in32;  // what a 32-bit conversion makes of a number past its range is the C library's
        int s32;
        unsigned int u32;
    };
    // Defaults: -999, 999, -99, 99.
    const NumberRow numberRows[] = {
        {"12abc", 12, 12, true, 12, 12},
        {"abc", -999, 999, true, -99, 99},
        {"", -999, 999, true, -99, 99},
        {nullptr, -999, 999, true, -99, 99},
        {"  -7", -7, 18446744073709551609ull, true, -7, 4294967289u},
        {"2147483647", 2147483647ll, 2147483647ull, true, 2147483647, 2147483647u},
        {"-9223372036854775808", -9223372036854775807ll - 1, 9223372036854775808ull, false, 0, 0},
    };
    for (const NumberRow& row : numberRows)
    {
        SCOPED_TRACE(row.text != nullptr ? row.text : "(null)");
        EXPECT_EQ(BootConfigParseS64(row.text, -999), row.s64);
        EXPECT_EQ(BootConfigParseU64(row.text, 999), row.u64);
        if (row.in32)
        {
            EXPECT_EQ(BootConfigParseS32(row.text, -99), row.s32);
            EXPECT_EQ(BootConfigParseU32(row.text, 99), row.u32);
        }
    }
}

TEST_F(BootConfigFileTest, AFileIsReadWholeAndTheCommandLineMergedAfterIt)
{
    const std::string path = WriteText("boot.config", "single-instance=\nscripting-runtime-version=latest\n");
    const char* arguments[] = {"-scripting-runtime-version", "legacy"};
    BootConfigData store;
    EXPECT_TRUE(store.ParseFile(arguments, 2, path.c_str()));
    EXPECT_EQ(DescribeBootConfig(store), "single-instance=[''];scripting-runtime-version=['legacy'];");
}

TEST_F(BootConfigFileTest, AMissingFileLeavesTheStoreAndTheCommandLineAlone)
{
    const char* arguments[] = {"-batchmode"};
    BootConfigData store;
    store.Append("kept", "1");
    EXPECT_FALSE(store.ParseFile(arguments, 1, PathOf("absent.config").c_str()));
    EXPECT_FALSE(store.ParseFile(arguments, 1, nullptr));
    EXPECT_EQ(DescribeBootConfig(store), "kept=['1'];");
}

TEST_F(BootConfigFileTest, TheTextEndsAtAZeroByteOrTheEndOfALargeFile)
{
    BootConfigData cut;
    EXPECT_TRUE(cut.ParseFile(nullptr, 0, WriteText("zero.config", std::string("a=1\nb=2\0c=3\n", 12)).c_str()));
    EXPECT_EQ(DescribeBootConfig(cut), "a=['1'];b=['2'];");

    // Past the stack buffer the file is read into a heap block, whole.
    std::string large;
    for (int i = 0; i < 400; ++i)
        large += "key" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    large += "last";
    ASSERT_GT(large.size(), 1999u);
    BootConfigData store;
    EXPECT_TRUE(store.ParseFile(nullptr, 0, WriteText("large.config", large).c_str()));
    EXPECT_EQ(store.GetKeyCount(), 401u);
    EXPECT_STREQ(store.FindValue("key399", 0), "399");
    EXPECT_TRUE(store.FindKey("last"));

    BootConfigData empty;
    const char* arguments[] = {"-x"};
    EXPECT_TRUE(empty.ParseFile(arguments, 1, WriteText("empty.config", "").c_str()));
    EXPECT_EQ(DescribeBootConfig(empty), "x=[];");
}

TEST_F(BootConfigFileTest, AWrittenFileReadsBackAsTheSameStore)
{
    BootConfigData store;
    store.ParseText(nullptr, 0, "a=1\nA=2\nbare\n\nempty=\nsp ace = x = y\n=anonymous");
    store.Set("bare", nullptr);
    const std::string path = PathOf("written.config");
    ASSERT_TRUE(store.WriteFile(path.c_str()));

    FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    char bytes[256] = {};
    const size_t read = std::fread(bytes, 1, sizeof(bytes) - 1, file);
    std::fclose(file);
    EXPECT_EQ(std::string(bytes, read), "a=1\na=2\nbare=\nempty=\nsp ace=x = y\n=anonymous\n");

    BootConfigData reread;
    ASSERT_TRUE(reread.ParseFile(nullptr, 0, path.c_str()));
    // A key without values comes back with one empty value: the line has its "=".
    EXPECT_EQ(DescribeBootConfig(reread), "a=['1','2'];bare=[''];empty=[''];sp ace=['x = y'];=['anonymous'];");

    EXPECT_FALSE(store.WriteFile((m_Folder + "/no/such/folder").c_str()));
    EXPECT_FALSE(store.WriteFile(nullptr));
}

TEST_F(BootConfigFileTest, TheProcessWideStoreReadsAFormattedPath)
{
    // The store lives as long as the process and reading adds to it: counts are taken from what an
    // earlier run of this test left.
    const size_t keysBefore = GetBootConfig().GetValueCount("boot-config-test-key");
    WriteText("boot.config", "boot-config-test-key=first\n");
    const char* arguments[] = {"-boot-config-test-option", "-1"};
    ASSERT_TRUE(BootConfigData::ReadFile(arguments, 2, "%s/%s", m_Folder.c_str(), "boot.config"));
    EXPECT_TRUE(BootConfigData::HasKey("BOOT-CONFIG-TEST-KEY"));
    EXPECT_STREQ(BootConfigData::GetValue("boot-config-test-key", 0), "first");
    EXPECT_STREQ(BootConfigData::GetValue("boot-config-test-option", 0), "-1");

    // A path longer than the stack buffer is formatted on the heap ("./" keeps it valid).
    std::string padding;
    for (int i = 0; i < 700; ++i)
        padding += "./";
    ASSERT_TRUE(BootConfigData::ReadFile(nullptr, 0, "%s/%sboot.config", m_Folder.c_str(), padding.c_str()));
    EXPECT_EQ(GetBootConfig().GetValueCount("boot-config-test-key"), keysBefore + 2);

    EXPECT_FALSE(BootConfigData::ReadFile(arguments, 2, "%s/absent.config", m_Folder.c_str()));
    EXPECT_FALSE(BootConfigData::ReadFile(arguments, 2, nullptr));
    EXPECT_EQ(GetBootConfig().GetValueCount("boot-config-test-option"), 1u);

    const char* more[] = {"-boot-config-test-option", "2", "3"};
    BootConfigData::AddCommandLine(more, 3);
    EXPECT_EQ(GetBootConfig().GetValueCount("boot-config-test-option"), 2u);
    BootConfigData::ReadText(nullptr, 0, "boot-config-test-text\nline");
    EXPECT_STREQ(BootConfigData::GetValue("boot-config-test-text", 0), "line");
    EXPECT_TRUE(BootConfigData::ReadFileAtPath(nullptr, 0, (m_Folder + "/boot.config").c_str()));
    EXPECT_EQ(GetBootConfig().GetValueCount("boot-config-test-key"), keysBefore + 3);
}

TEST_F(BootConfigFileTest, AnyTextReadsBackTheSameAfterBeingWritten)
{
    // Whatever the text, its keys hold no "=" or line break and its values no line break, so the
    // written file reads back as the same keys and values (a key without values as one empty value).
    const char alphabet[] = {'a', 'B', 'c', '=', ' ', '\t', '\n', '\r', '\v', '\f', '#', '-', '0', '\xE9'};
    std::mt19937 random(77);
    const std::string path = PathOf("random.config");
    for (int round = 0; round < 300; ++round)
    {
        std::string text;
        const size_t length = random() % 48;
        for (size_t i = 0; i < length; ++i)
            text += alphabet[random() % sizeof(alphabet)];
        SCOPED_TRACE(testing::PrintToString(text));
        BootConfigData store;
        store.ParseText(nullptr, 0, text.c_str());
        std::string expected;
        for (size_t k = 0; k < store.GetKeyCount(); ++k)
        {
            const char* key = store.GetKey(k);
            EXPECT_EQ(std::string(key).find_first_of("=\n\r\v\f"), std::string::npos);
            BootConfigData single;
            single.Append(key, nullptr);
            for (size_t v = 0; v < store.GetValueCount(key); ++v)
                single.Append(key, store.FindValue(key, v));
            if (store.GetValueCount(key) == 0)
                single.Append(key, "");
            expected += DescribeBootConfig(single);
        }
        ASSERT_TRUE(store.WriteFile(path.c_str()));
        BootConfigData reread;
        ASSERT_TRUE(reread.ParseFile(nullptr, 0, path.c_str()));
        EXPECT_EQ(DescribeBootConfig(reread), expected);
    }
}
