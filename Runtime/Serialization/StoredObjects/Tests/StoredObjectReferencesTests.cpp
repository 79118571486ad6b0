/*
 * Checks how references in a serialized file, each a local file ID and a path ID, turn into
 * instance IDs and back. Local file ID 0 is the file itself and n is the n-th entry of its
 * externals, which opening the file maps to the manager's own file indices. The remapper then ties
 * a file index and local ID to one instance ID. Tests that open files or set the active file slots
 * do so between Lock and Unlock.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Serialization/SerializedFile/SerializedFile.h"
#include "Runtime/Serialization/StoredObjects/InstanceIDRemapper.h"
#include "Runtime/Serialization/StoredObjects/Tests/StoredObjectFilesFixture.h"

using StoredObjectReferences = StoredObjectFilesTest;

TEST_F(StoredObjectReferences, ExternalsOutsideTheDataFolderArchivesAndBuiltinFilesAreRefused)
{
    struct Row
    {
        const char* path;
        bool allowed;
    };
    // Only a whole ".." segment counts as climbing, so "..data" passes while "a/.." is refused.
    // Backslashes separate segments too, and the prefix of an archive or built-in file does not
    // excuse a ".." after it.
    const Row rows[] = {
        {"sharedassets0.assets", true},
        {"resources/quelt_builtin_extra", true},
        {"a/./b", true},
        {"..data", true},
        {"archive:/CAB-1234/CAB-1234", true},
        {"library/quelt default resources", true},
        {"Library/Quelt Editor Resources", true},
        {"/etc/passwd", false},
        {"\\etc\\passwd", false},
        {"../secret.assets", false},
        {"a/../../b", false},
        {"a\\..\\b", false},
        {"a/..", false},
        {"archive:/../x", false},
        {"archive:/", false},
        {"mem:/x", false},
        {"C:/x", false},
        {"", false},
        {"library/quelt default resources/../../x", false},
    };
    std::vector<std::string> externals;
    for (const Row& row : rows)
        externals.push_back(row.path);
    const std::string path = WriteGameObjectFile("hostile", {1}, externals);

    // Capturing starts before the file is opened, since opening it is what reports the refused
    // externals. It stays active through the loop, so the lookups there must not log anything
    // more.
    LogCapture capture;
    m_Manager.Lock();
    const int32_t index = m_Manager.PathToIndex(Path(path), true);
    ASSERT_NE(m_Manager.GetOrOpenStream(index).file, nullptr);
    m_Manager.Unlock();

    size_t refused = 0;
    for (size_t k = 0; k < std::size(rows); ++k)
    {
        const Row& row = rows[k];
        SCOPED_TRACE(row.path);
        // Externals were written in row order and count from 1, because 0 is the file itself: row
        // 0 has local file ID 1 and "/etc/passwd", row 7, has 8.
        const int32_t localFileID = int32_t(k + 1);
        int32_t globalIndex = -1;
        EXPECT_EQ(m_Manager.GetLocalFileIDToGlobal(index).Find(localFileID, globalIndex), row.allowed);
        // A refused external gets no index and references through it resolve to no object.
        EXPECT_EQ(m_Manager.PathToIndex(Path(row.path), false) != -1, row.allowed);
        // Path ID 5 need not exist anywhere: an instance ID is given to a location without opening
        // the file it names.
        const int32_t id = m_Manager.ResolvePPtrInFile(index, FileRelativeReference{localFileID, 5});
        EXPECT_EQ(id != 0, row.allowed);
        if (!row.allowed)
        {
            ++refused;
            const std::string expected = "The serialized file '" + path + "' refers to the file '" + row.path +
                "', which is not below the data folder, in an archive or a built-in resource file; references "
                "through it are ignored.";
            // The quotes around the path keep the message for "a/.." from also matching the one
            // for "a/../../b".
            EXPECT_EQ(capture.CountContaining(expected), 1u);
        }
    }
    // Equal totals show that the allowed externals logged nothing; with this table both are 12.
    EXPECT_EQ(capture.Entries().size(), refused);
    for (const CapturedLogEntry& entry : capture.Entries())
        EXPECT_EQ(entry.type, kLogTypeError);
}

TEST_F(StoredObjectReferences, ReferencesResolveThroughTheFilesOwnExternals)
{
    const std::string path = WriteGameObjectFile("level1", {1, 2}, {"sharedassets0.assets", "sharedassets1.assets"});
    m_Manager.Lock();
    const int32_t index = m_Manager.PathToIndex(Path(path), true);
    ASSERT_NE(m_Manager.GetOrOpenStream(index).file, nullptr);
    // Opening the file has already given its externals an index, so a lookup that adds nothing
    // finds this one.
    const int32_t shared1 = m_Manager.PathToIndex(Path("sharedassets1.assets"), false);

    struct Row
    {
        const char* name;
        FileRelativeReference reference;
        StoredObjectLocation expected;  // file index -1: instance ID 0
    };
    // With two externals, local file ID 2 is the last valid one and 3 is past the end. Path ID 0
    // means no object in whichever file, while a negative path ID is an ordinary one and gets an
    // instance ID.
    const Row rows[] = {
        {"own object", {0, 2}, {index, 2}},
        {"second external", {2, 7}, {shared1, 7}},
        {"path ID 0 in the file", {0, 0}, {-1, 0}},
        {"path ID 0 through an external", {1, 0}, {-1, 0}},
        {"file ID past the externals", {3, 7}, {-1, 0}},
        {"negative file ID", {-1, 7}, {-1, 0}},
        {"negative path ID", {0, -3}, {index, -3}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // The odd start value shows that the output is written even when the result is 0.
        int32_t stored = -99;
        const int32_t id = m_Manager.ResolvePPtrInFile(index, row.reference, &stored);
        EXPECT_EQ(stored, id);
        if (row.expected.serializedFileIndex == -1)
        {
            EXPECT_EQ(id, 0);
            continue;
        }
        EXPECT_GT(id, 0);
        // Instance IDs of stored objects are positive and even, handed out as 2, 4, 6 and so on,
        // which keeps them apart from negative run-time IDs such as -12.
        EXPECT_EQ(id % 2, 0);
        EXPECT_EQ(id, m_Manager.GetRemapper().GetOrCreateInstanceID(row.expected));
        StoredObjectLocation location;
        EXPECT_TRUE(m_Manager.GetRemapper().Lookup(id, location));
        EXPECT_EQ(location, row.expected);
    }

    // While the file is read, plain references resolve in it.
    m_Manager.SetActiveFile(StoredObjectManager::kReadFileSlot, index);
    // ResolvePPtr takes no file index, so it depends on the read slot set just before; the result
    // must match the ID of the explicit location.
    EXPECT_EQ(m_Manager.ResolvePPtr(FileRelativeReference{2, 7}),
        m_Manager.GetRemapper().GetOrCreateInstanceID(StoredObjectLocation{shared1, 7}));
    m_Manager.ClearActiveFile(StoredObjectManager::kReadFileSlot);
    EXPECT_EQ(m_Manager.GetReadFileIndex(), -1);
    // The referenced file was neither opened nor read.
    EXPECT_EQ(m_Manager.GetStreamEntry(shared1).file, nullptr);
    m_Manager.Unlock();
}

TEST_F(StoredObjectReferences, WritingAReferenceAddsTheExternalsTheFileLacks)
{
    const std::string path = WriteGameObjectFile("written", {1}, {"sharedassets0.assets"});
    m_Manager.Lock();
    const int32_t index = m_Manager.PathToIndex(Path(path), true);
    SerializedFile* file = m_Manager.GetOrOpenStream(index).file;
    ASSERT_NE(file, nullptr);
    const int32_t own = m_Manager.GetInstanceIDForPathAndLocalID(Path(path), 1);
    const int32_t shared = m_Manager.GetInstanceIDForPathAndLocalID(Path("sharedassets0.assets"), 4);
    const int32_t fresh = m_Manager.GetInstanceIDForPathAndLocalID(Path("Resources/Extra"), 9);
    // InstanceIDToLocation writes references relative to the file in this slot, so it has to be
    // set before the rows run.
    m_Manager.SetActiveFile(StoredObjectManager::kWriteFileSlot, index);

    struct Row
    {
        const char* name;
        int32_t instanceID;
        FileRelativeReference expected;
    };
    // The order of the rows matters. "new external" makes the file append an entry and get local
    // file ID 2, and the repeated row must reuse that entry. IDs without a stored location become
    // the null reference {0, 0}.
    const Row rows[] = {
        {"no object", 0, {0, 0}},
        {"unmapped ID", 12345, {0, 0}},
        {"run-time ID", -12, {0, 0}},
        {"own object", own, {0, 1}},
        {"listed external", shared, {1, 4}},
        {"new external", fresh, {2, 9}},
        {"new external again", fresh, {2, 9}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(m_Manager.InstanceIDToLocation(row.instanceID), row.expected);
    }
    // One external was listed and one added, so the repeated row appended nothing.
    ASSERT_EQ(file->GetExternalCount(), 2u);
    EXPECT_STREQ(file->GetExternal(1).path.c_str(), "Resources/Extra");
    EXPECT_EQ(file->GetExternal(1).type, 0);
    EXPECT_FALSE(file->GetExternal(1).guid.IsValid());
    // Both maps record the new pair, so reading the reference back finds the same object.
    EXPECT_EQ(m_Manager.ResolvePPtrInFile(index, FileRelativeReference{2, 9}), fresh);
    m_Manager.ClearActiveFile(StoredObjectManager::kWriteFileSlot);
    m_Manager.Unlock();
}

TEST_F(StoredObjectReferences, InstanceIDsOfPathsAndTheirLookups)
{
    // The numbers below rely on the new manager each test gets: the first location receives ID 2,
    // the next 4, and asking for a known location again returns its old ID whatever the case of
    // the path.
    EXPECT_EQ(m_Manager.GetInstanceIDForPathAndLocalID(Path("Level0"), 3), 2);
    EXPECT_EQ(m_Manager.GetInstanceIDForPathAndLocalID(Path("level0"), 4), 4);
    EXPECT_EQ(m_Manager.GetInstanceIDForPathAndLocalID(Path("LEVEL0"), 3), 2);
    // "Level0" was the first path seen, so its file index is 0. Index -1 stands for no file and
    // yields instance ID 0.
    EXPECT_EQ(m_Manager.GetOrCreateInstanceID(StoredObjectLocation{0, 4}), 4);
    EXPECT_EQ(m_Manager.GetOrCreateInstanceID(StoredObjectLocation{-1, 4}), 0);

    EXPECT_TRUE(m_Manager.IsInstanceIDMapped(4));
    EXPECT_EQ(m_Manager.GetLocalIDOfInstanceID(4), 4);
    // The path comes back in the spelling that was seen first, not the later "level0" or "LEVEL0".
    EXPECT_STREQ(m_Manager.GetPathOfInstanceID(2).c_str(), "Level0");
    // ID 6 is still free here. The external reference below receives it, so these checks have to
    // come before that call.
    const core::string unmapped = m_Manager.GetPathOfInstanceID(6);
    EXPECT_TRUE(unmapped.empty());
    EXPECT_EQ(unmapped.GetMemoryLabel(), kMemString);
    EXPECT_EQ(m_Manager.GetLocalIDOfInstanceID(6), 0);

    ExternalReference reference;
    reference.path = "sharedassets3.assets";
    const int32_t external = m_Manager.GetInstanceIDOfExternalReference(reference, 11);
    EXPECT_EQ(external, 6);
    StoredObjectLocation location;
    ASSERT_TRUE(m_Manager.GetLocationOfInstanceID(external, location));
    EXPECT_EQ(location, (StoredObjectLocation{m_Manager.PathToIndex(Path("sharedassets3.assets"), false), 11}));

    EXPECT_FALSE(m_Manager.RemoveInstanceIDsOfPath(Path("unknown")));
    // Removing a path drops the mappings of both its objects, 2 and 4, and leaves those of other
    // files alone.
    EXPECT_TRUE(m_Manager.RemoveInstanceIDsOfPath(Path("level0")));
    EXPECT_FALSE(m_Manager.IsInstanceIDMapped(2));
    EXPECT_FALSE(m_Manager.IsInstanceIDMapped(4));
    EXPECT_TRUE(m_Manager.IsInstanceIDMapped(external));
    EXPECT_FALSE(m_Manager.GetLocationOfInstanceID(2, location));
    // The location still held the external's values from the successful lookup above, so this
    // shows that a failed one resets it.
    EXPECT_EQ(location, (StoredObjectLocation{-1, 0}));
}

TEST_F(StoredObjectReferences, LoadedInstanceIDsOfAPathAreThoseInTheInstanceIDMap)
{
    const int32_t loaded = m_Manager.GetInstanceIDForPathAndLocalID(Path("scene"), 1);
    const int32_t notLoaded = m_Manager.GetInstanceIDForPathAndLocalID(Path("scene"), 2);
    m_Manager.GetInstanceIDForPathAndLocalID(Path("other"), 1);
    // Creating the object under a mapped ID makes it count as loaded without reading a file; the
    // other ID of the scene stays mapped only.
    Object* object = CreateObjectOfType(GameObject::GetClassTypeRecord(), GameObject::GetClassTypeRecord(), loaded,
        kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(object, nullptr);

    InstanceIDSet ids;
    m_Manager.GetInstanceIDsOfPath(Path("unknown"), ids);
    EXPECT_TRUE(ids.empty());
    m_Manager.GetInstanceIDsOfPath(Path("Scene"), ids);
    EXPECT_EQ(ids, (InstanceIDSet{loaded}));
    // Emptied so that the query by file index has to find the ID by itself.
    ids.clear();
    m_Manager.GetInstanceIDsOfFileIndex(m_Manager.PathToIndex(Path("scene"), false), ids);
    EXPECT_EQ(ids, (InstanceIDSet{loaded}));
    EXPECT_NE(notLoaded, loaded);
    DestroyObjectInstance(object);
}
