#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "Runtime/Core/Application/ApplicationFolders.h"
#include "Runtime/Core/Application/ApplicationServices.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Containers/String.h"

namespace
{
std::string s_FolderTestCompany;
std::string s_FolderTestProduct;
std::string s_FolderTestDataFolder;

core::string FolderTestCompany() { return core::string(s_FolderTestCompany.c_str()); }
core::string FolderTestProduct() { return core::string(s_FolderTestProduct.c_str()); }
core::string FolderTestDataFolder() { return core::string(s_FolderTestDataFolder.c_str()); }

// A fresh folder as the base, and the player settings' names supplied by the test.
class ApplicationFoldersTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Previous = &GetApplicationServices();
        char pattern[] = "/tmp/quelt-app-folders-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Base = pattern;
        m_Services = ApplicationServices();
        m_Services.m_GetCompanyName = &FolderTestCompany;
        m_Services.m_GetProductName = &FolderTestProduct;
        m_Services.m_GetDataFolderPath = &FolderTestDataFolder;
        SetApplicationServices(&m_Services);
    }
    void TearDown() override
    {
        SetApplicationServices(m_Previous);
        std::error_code ignored;
        std::filesystem::remove_all(m_Base, ignored);
    }

    void UseNames(const char* company, const char* product)
    {
        s_FolderTestCompany = company;
        s_FolderTestProduct = product;
    }
    bool IsFolder(const std::string& relative) const { return std::filesystem::is_directory(m_Base + "/" + relative); }
    void MakeFolder(const std::string& relative) const { std::filesystem::create_directories(m_Base + "/" + relative); }
    int EntryCount(const std::string& relative) const
    {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(m_Base + "/" + relative))
        {
            (void)entry;
            ++count;
        }
        return count;
    }

    const ApplicationServices* m_Previous = nullptr;
    ApplicationServices m_Services;
    std::string m_Base;
};

// Sets an environment variable (or unsets it with null) and puts the old value back.
class ScopedEnvironmentVariable
{
public:
    ScopedEnvironmentVariable(const char* name, const char* value) : m_Name(name)
    {
        const char* old = std::getenv(name);
        m_HadValue = old != nullptr;
        if (m_HadValue)
            m_OldValue = old;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnvironmentVariable()
    {
        if (m_HadValue)
            setenv(m_Name.c_str(), m_OldValue.c_str(), 1);
        else
            unsetenv(m_Name.c_str());
    }

private:
    std::string m_Name;
    std::string m_OldValue;
    bool m_HadValue = false;
};
} // namespace

TEST(ApplicationNamingRules, EachRuleCleansCompanyAndProductAsItsTableSays)
{
    struct Row
    {
        const char* text;
        int rule;
        bool isCompany;
        const char* expected;
    };
    const Row rows[] = {
        {"A.B", 0, true, "A._"},          // the character after a non-plain one becomes '_'
        {"A..B", 0, true, "A.__"},        // scanned backwards: a written '_' is not examined again
        {"My Co.", 0, true, "My Co."},    // a final non-plain character is kept and has no successor
        {"Game: 2", 0, false, "Game:_2"}, // the blank after the colon goes
        {"", 0, true, ""},
        {"A.B", 1, true, "A_B"},
        {"Game: 2", 1, false, "Game_ 2"},
        {"Tab\tOk9", 1, true, "Tab\tOk9"}, // white space and digits are plain
        {"\xC3\xA9t\xC3\xA9", 1, true, "__t__"}, // bytes above 127 are never plain
        {"\xC3\xA9t", 0, true, "\xC3__"}, // ... and rule 0 overwrites byte by byte
        {"A/B", 2, true, "A_B"},
        {"C/D", 2, false, "C/D"},         // rule 2 leaves the product alone
        {"My Co.", 3, true, "My Co_"},
        {"Game: 2", 3, false, "Game_ 2"},
        {"a\"%*./:<>?\\|b", 3, false, "a___________b"},
        {"Plain-Name_1", 3, true, "Plain-Name_1"}, // '-' and '_' are not path-hostile
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.text) + " rule " + std::to_string(row.rule));
        EXPECT_STREQ(CleanApplicationName(core::string(row.text), row.rule, row.isCompany).c_str(), row.expected);
    }
}

TEST(ApplicationNamingRules, AnEmbeddedNulIsPathHostile)
{
    const char text[] = {'a', '\0', 'b'};
    const core::string cleaned = CleanApplicationName(core::string(text, 3), 3, true);
    ASSERT_EQ(cleaned.size(), 3u);
    EXPECT_EQ(std::string(cleaned.c_str(), 3), "a_b");
}

TEST(ApplicationNamingRules, FolderJoinsWithSlashAndNameJoinsWithUnderscore)
{
    EXPECT_STREQ(MakeCompanyProductFolder(core::string("A/B"), core::string("C/D"), 2).c_str(), "A_B/C/D");
    EXPECT_STREQ(MakeCompanyProductFolder(core::string("My Co."), core::string("Game: 2"), 3).c_str(), "My Co_/Game_ 2");
    EXPECT_STREQ(MakeCompanyProductName(core::string("My Co."), core::string("Game: 2"), 0).c_str(), "My Co._Game:_2");
    EXPECT_STREQ(MakeCompanyProductName(core::string("A.B"), core::string("C"), 1).c_str(), "A_B_C");
}

TEST_F(ApplicationFoldersTest, WithNoFolderOnDiskTheRuleThreeFolderIsCreated)
{
    UseNames("My Co.", "Game: 2");
    const core::string folder = FindOrCreateCompanyProductFolder(core::string(m_Base.c_str()));
    EXPECT_EQ(std::string(folder.c_str()), m_Base + "/My Co_/Game_ 2");
    EXPECT_TRUE(IsFolder("My Co_/Game_ 2"));
}

TEST_F(ApplicationFoldersTest, AnExistingRuleZeroFolderIsReturnedAndNothingIsCreated)
{
    UseNames("My Co.", "Game: 2");
    MakeFolder("My Co./Game:_2");
    const core::string folder = FindOrCreateCompanyProductFolder(core::string(m_Base.c_str()));
    EXPECT_EQ(std::string(folder.c_str()), m_Base + "/My Co./Game:_2");
    EXPECT_EQ(EntryCount(""), 1);
    EXPECT_FALSE(IsFolder("My Co_"));
}

TEST_F(ApplicationFoldersTest, LegacyFoldersAreFoundRuleOneBeforeRuleTwo)
{
    struct Row
    {
        const char* existing[2];
        const char* expected;
        bool found;
    };
    // Company "A.B", product "C-D:E": rule 1 "A_B/C_D_E", rule 2 "A_B/C-D:E", rule 3 "A_B/C-D_E".
    const Row rows[] = {
        {{"A_B/C_D_E", "A_B/C-D:E"}, "A_B/C_D_E", true},
        {{"A_B/C-D:E", nullptr}, "A_B/C-D:E", true},
        {{nullptr, nullptr}, "A_B/C-D_E", false},
    };
    UseNames("A.B", "C-D:E");
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.expected);
        std::filesystem::remove_all(m_Base + "/A_B");
        for (const char* existing : row.existing)
        {
            if (existing != nullptr)
                MakeFolder(existing);
        }
        core::string out("unchanged");
        EXPECT_EQ(FindLegacyCompanyProductFolder(core::string(m_Base.c_str()), out), row.found);
        EXPECT_EQ(std::string(out.c_str()), m_Base + "/" + row.expected);
    }
}

TEST_F(ApplicationFoldersTest, AnExistingRuleTwoFolderKeepsTheProductUncleaned)
{
    UseNames("A/B", "C/D");
    MakeFolder("A_B/C/D");
    const core::string folder = FindOrCreateCompanyProductFolder(core::string(m_Base.c_str()));
    EXPECT_EQ(std::string(folder.c_str()), m_Base + "/A_B/C/D");
}

TEST_F(ApplicationFoldersTest, LookedUpFoldersNeverLeaveTheBase)
{
    struct Row
    {
        const char* company;
        const char* product;
        const char* expected; // relative to the base
    };
    // Rule 2 keeps the product's dots and slashes, rule 0 keeps a lone '.', so these looked-up
    // folders would exist (the base itself or its parent); the rule-3 folder is created instead.
    const Row rows[] = {
        {"Co", "../../outside", "Co/______outside"},
        {"Co", "..", "Co/__"},
        {".", ".", "_/_"},
    };
    const std::string base = m_Base + "/base";
    MakeFolder("base/Co");
    MakeFolder("outside");
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.expected);
        UseNames(row.company, row.product);
        const core::string folder = FindOrCreateCompanyProductFolder(core::string(base.c_str()));
        EXPECT_EQ(std::string(folder.c_str()), base + "/" + row.expected);
        EXPECT_TRUE(IsFolder(std::string("base/") + row.expected));
    }
}

TEST_F(ApplicationFoldersTest, AnEmptyBaseGivesTheEmptyTextWithoutTouchingTheDisk)
{
    UseNames("Co", "Prod");
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
    ASSERT_EQ(chdir(m_Base.c_str()), 0);
    const core::string folder = FindOrCreateCompanyProductFolder(core::string());
    const int entries = EntryCount("");
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_TRUE(folder.empty());
    EXPECT_EQ(entries, 0);
}

TEST_F(ApplicationFoldersTest, AFolderThatCannotBeCreatedGivesTheEmptyText)
{
    UseNames("Co", "Prod");
    // A plain file where the company folder would have to go.
    std::FILE* file = std::fopen((m_Base + "/Co").c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    EXPECT_TRUE(FindOrCreateCompanyProductFolder(core::string(m_Base.c_str())).empty());
}

TEST_F(ApplicationFoldersTest, PersistentAndCacheFoldersGoUnderTheUserFolders)
{
    UseNames("Co", "Prod");
    static std::string s_Config;
    static std::string s_Cache;
    s_Config = m_Base + "/config";
    s_Cache = m_Base + "/cache";
    m_Services.m_GetUserConfigFolder = []() { return core::string(s_Config.c_str()); };
    m_Services.m_GetUserCacheFolder = []() { return core::string(s_Cache.c_str()); };
    EXPECT_EQ(std::string(GetPersistentDataPath().c_str()), s_Config + "/Co/Prod");
    EXPECT_EQ(std::string(GetTemporaryCachePath().c_str()), s_Cache + "/Co/Prod");
    EXPECT_TRUE(IsFolder("config/Co/Prod"));
    EXPECT_TRUE(IsFolder("cache/Co/Prod"));
}

TEST_F(ApplicationFoldersTest, CacheFolderNamePrefersRuleZeroThenRuleOneOnDiskElseRuleThree)
{
    struct Row
    {
        const char* existing;
        const char* expected;
    };
    // Company "My Co." and product "A-B": rule 0 "My Co._A-_", rule 1 "My Co__A_B", rule 3 "My Co__A-B".
    const Row rows[] = {
        {"My Co._A-_", "My Co._A-_"},
        {"My Co__A_B", "My Co__A_B"},
        {nullptr, "My Co__A-B"},
    };
    UseNames("My Co.", "A-B");
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.expected);
        if (row.existing != nullptr)
            MakeFolder(row.existing);
        ASSERT_EQ(chdir(m_Base.c_str()), 0);
        const core::string name = GetCacheFolderName();
        ASSERT_EQ(chdir(previous), 0);
        EXPECT_STREQ(name.c_str(), row.expected);
        if (row.existing != nullptr)
            std::filesystem::remove_all(m_Base + "/" + row.existing);
    }
    EXPECT_EQ(EntryCount(""), 0); // the rule-3 name is not created
}

TEST_F(ApplicationFoldersTest, DataAndStreamingAssetsPathsComeFromTheDataFolder)
{
    s_FolderTestDataFolder = "/opt/game/Game_Data";
    EXPECT_STREQ(GetDataPath().c_str(), "/opt/game/Game_Data");
    EXPECT_STREQ(GetStreamingAssetsPath().c_str(), "/opt/game/Game_Data/StreamingAssets");
}

TEST(ApplicationDataFolder, IsTheExecutablePathWithoutExtensionPlusData)
{
    struct Row
    {
        const char* executable;
        const char* expected;
    };
    const Row rows[] = {
        {"/opt/game/Game.x86_64", "/opt/game/Game_Data"},
        {"/opt/game/Game", "/opt/game/Game_Data"},
        {"/opt/my.dir/Game", "/opt/my.dir/Game_Data"}, // only the last component's extension goes
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.executable);
        EXPECT_STREQ(MakeDataFolderPath(core::string(row.executable)).c_str(), row.expected);
    }
}

TEST(ApplicationUserFolders, FollowTheXdgVariablesElseTheHomeFolder)
{
    struct Row
    {
        const char* xdgConfig;
        const char* xdgCache;
        const char* home;
        const char* expectedConfig;
        const char* expectedCache;
    };
    const Row rows[] = {
        {"/x/conf", "/x/cache", "/home/u", "/x/conf/quelt3d", "/x/cache/quelt3d"},
        {nullptr, nullptr, "/home/u", "/home/u/.config/quelt3d", "/home/u/.cache/quelt3d"},
        {"", "", "/home/u/", "/home/u/.config/quelt3d", "/home/u/.cache/quelt3d"}, // empty counts as unset
        {"/x/conf/", nullptr, "/home/u", "/x/conf/quelt3d", "/home/u/.cache/quelt3d"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.expectedConfig);
        ScopedEnvironmentVariable config("XDG_CONFIG_HOME", row.xdgConfig);
        ScopedEnvironmentVariable cache("XDG_CACHE_HOME", row.xdgCache);
        ScopedEnvironmentVariable home("HOME", row.home);
        EXPECT_STREQ(GetUserFolderFromEnvironment("XDG_CONFIG_HOME", ".config", true).c_str(), row.expectedConfig);
        EXPECT_STREQ(GetUserFolderFromEnvironment("XDG_CACHE_HOME", ".cache", true).c_str(), row.expectedCache);
    }
}

TEST(ApplicationUserFolders, TheProductFolderIsAppendedToHomeOnlyWhenAsked)
{
    ScopedEnvironmentVariable data("XDG_DATA_HOME", nullptr);
    ScopedEnvironmentVariable home("HOME", "/home/u");
    EXPECT_STREQ(GetUserFolderFromEnvironment("XDG_DATA_HOME", ".local/share", false).c_str(), "/home/u/.local/share");
    EXPECT_STREQ(GetUserFolderFromEnvironment("XDG_DATA_HOME", ".local/share", true).c_str(), "/home/u/.local/share/quelt3d");
}

TEST(ApplicationUserFolders, WithoutHomeTheFolderIsEmptyAndReported)
{
    ScopedEnvironmentVariable config("XDG_CONFIG_HOME", nullptr);
    ScopedEnvironmentVariable home("HOME", nullptr);
    LogCapture capture;
    EXPECT_TRUE(GetUserFolderFromEnvironment("XDG_CONFIG_HOME", ".config", true).empty());
    EXPECT_TRUE(capture.Contains("Can't get home directory!"));
}
