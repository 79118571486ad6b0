/*
 * Checks the preferences map in memory, without files: typed reads, replacement, key order, the
 * dirty flag and merging with stored contents. Setters and deletions count as changes, while
 * StoreRead puts in a value without making the map dirty. Until the stored file is marked as
 * merged, the map also remembers what was changed or deleted, so that a late merge does not undo
 * it.
 */
#include <gtest/gtest.h>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Player/Prefs/PlayerPrefsMap.h"

namespace
{
// Kinds are not converted: the int 7 read as a float gives the caller's default, although HasKey
// answers true.
TEST(PlayerPrefsMap, GettersAnswerOnlyTheStoredKindAndOtherwiseTheDefault)
{
    PlayerPrefsMap map;
    map.SetInt("count", 7);
    EXPECT_EQ(map.GetInt("count", -1), 7);
    EXPECT_EQ(map.GetFloat("count", 2.5f), 2.5f);
    EXPECT_EQ(map.GetString("count", "none"), "none");
    EXPECT_TRUE(map.HasKey("count"));

    EXPECT_EQ(map.GetInt("missing", -1), -1);
    EXPECT_FALSE(map.HasKey("missing"));
}

TEST(PlayerPrefsMap, ASetterReplacesTheWholeValueWhateverItsKind)
{
    PlayerPrefsMap map;
    map.SetString("key", "text");
    map.SetInt("key", 3);
    ASSERT_EQ(map.GetEntries().size(), 1u);
    const PlayerPrefsValue& value = map.GetEntries().begin()->second;
    EXPECT_EQ(value.kind, kPlayerPrefsInt);
    EXPECT_EQ(value.intValue, 3);
    // The text of the former string must not linger in an entry that is now an int.
    EXPECT_TRUE(value.stringValue.empty());
    EXPECT_EQ(map.GetString("key", "default"), "default");

    map.SetFloat("key", 0.25f);
    EXPECT_EQ(map.GetFloat("key", 0.0f), 0.25f);
    EXPECT_EQ(map.GetInt("key", 9), 9);
}

TEST(PlayerPrefsMap, SettingAStringFromItsOwnStoredValueKeepsIt)
{
    PlayerPrefsMap map;
    map.SetString("key", "a value long enough to live on the heap, not inline");
    // A reference into the map's own entry, not a copy. A setter that cleared the entry before
    // copying its argument would lose the text; the length makes sure that heap memory is
    // involved.
    const core::string& stored = map.GetEntries().begin()->second.stringValue;
    map.SetString("key", stored);
    EXPECT_EQ(map.GetString("key", ""), "a value long enough to live on the heap, not inline");
}

TEST(PlayerPrefsMap, KeysAreOrderedByUnsignedBytesWithAPrefixFirst)
{
    PlayerPrefsMap map;
    map.SetInt("b", 0);
    map.SetInt("\xC3\xA9", 0);
    map.SetInt("ab", 0);
    map.SetInt("a", 0);
    map.SetInt("B", 0);
    std::string order;
    for (const auto& entry : map.GetEntries())
        order += std::string(entry.first.c_str()) + "|";
    // By value the first bytes are 0x42, 0x61, 0x61, 0x62 and 0xC3. Compared as signed characters,
    // 0xC3 would be negative and its key would come first.
    EXPECT_EQ(order, "B|a|ab|b|\xC3\xA9|");
}

TEST(PlayerPrefsMap, OnlyRealChangesMakeTheMapDirty)
{
    struct Row
    {
        const char* name;
        void (*act)(PlayerPrefsMap&);
        bool dirty;
    };
    // Rows that delete something fill the map through StoreRead, so the map is still clean and the
    // deletion alone can make it dirty. Setting an empty string counts as a change too.
    const Row rows[] = {
        {"nothing", [](PlayerPrefsMap&) {}, false},
        {"deleting a missing key", [](PlayerPrefsMap& m) { m.DeleteKey("missing"); }, false},
        {"deleting all of an empty map", [](PlayerPrefsMap& m) { m.DeleteAll(); }, false},
        {"storing a value read from a file", [](PlayerPrefsMap& m) {
             PlayerPrefsValue value;
             value.kind = kPlayerPrefsInt;
             m.StoreRead("read", value);
         }, false},
        {"setting an int", [](PlayerPrefsMap& m) { m.SetInt("k", 1); }, true},
        {"setting a float", [](PlayerPrefsMap& m) { m.SetFloat("k", 1.0f); }, true},
        {"setting a string", [](PlayerPrefsMap& m) { m.SetString("k", ""); }, true},
        {"deleting a present key", [](PlayerPrefsMap& m) {
             PlayerPrefsValue value;
             value.kind = kPlayerPrefsInt;
             m.StoreRead("k", value);
             m.DeleteKey("k");
         }, true},
        {"deleting all of a filled map", [](PlayerPrefsMap& m) {
             PlayerPrefsValue value;
             value.kind = kPlayerPrefsInt;
             m.StoreRead("k", value);
             m.DeleteAll();
         }, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        PlayerPrefsMap map;
        row.act(map);
        EXPECT_EQ(map.IsDirty(), row.dirty);
    }
}

PlayerPrefsMap PlayerPrefsMapStoredFixture()
{
    PlayerPrefsMap stored;
    PlayerPrefsValue value;
    value.kind = kPlayerPrefsInt;
    for (const char* key : {"kept", "replaced", "deleted"})
    {
        // 100 differs from the values the tests set themselves, so a result tells which side it
        // came from.
        value.intValue = 100;
        stored.StoreRead(key, value);
    }
    return stored;
}

TEST(PlayerPrefsMap, AStoredFileMergesUnderTheChangesMadeBeforeIt)
{
    PlayerPrefsMap map;
    map.SetInt("replaced", 1);
    map.SetInt("new", 2);
    // Set and then deleted before the stored file is known. The deletion has to be remembered by
    // key, or the merge would bring back the stored 100.
    map.SetInt("deleted", 3);
    map.DeleteKey("deleted");
    map.MergeStoredUnderChanges(PlayerPrefsMapStoredFixture());

    EXPECT_EQ(map.GetInt("kept", 0), 100);
    EXPECT_EQ(map.GetInt("replaced", 0), 1);
    EXPECT_EQ(map.GetInt("new", 0), 2);
    EXPECT_FALSE(map.HasKey("deleted"));
}

TEST(PlayerPrefsMap, AfterDeleteAllNothingStoredComesBackButLaterSettersStay)
{
    PlayerPrefsMap map;
    map.SetInt("early", 1);
    map.DeleteAll();
    map.SetInt("late", 2);
    map.MergeStoredUnderChanges(PlayerPrefsMapStoredFixture());
    // The three stored keys are held back and early is gone, which leaves late, set after the
    // deletion.
    ASSERT_EQ(map.GetEntries().size(), 1u);
    EXPECT_EQ(map.GetInt("late", 0), 2);
}

TEST(PlayerPrefsMap, ChangesAfterTheMergeAreNotTrackedAnyMore)
{
    PlayerPrefsMap map;
    map.SetInt("replaced", 1);
    // From here on changes are no longer recorded for a merge, so the DeleteAll below empties the
    // map but does not hold back the three stored keys.
    map.MarkStoredFileMerged();
    EXPECT_TRUE(map.HasMergedStoredFile());
    map.DeleteAll();
    // A later merge (a clean reload) is a plain merge again: nothing is held back.
    map.MergeStoredUnderChanges(PlayerPrefsMapStoredFixture());
    EXPECT_EQ(map.GetEntries().size(), 3u);
}
} // namespace
