/*
 * Checks how the manager turns paths into stream indices and back, without opening a file. A path
 * gets the next free index the first time it is asked for with creation allowed, and ASCII case is
 * the one difference that lookups ignore. Each new index brings a closed stream entry and two
 * empty file-ID maps, so the number of streams grows with the indices. External references go
 * through the same path table.
 */
#include <gtest/gtest.h>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Serialization/SerializedFile/SerializedFile.h"
#include "Runtime/Serialization/StoredObjects/PlayerStoredObjectManager.h"

TEST(PlayerStoredObjectManager, PathsDifferingOnlyInASCIICaseShareAnIndexAndKeepTheFirstSpelling)
{
    PlayerStoredObjectManager manager;
    EXPECT_EQ(manager.PathToIndex(core::string("Assets/Level0"), true), 0);
    EXPECT_EQ(manager.PathToIndex(core::string("assets/LEVEL0"), true), 0);
    EXPECT_EQ(manager.PathToIndex(core::string("ASSETS/level0"), false), 0);
    EXPECT_EQ(manager.GetPathCount(), 1u);
    EXPECT_STREQ(manager.IndexToPath(0).c_str(), "Assets/Level0");
}

TEST(PlayerStoredObjectManager, OnlyASCIILettersAreFoldedAndNothingElseIsNormalised)
{
    // The two spellings of a row are given to a new manager, both with creation allowed, so equal
    // indices mean that the second lookup found the first path.
    struct Row
    {
        const char* first;
        const char* second;
        bool sameIndex;
    };
    const Row rows[] = {
        {"a/b", "a/./b", false},
        {"a/b", "a//b", false},
        {"a/b", "a/c/../b", false},
        {"a/b", "a\\b", false},
        {"\xC3\x89t\xC3\xA9", "\xC3\xA9t\xC3\xA9", false},  // E-acute is not an ASCII letter
        {"[Z]", "[z]", true},
        {"@`{", "@`{", true},
        {"ab", "ab ", false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.first) + " | " + row.second);
        PlayerStoredObjectManager manager;
        const int32_t first = manager.PathToIndex(core::string(row.first), true);
        const int32_t second = manager.PathToIndex(core::string(row.second), true);
        EXPECT_EQ(first == second, row.sameIndex);
    }
}

TEST(PlayerStoredObjectManager, UnknownPathsGiveMinusOneUntilCreatedAndNewIndicesCountUp)
{
    PlayerStoredObjectManager manager;
    EXPECT_EQ(manager.PathToIndex(core::string("x"), false), -1);
    // A lookup that fails without creation leaves no stream entry behind.
    EXPECT_EQ(manager.GetStreamCount(), 0u);
    // Keys that sort before and after existing ones still take the next index.
    EXPECT_EQ(manager.PathToIndex(core::string("m"), true), 0);
    EXPECT_EQ(manager.PathToIndex(core::string("a"), true), 1);
    // A byte above 0x7F is negative where char is signed, so insertion and lookup must order it
    // the same way; the last lookup would miss it otherwise.
    EXPECT_EQ(manager.PathToIndex(core::string("\xFF"), true), 2);
    EXPECT_EQ(manager.PathToIndex(core::string("z"), true), 3);
    EXPECT_EQ(manager.PathToIndex(core::string("a"), false), 1);
    EXPECT_EQ(manager.PathToIndex(core::string("\xFF"), false), 2);

    // Each index has a zeroed stream entry and two empty file-ID maps.
    ASSERT_EQ(manager.GetStreamCount(), 4u);
    for (int32_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        const StreamEntry& entry = manager.GetStreamEntry(i);
        EXPECT_EQ(entry.file, nullptr);
        EXPECT_EQ(entry.highestLocalID, 0);
        EXPECT_EQ(entry.destroyedLocalIDs, nullptr);
        EXPECT_EQ(entry.openResult, 0);
        EXPECT_TRUE(manager.GetGlobalToLocalFileIDs(i).IsEmpty());
        EXPECT_TRUE(manager.GetLocalFileIDToGlobal(i).IsEmpty());
    }
}

TEST(PlayerStoredObjectManager, ExternalReferencesNameTheStoredPath)
{
    PlayerStoredObjectManager manager;
    ExternalReference reference;
    reference.path = "SharedAssets0.assets";
    // Type and GUID get values other than their defaults so that the checks at the end can tell
    // that only the path is kept.
    reference.type = 3;
    reference.guid.data[1] = 7;
    EXPECT_EQ(manager.ExternalReferenceToIndex(reference, false), -1);
    EXPECT_EQ(manager.ExternalReferenceToIndex(reference, true), 0);
    reference.path = "sharedassets0.ASSETS";
    EXPECT_EQ(manager.ExternalReferenceToIndex(reference, false), 0);

    const ExternalReference back = manager.IndexToExternalReference(0);
    EXPECT_STREQ(back.path.c_str(), "SharedAssets0.assets");
    EXPECT_EQ(back.path.GetMemoryLabel(), kMemString);
    EXPECT_EQ(back.type, 0);
    EXPECT_FALSE(back.guid.IsValid());
}
