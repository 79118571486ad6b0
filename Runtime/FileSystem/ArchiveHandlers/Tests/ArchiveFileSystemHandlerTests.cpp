/*
 * Checks the archive handler against small archives written into the scratch folder. The fixture's
 * helpers write an archive, mount it, and ask for paths through entries that are given the handler
 * by hand, so the front end's choice of handler plays no part. Mounting comes in three forms here:
 * a ready reader, an archive file on disk, and a block of memory. They feed one index from path to
 * node, which the lookup, listing and reading tests then query. Readers made by the fixture are
 * unmounted and released before the handler goes, and the handler goes before the front end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/FileSystem/Archive/ArchiveNode.h"
#include "Runtime/FileSystem/Archive/ArchiveReader.h"
#include "Runtime/FileSystem/ArchiveHandlers/ArchiveFileSystemHandler.h"
#include "Runtime/FileSystem/ArchiveHandlers/Tests/TestArchives.h"
#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/FileSystem/FileEntry.h"
#include "Runtime/FileSystem/FileErrors.h"
#include "Runtime/FileSystem/MemoryFileSystemHandler.h"
#include "Runtime/FileSystem/Tests/FileSystemTestFixture.h"

namespace
{
// Holds one handler and the readers mounted in it by MountReader. Archives mounted from a file or
// a memory block are not recorded here; a test that uses them deals with them itself.
class ArchiveFileSystemHandlerTest : public FileSystemTest
{
protected:
    // Each reader is unmounted before its reference is given up, so the handler's index never
    // names a released reader. A test may already have unmounted it: a second unmount changes
    // nothing.
    void TearDown() override
    {
        for (ArchiveReader* reader : m_Readers)
        {
            m_Handler.UnmountArchive(reader);
            reader->Release();
        }
        // The readers' entries are bound to the front end's handlers, which go with it.
        m_OwnedHandler.reset();
        FileSystemTest::TearDown();
    }

    /// Writes an archive below the scratch folder and gives its path.
    std::string MakeArchive(const std::string& name, const std::vector<TestArchiveNode>& nodes)
    {
        const std::string path = DiskPath(name);
        // EXPECT and not ASSERT, because a fatal gtest check needs a function that returns void.
        // The path is returned even if the write failed, and the test goes on with the failure
        // recorded.
        EXPECT_TRUE(WriteTestArchive(path, nodes)) << name;
        return path;
    }

    /// The bytes of an archive of the nodes.
    std::string ArchiveBytes(const std::vector<TestArchiveNode>& nodes)
    {
        // The counter gives each block its own file, block0.pack and then block1.pack, so two
        // blocks made in one test do not overwrite each other.
        const std::string name = "block" + std::to_string(m_Blocks++) + ".pack";
        MakeArchive(name, nodes);
        return ReadDiskFile(name);
    }

    /// A reader over an archive of the nodes, mounted with MountArchive under the prefix.
    ArchiveReader* MountReader(const std::vector<TestArchiveNode>& nodes, const char* prefix = "")
    {
        // The count of recorded readers numbers the file. It grows at the end of each call, so the
        // second reader of a test is written to reader1.pack while reader0.pack stays in use.
        const std::string path = MakeArchive("reader" + std::to_string(m_Readers.size()) + ".pack", nodes);
        ArchiveReader* reader = NewArchiveReader(kMemFile);
        EXPECT_EQ(reader->OpenAndReadHeader(path.c_str(), 0), 0);
        // The reader is mounted with its file closed. Tests still read node bytes through it
        // afterwards, so mounting does not depend on an open file.
        reader->CloseFile();
        // The prefix is set before MountArchive, so it is in place when the handler takes the
        // reader's nodes.
        reader->GetMountPrefix() = prefix;
        m_Handler.MountArchive(reader);
        // Keeps the reference obtained from NewArchiveReader, which TearDown releases. The
        // returned pointer is therefore only borrowed by the test.
        m_Readers.push_back(reader);
        return reader;
    }

    // The handler is named outright, so even a path outside "archive:" is put to m_Handler,
    // whichever handler the front end would choose for it.
    bool Exists(const char* path)
    {
        FileEntry entry;
        entry.SetPathWithHandler(path, &m_Handler);
        return entry.Exists();
    }

    // An entry that does not open gives the text "<unopened>" and not an abort, so a missing node
    // shows up as a plain mismatch in the comparison.
    std::string ReadAll(const char* path)
    {
        FileEntry entry;
        entry.SetPathWithHandler(path, &m_Handler);
        return ReadWholeEntry(entry);
    }

    // Gives the listed paths sorted, with a slash added to folders. The optional result receives
    // what Enumerate returned, which is the only way to tell an empty folder from a path that
    // cannot be listed: both give an empty vector.
    std::vector<std::string> List(const char* path, bool recursive, uint32_t filters = 0, bool* result = nullptr)
    {
        FileEntry entry;
        entry.SetPathWithHandler(path, &m_Handler);
        FileListing listing(kMemTempAlloc);
        uint64_t userWord = 0;
        const bool listed = m_Handler.Enumerate(entry, listing, recursive, &userWord, filters);
        if (result != nullptr)
            *result = listed;
        std::vector<std::string> paths;
        for (const FileListingEntry& record : listing)
            paths.push_back(std::string(record.m_Path) + (record.m_IsDirectory ? "/" : ""));
        // Sorting makes the expectations independent of the order of enumeration. They follow byte
        // order, where '.' comes before '/' and '/' before letters: "/a.txt", "/a/", "/ab".
        std::sort(paths.begin(), paths.end());
        return paths;
    }

    std::unique_ptr<ArchiveFileSystemHandler> m_OwnedHandler = std::make_unique<ArchiveFileSystemHandler>("archive:/");
    // Bound to the object above, so it must stay declared after m_OwnedHandler: members are
    // initialised in order of declaration. It must not be used once TearDown has reset the owner.
    ArchiveFileSystemHandler& m_Handler = *m_OwnedHandler;
    std::vector<ArchiveReader*> m_Readers;
    int m_Blocks = 0;
};

// The names are chosen to collide: "ab" and "a.txt" begin with "a" but do not lie below it, and
// "nofolder" occurs only inside a file's path, without a node of its own.
const std::vector<TestArchiveNode> kTree = {
    {"a", kArchiveNodeFolder, ""},
    {"a/x.bin", 0, "x in a"},
    {"a/sub", kArchiveNodeFolder, ""},
    {"a/sub/deep.bin", 0, "deep"},
    {"ab", 0, "ab"},
    {"a.txt", 0, "a.txt"},
    {"empty", kArchiveNodeFolder, ""},
    {"nofolder/inside.bin", 0, "inside"},
};

// The handler is made with "archive:/" but keeps "archive:" as its root. Stripping takes the root
// and one slash if there is one, so both spellings end at the key "a/b".
TEST_F(ArchiveFileSystemHandlerTest, TheRootLosesItsSlashAndBothPathFormsReachTheSameNode)
{
    EXPECT_STREQ(m_Handler.GetRoot().c_str(), "archive:");
    MountReader({{"a/b", 0, "bytes"}});
    EXPECT_STREQ(m_Handler.StripRoot("archive:/a/b").c_str(), "a/b");
    EXPECT_STREQ(m_Handler.StripRoot("archive:a/b").c_str(), "a/b");
    EXPECT_EQ(ReadAll("archive:/a/b"), "bytes");
    EXPECT_EQ(ReadAll("archive:a/b"), "bytes");
    EXPECT_STREQ(m_Handler.GetName(), "Archive");
}

// The index holds one reader per path. Mounting second overwrites the entry for "x", and
// unmounting first then removes that entry although it names second, which is still mounted. The
// path is not handed back to the other archive; only mounting again restores it.
TEST_F(ArchiveFileSystemHandlerTest, TheArchiveMountedLastServesAPathAndUnmountingEitherRemovesIt)
{
    ArchiveReader* first = MountReader({{"x", 0, "first"}, {"only1", 0, "1"}});
    ArchiveReader* second = MountReader({{"x", 0, "second"}});
    EXPECT_EQ(ReadAll("archive:/x"), "second");
    m_Handler.UnmountArchive(first);
    EXPECT_FALSE(Exists("archive:/x")) << "the index entry goes whichever reader it names";
    EXPECT_FALSE(Exists("archive:/only1"));
    m_Handler.MountArchive(first);
    EXPECT_EQ(ReadAll("archive:/x"), "first");
    m_Handler.UnmountArchive(second);
    EXPECT_FALSE(Exists("archive:/x"));
    EXPECT_TRUE(m_Handler.UnmountArchive(second)) << "unmounting what is not mounted changes nothing";
    EXPECT_TRUE(Exists("archive:/only1"));
}

// No separator is added: "bundle/" and "a.bin" give "bundle/a.bin", while "bundle" and "a.bin"
// give "bundlea.bin". A caller that wants a folder has to end the prefix with a slash.
TEST_F(ArchiveFileSystemHandlerTest, TheMountPrefixIsPutInFrontOfNodePathsAsItIs)
{
    MountReader({{"a.bin", 0, "slash"}}, "bundle/");
    MountReader({{"a.bin", 0, "joined"}}, "bundle");
    EXPECT_EQ(ReadAll("archive:/bundle/a.bin"), "slash");
    EXPECT_EQ(ReadAll("archive:/bundlea.bin"), "joined");
    EXPECT_FALSE(Exists("archive:/a.bin"));
}

// The check goes by whole components. A component that is exactly ".." or empty keeps the node
// out, as does a backslash, while "ok..name" and "..hidden" merely contain dots and pass. A
// refused node does not fail the mount: two of the eight nodes are still served.
TEST_F(ArchiveFileSystemHandlerTest, NodePathsThatLeaveTheArchiveOrRepeatSlashesAreNotMounted)
{
    MountReader({
        {"/etc/passwd", 0, "absolute"}, {"../outside", 0, "up"}, {"a/../../b", 0, "up"}, {"win\\path", 0, "backslash"},
        {"a//b", 0, "empty"}, {"trailing/", 0, "empty"}, {"ok..name", 0, "fine"}, {"..hidden/x", 0, "fine"},
    });
    EXPECT_EQ(List("archive:/", true), (std::vector<std::string>{"/..hidden/x", "/ok..name"}));
    EXPECT_FALSE(Exists("archive://etc/passwd"));
    EXPECT_FALSE(Exists("archive:/../outside"));
}

// A mounted file is known by the text of its path. The same text is refused even with a new
// prefix, yet "dir//data.pack" counts as another archive although it leads to the same file on
// disk. Each mount has to be undone with the text it was made with.
TEST_F(ArchiveFileSystemHandlerTest, MountingTheSameArchiveFileTwiceFailsButAnotherPathTextIsAnotherMount)
{
    MakeDiskFolder("dir");
    const std::string path = MakeArchive("dir/data.pack", {{"n", 0, "node"}});
    EXPECT_TRUE(m_Handler.MountArchiveFile(path.c_str(), nullptr));
    EXPECT_FALSE(m_Handler.MountArchiveFile(path.c_str(), "other/"));
    const std::string doubled = DiskPath("dir//data.pack");
    EXPECT_TRUE(m_Handler.MountArchiveFile(doubled.c_str(), "other/"));
    EXPECT_EQ(ReadAll("archive:/n"), "node");
    EXPECT_EQ(ReadAll("archive:/other/n"), "node");
    EXPECT_TRUE(m_Handler.UnmountArchiveFile(path.c_str()));
    EXPECT_FALSE(m_Handler.UnmountArchiveFile(path.c_str()));
    EXPECT_FALSE(Exists("archive:/n"));
    EXPECT_TRUE(m_Handler.UnmountArchiveFile(doubled.c_str()));
    EXPECT_FALSE(m_Handler.HasMountedArchives());
}

TEST_F(ArchiveFileSystemHandlerTest, AnUnreadableArchiveFileIsNotMounted)
{
    WriteDiskFile("junk.pack", "this is no archive at all, only text");
    EXPECT_FALSE(m_Handler.MountArchiveFile(DiskPath("junk.pack").c_str(), nullptr));
    EXPECT_FALSE(m_Handler.MountArchiveFile(DiskPath("missing.pack").c_str(), nullptr));
    // Neither failure, unparsable content or no file at all, leaves a half-mounted archive behind.
    EXPECT_FALSE(m_Handler.HasMountedArchives());
}

// Mounting by file also ties the nodes to the folder the archive lies in, so "level0" can be
// reached as if it lay beside data.pack. Listings then give those disk paths, even when the folder
// was asked for as "archive:".
TEST_F(ArchiveFileSystemHandlerTest, AFileMountedArchiveIsReachedBelowItsFolderToo)
{
    const std::string path = MakeArchive("data.pack", {{"level0", 0, "level"}});
    ASSERT_TRUE(m_Handler.MountArchiveFile(path.c_str(), nullptr));
    EXPECT_TRUE(m_Handler.CanHandle(DiskPath("level0").c_str()));
    EXPECT_EQ(ReadAll(DiskPath("level0").c_str()), "level");
    EXPECT_FALSE(m_Handler.CanHandle("/somewhere/else"));
    EXPECT_EQ(List(DiskPath("").c_str(), false), (std::vector<std::string>{DiskPath("level0")}));
    EXPECT_EQ(List("archive:", false), (std::vector<std::string>{DiskPath("level0")}));
}

TEST_F(ArchiveFileSystemHandlerTest, AReaderWithoutAnArchiveFolderClaimsOnlyTheRoot)
{
    MountReader({{"x", 0, "x"}});
    EXPECT_TRUE(m_Handler.CanHandle("archive:/x"));
    EXPECT_FALSE(m_Handler.CanHandle("/any/path"));
    EXPECT_FALSE(m_Handler.IsAbsolutePath("relative"));
    EXPECT_FALSE(Exists("x/../x"));
    EXPECT_EQ(List("archive:/", false), (std::vector<std::string>{"/x"})) << "absolute: empty folder, a slash, the key";
}

// Refused opens leave the entry's error code as it was, here 123, so a caller learns of the
// refusal only from the return value.
TEST_F(ArchiveFileSystemHandlerTest, OpenReadsOnlyNodesAndOnlyForReading)
{
    MountReader(kTree);
    FileEntry entry;
    entry.SetPathWithHandler("archive:/a/x.bin", &m_Handler);
    for (int32_t mode : {kFileAccessWrite, kFileAccessReadWrite, kFileAccessAppend})
    {
        entry.SetErrorCode(123);
        EXPECT_FALSE(m_Handler.Open(entry, mode, 0)) << mode;
        EXPECT_EQ(entry.GetErrorCode(), 123);
    }
    // "nofolder" is the beginning of a node's path but no node itself, so there is nothing to
    // open.
    FileEntry folder;
    folder.SetPathWithHandler("archive:/nofolder", &m_Handler);
    EXPECT_FALSE(m_Handler.Open(folder, kFileAccessRead, 0));
    EXPECT_EQ(ReadAll("archive:/a/sub/deep.bin"), "deep");
    uint64_t count = 0;
    // The entry was only ever refused, so it has no open source: reading and closing fail, and the
    // position counts as 0.
    EXPECT_FALSE(m_Handler.ReadAt(entry, 0, 1, &count, count)) << "no source before Open";
    EXPECT_EQ(m_Handler.Position(entry), 0u);
    EXPECT_FALSE(m_Handler.Close(entry));
}

TEST_F(ArchiveFileSystemHandlerTest, AnOpenNodeSeeksReadsAndRefusesWrites)
{
    MountReader({{"n", 0, "0123456789"}});
    FileEntry entry;
    entry.SetPathWithHandler("archive:/n", &m_Handler);
    ASSERT_TRUE(m_Handler.Open(entry, kFileAccessRead, 0));
    char bytes[4] = {};
    uint64_t count = 0;
    EXPECT_TRUE(m_Handler.Seek(entry, 6, kFileSeekBegin));
    EXPECT_TRUE(m_Handler.Read(entry, 4, bytes, count));
    // The buffer has no room for a terminating zero, so the string is built from the count that
    // was read.
    EXPECT_EQ(std::string(bytes, count), "6789");
    EXPECT_TRUE(m_Handler.ReadAt(entry, 2, 3, bytes, count));
    EXPECT_EQ(std::string(bytes, count), "234");
    // ReadAt moves the position and does not restore it: starting at 2 and reading 3 bytes leaves
    // 5, not the 10 reached by the read before.
    EXPECT_EQ(m_Handler.Position(entry), 5u);
    EXPECT_FALSE(m_Handler.Write(entry, 1, "x", count));
    EXPECT_FALSE(m_Handler.SetLength(entry, 1));
    EXPECT_EQ(m_Handler.Size(entry), 10u);
    // A successful Close clears the error code, unlike a refused Open, which keeps it.
    entry.SetErrorCode(5);
    EXPECT_TRUE(m_Handler.Close(entry));
    EXPECT_EQ(entry.GetErrorCode(), 0);
    EXPECT_EQ(entry.GetOpenFile(), nullptr);
}

// A folder is known only by a folder node. "nofolder" does not exist, although
// "nofolder/inside.bin" does.
TEST_F(ArchiveFileSystemHandlerTest, FoldersExistOnlyWithANodeOfTheirOwn)
{
    MountReader(kTree);
    FileEntry entry;
    struct Case
    {
        const char* path;
        bool exists;
        bool isDirectory;
        uint64_t size;
    };
    // Folders and missing paths both have size 0, so the size alone does not tell them apart. The
    // two files hold 6 bytes each: "x in a" and "inside".
    const Case cases[] = {
        {"archive:/a", true, true, 0}, {"archive:/a/x.bin", true, false, 6}, {"archive:/nofolder", false, false, 0},
        {"archive:/nofolder/inside.bin", true, false, 6}, {"archive:/missing", false, false, 0},
    };
    for (const Case& c : cases)
    {
        entry.SetPathWithHandler(c.path, &m_Handler);
        EXPECT_EQ(entry.Exists(), c.exists) << c.path;
        EXPECT_EQ(entry.IsDirectory(), c.isDirectory) << c.path;
        EXPECT_EQ(entry.Size(), c.size) << c.path;
    }
    core::string parent;
    EXPECT_TRUE(m_Handler.GetParentFolderPath("archive:/a/x.bin", parent));
    EXPECT_STREQ(parent.c_str(), "archive:/a");
    // The parent's path is written in either case; the return value says whether that folder has a
    // node. The text may be used after a false, but not as proof that the folder exists.
    EXPECT_FALSE(m_Handler.GetParentFolderPath("archive:/nofolder/inside.bin", parent));
    EXPECT_STREQ(parent.c_str(), "archive:/nofolder");
    EXPECT_STREQ(m_Handler.GetFileName("a/b.txt"), "a/b.txt");
}

TEST_F(ArchiveFileSystemHandlerTest, ListingsFollowTheIndexBelowAFolderWithANode)
{
    bool listed = false;
    List("archive:/", false, 0, &listed);
    EXPECT_FALSE(listed) << "nothing mounted";
    MountReader(kTree);
    // "nofolder" is absent, since it has no node, and its file is not a direct child of the root.
    // The recursive listing below does reach that file, so it counts all the nodes of kTree.
    EXPECT_EQ(List("archive:", false), (std::vector<std::string>{"/a.txt", "/a/", "/ab", "/empty/"}));
    EXPECT_EQ(List("archive:/", true).size(), kTree.size());
    EXPECT_EQ(List("archive:/a", false), (std::vector<std::string>{"/a/sub/", "/a/x.bin"}));
    EXPECT_EQ(List("archive:/a/", true), (std::vector<std::string>{"/a/sub/", "/a/sub/deep.bin", "/a/x.bin"}));
    // An empty folder lists nothing and succeeds, while a folder without a node lists nothing and
    // fails.
    EXPECT_EQ(List("archive:/empty", false, 0, &listed), std::vector<std::string>{});
    EXPECT_TRUE(listed);
    EXPECT_EQ(List("archive:/nofolder", true, 0, &listed), std::vector<std::string>{});
    EXPECT_FALSE(listed);
}

// Folder "d" has six children. The hidden-and-backup filter goes by name and drops "CVS",
// ".hidden" and "old~". The filters for hidden files and folders drop none of the six, so a
// leading dot does not make a node hidden for them, and ".hidden" goes with the visible files.
TEST_F(ArchiveFileSystemHandlerTest, ListingFiltersTestTheLastComponent)
{
    MountReader({{"d", kArchiveNodeFolder, ""}, {"d/CVS", 0, "c"}, {"d/.hidden", 0, "h"}, {"d/old~", 0, "o"},
        {"d/x.TMP", 0, "t"}, {"d/y.tmp", kArchiveNodeFolder, ""}, {"d/keep", 0, "k"}});
    EXPECT_EQ(List("archive:/d", false, kListingSkipHiddenAndBackup), (std::vector<std::string>{"/d/keep", "/d/x.TMP", "/d/y.tmp/"}));
    // One child of six goes, so the file "x.TMP" and the folder "y.tmp" are not both taken for
    // temporary files.
    EXPECT_EQ(List("archive:/d", false, kListingSkipTemporaryFiles).size(), 5u);
    EXPECT_EQ(List("archive:/d", false, kListingSkipVisibleFiles), (std::vector<std::string>{"/d/y.tmp/"}));
    EXPECT_EQ(List("archive:/d", false, kListingSkipVisibleFolders).size(), 5u);
    EXPECT_EQ(List("archive:/d", false, kListingSkipHiddenFiles | kListingSkipHiddenFolders).size(), 6u);
}

TEST_F(ArchiveFileSystemHandlerTest, NothingInAnArchiveChanges)
{
    MountReader(kTree);
    FileEntry entry;
    entry.SetPathWithHandler("archive:/a/x.bin", &m_Handler);
    entry.SetErrorCode(7);
    EXPECT_FALSE(entry.CreateFile());
    EXPECT_FALSE(entry.CreateDirectory());
    EXPECT_FALSE(entry.Delete(true));
    EXPECT_FALSE(entry.DeleteRecursive());
    EXPECT_FALSE(entry.Touch());
    EXPECT_FALSE(entry.IsLocked());
    EXPECT_EQ(entry.LastModified().GetTicks(), 0);
    // Checked before IsReadOnly, which is the call here that replaces the code. The refused
    // changes leave the 7 in place.
    EXPECT_EQ(entry.GetErrorCode(), 7);
    // False comes with kFileErrorNotSupported, so it means the question has no answer here, not
    // that the node can be written.
    EXPECT_FALSE(entry.IsReadOnly());
    EXPECT_EQ(entry.GetErrorCode(), kFileErrorNotSupported);
    EXPECT_TRUE(Exists("archive:/a/x.bin"));
    EXPECT_STREQ(m_Handler.ToNativePath("x").c_str(), "archive:/x");
}

// Unmounting takes the path out of the index but leaves an open entry its source. The node must be
// opened first: afterwards the path is no longer found.
TEST_F(ArchiveFileSystemHandlerTest, AnUnmountedArchiveServesTheNodesStillOpen)
{
    const std::string path = MakeArchive("data.pack", {{"n", 0, "still readable"}});
    ASSERT_TRUE(m_Handler.MountArchiveFile(path.c_str(), nullptr));
    FileEntry entry;
    entry.SetPathWithHandler("archive:/n", &m_Handler);
    ASSERT_TRUE(m_Handler.Open(entry, kFileAccessRead, 0));
    EXPECT_TRUE(m_Handler.UnmountArchiveFile(path.c_str()));
    EXPECT_FALSE(Exists("archive:/n"));
    char bytes[32] = {};
    uint64_t count = 0;
    // Asks for 32 bytes of a 14-byte node. Reaching the end is no failure: the call succeeds and
    // the count tells how much arrived.
    EXPECT_TRUE(m_Handler.ReadAt(entry, 0, sizeof(bytes), bytes, count));
    EXPECT_EQ(std::string(bytes, count), "still readable");
    EXPECT_TRUE(m_Handler.Close(entry));
}

// Each attempt takes the next number, whether it succeeds or not: the first block gets 0, its
// repeat 1, the junk 2 and the second block 3. Only 0 and 3 keep a memory file. A block is known
// by its address, which is all that unmounting asks for.
TEST_F(ArchiveFileSystemHandlerTest, MemoryArchivesAreNumberedPerHandlerAndDeletedOneByOne)
{
    std::string first = ArchiveBytes({{"m0", 0, "zero"}});
    std::string second = ArchiveBytes({{"m1", 0, "one"}});
    std::string junk = "not an archive";
    EXPECT_TRUE(m_Handler.MountMemoryArchive(first.data(), first.size(), false));
    EXPECT_FALSE(m_Handler.MountMemoryArchive(first.data(), first.size(), false)) << "the block is mounted already";
    EXPECT_FALSE(m_Handler.MountMemoryArchive(junk.data(), junk.size(), false));
    EXPECT_TRUE(m_Handler.MountMemoryArchive(second.data(), second.size(), false));
    EXPECT_EQ(ReadAll("archive:/m0"), "zero");
    EXPECT_EQ(ReadAll("archive:/m1"), "one");
    MemoryFileSystemHandler* memory = m_Handler.GetMemoryHandler();
    ASSERT_NE(memory, nullptr);
    EXPECT_NE(memory->FindRecord("memarchive0"), nullptr);
    EXPECT_NE(memory->FindRecord("memarchive3"), nullptr) << "failed mounts use up their numbers";
    EXPECT_EQ(memory->FindRecord("memarchive1"), nullptr) << "a block mounted already gets no second memory file";
    EXPECT_EQ(memory->FindRecord("memarchive2"), nullptr) << "an unreadable block's memory file goes again";
    EXPECT_TRUE(m_Handler.UnmountMemoryArchive(second.data()));
    EXPECT_FALSE(m_Handler.UnmountMemoryArchive(second.data()));
    EXPECT_EQ(memory->FindRecord("memarchive3"), nullptr);
    EXPECT_NE(memory->FindRecord("memarchive0"), nullptr);
    EXPECT_FALSE(Exists("archive:/m1"));
    EXPECT_EQ(ReadAll("archive:/m0"), "zero");
}
} // namespace
