/*
 * Exercises moves and copies made through FileEntry, within one handler and between the scratch
 * disk folder, "mem:/" and "fail:/". A test lays out its files, builds a source and a destination
 * entry, calls MoveWithRollback, MoveByCopy or CopyRecursive, and then inspects both ends, because
 * the leftovers matter as much as the returned value. Failures come from a memory handler that
 * counts its writes and refuses a chosen one. Tests that arm it zero the counter after their
 * setup, since files put under "fail:/" during setup pass through the same counter.
 */
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/FileSystem/FileEntry.h"
#include "Runtime/FileSystem/FileErrors.h"
#include "Runtime/FileSystem/MemoryFileSystemHandler.h"
#include "Runtime/FileSystem/Tests/FileSystemTestFixture.h"

namespace
{
// A memory handler under "fail:/" whose Nth write (counted from 1) fails, as a full device
// would; 0 never fails.
class FailingWriteMemoryHandler : public MemoryFileSystemHandler
{
public:
    FailingWriteMemoryHandler() : MemoryFileSystemHandler("fail:/") {}

    bool Write(FileEntry& entry, uint64_t size, const void* data, uint64_t& bytesWritten) override
    {
        // Counting comes before the comparison, so the first call is number 1 and a setting of 0
        // cannot match. The match is by equality, so a single call fails: with m_FailingWrite at
        // 2, writes 1 and 3 still go through.
        ++m_Writes;
        if (m_Writes == m_FailingWrite)
        {
            // The base handler is not called for the refused write, so none of the data is stored.
            bytesWritten = 0;
            return false;
        }
        return MemoryFileSystemHandler::Write(entry, size, data, bytesWritten);
    }

    int m_Writes = 0;
    int m_FailingWrite = 0;
};

class FileMoveCopyTest : public FileSystemTest
{
protected:
    void SetUp() override
    {
        // The base set-up creates the file system that the next line mounts into, so it has to run
        // first.
        FileSystemTest::SetUp();
        ASSERT_TRUE(GetFileSystem()->Mount(&m_Failing));
    }

    void TearDown() override
    {
        // Unmounting needs the file system that the base TearDown destroys, so this order is the
        // reverse of SetUp.
        GetFileSystem()->Unmount(&m_Failing);
        FileSystemTest::TearDown();
    }

    // Writes a file through the file system (any handler).
    static void PutFile(const std::string& path, const std::string& contents)
    {
        FileAccessor file;
        // A failed assertion returns from this helper only; the calling test carries on with the
        // failure recorded.
        ASSERT_TRUE(file.OpenPath(path.c_str(), kFileAccessWrite, 0)) << path;
        uint64_t written = 0;
        // Opening for writing is enough to create an empty file, so empty contents use up no write
        // number.
        if (!contents.empty())
        {
            ASSERT_TRUE(file.Write(contents.size(), contents.data(), written));
        }
    }

    // Reads a whole file through the file system; "<missing>" when it cannot be opened.
    static std::string GetFile(const std::string& path)
    {
        FileEntry entry(path.c_str());
        // A folder reads as "<missing>" too, so a comparison with "" proves that an empty file,
        // and not a folder, is there.
        if (!entry.Exists() || entry.IsDirectory())
            return "<missing>";
        FileAccessor file;
        if (!file.Open(entry, kFileAccessRead, 0))
            return "<missing>";
        std::string contents(file.Size(), '\0');
        uint64_t bytesRead = 0;
        if (!contents.empty())
            file.Read(contents.size(), contents.data(), bytesRead);
        return contents;
    }

    static bool PathExists(const std::string& path)
    {
        FileEntry entry(path.c_str());
        return entry.Exists();
    }

    FailingWriteMemoryHandler m_Failing;
};
}

TEST_F(FileMoveCopyTest, AMoveWithinTheLocalDiskRenamesWithoutCopying)
{
    WriteDiskFile("a.txt", "contents");
    struct stat before;
    // The inode number identifies the file itself. A rename keeps it, while a copy made beside the
    // still existing source would get a different one.
    ASSERT_EQ(stat(DiskPath("a.txt").c_str(), &before), 0);
    FileEntry source(DiskPath("a.txt").c_str());
    FileEntry destination(DiskPath("b.txt").c_str());
    EXPECT_TRUE(source.MoveWithRollback(destination, 0));
    struct stat after;
    ASSERT_EQ(stat(DiskPath("b.txt").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_FALSE(DiskPathExists("a.txt"));
}

TEST_F(FileMoveCopyTest, AMoveFromDiskToMemoryCopiesThroughTheFallbackAndDeletesTheSource)
{
    // Larger than one 64 KiB chunk, with a pattern that shows a chunk out of place.
    std::string contents(200000, '\0');
    // The i / 65536 term shifts the pattern by one letter per chunk. The four chunks start with
    // 'a', 'j', 's' and 'b': at offset 65536, for example, 65536 * 7 leaves 8 modulo 26, plus 1
    // gives 9, which is 'j'. The last chunk is partial, with 200000 - 196608 = 3392 bytes.
    for (size_t i = 0; i < contents.size(); ++i)
        contents[i] = static_cast<char>('a' + (i * 7 + i / 65536) % 26);
    WriteDiskFile("big.bin", contents);
    FileEntry source(DiskPath("big.bin").c_str());
    FileEntry destination("mem:/copied/big.bin");
    EXPECT_TRUE(source.MoveWithRollback(destination, kFileMoveKeepBackup));
    // The source keeps the error of the refused direct move although the call as a whole
    // succeeded, which shows that the copying fallback did the work.
    EXPECT_EQ(source.GetErrorCode(), kFileErrorCrossesHandlers);
    EXPECT_EQ(GetFile("mem:/copied/big.bin"), contents);
    EXPECT_FALSE(DiskPathExists("big.bin"));
}

TEST_F(FileMoveCopyTest, AFolderTreeCopiesFromDiskIntoMemory)
{
    MakeDiskFolder("tree");
    MakeDiskFolder("tree/sub");
    WriteDiskFile("tree/top.txt", "top");
    WriteDiskFile("tree/sub/deep.txt", "deep");
    WriteDiskFile("tree/sub/empty.txt", "");
    FileEntry source(DiskPath("tree").c_str());
    FileEntry destination("mem:/tree");
    EXPECT_TRUE(source.CopyRecursive(destination, 0));
    EXPECT_EQ(GetFile("mem:/tree/top.txt"), "top");
    EXPECT_EQ(GetFile("mem:/tree/sub/deep.txt"), "deep");
    // An empty file needs its own check because it has no bytes to carry over; had it been
    // skipped, GetFile would return "<missing>".
    EXPECT_EQ(GetFile("mem:/tree/sub/empty.txt"), "");
    FileEntry sub("mem:/tree/sub");
    EXPECT_TRUE(sub.IsDirectoryThatExists());
    // A copy leaves the source in place, unlike the moves in the other tests.
    EXPECT_EQ(ReadDiskFile("tree/top.txt"), "top");
}

TEST_F(FileMoveCopyTest, AMoveWithABackupLeavesNoBackupBehindAfterSuccess)
{
    WriteDiskFile("new.txt", "new");
    PutFile("fail:/target.txt", "old");
    FileEntry source(DiskPath("new.txt").c_str());
    FileEntry destination("fail:/target.txt");
    EXPECT_TRUE(source.MoveWithRollback(destination, kFileMoveKeepBackup));
    EXPECT_EQ(GetFile("fail:/target.txt"), "new");
    // While the move runs, the old target is kept under a backup name; once the new contents are
    // in place that name has to be gone.
    EXPECT_FALSE(PathExists("fail:/target.txt.bak"));
    EXPECT_FALSE(DiskPathExists("new.txt"));
}

TEST_F(FileMoveCopyTest, AMoveWithABackupNeverOverwritesAnExistingBackupName)
{
    WriteDiskFile("new.txt", "new");
    PutFile("fail:/target.txt", "old");
    // Occupies the first backup name, so the move has to pick another one for the old target.
    PutFile("fail:/target.txt.bak", "precious");
    FileEntry source(DiskPath("new.txt").c_str());
    FileEntry destination("fail:/target.txt");
    EXPECT_TRUE(source.MoveWithRollback(destination, kFileMoveKeepBackup));
    EXPECT_EQ(GetFile("fail:/target.txt"), "new");
    EXPECT_EQ(GetFile("fail:/target.txt.bak"), "precious");
    // "target.txt.bak1" is the next name to try after the occupied one, and it must be cleaned up
    // like an ordinary backup.
    EXPECT_FALSE(PathExists("fail:/target.txt.bak1"));

    // A failed move puts the destination back from the free name it took.
    WriteDiskFile("other.txt", "other");
    // The two PutFile calls have already pushed the counter past 1, so without this reset write
    // number 1 would not come round again.
    m_Failing.m_Writes = 0;
    m_Failing.m_FailingWrite = 1;
    FileEntry other(DiskPath("other.txt").c_str());
    EXPECT_FALSE(other.MoveWithRollback(destination, kFileMoveKeepBackup));
    // "new" is what the first move left here, so the rollback restores the state just before the
    // failed move, not the first contents.
    EXPECT_EQ(GetFile("fail:/target.txt"), "new");
    EXPECT_EQ(GetFile("fail:/target.txt.bak"), "precious");
    EXPECT_FALSE(PathExists("fail:/target.txt.bak1"));
    EXPECT_EQ(ReadDiskFile("other.txt"), "other");
}

TEST_F(FileMoveCopyTest, AFolderMovedByCopyNeverDeletesWhatHoldsItsTemporaryName)
{
    FileEntry folder("mem:/src");
    ASSERT_TRUE(folder.CreateDirectory());
    PutFile("mem:/src/a.txt", "a");
    // Only a file below "mem:/src.tmp" is created, so the temporary name is taken by its contents
    // and not by a folder made at that name.
    PutFile("mem:/src.tmp/keep.txt", "keep");
    FileEntry destination(DiskPath("moved").c_str());
    EXPECT_TRUE(folder.MoveByCopy(destination, 0));
    EXPECT_EQ(ReadDiskFile("moved/a.txt"), "a");
    EXPECT_FALSE(PathExists("mem:/src"));
    EXPECT_EQ(GetFile("mem:/src.tmp/keep.txt"), "keep");
    // The alternative temporary name must not outlive the move either.
    EXPECT_FALSE(PathExists("mem:/src.tmp1"));
}

TEST_F(FileMoveCopyTest, SkippingExistingFilesNeverTakesAFolderForTheFile)
{
    WriteDiskFile("kept.txt", "kept");
    WriteDiskFile("lost.txt", "lost");
    PutFile("mem:/kept.txt", "already there");
    FileEntry folder("mem:/lost.txt");
    ASSERT_TRUE(folder.CreateDirectory());
    FileEntry kept(DiskPath("kept.txt").c_str());
    FileEntry keptDestination("mem:/kept.txt");
    EXPECT_TRUE(kept.MoveWithRollback(keptDestination, kFileMoveSkipExisting));
    EXPECT_EQ(GetFile("mem:/kept.txt"), "already there");
    // Skipping still counts as a successful move: the destination keeps its contents and the
    // source is deleted.
    EXPECT_FALSE(DiskPathExists("kept.txt"));
    // A folder where the file would go: the move fails and the file stays.
    FileEntry lost(DiskPath("lost.txt").c_str());
    // If the folder passed for an existing file, the move would report success and delete the
    // source, losing its contents with no copy anywhere.
    EXPECT_FALSE(lost.MoveWithRollback(folder, kFileMoveSkipExisting));
    EXPECT_EQ(ReadDiskFile("lost.txt"), "lost");
}

TEST_F(FileMoveCopyTest, AMemoryFolderMovesWithFilesWhoseFolderHasNoRecord)
{
    // "mem:/src/sub" and "mem:/src/a/b" have no record of their own; "mem:/src/a/b/c" is a folder.
    FileEntry folder("mem:/src");
    ASSERT_TRUE(folder.CreateDirectory());
    PutFile("mem:/src/top.txt", "top");
    PutFile("mem:/src/sub/deep.txt", "deep");
    FileEntry orphanFolder("mem:/src/a/b/c");
    ASSERT_TRUE(orphanFolder.CreateDirectory());
    PutFile("mem:/src/a/b/c/leaf.txt", "leaf");
    FileEntry destination(DiskPath("moved").c_str());
    // Listing folder records alone would miss "sub/deep.txt" and the branch under "a", so the move
    // also has to find files by their path below "mem:/src".
    EXPECT_TRUE(folder.MoveWithRollback(destination, 0));
    EXPECT_EQ(ReadDiskFile("moved/top.txt"), "top");
    EXPECT_EQ(ReadDiskFile("moved/sub/deep.txt"), "deep");
    EXPECT_EQ(ReadDiskFile("moved/a/b/c/leaf.txt"), "leaf");
    EXPECT_FALSE(PathExists("mem:/src"));
    // The file without a folder record is checked separately, because a source folder that is gone
    // does not by itself prove that this key went with it.
    EXPECT_FALSE(PathExists("mem:/src/sub/deep.txt"));
}

TEST_F(FileMoveCopyTest, AMemoryFolderMoveThatCannotCopyAFileWithoutAFolderRecordKeepsTheSource)
{
    FileEntry folder("mem:/src");
    ASSERT_TRUE(folder.CreateDirectory());
    PutFile("mem:/src/top.txt", "top");
    PutFile("mem:/src/sub/deep.txt", "deep");
    // The first write is top.txt's, the second the unlisted file's.
    m_Failing.m_Writes = 0;
    // Failing the second write lets top.txt arrive first, so the move has something to undo at the
    // destination.
    m_Failing.m_FailingWrite = 2;
    FileEntry destination("fail:/dst");
    EXPECT_FALSE(folder.MoveByCopy(destination, 0));
    EXPECT_EQ(GetFile("mem:/src/top.txt"), "top");
    EXPECT_EQ(GetFile("mem:/src/sub/deep.txt"), "deep");
    EXPECT_FALSE(PathExists("fail:/dst"));
    // The destination is checked at both levels, since "sub" has to be created there before
    // deep.txt can be written.
    EXPECT_FALSE(PathExists("fail:/dst/sub"));
}

TEST_F(FileMoveCopyTest, MemoryNamesThatWouldLeaveTheDestinationAreRefused)
{
    // Memory keys are plain text: ".." in them names nothing above on the disk's terms.
    const char* const names[] = {"mem:/src/sub/../../escaped.txt", "mem:/src/.."};
    for (const char* name : names)
    {
        SCOPED_TRACE(name);
        FileEntry folder("mem:/src");
        ASSERT_TRUE(folder.CreateDirectory());
        PutFile(name, "outside");
        MakeDiskFolder("box");
        // A new capture for each name keeps the message logged in the first pass from satisfying
        // the check in the second.
        LogCapture capture;
        FileEntry destination(DiskPath("box/dst").c_str());
        EXPECT_FALSE(folder.MoveWithRollback(destination, 0));
        EXPECT_TRUE(capture.Contains("its name would leave the destination folder"));
        EXPECT_FALSE(DiskPathExists("escaped.txt"));
        EXPECT_FALSE(DiskPathExists("box/escaped.txt"));
        EXPECT_FALSE(DiskPathExists("box/dst"));
        EXPECT_EQ(GetFile(name), "outside");
        // Both clean-up steps matter for the next pass: CreateDirectory must succeed on "mem:/src"
        // again, and MakeDiskFolder asserts that "box" does not exist yet.
        EXPECT_TRUE(folder.Delete(true));
        rmdir(DiskPath("box").c_str());
    }
}

TEST_F(FileMoveCopyTest, AFolderMoveThatFailsOnItsNthWriteRollsTheBackupBack)
{
    MakeDiskFolder("src");
    WriteDiskFile("src/a.txt", "A");
    WriteDiskFile("src/b.txt", "B");
    WriteDiskFile("src/c.txt", "C");
    PutFile("fail:/dst/old.txt", "old");
    FileEntry folder("fail:/dst");
    // Putting old.txt may already have made the folder count as existing, so either outcome is
    // accepted.
    ASSERT_TRUE(folder.CreateDirectory() || folder.Exists());
    // The three one-byte files take one write each, so the passes fail at the start, in the middle
    // and at the end of the copy, whatever order the folder is listed in. Each pass also relies on
    // the previous one having restored both sides.
    for (int failing = 1; failing <= 3; ++failing)
    {
        SCOPED_TRACE(failing);
        m_Failing.m_Writes = 0;
        m_Failing.m_FailingWrite = failing;
        LogCapture capture;
        FileEntry source(DiskPath("src").c_str());
        FileEntry destination("fail:/dst");
        EXPECT_FALSE(source.MoveWithRollback(destination, kFileMoveKeepBackup));
        // The old destination is back, nothing of the failed copy stays, the source is whole.
        EXPECT_EQ(GetFile("fail:/dst/old.txt"), "old");
        EXPECT_FALSE(PathExists("fail:/dst.bak"));
        for (const char* name : {"a.txt", "b.txt", "c.txt"})
        {
            EXPECT_FALSE(PathExists(std::string("fail:/dst/") + name)) << name;
            EXPECT_TRUE(DiskPathExists(std::string("src/") + name)) << name;
        }
        // A failure that is rolled back completely is reported through the return value and logs
        // nothing.
        EXPECT_TRUE(capture.Empty());
    }
}

TEST_F(FileMoveCopyTest, AFailedCopyRemovesOnlyWhatItCreatedAtTheDestination)
{
    MakeDiskFolder("src");
    MakeDiskFolder("src/sub");
    WriteDiskFile("src/a.txt", "A");
    WriteDiskFile("src/sub/b.txt", "B");
    PutFile("fail:/dst/keep.txt", "keep");
    m_Failing.m_Writes = 0;
    // One file is copied before the failure, so there is a created file to remove. Without the
    // reset above, the write for keep.txt would count as number 1 and the first copied file would
    // fail instead.
    m_Failing.m_FailingWrite = 2;
    FileEntry source(DiskPath("src").c_str());
    FileEntry destination("fail:/dst");
    // No backup is involved here: the copy merges into the existing "fail:/dst", so undoing it by
    // deleting the whole folder would take keep.txt along.
    EXPECT_FALSE(source.MoveByCopy(destination, 0));
    EXPECT_EQ(GetFile("fail:/dst/keep.txt"), "keep");
    EXPECT_FALSE(PathExists("fail:/dst/a.txt"));
    EXPECT_FALSE(PathExists("fail:/dst/sub"));
    EXPECT_EQ(ReadDiskFile("src/sub/b.txt"), "B");
}

TEST_F(FileMoveCopyTest, ReplaceWithBackupMakesNoBackupAndDeletesTheDestinationFirst)
{
    WriteDiskFile("new.txt", "new");
    PutFile("fail:/target.txt", "old");
    m_Failing.m_Writes = 0;
    m_Failing.m_FailingWrite = 1;
    FileEntry source(DiskPath("new.txt").c_str());
    FileEntry destination("fail:/target.txt");
    // With both flags set, replacing wins: the old target is deleted before the copy begins, so
    // when write 1 fails there is nothing to restore and both names are absent afterwards. The
    // source survives.
    EXPECT_FALSE(source.MoveWithRollback(destination, kFileMoveReplace | kFileMoveKeepBackup));
    EXPECT_FALSE(PathExists("fail:/target.txt.bak"));
    EXPECT_FALSE(PathExists("fail:/target.txt"));
    EXPECT_EQ(ReadDiskFile("new.txt"), "new");
}

TEST_F(FileMoveCopyTest, AnEmptyFileCopiesAcrossHandlers)
{
    WriteDiskFile("empty.txt", "");
    FileEntry source(DiskPath("empty.txt").c_str());
    FileEntry destination("mem:/empty.txt");
    EXPECT_TRUE(source.CopyRecursive(destination, 0));
    EXPECT_EQ(GetFile("mem:/empty.txt"), "");
}

TEST_F(FileMoveCopyTest, AFolderIsNeverCopiedOrMovedIntoOrOntoItself)
{
    MakeDiskFolder("tree");
    WriteDiskFile("tree/a.txt", "A");
    LogCapture capture;
    struct Row
    {
        const char* name;
        std::string source;
        std::string destination;
    };
    // The second row differs from its source only by a trailing slash, so comparing the raw texts
    // would not recognise it as the same folder.
    const Row rows[] = {
        {"copy into itself", DiskPath("tree"), DiskPath("tree/inner")},
        {"copy onto itself", DiskPath("tree"), DiskPath("tree/")},
        {"file onto itself", DiskPath("tree/a.txt"), DiskPath("tree/a.txt")},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        FileEntry source(row.source.c_str());
        FileEntry destination(row.destination.c_str());
        EXPECT_FALSE(source.CopyRecursive(destination, 0));
        EXPECT_FALSE(source.MoveByCopy(destination, 0));
        EXPECT_EQ(source.GetErrorCode(), kFileErrorOther);
    }
    // The refusal has to come before the inner folder is created, or the failed call would leave
    // it behind in the source.
    EXPECT_FALSE(DiskPathExists("tree/inner"));
    EXPECT_EQ(ReadDiskFile("tree/a.txt"), "A");
    EXPECT_TRUE(capture.Contains("into itself"));

    // The same rule is checked between memory paths, where "mem:/a" exists only through the file
    // below it.
    PutFile("mem:/a/x.txt", "x");
    FileEntry memorySource("mem:/a");
    FileEntry memoryDestination("mem:/a/b");
    EXPECT_FALSE(memorySource.MoveWithRollback(memoryDestination, kFileMoveKeepBackup));
    EXPECT_EQ(GetFile("mem:/a/x.txt"), "x");
}

TEST_F(FileMoveCopyTest, ACopyAcrossHandlersStopsAtALinkedFolderInsteadOfFollowingALoop)
{
    MakeDiskFolder("tree");
    WriteDiskFile("tree/a.txt", "A");
    // The link points at the folder that holds it, so following it would lead to
    // "tree/loop/loop/..." and so on, each level showing a.txt again.
    ASSERT_EQ(symlink(".", DiskPath("tree/loop").c_str()), 0);
    FileEntry source(DiskPath("tree").c_str());
    FileEntry destination("mem:/tree");
    EXPECT_FALSE(source.MoveWithRollback(destination, kFileMoveKeepBackup));
    EXPECT_EQ(source.GetErrorCode(), kFileErrorNotSupported);
    EXPECT_FALSE(PathExists("mem:/tree"));
    EXPECT_EQ(ReadDiskFile("tree/a.txt"), "A");
    // DiskPathExists does not follow links, so this confirms that the link itself is still there.
    EXPECT_TRUE(DiskPathExists("tree/loop"));
}
