/*
 * Checks the file handler that keeps its files in memory under "mem:/" paths. Small helpers write,
 * read and list through the same accessors, entries and global file system that serve the disk,
 * and turn failures into marker strings so that a test can compare plain values. Several tests
 * reuse a path or expect the exact contents of the root, so each one needs to start with no memory
 * files.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/FileSystem/FileEntry.h"
#include "Runtime/FileSystem/FileErrors.h"
#include "Runtime/FileSystem/MemoryFileSystemHandler.h"
#include "Runtime/FileSystem/Tests/FileSystemTestFixture.h"

namespace
{
class MemoryFileSystemHandlerTest : public FileSystemTest
{
protected:
    // Creates the file or replaces its contents. The accessor is gone when the helper returns, so
    // its writer does not block later opens. A failed ASSERT here leaves only the helper, and the
    // calling test goes on.
    static void PutMemoryFile(const char* path, const std::string& contents)
    {
        FileAccessor file;
        ASSERT_TRUE(file.OpenPath(path, kFileAccessWrite, 0)) << path;
        uint64_t written = 0;
        file.Write(contents.size(), contents.data(), written);
    }

    // The marker keeps a file that cannot be opened apart from an empty one, which gives an empty
    // string.
    static std::string GetMemoryFile(const char* path)
    {
        FileAccessor file;
        if (!file.OpenPath(path, kFileAccessRead, 0))
            return "<unopened>";
        std::string contents(file.Size(), '\0');
        uint64_t bytesRead = 0;
        if (!contents.empty())
            file.Read(contents.size(), contents.data(), bytesRead);
        return contents;
    }

    // Names are left in the order the handler gives them, unlike the disk tests, so the expected
    // lists check that order too. They are full paths, with a slash after folders.
    static std::vector<std::string> ListMemory(const char* path, bool recursive, uint32_t filter = 0)
    {
        FileListing listing(kMemTempAlloc);
        std::vector<std::string> names;
        if (!GetFileSystem()->Enumerate(path, listing, recursive, filter))
            names.push_back("<failed>");
        for (const FileListingEntry& record : listing)
            names.push_back(std::string(record.m_Path) + (record.m_IsDirectory ? "/" : ""));
        return names;
    }
};
}

TEST_F(MemoryFileSystemHandlerTest, PathsIgnoreCaseAndListingsKeepTheCaseThatMadeThem)
{
    PutMemoryFile("mem:/Data/Level.bin", "level");
    EXPECT_EQ(GetMemoryFile("mem:/data/level.BIN"), "level");
    // No folder record yet: the folder cannot be listed although a file lies below it.
    EXPECT_EQ(ListMemory("mem:/data", false), std::vector<std::string>{"<failed>"});
    // Creating the folder after the file supplies the missing record. The listing then succeeds
    // for "mem:/data" but shows the names as they were first spelled.
    FileEntry folder("mem:/Data");
    EXPECT_TRUE(folder.CreateDirectory());
    EXPECT_EQ(ListMemory("mem:/data", false), std::vector<std::string>{"mem:/Data/Level.bin"});
}

TEST_F(MemoryFileSystemHandlerTest, RootListingsAreOneLevelOrEveryRecord)
{
    PutMemoryFile("mem:/a.txt", "a");
    FileEntry folder("mem:/dir");
    folder.CreateDirectory();
    PutMemoryFile("mem:/dir/b.txt", "b");
    EXPECT_EQ(ListMemory("mem:/", false), (std::vector<std::string>{"mem:/a.txt", "mem:/dir/"}));
    EXPECT_EQ(ListMemory("mem:/", true), (std::vector<std::string>{"mem:/a.txt", "mem:/dir/", "mem:/dir/b.txt"}));
    // The filter drops the folder's own record and nothing else: the file below it is still
    // listed.
    EXPECT_EQ(ListMemory("mem:/", true, kListingSkipVisibleFolders), (std::vector<std::string>{"mem:/a.txt", "mem:/dir/b.txt"}));
}

// Slashes at the end are removed both when a file is stored and when it is looked up, so a path
// taken from a listing always opens the same file.
TEST_F(MemoryFileSystemHandlerTest, PathsWithTrailingSlashesNameTheSameRecordAndListAsOneThatOpens)
{
    PutMemoryFile("mem:/a//", "a");
    PutMemoryFile("mem:/dir///", "d");
    EXPECT_EQ(ListMemory("mem:/", false), (std::vector<std::string>{"mem:/a", "mem:/dir"}));
    for (const char* path : {"mem:/a", "mem:/a/", "mem:/a//"})
        EXPECT_EQ(GetMemoryFile(path), "a") << path;
    EXPECT_EQ(GetMemoryFile("mem:/dir"), "d");
}

TEST_F(MemoryFileSystemHandlerTest, OneWriterAtATimeAndNoReaderBesideIt)
{
    PutMemoryFile("mem:/f.bin", "bytes");
    FileAccessor reader;
    ASSERT_TRUE(reader.OpenPath("mem:/f.bin", kFileAccessRead, 0));
    FileAccessor writer;
    // A reader that is already open does not stop a writer. The rule works the other way: once the
    // writer is open, new writers and new readers are refused until it closes.
    EXPECT_TRUE(writer.OpenPath("mem:/f.bin", kFileAccessReadWrite, 0));
    FileEntry entry("mem:/f.bin");
    EXPECT_TRUE(entry.IsLocked());
    FileAccessor secondWriter;
    EXPECT_FALSE(secondWriter.OpenPath("mem:/f.bin", kFileAccessWrite, 0));
    FileAccessor secondReader;
    EXPECT_FALSE(secondReader.OpenPath("mem:/f.bin", kFileAccessRead, 0));
    writer.Close();
    reader.Close();
    EXPECT_FALSE(entry.IsLocked());
    EXPECT_TRUE(secondReader.OpenPath("mem:/f.bin", kFileAccessRead, 0));
}

TEST_F(MemoryFileSystemHandlerTest, SeeksFromTheEndAddTheOffsetToTheSize)
{
    PutMemoryFile("mem:/hundred.bin", std::string(100, 'x'));
    FileAccessor file;
    ASSERT_TRUE(file.OpenPath("mem:/hundred.bin", kFileAccessRead, 0));
    struct Row
    {
        int64_t offset;
        int32_t origin;
        bool ok;
        uint64_t position;
    };
    // The rows run in order on one accessor, and a refused seek leaves the position alone. After
    // 20 from the beginning and 5 onward it stands at 25; going back 30 would give -5, so it stays
    // at 25. Position 100, just past the last byte, is allowed, but 101 is not.
    const Row rows[] = {
        {-10, kFileSeekEnd, true, 90},  {0, kFileSeekEnd, true, 100},   {1, kFileSeekEnd, false, 100},
        {-101, kFileSeekEnd, false, 100}, {20, kFileSeekBegin, true, 20}, {5, kFileSeekCurrent, true, 25},
        {-30, kFileSeekCurrent, false, 25}, {100, kFileSeekBegin, true, 100}, {101, kFileSeekBegin, false, 100},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.offset);
        EXPECT_EQ(file.Seek(row.offset, row.origin), row.ok);
        EXPECT_EQ(file.Position(), row.position);
    }
    char byte = 0;
    // Starts at 1 so that the zero checked below must have been written by the call.
    uint64_t bytesRead = 1;
    EXPECT_TRUE(file.ReadAt(100, 1, &byte, bytesRead));
    EXPECT_EQ(bytesRead, 0u);
    FileAccessor appender;
    ASSERT_TRUE(appender.OpenPath("mem:/other.bin", kFileAccessAppend, 0));
    // A file opened for appending cannot be read, even at a valid offset.
    EXPECT_FALSE(appender.ReadAt(0, 1, &byte, bytesRead));
}

TEST_F(MemoryFileSystemHandlerTest, ADeletedFileKeepsItsBytesForAnOpenReader)
{
    PutMemoryFile("mem:/f.bin", "old");
    FileAccessor reader;
    ASSERT_TRUE(reader.OpenPath("mem:/f.bin", kFileAccessRead, 0));
    FileEntry entry("mem:/f.bin");
    EXPECT_TRUE(entry.Delete(false));
    // The new file under the old path must get storage of its own. If it shared the deleted file's
    // bytes, the reader would find nothing left to read.
    PutMemoryFile("mem:/f.bin", "");
    EXPECT_EQ(GetMemoryFile("mem:/f.bin"), "");
    // One byte more than is read, and zeroed, so the text is terminated for the string comparison.
    char buffer[4] = {};
    uint64_t bytesRead = 0;
    EXPECT_TRUE(reader.Read(3, buffer, bytesRead));
    EXPECT_STREQ(buffer, "old");
}

TEST_F(MemoryFileSystemHandlerTest, AFolderIsDeletedWithoutRecursionOnlyWhenEmpty)
{
    FileEntry folder("mem:/a");
    ASSERT_TRUE(folder.CreateDirectory());
    // The name begins with the folder's path but does not lie below it, so deleting the folder
    // must look for "mem:/a/" and not just the bare prefix.
    PutMemoryFile("mem:/a.txt", "beside");
    EXPECT_TRUE(folder.Delete(false));
    EXPECT_EQ(GetMemoryFile("mem:/a.txt"), "beside");
    ASSERT_TRUE(folder.CreateDirectory());
    PutMemoryFile("mem:/a/in.txt", "in");
    EXPECT_FALSE(folder.Delete(false));
    EXPECT_EQ(GetMemoryFile("mem:/a/in.txt"), "in");
    // DeleteRecursive fails here and leaves the folder in place; Delete with true is the call that
    // removes a folder with its contents.
    EXPECT_FALSE(folder.DeleteRecursive());
    EXPECT_TRUE(folder.Exists());
    EXPECT_TRUE(folder.Delete(true));
    EXPECT_FALSE(FileEntry("mem:/a/in.txt").Exists());
    EXPECT_TRUE(FileEntry("mem:/a.txt").Exists());
}

TEST_F(MemoryFileSystemHandlerTest, CopiesShareBytesUntilEitherSideIsWritten)
{
    PutMemoryFile("mem:/x", "original");
    FileEntry x("mem:/x");
    FileEntry y("mem:/y");
    ASSERT_TRUE(x.CopyRecursive(y, 0));
    // Both paths refer to one block of bytes after the copy, hence a count of 2. Writing to either
    // one must first part it from the other, which the two writes below check in turn.
    EXPECT_EQ(GetFileSystem()->GetMemoryHandler()->GetFileReferenceCount("mem:/x"), 2);
    PutMemoryFile("mem:/y", "changed y");
    EXPECT_EQ(GetMemoryFile("mem:/x"), "original");
    PutMemoryFile("mem:/x", "changed x");
    EXPECT_EQ(GetMemoryFile("mem:/y"), "changed y");
}

TEST_F(MemoryFileSystemHandlerTest, CreatingNeedsAFreePathButNoParent)
{
    PutMemoryFile("mem:/f", "f");
    FileEntry file("mem:/f");
    EXPECT_FALSE(file.CreateFile());
    EXPECT_FALSE(file.CreateDirectory());
    FileEntry orphan("mem:/no/parent/here");
    EXPECT_TRUE(orphan.CreateDirectory());
    EXPECT_TRUE(orphan.IsDirectoryThatExists());
    EXPECT_FALSE(orphan.IsReadOnly());
    // The false above is no real answer: the error code tells that the handler does not support
    // the question.
    EXPECT_EQ(orphan.GetErrorCode(), kFileErrorNotSupported);
    // A folder opens and reads as an empty file.
    FileAccessor folder;
    ASSERT_TRUE(folder.OpenPath("mem:/no/parent/here", kFileAccessRead, 0));
    char byte = 0;
    uint64_t bytesRead = 1;
    EXPECT_TRUE(folder.Read(1, &byte, bytesRead));
    EXPECT_EQ(bytesRead, 0u);
}

// Moving changes the front of the path and keeps the rest with its case, so "mem:/Src/One.txt"
// becomes "mem:/dst/One.txt".
TEST_F(MemoryFileSystemHandlerTest, MovingAFolderRebasesEveryRecordBelowIt)
{
    FileEntry folder("mem:/Src");
    ASSERT_TRUE(folder.CreateDirectory());
    PutMemoryFile("mem:/Src/One.txt", "1");
    PutMemoryFile("mem:/Src/deep/two.txt", "2");
    // Shares the letters "mem:/Src" but is no child of the folder, so it must stay where it is.
    PutMemoryFile("mem:/Src.txt", "beside");
    FileAccessor reader;
    ASSERT_TRUE(reader.OpenPath("mem:/Src/One.txt", kFileAccessRead, 0));
    FileEntry destination("mem:/dst");
    ASSERT_TRUE(folder.Move(destination));
    EXPECT_EQ(GetMemoryFile("mem:/dst/one.txt"), "1");
    EXPECT_EQ(GetMemoryFile("mem:/dst/deep/two.txt"), "2");
    EXPECT_EQ(GetMemoryFile("mem:/Src.txt"), "beside");
    EXPECT_FALSE(FileEntry("mem:/Src/One.txt").Exists());
    // The file in "deep" does not appear, because that folder never got a record of its own and
    // this listing covers one level.
    EXPECT_EQ(ListMemory("mem:/dst", false), std::vector<std::string>{"mem:/dst/One.txt"});
    // The open file keeps working on the bytes it moved with.
    char byte = 0;
    uint64_t bytesRead = 0;
    EXPECT_TRUE(reader.Read(1, &byte, bytesRead));
    EXPECT_EQ(byte, '1');
}
