/*
 * Runs the local disk's file handling against real files in the fixture's folder and checks the
 * outcome both through the engine's types and directly on the disk. FileAccessor is used for
 * opening, reading and seeking, FileEntry for deleting, creating and locking, and listings are
 * flattened into sorted names so that they compare as plain vectors. Some tests change state of
 * the whole process, such as HOME, the file system's current directory or the working directory,
 * and put it back at their end because later tests in the same process would see it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <vector>

#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/FileSystem/FileEntry.h"
#include "Runtime/FileSystem/FileErrors.h"
#include "Runtime/FileSystem/LinuxFileSystemHandler.h"
#include "Runtime/FileSystem/Tests/FileSystemTestFixture.h"
#include "Runtime/Memory/Containers/String.h"

using LocalFileSystemHandlerTest = FileSystemTest;

namespace
{
// The listed paths relative to a root, sorted (the disk yields them in no fixed order).
std::vector<std::string> LocalListedNames(const FileListing& listing, const std::string& root)
{
    // Folders get a trailing slash, so one string comparison checks both the name and the kind.
    // With the root "/r/tree", the folder "/r/tree/sub" becomes "sub/".
    std::vector<std::string> names;
    // The extra 1 drops the separator after the root, so the root must be passed without a
    // trailing slash and must be a prefix of the listed paths.
    for (const FileListingEntry& record : listing)
        names.push_back(std::string(record.m_Path).substr(root.size() + 1) + (record.m_IsDirectory ? "/" : ""));
    // The order is by byte, which puts dots before capitals and capitals before small letters;
    // expected lists have to be written in that order.
    std::sort(names.begin(), names.end());
    return names;
}

// Sets an environment variable for one scope and restores the former state on leaving it, also
// when a failed ASSERT returns early.
class ScopedLocalEnvironment
{
public:
    ScopedLocalEnvironment(const char* name, const char* value) : m_Name(name)
    {
        // The old value has to be copied before setenv runs, because getenv returns a pointer into
        // the environment that setenv may change.
        const char* old = getenv(name);
        m_HadValue = old != nullptr;
        if (m_HadValue)
            m_OldValue = old;
        setenv(name, value, 1);
    }
    ~ScopedLocalEnvironment()
    {
        // A variable that was absent is removed again; setting it to an empty string would leave
        // it present, which getenv reports differently.
        if (m_HadValue)
            setenv(m_Name.c_str(), m_OldValue.c_str(), 1);
        else
            unsetenv(m_Name.c_str());
    }

private:
    std::string m_Name;
    std::string m_OldValue;
    bool m_HadValue = false;
};
}

TEST(LocalFileErrors, ErrnoValuesMapToTheEntryErrorCodes)
{
    struct Row
    {
        int errorNumber;
        int32_t expected;
    };
    // EPERM and EACCES share one code, zero is no error, and EIO and ENOSPC fall to the general
    // code.
    const Row rows[] = {
        {0, kFileErrorNone}, {EPERM, kFileErrorAccessDenied}, {ENOENT, kFileErrorNotFound}, {EACCES, kFileErrorAccessDenied},
        {EXDEV, kFileErrorCrossesHandlers}, {EIO, kFileErrorOther}, {ENOSPC, kFileErrorOther},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.errorNumber);
        EXPECT_EQ(MapErrnoToFileError(row.errorNumber), row.expected);
    }
}

// Each row starts from a missing file or one holding "old", opens it in one mode and, where the
// row names a result, writes a single X.
TEST_F(LocalFileSystemHandlerTest, OpenModesCreateTruncateAppendOrFailAsTheirStdioModes)
{
    struct Row
    {
        const char* name;
        bool exists;
        int32_t mode;
        bool opens;
        int32_t error;
        const char* afterWritingX;
    };
    // The results show where the write lands: truncating leaves "X", keeping the contents
    // overwrites the first byte of "old" to give "Xld", and appending gives "oldX". A null result
    // means that nothing is written.
    const Row rows[] = {
        {"read missing", false, kFileAccessRead, false, kFileErrorNotFound, nullptr},
        {"read existing", true, kFileAccessRead, true, kFileErrorNone, nullptr},
        {"write truncates", true, kFileAccessWrite, true, kFileErrorNone, "X"},
        {"read-write keeps", true, kFileAccessReadWrite, true, kFileErrorNone, "Xld"},
        {"read-write creates", false, kFileAccessReadWrite, true, kFileErrorNone, "X"},
        {"append appends", true, kFileAccessAppend, true, kFileErrorNone, "oldX"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Clears what the previous row left, since two rows need the file to be missing. The
        // result is ignored because there may be nothing to remove.
        std::remove(DiskPath("f.txt").c_str());
        if (row.exists)
            WriteDiskFile("f.txt", "old");
        {
            // The accessor lives in its own block so that it is destroyed before the file is read
            // back from the disk below.
            FileAccessor file;
            EXPECT_EQ(file.OpenPath(DiskPath("f.txt").c_str(), row.mode, 0), row.opens);
            EXPECT_EQ(file.GetEntry().GetErrorCode(), row.error);
            if (row.afterWritingX != nullptr)
            {
                uint64_t written = 0;
                EXPECT_TRUE(file.Write(1, "X", written));
            }
        }
        if (row.afterWritingX != nullptr)
        {
            EXPECT_EQ(ReadDiskFile("f.txt"), row.afterWritingX);
        }
    }
}

// A read that gets fewer bytes than asked still succeeds; only a read that starts at the end
// returns false, and then the error code stays at none. A caller therefore needs both the result
// and the code to tell the end from a failure.
TEST_F(LocalFileSystemHandlerTest, ReadsAtAndPastTheEndTellEndFromError)
{
    WriteDiskFile("f.txt", "abc");
    FileAccessor file;
    ASSERT_TRUE(file.OpenPath(DiskPath("f.txt").c_str(), kFileAccessRead, 0));
    char buffer[8] = {};
    uint64_t bytesRead = 0;
    EXPECT_TRUE(file.Read(8, buffer, bytesRead));
    EXPECT_EQ(bytesRead, 3u);
    EXPECT_FALSE(file.Read(8, buffer, bytesRead));
    EXPECT_EQ(file.GetEntry().GetErrorCode(), kFileErrorNone);
    // A positioned read behaves differently from the sequential one above: past the end it
    // succeeds and reports zero bytes.
    EXPECT_TRUE(file.ReadAt(100, 8, buffer, bytesRead));
    EXPECT_EQ(bytesRead, 0u);
    // Origin 0 is no origin: it counts from the beginning.
    EXPECT_TRUE(file.Seek(1, 0));
    EXPECT_EQ(file.Position(), 1u);
    // The offset is added to the size, so 3 - 1 gives position 2.
    EXPECT_TRUE(file.Seek(-1, kFileSeekEnd));
    EXPECT_EQ(file.Position(), 2u);
    EXPECT_EQ(file.Size(), 3u);
}

TEST_F(LocalFileSystemHandlerTest, NativePathsExpandTheHomeFolderAndTheCurrentFolder)
{
    // HOME is replaced before the handler is built, so the result does not depend on when the
    // handler looks the variable up.
    ScopedLocalEnvironment home("HOME", "/home/u");
    LinuxFileSystemHandler handler;
    EXPECT_STREQ(handler.ToNativePath("~/x").c_str(), "/home/u/x");
    // The former directory is handed back by the call and restored at the end. The checks between
    // are EXPECTs, which do not return on failure, so the restore is still reached.
    const core::string previous = GetFileSystem()->SetCurrentDirectory(core::string("/game"));
    EXPECT_STREQ(handler.ToNativePath("data/x").c_str(), "/game/data/x");
    EXPECT_STREQ(handler.ToNativePath("/abs").c_str(), "/abs");
    GetFileSystem()->SetCurrentDirectory(previous);
}

TEST_F(LocalFileSystemHandlerTest, TheParentFolderIgnoresTrailingSeparators)
{
    LinuxFileSystemHandler handler;
    struct Row
    {
        const char* path;
        bool ok;
        const char* parent;
    };
    // A backslash separates like a slash. "/a" has a parent, which is the empty string, so success
    // has to be read from the result and not from the text; "name" has no separator and "///" has
    // no name, and both fail.
    const Row rows[] = {{"/a/b/", true, "/a"}, {"/a\\b", true, "/a"}, {"/a", true, ""}, {"name", false, ""}, {"///", false, ""}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.path);
        core::string parent;
        EXPECT_EQ(handler.GetParentFolderPath(row.path, parent), row.ok);
        if (row.ok)
        {
            EXPECT_STREQ(parent.c_str(), row.parent);
        }
    }
}

// A recursive delete must act on the link itself. If it walked through the link, it would erase
// kept.txt in the real folder.
TEST_F(LocalFileSystemHandlerTest, DeletingALinkToAFolderRemovesTheLinkAndKeepsTheContents)
{
    MakeDiskFolder("real");
    WriteDiskFile("real/kept.txt", "kept");
    ASSERT_EQ(symlink(DiskPath("real").c_str(), DiskPath("link").c_str()), 0);
    FileEntry link(DiskPath("link").c_str());
    EXPECT_TRUE(link.IsSymLink());
    EXPECT_TRUE(link.Delete(true));
    EXPECT_FALSE(DiskPathExists("link"));
    EXPECT_EQ(ReadDiskFile("real/kept.txt"), "kept");

    // The same call on the real folder does remove the contents, which shows that the file
    // survived above because of the link and not because recursion did nothing.
    FileEntry real(DiskPath("real").c_str());
    EXPECT_TRUE(real.Delete(true));
    EXPECT_FALSE(DiskPathExists("real"));
}

TEST_F(LocalFileSystemHandlerTest, CreatingAnExistingFileFailsAndLeavesItUnchanged)
{
    WriteDiskFile("f.txt", "contents");
    FileEntry existing(DiskPath("f.txt").c_str());
    EXPECT_FALSE(existing.CreateFile());
    EXPECT_EQ(ReadDiskFile("f.txt"), "contents");
    FileEntry fresh(DiskPath("g.txt").c_str());
    EXPECT_TRUE(fresh.CreateFile());
    EXPECT_TRUE(DiskPathExists("g.txt"));
}

TEST_F(LocalFileSystemHandlerTest, ALockHeldElsewhereRefusesTheLockAndShowsAsLocked)
{
    WriteDiskFile("f.txt", "x");
    // A flock belongs to the open file description, so this second open conflicts with the entry's
    // lock just as another process would.
    const int other = open(DiskPath("f.txt").c_str(), O_RDONLY);
    ASSERT_GE(other, 0);
    FileEntry entry(DiskPath("f.txt").c_str());
    EXPECT_FALSE(entry.IsLocked());
    // LOCK_NB makes a conflict fail at once instead of blocking the test.
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_FALSE(entry.Lock(kFileLockExclusive, nullptr));
    // A refused lock must leave no file open in the entry, and the same holds after the unlock at
    // the end.
    EXPECT_EQ(entry.GetOpenFile(), nullptr);
    EXPECT_TRUE(entry.IsLocked());
    // The empty name gives the fixture's root folder, which counts as locked because a file inside
    // it is.
    FileEntry folder(DiskPath("").c_str());
    EXPECT_TRUE(folder.IsLocked());
    flock(other, LOCK_UN);
    close(other);
    EXPECT_TRUE(entry.Lock(kFileLockExclusive, nullptr));
    EXPECT_TRUE(entry.Lock(kFileUnlock, nullptr));
    EXPECT_EQ(entry.GetOpenFile(), nullptr);
}

TEST_F(LocalFileSystemHandlerTest, AFolderIsLockedOnlyByWhatLiesInsideItNotBehindItsLinks)
{
    MakeDiskFolder("outside");
    WriteDiskFile("outside/held", "x");
    MakeDiskFolder("folder");
    MakeDiskFolder("folder/sub");
    // Links out of the folder and back up to it: neither is walked (two loops would take forever).
    ASSERT_EQ(symlink(DiskPath("outside").c_str(), DiskPath("folder/sub/out").c_str()), 0);
    // The target is relative to the folder that holds the link, so ".." in folder/sub leads back
    // to folder.
    ASSERT_EQ(symlink("..", DiskPath("folder/sub/up1").c_str()), 0);
    ASSERT_EQ(symlink("..", DiskPath("folder/sub/up2").c_str()), 0);
    const int other = open(DiskPath("outside/held").c_str(), O_RDONLY);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    FileEntry folder(DiskPath("folder").c_str());
    // The only lock held at this point is on outside/held, which can be reached from the folder
    // only through the "out" link.
    EXPECT_FALSE(folder.IsLocked());
    // A locked file that really lies inside turns the answer around, even one level down, so the
    // false above did not come from skipping subfolders.
    WriteDiskFile("folder/sub/own", "x");
    const int inside = open(DiskPath("folder/sub/own").c_str(), O_RDONLY);
    ASSERT_GE(inside, 0);
    ASSERT_EQ(flock(inside, LOCK_EX | LOCK_NB), 0);
    EXPECT_TRUE(folder.IsLocked());
    close(inside);
    close(other);
}

TEST_F(LocalFileSystemHandlerTest, OnACaseSensitiveFileSystemEntriesTakeTheCaseOnDisk)
{
    MakeDiskFolder("Assets");
    MakeDiskFolder("Data");
    WriteDiskFile("Data/Level0", "level");
    // The working directory belongs to the process, so it is saved here and set again on the last
    // line.
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
    ASSERT_EQ(chdir(m_Root.c_str()), 0);
    // The answer depends on the working directory at the time of the call: true in the root
    // holding Assets and Data, false in "/" further down.
    DetectCaseSensitiveFileSystem();
    EXPECT_TRUE(IsCaseSensitiveFileSystem());
    struct Row
    {
        const char* given;
        const char* expected;
    };
    // Parts found on the disk take their case from there, and from the first missing part on the
    // text stays as given. Doubled and trailing separators are dropped.
    const Row rows[] = {
        {"data/level0", "Data/Level0"},
        {"data/missing/x", "Data/missing/x"},
        {"Data/Level0", "Data/Level0"},
        {"DATA//LEVEL0/", "Data/Level0"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.given);
        FileEntry entry(row.given);
        EXPECT_STREQ(entry.GetPath(), row.expected);
    }
    FileEntry absolute((m_Root + "/data/LEVEL0").c_str());
    EXPECT_EQ(std::string(absolute.GetPath()), m_Root + "/Data/Level0");
    // Detecting again outside the root switches the setting off, so that later tests do not run
    // with case correction left on.
    ASSERT_EQ(chdir("/"), 0);
    DetectCaseSensitiveFileSystem();
    EXPECT_FALSE(IsCaseSensitiveFileSystem());
    ASSERT_EQ(chdir(previous), 0);
}

TEST_F(LocalFileSystemHandlerTest, FilteredListingsDropHiddenBackupAndTemporaryNames)
{
    MakeDiskFolder("tree");
    MakeDiskFolder("tree/.cache");
    MakeDiskFolder("tree/x.tmp");
    MakeDiskFolder("tree/CVS");
    WriteDiskFile("tree/.profile", "");
    WriteDiskFile("tree/y.TMP", "");
    WriteDiskFile("tree/notes~", "");
    WriteDiskFile("tree/plain.txt", "");
    struct Row
    {
        const char* name;
        uint32_t filter;
        std::vector<std::string> expected;
    };
    // Hidden means a leading dot, and the files and folders have separate flags. The combined
    // filter also drops "notes~" and the CVS folder. The temporary filter ignores case, so "y.TMP"
    // goes, but it applies to files only and the folder "x.tmp" stays.
    const Row rows[] = {
        {"no filter", 0, {".cache/", ".profile", "CVS/", "notes~", "plain.txt", "x.tmp/", "y.TMP"}},
        {"hidden files", kListingSkipHiddenFiles, {".cache/", "CVS/", "notes~", "plain.txt", "x.tmp/", "y.TMP"}},
        {"hidden folders", kListingSkipHiddenFolders, {".profile", "CVS/", "notes~", "plain.txt", "x.tmp/", "y.TMP"}},
        {"visible files", kListingSkipVisibleFiles, {".cache/", ".profile", "CVS/", "x.tmp/"}},
        {"visible folders", kListingSkipVisibleFolders, {".cache/", ".profile", "notes~", "plain.txt", "y.TMP"}},
        {"hidden and backup", kListingSkipHiddenAndBackup, {"plain.txt", "x.tmp/", "y.TMP"}},
        {"temporary files", kListingSkipTemporaryFiles, {".cache/", ".profile", "CVS/", "notes~", "plain.txt", "x.tmp/"}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // A new listing for each row keeps records of one filter out of the next comparison.
        FileListing listing(kMemTempAlloc);
        EXPECT_TRUE(GetFileSystem()->EnumerateFolder(DiskPath("tree").c_str(), listing, row.filter));
        EXPECT_EQ(LocalListedNames(listing, DiskPath("tree")), row.expected);
    }
}

TEST_F(LocalFileSystemHandlerTest, ARecursiveListingListsALinkLoopWithoutFollowingIt)
{
    MakeDiskFolder("tree");
    MakeDiskFolder("tree/sub");
    WriteDiskFile("tree/sub/deep.txt", "d");
    WriteDiskFile("tree/top.txt", "t");
    // A link back up the tree: following it would list the tree again and again.
    ASSERT_EQ(symlink("..", DiskPath("tree/sub/up").c_str()), 0);
    // This link has no target, yet it must still be listed; it shows up without a slash, while
    // "up" counts as a folder because its target is one.
    ASSERT_EQ(symlink("missing", DiskPath("tree/dangling").c_str()), 0);
    FileListing listing(kMemTempAlloc);
    EXPECT_TRUE(GetFileSystem()->Enumerate(DiskPath("tree").c_str(), listing, true, 0));
    EXPECT_EQ(LocalListedNames(listing, DiskPath("tree")),
        (std::vector<std::string>{"dangling", "sub/", "sub/deep.txt", "sub/up/", "top.txt"}));
    for (const FileListingEntry& record : listing)
    {
        const std::string path = record.m_Path;
        const bool isLink = path.ends_with("/up") || path.ends_with("/dangling");
        EXPECT_EQ(record.m_IsSymbolicLink, isLink) << path;
        // Records of a folder's contents follow the folder's own record.
        if (path.ends_with("deep.txt"))
        {
            // Stepping back one record works because records lie next to each other and the
            // folder's own record comes before its contents. Either "sub" or its other child "up"
            // may come directly before, since the disk gives siblings in no fixed order.
            EXPECT_TRUE(std::string((&record - 1)->m_Path).ends_with("/sub") || std::string((&record - 1)->m_Path).ends_with("/up"));
        }
    }
}

// Failure is reported by the result, and no partial records are left in the listing.
TEST_F(LocalFileSystemHandlerTest, ListingAMissingFolderFails)
{
    FileListing listing(kMemTempAlloc);
    EXPECT_FALSE(GetFileSystem()->EnumerateFolder(DiskPath("missing").c_str(), listing, 0));
    EXPECT_TRUE(listing.empty());
}
