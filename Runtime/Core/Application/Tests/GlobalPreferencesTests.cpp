/*
 * Exercises reading and writing of the global preferences file against real files in a temporary
 * folder. The fixture replaces two services: the one that names the user config folder and the one
 * that creates and destroys the file format's map. The code under test therefore loads and writes
 * through LinePreferencesMap, while the tests prepare and inspect the same file directly with
 * WriteFile and ReadFile. Static members of the map make writes fail on demand and count them,
 * which separates a write that failed from one that was not attempted.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "Runtime/Core/Application/ApplicationServices.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Core/Application/GlobalPreferences.h"

namespace
{
// A stand-in for the player-preferences file format: one "s key=value" or "i key=value" line per
// entry (string or integer). Any other line makes the whole file unparsable.
class LinePreferencesMap : public PreferencesFileMap
{
public:
    bool Load(const core::string& path) override
    {
        std::ifstream file(path.c_str());
        if (!file)
            return false;
        std::map<std::string, std::pair<char, std::string>> loaded;
        std::string line;
        while (std::getline(file, line))
        {
            const size_t equals = line.find('=');
            // Once the first two characters are known to be a type and a space, a found '=' is at
            // index 2 or later, so equals - 2 below cannot wrap around.
            if (line.size() < 3 || (line[0] != 's' && line[0] != 'i') || line[1] != ' ' || equals == std::string::npos)
                return false;
            // For "s flag=yes" equals is 6: the key is the 4 characters from index 2, "flag", and
            // the value starts at index 7, "yes". Splitting at the first '=' lets a value contain
            // more of them, and a repeated key keeps its last line.
            loaded[line.substr(2, equals - 2)] = {line[0], line.substr(equals + 1)};
        }
        // Entries are replaced only after every line has parsed, so a failed load leaves the map
        // as it was.
        m_Entries = loaded;
        return true;
    }
    core::string GetString(const char* key, const core::string& defaultValue) const override
    {
        auto found = m_Entries.find(key);
        // An integer entry counts as absent for a string read; the "i flag=1" row below relies on
        // this.
        if (found == m_Entries.end() || found->second.first != 's')
            return defaultValue;
        return core::string(found->second.second.c_str());
    }
    void SetString(const char* key, const core::string& value) override { m_Entries[key] = {'s', value.c_str()}; }
    bool Write(const core::string& path) const override
    {
        // Counted before the forced failure, so a write that is made to fail still shows up in the
        // count.
        ++s_WriteCount;
        if (s_FailWrites)
            return false;
        std::ofstream file(path.c_str());
        // The map iterates in key order, so the output does not depend on the order of insertion
        // and the tests can compare whole files.
        for (const auto& [key, value] : m_Entries)
            file << value.first << ' ' << key << '=' << value.second << '\n';
        return static_cast<bool>(file);
    }

    // Static because the code under test creates its own maps through the factory, so a test has
    // no instance to configure. SetUp resets both members, as they outlast a single test.
    static inline bool s_FailWrites = false;
    static inline int s_WriteCount = 0;

private:
    std::map<std::string, std::pair<char, std::string>> m_Entries;
};

PreferencesFileMap* CreateLinePreferencesMap()
{
    return new LinePreferencesMap();
}

void DestroyLinePreferencesMap(PreferencesFileMap* map)
{
    delete map;
}

// The folder service is a plain function without a context argument, so the fixture passes it the
// folder through this variable.
std::string s_PreferencesFolder;

core::string PreferencesTestConfigFolder()
{
    return core::string(s_PreferencesFolder.c_str());
}

// A fresh configuration folder (not yet created on disk) and the line format installed.
class GlobalPreferencesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the generated name over the X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/quelt-global-prefs-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Root = pattern;
        s_PreferencesFolder = m_Root + "/config/quelt3d";
        m_Path = s_PreferencesFolder + "/global.prefs";

        m_PreviousServices = &GetApplicationServices();
        m_Services = *m_PreviousServices;
        m_Services.m_GetUserConfigFolder = &PreferencesTestConfigFolder;
        SetApplicationServices(&m_Services);

        // Static storage keeps the table alive after SetUp returns, while the test body uses the
        // installed format.
        static PreferencesFileServices format;
        format.m_CreateMap = &CreateLinePreferencesMap;
        format.m_DestroyMap = &DestroyLinePreferencesMap;
        SetPreferencesFileServices(&format);
        LinePreferencesMap::s_FailWrites = false;
        LinePreferencesMap::s_WriteCount = 0;
    }
    void TearDown() override
    {
        SetPreferencesFileServices(nullptr);
        SetApplicationServices(m_PreviousServices);
        std::error_code ignored;
        // The overload with an error code reports a failed removal through it and not by throwing
        // out of TearDown.
        std::filesystem::remove_all(m_Root, ignored);
    }

    void WriteFile(const std::string& text) const
    {
        std::filesystem::create_directories(s_PreferencesFolder);
        // The temporary stream truncates the file and closes it at the end of the statement, so
        // the text is written out before the caller's next step.
        std::ofstream(m_Path) << text;
    }
    std::string ReadFile() const
    {
        std::ifstream file(m_Path);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    // Counts directory entries of any name, so a leftover temporary file is noticed without
    // knowing what it would be called. A link counts as one entry.
    int FolderEntryCount() const
    {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(s_PreferencesFolder))
        {
            (void)entry;
            ++count;
        }
        return count;
    }

    std::string m_Root;
    std::string m_Path;
    const ApplicationServices* m_PreviousServices = nullptr;
    ApplicationServices m_Services;
};
} // namespace

TEST_F(GlobalPreferencesTest, ThePathIsGlobalPrefsInTheUserConfigFolder)
{
    EXPECT_EQ(std::string(GetGlobalPreferencesPath().c_str()), m_Path);
}

TEST_F(GlobalPreferencesTest, WithNoFileReadsGiveTheDefaultOrTheEmptyText)
{
    EXPECT_TRUE(GetGlobalBoolPreference("flag", true));
    EXPECT_FALSE(GetGlobalBoolPreference("flag", false));
    const core::string value = GetGlobalPreference("flag");
    EXPECT_TRUE(value.empty());
    EXPECT_EQ(value.GetMemoryLabel(), kMemString);
}

TEST_F(GlobalPreferencesTest, BooleansAreStoredAsYesAndNo)
{
    ASSERT_TRUE(SetGlobalBoolPreference("flag", true));
    EXPECT_STREQ(GetGlobalPreference("flag").c_str(), "yes");
    // The default passed is the opposite of the stored value, so falling back to it would fail the
    // check.
    EXPECT_TRUE(GetGlobalBoolPreference("flag", false));
    ASSERT_TRUE(SetGlobalBoolPreference("flag", false));
    EXPECT_STREQ(GetGlobalPreference("flag").c_str(), "no");
    EXPECT_FALSE(GetGlobalBoolPreference("flag", true));
}

TEST_F(GlobalPreferencesTest, OnlyExactYesAndNoAreBooleans)
{
    struct Row
    {
        const char* line;
        bool defaultValue;
        bool expected;
    };
    // The first two rows expect the opposite of their default, which proves the text was
    // recognised. The other rows expect the default itself.
    const Row rows[] = {
        {"s flag=yes", false, true},
        {"s flag=no", true, false},
        {"s flag=Yes", false, false}, // capital Y: the default
        {"s flag=Yes", true, true},
        {"s flag=NO", true, true},
        {"s flag=", false, false},
        {"s flag=yes ", false, false},
        {"i flag=1", true, true},     // another type: the default
        {"s other=no", true, true},   // absent key
        {"broken", true, true},       // unparsable file
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.line << " default " << row.defaultValue);
        WriteFile(std::string(row.line) + "\n");
        EXPECT_EQ(GetGlobalBoolPreference("flag", row.defaultValue), row.expected);
    }
}

TEST_F(GlobalPreferencesTest, SettingOneKeyKeepsEveryOtherKey)
{
    WriteFile("s first=one\ni count=7\n");
    ASSERT_TRUE(SetGlobalPreference("second", core::string("two")));
    // The new entry is last because "second" sorts after "count" and "first"; the type letter
    // plays no part in the order. The integer entry must keep its 'i'.
    EXPECT_EQ(ReadFile(), "i count=7\ns first=one\ns second=two\n");
    EXPECT_STREQ(GetGlobalPreference("first").c_str(), "one");
}

TEST_F(GlobalPreferencesTest, SettingAKeyReplacesItsEarlierValueAndType)
{
    WriteFile("i count=7\n");
    ASSERT_TRUE(SetGlobalPreference("count", core::string("many")));
    EXPECT_EQ(ReadFile(), "s count=many\n");
}

TEST_F(GlobalPreferencesTest, AMissingConfigFolderIsCreatedOnWrite)
{
    // SetUp creates only the temporary root, so two folder levels are still missing here.
    ASSERT_FALSE(std::filesystem::exists(s_PreferencesFolder));
    ASSERT_TRUE(SetGlobalPreference("key", core::string("value")));
    EXPECT_EQ(ReadFile(), "s key=value\n");
}

TEST_F(GlobalPreferencesTest, AFileThatDoesNotParseIsNeverOverwritten)
{
    WriteFile("s kept=1\nnot a preference line\n");
    LogCapture capture;
    EXPECT_FALSE(SetGlobalPreference("key", core::string("value")));
    EXPECT_TRUE(capture.Contains("SetGlobalPreference:"));
    EXPECT_TRUE(capture.Contains("cannot be read"));
    EXPECT_EQ(ReadFile(), "s kept=1\nnot a preference line\n");
    // Zero shows that the refusal came before Write was called; writing would have lost the "kept"
    // entry, as a failed Load stores nothing.
    EXPECT_EQ(LinePreferencesMap::s_WriteCount, 0);
}

TEST_F(GlobalPreferencesTest, AFailedWriteLeavesTheOldFileAndNoTemporaryFile)
{
    WriteFile("s kept=1\n");
    LinePreferencesMap::s_FailWrites = true;
    EXPECT_FALSE(SetGlobalPreference("key", core::string("value")));
    // One attempt proves that the failure came from Write and not from an earlier refusal.
    EXPECT_EQ(LinePreferencesMap::s_WriteCount, 1);
    EXPECT_EQ(ReadFile(), "s kept=1\n");
    EXPECT_EQ(FolderEntryCount(), 1);
}

TEST_F(GlobalPreferencesTest, ASuccessfulWriteLeavesOnlyTheFileAndKeepsItsPermissions)
{
    WriteFile("s kept=1\n");
    // These are mode 0640, which differs from the 0644 a new file gets under the common umask of
    // 022, so a replacement that does not carry the mode over is noticed.
    std::filesystem::permissions(m_Path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
        std::filesystem::perms::group_read);
    ASSERT_TRUE(SetGlobalPreference("key", core::string("value")));
    EXPECT_EQ(FolderEntryCount(), 1);
    EXPECT_EQ(std::filesystem::status(m_Path).permissions() & std::filesystem::perms::all,
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write | std::filesystem::perms::group_read);
}

TEST_F(GlobalPreferencesTest, AWriteThroughALinkReplacesTheLinkedFileAndKeepsTheLink)
{
    const std::string linked = m_Root + "/dotfiles/global.prefs";
    std::filesystem::create_directories(m_Root + "/dotfiles");
    std::ofstream(linked) << "s kept=1\n";
    std::filesystem::permissions(linked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::filesystem::create_directories(s_PreferencesFolder);
    std::filesystem::create_symlink(linked, m_Path);

    ASSERT_TRUE(SetGlobalPreference("key", core::string("value")));
    // is_symlink looks at the link itself, whereas the status call below follows it to the linked
    // file.
    EXPECT_TRUE(std::filesystem::is_symlink(m_Path));
    // Reads by the target's own path: had the link been replaced by a regular file, the old text
    // would still be here.
    std::ifstream file(linked);
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_EQ(text.str(), "s kept=1\ns key=value\n");
    EXPECT_EQ(std::filesystem::status(linked).permissions() & std::filesystem::perms::all,
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(FolderEntryCount(), 1);
}

TEST_F(GlobalPreferencesTest, WithoutAFileFormatReadsFindNothingAndWritesAreRefused)
{
    WriteFile("s key=yes\n");
    SetPreferencesFileServices(nullptr);
    EXPECT_TRUE(GetGlobalPreference("key").empty());
    // The file holds "yes" for this key, so getting the false default shows that its content was
    // not used.
    EXPECT_FALSE(GetGlobalBoolPreference("key", false));
    LogCapture capture;
    EXPECT_FALSE(SetGlobalPreference("key", core::string("no")));
    EXPECT_TRUE(capture.Contains("no preferences file format is installed"));
    EXPECT_EQ(ReadFile(), "s key=yes\n");
}

TEST_F(GlobalPreferencesTest, WithoutAConfigFolderNothingIsWritten)
{
    // Makes the folder service return an empty path. TearDown removes m_Root, so clean-up does not
    // depend on this variable.
    s_PreferencesFolder.clear();
    EXPECT_TRUE(GetGlobalPreferencesPath().empty());
    EXPECT_FALSE(SetGlobalPreference("key", core::string("value")));
    EXPECT_EQ(LinePreferencesMap::s_WriteCount, 0);
}
