/*
 * Opens, streams, closes and queries real serialized files in a scratch folder through the
 * manager. A path is first given an index; opening it then fills the stream entry with the file,
 * the open's result, the highest local ID and the maps between local and global file IDs. Files
 * opened on demand can be dropped as unused, while streams loaded by name stay until they are
 * unloaded or everything is closed. Instance IDs and the record of destroyed objects have
 * lifetimes of their own, which several tests follow across a close. Calls that hand out an open
 * file are made between Lock and Unlock.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Threads/Tests/PollUntil.h"
#include "Runtime/Serialization/CacheIO/ResourceImage.h"
#include "Runtime/Serialization/SerializedFile/SerializedFile.h"
#include "Runtime/Serialization/StoredObjects/InstanceIDRemapper.h"
#include "Runtime/Serialization/StoredObjects/Tests/StoredObjectFilesFixture.h"

using StoredObjectFiles = StoredObjectFilesTest;

// Opening is what numbers the externals: the externals are given indices of their own although
// neither of those files exists here, since only their names are needed.
TEST_F(StoredObjectFiles, OpeningAFileRecordsItsResultHighestLocalIDAndExternals)
{
    const std::string path = WriteGameObjectFile("level0", {1, 4, 9}, {"sharedassets0.assets", "a/b"});
    const int32_t index = m_Manager.PathToIndex(Path(path), true);
    // The entry reference and the file pointer are used up to the Unlock below, so the lock covers
    // the whole stretch and not just the opening call.
    m_Manager.Lock();
    StreamEntry& entry = m_Manager.GetOrOpenStream(index);
    ASSERT_NE(entry.file, nullptr);
    EXPECT_EQ(entry.openResult, kSerializedFileOpened);
    EXPECT_EQ(entry.highestLocalID, 9);
    // Unlike a stream, a file opened on demand is not kept loaded.
    EXPECT_FALSE(entry.file->IsKeepLoaded());
    EXPECT_EQ(entry.file->GetOptions() & SerializedFile::kBuiltinResourcesOption, 0u);
    SerializedFile* file = entry.file;
    // Opening again answers the same open file.
    EXPECT_EQ(m_Manager.GetOrOpenStream(index).file, file);
    EXPECT_EQ(m_Manager.GetSerializedFileOfIndex(index), file);
    EXPECT_EQ(m_Manager.GetSerializedFileOfPath(Path(path)), file);
    // The index that an unknown path gives can be passed on as it is; it answers null.
    EXPECT_EQ(m_Manager.GetSerializedFileOfIndex(-1), nullptr);
    StreamEntry* opened = m_Manager.OpenStreamOfPath(Path(path));
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->file, file);
    m_Manager.Unlock();

    // Every external has an index before it is opened; file ID 0 is the file itself.
    const int32_t shared = m_Manager.PathToIndex(Path("sharedassets0.assets"), false);
    const int32_t other = m_Manager.PathToIndex(Path("a/b"), false);
    ASSERT_NE(shared, -1);
    ASSERT_NE(other, -1);
    struct Row
    {
        int32_t localFileID;
        int32_t globalIndex;
    };
    // Local file IDs count the externals from 1 in the order the file lists them, so 1 is
    // sharedassets0.assets and 2 is a/b. Both maps are checked for each row, because they must
    // stay inverses of each other.
    const Row rows[] = {{0, index}, {1, shared}, {2, other}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.localFileID);
        // A value that neither map can hold, so a lookup that left it untouched would be noticed.
        int32_t value = -5;
        EXPECT_TRUE(m_Manager.GetLocalFileIDToGlobal(index).Find(row.localFileID, value));
        EXPECT_EQ(value, row.globalIndex);
        EXPECT_TRUE(m_Manager.GetGlobalToLocalFileIDs(index).Find(row.globalIndex, value));
        EXPECT_EQ(value, row.localFileID);
    }
    EXPECT_EQ(m_Manager.GetLocalFileIDToGlobal(index).GetCount(), 3u);
}

TEST_F(StoredObjectFiles, AMissingFileStaysClosedAndCanOpenOnALaterTry)
{
    const std::string path = ScratchPath("late");
    const int32_t index = m_Manager.PathToIndex(Path(path), true);
    m_Manager.Lock();
    EXPECT_EQ(m_Manager.GetOrOpenStream(index).file, nullptr);
    // The result is the same as in an entry nobody tried to open, so a missing file does not count
    // as a failed open and the next try starts clean.
    EXPECT_EQ(m_Manager.GetStreamEntry(index).openResult, 0);
    EXPECT_EQ(std::string(m_Manager.ReportSerializedFileLoadError(Path(path)).c_str()),
        "Failed to load '" + path + "' because the file does not exist.");

    // The file appears under a path that already has an index. The second call has to look at the
    // disk again and not remember the earlier miss.
    WriteGameObjectFile("late", {2});
    EXPECT_NE(m_Manager.GetOrOpenStream(index).file, nullptr);
    m_Manager.Unlock();
    EXPECT_TRUE(m_Manager.ReportSerializedFileLoadError(Path(path)).empty()) << "there now, and opened";
}

TEST_F(StoredObjectFiles, FailedOpensAreRecordedAndExplained)
{
    struct Row
    {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t openResult;
        const char* message;  // with %s for the path; empty for none
    };
    std::vector<uint8_t> tooNew = WriteSerializedFile(GameObjectFixture({1}));
    // The version is the third 32-bit word of the header, in bytes 8 to 11 with the highest byte
    // first. Byte 11 is its lowest, so 17 becomes 18 and the rest of the file stays valid.
    tooNew[11] = 18;  // the big-endian version word
    // Each header word made of four 0xFF bytes reads as 4294967295, which is the number the
    // expected message quotes for the metadata size and the version.
    std::vector<uint8_t> garbage(64, 0xFF);
    const Row rows[] = {
        {"version 18", tooNew, kSerializedFileVersionTooNew,
            "Failed to load '%s' because its serialized file version is higher than what this version of Quelt "
            "supports."},
        {"not a serialized file", garbage, kSerializedFileInvalid,
            "Unknown error occurred while loading '%s'. The file is damaged: its header is not a serialized file's "
            "(metadata size 4294967295, version 4294967295)."},
        {"a good file", WriteSerializedFile(GameObjectFixture({1})), kSerializedFileOpened, ""},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const std::string path = WriteScratchFile(row.name, row.bytes);
        const int32_t index = m_Manager.PathToIndex(Path(path), true);
        m_Manager.Lock();
        const StreamEntry& entry = m_Manager.GetOrOpenStream(index);
        EXPECT_EQ(entry.openResult, row.openResult);
        // The file pointer and the result must agree: a failed open keeps its result but no file.
        EXPECT_EQ(entry.file != nullptr, row.openResult == kSerializedFileOpened);
        m_Manager.Unlock();

        std::string expected = row.message;
        const size_t place = expected.find("%s");
        // The row of the good file has an empty message without a place for the path.
        if (place != std::string::npos)
            expected.replace(place, 2, path);
        const core::string message = m_Manager.ReportSerializedFileLoadError(Path(path));
        EXPECT_EQ(std::string(message.c_str()), expected);
        EXPECT_EQ(message.GetMemoryLabel(), kMemString);
    }
}

TEST_F(StoredObjectFiles, AFileTooLargeIsReportedByItsOpenAloneAndItsCompanionImagesAreFreed)
{
    // One byte over the limit is enough to be refused. The file is sparse, so the test need not
    // write that much data.
    const std::string path = WriteSparseFile("huge", kMaxSerializedFileSize + 1);
    // The companions exist so that resource images are made before the main file is refused;
    // without them there would be nothing to release on the failure path.
    WriteScratchFile("huge.resG", Pattern(40));
    WriteScratchFile("huge.res", Pattern(24));
    const int32_t index = m_Manager.PathToIndex(Path(path), true);

    LogCapture capture;
    m_Manager.Lock();
    // The images made for the companions go with the failed file (the sanitizer build sees a leak).
    EXPECT_EQ(m_Manager.GetOrOpenStream(index).file, nullptr);
    EXPECT_EQ(m_Manager.GetStreamEntry(index).openResult, kSerializedFileTooLarge);
    m_Manager.Unlock();
    // One entry in total, so the companions and the later report add no message of their own.
    EXPECT_EQ(capture.Entries().size(), 1u);
    EXPECT_EQ(capture.CountContaining("exceeds maximum. File name: " + path + "."), 1u);
    // The open explained it already.
    EXPECT_TRUE(m_Manager.ReportSerializedFileLoadError(Path(path)).empty());
}

TEST_F(StoredObjectFiles, BuiltinResourcesOpenThroughTheirRedirectWithTheBuiltinOption)
{
    // The file on disk has a plain scratch name. It is reached under the built-in path only
    // through the redirect, so opening it proves that the redirect was followed.
    const std::string target = WriteGameObjectFile("quelt default resources", {1, 2});
    m_Manager.SetPathRedirect(Path("library/quelt default resources"), Path(target));
    // A second redirect of the same path (in another case) leaves the first in place.
    m_Manager.SetPathRedirect(Path("Library/Quelt Default Resources"), Path(ScratchPath("elsewhere")));
    EXPECT_STREQ(m_Manager.RedirectPath(Path("LIBRARY/quelt DEFAULT resources")).c_str(), target.c_str());

    m_Manager.Lock();
    SerializedFile* capitals = m_Manager.GetSerializedFileOfPath(Path("Library/Quelt Default Resources"));
    ASSERT_NE(capitals, nullptr);
    // Both spellings lead to one open file, since the index ignores ASCII case as the redirect
    // does.
    EXPECT_EQ(m_Manager.GetSerializedFileOfPath(Path("library/quelt default resources")), capitals);
    // An ordinary file opened on demand lacks this option, as the first test of the suite checks.
    EXPECT_NE(capitals->GetOptions() & SerializedFile::kBuiltinResourcesOption, 0u);
    m_Manager.Unlock();

    // An empty target removes the redirect.
    m_Manager.SetPathRedirect(Path("library/QUELT default resources"), Path(""));
    EXPECT_STRNE(m_Manager.RedirectPath(Path("library/quelt default resources")).c_str(), target.c_str());
}

TEST_F(StoredObjectFiles, CompanionFilesBecomeTheFilesResourceImages)
{
    struct Row
    {
        const char* name;
        bool gpuImage;
        bool image;
    };
    // The four combinations show that each companion is optional and is looked for independently
    // of the other.
    const Row rows[] = {{"neither", false, false}, {"resG only", true, false}, {"res only", false, true},
        {"both", true, true}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const std::string path = WriteGameObjectFile(row.name, {1});
        if (row.gpuImage)
            WriteScratchFile(std::string(row.name) + ".resG", Pattern(40));
        if (row.image)
            WriteScratchFile(std::string(row.name) + ".res", Pattern(24));
        // No image is made for the streamed kind.
        WriteScratchFile(std::string(row.name) + ".resS", Pattern(8));

        m_Manager.Lock();
        SerializedFile* file = m_Manager.GetSerializedFileOfPath(Path(path));
        ASSERT_NE(file, nullptr);
        const ResourceImageGroup& images = file->GetResourceImages();
        // Stops the test on a mismatch, because the size checks below use the pointer. The sizes
        // 40 and 24 differ so that images put in each other's slot would be noticed.
        ASSERT_EQ(images.images[kResourceImageGPU] != nullptr, row.gpuImage);
        ASSERT_EQ(images.images[kResourceImageDefault] != nullptr, row.image);
        EXPECT_EQ(images.images[kResourceImageStreamed], nullptr);
        if (row.gpuImage)
        {
            EXPECT_EQ(images.images[kResourceImageGPU]->GetSize(), 40u);
        }
        if (row.image)
        {
            EXPECT_EQ(images.images[kResourceImageDefault]->GetSize(), 24u);
        }
        m_Manager.Unlock();
    }
}

TEST_F(StoredObjectFiles, LoadStreamOpensAFileInsideABiggerFileAndKeepsItLoaded)
{
    // Two serialized files one after the other, as in a bundle.
    const std::vector<uint8_t> first = WriteSerializedFile(GameObjectFixture({1, 2}));
    // Its path IDs share nothing with those of the first file, so HasObject can tell which part of
    // the container was opened.
    const std::vector<uint8_t> second = WriteSerializedFile(GameObjectFixture({5, 6, 7}));
    std::vector<uint8_t> both = first;
    both.insert(both.end(), second.begin(), second.end());
    const std::string container = WriteScratchFile("container", both);

    EXPECT_FALSE(m_Manager.FindPathInStreamMap(Path("archive:/CAB-2/CAB-2")));
    // The second part is loaded first, from an offset equal to the size of the first part. A
    // reader that ignored the offset would find objects 1 and 2 instead of 5, 6 and 7.
    ASSERT_TRUE(m_Manager.LoadStream(Path("archive:/CAB-2/CAB-2"), Path(container), 0, int64_t(first.size()),
        int64_t(second.size())));
    ASSERT_TRUE(m_Manager.LoadStream(Path("archive:/CAB-1/CAB-1"), Path(container), 0, 0, int64_t(first.size())));
    EXPECT_TRUE(m_Manager.FindPathInStreamMap(Path("archive:/CAB-2/CAB-2")));
    EXPECT_TRUE(m_Manager.IsStreamLoaded(Path("archive:/CAB-2/CAB-2")));

    m_Manager.Lock();
    SerializedFile* file = m_Manager.GetSerializedFileOfPath(Path("archive:/CAB-2/CAB-2"));
    ASSERT_NE(file, nullptr);
    // A stream has no file of its own name to open again, so it is marked to stay loaded, unlike a
    // file opened on demand.
    EXPECT_TRUE(file->IsKeepLoaded());
    EXPECT_TRUE(file->HasObject(6));
    EXPECT_FALSE(file->HasObject(1));
    EXPECT_EQ(m_Manager.GetStreamEntry(m_Manager.PathToIndex(Path("archive:/CAB-2/CAB-2"), false)).highestLocalID, 7);
    m_Manager.Unlock();

    // The rest of the container from a start offset.
    EXPECT_TRUE(m_Manager.LoadStream(Path("archive:/CAB-3/CAB-3"), Path(container), 0, int64_t(first.size()), -1));

    // Loading a name again is refused and leaves the open file alone.
    LogCapture capture;
    // The lower-case name is the same stream, and the range given here is the other part of the
    // container. Had the call replaced the open file, the pointer comparison below would fail.
    EXPECT_FALSE(m_Manager.LoadStream(Path("archive:/cab-2/cab-2"), Path(container), 0, 0, int64_t(first.size())));
    ASSERT_EQ(capture.Messages().size(), 1u);
    EXPECT_EQ(capture.Messages()[0], "Tryng to load a stream which is already loaded.");
    m_Manager.Lock();
    EXPECT_EQ(m_Manager.GetSerializedFileOfPath(Path("archive:/CAB-2/CAB-2")), file);
    m_Manager.Unlock();
}

TEST_F(StoredObjectFiles, LoadStreamRefusesMissingFilesFailedOpensAndImpossibleRanges)
{
    const std::vector<uint8_t> bytes = WriteSerializedFile(GameObjectFixture({1}));
    const std::string path = WriteScratchFile("stream", bytes);
    struct Row
    {
        const char* name;
        std::string filePath;
        int64_t start;
        int64_t size;
        bool reported;
    };
    // The rows fall into two groups. A file that is absent or does not open as a serialized file
    // is refused silently and left to the caller, while a range that can describe no part of a
    // file is also logged. In the last row the start of 16 plus INT64_MAX does not fit in 64 bits,
    // so the end has to be checked without computing that sum.
    const Row rows[] = {
        {"missing file", ScratchPath("absent"), 0, -1, false},
        {"range cut short", path, 0, int64_t(bytes.size()) - 1, false},
        {"start past the header", path, 8, -1, false},
        {"negative start", path, -4, -1, true},
        {"start beyond 32 bits", path, int64_t(1) << 33, -1, true},
        {"size below -1", path, 0, -2, true},
        {"end past 64 bits", path, 16, INT64_MAX, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const core::string name = Path(std::string("stream:") + row.name);
        LogCapture capture;
        EXPECT_FALSE(m_Manager.LoadStream(name, Path(row.filePath), 0, row.start, row.size));
        EXPECT_EQ(capture.Empty(), !row.reported);
        // The name got an index; its entry stays closed and it is no loaded stream.
        const int32_t index = m_Manager.PathToIndex(name, false);
        // A refused load still leaves the name known, so a caller may meet an index whose entry
        // has no file.
        ASSERT_NE(index, -1);
        EXPECT_EQ(m_Manager.GetStreamEntry(index).file, nullptr);
        EXPECT_FALSE(m_Manager.FindPathInStreamMap(name));
    }
}

TEST_F(StoredObjectFiles, UnloadUnusedStreamsKeepsStreamsAndFilesWithDestroyedObjects)
{
    const std::vector<uint8_t> streamBytes = WriteSerializedFile(GameObjectFixture({1}));
    ASSERT_TRUE(m_Manager.LoadStream(Path("archive:/CAB/CAB"), Path(WriteScratchFile("bundle", streamBytes)), 0, 0, -1));
    const std::string destroyedPath = WriteGameObjectFile("destroyed", {1, 2});
    const std::string plainPath = WriteGameObjectFile("plain", {1});
    const std::string otherPath = WriteGameObjectFile("other", {3});
    const int32_t destroyedID = m_Manager.GetInstanceIDForPathAndLocalID(Path(destroyedPath), 2);
    // Mode 1 records local ID 2 as destroyed. That record exists only in memory, and it is what
    // keeps this file open below.
    m_Manager.ForgetInstanceID(destroyedID, 1);
    // Opens the two files that nothing else needs. The stream and the file with the destroyed
    // object are open already: the ID request and the forgetting were enough for the latter.
    m_Manager.Lock();
    ASSERT_NE(m_Manager.GetSerializedFileOfPath(Path(plainPath)), nullptr);
    ASSERT_NE(m_Manager.GetSerializedFileOfPath(Path(otherPath)), nullptr);
    m_Manager.Unlock();
    // A path that never opened is not counted.
    m_Manager.PathToIndex(Path(ScratchPath("absent")), true);

    ConsoleCapture console;
    m_Manager.UnloadUnusedStreams();
    // Four files are open before the call. The stream and the file with a destroyed object stay,
    // the plain and the other one go, which gives the two counts of 2.
    EXPECT_EQ(console.Text(), "Unloading 2 Unused Serialized files (Serialized files now loaded: 2)\n");
    EXPECT_TRUE(m_Manager.IsStreamLoaded(Path("archive:/CAB/CAB")));
    EXPECT_TRUE(m_Manager.IsStreamLoaded(Path(destroyedPath)));
    EXPECT_FALSE(m_Manager.IsStreamLoaded(Path(plainPath)));
    EXPECT_FALSE(m_Manager.IsStreamLoaded(Path(otherPath)));
    const int32_t plain = m_Manager.PathToIndex(Path(plainPath), false);
    // The file-ID maps go with the file, since opening it fills them again. The index itself
    // remains valid.
    EXPECT_TRUE(m_Manager.GetLocalFileIDToGlobal(plain).IsEmpty());
    EXPECT_TRUE(m_Manager.GetGlobalToLocalFileIDs(plain).IsEmpty());
}

// The flag of UnloadStream decides whether the record of destroyed objects goes too. With false it
// stays, so a reloaded stream still hides them; with true it is dropped.
TEST_F(StoredObjectFiles, UnloadStreamClosesTheFileButKeepsItsInstanceIDs)
{
    const std::string path = WriteGameObjectFile("bundled", {1, 2});
    ASSERT_TRUE(m_Manager.LoadStream(Path("archive:/B/B"), Path(path), 0, 0, -1));
    const int32_t id = m_Manager.GetInstanceIDForPathAndLocalID(Path("archive:/B/B"), 1);
    const int32_t destroyed = m_Manager.GetInstanceIDForPathAndLocalID(Path("archive:/B/B"), 2);
    m_Manager.ForgetInstanceID(destroyed, 1);
    const int32_t index = m_Manager.PathToIndex(Path("archive:/B/B"), false);

    // Unknown and unopened paths are ignored.
    m_Manager.UnloadStream(Path("archive:/unknown"), true);
    m_Manager.UnloadStream(Path("archive:/B/B"), false);
    EXPECT_FALSE(m_Manager.IsStreamLoaded(Path("archive:/B/B")));
    EXPECT_FALSE(m_Manager.FindPathInStreamMap(Path("archive:/B/B")));
    EXPECT_TRUE(m_Manager.GetLocalFileIDToGlobal(index).IsEmpty());
    EXPECT_NE(m_Manager.GetStreamEntry(index).destroyedLocalIDs, nullptr);
    // The mapping belongs to the path and the local ID and not to the open file, so the same ID
    // comes back after the close.
    EXPECT_EQ(m_Manager.GetInstanceIDForPathAndLocalID(Path("archive:/B/B"), 1), id);

    // Loading the same name again works only because the unload took it out of the loaded streams.
    // It also gives the second unload, now with true, an open file to close.
    ASSERT_TRUE(m_Manager.LoadStream(Path("archive:/B/B"), Path(path), 0, 0, -1));
    m_Manager.UnloadStream(Path("archive:/B/B"), true);
    EXPECT_EQ(m_Manager.GetStreamEntry(index).destroyedLocalIDs, nullptr);
}

TEST_F(StoredObjectFiles, CloseAllStreamsClosesEveryFileAndKeepsDestroyedIDs)
{
    const std::string first = WriteGameObjectFile("first", {1, 2});
    const std::string second = WriteGameObjectFile("second", {1});
    m_Manager.ForgetInstanceID(m_Manager.GetInstanceIDForPathAndLocalID(Path(first), 2), 1);
    ASSERT_TRUE(m_Manager.LoadStream(Path("archive:/S/S"), Path(second), 0, 0, -1));

    m_Manager.CloseAllStreams();
    // The stream is closed, so it no longer counts as a loaded stream, and it can be loaded again.
    EXPECT_FALSE(m_Manager.FindPathInStreamMap(Path("archive:/S/S")));
    EXPECT_FALSE(m_Manager.IsStreamLoaded(Path("archive:/S/S")));
    // One file was opened on demand and one was loaded as a stream; closing treats both alike.
    for (const char* path : {first.c_str(), "archive:/S/S"})
    {
        SCOPED_TRACE(path);
        const int32_t index = m_Manager.PathToIndex(Path(path), false);
        EXPECT_EQ(m_Manager.GetStreamEntry(index).file, nullptr);
        EXPECT_TRUE(m_Manager.GetLocalFileIDToGlobal(index).IsEmpty());
        EXPECT_TRUE(m_Manager.GetGlobalToLocalFileIDs(index).IsEmpty());
    }
    // Closing leaves in the entry what the disk cannot give back: the destroyed local ID.
    const StreamEntry& entry = m_Manager.GetStreamEntry(m_Manager.PathToIndex(Path(first), false));
    ASSERT_NE(entry.destroyedLocalIDs, nullptr);
    EXPECT_EQ(entry.destroyedLocalIDs->size(), 1u);
    // The highest local ID survives closing until it is reset.
    EXPECT_EQ(entry.highestLocalID, 2);
    m_Manager.ResetHighestLocalID(Path(first));
    EXPECT_EQ(m_Manager.GetStreamEntry(m_Manager.PathToIndex(Path(first), false)).highestLocalID, 0);

    // A name still counted as loaded would be refused here.
    ASSERT_TRUE(m_Manager.LoadStream(Path("archive:/S/S"), Path(second), 0, 0, -1));
    EXPECT_TRUE(m_Manager.FindPathInStreamMap(Path("archive:/S/S")));
}

TEST_F(StoredObjectFiles, ForgettingADestroyedObjectMakesItUnavailable)
{
    const std::string path = WriteGameObjectFile("assets", {1, 2, 3});
    const int32_t id = m_Manager.GetInstanceIDForPathAndLocalID(Path(path), 2);
    EXPECT_TRUE(m_Manager.IsObjectAvailable(id));

    // Forgetting in mode 1 does two things: the instance ID loses its location, and the local ID
    // joins the destroyed ones of its file. The file on disk is not changed, so the later queries
    // have to leave the object out themselves.
    m_Manager.ForgetInstanceID(id, 1);
    EXPECT_FALSE(m_Manager.IsObjectAvailable(id));
    EXPECT_FALSE(m_Manager.IsInstanceIDMapped(id));
    dynamic_array<int64_t> localIDs(kMemTempAlloc);
    m_Manager.GetLocalIDsOfPath(Path(path), localIDs);
    ASSERT_EQ(localIDs.size(), 2u);
    EXPECT_EQ(localIDs[0], 1);
    EXPECT_EQ(localIDs[1], 3);

    // The location gets a new ID, whose object is gone from the file too.
    const int32_t again = m_Manager.GetInstanceIDForPathAndLocalID(Path(path), 2);
    EXPECT_NE(again, id);
    EXPECT_FALSE(m_Manager.IsObjectAvailable(again));
    m_Manager.Lock();
    // The open file still holds local ID 2, but the destroyed record wins over it. Local ID 3 of
    // the same file is still found.
    EXPECT_EQ(m_Manager.GetSerializedFileIfObjectAvailable(m_Manager.PathToIndex(Path(path), false), 2), nullptr);
    EXPECT_NE(m_Manager.GetSerializedFileIfObjectAvailable(m_Manager.PathToIndex(Path(path), false), 3), nullptr);
    m_Manager.Unlock();
}

// The second argument of ForgetInstanceID is the mode. Both modes used here drop the mapping, and
// mode 1 also records the object as destroyed. Whether anything happens at all depends first on
// the live object with that ID, if there is one.
TEST_F(StoredObjectFiles, ForgettingKeepsDestroyedDataOnlyInMode1AndLeavesLiveRuntimeObjectsAlone)
{
    const std::string path = WriteGameObjectFile("modes", {1, 2});
    const int32_t stopped = m_Manager.GetInstanceIDForPathAndLocalID(Path(path), 1);
    m_Manager.ForgetInstanceID(stopped, 0);
    EXPECT_FALSE(m_Manager.IsInstanceIDMapped(stopped));
    // Mode 0 records nothing: the object is still in the file under a new ID.
    EXPECT_TRUE(m_Manager.IsObjectAvailable(m_Manager.GetInstanceIDForPathAndLocalID(Path(path), 1)));

    // A live object with the persistent bit clear is a run-time object: nothing changes.
    const int32_t live = m_Manager.GetInstanceIDForPathAndLocalID(Path(path), 2);
    // The object is given the very ID that is mapped to the stored location, so forgetting that ID
    // finds a live object.
    Object* object = CreateObjectOfType(GameObject::GetClassTypeRecord(), GameObject::GetClassTypeRecord(), live,
        kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(object, nullptr);
    m_Manager.ForgetInstanceID(live, 1);
    EXPECT_TRUE(m_Manager.IsInstanceIDMapped(live));
    EXPECT_TRUE(m_Manager.IsObjectAvailable(live));
    EXPECT_EQ(m_Manager.GetStreamEntry(m_Manager.PathToIndex(Path(path), false)).destroyedLocalIDs, nullptr);

    // The same object made persistent is forgotten and loses the bit.
    object->SetIsPersistent(true);
    m_Manager.ForgetInstanceID(live, 1);
    EXPECT_FALSE(m_Manager.IsInstanceIDMapped(live));
    // An object without a stored location must not go on claiming to be persistent.
    EXPECT_FALSE(object->IsPersistent());
    DestroyObjectInstance(object);
}

// Asking whether a stream is loaded must not wait for the main mutex, or a thread that only wants
// a name checked would stall for as long as a loading step takes.
TEST_F(StoredObjectFiles, LoadedStreamNamesAnswerWhileAnotherThreadHoldsTheMainMutex)
{
    const std::string path = WriteGameObjectFile("scene bundle", {1});
    ASSERT_TRUE(m_Manager.LoadStream(Path("archive:/Scene/Scene"), Path(path), 0, 0, -1));

    // The preload thread holds the main mutex for a whole loading step.
    std::atomic<bool> holding{false};
    std::atomic<bool> release{false};
    std::thread loader([&] {
        m_Manager.Lock();
        holding = true;
        PollUntil([&] { return release.load(); });
        m_Manager.Unlock();
    });
    // The question has to be asked while the mutex is certainly held, so the test waits until the
    // loader says so.
    ASSERT_TRUE(PollUntil([&] { return holding.load(); }));

    // Each right answer adds 1 and the end of the thread adds 10. Polling for 10 therefore tells
    // that both calls returned, and the final 12 that both were right.
    std::atomic<int> answers{0};
    std::thread asker([&] {
        answers += m_Manager.FindPathInStreamMap(Path("archive:/Scene/Scene")) ? 1 : 0;
        answers += m_Manager.FindPathInStreamMap(Path("archive:/Other")) ? 0 : 1;
        answers += 10;
    });
    EXPECT_TRUE(PollUntil([&] { return answers.load() >= 10; }, std::chrono::milliseconds(3000)));
    // The loader must be released before either join. If the lookups did wait for the main mutex,
    // joining the asker first would hang the test and not fail it.
    release = true;
    asker.join();
    loader.join();
    EXPECT_EQ(answers.load(), 12);
}
