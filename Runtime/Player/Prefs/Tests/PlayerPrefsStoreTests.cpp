/*
 * Drives the preference store through real files in a temporary folder and checks both the map in
 * memory and the exact bytes on disk. One fixture hands its own store and path to
 * SyncPlayerPrefsStore; the other goes through the static PlayerPrefs calls, with application
 * services replaced so that the path is built from test values. What a sync does depends on what
 * came before it: an unchanged map is only loaded from the file, while a changed one is written
 * out. The tests therefore turn on the order of changes, outside writes and syncs.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Core/Application/ApplicationServices.h"
#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Player/Prefs/PlayerPrefs.h"
#include "Runtime/Player/Prefs/PlayerPrefsFile.h"
#include "Runtime/Player/Prefs/PlayerPrefsStore.h"
#include "Runtime/Player/Prefs/Tests/PlayerPrefsTestFolder.h"

namespace
{
// Laid out exactly as the writer lays it out, tabs and line breaks included. Tests compare the
// file with this text byte for byte to show that a sync wrote nothing.
const char kPlayerPrefsStoreStoredText[] =
    "<quelt_prefs version_major=\"1\" version_minor=\"1\">\n"
    "\t<pref name=\"a\" type=\"int\">1</pref>\n"
    "\t<pref name=\"b\" type=\"int\">2</pref>\n"
    "</quelt_prefs>";

// A store and a folder holding its file "prefs", with the stored keys a = 1 and b = 2.
class PlayerPrefsStoreTest : public testing::Test
{
protected:
    void SetUp() override { m_Folder.Write("prefs", kPlayerPrefsStoreStoredText); }

    // Takes the path afresh on each call and keeps no state of its own, so a test may replace or
    // remove the file between two calls.
    void Sync() { SyncPlayerPrefsStore(m_Store, m_Folder.File("prefs").c_str()); }
    std::string Stored() const { return m_Folder.Read("prefs"); }
    // The file's contents read into a fresh map.
    PlayerPrefsMap StoredMap() const
    {
        PlayerPrefsMap map;
        // EXPECT rather than ASSERT, because a fatal assertion needs a function returning void. A
        // failed load marks the test as failed and still returns the map.
        EXPECT_TRUE(LoadPlayerPrefsFile(map, m_Folder.File("prefs").c_str()));
        return map;
    }

    PlayerPrefsTestFolder m_Folder;
    PlayerPrefsStore m_Store;
    // Bound to the map inside m_Store, so it must be declared after m_Store: members are
    // initialized in declaration order.
    PlayerPrefsMap& m_Map = m_Store.m_Map;
};

TEST_F(PlayerPrefsStoreTest, ACleanStoreLoadsAndLeavesTheFileAlone)
{
    // Spacing the writer would never produce shows that the file is not rewritten.
    const std::string spaced = "<quelt_prefs version_major=\"1\" version_minor=\"1\">  <pref name=\"a\" type=\"int\">1</pref></quelt_prefs>";
    m_Folder.Write("prefs", spaced);
    Sync();
    EXPECT_EQ(m_Map.GetInt("a", 0), 1);
    EXPECT_EQ(Stored(), spaced);
    // Loading puts keys into the map without marking it changed; otherwise the next sync would
    // write the file.
    EXPECT_FALSE(m_Map.IsDirty());
}

TEST_F(PlayerPrefsStoreTest, ADirtyStoreWritesEverythingItHolds)
{
    // Brings in a and b first, so the map holds 2 + 1 = 3 entries once c is set.
    Sync();
    m_Map.SetInt("c", 3);
    Sync();
    EXPECT_EQ(Stored(), std::string(WritePlayerPrefsXml(m_Map).c_str()));
    EXPECT_EQ(StoredMap().GetEntries().size(), 3u);
    // The write leaves no temporary or set-aside file next to prefs.
    EXPECT_EQ(m_Folder.Listing(), "prefs;");
}

// The first sync of a changed store has to read before it writes. Keys set in memory win over
// stored ones (b is 20, not 2), and untouched keys are filled in from the file (a stays 1).
TEST_F(PlayerPrefsStoreTest, AChangeBeforeTheFirstSyncKeepsTheStoredKeys)
{
    m_Map.SetInt("b", 20);
    m_Map.SetInt("c", 30);
    Sync();
    const PlayerPrefsMap stored = StoredMap();
    EXPECT_EQ(stored.GetInt("a", 0), 1);
    EXPECT_EQ(stored.GetInt("b", 0), 20);
    EXPECT_EQ(stored.GetInt("c", 0), 30);
    EXPECT_EQ(m_Map.GetInt("a", 0), 1);
}

TEST_F(PlayerPrefsStoreTest, DeletionsBeforeTheFirstSyncStayDeleted)
{
    // After the deletion the map has no a, just as if it had never been set. The deletion itself
    // must be remembered, or the first sync would bring a = 1 back from the file.
    m_Map.SetInt("a", 5);
    m_Map.DeleteKey("a");
    Sync();
    EXPECT_FALSE(StoredMap().HasKey("a"));
    EXPECT_EQ(StoredMap().GetInt("b", 0), 2);

    // DeleteAll before the first sync also covers keys not read yet: the b still in the file is
    // dropped along with x. Only y, set after it, is written.
    PlayerPrefsStore cleared;
    cleared.m_Map.SetInt("x", 1);
    cleared.m_Map.DeleteAll();
    cleared.m_Map.SetInt("y", 2);
    SyncPlayerPrefsStore(cleared, m_Folder.File("prefs").c_str());
    EXPECT_EQ(Stored(), "<quelt_prefs version_major=\"1\" version_minor=\"1\">\n\t<pref name=\"y\" type=\"int\">2</pref>\n</quelt_prefs>");
}

TEST_F(PlayerPrefsStoreTest, DeletingNothingOnACleanStoreStillLoads)
{
    // Neither call finds anything to delete, so neither counts as a change. If DeleteAll were
    // remembered here, the sync would discard the stored a and b.
    m_Map.DeleteKey("missing");
    m_Map.DeleteAll();
    Sync();
    EXPECT_EQ(m_Map.GetEntries().size(), 2u);
    EXPECT_EQ(Stored(), kPlayerPrefsStoreStoredText);
}

TEST_F(PlayerPrefsStoreTest, ACleanStoreSeesAnotherWriterAndAChangedOneDoesNot)
{
    Sync();
    m_Folder.Write("prefs", "<quelt_prefs version_major=\"1\" version_minor=\"1\"><pref name=\"other\" type=\"int\">7</pref></quelt_prefs>");
    Sync();
    EXPECT_EQ(m_Map.GetInt("other", 0), 7);
    // Merged, not replaced: the keys read before stay.
    EXPECT_EQ(m_Map.GetInt("a", 0), 1);

    // An unsaved change turns the next sync into a plain write. The file put there in the meantime
    // is replaced without being read, so late reaches neither the map nor the new file.
    m_Map.SetInt("mine", 1);
    m_Folder.Write("prefs", "<quelt_prefs version_major=\"1\" version_minor=\"1\"><pref name=\"late\" type=\"int\">8</pref></quelt_prefs>");
    Sync();
    EXPECT_FALSE(m_Map.HasKey("late"));
    EXPECT_FALSE(StoredMap().HasKey("late"));

    // Written, the store is unchanged again: the next sync reads another writer's file.
    EXPECT_FALSE(m_Map.IsDirty());
    m_Folder.Write("prefs", "<quelt_prefs version_major=\"1\" version_minor=\"1\"><pref name=\"mine\" type=\"int\">9</pref></quelt_prefs>");
    Sync();
    // On a load the file's value replaces the one in memory: mine goes from 1 to 9.
    EXPECT_EQ(m_Map.GetInt("mine", 0), 9);
    EXPECT_EQ(Stored(), "<quelt_prefs version_major=\"1\" version_minor=\"1\"><pref name=\"mine\" type=\"int\">9</pref></quelt_prefs>");
}

TEST_F(PlayerPrefsStoreTest, AnEmptyStringIsWrittenAndLoadedAgain)
{
    m_Map.SetString("empty", "");
    Sync();
    EXPECT_NE(Stored().find("<pref name=\"empty\" type=\"string\"></pref>"), std::string::npos);
    PlayerPrefsStore fresh;
    SyncPlayerPrefsStore(fresh, m_Folder.File("prefs").c_str());
    EXPECT_TRUE(fresh.m_Map.HasKey("empty"));
    // The fallback differs from the stored value, so a key lost on the way would show up as
    // "default".
    EXPECT_EQ(fresh.m_Map.GetString("empty", "default"), "");
    EXPECT_TRUE(fresh.m_Map.HasKey("a"));
}

TEST_F(PlayerPrefsStoreTest, AFileThatCannotBeReadIsKeptAsideBeforeTheNextWrite)
{
    struct Row
    {
        const char* name;
        bool changeFirst;
    };
    // The two orders reach the write differently. Changed first, a single sync meets the bad file,
    // sets it aside and writes. Changed later, the first sync only fails to read, and the second
    // one has to remember that failure.
    const Row rows[] = {{"changed before the first Sync", true}, {"changed after it", false}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // A folder for each row, since a prefs.unreadable left by the first row would change the
        // name used in the second.
        PlayerPrefsTestFolder folder;
        // The root element is not closed, which makes the whole file unreadable although its one
        // pref element is complete.
        folder.Write("prefs", "<quelt_prefs><pref name=\"lost\" type=\"int\">1</pref>");
        PlayerPrefsStore store;
        LogCapture log;
        if (row.changeFirst)
            store.m_Map.SetInt("new", 1);
        SyncPlayerPrefsStore(store, folder.File("prefs").c_str());
        if (!row.changeFirst)
        {
            // A failed read alone moves nothing: the bad file stays in place until there is
            // something to write.
            EXPECT_EQ(folder.Read("prefs"), "<quelt_prefs><pref name=\"lost\" type=\"int\">1</pref>");
            store.m_Map.SetInt("new", 1);
            SyncPlayerPrefsStore(store, folder.File("prefs").c_str());
        }
        EXPECT_TRUE(log.Contains("is not a preferences file ("));
        EXPECT_TRUE(log.Contains("PlayerPrefs: '" + folder.File("prefs") + "' could not be read; it is kept as '" + folder.File("prefs.unreadable") + "'."));
        EXPECT_EQ(folder.Read("prefs.unreadable"), "<quelt_prefs><pref name=\"lost\" type=\"int\">1</pref>");
        EXPECT_EQ(folder.Read("prefs"), std::string(WritePlayerPrefsXml(store.m_Map).c_str()));

        // Set aside once: the next write simply replaces the good file.
        store.m_Map.SetInt("newer", 2);
        SyncPlayerPrefsStore(store, folder.File("prefs").c_str());
        EXPECT_EQ(log.CountContaining("could not be read"), 1u);
        EXPECT_EQ(folder.Listing(), "prefs;prefs.unreadable;");
    }
}

TEST_F(PlayerPrefsStoreTest, AFileKeptAsideEarlierIsNotReplacedByTheNextOne)
{
    m_Folder.Write("prefs", "garbage");
    // The first choice of name is taken, so the bad file goes to prefs.unreadable.2 and the older
    // copy keeps its contents.
    m_Folder.Write("prefs.unreadable", "kept in an earlier run");
    LogCapture log;
    m_Map.SetInt("k", 1);
    Sync();
    EXPECT_EQ(m_Folder.Read("prefs.unreadable"), "kept in an earlier run");
    EXPECT_EQ(m_Folder.Read("prefs.unreadable.2"), "garbage");
    EXPECT_TRUE(log.Contains("it is kept as '" + m_Folder.File("prefs.unreadable.2") + "'."));
    EXPECT_EQ(StoredMap().GetInt("k", 0), 1);
}

TEST_F(PlayerPrefsStoreTest, AnUnreadableFileGoneBeforeTheWriteIsNotSaidToBeKept)
{
    m_Folder.Write("prefs", "garbage");
    LogCapture log;
    // This sync notes the file as unreadable. With the file removed before the write, there is
    // nothing left to set aside and the message about keeping it must not appear.
    Sync();
    std::filesystem::remove(m_Folder.File("prefs"));
    m_Map.SetInt("k", 1);
    Sync();
    EXPECT_FALSE(log.Contains("it is kept as"));
    EXPECT_EQ(m_Folder.Listing(), "prefs;");
    EXPECT_EQ(StoredMap().GetInt("k", 0), 1);
}

TEST_F(PlayerPrefsStoreTest, ElementsOfUnknownTypesOrAnotherRootDoNotCostTheOtherKeys)
{
    // The root has another name and one element has an unknown type, yet the file still counts as
    // readable. The value of b is stored in encoded form and reads back as "Hi".
    m_Folder.Write("prefs",
        "<settings version_major=\"1\" version_minor=\"1\">"
        "<pref name=\"a\" type=\"int\">1</pref>"
        "<pref name=\"odd\" type=\"double\">2</pref>"
        "<pref name=\"b\" type=\"string\">SGk=</pref>"
        "</settings>");
    // Makes the store changed, so the sync writes a new file; the checks below read that file, not
    // the one above.
    m_Map.SetInt("c", 3);
    Sync();
    const PlayerPrefsMap stored = StoredMap();
    EXPECT_EQ(stored.GetInt("a", 0), 1);
    EXPECT_EQ(stored.GetString("b", ""), "Hi");
    EXPECT_EQ(stored.GetInt("c", 0), 3);
}

// Kept outside the fixture because the services hold plain function pointers, which cannot carry a
// test object. The getters read these strings at each call, so a test can change a name between
// two syncs.
std::string s_PlayerPrefsStoreConfigFolder;
std::string s_PlayerPrefsStoreCompany;
std::string s_PlayerPrefsStoreProduct;
core::string PlayerPrefsStoreTestConfigFolder() { return core::string(s_PlayerPrefsStoreConfigFolder.c_str()); }
core::string PlayerPrefsStoreTestCompany() { return core::string(s_PlayerPrefsStoreCompany.c_str()); }
core::string PlayerPrefsStoreTestProduct() { return core::string(s_PlayerPrefsStoreProduct.c_str()); }

// The process-wide store under a fresh user configuration folder; the store's state is put back
// afterwards.
class PlayerPrefsProcessTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(PlayerPrefs::GetMap(), nullptr);
        // Copied before the map is replaced by an empty one. Tests in the same process share this
        // map, and TearDown puts the copy back.
        m_Saved = *PlayerPrefs::GetMap();
        *PlayerPrefs::GetMap() = PlayerPrefsMap();
        m_Previous = &GetApplicationServices();
        // Only named here, not created, so the first sync has to make this folder as well as the
        // levels below it.
        s_PlayerPrefsStoreConfigFolder = m_Folder.File("config");
        s_PlayerPrefsStoreCompany = "Acme";
        s_PlayerPrefsStoreProduct = "Game";
        m_Services.m_GetUserConfigFolder = &PlayerPrefsStoreTestConfigFolder;
        m_Services.m_GetCompanyName = &PlayerPrefsStoreTestCompany;
        m_Services.m_GetProductName = &PlayerPrefsStoreTestProduct;
        SetApplicationServices(&m_Services);
    }
    void TearDown() override
    {
        // The installed services are a member of this fixture, so the previous pointer must be
        // back before the fixture is destroyed.
        SetApplicationServices(m_Previous);
        *PlayerPrefs::GetMap() = m_Saved;
    }

    PlayerPrefsTestFolder m_Folder;
    PlayerPrefsMap m_Saved;
    ApplicationServices m_Services;
    const ApplicationServices* m_Previous = nullptr;
};

TEST_F(PlayerPrefsProcessTest, SyncCreatesTheFolderLevelsAndWritesPrefsThere)
{
    EXPECT_TRUE(PlayerPrefs::SetInt("Screenmanager Resolution Width", 1024));
    EXPECT_TRUE(PlayerPrefs::SetFloat("volume", 0.75f));
    EXPECT_TRUE(PlayerPrefs::SetString("name", "player"));
    ConsoleCapture console;
    PlayerPrefs::Sync();
    // One line for each level, parent first, since a folder can only be made inside an existing
    // one.
    const std::string announced = "PlayerPrefs - Creating folder: " + m_Folder.File("config") + "\n"
        "PlayerPrefs - Creating folder: " + m_Folder.File("config/Acme") + "\n"
        "PlayerPrefs - Creating folder: " + m_Folder.File("config/Acme/Game") + "\n";
    EXPECT_EQ(console.Text(), announced);
    EXPECT_EQ(m_Folder.Read("config/Acme/Game/prefs"), std::string(WritePlayerPrefsXml(*PlayerPrefs::GetMap()).c_str()));
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Resolution Width"), 1024);
    EXPECT_EQ(PlayerPrefs::GetFloat("volume"), 0.75f);
    EXPECT_EQ(PlayerPrefs::GetString("name"), "player");
    EXPECT_EQ(PlayerPrefs::GetString("missing", "fallback"), "fallback");

    PlayerPrefs::DeleteKey("name");
    EXPECT_FALSE(PlayerPrefs::HasKey("name"));
    PlayerPrefs::DeleteAll();
    EXPECT_FALSE(PlayerPrefs::HasKey("volume"));
    PlayerPrefs::Sync();
    // The folder exists now and is announced no more.
    EXPECT_EQ(console.Text(), announced);
    // Deleting everything is a change too: the sync writes a root element without entries and
    // keeps the file.
    EXPECT_EQ(m_Folder.Read("config/Acme/Game/prefs"), "<quelt_prefs version_major=\"1\" version_minor=\"1\">\n</quelt_prefs>");
}

TEST_F(PlayerPrefsProcessTest, AMissingCompanyIsNamedUnknownAndPathHostileNamesAreCleaned)
{
    s_PlayerPrefsStoreCompany = "";
    PlayerPrefs::SetInt("k", 1);
    ConsoleCapture console;
    PlayerPrefs::Sync();
    EXPECT_TRUE(m_Folder.Exists("config/unknown/Game/prefs"));

    // The slash and the dot each become an underscore, giving the single level A_B_C. A slash left
    // in place would split the name into two folders.
    s_PlayerPrefsStoreCompany = "A/B.C";
    // A change since the last write, so that this sync writes too.
    PlayerPrefs::SetInt("k", 2);
    PlayerPrefs::Sync();
    EXPECT_TRUE(m_Folder.Exists("config/A_B_C/Game/prefs"));
}

TEST_F(PlayerPrefsProcessTest, OnceThePlayerSettingsAreGoneTheGamesFolderIsStillUsed)
{
    PlayerPrefs::SetInt("k", 1);
    ConsoleCapture console;
    PlayerPrefs::Sync();
    ASSERT_TRUE(m_Folder.Exists("config/Acme/Game/prefs"));

    // Both names are cleared after a sync has already used config/Acme/Game. The second write must
    // land there again rather than in a folder built from the cleared names.
    s_PlayerPrefsStoreCompany = "";
    s_PlayerPrefsStoreProduct = "";
    PlayerPrefs::SetInt("k", 2);
    PlayerPrefs::Sync();
    EXPECT_FALSE(m_Folder.Exists("config/unknown"));
    // The closing "<" ends the value, so 2 matches but a longer number such as 20 would not.
    EXPECT_NE(m_Folder.Read("config/Acme/Game/prefs").find("name=\"k\" type=\"int\">2<"), std::string::npos);
}

TEST_F(PlayerPrefsProcessTest, WithoutAConfigurationFolderNothingIsSynchronized)
{
    s_PlayerPrefsStoreConfigFolder = "";
    PlayerPrefs::SetInt("k", 1);
    ConsoleCapture console;
    PlayerPrefs::Sync();
    // The sync gives up with this message before touching the disk, and the value stays available
    // in memory.
    EXPECT_EQ(console.Text(), "Unable to synchronize player prefs\n");
    EXPECT_EQ(m_Folder.Listing(), "");
    EXPECT_EQ(PlayerPrefs::GetInt("k"), 1);
}
} // namespace
