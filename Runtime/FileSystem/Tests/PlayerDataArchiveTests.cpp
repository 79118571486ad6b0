/*
 * Mounts a small archive over the fixture's folder and checks which source answers for a path: the
 * archive first, then the disk, with handlers such as "mem:/" still claiming their own paths. A
 * mount that fails must print one message and leave files readable from the disk. Console output
 * is captured from before the mount, since the messages are part of what is checked.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/FileSystem/ArchiveHandlers/ArchiveFileSystemHandler.h"
#include "Runtime/FileSystem/ArchiveHandlers/Tests/TestArchives.h"
#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/FileSystem/FileEntry.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/FileSystem/LinuxFileSystemHandler.h"
#include "Runtime/FileSystem/Tests/FileSystemTestFixture.h"

namespace
{
class PlayerDataArchiveTest : public FileSystemTest
{
protected:
    std::string ReadAll(const std::string& path) { return ReadWholeEntry(FileEntry(path.c_str())); }

    // The search resumes one character after each match, so overlapping matches count too: "aa" is
    // found twice in "aaa".
    size_t Count(const std::string& text, const std::string& part)
    {
        size_t count = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++count;
        return count;
    }
};

TEST_F(PlayerDataArchiveTest, UnclaimedPathsAreLookedUpInTheArchiveFirstAndOnTheDiskSecond)
{
    WriteDiskFile("level0", "level0 on disk");
    WriteDiskFile("diskonly", "only on disk");
    // "level0" exists in both places with different text, which shows who wins; the other two
    // names exist in one place each.
    ASSERT_TRUE(WriteTestArchive(DiskPath("data.quelt3d"), {{"level0", 0, "level0 packed"}, {"sharedassets0.assets", 0, "packed"}}));
    ConsoleCapture console;
    // The first argument is the folder that archive names are relative to, so the node "level0"
    // answers for that folder's "level0".
    ASSERT_TRUE(GetFileSystem()->MountPlayerDataArchive(DiskPath("").c_str(), DiskPath("data.quelt3d").c_str()));
    EXPECT_EQ(console.Text(), "");
    EXPECT_EQ(ReadAll(DiskPath("level0")), "level0 packed");
    EXPECT_EQ(ReadAll(DiskPath("sharedassets0.assets")), "packed");
    EXPECT_EQ(ReadAll(DiskPath("diskonly")), "only on disk");
    EXPECT_TRUE(FileEntry(DiskPath("sharedassets0.assets").c_str()).Exists());
    EXPECT_NE(GetFileSystem()->GetDefaultHandler(), GetFileSystem()->GetLocalHandler());
    EXPECT_NE(GetFileSystem()->FindHandler("mem:/x"), GetFileSystem()->GetDefaultHandler()) << "mounted handlers still claim their paths";

    // Writing still reaches the disk; the archive refuses writes.
    FileAccessor file;
    uint64_t written = 0;
    ASSERT_TRUE(file.OpenPath(DiskPath("written").c_str(), kFileAccessWrite, 0));
    EXPECT_TRUE(file.Write(2, "ok", written));
    // Closed before the disk is read directly, so that the written bytes have arrived.
    file.Close();
    EXPECT_EQ(ReadDiskFile("written"), "ok");
}

TEST_F(PlayerDataArchiveTest, ANodeNamedLikeTheArchiveItselfIsNotServed)
{
    // The node has the path of the archive file itself. Serving it would hide the real archive
    // behind its own contents.
    ASSERT_TRUE(WriteTestArchive(DiskPath("data.quelt3d"), {{"data.quelt3d", 0, "a trap"}, {"level0", 0, "level0 packed"}}));
    ASSERT_TRUE(GetFileSystem()->MountPlayerDataArchive(DiskPath("").c_str(), DiskPath("data.quelt3d").c_str()));
    EXPECT_EQ(ReadAll(DiskPath("level0")), "level0 packed");
    EXPECT_NE(ReadAll(DiskPath("data.quelt3d")), "a trap");
}

TEST_F(PlayerDataArchiveTest, AMissingArchiveIsPrintedOnceAndTheDiskStaysTheDefault)
{
    ConsoleCapture console;
    const std::string path = DiskPath("data.quelt3d");
    EXPECT_FALSE(GetFileSystem()->MountPlayerDataArchive(DiskPath("").c_str(), path.c_str()));
    // An exact count catches a message printed twice as well as one that is missing.
    EXPECT_EQ(Count(console.Text(), "Player data archive not found at `" + path + "`, using local filesystem\n"), 1u);
    EXPECT_EQ(GetFileSystem()->GetDefaultHandler(), GetFileSystem()->GetLocalHandler());
    EXPECT_EQ(GetFileSystem()->GetDataArchiveHandler(), nullptr);
}

TEST_F(PlayerDataArchiveTest, AnUnreadableArchiveIsPrintedAsAFailedInstall)
{
    WriteDiskFile("data.quelt3d", "not an archive");
    ConsoleCapture console;
    const std::string path = DiskPath("data.quelt3d");
    EXPECT_FALSE(GetFileSystem()->MountPlayerDataArchive(DiskPath("").c_str(), path.c_str()));
    EXPECT_EQ(Count(console.Text(), "Failed to install Player data archive: " + path + "!"), 1u);
    // The path still reaches the plain file, so the failed mount has left the disk lookup working.
    EXPECT_EQ(ReadAll(path), "not an archive");
}
} // namespace
