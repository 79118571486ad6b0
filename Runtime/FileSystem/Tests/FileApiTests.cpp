/*
 * Exercises the path-based file functions, folder listings, temporary names and the File handle as
 * callers use them. Most tests work in the fixture's disk folder, and "mem:/" paths show the same
 * calls reaching a memory handler. Several tests change the front end that GetFileSystem returns,
 * by mounting a handler or setting the current folder, and have to undo that before they end.
 * LogCapture is used where a failure must be reported, or must stay silent.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "Runtime/Core/Files/FileAccess.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/FileSystem/File.h"
#include "Runtime/FileSystem/FileContents.h"
#include "Runtime/FileSystem/FileEntry.h"
#include "Runtime/FileSystem/FileOperations.h"
#include "Runtime/FileSystem/FileSystemFolders.h"
#include "Runtime/FileSystem/FolderListing.h"
#include "Runtime/FileSystem/MemoryFileSystemHandler.h"
#include "Runtime/FileSystem/TemporaryPaths.h"
#include "Runtime/FileSystem/Tests/FileSystemTestFixture.h"
#include "Runtime/Memory/Containers/String.h"

namespace
{
// A memory handler under "never:/" whose opens all fail, counting them.
class NeverOpeningMemoryHandler : public MemoryFileSystemHandler
{
public:
    NeverOpeningMemoryHandler() : MemoryFileSystemHandler("never:/") {}
    bool Open(FileEntry&, int32_t, uint32_t) override
    {
        // The count is what lets a test see how often an open was retried.
        ++m_Opens;
        return false;
    }
    int m_Opens = 0;
};

class FileApiTest : public FileSystemTest
{
protected:
    // An empty relative path stands for the test's root folder itself.
    core::string Disk(const std::string& relative) const { return core::string(DiskPath(relative).c_str()); }

    // Exactly 32 lower-case digits: capitals, hyphens or braces fail the check.
    bool IsHexGuidText(const std::string& text) const
    {
        return text.size() == 32 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
    }
};
}

TEST_F(FileApiTest, QueriesTellFilesFromFolders)
{
    WriteDiskFile("file.txt", "12345");
    MakeDiskFolder("folder");
    EXPECT_TRUE(IsFileCreated(Disk("file.txt")));
    // An existing folder is not a created file, and a file below is not a created directory.
    EXPECT_FALSE(IsFileCreated(Disk("folder")));
    EXPECT_TRUE(IsDirectoryCreated(Disk("folder")));
    EXPECT_FALSE(IsDirectoryCreated(Disk("file.txt")));
    EXPECT_FALSE(IsFileOrDirectoryCreated(core::string()));
    EXPECT_TRUE(IsFileOrDirectoryCreated(Disk("folder")));
    EXPECT_EQ(GetFileLength(Disk("file.txt")), 5u);
    // Only the parent is looked at; "new" itself does not exist.
    EXPECT_TRUE(IsParentDirectoryCreated(Disk("folder/new")));
    EXPECT_FALSE(IsParentDirectoryCreated(Disk("missing/new")));
    EXPECT_TRUE(IsDirectoryEmpty(Disk("folder")));
    // A missing folder counts as empty, so this answer does not prove that the folder exists.
    EXPECT_TRUE(IsDirectoryEmpty(Disk("missing")));
    EXPECT_FALSE(IsDirectoryEmpty(Disk("")));
}

TEST_F(FileApiTest, CreatingFoldersRespectsWhatIsAlreadyThere)
{
    WriteDiskFile("file", "x");
    LogCapture capture;
    // A file in the way fails quietly, while a folder already there counts as success; neither
    // leaves a log entry.
    EXPECT_FALSE(CreateDirectory(Disk("file")));
    EXPECT_TRUE(CreateDirectory(Disk("")));
    EXPECT_TRUE(capture.Empty());

    MakeDiskFolder("a");
    // "a" exists already, so the call has to accept it and add only "b" and "c".
    EXPECT_TRUE(CreateDirectoryRecursive(Disk("a/b/c")));
    EXPECT_TRUE(DiskPathExists("a/b/c"));
    WriteDiskFile("a/f", "file in the way");
    // A file cannot serve as a parent, so the walk stops at "a/f".
    EXPECT_FALSE(CreateDirectoryRecursive(Disk("a/f/c")));
    EXPECT_FALSE(DiskPathExists("a/f/c"));
    // The flag asks for missing parents: "x" does not exist before this call.
    EXPECT_TRUE(CreateDirectoryAtPath(DiskPath("x/y").c_str(), true));
    EXPECT_TRUE(CreateFileAtPath(DiskPath("x/y/z.txt").c_str()));
    // Creating the same file again still succeeds.
    EXPECT_TRUE(CreateFileAtPath(DiskPath("x/y/z.txt").c_str()));
    EXPECT_FALSE(CreateFileInExistingDirectory(Disk("nowhere/z.txt")));
    // The recursive flag lets the folder go together with "y" and "z.txt"; the repeated call below
    // fails because nothing is left.
    EXPECT_TRUE(DeleteAtPath(DiskPath("x").c_str(), true));
    EXPECT_FALSE(DiskPathExists("x"));
    EXPECT_FALSE(DeleteAtPath(DiskPath("x").c_str(), true));
}

TEST_F(FileApiTest, WholeFilesReadAndWriteByPath)
{
    EXPECT_TRUE(WriteBytesToFile("hello", 5, Disk("h.txt")));
    core::string text("unchanged");
    // A failed read must leave the caller's string as it was.
    EXPECT_FALSE(ReadStringFromFile(text, Disk("missing.txt")));
    EXPECT_STREQ(text.c_str(), "unchanged");
    EXPECT_TRUE(ReadStringFromFile(text, Disk("h.txt")));
    EXPECT_STREQ(text.c_str(), "hello");
    WriteDiskFile("empty.txt", "");
    // An empty file is a successful read and replaces the "hello" left from before.
    EXPECT_TRUE(ReadStringFromFile(text, Disk("empty.txt")));
    EXPECT_TRUE(text.empty());
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    EXPECT_TRUE(ReadBytesFromFile(bytes, core::string("mem:/nothing")) == false);
    EXPECT_TRUE(WriteBytesToFile("abcdef", 6, core::string("mem:/m.bin")));
    EXPECT_TRUE(ReadBytesFromFile(bytes, core::string("mem:/m.bin")));
    EXPECT_EQ(bytes.size(), 6u);
    char part[4] = {};
    // Starting at byte 4 of 6, the request for 10 bytes succeeds with the two that remain. The
    // zeroed rest of the buffer ends the string "ef".
    EXPECT_TRUE(ReadFromFile(core::string("mem:/m.bin"), part, 4, 10));
    EXPECT_STREQ(part, "ef");
}

TEST_F(FileApiTest, MovesNeverReplaceAFolderNorLandWithoutAParent)
{
    WriteDiskFile("a.txt", "a");
    MakeDiskFolder("folder");
    // An existing folder is refused as a target, while an existing file, as in the move onto b.txt
    // below, is replaced.
    EXPECT_FALSE(MoveFileOrDirectory(Disk("a.txt"), Disk("folder")));
    EXPECT_FALSE(MoveFileOrDirectory(Disk("a.txt"), Disk("missing/a.txt")));
    WriteDiskFile("b.txt", "b");
    EXPECT_TRUE(MoveFileOrDirectory(Disk("a.txt"), Disk("b.txt")));
    EXPECT_EQ(ReadDiskFile("b.txt"), "a");
    // Source and target belong to different handlers here, so the contents have to cross from the
    // disk to memory.
    EXPECT_TRUE(MoveFileOrDirectory(Disk("b.txt"), core::string("mem:/b.txt")));
    core::string moved;
    EXPECT_TRUE(ReadStringFromFile(moved, core::string("mem:/b.txt")));
    EXPECT_STREQ(moved.c_str(), "a");
    LogCapture capture;
    // Unlike the refusals above, this one is also checked for its log message.
    EXPECT_FALSE(MoveReplaceFile(Disk("folder"), Disk("x")));
    EXPECT_TRUE(capture.Contains("is a directory"));
}

TEST_F(FileApiTest, FolderListingsNameEntriesByMode)
{
    MakeDiskFolder("dir");
    WriteDiskFile("dir/a.txt", "");
    WriteDiskFile("dir/.hidden", "");
    MakeDiskFolder("dir/sub");
    WriteDiskFile("dir/sub/b.txt", "");
    // The first row's names are relative to this folder, so it must be the test root. The previous
    // value is put back at the end, as the setting outlives the test body.
    const core::string previous = GetFileSystem()->SetCurrentDirectory(core::string(m_Root.c_str()));
    struct Row
    {
        const char* name;
        int32_t mode;
        bool recursive;
        uint32_t filter;
        std::vector<std::string> expected;
    };
    const std::string base = DiskPath("dir");
    // The expected names stand in the set's own order, since the comparison below is by position.
    // An unknown mode still lists successfully but adds no names.
    const Row rows[] = {
        {"relative to the current folder", kFolderContentsRelativeToCurrentDirectory, false, 0, {"dir/.hidden", "dir/a.txt", "dir/sub"}},
        {"relative to the base", kFolderContentsRelativeToBasePath, true, 0, {".hidden", "a.txt", "sub", "sub/b.txt"}},
        {"full paths, filtered", kFolderContentsFullPath, false, kListingSkipHiddenFiles, {base + "/a.txt", base + "/sub"}},
        {"unknown mode", 3, false, 0, {}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        FileNameSet names;
        // The recursive call takes no filter, so a row's filter matters only when recursive is
        // false.
        if (row.recursive)
            EXPECT_TRUE(GetFolderContentsAtPathRecursive(Disk("dir"), names, row.mode, core::string(base.c_str())));
        else
            EXPECT_TRUE(GetFolderContentsAtPathFiltered(Disk("dir"), row.filter, names, row.mode, core::string(base.c_str())));
        std::vector<std::string> got;
        for (const core::string& name : names)
            got.push_back(name.c_str());
        EXPECT_EQ(got, row.expected);
    }
    EXPECT_STREQ(GetPathRelativeToCurrentDirectory(Disk("dir/a.txt")).c_str(), "dir/a.txt");
    // A path outside the current folder has no relative form and gives an empty string.
    EXPECT_STREQ(GetPathRelativeToCurrentDirectory(core::string("/elsewhere/a.txt")).c_str(), "");
    GetFileSystem()->SetCurrentDirectory(previous);
}

TEST_F(FileApiTest, TemporaryNamesAreFreshGuidsAndProbesCleanUp)
{
    const core::string temporary = GetTemporaryFilePath();
    const std::string text = temporary.c_str();
    // rfind from position 0 can match only at the start, which makes this a prefix test.
    ASSERT_EQ(text.rfind("Temp/QueltTempFile-", 0), 0u);
    // The prefix is 19 characters long, so the GUID starts at index 19.
    EXPECT_TRUE(IsHexGuidText(text.substr(19)));
    EXPECT_NE(GetTemporaryFilePath(), temporary);
    const std::string inFolder = MakeUniquePathInFolder(Disk("")).c_str();
    // The extra 1 skips the "/" between the folder and the name.
    EXPECT_TRUE(IsHexGuidText(inFolder.substr(m_Root.size() + 1)));

    EXPECT_TRUE(IsDirectoryWritable(Disk("")));
    // An empty root shows that the probe file was removed, and that making names creates no files.
    FileNameSet names;
    GetFolderContentsAtPath(Disk(""), names, kFolderContentsFullPath, core::string());
    EXPECT_TRUE(names.empty());
    EXPECT_FALSE(IsDirectoryWritable(Disk("missing")));

    LogCapture capture;
    // No attempts means no folder and no warning.
    EXPECT_TRUE(CreateTemporaryCacheDirectory(DiskPath("cache-").c_str(), 0).empty());
    const core::string made = CreateTemporaryCacheDirectory(DiskPath("cache-").c_str(), 3);
    ASSERT_FALSE(made.empty());
    EXPECT_TRUE(IsDirectoryCreated(made));
    // The base is used as it stands, so the digits follow "cache-" directly.
    EXPECT_TRUE(IsHexGuidText(std::string(made.c_str()).substr(DiskPath("cache-").size())));
    EXPECT_TRUE(CreateTemporaryCacheDirectory(DiskPath("missing/cache-").c_str(), 2).empty());
    // The missing parent defeats both attempts, each with its own warning; the successful call
    // before added none.
    EXPECT_EQ(capture.CountContaining("Failed to create temporary cache directory"), 2u);
}

TEST_F(FileApiTest, OpeningWithRetriesTriesFiveTimesAndStaysClosed)
{
    NeverOpeningMemoryHandler never;
    // The front end now refers to a local object, so it has to be unmounted before the test
    // returns.
    ASSERT_TRUE(GetFileSystem()->Mount(&never));
    File file;
    // A steady clock keeps changes of the system time out of the measurement.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(file.Open(core::string("never:/x"), kFileAccessRead, kFileOpenRetry));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(never.m_Opens, 5);
    // The lower bound shows that the five tries are spread out in time and not made back to back.
    EXPECT_GE(seconds, 0.75);
    EXPECT_FALSE(file.IsOpen());
    never.m_Opens = 0;
    // Without the retry option a single failed try is final.
    EXPECT_FALSE(file.Open(core::string("never:/x"), kFileAccessRead, 1));
    EXPECT_EQ(never.m_Opens, 1);
    GetFileSystem()->Unmount(&never);
}

TEST_F(FileApiTest, AFileHandleTracksThePositionOfItsTransfers)
{
    File file;
    ASSERT_TRUE(file.Open(Disk("f.bin"), kFileAccessReadWrite, 0));
    EXPECT_TRUE(file.Write("abcdef", 6));
    EXPECT_EQ(file.GetPosition(), 6u);
    // A write at an explicit offset moves the position too: it ends at 2 + 2 = 4, not at the
    // earlier 6.
    EXPECT_TRUE(file.Write(2, "XY", 2));
    EXPECT_EQ(file.GetPosition(), 4u);
    char buffer[8] = {};
    // Asking for 8 bytes gives the 6 there are; the two zero bytes left in the buffer end the
    // string.
    EXPECT_EQ(file.Read(0, buffer, 8), 6u);
    EXPECT_STREQ(buffer, "abXYef");
    EXPECT_EQ(file.GetPosition(), 6u);
    EXPECT_EQ(file.GetFileLength(), 6u);
    // Cuts the file to its first three bytes while it is open.
    EXPECT_TRUE(file.SetFileLength(3));
    EXPECT_EQ(file.GetFileLength(), 3u);
    EXPECT_TRUE(file.Lock(kFileLockExclusive));
    EXPECT_TRUE(file.Close());
    EXPECT_FALSE(file.IsOpen());

    // A read-only memory file takes no bytes: the write fails and the position stays.
    ASSERT_TRUE(WriteBytesToFile("m", 1, core::string("mem:/r.bin")));
    // The same File object can be opened again after Close, here on another handler.
    ASSERT_TRUE(file.Open(core::string("mem:/r.bin"), kFileAccessRead, 0));
    EXPECT_FALSE(file.Write("zz", 2));
    EXPECT_EQ(file.GetPosition(), 0u);
}

TEST_F(FileApiTest, FoldersForwardToTheFrontEnd)
{
    SetApplicationPath(core::string("/opt/game/Player"));
    EXPECT_STREQ(GetApplicationPath().c_str(), "/opt/game/Player");
    // The folder is the application path without its last part.
    EXPECT_STREQ(GetApplicationFolder().c_str(), "/opt/game");
    SetCurrentDirectory(core::string("/somewhere"));
    EXPECT_STREQ(GetCurrentDirectory().c_str(), "/somewhere");
    // After a reset the current folder is an empty string, not the process's folder.
    ResetCurrentDirectory();
    EXPECT_TRUE(GetCurrentDirectory().empty());
    // The actual folder depends on the machine, so only its presence is checked.
    EXPECT_FALSE(GetUserDataFolder().empty());
}
