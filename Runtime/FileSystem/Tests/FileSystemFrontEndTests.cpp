/*
 * Checks the file system front end: which handler a path is given to, how paths are stored and
 * resolved, and how file access from Core is routed through it. The tests share the fixture's file
 * system, which starts with one user of the memory handler. A test that releases that user or
 * destroys the file system must put both back, because TearDown releases and destroys once more.
 * Handlers mounted by a test are locals and have to be unmounted before it ends.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Core/Files/FileAccess.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/FileSystem/FileEntry.h"
#include "Runtime/FileSystem/FileSystemFileAccess.h"
#include "Runtime/FileSystem/LinuxFileSystemHandler.h"
#include "Runtime/FileSystem/MemoryFileSystemHandler.h"
#include "Runtime/FileSystem/Tests/FileSystemTestFixture.h"
#include "Runtime/Memory/Containers/String.h"

using FileSystemFrontEnd = FileSystemTest;

TEST_F(FileSystemFrontEnd, WithNothingMountedEveryPathGoesToTheLocalHandler)
{
    // Gives up the fixture's own use, the only one, so "mem:/" is unmounted and even "mem:/z"
    // falls to the local handler.
    GetFileSystem()->ReleaseMemoryHandler();
    FileSystem& fileSystem = *GetFileSystem();
    for (const char* path : {"/tmp/x", "relative/y", "mem:/z", ""})
    {
        SCOPED_TRACE(path);
        EXPECT_EQ(fileSystem.FindHandler(path), fileSystem.GetLocalHandler());
    }
    // Restores the use that TearDown will release.
    fileSystem.RetainMemoryHandler();
}

TEST_F(FileSystemFrontEnd, TheHandlerMountedLastWinsAndAHandlerMountsOnce)
{
    FileSystem& fileSystem = *GetFileSystem();
    MemoryFileSystemHandler first("data:/");
    MemoryFileSystemHandler second("data:/");
    EXPECT_TRUE(fileSystem.Mount(&first));
    EXPECT_TRUE(fileSystem.Mount(&second));
    // A second mount of the same handler is refused, so the single Unmount below is enough to
    // uncover the first handler again.
    EXPECT_FALSE(fileSystem.Mount(&second));
    EXPECT_FALSE(fileSystem.Mount(nullptr));
    EXPECT_EQ(fileSystem.FindHandler("data:/a"), &second);
    EXPECT_TRUE(fileSystem.Unmount(&second));
    EXPECT_FALSE(fileSystem.Unmount(&second));
    EXPECT_EQ(fileSystem.FindHandler("data:/a"), &first);
    EXPECT_TRUE(fileSystem.Unmount(&first));
    EXPECT_EQ(fileSystem.FindHandler("data:/a"), fileSystem.GetLocalHandler());
}

TEST_F(FileSystemFrontEnd, TheMemoryRootIsClaimedOnlyAsAPathPrefix)
{
    FileSystem& fileSystem = *GetFileSystem();
    EXPECT_EQ(fileSystem.FindHandler("mem:/a.bin"), fileSystem.GetMemoryHandler());
    // The root text also occurs inside this path and the next, so a search anywhere in the path
    // would wrongly pick the memory handler.
    EXPECT_EQ(fileSystem.FindHandler("/tmp/mem:/a.bin"), fileSystem.GetLocalHandler());
    EXPECT_EQ(fileSystem.FindHandler("x/mem:/a.bin"), fileSystem.GetLocalHandler());
}

TEST_F(FileSystemFrontEnd, TheMemoryHandlerStaysMountedUntilItsLastUserReleasesIt)
{
    FileSystem& fileSystem = *GetFileSystem();
    // The fixture holds one user already.
    fileSystem.RetainMemoryHandler();
    // The count goes from the fixture's 1 to 3, back to 1 after two releases, where the handler is
    // still mounted, and to 0 with the third.
    fileSystem.RetainMemoryHandler();
    fileSystem.ReleaseMemoryHandler();
    fileSystem.ReleaseMemoryHandler();
    EXPECT_EQ(fileSystem.FindHandler("mem:/a"), fileSystem.GetMemoryHandler());
    fileSystem.ReleaseMemoryHandler();
    EXPECT_EQ(fileSystem.FindHandler("mem:/a"), fileSystem.GetLocalHandler());
    fileSystem.RetainMemoryHandler();
}

TEST_F(FileSystemFrontEnd, BackslashesAreStoredAsSlashesButTheHandlerIsChosenByTheTextAsGiven)
{
    FileSystem& fileSystem = *GetFileSystem();
    // The root ends in a backslash, so it matches the path as given but not the stored form
    // "win:/folder/file.txt". Finding this handler shows that the choice is made before the
    // slashes are converted.
    MemoryFileSystemHandler backslashRoot("win:\\");
    ASSERT_TRUE(fileSystem.Mount(&backslashRoot));
    FileEntry entry("win:\\folder\\file.txt");
    EXPECT_STREQ(entry.GetPath(), "win:/folder/file.txt");
    EXPECT_EQ(entry.GetPathHandler(), &backslashRoot);
    EXPECT_STREQ(entry.GetFileName(), "file.txt");
    fileSystem.Unmount(&backslashRoot);
}

TEST_F(FileSystemFrontEnd, AnEntryAssignedToItselfIsUnchanged)
{
    FileEntry entry("mem:/a.bin");
    FileEntry& alias = entry;
    // An assignment that cleared the target before copying would lose the path here, since both
    // sides are the same object.
    entry = alias;
    EXPECT_STREQ(entry.GetPath(), "mem:/a.bin");
    EXPECT_EQ(entry.GetPathHandler(), GetFileSystem()->GetMemoryHandler());
}

TEST_F(FileSystemFrontEnd, APathLongerThanTheLimitIsRefusedNotCutShort)
{
    LogCapture capture;
    const std::string longest(kMaxFilePathLength, 'a');
    // The slash replaces the first letter, so the path has exactly kMaxFilePathLength characters
    // and sits on the limit.
    FileEntry fits(("/" + longest.substr(1)).c_str());
    EXPECT_EQ(std::string(fits.GetPath()).size(), kMaxFilePathLength);
    EXPECT_NE(fits.GetPathHandler(), nullptr);
    EXPECT_TRUE(capture.Empty());

    // The "mem:/" prefix adds five characters to a text that already fills the limit.
    const std::string tooLong = "mem:/" + std::string(kMaxFilePathLength, 'b');
    FileEntry refused(tooLong.c_str());
    EXPECT_EQ(refused.GetPathHandler(), nullptr);
    EXPECT_STREQ(refused.GetPath(), "");
    EXPECT_EQ(refused.GetErrorCode(), 14);
    // A refused entry has an empty path and no handler, so operations on it must fail instead of
    // acting on a shortened name.
    EXPECT_FALSE(refused.CreateFile());
    EXPECT_TRUE(capture.Contains("longer than the limit"));
}

TEST_F(FileSystemFrontEnd, CurrentFolderAndApplicationPathResolveRelativePaths)
{
    FileSystem& fileSystem = *GetFileSystem();
    // The previous folder is returned by the call and put back at the end of the test.
    const core::string previous = fileSystem.SetCurrentDirectory(core::string("/game"));
    EXPECT_STREQ(fileSystem.ToNativePath("data/x").c_str(), "/game/data/x");
    EXPECT_STREQ(fileSystem.ToNativePath("/abs/x").c_str(), "/abs/x");
    // A path with a handler root counts as absolute, so the current folder is not put in front of
    // it.
    EXPECT_STREQ(fileSystem.ToNativePath("mem:/x").c_str(), "mem:/x");
    EXPECT_TRUE(fileSystem.IsAbsolutePath("mem:/x"));
    EXPECT_FALSE(fileSystem.IsAbsolutePath("data/x"));
    fileSystem.SetApplicationPath("/opt/game/Player");
    EXPECT_STREQ(fileSystem.GetApplicationFolder().c_str(), "/opt/game");
    fileSystem.SetCurrentDirectory(previous);
}

TEST_F(FileSystemFrontEnd, StartingInstallsItsFileAccessIntoCoreAndStoppingRestoresTheDefault)
{
    EXPECT_EQ(&GetFileAccessServices(), &GetFileSystemFileAccessServices());
    const char bytes[] = "through the seam";
    // The size leaves out the terminating zero, so the file holds 16 bytes.
    ASSERT_TRUE(GetFileSystem()->GetMemoryHandler()->AddFile("mem:/seam.txt", const_cast<char*>(bytes), sizeof(bytes) - 1, false));
    FileReadHandle handle;
    ASSERT_TRUE(handle.Open("mem:/seam.txt"));
    char buffer[32] = {};
    // Reading starts at offset 8, just after "through ", so 16 - 8 = 8 bytes remain although the
    // buffer takes 32. The zeroed buffer supplies the end of the string.
    EXPECT_EQ(handle.Read(8, buffer, sizeof(buffer)), sizeof(bytes) - 1 - 8);
    EXPECT_STREQ(buffer, "the seam");
    handle.Close();
    EXPECT_FALSE(handle.Open("mem:/missing.txt"));
    EXPECT_TRUE(CreateDirectoryRecursive(DiskPath("made/by/seam").c_str()));
    EXPECT_TRUE(IsDirectoryCreated(DiskPath("made/by/seam").c_str()));

    // Follows the order of TearDown, releasing the memory handler before destroying the file
    // system. The two calls at the end build a new one for TearDown to take down.
    GetFileSystem()->ReleaseMemoryHandler();
    DestroyFileSystem();
    EXPECT_EQ(&GetFileAccessServices(), &GetPosixFileAccessServices());
    CreateFileSystem();
    GetFileSystem()->RetainMemoryHandler();
}

TEST_F(FileSystemFrontEnd, CreatingFoldersRecursivelyMakesEveryMissingComponent)
{
    EXPECT_TRUE(GetFileSystem()->CreateDirectoryRecursive(DiskPath("a/b/c").c_str()));
    EXPECT_TRUE(DiskPathExists("a/b/c"));
    EXPECT_TRUE(GetFileSystem()->CreateDirectoryRecursive("mem:/x/y"));
    FileEntry folder("mem:/x/y");
    EXPECT_TRUE(folder.IsDirectoryThatExists());
}

TEST_F(FileSystemFrontEnd, AnAccessorReopenedOnAnotherFileReadsTheNewOne)
{
    WriteDiskFile("one.txt", "one");
    WriteDiskFile("two.txt", "two");
    FileAccessor file;
    ASSERT_TRUE(file.OpenPath(DiskPath("one.txt").c_str(), kFileAccessRead, 0));
    // There is no close between the two opens, so the accessor itself has to let go of the first
    // file.
    ASSERT_TRUE(file.OpenPath(DiskPath("two.txt").c_str(), kFileAccessRead, 0));
    char buffer[4] = {};
    uint64_t bytesRead = 0;
    EXPECT_TRUE(file.Read(3, buffer, bytesRead));
    EXPECT_STREQ(buffer, "two");
}
